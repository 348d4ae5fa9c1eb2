/*
 * Draws and measures single characters on a device context, with cached fonts and effects such as
 * gradients, patterns, outlines and shadows. Selecting a font finds or makes a cache entry and
 * brings the cell metrics up to date; drawing then sets the character's horizontal scale and puts
 * it out as text, as a pixel mask or as an outline. Measuring applies the same placement steps in
 * the same order as the mask path, so advances fit what is drawn. After a reset no entry is
 * current, and characters are neither drawn nor measured until a font is selected.
 */
#include "textcore/draw_context.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "textcore/output_target.h"
#include "textcore/units.h"

namespace textcore {

using platform::Bitmap;
using platform::ColorRef;
using platform::FontSpec;
using platform::GlyphMatrix;
using platform::GlyphMetrics;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

constexpr std::uint16_t kClosingDoubleQuote = 0xA1B1;  // ”
constexpr std::uint32_t kWhite = 0x00FFFFFF;
constexpr std::size_t kFaceBytes = 31;  // a face name, without its terminator

// Device positions are held this far from the ends of the 32-bit range, so
// that bearings, widths and shadow steps added to them cannot overflow; a
// character there lies far beyond any surface either way.
constexpr int kFarDevice = 1 << 29;
// The largest glyph mask made, in pixels (a glyph larger than a page at
// printer resolution fails instead of exhausting memory).
constexpr std::int64_t kMaxGlyphPixels = 6000LL * 6000LL;

Point HeldDevicePoint(Point p) {
  return Point{std::clamp(p.x, -kFarDevice, kFarDevice), std::clamp(p.y, -kFarDevice, kFarDevice)};
}

// The values are 16.16 fixed point, so 0x10000 is 1.0.
double FixedToDouble(std::int32_t v) { return static_cast<double>(v) / 65536.0; }

// Bit 7 is the leftmost column, and the 8 by 8 pattern repeats in both directions.
bool IsFillPatternBit(const std::array<std::uint8_t, 8>& pattern, int x, int y) {
  return ((pattern[static_cast<std::size_t>(y & 7)] >> (7 - (x & 7))) & 1) != 0;
}

// Bitmap pixels are white or black; a set mask pixel is white.
bool IsSet(std::uint32_t pixel) { return (pixel & kWhite) != 0; }

}  // namespace

// ---------------------------------------------------------------------------
// fixed point and text helpers

std::int32_t FloatToFixed(double value) {
  if (std::isnan(value)) return 0;
  // The whole part is 16 bits wide.
  value = std::clamp(value, -32767.0, 32767.0);
  std::int64_t whole;
  std::int64_t fraction;
  if (value >= 0) {
    // The fraction is scaled by 65535, so it cannot carry into the whole part. 0.5 becomes 0x7FFF,
    // which is the value from which FixedToInt rounds up.
    whole = static_cast<std::int64_t>(value);
    fraction = static_cast<std::int64_t>((value - static_cast<double>(whole)) * 65535.0);
  } else {
    const auto truncated = static_cast<std::int64_t>(value);
    // Negative values are stored as a lower whole plus a positive fraction: -0.5 becomes whole -1
    // and fraction 32767. The clamp at -32767 leaves room for this extra step down.
    whole = truncated - 1;
    fraction = static_cast<std::int64_t>((value - static_cast<double>(truncated) + 1.0) * 65535.0);
  }
  return static_cast<std::int32_t>(whole * 65536 + (fraction & 0xFFFF));
}

int FixedToInt(std::int32_t value) { return FixedWhole(value) + (FixedFraction(value) >= 0x7FFF ? 1 : 0); }

// A two-byte code is compared at even offsets only, so that it cannot match across two
// neighbouring characters; the text must then consist of two-byte characters. A one-byte code is
// found at any offset. The search ends at the first zero byte.
std::optional<std::size_t> FindCharInText(std::string_view text, std::uint16_t code) {
  text = text.substr(0, text.find('\0'));
  const auto high = static_cast<char>(code >> 8);
  const auto low = static_cast<char>(code & 0xFF);
  if (code == 0) return std::nullopt;
  if (high == 0) {
    std::size_t at = text.find(low);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
  }
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    if (text[i] == high && text[i + 1] == low) return i;
  }
  return std::nullopt;
}

// The high byte comes first and zero bytes are left out: 0xA1B1 gives two bytes, 0x41 one, and 0
// an empty string, for which the callers draw nothing.
std::string CharCodeBytes(std::uint16_t code) {
  std::string bytes;
  if (code >> 8) bytes.push_back(static_cast<char>(code >> 8));
  if (code & 0xFF) bytes.push_back(static_cast<char>(code & 0xFF));
  return bytes;
}

// ---------------------------------------------------------------------------
// life

DrawContext::DrawContext(platform::DeviceContext& dc, std::span<const std::uint8_t> slotTable, int highestSlot,
                         int faceLength, GlyphGradientSource* gradientSource)
    : dc_(dc),
      gradientSource_(gradientSource ? gradientSource : GlyphGradients),
      slotTable_(slotTable),
      highestSlot_(highestSlot),
      faceLength_(std::max(faceLength, 0)),
      initialFont_(dc.GetFont()) {
  Reset();
}

// Treats the slots as raw bytes, with the slot's name size as the face length. An empty list gives
// a highest slot of -1, so that no slot number passes the range test.
DrawContext::DrawContext(platform::DeviceContext& dc, std::span<const FontSlot> slots,
                         GlyphGradientSource* gradientSource)
    : DrawContext(
          dc, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(slots.data()), slots.size_bytes()),
          static_cast<int>(slots.size()) - 1, static_cast<int>(kFontSlotNameSize), gradientSource) {}

// Gives the context back the font it had at construction.
DrawContext::~DrawContext() { dc_.SelectFont(initialFont_); }

// Drops the current entry and the effects but keeps the cache, the last slot request, the metrics
// already read and the fixed cell width, so that choosing the same font again is cheap.
void DrawContext::Reset() {
  currentEntry_ = -1;
  SetFillType(kFillNone);
  fillPass_ = false;
  hollow_ = false;
  hollowFillColour_ = platform::kAutoColor;
  bold_ = false;
  shadowDirection_ = 0;
  transform_ = GlyphTransform{};
  metricsStale_ = true;
}

// Each slot takes two fields of faceLength_ bytes, and the first is returned: with a length of 32,
// slot 3 starts at byte 192. The result points into the table and has no terminator after it when
// the name fills its field. A slot outside the table gives an empty view.
std::string_view DrawContext::SlotFace(int slot) const {
  if (slot < 0 || faceLength_ <= 0) return {};
  const std::size_t start = static_cast<std::size_t>(slot) * 2 * static_cast<std::size_t>(faceLength_);
  if (start >= slotTable_.size()) return {};
  const std::size_t length = std::min(static_cast<std::size_t>(faceLength_), slotTable_.size() - start);
  const char* face = reinterpret_cast<const char*>(slotTable_.data() + start);
  const void* terminator = std::memchr(face, 0, length);
  return {face, terminator ? static_cast<std::size_t>(static_cast<const char*>(terminator) - face) : length};
}

