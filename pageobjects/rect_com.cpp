/*
 * Implements the rectangle object: its stored form, hit test, fill, shadow, border, edges and
 * bounds. FillInterior and DrawShadow ask the object for its regions by message, so a derived
 * class changes the filled or shadowed shape by answering differently. Regions are in device
 * pixels while rectangles are in logical units, and the code converts between them at each
 * crossing. Loading follows the program-wide ObjectStreamVersion, which must be set before
 * Serialize reads. A file-wide flag stops a shadow from casting a shadow of its own.
 */
#include "pageobjects/rect_com.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pageobjects/border_draw.h"
#include "pageobjects/geometry.h"
#include "pageobjects/object_drawing.h"
#include "textcore/units.h"

namespace pageview {

using platform::Point;
using platform::Rect;
using platform::Region;
using platform::Size;

namespace {

// Serialize writes this many zero bytes at the end and skips as many on loading; both sides must
// agree, or whatever follows in the stream is read from the wrong place.
constexpr std::size_t kReservedBytes = 40;

}  // namespace

// The fields go out one by one in a fixed order that ReadLogFont repeats. The face name is written
// at its full array length, so the record's size does not depend on the name.
void WriteLogFont(textcore::Archive& ar, const LogFont& f) {
  ar << f.lfHeight << f.lfWidth << f.lfEscapement << f.lfOrientation << f.lfWeight;
  ar << f.lfItalic << f.lfUnderline << f.lfStrikeOut << f.lfCharSet << f.lfOutPrecision << f.lfClipPrecision
     << f.lfQuality << f.lfPitchAndFamily;
  ar.Write(f.lfFaceName.data(), f.lfFaceName.size());
}

void ReadLogFont(textcore::Archive& ar, LogFont& f) {
  ar >> f.lfHeight >> f.lfWidth >> f.lfEscapement >> f.lfOrientation >> f.lfWeight;
  ar >> f.lfItalic >> f.lfUnderline >> f.lfStrikeOut >> f.lfCharSet >> f.lfOutPrecision >> f.lfClipPrecision >>
      f.lfQuality >> f.lfPitchAndFamily;
  ar.ReadExact(f.lfFaceName.data(), f.lfFaceName.size());
}

// All stops are written whatever the count says, unlike the fill gradient in CRectCom::Serialize,
// which stores only the stops in use.
void WriteGradientSpec(textcore::Archive& ar, const GradientSpec& g) {
  ar << g.kind << g.count;
  for (ColorRef stop : g.stops) ar << stop;
}

void ReadGradientSpec(textcore::Archive& ar, GradientSpec& g) {
  ar >> g.kind >> g.count;
  for (ColorRef& stop : g.stops) ar >> stop;
}

namespace {

// Whether the shadow guard is up: the shadow draws the object itself.
bool shadowBeingDrawn = false;

// Fills a device region with a solid colour in device units.
void FillRegionSolid(platform::DeviceContext& dc, const Region& region, ColorRef color) {
  // The region is in device pixels, so the mapping is switched to one unit per pixel for the fill
  // and put back afterwards.
  dc.SaveDC();
  dc.SetMapMode(platform::MM_TEXT);
  dc.FillRegion(region, platform::BrushSpec{platform::BS_SOLID, color});
  dc.RestoreDC(-1);
}

}  // namespace

// Derived constructors start from these flags and clear what they do not offer, as CPictureBox
// does with line and fill.
CRectCom::CRectCom() { m_flags = 0x43F; }

std::optional<textcore::AnchoredObjectFrame> CRectCom::GetAnchorFrame() const {
  return textcore::AnchoredObjectFrame{m_borderWidth, m_borderWidth != 0 && !m_border.IsPlain(), m_borderGap};
}

// Storing writes one layout; loading reads as much of it as the stream's version holds. Below
// 0x1101 only the edges follow the base data, 0x1102 adds the reserved bytes, and 0x1103 has the
// border fields before them. A field added to one branch needs its counterpart at the same place
// in the other.
void CRectCom::Serialize(textcore::Archive& ar) {
  CBaseCom::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_edges << m_lineType << m_lineWidth << m_lineColor << m_shadowDir << m_shadowOffset << m_shadowColor
       << m_fillKind << m_fillColor << m_pattern << m_picturePlacement;
    ar << m_gradientKind;
    // Kind 0 stores neither count nor stops, and the loading branch makes the same test.
    if (m_gradientKind != 0) {
      // The clamped count is the one written, so it matches the stops that follow: a member of 12
      // stores 8 and eight stops.
      const std::int32_t count = std::clamp<std::int32_t>(m_gradientCount, 0, 8);
      ar << count;
      for (std::int32_t i = 0; i < count; ++i) ar << m_gradientStops[static_cast<std::size_t>(i)];
    }
    m_fillPicture.Serialize(ar);
    WriteLogFont(ar, m_font);
    ar << m_textColor << m_hAlign << m_vAlign << m_borderWidth << m_borderGap;
    // Bit 0 is the single border colour and bit 1 is no printing, so both together store 3.
    const std::uint32_t flags = (m_borderSingleColor != 0 ? 1u : 0u) | (m_noPrint != 0 ? 2u : 0u);
    ar << flags << m_borderColor;
    WriteGradientSpec(ar, m_borderGradient);
    m_border.Serialize(ar);
    const std::uint8_t reserved[kReservedBytes] = {};
    ar.Write(reserved, sizeof reserved);
    return;
  }
  const int version = ObjectStreamVersion;
  ar >> m_edges;
  if (version < 0x1101) return;
  ar >> m_lineType >> m_lineWidth >> m_lineColor >> m_shadowDir >> m_shadowOffset >> m_shadowColor >> m_fillKind >>
      m_fillColor >> m_pattern >> m_picturePlacement;
  // Done as soon as the values are read, before other code can calculate with them.
  BoundStoredAttributes();
  ar >> m_gradientKind;
  // Cleared first, so that an object loaded over an earlier state keeps no old stops when the kind
  // is 0.
  m_gradientCount = 0;
  m_gradientStops.fill(0);
  if (m_gradientKind != 0) {
    // A damaged count cannot overrun the eight stops: the stops beyond
    // them are read past.
    std::int32_t count = 0;
    ar >> count;
    for (std::int32_t i = 0; i < count; ++i) {
      ColorRef stop = 0;
      ar >> stop;
      if (i < 8) m_gradientStops[static_cast<std::size_t>(i)] = stop;
    }
    // A stored count of 12 has read twelve stops and kept eight, so 8 is set here; a negative
    // count has read none and becomes 0.
    m_gradientCount = std::clamp<std::int32_t>(count, 0, 8);
  }
  m_fillPicture.Serialize(ar);
  ReadLogFont(ar, m_font);
  ar >> m_textColor >> m_hAlign >> m_vAlign;
  if (version == 0x1103) {
    std::uint32_t flags = 0;
    ar >> m_borderWidth >> m_borderGap >> flags >> m_borderColor;
    m_borderSingleColor = (flags & 1) ? 1 : 0;
    m_noPrint = (flags & 2) ? 1 : 0;
    ReadGradientSpec(ar, m_borderGradient);
    m_border.Serialize(ar);
  }
  if (version >= 0x1102) textcore::SkipArchiveBytes(ar, kReservedBytes);
}

