#include "platform/qt/qt_device_context.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QPaintDevice>
#include <QPolygon>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/qt/qt_font_faces.h"
#include "platform/qt/qt_picture.h"
#include "platform/qt/qt_text.h"
#include "platform/region.h"

namespace platform {

namespace {

QColor ToQColor(ColorRef c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The common part of two rectangles of whole pixels (as QRect's &, for
// rectangles that are none or at least a pixel across), worked out in place.
QRect CommonPart(const QRect& a, const QRect& b) {
  if (a.isNull() || b.isNull()) return QRect();
  const int left = std::max(a.left(), b.left());
  const int right = std::min(a.right(), b.right());
  const int top = std::max(a.top(), b.top());
  const int bottom = std::min(a.bottom(), b.bottom());
  if (left > right || top > bottom) return QRect();
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The region of one rectangle, shared with the one made for the same
// rectangle before when it is still kept: a page's lines are clipped one by
// one to rectangles that come back page after page, and a region made anew
// takes memory of its own each time where a copy only shares it. The
// regions are kept in a table of this thread (a region's sharing count
// is no lock), a rectangle in the place its corners pick, in place of the
// one there before.
QRegion RegionOfRect(const QRect& rect) {
  if (rect.isEmpty()) return QRegion();
  struct Kept {
    QRect rect;  // none (null) until a region is kept
    QRegion region;
  };
  static constexpr int kPlaceBits = 10;
  thread_local std::unique_ptr<std::array<Kept, std::size_t{1} << kPlaceBits>> table;
  if (!table) table = std::make_unique<std::array<Kept, std::size_t{1} << kPlaceBits>>();
  const std::uint32_t mixed = (static_cast<std::uint32_t>(rect.top()) * 0x9E3779B1u) ^
                              (static_cast<std::uint32_t>(rect.bottom()) * 0x85EBCA77u) ^
                              (static_cast<std::uint32_t>(rect.left()) * 0xC2B2AE3Du) ^
                              (static_cast<std::uint32_t>(rect.right()) * 0x27D4EB2Fu);
  Kept& kept = (*table)[mixed >> (32 - kPlaceBits)];
  if (kept.rect != rect) {
    kept.region = QRegion(rect);
    kept.rect = rect;
  }
  return kept.region;
}

QRect ToQRect(const Rect& r) {
  // From the corners, each held within 2^30 pixels of the origin (beyond any
  // surface), so that no width overflows and callers can cut the rectangle
  // to what shows before they measure it.
  static constexpr int kFar = 1 << 30;
  Rect n = r.Normalized();
  if (n.right == n.left || n.bottom == n.top) return QRect();
  auto held = [](int v) { return std::clamp(v, -kFar, kFar); };
  return QRect(QPoint(held(n.left), held(n.top)), QPoint(held(n.right) - 1, held(n.bottom) - 1));
}

// Whether a pattern brush pixel at device (x, y) is a 1 bit (background).
bool PatternBit(const BrushSpec& brush, int x, int y) {
  const std::uint8_t row = brush.pattern[static_cast<std::size_t>(((y % 8) + 8) % 8)];
  return (row >> (7 - ((x % 8) + 8) % 8)) & 1;
}

QRegion ToQRegion(const Region& region) {
  const std::vector<Rect> bands = region.Bands();
  std::vector<QRect> rects;
  rects.reserve(bands.size());
  for (const Rect& r : bands) rects.emplace_back(r.left, r.top, r.Width(), r.Height());
  QRegion result;
  result.setRects(rects.data(), static_cast<int>(rects.size()));
  return result;
}

bool HatchBit(int hatch, int x, int y) {
  auto mod8 = [](int v) { return ((v % 8) + 8) % 8; };
  bool h = mod8(y) == 0;
  bool v = mod8(x) == 0;
  bool f = mod8(x - y) == 0;
  bool b = mod8(x + y) == 0;
  switch (hatch) {
    case HS_HORIZONTAL: return h;
    case HS_VERTICAL: return v;
    case HS_FDIAGONAL: return f;
    case HS_BDIAGONAL: return b;
    case HS_CROSS: return h || v;
    case HS_DIAGCROSS: return f || b;
    default: return false;
  }
}

}  // namespace

QtDeviceContext::QtDeviceContext(QPainter& painter, const DeviceCaps& caps) : painter_(&painter), caps_(caps) {
  InitMapping();
  Painter()->setRenderHint(QPainter::Antialiasing, false);
  Painter()->setRenderHint(QPainter::TextAntialiasing, true);
}

QtDeviceContext::~QtDeviceContext() = default;

DeviceCaps QtDeviceContext::CapsOf(const QPaintDevice& device, bool isPrinter) {
  DeviceCaps caps;
  caps.logPixelsX = std::max(1, device.logicalDpiX());
  caps.logPixelsY = std::max(1, device.logicalDpiY());
  caps.horzRes = device.width();
  caps.vertRes = device.height();
  caps.bitsPixel = std::max(1, device.depth());
  caps.isPrinter = isPrinter;
  return caps;
}

QImage* QtDeviceContext::RasterImage() const {
  QPaintDevice* device = Painter()->device();
  if (device && device->devType() == QInternal::Image) return static_cast<QImage*>(device);
  return nullptr;
}

void QtDeviceContext::ApplyClip() { clipPending_ = true; }

QPainter* QtDeviceContext::Painter() const {
  if (clipPending_) {
    clipPending_ = false;
    if (clip_) {
      painter_->setClipRegion(*clip_);
    } else if (painter_->hasClipping()) {
      painter_->setClipping(false);
    } else if (clipPastPainter_) {
      // The painter holds no clip, but its surface was given one past it
      // (a run of glyphs drawn under a clip the painter never took): a
      // clip of nothing reaches the surface, where turning clipping off
      // would not, as the painter sees nothing to change.
      painter_->setClipRegion(QRegion(), Qt::NoClip);
    }
  }
  clipPastPainter_ = false;
  return painter_;
}

void QtDeviceContext::IntersectClipRect(const Rect& logical) {
  const QRect area = ToQRect(LPtoDP(logical));
  if (clip_ && clip_->rectCount() == 1) {
    // A rectangle within a rectangle (a line within its page's text): the
    // region of the two rectangles' common part, made once.
    clip_ = RegionOfRect(CommonPart(clip_->boundingRect(), area));
  } else if (!clip_) {
    clip_ = RegionOfRect(area);
  } else {
    clip_ = clip_->intersected(QRegion(area));
  }
  ApplyClip();
}

void QtDeviceContext::IntersectClipPolygon(std::span<const Point> devicePoints) {
  QPolygon polygon;
  for (const Point& p : devicePoints) polygon << QPoint(p.x, p.y);
  QRegion area(polygon, Qt::OddEvenFill);
  clip_ = clip_ ? clip_->intersected(area) : area;
  ApplyClip();
}

void QtDeviceContext::IntersectClipRegion(const Region& deviceRegion) {
  QRegion area = ToQRegion(deviceRegion);
  clip_ = clip_ ? clip_->intersected(area) : area;
  ApplyClip();
}

void QtDeviceContext::ResetClip() {
  clip_.reset();
  ApplyClip();
}

Rect QtDeviceContext::GetClipBox() const {
  // The area that can be drawn on: the clip area within the surface.
  const QRect box = VisibleArea();
  if (box.isEmpty()) return Rect{};
  return DPtoLP(Rect{box.left(), box.top(), box.right() + 1, box.bottom() + 1}).Normalized();
}

void QtDeviceContext::SaveExtra() {
  savedClips_.push_back(clip_);
  savedWorlds_.push_back(SavedWorld{world_, worldSerial_});
}

void QtDeviceContext::RestoreExtra(std::size_t depth) {
  // The painter's clip is set again only when the clip or the transform it
  // is set under changed: making a painter's clip costs what the surface
  // holds, and most saved states are restored with the clip they kept.
  bool changed = false;
  if (depth < savedClips_.size()) {
    changed = savedClips_[depth] != clip_;
    clip_ = std::move(savedClips_[depth]);
    savedClips_.resize(depth);
  }
  if (depth < savedWorlds_.size()) {
    const SavedWorld& saved = savedWorlds_[depth];
    if (saved.serial != worldSerial_ && saved.world != world_) {
      world_ = saved.world;
      Painter()->setWorldTransform(world_);
      changed = true;
    }
    worldSerial_ = saved.serial;
    savedWorlds_.resize(depth);
  }
  if (changed) ApplyClip();
}

bool QtDeviceContext::SetWorldTransform(const WorldTransform& m) {
  // The clip area is kept in the pixels it was made in: it turns with the
  // drawing, as it is set again under the new transform.
  world_ = QTransform(m.m11, m.m12, m.m21, m.m22, m.dx, m.dy);
  worldSerial_ = ++worldSerialsMade_;
  Painter()->setWorldTransform(world_);
  ApplyClip();
  return true;
}

QPen QtDeviceContext::MakePen() const {
  const PenSpec& penSpec = state_.pen;
  if (penSpec.style == PS_NULL) return QPen(Qt::NoPen);
  int width = penSpec.width <= 0 ? 1 : std::max(1, LPtoDP(Size{penSpec.width, 0}).cx);
  QPen pen(ToQColor(penSpec.color));
  pen.setWidth(width);
  pen.setCosmetic(true);
  if (penSpec.cap == PEN_CAP_ROUND) {
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
  } else {
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
  }
  switch (penSpec.style) {
    case PS_DASH: pen.setStyle(Qt::DashLine); break;
    case PS_DOT: pen.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: pen.setStyle(Qt::DashDotDotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
  }
  return pen;
}

QBrush QtDeviceContext::MakeBrush(const BrushSpec& brush) const {
  switch (brush.style) {
    case BS_NULL: return QBrush(Qt::NoBrush);
    case BS_HATCHED: {
      Qt::BrushStyle style = Qt::HorPattern;
      switch (brush.hatch) {
        case HS_VERTICAL: style = Qt::VerPattern; break;
        case HS_FDIAGONAL: style = Qt::FDiagPattern; break;
        case HS_BDIAGONAL: style = Qt::BDiagPattern; break;
        case HS_CROSS: style = Qt::CrossPattern; break;
        case HS_DIAGCROSS: style = Qt::DiagCrossPattern; break;
        default: break;
      }
      return QBrush(ToQColor(brush.color), style);
    }
    case BS_PATTERN: {
      QImage tile(8, 8, QImage::Format_RGB32);
      const QRgb fore = ToQColor(state_.textColor).rgb();
      const QRgb back = ToQColor(state_.bkColor).rgb();
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) tile.setPixel(x, y, PatternBit(brush, x, y) ? back : fore);
      return QBrush(tile);
    }
    default: return QBrush(ToQColor(brush.color));
  }
}

QPointF QtDeviceContext::DevicePoint(Point p) const {
  Point d = LPtoDP(p);
  return QPointF(d.x, d.y);
}

void QtDeviceContext::PrepareShape(bool withBrush) {
  Painter()->setPen(MakePen());
  Painter()->setBrush(withBrush ? MakeBrush(state_.brush) : QBrush(Qt::NoBrush));
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  if (RasterImage()) {
    switch (state_.rop2) {
      case R2_XORPEN: mode = QPainter::RasterOp_SourceXorDestination; break;
      case R2_NOTXORPEN: mode = QPainter::RasterOp_NotSourceXorDestination; break;
      case R2_NOT: mode = QPainter::RasterOp_NotDestination; break;
      default: break;
    }
  }
  Painter()->setCompositionMode(mode);
}

void QtDeviceContext::ShapeDone() { Painter()->setCompositionMode(QPainter::CompositionMode_SourceOver); }

void QtDeviceContext::LineTo(int x, int y) {
  const QPointF a = DevicePoint(state_.position);
  const QPointF b = DevicePoint(Point{x, y});
  state_.position = Point{x, y};
  if (pathOpen_) {
    if (path_.elementCount() == 0 || path_.currentPosition() != a) path_.moveTo(a);
    path_.lineTo(b);
    return;
  }
  PrepareShape(false);
  Painter()->drawLine(a, b);
  ShapeDone();
}

void QtDeviceContext::Polyline(std::span<const Point> points) {
  if (points.empty()) return;
  if (pathOpen_) {
    path_.moveTo(DevicePoint(points[0]));
    for (std::size_t i = 1; i < points.size(); ++i) path_.lineTo(DevicePoint(points[i]));
    return;
  }
  QPolygonF polygon;
  for (const Point& p : points) polygon << DevicePoint(p);
  PrepareShape(false);
  Painter()->drawPolyline(polygon);
  ShapeDone();
}

void QtDeviceContext::Polygon(std::span<const Point> points) {
  if (pathOpen_) {
    // Inside a path a polygon is one closed figure.
    if (points.empty()) return;
    path_.moveTo(DevicePoint(points[0]));
    for (std::size_t i = 1; i < points.size(); ++i) path_.lineTo(DevicePoint(points[i]));
    path_.closeSubpath();
    return;
  }
  QPolygonF polygon;
  for (const Point& p : points) polygon << DevicePoint(p);
  if (state_.brush.style == BS_HATCHED && state_.bkMode == OPAQUE) {
    Painter()->setPen(Qt::NoPen);
    Painter()->setBrush(ToQColor(state_.bkColor));
    Painter()->drawPolygon(polygon, Qt::OddEvenFill);
  }
  PrepareShape(true);
  Painter()->drawPolygon(polygon, Qt::OddEvenFill);
  ShapeDone();
}

void QtDeviceContext::Rectangle(const Rect& r) {
  QRect d = ToQRect(LPtoDP(r));
  if (d.isEmpty()) return;
  if (state_.brush.style != BS_NULL) {
    if (state_.rop2 == R2_COPYPEN) {
      FillRect(r, state_.brush);
    } else {
      PrepareShape(true);
      Painter()->setPen(Qt::NoPen);
      Painter()->drawRect(d);
      ShapeDone();
    }
  }
  if (state_.pen.style != PS_NULL) {
    PrepareShape(false);
    Painter()->drawRect(d.adjusted(0, 0, -1, -1));
    ShapeDone();
  }
}

void QtDeviceContext::Ellipse(const Rect& r) {
  QRect d = ToQRect(LPtoDP(r));
  if (d.isEmpty()) return;
  PrepareShape(true);
  Painter()->drawEllipse(d.adjusted(0, 0, -1, -1));
  ShapeDone();
}

void QtDeviceContext::RoundRect(const Rect& r, int ellipseWidth, int ellipseHeight) {
  QRect d = ToQRect(LPtoDP(r));
  if (d.isEmpty()) return;
  Size corner = LPtoDP(Size{std::abs(ellipseWidth), std::abs(ellipseHeight)});
  PrepareShape(true);
  Painter()->drawRoundedRect(QRectF(d.adjusted(0, 0, -1, -1)), corner.cx / 2.0, corner.cy / 2.0);
  ShapeDone();
}

void QtDeviceContext::ArcAngles(const QRect& device, Point start, Point end, double& from, double& span) const {
  const QPointF centre = QRectF(device).center();
  auto angleOf = [&](Point p) {
    QPointF d = DevicePoint(p) - centre;
    return std::atan2(-d.y(), d.x()) * 180.0 / 3.14159265358979323846;
  };
  from = angleOf(start);
  double to = angleOf(end);
  span = to - from;
  while (span <= 0) span += 360;
  while (span > 360) span -= 360;
}

void QtDeviceContext::Arc(const Rect& r, Point start, Point end) {
  QRect d = ToQRect(LPtoDP(r));
  if (d.isEmpty()) return;
  double from = 0, span = 0;
  ArcAngles(d, start, end, from, span);
  PrepareShape(false);
  Painter()->drawArc(d.adjusted(0, 0, -1, -1), static_cast<int>(std::lround(from * 16)),
                     static_cast<int>(std::lround(span * 16)));
  ShapeDone();
}

void QtDeviceContext::Pie(const Rect& r, Point start, Point end) {
  QRect d = ToQRect(LPtoDP(r));
  if (d.isEmpty()) return;
  double from = 0, span = 0;
  ArcAngles(d, start, end, from, span);
  PrepareShape(true);
  Painter()->drawPie(d.adjusted(0, 0, -1, -1), static_cast<int>(std::lround(from * 16)),
                     static_cast<int>(std::lround(span * 16)));
  ShapeDone();
}

void QtDeviceContext::Chord(const Rect& r, Point start, Point end) {
  QRect d = ToQRect(LPtoDP(r));
  if (d.isEmpty()) return;
  double from = 0, span = 0;
  ArcAngles(d, start, end, from, span);
  PrepareShape(true);
  Painter()->drawChord(d.adjusted(0, 0, -1, -1), static_cast<int>(std::lround(from * 16)),
                       static_cast<int>(std::lround(span * 16)));
  ShapeDone();
}

void QtDeviceContext::PolyBezier(std::span<const Point> points) {
  if (points.size() < 4) return;
  QPainterPath curve;
  const bool inPath = pathOpen_;
  QPainterPath& target = inPath ? path_ : curve;
  target.moveTo(DevicePoint(points[0]));
  for (std::size_t i = 1; i + 2 < points.size(); i += 3)
    target.cubicTo(DevicePoint(points[i]), DevicePoint(points[i + 1]), DevicePoint(points[i + 2]));
  if (inPath) return;
  PrepareShape(false);
  Painter()->drawPath(curve);
  ShapeDone();
}

void QtDeviceContext::PolyBezierTo(std::span<const Point> points) {
  if (points.size() < 3) return;
  const QPointF start = DevicePoint(state_.position);
  QPainterPath curve;
  const bool inPath = pathOpen_;
  QPainterPath& target = inPath ? path_ : curve;
  if (!inPath || target.elementCount() == 0 || target.currentPosition() != start) target.moveTo(start);
  std::size_t i = 0;
  for (; i + 2 < points.size(); i += 3)
    target.cubicTo(DevicePoint(points[i]), DevicePoint(points[i + 1]), DevicePoint(points[i + 2]));
  state_.position = points[i - 1];
  if (inPath) return;
  PrepareShape(false);
  Painter()->drawPath(curve);
  ShapeDone();
}

void QtDeviceContext::BeginPath() {
  path_ = QPainterPath();
  path_.setFillRule(Qt::OddEvenFill);
  pathOpen_ = true;
}

void QtDeviceContext::EndPath() { pathOpen_ = false; }

void QtDeviceContext::CloseFigure() {
  if (pathOpen_) path_.closeSubpath();
}

void QtDeviceContext::StrokePath() {
  pathOpen_ = false;
  PrepareShape(false);
  Painter()->drawPath(path_);
  ShapeDone();
  path_ = QPainterPath();
}

void QtDeviceContext::FillPath() {
  pathOpen_ = false;
  PrepareShape(true);
  Painter()->setPen(Qt::NoPen);
  Painter()->drawPath(path_);
  ShapeDone();
  path_ = QPainterPath();
}

void QtDeviceContext::StrokeAndFillPath() {
  pathOpen_ = false;
  PrepareShape(true);
  Painter()->drawPath(path_);
  ShapeDone();
  path_ = QPainterPath();
}

void QtDeviceContext::FillSolidRect(const Rect& r, ColorRef color) {
  QRect d = ToQRect(LPtoDP(r)).intersected(VisibleArea());  // what shows; also keeps sizes in range
  if (d.isEmpty()) return;
  Painter()->fillRect(d, ToQColor(color));
}

void QtDeviceContext::FillRect(const Rect& r, const BrushSpec& brush) {
  QRect d = ToQRect(LPtoDP(r)).intersected(VisibleArea());
  if (d.isEmpty() || brush.style == BS_NULL) return;
  if (brush.style == BS_HATCHED && state_.bkMode == OPAQUE) Painter()->fillRect(d, ToQColor(state_.bkColor));
  Painter()->fillRect(d, MakeBrush(brush));
}

void QtDeviceContext::FillRegion(const Region& deviceRegion, const BrushSpec& brush) {
  if (brush.style == BS_NULL || deviceRegion.IsEmpty()) return;
  const QRegion area = ToQRegion(deviceRegion).intersected(VisibleArea());
  if (area.isEmpty()) return;
  Painter()->save();
  Painter()->setClipRegion(clip_ ? area.intersected(*clip_) : area);
  const QRect box = area.boundingRect();
  if (brush.style == BS_HATCHED && state_.bkMode == OPAQUE) Painter()->fillRect(box, ToQColor(state_.bkColor));
  Painter()->fillRect(box, MakeBrush(brush));
  Painter()->restore();
}

QRect QtDeviceContext::VisibleArea() const {
  // Everything that can show: the paint device's pixels (seen through the
  // painter's own transform, when a caller set one) and the clip area.
  constexpr int kUnlimited = 1 << 30;
  QRect area(QPoint(-kUnlimited, -kUnlimited), QPoint(kUnlimited, kUnlimited));
  // The viewport is the device's area in the painter's device metric (high
  // density screens scale beyond it by themselves); the combined transform
  // is what a caller set (world, window) on top of our device pixels.
  if (const QRect pixels = Painter()->viewport(); pixels.width() > 0 && pixels.height() > 0) {
    const QTransform transform = Painter()->combinedTransform();
    bool invertible = false;
    const QTransform inverse = transform.inverted(&invertible);
    if (transform.isIdentity()) {
      area = pixels;
    } else if (invertible) {
      area = inverse.mapRect(pixels).adjusted(-1, -1, 1, 1);  // whole pixels either side
    }
  }
  if (clip_) area = area.intersected(clip_->boundingRect());
  return area;
}

void QtDeviceContext::BlendResult(const QRect& device, const std::vector<std::uint32_t>& source, std::uint32_t rop,
                                  const BrushSpec& brush) {
  const int w = device.width();
  const int h = device.height();
  QImage result(w, h, QImage::Format_ARGB32);
  const std::uint32_t brushPixel = Bitmap::FromColorRef(brush.color);
  const std::uint32_t bkPixel = Bitmap::FromColorRef(state_.bkColor);
  const std::uint32_t textPixel = Bitmap::FromColorRef(state_.textColor);
  QImage* raster = RasterImage();
  const bool usesDestination = RasterOpUsesDestination(rop);
  QImage destination;
  if (raster && usesDestination) {
    destination = raster->copy(device).convertToFormat(QImage::Format_RGB32);  // outside: filled 0
  }
  for (int y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(result.scanLine(y));
    const auto* dst =
        destination.isNull() ? nullptr : reinterpret_cast<const std::uint32_t*>(destination.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      std::uint32_t pattern = brushPixel;
      if (brush.style == BS_HATCHED)
        pattern = HatchBit(brush.hatch, device.left() + x, device.top() + y) ? brushPixel : bkPixel;
      if (brush.style == BS_PATTERN)
        pattern = PatternBit(brush, device.left() + x, device.top() + y) ? bkPixel : textPixel;
      std::uint32_t s = source.empty() ? 0 : source[static_cast<std::size_t>(y) * w + x];
      if (dst) {
        out[x] = 0xFF000000u | ApplyRasterOp(rop, pattern, s, dst[x]);
      } else if (!usesDestination) {
        out[x] = 0xFF000000u | ApplyRasterOp(rop, pattern, s, 0);
      } else {
        std::uint32_t onBlack = ApplyRasterOp(rop, pattern, s, 0);
        std::uint32_t onWhite = ApplyRasterOp(rop, pattern, s, 0x00FFFFFF);
        out[x] = (onBlack == 0 && onWhite == 0x00FFFFFF) ? 0u : (0xFF000000u | onWhite);
      }
    }
  }
  Painter()->save();
  Painter()->setCompositionMode(QPainter::CompositionMode_SourceOver);
  Painter()->drawImage(device.topLeft(), result);
  Painter()->restore();
}

void QtDeviceContext::PatBlt(const Rect& r, std::uint32_t rop) {
  // Only the part that can show is combined: a rectangle far beyond the
  // surface costs nothing.
  QRect d = ToQRect(LPtoDP(r)).intersected(VisibleArea());
  if (d.isEmpty()) return;
  if (rop == PATCOPY && state_.brush.style == BS_SOLID) {
    Painter()->fillRect(d, ToQColor(state_.brush.color));
    return;
  }
  if (state_.brush.style == BS_NULL && (((rop >> 16) & 0xFF) != 0x55)) return;
  BlendResult(d, {}, rop, state_.brush);
}

bool QtDeviceContext::StretchBlt(const Rect& destination, const Bitmap& source, const Rect& sourcePart,
                                 std::uint32_t rop) {
  QRect d = ToQRect(LPtoDP(destination));
  Rect part = sourcePart.Normalized();
  if (d.isEmpty() || part.IsEmpty() || source.IsEmpty()) return false;
  // Only the destination pixels that can show are made (a picture stretched
  // far beyond the surface costs no more than the surface).
  const QRect shown = d.intersected(VisibleArea());
  if (shown.isEmpty()) return true;
  // Nearest-neighbour scaling of the source part to the destination's pixels.
  const std::int64_t fullWidth = static_cast<std::int64_t>(d.right()) - d.left() + 1;
  const std::int64_t fullHeight = static_cast<std::int64_t>(d.bottom()) - d.top() + 1;
  const std::int64_t partWidth = static_cast<std::int64_t>(part.right) - part.left;
  const std::int64_t partHeight = static_cast<std::int64_t>(part.bottom) - part.top;
  // The source column of each destination column is worked out once for
  // all the rows (-1 outside the source).
  std::vector<int> columns(static_cast<std::size_t>(shown.width()));
  for (int x = 0; x < shown.width(); ++x) {
    const std::int64_t column = static_cast<std::int64_t>(shown.left()) - d.left() + x;
    const std::int64_t sx = part.left + column * partWidth / fullWidth;
    columns[static_cast<std::size_t>(x)] = sx >= 0 && sx < source.width ? static_cast<int>(sx) : -1;
  }
  std::vector<std::uint32_t> scaled(static_cast<std::size_t>(shown.width()) * shown.height(), 0);
  for (int y = 0; y < shown.height(); ++y) {
    const std::int64_t row = static_cast<std::int64_t>(shown.top()) - d.top() + y;
    const std::int64_t sy = part.top + row * partHeight / fullHeight;
    if (sy < 0 || sy >= source.height) continue;
    const std::uint32_t* from = source.pixels.data() + static_cast<std::size_t>(sy) * source.width;
    std::uint32_t* to = scaled.data() + static_cast<std::size_t>(y) * shown.width();
    for (int x = 0; x < shown.width(); ++x) {
      const int c = columns[static_cast<std::size_t>(x)];
      if (c >= 0) to[x] = from[c] & 0x00FFFFFF;
    }
  }
  if (rop == SRCCOPY) {
    QImage image(reinterpret_cast<const uchar*>(scaled.data()), shown.width(), shown.height(), shown.width() * 4,
                 QImage::Format_RGB32);
    Painter()->drawImage(shown.topLeft(), image);
    return true;
  }
  BlendResult(shown, scaled, rop, state_.brush);
  return true;
}

Bitmap QtDeviceContext::GetPixels(const Rect& deviceRect) const {
  QImage* raster = RasterImage();
  QRect d = ToQRect(deviceRect);
  if (!raster || d.isEmpty()) return Bitmap{};
  QImage copy = raster->copy(d).convertToFormat(QImage::Format_RGB32);
  Bitmap out(d.width(), d.height(), 0);
  for (int y = 0; y < d.height(); ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(copy.constScanLine(y));
    for (int x = 0; x < d.width(); ++x) out.At(x, y) = line[x] & 0x00FFFFFF;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Fonts

struct QtDeviceContext::FontData {
  QFont font;
  QFontMetrics metrics;
  // The font's own glyphs, for runs of glyphs; made on the first run.
  QRawFont raw;
  bool rawMade = false;
  // Glyph measures of single characters without a glyph transform.
  std::unordered_map<char32_t, GlyphMetrics> glyphMetrics;
  // Above and below the baseline, device pixels: the font's own, or for a
  // Chinese face its size split where its characters stand centred.
  int ascent = 0;
  int descent = 0;
  // The font's leading, average and widest character (device pixels), read
  // on first use: the line painter asks for them at every change between a
  // Chinese and a Latin font.
  bool widthsRead = false;
  int leading = 0;
  int averageWidth = 0;
  int maxWidth = 0;
  explicit FontData(const QFont& f) : font(f), metrics(f), ascent(metrics.ascent()), descent(metrics.descent()) {}
};

namespace {

// What makes a font: the description's parts that reach the QFont, with
// the height and width in device pixels.
struct FontKey {
  std::string face;
  int pixels = 0;
  int wantedWidth = 0;
  bool cellHeight = false;
  int weight = 0;
  bool italic = false, underline = false, strikeOut = false;
  friend bool operator==(const FontKey&, const FontKey&) = default;
};

struct FontKeyHash {
  std::size_t operator()(const FontKey& k) const {
    std::size_t h = std::hash<std::string>()(k.face);
    for (int v : {k.pixels, k.wantedWidth, k.weight,
                  (k.cellHeight ? 1 : 0) | (k.italic ? 2 : 0) | (k.underline ? 4 : 0) | (k.strikeOut ? 8 : 0)})
      h = h * 1000003u ^ static_cast<std::size_t>(v);
    return h;
  }
};

// The fonts made so far, for the whole program (the window thread's): a
// page of text uses a handful, a long document a few dozen.
class FontCache {
 public:
  static constexpr std::size_t kLimit = 256;
  std::shared_ptr<QtDeviceContext::FontData> Find(const FontKey& key) const {
    auto it = fonts_.find(key);
    return it == fonts_.end() ? nullptr : it->second;
  }
  void Keep(const FontKey& key, std::shared_ptr<QtDeviceContext::FontData> data) {
    if (fonts_.size() >= kLimit) fonts_.clear();  // contexts keep what they use
    fonts_.emplace(key, std::move(data));
  }

 private:
  std::unordered_map<FontKey, std::shared_ptr<QtDeviceContext::FontData>, FontKeyHash> fonts_;
};

FontCache& Fonts() {
  static FontCache cache;
  return cache;
}

// The fonts found last, by the description selected and the mapping and
// resolution it was found under, in front of the cache: a line of Chinese
// and Latin text goes from one font to the other and back at every change
// of script, and each return finds its font here without working out its
// size and name again.
class RecentFontList {
 public:
  std::shared_ptr<QtDeviceContext::FontData> Find(const FontSpec& spec, Size windowExt, Size viewportExt,
                                                  int dpi) const {
    for (const Entry& e : entries_)
      if (e.data && e.dpi == dpi && e.windowExt == windowExt && e.viewportExt == viewportExt && e.spec == spec)
        return e.data;
    return nullptr;
  }
  void Keep(const FontSpec& spec, Size windowExt, Size viewportExt, int dpi,
            std::shared_ptr<QtDeviceContext::FontData> data) {
    entries_[next_] = Entry{spec, windowExt, viewportExt, dpi, std::move(data)};
    next_ = (next_ + 1) % entries_.size();
  }

 private:
  struct Entry {
    FontSpec spec;
    Size windowExt, viewportExt;
    int dpi = 0;
    std::shared_ptr<QtDeviceContext::FontData> data;
  };
  std::array<Entry, 4> entries_;
  std::size_t next_ = 0;
};

RecentFontList& RecentFonts() {
  static RecentFontList list;
  return list;
}

}  // namespace

namespace {

// A Chinese face's cell is its em: the ascent puts the ink of a character
// that fills its box in the middle of the cell (the faces documents name
// stand their characters so), whatever ascent and descent the family
// standing in reports.
void ChineseCellMetrics(QtDeviceContext::FontData& data, int em) {
  QRawFont raw = QRawFont::fromFont(data.font);
  int ascent = static_cast<int>(std::int64_t{em} * 86 / 100);  // where no character tells better
  if (raw.isValid()) {
    for (const char16_t c : {u'\u56FD', u'\u7530', u'\u53E3', u'\u4E2D'}) {  // 国 田 口 中
      const QChar ch(c);
      quint32 glyph = 0;
      int count = 1;
      if (!raw.glyphIndexesForChars(&ch, 1, &glyph, &count) || count != 1 || glyph == 0) continue;
      const QRectF ink = raw.boundingRect(glyph);  // y down from the baseline
      if (ink.isEmpty()) continue;
      ascent = static_cast<int>(std::lround((em - ink.top() - ink.bottom()) / 2));
      break;
    }
  }
  data.ascent = std::clamp(ascent, 0, em);
  data.descent = em - data.ascent;
}

}  // namespace

QtDeviceContext::FontData& QtDeviceContext::FontDataForPlace() {
  FontData* again = FoundAgain();
  FontData& data = again ? *again : FindFontData();
  // Both leave the data they gave as the one found last.
  FontPlace& place = *state_.fontPlace;
  place.deviceFont = found_[foundLast_].data;
  place.deviceFontSerial = ExtentsSerial();
  return data;
}

QtDeviceContext::FontData* QtDeviceContext::FoundAgain() {
  const std::uint64_t identity = state_.fontIdentity;
  // By the identity first: a number stands for one description only.
  if (identity != 0) {
    for (std::size_t k = 0; k < found_.size(); ++k) {
      FoundFont& found = found_[k];
      if (found.data && found.identity == identity && SameExtents(found)) {
        foundLast_ = k;
        font_ = found.data.get();
        fontValid_ = true;
        return font_;
      }
    }
  }
  for (std::size_t k = 0; k < found_.size(); ++k) {
    FoundFont& found = found_[k];
    if (found.data && found.font == GetFont() && SameExtents(found)) {
      // The same description: the identity it is selected under now stands
      // for it as well.
      if (identity != 0) found.identity = identity;
      foundLast_ = k;
      font_ = found.data.get();
      fontValid_ = true;
      return font_;
    }
  }
  return nullptr;
}

QtDeviceContext::FontData& QtDeviceContext::FindFontData() {
  const FontSpec& fontSpec = GetFont();
  const Size windowExt = GetWindowExt();
  const Size viewportExt = GetViewportExt();
  foundLast_ = 1 - foundLast_;
  FoundFont& kept = found_[foundLast_];
  kept.font = fontSpec;
  kept.identity = state_.fontIdentity;
  kept.windowExt = windowExt;
  kept.viewportExt = viewportExt;
  kept.extentsSerial = ExtentsSerial();
  kept.data = FindFontDataOf(fontSpec, windowExt, viewportExt);
  font_ = kept.data.get();
  fontValid_ = true;
  return *font_;
}

std::shared_ptr<QtDeviceContext::FontData> QtDeviceContext::FindFontDataOf(const FontSpec& fontSpec, Size windowExt,
                                                                           Size viewportExt) {
  if (auto recent = RecentFonts().Find(fontSpec, windowExt, viewportExt, caps_.logPixelsY)) return recent;
  std::shared_ptr<FontData> found;
  FontKey key;
  key.face = fontSpec.faceName;
  key.pixels = fontSpec.height == 0 ? std::max(1, caps_.logPixelsY * 12 / 72)
                                    : std::max(1, LPtoDP(Size{0, std::abs(fontSpec.height)}).cy);
  key.cellHeight = fontSpec.height > 0;
  key.wantedWidth = fontSpec.width > 0 ? LPtoDP(Size{fontSpec.width, 0}).cx : 0;
  key.weight = std::clamp(fontSpec.weight <= 0 ? 400 : fontSpec.weight, 100, 900);
  key.italic = fontSpec.italic;
  key.underline = fontSpec.underline;
  key.strikeOut = fontSpec.strikeOut;
  found = Fonts().Find(key);
  if (!found) {
    QFont font;
    if (!fontSpec.faceName.empty()) font.setFamilies(FontFamiliesForFace(FromGbk(fontSpec.faceName)));
    const int pixels = key.pixels;
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(key.weight));
    font.setItalic(fontSpec.italic);
    font.setUnderline(fontSpec.underline);
    font.setStrikeOut(fontSpec.strikeOut);
    const bool chinese = !fontSpec.faceName.empty() && IsChineseFace(FromGbk(fontSpec.faceName));
    if (key.cellHeight && !chinese) {
      // A positive height is the whole cell: shrink the em so that ascent and
      // descent together take it. The cell of a Chinese face is its em: the
      // families standing in for one keep room above and below their
      // characters that another takes as part of its em.
      QFontMetrics metrics(font);
      int cell = metrics.ascent() + metrics.descent();
      if (cell > 0 && cell != pixels)
        font.setPixelSize(static_cast<int>(
            std::clamp<std::int64_t>(static_cast<std::int64_t>(pixels) * pixels / cell, 1, INT32_MAX)));
    }
    if (key.wantedWidth > 0) {
      // The width asked for is an average character width. A Chinese face
      // has half its cell as its average (its characters are as wide as the
      // cell is high); the families that stand in for it may report another
      // average (a whole character for some), which would squeeze the
      // characters to half their width. So the characters keep their shape
      // when half the cell is asked for.
      std::int64_t stretch = 0;
      if (chinese) {
        stretch = std::int64_t{key.wantedWidth} * 200 / pixels;
      } else if (const int average = QFontMetrics(font).averageCharWidth(); average > 0) {
        stretch = std::int64_t{key.wantedWidth} * 100 / average;
      }
      if (stretch > 0) font.setStretch(static_cast<int>(std::clamp<std::int64_t>(stretch, 1, 4000)));
    }
    found = std::make_shared<FontData>(font);
    if (chinese) ChineseCellMetrics(*found, pixels);
    Fonts().Keep(key, found);
  }
  RecentFonts().Keep(fontSpec, windowExt, viewportExt, caps_.logPixelsY, found);
  return found;
}

QFont QtDeviceContext::CurrentQFont() { return CurrentFontData().font; }

const QFont& QtDeviceContext::CurrentFont() { return CurrentFontData().font; }

const QRawFont& QtDeviceContext::CurrentRawFont() {
  FontData& data = CurrentFontData();
  if (!data.rawMade) {
    data.raw = QRawFont::fromFont(data.font);
    data.rawMade = true;
  }
  return data.raw;
}

int QtDeviceContext::CurrentAscent() { return CurrentFontData().ascent; }

int QtDeviceContext::CurrentDescent() { return CurrentFontData().descent; }

QPoint QtDeviceContext::AlignedTextOrigin(unsigned align, int advance) {
  const FontData& data = CurrentFontData();
  int dx = 0;
  if ((align & TA_CENTER) == TA_CENTER) {
    dx = -advance / 2;
  } else if (align & TA_RIGHT) {
    dx = -advance;
  }
  int baseline = data.ascent;
  if ((align & TA_BASELINE) == TA_BASELINE) {
    baseline = 0;
  } else if (align & TA_BOTTOM) {
    baseline = -data.descent;
  }
  return {dx, baseline};
}

void QtDeviceContext::TextOut(int x, int y, std::string_view gbk) {
  if (gbk.empty()) return;
  const FontData& data = CurrentFontData();
  const QFont& font = data.font;
  const QFontMetrics& metrics = data.metrics;
  QString text = FromGbk(gbk);
  Point origin = LPtoDP(Point{x, y});
  int advance = metrics.horizontalAdvance(text);
  const QPoint start = AlignedTextOrigin(state_.textAlign, advance);
  const int dx = start.x();
  const int baseline = start.y();
  Painter()->save();
  Painter()->translate(origin.x, origin.y);
  if (GetFont().escapement != 0) Painter()->rotate(-GetFont().escapement / 10.0);
  if (state_.bkMode == OPAQUE) {
    Painter()->fillRect(QRect(dx, baseline - data.ascent, advance, data.ascent + data.descent),
                        ToQColor(state_.bkColor));
  }
  Painter()->setFont(font);
  Painter()->setPen(ToQColor(state_.textColor));
  Painter()->drawText(QPoint(dx, baseline), text);
  Painter()->restore();
}

void QtDeviceContext::TextOutScaled(int x, int y, std::string_view gbk, double scaleX) {
  if (scaleX == 1.0 || scaleX <= 0 || GetFont().escapement != 0) {
    TextOut(x, y, gbk);
    return;
  }
  // The point stays where it is; everything right of it is drawn narrower.
  const Point origin = LPtoDP(Point{x, y});
  Painter()->save();
  Painter()->translate(origin.x, origin.y);
  Painter()->scale(scaleX, 1.0);
  Painter()->translate(-origin.x, -origin.y);
  TextOut(x, y, gbk);
  Painter()->restore();
}

void QtDeviceContext::TextOutUnseen(int x, int y, std::string_view gbk) {
  if (gbk.empty() || !caps_.isPrinter || GetFont().escapement != 0) return;
  const FontData& data = CurrentFontData();
  const Point origin = LPtoDP(Point{x, y});
  Painter()->save();
  Painter()->setFont(data.font);
  Painter()->setPen(QColor(0, 0, 0, 0));
  Painter()->drawText(QPoint(origin.x, origin.y + data.ascent), FromGbk(gbk));
  Painter()->restore();
}

void QtDeviceContext::TextOutUnseenWithAdvances(int x, int y, std::string_view gbk, std::span<const int> advances) {
  if (gbk.empty() || !caps_.isPrinter || GetFont().escapement != 0) return;
  unseen_ = true;
  TextOutWithAdvances(x, y, gbk, advances);
  unseen_ = false;
}

QColor QtDeviceContext::TextInk() const { return unseen_ ? QColor(0, 0, 0, 0) : ToQColor(state_.textColor); }

void QtDeviceContext::TextOutWithAdvances(int x, int y, std::string_view gbk, std::span<const int> advances) {
  if (gbk.empty()) return;
  // Turned text and other alignments go character by character.
  if (GetFont().escapement != 0 || state_.textAlign != (TA_TOP | TA_LEFT)) {
    if (unseen_) {
      DeviceContext::TextOutUnseenWithAdvances(x, y, gbk, advances);
    } else {
      DeviceContext::TextOutWithAdvances(x, y, gbk, advances);
    }
    return;
  }
  FontData& data = CurrentFontData();
  if (!data.rawMade) {
    data.raw = QRawFont::fromFont(data.font);
    data.rawMade = true;
  }
  // Each character (one or two bytes) is one UTF-16 unit of the text.
  const QString text = FromGbk(gbk);
  std::size_t units = 0;
  for (std::size_t i = 0; i < gbk.size(); ++units)
    i += static_cast<unsigned char>(gbk[i]) >= 0x80 && i + 1 < gbk.size() ? 2 : 1;
  if (!data.raw.isValid() || static_cast<std::size_t>(text.size()) != units) {
    if (unseen_) {
      DeviceContext::TextOutUnseenWithAdvances(x, y, gbk, advances);
    } else {
      DeviceContext::TextOutWithAdvances(x, y, gbk, advances);
    }
    return;
  }
  const QList<quint32> indexes = data.raw.glyphIndexesForString(text);
  // Where each character stands: the measured advances from the start, on
  // whole device pixels as single characters would stand.
  const Point origin = LPtoDP(Point{x, y});
  const qreal baseline = origin.y + data.ascent;
  QList<quint32> glyphs;
  QList<QPointF> positions;
  glyphs.reserve(text.size());
  positions.reserve(text.size());
  if (state_.bkMode == OPAQUE && !unseen_) {
    int end = x;
    for (qsizetype k = 0; k < text.size(); ++k)
      end += static_cast<std::size_t>(k) < advances.size() ? advances[static_cast<std::size_t>(k)] : 0;
    const int right = LPtoDP(Point{end, y}).x;
    Painter()->fillRect(QRect(origin.x, origin.y, std::max(0, right - origin.x), data.ascent + data.descent),
                        ToQColor(state_.bkColor));
  }
  QString characters;  // of the glyphs, one a glyph
  // The glyphs so far, drawn before a character of another font, so that
  // the characters go out in their order.
  auto drawGlyphs = [&] {
    if (glyphs.isEmpty()) return;
    QGlyphRun run;
    run.setRawFont(data.raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    run.setUnderline(data.font.underline());
    run.setStrikeOut(data.font.strikeOut());
    Painter()->save();
    Painter()->setPen(TextInk());
    DrawGlyphRun(QPointF(0, 0), run, characters);
    Painter()->restore();
    glyphs.clear();
    positions.clear();
    characters.clear();
  };
  int logical = x;
  std::size_t byte = 0;
  for (qsizetype k = 0; k < text.size(); ++k) {
    const std::size_t length = static_cast<unsigned char>(gbk[byte]) >= 0x80 && byte + 1 < gbk.size() ? 2 : 1;
    const int device = k == 0 ? origin.x : LPtoDP(Point{logical, y}).x;
    const quint32 glyph = k < indexes.size() ? indexes[k] : 0;
    if (glyph != 0) {
      glyphs.push_back(glyph);
      positions.push_back(QPointF(device, baseline));
      characters.append(text[k]);
    } else if (!text[k].isSpace()) {
      // From a fallback font.
      drawGlyphs();
      if (unseen_) {
        TextOutUnseen(logical, y, gbk.substr(byte, length));
      } else {
        const int mode = SetBkMode(TRANSPARENT);
        TextOut(logical, y, gbk.substr(byte, length));
        SetBkMode(mode);
      }
    }
    logical += static_cast<std::size_t>(k) < advances.size() ? advances[static_cast<std::size_t>(k)] : 0;
    byte += length;
  }
  drawGlyphs();
}

bool QtDeviceContext::TextRunWithEffects(int x, int y, std::string_view gbk, std::span<const int> advances,
                                         const TextRunEffects& effects) {
  if (gbk.empty()) return true;
  if (GetFont().escapement != 0 || state_.textAlign != (TA_TOP | TA_LEFT)) return false;
  FontData& data = CurrentFontData();
  if (!data.rawMade) {
    data.raw = QRawFont::fromFont(data.font);
    data.rawMade = true;
  }
  const QString text = FromGbk(gbk);
  std::size_t units = 0;
  for (std::size_t i = 0; i < gbk.size(); ++units)
    i += static_cast<unsigned char>(gbk[i]) >= 0x80 && i + 1 < gbk.size() ? 2 : 1;
  if (!data.raw.isValid() || static_cast<std::size_t>(text.size()) != units) return false;
  const QList<quint32> indexes = data.raw.glyphIndexesForString(text);
  const Point origin = LPtoDP(Point{x, y});
  const qreal baseline = origin.y + data.ascent;
  QList<quint32> glyphs;
  QList<QPointF> positions;
  QString characters;
  int logical = x;
  for (qsizetype k = 0; k < text.size(); ++k) {
    const quint32 glyph = k < indexes.size() ? indexes[k] : 0;
    if (glyph == 0 && !text[k].isSpace()) return false;  // a character of another font
    if (glyph != 0) {
      glyphs.push_back(glyph);
      positions.push_back(QPointF(k == 0 ? origin.x : LPtoDP(Point{logical, y}).x, baseline));
      characters.append(text[k]);
    }
    logical += static_cast<std::size_t>(k) < advances.size() ? advances[static_cast<std::size_t>(k)] : 0;
  }
  if (glyphs.isEmpty()) return true;
  QGlyphRun run;
  run.setRawFont(data.raw);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  // The characters' outlines, when they are drawn as outlines or a shadow
  // must stay beside them.
  const bool outlined = effects.outlineWidth > 0;
  const bool shadow = effects.shadowColor != kAutoColor && (effects.shadowDx != 0 || effects.shadowDy != 0);
  QPainterPath shapes;
  if (outlined) {
    for (qsizetype k = 0; k < glyphs.size(); ++k)
      shapes.addPath(data.raw.pathForGlyph(glyphs[k]).translated(positions[k]));
  }
  Painter()->save();
  if (effects.slant != 0) {
    // x grows with the height above the baseline.
    Painter()->setTransform(QTransform(1, 0, -effects.slant, 1, effects.slant * baseline, 0), true);
  }
  if (shadow) {
    const QPointF away(-effects.shadowDx, -effects.shadowDy);
    if (outlined && effects.outlineFill == kAutoColor) {
      // Hollow characters: the shadow only where the characters are not.
      Painter()->fillPath(shapes.translated(away).subtracted(shapes), ToQColor(effects.shadowColor));
    } else {
      Painter()->setPen(ToQColor(effects.shadowColor));
      DrawGlyphRun(away, run, QString());
    }
  }
  if (outlined) {
    if (effects.outlineFill != kAutoColor) Painter()->fillPath(shapes, ToQColor(effects.outlineFill));
    QPen pen(ToQColor(state_.textColor));
    pen.setWidth(effects.outlineWidth);
    pen.setCosmetic(true);
    Painter()->strokePath(shapes, pen);
    // On paper the characters stay in the text, unseen under their
    // outlines.
    if (caps_.isPrinter) {
      Painter()->setPen(QColor(0, 0, 0, 0));
      DrawGlyphRun(QPointF(0, 0), run, characters);
    }
  } else {
    Painter()->setPen(ToQColor(state_.textColor));
    DrawGlyphRun(QPointF(0, 0), run, characters);
    if (effects.boldOffset > 0) DrawGlyphRun(QPointF(effects.boldOffset, 0), run, QString());
  }
  Painter()->restore();
  return true;
}

void QtDeviceContext::DrawGlyphRun(QPointF offset, const QGlyphRun& run, const QString& /*characters*/) {
  Painter()->drawGlyphRun(offset, run);
}

Size QtDeviceContext::GetTextExtent(std::string_view gbk) {
  const FontData& data = CurrentFontData();
  Size device{data.metrics.horizontalAdvance(FromGbk(gbk)), data.ascent + data.descent};
  return DPtoLP(device);
}

TextMetrics QtDeviceContext::GetTextMetrics() {
  FontData& data = CurrentFontData();
  const QFont& font = data.font;
  if (!data.widthsRead) {
    data.leading = data.metrics.leading();
    data.averageWidth = data.metrics.averageCharWidth();
    data.maxWidth = data.metrics.maxWidth();
    data.widthsRead = true;
  }
  TextMetrics tm;
  tm.ascent = DPtoLP(Size{0, data.ascent}).cy;
  tm.descent = DPtoLP(Size{0, data.descent}).cy;
  tm.height = DPtoLP(Size{0, data.ascent + data.descent}).cy;
  tm.internalLeading = std::max(0, tm.height - DPtoLP(Size{0, font.pixelSize()}).cy);
  tm.externalLeading = DPtoLP(Size{0, std::max(0, data.leading)}).cy;
  tm.aveCharWidth = DPtoLP(Size{data.averageWidth, 0}).cx;
  tm.maxCharWidth = DPtoLP(Size{data.maxWidth, 0}).cx;
  return tm;
}

bool QtDeviceContext::GlyphPath(std::string_view gbkChar, const GlyphMatrix& matrix, QPainterPath& path,
                                QPointF& advance) {
  QString text = FromGbk(gbkChar);
  if (text.isEmpty()) return false;
  const FontData& data = CurrentFontData();
  const QFont& font = data.font;
  const QFontMetrics& metrics = data.metrics;
  QPainterPath raw;
  raw.addText(0, 0, font, text);
  // The matrix works in glyph space (y up); the path is y down.
  const QTransform flip(1, 0, 0, -1, 0, 0);
  const QTransform glyph(matrix.m11, matrix.m12, matrix.m21, matrix.m22, 0, 0);
  const QTransform total = flip * glyph * flip;
  path = total.map(raw);
  advance = total.map(QPointF(metrics.horizontalAdvance(text), 0));
  return true;
}

bool QtDeviceContext::GetGlyphMetrics(std::string_view gbkChar, const GlyphMatrix& matrix, GlyphMetrics& out) {
  // Characters measured without a transform are kept with the font: the
  // layout measures the same punctuation marks on every line.
  const QString text = FromGbk(gbkChar);
  const bool kept = matrix.IsIdentity() && text.size() == 1;
  FontData& data = CurrentFontData();
  if (kept) {
    auto it = data.glyphMetrics.find(text[0].unicode());
    if (it != data.glyphMetrics.end()) {
      out = it->second;
      return true;
    }
  }
  QPainterPath path;
  QPointF advance;
  if (!GlyphPath(gbkChar, matrix, path, advance)) return false;
  if (kept) {
    const bool measured = MeasureGlyphPath(path, advance, out);
    data.glyphMetrics.emplace(text[0].unicode(), out);
    return measured;
  }
  return MeasureGlyphPath(path, advance, out);
}

bool QtDeviceContext::MeasureGlyphPath(const QPainterPath& path, QPointF advance, GlyphMetrics& out) {
  QRectF bounds = path.boundingRect();
  out.cellIncX = static_cast<int>(std::lround(advance.x()));
  out.cellIncY = static_cast<int>(std::lround(-advance.y()));
  if (path.isEmpty() || bounds.isEmpty()) {
    out.blackBoxX = out.blackBoxY = 1;
    out.glyphOrigin = Point{0, 0};
    return true;
  }
  const int left = static_cast<int>(std::floor(bounds.left()));
  const int top = static_cast<int>(std::floor(bounds.top()));
  out.blackBoxX = std::max(1, static_cast<int>(std::ceil(bounds.right())) - left);
  out.blackBoxY = std::max(1, static_cast<int>(std::ceil(bounds.bottom())) - top);
  out.glyphOrigin = Point{left, -top};
  return true;
}

bool QtDeviceContext::GetGlyphMask(std::string_view gbkChar, const GlyphMatrix& matrix, GlyphMetrics& metrics,
                                   Bitmap& mask) {
  QPainterPath path;
  QPointF advance;
  if (!GetGlyphMetrics(gbkChar, matrix, metrics) || !GlyphPath(gbkChar, matrix, path, advance)) return false;
  mask = Bitmap(metrics.blackBoxX, metrics.blackBoxY, 0);
  if (path.isEmpty()) return true;
  QImage image(reinterpret_cast<uchar*>(mask.pixels.data()), mask.width, mask.height, mask.width * 4,
               QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.translate(-metrics.glyphOrigin.x, metrics.glyphOrigin.y);
  painter.fillPath(path, Qt::white);
  painter.end();
  for (auto& pixel : mask.pixels) pixel &= 0x00FFFFFF;
  return true;
}

bool QtDeviceContext::GetGlyphOutline(std::string_view gbkChar, const GlyphMatrix& matrix,
                                      std::vector<std::vector<Point>>& contours) {
  QPainterPath path;
  QPointF advance;
  if (!GlyphPath(gbkChar, matrix, path, advance)) return false;
  contours.clear();
  for (const QPolygonF& polygon : path.toSubpathPolygons()) {
    std::vector<Point> contour;
    contour.reserve(static_cast<std::size_t>(polygon.size()));
    for (const QPointF& p : polygon)
      contour.push_back(Point{static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y()))});
    contours.push_back(std::move(contour));
  }
  return true;
}

bool QtDeviceContext::GetGlyphContours(std::string_view gbkChar, const GlyphMatrix& matrix,
                                       std::vector<GlyphContour>& contours) {
  QPainterPath path;
  QPointF advance;
  contours.clear();
  if (!GlyphPath(gbkChar, matrix, path, advance)) return false;
  auto rounded = [](double x, double y) {
    return Point{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
  };
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.type == QPainterPath::MoveToElement || contours.empty()) {
      contours.push_back(GlyphContour{rounded(e.x, e.y), {}});
      if (e.type == QPainterPath::MoveToElement) continue;
    }
    GlyphContour& contour = contours.back();
    if (e.type == QPainterPath::LineToElement) {
      if (contour.curves.empty() || contour.curves.back().kind != GlyphCurve::kLine)
        contour.curves.push_back(GlyphCurve{GlyphCurve::kLine, {}});
      contour.curves.back().points.push_back(rounded(e.x, e.y));
    } else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
      if (contour.curves.empty() || contour.curves.back().kind != GlyphCurve::kCubic)
        contour.curves.push_back(GlyphCurve{GlyphCurve::kCubic, {}});
      auto& points = contour.curves.back().points;
      points.push_back(rounded(e.x, e.y));
      const QPainterPath::Element c2 = path.elementAt(i + 1);
      const QPainterPath::Element end = path.elementAt(i + 2);
      points.push_back(rounded(c2.x, c2.y));
      points.push_back(rounded(end.x, end.y));
      i += 2;
    }
  }
  return true;
}

bool QtDeviceContext::RenderPicture(const Picture& picture, const Rect& destination, int srcX, int srcY, int srcWidth,
                                    int srcHeight) {
  const QImage& image = PictureImage(picture);
  Size him = picture.HimetricSize();
  if (image.isNull() || him.cx <= 0 || him.cy <= 0) return false;
  QRect d = ToQRect(LPtoDP(destination));
  if (d.isEmpty()) return false;
  // The source is given in HIMETRIC: srcY is the part's top measured from
  // the picture's bottom edge, srcHeight is negative (the part runs down).
  double px = static_cast<double>(image.width()) / him.cx;
  double py = static_cast<double>(image.height()) / him.cy;
  double top = (him.cy - srcY) * py;
  double height = -static_cast<double>(srcHeight) * py;
  QRectF source(srcX * px, top, srcWidth * px, height);
  if (source.width() <= 0 || source.height() <= 0) return false;
  Painter()->save();
  Painter()->setRenderHint(QPainter::SmoothPixmapTransform, true);
  Painter()->drawImage(QRectF(d), image, source);
  Painter()->restore();
  return true;
}

std::unique_ptr<DeviceContext> QtDeviceContext::CreateMemoryContext(Bitmap& target) const {
  return std::make_unique<QtImageDeviceContext>(target, caps_.logPixelsX, caps_.logPixelsY);
}

std::unique_ptr<DeviceContext> QtDeviceContext::CreateMonoContext(MonoBitmap& target) const {
  if (target.IsEmpty() || target.stride < (target.width + 7) / 8 ||
      target.bits.size() < static_cast<std::size_t>(target.stride) * static_cast<std::size_t>(target.height))
    return nullptr;
  auto context = std::make_unique<QtImageDeviceContext>(target, caps_.logPixelsX, caps_.logPixelsY);
  if (!context->QtDeviceContext::painter().isActive()) return nullptr;
  return context;
}

bool QtDeviceContext::DrawMonoBitmap(int x, int y, const MonoBitmap& image, int sourceX, int width) {
  if (image.IsEmpty() || width <= 0 || sourceX < 0 || sourceX + width > image.stride * 8 ||
      image.bits.size() < static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(image.height))
    return false;
  // A printer keeps a one-bit picture at one bit a pixel only when its
  // colours are black, then white; any other picture it turns into a colour
  // copy of the page (32 bits a pixel, and compressed with loss). So the
  // bits go out inverted, 0 for ink: one copy of one bit a pixel.
  const std::size_t size = static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(image.height);
  std::vector<std::uint8_t> inverted;
  try {
    inverted.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::transform(image.bits.begin(), image.bits.begin() + static_cast<std::ptrdiff_t>(size), inverted.begin(),
                 [](std::uint8_t b) { return static_cast<std::uint8_t>(~b); });
  QImage bits(inverted.data(), image.stride * 8, image.height, image.stride, QImage::Format_Mono);
  if (bits.isNull()) return false;
  bits.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  const Point origin = LPtoDP(Point{x, y});
  Painter()->save();
  Painter()->setCompositionMode(QPainter::CompositionMode_SourceOver);
  Painter()->drawImage(QPoint(origin.x, origin.y), bits, QRect(sourceX, 0, width, image.height));
  Painter()->restore();
  return true;
}

namespace {

detail::PainterHolder HolderForImage(QImage& image) {
  detail::PainterHolder holder;
  holder.painter = std::make_unique<QPainter>(&image);
  return holder;
}

detail::PainterHolder HolderForBitmap(Bitmap& bitmap) {
  detail::PainterHolder holder;
  holder.image = std::make_unique<QImage>(reinterpret_cast<uchar*>(bitmap.pixels.data()), bitmap.width, bitmap.height,
                                          bitmap.width * 4, QImage::Format_RGB32);
  holder.painter = std::make_unique<QPainter>(holder.image.get());
  return holder;
}

detail::PainterHolder HolderForMono(MonoBitmap& bitmap) {
  detail::PainterHolder holder;
  holder.image =
      std::make_unique<QImage>(bitmap.bits.data(), bitmap.width, bitmap.height, bitmap.stride, QImage::Format_Mono);
  // The nearest of the two colours is taken: with the second one almost
  // white, every colour but white itself lands on it.
  holder.image->setColorTable({qRgb(255, 255, 255), qRgb(254, 254, 254)});
  holder.painter = std::make_unique<QPainter>();
  if (!holder.image->isNull()) holder.painter->begin(holder.image.get());
  return holder;
}

DeviceCaps ImageCaps(const QImage& image, int dpiX, int dpiY) {
  DeviceCaps caps = QtDeviceContext::CapsOf(image, false);
  if (dpiX > 0) caps.logPixelsX = dpiX;
  if (dpiY > 0) caps.logPixelsY = dpiY;
  return caps;
}

}  // namespace

QtImageDeviceContext::QtImageDeviceContext(QImage& image, int dpi)
    : QtImageDeviceContext(HolderForImage(image), ImageCaps(image, dpi, dpi)) {}

QtImageDeviceContext::QtImageDeviceContext(Bitmap& bitmap, int dpiX, int dpiY)
    : QtImageDeviceContext(HolderForBitmap(bitmap), DeviceCaps{dpiX, dpiY, bitmap.width, bitmap.height, 32, false}) {}

QtImageDeviceContext::QtImageDeviceContext(MonoBitmap& bitmap, int dpiX, int dpiY)
    : QtImageDeviceContext(HolderForMono(bitmap), DeviceCaps{dpiX, dpiY, bitmap.width, bitmap.height, 1, false}) {
  if (QtDeviceContext::painter().isActive())
    QtDeviceContext::painter().setRenderHint(QPainter::TextAntialiasing, false);
}

QtImageDeviceContext::QtImageDeviceContext(detail::PainterHolder holder, const DeviceCaps& caps)
    : detail::PainterHolder(std::move(holder)), QtDeviceContext(*detail::PainterHolder::painter, caps) {}

QtImageDeviceContext::~QtImageDeviceContext() {
  if (detail::PainterHolder::painter && detail::PainterHolder::painter->isActive())
    detail::PainterHolder::painter->end();
}

}  // namespace platform
