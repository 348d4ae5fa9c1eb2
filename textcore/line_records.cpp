/*
 * Builds and reads back the side records of lines and pages. Range parameters are packed one after
 * another into a little-endian byte block by the append functions and unpacked by the readers,
 * which step from record to record by the length stored in each. Inline items are made from a
 * code's argument text, get their place last, and then live in a linked list that owns them and
 * indexes them by line on demand. Page marks use a plainer list of the same shape, and page
 * markers are recognised straight from text bytes. Page records draw their memory from a shared
 * pool, and the carried state at a page start is shared by counting users.
 */
#include "textcore/line_records.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/byte_order.h"
#include "textcore/asan_marks.h"
#include "textcore/bulk_bytes.h"
#include "textcore/codes.h"
#include "textcore/gbk_units.h"
#include "textcore/units.h"

namespace textcore {

// ---------------------------------------------------------------------------
// RangeParamRecord

namespace {

// The head is four 32-bit fields, 16 bytes in all. The length covers the whole record, head
// included, because the reader adds it to the record's start to reach the next one.
void PutHead(std::vector<std::uint8_t>& out, std::int32_t column, std::int32_t cell, std::int32_t kind,
             std::size_t length) {
  platform::AppendLe32(out, static_cast<std::uint32_t>(column));
  platform::AppendLe32(out, static_cast<std::uint32_t>(cell));
  platform::AppendLe32(out, static_cast<std::uint32_t>(kind));
  platform::AppendLe32(out, static_cast<std::uint32_t>(length));
}

bool GradientKindValid(std::int32_t kind) { return kind >= -4 && kind <= 4 && kind != 0; }
bool PictureIndexValid(std::int32_t index) { return index >= 0 && index <= kMaxInlinePictureIndex; }

}  // namespace

// The checks come before the first byte is written, so a refused gradient leaves the block as it
// was. They mirror those of ReadRangeParam, which would otherwise stop at the record and hide the
// ones behind it.
bool AppendRangeParamGradient(std::vector<std::uint8_t>& block, std::int32_t column, std::int32_t cellIndex,
                              std::int32_t kind, std::int32_t gradientKind, std::span<const std::uint32_t> colors) {
  if (kind != kRangeForeGradient && kind != kRangeBackGradient) return false;
  if (colors.size() < 2 || colors.size() > kMaxGradientColors) return false;
  if (!GradientKindValid(gradientKind)) return false;
  // The fixed part is 24 bytes: 16 of head, 4 of gradient kind and 4 of colour count. Three
  // colours give 24 + 12 = 36.
  PutHead(block, column, cellIndex, kind, 24 + 4 * colors.size());
  platform::AppendLe32(block, static_cast<std::uint32_t>(gradientKind));
  platform::AppendLe32(block, static_cast<std::uint32_t>(colors.size()));
  for (std::uint32_t c : colors) platform::AppendLe32(block, c);
  return true;
}

bool AppendRangeParamPicture(std::vector<std::uint8_t>& block, std::int32_t column, std::int32_t cellIndex,
                             std::int32_t kind, std::int32_t pictureIndex, std::string_view name) {
  if (kind != kRangeForePicture && kind != kRangeBackPicture) return false;
  // The reader ends the name at its first zero byte, so a name holding one would come back
  // shortened. The size limit keeps 21 + size within a signed 32-bit length.
  if (name.find('\0') != std::string_view::npos || name.size() > 0x7FFFFF00) return false;
  if (!PictureIndexValid(pictureIndex)) return false;
  // 21 is the 16-byte head, the 4-byte picture index and the closing zero; a five-byte name makes
  // a record of 26 bytes.
  PutHead(block, column, cellIndex, kind, 21 + name.size());
  platform::AppendLe32(block, static_cast<std::uint32_t>(pictureIndex));
  block.insert(block.end(), name.begin(), name.end());
  block.push_back(0);
  return true;
}

// Nothing is refused here, since any 32-bit value is a valid colour field. The record is always 20
// bytes, and the reader insists on exactly that.
void AppendRangeParamColor(std::vector<std::uint8_t>& block, std::int32_t column, std::int32_t cellIndex,
                           std::uint32_t color) {
  PutHead(block, column, cellIndex, kRangeBackColor, 20);
  platform::AppendLe32(block, color);
}

// Reads one record, and gives none when it is cut short, of an unknown kind or inconsistent in
// itself. A caller cannot step past such a record, as its length is not returned.
std::optional<RangeParamRecord> ReadRangeParam(std::span<const std::uint8_t> block, std::size_t position) {
  // The position is compared first so that the subtraction cannot wrap below zero.
  if (position > block.size() || block.size() - position < sizeof(RangeParamHead)) return std::nullopt;
  RangeParamRecord r;
  r.m_head.m_column = static_cast<std::int32_t>(platform::LoadLe32(block, position));
  r.m_head.m_cellIndex = static_cast<std::int32_t>(platform::LoadLe32(block, position + 4));
  r.m_head.m_kind = static_cast<std::int32_t>(platform::LoadLe32(block, position + 8));
  r.m_head.m_length = static_cast<std::int32_t>(platform::LoadLe32(block, position + 12));
  const std::int32_t length = r.m_head.m_length;
  // A negative length fails the first test, so the cast to an unsigned size in the second one sees
  // only positive values.
  if (length < static_cast<std::int32_t>(sizeof(RangeParamHead)) ||
      static_cast<std::size_t>(length) > block.size() - position)
    return std::nullopt;
  // From here on offsets count from the record's start, and the view ends where the record does.
  const auto rec = block.subspan(position, static_cast<std::size_t>(length));
  switch (r.m_head.m_kind) {
    case kRangeForeGradient:
    case kRangeBackGradient: {
      if (length < 24) return std::nullopt;
      r.m_gradientKind = static_cast<std::int32_t>(platform::LoadLe32(rec, 16));
      if (!GradientKindValid(r.m_gradientKind)) return std::nullopt;
      const auto count = static_cast<std::int32_t>(platform::LoadLe32(rec, 20));
      // The count is bounded before it is multiplied, so 4 * count cannot overflow. The length
      // must match exactly: 3 colours are accepted only with a length of 36.
      if (count < 2 || count > kMaxGradientColors || length != 24 + 4 * count) return std::nullopt;
      for (int i = 0; i < count; ++i)
        r.m_colors.push_back(platform::LoadLe32(rec, 24 + 4 * static_cast<std::size_t>(i)));
      return r;
    }
    case kRangeForePicture:
    case kRangeBackPicture: {
      // The shortest picture record has an empty name: 20 bytes and the closing zero. Requiring
      // that zero as the last byte is what keeps strlen below inside the record.
      if (length < 21 || rec[static_cast<std::size_t>(length) - 1] != 0) return std::nullopt;
      r.m_pictureIndex = static_cast<std::int32_t>(platform::LoadLe32(rec, 16));
      if (!PictureIndexValid(r.m_pictureIndex)) return std::nullopt;
      const auto* name = reinterpret_cast<const char*>(rec.data() + 20);
      r.m_pictureName.assign(name, std::strlen(name));  // stops at the record's last byte at the latest
      return r;
    }
    case kRangeBackColor:
      if (length != 20) return std::nullopt;
      r.m_color = platform::LoadLe32(rec, 16);
      return r;
    default: return std::nullopt;
  }
}

// Stops at the first unreadable record, because the start of the next is known only through a good
// length. The records before it are still returned.
std::vector<RangeParamRecord> ReadRangeParams(std::span<const std::uint8_t> block) {
  std::vector<RangeParamRecord> records;
  std::size_t pos = 0;
  while (pos < block.size()) {
    auto r = ReadRangeParam(block, pos);
    if (!r) break;
    // An accepted length is at least the size of the head, so the position moves forward on each
    // pass and the loop ends.
    pos += static_cast<std::size_t>(r->m_head.m_length);
    records.push_back(std::move(*r));
  }
  return records;
}

// Returns the first match in block order. The whole block is unpacked on each call, so for many
// lookups it is cheaper to call ReadRangeParams once.
std::optional<RangeParamRecord> FindRangeParam(std::span<const std::uint8_t> block, std::int32_t cellIndex,
                                               std::int32_t kind) {
  for (auto& r : ReadRangeParams(block))
    if (r.m_head.m_cellIndex == cellIndex && r.m_head.m_kind == kind) return std::move(r);
  return std::nullopt;
}

// Finds the parameter in force at a column: the last record in block order that starts at or
// before it. With records at columns 0, 10 and 20, column 15 takes the one at 10. The columns are
// not compared with each other, so the result depends on records being appended in rising column
// order.
std::optional<RangeParamRecord> RangeParamAtColumn(std::span<const std::uint8_t> block, std::int32_t column,
                                                   std::int32_t kind) {
  std::optional<RangeParamRecord> found;
  for (auto& r : ReadRangeParams(block))
    if (r.m_head.m_kind == kind && r.m_head.m_column <= column) found = std::move(r);
  return found;
}

// ---------------------------------------------------------------------------
// InlineItem equality

bool InlineItem::CommonEqual(const InlineItem& o) const {
  // The cell, the state bits and the link to the next item take no part, so items differing only
  // in those still count as equal.
  return m_type == o.m_type && m_line == o.m_line && m_position == o.m_position && m_column == o.m_column;
}

bool InlineItem::IsEqual(const InlineItem& other) const { return CommonEqual(other); }

namespace {
// Gives the other item as a T when it is one and the common fields agree, else null. The self
// argument must really be a T, which holds because each caller passes *this.
template <typename T>
const T* SameKind(const InlineItem& self, const InlineItem& other) {
  const auto* o = dynamic_cast<const T*>(&other);
  // The qualified name calls the base comparison directly. A virtual call would enter the derived
  // IsEqual again and recurse without end.
  if (!o || !static_cast<const T&>(self).InlineItem::IsEqual(other)) return nullptr;
  return o;
}

// Only the first count entries matter; what lies behind them in the arrays is ignored. The clamp
// keeps the comparison inside the arrays whatever the count holds.
bool ColorsEqual(std::int32_t count, const std::array<std::uint32_t, kMaxGradientColors>& a,
                 const std::array<std::uint32_t, kMaxGradientColors>& b) {
  const auto n = static_cast<std::size_t>(std::clamp(count, 0, kMaxGradientColors));
  return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
}

// Widened to 64 bits first, as the lowest 32-bit value has no positive counterpart in 32 bits.
std::int64_t Magnitude(std::int32_t v) { return std::llabs(static_cast<std::int64_t>(v)); }
}  // namespace

bool InlineRuleItem::IsEqual(const InlineItem& other) const {
  const auto* o = SameKind<InlineRuleItem>(*this, other);
  return o && m_anchor == o->m_anchor && m_extent == o->m_extent && m_xStart == o->m_xStart && m_xEnd == o->m_xEnd &&
         m_thickness == o->m_thickness && m_color == o->m_color;
}

bool InlineShadeItem::IsEqual(const InlineItem& other) const {
  const auto* o = SameKind<InlineShadeItem>(*this, other);
  return o && m_anchor == o->m_anchor && m_extent == o->m_extent && m_xStart == o->m_xStart && m_xEnd == o->m_xEnd &&
         m_shade == o->m_shade;
}

// The last two numbers are compared without their sign, so 80 and -80 are equal there, while the
// first two must match exactly.
bool InlinePictureItem::IsEqual(const InlineItem& other) const {
  const auto* o = SameKind<InlinePictureItem>(*this, other);
  return o && m_name == o->m_name && m_xStart == o->m_xStart && m_numbers[0] == o->m_numbers[0] &&
         m_numbers[1] == o->m_numbers[1] && Magnitude(m_numbers[2]) == Magnitude(o->m_numbers[2]) &&
         Magnitude(m_numbers[3]) == Magnitude(o->m_numbers[3]);
}

bool InlinePictureFillItem::IsEqual(const InlineItem& other) const {
  const auto* o = SameKind<InlinePictureFillItem>(*this, other);
  return o && m_name == o->m_name && m_anchor == o->m_anchor && m_extent == o->m_extent && m_xStart == o->m_xStart &&
         m_xEnd == o->m_xEnd && m_placement == o->m_placement;
}

// The colour counts are compared before the colours, so one count is right for both arrays.
bool InlineGradientItem::IsEqual(const InlineItem& other) const {
  const auto* o = SameKind<InlineGradientItem>(*this, other);
  return o && m_colorCount == o->m_colorCount && ColorsEqual(m_colorCount, m_colors, o->m_colors) &&
         m_anchor == o->m_anchor && m_extent == o->m_extent && m_xStart == o->m_xStart && m_xEnd == o->m_xEnd &&
         m_gradientKind == o->m_gradientKind;
}

bool InlineLineItem::IsEqual(const InlineItem& other) const {
  const auto* o = SameKind<InlineLineItem>(*this, other);
  return o && m_anchor == o->m_anchor && m_extent == o->m_extent && m_xStart == o->m_xStart && m_xEnd == o->m_xEnd &&
         m_thickness == o->m_thickness && m_color == o->m_color && m_style == o->m_style;
}

bool InlineRectItem::IsEqual(const InlineItem& other) const {
  const auto* o = SameKind<InlineRectItem>(*this, other);
  return o && m_anchor == o->m_anchor && m_extent == o->m_extent && m_xStart == o->m_xStart && m_xEnd == o->m_xEnd &&
         m_kind == o->m_kind && m_color == o->m_color;
}

bool InlineGradientRectItem::IsEqual(const InlineItem& other) const {
  const auto* o = SameKind<InlineGradientRectItem>(*this, other);
  return o && m_colorCount == o->m_colorCount && ColorsEqual(m_colorCount, m_colors, o->m_colors) &&
         m_anchor == o->m_anchor && m_extent == o->m_extent && m_xStart == o->m_xStart && m_xEnd == o->m_xEnd &&
         m_d == o->m_d && m_c == o->m_c;
}

bool LinkItem::IsEqual(const InlineItem& other) const {
  const auto* o = SameKind<LinkItem>(*this, other);
  return o && m_linkNumber == o->m_linkNumber && m_linkName == o->m_linkName;
}

// ---------------------------------------------------------------------------
// Making items from code arguments

namespace {

// Numbers end at a comma or the end of the text; one beyond this magnitude
// is held at it, so that later arithmetic (the fourth number of a picture is
// multiplied by 8) cannot overflow.
constexpr std::int32_t kNumberLimit = 0x0FFFFFFF;

// Keeps an empty field apart from a malformed one: Number accepts a missing field as 0, while
// presets and link numbers need a digit to be there.
enum class Field { number, missing, bad };

// Reads the number at pos and steps over the comma after it. An empty field
// (at the end or before a comma) is missing and reads as 0.
Field ReadNumber(std::string_view s, std::size_t& pos, std::int32_t& value, bool minusAllowed) {
  // Missing and bad fields both leave 0 in the value. After a bad one the position may already
  // have moved, so a caller wanting to read the field another way must restore it.
  value = 0;
  if (pos >= s.size()) return Field::missing;
  // In "5,,3" the second call lands on the second comma, steps over it and reports missing, so the
  // third call reads 3.
  if (s[pos] == ',') {
    ++pos;
    return Field::missing;
  }
  bool negative = false;
  // Where a minus is not allowed it stays unread, the digit loop finds nothing and the field is
  // bad.
  if (s[pos] == '-' && minusAllowed) {
    negative = true;
    ++pos;
  }
  const std::size_t digitsStart = pos;
  std::int64_t v = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    // The limit is applied after each digit, so the 64-bit value stays small however many digits
    // follow.
    v = std::min<std::int64_t>(v * 10 + (s[pos] - '0'), kNumberLimit);
    ++pos;
  }
  if (pos == digitsStart) return Field::bad;
  if (pos < s.size()) {
    if (s[pos] != ',') return Field::bad;
    ++pos;
  }
  value = static_cast<std::int32_t>(negative ? -v : v);
  return Field::number;
}

// Lets arguments be left off at the end: "10" read as two numbers gives 10 and 0. Ranges are left
// to the caller.
bool Number(std::string_view s, std::size_t& pos, std::int32_t& value, bool minusAllowed) {
  return ReadNumber(s, pos, value, minusAllowed) != Field::bad;
}

// Colours "(r,g,b)" or "()" from pos while one starts there: 2 to 8 of them
// and nothing else up to the end, or false.
bool ReadColors(std::string_view s, std::size_t pos, std::int32_t& count,
                std::array<std::uint32_t, kMaxGradientColors>& colors) {
  count = 0;
  while (pos < s.size()) {
    // Anything but an opening bracket, or one colour beyond the maximum, fails the whole text. The
    // count and array may then be partly filled, so callers drop the item.
    if (s[pos] != '(' || count == kMaxGradientColors) return false;
    ColorRef c = 0;
    const auto next = ParseColorText(s, pos, c);
    if (!next) return false;
    colors[static_cast<std::size_t>(count++)] = c;
    pos = *next;
  }
  return count >= 2;
}

// Colours of a preset caret text "BCC(kind,(r,g,b),...)": the kind and as
// many colours as parse (at most 8).
void PresetGradient(int preset, std::int32_t& kind, std::int32_t& count,
                    std::array<std::uint32_t, kMaxGradientColors>& colors) {
  kind = 0;
  count = 0;
  // Presets run from 0 to 30, as checked by ReadPreset, so this reads table entries 96 to 126;
  // preset 4 is entry 100.
  const std::string_view caret = CodeNameTable[static_cast<std::size_t>(96 + preset)].caret;
  constexpr std::string_view prefix = "BCC(";
  // An entry of another form leaves the kind and the count at 0, meaning no gradient.
  if (caret.size() < prefix.size() || caret.substr(0, prefix.size()) != prefix) return;
  std::string_view body = caret.substr(prefix.size());
  if (!body.empty() && body.back() == ')') body.remove_suffix(1);
  std::size_t pos = 0;
  std::int32_t presetKind = 0;
  if (!Number(body, pos, presetKind, true)) return;
  std::int32_t n = 0;
  // Colours are gathered here first, so that the caller's array changes only once at least two
  // have been found.
  std::array<std::uint32_t, kMaxGradientColors> found{};
  while (pos < body.size() && body[pos] == '(' && n < kMaxGradientColors) {
    ColorRef c = 0;
    const auto next = ParseColorText(body, pos, c);
    if (!next) break;
    found[static_cast<std::size_t>(n++)] = c;
    pos = *next;
  }
  if (n < 2) return;
  kind = presetKind;
  count = n;
  colors = found;
}

// The colour of a background-colour preset caret text "bc((r,g,b))".
std::uint32_t PresetColor(int preset) {
  const std::string_view caret = CodeNameTable[static_cast<std::size_t>(32 + preset)].caret;
  // The colour starts at index 3, behind "bc(", so a shorter text has none.
  if (caret.size() < 4) return kNoColor;
  ColorRef c = 0;
  if (!ParseColorText(caret, 3, c)) return kNoColor;
  return c;
}

// A preset number 0..30 as the whole rest of the arguments.
bool ReadPreset(std::string_view s, std::size_t pos, std::int32_t& preset) {
  // An empty field is refused here and does not pass as preset 0. A closing comma is stepped over
  // with the number, so "12," is accepted and "12,3" is not.
  if (ReadNumber(s, pos, preset, false) != Field::number || pos != s.size()) return false;
  return preset >= 0 && preset <= 30;
}

// A name up to the end or (stopAtComma) the first comma; false when longer
// than the limit.
bool ReadName(std::string_view s, std::size_t& pos, std::string& name, bool stopAtComma) {
  std::size_t end = stopAtComma ? s.find(',', pos) : std::string_view::npos;
  if (end == std::string_view::npos) end = s.size();
  // Too long a name fails and is not cut, unlike the name of a link.
  if (end - pos > kMaxInlineNameLength) return false;
  name.assign(s.substr(pos, end - pos));
  pos = end < s.size() ? end + 1 : end;
  return true;
}

// The rule every anchored item but pictures and links keeps.
bool CommonRule(std::int32_t a, std::int32_t b, const InlineItemPlace& place) {
  // At least one of the two numbers must be non-zero, and a negative second one is allowed only
  // when the cell number is above 0. So 0 and -1 pass in cell 2 but fail in cell 0, and 0 with 0
  // fails in both.
  return (a != 0 || b != 0) && (b >= 0 || place.cell > 0);
}

std::int32_t RuleThickness(const CharAttributes& attrs) { return DotsToTenthMm(attrs.m_height / 16); }

// Each case reads its fields in order and returns null at the first one it cannot accept. The
// item's place is not filled in here; CreateInlineItem does that once an item exists.
std::unique_ptr<InlineItem> MakeItem(int type, std::string_view s, const InlineItemPlace& place,
                                     const CharAttributes& attrs) {
  std::size_t pos = 0;
  std::int32_t a = 0, b = 0, c = 0;
  switch (type) {
    // Here the first number may be negative too; the other kinds checked by CommonRule refuse a
    // minus there.
    case kItemRule: {
      if (!Number(s, pos, a, true) || !Number(s, pos, b, true) || !CommonRule(a, b, place)) return nullptr;
      auto item = std::make_unique<InlineRuleItem>();
      item->m_anchor = a;
      item->m_extent = b;
      item->m_thickness = RuleThickness(attrs);
      item->m_color = attrs.m_ruleColor;
      return item;
    }
    // The shade has no default: left off, it reads as 0 and falls outside 1 to 7.
    case kItemShade: {
      if (!Number(s, pos, a, false) || !Number(s, pos, b, true) || !Number(s, pos, c, false)) return nullptr;
      if (!CommonRule(a, b, place) || c < 1 || c > 7) return nullptr;
      auto item = std::make_unique<InlineShadeItem>();
      item->m_anchor = a;
      item->m_extent = b;
      item->m_shade = c;
      return item;
    }
    // The name is the only field required. Numbers left off read as 0, and CommonRule is not
    // applied.
    case kItemPicture: {
      auto item = std::make_unique<InlinePictureItem>();
      if (!ReadName(s, pos, item->m_name, true) || item->m_name.empty()) return nullptr;
      for (auto& n : item->m_numbers)
        if (!Number(s, pos, n, true)) return nullptr;
      // The number limit makes this multiplication fit: 268435455 * 8 = 2147483640, just under the
      // largest 32-bit value.
      item->m_numbers[3] *= 8;
      return item;
    }
    case kItemPictureFill: {
      if (!Number(s, pos, a, false) || !Number(s, pos, b, true) || !Number(s, pos, c, false)) return nullptr;
      if (!CommonRule(a, b, place) || c < 0 || c > kMaxInlinePictureIndex) return nullptr;
      auto item = std::make_unique<InlinePictureFillItem>();
      // The name is the last field and runs to the end, so it may contain commas. It may also be
      // empty, unlike that of a picture item.
      if (!ReadName(s, pos, item->m_name, false)) return nullptr;
      item->m_anchor = a;
      item->m_extent = b;
      item->m_placement = c;
      return item;
    }
    case kItemGradient: {
      if (!Number(s, pos, a, false) || !Number(s, pos, b, true) || !CommonRule(a, b, place)) return nullptr;
      auto item = std::make_unique<InlineGradientItem>();
      item->m_anchor = a;
      item->m_extent = b;
      // A bracket anywhere in the rest means a kind followed by written-out colours, as in
      // "10,20,2,(...)"; without one the rest must be a single preset number, as in "10,20,5".
      if (s.find('(', pos) != std::string_view::npos) {
        if (!Number(s, pos, item->m_gradientKind, true)) return nullptr;
        if (!ReadColors(s, pos, item->m_colorCount, item->m_colors)) return nullptr;
      } else {
        std::int32_t preset = 0;
        if (!ReadPreset(s, pos, preset)) return nullptr;
        PresetGradient(preset, item->m_gradientKind, item->m_colorCount, item->m_colors);
      }
      return item;
    }
    // The style may be read with a minus but must then lie in 1 to 5, so a negative or missing one
    // is refused.
    case kItemLine: {
      if (!Number(s, pos, a, false) || !Number(s, pos, b, true) || !Number(s, pos, c, true)) return nullptr;
      if (!CommonRule(a, b, place) || c < 1 || c > 5) return nullptr;
      auto item = std::make_unique<InlineLineItem>();
      item->m_anchor = a;
      item->m_extent = b;
      item->m_style = c;
      item->m_thickness = RuleThickness(attrs);
      item->m_color = attrs.m_ruleColor;
      return item;
    }
    case kItemRect: {
      if (!Number(s, pos, a, false) || !Number(s, pos, b, true) || !Number(s, pos, c, false)) return nullptr;
      if (!CommonRule(a, b, place) || (c != 0 && c != 1)) return nullptr;
      auto item = std::make_unique<InlineRectItem>();
      item->m_anchor = a;
      item->m_extent = b;
      item->m_kind = c;
      // The colour is optional: with nothing left the item keeps the one it was constructed with.
      // A written-out colour must end the text, and anything else must be a preset number.
      if (pos < s.size()) {
        if (s[pos] == '(') {
          ColorRef color = 0;
          const auto next = ParseColorText(s, pos, color);
          if (!next || *next != s.size()) return nullptr;
          item->m_color = color;
        } else {
          std::int32_t preset = 0;
          if (!ReadPreset(s, pos, preset)) return nullptr;
          item->m_color = PresetColor(preset);
        }
      }
      return item;
    }
    case kItemGradientRect: {
      std::int32_t d = 0;
      // The text gives d before c. Only c is range-checked, and as it must be 1 to 100 it cannot
      // be left off.
      if (!Number(s, pos, a, false) || !Number(s, pos, b, true) || !Number(s, pos, d, true) || !Number(s, pos, c, true))
        return nullptr;
      if (!CommonRule(a, b, place) || c < 1 || c > 100) return nullptr;
      auto item = std::make_unique<InlineGradientRectItem>();
      item->m_anchor = a;
      item->m_extent = b;
      item->m_c = c;
      item->m_d = d;
      // The bracket is expected right here, since this item takes no gradient kind before its
      // colours.
      if (pos < s.size() && s[pos] == '(') {
        if (!ReadColors(s, pos, item->m_colorCount, item->m_colors)) return nullptr;
      } else {
        std::int32_t preset = 0;
        if (!ReadPreset(s, pos, preset)) return nullptr;
        // The preset brings a kind along, but this item has no field for it.
        std::int32_t ignoredKind = 0;
        PresetGradient(preset, ignoredKind, item->m_colorCount, item->m_colors);
      }
      return item;
    }
    // A link is made from whatever text is given, so this case does not return null. "12,abc"
    // gives number 12 and name "abc".
    case kItemLink: {
      auto item = std::make_unique<LinkItem>();
      std::int32_t number = 0;
      const std::size_t start = pos;
      if (ReadNumber(s, pos, number, false) == Field::number) {
        item->m_linkNumber = number;
      } else {
        // Without a number the first field is dropped up to its comma: "x,abc" and ",abc" both
        // give the name "abc", and "x" alone gives an empty one.
        pos = start;
        const std::size_t comma = s.find(',', pos);
        pos = comma == std::string_view::npos ? s.size() : comma + 1;
      }
      // The name is cut at the limit, keeping double-byte characters whole.
      std::string_view name = s.substr(pos);
      std::size_t keep = 0;
      while (keep < name.size()) {
        // A double-byte character is kept only if both its bytes fit. With one byte left under the
        // limit it is dropped whole, as is a lone lead byte at the end of the text.
        const std::size_t unit = IsTextLeadByte(name[keep]) ? 2 : 1;
        if (keep + unit > kMaxInlineNameLength || keep + unit > name.size()) break;
        keep += unit;
      }
      item->m_linkName.assign(name.substr(0, keep));
      return item;
    }
    default: return nullptr;
  }
}

}  // namespace