// ---------------------------------------------------------------------------
// fonts

int DrawContext::SelectSlotFont(int slot, int height, int width, int orientation, int fixedCellWidth) {
  // Compared before SelectFont is called, because that clears the remembered request.
  const bool sameRequest = slot >= 0 && slot == slotRequest_.slot && height == slotRequest_.height &&
                           width == slotRequest_.width && orientation == slotRequest_.orientation;
  std::string_view face;
  if (slot >= 0 && slot <= highestSlot_) face = SlotFace(slot);
  if (face.empty()) face = SlotFace(0);
  // A slot's face holds no zero byte; a long one is cut as SelectFont cuts it.
  face = face.substr(0, kFaceBytes);
  // The request that chose the entry current before the last reset, while
  // the slot still names that entry's face: SelectFont would find it.
  if (sameRequest && currentEntry_ < 0 && requestEntry_ >= 0) {
    // The index is still right: only SelectFont shifts the cache, and it clears requestEntry_
    // first.
    const FontCacheEntry& entry = cache_[static_cast<std::size_t>(requestEntry_)];
    if (entry.hasFont && entry.face == face) {
      SetFixedCellWidth(fixedCellWidth);
      dc_.SelectFont(entry.font, entry.fontIdentity);
      MakeCurrent(requestEntry_);
      return 1;
    }
  }
  const int selected = SelectFont(face, height, width, orientation, fixedCellWidth);
  if (selected) {
    // Stored only after a successful call, since SelectFont has just cleared both.
    slotRequest_ = SlotRequest{slot, height, width, orientation};
    requestEntry_ = currentEntry_;
  }
  return selected;
}

// The optional check can refuse a font, and the count then stays as it was. The count also serves
// as the serial number of the new entry.
bool DrawContext::CreateFontFor(const FontSpec& fontSpec) {
  if (fontCreationCheck_ && !fontCreationCheck_(fontSpec)) return false;
  ++fontsCreated_;
  return true;
}

// Looks for the exact request in the cache, else makes a font and puts it at the front. Returns 0
// when neither the face nor the one in slot 0 can be made; the cache and the current entry then
// stay as they were, but the new cell width is already set.
int DrawContext::SelectFont(std::string_view face, int height, int width, int orientation, int fixedCellWidth) {
  slotRequest_.slot = -1;
  requestEntry_ = -1;
  SetFixedCellWidth(fixedCellWidth);
  face = face.substr(0, std::min(face.find('\0'), kFaceBytes));

  for (int i = 0; i < kCacheSize; ++i) {
    FontCacheEntry& entry = cache_[static_cast<std::size_t>(i)];
    if (!entry.hasFont || entry.height != height || entry.width != width || entry.orientation != orientation ||
        entry.face != face)
      continue;
    dc_.SelectFont(entry.font, entry.fontIdentity);  // nothing when it is the font the context has
    // A hit keeps its place, so entries leave the cache in the order they were made, not by last
    // use.
    if (currentEntry_ != i) MakeCurrent(i);
    return 1;
  }

  FontSpec fontSpec;
  fontSpec.height = height;
  fontSpec.width = width;
  fontSpec.weight = 0;
  fontSpec.charSet = 1;  // DEFAULT_CHARSET
  fontSpec.faceName = std::string(face);
  if (orientation != kUpright) fontSpec.escapement = orientation;

  if (!CreateFontFor(fontSpec)) {
    const std::string_view first = SlotFace(0);
    // If slot 0 names the same face, a second try would only repeat the request.
    if (slotTable_.empty() || first.empty() || first == face) return 0;
    fontSpec.faceName = first;
    if (!CreateFontFor(fontSpec)) return 0;
  }

  const std::uint64_t identity = platform::NewFontIdentity();
  dc_.SelectFont(fontSpec, identity);
  // The last entry falls off the end. The other entries move up by one, so currentEntry_ is out of
  // step until MakeCurrent(0) below.
  std::move_backward(cache_.begin(), cache_.end() - 1, cache_.end());
  FontCacheEntry& entry = cache_[0];
  entry = FontCacheEntry{};
  entry.hasFont = true;
  entry.font = fontSpec;
  entry.fontIdentity = identity;
  // The requested face is kept even when slot 0's was used instead, so the next request for it is
  // a cache hit.
  entry.face = std::string(face);
  entry.height = height;
  entry.width = width;
  entry.orientation = orientation;
  entry.serial = fontsCreated_;
  // A turned font carries an upright copy, which gives the measures for placing turned glyphs and
  // draws characters that are squeezed into half a cell.
  if (fontSpec.escapement >= 1) {
    FontSpec upright = fontSpec;
    upright.escapement = 0;
    entry.hasCompanion = true;
    entry.companion = upright;
  }
  MakeCurrent(0);
  return 1;
}

void DrawContext::MakeCurrent(int index) {
  currentEntry_ = index;
  const FontCacheEntry& entry = cache_[static_cast<std::size_t>(index)];
  if (metricsRead_ && metricsSerial_ == entry.serial && dc_.GetMapMode() == metricsMapMode_ &&
      dc_.GetWindowExt() == metricsWindowExt_ && dc_.GetViewportExt() == metricsViewportExt_) {
    // The metrics were read for this entry's font under this mapping.
    metricsStale_ = false;
    // The fixed cell width is no part of the test above, so the half cell is worked out again.
    ReadHalfCell();
    return;
  }
  UpdateMetrics();
  // Set after the call, because a fresh reading resets the serial to 0.
  metricsSerial_ = entry.serial;
}

// The metrics come from whatever font the context holds, so the entry's font is selected first.
void DrawContext::UpdateMetrics() {
  if (currentEntry_ >= 0) {
    const FontCacheEntry& entry = cache_[static_cast<std::size_t>(currentEntry_)];
    if (entry.hasFont) dc_.SelectFont(entry.font, entry.fontIdentity);
  }
  ReadMetrics();
}

void DrawContext::ReadMetrics() const {
  metricsStale_ = false;
  // The metrics depend only on the selected font and the mapping's scale:
  // read them again only when one of these changed since the last reading
  // (every line resets the context, mostly to the font it had).
  const bool sameFont = metricsRead_ && dc_.GetFont() == metricsFont_ && dc_.GetMapMode() == metricsMapMode_ &&
                        dc_.GetWindowExt() == metricsWindowExt_ && dc_.GetViewportExt() == metricsViewportExt_;
  if (!sameFont) {
    const platform::TextMetrics metrics = dc_.GetTextMetrics();
    // The heights are kept in device pixels, which ties them to the map mode and extents stored
    // below.
    cellHeight_ = dc_.LPtoDP(Size{0, metrics.height}).cy;
    ascent_ = dc_.LPtoDP(Size{0, metrics.ascent}).cy;
    metricsFont_ = dc_.GetFont();
    // The reading belongs to no entry until MakeCurrent writes the serial.
    metricsSerial_ = 0;
    metricsMapMode_ = dc_.GetMapMode();
    metricsWindowExt_ = dc_.GetWindowExt();
    metricsViewportExt_ = dc_.GetViewportExt();
    metricsRead_ = true;
  }
  ReadHalfCell();
}

