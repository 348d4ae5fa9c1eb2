#include "document/import/rtf_table_builder.h"

#include <algorithm>

#include "document/import/rtf_reader.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/line_break.h"
#include "textcore/line_store.h"

namespace document::rtf {

namespace {

constexpr std::size_t kMaxCellText = 65519;
constexpr std::size_t kTableLineLimit = textcore::LineStore::kMaxTextBytes;
constexpr std::size_t kMaxRowLines = 70000;
// Rows held back for a vertical merge are written out beyond this many
// lines, so that a long run of merges costs neither memory nor time.
constexpr std::size_t kMaxHeldLines = 500;
// An empty text that still points somewhere, for helpers that search it.
constexpr std::string_view kNoLine("", 0);

std::string CodeBytes(int cls, int parameter) {
  const char decoded[2] = {static_cast<char>(cls), static_cast<char>(parameter)};
  char stored[2];
  textcore::ConvertOldCode(stored, decoded);
  return std::string(stored, 2);
}

std::string CleanCellText(std::string_view text, int& align) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (!textcore::IsTextLeadByte(b)) {
      if (b >= 0x20) out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;
    if (textcore::IsTableLineChar(&text[i])) {
      const bool horizontal = textcore::TableLineArm(&text[i], textcore::kArmUp) == 0 &&
                              textcore::TableLineArm(&text[i], textcore::kArmDown) == 0;
      const bool vertical = textcore::TableLineArm(&text[i], textcore::kArmLeft) == 0 &&
                            textcore::TableLineArm(&text[i], textcore::kArmRight) == 0;
      out += horizontal ? "--" : (vertical ? "|" : "  ");
      i += 2;
      continue;
    }
    int length = 0;
    const int kind = textcore::ParseControlCode(text.substr(i), &length);
    if (length < 1) length = 1;
    if (kind >= 0) {
      int group = kind >= textcore::kCaretCodeBase ? kind - textcore::kCaretCodeBase : kind;
      char decoded[2];
      textcore::DecodeControlCode(decoded, &text[i]);
      const unsigned char cls = static_cast<unsigned char>(decoded[0]);
      const unsigned char prm = static_cast<unsigned char>(decoded[1]);
      if (length == 2 && cls == 0x94 && prm == 0x9D) {
        align = 2;
      } else if (length == 2 && cls == 0x94 && prm == 0x9E) {
        align = 1;
      } else if (!((group >= 3 && group <= 5) || group == 27)) {
        out.append(text.substr(i, static_cast<std::size_t>(length)));
      }
      i += static_cast<std::size_t>(length);
      continue;
    }
    out.append(text.substr(i, static_cast<std::size_t>(length)));
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// Byte offset at which each display column of the line begins (codes
// take no column).
std::vector<int> ColumnOffsets(std::string_view text) {
  std::vector<int> offsets;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t unit = textcore::UnitLength(text, i);
    if (unit == 1 || !textcore::IsControlCode(textcore::ByteAt(text, i), textcore::ByteAt(text, i + 1))) {
      offsets.insert(offsets.end(), unit, static_cast<int>(i));
    }
    i += unit;
  }
  return offsets;
}

// Whether the part of the line between the verticals at the columns holds
// text (1), a table-line character other than a vertical (2), or neither.
int CellPartHolds(std::string_view text, const std::vector<int>& offsets, int leftWall, int rightWall) {
  const std::size_t first = static_cast<std::size_t>(leftWall) + 2;
  if (first >= offsets.size()) return 0;
  const std::size_t from = static_cast<std::size_t>(offsets[first]);
  const std::size_t to = static_cast<std::size_t>(rightWall) < offsets.size()
                             ? static_cast<std::size_t>(offsets[static_cast<std::size_t>(rightWall)])
                             : text.size();
  for (std::size_t i = from; i < to && i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (!textcore::IsTextLeadByte(b)) {
      if (!textcore::IsBlank(b)) return 1;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return 1;
    if (textcore::IsTableLineChar(&text[i])) {
      const bool vertical = textcore::TableLineArm(&text[i], textcore::kArmLeft) == 0 &&
                            textcore::TableLineArm(&text[i], textcore::kArmRight) == 0;
      if (!vertical) return 2;
    } else if (!textcore::IsControlCode(b, static_cast<unsigned char>(text[i + 1]))) {
      return 1;
    }
    i += 2;
  }
  return 0;
}

// Opens the rule line over a cell merged with the cell above: blanks
// between its verticals, which become straight where nothing joins them.
void OpenRule(std::string& rule, int left, int right) {
  const auto offsetOf = [&rule](int column) { return textcore::ColumnToOffset(rule, column, false); };
  if (right - left < 4) return;
  const int from = offsetOf(left + 2), to = offsetOf(right);
  if (from < 0 || to < from || static_cast<std::size_t>(to) > rule.size()) return;
  std::string inner(static_cast<std::size_t>(right - left - 2), ' ');
  rule.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), inner);
  for (int column : {left, right}) {
    const int at = offsetOf(column);
    if (at < 0 || static_cast<std::size_t>(at) + 2 > rule.size() || !textcore::IsTableLineChar(&rule[at])) continue;
    int up = textcore::TableLineArmAt(rule, at, textcore::kArmUp);
    int down = textcore::TableLineArmAt(rule, at, textcore::kArmDown);
    int l = column == left ? textcore::TableLineArmAt(rule, at, textcore::kArmLeft) : 0;
    int r = column == right ? textcore::TableLineArmAt(rule, at, textcore::kArmRight) : 0;
    char out[2];
    if (textcore::ComposeTableLineChar(out, r, up, l, down, true)) {
      rule[static_cast<std::size_t>(at)] = out[0];
      rule[static_cast<std::size_t>(at) + 1] = out[1];
    } else if (up == 0 && down == 0 && l == 0 && r == 0) {
      rule[static_cast<std::size_t>(at)] = ' ';
      rule[static_cast<std::size_t>(at) + 1] = ' ';
    }
  }
}

}  // namespace

