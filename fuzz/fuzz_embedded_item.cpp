// The embedded item's private clipboard form, as another process may have
// written it, fed arbitrary bytes: the item made from it, placed as the page
// window places a pasted item (a new number, page and position written into
// its record), read back from its stored bytes, offered to the clipboard
// again and drawn as its frame. Whatever the form, the item's record must
// read back as it was placed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "check.h"
#include "pageobjects/embedded_item.h"
#include "platform/metafile.h"

namespace {

bool SameRecord(const pageview::StoredOleItem& a, const pageview::StoredOleItem& b) {
  return a.m_page == b.m_page && a.m_left == b.m_left && a.m_top == b.m_top && a.m_extentX == b.m_extentX &&
         a.m_extentY == b.m_extentY && a.m_layer == b.m_layer && a.m_flags == b.m_flags &&
         a.m_itemNumber == b.m_itemNumber;
}

// Segment tags of the old document layout: those the item may be followed by.
bool IsSegmentTag(std::uint32_t tag) { return tag == 0x12345678u || tag == 0x5A5AA5A5u; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> form(data, size);
  std::optional<pageview::StoredOleItem> made = pageview::EmbeddedItemFromPrivateForm(form);
  fuzzing::Check(made.has_value() == pageview::FindRectItemRecord(form).has_value());
  if (!made) return 0;

  // Placed as a paste places it.
  const int version = form[*pageview::FindRectItemRecord(form)] | (form[*pageview::FindRectItemRecord(form) + 1] << 8);
  made->m_itemNumber = version >= 0x5503 ? 7 : 0;
  made->m_page = 3;
  made->m_left = -120;
  made->m_top = 4500;
  made->m_storedBytes = pageview::EmbeddedItemBytes(*made);

  pageview::StoredOleItem read;
  read.m_storedBytes = made->m_storedBytes;
  fuzzing::Check(pageview::ReadEmbeddedItemRecord(read));
  fuzzing::Check(SameRecord(read, *made));

  // Offered to the clipboard again: the same form.
  const std::vector<std::uint8_t> again = pageview::EmbeddedItemPrivateForm(*made);
  fuzzing::Check(again.size() == size);
  std::optional<pageview::StoredOleItem> copy = pageview::EmbeddedItemFromPrivateForm(again);
  fuzzing::Check(copy.has_value() && SameRecord(*copy, *made));

  (void)pageview::EmbeddedItemNaturalExtent(*made);
  std::vector<std::uint8_t> followed = made->m_storedBytes;
  for (std::uint8_t b : {0x78, 0x56, 0x34, 0x12}) followed.push_back(b);
  if (auto old = pageview::SplitOldLayoutItem(followed, IsSegmentTag)) fuzzing::Check(old->consumed <= followed.size());

  platform::RecordingDeviceContext dc;
  pageview::DrawEmbeddedItemFrame(
      dc, platform::Rect{made->m_left, made->m_top, made->m_left + made->m_extentX, made->m_top + made->m_extentY},
      *made);
  return 0;
}
