// The text window's commands of table columns, Copy-char, line drawing, the
// ruled-line tools and the character conversions, run as the key bindings
// run them: the caret, the status text, the repeat count and the codes
// display.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/app_test_support.h"
#include "app/profile/macro_runner.h"
#include "app/shell/child_frame.h"
#include "app/textview/splitters.h"
#include "app/textview/text_view.h"
#include "app/textview/text_view_executor.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "support/test_support.h"

namespace apptest {
namespace {

using platform::G;

// Each test calls Open first, because Run, Caret and Text use the pointers it sets without
// checking them.
class TextViewColumnTools : public AppFixture {
 protected:
  app::CEFADView& Open(const std::vector<std::string>& lines) {
    std::string bytes;
    // The file is written in GBK, where a Chinese character or ruled-line piece takes two bytes,
    // so the columns in these tests are byte columns.
    for (const std::string& l : lines) bytes += G(l) + "\r\n";
    WriteFile(work_ / "columns.txt", bytes);
    if (!app_) {
      // EXPECT is used since gtest's ASSERT macros return without a value and can't stand in a
      // function that returns a reference.
      EXPECT_TRUE(Start());
    }
    doc_ = app_->OpenDocumentFile(platform::Utf8ToGbk((work_ / "columns.txt").string()));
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
  // Reads exactly two characters, so a code must have at least two.
  void Run(const char* code) { view_->ExecuteCommand(app::MakeCommandCode(code[0], code[1])); }
  // The line comes first here, while SetCaretPosition takes the column first.
  std::pair<int, int> Caret() const { return {view_->CaretLine(), view_->CaretByteOffset(nullptr)}; }
  std::string Text(int line) const { return std::string(doc_->m_lines.Text(line)); }

  document::CEFADDoc* doc_ = nullptr;
  app::CChildFrame* frame_ = nullptr;
  app::CEFADView* view_ = nullptr;
};

TEST_F(TextViewColumnTools, ColumnJumpsShowTheTableColumn) {
  Open({"┃桩号    ┃土方量      ┃"});
  view_->SetCaretPosition(2, 0);
  Run("15");
  // The first rule fills bytes 0-1, the first cell 2-9 and the second rule 10-11, so the next cell
  // starts at 12.
  EXPECT_EQ(Caret(), std::make_pair(0, 12));
  EXPECT_EQ(document::CommandStatusText(), G("表格列号=2"));
  Run("16");
  EXPECT_EQ(Caret(), std::make_pair(0, 2));
  EXPECT_EQ(document::CommandStatusText(), G("表格列号=1"));
  EXPECT_FALSE(doc_->IsModified());
}

TEST_F(TextViewColumnTools, CopyCharTypesTheNextHeadingNumber) {
  Open({"一、概述", "", "x"});
  view_->SetCaretPosition(0, 1);
  Run("63");
  EXPECT_EQ(Text(1), G("二"));
  EXPECT_EQ(Caret(), std::make_pair(1, 2));
  Run("64");  // the rest of the line above, the caret stays
  EXPECT_EQ(Text(1), G("二、概述"));
  EXPECT_EQ(Caret(), std::make_pair(1, 2));
}

TEST_F(TextViewColumnTools, LineDrawModeDrawsWithTheCaretKeys) {
  Open({"", "", ""});
  view_->SetCaretPosition(0, 0);
  Run("48");
  EXPECT_EQ(doc_->m_lineDrawMode, 1);
  for (const char* key : {"04", "04", "01", "01"}) Run(key);
  EXPECT_EQ(Text(0), G("──┐"));
  EXPECT_EQ(Text(1), G("    │"));
  EXPECT_EQ(Caret(), std::make_pair(2, 4));
  Run("48");
  EXPECT_EQ(doc_->m_lineDrawMode, 2);
  Run("48");
  EXPECT_EQ(doc_->m_lineDrawMode, 0);
  // Each step is its own undo record.
  Run("66");
  // One undo takes back only the last move, so the upright goes and the corner stays.
  EXPECT_EQ(Text(1), "");
  EXPECT_EQ(Text(0), G("──┐"));
}

TEST_F(TextViewColumnTools, ShortLinesCycleWithTheRepeatCount) {
  Open({"┼──┼"});
  const char* const expected[] = {"┾━━┽", "┼──┼", "┤    ├"};
  for (const char* text : expected) {
    // Placing the caret directly runs no command, so the repeat count goes on and each A9 gives
    // the next form.
    view_->SetCaretPosition(2, 0);
    Run("A9");
    EXPECT_EQ(Text(0), G(text));
  }
}

TEST_F(TextViewColumnTools, BlockDrawNeedsARectangle) {
  Open({"abcdef"});
  document::RecordingShell recording;
  // Declared after the recorder it refers to, so it is destroyed first.
  document::ScopedShell shell(recording);
  Run("AB");
  EXPECT_EQ(document::CommandStatusText(), G("当前文档中没有定义矩形块,所以不能产生表格线"));
  EXPECT_EQ(recording.beeps.size(), 1u);
  EXPECT_EQ(Text(0), "abcdef");
}

TEST_F(TextViewColumnTools, ConversionsAtTheCaret) {
  Open({"abc q"});
  view_->SetCaretPosition(4, 0);
  Run("AD");  // Upper: the caret moves on
  EXPECT_EQ(Text(0), "abc Q");
  EXPECT_EQ(Caret(), std::make_pair(0, 5));
  view_->SetCaretPosition(1, 0);
  EXPECT_EQ(doc_->m_showCodes, 0);
  Run("B2");  // To-Code makes a code: the codes show
  // The b (0x62) becomes 0xE2 followed by 0x29. The literal is split because the c after \x29
  // would otherwise be read as another hex digit.
  EXPECT_EQ(Text(0),
            "a\xE2\x29"
            "c Q");
  EXPECT_EQ(doc_->m_showCodes, 1);
}

}  // namespace
}  // namespace apptest