// The next piece of one cell's text while a row is drawn.
struct TableBuilder::Cursor {
  std::vector<std::string> lines;  // cleaned lines
  std::vector<int> align;          // 0 left, 1 right, 2 centred
  std::size_t next = 0;
  std::string rest;
  int restAlign = 0;
  bool active = false;
  bool HasText() const { return active || next < lines.size(); }
  // Where the cursor stands, to go back when a piece cannot be written.
  struct Mark {
    std::size_t next;
    std::string rest;
    int restAlign;
    bool active;
  };
  Mark Save() const { return Mark{next, rest, restAlign, active}; }
  void Restore(Mark m) {
    next = m.next;
    rest = std::move(m.rest);
    restAlign = m.restAlign;
    active = m.active;
  }
  bool HasVisibleText() const {
    if (active) return true;
    return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(next), lines.end(), [](const std::string& l) {
      return std::any_of(l.begin(), l.end(),
                         [](char ch) { return !textcore::IsBlank(static_cast<unsigned char>(ch)); });
    });
  }
};

std::string TableBuilder::NextPiece(Cursor& c, int width) {
  if (!c.active) {
    if (c.next >= c.lines.size()) return std::string(static_cast<std::size_t>(width), ' ');
    c.rest = c.lines[c.next];
    c.restAlign = c.align[c.next];
    ++c.next;
    c.active = true;
    if (c.restAlign != 0) {
      const std::size_t lead = c.rest.find_first_not_of(' ');
      c.rest.erase(0, lead == std::string::npos ? c.rest.size() : lead);
    }
    textcore::CutTrailingBlanks(c.rest);
  }
  std::string piece = c.rest;
  const int at = textcore::FindLineBreak(piece, width, false);
  if (at > 0 && static_cast<std::size_t>(at) <= piece.size()) {
    c.rest = piece.substr(static_cast<std::size_t>(at));
    piece.resize(static_cast<std::size_t>(at));
    textcore::CutTrailingBlanks(piece);
    const std::size_t lead = c.rest.find_first_not_of(' ');
    c.rest.erase(0, lead == std::string::npos ? c.rest.size() : lead);
    if (c.rest.empty()) c.active = false;
  } else {
    c.rest.clear();
    c.active = false;
  }
  const int shown = textcore::DisplayWidth(piece);
  const int gap = std::max(width - shown, 0);
  if (c.restAlign == 2) {
    return std::string(static_cast<std::size_t>(gap / 2), ' ') + piece +
           std::string(static_cast<std::size_t>(gap - gap / 2), ' ');
  }
  if (c.restAlign == 1) return std::string(static_cast<std::size_t>(gap), ' ') + piece;
  return piece + std::string(static_cast<std::size_t>(gap), ' ');
}

int TableBuilder::StartRow() {
  if (inRow_) {
    if (redefined_) return ecNoEndTabRow;
    redefined_ = true;
    repeatedRow_ = RowProps{};
    cell_ = CellProps{};
    return ecOK;
  }
  inRow_ = true;
  row_ = RowProps{};
  ClearRow();
  return ecOK;
}

