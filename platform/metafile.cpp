/*
 * Turns drawing calls into records and plays such records into any other context. A drawing call
 * goes through Add, which appends a record with the state in force, and then fills in the fields
 * its op uses. PlayRecord reads the same fields back, so a change to what one side stores must be
 * made on the other too. Beside the records the recorder follows the current position and a clip
 * box of its own, because later calls take their start point and their clip answers from them.
 */
#include "platform/metafile.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

RecordingDeviceContext::RecordingDeviceContext(int dpi, int width, int height) {
  caps_.logPixelsX = dpi;
  caps_.logPixelsY = dpi;
  caps_.horzRes = width;
  caps_.vertRes = height;
  InitMapping();
}

// The reference points into `records`, so it holds until the next Add, which may move the whole
// vector. Callers finish one record before they start another. The pen and brush are copied here
// first; FillRect and FillRegion then put their own brush over the copy.
MetaRecord& RecordingDeviceContext::Add(MetaOp op) {
  MetaRecord& r = records.emplace_back();
  r.op = op;
  r.pen = state_.pen;
  r.brush = state_.brush;
  r.textColor = state_.textColor;
  r.bkColor = state_.bkColor;
  r.bkMode = state_.bkMode;
  r.rop2 = state_.rop2;
  return r;
}

std::vector<MetaOp> RecordingDeviceContext::Ops() const {
  std::vector<MetaOp> ops;
  ops.reserve(records.size());
  for (const MetaRecord& r : records) ops.push_back(r.op);
  return ops;
}

// The record keeps the logical rectangle, to be mapped again by the context it is played into,
// while `clip_` is kept in device pixels. The mapping may turn an axis round, so the corners are
// put in order before the intersection.
void RecordingDeviceContext::IntersectClipRect(const Rect& logical) {
  Add(MetaOp::kIntersectClipRect).rect = logical;
  const Rect device = LPtoDP(logical).Normalized();
  clip_ = clipped_ ? clip_.Intersected(device) : device;
  clipped_ = true;
}

// The clip is kept as a bounding box, so a slanted polygon counts as the whole rectangle round it.
// Without an earlier clip the box is cut to the surface; the rectangle and region forms take their
// first box as it is.
void RecordingDeviceContext::IntersectClipPolygon(std::span<const Point> devicePoints) {
  Add(MetaOp::kIntersectClipPolygon).points.assign(devicePoints.begin(), devicePoints.end());
  // Only the rows the recording can still draw on count: the clip is never
  // more than they.
  const Rect area = clipped_ ? clip_ : Rect{0, 0, caps_.horzRes, caps_.vertRes};
  const Rect box = Region::FromPolygon(devicePoints, ALTERNATE, area.top, area.bottom).GetBox();
  clip_ = area.Intersected(box);
  clipped_ = true;
}

void RecordingDeviceContext::IntersectClipRegion(const Region& deviceRegion) {
  Add(MetaOp::kIntersectClipRegion).region = deviceRegion;
  const Rect box = deviceRegion.GetBox();
  clip_ = clipped_ ? clip_.Intersected(box) : box;
  clipped_ = true;
}

void RecordingDeviceContext::ResetClip() {
  Add(MetaOp::kResetClip);
  clipped_ = false;
  clip_ = Rect{};
}

// Without a clip this is the whole surface. An empty clip is answered with zeros before the
// mapping, which could otherwise give it coordinates of its own.
Rect RecordingDeviceContext::GetClipBox() const {
  const Rect area = clipped_ ? clip_ : Rect{0, 0, caps_.horzRes, caps_.vertRes};
  if (area.IsEmpty()) return Rect{};
  return DPtoLP(area).Normalized();
}

// A left edge of INT32_MIN marks "not clipped". An empty rectangle could not serve as the mark,
// since it is also a real clip that lets nothing through.
void RecordingDeviceContext::SaveExtra() { clipStack_.push_back(clipped_ ? clip_ : Rect{INT32_MIN, 0, INT32_MIN, 0}); }

// `depth` is the index of the entry to go back to; that entry and those saved after it are
// dropped. With three entries and depth 1, the second is restored and one stays on the stack. A
// depth beyond the stack changes nothing.
void RecordingDeviceContext::RestoreExtra(std::size_t depth) {
  if (depth >= clipStack_.size()) return;
  const Rect saved = clipStack_[depth];
  clipStack_.resize(depth);
  clipped_ = saved.left != INT32_MIN;
  clip_ = clipped_ ? saved : Rect{};
}

