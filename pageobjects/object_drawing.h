// Drawing routines the page objects use besides pure geometry: the shared
// pen of an object's line type, straight lines with arrow heads and their
// bounds, the 54 fill patterns (6 hatches, 48 bitmap patterns) and the
// brushes made from them, aligned bitmap copies, the replay of an outline
// metafile, the size of a multi-line text block, colour tinting and the
// insertion of an object into a list kept in layer order.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pageobjects/base_com.h"
#include "pageobjects/doc_page_objects.h"
#include "platform/device_context.h"
#include "platform/metafile.h"
#include "platform/region.h"

namespace pageview {

using platform::ColorRef;

// ObjectLineType: the line type of an object's outline. 0 none, 1 solid of
// the width (round ends), 2 solid of the width with flat ends drawn through a
// path, 3 dashed, 4 dotted, 5 dash-dot, any other dash-dot-dot (those four
// one pixel wide). Widths are logical units of the context; 0 is one pixel.
enum ObjectLineType {
  kLineNone = 0,
  kLineSolid = 1,
  kLineFlat = 2,
  kLineDash = 3,
  kLineDot = 4,
  kLineDashDot = 5,
  kLineDashDotDot = 6,
};

// The one program-wide pen of an object line: it holds the pen between
// SelectLineStylePen and RestoreLineStylePen, nothing outside the pair. The
// pairs do not nest.
struct SharedLinePenRecord {
  std::optional<platform::PenSpec> pen;
};
inline SharedLinePenRecord SharedLinePen;

// The pen of the line type (see ObjectLineType).
platform::PenSpec LineStylePen(int lineType, int width, ColorRef color);
// Makes the shared pen, selects it and returns the pen selected before.
// Type 2 opens a path unless the caller's own path is open.
platform::PenSpec SelectLineStylePen(platform::DeviceContext& dc, int lineType, int width, ColorRef color,
                                     bool pathOpen);
// Type 2 without a caller's path strokes the path opened above; then the
// previous pen is selected again and the shared pen released.
void RestoreLineStylePen(platform::DeviceContext& dc, const platform::PenSpec& previous, int lineType, bool pathOpen);

// ArrowHeadKind: 0 none, 1 and 2 triangle (filled, hollow), 3 open V, 4 and
// 5 barbed triangle, 6 and 7 diamond, 8 and 9 square, 10 and 11 circle; the
// even kinds from 2 and the odd from 5 are hollow: white (black for a white
// line), outlined in the line colour.
enum ArrowHeadKind {
  kArrowNone = 0,
  kArrowTriangle = 1,
  kArrowTriangleHollow = 2,
  kArrowOpen = 3,
  kArrowBarbed = 4,
  kArrowBarbedHollow = 5,
  kArrowDiamond = 6,
  kArrowDiamondHollow = 7,
  kArrowSquare = 8,
  kArrowSquareHollow = 9,
  kArrowCircle = 10,
  kArrowCircleHollow = 11,
};

// One end's head: its kind and its length and width steps (1 to 3).
struct ArrowEnd {
  int kind = kArrowNone;
  int lengthStep = 1;
  int widthStep = 1;
};

// The head's length back from the end point and its half width across the
// line, for a line of the type and width.
int ArrowHeadLength(int lineType, int width, int lengthStep);
int ArrowHeadHalfWidth(int lineType, int width, int widthStep);

// The points of a head at q for a line from p (kinds 1 to 9: the polygon,
// 3 to 4 points; kinds 10 and 11: the box's top-left and bottom-right).
std::vector<platform::Point> ArrowHeadShape(platform::Point p, platform::Point q, int lineType, int width,
                                            const ArrowEnd& head);

// The line from start to end with a head at the end point (first) and at the
// start point (second).
void DrawArrowLine(platform::DeviceContext& dc, platform::Point start, platform::Point end, int lineType, int width,
                   const ArrowEnd& endHead, const ArrowEnd& startHead, ColorRef color);
// The rectangle covering that line and its heads.
platform::Rect ArrowLineBounds(platform::Point start, platform::Point end, int lineType, int width,
                               const ArrowEnd& endHead, const ArrowEnd& startHead);

// FillPatternTable: 0 to 5 hatches, 6 to 53 8 x 8 bitmaps.
int FillPatternCount();
// The GBK name; none outside 0 to 53.
std::optional<std::string_view> FillPatternName(int number);
// The 8 bitmap rows of patterns 6 to 53 (the leftmost pixel in the high
// bit, 0 bits painted in the foreground); none for other numbers.
std::optional<std::array<std::uint8_t, 8>> FillPatternRows(int number);
// The brush of a pattern: a hatch of the colour, or the bitmap (whose
// colours come from the context when filling); false outside 0 to 53.
bool CreateFillPatternBrush(int number, platform::BrushSpec& brush, ColorRef color);
// Fills with the brush, the foreground as text colour and the background
// colour, opaque; the context's settings are put back.
void FillRectWithPattern(platform::DeviceContext& dc, const platform::Rect& rect, const platform::BrushSpec& brush,
                         ColorRef foreground, ColorRef background);
void FillRegionWithPattern(platform::DeviceContext& dc, const platform::Region& deviceRegion,
                           const platform::BrushSpec& brush, ColorRef foreground, ColorRef background);

// Alignment flags of the bitmap copies: 0x4 the point is the right edge,
// else 0x8 the horizontal centre (else the left edge); 0x20 the bottom edge,
// else 0x40 the vertical middle (else the top edge).
enum BitmapAlign { kAlignRight = 0x4, kAlignCentre = 0x8, kAlignBottom = 0x20, kAlignMiddle = 0x40 };
// Copies the bitmap at its pixel size, placed by the flags at the logical
// point.
void DrawBitmapAligned(platform::DeviceContext& dc, int x, int y, const platform::Bitmap& bitmap, int flags);
// A transparent copy: the mask with SRCAND, then the image with SRCPAINT.
void DrawMaskedBitmapAligned(platform::DeviceContext& dc, int x, int y, const platform::Bitmap& image,
                             const platform::Bitmap& mask, int flags);

// Plays an outline metafile, its polygons as Bezier runs from the current
// position (the counterpart of the polygon mode of OutputPathPoints).
void EnumMetafilePolygons(platform::DeviceContext& dc, const platform::Metafile& metafile);

// The size of a text of lines ended by CR (a LF right after a CR belongs to
// the line end): the widest line by the height of the whole text's extent
// times the lines, plus the spacing between lines.
platform::Size MeasureTextBlock(platform::DeviceContext& dc, std::string_view text, int* lineHeight, int spacing);

// The colour lightened toward white by the percent (100 gives white).
ColorRef TintColor(ColorRef color, int percent);

// An entry of a list holding page objects and embedded items (or neither).
struct LayerListEntry {
  CBaseCom* object = nullptr;
  StoredOleItem* item = nullptr;
};
// Inserts the entry before the first page object or item of a greater layer
// (kind 1: the entry's page object gives the layer, 2 its item; any other
// kind does nothing). Equal layers keep their insertion order.
void InsertObjectByZOrder(LayerListEntry entry, std::vector<LayerListEntry>& list, int kind);

}  // namespace pageview
