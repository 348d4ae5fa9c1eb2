// Page objects of every class made from arbitrary stored forms, as a
// document's binary part, an undo image or a pasted copy hands them over:
// each object is drawn on a screen image as the page window draws it (or as
// printing does), its bounds taken, its handles drawn and hit, its outline
// made and played, a corner or the rotation knob dragged a step, and it is
// stored and read back. Whatever was read stores the same bytes after a
// second reading.
//
// The first byte steers: bits 0-3 the class (type code 1 to 11), bit 4 the
// object selected (and its knob dragged), bit 5 printing (no page window),
// bits 6-7 where the visible part of the page lies and the zoom.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "check.h"
#include "object_screen.h"
#include "pageobjects/object_classes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzing::ObjectScreen screen;
  if (size < 1) return 0;
  const std::uint8_t steer = data[0];
  std::vector<std::uint8_t> block(4, 0);
  block[0] = static_cast<std::uint8_t>((steer & 0x0F) % 11 + 1);
  block.insert(block.end(), data + 1, data + size);
  std::unique_ptr<pageview::CBaseCom> object = pageview::ObjectFromBlock(block);
  if (!object) return 0;

  const std::vector<std::uint8_t> first = fuzzing::StoredObject(*object);
  std::unique_ptr<pageview::CBaseCom> again = pageview::ObjectFromBlock(first);
  fuzzing::Check(again != nullptr);
  fuzzing::Check(fuzzing::StoredObject(*again) == first);

  // Drawn, hit and dragged, it still stores what reads back.
  screen.Work(*object, (steer & 0x10) != 0, (steer & 0x20) != 0, steer >> 6);
  fuzzing::Check(pageview::ObjectFromBlock(fuzzing::StoredObject(*object)) != nullptr);
  return 0;
}