void DrawContext::ReadHalfCell() const {
  if (fixedCellWidth_ > 0) {
    halfCell_ = dc_.LPtoDP(Size{fixedCellWidth_ / 2, 0}).cx;
  } else {
    halfCell_ = cellHeight_ / 2;
  }
}

void DrawContext::SetFixedCellWidth(int width) {
  if (width == fixedCellWidth_) return;
  // The half cell that a width of 0 leaves is the one read for the width
  // before it.
  EnsureMetrics();
  fixedCellWidth_ = width;
  fixedCellOn_ = width > 0;
  // Only a positive width changes the half cell at once; 0 switches the fixed cell off and leaves
  // the value until the half cell is next read.
  if (width > 0) halfCell_ = dc_.LPtoDP(Size{width / 2, 0}).cx;
}

// ---------------------------------------------------------------------------
// effects

void DrawContext::SetFillType(int type) {
  // Setting the same type again keeps the brush, colours and picture.
  if (type == fillType_) return;
  fillBrush_ = FillBrush{};
  // A gradient or picture fill is set by its own call alone: a type change
  // lets go of the last one, so that no fill type reaches a picture the line
  // engine has since let go of or the colours of an earlier range.
  gradientColours_.clear();
  imagePicture_ = nullptr;
  // The gradient and picture types end in the default case too, and have no colours or picture
  // until their own setters run.
  switch (type) {
    case kFillPatternA: fillBrush_.kind = BrushKind::kPatternA; break;
    case kFillHatchVertical: fillBrush_ = {BrushKind::kHatch, platform::HS_VERTICAL}; break;
    case kFillHatchHorizontal: fillBrush_ = {BrushKind::kHatch, platform::HS_HORIZONTAL}; break;
    case kFillHatchCross: fillBrush_ = {BrushKind::kHatch, platform::HS_CROSS}; break;
    case kFillHatchForwardDiagonal: fillBrush_ = {BrushKind::kHatch, platform::HS_FDIAGONAL}; break;
    case kFillHatchBackwardDiagonal: fillBrush_ = {BrushKind::kHatch, platform::HS_BDIAGONAL}; break;
    case kFillHatchDiagonalCross: fillBrush_ = {BrushKind::kHatch, platform::HS_DIAGCROSS}; break;
    case kFillPatternB: fillBrush_.kind = BrushKind::kPatternB; break;
    default: break;  // 0 and anything the callers do not pass: no brush
  }
  fillType_ = type;
}

// At most eight colours are kept. With a run width above 0 the gradient spans the whole run, and
// offset is where this glyph starts in it; otherwise each glyph shows a full gradient.
void DrawContext::SetGradientFill(int kind, std::span<const ColorRef> colours, int offset, int runWidth) {
  fillBrush_ = FillBrush{};
  fillType_ = kFillGradient;
  gradientKind_ = kind;
  gradientColours_.assign(colours.begin(),
                          colours.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(colours.size(), 8)));
  gradientOffset_ = offset;
  gradientRunWidth_ = runWidth;
}

// Only the pointer is stored, so the picture must stay alive until another fill type is set or the
// context is reset.
void DrawContext::SetImageFill(GlyphFillPicture* picture, int placement) {
  fillBrush_ = FillBrush{};
  fillType_ = kFillPicture;
  imagePicture_ = picture;
  imagePlacement_ = placement;
}

// The automatic colour means no shadow, whatever the direction. Direction 0 also switches it off;
// the offset and colour then keep their last values.
void DrawContext::SetShadow(int direction, int offset, ColorRef colour) {
  if (colour == platform::kAutoColor) {
    shadowDirection_ = 0;
    return;
  }
  shadowDirection_ = direction;
  if (direction != 0) {
    shadowOffset_ = offset;
    shadowColour_ = colour;
  }
}

// ---------------------------------------------------------------------------
// glyph placement

GlyphMatrix DrawContext::Matrix() const {
  // The scale comes from transform_, so PrepareTransform must have run for the same character.
  GlyphMatrix m;
  m.m11 = FixedToDouble(transform_.horizontalScale);
  m.m12 = FixedToDouble(transform_.verticalShear);
  m.m21 = FixedToDouble(transform_.slant);
  m.m22 = FixedToDouble(transform_.verticalScale);
  // A rotated font gives rotated glyphs: turn the transformed glyph by the
  // font's escapement, counter-clockwise.
  const int escapement = dc_.GetFont().escapement;
  if (escapement % 3600 != 0) {
    // Escapement counts tenths of a degree, so 900 is a quarter turn with cosine 0 and sine 1.
    const double angle = escapement / 10.0 * 3.14159265358979323846 / 180.0;
    double c = std::cos(angle);
    double s = std::sin(angle);
    // A quarter turn leaves a cosine of about 6e-17 instead of 0; this makes the matrix exact.
    if (std::abs(c) < 1e-12) c = 0;
    if (std::abs(s) < 1e-12) s = 0;
    GlyphMatrix r;
    // The rotation is applied after the transform, so scale and slant act along the character's
    // own axes.
    r.m11 = c * m.m11 - s * m.m12;
    r.m21 = c * m.m21 - s * m.m22;
    r.m12 = s * m.m11 + c * m.m12;
    r.m22 = s * m.m21 + c * m.m22;
    return r;
  }
  return m;
}

bool DrawContext::GetGlyphMetrics(std::uint16_t code, GlyphMetrics& metrics) {
  const std::string bytes = CharCodeBytes(code);
  if (bytes.empty()) return false;
  return dc_.GetGlyphMetrics(bytes, Matrix(), metrics);
}

// With a fixed cell, single-byte characters are fitted into half a cell, except digits, the point
// and the comma, which keep their own widths.
bool DrawContext::IsSqueezable(std::uint16_t code) const {
  if (!fixedCellOn_ || (code >> 8) != 0) return false;
  const int c = code & 0xFF;
  return !((c >= '0' && c <= '9') || c == '.' || c == ',');
}

void DrawContext::PrepareTransform(std::uint16_t code) {
  // Back to 1.0 before measuring, because the metrics go through the matrix and would otherwise
  // include the last character's scale.
  transform_.horizontalScale = 0x10000;
  if (!IsSqueezable(code)) return;
  GlyphMetrics metrics;
  // Only a box wider than the half cell is narrowed: 16 pixels into 10 gives a scale of 0.625,
  // while a box of 8 keeps its width.
  if (GetGlyphMetrics(code, metrics) && metrics.blackBoxX > HalfCell() && metrics.blackBoxX > 0)
    transform_.horizontalScale = FloatToFixed(static_cast<double>(HalfCell()) / metrics.blackBoxX);
}

