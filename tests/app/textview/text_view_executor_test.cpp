// The text window's command executor and handlers, in the offscreen
// application with the shipped profile: the per-command state, the switches,
// tab stops, line jumps, undo records, the temporary block, the fallback to
// the main window, the status panes and the window's own events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include "app/app_test_support.h"
#include "dialogs/text/print_code_info_dialog.h"
#include "app/profile/macro_runner.h"
#include "app/shell/child_frame.h"
#include "app/shell/tip_window.h"
#include "app/textview/splitters.h"
#include "app/textview/text_view.h"
#include "app/textview/text_view_executor.h"
#include "app/textview/text_view_handlers.h"
#include "dialogs/program/text_window_font_dialog.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "editing/block_model.h"
#include "editing/sort_rows.h"
#include "platform/printer.h"
#include "support/test_support.h"
#include "textcore/codes.h"

namespace apptest {
namespace {

using app::cmd::Code;
using platform::G;

class TextViewExecutor : public AppFixture {
 protected:
  // Opens a GBK text file of the lines (UTF-8 here) in a text window of
  // 640 x 400.
  app::CEFADView& Open(const std::vector<std::string>& lines, const char* name = "doc.txt") {
    std::string bytes;
    for (const std::string& l : lines) bytes += G(l) + "\r\n";
    WriteFile(work_ / name, bytes);
    if (!app_) {
      EXPECT_TRUE(Start());
    }
    doc_ = app_->OpenDocumentFile(platform::Utf8ToGbk((work_ / name).string()));
    EXPECT_NE(doc_, nullptr);
    frame_ = app_->MainFrame()->WindowOf(doc_);
    EXPECT_NE(frame_, nullptr);
    app_->MainFrame()->resize(900, 700);
    app_->MainFrame()->show();
    frame_->showNormal();
    frame_->resize(640, 400);
    frame_->StaticSplitter()->SetViewMode(3);  // text windows only
    QApplication::processEvents();
    view_ = frame_->FirstTextView();
    EXPECT_NE(view_, nullptr);
    view_->m_freshKey = 1;
    view_->RedrawTextPanes(1);
    return *view_;
  }
  void Run(const char* code) { view_->ExecuteCommand(app::MakeCommandCode(code[0], code[1])); }
  void Run(app::CommandCode code) { view_->ExecuteCommand(code); }

  document::CEFADDoc* doc_ = nullptr;
  app::CChildFrame* frame_ = nullptr;
  app::CEFADView* view_ = nullptr;
};

std::vector<std::string> NumberedLines(int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) lines.push_back("第" + std::to_string(i + 1) + "行 路基土石方");
  return lines;
}

TEST_F(TextViewExecutor, SwitchesFlipTheDocumentsModes) {
  Open({"abc"});
  const int insert = doc_->m_insertMode, lock = doc_->m_lineLock, widen = doc_->m_autoWiden;
  Run("52");
  Run("53");
  Run("GE");
  EXPECT_EQ(doc_->m_insertMode, !insert);
  EXPECT_EQ(doc_->m_lineLock, !lock);
  EXPECT_EQ(doc_->m_autoWiden, !widen);
  Run("52");
  EXPECT_EQ(doc_->m_insertMode, insert);
}

TEST_F(TextViewExecutor, TypesetSwitchAsksForItsParameters) {
  Open({"abc"});
  int asked = 0;
  efadtest::ScopedValue chooser(app::TheTypesetChooser(), app::TypesetChooser([&](app::TypesetChoice& c, QWidget*) {
                                  ++asked;
                                  c.mode = 2;
                                  c.leftMargin = 6;
                                  c.rightMargin = 31;
                                  c.autoMargins = false;
                                  return true;
                                }));
  Run("54");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(doc_->m_typesetMode, 2);
  EXPECT_EQ(doc_->m_leftMargin, 5);
  EXPECT_EQ(doc_->m_rightMargin, 32);
  EXPECT_EQ(doc_->m_typesetAutoBounds, 0);
  Run("54");  // on: switches off without asking
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(doc_->m_typesetMode, 0);
}

TEST_F(TextViewExecutor, TabStopAtTheCaretColumn) {
  Open({"abcdefghijklmnopqrstuvwxyz"});
  view_->SetCaretPosition(12, 0);
  Run("65");
  EXPECT_EQ(doc_->m_tabStops[1], 20) << "stop 10 removed";
  view_->SetCaretPosition(15, 0);
  Run("65");
  EXPECT_EQ(doc_->m_tabStops[1], 15);
}

TEST_F(TextViewExecutor, GoToLineAsksForANumberAndKeepsItInTheText) {
  Open(NumberedLines(50));
  prompter_.AnswerInput(std::string("5"));
  Run("GD");
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked().back().text, G("请输入欲跳到行号(1-50):"));
  EXPECT_EQ(view_->CommandLine(), 4);
  prompter_.AnswerInput(std::string("999"));
  Run("GD");
  EXPECT_EQ(view_->CommandLine(), 49);
  prompter_.AnswerInput(std::nullopt);
  Run("GD");
  EXPECT_EQ(view_->CommandLine(), 49);
  EXPECT_EQ(view_->StatusPaneText(193), G("50行"));
}