// Directions 1 to 8 run clockwise from the top-left, with y growing downwards: direction 3 with an
// offset of 20 gives (20, -20). Any other value means no displacement.
Point CRectCom::GetShadowOffset() const {
  const int d = m_shadowOffset;
  switch (m_shadowDir) {
    case 1: return Point{-d, -d};
    case 2: return Point{0, -d};
    case 3: return Point{d, -d};
    case 4: return Point{d, 0};
    case 5: return Point{d, d};
    case 6: return Point{0, d};
    case 7: return Point{-d, d};
    case 8: return Point{-d, 0};
    default: return Point{0, 0};
  }
}

// Passes on the vertical shadow offset in device pixels, because DrawShadow moves the region made
// from these rows: a row out of view may still cast a shadow into view.
std::pair<int, int> CRectCom::RegionRows(const platform::DeviceContext& dc) const {
  const Point offset = GetShadowOffset();
  const platform::Size moved = dc.LPtoDP(platform::Size{offset.x, offset.y});
  return VisibleDeviceRows(dc, moved.cy);
}

// Limits both values in either direction, since they go into coordinate sums such as the grown
// rectangle of kObjMsgGetBounds.
void CRectCom::BoundStoredAttributes() {
  m_lineWidth = std::clamp(m_lineWidth, -kLargestLineWidth, kLargestLineWidth);
  m_shadowOffset = std::clamp(m_shadowOffset, -kLargestShadowOffset, kLargestShadowOffset);
}