// Gives the glyph the advance of half a cell and places it there. The result is how far it moved
// to the left, negative for a move to the right.
int DrawContext::PlaceInHalfCell(std::uint16_t code, GlyphMetrics& metrics) const {
  if (!IsSqueezable(code)) return 0;
  const int old = metrics.glyphOrigin.x;
  metrics.cellIncX = HalfCell();
  if (metrics.blackBoxX < HalfCell()) {
    // A box of 4 in a half cell of 10 gets 3 pixels on its left. The marks listed below get half
    // of that, but at least 1, so here they start at 1.
    int slack = (HalfCell() - metrics.blackBoxX) / 2;
    if (FindCharInText(",.;:!?", code)) slack = std::max(slack / 2, 1);
    if (metrics.glyphOrigin.x >= 0) {
      metrics.glyphOrigin.x = slack;
    } else {
      // A glyph that reaches out to the left keeps its overhang and is only shifted by the slack.
      metrics.glyphOrigin.x += slack;
    }
  } else if (metrics.glyphOrigin.x >= 0) {
    // The box already takes up the half cell, so a positive bearing would push it out on the
    // right.
    metrics.glyphOrigin.x = 0;
  }
  return old - metrics.glyphOrigin.x;
}

// Moves the closing double quote left in its cell when its left bearing exceeds the right one.
// With an advance of 24, a box of 8 and a left bearing of 13, the right one is 3; the new left
// bearing is 2 and the result 11. The advance stays the same.
int DrawContext::AdjustClosingQuote(std::uint16_t code, GlyphMetrics& metrics) {
  if (code != kClosingDoubleQuote) return 0;
  const int right = metrics.cellIncX - metrics.glyphOrigin.x - metrics.blackBoxX;
  if (metrics.glyphOrigin.x <= right) return 0;
  const int old = metrics.glyphOrigin.x;
  metrics.glyphOrigin.x = std::max(right - 1, 0);
  return old - metrics.glyphOrigin.x;
}

// Rewrites the metrics of a turned glyph so that it fits into the line, and returns the move in
// device pixels with y downwards. Without a companion, or when its metrics fail, the metrics stay
// untouched and the move is zero.
Point DrawContext::RotatedGlyphOffset(std::uint16_t code, GlyphMetrics& metrics) {
  if (currentEntry_ < 0) return {};
  const FontCacheEntry& entry = cache_[static_cast<std::size_t>(currentEntry_)];
  if (!entry.hasCompanion) return {};
  const FontSpec selected = dc_.GetFont();
  // The matrix follows the selected font, so this gives the upright measures of the same
  // character. The turned font has to be selected again before anything else is measured.
  dc_.SelectFont(entry.companion);
  GlyphMetrics upright;
  const bool ok = GetGlyphMetrics(code, upright);
  dc_.SelectFont(selected);
  if (!ok) return {};
  const int oldLeft = metrics.glyphOrigin.x;
  const int oldTop = metrics.glyphOrigin.y;
  switch (entry.orientation) {
    case 900:
    case 2700:
      // For a quarter turn the box is centred vertically within the upright advance and
      // horizontally within the cell height, and the line moves on by the box width plus one.
      metrics.glyphOrigin.y = Ascent() - (upright.cellIncX - metrics.blackBoxY) / 2;
      metrics.cellIncX = metrics.blackBoxX + 1;
      metrics.glyphOrigin.x = (CellHeight() - metrics.blackBoxX) / 2;
      break;
    case 1800:
      metrics.glyphOrigin.y = Ascent() - (CellHeight() - metrics.blackBoxY) / 2;
      metrics.cellIncX = upright.cellIncX;
      // Upside down, the bearings change sides: an advance of 20, a left bearing of 3 and a box of
      // 12 give a new left bearing of 5.
      metrics.glyphOrigin.x = upright.cellIncX - upright.glyphOrigin.x - upright.blackBoxX;
      break;
    default:
      // At other angles the box starts at the pen position with its top at the top of the cell, or
      // above it by half the excess when the box is taller than the cell.
      metrics.cellIncX = metrics.blackBoxX + 1;
      metrics.glyphOrigin.x = 0;
      metrics.glyphOrigin.y = Ascent() + std::max(0, (metrics.blackBoxY - CellHeight()) / 2);
      break;
  }
  return Point{metrics.glyphOrigin.x - oldLeft, oldTop - metrics.glyphOrigin.y};
}

// The last point is the end, and those before it are control points. The result starts with
// current and adds three points per curve, as PolyBezier expects: n points give n - 1 curves, and
// a single point gives one straight curve.
std::vector<Point> DrawContext::QuadraticSplineToBeziers(Point current, std::span<const Point> points) {
  auto mid = [](Point a, Point b) {
    // Summed in 64 bits, so that two far points cannot overflow.
    return Point{static_cast<int>((static_cast<std::int64_t>(a.x) + b.x) / 2),
                 static_cast<int>((static_cast<std::int64_t>(a.y) + b.y) / 2)};
  };
  auto twoThirds = [](Point from, Point toward) {
    return Point{static_cast<int>(from.x + (2 * (static_cast<std::int64_t>(toward.x) - from.x)) / 3),
                 static_cast<int>(from.y + (2 * (static_cast<std::int64_t>(toward.y) - from.y)) / 3)};
  };
  std::vector<Point> out{current};
  const std::size_t n = points.size();
  if (n == 0) return out;
  if (n == 1) {
    out.insert(out.end(), {current, points[0], points[0]});
    return out;
  }
  if (n == 2) {
    // A single control point converts exactly: each cubic control lies two thirds of the way from
    // an end towards it. Ends 0 and 12 with control 9 give 6 and 10.
    out.insert(out.end(), {twoThirds(current, points[0]), twoThirds(points[1], points[0]), points[1]});
    return out;
  }
  // First segment: to the midpoint of control points 1 and 2.
  out.insert(out.end(), {mid(current, points[0]), points[0], mid(points[0], points[1])});
  // Middle segments: from midpoint to midpoint around each control point.
  for (std::size_t i = 1; i + 2 < n; ++i) {
    out.insert(out.end(), {mid(points[i - 1], points[i]), points[i], mid(points[i], points[i + 1])});
  }
  // Last segment: from the midpoint of the last two control points to the end.
  const Point lastControl = points[n - 2];
  out.insert(out.end(), {lastControl, mid(lastControl, points[n - 1]), points[n - 1]});
  return out;
}

// The magnitude is converted and the sign put back, so bearings of -3 and 3 come out equally
// large.
int DrawContext::ToLogicalX(int devicePixels) const {
  const int magnitude = dc_.DPtoLP(Size{std::abs(devicePixels), 0}).cx;
  return devicePixels < 0 ? -magnitude : magnitude;
}