TEST_F(TextViewExecutor, LineEndSwitchIsOneUndoRecord) {
  Open({"one", "two"});
  const int before = doc_->m_lines.LineEnd(0);
  Run("B7");
  EXPECT_NE(doc_->m_lines.LineEnd(0), before);
  EXPECT_TRUE(doc_->IsModified());
  Run("66");
  EXPECT_EQ(doc_->m_lines.LineEnd(0), before);
  Run("67");
  EXPECT_NE(doc_->m_lines.LineEnd(0), before);
}

TEST_F(TextViewExecutor, TableToolsRunInOneUndoRecord) {
  Open({"┌──┬─", "─┐", "│ab│cd│", "└──┴──┘"});
  Run("D7");  // Correct-BG
  ASSERT_EQ(doc_->m_lines.GetSize(), 3);
  EXPECT_EQ(platform::GbkToUtf8(doc_->m_lines.Text(1)), "│ab  │cd  │");
  Run("66");
  EXPECT_EQ(doc_->m_lines.GetSize(), 4);

  Open({"c", "a", "b"}, "sort.txt");
  doc_->m_blockType = document::kRectBlock;
  doc_->m_blockFirstLine = 0;
  doc_->m_blockLineCount = 3;
  doc_->m_blockStartColumn = 0;
  doc_->m_blockEndColumn = 0;
  editing::TheSortOptionsDialog() = [](document::CEFADDoc&, editing::SortOptions&) { return true; };
  Run("A7");  // Sort
  editing::TheSortOptionsDialog() = nullptr;
  EXPECT_EQ(platform::GbkToUtf8(doc_->m_lines.Text(0)) + platform::GbkToUtf8(doc_->m_lines.Text(2)), "ac");
  Run("66");
  EXPECT_EQ(platform::GbkToUtf8(doc_->m_lines.Text(0)), "c");
}

// Text beside a table: under the line lock the result of Caculate takes the
// place of the blanks before the table's rule, which stays in its column.
TEST_F(TextViewExecutor, CaculateBesideATableLeavesItsRuleUnderTheLineLock) {
  Open({"        ┌──┐", "12*3    │ab│", "        └──┘"});
  doc_->m_lineLock = 1;
  view_->SetCaretPosition(4, 1);
  Run("A4");  // Caculate
  EXPECT_EQ(platform::GbkToUtf8(doc_->m_lines.Text(1)), "12*3=36 │ab│");
  EXPECT_EQ(view_->CommandColumn(), 7);
  Run("66");
  EXPECT_EQ(platform::GbkToUtf8(doc_->m_lines.Text(1)), "12*3    │ab│");
}

