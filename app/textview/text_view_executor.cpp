// CEFADView::ExecuteCommand: one command code in a text window. It keeps the
// per-command state (repeat count, the deleted-text buffer's flag, the
// temporary block), runs the code's row and passes codes the text window
// does not know to the application.
#include "app/textview/text_view_executor.h"

#include "app/commands/database_commands.h"
#include "app/commands/manuscript_command.h"
#include "app/commands/package_commands.h"
#include "app/commands/table_record_commands.h"
#include "app/profile/caret.h"
#include "dialogs/text/print_code_info_dialog.h"
#include "app/profile/key_command_list.h"
#include "app/textview/text_frame.h"
#include "app/textview/text_shell.h"
#include "app/textview/text_view.h"
#include "app/textview/text_view_handlers.h"
#include "dialogs/tables/auto_calc_dialog.h"
#include "dialogs/program/settings_dialog.h"
#include "dialogs/tables/table_files_dialog.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/links.h"
#include "dialogs/objects/border_design_dialog.h"
#include "editing/block_clipboard.h"
#include "editing/block_delete.h"
#include "editing/block_model.h"
#include "editing/char_conversions.h"
#include "editing/column_jumps.h"
#include "editing/column_sum.h"
#include "editing/line_commands.h"
#include "editing/paragraph_reform.h"
#include "editing/ruled_line_tools.h"
#include "editing/sort_rows.h"
#include "editing/table_correction.h"
#include "editing/table_data_tools.h"
#include "editing/table_editing.h"
#include "editing/table_formulas.h"
#include "editing/table_sum.h"
#include "editing/words_reflow.h"
#include "pageview/main_view_print_job.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_window_util.h"

