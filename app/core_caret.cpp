#include "app/core_caret.h"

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
      b += 2;
      continue;
    }
    if (p <= column && column < p + 2) return {b, p, 2, column - p};
    p += 2;
    b += 2;
  }
  // Past the end the cells count as blanks.
  const int gap = column > p ? column - p : 0;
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
  return offset > length ? width + offset - length : width;
}

int CellWidthAt(std::string_view body, int column, bool showCodes, int* inside) {
  const CaretSpot spot = FindSpot(body, column, showCodes);
  if (inside) *inside = spot.inside;
  return spot.width;
}

}  // namespace app