TEST_F(TextViewExecutor, FormulasSumsAndTotalsRunInOneUndoRecord) {
  Open({"12*3,2", "┌─┬───┐", "│甲│12    │", "│乙│7     │", "│丙│      │", "└─┴───┘"});
  view_->SetCaretPosition(6, 0);
  Run("A4");  // Caculate
  EXPECT_EQ(platform::GbkToUtf8(doc_->m_lines.Text(0)), "12*3,2=36.00");
  EXPECT_EQ(view_->CommandColumn(), 12);
  Run("66");
  EXPECT_EQ(platform::GbkToUtf8(doc_->m_lines.Text(0)), "12*3,2");

  // Sum of the block's rows into the empty cell, then the total row.
  doc_->m_blockType = document::kLineBlock;
  doc_->m_blockFirstLine = 2;
  doc_->m_blockLineCount = 2;
  view_->SetCaretPosition(6, 4);
  Run("A5");  // Sum
  EXPECT_EQ(platform::GbkToUtf8(doc_->m_lines.Text(4)), "│丙│ 19.00│");
  doc_->m_blockType = document::kNoBlock;
  view_->SetCaretPosition(2, 5);
  Run("BF");  // Make-Total on the bottom rule
  EXPECT_EQ(platform::GbkToUtf8(doc_->m_lines.Text(6)), "│合│ 38.00│");
  Run("66");
  Run("66");
  EXPECT_EQ(platform::GbkToUtf8(doc_->m_lines.Text(4)), "│丙│      │");
  EXPECT_EQ(doc_->m_lines.GetSize(), 6);

  // Next-SL and Resu-line.
  view_->SetCaretPosition(2, 2);
  Run("57");  // Kill-line
  Run("B4");  // Resu-line
  Run("B4");
  EXPECT_EQ(platform::GbkToUtf8(doc_->m_lines.Text(3)), "│甲│12    │");
  view_->SetCaretPosition(2, 2);
  Run("B8");  // Next-SL: the copy below
  EXPECT_EQ(view_->CommandLine(), 3);
}

TEST_F(TextViewExecutor, AutoDeciSetsTheDocumentsCalculation) {
  Open({"abc"});
  QTimer::singleShot(0, [] {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(modal, nullptr);
    modal->findChild<QCheckBox*>(QStringLiteral("1219"))->setChecked(false);
    modal->accept();
  });
  Run("GF");
  EXPECT_EQ(doc_->AutoDecimals(), -1);
}

TEST_F(TextViewExecutor, KeyCommandListOpensItsDocument) {
  efadtest::ScopedEnv tmp("TMPDIR", temp_.c_str());
  Open({"text"});
  const int before = app_->Documents().GetCount();
  Run("LI");
  EXPECT_EQ(app_->Documents().GetCount(), before + 1);
  EXPECT_TRUE(std::filesystem::exists(temp_ / "EFADHELP.TMP"));
}

TEST_F(TextViewExecutor, RepeatCountCountsTheSameCodeOnly) {
  Open({"abc"});
  Run("GE");
  Run("GE");
  Run("GE");
  EXPECT_EQ(view_->m_repeatCount, 2);
  Run("53");
  EXPECT_EQ(view_->m_repeatCount, 0);
  EXPECT_EQ(view_->m_lastCommandCode, Code("53"));
}

TEST_F(TextViewExecutor, TemporaryBlockLivesOnlyThroughKeepingCommands) {
  Open({"abc", "def"});
  Run("CB");  // Select-All makes a temporary block and keeps it
  EXPECT_EQ(doc_->m_blockType, document::kTemporaryBlock);
  EXPECT_EQ(doc_->m_blockLineCount, 3);
  Run("52");  // Ins-tog keeps it
  EXPECT_EQ(doc_->m_blockType, document::kTemporaryBlock);
  Run("57");  // Kill-line is guarded: nothing happens, and the block goes
  EXPECT_EQ(doc_->m_lines.GetSize(), 2);
  EXPECT_EQ(doc_->m_blockType, document::kNoBlock);
  Run("CB");
  Run("LK");  // a page-window command does nothing and drops it
  EXPECT_EQ(doc_->m_blockType, document::kNoBlock);
}

