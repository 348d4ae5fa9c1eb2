// The editing commands keep the text whole and undo exactly: every command
// of the text window's editing runs at random places of the GBK fixtures,
// with random blocks, clipboards and editing modes (typeset on and off, the
// line lock on and off, insert and overwrite), each in its undo record as
// the command executor runs it. After every command no double-byte pair is
// cut, and a command that keeps tables under the line lock leaves no more
// table faults than it found (rows, borders, arms; table_checker.h). At the
// end everything is undone and redone, and the stored bytes, line ends
// included, are compared with the state each record left. When the journal
// runs full and drops its oldest records, the run goes on with those left.
//
// A few seeds run in every test run; EFAD_PROPERTY_SEEDS=100 asks for a
// longer run, EFAD_PROPERTY_STEPS for more commands a seed. One seed alone:
// --gtest_filter='Seeds/EditingIntegrity.*/41' runs seed 42 (the names count
// from 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "document/block_clipboard.h"
#include "document/undo/undo_journal.h"
#include "edit_test_support.h"
#include "editing_test_support.h"
#include "editing/block_clipboard.h"
#include "editing/block_copy_move.h"
#include "editing/block_delete.h"
#include "editing/block_insert.h"
#include "editing/block_model.h"
#include "editing/char_conversions.h"
#include "editing/column_jumps.h"
#include "editing/column_sum.h"
#include "editing/line_commands.h"
#include "editing/line_drawing.h"
#include "editing/paragraph_reform.h"
#include "editing/rule_drag.h"
#include "editing/ruled_line_tools.h"
#include "editing/search_replace.h"
#include "editing/sort_rows.h"
#include "support/quiet_search_dialog.h"
#include "editing/table_correction.h"
#include "editing/table_data_tools.h"
#include "editing/table_editing.h"
#include "editing/table_formulas.h"
#include "editing/typing.h"
#include "editing/user_input.h"
#include "editing/words_reflow.h"
#include "platform/byte_order.h"
#include "platform/clipboard.h"
#include "platform/cp936.h"
#include "table_checker.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/table_lines.h"

namespace {

using document::CEFADDoc;
using edittest::Bold;
using Lines = std::vector<std::string>;

int EnvironmentNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  if (!value || !*value) return fallback;
  return std::max(1, std::atoi(value));
}

// clang-format off
const char* const kFixtures[] = {
  "ruled_table.gbk", "ruled_tables.gbk", "formula_table.gbk", "totals_table.gbk", "search_text.gbk",
  "zh_article.gbk", "make_table_built.gbk", "make_table_final.gbk", "ruled_table_edited.gbk",
};
// clang-format on

bool HasTableLines(std::string_view text) {
  return textcore::FindTableLineChar(text, 0, static_cast<int>(text.size()), textcore::kArmAny) >= 0;
}

// The lines as UTF-8 with their line ends, for a failure report.
std::string Show(const Lines& lines) {
  std::ostringstream out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    out << i << (l.empty() || l[0] == '\n' ? " | " : " ~ ") << platform::GbkToUtf8(l.empty() ? l : l.substr(1)) << "\n";
  }
  return out.str();
}

std::string Difference(const Lines& want, const Lines& got) {
  std::ostringstream out;
  if (want.size() != got.size()) out << "line count " << got.size() << ", want " << want.size() << "\n";
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "<none>";
    const std::string g = i < got.size() ? got[i] : "<none>";
    if (w == g) continue;
    auto hex = [](const std::string& s) {
      std::ostringstream h;
      for (unsigned char c : s) h << std::hex << static_cast<int>(c) << ' ';
      return h.str();
    };
    out << "line " << i << "\n  want " << hex(w) << "\n  got  " << hex(g) << "\n";
    break;
  }
  return out.str();
}