// Returns the advance in logical units, or 0 without a font or metrics, and the record is then
// left as it was. The three adjustments run in the order DrawGlyph uses; changing one place alone
// would set characters apart from their measured positions.
int DrawContext::MeasureChar(std::uint16_t code, MeasuredGlyph* record) {
  if (currentEntry_ < 0 || !cache_[static_cast<std::size_t>(currentEntry_)].hasFont) return 0;
  PrepareTransform(code);
  GlyphMetrics metrics;
  if (!GetGlyphMetrics(code, metrics)) return 0;
  AdjustClosingQuote(code, metrics);
  RotatedGlyphOffset(code, metrics);
  PlaceInHalfCell(code, metrics);
  const int advance = ToLogicalX(metrics.cellIncX);
  if (record) {
    record->leftBearing = ToLogicalX(metrics.glyphOrigin.x);
    record->blackBoxWidth = ToLogicalX(metrics.blackBoxX);
    // Taken as the remainder, so that both bearings and the box add up to the advance despite
    // rounding.
    record->rightBearing = advance - record->leftBearing - record->blackBoxWidth;
    record->advance = advance;
    record->advance2 = advance;
  }
  return advance;
}

// ---------------------------------------------------------------------------
// scratch buffer

bool DrawContext::ReserveScratch(std::size_t bytes) {
  // The size is given in bytes of a one-bit mask, but each pixel takes a 32-bit element, hence
  // bytes * 8.
  if (scratchBytes_ >= bytes && scratch_.capacity() >= bytes * 8) return true;
  try {
    std::vector<std::uint32_t> fresh;
    fresh.reserve(bytes * 8);
    // Swapped in only after the allocation has succeeded, so a failure leaves the old buffer in
    // place.
    scratch_.swap(fresh);
    scratchBytes_ = bytes;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

void DrawContext::TrimScratch() {
  if (scratchBytes_ > kScratchKeep) {
    // Swapping with an empty vector releases the memory, which clear() would not do.
    std::vector<std::uint32_t>().swap(scratch_);
    scratchBytes_ = 0;
  }
}

// ---------------------------------------------------------------------------
// drawing

bool DrawContext::UsesHollowDrawing(bool shadowCounts) const {
  // Characters in cells under 20 device pixels are not outlined, whatever the settings.
  if (CellHeight() < 20) return false;
  if (hollow_) return true;
  // A shadow in the text's own colour would merge with the character, so it is outlined instead.
  // Only DrawChar's upright branch passes shadowCounts as true.
  return shadowCounts && shadowDirection_ != 0 && shadowColour_ == dc_.GetTextColor();
}

int DrawContext::DrawChar(int x, int y, std::uint16_t code) {
  if (currentEntry_ < 0) return 0;
  FontCacheEntry& entry = cache_[static_cast<std::size_t>(currentEntry_)];
  if (!entry.hasFont) return 0;
  dc_.SetBkMode(platform::TRANSPARENT);
  // DrawGlyph sets this when it writes real text, and the end of this method reads it.
  wroteText_ = false;

  int result = 0;
  if (IsSqueezable(code) && entry.hasCompanion) {
    const FontSpec previous = dc_.GetFont();
    dc_.SelectFont(entry.companion);
    // Hidden for this one character, so that DrawGlyph and the placement code treat it as upright.
    // It must be set again afterwards, or later turned characters of this entry would lose their
    // placement.
    entry.hasCompanion = false;
    PrepareTransform(code);
    result = UsesHollowDrawing(true) ? DrawHollowChar(x, y, code) : DrawGlyph(x, y, code);
    cache_[static_cast<std::size_t>(currentEntry_)].hasCompanion = true;
    dc_.SelectFont(previous);
  } else {
    dc_.SelectFont(entry.font, entry.fontIdentity);
    // Comes after the selection, because the scale is measured with the selected font.
    PrepareTransform(code);
    result = UsesHollowDrawing(false) ? DrawHollowChar(x, y, code) : DrawGlyph(x, y, code);
  }
  // On paper, a character drawn only as pixels or lines also gets an unseen text copy, unless
  // textByCaller_ is set.
  if (result && !wroteText_ && !textByCaller_ && dc_.IsPrinting()) WriteUnseenChar(x, y, code);
  return result;
}

// Effects, a forced bitmap and a turned font rule text out. Bold, the closing quote and a narrowed
// character do not, since DrawGlyph still writes them as text when printing.
bool DrawContext::DrawsAsText(std::uint16_t code) const {
  if (currentEntry_ < 0) return true;
  const FontCacheEntry& entry = cache_[static_cast<std::size_t>(currentEntry_)];
  if (!entry.hasFont) return true;
  if (forceBitmap_ || shadowDirection_ != 0 || fillType_ != kFillNone || transform_.verticalShear != 0 ||
      transform_.slant != 0 || (hollow_ && UsesHollowDrawing(false)))
    return false;
  // A character narrowed into half a cell is drawn with the upright font.
  return !entry.hasCompanion || IsSqueezable(code);
}

// Prepares the context so that the caller can write the character with a plain text call, or
// returns false when it has to go through DrawChar. The test follows the plain case of DrawGlyph
// and adds bold and hollow, which take more than one strike; a new effect has to be added in both
// places.
bool DrawContext::PreparePlainText(std::uint16_t code) {
  if (currentEntry_ < 0) return false;
  const FontCacheEntry& entry = cache_[static_cast<std::size_t>(currentEntry_)];
  // DrawChar's choice between its ways, for the plain one of DrawGlyph.
  if (!entry.hasFont || entry.hasCompanion || forceBitmap_ || bold_ || hollow_ || shadowDirection_ != 0 ||
      fillType_ != kFillNone || transform_.verticalShear != 0 || transform_.slant != 0 || code == kClosingDoubleQuote ||
      IsSqueezable(code) || NeedsVerticalClip(code))
    return false;
  // What DrawChar sets before it draws.
  dc_.SelectFont(entry.font, entry.fontIdentity);
  dc_.SetBkMode(platform::TRANSPARENT);
  // The character before may have left a narrower scale here.
  transform_.horizontalScale = 0x10000;
  return true;
}

FontSpec DrawContext::UprightFont() const {
  if (currentEntry_ < 0) return dc_.GetFont();
  const FontCacheEntry& entry = cache_[static_cast<std::size_t>(currentEntry_)];
  return entry.hasCompanion ? entry.companion : entry.font;
}

void DrawContext::WriteUnseenChar(int x, int y, std::uint16_t code) {
  const std::string bytes = CharCodeBytes(code);
  if (bytes.empty()) return;
  const FontCacheEntry& entry = cache_[static_cast<std::size_t>(currentEntry_)];
  // A turned character is written with the upright copy of its font.
  const FontSpec previous = dc_.GetFont();
  dc_.SelectFont(entry.hasCompanion ? entry.companion : entry.font);
  dc_.TextOutUnseen(x, y, bytes);
  dc_.SelectFont(previous);
}

// Keeps the mask where the brush is white or, when inverted, where it is black. The two results
// share no pixel and together make up the glyph, so the fill pass and the normal pass colour
// opposite parts.
void DrawContext::AndMaskWithBrush(Bitmap& mask, bool inverted) {
  if (fillBrush_.kind == BrushKind::kNone) return;
  if (fillBrush_.kind == BrushKind::kHatch) {
    // Hatch lines in black on the memory context's white background.
    auto memory = dc_.CreateMemoryContext(mask);
    memory->SetBkColor(kWhite);
    memory->SelectBrush(platform::BrushSpec{platform::BS_HATCHED, 0, fillBrush_.hatch});
    // DPa is mask AND brush, which cuts the hatch lines out of the glyph; DPna is mask AND NOT
    // brush, which leaves only the lines.
    memory->PatBlt(Rect{0, 0, mask.width, mask.height}, inverted ? platform::ROP_DPna : platform::ROP_DPa);
    return;
  }
  // A monochrome pattern brush: 1 bits take the background (white), 0 bits
  // the text colour (black).
  const auto& pattern = fillBrush_.kind == BrushKind::kPatternA ? kPatternBitsA : kPatternBitsB;
  // The pattern is counted from the mask's own corner, so it starts afresh with each character.
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      const std::uint32_t brush = IsFillPatternBit(pattern, x, y) ? kWhite : 0;
      std::uint32_t& pixel = mask.At(x, y);
      pixel = inverted ? (pixel & ~brush & kWhite) : (pixel & brush);
    }
  }
}

