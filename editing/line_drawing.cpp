/*
 * Draws and erases single arms of table-line characters. A step reads the arms that the four
 * neighbours point at the cell, overrides the one in the step's direction and composes one
 * character from the result. Drawing then writes by display column, since the line may hold codes
 * or double-byte text there; erasing overwrites the two bytes at the cursor.
 */
#include "editing/line_drawing.h"

#include <string>

#include "document/efad_doc.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/table_lines.h"

namespace editing {

namespace {

// Display width of the unit at the offset: 0 for a code.
int UnitWidth(std::string_view text, std::size_t i) {
  const std::size_t length = textcore::UnitLength(text, i);
  if (length == 2 && textcore::IsControlCode(text.data() + i)) return 0;
  return static_cast<int>(length);
}

}  // namespace

bool IsCoveredText(std::string_view unit) {
  if (unit.empty()) return false;
  if (unit.size() == 1) return !textcore::IsBlank(static_cast<unsigned char>(unit[0]));
  return !textcore::IsTableLineChar(unit.data()) && !textcore::IsControlCode(unit.data());
}

bool PutAtDisplayColumn(document::CEFADDoc& doc, int line, int displayColumn, std::string_view piece) {
  if (line < 0 || displayColumn < 0) return false;
  if (line > doc.m_lines.GetUpperBound()) {
    doc.InsertText(line, displayColumn, piece);
    return false;
  }
  const std::string body(doc.m_lines.Text(line));
  std::size_t i = 0;
  int column = 0;
  while (i < body.size()) {
    const int width = UnitWidth(body, i);
    // Codes have width 0 and never stop the walk, so those standing right at the column stay
    // before the piece.
    if (column + width > displayColumn && width > 0) break;
    if (column >= displayColumn && width > 0) break;
    column += width;
    i += textcore::UnitLength(body, i);
  }
  if (i >= body.size()) {
    // Codes take bytes but no columns, so the gap is added to the byte length: 4 bytes showing 2
    // columns, with target column 6, give offset 8.
    doc.InsertText(line, static_cast<int>(body.size()) + displayColumn - column, piece);
    return false;
  }
  std::string replacement;
  if (column < displayColumn) replacement.push_back(' ');  // the first half of a cut character
  replacement.append(piece);
  std::size_t end = i;
  int reached = column;
  bool covered = false;
  // For target 4, a double-byte character at columns 3-4 and another at 5-6 both go; a blank on
  // each side of the piece keeps the text behind in place.
  while (end < body.size() && reached < displayColumn + 2) {
    const std::size_t length = textcore::UnitLength(body, end);
    if (IsCoveredText(std::string_view(body).substr(end, length))) covered = true;
    reached += UnitWidth(body, end);
    end += length;
  }
  if (reached > displayColumn + 2) replacement.push_back(' ');  // the second half of a cut character
  doc.ReplaceText(line, static_cast<int>(i) + 1, static_cast<int>(end - i), replacement.data(),
                  static_cast<int>(replacement.size()));
  return covered;
}

void DrawLineSegment(document::CEFADDoc& doc, int line, int column, int step) {
  if (line < 0 || column < 0 || step < 0 || step > 7) return;
  const bool exists = line <= doc.m_lines.GetUpperBound();
  const std::string_view body = exists ? doc.m_lines.Text(line) : std::string_view();
  const bool drawing = step < 4;
  int c = textcore::DisplayWidth(body, column);
  if (drawing) {
    c += c & 1;
  } else if (!exists || !textcore::IsTableLineCharAt(body, static_cast<std::size_t>(column))) {
    return;
  }
  // Indexed like the steps (right, up, left, down), so step % 4 picks the arm: step 6 clears
  // arms[2].
  int arms[4] = {
      doc.GetTableLineArm(line, c + 2, textcore::kArmLeft),
      doc.GetTableLineArm(line - 1, c, textcore::kArmDown),
      c >= 2 ? doc.GetTableLineArm(line, c - 2, textcore::kArmRight) : 0,
      doc.GetTableLineArm(line + 1, c, textcore::kArmUp),
  };
  arms[step % 4] = drawing ? doc.m_lineDrawMode : 0;
  char composed[2] = {' ', ' '};
  // Stays two blanks when no character can be composed from the arms.
  std::string piece = "  ";
  if (textcore::ComposeTableLineChar(composed, arms[0], arms[1], arms[2], arms[3], drawing)) piece.assign(composed, 2);
  if (!drawing) {
    doc.ReplaceText(line, column + 1, 2, piece.data(), 2);
    return;
  }
  PutAtDisplayColumn(doc, line, c, piece);
}

}  // namespace editing
