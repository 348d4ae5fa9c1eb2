// The script checker: inputs as AutoCAD takes them, each command's prompts.
#include <gtest/gtest.h>

#include "script_test_util.h"
#include "tests/support/qt_app.h"
#include "tools/scriptcheck/script_check.h"

namespace {

using zentrix::scripts::testing::G;

// The last line gets its CR LF too, so a script of one line still ends with the Enter that the
// line end stands for.
std::string Script(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (auto l : lines) out += G(l) + "\r\n";
  return out;
}

// Each case is a script of one line, and the CR LF added by Script counts as one more Enter. For
// INSERT with three blanks, the first ends the point, the next two accept the scales and the line
// end accepts the rotation. LINE needs one blank: it ends the last point, and the line end then
// ends the command. A second blank would end LINE early and let the line end repeat it.
TEST(CheckerPrompts, BlanksTooManyOrTooFewFail) {
  struct Case {
    const char* line;
    bool ok;
  };
  const Case cases[] = {
      {"INSERT Jiantous 425.1824,-370.625   ", true},
      {"INSERT Jiantous 425.1824,-370.625    ", false},  // a fourth blank repeats INSERT
      {"INSERT Jiantous 425.1824,-370.625  ", false},    // rotation swallows the next command
      {"style ST 宋体     ", true},
      {"style ST 宋体    ", false},
      {"style ST 宋体      ", false},
      {"NEW   ", true},
      {"NEW  ", false},
      {"LINE 386.1824,-38.25 @34,0 @0,-24.25 ", true},
      {"LINE 386.1824,-38.25 @34,0 @0,-24.25  ", false},
      {"LINE 386.1824,-38.25 @34,0 @0,-24.25", false},
      {"_erase 620,-700 1200,-1120 ", true},
      {"_erase 620,-700 1200,-1120", false},
      {"TEXT 387,-40.75 2 0 K12+110推至K12+180", true},
      {"TEXT 443,-34 2.5 0 ", true},
      {"TEXT 443,-34 2.5 0", false},
      {"TEXT 443,-34  2.5 0 x", false},
      {"color 2", true},
      {"color 2 ", false},
      {"color x", false},
      {"LIMITS -780,-1200 10,297 ZOOM ALL", true},
      {"IMAGE A B rmtopic 650,-1100 500 0", true},
      {"SHELL MD 土石方数量调配表 ", true},
      {"DEL 土石方数量调配表\\0--1公里土石方数量调配表.BAK", true},
      {"SAVE 土石方数量调配表\\0--1公里土石方数量调配表.DWG", true},
      {"SAVEAS r14 土石方数量调配表\\0--1公里土石方数量调配表.DWG", true},
      {"SAVEAS r14 x.DWG ", false},
      {"ZOOM E", true},
      {"ZOOM Q", false},
      {"FILLET 1", false},
      {"TEXT 1,2,3 2 0 x", false},
  };
  for (const Case& c : cases) {
    // The trace prints the line itself, as the cases differ mainly in their trailing blanks.
    SCOPED_TRACE(c.line);
    auto s = scriptcheck::CheckScript(Script({c.line}));
    EXPECT_EQ(s.ok(), c.ok) << s.ProblemsText();
  }
}

// Text starts after the blank that ends the second corner and runs over lines until an empty one,
// so the blank after 12.5 belongs to the text.
TEST(CheckerPrompts, MtextEndsWithTheEmptyLineAfterItsText) {
  auto good = scriptcheck::CheckScript(Script({"MTEXT 29,-7 J MC H 2.5 42,-7 12.5 ", "", "color 7"}));
  ASSERT_TRUE(good.ok()) << good.ProblemsText();
  ASSERT_EQ(good.drawings[0].mtexts.size(), 1u);
  EXPECT_EQ(good.drawings[0].mtexts[0].text, "12.5 ");
  EXPECT_EQ(good.drawings[0].mtexts[0].justify, "MC");
  EXPECT_EQ(good.drawings[0].mtexts[0].height, 2.5);
  // Without the empty line, color 7 is taken as more text and the command is still open when the
  // script ends.
  EXPECT_FALSE(scriptcheck::CheckScript(Script({"MTEXT 29,-7 J MC H 2.5 42,-7 12.5 ", "color 7"})).ok());
  EXPECT_FALSE(scriptcheck::CheckScript(Script({"MTEXT 29,-7 J MC H 2.5 42,-7 12.5 "})).ok());
  // Here no blank follows the second corner, so the line end answers that prompt instead of a
  // blank.
  EXPECT_FALSE(scriptcheck::CheckScript(Script({"MTEXT 29,-7 J MC H 2.5 42,-7", "12.5", ""})).ok());
  EXPECT_FALSE(scriptcheck::CheckScript(Script({"MTEXT 29,-7 J XX H 2.5 42,-7 a", ""})).ok());
}

// A line must end in CR LF: LF alone and no end at all both fail. SAVEAS with only blanks for a
// name takes the drawing's current name, which the SAVE before it has set. The last script has no
// such SAVE.
TEST(CheckerPrompts, LineEndsAndSaveAsCurrentName) {
  EXPECT_FALSE(scriptcheck::CheckScript("color 2\n").ok());
  EXPECT_FALSE(scriptcheck::CheckScript("color 2").ok());
  auto s = scriptcheck::CheckScript(Script({"SAVE a.DWG", "SAVEAS r14  ", "", "", "NEW   ", "color 3"}));
  EXPECT_TRUE(s.ok()) << s.ProblemsText();
  EXPECT_EQ(s.drawings.size(), 2u);
  EXPECT_FALSE(scriptcheck::CheckScript(Script({"SAVEAS r14  ", "", "", "", "color 3"})).ok());
}

// The LINE starts at 386.1824,-38.25. Adding 34 to x gives 420.1824, and taking 24.25 from y gives
// -62.5, so one command makes two segments. The erase window spans x 620 to 1200 and y -1120 to
// -700; it holds the text at 666,-880 but neither the lines nor the insert. NEW starts a second
// drawing, whose text is counted apart.
TEST(CheckerDrawings, CollectsObjectsAndErases) {
  auto s = scriptcheck::CheckScript(Script({
      "color 2",
      "LINE 386.1824,-38.25 @34,0 @0,-24.25 ",
      "INSERT Jiantous 425.1824,-370.625   ",
      "TEXT 666,-880 25 0 Zentrix Ver4.12 ",
      "_erase 620,-700 1200,-1120 ",
      "SAVE d.DWG",
      "NEW   ",
      "TEXT 1,-6 2.5 0 K12+000",
  }));
  ASSERT_TRUE(s.ok()) << s.ProblemsText();
  ASSERT_EQ(s.drawings.size(), 2u);
  const auto& d = s.drawings[0];
  ASSERT_EQ(d.lines.size(), 2u);
  EXPECT_DOUBLE_EQ(d.lines[0].b.x, 420.1824);
  EXPECT_DOUBLE_EQ(d.lines[1].b.y, -62.5);
  EXPECT_EQ(d.lines[1].color, 2);
  EXPECT_EQ(d.inserts.size(), 1u);
  EXPECT_TRUE(d.texts.empty());  // erased
  EXPECT_EQ(d.erased, 1);
  EXPECT_EQ(d.savedAs, "d.DWG");
  EXPECT_EQ(s.drawings[1].texts.size(), 1u);
}

// The Qt application is set up before the picture is drawn.
TEST(CheckerDrawings, RendersPng) {
  efadtest::EnsureQtApp();
  auto s = scriptcheck::CheckScript(
      Script({"color 2", "LINE 0,0 @10,0 @0,-10 ", "TEXT 1,-6 2.5 0 K12+000推至",
              "INSERT 路基土石方数量计算表调配用_TK 0,0   ", "MTEXT 29,-7 J MC H 2.5 42,-7 1 ", ""}));
  ASSERT_TRUE(s.ok()) << s.ProblemsText();
  auto png = std::filesystem::path(EFAD_TEST_BINARY_DIR) / "checker_render.png";
  // A picture left by an earlier run would let the size check below pass without a new one being
  // written.
  std::filesystem::remove(png);
  ASSERT_TRUE(scriptcheck::RenderDrawingPng(s.drawings[0], png, 800));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
}

}  // namespace
