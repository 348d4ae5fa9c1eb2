// The placement arithmetic of printing: measuring the printer paper, the
// choice of layout, the pages a page choice gives in layout pages, sheets
// and printer pages, where sheets land on a printer page, copies, and the
// turning and mirroring of monochrome page images.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include <string>
#include <vector>

#include "document/print/print_info.h"
#include "document/print/sheet_order.h"
#include "pageview/main_view_print.h"

namespace {

using document::CDocPrintInfo;
using pageview::PrinterPageGeometry;

// Printer paper P x Q with the same unprintable margin on every side.
PrinterPageGeometry Paper(int P, int Q, int hard, int joinMargin = 0) {
  // Only the fields in tenths of a millimetre are filled. The device pixel fields stay as
  // constructed, so plans made from this geometry are checked in tenths alone.
  PrinterPageGeometry g;
  g.paperWidth = P;
  g.paperHeight = Q;
  g.hardLeft = g.hardTop = g.hardRight = g.hardBottom = hard;
  g.printableWidth = P - 2 * hard;
  g.printableHeight = Q - 2 * hard;
  // Comes last, so that the call gets a geometry with paper, margins and printable size already
  // filled in.
  pageview::SetJoinMargins(g, joinMargin);
  return g;
}

TEST(PrintLayoutTest, MeasuresThePrinterPaper) {
  // A4 at 600 dpi: 4961 x 7016 pixels, printable from (100, 120) for
  // 4761 x 6776 pixels.
  pageview::PrinterDeviceMeasures d;
  // The resolution is not set here, so the expected sizes below rest on logPixelsX and logPixelsY
  // starting at 600.
  d.physicalWidth = 4961;
  d.physicalHeight = 7016;
  d.physicalOffsetX = 100;
  d.physicalOffsetY = 120;
  // The right and bottom margins are not given but follow as remainders: 4961 - 100 - 4761 = 100
  // pixels and 7016 - 120 - 6776 = 120 pixels.
  d.horzRes = 4761;
  d.vertRes = 6776;
  PrinterPageGeometry g;
  pageview::MeasurePrinterPage(d, false, g);
  // 4961 / 600 inch at 254 tenths an inch is 2100.2: the paper measured
  // exactly, rounded half up.
  EXPECT_EQ(g.paperWidth, 2100);
  EXPECT_EQ(g.paperHeight, 2970);
  // Margins round up while the paper size rounds to the nearest: 100 * 254 / 600 = 42.3 gives 43,
  // so the printable area is never taken as larger than it is.
  EXPECT_EQ(g.hardLeft, 43);    // 42.3 rounds up from a tenth
  EXPECT_EQ(g.hardTop, 51);     // 50.8
  EXPECT_EQ(g.hardRight, 43);   // 100 pixels
  EXPECT_EQ(g.hardBottom, 51);  // 120 pixels
  EXPECT_EQ(g.printableWidth, 2100 - 86);
  EXPECT_EQ(g.printableHeight, 2970 - 102);
  EXPECT_EQ(g.deviceWidth, 4961);
  EXPECT_EQ(g.deviceOffsetY, 120);

  // Turned: left takes the top, top the right, right the bottom, bottom the left.
  d.physicalOffsetX = 0;
  // With the left offset at 0 the whole unprintable width of 200 pixels falls on the right, 84.7
  // tenths and so 85. All four margins can then be told apart except top and bottom, which are
  // both 120 pixels.
  d.horzRes = 4961 - 200;
  PrinterPageGeometry t;
  pageview::MeasurePrinterPage(d, true, t);
  EXPECT_EQ(t.paperWidth, 2970);
  EXPECT_EQ(t.paperHeight, 2100);
  EXPECT_EQ(t.deviceWidth, 7016);
  EXPECT_EQ(t.deviceHeight, 4961);
  EXPECT_EQ(t.hardLeft, 51);
  EXPECT_EQ(t.hardTop, 85);  // old right: 200 pixels
  EXPECT_EQ(t.hardRight, 51);
  EXPECT_EQ(t.hardBottom, 0);  // old left
  EXPECT_EQ(t.printableWidth, 2970 - 102);

  // A4 is 2100 x 2970 tenths at every resolution.
  for (auto [dpi, width, height] : {std::tuple{300, 2480, 3508}, std::tuple{1200, 9921, 14031}}) {
    // Sizes in pixels are themselves rounded, so the division is not exact: 2480 * 254 / 300 =
    // 2099.7 and 14031 * 254 / 1200 = 2969.9 must still reach 2100 and 2970.
    pageview::PrinterDeviceMeasures a4;
    a4.logPixelsX = a4.logPixelsY = dpi;
    a4.physicalWidth = a4.horzRes = width;
    a4.physicalHeight = a4.vertRes = height;
    PrinterPageGeometry m;
    pageview::MeasurePrinterPage(a4, false, m);
    EXPECT_EQ(m.paperWidth, 2100) << dpi;
    EXPECT_EQ(m.paperHeight, 2970) << dpi;
  }
}

TEST(PrintLayoutTest, JoinMarginKeepsTenMillimetresPrintable) {
  // The rule under test: paper less both hard margins less twice the join margin must leave 100
  // tenths. Half of what is lacking comes off the margin, as it counts on both sides. In the last
  // case 150 - 100 - 200 = -150 lacks 250, so 100 - 125 would be negative and 0 results. The
  // height leaves enough room in every case, so the width decides.
  struct Case {
    int P, Q, hard, margin, expected;
  };
  const Case cases[] = {
      {2100, 2970, 50, 0, 0},       // nothing to reduce
      {2100, 2970, 50, 500, 500},   // 1000 printable
      {2100, 2970, 50, 1000, 950},  // 2100-100-2000 = 0: 50 too much
      {300, 2970, 50, 100, 50},     // 300-100-200 = 0 < 100: reduced by 50
      {150, 2970, 50, 100, 0},      // never below 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.margin);
    const PrinterPageGeometry g = Paper(c.P, c.Q, c.hard);
    EXPECT_EQ(pageview::FitJoinMargin(g, c.margin), c.expected);
  }
}

// P x Q is the paper and W x H the sheet, in tenths of a millimetre. A tile count of -1 or 0 means
// automatic. The mode is the raw layoutMode number; in the table 1 is a plain single sheet, 2
// joined pieces, 3 tiles, 4 centred and 5 top-left.
struct LayoutCase {
  const char* name;
  int P, Q, hard, W, H;
  std::uint32_t flags;
  int gapX, gapY, tileColumns, tileRows;
  int mode, columns, rows;
};

TEST(PrintLayoutTest, ChoosesTheLayoutMode) {
  using document::kPrintJoinPages;
  using document::kPrintTile;
  using document::kPrintTopLeft;
  // clang-format off
  const LayoutCase cases[] = {
      {"tiled, default gaps: one tile",  2100, 2970, 50, 1050, 1480, kPrintTile, 100, 100, -1, -1, 1, 1, 1},
      {"tiled, no gaps: 2 x 2",          2100, 2970, 50, 1050, 1480, kPrintTile,   0,   0, -1, -1, 3, 2, 2},
      {"tiled, counts given",            2100, 2970, 50, 1050, 1480, kPrintTile, 100, 100,  3, -1, 3, 3, 1},
      {"tiled, zero counts: automatic",  2100, 2970, 50, 1050, 1480, kPrintTile,   0,   0,  0,  0, 3, 2, 2},
      {"centred",                        2100, 2970, 50, 1050, 1480, 0,          100, 100, -1, -1, 4, 1, 1},
      {"top-left",                       2100, 2970, 50, 1050, 1480, kPrintTopLeft, 100, 100, -1, -1, 5, 1, 1},
      {"within 1 mm, larger",            2100, 2970, 50, 2095, 2965, kPrintTile | kPrintTopLeft, 0, 0, -1, -1, 1, 1, 1},
      {"within 1 mm, smaller",           2100, 2970, 50, 2110, 2980, kPrintJoinPages, 0, 0, -1, -1, 1, 1, 1},
      {"larger one way only",            2100, 2970, 50, 1050, 2965, kPrintTile, 0, 0, -1, -1, 1, 1, 1},
      {"joined across",                  2100, 2970, 50, 3150, 2900, kPrintJoinPages, 0, 0, -1, -1, 2, 2, 1},
      {"joined both ways",               2100, 2970, 50, 4200, 5940, kPrintJoinPages, 0, 0, -1, -1, 2, 3, 3},
      {"smaller without joining",        2100, 2970, 50, 3150, 2900, 0, 0, 0, -1, -1, 1, 1, 1},
  };
  // clang-format on
  for (const LayoutCase& c : cases) {
    // Automatic tiles are fitted to the whole paper, not the printable area: 2 * 1050 = 2100 just
    // fits without gaps, while a gap of 100 makes 2200 and leaves one tile, which falls back to
    // mode 1. Counts that are given are not held to the paper: 3 columns stand although they need
    // 3350. A sheet within 10 tenths of the paper in one direction is enough to rule out tiling.
    SCOPED_TRACE(c.name);
    PrinterPageGeometry g = Paper(c.P, c.Q, c.hard);
    CDocPrintInfo info;
    info.m_flags = c.flags;
    info.m_horizontalSpacing = c.gapX;
    info.m_verticalSpacing = c.gapY;
    info.m_valueA = c.tileColumns;
    info.m_valueB = c.tileRows;
    // The sheet size and info are the input; mode, columns, rows and cellsPerSheet are written
    // into the geometry, where planning and page numbering read them later.
    pageview::ChoosePrintLayout(g, c.W, c.H, info);
    EXPECT_EQ(g.layoutMode, c.mode);
    EXPECT_EQ(g.columns, c.columns);
    EXPECT_EQ(g.rows, c.rows);
    // This product must hold in every mode, since sheet numbers and printer page numbers are
    // converted into each other through it.
    EXPECT_EQ(g.cellsPerSheet, c.columns * c.rows);
  }
}

TEST(PrintLayoutTest, JoinedPiecesGoAcrossThenDown) {
  // 3150 wide on 2100 with margins of 50: pieces 0..2050 from the paper's
  // edge, then 2050..4050 from the printable area's edge.
  PrinterPageGeometry g = Paper(2100, 2970, 50);
  // The first piece starts at the paper's edge and loses only the far margin, so it shows 2100 -
  // 50 = 2050 across and 2970 - 50 = 2920 down. Later pieces show the printable 2000 and 2870. The
  // sheet needs 3150 - 2050 = 1100 more across, hence two columns.
  CDocPrintInfo info;
  info.m_flags = document::kPrintJoinPages;
  pageview::ChoosePrintLayout(g, 3150, 4000, info);
  ASSERT_EQ(g.layoutMode, pageview::kLayoutJoined);
  ASSERT_EQ(g.columns, 2);
  ASSERT_EQ(g.rows, 2);  // 4000 + 50 - 2970 = 1080: one more piece down
  // x and y are measured from the corner of the printable area, so -50 is the paper's edge. The
  // visible rectangle is in sheet coordinates and is not cut at the sheet's end: the second column
  // runs to 4050 on a sheet 3150 wide.
  struct Piece {
    int sheet, x, y;
    platform::Rect visible;
  };
  const Piece pieces[] = {
      {0, -50, -50, {0, 0, 2050, 2920}},   {0, 0, -50, {2050, 0, 4050, 2920}}, {0, -50, 0, {0, 2920, 2050, 5790}},
      {0, 0, 0, {2050, 2920, 4050, 5790}}, {1, -50, -50, {0, 0, 2050, 2920}},
  };
  // Printer pages are counted from 0 here. With four pieces a sheet, page 4 is 4 / 4 = sheet 1 and
  // 4 % 4 = piece 0, so the fifth entry repeats the first placement for the next sheet.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const pageview::PrinterPagePlan plan = pageview::PlanPrinterPage(g, 3150, 4000, i, 1, info, 1);
    ASSERT_EQ(plan.sheets.size(), 1u);
    const pageview::SheetPlacement& p = plan.sheets[0];
    EXPECT_EQ(p.sheet, pieces[i].sheet);
    EXPECT_EQ(p.x, pieces[i].x);
    EXPECT_EQ(p.y, pieces[i].y);
    EXPECT_EQ(p.visible, pieces[i].visible);
    EXPECT_EQ(p.pageNumber, -1);
  }
  int first = 0, last = 0;
  // The sheet is counted from 0 but the printer pages from 1: sheet 1 starts at 1 * 4 + 1 = 5 and
  // its fourth piece is page 8.
  pageview::SheetToPrinterPages(g, 1, first, last);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(last, 8);
  // The preview's origin moves every piece.
  g.originX = 1000;
  g.originY = 2000;
  const pageview::PrinterPagePlan moved = pageview::PlanPrinterPage(g, 3150, 4000, 1, 1, info, 1);
  EXPECT_EQ(moved.sheets[0].x, 1000);
  EXPECT_EQ(moved.sheets[0].y, 1950);
}