// Returns null for an unknown type or unacceptable arguments. The horizontal start and end are not
// set here, so they still have to be filled in before the item is compared or used by position.
std::unique_ptr<InlineItem> CreateInlineItem(int type, std::string_view args, const InlineItemPlace& place,
                                             const CharAttributes& attrs) {
  auto item = MakeItem(type, args, place, attrs);
  if (item) {
    item->m_line = place.line;
    item->m_position = place.position;
    item->m_column = place.column;
    item->m_cell = place.cell;
  }
  return item;
}

// Matches without regard to case, for ASCII letters only, so the locale has no say: "crt" finds
// the same type as "CRT". 0 means no such name.
int InlineItemTypeOfName(std::string_view name) {
  struct Entry {
    std::string_view name;
    int type;
  };
  static constexpr Entry kNames[] = {{"PF", kItemPictureFill}, {"CC", kItemGradient},      {"LN", kItemLine},
                                     {"RT", kItemRect},        {"CRT", kItemGradientRect}, {"JP", kItemLink}};
  for (const Entry& e : kNames) {
    // Equal lengths are required first, which keeps the index valid for both names and stops "RT"
    // from matching "CRT".
    if (e.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      char ch = name[i];
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      same = ch == e.name[i];
    }
    if (same) return e.type;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// InlineItemList

InlineItemList::InlineItemList() : head_(std::make_unique<InlineItem>()) {}

// Only the head is held by a smart pointer. The items behind it hang on raw links and must be
// deleted by the list.
InlineItemList::~InlineItemList() { Clear(); }

// The remembered tail saves the walk as long as nothing follows it; otherwise the search starts
// from the head. A null item adds nothing, and the last item, or the head of an empty list, is
// returned.
InlineItem& InlineItemList::Append(std::unique_ptr<InlineItem> item) {
  InlineItem* last = tail_ && !tail_->m_next ? tail_ : head_.get();
  while (last->m_next) last = last->m_next;
  return InsertAfter(*last, std::move(item));
}

// Takes ownership of the item. Passing null changes nothing and returns the item given as the
// place.
InlineItem& InlineItemList::InsertAfter(InlineItem& after, std::unique_ptr<InlineItem> item) {
  if (!item) return after;
  InlineItem* raw = item.release();
  raw->m_next = after.m_next;
  after.m_next = raw;
  // An item at the very end also comes last among those of its line, so the index can simply be
  // extended.
  if (!raw->m_next) {
    tail_ = raw;
    if (indexValid_) byLine_[raw->m_line].push_back(raw);
  } else {
    // In the middle the item's rank within its line is unknown here, so the index is dropped and
    // rebuilt by the next ItemsOfLine.
    indexValid_ = false;
  }
  return *raw;
}

// Gives the items of a line in list order, rebuilding the index if needed. The result refers into
// the index, so do not hold it across changes to the list. Code that alters an item's line must
// invalidate the index, as ShiftLines does.
const std::vector<InlineItem*>& InlineItemList::ItemsOfLine(std::int32_t line) {
  if (!indexValid_) {
    byLine_.clear();
    for (InlineItem* item = head_->m_next; item; item = item->m_next) {
      byLine_[item->m_line].push_back(item);
      if (!item->m_next) tail_ = item;
    }
    indexValid_ = true;
  }
  // Gives lines without items something lasting to refer to, without adding empty entries to the
  // index.
  static const std::vector<InlineItem*> kNone;
  auto it = byLine_.find(line);
  return it == byLine_.end() ? kNone : it->second;
}

void InlineItemList::ShiftLines(std::int32_t from, std::int32_t delta) {
  for (InlineItem* item = head_->m_next; item; item = item->m_next)
    if (item->m_line >= from && item->m_line != kNoLine) item->m_line += delta;
  InvalidateIndex();
}

// Items are first marked through their state bits and taken out together here.
int InlineItemList::RemoveGone() {
  return RemoveIf([](const InlineItem& item) { return (item.m_state & item_state::kGone) != 0; });
}

// Iterative, so that a long list cannot exhaust the stack.
void InlineItemList::Clear() {
  InvalidateIndex();
  InlineItem* item = head_->m_next;
  // The head is cut loose before the items are deleted, and it stays in place so that the list can
  // be filled again.
  head_->m_next = nullptr;
  while (item) {
    InlineItem* next = item->m_next;
    delete item;
    item = next;
  }
}

int InlineItemList::Count() const {
  int n = 0;
  for (const InlineItem* item = head_->m_next; item; item = item->m_next) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// PageMarkList

PageMarkList::PageMarkList() : head_(std::make_unique<PageMark>()) {}

PageMarkList::~PageMarkList() { Clear(); }

// Walks the whole list on each call, as no tail is kept here. The list owns the new mark.
PageMark& PageMarkList::Append(std::uint32_t type, std::uint32_t value, std::int32_t line) {
  PageMark* last = head_.get();
  while (last->m_next) last = last->m_next;
  auto* node = new PageMark{type, value, line, nullptr};
  last->m_next = node;
  return *node;
}

// Both ends of the range are included, and a first line above the last removes nothing. Returns
// how many marks went.
int PageMarkList::RemoveLines(std::int32_t first, std::int32_t last) {
  int removed = 0;
  for (PageMark* prev = head_.get(); prev->m_next;) {
    PageMark* node = prev->m_next;
    if (node->m_line >= first && node->m_line <= last) {
      // After a removal the predecessor stays where it is, so the mark that has moved up behind it
      // is tested next and neighbouring matches are all caught.
      prev->m_next = node->m_next;
      delete node;
      ++removed;
    } else {
      prev = node;
    }
  }
  return removed;
}

void PageMarkList::Clear() {
  PageMark* node = head_->m_next;
  head_->m_next = nullptr;
  while (node) {
    PageMark* next = node->m_next;
    delete node;
    node = next;
  }
}

int PageMarkList::Count() const {
  int n = 0;
  for (const PageMark* node = head_->m_next; node; node = node->m_next) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Page markers

namespace {
// The character at pos, plain or masked (a current-form code of the masked
// class stands for its parameter - 0x80); 0 at the end. `pos` moves past it.
unsigned char NextMarkerChar(std::string_view text, std::size_t& pos) {
  // The position does not move at the end of the text, so further calls keep returning 0.
  if (pos >= text.size()) return 0;
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (IsTextLeadByte(b0)) {
    if (pos + 1 < text.size()) {
      const auto b1 = static_cast<unsigned char>(text[pos + 1]);
      pos += 2;
      // For example, a lead byte of 0xDE in the masked class stands for 0x5E, which is '^'. A
      // marker is thus recognised whether its characters are plain or masked.
      if (IsControlCode(b0, b1) && b1 + 0x60 == kMaskedClass) return static_cast<unsigned char>(b0 - 0x80);
      return b0;  // another double-byte character reads as its first byte
    }
    pos += 1;
    return b0;
  }
  pos += 1;
  return b0;
}
}  // namespace

// Reads a marker that must start exactly at the position; none is returned for any other text.
// Text starts are offsets into the whole text, not into the marker.
std::optional<PageMarker> ReadPageMarker(std::string_view text, std::size_t position) {
  std::size_t pos = position;
  // The two calls must run in this order, as each moves the position to the next character.
  if (NextMarkerChar(text, pos) != '^' || NextMarkerChar(text, pos) != '@') return std::nullopt;
  PageMarker marker;
  const unsigned char kind = NextMarkerChar(text, pos);
  // Kept because looking for a side moves the position on. When no side follows, the text starts
  // here and the character just read belongs to it.
  std::size_t afterKind = pos;
  switch (kind) {
    case '%':
    case '$': {
      const std::uint32_t left = kind == '%' ? kPageHeaderLeft : kPageFooterLeft;
      const unsigned char side = NextMarkerChar(text, pos);
      if (side == '<' || side == '>') {
        // The right-hand type is taken as the left-hand one plus 1, so the two constants must stay
        // neighbours.
        marker.type = side == '<' ? left : left + 1;
        marker.textStart = pos;
      } else {
        // Without a side the text serves both. In plain form "^@%abc" sets both types with the
        // text at offset 3 from the marker, while "^@%<abc" sets only the left with the text at
        // offset 4.
        marker.type = left;
        marker.secondType = left + 1;
        marker.textStart = afterKind;
      }
      return marker;
    }
    case '<':
    case '>':
      marker.type = kind == '<' ? kPageNumberBefore : kPageNumberAfter;
      marker.textStart = afterKind;
      return marker;
    case 'P':
    case 'p': {
      // The style character is required, so a marker ending after the letter is not one.
      if (pos >= text.size()) return std::nullopt;
      const unsigned char ch = NextMarkerChar(text, pos);
      marker.type = kPageNumberStyle;
      // The digit's value, so '3' gives 3.
      marker.number = static_cast<std::uint32_t>(ch) - '0';
      return marker;
    }
    default: return std::nullopt;
  }
}

// ---------------------------------------------------------------------------
// PageRecord

std::string_view BuiltInPageValueText(int type) {
  // Covers the same two types that ResetPageValues sets to kBuiltInPageText; other types get an
  // empty text. The views point to literals and stay valid.
  if (type == kPageNumberBefore) return "\xA1\xA4 ";  // "· "
  if (type == kPageNumberAfter) return " \xA1\xA4";   // " ·"
  return {};
}

namespace {

#if !EFAD_ASAN
// The blocks page records are made in. A freed record's place is taken by
// the next record; once no record is left the blocks are given back. The
// first block is small, for the few pages of most documents; the others
// take whole large pages.
class PageRecordBlocks {
 public:
  static constexpr std::size_t kFirstBlockBytes = 64 * 1024;
  static constexpr std::size_t kBlockBytes = BulkBytes::kLargePageBytes;

  // Tries a freed place first, then the rest of the newest block, then a new block. A freed place
  // is handed out without looking at the size, so all records must be of one size.
  void* Take(std::size_t size) {
    const std::size_t room = Room(size);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (free_) {
      void* record = free_;
      free_ = free_->next;
      ++live_;
      return record;
    }
    // Bytes left at the end of the previous block are given up, being too few for a record.
    if (blocks_.empty() || left_ < room) {
      BulkBytes block;
      // Thrown before the record is counted, so the live count stays right.
      if (!block.AllocateMapped(blocks_.empty() ? kFirstBlockBytes : kBlockBytes)) throw std::bad_alloc();
      next_ = block.get();
      left_ = block.size();
      blocks_.push_back(std::move(block));
    }
    void* record = next_;
    next_ += room;
    left_ -= room;
    ++live_;
    return record;
  }

  void Give(void* record) noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    // With the last record gone, the free list and the next position would point into released
    // memory, so they are cleared along with the blocks. The next Take then starts with a small
    // block again.
    if (--live_ == 0) {
      free_ = nullptr;
      next_ = nullptr;
      left_ = 0;
      blocks_.clear();
      return;
    }
    // The link is written into the freed record's own bytes, so the free list needs no memory of
    // its own.
    auto* freed = static_cast<Free*>(record);
    freed->next = free_;
    free_ = freed;
  }

 private:
  struct Free {
    Free* next;
  };
  // The bytes a record takes: its size, on the alignment of any record.
  static std::size_t Room(std::size_t size) {
    constexpr std::size_t align = alignof(std::max_align_t);
    // Rounds up to a multiple of the alignment: with 16, a size of 100 takes 112 bytes. The
    // minimum leaves room for the free-list link.
    return (std::max(size, sizeof(Free)) + align - 1) / align * align;
  }

  // Guards all the members below; Take and Give hold it throughout, so records may be made and
  // freed on different threads.
  std::mutex mutex_;
  std::vector<BulkBytes> blocks_;
  std::uint8_t* next_ = nullptr;
  std::size_t left_ = 0;
  Free* free_ = nullptr;
  // Records handed out and not yet returned; reaching 0 is what releases the blocks.
  std::size_t live_ = 0;
};

// Never destroyed: records of documents destroyed at exit still come back.
PageRecordBlocks& RecordBlocks() {
  static PageRecordBlocks* const blocks = new PageRecordBlocks;
  return *blocks;
}
#endif

}  // namespace

// With AddressSanitizer every record is a heap block of its own, so that a
// record used after it was freed is reported.
#if EFAD_ASAN
void* PageRecord::operator new(std::size_t size) { return ::operator new(size); }

void PageRecord::operator delete(void* record, std::size_t) noexcept { ::operator delete(record); }
#else
void* PageRecord::operator new(std::size_t size) { return RecordBlocks().Take(size); }

void PageRecord::operator delete(void* record, std::size_t) noexcept { RecordBlocks().Give(record); }
#endif

// Two states already sharing one copy need no work, which also covers assignment to itself, where
// dropping first could delete the copy still wanted.
PageStartState& PageStartState::operator=(const PageStartState& other) {
  if (shared_ != other.shared_) {
    Drop();
    shared_ = other.shared_;
    Hold();
  }
  return *this;
}

PageStartState& PageStartState::operator=(const CarriedAttrState& state) {
  // Made before the old copy goes: the state may be that copy itself.
  auto* fresh = new Shared{state, 1};
  Drop();
  shared_ = fresh;
  return *this;
}

// Shares the copy of the given neighbour when the state is equal, so a run of pages with the same
// state needs only one. Otherwise this page gets a copy of its own.
void PageStartState::Assign(const CarriedAttrState& state, const PageStartState& like) {
  if (like.shared_ && like.shared_->state == state) {
    *this = like;
  } else {
    *this = state;
  }
}

void PageStartState::Drop() {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last user. With
  // two users the first drop sees 2 and the second sees 1 and deletes. The memory order lets the
  // deleting thread see what the others did before letting go.
  if (shared_ && shared_->users.fetch_sub(1, std::memory_order_acq_rel) == 1) delete shared_;
  shared_ = nullptr;
}

// Types count from 1 and the arrays from 0, hence the - 1. The two page number texts start as
// built in, yet their lines stay -1 because no line has set them.
void PageRecord::ResetPageValues() {
  m_pageValues.fill(0);
  m_pageValueLines.fill(-1);
  m_pageValues[kPageNumberBefore - 1] = kBuiltInPageText;
  m_pageValues[kPageNumberAfter - 1] = kBuiltInPageText;
}

// A type outside 1 to kPageValueCount is refused with nothing changed. The value and the line that
// set it are stored together and must stay in step.
bool PageRecord::SetPageValue(std::uint32_t type, std::uint32_t value, std::int32_t line) {
  if (type < 1 || type > kPageValueCount) return false;
  m_pageValues[type - 1] = value;
  m_pageValueLines[type - 1] = line;
  return true;
}

}  // namespace textcore
