// The drawing surface of the programs: a device context in the classic
// sense. Everything that draws or measures (the line engine, the page window,
// printing, previews) goes through this plain interface; the one
// implementation over Qt is in qt_device_context.h.
//
// Coordinates
//   Drawing calls take logical units. A context maps them to device pixels
//   with a window origin and extent and a viewport origin and extent:
//       device = round((logical - windowOrg) * viewportExt / windowExt) + viewportOrg
//   The mapping modes are those of the programs: MM_TEXT (one logical unit a
//   pixel), MM_LOMETRIC (0.1 mm, y up) and MM_ANISOTROPIC (any extents; set
//   right after MM_LOMETRIC it keeps its extents, which is how the 0.1 mm
//   mapping with y growing downward is made, see textcore/units.h).
//   LPtoDP/DPtoLP of points use the full mapping; of sizes only the extents,
//   by magnitude, rounded to the nearest unit (MulDiv). A conversion there and
//   back need not give the value it started from: callers rely on that.
//
// Colours are ColorRef values, red in the low byte (0x00BBGGRR).
//
// Raster operations are the ternary codes of the programs (SRCCOPY,
// SRCAND, ...): each bit of the code's second byte gives the result for one
// combination of pattern (the selected brush), source and destination bits.
// On raster surfaces (images, memory contexts) they are exact. On surfaces
// that cannot be read back (PDF, printers) a pixel whose result depends on
// the destination is drawn as if the destination were white, except where
// the operation leaves the destination unchanged, which stays untouched.
//
// State (pen, brush, font, colours, modes, clip, mapping) belongs to the
// context and is saved and restored with SaveDC / RestoreDC; select values,
// not objects: there is nothing to delete afterwards.
//
// Typical use, drawing a page at 600 dots per inch, zoomed to 75 %:
//   QImage image(...);
//   platform::QtImageDeviceContext dc(image, 600);
//   textcore::SetTenthMmMapping(dc);              // 0.1 mm, y downward
//   textcore::ZoomDeviceContext(dc, 750, 750);
//   dc.FillSolidRect({100, 100, 1100, 110}, 0);   // a 100 mm rule
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// a * b / c, rounded to the nearest integer with halves away from zero; -1
// when c is 0 or the result does not fit in 32 bits (the classic MulDiv).
int MulDiv(std::int64_t a, std::int64_t b, std::int64_t c);

using ColorRef = std::uint32_t;
constexpr ColorRef RGB(int r, int g, int b) {
  return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(ColorRef c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }
// "Automatic": no colour of its own.
constexpr ColorRef kAutoColor = 0x7FFFFFFF;

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Left and top inside, right and bottom outside.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  // Swaps edges so that left <= right and top <= bottom.
  Rect Normalized() const;
  Rect Intersected(const Rect& other) const;
  bool Intersects(const Rect& other) const { return !Intersected(other).IsEmpty(); }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// 32-bit pixels, top row first, each 0x00RRGGBB (blue in the low byte, as the
// programs' device-independent bitmaps lay them out); the top byte is unused.
// A monochrome mask is a Bitmap whose pixels are black or white.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  Bitmap() = default;
  Bitmap(int w, int h, std::uint32_t fill = 0x00FFFFFF);
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // Pixel <-> ColorRef (channel order differs).
  static std::uint32_t FromColorRef(ColorRef c) {
    return static_cast<std::uint32_t>(GetBValue(c) | (GetGValue(c) << 8) | (GetRValue(c) << 16));
  }
  static ColorRef ToColorRef(std::uint32_t pixel) {
    return RGB(static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
               static_cast<int>(pixel & 0xFF));
  }
};

// A monochrome image: rows of `stride` bytes (at least enough for the
// width), the most significant bit leftmost, 1 = black ink, 0 = white paper.
struct MonoBitmap {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> bits;

  // The smallest even row length of a width.
  static int EvenStride(int width) { return ((width + 7) / 8 + 1) / 2 * 2; }
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  bool Pixel(int x, int y) const {
    return (bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x / 8)] >>
            (7 - x % 8)) &
           1;
  }
};