TEST(PrintLayoutTest, SingleSheetsAtTheCornerOrCentred) {
  PrinterPageGeometry g = Paper(2100, 2970, 50);
  CDocPrintInfo info;
  g.layoutMode = pageview::kLayoutNormal;
  // The lambda holds g by reference, so each change of layoutMode below takes effect in the next
  // call. An empty plan makes at(0) throw instead of reading past the end.
  auto only = [&](int i) { return pageview::PlanPrinterPage(g, 1480, 2100, i, 9, info, 1).sheets.at(0); };
  EXPECT_EQ(only(3), (pageview::SheetPlacement{3, -50, -50, {}, -1}));
  g.layoutMode = pageview::kLayoutTopLeft;
  EXPECT_EQ(only(0), (pageview::SheetPlacement{0, -50, -50, {}, -1}));
  g.layoutMode = pageview::kLayoutCentred;
  // Centring uses the whole paper: (2100 - 1480) / 2 = 310 and (2970 - 2100) / 2 = 435. The 50 is
  // then taken off because placements count from the printable corner.
  EXPECT_EQ(only(2), (pageview::SheetPlacement{2, 310 - 50, 435 - 50, {}, -1}));
  int first = 0, last = 0;
  pageview::SheetToPrinterPages(g, 4, first, last);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(last, 5);
}