// The line width is held in tenths of a point: 30 is 3 points, about 10.58 tenths of a millimetre,
// and gives 11. The result is capped at 0x7FFF.
int CRectCom::GetLineWidthTenthMm() const {
  const double tenthMm = textcore::ConvertUnits(m_lineWidth / 10.0, textcore::kUnitPoint, textcore::kUnitTenthMm);
  return std::min(textcore::RoundHalfUp(tenthMm), 0x7FFF);
}

int CRectCom::HitLineSegment(Point p, Point q, Point point, int tolerance) const {
  // A drawn line reaches half its width to each side of the segment, so a wide line can be hit
  // anywhere on its ink: a width of 11 raises a tolerance of 3 to 5.
  if (m_lineType == kLineSolid || m_lineType == kLineFlat) tolerance = std::max(tolerance, GetLineWidthTenthMm() / 2);
  Point qs1, qs2, qBeyond, ps1, ps2, pBeyond;
  // Called once in each direction, so that the points at both ends join into one closed outline
  // around the segment.
  ArrowHeadPoints(p, q, tolerance, &qs1, &qs2, &qBeyond, nullptr);
  ArrowHeadPoints(q, p, tolerance, &ps1, &ps2, &pBeyond, nullptr);
  // Only the point's row of the region is made: a segment of a huge line
  // would cost a row for each of its pixels.
  const std::vector<std::vector<Point>> polygon{{qs1, qBeyond, qs2, ps1, pBeyond, ps2}};
  return Region::FromPolygons(polygon, platform::WINDING, point.y, point.y + 1).Contains(point) ? 1 : 0;
}

// A plain rectangle has no picture of its own, but it writes an empty one with placement 0 and
// reads past whatever is there. This keeps the stream in step with CPictureBox, which uses the
// same order.
void CRectCom::ExchangePictureProperties(textcore::Archive& ar) {
  CPic none;
  none.Serialize(ar);
  std::uint32_t placement = 0;
  if (ar.IsStoring()) ar << placement;
  else ar >> placement;
}

// A pattern answers with its background colour. White stands for the white fill and also for
// pictures and gradients, which have no single colour.
ColorRef CRectCom::GetFillColor() const {
  switch (m_fillKind) {
    case kFillTransparent: return platform::kAutoColor;
    case kFillPattern: return m_patternBackColor;
    case kFillColour: return m_fillColor;
    default: return 0xFFFFFF;
  }
}

// The outline is recorded with the unrotated rectangle's corner at (0, 0), so only the size and
// rotation of m_rect matter, not its position. It turns about the centre, (50, 20) for a size of
// 100 x 40.
platform::MetafileHandle CRectCom::MakeOutline() {
  const int w = m_rect.Width();
  const int h = m_rect.Height();
  Point corners[4];
  RotateRectCorners(Rect{0, 0, w, h}, corners[0], corners[1], corners[2], corners[3], m_rotation, Point{w / 2, h / 2});
  platform::RecordingDeviceContext recorder;
  recorder.MoveTo(corners[0].x, corners[0].y);
  for (int i = 1; i < 4; ++i) recorder.LineTo(corners[i].x, corners[i].y);
  recorder.LineTo(corners[0].x, corners[0].y);
  return recorder.Snapshot();
}

