/*
 * Turns line, arrow-head, pattern, bitmap and text settings into drawing calls and measurements on
 * a device context. Arrow heads have one source of geometry: the length and half-width functions
 * feed ArrowHeadShape, whose points serve both the painting in DrawArrowLine and the box from
 * ArrowLineBounds, so a change to a shape reaches both. Line pens are selected and restored as a
 * pair around the drawing, and for flat lines the restoring call is the one that strokes. The
 * pattern tables give brushes whose colours may come from the context, which is why the fill
 * helpers set its colours first.
 */
#include "pageobjects/object_drawing.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "pageobjects/geometry.h"

namespace pageview {

using platform::BrushSpec;
using platform::PenSpec;
using platform::Point;
using platform::Rect;

namespace {

constexpr ColorRef kWhite = 0xFFFFFF;

// FillPatternTable: the GBK names of patterns 0 to 53.
constexpr std::string_view kPatternNames[54] = {
    "\xD3\xD2\xD0\xB1\xCF\xDF",                          // 右斜线
    "\xD6\xB1\xBD\xBB\xB2\xE6\xCF\xDF",                  // 直交叉线
    "\xD0\xB1\xBD\xBB\xB2\xE6\xCF\xDF",                  // 斜交叉线
    "\xD7\xF3\xD0\xB1\xCF\xDF",                          // 左斜线
    "\xBA\xE1\xCF\xDF",                                  // 横线
    "\xCA\xFA\xCF\xDF",                                  // 竖线
    "5%\xC9\xAB\xB5\xE3",                                // 5%色点
    "10%\xC9\xAB\xB5\xE3",                               // 10%色点
    "20%\xC9\xAB\xB5\xE3",                               // 20%色点
    "25%\xC9\xAB\xB5\xE3",                               // 25%色点
    "30%\xC9\xAB\xB5\xE3",                               // 30%色点
    "40%\xC9\xAB\xB5\xE3",                               // 40%色点
    "50%\xC9\xAB\xB5\xE3",                               // 50%色点
    "60%\xC9\xAB\xB5\xE3",                               // 60%色点
    "70%\xC9\xAB\xB5\xE3",                               // 70%色点
    "75%\xC9\xAB\xB5\xE3",                               // 75%色点
    "80%\xC9\xAB\xB5\xE3",                               // 80%色点
    "90%\xC9\xAB\xB5\xE3",                               // 90%色点
    "\xC7\xB3\xC9\xAB\xC9\xCF\xB6\xD4\xBD\xC7\xCF\xDF",  // 浅色上对角线
    "\xC7\xB3\xC9\xAB\xCF\xC2\xB6\xD4\xBD\xC7\xCF\xDF",  // 浅色下对角线
    "\xC9\xEE\xC9\xAB\xC9\xCF\xB6\xD4\xBD\xC7\xCF\xDF",  // 深色上对角线
    "\xC9\xEE\xC9\xAB\xCF\xC2\xB6\xD4\xBD\xC7\xCF\xDF",  // 深色下对角线
    "\xBF\xED\xC9\xCF\xB6\xD4\xBD\xC7\xCF\xDF",          // 宽上对角线
    "\xBF\xED\xCF\xC2\xB6\xD4\xBD\xC7\xCF\xDF",          // 宽下对角线
    "\xC7\xB3\xC9\xAB\xCA\xFA\xCF\xDF",                  // 浅色竖线
    "\xC7\xB3\xC9\xAB\xBA\xE1\xCF\xDF",                  // 浅色横线
    "\xD5\xAD\xCA\xFA\xCF\xDF",                          // 窄竖线
    "\xD5\xAD\xBA\xE1\xCF\xDF",                          // 窄横线
    "\xC9\xEE\xC9\xAB\xCA\xFA\xCF\xDF",                  // 深色竖线
    "\xC9\xEE\xC9\xAB\xBA\xE1\xCF\xDF",                  // 深色横线
    "\xC9\xCF\xB6\xD4\xBD\xC7\xD0\xE9\xCF\xDF",          // 上对角虚线
    "\xCF\xC2\xB6\xD4\xBD\xC7\xD0\xE9\xCF\xDF",          // 下对角虚线
    "\xBA\xE1\xD0\xE9\xCF\xDF",                          // 横虚线
    "\xCA\xFA\xD0\xE9\xCF\xDF",                          // 竖虚线
    "\xD0\xA1\xD6\xBD\xD0\xBC",                          // 小纸屑
    "\xB4\xF3\xD6\xBD\xD0\xBC",                          // 大纸屑
    "\xD6\xAE\xD7\xD6\xD0\xCE",                          // 之字形
    "\xB2\xA8\xC0\xCB\xCF\xDF",                          // 波浪线
    "\xB6\xD4\xBD\xC7\xD7\xA9\xD0\xCE",                  // 对角砖形
    "\xBA\xE1\xCF\xF2\xD7\xA9\xD0\xCE",                  // 横向砖形
    "\xB7\xC4\xD6\xAF\xCE\xEF",                          // 纺织物
    "\xB7\xBD\xB8\xF1\xC4\xD8",                          // 方格呢
    "\xB2\xDD\xC6\xA4",                                  // 草皮
    "\xD0\xE9\xB8\xF1\xCF\xDF",                          // 虚格线
    "\xB5\xE3\xCA\xBD\xC1\xE2\xD0\xCE",                  // 点式菱形
    "\xCD\xDF\xD0\xCE",                                  // 瓦形
    "\xC5\xEF\xBC\xDC",                                  // 棚架
    "\xC7\xF2\xCC\xE5",                                  // 球体
    "\xD0\xA1\xCD\xF8\xB8\xF1",                          // 小网格
    "\xB4\xF3\xCD\xF8\xB8\xF1",                          // 大网格
    "\xD0\xA1\xC6\xE5\xC5\xCC",                          // 小棋盘
    "\xB4\xF3\xC6\xE5\xC5\xCC",                          // 大棋盘
    "\xC2\xD6\xC0\xAA\xCA\xBD\xC1\xE2\xD0\xCE",          // 轮廓式菱形
    "\xCA\xB5\xD0\xC4\xC1\xE2\xD0\xCE",                  // 实心菱形
};

// Rows of patterns 6 to 53, top row first, leftmost pixel in the high bit;
// 0 bits are the foreground.
constexpr std::array<std::uint8_t, 8> kPatternRows[48] = {
    {0xFF, 0xFF, 0xFF, 0xDF, 0xFF, 0xFF, 0xFF, 0xFD},  // 5%
    {0xFF, 0xDD, 0xFF, 0x7F, 0xFF, 0xDD, 0xFF, 0xF7},  // 10%
    {0x77, 0xDD, 0x77, 0xFF, 0x77, 0xDD, 0x77, 0xFF},  // 20%
    {0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77},  // 25%
    {0x55, 0xFF, 0x55, 0xBB, 0x55, 0xFF, 0x55, 0xEE},  // 30%
    {0x55, 0xBB, 0x55, 0xAA, 0x55, 0xEE, 0x55, 0xAA},  // 40%
    {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA},  // 50%
    {0x44, 0xAA, 0x11, 0xAA, 0x44, 0xAA, 0x11, 0xAA},  // 60%
    {0x44, 0xAA, 0x00, 0xAA, 0x44, 0xAA, 0x00, 0xAA},  // 70%
    {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22},  // 75%
    {0x88, 0x20, 0x88, 0x02, 0x88, 0x20, 0x88, 0x02},  // 80%
    {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x08},  // 90%
    {0xEE, 0xDD, 0xBB, 0x77, 0xEE, 0xDD, 0xBB, 0x77},  // light upward diagonal
    {0x77, 0xBB, 0xDD, 0xEE, 0x77, 0xBB, 0xDD, 0xEE},  // light downward diagonal
    {0xCC, 0x99, 0x33, 0x66, 0xCC, 0x99, 0x33, 0x66},  // dark upward diagonal
    {0x33, 0x99, 0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66},  // dark downward diagonal
    {0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C, 0x78, 0xF0},  // wide upward diagonal
    {0x0F, 0x87, 0xC3, 0xE1, 0xF0, 0x78, 0x3C, 0x1E},  // wide downward diagonal
    {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77},  // light vertical
    {0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF},  // light horizontal
    {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA},  // narrow vertical
    {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF},  // narrow horizontal
    {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33},  // dark vertical
    {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF},  // dark horizontal
    {0xFE, 0xFD, 0xFF, 0xFF, 0xEF, 0xDF, 0xFF, 0xFF},  // dashed upward diagonal
    {0x7F, 0xBF, 0xFF, 0xFF, 0xF7, 0xFB, 0xFF, 0xFF},  // dashed downward diagonal
    {0xF0, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF},  // dashed horizontal
    {0x7F, 0x7F, 0x7F, 0x7F, 0xF7, 0xF7, 0xF7, 0xF7},  // dashed vertical
    {0x7F, 0xFB, 0xDF, 0xFF, 0xFE, 0xEF, 0xBF, 0xFF},  // small confetti
    {0x3F, 0x3F, 0xFC, 0xFC, 0xCF, 0xCF, 0xF3, 0xF3},  // large confetti
    {0x7E, 0xBD, 0xDB, 0xE7, 0x7E, 0xBD, 0xDB, 0xE7},  // zigzag
    {0xFF, 0x9F, 0x6F, 0xF6, 0xF9, 0xFF, 0xFF, 0xFF},  // wave
    {0x7F, 0xBF, 0xDF, 0xEF, 0xF0, 0xFB, 0xFD, 0xFE},  // diagonal brick
    {0x00, 0x7F, 0x7F, 0x7F, 0x00, 0xF7, 0xF7, 0xF7},  // horizontal brick
    {0x77, 0xAB, 0xDD, 0xBA, 0x77, 0xAB, 0xDD, 0xBA},  // weave
    {0x55, 0xAA, 0x55, 0xAA, 0xF0, 0xF0, 0xF0, 0xF0},  // plaid
    {0x77, 0xAF, 0xDF, 0xFF, 0x77, 0xFA, 0xFD, 0xFF},  // turf
    {0xAA, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF},  // dotted grid
    {0x7F, 0xFF, 0xDD, 0xFF, 0xF7, 0xFF, 0xDD, 0xFF},  // dotted diamond
    {0xFC, 0x7B, 0xB7, 0xCF, 0xF3, 0xFD, 0xFE, 0xFE},  // shingle
    {0x00, 0x99, 0x00, 0x66, 0x00, 0x99, 0x00, 0x66},  // trellis
    {0xE3, 0xC1, 0x80, 0x80, 0x80, 0xC1, 0xE3, 0xFF},  // sphere
    {0xBB, 0xBB, 0x00, 0xBB, 0xBB, 0xBB, 0x00, 0xBB},  // small grid
    {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x00},  // large grid
    {0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33, 0xCC},  // small checkerboard
    {0x0F, 0x0F, 0x0F, 0x0F, 0xF0, 0xF0, 0xF0, 0xF0},  // large checkerboard
    {0xEF, 0xD7, 0xBB, 0x7D, 0xBB, 0xD7, 0xEF, 0xFF},  // outlined diamond
    {0xC1, 0xE3, 0xF7, 0xFF, 0xF7, 0xE3, 0xC1, 0x80},  // solid diamond
};

// Indexed directly by pattern numbers 0 to 5, which are hatches; the bitmap rows therefore start
// at pattern 6.
constexpr int kPatternHatches[6] = {platform::HS_BDIAGONAL, platform::HS_CROSS,      platform::HS_DIAGCROSS,
                                    platform::HS_FDIAGONAL, platform::HS_HORIZONTAL, platform::HS_VERTICAL};

// The width lines of the type are drawn and measured with.
int EffectiveWidth(int lineType, int width) { return lineType == kLineSolid || lineType == kLineFlat ? width : 1; }

// These kinds are stroked with the line's pen, so half the pen's width falls outside the shape's
// points. ArrowLineBounds asks this to decide whether the heads' box has to be widened; the other
// kinds are only filled.
bool IsHollowOrOpen(int kind) {
  return kind == kArrowTriangleHollow || kind == kArrowOpen || kind == kArrowBarbedHollow ||
         kind == kArrowDiamondHollow || kind == kArrowSquareHollow || kind == kArrowCircleHollow;
}

// Uses ArrowHeadPoints for one result only, the point at the given distance back from q towards p;
// the outputs not wanted are passed as null.
Point BeforePoint(Point p, Point q, int distance) {
  Point before;
  ArrowHeadPoints(p, q, distance, nullptr, nullptr, nullptr, &before);
  return before;
}

Point BeyondPoint(Point p, Point q, int distance) {
  Point beyond;
  ArrowHeadPoints(p, q, distance, nullptr, nullptr, &beyond, nullptr);
  return beyond;
}

}  // namespace

// Only solid and flat lines use the width. The dashed styles get width 0, which GDI draws one
// pixel wide under every mapping, because its simple dashed pens do not work at larger widths. A
// type not listed falls through to dash-dot-dot.
PenSpec LineStylePen(int lineType, int width, ColorRef color) {
  switch (lineType) {
    case kLineNone: return PenSpec{platform::PS_NULL, 0, color};
    case kLineSolid: return PenSpec{platform::PS_SOLID, width, color, platform::PEN_CAP_ROUND};
    case kLineFlat: return PenSpec{platform::PS_SOLID, width, color, platform::PEN_CAP_FLAT};
    case kLineDash: return PenSpec{platform::PS_DASH, 0, color};
    case kLineDot: return PenSpec{platform::PS_DOT, 0, color};
    case kLineDashDot: return PenSpec{platform::PS_DASHDOT, 0, color};
    default: return PenSpec{platform::PS_DASHDOTDOT, 0, color};
  }
}

// For a flat line this opens a path, so what the caller draws next is collected and not yet
// painted. Pass pathOpen as true when a path is already being built, as BeginPath would discard
// it. The returned pen has to go to RestoreLineStylePen with the same type and pathOpen value.
PenSpec SelectLineStylePen(platform::DeviceContext& dc, int lineType, int width, ColorRef color, bool pathOpen) {
  SharedLinePen.pen = LineStylePen(lineType, width, color);
  if (lineType == kLineFlat && !pathOpen) dc.BeginPath();
  return dc.SelectPen(*SharedLinePen.pen);
}

void RestoreLineStylePen(platform::DeviceContext& dc, const PenSpec& previous, int lineType, bool pathOpen) {
  if (lineType == kLineFlat && !pathOpen) {
    dc.EndPath();
    // Stroking uses the pen currently selected, so it has to come before the previous pen is put
    // back.
    dc.StrokePath();
  }
  dc.SelectPen(previous);
  SharedLinePen.pen.reset();
}

// Each step adds twice a third of the line width, with minimums that keep heads on thin lines
// visible. A solid line of width 30 at step 2 has u = 10 and base = 10, giving 30 + 2 * (10 + 10)
// = 70; at width 6 and step 1 the minimums 3 and 10 apply, giving 6 + 2 * 10 = 26.
int ArrowHeadLength(int lineType, int width, int lengthStep) {
  const int w = EffectiveWidth(lineType, width);
  const int u = std::max(w / 3, 3);
  const int base = std::max(w / 3, 10);
  return w + 2 * (base + (lengthStep - 1) * u);
}

// Measured from the line's axis to one side, with the same minimums as the length. Width 30 at
// step 2 gives 10 + 10 + 15 = 35, half of the length 70, so equal steps make a head about as wide
// as it is long. Width 6 at step 1 gives 10 + 0 + 3 = 13.
int ArrowHeadHalfWidth(int lineType, int width, int widthStep) {
  const int w = EffectiveWidth(lineType, width);
  const int u = std::max(w / 3, 3);
  const int base = std::max(w / 3, 10);
  return base + (widthStep - 1) * u + w / 2;
}

// The line runs from p to q and the head sits at q. Pointed kinds end at q, while diamonds,
// squares and circles are centred on it. The order of the points matters to DrawArrowLine, which
// joins them in turn; an unlisted kind gives an empty shape, which ArrowLineBounds relies on for
// ends without a head.
std::vector<Point> ArrowHeadShape(Point p, Point q, int lineType, int width, const ArrowEnd& head) {
  const int L = ArrowHeadLength(lineType, width, head.lengthStep);
  const int H = ArrowHeadHalfWidth(lineType, width, head.widthStep);
  std::vector<Point> shape;
  switch (head.kind) {
    case kArrowTriangle:
    case kArrowTriangleHollow:
    case kArrowOpen:
    case kArrowBarbed:
    case kArrowBarbedHollow: {
      // T is the middle of the head's back edge, L behind the tip. For a line from (0,0) to
      // (200,0) with L = 26 and H = 13 it is (174,0), and the two back corners lie 13 to either
      // side of it.
      const Point T = BeforePoint(p, q, L);
      Point s1, s2;
      ArrowHeadPoints(p, T, H, &s1, &s2, nullptr, nullptr);
      shape = {s1, q, s2};
      // The fourth point notches the back edge, a quarter of the length towards the tip: with T at
      // (174,0) and L = 26 it is (180,0). It comes last so that the closed outline runs through it
      // between the two back corners.
      if (head.kind == kArrowBarbed || head.kind == kArrowBarbedHollow) shape.push_back(BeyondPoint(p, T, L / 4));
      break;
    }
    case kArrowDiamond:
    case kArrowDiamondHollow: {
      Point s1, s2;
      ArrowHeadPoints(p, q, H, &s1, &s2, nullptr, nullptr);
      shape = {s1, BeyondPoint(p, q, L / 2), s2, BeforePoint(p, q, L / 2)};
      break;
    }
    case kArrowSquare:
    case kArrowSquareHollow: {
      const Point X1 = BeyondPoint(p, q, L / 2);
      const Point X2 = BeforePoint(p, q, L / 2);
      Point a1, a2, b1, b2;
      ArrowHeadPoints(p, X2, H, &a1, &a2, nullptr, nullptr);
      ArrowHeadPoints(p, X1, H, &b1, &b2, nullptr, nullptr);
      // Listed around the outline, back side, front side, front side, back side; pairing the
      // corners as computed would make the edges cross.
      shape = {a1, b1, b2, a2};
      break;
    }
    case kArrowCircle:
    // Two opposite corners of the ellipse's box, not an outline. The box stays parallel to the
    // axes whatever the line's direction, with L / 2 horizontally and H vertically.
    case kArrowCircleHollow: shape = {Point{q.x - L / 2, q.y - H}, Point{q.x + L / 2, q.y + H}}; break;
    default: break;
  }
  return shape;
}

namespace {

// The clip polygon that keeps the line's flat end from showing beside the
// tip of a pointed head at q (from the far end p).
std::array<Point, 5> TipClipPolygon(Point p, Point q, int w, int L, int H) {
  const Point T = BeforePoint(p, q, L);
  Point s1, s2;
  ArrowHeadPoints(p, T, H, &s1, &s2, nullptr, nullptr);
  // The far edge lies a full line width behind p, so that a round cap there, which reaches half
  // the width, is not cut off by this head's clip.
  const Point behind = BeyondPoint(q, p, w);
  Point r1, r2;
  ArrowHeadPoints(q, behind, H, &r1, &r2, nullptr, nullptr);
  return {s1, q, s2, r1, r2};
}

}  // namespace

// Works in two passes: the line is drawn under a clip that trims it at pointed heads, then the
// heads are drawn without that clip. With kLineNone the heads are left out as well. The end head
// is painted before the start head, so the start head covers it where a short line makes them
// overlap.
void DrawArrowLine(platform::DeviceContext& dc, Point start, Point end, int lineType, int width,
                   const ArrowEnd& endHead, const ArrowEnd& startHead, ColorRef color) {
  if (lineType == kLineNone) return;
  const int w = EffectiveWidth(lineType, width);
  struct Head {
    const ArrowEnd* head;
    Point p;
    Point q;
  };
  // Each entry names the far end first and the head's own end second, so the same geometry serves
  // both ends of the line.
  const Head heads[2] = {{&endHead, start, end}, {&startHead, end, start}};
  dc.SaveDC();
  for (const Head& h : heads) {
    // The test depends on the numeric order of the kinds: a new pointed kind has to fall inside
    // this range for the line to be trimmed at its tip.
    if (h.head->kind < kArrowTriangle || h.head->kind > kArrowBarbedHollow) continue;
    const int L = ArrowHeadLength(lineType, width, h.head->lengthStep);
    const int H = ArrowHeadHalfWidth(lineType, width, h.head->widthStep);
    std::array<Point, 5> polygon = TipClipPolygon(h.p, h.q, w, L, H);
    // Clip regions are in device coordinates, so the polygon is converted before the region is
    // made.
    for (Point& pt : polygon) pt = dc.LPtoDP(pt);
    // The clip runs the line's whole length: only the rows the surface
    // shows are made.
    const auto [first, end] = VisibleDeviceRows(dc);
    // Intersecting adds to the clip already in force, so with pointed heads at both ends the line
    // is trimmed at both.
    dc.IntersectClipRegion(platform::Region::FromPolygon(polygon, platform::WINDING, first, end));
  }
  const PenSpec previous = SelectLineStylePen(dc, lineType, width, color, false);
  dc.MoveTo(start.x, start.y);
  dc.LineTo(end.x, end.y);
  // A flat line is actually painted here, so this call has to come before RestoreDC, which drops
  // the clip and would leave the line untrimmed.
  RestoreLineStylePen(dc, previous, lineType, false);
  dc.RestoreDC(-1);

  for (const Head& h : heads) {
    const int kind = h.head->kind;
    if (kind < kArrowTriangle || kind > kArrowCircleHollow) continue;
    const std::vector<Point> shape = ArrowHeadShape(h.p, h.q, lineType, width, *h.head);
    const BrushSpec colourBrush{platform::BS_SOLID, color};
    // Hollow heads are filled too, to hide the line running beneath them: in white, or in black
    // when the line itself is white and the outline would not show.
    const BrushSpec hollowBrush{platform::BS_SOLID, color == kWhite ? 0u : kWhite};
    const PenSpec oldPen = dc.SelectPen(PenSpec{platform::PS_SOLID, w, color});
    const bool hollow = kind == kArrowTriangleHollow || kind == kArrowBarbedHollow || kind == kArrowDiamondHollow ||
                        kind == kArrowSquareHollow || kind == kArrowCircleHollow;
    const BrushSpec oldBrush = dc.SelectBrush(hollow ? hollowBrush : colourBrush);
    if (kind == kArrowCircle || kind == kArrowCircleHollow) {
      // The pen this returns is ignored on purpose: oldPen already holds the caller's pen, and
      // that is the one put back below.
      if (kind == kArrowCircle) dc.SelectPen(PenSpec{platform::PS_NULL, 0, 0});
      dc.Ellipse(Rect{shape[0].x, shape[0].y, shape[1].x, shape[1].y});
    } else if (kind == kArrowOpen) {
      // An open head is two strokes meeting at the tip, shape[1]; nothing is filled, so the line
      // remains visible between them.
      dc.MoveTo(shape[0].x, shape[0].y);
      dc.LineTo(shape[1].x, shape[1].y);
      dc.LineTo(shape[2].x, shape[2].y);
    } else {
      dc.BeginPath();
      dc.MoveTo(shape[0].x, shape[0].y);
      for (std::size_t i = 1; i < shape.size(); ++i) dc.LineTo(shape[i].x, shape[i].y);
      dc.CloseFigure();
      dc.EndPath();
      // Solid heads are filled without an outline and so keep to their shape's points, while
      // hollow ones extend half a pen width beyond them.
      if (hollow) dc.StrokeAndFillPath();
      else dc.FillPath();
    }
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
  }
}

// Joins the box of the stroked line with the box of both heads' points. A solid line of width 6
// from (0,0) to (200,0) grows by 6 / 2 + 1 = 4 on each side; a step 1 triangle reaches 13 from the
// axis, so the head decides the height. Coordinates are normalized first, so the line may run in
// any direction.
Rect ArrowLineBounds(Point start, Point end, int lineType, int width, const ArrowEnd& endHead,
                     const ArrowEnd& startHead) {
  Rect bounds = Rect{start.x, start.y, end.x, end.y}.Normalized();
  if (lineType == kLineNone) return bounds;
  const int w = EffectiveWidth(lineType, width);
  const int grow = w / 2 + 1;
  bounds = Rect{bounds.left - grow, bounds.top - grow, bounds.right + grow, bounds.bottom + grow};
  std::vector<Point> points;
  for (const auto& [head, p, q] : {std::tuple{&endHead, start, end}, std::tuple{&startHead, end, start}}) {
    const std::vector<Point> shape = ArrowHeadShape(p, q, lineType, width, *head);
    points.insert(points.end(), shape.begin(), shape.end());
  }
  // Without heads there are no points to bound, and the line's own box is the answer.
  if (points.empty()) return bounds;
  Rect heads = PointsBoundingRect(points).Normalized();
  // Both heads share one box, so a single stroked head widens it for both; the result may be a
  // little larger than the drawing.
  if (IsHollowOrOpen(endHead.kind) || IsHollowOrOpen(startHead.kind))
    heads = Rect{heads.left - grow, heads.top - grow, heads.right + grow, heads.bottom + grow};
  return Rect{std::min(bounds.left, heads.left), std::min(bounds.top, heads.top), std::max(bounds.right, heads.right),
              std::max(bounds.bottom, heads.bottom)};
}

int FillPatternCount() { return 54; }

std::optional<std::string_view> FillPatternName(int number) {
  if (number < 0 || number >= 54) return std::nullopt;
  return kPatternNames[number];
}

// Patterns 0 to 5 are hatches without rows, so they give none, just like numbers out of range.
std::optional<std::array<std::uint8_t, 8>> FillPatternRows(int number) {
  if (number < 6 || number >= 54) return std::nullopt;
  return kPatternRows[number - 6];
}

// The colour is used only for hatches. A bitmap pattern takes its two colours from the context's
// text and background colours at the time of filling, so it needs the fill helpers below. A number
// out of range leaves the brush as it was.
bool CreateFillPatternBrush(int number, BrushSpec& brush, ColorRef color) {
  if (number < 0 || number >= 54) return false;
  if (number < 6) {
    brush = BrushSpec{platform::BS_HATCHED, color, kPatternHatches[number]};
    return true;
  }
  brush = BrushSpec{platform::BS_PATTERN, 0, platform::HS_HORIZONTAL, kPatternRows[number - 6]};
  return true;
}

void FillRectWithPattern(platform::DeviceContext& dc, const Rect& rect, const BrushSpec& brush, ColorRef foreground,
                         ColorRef background) {
  // Opaque mode fills the gaps between hatch lines with the background colour; the text and
  // background colours paint the 0 and 1 bits of a bitmap pattern. The three old values are kept
  // and put back one by one.
  const int oldMode = dc.SetBkMode(platform::OPAQUE);
  const ColorRef oldText = dc.SetTextColor(foreground);
  const ColorRef oldBack = dc.SetBkColor(background);
  dc.FillRect(rect, brush);
  dc.SetBkMode(oldMode);
  dc.SetTextColor(oldText);
  dc.SetBkColor(oldBack);
}

void FillRegionWithPattern(platform::DeviceContext& dc, const platform::Region& deviceRegion, const BrushSpec& brush,
                           ColorRef foreground, ColorRef background) {
  dc.SaveDC();
  // The region is already in device units, so the mapping's scale is switched off to keep it from
  // being applied again. RestoreDC brings back the mode and the colours together.
  dc.SetMapMode(platform::MM_TEXT);
  dc.SetBkMode(platform::OPAQUE);
  dc.SetTextColor(foreground);
  dc.SetBkColor(background);
  dc.FillRegion(deviceRegion, brush);
  dc.RestoreDC(-1);
}

namespace {

// The anchor is converted first because bitmap sizes are in device pixels. Right wins over centre
// and bottom over middle when both are set; without flags the anchor is the top-left corner. A 16
// x 16 bitmap anchored at device (100,50) with centre and bottom starts at (92,34).
Point AlignedDevicePoint(platform::DeviceContext& dc, int x, int y, int width, int height, int flags) {
  Point d = dc.LPtoDP(Point{x, y});
  if (flags & kAlignRight) d.x -= width;
  else if (flags & kAlignCentre) d.x -= width / 2;
  if (flags & kAlignBottom) d.y -= height;
  else if (flags & kAlignMiddle) d.y -= height / 2;
  return d;
}

// Leaves a saved state open, so each call has to be matched by RestoreDC(-1). Device points have
// to be worked out beforehand, since the caller's mapping is gone afterwards.
void TextMapping(platform::DeviceContext& dc) {
  dc.SaveDC();
  dc.SetMapMode(platform::MM_TEXT);
  dc.SetWindowOrg(0, 0);
  dc.SetViewportOrg(0, 0);
}

}  // namespace

void DrawBitmapAligned(platform::DeviceContext& dc, int x, int y, const platform::Bitmap& bitmap, int flags) {
  if (bitmap.IsEmpty()) return;
  const Point d = AlignedDevicePoint(dc, x, y, bitmap.width, bitmap.height, flags);
  TextMapping(dc);
  dc.BitBlt(d.x, d.y, bitmap.width, bitmap.height, bitmap, 0, 0, platform::SRCCOPY);
  dc.RestoreDC(-1);
}

void DrawMaskedBitmapAligned(platform::DeviceContext& dc, int x, int y, const platform::Bitmap& image,
                             const platform::Bitmap& mask, int flags) {
  if (mask.IsEmpty()) return;
  const Point d = AlignedDevicePoint(dc, x, y, mask.width, mask.height, flags);
  TextMapping(dc);
  // The AND step keeps the background where the mask is white and blackens it where the mask is
  // black; the OR step then adds the image into the black part. The image therefore has to be
  // black outside its shape. Both steps use the mask's size, and without an image only the black
  // shape remains.
  dc.BitBlt(d.x, d.y, mask.width, mask.height, mask, 0, 0, platform::SRCAND);
  if (!image.IsEmpty()) dc.BitBlt(d.x, d.y, mask.width, mask.height, image, 0, 0, platform::SRCPAINT);
  dc.RestoreDC(-1);
}

// Plays the records in order, but takes a polygon's points as Bezier control points. The curve
// starts at the current position, so the records before it decide where it begins. A polygon
// record without points is played like the others.
void EnumMetafilePolygons(platform::DeviceContext& dc, const platform::Metafile& metafile) {
  for (const platform::MetaRecord& record : metafile.records) {
    if (record.op == platform::MetaOp::kPolygon && !record.points.empty()) {
      dc.PolyBezierTo(record.points);
      continue;
    }
    platform::PlayRecord(dc, record);
  }
}

// Only a carriage return starts a new line, and a line feed right after it is swallowed; a line
// feed alone does not break. "ab\r\ncd" measures "ab" and "cd" as two lines, and with a line
// height of 20 and spacing 4 it is 20 * 2 + 4 = 44 high. A trailing return counts as one more,
// empty line.
platform::Size MeasureTextBlock(platform::DeviceContext& dc, std::string_view text, int* lineHeight, int spacing) {
  int lines = 1;
  int widest = 0;
  std::size_t begin = 0;
  // Runs one step past the last character so that the final line, which has no return after it, is
  // measured by the same code.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r') continue;
    widest = std::max(widest, dc.GetTextExtent(text.substr(begin, i - begin)).cx);
    if (i == text.size()) break;
    ++lines;
    begin = i + 1;
    if (begin < text.size() && text[begin] == '\n') {
      ++begin;
      ++i;
    }
  }
  const int H = dc.GetTextExtent(text).cy;
  if (lineHeight) *lineHeight = H;
  return platform::Size{widest, H * lines + spacing * (lines - 1)};
}

