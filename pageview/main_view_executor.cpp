// CMainView::ExecuteCommand: one command code in the page window. Around
// every code it keeps the page window's bookkeeping (the block a text window
// left, the block lent to one command, the repeat counter, the code display,
// the caret); editing codes run the document's editing methods at the caret
// inside one undo record, the page window's own codes run its actions, and
// every other code goes to the frame.
#include <algorithm>
#include <climits>
#include <string>

#include "document/app_services.h"
#include "document/doc_framework.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "editing/block_delete.h"
#include "editing/block_model.h"
#include "editing/char_conversions.h"
#include "editing/column_jumps.h"
#include "editing/column_sum.h"
#include "editing/file_info.h"
#include "editing/line_commands.h"
#include "editing/paragraph_reform.h"
#include "editing/ruled_line_tools.h"
#include "editing/sort_rows.h"
#include "editing/table_correction.h"
#include "editing/table_data_tools.h"
#include "editing/table_editing.h"
#include "editing/table_formulas.h"
#include "editing/typing.h"
#include "editing/words_reflow.h"
#include "pageview/main_view.h"
#include "pageobjects/base_com.h"
#include "pageobjects/text_box.h"
#include "pageobjects/text_box_lines.h"
#include "platform/cp936.h"
#include "platform/prompter.h"

