// Line pens, arrow heads, fill patterns and the small drawing utilities of
// the page objects.
#include "pageobjects/object_drawing.h"

#include <gtest/gtest.h>

#include <QImage>
#include <climits>
#include <vector>

#include "pageview_test_support.h"
#include "platform/qt/qt_device_context.h"

namespace {

using pageview::ArrowEnd;
using platform::MetaOp;
using platform::Point;
using platform::Rect;

// The width of 7 is passed for every type but reaches the pen only for the solid types 1 and 2,
// which differ in their caps. Broken lines get width 0, and a type above the table, such as 99,
// gives the same pen as type 6.
TEST(LinePens, PenOfEachLineType) {
  struct Case {
    int type;
    platform::PenSpec pen;
  };
  const Case cases[] = {
      {0, {platform::PS_NULL, 0, 0x0000FF}},
      {1, {platform::PS_SOLID, 7, 0x0000FF, platform::PEN_CAP_ROUND}},
      {2, {platform::PS_SOLID, 7, 0x0000FF, platform::PEN_CAP_FLAT}},
      {3, {platform::PS_DASH, 0, 0x0000FF}},
      {4, {platform::PS_DOT, 0, 0x0000FF}},
      {5, {platform::PS_DASHDOT, 0, 0x0000FF}},
      {6, {platform::PS_DASHDOTDOT, 0, 0x0000FF}},
      {99, {platform::PS_DASHDOTDOT, 0, 0x0000FF}},
  };
  for (const Case& c : cases) EXPECT_EQ(pageview::LineStylePen(c.type, 7, 0x0000FF), c.pen) << c.type;
}

TEST(LinePens, FlatLinesAreStrokedThroughAPathUnlessTheCallersPathIsOpen) {
  platform::RecordingDeviceContext dc;
  const platform::PenSpec before = dc.GetPen();
  // A flat line (type 2) opens a path here, so what the caller draws next is collected and not yet
  // stroked. The returned pen has to be handed to RestoreLineStylePen, which closes and strokes
  // the path.
  const platform::PenSpec previous = pageview::SelectLineStylePen(dc, 2, 9, 0x112233, false);
  EXPECT_EQ(previous, before);
  // SharedLinePen holds the pen only between select and restore; the check after the restore finds
  // it empty again.
  ASSERT_TRUE(pageview::SharedLinePen.pen.has_value());
  EXPECT_EQ(dc.GetPen().width, 9);
  dc.MoveTo(0, 0);
  dc.LineTo(50, 0);
  pageview::RestoreLineStylePen(dc, previous, 2, false);
  EXPECT_EQ(dc.Ops(), (std::vector<MetaOp>{MetaOp::kBeginPath, MetaOp::kMoveTo, MetaOp::kLineTo, MetaOp::kEndPath,
                                           MetaOp::kStrokePath}));
  EXPECT_EQ(dc.records.back().pen.width, 9);  // the wide pen strokes the path
  EXPECT_EQ(dc.GetPen(), before);
  EXPECT_FALSE(pageview::SharedLinePen.pen.has_value());

  platform::RecordingDeviceContext inPath;
  // The last argument says that the caller already has a path open. Neither call may then begin,
  // end or stroke one, since a new BeginPath in GDI throws away the path collected so far.
  const platform::PenSpec old = pageview::SelectLineStylePen(inPath, 2, 9, 0, true);
  pageview::RestoreLineStylePen(inPath, old, 2, true);
  EXPECT_TRUE(inPath.records.empty());
}

TEST(ArrowHeads, LengthAndHalfWidthBySteps) {
  struct Case {
    int type, width, step;
    int length, halfWidth;
  };
  // All rows fit length = 2 * (base + u * (step - 1)) + width, with half the length, rounded down,
  // as half width. Width 5 at step 2 gives 2 * (10 + 3) + 5 = 31 and 15; width 60 at step 3 gives
  // 2 * (20 + 40) + 60 = 180 and 90.
  const Case cases[] = {
      {1, 5, 1, 25, 12},    // u 3, base 10
      {1, 5, 2, 31, 15},    //
      {1, 5, 3, 37, 18},    //
      {3, 5, 1, 21, 10},    // dashed lines count as width 1
      {1, 60, 1, 100, 50},  // u = base = 20
      {2, 60, 3, 180, 90},  //
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pageview::ArrowHeadLength(c.type, c.width, c.step), c.length);
    EXPECT_EQ(pageview::ArrowHeadHalfWidth(c.type, c.width, c.step), c.halfWidth);
  }
}

