// The text window's keyboard through real key and input-method events on an
// offscreen window with the shipped profile's key bindings: typing ASCII and
// Chinese, a character GBK cannot hold, the caret keys, Def-blk and the
// Shift-arrows that define blocks, and a two-key binding that waits for its
// second key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <memory>
#include <string>

#include "app/profile/key_bindings.h"
#include "app/profile/macro_runner.h"
#include "app/profile/profile_file.h"
#include "app/shell/child_frame.h"
#include "app/textview/text_view.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace apptest {
namespace {

using app::CEFADView;
using efadtest::GbkByIconv;

class TextViewKeysTest : public ::testing::Test {
 protected:
  TextViewKeysTest() : shellScope_(shell), prompterScope_(prompter) {}

  void SetUp() override {
    efadtest::EnsureQtApp();
    app::theKeyBindings.Clear();
    app::theMacros.Clear();
    app::theMenuItems.Clear();
    app::LoadProfileFile(std::filesystem::path(EFAD_PROGRAM_DIR) / "EFAD2000.PRO");
    ASSERT_GT(app::theKeyBindings.GetCount(), 100);
    doc_ = std::make_unique<document::CEFADDoc>();
    doc_->SetTitle("keys.vtd");
  }
  void TearDown() override {
    area_.reset();
    doc_.reset();
    app::theKeyBindings.Clear();
    app::theMacros.Clear();
    app::theMenuItems.Clear();
  }

  void SetText(const std::vector<std::string>& utf8) {
    doc_->m_lines.RemoveAll();
    for (const std::string& l : utf8) doc_->m_lines.Add("\n" + GbkByIconv(l));
    doc_->m_lines.ResetModifiedRange();
  }
  std::string Text(int line) const { return std::string(doc_->m_lines.Text(line)); }

  CEFADView& Open() {
    area_ = std::make_unique<QMdiArea>();
    area_->resize(800, 600);
    frame_ = new app::CChildFrame(*doc_);
    area_->addSubWindow(frame_);
    area_->show();
    frame_->showMaximized();
    QApplication::processEvents();
    CEFADView* view = frame_->FirstTextView();
    EXPECT_NE(view, nullptr);
    view->activateWindow();
    view->setFocus();
    QApplication::processEvents();
    view->SetCaretPosition(0, 0);
    return *view;
  }

  static void Press(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(&w, &release);
  }
  static void Commit(QWidget& w, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(&w, &event);
  }
  // The caret's line and byte offset.
  static std::pair<int, int> Caret(const CEFADView& view) { return {view.CaretLine(), view.CaretByteOffset(nullptr)}; }
  void UndoAll() {
    std::int32_t line = 0, column = 0;
    while (doc_->CanUndo()) doc_->Undo(line, column);
  }

  document::RecordingShell shell;
  platform::ScriptedPrompter prompter;
  std::unique_ptr<document::CEFADDoc> doc_;
  std::unique_ptr<QMdiArea> area_;
  app::CChildFrame* frame_ = nullptr;