// How many of the oldest records a step dropped from the journal to make
// room: the records before the step, `before` (its bytes and the number of
// undoable records), are found again at the start of `after`, all but the
// dropped ones. The newest of them may have taken in a typed character.
int DroppedRecords(const std::vector<std::uint8_t>& before, int records, std::span<const std::uint8_t> after) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; static_cast<int>(starts.size()) <= records;) {
    starts.push_back(at);
    if (at + document::kUndoHeaderSize > before.size()) break;
    at += platform::LoadLe32(before.data() + at + 24);  // the record's size
  }
  if (static_cast<int>(starts.size()) <= records) return records;  // unreadable: take all as gone
  auto kept = [&](int dropped, int upTo) {
    const std::size_t from = starts[static_cast<std::size_t>(dropped)];
    const std::size_t n = starts[static_cast<std::size_t>(upTo)] - from;
    return n <= after.size() && std::equal(before.begin() + static_cast<std::ptrdiff_t>(from),
                                           before.begin() + static_cast<std::ptrdiff_t>(from + n), after.begin());
  };
  for (int dropped = 0; dropped < records; ++dropped)
    if (kept(dropped, records)) return dropped;
  for (int dropped = 0; dropped < records - 1; ++dropped)
    if (kept(dropped, records - 1)) return dropped;
  return records;
}

// Whether the only change is at most two bytes put in on the caret's line
// at the caret (after the blanks that reach it past the line's end): what
// the journal joins to the record before.
bool InsertedAtCaret(const Lines& before, const Lines& after, int line, int column) {
  if (before.size() != after.size() || line < 0 || static_cast<std::size_t>(line) >= before.size()) return false;
  for (std::size_t i = 0; i < before.size(); ++i)
    if (i != static_cast<std::size_t>(line) && before[i] != after[i]) return false;
  const std::string& a = before[static_cast<std::size_t>(line)];
  const std::string& b = after[static_cast<std::size_t>(line)];
  if (a.empty() || b.size() <= a.size()) return false;
  const std::size_t at = 1 + static_cast<std::size_t>(std::max(column, 0));
  if (at >= a.size()) {
    const std::size_t n = b.size() - std::max(at, a.size());
    return b.size() > at && n <= 2 && b.starts_with(a) &&
           b.substr(a.size(), at - std::min(at, a.size())).find_first_not_of(' ') == std::string::npos;
  }
  const std::size_t n = b.size() - a.size();
  return n <= 2 && b.compare(0, at, a, 0, at) == 0 && b.compare(at + n, std::string::npos, a, at) == 0;
}

using testsupport::QuietSearchDialog;

class EditingIntegrity : public edittest::EditFixture, public ::testing::WithParamInterface<int> {
 protected:
  EditingIntegrity() : clipboardScope_(systemClipboard_) {
    document::TheBlockClipboard().Clear();
    document::BlockOwner = nullptr;
    editing::TheSearchState() = editing::SearchState{};
    editing::TheSearchWindows().showMatch = [](CEFADDoc&, int, int, int& y) {
      y = 100;
      return 16;
    };
    editing::TheUserInputHooks().sleep = [](int) {};
    editing::TheUserInputHooks().takeInput = [](bool) { return editing::PendingInput{}; };
    editing::TheListViewer() = [this](CEFADDoc&, const editing::ListViewerRequest& request) {
      editing::ListViewerAnswer answer;
      if (!request.items.empty() && Pick(2) == 0) {
        answer.index = Pick(static_cast<int>(request.items.size()));
        answer.line = request.items[static_cast<std::size_t>(answer.index)].line;
      }
      return answer;
    };
    editing::TheListDocumentOpener() = [this](CEFADDoc&) { return &listDoc_; };
    editing::TheSortOptionsDialog() = [this](CEFADDoc&, editing::SortOptions& options) {
      options.direction = Pick(2);
      options.scheme = Pick(2);
      return true;
    };
    savedShapeDialog_ = editing::TheTableShapeDialog();
    editing::TheTableShapeDialog() = [](CEFADDoc&, editing::TableShape& shape) {
      shape.rows = 2;
      shape.linesPerRow = 1;
      shape.widths = {4, 6};
      return true;
    };
  }
  ~EditingIntegrity() override {
    document::TheBlockClipboard().Clear();
    document::BlockOwner = nullptr;
    editing::TheSearchState() = editing::SearchState{};
    editing::TheSearchWindows() = editing::SearchWindows{};
    editing::TheUserInputHooks() = editing::UserInputHooks{};
    editing::TheListViewer() = nullptr;
    editing::TheListDocumentOpener() = [](CEFADDoc& d) { return d.OpenHelperDocument("EFADLIST.TMP", 1); };
    editing::TheSortOptionsDialog() = nullptr;
    editing::TheTableShapeDialog() = savedShapeDialog_;
  }