Point RecordingDeviceContext::MoveTo(int x, int y) {
  Add(MetaOp::kMoveTo).points = {Point{x, y}};
  return DeviceContext::MoveTo(x, y);
}

// The start is stored with the end, so the record can be played without the ones before it. It
// must be read before the position moves: from (0,0), LineTo(10,5) records both points, and the
// next line starts at (10,5).
void RecordingDeviceContext::LineTo(int x, int y) {
  Add(MetaOp::kLineTo).points = {state_.position, Point{x, y}};
  state_.position = Point{x, y};
}

void RecordingDeviceContext::Polyline(std::span<const Point> points) {
  Add(MetaOp::kPolyline).points.assign(points.begin(), points.end());
}

void RecordingDeviceContext::Polygon(std::span<const Point> points) {
  Add(MetaOp::kPolygon).points.assign(points.begin(), points.end());
}

void RecordingDeviceContext::Rectangle(const Rect& r) { Add(MetaOp::kRectangle).rect = r; }
void RecordingDeviceContext::Ellipse(const Rect& r) { Add(MetaOp::kEllipse).rect = r; }

void RecordingDeviceContext::RoundRect(const Rect& r, int ellipseWidth, int ellipseHeight) {
  MetaRecord& rec = Add(MetaOp::kRoundRect);
  rec.rect = r;
  rec.a = ellipseWidth;
  rec.b = ellipseHeight;
}

void RecordingDeviceContext::Arc(const Rect& r, Point start, Point end) {
  MetaRecord& rec = Add(MetaOp::kArc);
  rec.rect = r;
  rec.points = {start, end};
}

void RecordingDeviceContext::Pie(const Rect& r, Point start, Point end) {
  MetaRecord& rec = Add(MetaOp::kPie);
  rec.rect = r;
  rec.points = {start, end};
}

void RecordingDeviceContext::Chord(const Rect& r, Point start, Point end) {
  MetaRecord& rec = Add(MetaOp::kChord);
  rec.rect = r;
  rec.points = {start, end};
}

void RecordingDeviceContext::PolyBezier(std::span<const Point> points) {
  Add(MetaOp::kPolyBezier).points.assign(points.begin(), points.end());
  if (!points.empty()) state_.position = points.back();
}

// The start goes in front of the curve points, so three points given make four in the record.
// PlayRecord takes the first one off again.
void RecordingDeviceContext::PolyBezierTo(std::span<const Point> points) {
  MetaRecord& rec = Add(MetaOp::kPolyBezierTo);
  rec.points.push_back(state_.position);
  rec.points.insert(rec.points.end(), points.begin(), points.end());
  if (!points.empty()) state_.position = points.back();
}

void RecordingDeviceContext::BeginPath() {
  Add(MetaOp::kBeginPath);
  pathOpen_ = true;
}

void RecordingDeviceContext::EndPath() {
  Add(MetaOp::kEndPath);
  pathOpen_ = false;
}

void RecordingDeviceContext::CloseFigure() { Add(MetaOp::kCloseFigure); }

// Painting the path ends it for PathOpen too, even when EndPath was not called.
void RecordingDeviceContext::StrokePath() {
  Add(MetaOp::kStrokePath);
  pathOpen_ = false;
}

void RecordingDeviceContext::FillPath() {
  Add(MetaOp::kFillPath);
  pathOpen_ = false;
}

void RecordingDeviceContext::StrokeAndFillPath() {
  Add(MetaOp::kStrokeAndFillPath);
  pathOpen_ = false;
}

// The colour travels in the integer field `a`, and PlayRecord casts it back; the record's brush
// remains the context's own.
void RecordingDeviceContext::FillSolidRect(const Rect& r, ColorRef color) {
  MetaRecord& rec = Add(MetaOp::kFillSolidRect);
  rec.rect = r;
  rec.a = static_cast<int>(color);
}

void RecordingDeviceContext::FillRect(const Rect& r, const BrushSpec& brush) {
  MetaRecord& rec = Add(MetaOp::kFillRect);
  rec.rect = r;
  rec.brush = brush;
}

