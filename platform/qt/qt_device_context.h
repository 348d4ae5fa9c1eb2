// The device context over Qt's QPainter: draws on a window (a painter on a
// widget), on an image (QImage, also the off-screen bitmaps) and on a printer
// or PDF (a painter on QPrinter / QPdfWriter). All drawing is done in device
// pixels with the painter's own transform left alone (but for the turn of
// the whole surface that SetWorldTransform sets); the mapping of
// DeviceContext turns logical units into those pixels.
#pragma once

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/device_context.h"
#include "platform/picture.h"

class QFontMetrics;
class QPaintDevice;

namespace platform {

class QtDeviceContext : public DeviceContext {
 public:
  // The painter must be active and outlive the context. The context starts
  // in MM_TEXT with the painter's device resolution.
  QtDeviceContext(QPainter& painter, const DeviceCaps& caps);
  ~QtDeviceContext() override;

  // The capabilities of a paint device: resolution and size from the device;
  // isPrinter as given (true for printers and PDF writers).
  static DeviceCaps CapsOf(const QPaintDevice& device, bool isPrinter);

  void IntersectClipRect(const Rect& logical) override;
  void IntersectClipPolygon(std::span<const Point> devicePoints) override;
  void IntersectClipRegion(const Region& deviceRegion) override;
  void ResetClip() override;
  Rect GetClipBox() const override;

  void LineTo(int x, int y) override;
  void Polyline(std::span<const Point> points) override;
  void Polygon(std::span<const Point> points) override;
  void Rectangle(const Rect& r) override;
  void Ellipse(const Rect& r) override;
  void RoundRect(const Rect& r, int ellipseWidth, int ellipseHeight) override;
  void Arc(const Rect& r, Point start, Point end) override;
  void Pie(const Rect& r, Point start, Point end) override;
  void Chord(const Rect& r, Point start, Point end) override;
  void PolyBezier(std::span<const Point> points) override;
  void PolyBezierTo(std::span<const Point> points) override;
  void BeginPath() override;
  void EndPath() override;
  void CloseFigure() override;
  void StrokePath() override;
  void FillPath() override;
  void StrokeAndFillPath() override;
  void FillSolidRect(const Rect& r, ColorRef color) override;
  void FillRect(const Rect& r, const BrushSpec& brush) override;
  void PatBlt(const Rect& r, std::uint32_t rop) override;
  void FillRegion(const Region& deviceRegion, const BrushSpec& brush) override;
  void TextOut(int x, int y, std::string_view gbk) override;
  Size GetTextExtent(std::string_view gbk) override;
  TextMetrics GetTextMetrics() override;
  bool GetGlyphMetrics(std::string_view gbkChar, const GlyphMatrix& matrix, GlyphMetrics& metrics) override;
  bool GetGlyphMask(std::string_view gbkChar, const GlyphMatrix& matrix, GlyphMetrics& metrics, Bitmap& mask) override;
  bool GetGlyphOutline(std::string_view gbkChar, const GlyphMatrix& matrix,
                       std::vector<std::vector<Point>>& contours) override;
  bool GetGlyphContours(std::string_view gbkChar, const GlyphMatrix& matrix,
                        std::vector<GlyphContour>& contours) override;
  bool StretchBlt(const Rect& destination, const Bitmap& source, const Rect& sourcePart, std::uint32_t rop) override;
  Bitmap GetPixels(const Rect& deviceRect) const override;
  bool RenderPicture(const Picture& picture, const Rect& destination, int srcX, int srcY, int srcWidth,
                     int srcHeight) override;
  std::unique_ptr<DeviceContext> CreateMemoryContext(Bitmap& target) const override;
  std::unique_ptr<DeviceContext> CreateMonoContext(MonoBitmap& target) const override;
  bool DrawMonoBitmap(int x, int y, const MonoBitmap& image, int sourceX, int width) override;
  bool SetWorldTransform(const WorldTransform& m) override;
  DeviceCaps GetDeviceCaps() const override { return caps_; }

  QPainter& painter() { return *Painter(); }
  // The font the context draws with, in device pixels.
  QFont CurrentQFont();