TEST(PrintLayoutTest, TilesOfManySheetsAndSeparators) {
  PrinterPageGeometry g = Paper(2100, 2970, 50);
  CDocPrintInfo info;
  info.m_flags = document::kPrintTile | document::kPrintTileSeparators;
  info.m_horizontalSpacing = 0;
  info.m_verticalSpacing = 40;
  info.m_horizontalOffset = 150;  // from the paper's edge
  info.m_verticalOffset = -1;     // automatic: the printable area's corner
  // Two columns need 2000 and two rows 2 * 1400 + 40 = 2840, and a third of either would not fit.
  // The offset of 150 takes no part in this choice: 150 + 2000 is wider than the paper, yet two
  // columns remain.
  pageview::ChoosePrintLayout(g, 1000, 1400, info);
  ASSERT_EQ(g.layoutMode, pageview::kLayoutTiled);
  ASSERT_EQ(g.columns, 2);
  ASSERT_EQ(g.rows, 2);
  // Sheets 0..5: page 2 holds sheets 4 and 5 only.
  const pageview::PrinterPagePlan second = pageview::PlanPrinterPage(g, 1000, 1400, 1, 5, info, 1);
  ASSERT_EQ(second.sheets.size(), 2u);
  // The offset of 150 counts from the paper's edge, so x is 150 - 50 = 100, while the automatic
  // offset gives y = 0. The next tile is one sheet width plus the gap further on, at 1100.
  EXPECT_EQ(second.sheets[0], (pageview::SheetPlacement{4, 100, 0, {}, -1}));
  EXPECT_EQ(second.sheets[1], (pageview::SheetPlacement{5, 1100, 0, {}, -1}));
  const pageview::PrinterPagePlan first = pageview::PlanPrinterPage(g, 1000, 1400, 0, 5, info, 1);
  ASSERT_EQ(first.sheets.size(), 4u);
  EXPECT_EQ(first.sheets[2], (pageview::SheetPlacement{2, 100, 1440, {}, -1}));
  // One line between the rows, one between the columns, in the gaps' middle.
  ASSERT_EQ(first.separators.size(), 2u);
  // The row line lies at 1400 + 40 / 2 = 1420 and spans both columns, from 100 to 2100. Without a
  // horizontal gap the column line falls right on the tiles' common edge at 1100.
  EXPECT_EQ(first.separators[0], (pageview::SeparatorLine{{100, 1420}, {2100, 1420}}));
  EXPECT_EQ(first.separators[1], (pageview::SeparatorLine{{1100, 0}, {1100, 2840}}));
  int from = 0, to = 0;
  // Tiles share a printer page, so first and last are the same: sheet 5 is on 5 / 4 + 1 = 2.
  pageview::SheetToPrinterPages(g, 5, from, to);
  EXPECT_EQ(from, 2);
  EXPECT_EQ(to, 2);
  // The flag is read from info when a page is planned, so clearing it works without choosing the
  // layout again.
  info.m_flags &= ~document::kPrintTileSeparators;
  EXPECT_TRUE(pageview::PlanPrinterPage(g, 1000, 1400, 0, 5, info, 1).separators.empty());
}