  int Pick(int n) { return n <= 0 ? 0 : static_cast<int>(random_() % static_cast<unsigned>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }

  Lines Stored() const { return {doc.m_lines.begin(), doc.m_lines.end()}; }

  // A byte column on a character boundary of the line, or a little past
  // its end.
  int Boundary(int l) {
    if (l < 0 || l > doc.m_lines.GetUpperBound()) return Pick(4);
    const std::string_view t = doc.m_lines.Text(l);
    std::vector<int> starts;
    for (std::size_t i = 0; i <= t.size(); i += i < t.size() ? textcore::UnitLength(t, i) : 1)
      starts.push_back(static_cast<int>(i));
    if (Chance(10)) return static_cast<int>(t.size()) + 1 + Pick(3);
    return starts[static_cast<std::size_t>(Pick(static_cast<int>(starts.size())))];
  }

  void Load(int seed) {
    std::string bytes = edittest::ReadFixture(kFixtures[seed % std::size(kFixtures)]);
    if (Chance(50)) bytes += edittest::ReadFixture(kFixtures[Pick(static_cast<int>(std::size(kFixtures)))]);
    Lines lines = edittest::SplitFixtureLines(bytes);
    // Paragraph lines end soft now and then, as typeset text does.
    for (std::string& l : lines)
      if (!HasTableLines(l) && l.size() > 1 && Chance(30)) l[0] = '\r';
    SetStoredLines(lines);
  }

  void RandomModes() {
    doc.m_insertMode = Chance(75) ? 1 : 0;
    doc.m_lineLock = Chance(75) ? 1 : 0;
    doc.m_typesetMode = static_cast<std::uint8_t>(Pick(3));
    doc.m_autoReform = Chance(70) ? 1 : 0;
    doc.m_autoWiden = Chance(30) ? 1 : 0;
    doc.m_typesetAutoBounds = Chance(50) ? 1 : 0;
    doc.m_autoCalc = Chance(60) ? 1 : 0;
    doc.m_autoCalcDecimals = Pick(4);
  }

  // A new block of a random type over a few lines.
  void RandomBlock() {
    const int upper = doc.m_lines.GetUpperBound();
    editing::TakeBlockOwnership(doc);
    doc.m_blockType = static_cast<std::uint8_t>(1 + Pick(4));
    doc.m_blockFirstLine = Pick(upper + 1);
    doc.m_blockLineCount = 1 + Pick(std::min(3, upper - doc.m_blockFirstLine + 1));
    doc.m_blockStartColumn = Boundary(doc.m_blockFirstLine);
    doc.m_blockEndColumn = Boundary(doc.m_blockFirstLine + doc.m_blockLineCount - 1);
    if (doc.m_blockLineCount == 1 && doc.m_blockEndColumn < doc.m_blockStartColumn)
      std::swap(doc.m_blockStartColumn, doc.m_blockEndColumn);
  }

  // Character text on the block clipboard: a line's part, a typed run, or
  // a part of a table row.
  void RandomClipboard() {
    document::BlockClipboard& clip = document::TheBlockClipboard();
    clip.Clear();
    clip.m_blockType = static_cast<std::uint8_t>(Chance(80) ? document::kCharBlock : 1 + Pick(3));
    const int rows = 1 + (Chance(70) ? 0 : Pick(3));
    for (int r = 0; r < rows; ++r) {
      const int l = Pick(doc.m_lines.GetSize());
      const std::string_view t = doc.m_lines.Text(l);
      int a = Boundary(l), b = Boundary(l);
      if (a > b) std::swap(a, b);
      a = std::min<int>(a, static_cast<int>(t.size()));
      b = std::min<int>(b, static_cast<int>(t.size()));
      std::string row(t.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)));
      if (Chance(30)) row = platform::G(Chance(50) ? "ate 不" : "新的文字");
      clip.m_lines.push_back((Chance(50) ? "\r" : "\n") + row);
    }
  }

  // The source of a copy, move or paste holds table lines.
  bool ClipboardHasTableLines() const {
    for (const std::string& l : document::TheBlockClipboard().m_lines)
      if (HasTableLines(l)) return true;
    return document::TheBlockClipboard().m_blockType != document::kCharBlock;
  }
  bool BlockHasTableLines() const {
    if (!doc.HasBlock() && doc.m_blockType != document::kTemporaryBlock) return false;
    if (doc.m_blockType != document::kCharBlock && doc.m_blockType != document::kTemporaryBlock) return true;
    for (int l = doc.m_blockFirstLine; l < doc.m_blockFirstLine + doc.m_blockLineCount; ++l)
      if (l <= doc.m_lines.GetUpperBound() && HasTableLines(doc.m_lines.Text(l))) return true;
    return false;
  }

  // What a command promises for tables under the line lock.
  enum Tables {
    kMayChange = 0,   // it draws, copies or deletes table lines on purpose
    kKeeps = 1,       // it leaves no more table faults than it found
    kKeepsSound = 2,  // sound tables stay sound (broken ones it may rebuild)
  };
  // Text put at the place cannot reach a table's lines: the place lies in
  // a table cell, or on a line without table lines.
  bool PlaceInCellOrText(int l, int c) const {
    if (l < 0 || l > doc.m_lines.GetUpperBound() || !HasTableLines(doc.m_lines.Text(l))) return true;
    int start = c, length = 0;
    return editing::FindTableCell(doc, l, start, length, true) >= 2;
  }

  struct Op {
    const char* name;
    Tables tables;
    std::function<void()> run;
    // The command opens its own undo records (or none).
    bool ownRecords = false;
  };

  std::vector<Op> Commands();
  void RunSeed(int seed);

  platform::RecordingClipboard systemClipboard_;
  CEFADDoc listDoc_;
  std::mt19937 random_;
  editing::TableShapeDialog savedShapeDialog_ = nullptr;
  bool keeps_ = true;     // set by commands whose source or place decides it
  bool careful_ = false;  // the tables are kept sound throughout

 private:
  platform::ScopedClipboard clipboardScope_;
};

