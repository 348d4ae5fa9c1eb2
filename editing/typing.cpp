#include "editing/typing.h"

#include <algorithm>
#include <string_view>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "editing/edit_hooks.h"
#include "editing/line_access.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/line_store.h"
#include "textcore/table_lines.h"

namespace editing {

namespace {

using document::CEFADDoc;
using textcore::IsControlCodeAt;
using textcore::IsTableLineCharAt;

constexpr unsigned char kMaskedAsciiClass = 0x89;
constexpr int kMaxLine = textcore::LineStore::kMaxTextBytes;

void Refuse() { document::CurrentShell().Beep(2000, 200); }

int LineLength(const CEFADDoc& doc, int line) { return static_cast<int>(LineText(doc, line).size()); }

// --- the operations of the re-flow and table commands ----------------------

void ReflowAtCaret(CEFADDoc& doc, int& line, int& column, int typed) {
  if (auto& hook = TheEditHooks().reflowAtCaret) hook(doc, line, column, typed);
}

int ReformRange(CEFADDoc& doc, int first, int last, int& line, int& column) {
  if (auto& hook = TheEditHooks().reformRange) return hook(doc, first, last, line, column);
  return 0;
}

int FindSpecialItemLine(CEFADDoc& doc, int group, int line, int column) {
  if (auto& hook = TheEditHooks().findSpecialItemLine) return hook(doc, group, line, column);
  return line;
}

int PageWrapColumn(CEFADDoc& doc, int line) {
  if (auto& hook = TheEditHooks().pageWrapColumn) return hook(doc, line);
  return doc.m_rightMargin;
}

void WrapLongLine(CEFADDoc& doc, int& line, int& column) {
  if (auto& hook = TheEditHooks().wrapLongLine) hook(doc, line, column);
}

void SplitLine(CEFADDoc& doc, int line, int column, int indentMode, char lineEnd) {
  if (auto& hook = TheEditHooks().splitLine) hook(doc, line, column, indentMode, lineEnd);
}

int SplitTableCell(CEFADDoc& doc, int line, int position) {
  if (auto& hook = TheEditHooks().splitTableCell) return hook(doc, line, position);
  return 0;
}

void ResizeTableColumn(CEFADDoc& doc, int& line, int column, int narrow, int confirm) {
  if (auto& hook = TheEditHooks().resizeTableColumn) hook(doc, line, column, narrow, confirm);
}

// --- small queries ---------------------------------------------------------------

bool HasNonBlank(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return !textcore::IsBlank(static_cast<unsigned char>(c)); });
}

bool IsMaskedAsciiAt(std::string_view text, int offset) {
  if (offset < 0 || offset + 1 >= static_cast<int>(text.size())) return false;
  char decoded[2];
  return textcore::DecodeControlCode(decoded, text.data() + offset) &&
         static_cast<unsigned char>(decoded[0]) == kMaskedAsciiClass;
}

// Whether the line holds a table-line character with an up or a down arm.
bool HasVerticalTableLine(std::string_view text) {
  const int n = static_cast<int>(text.size());
  return textcore::FindTableLineChar(text, 0, n, textcore::kArmUp) >= 0 ||
         textcore::FindTableLineChar(text, 0, n, textcore::kArmDown) >= 0;
}

// Distance from the cursor to the cell's right border: the nearer of the next
// table-line characters with an up and with a down arm; -1 when none.
int FindRightBorder(std::string_view text, int column) {
  const int n = static_cast<int>(text.size()) - column;
  if (n <= 0) return -1;
  const int up = textcore::FindTableLineChar(text, column, n, textcore::kArmUp);
  const int down = textcore::FindTableLineChar(text, column, n, textcore::kArmDown);
  if (up < 0) return down;
  if (down < 0) return up;
  return std::min(up, down);
}

// Blanks (at character boundaries) that end [from, end), counted backwards.
int TrailingBlanks(std::string_view text, int from, int end) {
  int count = 0;
  for (int i = end - 1; i >= from; --i) {
    if (!textcore::IsBlank(static_cast<unsigned char>(text[static_cast<std::size_t>(i)])) ||
        !textcore::IsCharBoundary(text, i))
      break;
    ++count;
  }
  return count;
}