// Every command of the text window is built: none answers "本版本尚不能执行命令"
// (the refusal's text is checked with the window's rules).
TEST(TextViewCommands, NoneIsRefusedAsNotYetAvailable) {
  EXPECT_TRUE(app::UnavailableCommands().empty());
  EXPECT_FALSE(app::IsUnavailableCommand(app::MakeCommandCode('C', '2')));
  EXPECT_FALSE(app::IsUnavailableCommand(app::MakeCommandCode('J', 'C')));
}

TEST_F(TextViewExecutor, UnknownCodesGoToTheMainWindow) {
  Open({"abc"});
  QToolBar* bar = app_->MainFrame()->Bar(app::kToolBarId);
  const bool shown = !bar->isHidden();
  Run("F0");  // the tool bar switch is the main window's
  EXPECT_EQ(!bar->isHidden(), !shown);
  Run(static_cast<app::CommandCode>(0x5A5A));  // no row anywhere: refused, nothing else
}

TEST_F(TextViewExecutor, DeletionRunsStartAnewAfterOtherCommands) {
  Open({"abc"});
  doc_->m_deletedText.flags = 0x81;
  Run("52");
  EXPECT_EQ(doc_->m_deletedText.flags, 0);
}

TEST_F(TextViewExecutor, PagingStepsByPagesAndFasterWhileRepeating) {
  Open(NumberedLines(3000));
  const int rows = view_->m_screen.visibleRows;
  ASSERT_GT(rows, 4);
  const int page = rows - 2;
  view_->m_freshKey = 1;
  Run("06");
  EXPECT_EQ(doc_->m_paneTopLine[0], page);
  // Held down: (2999 / page) / 32 pages at a time, 2 to 4.
  const int pages = app::RepeatedPageCount(2999, page);
  EXPECT_GE(pages, 3);
  view_->m_freshKey = 0;
  Run("06");
  EXPECT_EQ(doc_->m_paneTopLine[0], page + pages * page);
  view_->m_freshKey = 1;
  Run("05");
  EXPECT_EQ(doc_->m_paneTopLine[0], pages * page);
  view_->SetScrollPositions(-1, 0, true);
  view_->m_screen.caretRow = 5;
  Run("05");  // at the top: the caret goes to the first row
  EXPECT_EQ(doc_->m_paneTopLine[0], 0);
  EXPECT_EQ(view_->m_screen.caretRow, 0);
}

TEST_F(TextViewExecutor, FontAndColourSteps) {
  // The program-wide font codes go back for the tests after this one.
  const efadtest::ScopedValue keep(document::theAppSettingsExtra, document::theAppSettingsExtra);
  Open({"abc"});
  frame_->m_fontCode = 3 * 256 + 48;
  Run("BD");
  EXPECT_EQ(frame_->m_fontCode, 3 * 256 + 12);
  EXPECT_EQ(document::theAppSettingsExtra.textFontValue1, 3 * 256 + 12);
  // The pane draws with the new size at once.
  EXPECT_EQ(view_->m_screen.fontCode, 3 * 256 + 12);
  Run("BC");  // back to the size before
  EXPECT_EQ(view_->m_screen.fontCode, document::theAppSettingsExtra.textFontValue1);
  frame_->m_colorScheme = 9;
  Run("C3");
  EXPECT_EQ(frame_->m_colorScheme, 15);
  EXPECT_EQ(view_->m_screen.ColorScheme(), 15);
  Run("C3");
  EXPECT_EQ(frame_->m_colorScheme, 1);
  Run("C4");
  EXPECT_EQ(frame_->m_colorScheme, 15);
}