void TableBuilder::DefineCell(int right) {
  if (!inRow_) return;
  if (redefined_) {
    cell_ = CellProps{};
    return;
  }
  defs_.push_back(CellDef{cell_, right, 0, 0});
  cell_ = CellProps{};
}

int TableBuilder::EndCell() {
  if (redefined_) return ecNoEndTabRow;
  EndCellLine();
  if (cellsUsed_ >= defs_.size()) return ecUseCellBeforeDef;
  defs_[cellsUsed_].firstLine = nextUnassigned_;
  defs_[cellsUsed_].lineCount = static_cast<int>(cellLines_.size()) - nextUnassigned_;
  nextUnassigned_ = static_cast<int>(cellLines_.size());
  ++cellsUsed_;
  return ecOK;
}

void TableBuilder::EndRow() {
  redefined_ = false;
  inTable_ = false;
  if (!cellText_.empty()) EndCellLine();
  BuildRow();
  inRow_ = false;
  ClearRow();
}

void TableBuilder::CellByte(int c) {
  if (c == 0 || c == '\n' || c == '\r') {
    EndCellLine();
    return;
  }
  if (c == '\t') c = ' ';
  if (c < 0x20) return;
  if (cellBytes_ >= kMaxCellText) return;
  ++cellBytes_;
  cellText_.push_back(static_cast<char>(c));
}

void TableBuilder::EndCellLine() {
  out_.ConvertCellLine(cellText_);
  cellLines_.push_back(std::move(cellText_));
  cellText_.clear();
}

bool TableBuilder::WriteUnfinishedRow() {
  if (!inTable_ && cellLines_.empty() && cellText_.empty()) return false;
  inTable_ = false;
  if (!cellText_.empty()) EndCellLine();
  std::vector<std::string> pending = std::move(cellLines_);
  ClearRow();
  WriteCellLinesAsText(pending);
  return true;
}

void TableBuilder::ClearRow() {
  defs_.clear();
  cellsUsed_ = 0;
  nextUnassigned_ = 0;
  cellLines_.clear();
  cellText_.clear();
  cellBytes_ = 0;
  cell_ = CellProps{};
  redefined_ = false;
}

// Cell text that belongs to no cell definition is written as ordinary
// lines, so that nothing read is lost.
void TableBuilder::WriteCellLinesAsText(const std::vector<std::string>& pending) {
  for (const std::string& text : pending) {
    for (char ch : text) out_.LineByte(static_cast<unsigned char>(ch));
    out_.LineByte('\n');
  }
}

