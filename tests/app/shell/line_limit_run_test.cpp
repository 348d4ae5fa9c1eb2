// Keys in the text window that make a line longer than 2010 bytes, through
// the program's own windows (offscreen): the line is cut with the warning,
// Ctrl+Z gives back exactly the lines before the key and Ctrl+Y exactly the
// lines after it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/textview/text_view.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"

namespace {

using platform::G;

// Each test gets a freshly started program, and the test body sets doc before it calls Lines().
class LineLimitRunTest : public apptest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // A fatal failure here makes gtest skip the test body, so the body can use app_ unchecked.
    ASSERT_TRUE(Start());
  }
  static void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window, key, modifiers);
    // Work the key has queued is done before the next key is sent or the lines are read.
    QApplication::processEvents();
  }
  // Copies the lines, so a result stays comparable after later edits; doc must be set.
  std::vector<std::string> Lines() const { return {doc->m_lines.begin(), doc->m_lines.end()}; }
  // Counts just the prompts asked since the last Clear() whose text is exactly the line length
  // warning in GBK; other prompts are left out.
  int Warnings() const {
    int n = 0;
    for (const auto& asked : prompter_.asked()) n += asked.text == G("本操作引起行长超界,丢失文字了,请撤销操作!");
    return n;
  }

  document::CEFADDoc* doc = nullptr;
};

TEST_F(LineLimitRunTest, UndoAndRedoOfKeysThatCutALineAreExact) {
  std::string full;
  // The repeating digits make a lost or misplaced stretch of the line show up in a comparison.
  for (int i = 0; i < 2000; ++i) full += static_cast<char>('0' + i % 10);
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    int downs, rights;  // where the caret goes from the start of the text (-1: End)
    void (*keys)(QWidget*);
  };
  // Each case ends at 2000 + 16 = 2016 bytes, 6 over the limit. Backspace starts at the head of
  // the short line, Del at the end of the long one; of the typed letters the eleventh is the first
  // to pass 2010.
  const Case cases[] = {
      {"Backspace joins a 16-byte line to a 2000-byte line",
       {"first", full, std::string(16, 'b'), "last"},
       2,
       0,
       [](QWidget* w) { Key(w, Qt::Key_Backspace); }},
      {"Del joins them",
       {"first", full, std::string(16, 'b'), "last"},
       1,
       -1,
       [](QWidget* w) { Key(w, Qt::Key_Delete); }},
      {"16 letters typed into the middle of a 2000-byte line",
       {"first", full, "last"},
       1,
       1000,
       [](QWidget* w) { QTest::keyClicks(w, "abcdefghijklmnop"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file;
    for (const std::string& t : c.texts) file += t + "\r\n";
    const std::filesystem::path path = work_ / "long.txt";
    apptest::WriteFile(path, file);
    doc = app_->OpenDocumentFile(platform::Utf8ToGbk(path.string()));
    ASSERT_NE(doc, nullptr);
    doc->m_typesetMode = 0;
    app::CChildFrame* frame = app_->MainFrame()->WindowOf(doc);
    ASSERT_NE(frame, nullptr);
    app_->MainFrame()->show();
    frame->showMaximized();
    QApplication::processEvents();
    QWidget* window = frame->FirstTextView();
    ASSERT_NE(window, nullptr);
    window->setFocus();
    Key(window, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < c.downs; ++i) Key(window, Qt::Key_Down);
    // Home first, so that the steps to the right count from column 0 wherever Down left the caret.
    Key(window, c.rights < 0 ? Qt::Key_End : Qt::Key_Home);
    for (int i = 0; i < c.rights; ++i) QTest::keyClick(window, Qt::Key_Right);
    QApplication::processEvents();

    const std::vector<std::string> before = Lines();
    // Prompts from opening the file must not count as warnings of the keys.
    prompter_.Clear();
    c.keys(window);
    EXPECT_GE(Warnings(), 1) << "the keys did not reach the line limit";
    const std::vector<std::string> after = Lines();
    ASSERT_NE(after, before);
    // The number of steps the keys make is not assumed: undo runs until nothing is left, and the
    // bound of 40 turns an endless undo list into a failed comparison instead of a hang.
    for (int guard = 0; guard < 40 && doc->CanUndo(); ++guard) Key(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Lines(), before) << "Ctrl+Z did not give the lines back";
    for (int guard = 0; guard < 40 && doc->CanRedo(); ++guard) Key(window, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Lines(), after) << "Ctrl+Y did not give the lines after the keys";

    // The redone edits leave the text different from the file; with the flag cleared, closing has
    // no changes to ask about.
    doc->SetModifiedFlag(false);
    frame->close();
    QApplication::processEvents();
    doc = nullptr;
  }
}

}  // namespace