  // Runs of characters at given advances go out as one run of glyphs of
  // the selected font (characters the font lacks one by one, from a
  // fallback font).
  void TextOutScaled(int x, int y, std::string_view gbk, double scaleX) override;
  void TextOutUnseen(int x, int y, std::string_view gbk) override;
  void TextOutUnseenWithAdvances(int x, int y, std::string_view gbk, std::span<const int> advances) override;
  void TextOutWithAdvances(int x, int y, std::string_view gbk, std::span<const int> advances) override;
  bool TextRunWithEffects(int x, int y, std::string_view gbk, std::span<const int> advances,
                          const TextRunEffects& effects) override;

  // What the program knows of a font it has made for a context, kept with
  // the font's description so that selecting it again costs no font
  // matching or measuring.
  struct FontData;

 protected:
  void StateChanged() override { fontValid_ = false; }
  // Where a text `advance` device pixels wide starts (x) and where its
  // baseline falls (y), from the reference point, under the text alignment.
  // The current font's ascent and descent: a Chinese face's add up to its
  // size, as the faces documents name do (the families standing in for them
  // may have a taller line).
  QPoint AlignedTextOrigin(unsigned align, int advance);
  int CurrentAscent();
  int CurrentDescent();
  // For a surface that places the glyphs of a run itself: the selected
  // font, its glyphs at its size (made on first use), the clip (device
  // pixels; none when unset) and whether the surface is turned.
  const QFont& CurrentFont();
  const QRawFont& CurrentRawFont();
  const std::optional<QRegion>& CurrentClip() const { return clip_; }
  // A surface that draws under CurrentClip() past the painter says so: the
  // painter's clip may then stand behind the surface's, and the painter
  // hands its own over in full before it next draws.
  void ClipHandedPastPainter() { clipPastPainter_ = clipPastPainter_ || clipPending_; }
  bool SurfaceTurned() const { return !world_.isIdentity(); }
  // Draws a run of glyphs with the painter's pen. `characters` holds the
  // character each glyph shows, one a glyph in order, for a surface that
  // keeps text; empty for copies of glyphs already drawn (the second stroke
  // of synthetic bold, a shadow), which are no text of their own.
  virtual void DrawGlyphRun(QPointF offset, const QGlyphRun& run, const QString& characters);
  void SaveExtra() override;
  void RestoreExtra(std::size_t depth) override;
  // Set while a run of unseen characters is written: its glyphs are drawn
  // without ink.
  bool Unseen() const { return unseen_; }
  // The colour the characters are drawn in: the text colour, or none.
  QColor TextInk() const;

 private:
  QImage* RasterImage() const;
  // The glyph's path under the matrix, y downward, origin on the baseline;
  // false when the font cannot show the character.
  bool GlyphPath(std::string_view gbkChar, const GlyphMatrix& matrix, QPainterPath& path, QPointF& advance);
  static bool MeasureGlyphPath(const QPainterPath& path, QPointF advance, GlyphMetrics& metrics);
  // The clip changed: the painter takes it before it next draws. Lines
  // clipped one by one (a page's text) mostly draw past the painter, which
  // then need not make each line's clip.
  void ApplyClip();
  // The painter, with the clip it is to draw under.
  QPainter* Painter() const;
  // The device pixels that drawing can reach: the paint device's area and
  // the clip area.
  QRect VisibleArea() const;
  // Sets the pen, brush and raster operation for a shape; ShapeDone puts the
  // composition back.
  void PrepareShape(bool withBrush);
  void ShapeDone();
  // Start and span angles (degrees) of an arc from its radial points.
  void ArcAngles(const QRect& device, Point start, Point end, double& from, double& span) const;
  QPointF DevicePoint(Point p) const;
  QPen MakePen() const;
  QBrush MakeBrush(const BrushSpec& brush) const;
  void BlendResult(const QRect& device, const std::vector<std::uint32_t>& source, std::uint32_t rop,
                   const BrushSpec& brush);

