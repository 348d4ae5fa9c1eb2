// Soft typeset mode with automatic reform: the commands that re-flow the
// text after an edit join the lines of a paragraph, but a line the user
// ended (a hard return) stays a line, whatever the indents of the lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/block_clipboard.h"
#include "edit_test_support.h"
#include "editing/block_clipboard.h"
#include "editing/block_insert.h"
#include "editing/line_commands.h"
#include "editing/typing.h"
#include "editing/words_reflow.h"
#include "editing_test_support.h"
#include "platform/clipboard.h"
#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"

namespace {

using document::CEFADDoc;
using edittest::CodeOfGroup;
using platform::G;

// The size and font codes a new document of the default template starts
// with.
std::string TemplateCodes() {
  std::string codes;
  // Each code is stored low byte first, so the two together take four bytes of the line.
  for (std::uint16_t code : {textcore::MakeControlCode(0x92, 0x88), textcore::MakeControlCode(0x9B, 0x8A)}) {
    codes.push_back(static_cast<char>(code & 0xFF));
    codes.push_back(static_cast<char>(code >> 8));
  }
  return codes;
}

// A line's visible text: codes, soft spaces and the blanks around it left out.
std::string VisibleTrimmed(std::string_view text) {
  std::string out;
  textcore::CopyVisibleText(text, nullptr, &out);
  textcore::CutTrailingBlanks(out);
  // For a line of blanks alone the search gives npos, and the erase then empties the text.
  out.erase(0, out.find_first_not_of(' '));
  return out;
}

class TypesetLineEndsTest : public edittest::EditFixture {
 protected:
  TypesetLineEndsTest() : clipboardScope_(clipboard) {
    doc.m_typesetMode = 1;
    doc.m_autoReform = 1;
    doc.m_typesetAutoBounds = 1;
    doc.m_lineLock = 1;
    doc.m_insertMode = 1;
  }
  ~TypesetLineEndsTest() override {
    // Both are global: a pasted block or its owner pointer would otherwise reach the next test,
    // after this fixture's document is gone.
    document::TheBlockClipboard().Clear();
    document::BlockOwner = nullptr;
  }
  std::vector<std::string> VisibleLines() const {
    std::vector<std::string> out;
    for (int i = 0; i < doc.m_lines.GetSize(); ++i) out.push_back(VisibleTrimmed(doc.m_lines.Text(i)));
    return out;
  }

  // Declared before clipboardScope_, so it exists when the scope takes it and is destroyed only
  // after the scope.
  platform::RecordingClipboard clipboard;

 private:
  platform::ScopedClipboard clipboardScope_;
};

TEST_F(TypesetLineEndsTest, CommandsThatReflowKeepTheLinesTheUserEnded) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // line-end byte first
    std::function<void(CEFADDoc&, int&, int&)> command;
    int line, column;
    std::vector<std::string> expected;  // visible texts afterwards
  };
  const std::string title = "\n" + TemplateCodes() + "    " + G("路基设计说明书");
  const std::string heading = "\n    " + G("一、工程概况");
  auto paste = [this](const std::string& text) {
    // The text is copied into the command because paste has returned by the time it runs. The
    // clipboard is reset first so that it offers nothing but this text. A failed fetch leaves the
    // command at once, and InsertBlock is not reached.
    return [this, text](CEFADDoc& d, int& l, int& c) {
      clipboard.data = platform::ClipboardData{};
      clipboard.data.text = text;
      ASSERT_EQ(editing::FetchClipboardData(d, false, false), 1);
      editing::InsertBlock(d, l, c, true, false, true, false);
    };
  };
  const std::vector<std::string> four = {G("第一行"), G("第二行"), G("第三行"), G("第四行")};
  auto withFour = [&](std::vector<std::string> head) {
    head.insert(head.end(), four.begin(), four.end());
    return head;
  };
  // Columns count bytes after the line-end byte. The heading is stored as 1 + 4 + 12 = 17 bytes,
  // so its end is column 16. Pasting there joins the first pasted line to the heading, while the
  // other three become lines of their own.
  const Case cases[] = {
      {"a size code typed into the title",
       {title, heading},
       [](CEFADDoc& d, int& l, int& c) {
         // Column 8 lies just before the first title character, behind four bytes of codes and
         // four blanks. The typed code is not visible, so the expected texts equal the old ones;
         // if the re-flow joined the two lines, only one would be shown.
         std::string code = CodeOfGroup(4);
         editing::TypeText(d, code, l, c);
       },
       0,
       8,
       {G("路基设计说明书"), G("一、工程概况")}},
      {"four lines pasted (LF) on an empty line",
       {title, heading, "\n"},
       paste(G("第一行\n第二行\n第三行\n第四行\n")),
       2,
       0,
       withFour({G("路基设计说明书"), G("一、工程概况")})},
      {"four lines pasted (CR LF) on an empty line",
       {title, heading, "\n"},
       paste(G("第一行\r\n第二行\r\n第三行\r\n第四行\r\n")),
       2,
       0,
       withFour({G("路基设计说明书"), G("一、工程概况")})},
      {"four lines pasted at the end of the heading",
       {title, heading},
       paste(G("第一行\r\n第二行\r\n第三行\r\n第四行")),
       1,
       static_cast<int>(heading.size()) - 1,
       {G("路基设计说明书"), G("一、工程概况第一行"), G("第二行"), G("第三行"), G("第四行")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStoredLines(c.lines);
    // These copies include the line-end byte, which the visible texts leave out. After the undo
    // they also reveal a hard return that was not restored.
    const std::vector<std::string> before{doc.m_lines.begin(), doc.m_lines.end()};
    line = c.line;
    column = c.column;
    Command([&] { c.command(doc, line, column); });
    // Empty lines at the end are dropped before the comparison, since the line pasted on may
    // remain below the text. An empty line between the others still fails the case.
    std::vector<std::string> shown = VisibleLines();
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    EXPECT_EQ(shown, c.expected);
    UndoAll();
    EXPECT_EQ((std::vector<std::string>{doc.m_lines.begin(), doc.m_lines.end()}), before);
  }
}

}  // namespace
