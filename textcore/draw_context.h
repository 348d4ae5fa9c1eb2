// DrawContext: how the line engine draws characters. One DrawContext works
// with one device context and one font slot table (the Chinese or the
// Western table of the settings). It turns a font slot and a size into a
// selected font, through a cache of the last 8 fonts it created, and draws
// or measures one character at a time with the program's character effects:
// synthetic bold, slant, hollow (outlined) characters, glyph fills (patterns,
// hatches, gradients, pictures), drop shadows, and the squeezing of
// single-byte characters into half a fixed cell.
//
// Positions and sizes given to a DrawContext are logical units of its device
// context; glyph work happens in device pixels. Orientation is in tenths of
// a degree, 3600 meaning upright.
//
// A character code is 16 bits: a single-byte character in the low byte, or
// a GBK pair with its first byte in the high byte.
//
// Plain characters without effects go straight to the device context's text
// output; every other character is drawn from a monochrome mask of its glyph
// combined with the target by raster operations.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_context.h"
#include "textcore/font_slot.h"

namespace textcore {

// ---- 16.16 fixed-point numbers of the glyph transform ----
// v >= 0: whole part v truncated, fraction (v - whole) x 65535 truncated.
// v < 0: whole part (v truncated toward zero) - 1, fraction
// (v - v truncated + 1) x 65535 truncated; -0.3 gives whole part -1 and
// fraction 45874. Values beyond the 16-bit whole part are held at its ends.
std::int32_t FloatToFixed(double value);
// The whole part, plus 1 when the fraction is 0x7FFF or more.
int FixedToInt(std::int32_t value);
inline int FixedWhole(std::int32_t value) { return value >> 16; }
inline int FixedFraction(std::int32_t value) { return value & 0xFFFF; }

// Whether a character code occurs in a text (up to its first zero byte): a
// one-byte code (high byte 0) at any byte, a two-byte code as one of the
// byte pairs counted from the start (offsets 0, 2, 4, ...). The offset where
// it occurs; none otherwise (and always for code 0).
std::optional<std::size_t> FindCharInText(std::string_view text, std::uint16_t code);

// The GBK bytes of a character code: one byte when the high byte is 0.
std::string CharCodeBytes(std::uint16_t code);

// The glyph transform, in the system's glyph-matrix layout.
struct GlyphTransform {
  std::int32_t horizontalScale = 0x10000;
  std::int32_t verticalShear = 0;
  std::int32_t slant = 0;
  std::int32_t verticalScale = 0x10000;
  friend bool operator==(const GlyphTransform&, const GlyphTransform&) = default;
};

// A measured glyph in logical units (MeasureChar).
struct MeasuredGlyph {
  std::int32_t leftBearing = 0;
  std::int32_t blackBoxWidth = 0;
  std::int32_t rightBearing = 0;  // advance - left bearing - black box
  std::int32_t advance = 0;
  std::int32_t advance2 = 0;  // the advance again
};

// Glyph fill types.
enum GlyphFillType {
  kFillNone = 0,
  kFillPatternA = 1,
  kFillHatchVertical = 2,
  kFillHatchHorizontal = 3,
  kFillHatchCross = 4,
  kFillHatchForwardDiagonal = 5,
  kFillHatchBackwardDiagonal = 6,
  kFillHatchDiagonalCross = 7,
  kFillPatternB = 8,
  kFillGradient = 9,
  kFillPicture = 10,
};

// The 8 x 8 monochrome bitmaps of fill types 1 and 8, one byte a row, the
// leftmost pixel in the high bit; 1 bits are the background.
inline constexpr std::array<std::uint8_t, 8> kPatternBitsA = {0xFF, 0x99, 0x99, 0xFF, 0xFF, 0x99, 0x99, 0xFF};
inline constexpr std::array<std::uint8_t, 8> kPatternBitsB = {0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55};

// What renders gradient fills of glyphs (the page window's gradient
// pictures supply it): the pixels of a gradient of a kind over width x
// height, only those of the clip rectangle when one is given; an empty
// bitmap when none can be made.
class GlyphGradientSource {
 public:
  virtual ~GlyphGradientSource() = default;
  virtual platform::Bitmap Make(int kind, int width, int height, std::span<const platform::ColorRef> colours,
                                const platform::Rect* clip) = 0;
};

// The gradient source of DrawContexts made without one; the page window
// installs its gradient pictures here at start-up.
inline GlyphGradientSource* GlyphGradients = nullptr;

// A picture that fills glyphs (fill type 10).
class GlyphFillPicture {
 public:
  virtual ~GlyphFillPicture() = default;
  // The natural size; the picture is used only when it is positive.
  virtual platform::Size NaturalSize() const = 0;
  // Draws the picture at (0, 0) over width x height logical units of the
  // context with a placement mode and a raster operation.
  virtual bool Render(platform::DeviceContext& dc, int width, int height, int placement, std::uint32_t rop) = 0;
};

class DrawContext {
 public:
  static constexpr int kCacheSize = 8;
  static constexpr int kUpright = 3600;
  // The scratch buffer is kept between glyphs up to this many bytes of glyph
  // data (one bit a pixel), so that only an occasional very large glyph
  // makes it grow and shrink again.
  static constexpr std::size_t kScratchKeep = 5120;