TEST(ArrowHeads, PointsOfEachKind) {
  // Line type 1 of width 5 from (0, 0) to (100, 0): L = 25, H = 12.
  struct Case {
    int kind;
    std::vector<Point> points;
  };
  // Kinds 1, 3 and 4 have their tip on the end point and their back at 100 - 25 = 75; kind 4 adds
  // a notch at 81. Kinds 6, 8 and 10 are centred on the end point and reach 12 past it, to 112.
  // Kind 10 gives just two opposite corners, the box of its circle.
  const Case cases[] = {
      {1, {{75, -12}, {100, 0}, {75, 12}}},
      {3, {{75, -12}, {100, 0}, {75, 12}}},
      {4, {{75, -12}, {100, 0}, {75, 12}, {81, 0}}},
      {6, {{100, -12}, {112, 0}, {100, 12}, {88, 0}}},
      {8, {{88, -12}, {112, -12}, {112, 12}, {88, 12}}},
      {10, {{88, -12}, {112, 12}}},
      {0, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pageview::ArrowHeadShape({0, 0}, {100, 0}, 1, 5, ArrowEnd{c.kind, 1, 1}), c.points) << c.kind;
}

TEST(ArrowLines, LineIsClippedBesideAPointedTipAndTheHeadFilled) {
  platform::RecordingDeviceContext dc;
  pageview::DrawArrowLine(dc, {0, 0}, {100, 0}, 1, 5, ArrowEnd{1, 1, 1}, ArrowEnd{}, 0x0000FF);
  // The clip has to come before the line, as it keeps the wide stroke from showing beside the
  // narrowing tip. The head follows as a closed path of its own.
  EXPECT_EQ(dc.Ops(), (std::vector<MetaOp>{MetaOp::kIntersectClipRegion, MetaOp::kMoveTo, MetaOp::kLineTo,
                                           MetaOp::kBeginPath, MetaOp::kMoveTo, MetaOp::kLineTo, MetaOp::kLineTo,
                                           MetaOp::kCloseFigure, MetaOp::kEndPath, MetaOp::kFillPath}));
  // The clip runs from the tip back past the far end: (75, -12), tip,
  // (75, 12), then the two points 12 across the line at (-5, 0); only the
  // rows of the surface (4000 x 4000) and a unit more are made.
  const platform::Region expected = platform::Region::FromPolygon(
      std::vector<Point>{{75, -12}, {100, 0}, {75, 12}, {-5, 12}, {-5, -11}}, platform::WINDING, -2, 4002);
  EXPECT_EQ(dc.records[0].region, expected);
  // The line keeps its round cap and full length up to (100, 0); the clip alone shapes it at the
  // tip.
  EXPECT_EQ(dc.records[2].pen, (platform::PenSpec{platform::PS_SOLID, 5, 0x0000FF, platform::PEN_CAP_ROUND}));
  const platform::MetaRecord& fill = dc.records.back();
  EXPECT_EQ(fill.brush.color, 0x0000FFu);
  EXPECT_EQ(fill.pen, (platform::PenSpec{platform::PS_SOLID, 5, 0x0000FF}));
}

// An arrowed line whose ends lie far off the surface: its clip is made of
// the rows the surface shows alone, and what shows of it is the line as it
// is drawn without heads.
TEST(ArrowLines, FarOffEndsClipOnlyTheRowsThatShow) {
  // The line is almost upright: x moves from 30 to 34 over 200000000 rows, so near row 0 it lies
  // at x = 32, the column sampled at the end.
  const Point far[2] = {{30, -100000000}, {34, 100000000}};
  platform::RecordingDeviceContext recorder;
  // Narrows the visible rows to 100 to 300, which the clip regions must follow to within 2 units.
  recorder.IntersectClipRect(Rect{0, 100, 4000, 300});
  pageview::DrawArrowLine(recorder, far[0], far[1], 1, 5, ArrowEnd{1, 1, 1}, ArrowEnd{4, 1, 1}, 0);
  ASSERT_GE(recorder.records.size(), 3u);
  for (const platform::MetaRecord& r : recorder.records) {
    if (r.op != MetaOp::kIntersectClipRegion) continue;
    // The region must hold something, as an empty one would hide the line and make the two row
    // checks below meaningless.
    ASSERT_FALSE(r.region.IsEmpty());
    EXPECT_GE(r.region.GetBox().top, 100 - 2);
    EXPECT_LE(r.region.GetBox().bottom, 300 + 2);
  }

  efadtest::EnsureQtApp();
  const auto draw = [&far](const ArrowEnd& end, const ArrowEnd& start) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    platform::QtImageDeviceContext dc(image, 96);
    pageview::DrawArrowLine(dc, far[0], far[1], 1, 5, end, start, 0);
    return image;
  };
  const QImage headed = draw(ArrowEnd{1, 1, 1}, ArrowEnd{4, 1, 1});
  // Both heads lie 100000000 rows outside the image, so asking for them must not change a single
  // pixel.
  EXPECT_EQ(headed, draw(ArrowEnd{}, ArrowEnd{}));
  // Guards the comparison above: two blank images would be equal as well.
  EXPECT_EQ(headed.pixel(32, 24), qRgb(0, 0, 0));
}