namespace pageview {

namespace {

// Packs a two-character code into one number, first character high: Code("17") is 0x3137. The
// array reference accepts exactly two characters and the terminator, and constexpr lets the result
// serve as a case label. The unsigned casts keep high characters from spreading their sign bit.
constexpr CommandCode Code(const char (&s)[3]) {
  return static_cast<CommandCode>(static_cast<unsigned char>(s[0]) << 8 | static_cast<unsigned char>(s[1]));
}

// The last cell a caret may stand on.
constexpr int kRightmostCaretCell = textcore::LineStore::kMaxTextBytes;

// The extending movements and the plain movement each extends.
struct ExtendingMove {
  CommandCode extending;
  CommandCode plain;
};
// clang-format off
constexpr ExtendingMove kExtendingMoves[] = {
    {Code("33"), Code("01")}, {Code("34"), Code("02")}, {Code("35"), Code("03")}, {Code("36"), Code("04")},
    {Code("37"), Code("05")}, {Code("38"), Code("06")}, {Code("39"), Code("07")}, {Code("40"), Code("08")},
    {Code("CD"), Code("13")}, {Code("CC"), Code("14")}, {Code("D1"), Code("CE")}, {Code("D2"), Code("D0")}};

// The character conversions and their modes.
struct Conversion {
  CommandCode code;
  int mode;
};
constexpr Conversion kConversions[] = {
    {Code("AC"), 2}, {Code("AD"), 3}, {Code("AE"), 6}, {Code("AF"), 7}, {Code("B0"), 4}, {Code("B1"), 5},
    {Code("B2"), 1}, {Code("B3"), 0}, {Code("LA"), 8}, {Code("LB"), 9}, {Code("LD"), 10}};

// The window messages the page window posts to the main frame.
constexpr int kShowTextWindow = 32829;
constexpr int kToggleCodes = 32772;

}  // namespace

// Runs one command between fixed entry and exit steps. The rows report to the exit steps through
// state: lent, clamp and drop decide what becomes of the block and the caret. The result is 1 on
// each path, so it does not tell whether the code was known.
int CMainView::ExecuteCommand(CommandCode code) {
  if (!doc_) return 1;
  document::CEFADDoc& doc = *doc_;
  CommandState state;
  // 1. A block a text window defined does not live on in the page window.
  if (doc.m_blockType != document::kNoBlock && doc.m_blockType != document::kTemporaryBlock)
    doc.m_blockType = document::kNoBlock;
  // Taken after a foreign block was dropped and before one is lent, so the exit steps can restore
  // exactly what the user had.
  state.entryType = doc.m_blockType;
  // 2, 3. A block lent to this one command: the text under the selection
  // rectangle as a rectangular block, or a temporary block extended with
  // Shift as a line block.
  int firstLine = 0, firstColumn = 0, lineCount = 0, lastColumn = 0;
  if (doc.m_blockType == document::kNoBlock && SelectionRectToRange(firstLine, firstColumn, lineCount, lastColumn)) {
    doc.m_blockType = document::kRectBlock;
    doc.m_blockFirstLine = firstLine;
    doc.m_blockLineCount = lineCount;
    doc.m_blockStartColumn = firstColumn;
    doc.m_blockEndColumn = lastColumn;
    // Marks the block as made for this command. The flag is cleared in the exit steps.
    doc.m_temporaryBlockFlag = 1;
    state.lent = true;
  } else if (doc.m_blockType == document::kTemporaryBlock && m_bShiftBlock) {
    doc.m_blockType = document::kLineBlock;
    doc.m_temporaryBlockFlag = 1;
    state.lent = true;
  }
  // 4.
  HideCaretIfShown();
  // 5. Repeat counting.
  if (static_cast<int>(code) == m_nLastCommand) {
    // Commands with several forms step through them by this count. Pressing code 41 four times in
    // a row gives counts 0, 1, 2, 3 and, modulo 3, forms 0, 1, 2, 0. Any other code in between
    // starts again from 0.
    ++m_nRepeatCount;
  } else {
    m_nRepeatCount = 0;
    m_nLastCommand = code;
  }
  // 6.
  m_chFirstByte = 0;
  doc.m_messageShown = 0;
  // 7. Runs of Del and Del-back collect their text.
  std::uint8_t& deleting = doc.m_deletedText.flags;
  // Bit 0 marks a run of one kind of deletion and bit 1 a run of the other. Each mask clears the
  // other kind's bit and bit 7: flags 0x02 followed by code 55 become 0x01. Any other command sets
  // the flags to 0 and so ends the run.
  if (code == Code("55")) deleting = static_cast<std::uint8_t>((deleting & 0x7D) | 1);
  else if (code == Code("56")) deleting = static_cast<std::uint8_t>((deleting & 0x7E) | 2);
  else deleting = 0;
  // 8. The editing methods run with the code display off.
  if (!m_bBlockExtending) m_nSavedCursorMode = doc.m_showCodes == 1 ? 1 : 0;
  doc.m_showCodes = 0;

  // Handled ahead of the rows because it returns without the exit steps, so it has to put
  // m_showCodes back itself.
  if (code == Code("17")) {
    // Code-tog: the text editing window shows the codes; no exit steps.
    SyncTextViews(1);  // the text window takes the caret's position
    doc.m_showCodes = m_nSavedCursorMode;
    document::TheMainWindowQueue().PostCommand(kShowTextWindow);
    // The toggle is posted only if the codes were off; with them already on, it would switch them
    // off in the text window.
    if (m_nSavedCursorMode == 0) document::TheMainWindowQueue().PostCommand(kToggleCodes);
    return 1;
  }

  // The order decides who gets a code: the movements, then the editing rows, then the page
  // window's own actions, and last the frame. A row that returns false passes its code on.
  if (!RunCommandRow(code, state) && !RunPageCommand(code, state)) {
    // A code the page window does not know: the frame's command, else the
    // refusal.
    const PageWindowHost& host = ThePageWindowHost();
    // The host may have set no handler, or its handler may decline; both end in the refusal.
    if (!(host.executeFrameCommand && host.executeFrameCommand(*this, code))) RefuseCommand(code);
  }
  // doc still refers to the document the command began with, so it must not be touched below once
  // doc_ is empty.
  if (!doc_) return 1;  // the command closed the document

  // Exit steps.
  if (doc.m_blockType == document::kLineBlock) doc.m_blockType = document::kTemporaryBlock;
  if (state.lent) doc.m_blockType = static_cast<std::uint8_t>(state.entryType);
  // The command used up the temporary block that was there at entry. Its type is set once more so
  // that the clearing below goes through ClearBlock and takes the selection rectangle along,
  // unless the clamp branch comes first.
  if (!m_bBlockExtending && state.entryType == document::kTemporaryBlock && doc.m_blockType == document::kNoBlock) {
    doc.m_blockType = document::kTemporaryBlock;
    state.drop = true;
  }
  doc.m_temporaryBlockFlag = 0;
  HideCaretIfShown();
  if (!m_bBlockExtending) {
    doc.m_showCodes = m_nSavedCursorMode != 0 ? 1 : 0;
    // Plain movements arrive with clamp set: the caret is brought back into its line and the block
    // goes, unless Shift holds it. Extending movements arrive with clamp and drop both off, so
    // their block stays.
    if (state.clamp) {
      ClampCaretToLine();
      if (!m_bShiftBlock) ClearBlock();
      UpdateCaret();
    } else if (state.drop) {
      ClearBlock();
      UpdateCaret();
      ClearSelectionRect();
    }
  }
  UpdateCaret();
  // Step 8 stores 0 or 1 here, so 2 cannot be mistaken for a saved display mode.
  m_nSavedCursorMode = 2;
  return 1;
}

// The edit works on copies of the caret's line and column. The record closes with the values it
// leaves, and only then does the caret move there. An edit that ignores its parameters leaves the
// caret where it was. doc_ must be set, as it is not tested here.
void CMainView::RunInUndoRecord(const std::function<void(int& line, int& column)>& edit) {
  document::CEFADDoc& doc = *doc_;
  int line = m_nCaretLine;
  int column = m_nCaretColumn;
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  edit(line, column);
  doc.EndUndoRecord(line, column);
  MoveCaretTo(line, column);
}

// The sign of kind is the direction and its size the reach: 1 for the ends of the line, 2 for a
// column jump, 3 for a word. Unknown kinds do nothing. The caret is placed but not redrawn, so the
// callers follow with UpdateCaret.
int CMainView::MoveCaretInLine(int kind) {
  if (!doc_) return 1;
  document::CEFADDoc& doc = *doc_;
  int line = m_nCaretLine;
  int column = m_nCaretColumn;
  int n = 0;
  switch (kind) {
    case -1: n = editing::FindLineStart(doc, line, column); break;
    case 1: n = editing::FindLineEnd(doc, line, column); break;
    case -2: n = editing::JumpColumnLeft(doc, line, column, false); break;
    case 2: n = editing::JumpColumnRight(doc, line, column, false); break;
    case -3: editing::FindPrevWordStart(doc, line, column, false); break;
    case 3: editing::FindNextWordStart(doc, line, column, false, true); break;
    default: return 1;
  }
  // The word movements produce no column number; n is still 0 for them and must not be shown.
  if (kind >= -2 && kind <= 2) ShowTableColumn(n);
  // The word movements may leave the line.
  if (line != m_nCaretLine) SetCaretLineColumn(line, column);
  else SetCaretLineColumn(m_nCaretLine, column);
  return 1;
}

// The last step of the movements that can also extend a block. If one runs for an extending code,
// it switches the extending off and leaves clamp unset, which saves the block from the exit steps.
// On its own it sets clamp, and the block goes.
void CMainView::PlainMovementEnding(CommandState& state) {
  if (m_bBlockExtending) m_bBlockExtending = 0;
  else state.clamp = true;
}

// Returns false for a code that is no movement, and RunCommandRow then goes on to its own rows.
bool CMainView::RunMovementRow(CommandCode code, CommandState& state) {
  document::CEFADDoc& doc = *doc_;
  for (const ExtendingMove& m : kExtendingMoves) {
    if (m.extending != code) continue;
    if (HasSelectionOrItem() &&
        (code == Code("33") || code == Code("34") || code == Code("35") || code == Code("36"))) {
      Nudge(code);  // the selected objects' bottom or right edge moves
      return true;
    }
    // An extending code runs the plain row with this flag set: 33 runs the row of 01, 39 that of
    // 07. The movement is thus written once, and the flag makes PlainMovementEnding keep the
    // block.
    m_bBlockExtending = 1;
    state.drop = false;
    RunMovementRow(m.plain, state);
    m_bBlockExtending = 0;
    return true;
  }
  switch (code) {
    case Code("01"):
    case Code("02"):
      if (HasSelectionOrItem()) {
        Nudge(code);
        return true;
      }
      // The anchor is set before the caret moves, so that the block can begin at the old position.
      // The other rows that set it keep this order.
      SetBlockAnchor(INT_MAX);
      if (MoveCaretToNextLine(code == Code("01") ? 1 : -1)) UpdateCaret();
      PlainMovementEnding(state);
      return true;
    case Code("03"): {
      if (HasSelectionOrItem()) {
        Nudge(code);
        return true;
      }
      SetBlockAnchor(INT_MAX);
      // If the cell to the left is refused, the caret goes to the end of the line before. If there
      // is no such line either, it stays and is not redrawn.
      bool moved = SetCaret(m_nCaretLine, m_nCaretCell - 1) != 0;
      if (!moved && MoveCaretToNextLine(-1)) moved = MoveCaretToLineEnd(m_nCaretLine) != 0;
      if (moved) UpdateCaret();
      PlainMovementEnding(state);
      return true;
    }
    case Code("04"): {
      if (HasSelectionOrItem()) {
        Nudge(code);
        return true;
      }
      // On the last permitted cell the caret neither advances nor changes line, and no anchor is
      // set. Elsewhere a refused step leads to the start of the next line.
      if (m_nCaretCell < kRightmostCaretCell) {
        SetBlockAnchor(INT_MAX);
        bool moved = SetCaret(m_nCaretLine, m_nCaretCell + 1) != 0;
        if (!moved && MoveCaretToNextLine(1)) moved = SetCaret(m_nCaretLine, 0) != 0;
        if (moved) UpdateCaret();
      }
      PlainMovementEnding(state);
      return true;
    }
    case Code("05"):
    case Code("06"):
      SetBlockAnchor(INT_MAX);
      // Set around this one scroll only: other scrolling, such as the autoscroll of a drag, must
      // not take the caret along.
      m_bScrollMovesCaret = 1;
      OnScroll(static_cast<unsigned>(code == Code("05") ? kPageUp : kPageDown) << 8 | kNoScroll, 0, true);
      m_bScrollMovesCaret = 0;
      PlainMovementEnding(state);
      return true;
    case Code("07"):
    case Code("08"):
      SetBlockAnchor(INT_MAX);
      MoveCaretInLine(code == Code("07") ? -1 : 1);
      UpdateCaret();
      PlainMovementEnding(state);
      return true;
    case Code("09"):
    case Code("10"): {
      // These two rows set clamp directly. They have no extending form, so they need not go
      // through PlainMovementEnding.
      state.clamp = true;
      SetBlockAnchor(INT_MAX);
      const VisiblePage* v = FindVisiblePage(m_nCaretPage);
      if (!v) return true;
      platform::Rect area = doc.GetTextAreaRect(m_nCaretPage);
      PageRectToDevice(area, ClientDC(), *v);
      // Limits the text area to what the window shows of the page. With text from 120 to 900 and
      // the page visible from 0 to 600, code 09 aims at y 120 and code 10 at 599; the lower edge
      // itself lies outside, hence the - 1.
      area = area.Normalized().Intersected(v->client.Normalized());
      if (area.IsEmpty()) return true;
      if (PlaceCaretAtPoint(area.left, code == Code("09") ? area.top : area.bottom - 1, 1)) UpdateCaret();
      return true;
    }
    case Code("11"):
    case Code("12"): {
      state.clamp = true;
      SetBlockAnchor(INT_MAX);
      platform::Rect caret{};
      // The caret's place in the window is noted before the sideways scroll. Afterwards the caret
      // is put at the same window point, which now lies over another part of the page. A caret
      // without a place in the view leaves the row without scrolling.
      if (!GetCaretRectInView(caret)) return true;
      m_bScrollMovesCaret = 1;
      // Here the page step sits in the low, horizontal byte; the rows above put theirs in the
      // high, vertical one.
      OnScroll(0xFF00u | static_cast<unsigned>(code == Code("11") ? kPageDown : kPageUp), 0, true);
      m_bScrollMovesCaret = 0;
      if (PlaceCaretAtPoint((caret.left + caret.right) / 2, (caret.top + caret.bottom) / 2, 1)) UpdateCaret();
      return true;
    }
    case Code("13"):
      SetBlockAnchor(INT_MAX);
      PlaceCaretAtFirstLine();
      PlainMovementEnding(state);
      return true;
    case Code("14"): {
      SetBlockAnchor(INT_MAX);
      // The end of the text is known only when everything has been laid out. The scroll ranges
      // follow at once, because the layout may have changed the extent of the pages.
      doc.LayOutAll();
      if (PageWindowFrame* frame = Frame()) frame->UpdateScrollRanges(true);
      for (int line = doc.GetLastLaidOutLine(); line >= 0; --line) {
        // Lines without height take no room on the page, so the caret goes to the end of the last
        // line that has some.
        if (doc.m_lineHeights[line] == 0) continue;
        MoveCaretToLineEnd(line);
        break;
      }
      UpdateCaret();
      PlainMovementEnding(state);
      return true;
    }
    case Code("15"):
    case Code("16"): {
      state.clamp = true;
      int line = m_nCaretLine;
      int column = m_nCaretColumn;
      // Unlike the other movements the column jumps run inside an undo record, so what a jump may
      // change in the text can be undone.
      doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
      SetBlockAnchor(INT_MAX);
      MoveCaretInLine(code == Code("15") ? 2 : -2);
      UpdateCaret();
      doc.EndUndoRecord(m_nCaretLine, m_nCaretColumn);
      MoveCaretTo(m_nCaretLine, m_nCaretColumn);
      return true;
    }
    case Code("CE"):
    case Code("D0"):
      SetBlockAnchor(INT_MAX);
      MoveCaretInLine(code == Code("CE") ? 3 : -3);
      UpdateCaret();
      PlainMovementEnding(state);
      return true;
    case Code("A1"): SetCaretLineColumn(doc.undoEndState_.caretLine, doc.undoEndState_.caretColumn); return true;
    case Code("A2"):
      if (doc.m_blockType != document::kNoBlock && doc.m_blockLineCount > 0)
        SetCaretLineColumn(doc.m_blockFirstLine, doc.m_blockStartColumn);
      return true;
    case Code("A3"):
      if (doc.m_blockType != document::kNoBlock && doc.m_blockLineCount > 0)
        SetCaretLineColumn(doc.m_blockFirstLine + doc.m_blockLineCount - 1, doc.m_blockEndColumn);
      return true;
    case Code("JV"):
    case Code("JW"):
      // Both switches apply to this one scroll and must be off again before any other.
      m_bHalfPageScroll = 1;
      m_bScrollMovesCaret = 1;
      OnScroll(static_cast<unsigned>(code == Code("JV") ? kPageUp : kPageDown) << 8 | kNoScroll, 0, true);
      m_bHalfPageScroll = 0;
      m_bScrollMovesCaret = 0;
      state.clamp = true;
      return true;
    default: return false;
  }
}

bool CMainView::RunCommandRow(CommandCode code, CommandState& state) {
  document::CEFADDoc& doc = *doc_;
  // Read before any row runs, so a row that changes the block cannot sway the tests below. A block
  // extended with Shift has been lent as a line block and does not count as temporary here.
  const bool temporary = doc.m_blockType == document::kTemporaryBlock;
  if (RunMovementRow(code, state)) return true;
  for (const Conversion& c : kConversions) {
    if (c.code != code) continue;
    RunInUndoRecord([&](int& line, int& column) { editing::ConvertCharacters(doc, line, column, c.mode); });
    return true;
  }
  switch (code) {
    // --- blocks ------------------------------------------------------------------------
    case Code("CB"): SelectWholeText(state, false); return true;
    case Code("D3"): SelectWholeText(state, true); return true;
    case Code("69"): DeleteBlock(0, 3); return true;
    case Code("91"): DeleteBlock(2, 2); return true;
    case Code("92"): DeleteBlock(0, 2); return true;
    case Code("93"): DeleteBlock(0, 1); return true;
    case Code("94"): DeleteBlock(3, 2); return true;
    case Code("97"): DeleteBlock(0, 0); return true;
    case Code("70"):
      // Copying leaves the block standing. Without this the exit steps could clear it; code 71
      // leaves drop as it is.
      state.drop = false;
      CopyToClipboard(0);
      return true;
    case Code("71"): CopyToClipboard(1); return true;
    case Code("72"): PasteFromClipboard(0, 0); return true;
    case Code("JX"): PasteFromClipboard(1, 0); return true;
    case Code("LF"): PasteFromClipboard(0, 1); return true;
    case Code("95"): CopyBlockToCaret(0); return true;
    case Code("74"): CopyBlockToCaret(1); return true;
    case Code("73"): CopyBlockToCaret(2); return true;
    case Code("75"): CopyBlockToCaret(3); return true;
    case Code("76"): OverlayBlockAtCaret(); return true;
    case Code("98"): OverwriteWithClipboard(); return true;
    case Code("96"): MoveBlockToCaret(0); return true;
    case Code("77"): MoveBlockToCaret(1); return true;
    case Code("78"): MoveBlockToCaret(2); return true;
    case Code("79"): MoveBlockToCaret(3); return true;
    case Code("90"): MoveBlockToCaret(4); return true;

    // --- tables and ruled lines ----------------------------------------------------------
    case Code("41"):
      if (temporary) {
        // With a block the row has one form only, so the count is held at 0 and does not run up.
        // The next press of the same code without a block counts as 1.
        m_nRepeatCount = 0;
        RunInUndoRecord([&](int&, int&) { editing::RuleRowsInBlock(doc); });
      } else {
        const int press = m_nRepeatCount % 3;
        RunInUndoRecord([&](int& line, int& column) { editing::DealHorizontalLine(doc, line, column, press); });
      }
      return true;
    case Code("42"):
    case Code("43"):
      // Returning true without acting marks the code as handled: with a temporary block it does
      // nothing, and it does not end in the refusal either.
      if (temporary) return true;
      RunInUndoRecord([&](int& line, int& column) {
        editing::ResizeTableColumn(doc, line, column, code == Code("43") ? 1 : 0, 1);
      });
      return true;
    case Code("44"):
      if (temporary) return true;
      RunInUndoRecord([&](int& line, int&) { editing::InsertTableRow(doc, line, 0, 0); });
      return true;
    case Code("45"): {
      if (temporary) return true;
      // Written out instead of using RunInUndoRecord because the caret moves only if a table was
      // made.
      int line = m_nCaretLine;
      int column = m_nCaretColumn;
      doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
      const int made = editing::MakeTable(doc, line);
      doc.EndUndoRecord(line, column);
      if (made) MoveCaretTo(line, column);
      return true;
    }
    case Code("46"):
      if (temporary) {
        m_nRepeatCount = 0;
        return true;
      }
      // The form is fixed when the closure is made: 0 to 3, then 0 again.
      RunInUndoRecord([&, press = m_nRepeatCount % 4](int& line, int& column) {
        editing::DealVerticalLine(doc, line, column, press);
      });
      return true;
    case Code("47"):
    case Code("A8"): {
      state.drop = false;
      // One method serves both codes: 47 cycles through modes 0, 1 and 2, and A8 through 3 and 4.
      const int mode = code == Code("47") ? m_nRepeatCount % 3 : 3 + m_nRepeatCount % 2;
      RunInUndoRecord([&](int& line, int& column) { editing::AlignData(doc, line, column, mode); });
      return true;
    }
    case Code("A9"):
    case Code("AA"):
      if (temporary) return true;
      RunInUndoRecord([&, step = m_nRepeatCount % 3](int& line, int& column) {
        if (code == Code("A9")) editing::ToggleShortHorizontalLine(doc, line, column, step);
        else editing::ToggleShortVerticalLine(doc, line, column, step);
      });
      return true;

    // --- paragraphs -------------------------------------------------------------------------
    case Code("68"): {
      // The caret must move before the record opens, because RunInUndoRecord starts from the
      // caret's own position.
      int line = m_nCaretLine;
      int column = m_nCaretColumn;
      if (editing::TempBlockCaretPosition(doc, line, column)) MoveCaretTo(line, column);
      RunInUndoRecord([&](int& l, int& c) { editing::ReformParagraph(doc, l, c); });
      return true;
    }
    case Code("50"): RunInUndoRecord([&](int& l, int& c) { editing::ReformParagraph(doc, l, c); }); return true;
    case Code("A0"): RunInUndoRecord([&](int& l, int& c) { editing::ReformAll(doc, l, c); }); return true;

    // --- lines ----------------------------------------------------------------------------------
    case Code("51"): {
      // The order sets what the key acts on. A single selected text box is opened, any other
      // selection swallows the key, a current item comes next, and the text gets a new line only
      // if there is none of these and no temporary block.
      if (GetSelectedCount() == 1) {
        // A text box is edited in its own window.
        if (CBaseCom* box = GetSelectedObject(0); box && AsTextBox(box)) EditTextBox(*box);
        return true;
      }
      if (!m_selection.empty()) return true;
      if (GetCurrentItem()) {
        OpenCurrentItem();
        return true;
      }
      if (temporary) return true;
      int number = 0;
      RunInUndoRecord([&](int& line, int& column) { number = editing::NewLineAtCaret(doc, line, column); });
      ShowTableColumn(number);
      return true;
    }
    case Code("52"):
      state.drop = false;
      doc.m_insertMode = doc.m_insertMode ? 0 : 1;
      return true;
    case Code("53"):
      state.drop = false;
      doc.m_lineLock = doc.m_lineLock ? 0 : 1;
      return true;
    case Code("54"):
      state.drop = false;
      ToggleTypesetMode();
      return true;
    case Code("55"):
      // Selected objects come before the current item, the item before an object anchored at the
      // caret, and the text last, where a temporary block goes before a single character.
      if (!m_selection.empty()) {
        DeleteSelectedObjects();
        return true;
      }
      if (GetCurrentItem()) {
        DeleteCurrentItem();
        return true;
      }
      // The object anchored at the caret goes with its anchor.
      if (ReleaseAnchorAtCaret(1)) return true;
      RunInUndoRecord([&](int& line, int& column) {
        if (doc.m_blockType == document::kTemporaryBlock) editing::DeleteBlockKeepAttributes(doc, line, column, 0);
        else editing::DeleteAtCaret(doc, line, column);
      });
      return true;
    case Code("56"):
      // This code acts at the caret and does not look at selected objects, unlike 55.
      if (ReleaseAnchorAtCaret(2)) return true;
      RunInUndoRecord([&](int& line, int& column) { editing::DeleteBackward(doc, line, column, doc.m_showCodes); });
      return true;
    case Code("57"):
      if (!temporary) KillLineCommand(editing::kKillLine);
      return true;
    case Code("58"):
      if (!temporary) KillLineCommand(editing::kDeleteEmptyLine);
      return true;
    // No test for a temporary block here: KillLineCommand has a form of this kind that works on
    // the whole block.
    case Code("59"): KillLineCommand(editing::kDeleteRuleLine); return true;
    case Code("60"):
    case Code("61"):
    case Code("62"): {
      if (temporary) return true;
      const int kind = code == Code("60")   ? editing::kDeleteRight
                       : code == Code("61") ? editing::kDeleteLeft
                                            : editing::kEraseLineLeft;
      RunInUndoRecord([&](int& line, int& column) {
        if (editing::DeleteLinePart(doc, line, column, kind, 1) > 7)
          editing::DeleteBlockKeepAttributes(doc, line, column, 0);
      });
      return true;
    }
    case Code("63"):
    case Code("64"):
      if (temporary) return true;
      RunInUndoRecord([&](int& line, int& column) {
        editing::CopyFromLineAbove(doc, line, column, code == Code("63") ? editing::kCopyChar : editing::kCopyHalfLine,
                                   false);
      });
      return true;
    case Code("66"): UndoCommand(state, false); return true;
    case Code("67"): UndoCommand(state, true); return true;

    // --- table formulas and data -------------------------------------------------------------
    case Code("A4"):
      if (temporary) return true;
      RunInUndoRecord([&](int& line, int& column) {
        int start = column, length = 0;
        if (editing::FindTableCell(doc, line, start, length, false) < 2)
          editing::EvaluateExpressionAtCaret(doc, line, column);
        else editing::PickColumnText(doc, line, column);
      });
      return true;
    case Code("A5"):
      if (temporary) return true;
      RunInUndoRecord([&](int& line, int& column) { editing::SumColumn(doc, line, column); });
      return true;
    case Code("A6"):
      if (temporary) return true;
      RunInUndoRecord([&](int& line, int&) { editing::CalculateAllFormulas(doc, line); });
      return true;
    case Code("A7"):
      RunInUndoRecord([&](int& line, int& column) { editing::SortRows(doc, line, column); });
      return true;
    case Code("B4"):
      if (temporary) return true;
      RunInUndoRecord([&](int& line, int&) { editing::RestoreKilledLine(doc, line); });
      return true;
    case Code("B5"): {
      // The characters the last run of deletions took, typed back.
      const std::string text = doc.m_deletedText.text;
      // A byte of 0x80 or above starts a two-byte character. The bytes 41 B0 A1 are typed as one
      // single and one pair; a last lone high byte goes in by itself. The loop runs over a copy,
      // because typing may change the collected text. Each character makes its own undo record.
      for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
        InsertTextAtCaret(std::string_view(text).substr(i, n));
        i += n;
      }
      return true;
    }
    case Code("B6"): {
      // The code chooser is the program's dialog.
      if (!document::CEFADDoc::RunPrintCodeDialog) {
        RefuseCommand(code);
        return true;
      }
      int result = 0;
      RunInUndoRecord([&](int& line, int& column) { result = doc.InsertControlCode(line, column) ? 1 : 0; });
      // The block is dropped only if a code was really inserted; backing out of the chooser keeps
      // it.
      state.drop = result != 0;
      return true;
    }
    case Code("B7"):
      if (temporary) return true;
      RunInUndoRecord([&](int& line, int&) { doc.SetLineEndKind(line, 127); });
      return true;
    case Code("B8"):
    case Code("B9"): {
      int line = m_nCaretLine;
      int column = m_nCaretColumn;
      ShowTableColumn(editing::NextSameOrDifferentRow(doc, line, column, code == Code("B9") ? 1 : 0));
      MoveCaretTo(line, column);
      return true;
    }
    case Code("BA"):
    case Code("BB"): {
      int line = m_nCaretLine;
      int column = m_nCaretColumn;
      // These searches open no undo record, and the caret moves only if something was found.
      const int found =
          code == Code("BA") ? editing::ExtractSameData(doc, line, column) : editing::GoToLabel(doc, line, column);
      if (found) MoveCaretTo(line, column);
      return true;
    }
    case Code("BD"):
    case Code("JQ"):
    case Code("BE"):
    case Code("JR"): {
      state.drop = false;
      const int direction = code == Code("BD") || code == Code("JQ") ? 1 : -1;
      RunInUndoRecord([&](int&, int&) { doc.InsertFontSizeCodes(direction); });
      return true;
    }
    case Code("BF"):
      state.drop = false;
      // The row clears the block itself. With lent left on, the exit steps would put the entry
      // type over the block that MakeTotals leaves behind.
      state.lent = false;
      ClearSelectionRect();
      ClearBlock();
      RunInUndoRecord([&](int& line, int& column) { editing::MakeTotals(doc, line, column); });
      // A character block is turned into a temporary one, the type the page window keeps between
      // commands; step 1 of the next command would discard it otherwise.
      if (doc.m_blockType == document::kCharBlock) doc.m_blockType = document::kTemporaryBlock;
      UpdateBlockHighlight();
      return true;
    case Code("C0"): {
      // The caret's own members are passed, so they already hold the new position afterwards.
      // MoveCaretTo then brings the display in line with them.
      editing::SumByCategory(doc, m_nCaretLine, m_nCaretColumn);
      MoveCaretTo(m_nCaretLine, m_nCaretColumn);
      return true;
    }
    case Code("C5"):
      state.drop = false;
      editing::ShowFileInfo(doc);
      return true;
    case Code("D7"):
      RunInUndoRecord([&](int& line, int& column) { editing::CorrectTables(doc, line, column); });
      return true;

    // --- switches, symbols and links -----------------------------------------------------------
    case Code("GE"): doc.m_autoWiden = doc.m_autoWiden ? 0 : 1; return true;
    case Code("I5"): InsertRecentSymbol(0); return true;
    case Code("IA"):
    case Code("ID"): {
      int line = m_nCaretLine;
      int column = m_nCaretColumn;
      doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
      const int done = code == Code("IA") ? doc.InsertJumpTarget(line) : doc.DeleteJumpTarget(line);
      // The column changes only on success, but the record closes and the caret is placed in both
      // cases.
      if (done == 1) column = 0;
      doc.EndUndoRecord(line, column);
      MoveCaretTo(line, column);
      return true;
    }
    case Code("JS"): {
      std::string text;
      if (doc.DescribeAttributes(m_nCaretLine, m_nCaretColumn, text)) {
        if (const auto& show = ThePageWindowHost().showInformation)
          show(*this, platform::G("当前光标位置处打印修饰信息:"), text);
        else
          platform::ShowMessage(text, platform::G("当前光标位置处打印修饰信息:"),
                                platform::MB_OK | platform::MB_ICONINFORMATION);
      } else
        platform::AfxMessageBox(platform::G("不能取得当前光标位置处的打印修饰信息."),
                                platform::MB_OK | platform::MB_ICONSTOP);
      return true;
    }
    case Code("JY"): doc.CopyTextAttributes(m_nCaretLine, m_nCaretColumn); return true;
    case Code("LN"): doc.OnPasswordTable(); return true;

    // --- the window --------------------------------------------------------------------------------
    case Code("C9"):
      state.drop = false;
      // One press gives up one thing: a capture in progress first, then a pending mode. If neither
      // was active, false sends the code on towards the frame.
      if (CancelObjectCapture() || CancelPendingModes()) return true;
      return false;  // the menu bar: the program's
    case Code("D8"):
      // The document is closed by the main frame's timer, never inside its
      // own command.
      doc.OnFileClose();
      return true;
    case Code("EE"): SetPageDisplayMode(1); return true;
    case Code("EF"): SetPageDisplayMode(0); return true;
    case Code("F2"): ToggleRulers(); return true;
    case Code("F3"): ToggleScrollBars(); return true;
    case Code("99"):
      // Like code 17 but without switching the codes on, and with the exit steps, since the row
      // returns to ExecuteCommand.
      SyncTextViews(1);
      doc.m_showCodes = m_nSavedCursorMode;
      document::TheMainWindowQueue().PostCommand(kShowTextWindow);
      return true;
    default: return false;
  }
}

