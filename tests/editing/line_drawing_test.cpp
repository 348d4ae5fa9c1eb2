// Line drawing with the cursor keys: the table-line characters each step
// writes, compared with the box-drawing characters as iconv encodes them.
#include "editing/line_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "document/efad_doc.h"
#include "editing_test_support.h"
#include "support/test_support.h"

namespace {

using efadtest::GbkByIconv;

// Holds the document and helpers that run a list of steps and encode the expected lines. Mode 1
// draws thin lines and mode 2 thick ones.
class LineDrawingTest : public edittest::EditingFixture {
 protected:
  // The steps, each at (line, byte column), in one undo record.
  void Draw(int mode, const std::vector<std::pair<std::pair<int, int>, int>>& steps) {
    doc.m_lineDrawMode = static_cast<std::uint8_t>(mode);
    Recorded(doc, [&] {
      // Each step names its own place, so the caret a step would lead to plays no part here.
      for (const auto& [at, step] : steps) editing::DrawLineSegment(doc, at.first, at.second, step);
    });
  }
  std::vector<std::string> Expected(const std::vector<std::string>& utf8) {
    std::vector<std::string> out;
    for (const std::string& t : utf8) out.push_back(GbkByIconv(t));
    return out;
  }
  document::CEFADDoc doc;
};

TEST_F(LineDrawingTest, RightRightDownDownFromAnEmptyArea) {
  SetText(doc, {});
  Draw(1, {{{0, 0}, editing::kDrawRight},
           {{0, 2}, editing::kDrawRight},
           {{0, 4}, editing::kDrawDown},
           {{1, 4}, editing::kDrawDown}});
  // The third step starts at byte 4, where the line arrives from the left, so turning down makes a
  // corner there. The fourth draws in a line that did not exist, which is created and filled with
  // four blanks up to the column.
  EXPECT_EQ(Texts(doc), Expected({"──┐", "    │"}));
  EXPECT_EQ(doc.m_lines.Text(0).substr(4, 2), "\xA9\xB4");
  UndoAll(doc);
  // Undo may leave no line at all or one empty line; both count as the empty document.
  EXPECT_TRUE(Texts(doc).empty() || Texts(doc) == std::vector<std::string>{""});
}

TEST_F(LineDrawingTest, StepsJoinTheLinesAroundThem) {
  struct Case {
    const char* name;
    int mode;
    std::vector<std::string> before;
    std::vector<std::pair<std::pair<int, int>, int>> steps;
    std::vector<std::string> after;
  };
  // A line character is two columns wide, so the steps go by twos and an odd column such as 1
  // becomes 2. In "thick across thin" the middle line is empty beforehand, so the thin upright
  // arms of the cross come from the lines above and below. In "a cut character leaves blanks" the
  // new character covers bytes 2 and 3, half of each Chinese character, and the half left at byte
  // 1 turns into a blank. An erase that would leave one lone arm removes the character.
  const Case cases[] = {
      {"down through a line", 1, {"───"}, {{{0, 2}, editing::kDrawDown}, {{1, 2}, editing::kDrawDown}}, {"─┬─", "  │"}},
      {"across a vertical",
       1,
       {"  │", "  │", "  │"},
       {{{1, 0}, editing::kDrawRight}, {{1, 2}, editing::kDrawRight}},
       {"  │", "─┼", "  │"}},
      {"thick across thin",
       2,
       {"  │", "", "  │"},
       {{{1, 0}, editing::kDrawRight}, {{1, 2}, editing::kDrawRight}},
       {"  │", "━┿", "  │"}},
      {"thick right on an empty document", 2, {}, {{{0, 0}, editing::kDrawRight}}, {"━"}},
      {"an odd column rounds up", 1, {"ab"}, {{{0, 1}, editing::kDrawRight}}, {"ab─"}},
      {"a cut character leaves blanks", 1, {"a中文"}, {{{0, 1}, editing::kDrawRight}}, {"a ─"}},
      {"past the end of a line", 1, {"x"}, {{{0, 1}, editing::kDrawDown}}, {"x │"}},
      {"erase the left arm", 1, {"─┬─", "  │"}, {{{0, 2}, editing::kEraseLeftArm}}, {"─┌─", "  │"}},
      {"erase to a lone arm", 1, {"  │", "  │"}, {{{0, 2}, editing::kEraseDownArm}}, {"", "  │"}},
      {"erase without a table line", 1, {"abc"}, {{{0, 0}, editing::kEraseRightArm}}, {"abc"}},
  };
  for (const Case& c : cases) {
    SetText(doc, Expected(c.before));
    Draw(c.mode, c.steps);
    EXPECT_EQ(Texts(doc), Expected(c.after)) << c.name;
  }
}

TEST_F(LineDrawingTest, PutAtDisplayColumnKeepsCodesBeforeTheColumn) {
  // A two-byte code (zero width) before the column stays in front.
  const std::string code = "\x81\x29";
  SetText(doc, {"ab" + code + "cd"});
  Recorded(doc, [&] { editing::PutAtDisplayColumn(doc, 0, 2, "\xA9\xA4"); });
  // Display column 2 lies both before and after the zero-width code. The character goes in at byte
  // 4, behind the code, and takes the place of "cd".
  EXPECT_EQ(doc.m_lines.Text(0), "ab" + code + "\xA9\xA4");
}

}  // namespace