// Column 0 of filled matches column maskPart.left of the mask, and filled must fit into the mask
// from there. It is changed on the way: pixels outside the glyph become white, and AND with white
// leaves the surface as it is.
void DrawContext::CombineFilledGlyph(const Rect& target, const Bitmap& mask, const Rect& maskPart, Bitmap& filled) {
  // The glyph's pixels are first made white (a white brush where the mask is
  // set), then the fill goes in with white around it (AND). Neither step
  // needs to read the surface: each pixel either takes a value of its own or
  // stays as it is, so a window, a preview, a printer and an image all show
  // the fill's own colours, white included, and the surface elsewhere.
  const platform::BrushSpec previous = dc_.SelectBrush(platform::BrushSpec{platform::BS_SOLID, kWhite, 0});
  // DSPDxax takes the brush where the mask is white and keeps the surface where it is black.
  dc_.StretchBlt(target, mask, maskPart, platform::ROP_DSPDxax);
  dc_.SelectBrush(previous);
  const Rect whole{0, 0, filled.width, filled.height};
  for (int row = 0; row < filled.height; ++row)
    for (int col = 0; col < filled.width; ++col)
      if (!IsSet(mask.At(maskPart.left + col, row))) filled.At(col, row) = kWhite;
  dc_.StretchBlt(target, filled, whole, platform::SRCAND);
}

void DrawContext::PaintMask(const Bitmap& mask, int sourceX, int width, int height, int& destX, int destY,
                            ColorRef colour) {
  // The brush is not put back here; DrawGlyph calls this between SaveDC and RestoreDC.
  dc_.SelectBrush(platform::BrushSpec{platform::BS_SOLID, colour, 0});
  const Rect source{sourceX, 0, sourceX + width, height};
  dc_.StretchBlt(Rect{destX, destY, destX + width, destY + height}, mask, source, platform::ROP_DSPDxax);
  if (bold_) {
    // destX is the caller's variable. Bold leaves it one pixel further right, and a shadow painted
    // afterwards is placed from there.
    ++destX;
    dc_.StretchBlt(Rect{destX, destY, destX + width, destY + height}, mask, source, platform::ROP_DSPDxax);
  }
}