// Ternary raster operations used by the programs.
enum RasterOp : std::uint32_t {
  SRCCOPY = 0x00CC0020,
  SRCPAINT = 0x00EE0086,     // S | D
  SRCAND = 0x008800C6,       // S & D
  SRCINVERT = 0x00660046,    // S ^ D
  SRCERASE = 0x00440328,     // S & ~D
  NOTSRCCOPY = 0x00330008,   // ~S
  NOTSRCERASE = 0x001100A6,  // ~(S | D)
  DSTINVERT = 0x00550009,    // ~D
  PATCOPY = 0x00F00021,      // P
  PATINVERT = 0x005A0049,    // P ^ D
  BLACKNESS = 0x00000042,
  WHITENESS = 0x00FF0062,
  ROP_DSna = 0x00220326,     // D & ~S
  ROP_DPa = 0x00A000C9,      // D & P
  ROP_DPna = 0x000A0329,     // D & ~P
  ROP_DSPDxax = 0x00E20746,  // where S is white P, elsewhere D
};
// The result of a ternary operation on one pixel (all 32 bits at once).
std::uint32_t ApplyRasterOp(std::uint32_t rop, std::uint32_t pattern, std::uint32_t source, std::uint32_t destination);
// Whether the operation reads the source / the destination.
bool RasterOpUsesSource(std::uint32_t rop);
bool RasterOpUsesDestination(std::uint32_t rop);

enum MapMode { MM_TEXT = 1, MM_LOMETRIC = 2, MM_ANISOTROPIC = 8 };

enum PenStyle { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5 };
// The ends of wide lines: flat (cut at the end point) or round.
enum PenCap { PEN_CAP_FLAT = 0, PEN_CAP_ROUND = 1 };
struct PenSpec {
  int style = PS_SOLID;
  int width = 0;  // logical units; 0 = one device pixel
  ColorRef color = 0;
  int cap = PEN_CAP_FLAT;
  friend bool operator==(const PenSpec&, const PenSpec&) = default;
};

// BS_PATTERN: an 8 x 8 monochrome pattern, one byte a row from the top, the
// leftmost pixel in the high bit; 0 bits are painted in the text colour and
// 1 bits in the background colour of the context. Patterns and hatches are
// aligned to the device's pixel grid.
enum BrushStyle { BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3 };
enum HatchStyle {
  HS_HORIZONTAL = 0,
  HS_VERTICAL = 1,
  HS_FDIAGONAL = 2,
  HS_BDIAGONAL = 3,
  HS_CROSS = 4,
  HS_DIAGCROSS = 5
};
struct BrushSpec {
  int style = BS_SOLID;
  ColorRef color = 0x00FFFFFF;
  int hatch = HS_HORIZONTAL;
  std::array<std::uint8_t, 8> pattern{};  // BS_PATTERN rows
  friend bool operator==(const BrushSpec&, const BrushSpec&) = default;
};

