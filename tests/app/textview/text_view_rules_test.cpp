// The text window's handler rules that need no window: paging steps, tab
// stops, font and colour steps, typeset margins, the strip tips, the status
// panes, the per-command state and the character information.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/profile/command_table.h"
#include "app/textview/text_view_executor.h"
#include "app/textview/text_view_handlers.h"
#include "platform/cp936.h"

namespace app {
namespace {

using platform::G;

TEST(TextViewRules, RepeatedPagingScrollsTwoToFourPages) {
  // 3,000 lines with 22 rows: page 20, 2999 / 20 = 149, / 32 = 4.
  EXPECT_EQ(RepeatedPageCount(2999, 20), 4);
  EXPECT_EQ(RepeatedPageCount(100, 20), 2);    // short documents still take 2
  EXPECT_EQ(RepeatedPageCount(99999, 20), 4);  // never more than 4
  EXPECT_EQ(RepeatedPageCount(1919, 20), 2);   // 95 / 32 = 2
  EXPECT_EQ(RepeatedPageCount(2559, 20), 3);   // 127 / 32 = 3
  EXPECT_EQ(RepeatedPageCount(10, 0), 2);      // a pane without rows
}

TabStops DefaultStops() {
  TabStops s{};
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint16_t>(10 * i);
  return s;
}

TEST(TextViewRules, TabStopNearAStopRemovesIt) {
  TabStops s = DefaultStops();
  EXPECT_TRUE(ToggleTabStopAt(s, 12));
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 20);  // 10 went, the later stops moved down
  EXPECT_EQ(s[28], 290);
  EXPECT_EQ(s[29], 300);  // the former last + 10
}

TEST(TextViewRules, TabStopBetweenStopsIsInserted) {
  TabStops s = DefaultStops();
  EXPECT_TRUE(ToggleTabStopAt(s, 15));
  EXPECT_EQ(s[1], 10);
  EXPECT_EQ(s[2], 15);
  EXPECT_EQ(s[3], 20);
  EXPECT_EQ(s[29], 280);  // 290 is lost
}

TEST(TextViewRules, FirstStopStaysAndColumnsRightOfAllChangeNothing) {
  TabStops s = DefaultStops();
  EXPECT_FALSE(ToggleTabStopAt(s, 1));
  EXPECT_EQ(s, DefaultStops());
  EXPECT_FALSE(ToggleTabStopAt(s, 400));
  EXPECT_EQ(s, DefaultStops());
  // Removing and setting again gives the stops back in order.
  EXPECT_TRUE(ToggleTabStopAt(s, 20));
  EXPECT_TRUE(ToggleTabStopAt(s, 20));
  EXPECT_EQ(s[2], 20);
  EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
}

TEST(TextViewRules, FontSizeStepsWrapAndOtherKindsGoToKindThree) {
  struct Case {
    int code, step, expected;
  };
  const Case cases[] = {
      {3 * 256 + 48, 1, 3 * 256 + 12},  {3 * 256 + 12, -1, 3 * 256 + 48}, {4 * 256 + 20, 1, 4 * 256 + 21},
      {4 * 256 + 20, -1, 4 * 256 + 19}, {1 * 256 + 16, 1, 3 * 256 + 25},  {2 * 256 + 16, -1, 3 * 256 + 25},
      {784, 1, 3 * 256 + 17},  // the default code 784 is kind 3, size 16
  };
  for (const Case& c : cases) EXPECT_EQ(StepCellFontCode(c.code, c.step), c.expected) << c.code << " " << c.step;
}

TEST(TextViewRules, ColourSchemeCycle) {
  EXPECT_EQ(StepColorScheme(9, 1), 15);
  EXPECT_EQ(StepColorScheme(15, 1), 1);
  EXPECT_EQ(StepColorScheme(1, -1), 15);
  EXPECT_EQ(StepColorScheme(15, -1), 9);
  EXPECT_EQ(StepColorScheme(4, 1), 5);
  EXPECT_EQ(StepColorScheme(12, 1), 7);  // outside the cycle: 7 without a step
  EXPECT_EQ(StepColorScheme(3, 13), 3);  // a band of the line ruler
  EXPECT_EQ(StepColorScheme(3, 25), 15);
  EXPECT_EQ(StepColorScheme(3, 21), 7);  // 11 is no scheme
  // Ten steps forward come back.
  int s = 7;
  for (int i = 0; i < 10; ++i) s = StepColorScheme(s, 1);
  EXPECT_EQ(s, 7);
  EXPECT_EQ(SchemeOfBackgroundChoice(0), 9);
  EXPECT_EQ(SchemeOfBackgroundChoice(3), 3);
  EXPECT_EQ(SchemeOfBackgroundChoice(8), 15);
}

TEST(TextViewRules, TypesetMarginsAreMadeOddAndEvenAndChecked) {
  std::int32_t left = 1, right = 70;
  EXPECT_TRUE(TakeTypesetMargins(6, 31, left, right));
  EXPECT_EQ(left, 5);
  EXPECT_EQ(right, 32);
  EXPECT_FALSE(TakeTypesetMargins(0, 40, left, right));   // left must be above 0
  EXPECT_FALSE(TakeTypesetMargins(5, 12, left, right));   // 8 < right - left
  EXPECT_FALSE(TakeTypesetMargins(1, 190, left, right));  // right - left <= 180
  EXPECT_FALSE(TakeTypesetMargins(121, 200, left, right));
  EXPECT_EQ(left, 5);
  EXPECT_EQ(right, 32);
  EXPECT_FALSE(TakeTypesetMargins(1, 181, left, right));  // 181 becomes 182: 181 apart
  EXPECT_TRUE(TakeTypesetMargins(1, 181 - 1, left, right));
  EXPECT_EQ(right, 180);
}

TEST(TextViewRules, StripTipsByBand) {
  // A strip from y 20 to y 180: eight bands of 20 pixels.
  EXPECT_EQ(StripTipText(20, 20, 180), G("深蓝色背景"));
  EXPECT_EQ(StripTipText(39, 20, 180), G("深蓝色背景"));
  EXPECT_EQ(StripTipText(40, 20, 180), G("绿色背景"));
  EXPECT_EQ(StripTipText(179, 20, 180), G("浅蓝色背景"));
  EXPECT_EQ(StripTipText(180, 20, 180), "");
  EXPECT_EQ(StripTipText(19, 20, 180), "");
  EXPECT_EQ(StripTipText(30, 20, 20), "");  // a pane without a strip
  EXPECT_EQ(LinePaneText(12), G("12行"));
  EXPECT_EQ(ColumnPaneText(3), G("3列"));
}

TEST(TextViewRules, DeletedTextFlagFollowsTheCommand) {
  const CommandCode del = MakeCommandCode('5', '5');
  const CommandCode back = MakeCommandCode('5', '6');
  EXPECT_EQ(DeletedTextFlagAfter(0, del), 0x01);
  EXPECT_EQ(DeletedTextFlagAfter(0x83, del), 0x01);
  EXPECT_EQ(DeletedTextFlagAfter(0x81, back), 0x02);
  EXPECT_EQ(DeletedTextFlagAfter(0x01, back), 0x02);
  EXPECT_EQ(DeletedTextFlagAfter(0x41, del), 0x41);  // other bits stay
  EXPECT_EQ(DeletedTextFlagAfter(0x03, MakeCommandCode('0', '1')), 0);
}

TEST(TextViewRules, RepeatedKeysCycleVariants) {
  struct Case {
    const char* code;
    int repeat, expected;
  };
  const Case cases[] = {{"09", 3, 1}, {"10", 2, 0}, {"31", 5, 1}, {"46", 4, 0}, {"41", 4, 1}, {"47", 2, 2},
                        {"A9", 3, 0}, {"AA", 5, 2}, {"A8", 0, 3}, {"A8", 1, 4}, {"A8", 2, 3}, {"01", 7, 7}};
  for (const Case& c : cases)
    EXPECT_EQ(RepeatVariant(MakeCommandCode(c.code[0], c.code[1]), c.repeat), c.expected) << c.code << c.repeat;
}

TEST(TextViewRules, CharacterInformation) {
  const std::string body = "A" + G("中") + "\x81\x41" + "\x91\x21";
  EXPECT_EQ(CharacterInfoText(body, 0), G("“A”内码=41 十进制=65"));
  EXPECT_EQ(CharacterInfoText(body, 1), G("“中”内码=D6D0 十进制=214,208"));
  // A second byte below 0x80 is shown as a character too.
  EXPECT_EQ(CharacterInfoText(body, 3), G("“") + "\x81\x41" + G("”内码=8141 十进制=129,65(A)"));
  const std::string code = CharacterInfoText(body, 5);
  EXPECT_EQ(code.rfind("[", 0), 0u);
  EXPECT_NE(code.find(G("内码=9121 存储码=")), std::string::npos);
  EXPECT_EQ(CharacterInfoText(body, 7), "");
  EXPECT_EQ(CharacterInfoText(body, -1), "");
}

TEST(TextViewRules, CommandsNotYetAvailableNameTheirWord) {
  EXPECT_EQ(NotAvailableText(MakeCommandCode('7', '2')), G("^1本版本尚不能执行命令 Ins-Clip"));
}

}  // namespace
}  // namespace app

