/*
 * Reads and edits the fixed-size layout record at the end of an embedded item's stored bytes, and
 * draws a labelled frame in the item's place. SplitOldLayoutItem cuts an item's bytes out of a
 * longer stream, ReadEmbeddedItemRecord fills the item's fields from such bytes, and
 * EmbeddedItemBytes puts the fields back into a copy. The private form is the same bytes without
 * the class header.
 */
#include "pageobjects/embedded_item.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/byte_order.h"

namespace pageview {

namespace {

constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kBigClassTag = 0x7FFF;
constexpr std::uint16_t kClassTagBit = 0x8000;
constexpr char kItemClassName[] = "CRectItem";
constexpr std::size_t kReservedBytes = 116;

std::uint16_t Load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::int32_t Load32(const std::uint8_t* p) { return static_cast<std::int32_t>(platform::LoadLe32(p)); }
void Store32(std::uint8_t* p, std::int32_t v) { platform::StoreLe32(p, static_cast<std::uint32_t>(v)); }

// The item's class written out in full, as the first item of an archive
// stores it, followed by the record bytes given.
std::vector<std::uint8_t> WithFullClassHeader(std::span<const std::uint8_t> record) {
  // The name goes in without its closing zero: 9 characters after the 6 fixed bytes, so the header
  // is 15 bytes long.
  constexpr std::size_t kName = sizeof kItemClassName - 1;
  const std::uint8_t header[] = {0xFF, 0xFF, 0, 0, kName, 0};
  std::vector<std::uint8_t> bytes(sizeof header + kName + record.size());
  std::memcpy(bytes.data(), header, sizeof header);
  std::memcpy(bytes.data() + sizeof header, kItemClassName, kName);
  if (!record.empty()) std::memcpy(bytes.data() + sizeof header + kName, record.data(), record.size());
  return bytes;
}

// The caller makes sure first that the 174 bytes of a 0x5503 record lie within the span; the
// reserved part is the last 116 of them.
bool ReservedZero(std::span<const std::uint8_t> bytes, std::size_t record) {
  const std::size_t from = record + 58;
  return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                     bytes.begin() + static_cast<std::ptrdiff_t>(from + kReservedBytes),
                     [](std::uint8_t b) { return b == 0; });
}

// The icon aspect is shown when the content extent is empty and the icon
// extent is not.
bool ShowsIcon(const std::uint8_t* record) {
  const bool content = Load32(record + 30) != 0 || Load32(record + 34) != 0;
  const bool icon = Load32(record + 14) != 0 || Load32(record + 18) != 0;
  return !content && icon;
}

}  // namespace

std::string_view EmbeddedItemRefusal() {
  // 本系统没有OLE, 嵌入对象不能打开或编辑; 它被原样保留, 并以方框显示和打印.
  return "\xB1\xBE\xCF\xB5\xCD\xB3\xC3\xBB\xD3\xD0OLE, \xC7\xB6\xC8\xEB\xB6\xD4\xCF\xF3\xB2\xBB\xC4\xDC\xB4\xF2\xBF"
         "\xAA\xBB\xF2\xB1\xE0\xBC\xAD; \xCB\xFC\xB1\xBB\xD4\xAD\xD1\xF9\xB1\xA3\xC1\xF4, \xB2\xA2\xD2\xD4\xB7\xBD"
         "\xBF\xF2\xCF\xD4\xCA\xBE\xBA\xCD\xB4\xF2\xD3\xA1.";
}

// Each later version adds to the end of the one before: layer at 46, flags at 50, item number at
// 54 and then the reserved bytes. Earlier offsets stay the same; 0 means an unknown version.
std::size_t RectItemStreamSize(int version) {
  switch (version) {
    case 0x5500: return 46;
    case 0x5501: return 50;
    case 0x5502: return 54;
    case 0x5503: return 58 + kReservedBytes;
    default: return 0;
  }
}