enum FontWeight { FW_NORMAL = 400, FW_BOLD = 700 };
struct FontSpec {
  int height = 0;      // logical units; negative = character height, positive = cell height
  int width = 0;       // average character width in logical units; 0 = the font's own
  int escapement = 0;  // tenths of a degree, counter-clockwise
  int weight = FW_NORMAL;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::uint8_t charSet = 1;  // DEFAULT_CHARSET
  std::string faceName;      // GBK
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// A number never handed out before in this process, for a font
// description that its holder keeps unchanged (DeviceContext::SelectFont).
std::uint64_t NewFontIdentity();

struct TextMetrics {  // logical units
  int height = 0;
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
};

enum BkMode { TRANSPARENT = 1, OPAQUE = 2 };
// Binary raster operations of pens and brush fills (exact on raster
// surfaces; elsewhere drawn as R2_COPYPEN).
enum Rop2 { R2_NOT = 6, R2_XORPEN = 7, R2_NOTXORPEN = 10, R2_COPYPEN = 13 };
enum TextAlign : unsigned {
  TA_TOP = 0,
  TA_LEFT = 0,
  TA_RIGHT = 2,
  TA_CENTER = 6,
  TA_BOTTOM = 8,
  TA_BASELINE = 24,
};

struct DeviceCaps {
  int logPixelsX = 96;  // dots per inch
  int logPixelsY = 96;
  int horzRes = 0;  // pixels
  int vertRes = 0;
  int bitsPixel = 32;
  bool isPrinter = false;
};

// A picture decoded from its file's bytes (see picture.h).
class Picture;
// A set of device pixels (see region.h).
class Region;

// The glyph matrix in the system's layout, applied in glyph space (y up):
// x' = m11 x + m21 y, y' = m12 x + m22 y. m11 is the horizontal scale, m12
// the vertical shear, m21 the slant, m22 the vertical scale.
struct GlyphMatrix {
  double m11 = 1;
  double m12 = 0;
  double m21 = 0;
  double m22 = 1;
  bool IsIdentity() const { return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1; }
};

// A glyph's measures under a glyph matrix, in device pixels. The black box
// is the smallest rectangle holding the glyph's ink (1 x 1 for a glyph
// without ink); glyphOrigin is its top-left corner relative to the
// character's origin on the baseline, x to the right and y UP (so y is the
// black box's height above the baseline); cellInc is the advance.
struct GlyphMetrics {
  int blackBoxX = 0;
  int blackBoxY = 0;
  Point glyphOrigin;
  int cellIncX = 0;
  int cellIncY = 0;
};

// A glyph's outline as the font draws it: closed contours, each a start point
// and curve records continuing from it, in device pixels relative to the
// character's origin on the baseline, y downward. A line record's points are
// the ends of straight segments; a quadratic spline record's points are
// control points with the last point the end (consecutive control points
// meet at their midpoints); a cubic record holds three points a curve.
struct GlyphCurve {
  enum Kind { kLine = 1, kQuadraticSpline = 2, kCubic = 3 };
  int kind = kLine;
  std::vector<Point> points;
};
struct GlyphContour {
  Point start;
  std::vector<GlyphCurve> curves;
};

// The character effects a run of text can be drawn with, in device pixels:
// synthetic bold (the run again a little to the right), slant, outlined
// (hollow) characters with or without an inside colour, and a drop shadow
// that shows only beside the characters.
struct TextRunEffects {
  int boldOffset = 0;                 // > 0: drawn again this many pixels to the right
  double slant = 0;                   // x moves by slant x the height above the baseline
  int outlineWidth = 0;               // > 0: only the outlines, with a pen this wide
  ColorRef outlineFill = kAutoColor;  // with outlines: the inside in this colour
  int shadowDx = 0;                   // the shadow is the characters moved by
  int shadowDy = 0;                   // (-dx, -dy), y downward
  ColorRef shadowColor = kAutoColor;  // automatic: no shadow
};

// The matrix of a turn of the whole surface (see
// DeviceContext::SetWorldTransform); the default leaves it as it is.
struct WorldTransform {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  bool IsIdentity() const { return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1 && dx == 0 && dy == 0; }
};

// A font description a device context keeps for its states to name (see
// DeviceContext::State), with the identity it was last selected under
// (0: none) and when it was last selected, by the context's count.
struct FontPlace {
  FontSpec font;
  std::uint64_t identity = 0;
  std::uint64_t lastUse = 0;
  // What the context's device made of the description (its own font data,
  // which only it reads), with the count of the extents' workings out it
  // was made under (see DeviceContext::ExtentsSerial): a font selected
  // again finds its data here while the extents stand. Dropped when the
  // place takes another description.
  std::shared_ptr<void> deviceFont;
  std::uint64_t deviceFontSerial = 0;
};

class DeviceContext {
 public:
  virtual ~DeviceContext();