void TableBuilder::BuildRow() {
  if (defs_.empty()) {
    WriteCellLinesAsText(cellLines_);
    cellLines_.clear();
    return;
  }
  if (nextUnassigned_ < static_cast<int>(cellLines_.size())) {
    // Text after the last cell end goes with the next cell, or the last one.
    const int rest = static_cast<int>(cellLines_.size()) - nextUnassigned_;
    if (cellsUsed_ < defs_.size()) {
      defs_[cellsUsed_].firstLine = nextUnassigned_;
      defs_[cellsUsed_].lineCount = rest;
    } else {
      defs_[cellsUsed_ - 1].lineCount += rest;
    }
    nextUnassigned_ = static_cast<int>(cellLines_.size());
  }
  const std::int64_t left = row_.left;
  const int indent = static_cast<int>(std::clamp<std::int64_t>(left / 192, 0, 30)) * 2;
  std::vector<int> widths;
  std::vector<Cursor> cursors;
  std::vector<std::pair<int, int>> walls;   // columns of each drawn cell's verticals
  std::vector<bool> mergedAbove;            // the cell continues the merge of the cell above
  std::vector<std::pair<int, int>> merged;  // columns of the verticals around cells merged with the one above
  bool startsMerge = false, continuesMerge = false;
  std::int64_t previous = 0;
  for (const CellDef& d : defs_) {
    std::int64_t e = ((static_cast<std::int64_t>(d.right) - left + 96) / 192) * 2;
    if (e < previous + 2) {
      e = previous + 10;
    } else if (e < previous + 4) {
      e = previous + 4;
    }
    const std::int64_t width = e - previous - 2;
    if (d.props.merge && e + indent < static_cast<std::int64_t>(kTableLineLimit)) {
      merged.emplace_back(indent + static_cast<int>(previous), indent + static_cast<int>(e));
    }
    if (width > static_cast<std::int64_t>(kTableLineLimit)) break;  // cannot stand on any line
    if (e + indent < static_cast<std::int64_t>(kTableLineLimit)) {
      walls.emplace_back(indent + static_cast<int>(previous), indent + static_cast<int>(e));
    } else {
      walls.emplace_back(-1, -1);
    }
    previous = e;
    startsMerge = startsMerge || d.props.mergeFirst;
    continuesMerge = continuesMerge || d.props.merge;
    mergedAbove.push_back(d.props.merge);
    widths.push_back(static_cast<int>(width));
    Cursor c;
    for (int k = 0; k < d.lineCount; ++k) {
      const std::size_t at = static_cast<std::size_t>(d.firstLine + k);
      if (at >= cellLines_.size()) break;
      int align = 0;
      c.lines.push_back(CleanCellText(cellLines_[at], align));
      c.align.push_back(align);
    }
    cursors.push_back(std::move(c));
  }
  if (widths.empty()) return;
  // Cells beside merged cells go up into the rows held for the merge.
  const bool drawnIntoHeld = continuesMerge && !heldRows_.empty();
  if (drawnIntoHeld) DrawBesideMergedCells(widths, walls, mergedAbove, cursors);
  std::vector<std::string> rowLines;
  std::size_t drawn = widths.size();
  // The lines repeat while a cell still has text; a cell merged with the
  // one above counts only with text of its own that is not blank.
  const auto anyText = [&cursors, &mergedAbove](std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
      const Cursor& c = cursors[k];
      if (!mergedAbove[k] ? c.HasText() : c.HasVisibleText()) return true;
    }
    return false;
  };
  // A row always has a line of its own, unless its cells all went up
  // beside the merged cells.
  bool more = !drawnIntoHeld || anyText(drawn);
  while (more) {
    std::string text(static_cast<std::size_t>(indent), ' ');
    text += "\xA9\xA7";
    drawn = 0;
    for (std::size_t k = 0; k < widths.size(); ++k) {
      // The bytes written count, codes in the cell's text included: the
      // line with the cell and its vertical stays below the line limit.
      if (text.size() + static_cast<std::size_t>(widths[k]) + 2 >= kTableLineLimit) break;
      Cursor::Mark mark = cursors[k].Save();
      const std::string piece = NextPiece(cursors[k], widths[k]);
      if (text.size() + piece.size() + 2 >= kTableLineLimit) {
        cursors[k].Restore(std::move(mark));
        break;
      }
      text += piece;
      text += "\xA9\xA6";
      ++drawn;
    }
    text[text.size() - 1] = static_cast<char>(0xA7);
    rowLines.push_back(std::move(text));
    more = rowLines.size() < kMaxRowLines && anyText(drawn);
  }
  if (heldRows_.empty()) {
    if (startsMerge) {
      heldRows_ = std::move(rowLines);
      heldMerged_ = std::move(merged);
    } else {
      WriteTableLines(rowLines, merged);
    }
    return;
  }
  if (!drawnIntoHeld && !rowLines.empty()) {
    // A row joining held rows without a merge of its own: the rule
    // between them is drawn here.
    std::string rule;
    textcore::MergeRuleLines(rule, kTableLineLimit, heldRows_.back(), rowLines.front(), 1);
    heldRows_.push_back(std::move(rule));
  }
  for (std::string& text : rowLines) heldRows_.push_back(std::move(text));
  if (!startsMerge || heldRows_.size() > kMaxHeldLines) WriteHeldRows();
}

void TableBuilder::WriteHeldRows() {
  if (heldRows_.empty()) return;
  std::vector<std::string> rows = std::move(heldRows_);
  std::vector<std::pair<int, int>> open = std::move(heldMerged_);
  heldRows_.clear();
  heldMerged_.clear();
  WriteTableLines(rows, open);
}