// Moves each channel towards white by the percentage, which has to lie between 0 and 100. The
// multiply and shift stand in for a division by 255, and the largest product, 255 * 255 * 66049,
// still fits in 32 bits. Black at 50 percent has q = 255 - 128 = 127, and each channel becomes 255
// - 127 = 128; 0 percent changes nothing and 100 gives white.
ColorRef TintColor(ColorRef color, int percent) {
  const std::uint32_t q = static_cast<std::uint32_t>(255 - platform::MulDiv(percent, 255, 100));
  auto channel = [q](std::uint32_t c) -> std::uint32_t { return (255u - ((((255u - c) * q) * 66049u) >> 24)) & 0xFFu; };
  return channel(color & 0xFF) | (channel((color >> 8) & 0xFF) << 8) | (channel((color >> 16) & 0xFF) << 16);
}

// Expects a list already sorted by ascending layer and keeps it so. The entry goes before the
// first one with a greater layer, hence after those on its own layer: inserting layer 3 into 1, 3,
// 3, 5 puts it just before the 5. A kind that does not match a filled pointer inserts nothing.
void InsertObjectByZOrder(LayerListEntry entry, std::vector<LayerListEntry>& list, int kind) {
  int layer = 0;
  if (kind == 1 && entry.object) layer = entry.object->m_layer;
  else if (kind == 2 && entry.item) layer = entry.item->m_layer;
  else return;
  auto at = std::find_if(list.begin(), list.end(), [layer](const LayerListEntry& e) {
    if (e.object) return e.object->m_layer > layer;
    if (e.item) return e.item->m_layer > layer;
    return false;
  });
  list.insert(at, entry);
}

}  // namespace pageview