// Shared by three codes. 57 and 58 stay away while a temporary block exists, so among these rows
// the block branch serves code 59. When KillLine answers with a nonzero value, the deletion
// follows from column 0, all inside the same undo record.
void CMainView::KillLineCommand(int kind) {
  document::CEFADDoc& doc = *doc_;
  RunInUndoRecord([&](int& line, int& column) {
    if (doc.m_blockType == document::kTemporaryBlock && kind == editing::kDeleteRuleLine) {
      editing::DeleteRulesInBlock(doc);
      return;
    }
    if (editing::KillLine(doc, line, kind, 1)) {
      column = 0;
      editing::DeleteBlockKeepAttributes(doc, line, column, 0);
    }
  });
}

void CMainView::SelectWholeText(CommandState& state, bool word) {
  document::CEFADDoc& doc = *doc_;
  // A lent block is given back first, so CopyBlockToShown meets the type the user had. Switching
  // lent off afterwards keeps the exit steps from overwriting the new block with the old type.
  if (state.lent) doc.m_blockType = static_cast<std::uint8_t>(state.entryType);
  CopyBlockToShown();
  state.drop = false;
  state.lent = false;
  ClearSelectionRect();
  if (word) {
    BlockWordAtCaret();
  } else {
    editing::TakeBlockOwnership(doc);
    doc.m_blockFirstLine = 0;
    doc.m_blockStartColumn = 0;
    doc.m_blockEndColumn = 0;
    doc.m_blockType = document::kTemporaryBlock;
    doc.m_blockLineCount = doc.m_lines.GetSize() + 1;
  }
  UpdateBlockHighlight();
}