std::vector<EditingIntegrity::Op> EditingIntegrity::Commands() {
  auto& d = doc;
  int& l = line;
  int& c = column;
  const std::vector<std::string> typed = {
      "a", "7", ".", " ", platform::G("中"), platform::G("，"), "\xA1\xA1", Bold(), "ab" + platform::G("中"), "12.5",
  };
  return {
      {"Type", kKeeps,
       [&, typed] {
         std::string text = typed[static_cast<std::size_t>(Pick(static_cast<int>(typed.size())))];
         editing::TypeText(d, text, l, c);
       }},
      {"Enter", kKeeps, [&] { editing::NewLineAtCaret(d, l, c); }},
      {"Del", kKeeps,
       [&] {
         if (d.m_blockType == document::kTemporaryBlock) {
           keeps_ = !BlockHasTableLines();
           editing::DeleteCharBlock(d, l, c, 0, 1);
         } else {
           editing::DeleteAtCaret(d, l, c);
         }
       }},
      {"Del-back", kKeeps, [&] { editing::DeleteBackward(d, l, c, d.m_showCodes); }},
      {"Kill-line", kMayChange, [&] { editing::KillLine(d, l, editing::kKillLine, 0); }},
      {"Del-empty", kKeepsSound, [&] { editing::KillLine(d, l, editing::kDeleteEmptyLine, 0); }},
      // A rule where columns begin or end takes their junctions with it.
      {"Del--", kMayChange,
       [&] {
         if (d.m_blockType == document::kTemporaryBlock) editing::DeleteRulesInBlock(d);
         else editing::KillLine(d, l, editing::kDeleteRuleLine, 0);
       }},
      {"Del-Rt", kKeeps,
       [&] {
         keeps_ = PlaceInCellOrText(l, c);
         editing::DeleteLinePart(d, l, c, editing::kDeleteRight, 0);
       }},
      {"Del-Lt", kKeeps,
       [&] {
         keeps_ = PlaceInCellOrText(l, c);
         editing::DeleteLinePart(d, l, c, editing::kDeleteLeft, 0);
       }},
      {"Erase-Lt", kKeeps,
       [&] {
         keeps_ = PlaceInCellOrText(l, c);
         editing::DeleteLinePart(d, l, c, editing::kEraseLineLeft, 0);
       }},
      {"Resu-line", kMayChange, [&] { editing::RestoreKilledLine(d, l); }},
      {"Ins-line", kKeepsSound, [&] { editing::InsertTableRow(d, l, 0, 0); }},
      {"Deal--", kKeepsSound,
       [&] {
         if (d.m_blockType == document::kTemporaryBlock) editing::RuleRowsInBlock(d);
         else editing::DealHorizontalLine(d, l, c, Pick(3));
       }},
      {"Deal-|", kKeepsSound,
       [&] {
         if (d.m_blockType != document::kTemporaryBlock) editing::DealVerticalLine(d, l, c, Pick(4));
       }},
      {"Widen", kKeepsSound, [&] { editing::ResizeTableColumn(d, l, c, 0, 1); }},
      {"Narrow", kKeepsSound, [&] { editing::ResizeTableColumn(d, l, c, 1, 1); }},
      {"Align", kKeepsSound, [&] { editing::AlignData(d, l, c, Pick(3)); }},
      {"Make-table", kMayChange, [&] { editing::MakeTable(d, l); }},
      {"Copy-char", kKeeps, [&] { editing::CopyFromLineAbove(d, l, c, editing::kCopyChar, false); }},
      {"Copy-half-line", kMayChange, [&] { editing::CopyFromLineAbove(d, l, c, editing::kCopyHalfLine, false); }},
      {"Draw-line", kMayChange, [&] { editing::DrawLineSegment(d, l, c, Pick(8)); }},
      {"Reform", kKeeps, [&] { editing::ReformParagraph(d, l, c); }},
      {"Reform-all", kKeeps, [&] { editing::ReformAll(d, l, c); }},
      {"Caculate", kKeeps,
       [&] {
         int start = c, length = 0;
         if (editing::FindTableCell(d, l, start, length, false) > 1) editing::PickColumnText(d, l, c);
         else editing::EvaluateExpressionAtCaret(d, l, c);
       }},
      {"Calc-all", kKeepsSound, [&] { editing::CalculateAllFormulas(d, l); }},
      {"Sum", kKeepsSound, [&] { editing::SumColumn(d, l, c); }},
      // A total row may join rules of two weights, which no table-line
      // character shows.
      {"Make-Total", kMayChange, [&] { editing::MakeTotals(d, l, c); }},
      {"Sort", kMayChange, [&] { editing::SortRows(d, l, c); }},
      {"Rule-drag", kKeepsSound, [&] { editing::MoveTableRule(d, l, c, Pick(5) - 2, Pick(5) - 2); }},
      {"Short-H", kMayChange, [&] { editing::ToggleShortHorizontalLine(d, l, c, Pick(3)); }},
      {"Short-V", kMayChange, [&] { editing::ToggleShortVerticalLine(d, l, c, Pick(3)); }},
      {"Lines-by-block", kMayChange,
       [&] {
         if (d.m_blockType == document::kRectBlock) editing::DrawLinesByBlock(d, l, c, 0, false, false);
       }},
      {"Convert", kMayChange, [&] { editing::ConvertCharacters(d, l, c, Pick(8)); }},
      // It rebuilds what it takes for a table by its own rules.
      {"Correct-BG", kMayChange, [&] { editing::CorrectTables(d, l, c); }},
      {"Chg-blk", kKeeps, [&] { editing::CycleBlockType(d); }},
      {"Copy-blk", kKeeps,
       [&] {
         const int type = std::vector<int>{0, 1, 2, 3}[static_cast<std::size_t>(Pick(4))];
         if (d.m_blockType == document::kTemporaryBlock || editing::BlockTypeOf(d) == document::kNoBlock) return;
         if (type != 0) editing::ConvertBlockType(d, type);
         keeps_ = !BlockHasTableLines() && PlaceInCellOrText(l, c);
         editing::CopyBlock(d, l, c);
       }},
      {"Move-blk", kKeeps,
       [&] {
         const int type = Pick(5);
         const int own = editing::BlockTypeOf(d);
         if (own < document::kLineBlock || own > document::kCharBlock) return;
         if (type == 4) {
           editing::ConvertBlockType(d, document::kRectBlock);
           keeps_ = false;
           editing::MoveBlockOverwrite(d, l, c);
           return;
         }
         if (type != 0) editing::ConvertBlockType(d, type);
         keeps_ = !BlockHasTableLines() && PlaceInCellOrText(l, c);
         editing::MoveBlock(d, l, c);
       }},
      {"Overlay", kMayChange,
       [&] {
         if (d.m_blockType == document::kTemporaryBlock || editing::BlockTypeOf(d) == document::kNoBlock) return;
         const int type = editing::BlockTypeOf(d);
         if (type != document::kRectBlock && !(type == document::kCharBlock && d.m_blockLineCount == 1)) return;
         editing::ConvertBlockType(d, document::kRectBlock);
         editing::OverlayBlock(d, l, c);
       }},
      {"Kill-blk", kKeeps,
       [&] {
         if (d.m_blockLineCount < 1) d.m_blockType = document::kNoBlock;
         if (d.m_blockType == document::kNoBlock) return;
         const int type = Pick(4);
         if (type != 0) editing::ConvertBlockType(d, type);
         keeps_ = !BlockHasTableLines();
         switch (d.m_blockType) {
           case document::kCharBlock:
           case document::kTemporaryBlock: editing::DeleteCharBlock(d, l, c, 1, 1); break;
           case document::kRectBlock: editing::EraseRectBlock(d, Pick(4)); break;
           case document::kLineBlock:
             if (l > d.m_blockFirstLine + d.m_blockLineCount - 1) l -= d.m_blockLineCount;
             editing::DeleteLineBlock(d);
             break;
           default: break;
         }
       }},
      {"Cut", kKeeps,
       [&] {
         if (d.m_blockLineCount < 1) d.m_blockType = document::kNoBlock;
         if (d.m_blockType == document::kNoBlock) return;
         editing::ExportBlockToClipboard(d, false);
         keeps_ = !BlockHasTableLines();
         switch (d.m_blockType) {
           case document::kCharBlock:
           case document::kTemporaryBlock: editing::DeleteCharBlock(d, l, c, 1, 1); break;
           case document::kRectBlock: editing::EraseRectBlock(d, 0); break;
           case document::kLineBlock:
             if (l > d.m_blockFirstLine + d.m_blockLineCount - 1) l -= d.m_blockLineCount;
             editing::DeleteLineBlock(d);
             break;
           default: break;
         }
       }},
      {"Ins-Clip", kKeeps,
       [&] {
         const bool textOnly = Chance(30);
         if (Chance(60)) RandomClipboard();
         else if (editing::BlockTypeOf(d) != document::kNoBlock) editing::ExportBlockToClipboard(d, false);
         if (!editing::FetchClipboardData(d, textOnly, false)) return;
         const document::BlockClipboard& clip = document::TheBlockClipboard();
         if (clip.m_blockType == document::kNoBlock) return;
         const bool temporary = d.m_blockType == document::kTemporaryBlock && d.m_blockLineCount > 0;
         if (temporary && (clip.m_blockType == document::kLineBlock || clip.m_blockType == document::kRectBlock))
           return;
         keeps_ = !ClipboardHasTableLines() && PlaceInCellOrText(l, c) && !(temporary && BlockHasTableLines());
         if (temporary) editing::DeleteCharBlock(d, l, c, 0, 1);
         editing::InsertBlock(d, l, c, true, textOnly, true, false);
       }},
      {"Over-With-Clip", kMayChange,
       [&] {
         if (Chance(60)) RandomClipboard();
         const document::BlockClipboard& clip = document::TheBlockClipboard();
         const bool charText = clip.m_blockType == document::kCharBlock;
         if (!(clip.m_blockType == document::kRectBlock || (charText && clip.m_lines.size() <= 1))) return;
         if (d.m_blockType == document::kTemporaryBlock && d.m_blockLineCount > 0) return;
         int lastColumn = 0;
         editing::OverwriteWithBlock(d, l, c, true, lastColumn);
       }},
      {"Replace-all", kMayChange,
       [&] {
         // A word of the text replaced everywhere (the search opens its own
         // undo records, one a replacement run).
         const int from = Pick(d.m_lines.GetSize());
         const std::string_view t = d.m_lines.Text(from);
         if (t.empty()) return;
         const int a = Boundary(from) % static_cast<int>(t.size());
         int b = a;
         for (int n = 1 + Pick(2); n > 0 && b < static_cast<int>(t.size()); --n)
           b += static_cast<int>(textcore::UnitLength(t, static_cast<std::size_t>(b)));
         QuietSearchDialog dialog;
         dialog.line = l;
         dialog.column = 0;
         editing::FindReplaceRequest r;
         r.kind = 7;
         r.dialog = &dialog;
         r.searchText = std::string(t.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)));
         r.replacementText =
             std::vector<std::string>{"", "x", platform::G("公路"), "  "}[static_cast<std::size_t>(Pick(4))];
         r.wrap = Pick(2);
         editing::TheSearchState() = editing::SearchState{};
         editing::SearchDialogCallback(d, r);
       },
       true},
  };
}