// Takes the first of three ways that fits: plain text, placed text when printing, or a mask in
// device pixels with fill and shadow. DrawChar must have selected the font and prepared the
// transform. During the fill pass it paints the inside of a hollow character.
int DrawContext::DrawGlyph(int x, int y, std::uint16_t code) {
  const FontCacheEntry& entry = cache_[static_cast<std::size_t>(currentEntry_)];
  const bool plain = !forceBitmap_ && code != kClosingDoubleQuote && !IsSqueezable(code) && !entry.hasCompanion &&
                     shadowDirection_ == 0 && fillType_ == kFillNone && transform_.verticalShear == 0 &&
                     transform_.slant == 0 && !NeedsVerticalClip(code);
  const std::string bytes = CharCodeBytes(code);
  if (bytes.empty()) return 0;

  if (plain) {
    wroteText_ = true;
    ColorRef saved = dc_.GetTextColor();
    // The inside takes a single strike even when bold, which DrawHollowChar shows with a wider
    // pen.
    if (fillPass_) {
      if (hollowFillColour_ != platform::kAutoColor) dc_.SetTextColor(hollowFillColour_);
      dc_.TextOut(x, y, bytes);
      dc_.SetTextColor(saved);
      return 1;
    }
    dc_.TextOut(x, y, bytes);
    if (bold_) {
      // The second strike lies one device pixel to the right under any mapping, so the step is
      // taken in device units and converted back. Only x of the result is used.
      Point device = HeldDevicePoint(dc_.LPtoDP(Point{x, y}));
      ++device.x;
      const Point moved = dc_.DPtoLP(device);
      // The copy that thickens the character is no second character of
      // the text.
      dc_.SetCharactersAsShapes(true);
      dc_.TextOut(moved.x, y, bytes);
      dc_.SetCharactersAsShapes(false);
    }
    return 1;
  }

  // On paper a character stays a character: one that is only placed (the
  // closing quote moved inside its cell, a character narrowed into half a
  // cell) is written as text where its mask would stand, so that it can be
  // found, copied and read back; the masks serve the screen and the effects.
  if (dc_.IsPrinting() && !forceBitmap_ && !entry.hasCompanion && shadowDirection_ == 0 && fillType_ == kFillNone &&
      transform_.verticalShear == 0 && transform_.slant == 0 && !NeedsVerticalClip(code)) {
    GlyphMetrics metrics;
    if (GetGlyphMetrics(code, metrics)) {
      // Text output applies the natural bearing itself, so only the change against it is added to
      // the position: a quote moved from 13 to 2 is written 11 pixels further left.
      const int natural = metrics.glyphOrigin.x;
      AdjustClosingQuote(code, metrics);
      PlaceInHalfCell(code, metrics);
      const Point device = HeldDevicePoint(dc_.LPtoDP(Point{x, y}));
      const Point at = dc_.DPtoLP(Point{device.x + metrics.glyphOrigin.x - natural, device.y});
      const double scale = FixedToDouble(transform_.horizontalScale);
      ColorRef saved = dc_.GetTextColor();
      if (fillPass_ && hollowFillColour_ != platform::kAutoColor) dc_.SetTextColor(hollowFillColour_);
      dc_.TextOutScaled(at.x, y, bytes, scale);
      wroteText_ = true;
      if (bold_ && !fillPass_) {
        dc_.SetCharactersAsShapes(true);
        dc_.TextOutScaled(dc_.DPtoLP(Point{device.x + metrics.glyphOrigin.x - natural + 1, device.y}).x, y, bytes,
                          scale);
        dc_.SetCharactersAsShapes(false);
      }
      dc_.SetTextColor(saved);
      return 1;
    }
  }

  // 1. Masks copy with 1 bits white and 0 bits black.
  const ColorRef textColour = dc_.GetTextColor();
  // The steps below change colours, brush and mapping, so both the failing and the normal way out
  // must restore this state.
  dc_.SaveDC();
  dc_.SetBkColor(kWhite);
  dc_.SetTextColor(0);
  // For use only until the mask takes over the scratch buffer, which this does not hand back.
  auto fail = [&] {
    dc_.RestoreDC(-1);
    if (!fillPass_) TrimScratch();
    return 0;
  };

  // 2. The glyph as a monochrome bitmap; one too large to hold fails. The
  // glyph metrics (step 3) are read first, so that the size is known before
  // any bitmap is made.
  GlyphMetrics metrics;
  // Multiplied in 64 bits, as two large sides could overflow an int.
  if (!GetGlyphMetrics(code, metrics) ||
      static_cast<std::int64_t>(metrics.blackBoxX) * metrics.blackBoxY > kMaxGlyphPixels)
    return fail();
  GlyphMetrics bitmapMetrics;
  Bitmap glyph;
  if (!dc_.GetGlyphMask(bytes, Matrix(), bitmapMetrics, glyph) || glyph.IsEmpty() ||
      static_cast<std::int64_t>(glyph.width) * glyph.height > kMaxGlyphPixels)
    return fail();

  // 3. The part of the bitmap to copy.
  int sourceX = 0;
  int copyWidth = metrics.blackBoxX;
  if (metrics.blackBoxX != bitmapMetrics.blackBoxX || metrics.blackBoxY != bitmapMetrics.blackBoxY ||
      metrics.glyphOrigin.x != bitmapMetrics.glyphOrigin.x) {
    // Never outside the bitmap, whichever way the two disagree.
    sourceX = std::clamp(metrics.glyphOrigin.x - bitmapMetrics.glyphOrigin.x, 0, glyph.width);
    copyWidth = std::min(copyWidth, glyph.width - sourceX);
  }
  copyWidth = std::max(copyWidth, 0);
  const int height = glyph.height;

  // 4. Placement.
  AdjustClosingQuote(code, metrics);
  // The metrics already hold the turned position, so the returned move is not needed here;
  // DrawHollowChar, which places raw contours, does need it.
  const Point rotated = RotatedGlyphOffset(code, metrics);
  (void)rotated;
  PlaceInHalfCell(code, metrics);

  // 5. The mask: the black box rounded up to 32 pixels.
  const int maskWidth = (glyph.width + 31) / 32 * 32;
  const std::size_t maskPixels = static_cast<std::size_t>(maskWidth) * static_cast<std::size_t>(height);
  if (!ReserveScratch(maskPixels / 8)) return fail();
  Bitmap mask;
  mask.width = maskWidth;
  mask.height = height;
  // Borrows the scratch memory, so that the assign below fits the reserved capacity. The swap near
  // the end hands it back for the next character.
  mask.pixels.swap(scratch_);
  mask.pixels.assign(maskPixels, 0);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < glyph.width; ++col) mask.At(col, row) = glyph.At(col, row) & kWhite;
  Bitmap shadowMask;
  // Copied before the fill, which may cut a pattern into the mask; the shadow needs the full
  // shape.
  if (shadowDirection_ >= 1 && shadowDirection_ <= 4) shadowMask = mask;

  // 6. Destination in device pixels.
  Point dest = HeldDevicePoint(dc_.LPtoDP(Point{x, y}));
  int destX = dest.x + metrics.glyphOrigin.x;
  // The baseline lies Ascent() below the top of the cell, and the glyph's top lies glyphOrigin.y
  // above the baseline.
  const int destY = dest.y + Ascent() - metrics.glyphOrigin.y;
  // Has to follow the LPtoDP call above, which needs the caller's mapping. From here to RestoreDC,
  // coordinates are device pixels.
  SwitchToDeviceUnits(dc_);
  const Rect target{destX, destY, destX + copyWidth, destY + height};
  const Rect maskPart{sourceX, 0, sourceX + copyWidth, height};

  // 7. The fill.
  if (fillType_ == kFillGradient) {
    Bitmap gradient;
    if (gradientSource_ && copyWidth > 0) {
      if (gradientRunWidth_ > 0) {
        // A glyph 20 wide at offset 50 in a run of 200 asks for columns 50 to 70 of the run's
        // gradient.
        Rect clip{gradientOffset_, 0, gradientOffset_ + copyWidth, height};
        gradient = gradientSource_->Make(gradientKind_, gradientRunWidth_, height, gradientColours_, &clip);
      } else {
        gradient = gradientSource_->Make(gradientKind_, copyWidth, height, gradientColours_, nullptr);
      }
    }
    if (!gradient.IsEmpty()) {
      // The gradient where the glyph is, black elsewhere.
      Bitmap inked(copyWidth, height, 0);
      for (int row = 0; row < height; ++row)
        for (int col = 0; col < copyWidth; ++col)
          if (row < gradient.height && col < gradient.width && IsSet(mask.At(sourceX + col, row)))
            inked.At(col, row) = gradient.At(col, row);
      CombineFilledGlyph(target, mask, maskPart, inked);
    } else if (!fillPass_) {
      // Without a gradient the character falls back to the text colour instead of vanishing.
      PaintMask(mask, sourceX, copyWidth, height, destX, destY, textColour);
    }
  } else if (fillType_ == kFillPicture) {
    // A missing picture counts as size 0 and takes the same fallback to the text colour.
    const Size natural = imagePicture_ ? imagePicture_->NaturalSize() : Size{};
    if (natural.cx > 0 && natural.cy > 0 && copyWidth > 0) {
      Bitmap picture(copyWidth, height, 0);
      for (int row = 0; row < height; ++row)
        for (int col = 0; col < copyWidth; ++col)
          picture.At(col, row) = IsSet(mask.At(sourceX + col, row)) ? 0 : kWhite;
      {
        auto memory = dc_.CreateMemoryContext(picture);
        // SRCERASE is source AND NOT destination: the picture shows on the black glyph, and the
        // white surroundings turn black, which CombineFilledGlyph then makes white.
        imagePicture_->Render(*memory, copyWidth, height, imagePlacement_, platform::SRCERASE);
      }
      CombineFilledGlyph(target, mask, maskPart, picture);
    } else if (!fillPass_) {
      PaintMask(mask, sourceX, copyWidth, height, destX, destY, textColour);
    }
  } else if (fillPass_) {
    // The inside takes the part of the pattern that the normal pass leaves out.
    if (fillType_ != kFillNone) AndMaskWithBrush(mask, true);
    // With neither a colour nor a fill nothing is painted here, and the pass serves only the
    // shadow.
    if (hollowFillColour_ != platform::kAutoColor) {
      PaintMask(mask, sourceX, copyWidth, height, destX, destY, hollowFillColour_);
    } else if (fillType_ != kFillNone) {
      PaintMask(mask, sourceX, copyWidth, height, destX, destY, textColour);
    }
  } else {
    // On cells under 60 pixels the vertical, horizontal and cross hatches are left out, and the
    // character is painted solid.
    const bool thinHatch =
        (fillType_ == kFillHatchVertical || fillType_ == kFillHatchHorizontal || fillType_ == kFillHatchCross) &&
        CellHeight() < 60;
    if (fillType_ != kFillNone && !thinHatch) AndMaskWithBrush(mask, false);
    PaintMask(mask, sourceX, copyWidth, height, destX, destY, textColour);
  }

  // 8. The shadow: the glyph moved by (-dx, -dy), only where the glyph is not.
  if (!shadowMask.IsEmpty()) {
    // An offset beyond any surface is held there, so that the steps and the
    // shadow's destination stay within range.
    const int offset = std::clamp(shadowOffset_, -kFarDevice, kFarDevice);
    // The vertical step is held to 4 at most, while the horizontal one takes the full offset.
    int step = std::min(offset, 4);
    // The division is a whole-number one: a resolution of 600 gives 3, so a step of 4 becomes 12.
    if (OutputTarget == kOutputPrinter)
      step = static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(step) * (PrinterResolution / 180),
                                                       -kFarDevice, kFarDevice));
    // With a positive offset, directions 1 and 2 put the shadow on the left and 3 and 4 on the
    // right; 1 and 3 put it above, 2 and 4 below.
    const int dx = (shadowDirection_ <= 2) ? offset : -offset;
    const int dy = (shadowDirection_ == 1 || shadowDirection_ == 3) ? step : -step;
    // The second mask against itself shifted by (dx, dy): a pixel stays only
    // where the glyph does not cover it from (dx, dy) back.
    const Bitmap glyphOnly = shadowMask;
    for (int row = 0; row < height; ++row) {
      const int fromRow = row - dy;
      if (fromRow < 0 || fromRow >= height) continue;
      for (int col = 0; col < maskWidth; ++col) {
        // With dx 3 and dy 2, shadow pixel (10, 8) lands on the glyph's (7, 6) and is removed when
        // that one is set.
        const int fromCol = col - dx;
        if (fromCol < 0 || fromCol >= maskWidth) continue;
        if (IsSet(glyphOnly.At(fromCol, fromRow))) shadowMask.At(col, row) = 0;
      }
    }
    // A variable of its own, because PaintMask moves it for bold.
    int shadowX = destX - dx;
    PaintMask(shadowMask, sourceX, copyWidth, height, shadowX, destY - dy, shadowColour_);
  }

  // 9.
  scratch_.swap(mask.pixels);
  dc_.RestoreDC(-1);
  // In the fill pass the buffer is kept, as DrawHollowChar trims it once the outline is done.
  if (!fillPass_) TrimScratch();
  return 1;
}