// Undo and redo change the text beneath any block, so the block and the selection are dropped
// first instead of being carried over.
void CMainView::UndoCommand(CommandState& state, bool redo) {
  document::CEFADDoc& doc = *doc_;
  state.drop = false;
  state.lent = false;
  ClearBlock();
  // Makes the exit steps see a command that began without a block; otherwise they would set up the
  // temporary block again just to clear it.
  state.entryType = document::kNoBlock;
  ClearSelectionRect();
  // The journal may take selected objects away: the selection lets go of
  // them first.
  CancelObjectCapture();
  DeselectObjects(nullptr);
  // The journal writes the caret position it arrives at into these copies; the caret follows once
  // the text is in its new state.
  std::int32_t line = m_nCaretLine;
  std::int32_t column = m_nCaretColumn;
  if (redo) doc.Redo(line, column);
  else doc.Undo(line, column);
  MoveCaretTo(line, column);
  UpdateBlockHighlight();
}

void CMainView::ToggleTypesetMode() {
  document::CEFADDoc& doc = *doc_;
  // Switching off needs no dialog. Switching on is left to the host: nothing is set here, and
  // without a handler that accepts the command it is refused.
  if (doc.m_typesetMode != 0) {
    doc.m_typesetMode = 0;
    return;
  }
  // The typeset dialog is the program's.
  const PageWindowHost& host = ThePageWindowHost();
  if (!(host.windowCommand && host.windowCommand(*this, Code("54")))) RefuseCommand(Code("54"));
}