  // The data of the selected font (made or found again on first use after
  // a change). Most calls find it at hand, and most of the rest on the
  // selected font's place (a line's runs switch between two fonts, each
  // kept in a place of its own): those tests stay in the caller, without
  // the frame of the search.
  FontData& CurrentFontData() {
    if (fontValid_ && font_) return *font_;
    const FontPlace& place = *state_.fontPlace;
    if (place.deviceFont && place.deviceFontSerial == ExtentsSerial()) {
      font_ = static_cast<FontData*>(place.deviceFont.get());
      fontValid_ = true;
      return *font_;
    }
    return FontDataForPlace();
  }
  // Finds the selected font's data (again among the last two, or made)
  // and leaves it on the font's place under the extents in force.
  FontData& FontDataForPlace();
  // The selected font's data when it is one of the last two found (and
  // then the selected one's again), else none.
  FontData* FoundAgain();
  // Finds the selected font's data, or makes it, and keeps it in place of
  // the one of the last two used longer ago.
  FontData& FindFontData();
  // The data of a font under these extents: found again among the fonts
  // made so far, or made.
  std::shared_ptr<FontData> FindFontDataOf(const FontSpec& fontSpec, Size windowExt, Size viewportExt);

  QPainter* painter_;  // reached through Painter()
  DeviceCaps caps_;
  std::optional<QRegion> clip_;
  mutable bool clipPending_ = false;  // the painter has yet to take clip_
  // The surface took clip_ past the painter since the painter last took
  // its clip (see ClipHandedPastPainter).
  mutable bool clipPastPainter_ = false;
  std::vector<std::optional<QRegion>> savedClips_;
  // The turn of the whole surface (SetWorldTransform) and the ones saved.
  QTransform world_;
  // Which setting of the turn world_ is (each SetWorldTransform makes a new
  // serial, a restored level brings its own back): a level restored with
  // the serial it saved needs no comparison of the turns.
  std::uint64_t worldSerial_ = 0;
  std::uint64_t worldSerialsMade_ = 0;
  struct SavedWorld {
    QTransform world;
    std::uint64_t serial = 0;
  };
  std::vector<SavedWorld> savedWorlds_;
  // The last two fonts this context found, with the description and the
  // extents each was found under (its size in pixels follows them): a
  // line's Chinese and Latin runs select their fonts in turn, and each
  // finds its own here again without a search.
  struct FoundFont {
    FontSpec font;
    std::uint64_t identity = 0;  // the identity `font` was selected under
    Size windowExt, viewportExt;
    // The count of the extents' workings out (ExtentsSerial) under which
    // the extents were last seen to be these: while it stands, they are.
    std::uint64_t extentsSerial = 0;
    std::shared_ptr<FontData> data;
  };
  std::array<FoundFont, 2> found_;
  // Whether the extents in force are those the font was found under.
  bool SameExtents(FoundFont& found) const {
    if (found.extentsSerial == ExtentsSerial()) return true;
    if (found.windowExt != GetWindowExt() || found.viewportExt != GetViewportExt()) return false;
    found.extentsSerial = ExtentsSerial();
    return true;
  }
  std::size_t foundLast_ = 0;  // the one found or used last
  // The selected font's data (one of found_), while fontValid_.
  FontData* font_ = nullptr;
  bool fontValid_ = false;
  bool pathOpen_ = false;
  QPainterPath path_;
  bool unseen_ = false;
};

namespace detail {
struct PainterHolder {
  std::unique_ptr<QImage> image;      // when the context wraps a Bitmap
  std::unique_ptr<QPainter> painter;  // ends before the image goes
};
}  // namespace detail

// A context that owns its painter over an image, e.g. a memory context over a
// Bitmap, or a QImage to draw a page into.
class QtImageDeviceContext : private detail::PainterHolder, public QtDeviceContext {
 public:
  // Draws into the image; dpi 0 takes the image's own resolution.
  explicit QtImageDeviceContext(QImage& image, int dpi = 0);
  // Draws straight into the bitmap's pixels (format RGB32); the bitmap must
  // not be resized while the context lives.
  QtImageDeviceContext(Bitmap& bitmap, int dpiX, int dpiY);
  // Draws into a monochrome image: white stays 0, every other colour
  // becomes 1 (black); text is drawn without smoothing.
  QtImageDeviceContext(MonoBitmap& bitmap, int dpiX, int dpiY);
  ~QtImageDeviceContext() override;

 private:
  QtImageDeviceContext(detail::PainterHolder holder, const DeviceCaps& caps);
};

}  // namespace platform