// Works in three steps: the object's region gets the chosen fill, the part of the main region
// outside it is painted white, and the object then draws its extras on top. A transparent fill
// skips all three.
void CRectCom::FillInterior(const ObjectDrawParams& params) {
  if (!params.m_dc || m_fillKind == kFillTransparent) return;
  platform::DeviceContext& dc = *params.m_dc;
  Region whole;
  const bool haveWhole =
      SendSelf(kObjMsgGetRegion, params, reinterpret_cast<std::intptr_t>(&whole)) != ObjResultNotHandled;
  if (haveWhole && !whole.IsEmpty()) {
    switch (m_fillKind) {
      case kFillWhite: FillRegionSolid(dc, whole, 0xFFFFFF); break;
      case kFillColour: FillRegionSolid(dc, whole, m_fillColor); break;
      case kFillPattern: {
        platform::BrushSpec brush;
        if (CreateFillPatternBrush(m_pattern, brush, m_fillColor))
          FillRegionWithPattern(dc, whole, brush, m_fillColor, m_patternBackColor);
        break;
      }
      case kFillPicture:
      case kFillGradient: {
        // Pictures and gradients are laid out in a logical rectangle, so the region's bounding box
        // is converted back and the region itself becomes the clip that gives the shape.
        const Rect box = dc.DPtoLP(whole.GetBox()).Normalized();
        if (box.IsEmpty()) break;
        dc.SaveDC();
        dc.IntersectClipRegion(whole);
        if (m_fillKind == kFillPicture) {
          PictureDrawParams picture(dc, box.left, box.top);
          picture.width = box.Width();
          picture.height = box.Height();
          picture.placement = m_picturePlacement;
          picture.scaleX = params.m_zoomX;
          picture.scaleY = params.m_zoomY;
          picture.clip = params.m_clip;
          picture.background = params.m_paperColor;
          m_fillPicture.Render(picture);
        } else {
          CCtPic gradient;
          const std::span<const ColorRef> stops(m_gradientStops.data(),
                                                static_cast<std::size_t>(std::clamp(m_gradientCount, 0, 8)));
          gradient.FillRect(dc, box, params.m_clip.IsEmpty() ? nullptr : &params.m_clip, m_gradientKind, stops,
                            platform::SRCCOPY);
        }
        dc.RestoreDC(-1);
        break;
      }
      default: break;
    }
  }
  Region main;
  if (SendSelf(kObjMsgGetMainRegion, params, reinterpret_cast<std::intptr_t>(&main)) != ObjResultNotHandled) {
    if (haveWhole) {
      // Only the difference is painted, because filling all of the main region would cover the
      // fill just drawn.
      const Region outside = Region::Combine(main, whole, platform::RGN_DIFF);
      if (!outside.IsEmpty()) FillRegionSolid(dc, outside, 0xFFFFFF);
    } else if (!main.IsEmpty()) {
      FillRegionSolid(dc, main, 0xFFFFFF);
    }
  }
  // The null pen keeps shapes drawn as extras from getting an outline; the caller's pen is
  // selected again afterwards.
  const platform::PenSpec previous = dc.SelectPen(platform::PenSpec{platform::PS_NULL, 0, 0});
  SendSelf(kObjMsgDrawExtras, params);
  dc.SelectPen(previous);
}

void CRectCom::DrawShadow(const ObjectDrawParams& params) {
  // A draw handler may call DrawShadow itself, as CPictureBox does, so the draw message sent below
  // would recurse without this flag. The guard lowers it on each way out, exceptions included.
  if (shadowBeingDrawn || m_shadowDir == 0 || !params.m_dc) return;
  shadowBeingDrawn = true;
  struct Guard {
    ~Guard() { shadowBeingDrawn = false; }
  } guard;
  platform::DeviceContext& dc = *params.m_dc;
  const Point offset = GetShadowOffset();
  // An object with a region casts it; one without (a plain rectangle, an
  // open figure) is drawn once more in the shadow colour.
  Region main;
  if (SendSelf(kObjMsgGetMainRegion, params, reinterpret_cast<std::intptr_t>(&main)) == ObjResultDone) {
    // A mapped point includes the context's origin, so the shift is the difference of two mapped
    // points: if (0, 0) maps to 10 and the offset to 14, the region moves by 4 pixels.
    const Point origin = dc.LPtoDP(Point{0, 0});
    const Point moved = dc.LPtoDP(offset);
    main.Offset(moved.x - origin.x, moved.y - origin.y);
    FillRegionSolid(dc, main, m_shadowColor);
    return;
  }
  ObjectDrawParams shadow = params;
  shadow.m_rect = Rect{params.m_rect.left + offset.x, params.m_rect.top + offset.y, params.m_rect.right + offset.x,
                       params.m_rect.bottom + offset.y};
  // The draw handler takes its colours from the members, so these are replaced for one draw and
  // then put back; they are the object's stored attributes.
  const std::int32_t fillKind = m_fillKind;
  const ColorRef fillColor = m_fillColor, lineColor = m_lineColor, textColor = m_textColor;
  m_fillKind = kFillColour;
  m_fillColor = m_lineColor = m_textColor = m_shadowColor;
  SendSelf(kObjMsgDraw, shadow);
  m_fillKind = fillKind;
  m_fillColor = fillColor;
  m_lineColor = lineColor;
  m_textColor = textColor;
}

