/*
 * Translates between display columns and byte offsets in a line of GBK text, and turns typed input
 * into GBK bytes. One walk, FindSpot, serves both the offset and the width look-ups, so the two
 * agree on which character covers a column. Byte-wise typing keeps its state in the caller's
 * pendingLead between calls, while text from the input method is converted whole or not at all.
 */
#include "app/profile/caret.h"

#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"

namespace app {

namespace {

// One walk over the line's units up to the one that holds the column.
struct CaretSpot {
  int offset = 0;  // byte offset of the unit (or past the end)
  int start = 0;   // its first display column
  int width = 1;   // its width in cells
  // how many cells into the unit the column lies
  int inside = 0;
};

CaretSpot FindSpot(std::string_view body, int column, bool showCodes) {
  const int length = static_cast<int>(body.size());
  int p = 0;
  int b = 0;
  while (b < length) {
    const auto b0 = static_cast<unsigned char>(body[static_cast<std::size_t>(b)]);
    if (!textcore::IsTextLeadByte(b0)) {
      if (p == column) return {b, p, 1, 0};
      ++p;
      ++b;
      continue;
    }
    if (b + 1 >= length) break;  // a lead byte at the very end
    const auto b1 = static_cast<unsigned char>(body[static_cast<std::size_t>(b + 1)]);
    if (textcore::IsControlCode(b0, b1)) {
      if (showCodes) {
        const int n = textcore::ControlCodeNameWidth(b0, b1);
        if (p <= column && column < p + n) return {b, p, n, column - p};
        p += n;
      }
      // A hidden code moves b but not p, so the column goes to the first visible unit after it.
      b += 2;
      continue;
    }
    // The second cell belongs to the same character: for "A" and one double-byte character, column
    // 2 gives offset 1, start 1, inside 1.
    if (p <= column && column < p + 2) return {b, p, 2, column - p};
    p += 2;
    b += 2;
  }
  // Past the end the cells count as blanks.
  const int gap = column > p ? column - p : 0;
  // Offset and column advance together here: "AB" with column 5 has a gap of 3 and gives offset 5.
  return {b + gap, p + gap, 1, 0};
}

}  // namespace

int CaretByteOffset(std::string_view body, int column, bool showCodes, int* inside) {
  const CaretSpot spot = FindSpot(body, column, showCodes);
  if (inside) *inside = spot.inside;
  return spot.offset;
}

int CaretColumnOfOffset(std::string_view body, int offset, bool showCodes) {
  const int length = static_cast<int>(body.size());
  int n = offset < length ? offset : length;
  const int hidden = textcore::MeasureDisplayWidth(body, n);
  const int width = showCodes ? n : hidden;
  // With codes hidden, offset 6 in four single bytes is 4 + 6 - 4 = column 6.
  return offset > length ? width + offset - length : width;
}

int CellWidthAt(std::string_view body, int column, bool showCodes, int* inside) {
  const CaretSpot spot = FindSpot(body, column, showCodes);
  if (inside) *inside = spot.inside;
  return spot.width;
}

TypedChar PairTypedByte(std::uint8_t& pendingLead, std::uint8_t byte, std::string& typed) {
  typed.clear();
  if (pendingLead) {
    const std::uint8_t lead = pendingLead;
    // Cleared before any return below, so a lead byte is used or dropped once and cannot pair with
    // a later byte.
    pendingLead = 0;
    if (byte == 0x0D) return TypedChar::kEnter;
    if (byte >= 0x40 && byte <= 0xFE && byte != 0x7F) {
      typed = {static_cast<char>(lead), static_cast<char>(byte)};
      return TypedChar::kType;
    }
    if (byte < 0x20) return TypedChar::kNothing;
    typed.assign(1, static_cast<char>(byte));
    return TypedChar::kType;
  }
  if (byte >= 0x20 && byte <= 0x7E) {
    typed.assign(1, static_cast<char>(byte));
    return TypedChar::kType;
  }
  if (byte >= 0x80 && byte <= 0xFE) {
    pendingLead = byte;
    return TypedChar::kNothing;
  }
  if (byte == 0x0D) return TypedChar::kEnter;
  return TypedChar::kNothing;
}

bool InputTextToGbk(std::u16string_view text, std::string& gbk, char16_t& refused) {
  // Collected apart, so that gbk keeps its old text when a character is refused.
  std::string out;
  for (const char16_t u : text) {
    const std::uint16_t code = u == 0 ? 0 : platform::UnicodeToCp936(u);
    // Halves of characters beyond the basic plane are never in the code page.
    if (code == 0 || (u >= 0xD800 && u <= 0xDFFF)) {
      refused = u;
      return false;
    }
    // Double-byte characters go out high byte first, the order in which GBK text is stored.
    if (code > 0xFF) out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
  }
  gbk = std::move(out);
  return true;
}

}  // namespace app