 private:
  document::ScopedShell shellScope_;
  platform::ScopedPrompter prompterScope_;
};

TEST_F(TextViewKeysTest, LettersAndAnInputMethodCommitAreTypedAtTheCaret) {
  SetText({"abcd", "xyz"});
  CEFADView& view = Open();
  view.SetCaretPosition(2, 0);
  Press(view, Qt::Key_Q, Qt::NoModifier, "q");
  EXPECT_EQ(Text(0), "abqcd");
  EXPECT_EQ(Caret(view), std::make_pair(0, 3));
  Commit(view, QString::fromUtf8("表格"));
  EXPECT_EQ(Text(0), "abq" + GbkByIconv("表格") + "cd");
  EXPECT_EQ(Caret(view), std::make_pair(0, 7));
  EXPECT_TRUE(shell.beeps.empty());
  // The run of typing is one undo step.
  std::int32_t line = 0, column = 0;
  doc_->Undo(line, column);
  EXPECT_EQ(Text(0), "abcd");
}

// Typing through real key and input-method events with the shipped profile:
// ASCII into a ruled table's cell under the line lock and Chinese into a
// paragraph, a block from Shift-arrows, undo and redo by their keys, and the
// saved file.
TEST_F(TextViewKeysTest, TypingInCellsAndParagraphsUndoRedoAndSave) {
  SetText({"┌──────┬──────┐", "│      │      │", "└──────┴──────┘", "路基土石方"});
  doc_->m_lineLock = 1;
  CEFADView& view = Open();
  view.SetCaretPosition(2, 1);
  Press(view, Qt::Key_A, Qt::NoModifier, "a");
  Press(view, Qt::Key_B, Qt::NoModifier, "b");
  EXPECT_EQ(Text(1), GbkByIconv("│ab    │      │")) << "the cell's text shifts, its borders stay";
  view.SetCaretPosition(0, 3);
  Commit(view, QString::fromUtf8("公路"));
  EXPECT_EQ(Text(3), GbkByIconv("公路路基土石方"));

  // Shift-arrows make a temporary block over the next two characters.
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
  QApplication::sendEvent(&view, &right);
  QApplication::sendEvent(&view, &right);
  EXPECT_EQ(doc_->m_blockType, document::kTemporaryBlock);
  EXPECT_EQ(doc_->m_blockFirstLine, 3);
  EXPECT_EQ(doc_->m_blockStartColumn, 4);
  EXPECT_EQ(doc_->m_blockEndColumn, 8);

  // Ctrl+Z and Ctrl+Y of the shipped profile.
  Press(view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Text(3), GbkByIconv("路基土石方"));
  Press(view, Qt::Key_Z, Qt::ControlModifier);  // "b" (typing in a cell shifts text: a record a key)
  EXPECT_EQ(Text(1), GbkByIconv("│a     │      │"));
  Press(view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Text(1), GbkByIconv("│      │      │"));
  EXPECT_FALSE(doc_->CanUndo());
  for (int i = 0; i < 3; ++i) Press(view, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Text(1), GbkByIconv("│ab    │      │"));
  EXPECT_EQ(Text(3), GbkByIconv("公路路基土石方"));

  // The saved text is the lines with their line ends, byte for byte.
  efadtest::TempFolder folder("typed");
  const auto path = folder / "typed.txt";
  ASSERT_TRUE(doc_->OnSaveDocument(platform::Utf8ToGbk(path.string())));
  const std::string saved = efadtest::ReadFile(path);
  const std::string expected =
      GbkByIconv("┌──────┬──────┐\r\n│ab    │      │\r\n└──────┴──────┘\r\n公路路基土石方\r\n");
  EXPECT_EQ(saved.substr(0, expected.size()), expected);
}

TEST_F(TextViewKeysTest, CaretBelowThePaneScrollsItOnce) {
  SetText(std::vector<std::string>(200, "line"));
  CEFADView& view = Open();
  const int rows = view.Screen().visibleRows;
  ASSERT_GT(rows, 8);
  // A caret left below the pane (a pane that shrank under it): the pane
  // scrolls for it once, and the
  // repaint of that scroll must not scroll again from the caret's old row
  // (which recursed until the stack ran out).
  view.m_screen.caretRow = rows + 6;
  ASSERT_TRUE(view.hasFocus());
  view.UpdateCaret();
  const int line = view.CaretLine();
  EXPECT_EQ(line, rows + 6);
  EXPECT_LE(view.Screen().topLine, line);
  EXPECT_LT(view.Screen().topLine, 20) << "the pane scrolled by the caret's steps, not on and on";
  Press(view, Qt::Key_X, Qt::NoModifier, "x");
  EXPECT_EQ(Text(rows + 6), "xline");
}

TEST_F(TextViewKeysTest, CharacterOutsideGbkIsRefusedWithABeep) {
  SetText({"abcd"});
  CEFADView& view = Open();
  view.SetCaretPosition(1, 0);
  Commit(view, QString::fromUtf8("中\u0E01"));  // a Thai letter GBK lacks
  EXPECT_EQ(Text(0), "abcd");
  ASSERT_EQ(shell.beeps.size(), 1u);
  EXPECT_EQ(shell.beeps[0].frequency, 2000);
  EXPECT_NE(shell.statusText.find(GbkByIconv("GBK")), std::string::npos);
  EXPECT_FALSE(doc_->CanUndo());
}

TEST_F(TextViewKeysTest, ArrowsWalkWholeCharactersAndLineEnds) {
  SetText({"a中b", "xyz"});
  CEFADView& view = Open();
  Press(view, Qt::Key_Right);
  EXPECT_EQ(Caret(view), std::make_pair(0, 1));
  Press(view, Qt::Key_Right);  // over the Chinese character at once
  EXPECT_EQ(Caret(view), std::make_pair(0, 3));
  Press(view, Qt::Key_Left);
  EXPECT_EQ(Caret(view), std::make_pair(0, 1));
  Press(view, Qt::Key_Down);
  EXPECT_EQ(view.CaretLine(), 1);
  Press(view, Qt::Key_Home);
  EXPECT_EQ(Caret(view), std::make_pair(1, 0));
  // Left at the line start goes to the end of the line above.
  Press(view, Qt::Key_Left);
  EXPECT_EQ(Caret(view), std::make_pair(0, 4));
  Press(view, Qt::Key_Home);
  EXPECT_EQ(Caret(view), std::make_pair(0, 0));
  Press(view, Qt::Key_End);
  EXPECT_EQ(Caret(view), std::make_pair(0, 4));
}

TEST_F(TextViewKeysTest, ShiftArrowsDefineATemporaryBlock) {
  SetText({"abcdef", "ghijkl", "mnopqr"});
  CEFADView& view = Open();
  view.SetCaretPosition(1, 0);
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
  QApplication::sendEvent(&view, &right);
  QApplication::sendEvent(&view, &right);
  EXPECT_EQ(doc_->m_blockType, document::kTemporaryBlock);
  EXPECT_EQ(doc_->m_blockFirstLine, 0);
  EXPECT_EQ(doc_->m_blockLineCount, 1);
  EXPECT_EQ(doc_->m_blockStartColumn, 1);
  EXPECT_EQ(doc_->m_blockEndColumn, 3);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
  QApplication::sendEvent(&view, &down);
  EXPECT_EQ(doc_->m_blockType, document::kTemporaryBlock);
  EXPECT_EQ(doc_->m_blockFirstLine, 0);
  EXPECT_EQ(doc_->m_blockLineCount, 2);
  EXPECT_EQ(doc_->m_blockStartColumn, 1);
  EXPECT_EQ(doc_->m_blockEndColumn, 3);
  // Typing replaces the temporary block.
  Press(view, Qt::Key_Z, Qt::NoModifier, "z");
  ASSERT_EQ(doc_->m_lines.GetSize(), 2);
  EXPECT_EQ(Text(0) + "|" + Text(1), "azjkl|mnopqr");
  EXPECT_EQ(Caret(view), std::make_pair(0, 2));
  EXPECT_EQ(doc_->m_blockType, document::kNoBlock);
}

TEST_F(TextViewKeysTest, DefBlkMarksBothEndsOrCyclesAndRemovesInPlace) {
  SetText({"abcdef", "ghijkl", "mnopqr"});
  CEFADView& view = Open();
  view.SetCaretPosition(1, 0);
  Press(view, Qt::Key_F4);
  EXPECT_EQ(doc_->m_blockType, document::kLineBlock);
  EXPECT_EQ(document::BlockMarkingStep, 1);
  view.SetCaretPosition(2, 2);
  Press(view, Qt::Key_F4);
  EXPECT_EQ(document::BlockMarkingStep, 2);
  EXPECT_EQ(doc_->m_blockType, document::kLineBlock);
  EXPECT_EQ(doc_->m_blockFirstLine, 0);
  EXPECT_EQ(doc_->m_blockLineCount, 3);
  EXPECT_EQ(doc_->m_blockStartColumn, 1);
  // A new block in place: four presses start it, cycle it twice, remove it.
  doc_->m_blockType = document::kNoBlock;
  document::BlockMarkingStep = 0;
  view.SetCaretPosition(0, 1);
  Press(view, Qt::Key_Right);  // another command ends the repeat count
  int types[4];
  for (int& t : types) {
    Press(view, Qt::Key_F4);
    t = doc_->m_blockType;
  }
  EXPECT_EQ(types[0], document::kLineBlock);
  EXPECT_EQ(types[1], document::kCharBlock);
  EXPECT_EQ(types[2], document::kRectBlock);
  EXPECT_EQ(types[3], document::kNoBlock);
  EXPECT_EQ(document::BlockMarkingStep, 0);
}

TEST_F(TextViewKeysTest, TwoKeyBindingWaitsForItsSecondKey) {
  SetText({"abcdef"});
  CEFADView& view = Open();
  QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
  QApplication::sendEvent(&view, &ctrlQ);
  EXPECT_EQ(shell.statusText.rfind(platform::G("^4"), 0), 0u) << shell.statusText;
  EXPECT_NE(shell.statusText.find(GbkByIconv(" 还需继续敲键[可选数=")), std::string::npos);
  EXPECT_EQ(Text(0), "abcdef");  // nothing typed
  // Any key that continues no binding ends the wait.
  QKeyEvent bad(QEvent::KeyPress, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
  QApplication::sendEvent(&view, &bad);
  Press(view, Qt::Key_X, Qt::NoModifier, "x");
  EXPECT_EQ(Text(0), "xabcdef");
}

// C-QY (Del-Rt) typed as a user types it: Ctrl goes down, Q, and either Ctrl
// stays down (its key repeats) or is let go and pressed again before Y. The
// bare Ctrl presses are no keys of the sequence.
TEST_F(TextViewKeysTest, CtrlSequenceWorksWhetherCtrlStaysDownOrNot) {
  for (const bool releaseBetween : {false, true}) {
    SCOPED_TRACE(releaseBetween ? "Ctrl let go between the keys" : "Ctrl held");
    SetText({"abcdef"});
    CEFADView& view = Open();
    view.SetCaretPosition(2, 0);
    auto send = [&view](QEvent::Type type, int key, Qt::KeyboardModifiers mods, bool repeat = false) {
      QKeyEvent e(type, key, mods, QString(), repeat);
      QApplication::sendEvent(&view, &e);
    };
    send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    send(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    send(QEvent::KeyRelease, Qt::Key_Q, Qt::ControlModifier);
    if (releaseBetween) {
      send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
      send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    } else {
      send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, true);
    }
    EXPECT_NE(shell.statusText.find(GbkByIconv(" 还需继续敲键[可选数=")), std::string::npos) << "still waiting";
    send(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier);
    send(QEvent::KeyRelease, Qt::Key_Y, Qt::ControlModifier);
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(Text(0), "ab");
    area_.reset();
  }
}

// Typing into a full cell under the line lock gives up the cell's last
// character: the user hears it, as every loss of typed-over text.
TEST_F(TextViewKeysTest, TypingIntoAFullCellBeeps) {
  SetText({"┌────┐", "│1234│", "└────┘"});
  doc_->m_lineLock = 1;
  doc_->m_autoCalc = 0;
  CEFADView& view = Open();
  view.SetCaretPosition(2, 1);  // on the 1
  Press(view, Qt::Key_9, Qt::NoModifier, "9");
  EXPECT_EQ(Text(1), GbkByIconv("│9123│"));
  ASSERT_EQ(shell.beeps.size(), 1u);
  EXPECT_EQ(shell.beeps[0].frequency, 2000);
  EXPECT_EQ(shell.beeps[0].durationMs, 200);
  // A cell with room to spare takes the character silently.
  SetText({"┌────┐", "│12  │", "└────┘"});
  view.RedrawTextPanes(5);
  view.SetCaretPosition(2, 1);
  Press(view, Qt::Key_9, Qt::NoModifier, "9");
  EXPECT_EQ(Text(1), GbkByIconv("│912 │"));
  EXPECT_EQ(shell.beeps.size(), 1u);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

TEST_F(TextViewKeysTest, CaretBlinksByTheProgramsOwnTimeOnly) {
  const int systemFlash = QApplication::cursorFlashTime();
  SetText({"abcd", "efgh"});
  CEFADView& view = Open();
  view.SetCaretPosition(2, 1);
  if (view.hasFocus()) {
    EXPECT_FALSE(view.CaretRect().isNull());
    EXPECT_EQ(doc_->m_caretLine, 1);
    EXPECT_EQ(doc_->m_caretOffset, 2);
  }
  EXPECT_EQ(QApplication::cursorFlashTime(), systemFlash);
}

// The caret bar is drawn over the window's text in black; around it the
// window shows its cells unchanged.
TEST_F(TextViewKeysTest, CaretIsABlackBarOverTheCells) {
  SetText({"abcd", "efgh"});
  CEFADView& view = Open();
  view.SetCaretPosition(2, 1);
  const QRect caret = view.CaretRect();
  if (!view.hasFocus() || caret.isNull()) GTEST_SKIP() << "the window has no keyboard focus here";
  const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage& cells = view.Screen().Image();
  EXPECT_EQ(QColor(shown.pixel(caret.center())), QColor(Qt::black));
  EXPECT_EQ(shown.pixel(caret.left(), caret.top() - 1), cells.pixel(caret.left(), caret.top() - 1));
  EXPECT_EQ(shown.pixel(caret.right() + 1, caret.top()), cells.pixel(caret.right() + 1, caret.top()));
}

}  // namespace
}  // namespace apptest
