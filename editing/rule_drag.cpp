/*
 * Measures the table rule through a given character and moves it by whole steps.
 * GetTableRuleExtent only reads the document: it follows line arms along the row and up and down
 * the column, then counts the free rows and two-column steps around the rule. MoveTableRule edits
 * the document, rows first and then columns, keeping its line and offset on the rule as the text
 * shifts. Offsets are bytes within a line, while the arm lookups in other lines take display
 * columns, so the two must not be mixed.
 */
#include "editing/rule_drag.h"
#include "editing/line_access.h"

#include <string_view>

#include "document/efad_doc.h"
#include "editing/block_model.h"
#include "editing/line_commands.h"
#include "editing/table_editing.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/table_lines.h"
#include "editing/line_bytes.h"

namespace editing {

using document::CEFADDoc;

namespace {

int ArmAt(std::string_view text, int offset, int direction) {
  return textcore::TableLineArmAt(text, offset, direction);
}

// Offsets of the first and last table-line characters of a line, -1 when
// it has none.
int FirstTableChar(std::string_view text) { return textcore::FindTableLineChar(text, 0, Length(text), 0); }
// Walks forward unit by unit, since the second byte of a GBK character can't be told apart
// reliably when scanning from the end.
int LastTableChar(std::string_view text) {
  int last = -1;
  for (std::size_t i = 0; i < text.size(); i += textcore::UnitLength(text, i))
    if (textcore::IsTableLineCharAt(text, i)) last = static_cast<int>(i);
  return last;
}

// The position names a table-line character.
bool OnRuleChar(const CEFADDoc& doc, int line, int offset) {
  if (!LineExists(doc, line)) return false;
  const std::string_view text = LineText(doc, line);
  return offset >= 0 && offset < Length(text) && textcore::IsCharBoundary(text, offset) &&
         textcore::IsTableLineCharAt(text, static_cast<std::size_t>(offset));
}

bool HasVerticalArm(const CEFADDoc& doc, int line, int column) {
  return doc.GetTableLineArm(line, column, textcore::kArmUp) != 0 ||
         doc.GetTableLineArm(line, column, textcore::kArmDown) != 0;
}

bool HasSideArm(const CEFADDoc& doc, int line, int column) {
  return doc.GetTableLineArm(line, column, textcore::kArmLeft) != 0 ||
         doc.GetTableLineArm(line, column, textcore::kArmRight) != 0;
}

}  // namespace

// Returns 0 on success, -2 when the position is not a table-line character, -3 when the rule's
// right end is open, and -1 when its left end is open or the character joins nothing. The extent
// is reset first, but may be partly filled on failure.
int GetTableRuleExtent(const CEFADDoc& doc, int line, int offset, int /*wholeRule*/, TableRuleExtent& extent) {
  extent = TableRuleExtent{line, line, offset, offset, 0, 0, 0, 0};
  if (!OnRuleChar(doc, line, offset)) return -2;
  const std::string_view text = LineText(doc, line);
  const int column = textcore::DisplayWidth(text, offset);
  int decider = offset;
  if (ArmAt(text, offset, textcore::kArmLeft) != 0) {
    extent.startOffset = FirstTableChar(text);
    // An outermost character whose arm still points outward means the rule has no closed end
    // there.
    if (ArmAt(text, extent.startOffset, textcore::kArmLeft) != 0) return -1;
  }
  if (ArmAt(text, offset, textcore::kArmRight) != 0) {
    extent.endOffset = LastTableChar(text);
    if (extent.endOffset < 0 || ArmAt(text, extent.endOffset, textcore::kArmRight) != 0) return -3;
    decider = extent.endOffset;
  }
  // Measured up to the start of the last character, so a lone character gives 0.
  const int width = textcore::DisplayWidth(text.substr(static_cast<std::size_t>(extent.startOffset)),
                                           extent.endOffset - extent.startOffset);

  // The vertical rule through the position.
  if (ArmAt(text, decider, textcore::kArmUp) != 0) {
    for (int l = line - 1; l >= 0; --l) {
      // A line joins only if its arm points back at the rule; one without a further arm is still
      // included, as the end.
      if (doc.GetTableLineArm(l, column, textcore::kArmDown) == 0) break;
      extent.firstLine = l;
      if (doc.GetTableLineArm(l, column, textcore::kArmUp) == 0) break;
    }
  }
  if (ArmAt(text, decider, textcore::kArmDown) != 0) {
    for (int l = line + 1; LineExists(doc, l); ++l) {
      if (doc.GetTableLineArm(l, column, textcore::kArmUp) == 0) break;
      extent.lastLine = l;
      if (doc.GetTableLineArm(l, column, textcore::kArmDown) == 0) break;
    }
  }
  const bool spans = extent.firstLine != line || extent.lastLine != line;
  if (!spans && width < 2) return -1;

  if (width >= 2) {
    for (int l = line + 1; LineExists(doc, l) && !HasSideArm(doc, l, column); ++l) ++extent.rowsBelow;
    for (int l = line - 1; l >= 0 && !HasSideArm(doc, l, column); --l) ++extent.rowsAbove;
  }
  if (spans) {
    // Each step is two display columns: from column 6 with a vertical arm at column 0, columns 4
    // and 2 are free and columnsLeft is 2.
    for (int c = column; c > 1;) {
      c -= 2;
      if (HasVerticalArm(doc, line, c)) break;
      ++extent.columnsLeft;
    }
    // Capped at 40 steps, because there may be no vertical arm to the right to end the search.
    for (int c = column, step = 0; step < 40; ++step) {
      c += 2;
      if (HasVerticalArm(doc, line, c)) break;
      ++extent.columnsRight;
    }
  }
  return 0;
}

void MoveTableRule(CEFADDoc& doc, int line, int offset, int columnSteps, int rowSteps) {
  if (!OnRuleChar(doc, line, offset)) return;
  for (int i = 0; i < rowSteps; ++i) {
    InsertTableRow(doc, line, 0, 0);
    // The row goes in at the rule's line, so the rule is now one line lower.
    ++line;
  }
  for (int i = 0; i < -rowSteps; ++i) {
    int above = line - 1;
    if (above < 0) break;
    // Only a successful deletion moves the rule up; otherwise the line number stays valid as it
    // is.
    if (KillLine(doc, above, kDeleteEmptyLine, 0)) --line;
  }
  if (!LineExists(doc, line)) return;
  for (int i = 0; i < columnSteps; ++i) {
    // A copy is passed so that line keeps naming the rule for the next step.
    int l = line;
    ResizeTableColumn(doc, l, offset, 0, 0);
  }
  for (int i = 0; i < -columnSteps; ++i) {
    std::string_view text = LineText(doc, line);
    const int trimmed = textcore::TrimmedLength(text);
    if (offset >= trimmed) break;
    if (offset > 0 && !textcore::IsCharBoundary(text, offset)) --offset;
    if (offset == 0) break;  // no character before the rule
    // Taken before the resize, while offset still matches the text; it becomes the rule's expected
    // offset after one step left.
    int previous = PreviousCharBoundary(doc, line, offset);
    // The cell left of the rule must give up blanks, not text.
    if (textcore::IsTableLineCharAt(text, static_cast<std::size_t>(offset))) {
      int second = 0, state = 0;
      PickNarrowingBytes(text, offset + 1, &second, &state);
      if (state & kNarrowSqueezed) break;
    }
    int l = line;
    // Aims two bytes left of the rule, but never below offset 2: offset 6 gives 4, offset 3 gives
    // 2.
    ResizeTableColumn(doc, l, offset >= 4 ? offset - 2 : 2, 1, 1);
    if (!LineExists(doc, line)) break;
    // The edit may have replaced the line's bytes, so the view is fetched again before it is
    // measured.
    text = LineText(doc, line);
    // A line that did not get shorter means nothing was narrowed, so further steps are abandoned
    // and offset is left alone.
    if (textcore::TrimmedLength(text) >= trimmed) break;
    if (previous > 0 && previous < Length(text) && !textcore::IsCharBoundary(text, previous)) --previous;
    offset = previous;
  }
}

}  // namespace editing