// The record ends the bytes, so its length fixes its start: in 200 bytes a 0x5503 record of 174
// would begin at 26. Longer records are tried first and the first match wins.
std::optional<std::size_t> FindRectItemRecord(std::span<const std::uint8_t> bytes) {
  for (int version : {0x5503, 0x5502, 0x5501, 0x5500}) {
    const std::size_t size = RectItemStreamSize(version);
    if (bytes.size() < size) continue;
    const std::size_t at = bytes.size() - size;
    if (Load16(bytes.data() + at) == version) return at;
  }
  return std::nullopt;
}

bool ReadEmbeddedItemRecord(StoredOleItem& item) {
  const std::optional<std::size_t> at = FindRectItemRecord(item.m_storedBytes);
  if (!at) return false;
  const std::uint8_t* r = item.m_storedBytes.data() + *at;
  const int version = Load16(r);
  item.m_page = Load32(r + 2);
  // Position and extent within the limit of stored numbers, so that the
  // item's rectangle (position plus extent) can always be formed.
  item.m_left = ClampStoredNumber(Load32(r + 6));
  item.m_top = ClampStoredNumber(Load32(r + 10));
  const std::uint8_t* extent = ShowsIcon(r) ? r + 14 : r + 30;
  item.m_extentX = ClampStoredNumber(Load32(extent));
  item.m_extentY = ClampStoredNumber(Load32(extent + 4));
  // A 0x5500 record ends at offset 46, so reading these fields without the version tests would run
  // past the bytes; fields a version lacks become 0.
  item.m_layer = version >= 0x5501 ? ClampStoredNumber(Load32(r + 46)) : 0;
  item.m_flags = version >= 0x5502 ? static_cast<std::uint32_t>(Load32(r + 50)) : 0;
  item.m_itemNumber = version >= 0x5503 ? ClampStoredNumber(Load32(r + 54)) : 0;
  return true;
}

std::vector<std::uint8_t> EmbeddedItemBytes(const StoredOleItem& item) {
  std::vector<std::uint8_t> bytes = item.m_storedBytes;
  const std::optional<std::size_t> at = FindRectItemRecord(bytes);
  if (!at) return bytes;
  std::uint8_t* r = bytes.data() + *at;
  const int version = Load16(r);
  Store32(r + 2, item.m_page);
  Store32(r + 6, item.m_left);
  Store32(r + 10, item.m_top);
  // Chosen from the stored extents before they are overwritten, so the values go back to the same
  // pair that ReadEmbeddedItemRecord reads.
  std::uint8_t* extent = ShowsIcon(r) ? r + 14 : r + 30;
  Store32(extent, item.m_extentX);
  Store32(extent + 4, item.m_extentY);
  if (version >= 0x5501) Store32(r + 46, item.m_layer);
  if (version >= 0x5502) Store32(r + 50, static_cast<std::int32_t>(item.m_flags));
  if (version >= 0x5503) Store32(r + 54, item.m_itemNumber);
  return bytes;
}

std::vector<std::uint8_t> EmbeddedItemPrivateForm(const StoredOleItem& item) {
  const std::vector<std::uint8_t> bytes = EmbeddedItemBytes(item);
  // Only a header written out in full can be taken off here; other bytes give an empty result. The
  // name length at offset 4 tells where the header ends.
  if (bytes.size() < 6 || Load16(bytes.data()) != kNewClassTag) return {};
  const std::size_t header = 6 + Load16(bytes.data() + 4);
  const std::optional<std::size_t> at = FindRectItemRecord(bytes);
  if (!at || *at < header) return {};
  return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(header), bytes.end());
}

std::optional<StoredOleItem> EmbeddedItemFromPrivateForm(std::span<const std::uint8_t> form) {
  StoredOleItem item;
  item.m_storedBytes = WithFullClassHeader(form);
  if (!ReadEmbeddedItemRecord(item)) return std::nullopt;
  return item;
}

// Works from the stored bytes alone, so changed fields of the item have no effect on it; without a
// record the result is 0 x 0.
platform::Size EmbeddedItemNaturalExtent(const StoredOleItem& item) {
  const std::optional<std::size_t> at = FindRectItemRecord(item.m_storedBytes);
  if (!at) return platform::Size{0, 0};
  const std::uint8_t* r = item.m_storedBytes.data() + *at;
  const std::uint8_t* natural = ShowsIcon(r) ? r + 22 : r + 38;
  return platform::Size{Load32(natural), Load32(natural + 4)};
}