TEST(ArrowLines, HollowHeadsAreWhiteOrBlackForWhiteLines) {
  struct Case {
    int kind;
    platform::ColorRef line;
    MetaOp last;
    platform::ColorRef brush;
  };
  // Kinds 2, 7 and 11 are filled white with an outline in the line's colour; for a white line the
  // fill turns black so that the head stays visible. Kind 10 is a filled circle without a pen.
  // Kind 3 is an open head that ends with a LineTo and is never filled.
  const Case cases[] = {
      {2, 0x0000FF, MetaOp::kStrokeAndFillPath, 0xFFFFFF}, {2, 0xFFFFFF, MetaOp::kStrokeAndFillPath, 0x000000},
      {7, 0x00FF00, MetaOp::kStrokeAndFillPath, 0xFFFFFF}, {11, 0x00FF00, MetaOp::kEllipse, 0xFFFFFF},
      {10, 0x00FF00, MetaOp::kEllipse, 0x00FF00},          {3, 0x00FF00, MetaOp::kLineTo, 0x00FF00}};
  for (const Case& c : cases) {
    platform::RecordingDeviceContext dc;
    pageview::DrawArrowLine(dc, {0, 0}, {100, 0}, 1, 5, ArrowEnd{c.kind, 1, 1}, ArrowEnd{}, c.line);
    ASSERT_FALSE(dc.records.empty());
    EXPECT_EQ(dc.records.back().op, c.last) << c.kind;
    EXPECT_EQ(dc.records.back().brush.color, c.brush) << c.kind;
    if (c.kind == 10) {
      EXPECT_EQ(dc.records.back().pen.style, platform::PS_NULL);
    }
    if (c.kind == 11) {
      EXPECT_EQ(dc.records.back().pen.style, platform::PS_SOLID);
    }
  }
}