namespace app {

using cmd::Code;
using document::CEFADDoc;

// The document line under the caret: first visible line plus the caret's row, so topLine 120 and
// caretRow 7 give 127. The sum is not limited to the lines that exist; code that uses it as an
// index must check it first, as CommandColumn does.
int CEFADView::CommandLine() const { return m_screen.topLine + m_screen.caretRow; }

// Turns the caret's screen column into a byte offset in the line's text, which is the unit the
// editing functions get. The show-codes state takes part in the conversion, so the offset belongs
// to the display mode in force when it is read.
int CEFADView::CommandColumn() const {
  const int line = CommandLine();
  const int column = m_screen.leftColumn + m_screen.caretColumn;
  // A negative scroll position yields column 0 at once, before the line number can serve as an
  // index.
  if (m_screen.leftColumn < 0 || m_screen.topLine < 0) return 0;
  // A line at or past the end has no text to measure, so the screen column is returned as it is:
  // leftColumn 10 and caretColumn 4 give 14. This test must stay ahead of the Text(line) call.
  if (line >= doc_->m_lines.GetSize()) return column;
  return app::CaretByteOffset(doc_->m_lines.Text(line), column, doc_->m_showCodes != 0);
}

// Runs one editing operation as one undo step. The operation gets line and column by reference and
// may move them; the record opens with the values from before and closes with the values from
// after. The panes are redrawn even if nothing changed. With caretStep false the caret is not set
// here, though the moved position still goes into the record.
void CEFADView::RunEdit(const std::function<void(int& line, int& column)>& operation, bool caretStep) {
  CEFADDoc& doc = *doc_;
  int line = CommandLine();
  int column = CommandColumn();
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  operation(line, column);
  doc.EndUndoRecord(line, column);
  RedrawTextPanes(5);
  if (caretStep) SetCaretPosition(column, line);
}

// Carries out one command from start to end. The state kept between commands is updated before the
// row runs, so a row sees its own repeat count; the fate of a temporary block is settled after it,
// because the row itself may decide that through the two flags it gets by reference.
void CEFADView::ExecuteCommand(CommandCode code) {
  // Without a document nothing happens at all; even the repeat count and the last code stay as
  // they were.
  if (!doc_) return;
  CEFADDoc& doc = *doc_;
  // 1. Any command but Def-blk ends a finished Def-blk marking.
  if (code != Code("31") && document::BlockMarkingStep == 2) document::BlockMarkingStep = 0;
  // 2. Repeat counting.
  if (static_cast<int>(code) == m_lastCommandCode) {
    // The count is 0 on the first run of a code and grows while the same code follows itself: 41,
    // 41, 41 gives 0, 1, 2, and a 55 after that starts at 0 again. Counting comes before the guard
    // and availability tests, so a command that is refused also continues or breaks a run.
    ++m_repeatCount;
  } else {
    m_repeatCount = 0;
    m_lastCommandCode = code;
  }
  // 3. A half-typed character goes; the command's first message will show.
  m_pendingLeadByte = 0;
  // Set by a row that extends or carries on a keyboard block. It outweighs dropTemporary at the
  // end and is saved in m_keepTemporaryBlock, where the next command can read it.
  bool keepExtension = false;
  // Only the starting value: the print-control rows replace it with the result of their dialog. It
  // also holds for a guarded command that is skipped below, so such a command does nothing of its
  // own but still ends the temporary block, unless KeepsTemporaryBlock accepts its code.
  bool dropTemporary = !KeepsTemporaryBlock(code);
  doc.m_messageShown = 0;
  // 4. Del and Del-back runs collect their text; anything else starts anew.
  doc.m_deletedText.flags = DeletedTextFlagAfter(doc.m_deletedText.flags, code);
  // 5. The row.
  if (IsGuardedCommand(code) && doc.m_blockType == document::kTemporaryBlock) {
    // nothing while a temporary block is defined
  } else if (IsUnavailableCommand(code)) {
    ShowMessage(NotAvailableText(code));
  } else if (!RunCommandRow(code, keepExtension, dropTemporary)) {
    // A code the text window does not know: the frame's command, else the
    // refusal.
    TextShell* shell = TheTextShell();
    // The order of the tests matters. A code that belongs to the text window is refused without
    // asking the frame; any other code is offered to the frame, and the message appears only if
    // the frame returns false. With no shell, a foreign code passes without a message.
    if (IsTextViewCommand(code) || (shell && !shell->ExecuteFrameCommand(code))) ShowMessage(NotAvailableText(code));
  }
  // 6. A temporary block lives only through commands that keep or extend it.
  if (doc_ && dropTemporary && !keepExtension) DropTemporaryBlock();
  // 7.
  m_keepTemporaryBlock = keepExtension ? 1 : 0;
}

namespace {

// The conversion of each character-conversion command.
int ConversionModeOf(CommandCode code) {
  // Pairs with the case list in RunCommandRow that calls it; a code must be in both places to get
  // its own conversion.
  switch (code) {
    case Code("AC"): return editing::kToLower;
    case Code("AD"): return editing::kToUpper;
    case Code("AE"): return editing::kValueUp;
    case Code("AF"): return editing::kValueDown;
    case Code("B0"): return editing::kToFullWidth;
    case Code("B1"): return editing::kToHalfWidth;
    case Code("B2"): return editing::kToCode;
    case Code("B3"): return editing::kUnCode;
    case Code("LA"): return editing::kToTraditional;
    case Code("LB"): return editing::kToSimplified;
    // Stands for LD, the one code in the caller's list that has no case here. A conversion code
    // added to the caller alone would end up here too and run as Big5 to GBK.
    default: return editing::kBig5ToGbk;
  }
}

}  // namespace

// Returns true when the code is dealt with, which includes rows that refuse, show a message or
// find nothing to do. False means that no row, block movement or caret command took the code, and
// ExecuteCommand then turns to the frame or the refusal.
bool CEFADView::RunCommandRow(CommandCode code, bool& keepExtension, bool& dropTemporary) {
  CEFADDoc& doc = *doc_;
  // Worked out once, before any row runs. Rows 41 and 46 may reset m_repeatCount later, but that
  // affects the next command and not this variant.
  const int variant = RepeatVariant(code, m_repeatCount);
  switch (code) {
    // --- paging --------------------------------------------------------------------
    case Code("05"): PageUp(); return true;
    case Code("06"): PageDown(); return true;

    // --- display and splitting -----------------------------------------------------
    case Code("17"): ToggleShowCodes(); return true;
    case Code("29"): document::TheMainWindowQueue().PostCommand(57653); return true;
    case Code("F2"): ToggleRuler(); return true;
    case Code("F3"): ToggleScrollBars(); return true;
    case Code("F4"): ToggleGrid(); return true;
    case Code("F5"): ToggleStatusColumn(); return true;

    // --- switches ----------------------------------------------------------------------
    case Code("48"): NextLineDrawMode(); return true;
    case Code("52"): ToggleInsertMode(); return true;
    case Code("53"): ToggleLineLock(); return true;
    case Code("54"): ToggleTypesetMode(); return true;
    case Code("65"): ToggleTabStop(-1); return true;
    case Code("B7"): SwitchLineEnd(-1); return true;
    case Code("GE"): doc.m_autoWiden = doc.m_autoWiden ? 0 : 1; return true;

    // --- windows and documents ---------------------------------------------------------
    case Code("49"):
      // Line drawing ends before control leaves this window, as in rows 99 and C9. The mode is
      // stored in the document, so without this it would still be on when the user came back.
      doc.m_lineDrawMode = 0;
      // The shell can be absent, so each use of it is tested. The row still returns true in that
      // case, and no refusal is shown.
      if (TextShell* shell = TheTextShell()) shell->ActivateNextDocumentWindow();
      return true;
    case Code("99"):
      doc.m_lineDrawMode = 0;
      document::TheMainWindowQueue().PostCommand(32827);
      return true;
    case Code("D8"):
      // A document is never closed inside its own command: the main frame's
      // timer closes it.
      doc.OnFileClose();
      return true;
    case Code("JP"):
      if (TextShell* shell = TheTextShell()) shell->ClearRecentFiles();
      return true;
    case Code("C6"): OpenDatabaseTable(doc, {}, {}, this); return true;
    case Code("DF"): TableToDbf(doc); return true;
    case Code("C1"): {
      // The position is read before the dialog opens and the caret is set from the same two
      // variables afterwards, not from the row the callback showed last. No undo record is opened
      // here.
      int line = CommandLine();
      int column = CommandColumn();
      // The row shown follows in this window while the dialog is open.
      EnterTableRecords(
          doc, line, column,
          [this](int row) {
            RedrawTextPanes(5);
            SetCaretPosition(0, row);
          },
          this);
      RedrawTextPanes(5);
      SetCaretPosition(column, line);
      return true;
    }
    case Code("C9"):
      doc.m_lineDrawMode = 0;
      if (TextShell* shell = TheTextShell()) shell->OpenMenuBar();
      return true;
    case Code("LN"): doc.OnPasswordTable(); return true;
    case Code("LM"):
      // The self-extractor's program image lies beside the program.
      if (TextShell* shell = TheTextShell()) OnPackFiles(std::filesystem::path(shell->ProgramFolder()), this);
      return true;
    // Both codes are accepted without effect. Returning true is what keeps ExecuteCommand from
    // offering them to the frame or showing the refusal.
    case Code("LK"):
    case Code("LL"):
      return true;  // page-window commands

    // --- undo ---------------------------------------------------------------------------
    case Code("66"):
    // Does not go through RunEdit, because replaying the history must not open a new record of its
    // own. The caret is set from line and column after the call, once the panes show the restored
    // text.
    case Code("67"): {
      std::int32_t line = CommandLine();
      std::int32_t column = CommandColumn();
      if (code == Code("66")) doc.Undo(line, column);
      else doc.Redo(line, column);
      RedrawTextPanes(5);
      SetCaretPosition(column, line);
      return true;
    }

    // --- positions ------------------------------------------------------------------------
    case Code("A1"): SetCaretPosition(doc.undoEndState_.caretColumn, doc.undoEndState_.caretLine); return true;
    case Code("A2"):
      // Both tests are needed, since a cleared block type can leave an old line count behind.
      // Without a block the caret stays put and the command still counts as done.
      if (doc.m_blockType != document::kNoBlock && doc.m_blockLineCount > 0)
        SetCaretPosition(doc.m_blockStartColumn, doc.m_blockFirstLine);
      return true;
    case Code("A3"):
      if (doc.m_blockType != document::kNoBlock && doc.m_blockLineCount > 0)
        SetCaretPosition(doc.m_blockEndColumn, doc.m_blockFirstLine + doc.m_blockLineCount - 1);
      return true;
    case Code("GD"): GoToLine(); return true;

    // --- blocks ----------------------------------------------------------------------------
    case Code("CB"):
      // Ownership is taken before the block fields are written. The row leaves keepExtension
      // alone, so the new block outlives this command only if KeepsTemporaryBlock accepts the
      // code.
      editing::TakeBlockOwnership(doc);
      doc.m_blockType = document::kTemporaryBlock;
      doc.m_blockFirstLine = 0;
      doc.m_blockStartColumn = 0;
      doc.m_blockEndColumn = 0;
      doc.m_blockLineCount = doc.m_lines.GetSize() + 1;
      RedrawTextPanes(5);
      return true;
    case Code("GB"):
      // Only the type is cleared; the lines and columns keep their old values. Code that reads the
      // block must therefore look at the type first.
      doc.m_blockType = document::kNoBlock;
      RedrawTextPanes(5);
      return true;
    case Code("70"): CopyToClipboard(); return true;
    case Code("71"): CutToClipboard(); return true;
    case Code("72"): PasteClipboard(false, false); return true;
    case Code("JX"): PasteClipboard(true, false); return true;
    case Code("LF"): PasteClipboard(false, true); return true;
    case Code("98"): OverwriteWithClipboard(); return true;
    // The numbers do not follow the order of the codes: 73 passes 2 and 74 passes 1, while in the
    // move rows 77 passes 1 and 78 passes 2. Check each pair before regrouping these rows.
    case Code("73"): CopyBlockHere(2); return true;
    case Code("74"): CopyBlockHere(1); return true;
    case Code("75"): CopyBlockHere(3); return true;
    case Code("95"): CopyBlockHere(0); return true;
    case Code("76"): OverlayBlockHere(); return true;
    case Code("77"): MoveBlockHere(1); return true;
    case Code("78"): MoveBlockHere(2); return true;
    case Code("79"): MoveBlockHere(3); return true;
    case Code("96"): MoveBlockHere(0); return true;
    case Code("90"): MoveBlockHere(4); return true;
    case Code("69"): KillBlock(0, 3); return true;
    case Code("97"): KillBlock(0, 0); return true;
    case Code("93"): KillBlock(0, 1); return true;
    case Code("92"): KillBlock(0, 2); return true;
    case Code("91"): KillBlock(2, 2); return true;
    case Code("94"): KillBlock(3, 2); return true;
    case Code("LJ"): {
      // Sum-Of-Tables keeps one undo record per added file.
      dialogs::InstallTableFilesDialog();
      int line = CommandLine();
      int column = CommandColumn();
      editing::SumOfTables(doc, line, column);
      RedrawTextPanes(5);
      SetCaretPosition(column, line);
      return true;
    }

    // --- typing texts -------------------------------------------------------------------------
    case Code("B5"): {
      // The deleted characters typed back, as they were taken.
      const std::string text = doc.m_deletedText.text;
      TypeChosenText(text);
      return true;
    }
    case Code("C8"): InsertTime(); return true;
    case Code("CA"): InsertDate(); return true;

    // --- print-control codes ---------------------------------------------------------------------
    case Code("B6"): dropTemporary = SelectControlCode() != 0; return true;
    case Code("JA"):
    case Code("JB"):
    case Code("JC"):
    case Code("JD"):
    case Code("JE"):
    case Code("JF"):
    case Code("JG"):
    case Code("JH"):
    case Code("JI"):
    case Code("JJ"):
    case Code("JK"):
    case Code("JL"):
    case Code("JM"):
    // The codes from JA to JN share one dialog function, which tells them apart by the code it is
    // given. Its result decides over the temporary block as in row B6.
    case Code("JN"): dropTemporary = ControlCodeDialog(code) != 0; return true;
    case Code("JQ"):
    // The operation ignores the position it is offered, so the caret returns to the line and
    // column it started from.
    case Code("JR"): RunEdit([&](int&, int&) { doc.InsertFontSizeCodes(code == Code("JQ") ? 1 : -1); }); return true;
    case Code("JS"): {
      std::string text;
      // The text is used only when the call returns true; otherwise a message box takes the place
      // of the information dialog.
      if (doc.DescribeAttributes(CommandLine(), CommandColumn(), text))
        dialogs::ShowPrintCodeInfo(TheHandlerTexts().printInfoTitle, text, this);
      else platform::AfxMessageBox(TheHandlerTexts().noPrintInfo, platform::MB_OK | platform::MB_ICONSTOP);
      return true;
    }
    case Code("JY"): doc.CopyTextAttributes(CommandLine(), CommandColumn()); return true;

    // --- text-window font and colours --------------------------------------------------------------
    case Code("BC"): StepTextFont(0); return true;
    case Code("BD"): StepTextFont(1); return true;
    case Code("BE"): StepTextFont(-1); return true;
    case Code("ED"): ChooseTextFont(); return true;
    case Code("D9"): pageview::PrintFromTextView(*doc_, this, CaretLine(), false); return true;
    case Code("DA"): pageview::PreviewFromTextView(*doc_, this, CaretLine()); return true;
    case Code("C2"): ChangeColorScheme(0); return true;
    case Code("C3"): ChangeColorScheme(1); return true;
    case Code("C4"): ChangeColorScheme(-1); return true;

    // --- the jump history ------------------------------------------------------------------------------
    case Code("IE"):
    case Code("IF"):
    case Code("IG"):
    case Code("IH"): {
      TextShell* shell = TheTextShell();
      // The history moves among the documents in the shell's list, so without a shell there is
      // nothing to move through.
      if (!shell) return true;
      const document::DocumentList& list = shell->Documents();
      if (code == Code("IE")) document::JumpHistoryPrev(list);
      if (code == Code("IF")) document::JumpHistoryNext(list);
      if (code == Code("IG")) document::JumpHistoryHome(list);
      if (code == Code("IH")) document::JumpHistoryEnd(list);
      return true;
    }
    // --- lines and tables ---------------------------------------------------------------------------------
    case Code("51"): {
      int number = 0;
      // The table column number leaves the operation through the captured variable. It is shown
      // only after RunEdit has closed the record, redrawn the panes and set the caret. Rows 15 and
      // 16 work the same way.
      RunEdit([&](int& line, int& column) { number = editing::NewLineAtCaret(doc, line, column); });
      ShowTableColumn(number);
      return true;
    }
    case Code("55"):
      RunEdit([&](int& line, int& column) {
        // Del on a temporary block deletes the block.
        if (doc.m_blockType == document::kTemporaryBlock) editing::DeleteCharBlock(doc, line, column, 0, 1);
        else editing::DeleteAtCaret(doc, line, column);
      });
      return true;
    case Code("56"):
      RunEdit([&](int& line, int& column) { editing::DeleteBackward(doc, line, column, doc.m_showCodes); });
      return true;
    case Code("57"):
    case Code("58"):
      // Only the line can move here; the column goes unchanged into the end of the undo record and
      // into the new caret position.
      RunEdit([&](int& line, int&) {
        editing::KillLine(doc, line, code == Code("57") ? editing::kKillLine : editing::kDeleteEmptyLine, 0);
      });
      return true;
    case Code("59"):
      if (doc.m_blockType == document::kTemporaryBlock) {
        // Works on the block and not on the caret, so the last argument leaves the caret where it
        // is.
        RunEdit([&](int&, int&) { editing::DeleteRulesInBlock(doc); }, false);
        return true;
      }
      RunEdit([&](int& line, int&) { editing::KillLine(doc, line, editing::kDeleteRuleLine, 0); });
      return true;
    case Code("60"):
    case Code("61"):
    case Code("62"): {
      const int mode = code == Code("60")   ? editing::kDeleteRight
                       : code == Code("61") ? editing::kDeleteLeft
                                            : editing::kEraseLineLeft;
      RunEdit([&](int& line, int& column) { editing::DeleteLinePart(doc, line, column, mode, 0); });
      return true;
    }
    case Code("41"):
      if (doc.m_blockType == document::kTemporaryBlock) {
        // The last command code remains 41, so the next 41 counts 1, however many runs on a block
        // came before it.
        m_repeatCount = 0;
        RunEdit([&](int&, int&) { editing::RuleRowsInBlock(doc); }, false);
        return true;
      }
      RunEdit([&](int& line, int& column) { editing::DealHorizontalLine(doc, line, column, variant); });
      return true;
    case Code("42"):
    case Code("43"):
      // One call serves both directions, with the flag true for 43 and false for 42. The caret is
      // not moved afterwards, though line and column still go into the undo record.
      RunEdit([&](int& line, int& column) { editing::ResizeTableColumn(doc, line, column, code == Code("43"), 1); },
              false);
      return true;
    case Code("44"): InsertLineAtCaret(); return true;
    case Code("45"): {
      InstallTableCreateDialog();
      editing::InstallClipboardExchange();
      int line = CommandLine();
      int column = CommandColumn();
      // Written out instead of using RunEdit because the redraw and the caret step depend on the
      // result. The record is closed in either case, so a table that was not made never leaves it
      // open.
      doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
      const int made = editing::MakeTable(doc, line);
      doc.EndUndoRecord(line, column);
      if (made) {
        RedrawTextPanes(5);
        SetCaretPosition(column, line);
      }
      return true;
    }
    case Code("46"):
      // With a temporary block no line is drawn. The row returns before RunEdit, so no empty undo
      // record is left behind.
      if (doc.m_blockType == document::kTemporaryBlock) {
        m_repeatCount = 0;
        return true;
      }
      RunEdit([&](int& line, int& column) { editing::DealVerticalLine(doc, line, column, variant); });
      return true;
    case Code("47"):
    case Code("A8"):
      // Both codes make the same call, but repeats are counted per code: going from 47 to A8
      // starts the count at 0 again.
      RunEdit([&](int& line, int& column) { editing::AlignData(doc, line, column, variant); });
      return true;

    // --- table columns and copying from the line above -----------------------------------
    case Code("15"):
    case Code("16"): {
      int number = 0;
      RunEdit([&](int& line, int& column) {
        number = code == Code("15") ? editing::JumpColumnRight(doc, line, column, doc.m_showCodes != 0)
                                    : editing::JumpColumnLeft(doc, line, column, doc.m_showCodes != 0);
      });
      ShowTableColumn(number);
      return true;
    }
    case Code("63"):
    case Code("64"):
      RunEdit([&](int& line, int& column) {
        editing::CopyFromLineAbove(doc, line, column, code == Code("63") ? editing::kCopyChar : editing::kCopyHalfLine,
                                   doc.m_showCodes != 0);
      });
      return true;

    // --- ruled-line tools ---------------------------------------------------------------------
    case Code("A9"):
      RunEdit([&](int& line, int& column) { editing::ToggleShortHorizontalLine(doc, line, column, variant); });
      return true;
    case Code("AA"):
      RunEdit([&](int& line, int& column) { editing::ToggleShortVerticalLine(doc, line, column, variant); });
      return true;
    case Code("AB"): {
      // Both checks come before RunEdit, so a refusal adds no undo record. The first wants a
      // rectangular block of at least one line, the second wants it visible in the window.
      if (doc.m_blockType != document::kRectBlock || doc.m_blockLineCount < 1) {
        ShowMessage(platform::G("当前文档中没有定义矩形块,所以不能产生表格线"));
        return true;
      }
      if (!IsBlockVisible()) {
        ShowMessage(platform::G("视窗中看不见所定义的块,所以不能删除"));
        return true;
      }
      int result = 0;
      RunEdit([&](int& line, int& column) { result = editing::DrawLinesByBlock(doc, line, column, 0, false, false); });
      // ToggleShowCodes flips the state, so it may be called only while the codes are hidden;
      // otherwise drawing a second diagonal would hide them. Row B2's kind of result is treated
      // the same way below.
      if (result == editing::kDrewDiagonal && !doc.m_showCodes) ToggleShowCodes();
      return true;
    }

    // --- character conversions ------------------------------------------------------------
    case Code("AC"):
    case Code("AD"):
    case Code("AE"):
    case Code("AF"):
    case Code("B0"):
    case Code("B1"):
    case Code("B2"):
    case Code("B3"):
    case Code("LA"):
    case Code("LB"):
    case Code("LD"): {
      const int mode = ConversionModeOf(code);
      int result = 0;
      RunEdit([&](int& line, int& column) { result = editing::ConvertCharacters(doc, line, column, mode); });
      if (result == editing::kConvertedToCode && !doc.m_showCodes) ToggleShowCodes();
      return true;
    }

    // --- table formulas and data tools -------------------------------------------------------------------
    case Code("A4"):  // Caculate: the column's texts inside a cell, else the formula left of the cursor
      RunEdit([&](int& line, int& column) {
        // The search gets a copy of the column, so it can change start without moving the caret
        // position the two branches use. A result above 1 counts as being inside a cell; 0 and 1
        // lead to the expression.
        int start = column, length = 0;
        if (editing::FindTableCell(doc, line, start, length, false) > 1) editing::PickColumnText(doc, line, column);
        else editing::EvaluateExpressionAtCaret(doc, line, column);
      });
      return true;
    case Code("A5"): RunEdit([&](int& line, int& column) { editing::SumColumn(doc, line, column); }); return true;
    case Code("A6"): RunEdit([&](int& line, int&) { editing::CalculateAllFormulas(doc, line); }); return true;
    case Code("B4"): RunEdit([&](int& line, int&) { editing::RestoreKilledLine(doc, line); }); return true;
    case Code("BF"): RunEdit([&](int& line, int& column) { editing::MakeTotals(doc, line, column); }); return true;
    case Code("B8"):
    case Code("B9"):
    case Code("BA"):
    case Code("BB"):
    case Code("C0"): {
      // The cursor (and the block) only: no undo record in this document.
      int line = CommandLine();
      int column = CommandColumn();
      int number = 0;
      // The one branch here that sets number, with 0 passed for B8 and 1 for B9. After the others
      // ShowTableColumn gets 0.
      if (code == Code("B8") || code == Code("B9"))
        number = editing::NextSameOrDifferentRow(doc, line, column, code == Code("B9") ? 1 : 0);
      else if (code == Code("BA")) editing::ExtractSameData(doc, line, column);
      else if (code == Code("BB")) editing::GoToLabel(doc, line, column);
      else editing::SumByCategory(doc, line, column);
      RedrawTextPanes(5);
      SetCaretPosition(column, line);
      ShowTableColumn(number);
      return true;
    }
    case Code("GF"): dialogs::RunAutoCalcDialog(doc, this); return true;
    case Code("LC"):
      dialogs::RunSystemSettingsDialog(this, TheTextShell() ? TheTextShell()->ProgramFolder() : std::string());
      return true;
    case Code("LH"): dialogs::BorderDesignDialog(this).exec(); return true;
    case Code("D6"):
      MakeManuscriptPaper(doc, this, TheTextShell() ? TheTextShell()->TempFolder() : std::string());
      return true;

    // --- whole-document table tools ----------------------------------------------------------------------
    case Code("A7"):  // Sort: the cursor goes to where the search ended
      RunEdit([&](int& line, int& column) { editing::SortRows(doc, line, column); }, false);
      return true;
    case Code("D7"): RunEdit([&](int& line, int& column) { editing::CorrectTables(doc, line, column); }); return true;
    case Code("LI"): ListKeyCommands(doc); return true;

    // --- block types ---------------------------------------------------------------------------------------
    case Code("32"):
      // m_keepTemporaryBlock still holds the previous command's answer, because it is rewritten
      // only after the row. A block just extended from the keyboard thus survives a change of
      // type, and a run of 32 hands the flag on from one to the next.
      keepExtension = m_keepTemporaryBlock != 0;
      editing::CycleBlockType(doc);
      RedrawTextPanes(5);
      return true;

    // --- paragraphs and words ------------------------------------------------------------------------------
    case Code("50"): RunEdit([&](int& line, int& column) { editing::ReformParagraph(doc, line, column); }); return true;
    case Code("68"):
      // The same reform as row 50, but this call comes first, before RunEdit reads the caret
      // position and opens the undo record.
      OnShiftReleased();
      RunEdit([&](int& line, int& column) { editing::ReformParagraph(doc, line, column); });
      return true;
    case Code("A0"): RunEdit([&](int& line, int& column) { editing::ReformAll(doc, line, column); }); return true;
    case Code("CE"): CaretToWord(true); return true;
    case Code("D0"): CaretToWord(false); return true;
    case Code("D3"): BlockWord(); return true;

    // --- search, file information, symbols and links (text_view_symbols.cpp) -----------------------------
    case Code("D4"): SearchReplace(); return true;
    case Code("D5"): ContinueSearch(); return true;
    case Code("C5"): ShowFileInfo(); return true;
    case Code("C7"): ReadText(); return true;
    case Code("H1"): InsertSymbol(); return true;
    case Code("I5"): InsertRecentSymbol(0); return true;
    case Code("IB"): MakeTextLink(); return true;
    case Code("IC"): DeleteTextLinkAtCaret(); return true;
    case Code("IA"): InsertJumpTargetAtCaret(); return true;
    case Code("ID"): DeleteJumpTargetAtCaret(); return true;

    // Every listed row returns by itself, so only codes without a row get past the switch.
    default: break;
  }
  // --- the caret and the blocks the keyboard defines (text_view_keys.cpp) ---
  if (IsBlockExtendingCommand(code)) {
    // The order is essential: the anchor has to be fixed at the old caret position before the
    // movement, and the block is stretched to the new one after it. If the movement returns false,
    // keepExtension stays false and ExecuteCommand may drop the block again.
    AnchorBlock();
    if (!RunBlockExtendingMovement(code)) return false;
    ExtendBlockToCaret();
    keepExtension = true;
    return true;
  }
  // The last chance for the code: a false from here is what ExecuteCommand takes as unknown to
  // this window.
  return RunCaretCommand(code, variant);
}

}  // namespace app