void CMainView::ShowStatusMessage(std::string_view text) {
  if (!doc_) return;
  // A message already marked as shown keeps its text, but the beep sounds each time.
  // ExecuteCommand clears the mark at the start of a command.
  if (!doc_->m_messageShown) document::CommandStatusText() = std::string(text);
  document::CurrentShell().Beep(2000, 200);
}

// ---------------------------------------------------------------------------
// Typing

void CMainView::InsertTextAtCaret(std::string_view text) {
  if (!doc_ || text.empty()) return;
  document::CEFADDoc& doc = *doc_;
  // Typed text goes into the document's text at the caret, also while a
  // text box is selected (Enter edits the box in its own window). The page
  // window shows no caret while objects are selected, so the selection is
  // dropped first: the caret then shows where the characters go.
  if (!m_selection.empty()) DeselectObjects(nullptr);
  int line = m_nCaretLine;
  int column = m_nCaretColumn;
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  // Text typed over a block must not also overwrite what follows the block, so inserting is forced
  // on for this one call and the user's mode returns below. Deleting and typing share a record, so
  // a single undo reverts both.
  const std::int32_t insertMode = doc.m_insertMode;
  if (doc.m_blockType == document::kTemporaryBlock) {
    editing::DeleteBlockKeepAttributes(doc, line, column, 0);
    doc.m_insertMode = 1;
  }
  std::string typed(text);
  editing::TypeText(doc, typed, line, column);
  doc.m_insertMode = insertMode;
  doc.EndUndoRecord(line, column);
  // The block goes after the record is closed. Its old lines and columns no longer fit the changed
  // text.
  ClearBlock();
  ClearSelectionRect();
  MoveCaretTo(line, column);
  document::CurrentShell().SetStatusText(document::CommandStatusText());
}