TEST(ArrowLines, NoLineTypeDrawsNothingAndNoHeadsMakeNoClip) {
  platform::RecordingDeviceContext none;
  // Line type 0 suppresses the heads too, although both ends ask for one.
  pageview::DrawArrowLine(none, {0, 0}, {100, 0}, 0, 5, ArrowEnd{1, 1, 1}, ArrowEnd{1, 1, 1}, 0);
  EXPECT_TRUE(none.records.empty());

  platform::RecordingDeviceContext plain;
  pageview::DrawArrowLine(plain, {0, 0}, {100, 0}, 4, 5, ArrowEnd{}, ArrowEnd{}, 0);
  EXPECT_EQ(plain.Ops(), (std::vector<MetaOp>{MetaOp::kMoveTo, MetaOp::kLineTo}));
  EXPECT_EQ(plain.records[1].pen.style, platform::PS_DOT);

  // A head at the start point belongs to the second kind.
  platform::RecordingDeviceContext start;
  pageview::DrawArrowLine(start, {0, 0}, {100, 0}, 1, 5, ArrowEnd{}, ArrowEnd{6, 1, 1}, 0);
  // Only two records come before the head's path, the move and the line, so the diamond made no
  // clip. Its points sit around the end instead of tapering towards it.
  EXPECT_EQ(start.records[2].op, MetaOp::kBeginPath);
  EXPECT_EQ(start.records[3].points[0], (Point{0, 12}));  // diamond side at the start, from the far end
}

TEST(ArrowLines, BoundsCoverLineAndHeads) {
  struct Case {
    int type;
    ArrowEnd end, start;
    Rect bounds;
  };
  // The result joins the line's rectangle, grown by 5 / 2 + 1 = 3, with that of each head. A
  // hollow head is outlined with the pen, so its 12 grows by the same 3 to 15; the filled head and
  // the circle keep their bare 12.
  const Case cases[] = {
      {0, {1, 1, 1}, {}, {0, 0, 100, 0}},        // no line: the points' rectangle
      {1, {}, {}, {-3, -3, 103, 3}},             // inflated by 5 / 2 + 1
      {1, {1, 1, 1}, {}, {-3, -12, 103, 12}},    // filled head
      {1, {2, 1, 1}, {}, {-3, -15, 103, 15}},    // hollow head: inflated as well
      {1, {}, {10, 1, 1}, {-12, -12, 103, 12}},  // circle at the start
  };
  for (const Case& c : cases)
    EXPECT_EQ(pageview::ArrowLineBounds({0, 0}, {100, 0}, c.type, 5, c.end, c.start), c.bounds);
}

TEST(FillPatterns, NamesAndBrushes) {
  EXPECT_EQ(pageview::FillPatternCount(), 54);
  EXPECT_EQ(pageview::FillPatternName(0), std::string_view("\xD3\xD2\xD0\xB1\xCF\xDF"));           // 右斜线
  EXPECT_EQ(pageview::FillPatternName(12), std::string_view("50%\xC9\xAB\xB5\xE3"));               // 50%色点
  EXPECT_EQ(pageview::FillPatternName(53), std::string_view("\xCA\xB5\xD0\xC4\xC1\xE2\xD0\xCE"));  // 实心菱形
  // Valid numbers run from 0 to 53; on either side of that there is no name.
  EXPECT_FALSE(pageview::FillPatternName(-1));
  EXPECT_FALSE(pageview::FillPatternName(54));

  // The first six numbers are the system hatches, which carry their colour in the brush. The
  // patterns checked after them, from 6 on, are 8 x 8 bitmaps, one byte for each row.
  const int hatches[6] = {platform::HS_BDIAGONAL, platform::HS_CROSS,      platform::HS_DIAGCROSS,
                          platform::HS_FDIAGONAL, platform::HS_HORIZONTAL, platform::HS_VERTICAL};
  for (int n = 0; n < 6; ++n) {
    platform::BrushSpec brush;
    ASSERT_TRUE(pageview::CreateFillPatternBrush(n, brush, 0x00FF00));
    EXPECT_EQ(brush.style, platform::BS_HATCHED);
    EXPECT_EQ(brush.hatch, hatches[n]);
    EXPECT_EQ(brush.color, 0x00FF00u);
  }
  struct Rows {
    int number;
    std::array<std::uint8_t, 8> rows;
  };
  const Rows rows[] = {
      {6, {0xFF, 0xFF, 0xFF, 0xDF, 0xFF, 0xFF, 0xFF, 0xFD}},  {12, {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}},
      {17, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x08}}, {18, {0xEE, 0xDD, 0xBB, 0x77, 0xEE, 0xDD, 0xBB, 0x77}},
      {26, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}}, {27, {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}},
      {48, {0xBB, 0xBB, 0x00, 0xBB, 0xBB, 0xBB, 0x00, 0xBB}}, {50, {0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33, 0xCC}},
      {53, {0xC1, 0xE3, 0xF7, 0xFF, 0xF7, 0xE3, 0xC1, 0x80}}};
  for (const Rows& r : rows) {
    platform::BrushSpec brush;
    ASSERT_TRUE(pageview::CreateFillPatternBrush(r.number, brush, 0x00FF00));
    EXPECT_EQ(brush.style, platform::BS_PATTERN);
    EXPECT_EQ(brush.pattern, r.rows) << r.number;
  }
  for (int n : {-1, 54}) {
    // BS_NULL is set beforehand to show that a number out of range returns false and leaves the
    // caller's brush as it was.
    platform::BrushSpec brush{platform::BS_NULL};
    EXPECT_FALSE(pageview::CreateFillPatternBrush(n, brush, 0));
    EXPECT_EQ(brush.style, platform::BS_NULL);
  }
}

