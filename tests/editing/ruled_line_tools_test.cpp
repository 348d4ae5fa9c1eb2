// The ruled-line tools: short horizontal and vertical lines toggled through
// their weights, new short lines between table lines, and lines drawn along
// a rectangle block; the table-line characters compared with iconv's.
#include "editing/ruled_line_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/efad_doc.h"
#include "editing_test_support.h"
#include "platform/cp936.h"
#include "support/test_support.h"
#include "textcore/codes.h"

namespace {

using efadtest::GbkByIconv;

// Texts are written in UTF-8 and stored as GBK, so the columns in these tests are byte offsets: a
// table-line character takes two and an ASCII letter one. In "│ab  │" the text starts at column 2
// and the right border at 6.
class RuledLineToolsTest : public edittest::EditingFixture {
 protected:
  void SetUtf8(const std::vector<std::string>& utf8) { SetText(doc, Gbk(utf8)); }
  static std::vector<std::string> Gbk(const std::vector<std::string>& utf8) {
    std::vector<std::string> out;
    for (const std::string& t : utf8) out.push_back(GbkByIconv(t));
    return out;
  }
  // Reads the shared command status text, so ask right after the command under test, before
  // another can replace the message.
  bool CoveredMessage() const { return document::CommandStatusText() == platform::G("有文字被新增的表格线覆盖了"); }
  document::CEFADDoc doc;
};

// Each step works on the line the previous one left, and the last argument picks the result: 0
// makes it thick, 1 thin, 2 removes it. Only the arms facing the line change, so removal turns the
// left ┼ into ┤ and leaves four spaces for two double-width characters.
TEST_F(RuledLineToolsTest, ShortHorizontalGoesThickThinAndAway) {
  SetUtf8({"┼──┼"});
  const char* const expected[] = {"┾━━┽", "┼──┼", "┤    ├"};
  for (int step = 0; step < 3; ++step) {
    int column = 2;
    int result = 0;
    Recorded(doc, [&] { result = editing::ToggleShortHorizontalLine(doc, 0, column, step); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(doc.m_lines.Text(0), GbkByIconv(expected[step])) << step;
  }
  UndoAll(doc);
  EXPECT_EQ(doc.m_lines.Text(0), GbkByIconv("┼──┼"));
}

// The line replaces the four bytes "ab  " and joins both borders, │ becoming ├ and ┤. Losing the
// letters is what raises the covered-text message.
TEST_F(RuledLineToolsTest, ShortHorizontalFillsACellBetweenItsVerticalLines) {
  SetUtf8({"┌──┐", "│ab  │", "└──┘"});
  int column = 2;
  Recorded(doc, [&] { EXPECT_EQ(editing::ToggleShortHorizontalLine(doc, 1, column, 0), 1); });
  EXPECT_EQ(Texts(doc), Gbk({"┌──┐", "├──┤", "└──┘"}));
  EXPECT_TRUE(CoveredMessage());
  // Without borders, or past the end of the line, nothing happens.
  SetUtf8({"abc", "x"});
  column = 1;
  EXPECT_EQ(editing::ToggleShortHorizontalLine(doc, 0, column, 0), 0);
  column = 5;
  EXPECT_EQ(editing::ToggleShortHorizontalLine(doc, 1, column, 0), 0);
  EXPECT_EQ(editing::ToggleShortHorizontalLine(doc, 7, column, 0), 0);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"abc", "x"}));
}

TEST_F(RuledLineToolsTest, ShortVerticalNewLinesBetweenRules) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    int column, movedTo;
    std::vector<std::string> after;
  };
  // Vertical lines stand on even bytes, under the two-byte characters of the rules. Column 3
  // becomes 4, and the empty line is padded with four spaces. In "a│" the character starts at byte
  // 1, so it gives way to a space and a new line at byte 2.
  const Case cases[] = {
      {"an odd column moves right", {"──────", "", "──────"}, 3, 4, {"──┬───", "    │", "──┴───"}},
      {"a table line at an odd byte is no line", {"──────", "a│", "──────"}, 1, 2, {"─┬────", "a │", "─┴────"}},
  };
  for (const Case& c : cases) {
    SetUtf8(c.before);
    int column = c.column;
    Recorded(doc, [&] { EXPECT_EQ(editing::ToggleShortVerticalLine(doc, 1, column, 0), 1); });
    EXPECT_EQ(Texts(doc), Gbk(c.after)) << c.name;
    EXPECT_EQ(column, c.movedTo) << c.name;
  }
  // No rule above or below: nothing.
  SetUtf8({"ab", "cd"});
  int column = 0;
  EXPECT_EQ(editing::ToggleShortVerticalLine(doc, 1, column, 0), 0);
}

// Called on row 1 only, yet the change runs through row 2 to the junctions at both ends. Removal
// puts two spaces for each ┃, so the right border keeps its column.
TEST_F(RuledLineToolsTest, ShortVerticalTogglesTheLineBetweenItsJunctions) {
  SetUtf8({"┌─┬─┐", "│  │  │", "│  │  │", "└─┴─┘"});
  int column = 4;
  Recorded(doc, [&] { EXPECT_EQ(editing::ToggleShortVerticalLine(doc, 1, column, 0), 1); });
  EXPECT_EQ(Texts(doc), Gbk({"┌─┰─┐", "│  ┃  │", "│  ┃  │", "└─┸─┘"}));
  Recorded(doc, [&] { EXPECT_EQ(editing::ToggleShortVerticalLine(doc, 1, column, 2), 1); });
  EXPECT_EQ(Texts(doc), Gbk({"┌───┐", "│      │", "│      │", "└───┘"}));
}

