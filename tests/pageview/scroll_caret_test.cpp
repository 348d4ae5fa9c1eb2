// Scrolling commands that carry the caret: after a page down the caret
// stands on the text that moved under its old place on the screen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pageview_test_support.h"

namespace pagetest {
namespace {

class ScrollCaretTest : public PageWindowFixture {};

TEST_F(ScrollCaretTest, PageDownKeepsTheCaretsPlaceOnTheScreen) {
  SmallPages();
  NumberedLines(80);
  pageview::CMainView& v = Open(420, 300);
  doc->LayOutAll();  // every page counts for the scroll range
  ASSERT_EQ(v.SetCaret(2, 1), 1);
  platform::Rect before{};
  ASSERT_EQ(v.GetCaretRectInView(before), 1);
  v.ExecuteCommand('0' << 8 | '6');  // PgDn
  EXPECT_EQ(v.ScrollPosition(1), 15);
  // 300 pixels are about 17 lines of 108 dots (17.3 pixels).
  EXPECT_GE(v.m_nCaretLine, 18);
  EXPECT_LE(v.m_nCaretLine, 20);
  platform::Rect after{};
  ASSERT_EQ(v.GetCaretRectInView(after), 1);
  EXPECT_LT(std::abs(after.top - before.top), 18);
  EXPECT_EQ(v.m_bScrollMovesCaret, 0) << "only for the command";
  // Back up again.
  v.ExecuteCommand('0' << 8 | '5');  // PgUp
  EXPECT_EQ(v.ScrollPosition(1), 0);
  EXPECT_EQ(v.m_nCaretLine, 2);
}

}  // namespace
}  // namespace pagetest