TEST(FillPatterns, PatternsPaintZeroBitsInTheForegroundOnScreen) {
  pageview_test::EnsureGuiApp();
  QImage image(16, 8, QImage::Format_RGB32);
  // Black is neither of the fill colours, so a pixel the fill did not touch can be told apart.
  image.fill(Qt::black);
  platform::QtImageDeviceContext dc(image, 96);
  platform::BrushSpec brush;
  ASSERT_TRUE(pageview::CreateFillPatternBrush(50, brush, 0));  // small checkerboard
  // Colours are written 0xBBGGRR: the foreground 0x0000FF is red and the background 0x00FF00 is
  // green. The colour passed when the brush was made plays no part for a bitmap pattern.
  pageview::FillRectWithPattern(dc, {0, 0, 8, 8}, brush, 0x0000FF, 0x00FF00);
  // The fill changes the context's mode and colours for its own use, so these two checks see that
  // they are back at their values from before.
  EXPECT_EQ(dc.GetBkMode(), platform::OPAQUE);
  EXPECT_EQ(dc.GetTextColor(), 0u);
  // Row 0 is CC: 1 1 0 0 1 1 0 0 -> background, background, foreground ...
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(2, 0), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0, 0));  // row 1 is 33
  EXPECT_EQ(image.pixel(12, 0), qRgb(0, 0, 0));   // outside the rectangle

  // A region of device pixels with a hatch: lines in the hatch colour on the
  // background, only inside the region.
  image.fill(Qt::black);
  platform::BrushSpec hatch;
  // Number 4 is HS_HORIZONTAL in the table of hatches above.
  ASSERT_TRUE(pageview::CreateFillPatternBrush(4, hatch, 0x0000FF));  // horizontal lines
  const platform::Region region = platform::Region::FromRect({0, 0, 8, 8});
  pageview::FillRegionWithPattern(dc, region, hatch, 0x0000FF, 0xFFFFFF);
  int red = 0, white = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      red += image.pixel(x, y) == qRgb(255, 0, 0);
      white += image.pixel(x, y) == qRgb(255, 255, 255);
    }
  EXPECT_GT(red, 0);
  EXPECT_GT(white, 0);
  // 8 x 8 is 64, so each pixel of the region is exactly red or white, with no blended shade and
  // none left black.
  EXPECT_EQ(red + white, 64);
  EXPECT_EQ(image.pixel(8, 0), qRgb(0, 0, 0));
}

