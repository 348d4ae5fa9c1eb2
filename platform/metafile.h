// Metafiles: drawing recorded as a list of records and played back later
// into any device context. The page objects record their outlines this way
// for the drag feedback, and tests record what a drawing routine does.
//
// RecordingDeviceContext is the recorder: a device context without a
// surface that keeps every drawing call as a MetaRecord with the pen, brush,
// colours and modes in force, in logical units. Measuring answers from a
// fixed model: a single-byte character is half the font's height wide, a
// double-byte character the full height (10 units when the font has no
// height).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/device_context.h"
#include "platform/region.h"

namespace platform {

enum class MetaOp {
  kMoveTo,
  kLineTo,  // points: from, to
  kPolyline,
  kPolygon,
  kRectangle,
  kEllipse,
  kRoundRect,  // rect, a = ellipse width, b = ellipse height
  kArc,        // rect, points: start, end
  kPie,
  kChord,
  kPolyBezier,
  kPolyBezierTo,  // points: the current position, then the curve points
  kBeginPath,
  kEndPath,
  kCloseFigure,
  kStrokePath,
  kFillPath,
  kStrokeAndFillPath,
  kFillSolidRect,  // rect, a = colour
  kFillRect,       // rect, brush = the brush given
  kPatBlt,         // rect, rop
  kFillRegion,     // region, brush = the brush given
  kTextOut,        // points: position; text
  kStretchBlt,     // rect = destination, sourceRect, rop, a x b = bitmap size
  kRenderPicture,  // rect = destination
  kIntersectClipRect,
  kIntersectClipPolygon,  // points in device pixels
  kIntersectClipRegion,   // region
  kResetClip,
};

struct MetaRecord {
  MetaOp op = MetaOp::kMoveTo;
  std::vector<Point> points;
  Rect rect;
  Rect sourceRect;
  int a = 0;
  int b = 0;
  std::uint32_t rop = 0;
  std::string text;
  // A text drawn as shapes (the copy that thickens a bold character): no
  // character of the text, as a PDF file has it.
  bool asShapes = false;
  // A text there but not seen: the characters of what was drawn as
  // something else (outlines, masks, rules), as a PDF file's text has them.
  bool unseen = false;
  Region region;
  // The context's state when the record was made.
  PenSpec pen;
  BrushSpec brush;
  ColorRef textColor = 0;
  ColorRef bkColor = 0;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
};

struct Metafile {
  std::vector<MetaRecord> records;
};
using MetafileHandle = std::shared_ptr<const Metafile>;

class RecordingDeviceContext : public DeviceContext {
 public:
  // A context of the given resolution and surface size in pixels.
  explicit RecordingDeviceContext(int dpi = 96, int width = 4000, int height = 4000);

  std::vector<MetaRecord> records;
  // The records made so far as a metafile (the recorder keeps them).
  MetafileHandle Snapshot() const { return std::make_shared<Metafile>(Metafile{records}); }
  // The ops of the records, in order (for tests).
  std::vector<MetaOp> Ops() const;

  void IntersectClipRect(const Rect& logical) override;
  void IntersectClipPolygon(std::span<const Point> devicePoints) override;
  void IntersectClipRegion(const Region& deviceRegion) override;
  void ResetClip() override;
  Rect GetClipBox() const override;

  Point MoveTo(int x, int y) override;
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
  void TextOutUnseen(int x, int y, std::string_view gbk) override;
  void SetCharactersAsShapes(bool shapes) override { asShapes_ = shapes; }
  Size GetTextExtent(std::string_view gbk) override;
  TextMetrics GetTextMetrics() override;
  bool GetGlyphMetrics(std::string_view gbkChar, const GlyphMatrix& matrix, GlyphMetrics& metrics) override;
  bool GetGlyphMask(std::string_view gbkChar, const GlyphMatrix& matrix, GlyphMetrics& metrics, Bitmap& mask) override;
  bool GetGlyphOutline(std::string_view gbkChar, const GlyphMatrix& matrix,
                       std::vector<std::vector<Point>>& contours) override;
  bool StretchBlt(const Rect& destination, const Bitmap& source, const Rect& sourcePart, std::uint32_t rop) override;
  Bitmap GetPixels(const Rect& deviceRect) const override;
  bool RenderPicture(const Picture& picture, const Rect& destination, int srcX, int srcY, int srcWidth,
                     int srcHeight) override;
  std::unique_ptr<DeviceContext> CreateMemoryContext(Bitmap& target) const override;
  std::unique_ptr<DeviceContext> CreateMonoContext(MonoBitmap& target) const override;
  DeviceCaps GetDeviceCaps() const override { return caps_; }

  // Whether a path bracket is open.
  bool PathOpen() const { return pathOpen_; }

 protected:
  void SaveExtra() override;
  void RestoreExtra(std::size_t depth) override;

 private:
  MetaRecord& Add(MetaOp op);
  DeviceCaps caps_;
  bool pathOpen_ = false;
  bool asShapes_ = false;
  // The clip area's bounding box in device pixels, none when not clipped.
  std::vector<Rect> clipStack_;
  bool clipped_ = false;
  Rect clip_;
};

// Plays the records into a context with the context's own pen, brush,
// colours and raster mode (an outline is drawn however the caller set the
// context up, e.g. inverting); the state kept in the records is not applied.
void PlayMetafile(DeviceContext& dc, const Metafile& metafile);
// Plays one record.
void PlayRecord(DeviceContext& dc, const MetaRecord& record);

}  // namespace platform
