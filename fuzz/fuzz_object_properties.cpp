// The property sets of page objects (what the object properties command
// changes and its undo items keep) read from arbitrary bytes into a new
// object of each class, as an undo or redo of the command reads them from
// the journal; then the object is drawn and worked as the page window does.
// The same bytes go to the font and gradient records on their own. What
// was read writes, reads into another object and writes again the same.
//
// The input: the group mask (32 bits), a byte whose bits 0-3 choose the
// class (type code 1 to 11) and bits 4-7 steer the drawing, then the sets.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "check.h"
#include "object_screen.h"
#include "pageobjects/object_classes.h"
#include "pageobjects/object_properties.h"
#include "pageobjects/rect_com.h"
#include "platform/cfile.h"

namespace {

std::unique_ptr<pageview::CBaseCom> NewObject(int typeCode) {
  const pageview::ObjectClass* cls = pageview::FindObjectClass(static_cast<std::uint32_t>(typeCode));
  if (!cls || !cls->m_create) return nullptr;
  std::unique_ptr<pageview::CBaseCom> object = cls->m_create();
  if (object) object->m_rect = platform::Rect{200, 150, 1400, 900};
  return object;
}

// Reads the sets; false when the bytes end before them (the journal then
// reports a damaged record).
bool Read(const std::vector<std::uint8_t>& bytes, std::uint32_t mask, pageview::CBaseCom& object) {
  try {
    platform::CMemFile file(bytes);
    textcore::Archive ar(file, textcore::Archive::load);
    pageview::ReadObjectProperties(ar, mask, object);
    return true;
  } catch (const textcore::CArchiveException&) {
  } catch (const platform::CFileException&) {}
  return false;
}

std::vector<std::uint8_t> Written(std::uint32_t mask, pageview::CBaseCom& object) {
  platform::CMemFile file;
  {
    textcore::Archive ar(file, textcore::Archive::store);
    pageview::WriteObjectProperties(ar, mask, object);
    ar.Close();
  }
  return file.Data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzing::ObjectScreen screen;
  if (size < 5) return 0;
  const std::uint32_t mask = static_cast<std::uint32_t>(data[0] | (data[1] << 8) | (data[2] << 16)) |
                             static_cast<std::uint32_t>(data[3]) << 24;
  const std::uint8_t steer = data[4];
  const std::vector<std::uint8_t> bytes(data + 5, data + size);

  // The font and gradient records alone.
  try {
    platform::CMemFile file(bytes);
    textcore::Archive ar(file, textcore::Archive::load);
    pageview::LogFont font;
    pageview::ReadLogFont(ar, font);
    pageview::GradientSpec gradient;
    pageview::ReadGradientSpec(ar, gradient);
    fuzzing::Check(gradient.Stops().size() <= 8);
  } catch (const textcore::CArchiveException&) {
  } catch (const platform::CFileException&) {}

  std::unique_ptr<pageview::CBaseCom> object = NewObject((steer & 0x0F) % 11 + 1);
  if (!object || !Read(bytes, mask, *object)) return 0;
  const std::vector<std::uint8_t> written = Written(mask, *object);
  std::unique_ptr<pageview::CBaseCom> other = NewObject(object->GetTypeCode());
  fuzzing::Check(other && Read(written, mask, *other));
  fuzzing::Check(Written(mask, *other) == written);

  const int view = (steer >> 6) & 3;
  screen.Work(*object, (steer & 0x10) != 0, (steer & 0x20) != 0, view);
  return 0;
}