// --- the steps of TypeText --------------------------------------------------------

// A two-byte print-control code goes in as it is, in every mode; codes that
// change the width of the text re-flow the typeset text after them.
void TypeControlCode(CEFADDoc& doc, const std::string& text, int& line, int& column) {
  int length = 0;
  const int group = textcore::ParseControlCode(text, &length);
  int rangeEnd = -1;
  if (group == 2 || group == 3 || group == 4 || group == 6) rangeEnd = FindSpecialItemLine(doc, group, line, column);
  else if (group == 8) rangeEnd = line;
  const int firstLine = line;
  doc.InsertText(line, column, text);
  column += static_cast<int>(text.size());
  doc.DropBlock();
  if (rangeEnd >= 0) ReformRange(doc, firstLine, rangeEnd, line, column);
}

// Insert mode outside a table cell.
void InsertAtCursor(CEFADDoc& doc, const std::string& text, int& line, int& column) {
  doc.InsertText(line, column, text);
  column += static_cast<int>(text.size());
  if (!doc.m_typesetMode || !HasNonBlank(text) || HasVerticalTableLine(LineText(doc, line))) return;
  const int width = textcore::DisplayWidth(LineText(doc, line));
  const int wrap = WrapColumn(doc, line);
  if (doc.m_autoReform && (doc.GetLineType(line) == 0x0D || wrap < width)) {
    ReflowAtCaret(doc, line, column, 'A');
    // The justification may have put blanks in front of the cursor: it goes
    // back to just after the last character typed.
    const std::string_view after = LineText(doc, line);
    int c = std::min(column, static_cast<int>(after.size()));
    while (c > 0 && textcore::IsBlank(static_cast<unsigned char>(after[static_cast<std::size_t>(c - 1)]))) --c;
    if (c > 0) column = c;
    return;
  }
  const int length = LineLength(doc, line);
  const int before = textcore::DisplayWidth(LineText(doc, line), column);
  if ((wrap < width && column >= length) || length > kMaxLine || before >= wrap) {
    if (column < length) SplitLine(doc, line, column, 1, '\r');
    else WrapLongLine(doc, line, column);
  }
}

// Overwrite mode: the characters at the cursor give way to the text; codes on
// the way stay in front of it.
int OverwriteAtCursor(CEFADDoc& doc, std::string& text, int& line, int& column) {
  // One character at a time (TypeText splits a longer text).
  text.resize(textcore::UnitLength(text, 0));
  const int n = static_cast<int>(text.size());
  const std::string_view now = LineText(doc, line);
  const int length = static_cast<int>(now.size());
  if (column < length && !textcore::IsCharBoundary(now, column)) --column;
  std::string kept;
  int covered = 0;
  int i = column;
  while (covered < n && i < length) {
    if (IsControlCodeAt(now, static_cast<std::size_t>(i))) {
      kept.append(now.substr(static_cast<std::size_t>(i), 2));
      i += 2;
      continue;
    }
    if (doc.m_lineLock && IsTableLineCharAt(now, static_cast<std::size_t>(i))) {
      column = i + 2;
      Refuse();
      return 1;
    }
    const int unit = static_cast<int>(textcore::UnitLength(now, static_cast<std::size_t>(i)));
    covered += unit;
    i += unit;
  }
  // What the text covers beyond its own width (a pair half under a byte, or
  // a byte over a pair) is left as blanks, so the text after it (a cell's
  // right border under the line lock) keeps its column.
  std::string written = kept + text;
  if (covered > n) written.append(static_cast<std::size_t>(covered - n), ' ');
  doc.ReplaceText(line, column + 1, i - column, written.data(), static_cast<int>(written.size()));
  column += static_cast<int>(kept.size()) + n;
  if (doc.m_typesetMode && HasNonBlank(text) && column >= LineLength(doc, line) &&
      WrapColumn(doc, line) < textcore::DisplayWidth(LineText(doc, line)))
    WrapLongLine(doc, line, column);
  return 0;
}