namespace app {
namespace {

std::vector<CommandCode> Codes(std::initializer_list<const char*> words) {
  std::vector<CommandCode> out;
  for (const char* w : words) out.push_back(MakeCommandCode(w[0], w[1]));
  return out;
}

// The codes of the command table that a text window passes to the
// application: file, window, bar, view-mode and help commands, page-window
// commands and the literal-text marker.
const std::vector<CommandCode>& FallbackCodes() {
  static const std::vector<CommandCode> codes =
      Codes({"30", "DB", "DC", "DD", "DE", "E0", "E1", "E2", "E3", "E4", "E5", "E6", "E7", "E8", "E9", "EA", "EB",
             "EC", "EE", "EF", "F0", "F1", "F6", "F7", "F8", "F9", "FA", "FB", "FF", "G0", "G1", "G2", "G3", "G4",
             "G5", "G7", "G8", "G9", "GA", "GC", "I9", "II", "JT", "JV", "JW", "JZ", "KA", "FC", "LG"});
  return codes;
}

TEST(TextViewExecutorTable, EveryCommandHasARowOrGoesToTheApplication) {
  const auto& fallback = FallbackCodes();
  for (const CommandRow& row : CommandTable()) {
    const bool passedOn = std::find(fallback.begin(), fallback.end(), row.code) != fallback.end();
    EXPECT_NE(IsTextViewCommand(row.code), passedOn) << row.functionWord;
  }
  EXPECT_FALSE(IsTextViewCommand(0x5A5A));  // a code of no row
}

TEST(TextViewExecutorTable, GuardedKeepingExtendingAndUnavailableRowsAreRows) {
  for (const CommandRow& row : CommandTable()) {
    if (IsGuardedCommand(row.code) || KeepsTemporaryBlock(row.code) || IsBlockExtendingCommand(row.code)) {
      EXPECT_TRUE(IsTextViewCommand(row.code)) << row.functionWord;
    }
    EXPECT_FALSE(IsGuardedCommand(row.code) && KeepsTemporaryBlock(row.code)) << row.functionWord;
  }
  for (const UnavailableCommand& c : UnavailableCommands()) {
    EXPECT_TRUE(IsTextViewCommand(c.code)) << CommandCodeText(c.code);
    EXPECT_NE(FindCommand(c.code), nullptr) << CommandCodeText(c.code);
  }
  EXPECT_TRUE(IsGuardedCommand(MakeCommandCode('5', '7')));      // Kill-line
  EXPECT_TRUE(KeepsTemporaryBlock(MakeCommandCode('4', '7')));   // Data-set
  EXPECT_FALSE(KeepsTemporaryBlock(MakeCommandCode('0', '1')));  // Dn
  EXPECT_TRUE(IsBlockExtendingCommand(MakeCommandCode('D', '2')));
}

}  // namespace
}  // namespace app