// Paints the inside and the shadow first, then the outline over them. A result of 0 does not mean
// an untouched surface, since the inside may already have been painted.
int DrawContext::DrawHollowChar(int x, int y, std::uint16_t code) {
  if (fillType_ != kFillNone || hollowFillColour_ != platform::kAutoColor || shadowDirection_ != 0) {
    fillPass_ = true;
    const int filled = DrawGlyph(x, y, code);
    fillPass_ = false;
    if (!filled) return 0;
  }
  const std::string bytes = CharCodeBytes(code);
  std::vector<platform::GlyphContour> contours;
  if (bytes.empty() || !dc_.GetGlyphContours(bytes, Matrix(), contours)) return 0;
  GlyphMetrics metrics;
  if (!GetGlyphMetrics(code, metrics)) return 0;
  // Saved before the adjustments below change cellIncX, as the pen width depends on the natural
  // advance.
  const int advance = metrics.cellIncX;
  // The contours come without placement, so the moves are summed up. The quote and half-cell calls
  // return a move to the left, hence the minus signs; the rotation returns one to the right.
  int dx = -AdjustClosingQuote(code, metrics);
  const Point rotated = RotatedGlyphOffset(code, metrics);
  dx += rotated.x;
  dx -= PlaceInHalfCell(code, metrics);
  const int dy = rotated.y;

  int penWidth = advance >= 120 ? 2 : 1;
  if (bold_) ++penWidth;
  const Point origin = HeldDevicePoint(dc_.LPtoDP(Point{x, y}));
  dc_.SaveDC();
  SwitchToDeviceUnits(dc_);
  dc_.SelectPen(platform::PenSpec{platform::PS_SOLID, penWidth, dc_.GetTextColor()});
  // Contour y values are added to the baseline, so they are taken as growing downwards.
  auto place = [&](Point p) { return Point{origin.x + p.x + dx, origin.y + Ascent() + dy + p.y}; };
  std::vector<Point> points;
  for (const platform::GlyphContour& contour : contours) {
    const Point start = place(contour.start);
    Point current = start;
    dc_.MoveTo(start.x, start.y);
    for (const platform::GlyphCurve& curve : contour.curves) {
      if (curve.points.empty()) continue;
      points.assign(1, current);
      for (const Point& p : curve.points) points.push_back(place(p));
      if (curve.kind == platform::GlyphCurve::kQuadraticSpline) {
        // points[0] is the current position, which is passed separately, so the span starts at 1.
        points = QuadraticSplineToBeziers(current, std::span<const Point>(points).subspan(1));
        dc_.PolyBezier(points);
      } else if (curve.kind == platform::GlyphCurve::kCubic) {
        // PolyBezier needs a start plus whole groups of three: of 5 curve points the first 3 are
        // kept and the last 2 dropped.
        points.resize(1 + (points.size() - 1) / 3 * 3);
        if (points.size() > 1) dc_.PolyBezier(points);
      } else {
        dc_.Polyline(points);
      }
      // The next curve starts at the last point kept, so the contour has no gap.
      current = points.back();
    }
    // A contour that does not end at its start is closed with a straight line.
    if (!(current == start)) {
      const Point closing[] = {current, start};
      dc_.Polyline(closing);
    }
  }
  dc_.RestoreDC(-1);
  // Does the trimming that the fill pass left out.
  TrimScratch();
  return 1;
}

}  // namespace textcore
