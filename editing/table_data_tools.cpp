/*
 * Works on ruled text tables by display column: it finds the cell under the cursor, then follows,
 * lists, extracts, groups or totals the cells standing at the same place in other rows. The list
 * commands pack their search into a ListFillContext and pass a fill function to RunList, which
 * runs it once for the viewer and, if the user chooses to save, again to append to the list
 * document. Fill functions tell the two passes apart by context.listDoc alone. MakeTotals edits
 * the table itself and leaves its range in the document's block fields for SumColumn;
 * FillSameDataList reuses it on the extracted rows. Positions are 0-based here, while ReplaceText
 * gets byte columns counted from 1.
 */
#include "editing/table_data_tools.h"
#include "editing/line_access.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>

#include "document/efad_doc.h"
#include "editing/block_model.h"
#include "editing/column_sum.h"
#include "editing/line_commands.h"
#include "editing/table_editing.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/formula.h"
#include "textcore/gbk_text.h"
#include "textcore/table_lines.h"

namespace editing {

using document::CEFADDoc;
using platform::G;

namespace {

// Line-end kind of the appended list lines; it travels as the first byte of the string given to
// AppendLine.
constexpr int kHardReturn = 0x0A;
// The column-text list stops collecting after this long.
constexpr auto kColumnTextTimeLimit = std::chrono::milliseconds(500);

// A table cell found by a display column: width (0 or 1: no usable cell),
// start byte, byte length and the display column where it starts.
struct Cell {
  int width = 0;
  int start = 0;
  int length = 0;
  int display = 0;
};

// The cell at a 0-based display column.
Cell CellAtDisplay(std::string_view text, int display) {
  // GetTableCell is given a column counted from 1, hence the + 1. A result of zero or less becomes
  // width 0, so callers need only test the width.
  Cell c;
  c.width = textcore::GetTableCell(text, display + 1, &c.start, &c.length);
  if (c.width > 0) c.display = textcore::DisplayWidth(text, c.start);
  else c.width = 0;
  return c;
}

// Goes from byte offset to display column first, because the same table column can start at
// different byte offsets on different lines. A line that does not exist gives a cell of width 0,
// which callers refuse.
Cell CellAtCursor(const CEFADDoc& doc, int line, int column) {
  if (!LineExists(doc, line)) return {};
  const std::string_view text = LineText(doc, line);
  return CellAtDisplay(text, textcore::DisplayWidth(text, column));
}

// The cell of the same table column (same start and width) on another line.
std::optional<Cell> SameColumnCell(std::string_view text, int display, int width) {
  const Cell c = CellAtDisplay(text, display);
  // Both start and width must agree. A row where the column is merged with a neighbour or split
  // therefore yields nothing, and is passed over rather than read at the wrong place.
  if (c.width == width && c.display == display) return c;
  return std::nullopt;
}

// Returns a copy, so the bytes stay usable after an edit changes the line that the view looks
// into.
std::string CellBytes(std::string_view text, const Cell& c) {
  return std::string(text.substr(static_cast<std::size_t>(c.start), static_cast<std::size_t>(c.length)));
}

// The form in which cells are compared. Both sides of a comparison must come from here, since
// SqueezeText changes the bytes.
std::string CellKey(std::string_view text, const Cell& c) {
  std::string key = CellBytes(text, c);
  textcore::SqueezeText(key);
  return key;
}

// Folds case for single-byte characters only. The second byte of a GBK character can lie in the
// ASCII letter range, so B0 41 and B0 61 are different characters although tolower would equate
// their second bytes; such pairs are compared byte for byte and stepped over together.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x >= 0x80 || y >= 0x80) {
      if (x != y || i + 1 >= a.size() || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// The line's text without codes, soft spaces as blanks, trailing blanks cut.
std::string PlainText(std::string_view text) {
  std::string plain(text);
  textcore::StripCodesAndTrim(plain, 0);
  return plain;
}

// The text up to and including its last table-line character.
std::string CutBehindLastRule(std::string_view text) {
  const int position = textcore::FindLastTableLineChar(text, 0xA4, 0xEF);
  // Without a table-line character behind the first byte the text is returned whole, so a line
  // that has no rule is not cut to nothing.
  if (position <= 0) return std::string(text);
  return std::string(text.substr(0, static_cast<std::size_t>(position + 1)));
}

void Message(CEFADDoc& doc, std::string_view utf8) { doc.ShowCommandMessage(G(utf8)); }

// "从" path header-word "如下(...)^@Label" between two lines of dashes.
void AppendListHeader(CEFADDoc& doc, CEFADDoc& listDoc, std::string_view headerWord) {
  const std::string dashes(78, '-');
  const std::string hard(1, static_cast<char>(kHardReturn));
  // The leading byte of each string is the line-end kind that AppendLine takes off, not part of
  // the visible text.
  AppendLine(listDoc, hard + dashes);
  AppendLine(listDoc,
             hard + G("从") + doc.GetPathName() + G(headerWord) + G("如下(此文件为临时的,如需保存请改名存盘)^@Label"));
  AppendLine(listDoc, hard + dashes);
}

void AppendHard(CEFADDoc& listDoc, std::string_view text) {
  AppendLine(listDoc, std::string(1, static_cast<char>(kHardReturn)) + std::string(text));
}

// The range of Same-Data and Sort-Total: the block's lines when a block of
// three or more lines holds the cursor line (it becomes a line block), else
// the whole text. True for a block range.
bool FindDataRange(CEFADDoc& doc, int line, int& first, int& last) {
  // The stored block type counts only while the block has lines; otherwise it may be left over
  // from an earlier block.
  const int type = doc.m_blockLineCount < 1 ? static_cast<int>(document::kNoBlock) : doc.m_blockType;
  if (type >= document::kLineBlock && type <= document::kTemporaryBlock && doc.m_blockLineCount >= 3 &&
      line >= doc.m_blockFirstLine && line < doc.m_blockFirstLine + doc.m_blockLineCount) {
    ConvertBlockType(doc, document::kLineBlock);
    first = doc.m_blockFirstLine;
    last = std::min(doc.m_blockFirstLine + doc.m_blockLineCount - 1, doc.m_lines.GetUpperBound());
    return true;
  }
  first = 0;
  last = doc.m_lines.GetUpperBound();
  return false;
}

// Runs a list command: the list in the viewer, or, with the save button,
// the list appended to the list document. The viewer's answer.
ListViewerAnswer RunList(CEFADDoc& doc, std::string_view captionUtf8, std::string_view headerWord,
                         ListFillContext context,
                         void (*fill)(CEFADDoc&, std::vector<ListViewerItem>&, const ListFillContext&),
                         std::string_view captionPrefixGbk = {}) {
  ListViewerRequest request;
  request.caption = std::string(captionPrefixGbk) + G(captionUtf8);
  request.offerSave = !doc.IsTemporaryDocument();
  // The context is this function's own copy. With listDoc null the fill collects into
  // request.items and writes to no list document.
  context.listDoc = nullptr;
  fill(doc, request.items, context);
  ListViewerAnswer answer;
  if (const ListViewer& viewer = TheListViewer()) answer = viewer(doc, request);
  // Index -2 is the answer of the save button; every other answer, a cancelled list included, goes
  // straight back to the caller.
  if (answer.index != -2) return answer;

  CEFADDoc* listDoc = TheListDocumentOpener() ? TheListDocumentOpener()(doc) : nullptr;
  if (!listDoc) return answer;
  // The command was started in the list document itself. The fill would append to the very text it
  // is reading, so this is refused.
  if (listDoc == &doc) {
    Message(doc, "不可在临时文件中操作此功能");
    doc.m_docFlags |= document::DocStateFlags::kTemporaryDocument;
    return answer;
  }
  listDoc->m_docFlags |= document::DocStateFlags::kTemporaryDocument;
  const int s = std::max(listDoc->m_lines.GetUpperBound(), 0);
  listDoc->BeginUndoRecord(s, 0);
  context.listDoc = listDoc;
  AppendListHeader(doc, *listDoc, headerWord);
  std::vector<ListViewerItem> unused;
  // The second pass writes through context.listDoc; the vector only satisfies the signature and
  // stays empty. The work is done anew, so a fill may produce something different here from what
  // the viewer showed, as FillCategoryList does.
  fill(doc, unused, context);
  listDoc->EndUndoRecord(s + 1, 0);
  // True only for s = 0, when the list document held at most one line before. It then holds just
  // this list and is not marked as modified.
  if (s + 1 < 2) listDoc->SetModifiedFlag(false);
  listDoc->m_caretLine = s + 1;
  listDoc->m_caretOffset = 0;
  // The index is still -2 here, so callers that test for a negative index treat a saved list as no
  // choice.
  return answer;
}

// Removes the vertical rules of a row between two display columns (the
// label cell of a total row spans over them): the rule becomes blanks, and
// the junctions of the ruled lines above and below lose their arm towards
// the row.
void RemoveVerticalRules(CEFADDoc& doc, int line, int fromDisplay, int toDisplay) {
  // Table-line characters are two columns wide, hence the step of 2, counted back from toDisplay:
  // from 2 to 10 the columns 10, 8, 6, 4 and 2 are looked at. The caller must make sure that the
  // lines above and below exist.
  for (int display = toDisplay; display >= fromDisplay; display -= 2) {
    // Fetched anew in each round, because the replacement below changes the line behind the view.
    const std::string_view text = LineText(doc, line);
    const int offset = textcore::ColumnToOffset(text, display, false);
    if (!textcore::IsTableLineCharAt(text, static_cast<std::size_t>(offset))) continue;
    doc.ReplaceText(line, offset + 1, 2, nullptr, -2);
    for (const int neighbour : {line - 1, line + 1}) {
      const std::string_view n = LineText(doc, neighbour);
      const int at = textcore::ColumnToOffset(n, display, false);
      if (!textcore::IsTableLineCharAt(n, static_cast<std::size_t>(at))) continue;
      const char* p = n.data() + at;
      // Slot 0 is unused so that the arm constants index the array directly. The line above loses
      // its down arm and the line below its up arm: a ┼ above becomes ┴, a ┼ below becomes ┬.
      int arms[5] = {0, textcore::TableLineArm(p, 1), textcore::TableLineArm(p, 2), textcore::TableLineArm(p, 3),
                     textcore::TableLineArm(p, 4)};
      arms[neighbour < line ? textcore::kArmDown : textcore::kArmUp] = 0;
      char replacement[2];
      // If no character exists for the remaining arms, the junction is left as it was.
      if (textcore::ComposeTableLineChar(replacement, arms[1], arms[2], arms[3], arms[4], true))
        doc.ReplaceText(neighbour, at + 1, 2, replacement, 2);
    }
  }
}

}  // namespace

// Returned by reference so that a viewer can be installed by assignment. Until then it is empty,
// and RunList hands back a default answer.
ListViewer& TheListViewer() {
  static ListViewer viewer;
  return viewer;
}

ListDocumentOpener& TheListDocumentOpener() {
  // The default opens the helper document; assigning to the returned reference replaces it.
  static ListDocumentOpener opener = [](CEFADDoc& doc) { return doc.OpenHelperDocument("EFADLIST.TMP", 1); };
  return opener;
}

// ---------------------------------------------------------------------------
// Lines

void AppendLine(CEFADDoc& doc, std::string_view line) {
  // The first byte is the line-end kind and the rest is the text: "\nabc" adds the line abc with
  // kind 0A. A string of one byte adds an empty line, while an empty string has no kind and adds
  // nothing.
  if (line.empty()) return;
  const int at = doc.m_lines.GetSize();
  doc.InsertLine(at);
  if (line.size() > 1) doc.InsertText(at, 0, line.substr(1));
  doc.SetLineEndKind(at, static_cast<unsigned char>(line[0]));
}

int RestoreKilledLine(CEFADDoc& doc, int line) {
  if (!doc.m_lastKilledLine || doc.m_lastKilledLine->empty() || line < 0) return 0;
  // Uses the same layout as AppendLine, kind byte first. It is copied before the document is
  // edited, so the edits cannot change the text being put back.
  const std::string killed = *doc.m_lastKilledLine;
  doc.InsertLine(line);
  if (killed.size() > 1) doc.InsertText(line, 0, std::string_view(killed).substr(1));
  doc.SetLineEndKind(line, static_cast<unsigned char>(killed[0]));
  return 1;
}

void DeleteRulesInBlock(CEFADDoc& doc) {
  if (doc.m_blockLineCount < 1) {
    doc.DropBlock();
    return;
  }
  // The bounds are taken before DropBlock, which gives up the block they come from.
  const int first = std::max(doc.m_blockFirstLine, 0);
  const int last = std::min(doc.m_blockFirstLine + doc.m_blockLineCount - 1, doc.m_lines.GetUpperBound());
  doc.DropBlock();
  // Runs from the bottom up, so a deleted line does not shift those still to be visited. KillLine
  // gets a copy of the number, which keeps the loop counter out of its reach.
  for (int line = last; line >= first; --line) {
    int l = line;
    KillLine(doc, l, kDeleteRuleLine, 0);
  }
}

void RuleRowsInBlock(CEFADDoc& doc) {
  if (doc.m_blockLineCount < 1) {
    doc.DropBlock();
    return;
  }
  const int first = std::max(doc.m_blockFirstLine, 0);
  const int last = std::min(doc.m_blockFirstLine + doc.m_blockLineCount - 1, doc.m_lines.GetUpperBound());
  doc.DropBlock();
  // Only rows with cells count, not rules. Two rows already separated by a rule are not
  // neighbours, so they do not get a second one.
  auto isRow = [&](int line) {
    const int kind = textcore::ClassifyTableRow(LineText(doc, line), nullptr);
    return kind == textcore::kRowEmpty || kind == textcore::kRowText;
  };
  // Going upward keeps the line numbers still to be visited valid. Rows at 5, 6 and 7 get a rule
  // at 7 and then at 6, and end up at 5, 7 and 9. The first line of the block is compared only as
  // the upper neighbour, so nothing is inserted above it.
  for (int line = last; line > first; --line)
    if (isRow(line) && isRow(line - 1)) InsertTableRow(doc, line, 1, 1);
}

// ---------------------------------------------------------------------------
// Walking a column

int NextSameOrDifferentRow(CEFADDoc& doc, int& line, int& column, int wanted) {
  const Cell cell = CellAtCursor(doc, line, column);
  if (cell.width < 2) {
    Message(doc, "光标不在表格列中");
    return 0;
  }
  const std::string key = CellKey(LineText(doc, line), cell);
  // The cursor moves to the start of its cell even when the search then finds nothing.
  column = cell.start;
  for (int l = line + 1; l <= doc.m_lines.GetUpperBound(); ++l) {
    const std::string_view text = LineText(doc, l);
    const Cell there = CellAtDisplay(text, cell.display);
    bool found = false;
    if (there.width == cell.width && there.display == cell.display) {
      const bool same = EqualIgnoringCase(CellKey(text, there), key);
      found = wanted == 0 ? same : !same;
    } else if (wanted != 0) {
      // When a different row is wanted, a row with another column layout counts as different if
      // its cell here is at least 3 wide. When the same data is wanted, such a row is passed over.
      found = there.width >= 3;
    }
    if (found) {
      line = l;
      column = there.start;
      return textcore::CountTableCells(text, there.display + 1);
    }
  }
  Message(doc, "未找到");
  return 0;
}

// ---------------------------------------------------------------------------
// Column texts

void FillColumnTextList(CEFADDoc& doc, std::vector<ListViewerItem>& items, const ListFillContext& context) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> written;  // file mode: the texts appended so far
  int headerLines = 0;
  for (int line = 0; line <= doc.m_lines.GetUpperBound(); ++line) {
    // The limit holds only for the list on screen. When saving, the whole document is read, so the
    // saved list can contain more texts than the one shown.
    if (!context.listDoc && std::chrono::steady_clock::now() - started > kColumnTextTimeLimit) break;
    const std::string_view text = LineText(doc, line);
    const int kind = textcore::ClassifyTableRow(text, nullptr);
    if (kind == textcore::kRowTopRule) {
      // Skips up to three lines below a top rule, fewer if a middle rule ends the header. With one
      // header row the counter goes 3, 2, then 0 at the middle rule, and the next row contributes;
      // without a middle rule the fourth line is the first to do so.
      headerLines = 3;
      continue;
    }
    if (headerLines > 0) {
      // The header rows under a top rule do not contribute.
      headerLines = kind == textcore::kRowMiddleRule ? 0 : headerLines - 1;
      continue;
    }
    const std::optional<Cell> cell = SameColumnCell(text, context.cellDisplayColumn, context.cellWidth);
    if (!cell) continue;
    const std::string value = PlainText(CellBytes(text, *cell));
    if (value.empty()) continue;
    if (context.listDoc) {
      // The saved list keeps the order of first appearance, unlike the sorted list on screen.
      if (std::find(written.begin(), written.end(), value) != written.end()) continue;
      written.push_back(value);
      AppendHard(*context.listDoc, value);
      continue;
    }
    // Keeps the items sorted by their bytes and finds duplicates in the same search. A repeated
    // text keeps the line where it first occurred.
    const auto at = std::lower_bound(items.begin(), items.end(), value,
                                     [](const ListViewerItem& item, const std::string& v) { return item.text < v; });
    if (at != items.end() && at->text == value) continue;
    items.insert(at, ListViewerItem{value, line});
  }
}

void PickColumnText(CEFADDoc& doc, int& line, int& column) {
  const Cell cell = CellAtCursor(doc, line, column);
  if (cell.width < 2) {
    Message(doc, "光标不在表格列中");
    return;
  }
  ListFillContext context;
  context.cellDisplayColumn = cell.display;
  context.cellWidth = cell.width;
  const ListViewerAnswer answer =
      RunList(doc, "本列已有内容如下,供选择来代替光标所在单元", "中提取的表格列文字", context, FillColumnTextList);
  if (answer.index < 0 || !LineExists(doc, answer.line)) return;
  const std::string_view chosen = LineText(doc, answer.line);
  const std::optional<Cell> source = SameColumnCell(chosen, cell.display, cell.width);
  if (!source) return;
  // Taken from the document line, not from the text shown, so codes inside the cell come along.
  // The copy is needed because ReplaceText may change the line that the view looks into.
  const std::string bytes = CellBytes(chosen, *source);
  doc.ReplaceText(line, cell.start + 1, cell.length, bytes.data(), static_cast<int>(bytes.size()));
  column = cell.start;
}

// ---------------------------------------------------------------------------
// Labels

void FillLabelList(CEFADDoc& doc, std::vector<ListViewerItem>& items, const ListFillContext& context) {
  for (int line = 0; line <= doc.m_lines.GetUpperBound(); ++line) {
    const std::string_view stored = LineText(doc, line);
    std::string text;
    textcore::StripControlCodes(text, stored, true);
    std::string_view shown = text;
    if (context.labelMode) {
      if (textcore::FindText(text, "^@LABEL", true) >= 0) {
        // the line before its marker
      } else if (text.size() >= 6 && textcore::FindText(std::string_view(text).substr(0, 6), "!LABEL", true) == 0) {
        // Drops the six characters of the prefix: "!LABEL Totals" is shown as "Totals".
        shown.remove_prefix(6);
      } else {
        continue;
      }
    } else if (textcore::FindText(text, context.key, true) < 0) {
      continue;
    }
    // Applies in both modes: whatever follows the first ^@ is not shown. A line left blank by this
    // is not listed at all.
    const std::size_t marker = shown.find("^@");
    if (marker != std::string_view::npos) shown = shown.substr(0, marker);
    while (!shown.empty() && textcore::IsBlank(static_cast<unsigned char>(shown.front()))) shown.remove_prefix(1);
    if (shown.empty()) continue;
    if (context.listDoc) AppendHard(*context.listDoc, stored);
    else items.push_back(ListViewerItem{std::string(shown), line});
  }
}

int GoToLabel(CEFADDoc& doc, int& line, int& column) {
  if (doc.m_lines.GetSize() < 6) return 0;
  const std::optional<std::string> answer =
      platform::CurrentPrompter().InputBox(G("请输入标签字符串"), G("EFAD2000"), "");
  if (!answer) return 0;
  ListFillContext context;
  context.key = *answer;
  // An empty answer asks for the marked label lines, a non-empty one for lines containing that
  // text. Cancelling gives no answer and has already returned.
  context.labelMode = answer->empty();
  const ListViewerAnswer chosen =
      RunList(doc, "找到含指定标签的行如下,请选择以便移动光标", "中包含指定字符串的行", context, FillLabelList);
  if (chosen.index < 0 || !LineExists(doc, chosen.line)) return 0;
  line = chosen.line;
  column = 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Same data

void FillSameDataList(CEFADDoc& doc, std::vector<ListViewerItem>& items, const ListFillContext& context) {
  int firstAppended = -1;
  int lastAppended = -1;
  for (int line = context.firstLine; line <= context.lastLine && LineExists(doc, line); ++line) {
    const std::string_view text = LineText(doc, line);
    const std::optional<Cell> cell = SameColumnCell(text, context.cellDisplayColumn, context.cellWidth);
    // Keys are compared exactly here, with case, whereas NextSameOrDifferentRow ignores case.
    if (!cell || CellKey(text, *cell) != context.key) continue;
    if (!context.listDoc) {
      items.push_back(ListViewerItem{PlainText(text), line});
      continue;
    }
    AppendHard(*context.listDoc, CutBehindLastRule(text));
    lastAppended = context.listDoc->m_lines.GetUpperBound();
    if (firstAppended < 0) firstAppended = lastAppended;
  }
  if (!context.listDoc || firstAppended < 0) return;
  // The extracted rows between two thick rules, with a total row.
  CEFADDoc& list = *context.listDoc;
  // The lower rule goes in first, so firstAppended still holds for the upper one. Rows at 10..12
  // get a rule at 13 and then one at 10; they now stand at 11..13 with the bottom rule at 14,
  // which is lastAppended + 2.
  InsertTableRow(list, lastAppended + 1, 2, 1);
  InsertTableRow(list, firstAppended, 2, 1);
  const int bottom = lastAppended + 2;
  // MakeTotals takes an existing line block as its range, so exactly the extracted rows are
  // summed. With the cursor on the bottom rule it puts the total row above that rule.
  list.m_blockType = document::kLineBlock;
  list.m_blockFirstLine = firstAppended + 1;
  list.m_blockLineCount = lastAppended - firstAppended + 1;
  list.m_blockStartColumn = 0;
  list.m_blockEndColumn = 0;
  int line = bottom;
  int column = textcore::ColumnToOffset(LineText(list, bottom), context.cellDisplayColumn, false);
  MakeTotals(list, line, column);
  list.DropBlock();
}

int ExtractSameData(CEFADDoc& doc, int& line, int& column) {
  const Cell cell = CellAtCursor(doc, line, column);
  if (cell.width < 2) {
    Message(doc, "光标不在表格列中");
    return 0;
  }
  ListFillContext context;
  context.cellDisplayColumn = cell.display;
  context.cellWidth = cell.width;
  context.key = CellKey(LineText(doc, line), cell);
  FindDataRange(doc, line, context.firstLine, context.lastLine);
  const ListViewerAnswer chosen =
      RunList(doc, "本列中与本单元相同的行如下,请选择以便移动光标", "中提取的同类数据项", context, FillSameDataList);
  if (chosen.index < 0 || !LineExists(doc, chosen.line)) return 0;
  line = chosen.line;
  const Cell there = CellAtDisplay(LineText(doc, line), cell.display);
  // Falls back to the line start when the chosen row has no usable cell there.
  column = there.width >= 2 ? there.start : 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Sums by category

void FillCategoryList(CEFADDoc& doc, std::vector<ListViewerItem>& items, const ListFillContext& context) {
  std::vector<std::string> seen;
  // Results of this run start here. The search below stops at this line, so lists saved earlier in
  // the same document are not added to.
  const int resultsFrom = context.listDoc ? context.listDoc->m_lines.GetSize() : 0;
  for (int line = context.firstLine; line <= context.lastLine && LineExists(doc, line); ++line) {
    const std::string_view text = LineText(doc, line);
    const std::optional<Cell> cell = SameColumnCell(text, context.cellDisplayColumn, context.cellWidth);
    if (!cell) continue;
    const std::string key = CellKey(text, *cell);
    if (!context.listDoc) {
      // The viewer gets only the first row of each category, as its representative; values are
      // added up only in the saving pass.
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      seen.push_back(key);
      items.push_back(ListViewerItem{PlainText(text), line});
      continue;
    }
    CEFADDoc& list = *context.listDoc;
    std::string row(text);
    textcore::StripCodesAndTrim(row);
    // The result line of this category, looked for from the last upward.
    int target = -1;
    for (int r = list.m_lines.GetUpperBound(); r >= resultsFrom; --r) {
      const std::string_view result = LineText(list, r);
      const std::optional<Cell> there = SameColumnCell(result, context.cellDisplayColumn, context.cellWidth);
      // A line without this column cannot be a result line, so the upward search ends there.
      if (!there) break;
      if (CellKey(result, *there) == key) {
        target = r;
        break;
      }
    }
    if (target < 0) {
      // The first row of a category becomes its result line, cut behind the last rule with a 1
      // added; later rows of the category are merged into it.
      AppendHard(list, CutBehindLastRule(row) + "1");
      continue;
    }
    // The sum is built in a copy and then replaces the whole line, from byte column 1 over its old
    // length, since its length may have changed.
    std::string sum(LineText(list, target));
    textcore::AddTableRowValues(sum, row, context.cellDisplayColumn, doc.AutoDecimals());
    const int oldLength = static_cast<int>(LineText(list, target).size());
    list.ReplaceText(target, 1, oldLength, sum.data(), static_cast<int>(sum.size()));
  }
  if (!context.listDoc) return;
  CEFADDoc& list = *context.listDoc;
  const int last = list.m_lines.GetUpperBound();
  if (last < resultsFrom) return;
  // Bottom before top, so that resultsFrom is still the first result row when the upper rule is
  // inserted.
  InsertTableRow(list, last + 1, 2, 1);
  InsertTableRow(list, resultsFrom, 2, 1);
}

int SumByCategory(CEFADDoc& doc, int line, int column) {
  const Cell cell = CellAtCursor(doc, line, column);
  if (cell.width < 2) {
    Message(doc, "光标不在表格列中");
    return 0;
  }
  ListFillContext context;
  context.cellDisplayColumn = cell.display;
  context.cellWidth = cell.width;
  const bool blockRange = FindDataRange(doc, line, context.firstLine, context.lastLine);
  const ListViewerAnswer chosen = RunList(doc, "范围内分类统计结果如下", "中分类统计的结果", context, FillCategoryList,
                                          G(blockRange ? "行块" : "全文"));
  // Line and column came by value, so a choice in the list does not move the cursor; the result
  // only tells whether something was chosen.
  return chosen.index >= 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Subtotals and totals

int MakeTotals(CEFADDoc& doc, int& line, int& column) {
  auto refuse = [&] {
    Message(doc, "光标不在表格列中");
    return 0;
  };
  // Two lines must stand above: with the cursor on a rule, the row above it is the reference and
  // the line above that is classified too.
  if (!LineExists(doc, line) || line < 2) return refuse();
  const std::string_view text = LineText(doc, line);
  if (column < 0 || column >= textcore::TrimmedLength(text)) return refuse();
  const int display = textcore::DisplayWidth(text, column);
  int cellStart = column;
  int cellLength = 0;
  // The cursor may stand in a cell or on a rule. On a rule, the row directly above supplies the
  // column.
  const bool inCell = FindTableCell(doc, line, cellStart, cellLength, true) >= 2;
  Cell cell;
  if (inCell) {
    cell = CellAtDisplay(text, display);
  } else {
    cell = CellAtDisplay(LineText(doc, line - 1), display);
    if (cell.width < 2) return refuse();
  }
  const int reference = inCell ? line : line - 1;
  const int above = textcore::ClassifyTableRow(LineText(doc, reference - 1), nullptr);
  // The line above the reference must belong to the same table; a bottom rule there means that
  // another table has just ended.
  if (above < textcore::kRowTopRule || above == textcore::kRowBottomRule) return refuse();

  // The new row and its thin rules.
  int row = line;
  if (inCell) {
    const int aboveLine = textcore::ClassifyTableRow(LineText(doc, line - 1), nullptr);
    InsertTableRow(doc, line, 1, 1);
    InsertTableRow(doc, line, 0, 1);
    if (aboveLine != textcore::kRowMiddleRule && aboveLine != textcore::kRowTopRule) {
      InsertTableRow(doc, line, 1, 1);
      row = line + 1;
    }
  } else {
    InsertTableRow(doc, line, 0, 1);
    InsertTableRow(doc, line, 1, 1);
    row = line + 1;
  }
  line = row;
  // The line below is read to choose the label and is edited by RemoveVerticalRules, so it must
  // exist.
  if (!LineExists(doc, row + 1)) return 0;
  const Cell newCell = CellAtDisplay(LineText(doc, row), cell.display);
  if (newCell.width < 2 || newCell.display != cell.display) return 0;

  // The label cell spans from the left border to the cursor's column.
  const std::string_view newRow = LineText(doc, row);
  const int left = textcore::FindTableLineChar(newRow, 0, static_cast<int>(newRow.size()), 0);
  if (left < 0) return 0;
  const int leftDisplay = textcore::DisplayWidth(newRow, left);
  // The rule just before the cursor's column goes as well, so that column becomes part of the
  // label cell. With the border at 0 and the cell at 12, columns 2 to 10 are cleared; a cell right
  // behind the border has nothing to clear.
  if (cell.display - 2 >= leftDisplay + 2) RemoveVerticalRules(doc, row, leftDisplay + 2, cell.display - 2);
  const Cell label = CellAtDisplay(LineText(doc, row), leftDisplay + 2);
  if (label.width < 2) return 0;

  const bool total = textcore::ClassifyTableRow(LineText(doc, row + 1), nullptr) == textcore::kRowBottomRule;
  const std::string word = G(total ? (label.width == 2 ? "合" : "合计") : (label.width == 2 ? "计" : "小计"));
  // Overwrites as many bytes as the word has, which keeps the length of the row and the place of
  // its other rules.
  doc.ReplaceText(row, label.start + 1, static_cast<int>(word.size()), word.data(), static_cast<int>(word.size()));
  // The marker stands behind the row's text; a later subtotal stops at it and so does not add
  // these rows again.
  if (!total) doc.InsertText(row, static_cast<int>(LineText(doc, row).size()), kSubtotalMarker);
  const std::uint8_t blockType = doc.m_blockType;
  // Hides the user's block type while AlignData runs on the label; it is put back before the range
  // is chosen.
  doc.m_blockType = document::kNoBlock;
  AlignData(doc, row, label.start, 3);
  doc.m_blockType = blockType;

  // The range: the user's line block, else the rows above up to the table's
  // top (for a subtotal, up to the last subtotal).
  const bool userLineBlock = doc.m_blockLineCount > 0 && doc.m_blockType == document::kLineBlock;
  if (!userLineBlock) {
    int first = row - 1;
    for (int l = row - 2; l >= 0; --l) {
      const std::string_view t = LineText(doc, l);
      const int kind = textcore::ClassifyTableRow(t, nullptr);
      if (kind < textcore::kRowMixedRule || kind == textcore::kRowBottomRule) break;
      if (!total && textcore::FindText(t, kSubtotalMarker, false) >= 0) break;
      first = l;
    }
    // No row was taken in. The new row and its label are already in the document at this point.
    if (first > row - 2) {
      Message(doc, "没有将计算范围定义成块");
      return 0;
    }
    TakeBlockOwnership(doc);
    doc.m_blockType = document::kLineBlock;
    doc.m_blockFirstLine = first;
    doc.m_blockLineCount = row - 1 - first;
    doc.m_blockStartColumn = 0;
    doc.m_blockEndColumn = static_cast<int>(LineText(doc, row - 2).size());
  }

  // The sums, from the right end of the new row to the left.
  const Cell labelNow = CellAtDisplay(LineText(doc, row), leftDisplay + 2);
  // Visits each cell once, right to left, and stops at the label. After a cell starting at 22, d
  // becomes 19: its rule fills 20 and 21, and 19 is the last column of the cell before. The row is
  // read anew each time because SumColumn writes into it.
  for (int d = textcore::DisplayWidth(LineText(doc, row)) - 1; d > labelNow.display + labelNow.width;) {
    const std::string_view now = LineText(doc, row);
    const Cell c = CellAtDisplay(now, d);
    if (c.width >= 2 && c.display > labelNow.display) {
      SumColumn(doc, row, c.start);
      d = std::min(d - 1, c.display - 3);  // on past the rule in front of the cell
    } else {
      --d;
    }
  }
  // A range worked out here is not left as a line block, since the next call would take it for the
  // user's own.
  if (!userLineBlock) ConvertBlockType(doc, document::kCharBlock);
  return 1;
}

}  // namespace editing