TEST(PrintLayoutTest, OneSheetTiledCountsOnAcrossCopies) {
  // 2 x 3 tiles of a single sheet, 2 copies, numbered from 5: 5..10 then 11..16.
  PrinterPageGeometry g = Paper(2100, 2970, 0);
  CDocPrintInfo info;
  info.m_flags = document::kPrintTile;
  info.m_horizontalSpacing = info.m_verticalSpacing = 0;
  info.m_valueA = 2;
  info.m_valueB = 3;
  info.m_firstPageNumber = 5;
  info.m_copies = 2;
  pageview::ChoosePrintLayout(g, 1000, 900, info);
  ASSERT_EQ(g.layoutMode, pageview::kLayoutTiled);
  std::vector<int> numbers;
  for (int copy = 0; copy < 2; ++copy) {
    // Last sheet 0 means the one sheet fills all six tiles. The total of 2 copies is passed
    // unchanged, while NextCopy brings info.m_copies down between the passes; the second pass
    // therefore has one copy behind it and starts at 5 + 6 = 11. Planning has to come before
    // NextCopy in each pass.
    const pageview::PrinterPagePlan plan = pageview::PlanPrinterPage(g, 1000, 900, 0, 0, info, 2);
    for (const pageview::SheetPlacement& p : plan.sheets) {
      EXPECT_EQ(p.sheet, 0);
      numbers.push_back(p.pageNumber);
    }
    EXPECT_EQ(pageview::NextCopy(1, 1, 1, false, info), copy == 0);
  }
  EXPECT_EQ(numbers, (std::vector<int>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  EXPECT_EQ(info.m_copies, 1);
}

TEST(PrintLayoutTest, CopiesRepeatTheRange) {
  // The preview shows the range once whatever the number of copies, and 0 copies count as one. In
  // each case m_copies ends at 1.
  struct Case {
    int copies;
    bool preview;
    std::vector<int> printed;
  };
  const Case cases[] = {
      {1, false, {2, 3, 4}},
      {3, false, {2, 3, 4, 2, 3, 4, 2, 3, 4}},
      {3, true, {2, 3, 4}},
      {0, false, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copies);
    CDocPrintInfo info;
    info.m_copies = c.copies;
    std::vector<int> printed;
    // The page loop: the page after each printed one, back to the start
    // when another copy is due.
    for (int page = 2; page <= 4 && printed.size() < 20; ++page) {
      printed.push_back(page);
      // Set to one before the first page, because the loop's increment follows. NextCopy is asked
      // after every page but may answer true only at the last one, 4.
      if (pageview::NextCopy(page, 2, 4, c.preview, info)) page = 2 - 1;
    }
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(info.m_copies, 1);
  }
}

// Range numbers are printed page numbers that start at firstNumber; the results, like
// printLinePage and the block pages, are layout pages counted from 0. A last of -1 means to the
// end, and a first of -1 means that nothing can be printed.
struct RangeCase {
  const char* name;
  std::uint32_t flags;
  int pageCount, printLinePage, firstNumber, rangeFirst, rangeLast;
  bool fullWidth, hasBlock;
  int blockFirst, blockLast;
  int first, current, last;
};

TEST(PrintLayoutTest, PageChoiceInLayoutPages) {
  using document::kPrintAllPages;
  using document::kPrintBlockPages;
  using document::kPrintFromCurrentPage;
  using document::kPrintPageRange;
  using document::kPrintRangeInPageNumbers;
  // clang-format off
  const RangeCase cases[] = {
      {"from the current page",     kPrintFromCurrentPage, 10, 4, 1, 1, -1, false, false, 0, 0, 4, 4, -1},
      {"current page wins",         kPrintFromCurrentPage | kPrintAllPages, 10, 4, 1, 1, -1, false, false, 0, 0, 4, 4, -1},
      {"all pages",                 kPrintAllPages, 10, 4, 1, 1, -1, false, false, 0, 0, 0, 4, -1},
      {"all, no print line",        kPrintAllPages, 10, -1, 1, 1, -1, false, false, 0, 0, 0, 9, -1},
      {"printer page numbers",      kPrintPageRange | kPrintRangeInPageNumbers, 10, 2, 1, 3, 5, false, false, 0, 0, 0, 2, -1},
      {"block pages",               kPrintBlockPages, 10, 0, 1, 1, -1, false, true, 3, 6, 3, 3, 6},
      {"block pages, no block",     kPrintBlockPages, 10, 0, 1, 1, -1, false, false, 3, 6, -1, -1, -1},
      {"range",                     kPrintPageRange, 10, 0, 1, 3, 5, false, false, 0, 0, 2, 2, 4},
      {"range from page number 5",  kPrintPageRange, 10, 0, 5, 6, 8, false, false, 0, 0, 1, 1, 3},
      {"range to the end",          kPrintPageRange, 10, 0, 1, 3, -1, false, false, 0, 0, 2, 2, -1},
      {"range end past the text",   kPrintPageRange, 10, 0, 1, 3, 40, false, false, 0, 0, 2, 2, -1},
      {"range start past the text", kPrintPageRange, 10, 0, 1, 11, 12, false, false, 0, 0, -1, -1, -1},
      {"range before the first",    kPrintPageRange, 10, 0, 5, 2, 7, false, false, 0, 0, 0, 0, 2},
      {"range, full-width fold",    kPrintPageRange, 10, 0, 1, 2, 3, true, false, 0, 0, 2, 2, 4},
      {"no choice at all",          0, 10, 0, 1, 1, -1, false, false, 0, 0, -1, -1, -1},
  };
  // clang-format on
  for (const RangeCase& c : cases) {
    // A range number loses firstNumber: 6..8 numbered from 5 gives 1..3, and a start below the
    // first page becomes 0. With the full-width fold the index is doubled, so 2..3 gives 1 * 2 = 2
    // and 2 * 2 = 4. Without a print line the current page is the last, 9. A range in printer page
    // numbers leaves all layout pages chosen here, and ChoosePrinterPages narrows it later.
    SCOPED_TRACE(c.name);
    pageview::PrintRangeInput in;
    in.flags = c.flags;
    in.pageCount = c.pageCount;
    in.printLinePage = c.printLinePage;
    in.firstPageNumber = c.firstNumber;
    in.rangeFirst = c.rangeFirst;
    in.rangeLast = c.rangeLast;
    in.fullWidthFold = c.fullWidth;
    in.hasBlock = c.hasBlock;
    in.blockFirstPage = c.blockFirst;
    in.blockLastPage = c.blockLast;
    const pageview::LayoutPageRange r = pageview::ChooseLayoutPages(in);
    EXPECT_EQ(r.first, c.first);
    EXPECT_EQ(r.current, c.current);
    EXPECT_EQ(r.last, c.last);
    EXPECT_EQ(r.IsValid(), c.first >= 0);
  }
}

// Runs the real sheet arrangement, so the range tests depend on its order and not on a list made
// by hand. With half pages, 8 pages make sheets holding 0 and 1, 2 and 3, and so on.
document::SheetOrder Arranged(int pages, bool halfPages, std::uint32_t flags = 0) {
  document::SheetOrderInput in;
  in.pageCount = pages;
  in.foldedHalfPages = halfPages;
  in.printFlags = flags;
  document::SheetOrder order;
  document::ArrangeSheets(in, order);
  return order;
}

TEST(PrintLayoutTest, NearestSheetTiesGoToTheLaterSheet) {
  // Odd pages only: sheets hold pages 0, 2, 4, 6.
  const document::SheetOrder odd = Arranged(7, false, document::kPrintOddPagesOnly);
  // The arguments after the page are the first and last sheet allowed, both included. The result
  // is a sheet index, not a page: page 9 is nearest to page 6, which is sheet 3. An empty order
  // gives -1.
  EXPECT_EQ(pageview::NearestSheet(odd, 0, 0, 3), 0);
  EXPECT_EQ(pageview::NearestSheet(odd, 3, 0, 3), 2);  // 2 and 4 both 1 away
  EXPECT_EQ(pageview::NearestSheet(odd, 9, 0, 3), 3);
  EXPECT_EQ(pageview::NearestSheet(odd, 9, 0, 1), 1);  // within the bounds
  EXPECT_EQ(pageview::NearestSheet(document::SheetOrder{}, 0, 0, 0), -1);
}

// The layout range counts from 0 and its last may be -1 for the end; from, to and current are
// printer pages counted from 1.
struct PrinterRangeCase {
  const char* name;
  int pages;
  bool halfPages;
  std::uint32_t flags;
  int rangeFirst, rangeLast;
  pageview::LayoutPageRange layout;
  int from, to, current;
};

TEST(PrintLayoutTest, PageChoiceInPrinterPages) {
  using document::kPrintPageRange;
  using document::kPrintRangeInPageNumbers;
  const std::uint32_t printerNumbers = kPrintPageRange | kPrintRangeInPageNumbers;
  // clang-format off
  const PrinterRangeCase cases[] = {
      {"all of 5",                 5, false, 0, 1, -1, {0, 2, -1}, 1, 5, 3},
      {"from page 3 on",           5, false, 0, 1, -1, {3, 3, -1}, 4, 5, 4},
      {"pages 2..3",               5, false, 0, 1, -1, {1, 1, 2},  2, 3, 2},
      {"half pages 3..6",          8, true,  0, 1, -1, {3, 3, 6},  2, 4, 2},
      {"printer pages 2..4",       5, false, printerNumbers, 2, 4,  {0, 0, -1}, 2, 4, 2},
      {"printer pages 4 on",       5, false, printerNumbers, 4, -1, {0, 4, -1}, 4, 5, 5},
      {"printer pages past the end", 5, false, printerNumbers, 9, 12, {0, 0, -1}, 5, 5, 5},
      {"printer pages reversed",   5, false, printerNumbers, 4, 2,  {0, 0, -1}, 2, 2, 2},
  };
  // clang-format on
  for (const PrinterRangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The geometry keeps one cell a sheet, so a printer page is the sheet index plus 1. Half pages
    // 3..6 lie on sheets 1..3 and give 2..4. Printer numbers are limited to what exists, so 9..12
    // of 5 becomes 5..5, and the reversed 4..2 becomes 2..2. The current page is then moved into
    // the range: page 1 becomes 2 for 2..4.
    const document::SheetOrder order = Arranged(c.pages, c.halfPages);
    PrinterPageGeometry g = Paper(2100, 2970, 50);
    CDocPrintInfo info;
    info.m_flags = c.flags;
    info.m_rangeFirst = c.rangeFirst;
    info.m_rangeLast = c.rangeLast;
    const pageview::PrinterPageRange r = pageview::ChoosePrinterPages(order, g, c.layout, info);
    EXPECT_EQ(r.from, c.from);
    EXPECT_EQ(r.to, c.to);
    EXPECT_EQ(r.current, c.current);
  }
}

TEST(PrintLayoutTest, PrinterPagesOfTilesAndJoins) {
  // 7 sheets, 4 tiles a page: printer pages 1..2; joined 2 pieces: 1..14.
  const document::SheetOrder order = Arranged(7, false);
  CDocPrintInfo info;
  PrinterPageGeometry g = Paper(2100, 2970, 50);
  g.layoutMode = pageview::kLayoutTiled;
  // Set by hand without ChoosePrintLayout, so cellsPerSheet has to be kept equal to columns times
  // rows here.
  g.columns = g.rows = 2;
  g.cellsPerSheet = 4;
  pageview::PrinterPageRange r = pageview::ChoosePrinterPages(order, g, {0, 5, -1}, info);
  EXPECT_EQ(r.from, 1);
  EXPECT_EQ(r.to, 2);
  EXPECT_EQ(r.current, 2);
  g.layoutMode = pageview::kLayoutJoined;
  g.columns = 2;
  g.rows = 1;
  g.cellsPerSheet = 2;
  // Joined sheets multiply instead of dividing: sheet 2 starts at 2 * 2 + 1 = 5 and sheet 3 ends
  // at 3 * 2 + 2 = 8. The current page is the first piece of its sheet.
  r = pageview::ChoosePrinterPages(order, g, {2, 2, 3}, info);
  EXPECT_EQ(r.from, 5);
  EXPECT_EQ(r.to, 8);
  EXPECT_EQ(r.current, 5);
}

// Builds an image from text, with '#' as a set bit. Each string must have at least width
// characters, as they are read by index without a check.
pageview::MonoBitmap Bitmap(int width, const std::vector<std::string>& rows) {
  pageview::MonoBitmap b;
  b.width = width;
  b.height = static_cast<int>(rows.size());
  // Whole bytes for the width, rounded up to an even count: 10 pixels take 2 bytes, 17 take 3 and
  // are padded to 4.
  b.stride = ((width + 7) / 8 + 1) / 2 * 2;
  b.bits.assign(static_cast<std::size_t>(b.stride) * rows.size(), 0);
  // The leftmost pixel is the top bit of its byte: x = 0 sets 0x80 in byte 0, x = 9 sets 0x40 in
  // byte 1.
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < width; ++x)
      if (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#')
        b.bits[static_cast<std::size_t>(y * b.stride + x / 8)] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
  return b;
}

// The reverse of Bitmap. offsetX skips filler bits at the start of a row, and a negative width
// takes the image's own, which includes such filler.
std::vector<std::string> Picture(const pageview::MonoBitmap& b, int offsetX = 0, int width = -1) {
  if (width < 0) width = b.width;
  std::vector<std::string> rows;
  for (int y = 0; y < b.height; ++y) {
    std::string row;
    for (int x = offsetX; x < offsetX + width; ++x) row += b.Pixel(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(PrintLayoutTest, RotatesCounterClockwise) {
  // 3 wide, 5 high (odd): the new rows are padded to an even byte count.
  const pageview::MonoBitmap source = Bitmap(3, {"#..", "##.", "...", "..#", "#.#"});
  // A pixel (x, y) goes to (y, width - 1 - x), so the top left one at (0, 0) lands at the start of
  // the bottom row, (0, 2).
  const pageview::MonoBitmap turned = pageview::RotateMonoBitmap(source);
  EXPECT_EQ(turned.width, 5);
  EXPECT_EQ(turned.height, 3);
  EXPECT_EQ(turned.stride, 2);
  // The old right column becomes the top row, read top to bottom.
  EXPECT_EQ(Picture(turned), (std::vector<std::string>{"...##", ".#...", "##..#"}));
  // The padding bits stay white.
  for (std::size_t k = 1; k < turned.bits.size(); k += 2) EXPECT_EQ(turned.bits[k], 0);
  // A tall image: 20 rows make rows of 3 bytes, padded to 4.
  const pageview::MonoBitmap tall = pageview::RotateMonoBitmap(Bitmap(1, std::vector<std::string>(20, "#")));
  EXPECT_EQ(tall.stride, 4);
  EXPECT_EQ(Picture(tall), (std::vector<std::string>{std::string(20, '#')}));
}

TEST(PrintLayoutTest, MirrorsEachRow) {
  // 10 wide in rows of 2 bytes: 6 filler bits start each mirrored row.
  const pageview::MonoBitmap source = Bitmap(10, {"##.......#", "..#.#....."});
  // The whole row of 16 bits is reversed, padding included, so pixel x goes to 15 - x and the 16 -
  // 10 = 6 padding bits come first. The offset returns that count, and the result is 16 wide
  // rather than 10.
  int offset = 0;
  const pageview::MonoBitmap mirrored = pageview::MirrorMonoBitmap(source, offset);
  EXPECT_EQ(offset, 6);
  EXPECT_EQ(mirrored.width, 16);
  EXPECT_EQ(mirrored.height, 2);
  EXPECT_EQ(Picture(mirrored, offset, 10), (std::vector<std::string>{"#.......##", ".....#.#.."}));
  std::vector<std::uint8_t> bytes{0x01, 0x80, 0xF0};
  // Reversing the bytes leaves the bits within each one alone; the second call turns those, 0xF0
  // into 0x0F. Together they mirror a whole row of bits.
  pageview::ReverseBytes(bytes);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xF0, 0x80, 0x01}));
  pageview::ReverseBitsInBytes(bytes);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x0F, 0x01, 0x80}));
}

