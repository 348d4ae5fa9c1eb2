// Caret codes of a line: the "^#NAME(...)" codes with their arguments,
// printer escapes, the item codes "^&(", "^*(", "^\(", the "^@" page-value
// markers and "^^"; the inline items they create, their placement on the
// measured line and their merge into the document's list; the running page
// values.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "textcore/codes.h"
#include "textcore/line_renderer.h"
#include "textcore/units.h"

namespace textcore {

namespace {

using UC = unsigned char;

// The character at `pos` (plain or masked), advancing pos; 0 at the end.
unsigned char NextChar(std::string_view text, int& pos) {
  // A position outside the text gives 0 and leaves pos alone, so a caller that keeps reading past
  // the end keeps getting 0.
  if (pos < 0 || static_cast<std::size_t>(pos) >= text.size()) return 0;
  // The reader is handed a two-byte copy with a zero in place of a missing second byte, because
  // the view need not end in a zero and must not be read past its size.
  char pair[2] = {text[static_cast<std::size_t>(pos)],
                  static_cast<std::size_t>(pos) + 1 < text.size() ? text[static_cast<std::size_t>(pos) + 1] : '\0'};
  return ReadUnmaskedChar(pair, pos);
}

// Gives 0 to 15, or -1 for any other character, so the result must be tested before it indexes
// kEscapePalette.
int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Indexed by the hex digit of a printer escape, so it needs one entry for each value HexDigit can
// return: 'C' gives 12 and so 0x0000FF.
constexpr std::uint32_t kEscapePalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                              0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                              0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Colours "(r,g,b)" one after another, separated by commas; none when one
// does not parse.
std::optional<std::vector<std::uint32_t>> ParseColorList(std::string_view text, std::size_t pos) {
  // No text left at pos gives an empty list, which is not the same as nullopt: the caller goes on
  // with the empty list but drops the code on nullopt.
  std::vector<std::uint32_t> colors;
  while (pos < text.size()) {
    ColorRef color = 0;
    auto next = ParseColorText(text, pos, color);
    if (!next) return std::nullopt;
    colors.push_back(color);
    pos = *next;
    // Tested after the colour is added, so exactly kMaxGradientColors colours pass and one more
    // refuses the whole list.
    if (colors.size() > static_cast<std::size_t>(kMaxGradientColors)) return std::nullopt;
  }
  return colors;
}

// The anchor and extent of an item of types 1, 2, 4..8.
bool AnchorAndExtent(const InlineItem& item, int& a, int& b) {
  // The two fields belong to each derived type, so m_type picks the cast. The casts are unchecked:
  // an item's m_type must agree with its real type. Other types return false with a and b
  // untouched, and PlaceItem then gives them a start only.
  switch (item.m_type) {
    case kItemRule: {
      const auto& i = static_cast<const InlineRuleItem&>(item);
      a = i.m_anchor;
      b = i.m_extent;
      return true;
    }
    case kItemShade: {
      const auto& i = static_cast<const InlineShadeItem&>(item);
      a = i.m_anchor;
      b = i.m_extent;
      return true;
    }
    case kItemPictureFill: {
      const auto& i = static_cast<const InlinePictureFillItem&>(item);
      a = i.m_anchor;
      b = i.m_extent;
      return true;
    }
    case kItemGradient: {
      const auto& i = static_cast<const InlineGradientItem&>(item);
      a = i.m_anchor;
      b = i.m_extent;
      return true;
    }
    case kItemLine: {
      const auto& i = static_cast<const InlineLineItem&>(item);
      a = i.m_anchor;
      b = i.m_extent;
      return true;
    }
    case kItemRect: {
      const auto& i = static_cast<const InlineRectItem&>(item);
      a = i.m_anchor;
      b = i.m_extent;
      return true;
    }
    case kItemGradientRect: {
      const auto& i = static_cast<const InlineGradientRectItem&>(item);
      a = i.m_anchor;
      b = i.m_extent;
      return true;
    }
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading codes

bool LineRenderer::ReadCaretCodeText(std::string_view text, std::string& buffer, int* consumed) {
  // Collects what stands between "^#" and the parenthesis that closes the first one, leaving that
  // last one out. "^#FC(1,2)" in plain bytes gives the buffer "FC(1,2" and a consumed of 9,
  // counted from the caret. On false the buffer may hold a part of the text and consumed is not
  // set.
  buffer.clear();
  int pos = 0;
  if (NextChar(text, pos) != '^' || NextChar(text, pos) != '#') return false;
  // Inner pairs are counted and kept, so "^#FCC(1,(255,0,0))" ends at its last parenthesis and not
  // at the one after the colour. A ")" before any "(" is an ordinary character.
  int depth = 0;
  while (static_cast<std::size_t>(pos) < text.size()) {
    const UC raw = static_cast<UC>(text[static_cast<std::size_t>(pos)]);
    if (raw == 0) return false;
    // Besides limiting the length, this guarantees room for at least one byte below, so the
    // subtraction that computes the limit of a run cannot wrap around.
    if (buffer.size() >= static_cast<std::size_t>(kMaxCaretCodeText)) return false;
    // A byte below 0x80 is the character itself (only a pair can be
    // masked): those that are no parenthesis go in together, as far as
    // the buffer has room.
    const auto plain = [](UC b) { return b != 0 && b < 0x80 && b != '(' && b != ')'; };
    if (plain(raw)) {
      const std::size_t from = static_cast<std::size_t>(pos);
      const std::size_t limit =
          std::min(text.size(), from + static_cast<std::size_t>(kMaxCaretCodeText) - buffer.size());
      std::size_t to = from + 1;
      while (to < limit && plain(static_cast<UC>(text[to]))) ++to;
      buffer.append(text.substr(from, to - from));
      pos = static_cast<int>(to);
      continue;
    }
    const int before = pos;
    // A plain byte is taken directly; only bytes from 0x80 up go through NextChar, which may take
    // two bytes for one masked character.
    const UC c = raw < 0x80 ? (++pos, raw) : NextChar(text, pos);
    // One byte taken and still 0x80 or more means the first half of a two-byte character. Its
    // second half is copied unread, so that a value equal to a parenthesis there does not change
    // the depth. A zero is not copied but left for the next turn, which refuses the code.
    if (pos - before == 1 && c >= 0x80) {
      buffer.push_back(static_cast<char>(c));
      if (static_cast<std::size_t>(pos) < text.size() && text[static_cast<std::size_t>(pos)] != '\0') {
        buffer.push_back(text[static_cast<std::size_t>(pos)]);
        ++pos;
      }
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      if (--depth == 0) {
        if (consumed) *consumed = pos;
        return true;
      }
    }
    buffer.push_back(static_cast<char>(c));
  }
  return false;
}

// The name is followed by its "(", which the added 1 steps over: a name of 2 bytes has its
// arguments at index 3 of the buffer.
std::optional<LineRenderer::CaretLookup> LineRenderer::LookUpCaretCode(std::string_view buffer) {
  int nameLength = 0;
  const CaretCodeEntry* entry = FindCaretCodeName(buffer, &nameLength);
  if (!entry) return std::nullopt;
  return CaretLookup{entry->number, static_cast<std::size_t>(nameLength) + 1};
}

// Compares a record with the latest one of its kind in rangeBlock_, not with all of them: after A,
// B of one kind, another A counts as different.
bool LineRenderer::SameAsLastRangeParams(std::span<const std::uint8_t> record) const {
  if (record.size() < sizeof(RangeParamHead)) return false;
  // The kind lies at byte 8 of a record. It is copied out, as the head is below, because a byte
  // buffer promises no alignment for a 32-bit read.
  std::int32_t kind = 0;
  std::memcpy(&kind, record.data() + 8, 4);
  std::size_t last = SIZE_MAX;
  std::int32_t lastLength = 0;
  for (std::size_t pos = 0; pos + sizeof(RangeParamHead) <= rangeBlock_.size();) {
    RangeParamHead head;
    std::memcpy(&head, rangeBlock_.data() + pos, sizeof head);
    // Each length is checked before it is used as a step: one shorter than the head could keep the
    // walk from advancing, and one reaching past the block would lead outside it. The walk stops
    // there and keeps the match found so far.
    if (head.m_length < static_cast<std::int32_t>(sizeof head) ||
        pos + static_cast<std::size_t>(head.m_length) > rangeBlock_.size())
      break;
    if (head.m_kind == kind) {
      last = pos;
      lastLength = head.m_length;
    }
    pos += static_cast<std::size_t>(head.m_length);
  }
  if (last == SIZE_MAX) return false;
  if ((lastLength & 0xFF) != static_cast<std::int32_t>(record.size() & 0xFF) ||
      static_cast<std::size_t>(lastLength) != record.size())
    return false;
  // The first 8 bytes are left out, so records that differ only there count as the same. The sizes
  // were found equal above, which keeps the comparison inside both records.
  return std::memcmp(rangeBlock_.data() + last + 8, record.data() + 8, record.size() - 8) == 0;
}

// Adds nothing when the range is already on with the same parameters. After the range was switched
// off the same record is added again, since the flag is tested first. The flag must be read before
// it is set, or a restarted range would be mistaken for a running one.
void LineRenderer::AppendRangeRecord(bool& rangeOn, std::vector<std::uint8_t>& record) {
  const bool same = rangeOn && SameAsLastRangeParams(record);
  rangeOn = true;
  if (!same) rangeBlock_.insert(rangeBlock_.end(), record.begin(), record.end());
}

// ---------------------------------------------------------------------------
// ParseCaretCode

TokenResult LineRenderer::ParseCaretCode(int position, int column) {
  const std::string_view text = Text();
  // The bytes the caret itself takes, from column to position. Lengths returned from here count
  // from position, after the caret.
  const int caretLength = position - column;
  int pos = position;
  const UC first = NextChar(text, pos);
  auto lengthAfterCaret = [&](int end) { return end - position; };

  switch (first) {
    case '#': {
      std::string buffer;
      int consumed = 0;
      // Reading starts again at the caret, so consumed includes it and caretLength is taken off:
      // for the 9 bytes of "^#FC(1,2)" with a one-byte caret the result is 8. Only the kind comes
      // from ApplyNamedCode; a complete code is passed over whole even when its name is unknown.
      if (!ReadCaretCodeText(text.substr(static_cast<std::size_t>(column)), buffer, &consumed)) return {};
      const TokenResult applied = ApplyNamedCode(buffer, column);
      return {applied.kind, consumed - caretLength};
    }
    case '$': {
      std::string content;
      while (true) {
        if (static_cast<int>(content.size()) > kMaxCaretCodeText) return {};
        const int before = pos;
        const UC c = NextChar(text, pos);
        if (c == 0 && pos == before) return {};
        if (c == 0) return {};
        if (c == '$') {
          // Only "$" followed by "^" ends the escape. The look ahead uses a copy of pos, so a lone
          // "$" becomes content and the character after it is read again.
          int peek = pos;
          if (NextChar(text, peek) == '^') {
            pos = peek;
            break;
          }
        }
        content.push_back(static_cast<char>(c));
      }
      // Only six characters beginning ESC, "r", "^", "(" and a hex digit set a colour; the sixth
      // is not looked at. Any other escape that is closed is still taken as a token, without
      // effect.
      if (content.size() == 6 && content[0] == 0x1B && content[1] == 'r' && content[2] == '^' && content[3] == '(') {
        const int h = HexDigit(static_cast<UC>(content[4]));
        if (h >= 0) SetTextColor(kEscapePalette[h], column);
      }
      return {kTokenEscape, lengthAfterCaret(pos)};
    }
    case '&': {
      std::string content;
      bool closed = false;
      while (static_cast<int>(content.size()) <= kMaxCaretCodeText) {
        const UC c = NextChar(text, pos);
        if (c == 0) break;
        // The first ")" ends the code, with no counting of pairs as in the "^#" codes, so a
        // picture's arguments cannot contain one.
        if (c == ')') {
          closed = true;
          break;
        }
        content.push_back(static_cast<char>(c));
      }
      if (!closed || content.empty() || content[0] != '(') return {};
      // The opening parenthesis is dropped, so that CreateInlineItem gets its arguments in the
      // same form as from the named codes.
      CreateInlineItem(kItemPicture, std::string_view(content).substr(1), column);
      return {kTokenItem, lengthAfterCaret(pos)};
    }
    case '*':
    case '\\': {
      std::string content;
      bool closed = false;
      while (static_cast<int>(content.size()) <= kMaxCaretCodeText) {
        const UC c = NextChar(text, pos);
        if (c == ')') {
          closed = true;
          break;
        }
        // Zero needs its own test before strchr, which finds the terminating zero of the set and
        // would accept it as an allowed character.
        if (c == 0 || !std::strchr("(0123456789-,", c)) return {};
        content.push_back(static_cast<char>(c));
      }
      if (!closed || content.empty() || content[0] != '(') return {};
      CreateInlineItem(first == '*' ? kItemShade : kItemRule, std::string_view(content).substr(1), column);
      return {kTokenItem, lengthAfterCaret(pos)};
    }
    case '@': {
      if (auto marker = ReadPageMarker(text, static_cast<std::size_t>(column))) {
        // Keeps CollectPageMarks from taking its early way out when the document has no marks yet.
        pageValueMet_ = true;
        if (marker->type == kPageNumberStyle) {
          pageValues_[kPageNumberStyle - 1] = marker->number;
        } else {
          // The position is stored plus 1, since CollectPageMarks takes 0 as no value: text
          // starting at byte 0 is stored as 1. The number style above stores its number as it is.
          const auto value = static_cast<std::uint32_t>(marker->textStart + 1);
          pageValues_[marker->type - 1] = value;
          // One marker can name two types, and both then get the same text position.
          if (marker->secondType) pageValues_[marker->secondType - 1] = value;
        }
        return {kTokenPageValue, kToLineEnd};
      }
      // Not a page marker: two characters are looked at through a copy of pos, only to tell "Zz"
      // from the rest. Either way the token runs to the end of the line.
      int peek = pos;
      const UC c1 = NextChar(text, peek);
      const UC c2 = NextChar(text, peek);
      if (c1 == 'Z' && c2 == 'z') return {kTokenZz, kToLineEnd};
      return {kTokenPageCode, kToLineEnd};
    }
    case '^': pageBreak_ = true; return {kTokenPageBreak, lengthAfterCaret(pos)};
    default: return {};
  }
}

// ---------------------------------------------------------------------------
// "^#NAME(" codes

TokenResult LineRenderer::ApplyNamedCode(std::string_view buffer, int column) {
  // Carries out one code from the text ReadCaretCodeText collected. Arguments that do not parse
  // leave the switch early and the code still counts as a caret code. The length 0 is a filler, as
  // ParseCaretCode works out the real one.
  const auto lookup = LookUpCaretCode(buffer);
  if (!lookup) return {kTokenCaretCode, 0};
  const std::string_view args = buffer.substr(lookup->argsStart);
  // Reads one number at pos and steps over a ")" right after it. On failure pos stays where it
  // was.
  auto parseInt = [&](std::size_t& pos, int& value, bool minus) {
    auto next = ParseIntegerField(args, pos, value, minus);
    if (!next) return false;
    pos = *next;
    if (pos < args.size() && args[pos] == ')') ++pos;
    return true;
  };
  switch (lookup->number) {
    case 1:     // FC
    case 22: {  // TC
      ColorRef color = 0;
      if (!ParseColorText(args, 0, color)) break;
      // Text and rules need a real colour, so "no colour" becomes 0 here, unlike in the outline
      // codes, which pass kNoColor on.
      if (color == kNoColor) color = 0;
      if (lookup->number == 1) {
        SetTextColor(color, column);
      } else {
        // The attribute, its change bit and the change recorded at this column belong together;
        // code 23 makes the same three steps with 0.
        attrs_.m_ruleColor = color;
        changeBits_ |= delta_bit::kRuleColor;
        AddColumnChange(static_cast<std::uint16_t>(column), attr_offset::kRuleColor, color, 4);
      }
      break;
    }
    case 2: SetTextColor(0, column); break;
    case 23:
      attrs_.m_ruleColor = 0;
      changeBits_ |= delta_bit::kRuleColor;
      AddColumnChange(static_cast<std::uint16_t>(column), attr_offset::kRuleColor, 0, 4);
      break;
    case 3: {  // FO
      ColorRef color = kNoColor;
      // Without arguments the outline is set with kNoColor; arguments that are there but do not
      // parse leave the outline as it was.
      if (!args.empty() && !ParseColorText(args, 0, color)) break;
      SetOutline(1, color, column);
      break;
    }
    case 4:
    case 6: SetOutline(0, kNoColor, column); break;
    case 5: {  // FS
      std::size_t pos = 0;
      int direction = 0;
      int depth = 0;
      if (!parseInt(pos, direction, false) || !parseInt(pos, depth, false)) break;
      if (direction < 1 || direction > 4 || depth < 1 || depth > 7) break;
      ColorRef color = kNoColor;
      if (pos < args.size() && !ParseColorText(args, pos, color)) break;
      if (color == kNoColor) color = 0xC0C0C0;
      // Direction and depth share one 16-bit value: direction 2 with depth 3 gives 2 * 256 + 3 + 1
      // = 516. The checked ranges give 258 to 1032, which stays apart from the 0 and 1 used for no
      // outline and a plain one.
      SetOutline(static_cast<std::uint16_t>(direction * 256 + depth + 1), color, column);
      break;
    }
    case 7:
    case 13: {  // FCC, BCC
      std::size_t pos = 0;
      int kind = 0;
      if (!parseInt(pos, kind, true)) break;
      auto colors = ParseColorList(args, pos);
      if (!colors) break;
      std::vector<std::uint8_t> record;
      // The record is built whole before AppendRangeRecord sees it, because that compares it with
      // the last one of its kind. It starts at the cell about to be added, whose index is the
      // current count.
      if (!AppendRangeParamGradient(record, column + 1, static_cast<std::int32_t>(cells_.size()), lookup->number, kind,
                                    *colors))
        break;
      AppendRangeRecord(lookup->number == 7 ? range_.foreGradient : range_.backGradient, record);
      break;
    }
    // Switching off clears the flag alone. The records stay in rangeBlock_, and the next code of
    // this kind adds its record even if it is the same.
    case 8: range_.foreGradient = false; break;
    case 14: range_.backGradient = false; break;
    case 9:
    case 15: {  // FP, BP
      std::size_t pos = 0;
      int index = 0;
      if (!parseInt(pos, index, false)) break;
      // The name is all that follows the number. The min keeps substr from throwing should pos lie
      // past the end.
      const std::string_view name = args.substr(std::min(pos, args.size()));
      if (name.size() > kMaxInlineNameLength) break;
      std::vector<std::uint8_t> record;
      if (!AppendRangeParamPicture(record, column + 1, static_cast<std::int32_t>(cells_.size()), lookup->number, index,
                                   name))
        break;
      AppendRangeRecord(lookup->number == 9 ? range_.forePicture : range_.backPicture, record);
      break;
    }
    case 10: range_.forePicture = false; break;
    case 16: range_.backPicture = false; break;
    case 11: {  // BC
      ColorRef color = kNoColor;
      if (!ParseColorText(args, 0, color)) break;
      // A background of "no colour" ends the range instead of adding a record.
      if (color == kNoColor) {
        range_.backColor = false;
        break;
      }
      std::vector<std::uint8_t> record;
      AppendRangeParamColor(record, column + 1, static_cast<std::int32_t>(cells_.size()), color);
      AppendRangeRecord(range_.backColor, record);
      break;
    }
    case 12: range_.backColor = false; break;
    case 17: {  // FTS
      std::size_t pos = 0;
      int width = 0;
      if (!parseInt(pos, width, false) || width < 1) break;
      // One number sets both sizes; a second one, when given, must be valid too or neither size
      // changes.
      int height = width;
      if (pos < args.size() && (!parseInt(pos, height, false) || height < 1)) break;
      // Capped before the multiplication: 3000 becomes 2500 and so 25000 tenths of a millimetre,
      // where a very large number would overflow an int. The clamp below then fits the dots into
      // 16 bits.
      width = std::min(width, 2500);
      height = std::min(height, 2500);
      SetField16(attrs_.m_width, static_cast<std::uint16_t>(std::clamp(TenthMmToDots(10 * width), 0, 0xFFFF)),
                 attr_offset::kWidth, delta_bit::kWidth, column);
      SetField16(attrs_.m_height, static_cast<std::uint16_t>(std::clamp(TenthMmToDots(10 * height), 0, 0xFFFF)),
                 attr_offset::kHeight, delta_bit::kHeight, column);
      break;
    }
    case 18: CreateInlineItem(kItemPictureFill, args, column); break;
    case 19: CreateInlineItem(kItemGradient, args, column); break;
    case 20: CreateInlineItem(kItemRect, args, column); break;
    case 21: CreateInlineItem(kItemLine, args, column); break;
    case 24: CreateInlineItem(kItemGradientRect, args, column); break;
    case 25: {  // JP
      // An open link is closed before anything else, so that the values saved next are those of
      // the text outside links and never those of a link. A code without a number thus only ends
      // the link.
      if (linkOpen_) {
        if (attrs_.m_textColor != savedTextColor_) SetTextColor(savedTextColor_, column);
        range_.underline = savedUnderline_;
        linkOpen_ = false;
      }
      int number = 0;
      std::size_t pos = 0;
      if (!args.empty() && ParseIntegerField(args, pos, number, false)) {
        linkOpen_ = true;
        // Saved even when the link is not shown differently, because closing it restores both
        // values whatever thePagePainting was.
        savedTextColor_ = attrs_.m_textColor;
        savedUnderline_ = range_.underline;
        if (thePagePainting == 1) {
          range_.underline = number == 0 ? 9 : 8;
          if (attrs_.m_textColor != theLinkColor) SetTextColor(theLinkColor, column);
        }
      }
      // The item is made for a closing code as well as for an opening one.
      CreateInlineItem(kItemLink, args, column);
      break;
    }
    case 26: break;  // DF
    case 27: {       // OBJ
      std::size_t pos = 0;
      int id = 0;
      int flag = 0;
      if (!parseInt(pos, id, false) || !parseInt(pos, flag, false) || (flag != 0 && flag != 1)) break;
      if (!document_ || cells_.empty()) break;
      LineCell& cell = cells_.back();
      // The code applies to the cell just before it, which must hold the two bytes 0xA1 0xAB;
      // otherwise the code has no effect. With flag 0, or for an object without an extent, the
      // cell is marked as a placeholder but keeps its size.
      if (static_cast<UC>(text_[cell.column]) != 0xA1 || static_cast<UC>(text_[cell.column + 1u]) != 0xAB) break;
      cell.effects |= effect::kObjectPlaceholder;
      if (flag != 1) break;
      const auto extent = document_->GetObjectExtent(id);
      if (!extent) break;
      const int width = std::max(0, TenthMmToDots(extent->cx));
      const int objectHeight = std::max(0, TenthMmToDots(extent->cy));
      cell.width = static_cast<std::uint16_t>(std::min(width, 0xFFFF));
      // Counted from where the last two-byte character began, so the object's width replaces the
      // advance of the placeholder character instead of being added to it.
      x_ = lastDoubleByteX_ + width + spacingStep_;
      const bool script = attrs_.m_script == 1 || attrs_.m_script == 2;
      // In a superscript or subscript the object's height is halved, but its width is not.
      const int h = script ? objectHeight / 2 : objectHeight;
      cell.height = static_cast<std::uint16_t>(std::min(h, 0xFFFF));
      if (attrs_.m_topAlign) {
        cell.place = attrs_.m_script == 2 ? kTopAlignedSubscript : kTopAlignedCell;
      } else if (attrs_.m_script == 1) {
        cell.place = attrs_.m_raise + objectHeight / 2;
      } else {
        cell.place = attrs_.m_raise;
      }
      lastObjectHeight_ = objectHeight;
      // An object has a height and place of its own, so the line can no longer be treated as
      // having one for all its cells.
      sharedVertical_ = kMixedVertical;
      // The only way out with another kind, which ParseCaretCode hands on as an object.
      return {kTokenObject, 0};
    }
    default: break;
  }
  return {kTokenCaretCode, 0};
}

// ---------------------------------------------------------------------------
// Inline items

void LineRenderer::CreateInlineItem(int type, std::string_view args, int column) {
  // Items are only collected here: their x positions need the measured cells, so PlaceItem sets
  // them later from MergeInlineItems.
  if (!items_) return;
  InlineItemPlace place;
  place.line = line_;
  place.position = byteCount_;
  place.column = static_cast<std::uint16_t>(column + 1);
  // The index of the cell that will follow the code. When none follows, it lies past the last
  // cell, which PlaceItem allows for.
  place.cell = static_cast<std::uint16_t>(cells_.size());
  auto item = textcore::CreateInlineItem(type, args, place, attrs_);
  if (item) newItems_.push_back(std::move(item));
}

// Turns an item's cell, anchor and extent into x positions, so the cells' x and widths and
// lineWidth_ must be final. Sums are kept in 64 bits and cut to 32 only when stored.
void LineRenderer::PlaceItem(InlineItem& item) const {
  const int i = item.m_cell;
  const int last = static_cast<int>(cells_.size()) - 1;
  const int W = attrs_.m_width;
  // The step for a half-width place beyond the last cell, kept from going negative when the
  // character spacing is.
  const int h = std::max(0, W / 2 + attrs_.m_charSpacing);
  auto x = [&](int k) { return cells_[static_cast<std::size_t>(k)].x; };
  auto w = [&](int k) { return static_cast<int>(cells_[static_cast<std::size_t>(k)].width); };
  auto single = [&](int k) { return static_cast<UC>(text_[cells_[static_cast<std::size_t>(k)].column]) < 0x80; };

  // Past the end the line is continued in steps of h: the first place after the last cell is at
  // lineWidth_, the next at lineWidth_ + h.
  long long X = i <= last ? x(i) : static_cast<long long>(lineWidth_) + static_cast<long long>(h) * (i - last - 1);
  item.m_xStart = static_cast<std::int32_t>(std::clamp<long long>(X, INT32_MIN, INT32_MAX));
  int a = 0;
  int b = 0;
  if (!AnchorAndExtent(item, a, b)) return;

  bool afterSingle = false;
  bool inside = false;
  // A negative anchor starts at the right edge of the cell, any other at its middle: for a
  // two-byte cell at 400, 100 wide, that is 500 or 450. A single-byte cell uses its right edge for
  // both. "inside" records that the start is in the middle of a cell.
  if (i > last) {
    X += a < 0 ? W : W / 2;
  } else if (single(i)) {
    X += w(i);
    afterSingle = true;
  } else {
    X += a < 0 ? w(i) : w(i) / 2;
    inside = a >= 0;
  }
  item.m_xStart = static_cast<std::int32_t>(std::clamp<long long>(X, INT32_MIN, INT32_MAX));
  long long end = X;
  if (b < 0) {
    long long sum = 0;
    int j = afterSingle ? i - 1 : i;
    // Each unit of the extent is two half steps: a single-byte cell takes one, a two-byte cell
    // two. With cells 100 wide, one after another, b = -1 from the middle of the cell at 400 goes
    // 50 to the middle of the one before and 50 more, so 450 becomes 350. The walk ends at the
    // first cell, and the result is never below 0.
    for (long long units = 2LL * -static_cast<long long>(b); units > 0 && j >= 0; --units) {
      if (j > last) {
        sum += h;
        --j;
      } else if (single(j)) {
        sum += j > 0 ? x(j) - x(j - 1) : w(0);
        --j;
      } else if (inside) {
        sum += j > 0 ? x(j) - x(j - 1) - w(j - 1) / 2 : w(j) / 2;
        inside = false;
        --j;
      } else {
        sum += w(j) / 2;
        inside = true;
      }
    }
    end = std::max<long long>(0, X - sum);
  } else if (b > 0 && i <= last) {
    long long sum = 0;
    int j = afterSingle ? i + 1 : i;
    // The same half steps to the right. Gaps between cells are included through the differences of
    // x, and past the last cell each step adds h.
    for (long long units = 2LL * b; units > 0; --units) {
      if (j > last) {
        sum += h;
      } else if (single(j)) {
        sum += j > 0 ? w(j) + x(j) - x(j - 1) - w(j - 1) : w(j);
        ++j;
      } else if (inside) {
        sum += j == last ? w(j) / 2 : x(j + 1) - x(j) - w(j) / 2;
        inside = false;
        ++j;
      } else {
        sum += w(j) / 2;
        inside = true;
      }
      // Saves counting out a huge extent: past the last cell, more steps would only add to a
      // distance already above what the 32-bit field can hold.
      if (j > last && sum > INT32_MAX) break;
    }
    end = X + sum;
  } else if (b > 0) {
    // With the start beyond the cells there is nothing to walk over, so the extent counts in whole
    // character widths: 3 at a width of 100 adds 300.
    end = X + static_cast<long long>(b) * W;
  }
  item.m_xEnd = static_cast<std::int32_t>(std::clamp<long long>(end, INT32_MIN, INT32_MAX));
}

void LineRenderer::MergeInlineItems() {
  if (!items_) return;
  // A line without items in a document without any, as most are.
  if (newItems_.empty() && !items_->First()) return;
  const std::vector<InlineItem*>& ofLine = items_->ItemsOfLine(line_);
  if (ofLine.empty() && newItems_.empty()) return;  // a line without items, as most are
  // A copy, since ofLine refers to a list that items_ hands out, and Append below adds to items_
  // while the old items are still needed.
  std::vector<InlineItem*> old(ofLine.begin(), ofLine.end());
  // Every old item is taken as gone until an equal new one clears that mark.
  for (InlineItem* item : old) item->m_state |= item_state::kUnmatched | item_state::kGone;
  for (auto it = newItems_.rbegin(); it != newItems_.rend(); ++it) {
    std::unique_ptr<InlineItem>& item = *it;
    PlaceItem(*item);
    InlineItem* match = nullptr;
    for (InlineItem* candidate : old) {
      if ((candidate->m_state & item_state::kUnmatched) && candidate->IsEqual(*item)) {
        match = candidate;
        break;
      }
    }
    if (match) {
      match->m_state &= static_cast<std::uint16_t>(~item_state::kGone);
      item.reset();
      continue;
    }
    item->m_state = item_state::kNew;
    // Read before the move, after which item is empty.
    const bool link = item->m_type == kItemLink;
    items_->Append(std::move(item));
    if (!link) itemResult_ |= item_result::kAdded;
  }
  newItems_.clear();
  for (InlineItem* item : old) {
    // kUnmatched is a mark for this merge alone. kGone stays on the items the line no longer has;
    // they are not removed here, only reported through itemResult_, and links are not reported.
    item->m_state &= static_cast<std::uint16_t>(~item_state::kUnmatched);
    if ((item->m_state & item_state::kGone) && item->m_type != kItemLink) itemResult_ |= item_result::kGone;
  }
}

void LineRenderer::CollectPageMarks() {
  if (!pageMarks_) return;
  // A line without page values in a document without marks, as most are.
  if (!pageMarks_->First() && !pageValueMet_) return;
  // One pass over the document's marks picks the first of this line for each type, type 1 at index
  // 0.
  std::array<PageMark*, kPageValueCount> existing{};
  for (PageMark* mark = pageMarks_->First(); mark; mark = mark->m_next) {
    if (mark->m_line == line_ && mark->m_type >= 1 && mark->m_type <= kPageValueCount && !existing[mark->m_type - 1])
      existing[mark->m_type - 1] = mark;
  }
  // A mark the line already has takes the current value, even 0, while a new one is added only for
  // a value other than 0. Types start at 1, so type 3 sets bit 3 (8) of pageValueFound_ and bit 0
  // is not used here.
  for (std::uint32_t type = 1; type <= kPageValueCount; ++type) {
    const std::uint32_t value = pageValues_[type - 1];
    if (PageMark* mark = existing[type - 1]) {
      mark->m_value = value;
      pageValueFound_ |= 1u << type;
    } else if (value != 0) {
      pageMarks_->Append(type, value, line_);
      pageValueFound_ |= 1u << type;
    }
  }
}

}  // namespace textcore