  // ---- mapping ----
  int SetMapMode(int mode);
  int GetMapMode() const { return mapMode_; }
  Size SetWindowExt(int cx, int cy);  // only in MM_ANISOTROPIC
  Size SetViewportExt(int cx, int cy);
  Size GetWindowExt() const { return windowExt_; }
  Size GetViewportExt() const { return viewportExt_; }
  Point SetWindowOrg(int x, int y);
  Point SetViewportOrg(int x, int y);
  Point GetWindowOrg() const { return windowOrg_; }
  Point GetViewportOrg() const { return viewportOrg_; }
  // windowExt = windowExt * num / denom (integer), as zooming does.
  Size ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom);
  Size ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);

  // The conversions are inline: a page's text maps its lines, runs and
  // characters through them.
  Point LPtoDP(Point p) const { return Point{LPtoDPX(p.x), LPtoDPY(p.y)}; }
  // The x of LPtoDP alone (the places of a run's characters along its
  // line), and the y alone.
  int LPtoDPX(int x) const { return AxisToDevice(x, windowOrg_.x, viewportOrg_.x, xAxis_); }
  int LPtoDPY(int y) const { return AxisToDevice(y, windowOrg_.y, viewportOrg_.y, yAxis_); }
  Point DPtoLP(Point p) const {
    return Point{AxisToLogical(p.x, viewportOrg_.x, windowOrg_.x, xAxis_),
                 AxisToLogical(p.y, viewportOrg_.y, windowOrg_.y, yAxis_)};
  }
  Rect LPtoDP(const Rect& r) const;  // both corners; not normalised
  Rect DPtoLP(const Rect& r) const;
  // Extents only, by magnitude, MulDiv rounding.
  Size LPtoDP(Size s) const { return Size{LengthToDevice(s.cx, xAxis_), LengthToDevice(s.cy, yAxis_)}; }
  Size DPtoLP(Size s) const { return Size{LengthToLogical(s.cx, xAxis_), LengthToLogical(s.cy, yAxis_)}; }
  // A length (logical units, not negative) across, or down when `vertical`,
  // as it comes back from the whole device pixels it maps to: the one axis
  // of DPtoLP(LPtoDP(size)).
  int WholePixelLength(int length, bool vertical) const {
    const Axis& axis = vertical ? yAxis_ : xAxis_;
    return LengthToLogical(LengthToDevice(length, axis), axis);
  }
  // HIMETRIC (0.01 mm) sizes of pictures to and from device pixels and
  // logical units.
  Size HIMETRICtoDP(Size s) const;
  Size DPtoHIMETRIC(Size s) const;
  Size HIMETRICtoLP(Size s) const { return DPtoLP(HIMETRICtoDP(s)); }
  Size LPtoHIMETRIC(Size s) const { return DPtoHIMETRIC(LPtoDP(s)); }

  // ---- state ----
  // Saves mapping, pen, brush, font, colours, modes, clip and position;
  // returns the saved level (1 for the first).
  int SaveDC();
  // Restores a level (negative: relative to the top, -1 the last saved).
  bool RestoreDC(int level = -1);

  int SetROP2(int mode);
  int GetROP2() const { return state_.rop2; }
  ColorRef SetTextColor(ColorRef c) { return std::exchange(state_.textColor, c); }
  ColorRef GetTextColor() const { return state_.textColor; }
  ColorRef SetBkColor(ColorRef c);
  ColorRef GetBkColor() const { return state_.bkColor; }
  int SetBkMode(int mode);
  int GetBkMode() const { return state_.bkMode; }
  unsigned SetTextAlign(unsigned align);
  unsigned GetTextAlign() const { return state_.textAlign; }
  PenSpec SelectPen(const PenSpec& pen);
  const PenSpec& GetPen() const { return state_.pen; }
  BrushSpec SelectBrush(const BrushSpec& brush);
  const BrushSpec& GetBrush() const { return state_.brush; }
  // Selects a font; the description is copied into one of the context's
  // own font places (see FontPlace).
  void SelectFont(const FontSpec& font);
  // Selects a font that the caller keeps under an identity from
  // NewFontIdentity(), one it never gives to any other description (a
  // description kept unchanged while it keeps the identity). Selecting
  // again the font the context has then takes one comparison of numbers,
  // a font selected under that identity before is found again in the
  // context's font places without copying its description (a line's
  // Chinese and Latin runs take their two fonts in turn), and a context
  // that finds its font's data by the description can find it by the
  // number.
  void SelectFont(const FontSpec& font, std::uint64_t identity) {
    if (identity != 0 && identity == state_.fontIdentity) return;
    // Mostly the font selected before this one, which its place still
    // holds under the identity.
    if (identity != 0 && previousFontPlace_->identity == identity) {
      UseFontPlace(*previousFontPlace_, identity);
      return;
    }
    SelectIdentifiedFont(font, identity);
  }
  const FontSpec& GetFont() const { return state_.fontPlace->font; }
  // The identity of the selected font (0 when it was selected without one).
  std::uint64_t GetFontIdentity() const { return state_.fontIdentity; }

  // ---- clipping (device pixels inside) ----
  // Intersects the clip area with a rectangle given in logical units.
  virtual void IntersectClipRect(const Rect& logical) = 0;
  // Intersects the clip area with a polygon given in device pixels.
  virtual void IntersectClipPolygon(std::span<const Point> devicePoints) = 0;
  // Intersects the clip area with a region of device pixels.
  virtual void IntersectClipRegion(const Region& deviceRegion) = 0;
  // Removes all clipping.
  virtual void ResetClip() = 0;
  // The bounding box of the clip area in logical units (the whole surface
  // when there is no clipping).
  virtual Rect GetClipBox() const = 0;

  // ---- drawing (logical units) ----
  // Moves the current position (and, inside a path, starts a new figure).
  virtual Point MoveTo(int x, int y);
  virtual void LineTo(int x, int y) = 0;
  virtual void Polyline(std::span<const Point> points) = 0;
  virtual void Polygon(std::span<const Point> points) = 0;
  // Outline with the pen, inside with the brush.
  virtual void Rectangle(const Rect& r) = 0;
  virtual void Ellipse(const Rect& r) = 0;
  // A rectangle with corners rounded by ellipses of the given size.
  virtual void RoundRect(const Rect& r, int ellipseWidth, int ellipseHeight) = 0;
  // Arcs of the ellipse in the rectangle, from the radial through start to
  // the radial through end, counter-clockwise as seen on the device; Pie
  // closes to the centre and fills, Chord closes straight and fills.
  virtual void Arc(const Rect& r, Point start, Point end) = 0;
  virtual void Pie(const Rect& r, Point start, Point end) = 0;
  virtual void Chord(const Rect& r, Point start, Point end) = 0;
  // Cubic Bezier curves: a start point, then three points a curve.
  virtual void PolyBezier(std::span<const Point> points) = 0;
  // Cubic Bezier curves from the current position, three points a curve
  // (inside a path they continue the current figure); the last point becomes
  // the current position.
  virtual void PolyBezierTo(std::span<const Point> points) = 0;

  // Paths: between BeginPath and EndPath, MoveTo, LineTo, Polyline,
  // PolyBezier and CloseFigure build the path instead of drawing; the path
  // is then stroked with the pen and/or filled with the brush (alternate
  // filling), which ends it.
  virtual void BeginPath() = 0;
  virtual void EndPath() = 0;
  virtual void CloseFigure() = 0;
  virtual void StrokePath() = 0;
  virtual void FillPath() = 0;
  virtual void StrokeAndFillPath() = 0;

  // Fills exactly the pixels of the rectangle with a colour; no pen.
  virtual void FillSolidRect(const Rect& r, ColorRef color) = 0;
  // Fills the rectangle with a brush; no pen.
  virtual void FillRect(const Rect& r, const BrushSpec& brush) = 0;
  // Combines the selected brush with the rectangle's pixels.
  virtual void PatBlt(const Rect& r, std::uint32_t rop) = 0;
  // Fills the pixels of a device region with a brush (hatches and patterns
  // take the context's colours as FillRect does); no pen, no mapping.
  virtual void FillRegion(const Region& deviceRegion, const BrushSpec& brush) = 0;

  // GBK text at a logical point, placed by the text alignment, in the text
  // colour; with OPAQUE the text's cell is first filled with the background
  // colour.
  virtual void TextOut(int x, int y, std::string_view gbk) = 0;
  // GBK text at a logical point with the advance of each character given
  // (one entry per character, logical units): the characters stand exactly
  // where a layout measured them. This base version writes them one by one.
  virtual void TextOutWithAdvances(int x, int y, std::string_view gbk, std::span<const int> advances);
  // GBK text narrowed (or widened) across by `scaleX` about its logical
  // point. This base version writes it unscaled.
  virtual void TextOutScaled(int x, int y, std::string_view gbk, double scaleX);
  // GBK text that is there but not seen (on a surface that keeps text, for
  // characters drawn as something else); this base version draws nothing.
  virtual void TextOutUnseen(int x, int y, std::string_view gbk);
  // The same for characters drawn one by one as something else, written
  // at once with the advance of each character given, as
  // TextOutWithAdvances places them: their text reads as the line's other
  // runs do. This base version writes them one by one.
  virtual void TextOutUnseenWithAdvances(int x, int y, std::string_view gbk, std::span<const int> advances);
  // While set, characters drawn are shapes only: seen, but no part of the
  // text (the strokes that join a row of dashes into one line). A surface
  // that keeps text draws their outlines; this base version changes
  // nothing.
  virtual void SetCharactersAsShapes(bool shapes) { (void)shapes; }
  // The same with character effects, as one drawing of outlines where the
  // surface keeps them (a PDF file, a printer). False when this context
  // cannot: the caller then draws the characters its own way.
  virtual bool TextRunWithEffects(int x, int y, std::string_view gbk, std::span<const int> advances,
                                  const TextRunEffects& effects);
  virtual Size GetTextExtent(std::string_view gbk) = 0;
  virtual TextMetrics GetTextMetrics() = 0;

  // Glyphs of the selected font (its escapement is not applied here), one
  // GBK character (one or two bytes) at a time; a character the font lacks
  // comes from a fallback font. false for an empty character.
  virtual bool GetGlyphMetrics(std::string_view gbkChar, const GlyphMatrix& matrix, GlyphMetrics& metrics) = 0;
  // The glyph as a mask of its black box: ink white, the rest black.
  virtual bool GetGlyphMask(std::string_view gbkChar, const GlyphMatrix& matrix, GlyphMetrics& metrics,
                            Bitmap& mask) = 0;
  // The glyph's outline as closed polygons (curves flattened), in device
  // pixels relative to the character's origin on the baseline, y downward.
  virtual bool GetGlyphOutline(std::string_view gbkChar, const GlyphMatrix& matrix,
                               std::vector<std::vector<Point>>& contours) = 0;
  // The outline with its curves kept (see GlyphCurve). This base version
  // gives the flattened outline as line records.
  virtual bool GetGlyphContours(std::string_view gbkChar, const GlyphMatrix& matrix,
                                std::vector<GlyphContour>& contours);

  // Copies (part of) a bitmap with a raster operation. The destination is a
  // logical rectangle; the source part (in bitmap pixels) is stretched to it
  // when their pixel sizes differ. 1-bit masks are Bitmaps of black and white.
  virtual bool StretchBlt(const Rect& destination, const Bitmap& source, const Rect& sourcePart, std::uint32_t rop) = 0;
  bool BitBlt(int x, int y, int width, int height, const Bitmap& source, int sx, int sy, std::uint32_t rop);
  // Reads back device pixels (raster surfaces only; an empty bitmap
  // elsewhere).
  virtual Bitmap GetPixels(const Rect& deviceRect) const = 0;

  // Draws the part of a picture given in HIMETRIC, measured with its top
  // from the picture's bottom edge and a negative height, scaled into a
  // logical destination rectangle. false when the picture cannot be drawn.
  virtual bool RenderPicture(const Picture& picture, const Rect& destination, int srcX, int srcY, int srcWidth,
                             int srcHeight) = 0;

  // A context drawing into the bitmap, with the same resolution and the
  // MM_TEXT mapping (a "memory device context"). The bitmap must outlive it.
  virtual std::unique_ptr<DeviceContext> CreateMemoryContext(Bitmap& target) const = 0;
  // The same over a monochrome image: white stays white (0 bits), every
  // other colour and grey is drawn black (1 bits). None when this kind of
  // context cannot draw into one. The image (its size and bits) must
  // outlive the context.
  virtual std::unique_ptr<DeviceContext> CreateMonoContext(MonoBitmap& target) const;
  // Copies `width` pixels of every row of a monochrome image, from column
  // `sourceX` on, with the image's top-left pixel at the logical point: 1
  // bits black, 0 bits white. This base version copies bands of rows as
  // colour bitmaps.
  virtual bool DrawMonoBitmap(int x, int y, const MonoBitmap& image, int sourceX, int width);

  // Turns or mirrors the whole surface: a point (x, y) in this context's
  // device pixels lands on the surface at (m11 x + m21 y + dx, m12 x +
  // m22 y + dy); everything drawn afterwards, text, lines, clips and
  // pictures, goes through it. SaveDC and RestoreDC keep it. False when
  // this context cannot turn (the base version takes only the matrix that
  // changes nothing): the caller then turns the drawing its own way.
  virtual bool SetWorldTransform(const WorldTransform& m);

  virtual DeviceCaps GetDeviceCaps() const = 0;
  bool IsPrinting() const { return GetDeviceCaps().isPrinter; }

 protected:
  DeviceContext();
  // Sets the initial mapping for a device of this resolution (MM_TEXT).
  void InitMapping();
  struct State {
    ColorRef textColor = 0;
    ColorRef bkColor = 0x00FFFFFF;
    int bkMode = OPAQUE;
    unsigned textAlign = TA_TOP | TA_LEFT;
    int rop2 = R2_COPYPEN;
    PenSpec pen;
    BrushSpec brush;
    // The selected font: the description in one of the context's font
    // places, which stays unchanged while a state (this one or a saved
    // one) names it.
    FontPlace* fontPlace = nullptr;
    std::uint64_t fontIdentity = 0;  // stands for the font alone; 0: none
    Point position;
  };
  State state_;
  // Called when the selected font changes, when the mapping's extents
  // change, and after RestoreDC, so that the implementation can rebuild
  // what it derives from the state.
  virtual void StateChanged() {}
  // How many times the extents have been worked out: while it stays the
  // same, the extents are those they were (a changed count says only that
  // they may differ).
  std::uint64_t ExtentsSerial() const { return extentsSerial_; }
  // Implementations save and restore their own part (the clip area).
  virtual void SaveExtra() = 0;
  virtual void RestoreExtra(std::size_t depth) = 0;

 private:
  // SelectFont of a font with an identity other than the selected one's.
  void SelectIdentifiedFont(const FontSpec& font, std::uint64_t identity);
  // The font place that takes a description selected now: the one used
  // longest ago among those no state names, or a new one.
  FontPlace& FreeFontPlace();
  // Names `place` as the selected font, under `identity`; the place
  // selected until now becomes the previous one.
  void UseFontPlace(FontPlace& place, std::uint64_t identity) {
    place.lastUse = ++fontPlaceUses_;
    previousFontPlace_ = state_.fontPlace;
    state_.fontPlace = &place;
    state_.fontIdentity = identity;
    StateChanged();
  }
  struct Saved {
    State state;
    int mapMode;
    Size windowExt, viewportExt;
    Point windowOrg, viewportOrg;
  };
  // One axis of the mapping, worked out whenever the extents change: the
  // extents, their magnitudes, and whether the axis turns (extents of
  // opposite signs). `quick` holds when both magnitudes lie in
  // 1 .. 2^31 - 1: then every coordinate (below 2^32 in magnitude) times
  // either one fits in 64 bits with room for the rounding, and a
  // conversion is one multiplication and one division; otherwise it goes
  // the general way, out of line.
  struct Axis {
    int viewportExt = 1;
    int windowExt = 1;
    std::uint64_t viewport = 1;
    std::uint64_t window = 1;
    bool turned = false;
    bool quick = true;
  };
  void ExtentsChanged();
  // a x num / den, a below 2^32 and num, den below 2^31 in magnitude, den
  // not 0: the magnitude rounded to the nearest (halves away from zero),
  // negative when `negative`, held at the nearest end of 32 bits.
  static int QuickScale(std::int64_t a, std::uint64_t num, std::uint64_t den, bool turned) {
    const bool negative = (a < 0) != turned;
    const std::uint64_t magnitude = static_cast<std::uint64_t>(a < 0 ? -a : a);
    const std::uint64_t q = (magnitude * num + den / 2) / den;
    if (negative) return q > std::uint64_t{1} << 31 ? INT32_MIN : static_cast<int>(-static_cast<std::int64_t>(q));
    return q > static_cast<std::uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(q);
  }
  // The general a x b / c of the mapping (c of 0 gives 0).
  static int WideScale(std::int64_t a, std::int64_t b, std::int64_t c);
  // A mapped coordinate plus an origin, held within 32 bits.
  static int AddOrigin(int value, int origin) {
    const std::int64_t sum = static_cast<std::int64_t>(value) + origin;
    return sum < INT32_MIN ? INT32_MIN : sum > INT32_MAX ? INT32_MAX : static_cast<int>(sum);
  }
  static int AxisToDevice(int v, int windowOrg, int viewportOrg, const Axis& axis) {
    const std::int64_t from = static_cast<std::int64_t>(v) - windowOrg;
    const int scaled = axis.quick ? QuickScale(from, axis.viewport, axis.window, axis.turned)
                                  : WideScale(from, axis.viewportExt, axis.windowExt);
    return AddOrigin(scaled, viewportOrg);
  }
  static int AxisToLogical(int v, int viewportOrg, int windowOrg, const Axis& axis) {
    const std::int64_t from = static_cast<std::int64_t>(v) - viewportOrg;
    const int scaled = axis.quick ? QuickScale(from, axis.window, axis.viewport, axis.turned)
                                  : WideScale(from, axis.windowExt, axis.viewportExt);
    return AddOrigin(scaled, windowOrg);
  }
  static int LengthToDevice(int length, const Axis& axis) {
    return axis.quick
               ? QuickScale(length, axis.viewport, axis.window, false)
               : WideScale(length, static_cast<std::int64_t>(axis.viewport), static_cast<std::int64_t>(axis.window));
  }
  static int LengthToLogical(int length, const Axis& axis) {
    return axis.quick
               ? QuickScale(length, axis.window, axis.viewport, false)
               : WideScale(length, static_cast<std::int64_t>(axis.window), static_cast<std::int64_t>(axis.viewport));
  }

  // The font places, each where it was made for the context's life (the
  // states name them by address); a few are made before any is used
  // again.
  std::vector<std::unique_ptr<FontPlace>> fontPlaces_;
  // The place selected before the selected one (at first the same).
  FontPlace* previousFontPlace_ = nullptr;
  std::uint64_t fontPlaceUses_ = 0;
  std::uint64_t extentsSerial_ = 0;
  int mapMode_ = MM_TEXT;
  Size windowExt_{1, 1};
  Size viewportExt_{1, 1};
  Point windowOrg_;
  Point viewportOrg_;
  Axis xAxis_;
  Axis yAxis_;
  std::vector<Saved> saved_;
};

}  // namespace platform