  // One created font of the cache.
  struct FontCacheEntry {
    bool hasFont = false;       // false: an empty entry
    platform::FontSpec font;    // the font as created
    bool hasCompanion = false;  // an upright copy of a rotated font
    platform::FontSpec companion;
    // The identity the font is selected under (platform::NewFontIdentity);
    // an entry's description is never changed once made.
    std::uint64_t fontIdentity = 0;
    std::string face;  // the face as requested (at most 31 bytes)
    int height = 0;
    int width = 0;
    int orientation = 0;
    std::uint64_t serial = 0;  // which creation made it (1 for the first)
  };

  // The slot table is the raw bytes of the font slot table: slot i starts
  // at i x 2 x faceLength and begins with its zero-terminated face name of at
  // most faceLength bytes. highestSlot is the highest valid slot index (51
  // for the Chinese table, 24 for the Western). The table, the device
  // context and the gradient source must outlive the DrawContext; without a
  // gradient source the program-wide GlyphGradients is used.
  DrawContext(platform::DeviceContext& dc, std::span<const std::uint8_t> slotTable, int highestSlot, int faceLength,
              GlyphGradientSource* gradientSource = nullptr);
  // Over a table of font slots of the settings: its last slot is the
  // highest, faces 31 bytes.
  DrawContext(platform::DeviceContext& dc, std::span<const FontSlot> slots,
              GlyphGradientSource* gradientSource = nullptr);
  virtual ~DrawContext();
  DrawContext(const DrawContext&) = delete;
  DrawContext& operator=(const DrawContext&) = delete;

  // Clears the character effects (current font, fill, hollow, bold, shadow,
  // transform); the cached fonts and the fixed cell width stay. The cell
  // height, ascent and half cell are read again, from the font the device
  // context has, when they are next needed.
  void Reset();

  // Selects the font of a slot; a slot beyond the highest slot or one with
  // an empty face uses slot 0's face.
  int SelectFontBySlot(int slot, int height, int width, int orientation, int fixedCellWidth) {
    // The request that chose the current entry again (a line's runs take
    // their two fonts in turn): SelectFont would find that entry and only
    // put its font back on the device context.
    if (currentEntry_ >= 0 && slot >= 0 && slot == slotRequest_.slot && height == slotRequest_.height &&
        width == slotRequest_.width && orientation == slotRequest_.orientation) {
      if (fixedCellWidth != fixedCellWidth_) SetFixedCellWidth(fixedCellWidth);
      const FontCacheEntry& entry = cache_[static_cast<std::size_t>(currentEntry_)];
      dc_.SelectFont(entry.font, entry.fontIdentity);
      return 1;
    }
    return SelectSlotFont(slot, height, width, orientation, fixedCellWidth);
  }
  // 1 when a font is selected, 0 when none could be created (the previous
  // font then stays selected).
  int SelectFont(std::string_view face, int height, int width, int orientation, int fixedCellWidth);

  void SetFillType(int type);  // 0 to 8; anything else leaves no brush
  void SetGradientFill(int kind, std::span<const platform::ColorRef> colours, int offset, int runWidth);
  void SetImageFill(GlyphFillPicture* picture, int placement);
  void SetBold(bool bold) { bold_ = bold; }
  void SetHollow(bool hollow, platform::ColorRef fillColour) {
    hollow_ = hollow;
    hollowFillColour_ = fillColour;
  }
  void SetShadow(int direction, int offset, platform::ColorRef colour);
  void SetSlant(double factor) { transform_.slant = FloatToFixed(factor); }
  void SetVerticalShear(double factor) { transform_.verticalShear = FloatToFixed(factor); }
  void SetFixedCellWidth(int width);
  bool HasFixedCellWidth() const { return fixedCellOn_; }
  bool NeedsVerticalClip(std::uint16_t) const { return false; }
  // Set by the line engine around single calls: never use plain text output.
  void SetForceBitmap(bool force) { forceBitmap_ = force; }
  // Whether DrawChar draws the character as text of the surface (a glyph
  // of the font, placed or narrowed in its cell) with the effects set now;
  // otherwise it draws it as something else (a mask, outlines, a turned
  // glyph).
  bool DrawsAsText(std::uint16_t code) const;
  // Readies `code` to be drawn as plain text: true when DrawChar would draw
  // it as nothing but the selected font's glyph from the cell's top-left
  // corner, through the device context's TextOut (no placing in its cell,
  // no second copy for bold, no effect), with the device context set as
  // DrawChar sets it. The caller then calls TextOut itself, past DrawChar's
  // choice between its ways.
  bool PreparePlainText(std::uint16_t code);
  // While set, a character drawn as something else is not written as
  // unseen text of its own: the caller writes the text of a run of them at
  // once.
  void SetTextWrittenByCaller(bool byCaller) { textByCaller_ = byCaller; }
  // The upright font of the selected one (the font itself when it is not
  // turned), in which the text of its characters is written.
  platform::FontSpec UprightFont() const;