// Types a string one character at a time, each in its own undo record. It stops at a zero byte or
// at a lone high byte at the end: the bytes 41 B0 give the single character 41, and B0 is dropped,
// not typed as half a character.
void CMainView::InsertTextString(std::string_view text) {
  for (std::size_t i = 0; i < text.size() && text[i] != '\0';) {
    const bool pair = static_cast<unsigned char>(text[i]) >= 0x80;
    if (pair && text.size() - i < 2) break;
    const std::size_t n = pair ? 2 : 1;
    InsertTextAtCaret(text.substr(i, n));
    i += n;
  }
}

void CMainView::InsertRecentSymbol(int index) {
  if (!doc_) return;
  document::QuickSymbolTable& table = document::theAppSettings.quickSymbols;
  if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return;
  // A copy, because slot 0 is overwritten at the end and index may name another slot.
  const document::QuickSymbol entry = table[static_cast<std::size_t>(index)];
  // Font kind 0 marks a slot without a symbol; nothing is typed and no record is opened.
  if (entry.fontKind == 0) return;
  document::CEFADDoc& doc = *doc_;
  int line = m_nCaretLine;
  int column = m_nCaretColumn;
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  const std::int32_t insertMode = doc.m_insertMode;
  if (doc.m_blockType == document::kTemporaryBlock) {
    editing::DeleteBlockKeepAttributes(doc, line, column, 0);
    doc.m_insertMode = 1;
  }
  const int start = column;
  // The low byte comes first in the text and the high byte follows if there is one: 0xA1B0 is
  // typed as B0 A1, and 0x0041 as the single byte 41.
  std::string symbol(1, static_cast<char>(entry.character & 0xFF));
  if (entry.character >> 8) symbol += static_cast<char>(entry.character >> 8);
  editing::TypeText(doc, symbol, line, column);
  doc.m_insertMode = insertMode;
  // Kinds above 4 need their font set on the new character as well: kind 5 sets font 21 on the one
  // byte at start. This belongs inside the record, so undo takes symbol and font together.
  if (entry.fontKind > 4) doc.SetWesternFontRange(line, column, start, start + 1, entry.fontKind + 16);
  doc.EndUndoRecord(line, column);
  ClearBlock();
  ClearSelectionRect();
  MoveCaretTo(line, column);
  // Slot 0 holds the symbol used last, which is the one code I5 repeats. The other slots stay as
  // they are.
  table[0] = entry;
}