void RecordingDeviceContext::PatBlt(const Rect& r, std::uint32_t rop) {
  MetaRecord& rec = Add(MetaOp::kPatBlt);
  rec.rect = r;
  rec.rop = rop;
}

void RecordingDeviceContext::FillRegion(const Region& deviceRegion, const BrushSpec& brush) {
  MetaRecord& rec = Add(MetaOp::kFillRegion);
  rec.region = deviceRegion;
  rec.brush = brush;
}

void RecordingDeviceContext::TextOut(int x, int y, std::string_view gbk) {
  MetaRecord& rec = Add(MetaOp::kTextOut);
  rec.points = {Point{x, y}};
  rec.text.assign(gbk);
  rec.asShapes = asShapes_;
}

// The op is the same as for TextOut, and `unseen` alone tells the two apart on playback.
void RecordingDeviceContext::TextOutUnseen(int x, int y, std::string_view gbk) {
  MetaRecord& rec = Add(MetaOp::kTextOut);
  rec.points = {Point{x, y}};
  rec.text.assign(gbk);
  rec.unseen = true;
}

// A font height may be negative, hence the absolute value. With height -20, one ASCII letter and
// one double-byte character measure 10 + 20 = 30 by 20.
Size RecordingDeviceContext::GetTextExtent(std::string_view gbk) {
  const int h = GetFont().height == 0 ? 10 : std::abs(GetFont().height);
  int width = 0;
  for (std::size_t i = 0; i < gbk.size(); ++i) {
    // A byte from 0x81 up takes the next byte with it as one character. As the last byte of the
    // text it has no partner and counts as half a height.
    if (static_cast<unsigned char>(gbk[i]) >= 0x81 && i + 1 < gbk.size()) {
      width += h;
      ++i;
    } else {
      width += h / 2;
    }
  }
  return Size{width, h};
}

TextMetrics RecordingDeviceContext::GetTextMetrics() {
  const int h = GetFont().height == 0 ? 10 : std::abs(GetFont().height);
  TextMetrics m;
  m.height = h;
  // The descent is what the rounded-down ascent leaves, so the two add up to the height: 12 gives
  // 9 and 3.
  m.ascent = h * 4 / 5;
  m.descent = h - m.ascent;
  m.aveCharWidth = h / 2;
  m.maxCharWidth = h;
  return m;
}

// No glyph data stands behind the recorder, so the three glyph queries report failure and leave
// their output arguments untouched.
bool RecordingDeviceContext::GetGlyphMetrics(std::string_view, const GlyphMatrix&, GlyphMetrics&) { return false; }
bool RecordingDeviceContext::GetGlyphMask(std::string_view, const GlyphMatrix&, GlyphMetrics&, Bitmap&) {
  return false;
}
bool RecordingDeviceContext::GetGlyphOutline(std::string_view, const GlyphMatrix&, std::vector<std::vector<Point>>&) {
  return false;
}

// Reports success although only the geometry and the bitmap's size are kept, so a caller goes on
// as if the pixels had been drawn.
bool RecordingDeviceContext::StretchBlt(const Rect& destination, const Bitmap& source, const Rect& sourcePart,
                                        std::uint32_t rop) {
  MetaRecord& rec = Add(MetaOp::kStretchBlt);
  rec.rect = destination;
  rec.sourceRect = sourcePart;
  rec.rop = rop;
  rec.a = source.width;
  rec.b = source.height;
  return true;
}

Bitmap RecordingDeviceContext::GetPixels(const Rect&) const { return Bitmap{}; }

bool RecordingDeviceContext::RenderPicture(const Picture&, const Rect& destination, int, int, int, int) {
  Add(MetaOp::kRenderPicture).rect = destination;
  return true;
}

// The new recorder has the bitmap's size and this one's resolution, but its records are its own:
// nothing drawn there reaches `target` or this recorder.
std::unique_ptr<DeviceContext> RecordingDeviceContext::CreateMemoryContext(Bitmap& target) const {
  return std::make_unique<RecordingDeviceContext>(caps_.logPixelsX, target.width, target.height);
}

std::unique_ptr<DeviceContext> RecordingDeviceContext::CreateMonoContext(MonoBitmap& target) const {
  return std::make_unique<RecordingDeviceContext>(caps_.logPixelsX, target.width, target.height);
}