void EditingIntegrity::RunSeed(int seed) {
  random_.seed(static_cast<unsigned>(seed));
  document::TheBlockClipboard().Clear();
  doc.m_blockType = document::kNoBlock;
  doc.m_lineDrawMode = 0;
  Load(seed);
  const int steps = EnvironmentNumber("EFAD_PROPERTY_STEPS", 120);
  const std::vector<Op> commands = Commands();
  // Odd seeds keep the line lock on and the tables sound: a command that
  // changes table lines on purpose is undone at once. Even seeds let every
  // command do what it does.
  careful_ = seed % 2 == 1;

  // The state each record left (none where a command left several records
  // whose states between were not seen), and what made it.
  std::vector<std::optional<Lines>> states = {Stored()};
  std::vector<std::string> made = {"the fixture"};
  const std::string start = edittest::CheckTables(Texts());
  ASSERT_EQ(start.find("pair"), std::string::npos) << "fixture " << start;
  if (careful_) {
    ASSERT_EQ(start, "") << "a careful run starts from sound tables";
  }

  for (int step = 0; step < steps; ++step) {
    RandomModes();
    if (careful_) doc.m_lineLock = 1;
    if (Chance(35)) RandomBlock();
    else if (Chance(10)) doc.m_blockType = document::kNoBlock;
    line = Pick(doc.m_lines.GetSize() + 1);
    column = Boundary(line);
    const Op& command = commands[static_cast<std::size_t>(Pick(static_cast<int>(commands.size())))];
    std::ostringstream what;
    what << "seed " << seed << " step " << step << " " << command.name << " at " << line << "," << column << " insert "
         << doc.m_insertMode << " lock " << doc.m_lineLock << " typeset " << int(doc.m_typesetMode) << " reform "
         << doc.m_autoReform << " widen " << doc.m_autoWiden << " bounds " << doc.m_typesetAutoBounds << " block "
         << int(doc.m_blockType) << " " << doc.m_blockFirstLine << "+" << doc.m_blockLineCount << " "
         << doc.m_blockStartColumn << ".." << doc.m_blockEndColumn;
    SCOPED_TRACE(what.str());

    const Lines before = Stored();
    int depthBefore = doc.undoDepth_;
    const std::span<const std::uint8_t> journal = doc.JournalBytes();
    const std::vector<std::uint8_t> journalBefore(journal.begin(), journal.end());
    keeps_ = true;
    const int caretLine = line, caretColumn = column;
    if (command.ownRecords) {
      command.run();
    } else {
      Command([&] { command.run(); });
    }
    const Lines after = Stored();
    const std::string faults = edittest::CheckTables(Texts());

    // No double-byte pair is cut, whatever the command.
    ASSERT_EQ(faults.find("pair"), std::string::npos) << faults << Show(before) << "----\n" << Show(after);
    ASSERT_EQ(faults.find("lead byte"), std::string::npos) << faults << Show(before) << "----\n" << Show(after);

    // When the journal is full the oldest records go to make room: their
    // states leave the run, the oldest left becomes the one undo ends at.
    // When every record went (a record too large for the journal takes
    // the history with it), where undo ends is not known.
    const int depth = doc.undoDepth_;
    bool historyGone = false;
    if (doc.m_historyIncomplete) {
      const int dropped = DroppedRecords(journalBefore, depthBefore, doc.JournalBytes());
      states.erase(states.begin(), states.begin() + dropped);
      made.erase(made.begin(), made.begin() + dropped);
      historyGone = dropped == depthBefore;
      if (historyGone) states.front() = std::nullopt;
      depthBefore -= dropped;
    }

    // Every change is in the journal.
    if (depth == depthBefore && after != before && !historyGone) {
      // The journal joins an insertion of one character at the caret to the
      // typing just before it, whatever command made it (typed characters,
      // Copy-char, a total or a result put in at the caret).
      ASSERT_TRUE(InsertedAtCaret(before, after, caretLine, caretColumn))
          << command.name << ": a change without an undo record\n"
          << Difference(before, after);
      ASSERT_GT(states.size(), 1u);
    }
    ASSERT_GE(depth, depthBefore);

    // Tables stay sound under the line lock.
    if (careful_ && !faults.empty()) {
      ASSERT_FALSE(command.tables != kMayChange && keeps_)
          << "tables broken:\n"
          << faults << Difference(before, after) << Show(before) << "----\n"
          << Show(after);
      // A command that changes table lines on purpose is taken back, exactly.
      for (int k = depthBefore; k < depth; ++k) {
        std::int32_t l = 0, c = 0;
        doc.Undo(l, c);
      }
      ASSERT_EQ(Stored(), before) << "undo at once\n" << Difference(before, Stored());
      ASSERT_EQ(doc.undoDepth_, depthBefore) << "undo at once";
      continue;
    }

    if (depth == depthBefore) {
      if (after == before) continue;
      states.back() = after;
      made.back() += "; " + what.str();
      continue;
    }
    for (int k = depthBefore + 1; k < depth; ++k) {
      states.emplace_back(std::nullopt);
      made.push_back(what.str());
    }
    states.emplace_back(after);
    made.push_back(what.str());
    ASSERT_EQ(depth, static_cast<int>(states.size()) - 1) << "the journal's records and the run's count part here";
  }

  // Undo everything: each record gives back the state before it.
  const int records = static_cast<int>(states.size()) - 1;
  ASSERT_EQ(doc.undoDepth_, records);
  for (int k = records; k >= 1; --k) {
    ASSERT_TRUE(doc.CanUndo()) << "record " << k;
    std::int32_t l = 0, c = 0;
    doc.Undo(l, c);
    const auto& want = states[static_cast<std::size_t>(k - 1)];
    if (want) {
      ASSERT_EQ(Stored(), *want) << "undo of " << made[static_cast<std::size_t>(k)] << "\n"
                                 << Difference(*want, Stored()) << Show(*want) << "----\n"
                                 << Show(Stored());
    }
  }
  EXPECT_FALSE(doc.CanUndo());
  // Redo everything: each record gives back the state after it.
  for (int k = 1; k <= records; ++k) {
    ASSERT_TRUE(doc.CanRedo()) << "record " << k;
    std::int32_t l = 0, c = 0;
    doc.Redo(l, c);
    const auto& want = states[static_cast<std::size_t>(k)];
    if (want) {
      ASSERT_EQ(Stored(), *want) << "redo of " << made[static_cast<std::size_t>(k)] << "\n"
                                 << Difference(*want, Stored()) << Show(*want) << "----\n"
                                 << Show(Stored());
    }
  }
  EXPECT_EQ(doc.undoDepth_, records);
}

TEST_P(EditingIntegrity, RandomCommandsKeepTextWholeAndUndoRedoExactly) { RunSeed(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Seeds, EditingIntegrity, ::testing::Range(1, EnvironmentNumber("EFAD_PROPERTY_SEEDS", 3) + 1));

}  // namespace