  // Draws a character with its cell's top-left corner at the logical point.
  // 1 drawn, 0 failed (no current font or no glyph).
  int DrawChar(int x, int y, std::uint16_t code);
  // The advance in logical units, 0 when the glyph is not available; fills
  // the record when one is given.
  int MeasureChar(std::uint16_t code, MeasuredGlyph* record = nullptr);
  // The glyph metrics in device pixels under the current glyph transform.
  bool GetGlyphMetrics(std::uint16_t code, platform::GlyphMetrics& metrics);

  // ---- state, for the line engine and for checks ----
  platform::DeviceContext& dc() { return dc_; }
  const GlyphTransform& Transform() const { return transform_; }
  int CellHeight() const {
    EnsureMetrics();
    return cellHeight_;
  }
  int Ascent() const {
    EnsureMetrics();
    return ascent_;
  }
  int HalfCell() const {
    EnsureMetrics();
    return halfCell_;
  }
  int FixedCellWidth() const { return fixedCellWidth_; }
  int CurrentEntry() const { return currentEntry_; }
  const FontCacheEntry& CacheEntry(int index) const { return cache_[static_cast<std::size_t>(index)]; }
  std::uint64_t FontsCreated() const { return fontsCreated_; }
  int FillType() const { return fillType_; }
  bool Bold() const { return bold_; }
  bool Hollow() const { return hollow_; }
  platform::ColorRef HollowFillColour() const { return hollowFillColour_; }
  int ShadowDirection() const { return shadowDirection_; }
  int ShadowOffset() const { return shadowOffset_; }
  platform::ColorRef ShadowColour() const { return shadowColour_; }
  // The glyph data the scratch buffer holds now, in bytes of one bit a pixel.
  std::size_t ScratchCapacity() const { return scratchBytes_; }
  // The face name of a slot (empty for a slot outside the table), in the
  // slot table.
  std::string_view SlotFace(int slot) const;

  // Whether the system can make a font from a description; every font can
  // be made unless a check is set (a platform without a face, or tests).
  void SetFontCreationCheck(std::function<bool(const platform::FontSpec&)> check) {
    fontCreationCheck_ = std::move(check);
  }

  // ---- the glyph placement steps (device pixels), shared with the line
  // engine's measuring ----
  bool IsSqueezable(std::uint16_t code) const;
  void PrepareTransform(std::uint16_t code);
  // Returns the old left bearing minus the new.
  int PlaceInHalfCell(std::uint16_t code, platform::GlyphMetrics& metrics) const;
  // Returns how far the glyph moved left.
  static int AdjustClosingQuote(std::uint16_t code, platform::GlyphMetrics& metrics);
  // Returns (new left bearing - old, old origin y - new); (0, 0) without a
  // rotated font.
  platform::Point RotatedGlyphOffset(std::uint16_t code, platform::GlyphMetrics& metrics);

  // The cubic Bezier points (the current point first, then three a curve)
  // that draw a quadratic spline record of an outline from the current
  // point: its points are control points, the last one the end. With 3 or
  // more points each segment runs between midpoints of consecutive control
  // points; a single quadratic (control point and end) becomes its exact
  // cubic, a lone end point a straight curve to it.
  static std::vector<platform::Point> QuadraticSplineToBeziers(platform::Point current,
                                                               std::span<const platform::Point> points);

 private:
  enum class BrushKind { kNone, kPatternA, kPatternB, kHatch };
  struct FillBrush {
    BrushKind kind = BrushKind::kNone;
    int hatch = 0;
  };

