// A document of the default template 文书编辑空模板(A4) (soft typeset mode,
// automatic reform) through the program's own windows (offscreen): lines
// the user ends with Enter, and lines pasted apart (LF or CR LF), stay lines
// in the page window and in the text window; typing into a line above them
// pulls none of them up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/textview/text_view.h"
#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "platform/clipboard.h"
#include "platform/cp936.h"
#include "textcore/gbk_text.h"

namespace {

using platform::G;

class TypesetLinesTest : public apptest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The template the new-file command takes unless told otherwise.
    document::theAppSettings.newDocumentTemplateMode = -3;
    ASSERT_TRUE(Start());
  }
  // Text typed as an input method hands it over.
  static void Commit(QWidget* window, const char* gbk) {
    QInputMethodEvent event;
    event.setCommitString(QString::fromStdString(platform::GbkToUtf8(gbk)));
    QApplication::sendEvent(window, &event);
    QApplication::processEvents();
  }
  static void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window, key, modifiers);
    QApplication::processEvents();
  }
  // The lines as the reader sees them: codes and blanks left out, the empty
  // lines at the end dropped.
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (int i = 0; i < doc->m_lines.GetSize(); ++i) {
      std::string visible;
      textcore::CopyVisibleText(doc->m_lines.Text(i), nullptr, &visible);
      textcore::CutTrailingBlanks(visible);
      visible.erase(0, visible.find_first_not_of(' '));
      out.push_back(visible);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }

  document::CEFADDoc* doc = nullptr;
};

TEST_F(TypesetLinesTest, LinesEndedWithEnterOrPastedApartStayLines) {
  platform::RecordingClipboard clipboard;
  platform::ScopedClipboard scopedClipboard(clipboard);
  const std::string title = G("路基设计说明书"), heading = G("一、工程概况");
  const std::vector<std::string> four = {G("第一行"), G("第二行"), G("第三行"), G("第四行")};
  struct Case {
    const char* name;
    bool pageWindow;
    const char* lineEnd;
  };
  const Case cases[] = {{"page window, LF", true, "\n"},
                        {"page window, CR LF", true, "\r\n"},
                        {"text window, LF", false, "\n"},
                        {"text window, CR LF", false, "\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc = app_->OnFileNew();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->m_typesetMode, 1) << "the template typesets";
    ASSERT_TRUE(doc->m_autoReform);
    app::CChildFrame* frame = app_->MainFrame()->WindowOf(doc);
    ASSERT_NE(frame, nullptr);
    app_->MainFrame()->resize(900, 760);
    app_->MainFrame()->show();
    frame->showMaximized();
    QApplication::processEvents();
    QWidget* window =
        c.pageWindow ? static_cast<QWidget*>(frame->PageView()) : static_cast<QWidget*>(frame->FirstTextView());
    ASSERT_NE(window, nullptr);
    window->setFocus();

    Commit(window, title.c_str());
    Key(window, Qt::Key_Return);
    Commit(window, heading.c_str());
    Key(window, Qt::Key_Return);
    EXPECT_EQ(Shown(), (std::vector<std::string>{title, heading}));
    // Enter ends the line with a hard return.
    EXPECT_EQ(doc->m_lines.LineEnd(0), '\n');
    EXPECT_EQ(doc->m_lines.LineEnd(1), '\n');

    std::string pasted;
    for (const std::string& l : four) pasted += l + c.lineEnd;
    clipboard.data = platform::ClipboardData{};
    clipboard.data.text = pasted;
    const std::vector<std::string> beforePaste(doc->m_lines.begin(), doc->m_lines.end());
    Key(window, Qt::Key_V, Qt::ControlModifier);
    std::vector<std::string> expected = {title, heading};
    expected.insert(expected.end(), four.begin(), four.end());
    EXPECT_EQ(Shown(), expected) << "the pasted lines ran together";
    for (int i = 2; i < 6 && i < doc->m_lines.GetSize(); ++i) EXPECT_EQ(doc->m_lines.LineEnd(i), '\n') << i;

    // A character typed into the title pulls nothing up.
    Key(window, Qt::Key_Home, Qt::ControlModifier);
    Key(window, Qt::Key_End);
    Commit(window, G("甲").c_str());
    expected[0] = title + G("甲");
    EXPECT_EQ(Shown(), expected);

    // Undo takes the character and then the paste away exactly.
    Key(window, Qt::Key_Z, Qt::ControlModifier);
    Key(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(std::vector<std::string>(doc->m_lines.begin(), doc->m_lines.end()), beforePaste);

    doc->SetModifiedFlag(false);
    frame->close();
    QApplication::processEvents();
    doc = nullptr;
  }
}

}  // namespace