void CRectCom::DrawOrnamentalBorder(const ObjectDrawParams& params) {
  if (m_borderWidth == 0 || !params.m_dc) return;
  // The thickness 4 * m_borderWidth + 4, 16 for a width of 3, must stay the same as in
  // kObjMsgGetBounds, or the bounds would not match the border drawn.
  pageview::Draw(m_border, *params.m_dc, params.m_rect, m_borderGap, 4 * m_borderWidth + 4, m_borderColor,
                 m_borderSingleColor == 1 ? nullptr : &m_borderGradient, m_rotation, nullptr, 0);
}

int CRectCom::OnObjectMessage(int code, void* param, std::intptr_t extra) {
  switch (code) {
    case kObjMsgCreateBegin:
      if (param) CreateAnchor = *static_cast<const Point*>(param);
      return ObjResultDone;
    case kObjMsgCreateTrack: {
      const auto* track = static_cast<const ObjectCreateTrack*>(param);
      if (!TrackCreationFrame(track, m_rect)) return ObjResultIgnored;
      // The outline is handed out only when the sender passes a place for it in extra.
      if (extra) *reinterpret_cast<platform::MetafileHandle*>(extra) = MakeOutline();
      // Releasing the left button ends the creation; until then the sender is told to go on
      // tracking.
      return track->m_message == kWmLButtonUp ? ObjResultDone : ObjResultCreateContinue;
    }
    case kObjMsgCreateEnd: return ObjResultDone;
    case kObjMsgDraw: {
      const auto* params = static_cast<const ObjectDrawParams*>(param);
      if (!params || !params->m_window || !params->m_dc) return ObjResultDone;
      platform::DeviceContext& dc = *params->m_dc;
      const Rect& r = params->m_rect;
      // The first corner is repeated at the end, so side i runs from corner i to corner i + 1. The
      // edge bits below must stay in the same order.
      const Point corners[5] = {
          {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
      const int bits[4] = {kEdgeTop, kEdgeRight, kEdgeBottom, kEdgeLeft};
      dc.MoveTo(corners[0].x, corners[0].y);
      for (int i = 0; i < 4; ++i) {
        if (m_edges & bits[i]) dc.LineTo(corners[i + 1].x, corners[i + 1].y);
        else dc.MoveTo(corners[i + 1].x, corners[i + 1].y);
      }
      return ObjResultDone;
    }
    case kObjMsgGetBounds: {
      // The base class answers first, and the rectangle it leaves is then grown for line, shadow
      // and border in turn.
      const int result = CBaseCom::OnObjectMessage(code, param, extra);
      auto* bounds = static_cast<ObjectBoundsParams*>(param);
      if (!bounds) return result;
      Rect r = bounds->m_rect;
      if (m_lineType == kLineSolid || m_lineType == kLineFlat) {
        // Half the line width lies outside the rectangle, with one unit more for rounding: a width
        // of 10 grows each side by 6.
        const int grow = m_lineWidth / 2 + 1;
        r = Rect{r.left - grow, r.top - grow, r.right + grow, r.bottom + grow};
      }
      if (m_shadowDir != 0) {
        const Point o = GetShadowOffset();
        // Covers both the object and its shifted copy: left 100 and right 300 with a shift of -20
        // become 80 and 300.
        r = Rect{std::min(r.left, r.left + o.x), std::min(r.top, r.top + o.y), std::max(r.right, r.right + o.x),
                 std::max(r.bottom, r.bottom + o.y)};
      }
      if (m_borderWidth != 0) {
        r = pageview::GetOuterRect(m_border, r, m_borderGap, 4 * m_borderWidth + 4);
      }
      bounds->m_rect = r;
      return result;
    }
    case kObjMsgGetOutline:
      if (param) *static_cast<platform::MetafileHandle*>(param) = MakeOutline();
      return ObjResultDone;
    default: return CBaseCom::OnObjectMessage(code, param, extra);
  }
}

}  // namespace pageview