TEST(FillPatterns, RectFillSetsAndRestoresTheColours) {
  platform::RecordingDeviceContext dc;
  // The three settings differ from what the fill itself uses, so a value that was not put back
  // would show at the end.
  dc.SetBkMode(platform::TRANSPARENT);
  dc.SetTextColor(0x010101);
  dc.SetBkColor(0x020202);
  platform::BrushSpec brush;
  pageview::CreateFillPatternBrush(20, brush, 0);
  pageview::FillRectWithPattern(dc, {0, 0, 40, 40}, brush, 0x0000FF, 0xFFFFFF);
  // The changes of colour leave no records of their own; the single fill record carries the state
  // it was painted with.
  ASSERT_EQ(dc.records.size(), 1u);
  EXPECT_EQ(dc.records[0].op, MetaOp::kFillRect);
  EXPECT_EQ(dc.records[0].textColor, 0x0000FFu);
  EXPECT_EQ(dc.records[0].bkColor, 0xFFFFFFu);
  EXPECT_EQ(dc.records[0].bkMode, platform::OPAQUE);
  EXPECT_EQ(dc.GetBkMode(), platform::TRANSPARENT);
  EXPECT_EQ(dc.GetTextColor(), 0x010101u);
  EXPECT_EQ(dc.GetBkColor(), 0x020202u);
}

TEST(DrawingUtilities, AlignedBitmapsAreCopiedAtDevicePixels) {
  struct Case {
    int flags;
    Point topLeft;
  };
  // A 10 x 6 bitmap at logical (40, 20) of a context whose viewport origin
  // is (100, 100).
  const Case cases[] = {{0, {140, 120}},    {0x4, {130, 120}},  {0x8, {135, 120}}, {0x20, {140, 114}},
                        {0x40, {140, 117}}, {0x48, {135, 117}}, {0x24, {130, 114}}};
  const platform::Bitmap bitmap(10, 6);
  for (const Case& c : cases) {
    platform::RecordingDeviceContext dc;
    dc.SetViewportOrg(100, 100);
    // Flags 0 puts the top left corner at 100 + 40, 100 + 20. 0x4 moves it left by the whole width
    // (140 - 10) and 0x8 by half (140 - 5); 0x20 moves it up by the whole height (120 - 6) and
    // 0x40 by half (120 - 3). One flag for each direction can be combined, as 0x48 shows.
    pageview::DrawBitmapAligned(dc, 40, 20, bitmap, c.flags);
    ASSERT_EQ(dc.records.size(), 1u);
    EXPECT_EQ(dc.records[0].rect, (Rect{c.topLeft.x, c.topLeft.y, c.topLeft.x + 10, c.topLeft.y + 6})) << c.flags;
    EXPECT_EQ(dc.records[0].rop, platform::SRCCOPY);
    EXPECT_EQ(dc.GetViewportOrg(), (Point{100, 100}));
  }
  platform::RecordingDeviceContext dc;
  pageview::DrawMaskedBitmapAligned(dc, 0, 0, bitmap, bitmap, 0);
  // The order matters: SRCAND first clears the places where the mask is black, then SRCPAINT ORs
  // the picture into them. The other way round, the mask would cut into the picture just painted.
  ASSERT_EQ(dc.records.size(), 2u);
  EXPECT_EQ(dc.records[0].rop, platform::SRCAND);
  EXPECT_EQ(dc.records[1].rop, platform::SRCPAINT);
}

TEST(DrawingUtilities, OutlinePolygonsReplayAsBezierRuns) {
  platform::RecordingDeviceContext recorder;
  recorder.MoveTo(0, 0);
  // Three points are one Bezier segment, two controls and an end; the segment's start is the
  // current position left by MoveTo.
  const Point run[] = {{10, 0}, {20, 10}, {20, 20}};
  recorder.Polygon(run);
  recorder.Polygon(std::span<const Point>{});
  recorder.LineTo(0, 0);
  platform::RecordingDeviceContext dc;
  pageview::EnumMetafilePolygons(dc, *recorder.Snapshot());
  // The polygon with points comes back as PolyBezierTo, its record starting with the current
  // position (0, 0). The empty one has no segment to draw and is passed on as a Polygon.
  EXPECT_EQ(dc.Ops(), (std::vector<MetaOp>{MetaOp::kMoveTo, MetaOp::kPolyBezierTo, MetaOp::kPolygon, MetaOp::kMoveTo,
                                           MetaOp::kLineTo}));
  EXPECT_EQ(dc.records[1].points, (std::vector<Point>{{0, 0}, {10, 0}, {20, 10}, {20, 20}}));
}