  // SelectFontBySlot past the current entry's request.
  int SelectSlotFont(int slot, int height, int width, int orientation, int fixedCellWidth);
  void UpdateMetrics();
  // Makes cache entry `index`, whose font the device context has, the
  // current one and reads its metrics (again only when its font or the
  // mapping changed since they were read).
  void MakeCurrent(int index);
  // Reads the metrics of the device context's font when a reset left them
  // to be read (a line resets the context far more often than it uses it).
  void EnsureMetrics() const {
    if (metricsStale_) ReadMetrics();
  }
  void ReadMetrics() const;
  // The half cell from the fixed cell width, or from the cell height read.
  void ReadHalfCell() const;
  bool CreateFontFor(const platform::FontSpec& fontSpec);
  // The glyph matrix: the transform, then the rotation of the selected font.
  platform::GlyphMatrix Matrix() const;
  // Keeps room for a glyph of `bytes` bytes of one bit a pixel (the mask's
  // pixels, 8 a byte); false when the memory is not there.
  bool ReserveScratch(std::size_t bytes);
  void TrimScratch();
  int DrawGlyph(int x, int y, std::uint16_t code);
  int DrawHollowChar(int x, int y, std::uint16_t code);
  // On a surface that keeps text, the character drawn as something else
  // (outlines, a mask, a turned glyph) is also put there as text that is
  // not seen, upright in its cell, so that it is found, copied and read
  // back in its place among the others.
  void WriteUnseenChar(int x, int y, std::uint16_t code);
  bool UsesHollowDrawing(bool shadowCounts) const;
  // Combines the glyph mask with the fill brush (inverted: with its inverse).
  void AndMaskWithBrush(platform::Bitmap& mask, bool inverted);
  // Puts a fill (its colours where the glyph is, black elsewhere) into the
  // glyph's pixels of the target.
  void CombineFilledGlyph(const platform::Rect& target, const platform::Bitmap& mask, const platform::Rect& maskPart,
                          platform::Bitmap& filled);
  // Where the mask is white the colour, elsewhere the target unchanged; with
  // bold again one pixel to the right (the destination moves with it).
  void PaintMask(const platform::Bitmap& mask, int sourceX, int width, int height, int& destX, int destY,
                 platform::ColorRef colour);
  int ToLogicalX(int devicePixels) const;

  platform::DeviceContext& dc_;
  GlyphGradientSource* gradientSource_;
  std::span<const std::uint8_t> slotTable_;
  int highestSlot_;
  int faceLength_;
  GlyphTransform transform_;
  mutable int cellHeight_ = 0;
  mutable int ascent_ = 0;
  // Set by a reset: the three metrics are to be read before their next use.
  mutable bool metricsStale_ = false;
  // The font and mapping the cell height and ascent were read for.
  mutable bool metricsRead_ = false;
  mutable platform::FontSpec metricsFont_;
  mutable int metricsMapMode_ = 0;
  mutable platform::Size metricsWindowExt_;
  mutable platform::Size metricsViewportExt_;
  // The serial of the cache entry whose font metricsFont_ is (0: not known
  // to be one): an entry selected again is seen to be the font read for by
  // its serial, without comparing the descriptions.
  mutable std::uint64_t metricsSerial_ = 0;
  std::vector<std::uint32_t> scratch_;
  std::size_t scratchBytes_ = 0;
  platform::FontSpec initialFont_;
  std::array<FontCacheEntry, kCacheSize> cache_{};
  int currentEntry_ = -1;
  // The slot request that selected the current entry (slot -1: none since
  // the last SelectFont by face). A line's Chinese and Latin characters take
  // their fonts in turn, each mostly the one it had: the same request finds
  // its entry here without reading the slot's face. A reset leaves no
  // current entry but keeps the request with the entry it chose
  // (requestEntry_): the next line mostly asks for that font first, and
  // finds it again once the slot's face is seen to be the entry's still.
  struct SlotRequest {
    int slot = -1;
    int height = 0;
    int width = 0;
    int orientation = 0;
  };
  SlotRequest slotRequest_;
  int requestEntry_ = -1;
  FillBrush fillBrush_;
  int gradientKind_ = 0;
  std::vector<platform::ColorRef> gradientColours_;
  int gradientOffset_ = 0;
  int gradientRunWidth_ = 0;
  GlyphFillPicture* imagePicture_ = nullptr;
  int imagePlacement_ = 0;
  bool fillPass_ = false;
  int fixedCellWidth_ = 0;
  mutable int halfCell_ = 0;
  bool fixedCellOn_ = false;
  bool hollow_ = false;
  platform::ColorRef hollowFillColour_ = platform::kAutoColor;
  bool bold_ = false;
  int shadowDirection_ = 0;
  int shadowOffset_ = 0;
  platform::ColorRef shadowColour_ = 0;
  int fillType_ = 0;
  bool forceBitmap_ = false;
  // Set when the drawing of a character has written it as text.
  bool wroteText_ = false;
  bool textByCaller_ = false;
  std::uint64_t fontsCreated_ = 0;
  std::function<bool(const platform::FontSpec&)> fontCreationCheck_;
};

}  // namespace textcore