std::optional<OldLayoutItem> SplitOldLayoutItem(std::span<const std::uint8_t> rest,
                                                bool (*isSegmentTag)(std::uint32_t)) {
  if (rest.size() < 2) return std::nullopt;
  // The class header: written out in full the first time a class is
  // stored in an archive, referred to by its index afterwards.
  std::size_t header = 0;
  const std::uint16_t tag = Load16(rest.data());
  // 0xFFFF also has the 0x8000 bit set, so it has to be tested before the short index form.
  if (tag == kNewClassTag) {
    if (rest.size() < 6) return std::nullopt;
    header = 6 + Load16(rest.data() + 4);
  } else if (tag == kBigClassTag) {
    header = 6;
  } else if (tag & kClassTagBit) {
    header = 2;
  } else {
    return std::nullopt;
  }
  if (header > rest.size()) return std::nullopt;
  // The record is searched for byte by byte: a known version, room for its record, a segment tag
  // straight after it and, for 0x5503, zero reserved bytes. The 4 extra bytes are that tag, so an
  // item at the very end of rest is not found.
  for (std::size_t at = header; at + 2 <= rest.size(); ++at) {
    const int version = Load16(rest.data() + at);
    const std::size_t size = RectItemStreamSize(version);
    if (size == 0 || at + size + 4 > rest.size()) continue;
    if (!isSegmentTag(platform::LoadLe32(rest.data() + at + size))) continue;
    if (version == 0x5503 && !ReservedZero(rest, at)) continue;
    OldLayoutItem item;
    item.consumed = at + size;
    if (tag == kNewClassTag) {
      item.bytes.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(item.consumed));
    } else {
      // A class index means nothing outside its archive, so the full header replaces it. consumed
      // still counts the original bytes: 350 with a 2-byte header gives 348 + 15 = 363 bytes here.
      item.bytes = WithFullClassHeader(rest.subspan(header, item.consumed - header));
    }
    return item;
  }
  return std::nullopt;
}

void DrawEmbeddedItemFrame(platform::DeviceContext& dc, const platform::Rect& rect, const StoredOleItem& item) {
  const platform::Rect r = rect.Normalized();
  if (r.IsEmpty()) return;
  dc.SaveDC();
  dc.IntersectClipRect(r);
  dc.SelectPen(platform::PenSpec{platform::PS_SOLID, 0, platform::RGB(128, 128, 128)});
  dc.SelectBrush(platform::BrushSpec{platform::BS_NULL});
  dc.Rectangle(r);
  dc.SelectPen(platform::PenSpec{platform::PS_DOT, 0, platform::RGB(160, 160, 160)});
  dc.MoveTo(r.left, r.top);
  dc.LineTo(r.right, r.bottom);
  dc.MoveTo(r.right, r.top);
  dc.LineTo(r.left, r.bottom);
  platform::FontSpec font;
  // Half the frame's height, kept between 1 and 35; the negative sign asks for character height. A
  // frame 40 high gives -20 and puts the label 5 in from the corner.
  font.height = -std::max(1, std::min(35, r.Height() / 2));
  font.faceName = "\xCB\xCE\xCC\xE5";  // 宋体
  dc.SelectFont(font);
  dc.SetTextColor(platform::RGB(96, 96, 96));
  // The white background keeps the crossed lines from running through the label.
  dc.SetBkMode(platform::OPAQUE);
  dc.SetBkColor(platform::RGB(255, 255, 255));
  const std::string label = "OLE\xB6\xD4\xCF\xF3 " + std::to_string(item.m_itemNumber);  // OLE对象 n
  dc.TextOut(r.left + std::max(1, -font.height / 4), r.top + std::max(1, -font.height / 4), label);
  dc.RestoreDC(-1);
}

}  // namespace pageview