// A surface that turns what is drawn on it puts every pixel where the
// turned or mirrored image would: the image's pixel (X, Y) goes to the
// printer at (X - offset x, Y - offset y).
TEST(PrintLayoutTest, TurningTheSurfacePutsPixelsWhereTheImageWould) {
  const pageview::MonoBitmap source =
      Bitmap(10, {"#.........", "...#......", ".........#", "....#....#", ".#........"});
  PrinterPageGeometry g;
  g.deviceWidth = source.width;
  g.deviceHeight = source.height;
  // Different offsets across and down, neither of them 0, so that swapping or dropping one shows
  // up in the comparison.
  g.deviceOffsetX = 3;
  g.deviceOffsetY = 2;
  for (bool rotate : {true, false}) {
    SCOPED_TRACE(rotate ? "turned" : "mirrored");
    // Stays 0 when turning, since only mirroring puts filler bits before the picture.
    int offset = 0;
    const pageview::MonoBitmap image =
        rotate ? pageview::RotateMonoBitmap(source) : pageview::MirrorMonoBitmap(source, offset);
    const platform::WorldTransform m = pageview::TurnedPageTransform(g, rotate);
    for (int y = 0; y < source.height; ++y) {
      for (int x = 0; x < source.width; ++x) {
        // The pixel's middle through the transform.
        const double cx = x + 0.5, cy = y + 0.5;
        // The transform's result counts from the printable corner, so the device offset is added
        // back to get the pixel in the whole page image.
        const int px = static_cast<int>(std::floor(m.m11 * cx + m.m21 * cy + m.dx)) + g.deviceOffsetX;
        const int py = static_cast<int>(std::floor(m.m12 * cx + m.m22 * cy + m.dy)) + g.deviceOffsetY;
        // Must stop the test before the lookup below, which would otherwise read outside the
        // image's bits.
        ASSERT_TRUE(px >= 0 && py >= 0 && px + offset < image.width && py < image.height) << x << "," << y;
        EXPECT_EQ(image.Pixel(px + offset, py), source.Pixel(x, y)) << x << "," << y;
      }
    }
  }
}

}  // namespace