enum class CellPolicy { kPlain, kSplit, kWiden };

// Insert mode inside a table cell under the line lock: the cell's right
// border stays where it is; the text after the cursor moves right inside the
// cell and what does not fit is lost (plain), paid for by widening the table
// column (widen), or moved into the row below (split).
int InsertIntoCell(CEFADDoc& doc, const std::string& text, int& line, int& column, int room) {
  const int n = static_cast<int>(text.size());
  CellPolicy policy = CellPolicy::kPlain;
  {
    const std::string_view now = LineText(doc, line);
    const int at = textcore::DisplayWidth(now, column) + 1;
    if (doc.m_typesetMode && textcore::GetTableCell(now, at, nullptr, nullptr) >= 2) policy = CellPolicy::kSplit;
    else if (doc.m_autoWiden && !doc.m_typesetMode) policy = CellPolicy::kWiden;
  }

  for (;;) {
    std::string_view now = LineText(doc, line);
    int border = column + room;

    // Right-aligned numbers grow to the left into the cell's leading blanks.
    if (policy != CellPolicy::kSplit && doc.AutoDecimals() >= 0) {
      int cellStart = 0;
      const int at = textcore::DisplayWidth(now, column) + 1;
      if (textcore::GetTableCell(now, at, &cellStart, nullptr) > 0 && cellStart <= column) {
        int leading = 0;
        if (text[0] != ' ')
          while (leading < n && cellStart + leading < border &&
                 textcore::IsBlank(static_cast<unsigned char>(now[static_cast<std::size_t>(cellStart + leading)])))
            ++leading;
        const int missing = n - TrailingBlanks(now, column, border);
        if (missing > 0 && leading >= missing) {
          const int start = cellStart + missing;
          doc.ShiftTextInLine(line, start, border - start, -missing);
          now = LineText(doc, line);
          if (column >= start) {
            column -= missing;
            room += missing;
          } else if (!textcore::IsCharBoundary(now, column)) {
            // The cursor stood among the blanks that gave way: the text slid
            // under it, and it keeps its screen column at the start of the
            // double-byte character that now covers it.
            --column;
            ++room;
          }
        }
      }
    }

    // Too narrow for the text.
    if (policy == CellPolicy::kPlain &&
        textcore::DisplayWidth(now.substr(static_cast<std::size_t>(column)), room) < n) {
      column = column + room + 2;
      Refuse();
      return 1;
    }

    // The region taken for the text: up to the last character before the
    // border; codes between that character and the border keep their place.
    int regionEnd = border;
    {
      int distance = 0;
      const int last = textcore::LastCharStart(now.substr(0, static_cast<std::size_t>(border)), &distance);
      if (last >= column) {
        const int lastEnd = last + static_cast<int>(textcore::UnitLength(now, static_cast<std::size_t>(last)));
        const bool lastIsSpace = now[static_cast<std::size_t>(last)] == ' ';
        if (policy != CellPolicy::kWiden || lastIsSpace) {
          regionEnd = lastEnd;
          // Two single bytes that give way together stand side by side.
          if (n == 2 && lastEnd - last == 1 && last >= 2 && IsControlCodeAt(now, static_cast<std::size_t>(last - 2))) {
            int codes = last;
            while (codes - 2 >= column && IsControlCodeAt(now, static_cast<std::size_t>(codes - 2))) codes -= 2;
            if (codes - 1 >= column && textcore::IsCharBoundary(now, codes - 1) &&
                !textcore::IsTextLeadByte(now[static_cast<std::size_t>(codes - 1)])) {
              const char moved = now[static_cast<std::size_t>(last)];
              doc.DeleteText(line, last, 1);
              doc.InsertText(line, codes, &moved, 1);
              regionEnd = codes + 1;
              now = LineText(doc, line);
            }
          }
        }
      } else if (policy != CellPolicy::kWiden) {
        regionEnd = column;
      }
    }

    // A cursor blocked by a table-line character.
    {
      int i = column;
      int passed = 0;
      int blockedAt = -1;
      const int length = static_cast<int>(now.size());
      if (policy == CellPolicy::kWiden) {
        while (i < length && IsControlCodeAt(now, static_cast<std::size_t>(i))) i += 2;
        if (IsTableLineCharAt(now, static_cast<std::size_t>(i)) &&
            textcore::TableLineArmAt(now, i, textcore::kArmLeft) > 0)
          blockedAt = i;
      } else {
        while (passed < n && i < length) {
          if (IsControlCodeAt(now, static_cast<std::size_t>(i))) {
            i += 2;
            continue;
          }
          if (IsTableLineCharAt(now, static_cast<std::size_t>(i))) {
            blockedAt = i;
            break;
          }
          const int unit = static_cast<int>(textcore::UnitLength(now, static_cast<std::size_t>(i)));
          passed += unit;
          i += unit;
        }
      }
      if (blockedAt >= 0) {
        if (policy == CellPolicy::kSplit) {
          const int at = textcore::DisplayWidth(now, column) + 1;
          if (!SplitTableCell(doc, line, column + 1)) {
            Refuse();
            return 1;
          }
          // The typing goes on at the start of the same cell in the next row.
          ++line;
          const std::string_view below = LineText(doc, line);
          int cellStart = 0;
          if (textcore::GetTableCell(below, at, &cellStart, nullptr) <= 0) {
            Refuse();
            return 1;
          }
          column = cellStart;
          room = FindRightBorder(below, column);
          if (room < 0) {
            Refuse();
            return 1;
          }
          policy = CellPolicy::kPlain;
          continue;
        }
        column = blockedAt + 2;
        Refuse();
        return 1;
      }
    }

    // A table-line character inside the region (a horizontal line in the
    // cell's text).
    int inner = -1;
    {
      const int found = textcore::FindTableLineChar(now, column, regionEnd - column, textcore::kArmAny);
      if (found >= 0) inner = column + found;
    }
    if (inner >= 0 && policy != CellPolicy::kWiden) {
      regionEnd = inner;
      policy = CellPolicy::kPlain;
    }

    bool split = false;
    if (policy == CellPolicy::kWiden) {
      // Blanks at the region's end pay for the room; widening the column
      // adds two columns a step until they are enough.
      bool beforeInner = inner >= 0 && inner - column >= n && TrailingBlanks(now, column, inner) >= n;
      int end = beforeInner ? inner : regionEnd;
      int free = TrailingBlanks(now, column, end);
      while (free < n) {
        if (LineLength(doc, line) + 2 > kMaxLine) {
          Refuse();
          return 1;
        }
        const std::string oldText(LineText(doc, line));
        const int oldBorder = inner >= 0 ? inner : regionEnd;
        int resized = line;
        ResizeTableColumn(doc, resized, column, 0, 0);
        now = LineText(doc, line);
        if (now == oldText) {
          // A step that makes no room would never end.
          Refuse();
          return 1;
        }
        if (inner < 0 && IsTableLineCharAt(now, static_cast<std::size_t>(oldBorder)) &&
            !IsTableLineCharAt(oldText, static_cast<std::size_t>(oldBorder + 2)))
          doc.ReplaceText(line, oldBorder + 1, 2, nullptr, -2);
        now = LineText(doc, line);
        if (inner >= 0) {
          inner += 2;
          beforeInner = inner - column >= n;
        }
        regionEnd += 2;
        end = beforeInner ? inner : regionEnd;
        const int grown = TrailingBlanks(now, column, end);
        if (grown <= free) {
          Refuse();
          return 1;
        }
        free = grown;
      }
      regionEnd = end;
    } else if (policy == CellPolicy::kSplit) {
      if (TrailingBlanks(now, column, regionEnd) < n) {
        if (!SplitTableCell(doc, line, column + 1)) {
          Refuse();
          return 1;
        }
        split = true;
      }
    } else {
      // Plain: the last n bytes of the region give way whatever they hold;
      // codes among them go first.
      for (int i = std::max(regionEnd - n, column); i < regionEnd;) {
        if (IsControlCodeAt(now, static_cast<std::size_t>(i)) && textcore::IsCharBoundary(now, i)) {
          doc.DeleteText(line, i, 2);
          regionEnd -= 2;
          now = LineText(doc, line);
          i = std::max(regionEnd - n, column);
          continue;
        }
        ++i;
      }
      if (regionEnd - column < n) {
        column = column + room + 2;
        Refuse();
        return 1;
      }
      // Characters that give way are lost: the typist hears it.
      for (int i = regionEnd - n; i < regionEnd; ++i) {
        if (!textcore::IsBlank(static_cast<unsigned char>(now[static_cast<std::size_t>(i)]))) {
          document::CurrentShell().Beep(2000, 200);
          break;
        }
      }
    }

    if (!split) {
      now = LineText(doc, line);
      if (!textcore::IsCharBoundary(now, regionEnd - n)) {
        // A double-byte character would be cut: it and the rest become blanks.
        const int from = regionEnd - n - 1;
        doc.ReplaceText(line, from + 1, regionEnd - from, nullptr, -(regionEnd - from));
      }
      doc.ShiftTextInLine(line, column, regionEnd - n - column, n);
    }
    doc.ReplaceText(line, column + 1, n, text.data(), n);
    column += n;
    return 0;
  }
}

}  // namespace