// Text-View-Font: the dialog's choice becomes the frame's and the program's
// font, the one before becomes the previous; a split window splits instead.
TEST_F(TextViewExecutor, TextViewFontDialogSetsTheCellFont) {
  // The program-wide font codes go back for the tests after this one.
  const efadtest::ScopedValue keep(document::theAppSettingsExtra, document::theAppSettingsExtra);
  Open({"abc"});
  frame_->m_fontCode = 3 * 256 + 16;
  QTimer::singleShot(0, [] {
    auto* dialog = dynamic_cast<dialogs::TextWindowFontDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dynamic_cast<QLineEdit*>(dialog->Control(1044))->text(), QStringLiteral("16"));
    dynamic_cast<QRadioButton*>(dialog->Control(1045))->click();
    dynamic_cast<QLineEdit*>(dialog->Control(1046))->setText(QStringLiteral("30"));
    dialog->OnOK();
  });
  Run("ED");
  EXPECT_EQ(frame_->m_fontCode, 4 * 256 + 30);
  EXPECT_EQ(document::theAppSettingsExtra.textFontValue1, 4 * 256 + 30);
  EXPECT_EQ(document::theAppSettingsExtra.textFontValue2, 3 * 256 + 16);
  EXPECT_EQ(view_->m_screen.fontCode, 4 * 256 + 30);
  // Cancel changes nothing.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  Run("ED");
  EXPECT_EQ(frame_->m_fontCode, 4 * 256 + 30);
}

// Print direct from the menu prints the document from the caret's page on
// the usual printer without the print dialog.
TEST_F(TextViewExecutor, PrintDirectFromTheMenuPrintsTheDocument) {
  platform::ScriptedPrinterAccess printers;
  platform::ScriptedPrinterAccess::Printer office;
  office.device = "Office";
  office.dpi = 60;
  printers.Add(office);
  platform::ScopedPrinterAccess scoped(printers);
  Open({"first page", "^^", "second page"});
  EXPECT_TRUE(frame_->OnCommand(57608));
  ASSERT_EQ(printers.jobs.size(), 1u);
  EXPECT_GE(printers.jobs[0]->pages.size(), 1u);
}

