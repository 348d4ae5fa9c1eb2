// The arithmetic of the page column: visible entries from the scroll
// positions, zoom fitting, scroll-bar steps, bringing a span into view and
// the range of visible entries, each worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "pageview/page_geometry.h"

namespace {

using pageview::PageColumnInputs;
using platform::Rect;

// An A4 page at 96 pixels an inch is 794 x 1123 pixels; in paper display an
// entry is 15 pixels (gap 10 + shadow 5) larger each way.
PageColumnInputs Column(int sheets, int hpos, int vpos, int unit, int w, int h, bool paper = true) {
  PageColumnInputs in;
  in.sheets = sheets;
  in.hpos = hpos;
  in.vpos = vpos;
  in.unit = unit;
  in.clientWidth = w;
  in.clientHeight = h;
  in.bare = {794, 1123};
  in.extent = paper ? platform::Size{809, 1138} : platform::Size{794, 1123};
  return in;
}

struct Entry {
  int page;
  Rect client;
  Rect device;
};

struct ColumnCase {
  const char* what;
  PageColumnInputs in;
  std::vector<Entry> expected;
};

TEST(PageColumn, EntriesFollowTheScrollPositions) {
  const ColumnCase cases[] = {
      {"top of the first page", Column(3, 0, 0, 20, 800, 600), {{0, {0, 0, 794, 600}, {0, 0, 794, 600}}}},
      // Y = 1120: 3 rows of page 0 show, then the 15-pixel gap, then page 1
      // from row 18 to the bottom (582 rows).
      {"a page break in the window",
       Column(3, 0, 56, 20, 800, 600),
       {{0, {0, 0, 794, 3}, {0, 1120, 794, 1123}}, {1, {0, 18, 794, 600}, {0, 0, 794, 582}}}},
      // Y = 1125 lies 2 pixels into the gap: page 0's entry has no height
      // and page 1 starts 15 - 2 = 13 pixels down.
      {"the window top inside the gap",
       Column(3, 0, 225, 5, 800, 600),
       {{0, {0, 0, 794, -2}, {0, 1125, 794, 1123}}, {1, {0, 13, 794, 600}, {0, 0, 794, 587}}}},
      // X = 200: the window shows columns 200..699 of the page.
      {"scrolled to the right", Column(3, 10, 0, 20, 500, 300), {{0, {0, 0, 500, 300}, {200, 0, 700, 300}}}},
      // Normal pages touch: Y = 1000 shows 123 rows of page 0, page 1 at once.
      {"normal pages",
       Column(3, 0, 50, 20, 800, 600, false),
       {{0, {0, 0, 794, 123}, {0, 1000, 794, 1123}}, {1, {0, 123, 794, 600}, {0, 0, 794, 477}}}},
      {"past the last sheet", Column(1, 0, 50, 20, 800, 600, false), {{0, {0, 0, 794, 123}, {0, 1000, 794, 1123}}}},
      {"no sheets", Column(0, 0, 0, 20, 800, 600), {}},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<pageview::VisiblePage> got = pageview::LayOutPageColumn(c.in);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].page, c.expected[i].page);
      EXPECT_EQ(got[i].client, c.expected[i].client);
      EXPECT_EQ(got[i].deviceVisible, c.expected[i].device);
    }
  }
}

TEST(PageColumn, FittingTheWindow) {
  struct Case {
    int mode, w, h;
    platform::Size page;
    int zoom;
  };
  const Case cases[] = {
      {1, 800, 600, {798, 1123}, 1000},                                    // 800 / (798 + 2)
      {1, 50, 600, {794, 1123}, 100},                                      // 62 is raised to 100
      {1, 5000, 600, {794, 1123}, 2000},                                   // 6281 is limited to 2000
      {2, 800, 1123, {794, 1123}, 1000}, {2, 800, 561, {794, 1123}, 499},  // 499.55 truncated
      {0, 800, 600, {794, 1123}, 0},                                       // no fitting
      {1, 0, 600, {794, 1123}, 0},                                         // no client area
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.w << "x" << c.h);
    EXPECT_EQ(pageview::FitZoom(c.mode, c.w, c.h, c.page), c.zoom);
  }
}

TEST(PageColumn, ScrollBarSteps) {
  using namespace pageview;
  struct Case {
    int code, position, step, thumb, expected;
  };
  // Bar range 0..40.
  const Case cases[] = {
      {kLineUp, 0, 10, 0, 0},          {kLineUp, 5, 10, 0, 4},
      {kLineDown, 40, 10, 0, 40},      {kLineDown, 5, 10, 0, 6},
      {kPageUp, 5, 10, 0, 0},          {kPageDown, 35, 10, 0, 40},
      {kPageDown, 5, 14, 0, 19},       {kTop, 20, 10, 0, 0},
      {kBottom, 20, 10, 0, 40},        {kThumbTrack, 3, 10, 17, 17},
      {kThumbPosition, 3, 10, 22, 22}, {kNoScroll, 3, 10, 22, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " at " << c.position);
    EXPECT_EQ(ScrollBarTarget(c.code, c.position, 0, 40, c.step, c.thumb), c.expected);
  }
}

TEST(PageColumn, BringingASpanIntoView) {
  struct Case {
    const char* what;
    int start, length, client, unit, position, maximum, expected;
  };
  const Case cases[] = {
      // Start target 1000 / 20 = 50; end target (1030 - 600) / 20 + 1 = 22.
      {"end target nearer", 1000, 30, 600, 20, 0, 100, 22},
      {"start target nearer", 1000, 30, 600, 20, 60, 100, 50},
      {"a tie takes the start", 1000, 30, 600, 20, 36, 100, 50},
      // Wider than the window: the end is half a window past the start,
      // (1300 - 600) / 20 + 1 = 36.
      {"wider than the window", 1000, 800, 600, 20, 0, 100, 36},
      {"limited to the range", 1000, 30, 600, 20, 60, 30, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pageview::BringIntoViewTarget(c.start, c.length, c.client, c.unit, c.position, 0, c.maximum), c.expected);
  }
}

TEST(PageColumn, WhenASpanNeedsScrolling) {
  struct Case {
    int start, end;
    bool needs;
  };
  // Visible 0..1000 of a window 1000 long.
  const Case cases[] = {
      {100, 200, false},   {-10, 50, true},
      {990, 1200, true},    // its start shows, but less than a third of the window after it
      {500, 1200, false},   // half the window shows after its start
      {1002, 1003, false},  // within the slack of 3
      {1004, 1010, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    EXPECT_EQ(pageview::SpanNeedsScroll(c.start, c.end, 0, 1000, 1000), c.needs);
  }
}

TEST(PageColumn, VisibleEntryRange) {
  struct Case {
    int y, extent, bare, height, first, last;
  };
  const Case cases[] = {
      {0, 1138, 1123, 600, 0, 0},  {1120, 1138, 1123, 600, 0, 1}, {1000, 1123, 1123, 600, 0, 1},
      {0, 1138, 1123, 2400, 0, 2}, {2276, 1138, 1123, 600, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "y " << c.y << " height " << c.height);
    int first = -1, last = -1;
    pageview::VisibleEntryRange(c.y, c.extent, c.bare, c.height, first, last);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

}  // namespace