TEST_F(RuledLineToolsTest, BlockDrawAlongOneLine) {
  int line = 0, column = 0;
  SetUtf8({"中文字"});
  EXPECT_EQ(editing::DrawLinesByBlock(doc, line, column, 0, false, false), editing::kDrewNothing);  // no block
  SetBlock(doc, document::kRectBlock, 0, 1, 2, 2);  // one double-width character
  EXPECT_EQ(editing::DrawLinesByBlock(doc, line, column, 0, false, false), editing::kDrewNothing);
  // The block is dropped even when nothing was drawn, so each further draw has to set it again.
  EXPECT_EQ(doc.m_blockType, document::kNoBlock);
  // Columns 2 and 4 are the first bytes of two characters, so bytes 2 to 5 are drawn over.
  SetBlock(doc, document::kRectBlock, 0, 1, 2, 4);  // two
  Recorded(doc, [&] { EXPECT_EQ(editing::DrawLinesByBlock(doc, line, column, 0, false, false), 1); });
  EXPECT_EQ(Texts(doc), Gbk({"中──"}));
  EXPECT_TRUE(CoveredMessage());
  EXPECT_EQ(doc.m_blockType, document::kNoBlock);
  // Drawn again over the line: the toggled arms go thick.
  SetBlock(doc, document::kRectBlock, 0, 1, 2, 4);
  Recorded(doc, [&] { editing::DrawLinesByBlock(doc, line, column, 0, false, false); });
  EXPECT_EQ(Texts(doc), Gbk({"中━━"}));
}

// The end rows gain only the arm pointing into the block, ┬ above and ┴ below, while "ab" is
// extended at byte 2.
TEST_F(RuledLineToolsTest, BlockDrawDownOneColumn) {
  SetUtf8({"──────", "ab", "──────"});
  SetBlock(doc, document::kRectBlock, 0, 3, 2, 2);
  int line = 0, column = 0;
  Recorded(doc, [&] { EXPECT_EQ(editing::DrawLinesByBlock(doc, line, column, 0, false, false), 2); });
  EXPECT_EQ(Texts(doc), Gbk({"─┬────", "ab│", "─┴────"}));
  // A block reaching past the text's end adds lines.
  SetUtf8({"x"});
  SetBlock(doc, document::kRectBlock, 0, 3, 0, 0);
  // Here 2 draws a thick line, whereas in the short-line toggles it removes one.
  Recorded(doc, [&] { EXPECT_EQ(editing::DrawLinesByBlock(doc, line, column, 2, false, false), 2); });
  EXPECT_EQ(Texts(doc), Gbk({"┃", "┃", "┃"}));
}

TEST_F(RuledLineToolsTest, BlockDrawPutsADiagonalCodeAndTakesItBack) {
  SetText(doc, {"abcdef", "abcdef", "abcdef", "abcdef"});
  std::string code = "^\\(3,1)";
  textcore::MaskAsciiAsCodes(code);
  // Set away from the block's corner on purpose: the draw must overwrite them with 0 and 1, where
  // the code goes in.
  int line = 2, column = 5;
  SetBlock(doc, document::kRectBlock, 0, 4, 1, 4);
  Recorded(doc, [&] { EXPECT_EQ(editing::DrawLinesByBlock(doc, line, column, 0, false, false), 9); });
  EXPECT_EQ(doc.m_lines.Text(0), "a" + code + "bcdef");
  EXPECT_EQ(line, 0);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(doc.m_blockType, document::kNoBlock);
  SetBlock(doc, document::kRectBlock, 0, 4, 1, 4);
  // The same draw toggles the code off and still returns 9, so the result does not tell putting
  // from taking back.
  Recorded(doc, [&] { EXPECT_EQ(editing::DrawLinesByBlock(doc, line, column, 0, false, false), 9); });
  EXPECT_EQ(doc.m_lines.Text(0), "abcdef");
  // Upward, and on one line when asked for.
  SetBlock(doc, document::kRectBlock, 0, 4, 1, 4);
  editing::DrawLinesByBlock(doc, line, column, 1, false, true);
  // The first number is the row difference: four lines give 3, negative when upward, and a single
  // line gives 0. The upward code also goes in at the block's top left.
  code = "^\\(-3,1)";
  textcore::MaskAsciiAsCodes(code);
  EXPECT_EQ(doc.m_lines.Text(0), "a" + code + "bcdef");
  SetText(doc, {"abcdefgh"});
  SetBlock(doc, document::kRectBlock, 0, 1, 1, 7);
  editing::DrawLinesByBlock(doc, line, column, 1, true, false);
  code = "^\\(0,2)";
  textcore::MaskAsciiAsCodes(code);
  EXPECT_EQ(doc.m_lines.Text(0), "a" + code + "bcdefgh");
}

}  // namespace