// ---------------------------------------------------------------------------
// Deleting page objects

void CMainView::DeleteSelectedObjects() {
  // Works in two passes: first the objects the text refers to are taken out of the selection and
  // marked as anchored, then whatever is still selected is removed.
  if (!doc_ || m_selection.empty()) return;
  document::CEFADDoc& doc = *doc_;
  std::vector<std::uint16_t> referenced;
  doc.CollectReferencedObjectIds(referenced);
  doc.BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
  // Objects anchored in the text stay: they are marked anchored instead.
  for (CBaseCom* o : SelectedObjects()) {
    if (std::find(referenced.begin(), referenced.end(), static_cast<std::uint16_t>(o->m_id)) == referenced.end())
      continue;
    // Taking the object out of the selection is what saves it, since the list of doomed objects is
    // read from the selection afterwards.
    DeselectObjects(o);
    doc.RecordObjectAnchoring(*o, true);
    o->m_flags |= kObjectAnchored;
  }
  const std::vector<CBaseCom*> doomed = SelectedObjects();
  // What an open editor of a doomed text box holds goes with the box.
  for (CBaseCom* o : doomed)
    if (auto* box = dynamic_cast<TextBoxLines*>(o)) doc.TakeEditorLinesIntoBox(*box);
  // The removals are recorded while the objects still exist and after the open editors' lines have
  // been put into their boxes, so undo brings back the latest text. The actual removal waits until
  // the record is closed.
  doc.RecordObjectRemovals(doomed);
  doc.EndUndoRecord(m_nCaretLine, m_nCaretColumn);
  for (CBaseCom* o : doomed) RemoveObject(*o);
  ClearSelectionArray();
}

// Removes one object without recording it, so the caller must have done that. Its editors are
// closed and the window is told by id while the object is still there; the reference must not be
// used after the call.
void CMainView::RemoveObject(CBaseCom& object) {
  if (!doc_) return;
  if (auto* box = dynamic_cast<TextBoxLines*>(&object)) doc_->CloseTextBoxEditors(box);
  ObjectLeaving(object.m_id);
  doc_->RemovePageObject(&object);
}

}  // namespace pageview
