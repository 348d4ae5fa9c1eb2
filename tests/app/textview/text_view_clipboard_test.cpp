// The text window's clipboard, copy, move and overlay commands, in the
// offscreen application: each runs in one undo record, and the refusals say
// why.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/textview/splitters.h"
#include "app/textview/text_view.h"
#include "app/textview/text_view_executor.h"
#include "document/block_clipboard.h"
#include "document/efad_doc.h"
#include "editing/block_model.h"
#include "platform/clipboard.h"

namespace apptest {
namespace {

using platform::G;

class TextViewClipboard : public AppFixture {
 protected:
  void TearDown() override {
    document::TheBlockClipboard().Clear();
    AppFixture::TearDown();
  }
  // Opens the lines (UTF-8 here) in a text window.
  app::CEFADView& Open(const std::vector<std::string>& lines, const char* name) {
    std::string bytes;
    for (const std::string& l : lines) bytes += G(l) + "\r\n";
    WriteFile(work_ / name, bytes);
    if (!app_) {
      EXPECT_TRUE(Start());
    }
    doc_ = app_->OpenDocumentFile(platform::Utf8ToGbk((work_ / name).string()));
    EXPECT_NE(doc_, nullptr);
    app::CChildFrame* frame = app_->MainFrame()->WindowOf(doc_);
    app_->MainFrame()->resize(900, 700);
    app_->MainFrame()->show();
    frame->showNormal();
    frame->resize(640, 400);
    frame->StaticSplitter()->SetViewMode(3);
    QApplication::processEvents();
    view_ = frame->FirstTextView();
    view_->RedrawTextPanes(1);
    return *view_;
  }
  void Block(int type, int first, int count, int start, int end) {
    editing::TakeBlockOwnership(*doc_);
    doc_->m_blockType = static_cast<std::uint8_t>(type);
    doc_->m_blockFirstLine = first;
    doc_->m_blockLineCount = count;
    doc_->m_blockStartColumn = start;
    doc_->m_blockEndColumn = end;
  }
  void Run(const char* code) { view_->ExecuteCommand(app::MakeCommandCode(code[0], code[1])); }
  // The status message of the next command.
  std::string Status(const char* code) {
    document::RecordingShell shell;
    document::ScopedShell scope(shell);
    document::CommandStatusText().clear();
    Run(code);
    return document::CommandStatusText();
  }

  platform::RecordingClipboard system_;
  platform::ScopedClipboard clipboardScope_{system_};
  document::CEFADDoc* doc_ = nullptr;
  app::CEFADView* view_ = nullptr;
};

TEST_F(TextViewClipboard, CopyPasteAndCutBetweenTwoDocuments) {
  Open({"one two", "three"}, "a.txt");
  document::CEFADDoc* first = doc_;
  app::CEFADView* firstView = view_;
  Block(document::kCharBlock, 0, 1, 4, 7);
  Run("70");  // Copy-To-Clip
  ASSERT_TRUE(system_.data.text);
  EXPECT_EQ(*system_.data.text, "two");
  EXPECT_EQ(firstView->IsCommandEnabled(57637), 1);

  Open({"xy"}, "b.txt");
  view_->SetCaretPosition(1, 0);
  Run("72");  // Ins-Clip
  EXPECT_EQ(LinesOf(*doc_), std::vector<std::string>{"xtwoy"});
  Run("66");  // undo
  EXPECT_EQ(LinesOf(*doc_), std::vector<std::string>{"xy"});

  // Cut in the first document: the block goes, the clipboard keeps it.
  doc_ = first;
  view_ = firstView;
  Block(document::kCharBlock, 0, 1, 0, 4);
  view_->RedrawTextPanes(1);  // the block shows: it can be cut
  Run("71");
  EXPECT_EQ(LinesOf(*first), (std::vector<std::string>{"two", "three"}));
  EXPECT_EQ(*system_.data.text, "one ");
  Run("66");
  EXPECT_EQ(LinesOf(*first), (std::vector<std::string>{"one two", "three"}));
}

TEST_F(TextViewClipboard, CopyAndMoveCommandsConvertTheBlock) {
  Open({"abc", "def", "ghi"}, "c.txt");
  Block(document::kCharBlock, 0, 2, 1, 2);  // from b to the e
  view_->SetCaretPosition(0, 2);
  Run("74");  // Copy-L-blk: the lines of the block, below the caret line
  EXPECT_EQ(LinesOf(*doc_), (std::vector<std::string>{"abc", "def", "ghi", "abc", "def"}));
  Run("66");
  EXPECT_EQ(LinesOf(*doc_), (std::vector<std::string>{"abc", "def", "ghi"}));

  Block(document::kLineBlock, 0, 1, 0, 0);
  view_->SetCaretPosition(0, 2);
  Run("77");  // Move-L-blk below the last line
  EXPECT_EQ(LinesOf(*doc_), (std::vector<std::string>{"def", "ghi", "abc"}));
  Block(document::kLineBlock, 2, 1, 0, 0);
  view_->SetCaretPosition(0, 1);
  EXPECT_EQ(Status("77"), G("无意义的行块移动"));
}

TEST_F(TextViewClipboard, RefusalsSayWhy) {
  Open({"abc"}, "d.txt");
  EXPECT_EQ(Status("72"), G("剪贴板中无内容"));
  EXPECT_EQ(Status("95"), G("没有长久块"));
  EXPECT_EQ(Status("96"), G("当前文档中没有可移动的文字块"));
  system_.data.unicodeText = u"two\r\nlines";
  EXPECT_EQ(Status("98"), G("剪贴板中不是矩形块"));
  EXPECT_EQ(LinesOf(*doc_), std::vector<std::string>{"abc"});
  system_.data.unicodeText = u"XY";
  view_->SetCaretPosition(1, 0);
  Run("98");  // one row of text counts as a rectangle
  EXPECT_EQ(LinesOf(*doc_), std::vector<std::string>{"aXY"});
}

}  // namespace
}  // namespace apptest