// A row holding cells merged with the cells above draws its other cells
// into the held lines: each gets a rule across its columns on the first
// line of its area and its side walls below, and its text is fitted into
// the lines of the area; what does not fit goes on in the row's own lines.
// The area starts below the last held line with text over one of these
// cells, or on the last one with a rule there; all cells share the latest
// start, so the search ends at the first line that decides for any cell.
void TableBuilder::DrawBesideMergedCells(const std::vector<int>& widths, const std::vector<std::pair<int, int>>& walls,
                                         const std::vector<bool>& mergedAbove, std::vector<Cursor>& cursors) {
  bool any = false;
  for (std::size_t k = 0; k < widths.size(); ++k) any = any || (!mergedAbove[k] && walls[k].first >= 0);
  if (!any) return;
  std::size_t start = 0;
  for (std::size_t i = heldRows_.size(); i-- > 0;) {
    const std::string& text = heldRows_[i];
    const int kind = textcore::ClassifyTableRow(text, nullptr);
    const bool ruleRow =
        (kind >= textcore::kRowTopRule && kind <= textcore::kRowBottomRule) || kind == textcore::kRowMixedText;
    const std::vector<int> offsets = ColumnOffsets(text);
    bool decided = false;
    for (std::size_t k = 0; k < widths.size(); ++k) {
      if (mergedAbove[k] || walls[k].first < 0) continue;
      const int holds = CellPartHolds(text, offsets, walls[k].first, walls[k].second);
      if (holds == 1) {
        start = std::max(start, i + 1);
        decided = true;
      } else if (holds == 2 || ruleRow) {
        start = std::max(start, i);
        decided = true;
      }
    }
    if (decided) break;
  }
  start = std::max<std::size_t>(start, 1);
  if (start >= heldRows_.size()) {
    std::string verticals;
    textcore::KeepVerticalTableLines(heldRows_.back(), verticals);
    heldRows_.push_back(std::move(verticals));
    start = heldRows_.size() - 1;
  }
  for (std::size_t k = 0; k < widths.size(); ++k) {
    if (mergedAbove[k] || walls[k].first < 0) continue;
    const int column = walls[k].first + 2;  // where the rule's left vertical stands
    textcore::InsertVerticalRule(heldRows_[start], widths[k], column, true);
    for (std::size_t i = start + 1; i < heldRows_.size(); ++i) {
      std::string& text = heldRows_[i];
      if (!textcore::InsertVerticalRule(text, widths[k], column, false)) continue;
      int at = 0, bytes = 0;
      const int width = textcore::GetTableCell(text, walls[k].first + 3, &at, &bytes);
      if (width <= 0 || at < 0 || static_cast<std::size_t>(at) + static_cast<std::size_t>(bytes) > text.size()) {
        continue;
      }
      if (!cursors[k].HasText()) continue;
      Cursor::Mark mark = cursors[k].Save();
      const std::string piece = NextPiece(cursors[k], width);
      if (text.size() - static_cast<std::size_t>(bytes) + piece.size() >= kTableLineLimit) {
        cursors[k].Restore(std::move(mark));  // the line would grow too long: the text waits
        continue;
      }
      text.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(bytes), piece);
    }
  }
}

void TableBuilder::WriteTableLines(const std::vector<std::string>& rows,
                                   const std::vector<std::pair<int, int>>& merged) {
  const bool newTable = !keptPending_;
  const int last = out_.LastByte();
  if (last != '\n' && last != '\r') {
    if (keptPending_) {
      closing_ = true;
      out_.WriteCode(0x88, 0x81);
      out_.LineByte('\n');
      closing_ = false;
    } else {
      out_.LineByte('\n');
    }
  }
  if (out_.TargetIsEmpty()) out_.StoreTableLine(std::string());
  std::string rule;
  textcore::MergeRuleLines(rule, kTableLineLimit, keptPending_ ? std::string_view(keptLine_) : kNoLine, rows.front(),
                           newTable ? 2 : 1);
  if (!newTable) {
    for (const auto& [left, right] : merged) OpenRule(rule, left, right);
  }
  std::string first;
  if (newTable) {
    first = CodeBytes(0x84, 0xBA) + CodeBytes(0x92, 0x8A) + CodeBytes(0x99, 0xBF) + CodeBytes(0x88, 0x81) +
            CodeBytes(0x96, 0x8A);
  }
  first += rule;
  out_.StoreTableLine(std::move(first));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string text = rows[i];
    if (i == 0 && rows.size() > 1) text += CodeBytes(0x9B, 0x84);
    if (i + 1 < rows.size()) {
      out_.StoreTableLine(std::move(text));
    } else {
      keptLine_ = rows[i];
      out_.KeepRowLine(std::move(text));
      keptPending_ = true;
    }
  }
}

void TableBuilder::Close() {
  if (closing_) return;
  WriteHeldRows();
  if (!keptPending_) return;
  closing_ = true;
  const int last = out_.LastByte();
  if (last != '\n' && last != '\r') {
    out_.AppendToLine(CodeBytes(0x88, 0x81));
    out_.LineByte('\n');
  }
  std::string rule;
  textcore::MergeRuleLines(rule, kTableLineLimit, keptLine_, kNoLine, 2);
  rule += CodeBytes(0x9B, 0x84);
  out_.StoreTableLine(std::move(rule));
  out_.SetLastByte('\n');
  keptPending_ = false;
  keptLine_.clear();
  closing_ = false;
  out_.TableClosed();
}

}  // namespace document::rtf