// Records are plain data that anyone can fill in, so the point counts are checked before indexing;
// a record with the wrong count draws nothing.
void PlayRecord(DeviceContext& dc, const MetaRecord& r) {
  switch (r.op) {
    case MetaOp::kMoveTo:
      if (!r.points.empty()) dc.MoveTo(r.points[0].x, r.points[0].y);
      break;
    case MetaOp::kLineTo:
      if (r.points.size() == 2) {
        // Moving first makes the line independent of the target's position. Played into another
        // recorder, one line record therefore becomes two, a move and a line.
        dc.MoveTo(r.points[0].x, r.points[0].y);
        dc.LineTo(r.points[1].x, r.points[1].y);
      }
      break;
    case MetaOp::kPolyline: dc.Polyline(r.points); break;
    case MetaOp::kPolygon: dc.Polygon(r.points); break;
    case MetaOp::kRectangle: dc.Rectangle(r.rect); break;
    case MetaOp::kEllipse: dc.Ellipse(r.rect); break;
    case MetaOp::kRoundRect: dc.RoundRect(r.rect, r.a, r.b); break;
    case MetaOp::kArc:
      if (r.points.size() == 2) dc.Arc(r.rect, r.points[0], r.points[1]);
      break;
    case MetaOp::kPie:
      if (r.points.size() == 2) dc.Pie(r.rect, r.points[0], r.points[1]);
      break;
    case MetaOp::kChord:
      if (r.points.size() == 2) dc.Chord(r.rect, r.points[0], r.points[1]);
      break;
    case MetaOp::kPolyBezier: dc.PolyBezier(r.points); break;
    case MetaOp::kPolyBezierTo:
      if (!r.points.empty()) {
        dc.MoveTo(r.points[0].x, r.points[0].y);
        dc.PolyBezierTo(std::span<const Point>(r.points).subspan(1));
      }
      break;
    case MetaOp::kBeginPath: dc.BeginPath(); break;
    case MetaOp::kEndPath: dc.EndPath(); break;
    case MetaOp::kCloseFigure: dc.CloseFigure(); break;
    case MetaOp::kStrokePath: dc.StrokePath(); break;
    case MetaOp::kFillPath: dc.FillPath(); break;
    case MetaOp::kStrokeAndFillPath: dc.StrokeAndFillPath(); break;
    case MetaOp::kFillSolidRect: dc.FillSolidRect(r.rect, static_cast<ColorRef>(r.a)); break;
    case MetaOp::kFillRect: dc.FillRect(r.rect, r.brush); break;
    case MetaOp::kPatBlt: dc.PatBlt(r.rect, r.rop); break;
    case MetaOp::kFillRegion: dc.FillRegion(r.region, r.brush); break;
    case MetaOp::kTextOut:
      if (r.points.empty()) break;
      if (r.unseen) {
        dc.TextOutUnseen(r.points[0].x, r.points[0].y, r.text);
        break;
      }
      // This is a setting of the context, not of the call, so it is switched off again or later
      // texts would be drawn as shapes too.
      if (r.asShapes) dc.SetCharactersAsShapes(true);
      dc.TextOut(r.points[0].x, r.points[0].y, r.text);
      if (r.asShapes) dc.SetCharactersAsShapes(false);
      break;
    // The rectangle passes through the target's mapping, while the polygon and region are device
    // pixels and land on the same pixels under any mapping.
    case MetaOp::kIntersectClipRect: dc.IntersectClipRect(r.rect); break;
    case MetaOp::kIntersectClipPolygon: dc.IntersectClipPolygon(r.points); break;
    case MetaOp::kIntersectClipRegion: dc.IntersectClipRegion(r.region); break;
    case MetaOp::kResetClip: dc.ResetClip(); break;
    case MetaOp::kStretchBlt:
    case MetaOp::kRenderPicture:
      // The pixels are not kept; nothing to play.
      break;
  }
}

// Order matters, as a clip set by one record limits those after it. Clip and position changes are
// not undone at the end, so a caller who needs the old ones must save and restore them around the
// call.
void PlayMetafile(DeviceContext& dc, const Metafile& metafile) {
  for (const MetaRecord& r : metafile.records) PlayRecord(dc, r);
}

}  // namespace platform