int WrapColumn(document::CEFADDoc& doc, int line) {
  return doc.m_typesetAutoBounds ? PageWrapColumn(doc, line) : doc.m_rightMargin;
}

int TypeText(document::CEFADDoc& doc, std::string& text, int& line, int& column) {
  text.resize(textcore::ToZero(text).size());
  textcore::CutBrokenUnit(text);  // a lead byte without its second byte is no character
  if (text.empty() || line < 0) return 0;
  if (column < 0) column = 0;

  // The full-width space is typed as a space.
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xA1 && static_cast<unsigned char>(text[1]) == 0xA1)
    text = " ";

  const bool exists = line <= doc.m_lines.GetUpperBound();

  // Between masked-ASCII codes a letter is typed masked too.
  if (exists && text.size() == 1 && !textcore::IsBlank(static_cast<unsigned char>(text[0]))) {
    const std::string_view now = LineText(doc, line);
    if (column >= 2 && column + 1 < static_cast<int>(now.size()) && IsMaskedAsciiAt(now, column) &&
        textcore::IsCharBoundary(now, column - 2) && IsMaskedAsciiAt(now, column - 2)) {
      const char old[2] = {static_cast<char>(kMaskedAsciiClass), static_cast<char>(text[0] | 0x80)};
      char code[2];
      textcore::ConvertOldCode(code, old);
      text.assign(code, 2);
    }
  }

  if (text.size() >= 2 && textcore::IsControlCode(text.data())) {
    TypeControlCode(doc, text, line, column);
    return 0;
  }

  if (!exists || (!doc.m_lineLock && !doc.m_typesetMode && doc.m_insertMode) ||
      (column >= LineLength(doc, line) && !doc.m_typesetMode)) {
    doc.InsertText(line, column, text);
    column += static_cast<int>(text.size());
    return 0;
  }

  if (!doc.m_insertMode) {
    // A longer text overwrites character by character, each one covering
    // what stands at the cursor; a refusal stops it.
    if (textcore::UnitLength(text, 0) < text.size()) {
      const std::string all = text;
      for (std::size_t i = 0; i < all.size();) {
        const std::size_t n = textcore::UnitLength(all, i);
        std::string one = all.substr(i, n);
        if (TypeText(doc, one, line, column) != 0) return 1;
        i += n;
      }
      return 0;
    }
    return OverwriteAtCursor(doc, text, line, column);
  }

  const int room = doc.m_lineLock ? FindRightBorder(LineText(doc, line), column) : -1;
  if (room >= 0) return InsertIntoCell(doc, text, line, column, room);
  InsertAtCursor(doc, text, line, column);
  return 0;
}

}  // namespace editing