TEST_F(TextViewExecutor, WheelScrollsALinePerHalfNotch) {
  Open(NumberedLines(100));
  view_->SetScrollPositions(-1, 50, true);
  QWheelEvent down(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(view_, &down);
  EXPECT_EQ(doc_->m_paneTopLine[0], 54);
  QWheelEvent up(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(view_, &up);
  EXPECT_EQ(doc_->m_paneTopLine[0], 52);
}

TEST_F(TextViewExecutor, LeftStripTipsAndEnabling) {
  Open({"abc"});
  app::NeedTipTextEvent tip(QPoint(0, view_->m_screen.topOffset + 1));
  QApplication::sendEvent(view_, &tip);
  if (view_->m_screen.leftOffset > 0) {
    EXPECT_EQ(tip.text, G("深蓝色背景"));
  }
  app::NeedTipTextEvent inText(QPoint(view_->m_screen.leftOffset + 20, 40));
  QApplication::sendEvent(view_, &inText);
  EXPECT_EQ(inText.text, "");
  EXPECT_EQ(view_->IsCommandEnabled(57632), 0);  // delete needs a block
  Run("CB");
  EXPECT_EQ(view_->IsCommandEnabled(32885), 1);  // size steps need a temporary block
  EXPECT_EQ(view_->IsCommandEnabled(194), 0);
}

TEST_F(TextViewExecutor, LineCommandsEachMakeOneUndoRecord) {
  Open({"abcdef", "第二行", "third"});
  view_->SetCaretPosition(3, 0);
  Run("51");  // Enter splits the line at the caret
  ASSERT_EQ(doc_->m_lines.GetSize(), 4);
  EXPECT_EQ(doc_->m_lines.Text(0), "abc");
  EXPECT_EQ(doc_->m_lines.Text(1), "def");
  EXPECT_EQ(view_->CommandLine(), 1);
  Run("55");  // Del at the start of "def"
  EXPECT_EQ(doc_->m_lines.Text(1), "ef");
  EXPECT_EQ(doc_->m_deletedText.flags & 0x01, 0x01);
  Run("57");  // Kill-line
  EXPECT_EQ(doc_->m_lines.Text(1), G("第二行"));
  // Three commands, three records: undo takes them back one by one.
  Run("66");
  EXPECT_EQ(doc_->m_lines.Text(1), "ef");
  Run("66");
  EXPECT_EQ(doc_->m_lines.Text(1), "def");
  Run("66");
  EXPECT_EQ(doc_->m_lines.Text(0), "abcdef");
  EXPECT_EQ(doc_->m_lines.GetSize(), 3);
  EXPECT_FALSE(doc_->IsModified());
  Run("67");
  EXPECT_EQ(doc_->m_lines.Text(0), "abc");
}

TEST_F(TextViewExecutor, DeleteBackAndDeleteRightWorkAtTheCaret) {
  Open({"中文abc"});
  view_->SetCaretPosition(4, 0);  // after the two Chinese characters
  Run("56");
  EXPECT_EQ(doc_->m_lines.Text(0), G("中abc"));
  EXPECT_EQ(view_->CommandColumn(), 2);
  Run("60");  // Del-Rt
  EXPECT_EQ(doc_->m_lines.Text(0), G("中"));
}

TEST_F(TextViewExecutor, DealVerticalLineCyclesWithTheRepeatCount) {
  Open({"abc"});
  Run("46");
  Run("46");
  EXPECT_EQ(view_->m_repeatCount, 1);
  Run("CB");  // with a temporary block Deal-| only restarts the count
  Run("46");
  doc_->m_blockType = document::kTemporaryBlock;
  Run("46");
  EXPECT_EQ(view_->m_repeatCount, 0);
  EXPECT_EQ(doc_->m_lines.Text(0), "abc");
}

TEST_F(TextViewExecutor, WordsMoveTheCaretAndBlockWordKeepsItsBlock) {
  Open({"alpha beta gamma"});
  view_->SetCaretPosition(0, 0);
  Run("CE");  // Next-Word
  EXPECT_EQ(view_->CommandColumn(), 6);
  Run("D0");  // Pre-Word
  EXPECT_EQ(view_->CommandColumn(), 0);
  view_->SetCaretPosition(7, 0);
  Run("D3");  // Blk-Word: "beta" (with what follows it) as a temporary block
  EXPECT_EQ(doc_->m_blockType, document::kTemporaryBlock);
  EXPECT_EQ(doc_->m_blockFirstLine, 0);
  EXPECT_EQ(doc_->m_blockLineCount, 1);
  EXPECT_EQ(doc_->m_blockStartColumn, 6);
  EXPECT_GT(doc_->m_blockEndColumn, 6);
  EXPECT_EQ(view_->CommandColumn(), 6);
  Run("52");  // a keeping command leaves it
  EXPECT_EQ(doc_->m_blockType, document::kTemporaryBlock);
}

TEST_F(TextViewExecutor, BlockDefinitionByWordsAndToTheFileTop) {
  Open({"first line", "alpha beta gamma"});
  view_->SetCaretPosition(0, 1);
  Run("D1");  // Blk-Def-Next: a temporary block over "alpha "
  EXPECT_EQ(doc_->m_blockType, document::kTemporaryBlock);
  EXPECT_EQ(doc_->m_blockFirstLine, 1);
  EXPECT_EQ(doc_->m_blockStartColumn, 0);
  EXPECT_EQ(doc_->m_blockEndColumn, 6);
  Run("D1");  // extends on to "beta "
  EXPECT_EQ(doc_->m_blockEndColumn, 11);
  Run("D2");  // Blk-Def-Pre: back to the previous word start
  EXPECT_EQ(doc_->m_blockEndColumn, 6);
  EXPECT_EQ(view_->CommandColumn(), 6);

  view_->SetCaretPosition(3, 1);
  Run("52");
  doc_->m_blockType = document::kNoBlock;
  Run("CD");  // Blk-Def-Top: from the caret to the start of the first line
  EXPECT_EQ(doc_->m_blockType, document::kTemporaryBlock);
  EXPECT_EQ(doc_->m_blockFirstLine, 0);
  EXPECT_EQ(doc_->m_blockLineCount, 2);
  EXPECT_EQ(doc_->m_blockStartColumn, 0);
  EXPECT_EQ(doc_->m_blockEndColumn, 4) << "backwards the character at the anchor is in the block";
  EXPECT_EQ(view_->CommandLine(), 0);
  EXPECT_EQ(view_->CommandColumn(), 0);
}

TEST_F(TextViewExecutor, KillCommandsDeleteTheBlockInOneUndoRecord) {
  const std::vector<std::string> texts = {"第一行文字", "abcdefgh", "ABCDEFGH", "尾行"};
  Open(texts);
  struct Case {
    const char* code;
    int type;  // the block as defined
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"97", document::kCharBlock, {"第一行文字", "abcFGH", "尾行"}},                // Kill-blk
      {"69", document::kLineBlock, {"第一行文字", "abcFGH", "尾行"}},                // Kill-C-blk
      {"93", document::kCharBlock, {"第一行文字", "尾行"}},                          // Kill-L-blk
      {"92", document::kCharBlock, {"第一行文字", "abcfgh", "ABCFGH", "尾行"}},      // Kill-B-blk
      {"91", document::kRectBlock, {"第一行文字", "abc  fgh", "ABC  FGH", "尾行"}},  // Clear-B-blk
      {"94", document::kRectBlock, {"第一行文字", "abcdefgh", "ABCDEFGH", "尾行"}},  // Blk-Erase-Line
  };
  for (const Case& c : cases) {
    editing::TakeBlockOwnership(*doc_);
    doc_->m_blockType = static_cast<std::uint8_t>(c.type);
    doc_->m_blockFirstLine = 1;
    doc_->m_blockLineCount = 2;
    doc_->m_blockStartColumn = 3;
    doc_->m_blockEndColumn = c.type == document::kRectBlock ? 4 : 5;
    view_->SetCaretPosition(0, 3);
    view_->RedrawTextPanes(5);
    Run(c.code);
    std::vector<std::string> now;
    for (int i = 0; i < doc_->m_lines.GetSize(); ++i) now.emplace_back(doc_->m_lines.Text(i));
    std::vector<std::string> expected;
    for (const std::string& t : c.expected) expected.push_back(G(t));
    EXPECT_EQ(now, expected) << c.code;
    EXPECT_EQ(doc_->m_blockType, document::kNoBlock) << c.code;
    Run("66");  // one undo gives the text back
    now.clear();
    for (int i = 0; i < doc_->m_lines.GetSize(); ++i) now.emplace_back(doc_->m_lines.Text(i));
    expected.clear();
    for (const std::string& t : texts) expected.push_back(G(t));
    EXPECT_EQ(now, expected) << c.code;
  }
}

TEST_F(TextViewExecutor, KillBlockRefusesABlockNoPaneShows) {
  Open(NumberedLines(300));
  editing::TakeBlockOwnership(*doc_);
  doc_->m_blockType = document::kCharBlock;
  doc_->m_blockFirstLine = 250;
  doc_->m_blockLineCount = 2;
  doc_->m_blockStartColumn = 0;
  doc_->m_blockEndColumn = 0;
  view_->SetCaretPosition(0, 0);
  view_->RedrawTextPanes(5);
  view_->repaint();
  QApplication::processEvents();
  document::RecordingShell recording;
  document::ScopedShell shell(recording);
  Run("97");
  EXPECT_EQ(document::CommandStatusText(), G("视窗中看不见所定义的块,所以不能删除"));
  EXPECT_EQ(recording.beeps.size(), 1u);
  EXPECT_EQ(doc_->m_lines.GetSize(), 300);
  EXPECT_EQ(doc_->m_blockType, document::kCharBlock);
  // Scrolled into view it goes.
  view_->SetCaretPosition(0, 250);
  view_->RedrawTextPanes(5);
  view_->repaint();
  QApplication::processEvents();
  Run("97");
  EXPECT_EQ(doc_->m_lines.GetSize(), 299);
  EXPECT_EQ(doc_->m_blockType, document::kNoBlock);
}

TEST_F(TextViewExecutor, ReformAllIsOneUndoRecord) {
  Open({"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十", "短行"});
  doc_->m_typesetMode = 2;
  doc_->m_leftMargin = 1;
  doc_->m_rightMargin = 20;
  doc_->m_typesetAutoBounds = 0;
  const int before = doc_->m_lines.GetSize();
  Run("A0");
  EXPECT_GT(doc_->m_lines.GetSize(), before);
  Run("66");
  EXPECT_EQ(doc_->m_lines.GetSize(), before);
  EXPECT_EQ(doc_->m_lines.Text(1), G("短行"));
}

TEST_F(TextViewExecutor, PrintDecorationAtTheCaretIsShownInAWindowOfItsOwn) {
  Open({"abc 中文"});
  int shown = 0;
  QString caption, text;
  bool readOnly = false;
  dialogs::SetPrintCodeInfoRunner([&](dialogs::PrintCodeInfoDialog& d) {
    ++shown;
    caption = d.windowTitle();
    text = d.TextField()->toPlainText();
    readOnly = d.TextField()->isReadOnly();
  });
  view_->SetCaretPosition(1, 0);
  Run("JS");
  dialogs::SetPrintCodeInfoRunner({});
  ASSERT_EQ(shown, 1) << "a window, not a message box";
  EXPECT_TRUE(prompter_.asked().empty());
  EXPECT_EQ(caption, QString::fromUtf8("当前光标位置处打印修饰信息:"));
  EXPECT_TRUE(text.contains(QString::fromUtf8("中文字体:"))) << text.toStdString();
  EXPECT_TRUE(readOnly);
}

TEST_F(TextViewExecutor, ValueStepsOnAShownCodeKeepACodeTheFileTakesBack) {
  Open({"abc"});
  // With the codes shown the caret stands on a code; Val-Down on the first
  // code of class 0x88 and Val-Up on the last of class 0x84 step past the
  // pairs of the code's form that no group holds.
  struct Case {
    const char* code;
    const char* command;
  };
  const Case cases[] = {{"\x80\x28", "AF"}, {"\xBF\x24", "AE"}};
  for (const Case& c : cases) {
    doc_->m_lines.SetAt(0, std::string("\n") + "a" + c.code + "b");
    doc_->m_showCodes = 1;
    view_->RedrawTextPanes(1);
    view_->SetCaretPosition(1, 0);
    Run(c.command);
    const std::string line(doc_->m_lines.Text(0));
    ASSERT_EQ(line.size(), 4u);
    const auto parameter = static_cast<unsigned char>(line[1]);
    const auto codeClass = static_cast<unsigned char>(static_cast<unsigned char>(line[2]) + 0x60);
    EXPECT_NE(line.substr(1, 2), c.code) << c.command;
    EXPECT_NE(textcore::CodeGroupOf(codeClass, parameter), 0)
        << c.command << std::hex << " gave class " << +codeClass << " parameter " << +parameter;
    // Saved and opened again, the code is the same code.
    const std::string path = platform::Utf8ToGbk((work_ / "stepped.vtd").string());
    ASSERT_TRUE(doc_->OnSaveDocument(path));
    document::CEFADDoc back;
    ASSERT_TRUE(back.OnOpenDocument(path));
    EXPECT_EQ(std::string(back.m_lines.Text(0)), line) << c.command;
  }
}

}  // namespace
}  // namespace apptest