TEST(DrawingUtilities, TextBlockLinesEndAtCarriageReturns) {
  // The recording context measures a single-byte character as half the
  // font's height (here 20 units high, 10 wide).
  struct Case {
    std::string_view text;
    platform::Size size;
  };
  // Width is that of the longest line and height is 20 for each line plus 4 between lines, so
  // three lines give 3 * 20 + 2 * 4 = 68. A carriage return ends a line and takes a line feed
  // right after it along; a second carriage return starts another line, so "A\r\rB" has an empty
  // one in the middle.
  const Case cases[] = {
      {"", {0, 20}},
      {"A\r\nB", {10, 2 * 20 + 4}},
      {"ABC\rD", {30, 2 * 20 + 4}},
      {"AB\r\n", {20, 2 * 20 + 4}},      // the empty last line counts
      {"A\nBC", {40, 20}},               // a lone line feed is a character
      {"A\r\rB", {10, 3 * 20 + 2 * 4}},  //
  };
  for (const Case& c : cases) {
    platform::RecordingDeviceContext dc;
    platform::FontSpec font;
    font.height = 20;
    dc.SelectFont(font);
    int lineHeight = 0;
    EXPECT_EQ(pageview::MeasureTextBlock(dc, c.text, &lineHeight, 4), c.size) << c.text;
    // The reported line height is the font's alone, without the 4 units of spacing.
    EXPECT_EQ(lineHeight, 20);
  }
}

TEST(DrawingUtilities, TintTowardWhite) {
  // Each channel goes the given percentage of its way to 255, and the halves here end up rounded
  // upwards: 128 + 63.5 becomes 192, or C0. In the last case the full red channel stays at FF
  // while the zeros become 127.5, so 80.
  EXPECT_EQ(pageview::TintColor(0x808080, 50), 0xC0C0C0u);
  EXPECT_EQ(pageview::TintColor(0x123456, 0), 0x123456u);
  EXPECT_EQ(pageview::TintColor(0x123456, 100), 0xFFFFFFu);
  EXPECT_EQ(pageview::TintColor(0x0000FF, 50), 0x8080FFu);
}

TEST(DrawingUtilities, InsertionByLayerKeepsEqualLayersInArrivalOrder) {
  pageview::CBaseCom a, b, c, fresh, top;
  a.m_layer = 1;
  b.m_layer = 3;
  c.m_layer = 3;
  pageview::StoredOleItem item;
  item.m_layer = 2;
  // An entry holds either an object or an item; the third one holds neither, and the insertion has
  // to pass over it without reading a layer.
  std::vector<pageview::LayerListEntry> list{{&a, nullptr}, {nullptr, &item}, {nullptr, nullptr}, {&b, nullptr}};

  fresh.m_layer = 2;
  // The new entry goes in front of the first one with a higher layer, or at the end. Layer 2
  // therefore lands after the item of layer 2 and before b, and top, of layer 3, lands behind b.
  pageview::InsertObjectByZOrder({&fresh, nullptr}, list, 1);
  top.m_layer = 3;
  pageview::InsertObjectByZOrder({&top, nullptr}, list, 1);
  pageview::InsertObjectByZOrder({&c, nullptr}, list, 3);  // unknown kind: nothing

  std::vector<const void*> order;
  // Lists the addresses in order, taking the item where there is no object; the entry without
  // either shows up as nullptr.
  for (const auto& e : list) order.push_back(e.object ? static_cast<const void*>(e.object) : e.item);
  EXPECT_EQ(order, (std::vector<const void*>{&a, &item, nullptr, &fresh, &b, &top}));

  std::vector<pageview::LayerListEntry> empty;
  pageview::StoredOleItem only;
  // Kind 2 takes the layer from the item, where kind 1 took it from the object. An empty list
  // simply receives the entry.
  pageview::InsertObjectByZOrder({nullptr, &only}, empty, 2);
  ASSERT_EQ(empty.size(), 1u);
}

}  // namespace
