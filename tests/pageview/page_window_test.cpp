// The page window over a document: page extents at any zoom, the settings
// it starts with, the visible pages and the page under a point, scrolling by
// the bars and the wheel, and the painted pages (desk, paper, shadows, text
// frames, text) against hand-worked pixels and a stored rendering.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>

#include "pageview_test_support.h"

namespace pagetest {
namespace {

using pageview::CMainView;
using platform::Rect;
using platform::Size;

class PageWindowTest : public PageWindowFixture {};

// Pixels of small pages (1000 x 1400 tenths of a millimetre) at 96 pixels
// an inch: 1000 * 96 / 254 = 377.95 and 1400 * 96 / 254 = 529.13.
TEST_F(PageWindowTest, PageExtentAtEveryZoom) {
  SmallPages();
  NumberedLines(10);
  CMainView& v = Open(400, 300);
  struct Case {
    int zoom;
    int displayMode;
    Size bare, extent;
  };
  const Case cases[] = {
      {1000, 0, {378, 529}, {393, 544}},    // paper display: gap 10 and shadow 5 added
      {1000, 1, {378, 529}, {378, 529}},    // normal pages touch
      {2000, 0, {756, 1058}, {771, 1073}},  // twice as large
      {500, 0, {189, 265}, {204, 280}},     // 264.5 rounds away from zero
      {1500, 1, {567, 794}, {567, 794}},    // 793.5 rounds up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zoom << " mode " << c.displayMode);
    doc->m_pageDisplayMode = c.displayMode;
    v.SetZoom(c.zoom, c.zoom);
    EXPECT_EQ(v.GetPageExtent(1), c.bare);
    EXPECT_EQ(v.GetPageExtent(0), c.extent);
  }
}

TEST_F(PageWindowTest, SettingsCarryToTheNextWindow) {
  document::theAppSettings.pageWindowSetting4804 = 0;  // rulers off elsewhere
  document::theAppSettings.pageWindowSetting4868 = 1500;
  document::theAppSettings.pageWindowSetting4872 = 1500;
  NumberedLines(3);
  CMainView& v = Open(400, 300);
  EXPECT_EQ(v.m_bShowRulers, 0);
  EXPECT_EQ(v.m_nZoomX, 1500);
  EXPECT_EQ(v.m_nZoomY, 1500);
  // A change here is what the next window starts with.
  v.SetZoom(800, 900);
  EXPECT_EQ(document::theAppSettings.pageWindowSetting4868, 800);
  EXPECT_EQ(document::theAppSettings.pageWindowSetting4872, 900);
  v.ToggleRulers();
  EXPECT_EQ(document::theAppSettings.pageWindowSetting4804, 1);
  v.ToggleScrollBars();
  EXPECT_EQ(document::theAppSettings.pageWindowSetting4812, 0);
}

TEST_F(PageWindowTest, FitToWidthFollowsTheWindow) {
  SmallPages();
  NumberedLines(3);
  document::theAppSettings.pageZoom = 1;
  CMainView& v = Open(760, 300);
  // 760 / (378 + 2) pixels.
  EXPECT_EQ(v.m_nZoomX, 2000);
  v.show();
  v.resize(190, 300);
  EXPECT_EQ(v.m_nZoomX, 500);
  // A window of no width changes nothing.
  v.resize(0, 300);
  EXPECT_EQ(v.m_nZoomX, 500);
}

TEST_F(PageWindowTest, VisiblePagesAndThePageUnderAPoint) {
  SmallPages();
  NumberedLines(200);
  doc->LayOutAll();
  ASSERT_GE(doc->GetPageCount(), 3);
  CMainView& v = Open(400, 600);
  v.BuildVisiblePages();
  // Page 0 rows 0..528, the gap, page 1 from row 544.
  ASSERT_EQ(v.VisiblePages().size(), 2u);
  EXPECT_EQ(v.VisiblePages()[0].client, (Rect{0, 0, 378, 529}));
  EXPECT_EQ(v.VisiblePages()[1].client, (Rect{0, 544, 378, 600}));
  int page = -1, entry = -1;
  // Inside the text area of page 1 (its margin is 38 pixels).
  EXPECT_NE(v.PageFromPoint({100, 590}, &page, &entry, 0), nullptr);
  EXPECT_EQ(page, 1);
  EXPECT_EQ(entry, 1);
  // In the margin: no page exactly, the nearest entry's page otherwise.
  EXPECT_EQ(v.PageFromPoint({10, 10}, &page, &entry, 0), nullptr);
  EXPECT_EQ(page, INT_MAX);
  EXPECT_NE(v.PageFromPoint({10, 536}, &page, &entry, 1), nullptr);
  EXPECT_EQ(page, 0);
  // The logical visible part of a page is in tenths of a millimetre.
  EXPECT_EQ(v.VisiblePages()[0].logicalVisible, (Rect{0, 0, 1000, 1400}));
}

TEST_F(PageWindowTest, FoldedSheetsHoldTwoPages) {
  SmallPages();
  doc->m_pageFormat.m_paperWidth = 2000;  // two pages side by side
  doc->m_pageFormat.m_folding = 1;
  doc->m_pageFormat.m_foldMode = document::PageFormat::kFoldSeparate;
  NumberedLines(60);
  doc->LayOutAll();
  ASSERT_EQ(doc->GetPageCount(), 3);
  CMainView& v = Open(800, 1200);
  EXPECT_EQ(v.GetSheetCount(), 2);
  const pageview::VisiblePage* second = v.FindVisiblePage(2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->page, 1);
  EXPECT_EQ(v.FindVisiblePage(3), second) << "the empty half of the last sheet";
  int first = -1, last = -1;
  v.GetVisiblePageRange(&first, &last, 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 1);
  v.GetVisiblePageRange(&first, &last, 0);
  EXPECT_EQ(last, 2);
}

TEST_F(PageWindowTest, WheelAndBarsScroll) {
  SmallPages();
  NumberedLines(200);
  doc->LayOutAll();
  const int pages = doc->GetPageCount();
  CMainView& v = Open(400, 590);
  int maxX = 0, maxY = 0, pageX = 0, pageY = 0;
  v.GetScrollRanges(maxX, maxY, pageX, pageY);
  // pages * 544 rows less the window, in units of 20 rows, rounded up.
  EXPECT_EQ(maxY, (pages * 544 - 590 + 19) / 20);
  EXPECT_EQ(maxX, 0);
  EXPECT_EQ(pageY, 29);
  struct Step {
    int delta;
    int position;
  };
  // 120 wheel units scroll two lines, 30 one line; toward the user is down.
  const Step steps[] = {{-120, 2}, {-30, 3}, {30, 2}, {120, 0}, {120, 0}};
  for (const Step& s : steps) {
    v.OnMouseWheel(s.delta);
    EXPECT_EQ(v.ScrollPosition(1), s.position) << s.delta;
  }
  // A page is the window's height in units (590 / 20 = 29); half a page 14.
  v.OnVScroll(pageview::kPageDown, 0);
  EXPECT_EQ(v.ScrollPosition(1), 29);
  v.m_bHalfPageScroll = 1;
  v.OnVScroll(pageview::kPageDown, 0);
  EXPECT_EQ(v.ScrollPosition(1), 43);
  v.OnVScroll(pageview::kBottom, 0);
  EXPECT_EQ(v.ScrollPosition(1), maxY);
  v.OnVScroll(pageview::kLineDown, 0);
  EXPECT_EQ(v.ScrollPosition(1), maxY);
  v.OnVScroll(pageview::kThumbTrack, 7);
  EXPECT_EQ(v.ScrollPosition(1), 7);
  // The list follows: at 140 rows page 0's last 389 rows show.
  v.BuildVisiblePages();
  EXPECT_EQ(v.VisiblePages()[0].deviceVisible.top, 140);
  EXPECT_EQ(v.VisiblePages()[1].client.top, 529 - 140 + 15);
}

// ---------------------------------------------------------------------------
// Painting

int Ink(const QImage& image, const QRect& area) {
  int ink = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ink += image.pixel(x, y) != qRgb(255, 255, 255);
  return ink;
}

TEST_F(PageWindowTest, PaintsDeskPaperShadowsFramesAndText) {
  SmallPages();
  NumberedLines(40);  // two pages
  doc->LayOutAll();
  ASSERT_EQ(doc->GetPageCount(), 2);
  CMainView& v = Open(420, 700);
  v.RenderNow();
  const QImage& image = v.BackingImage();
  ASSERT_EQ(image.size(), QSize(420, 700));
  const QRgb desk = qRgb(128, 128, 128);
  const QRgb paper = qRgb(255, 255, 255);
  const QRgb black = qRgb(0, 0, 0);
  const QRgb grey = qRgb(192, 192, 192);
  // Page 0 covers 0..377 x 0..528; its shadow 5 pixels below and beside,
  // starting 5 pixels in; the gap below it to row 543; page 1 from row 544.
  EXPECT_EQ(image.pixel(200, 10), paper);
  EXPECT_EQ(image.pixel(100, 531), black);
  EXPECT_EQ(image.pixel(380, 300), black);
  EXPECT_EQ(image.pixel(380, 2), desk);
  EXPECT_EQ(image.pixel(2, 531), desk);
  EXPECT_EQ(image.pixel(400, 300), desk);
  EXPECT_EQ(image.pixel(100, 540), desk);
  EXPECT_EQ(image.pixel(200, 550), paper);
  // The text area (38..340 x 38..491) has a dotted grey frame one pixel out.
  int frameGrey = 0;
  for (int x = 37; x <= 340; ++x) {
    const QRgb p = image.pixel(x, 37);
    EXPECT_TRUE(p == grey || p == paper) << x;
    frameGrey += p == grey;
  }
  EXPECT_GT(frameGrey, 100);
  EXPECT_EQ(image.pixel(36, 36), paper);
  // The lines are drawn inside the text areas of both pages and nowhere
  // else on the paper.
  EXPECT_GT(Ink(image, QRect(39, 39, 300, 450)), 200);
  EXPECT_GT(Ink(image, QRect(39, 544 + 39, 300, 100)), 100);
  EXPECT_EQ(Ink(image, QRect(342, 39, 30, 450)), 0);
}

TEST_F(PageWindowTest, NormalPagesTouchWithADottedBreak) {
  SmallPages();
  NumberedLines(40);
  doc->LayOutAll();
  doc->m_pageDisplayMode = 1;
  CMainView& v = Open(420, 700);
  v.RenderNow();
  const QImage& image = v.BackingImage();
  // No shadow, no gap: page 1 starts at row 529; row 528 is the dotted
  // break line of page 0.
  EXPECT_EQ(image.pixel(380, 300), qRgb(128, 128, 128));
  EXPECT_EQ(image.pixel(200, 531), qRgb(255, 255, 255));
  int dots = 0;
  for (int x = 0; x < 378; ++x) dots += image.pixel(x, 528) == qRgb(0, 0, 0);
  EXPECT_GT(dots, 100);
  EXPECT_LT(dots, 378);
}

// The stored rendering of two pages at a fixed size. The page areas outside
// the text must match exactly; inside the text areas a few pixels may differ
// with the fonts' rasterising. EFAD_UPDATE_TEST_IMAGES=1 writes the image
// anew.
TEST_F(PageWindowTest, TwoPagesMatchTheStoredRendering) {
  SmallPages();
  NumberedLines(40);
  doc->LayOutAll();
  CMainView& v = Open(420, 700);
  v.RenderNow();
  const QImage shown = v.BackingImage().convertToFormat(QImage::Format_RGB32);
  const std::filesystem::path stored = std::filesystem::path(EFAD_TEST_DATA) / "data" / "two_pages.png";
  if (std::getenv("EFAD_UPDATE_TEST_IMAGES")) {
    ASSERT_TRUE(shown.save(QString::fromStdString(stored.string())));
  }
  const QImage expected = QImage(QString::fromStdString(stored.string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(expected.size(), shown.size());
  const QRect text0(38, 38, 302, 454);
  const QRect text1(38, 544 + 38, 302, 454);
  int textDifferences = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const bool differs = shown.pixel(x, y) != expected.pixel(x, y);
      if (text0.contains(x, y) || text1.contains(x, y)) textDifferences += differs;
      else EXPECT_FALSE(differs) << x << "," << y;
    }
  EXPECT_LT(textDifferences, 2 * (text0.width() * text0.height()) / 100);
}

TEST_F(PageWindowTest, ZoomedPaintKeepsTheGeometry) {
  SmallPages();
  NumberedLines(40);
  doc->LayOutAll();
  CMainView& v = Open(420, 700);
  v.SetZoom(500, 500);
  v.RenderNow();
  const QImage& image = v.BackingImage();
  // Pages of 189 x 265 pixels, 280 apart, shadows 5 pixels.
  EXPECT_EQ(image.pixel(100, 100), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(191, 100), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(100, 266), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(100, 275), qRgb(128, 128, 128));
  EXPECT_EQ(image.pixel(100, 285), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace pagetest
