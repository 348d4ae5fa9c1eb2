// The root class's answers to the object messages: hit test with its handle
// codes, cursors and tooltips of the handles, bounds, the selection and
// adjust handles, and the resize and rotation steps of a drag.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pageobjects/base_com.h"
#include "pageobjects/geometry.h"
#include "pageobjects/object_drawing.h"
#include "platform/byte_order.h"
#include "textcore/units.h"

namespace pageview {

using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// Handle tooltips (GBK).
constexpr const char kTipRotate[] =
    "\xCD\xCF\xB6\xAF\xB4\xCB\xB5\xF7\xBD\xDA\xC6\xF7\xBF\xC9\xD0\xFD\xD7\xAA\xB6\xD4"
    "\xCF\xF3";  // 拖动此调节器可旋转对象
constexpr const char kTipResize[] =
    "\xCD\xCF\xB6\xAF\xB4\xCB\xB5\xF7\xBD\xDA\xC6\xF7\xBF\xC9\xB8\xC4\xB1\xE4\xB3\xDF"
    "\xB4\xE7";  // 拖动此调节器可改变尺寸
constexpr const char kTipLocal[] =
    "\xCD\xCF\xB6\xAF\xB4\xCB\xB5\xF7\xBD\xDA\xC6\xF7\xBF\xC9\xB5\xF7\xD5\xFB\xB6\xD4"
    "\xCF\xF3\xBE\xD6\xB2\xBF\xB3\xDF\xB4\xE7";  // 拖动此调节器可调整对象局部尺寸
constexpr const char kTipInner[] =
    "\xCD\xCF\xB6\xAF\xB4\xCB\xB5\xF7\xBD\xDA\xC6\xF7\xBF\xC9\xB5\xF7\xD5\xFB\xB6\xD4"
    "\xCF\xF3\xC4\xDA\xB2\xBF\xBD\xE1\xB9\xB9";  // 拖动此调节器可调整对象内部结构
constexpr const char kTipButton[] =
    "\xB0\xB4\xB6\xAF\xB4\xCB\xB0\xB4\xC5\xA5\xBF\xC9\xC9\xE8\xB6\xA8\xB6\xD4\xCF\xF3"
    "\xC4\xDA\xB2\xBF\xBD\xE1\xB9\xB9";  // 按动此按钮可设定对象内部结构

// Handle codes in the order of the handle points.
constexpr int kPointCodes[9] = {kHandleTopLeft, kHandleTop,        kHandleTopRight, kHandleRight, kHandleBottomRight,
                                kHandleBottom,  kHandleBottomLeft, kHandleLeft,     kHandleKnob};

// Indexes follow GetHandlePoints: 0, 2, 4 and 6 are corners, the odd ones are side middles, and 8
// is the rotation knob, which must not count as a corner.
bool IsCorner(int index) { return index % 2 == 0 && index < 8; }

// One long side is enough. Both drawing and hit testing use this to decide whether the side
// middles and the knob exist, so the two must keep the same test.
bool IsLargeDevice(const Rect& deviceRect) {
  return std::abs(deviceRect.Width()) >= kLargeObjectPixels || std::abs(deviceRect.Height()) >= kLargeObjectPixels;
}

Point CentreOf(const Rect& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The adjust button's picture: a small raised grey square.
const platform::Bitmap& AdjustButtonBitmap() {
  // Built once, on the first call, and shared by later calls.
  static const platform::Bitmap bitmap = [] {
    platform::Bitmap b(9, 9, 0x00C0C0C0);
    for (int i = 0; i < 9; ++i) {
      // At i = 8 the light colour is written again to the top-right and bottom-left pixels, so
      // those two shared corners end up light.
      b.At(i, 0) = b.At(0, i) = 0x00FFFFFF;
      b.At(i, 8) = b.At(8, i) = 0x00404040;
    }
    return b;
  }();
  return bitmap;
}

// The cursor of a sizing handle by the rotation (tenths of a degree).
ObjectCursor SizingCursor(int code, int r) {
  using C = ObjectCursor;
  // Diagonal handles are looked up 450 further on, which keeps their limits above zero. For the
  // top-left handle at rotation 450, s is 900 and the cursor is north-south, because that corner
  // now points straight up.
  const int s = r + 450;
  switch (code) {
    case kHandleTopLeft:
    case kHandleBottomRight:
      if (s < 650 || s > 3850) return C::kCursorSizeNWSE;
      if (s < 1150) return C::kCursorSizeNS;
      if (s < 1550) return C::kCursorSizeNESW;
      if (s < 2050) return C::kCursorSizeWE;
      if (s < 2350) return C::kCursorSizeNWSE;
      if (s < 2850) return C::kCursorSizeNS;
      if (s < 3350) return C::kCursorSizeNESW;
      return C::kCursorSizeWE;
    case kHandleTopRight:
    case kHandleBottomLeft:
      if (s < 650 || s > 3850) return C::kCursorSizeNESW;
      if (s < 1150) return C::kCursorSizeWE;
      if (s < 1550) return C::kCursorSizeNWSE;
      if (s < 2050) return C::kCursorSizeNS;
      if (s < 2350) return C::kCursorSizeNESW;
      if (s < 2850) return C::kCursorSizeWE;
      if (s < 3350) return C::kCursorSizeNWSE;
      return C::kCursorSizeNS;
    case kHandleTop:
    case kHandleBottom:
      // Side handles use the rotation itself. At 0 the top handle moves north-south, at 450 it has
      // turned to the upper right and gets NESW, and at 900 it gets west-east.
      if (r < 300 || r > 3400) return C::kCursorSizeNS;
      if (r < 500) return C::kCursorSizeNESW;
      if (r < 1300) return C::kCursorSizeWE;
      if (r < 1500) return C::kCursorSizeNWSE;
      if (r < 2100) return C::kCursorSizeNS;
      if (r < 2500) return C::kCursorSizeNESW;
      if (r < 3100) return C::kCursorSizeWE;
      return C::kCursorSizeNWSE;
    default:  // left and right middles
      // The same limits as for top and bottom, with each cursor turned by a quarter.
      if (r < 300 || r > 3400) return C::kCursorSizeWE;
      if (r < 500) return C::kCursorSizeNWSE;
      if (r < 1300) return C::kCursorSizeNS;
      if (r < 1500) return C::kCursorSizeNESW;
      if (r < 2100) return C::kCursorSizeWE;
      if (r < 2500) return C::kCursorSizeNWSE;
      if (r < 3100) return C::kCursorSizeNS;
      return C::kCursorSizeNESW;
  }
}

}  // namespace

void RequestObjectCursor(ObjectCursor cursor) {
  // Recorded before the hook runs, so the request can be read even when no hook is set.
  RequestedObjectCursor = cursor;
  if (ObjectCursorHook) ObjectCursorHook(cursor);
}

bool TrackCreationFrame(const ObjectCreateTrack* track, Rect& frame) {
  if (!track) return false;
  // For other messages the caller's frame is left untouched.
  if (track->m_message != kWmMouseMove && track->m_message != kWmTimer && track->m_message != kWmLButtonUp)
    return false;
  const int dx = textcore::EnsureMinimumMagnitude(track->m_offset.x, kMinimumSide);
  const int dy = textcore::EnsureMinimumMagnitude(track->m_offset.y, kMinimumSide);
  // The offsets may be negative when the user drags up or left of the anchor, so the edges are put
  // in order here.
  frame = Rect{CreateAnchor.x, CreateAnchor.y, CreateAnchor.x + dx, CreateAnchor.y + dy}.Normalized();
  return true;
}

// Lets drawing code work on a fixed 0..8191 grid whatever the object's size on the device. The
// mapping is left set on the context, so a caller that needs the former one must save and restore
// it.
void MapUnitSquare(platform::DeviceContext& dc, const Rect& deviceRect) {
  dc.SetMapMode(platform::MM_ANISOTROPIC);
  dc.SetViewportOrg(deviceRect.left, deviceRect.top);
  // A zero extent cannot be used as a scale, so a flat rectangle is given one device unit.
  dc.SetViewportExt(deviceRect.Width() == 0 ? 1 : deviceRect.Width(),
                    deviceRect.Height() == 0 ? 1 : deviceRect.Height());
  dc.SetWindowExt(8191, 8191);
  dc.SetWindowOrg(0, 0);
}

std::vector<AdjustValue> CBaseCom::GetAdjustValues() const {
  std::vector<AdjustValue> values;
  int length = 0;
  const std::uint8_t* data = GetPropertyBlob(kPropertyAdjustValues, length);
  if (!data) return values;
  // Entries are four bytes: two little-endian words with the coordinate in the low 13 bits and the
  // kind (first word) or axis (second word) in the top three. A first word of 0x3000 gives x =
  // 4096 and kind 1. Leftover bytes that do not fill an entry are ignored.
  for (int at = 0; at + 4 <= length; at += 4) {
    const std::uint16_t w0 = platform::LoadLe16(data + at);
    const std::uint16_t w1 = platform::LoadLe16(data + at + 2);
    values.push_back(AdjustValue{w0 & 0x1FFF, w1 & 0x1FFF, w0 >> 13, w1 >> 13});
  }
  return values;
}

bool CBaseCom::HasRotationKnob() const { return (m_flags & kObjectRotatable) && GetTypeCode() != kObjectRichLine; }

Point CBaseCom::MapAdjustPoint(Point gridPoint, Point origin) const {
  // Flipping comes before scaling, so the point is mirrored inside the rectangle. With a width of
  // 1000, x = 2048 lands about 250 from the origin, or about 750 when the object is flipped
  // horizontally.
  const Point g = FlipPoint(gridPoint);
  return Point{origin.x + platform::MulDiv(g.x, m_rect.Width(), 8191),
               origin.y + platform::MulDiv(g.y, m_rect.Height(), 8191)};
}

Point MapAdjustPointInRect(const CBaseCom& object, Point gridPoint, const Rect& rect) {
  const Point g = object.FlipPoint(gridPoint);
  return Point{rect.left + platform::MulDiv(g.x, rect.Width(), 8191),
               rect.top + platform::MulDiv(g.y, rect.Height(), 8191)};
}

// Only the top-left corner of logicalRect is used; the size comes from m_rect. The result is
// therefore right only where the context's logical units match the page units of m_rect.
Point CBaseCom::AdjustHandlePoint(const AdjustValue& value, const Rect& logicalRect, Size handleSize) const {
  const Point origin{logicalRect.left, logicalRect.top};
  Point p = MapAdjustPoint(Point{value.x, value.y}, origin);
  RotatePoint(Point{origin.x + m_rect.Width() / 2, origin.y + m_rect.Height() / 2}, p, m_rotation);
  if (value.kind == kAdjustInner || value.kind == kAdjustButton) {
    // Handles on the grid's edge are shown further out on that side.
    const Point g = FlipPoint(Point{value.x, value.y});
    if (g.x == 0) p.x -= 3 * handleSize.cx;
    if (g.x == 8191) p.x += 3 * handleSize.cx;
    if (g.y == 0) p.y -= 3 * handleSize.cy;
    if (g.y == 8191) p.y += 3 * handleSize.cy;
  }
  return p;
}

// The points run clockwise from the top-left corner, with the knob last. kPointCodes and IsCorner
// depend on this order. rect and handleSize must be in the same units: device units for hit
// testing, logical units for drawing.
void CBaseCom::GetHandlePoints(const Rect& rect, int handleSize, Point points[9]) const {
  const int cx = (rect.left + rect.right) / 2;
  const int cy = (rect.top + rect.bottom) / 2;
  points[0] = Point{rect.left, rect.top};
  points[1] = Point{cx, rect.top};
  points[2] = Point{rect.right, rect.top};
  points[3] = Point{rect.right, cy};
  points[4] = Point{rect.right, rect.bottom};
  points[5] = Point{cx, rect.bottom};
  points[6] = Point{rect.left, rect.bottom};
  points[7] = Point{rect.left, cy};
  points[8] = Point{rect.left - 3 * handleSize, rect.bottom};
  const Point centre{cx, cy};
  for (int i = 0; i < 9; ++i) RotatePoint(centre, points[i], m_rotation);
}

// Tries the adjust handles, then the nine fixed handles, then the body, so a small handle lying
// over the body can still be picked. A locked object answers only for its body. kind and axis are
// written only when an adjust handle is hit, so callers should set them beforehand.
int CBaseCom::HitTest(platform::DeviceContext* dc, const Rect& deviceRect, const Rect& /*bounds*/, Point devicePoint,
                      int& kind, int& axis) {
  const bool large = IsLargeDevice(deviceRect);
  if (!IsLocked()) {
    // Adjust handles, in the page window's logical units.
    const std::vector<AdjustValue> values = GetAdjustValues();
    if (!values.empty() && dc) {
      const Point p = dc->DPtoLP(devicePoint);
      const Rect logical = dc->DPtoLP(deviceRect).Normalized();
      const Size tolerance = dc->DPtoLP(Size{kHandleSize, kHandleSize});
      for (std::size_t i = 0; i < values.size(); ++i) {
        const AdjustValue& v = values[i];
        if (v.kind == kAdjustHidden) continue;
        // A small object offers only its local size handles, as in DrawAdjustHandles.
        if (!large && (v.kind == kAdjustInner || v.kind == kAdjustButton)) continue;
        const Point h = AdjustHandlePoint(v, logical, tolerance);
        if (std::abs(p.x - h.x) <= tolerance.cx && std::abs(p.y - h.y) <= tolerance.cy) {
          kind = v.kind;
          axis = v.axis;
          // The index is 0 or more, which is how the cursor and tooltip code tells adjust handles
          // from the fixed codes. Where handles overlap, the first in the list wins.
          return static_cast<int>(i);
        }
      }
    }
    // The nine handles.
    Point points[9];
    GetHandlePoints(deviceRect, kHandleSize, points);
    for (int i = 0; i < 9; ++i) {
      if (std::abs(devicePoint.x - points[i].x) > kHandleSize || std::abs(devicePoint.y - points[i].y) > kHandleSize)
        continue;
      if (i == 8) {
        if (large && HasRotationKnob()) return kHandleKnob;
      } else if (IsCorner(i) || large) {
        return kPointCodes[i];
      }
      // The search ends here, but the point can still count as the body below.
      break;  // within reach of a handle the object does not show
    }
  }
  // The body: the point turned back into the object's own axes.
  Point p = devicePoint;
  // Turning the point back by the rotation allows a plain comparison with the unrotated rectangle.
  // The right and bottom edges are outside, and deviceRect must have its edges in order or nothing
  // matches.
  RotatePoint(CentreOf(deviceRect), p, -m_rotation);
  const Rect r = deviceRect;
  if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return kHandleBody;
  return kHandleNone;
}

int CBaseCom::SetHandleCursor(int code, int kind, int axis) const {
  ObjectCursor cursor = kCursorNone;
  if (IsLocked()) {
    cursor = kCursorArrow;
  } else if (code >= 0) {
    // A restricted axis decides the cursor before the kind is looked at; only a free handle (axis
    // 0) shows its kind.
    switch (axis) {
      case 1: cursor = kCursorSizeWE; break;
      case 2: cursor = kCursorSizeNS; break;
      case 3: cursor = kCursorInnerStructure; break;
      case 0:
        if (kind == kAdjustLocalSize) cursor = kCursorLocalSize;
        else if (kind == kAdjustInner) cursor = kCursorInnerStructure;
        else if (kind == kAdjustButton) cursor = kCursorAdjustButton;
        break;
      default: break;
    }
  } else if (code == kHandleKnob) {
    cursor = kCursorRotate;
  } else if (code == kHandleBody) {
    cursor = kCursorSizeAll;
  } else if (code <= kHandleTopLeft && code >= kHandleRight) {
    cursor = SizingCursor(code, m_rotation);
  }
  // No request is made for a code, kind or axis without a cursor, such as a hidden handle with a
  // free axis, so the cursor requested earlier stays.
  if (cursor == kCursorNone) return 0;
  RequestObjectCursor(cursor);
  return 1;
}

// The strings are static, so the caller must not free them. The body and hidden handles have no
// tip.
const char* CBaseCom::GetHandleTip(int code, int kind) const {
  if (code == kHandleKnob) return kTipRotate;
  if (code <= kHandleTopLeft && code >= kHandleRight) return kTipResize;
  if (code >= 0) {
    switch (kind) {
      case kAdjustLocalSize: return kTipLocal;
      case kAdjustInner: return kTipInner;
      case kAdjustButton: return kTipButton;
      default: break;
    }
  }
  return nullptr;
}

void CBaseCom::DrawResizeHandles(platform::DeviceContext& dc, const Rect& rect) {
  // The handle size is converted from device units so that handles look the same size at any zoom.
  // It is used as a half width, so a square spans twice kHandleSize.
  const Size hs = dc.DPtoLP(Size{kHandleSize, kHandleSize});
  Point points[9];
  GetHandlePoints(rect, hs.cx, points);
  // Size is judged in device pixels, so zooming in can bring out the side handles and the knob.
  const bool large = IsLargeDevice(dc.LPtoDP(rect).Normalized());
  dc.SaveDC();
  // A pen of width 0 draws one pixel wide at any scale; grey marks a locked object.
  dc.SelectPen(platform::PenSpec{platform::PS_SOLID, 0, IsLocked() ? platform::RGB(192, 192, 192) : 0u});
  // The same conditions as in HitTest, so the knob is shown only where it can be grabbed.
  if (large && HasRotationKnob() && !IsLocked()) {
    dc.SelectBrush(platform::BrushSpec{platform::BS_SOLID, platform::RGB(0, 255, 0)});
    dc.Ellipse(Rect{points[8].x - hs.cx, points[8].y - hs.cy, points[8].x + hs.cx, points[8].y + hs.cy});
  }
  dc.SelectBrush(platform::BrushSpec{platform::BS_SOLID, 0xFFFFFF});
  for (int i = 0; i < 8; ++i) {
    if (!IsCorner(i) && !large) continue;
    dc.Rectangle(Rect{points[i].x - hs.cx, points[i].y - hs.cy, points[i].x + hs.cx, points[i].y + hs.cy});
  }
  // Puts back the caller's pen and brush; an early return added after SaveDC would leave the saved
  // state on the stack.
  dc.RestoreDC(-1);
}

void CBaseCom::DrawAdjustHandles(const ObjectDrawParams& params) {
  if (!params.m_dc) return;
  platform::DeviceContext& dc = *params.m_dc;
  const std::vector<AdjustValue> values = GetAdjustValues();
  if (values.empty()) return;
  const Size hs = dc.DPtoLP(Size{kHandleSize, kHandleSize});
  const Rect rect = params.m_rect;
  const bool large = IsLargeDevice(dc.LPtoDP(rect).Normalized());
  dc.SaveDC();
  dc.SelectPen(platform::PenSpec{platform::PS_SOLID, 0, 0});
  for (const AdjustValue& v : values) {
    if (v.kind == kAdjustHidden) continue;
    // Inner and button handles need a large, unlocked object. Local size handles are still drawn
    // on a locked one, though HitTest does not offer them.
    if (v.kind != kAdjustLocalSize && (!large || IsLocked())) continue;
    const Point p = AdjustHandlePoint(v, rect, hs);
    if (v.kind == kAdjustButton) {
      DrawBitmapAligned(dc, p.x, p.y, AdjustButtonBitmap(), kAlignCentre | kAlignMiddle);
      continue;
    }
    // Yellow marks inner structure handles and white marks local size handles.
    dc.SelectBrush(
        platform::BrushSpec{platform::BS_SOLID, v.kind == kAdjustInner ? platform::RGB(255, 255, 0) : 0xFFFFFFu});
    dc.Rectangle(Rect{p.x - hs.cx, p.y - hs.cy, p.x + hs.cx, p.y + hs.cy});
  }
  dc.RestoreDC(-1);
}

// The offset is the whole distance since the press, so m_rect must hold the rectangle from the
// start of the drag; the drag step message restores it before each call.
void CBaseCom::ResizeByHandle(Point offset, int code) {
  Point d = offset;
  // Sizing works along the object's own axes. At rotation 900 the right edge faces down the page,
  // so a drag of (0, 100) becomes (100, 0) and widens the object by 100.
  RotatePoint(Point{0, 0}, d, -m_rotation);
  if (code == kHandleBody) {
    m_rect = Rect{m_rect.left + d.x, m_rect.top + d.y, m_rect.right + d.x, m_rect.bottom + d.y};
    m_rect = m_rect.Normalized();
    return;
  }
  // Moves one edge outward by g, or inward when g is negative, while the opposite edge stays where
  // it is on the page.
  auto grow = [this](int g, int size, int edge) {
    // Shrinking stops at the minimum side: if that were 10, a side of 100 could lose at most 90. A
    // side already below the minimum is brought up to it.
    g = std::max(g, -(size - kMinimumSide));
    if (g == 0) return;
    // The centre must be taken before the edge moves, since the object was turned about this
    // point.
    const Point c = CentreOf(m_rect);
    Point p;
    switch (edge) {
      case 0:  // left
        m_rect.left -= g;
        p = PointOnCircle(c, m_rotation, -(g / 2));
        break;
      case 1:  // top
        m_rect.top -= g;
        p = PointOnCircle(c, m_rotation - 900, g / 2);
        break;
      case 2:  // right
        m_rect.right += g;
        p = PointOnCircle(c, m_rotation, g / 2);
        break;
      default:  // bottom
        m_rect.bottom += g;
        p = PointOnCircle(c, m_rotation - 900, -(g / 2));
        break;
    }
    // Moving an edge shifts the centre along the page's axes, but the drawn object must grow along
    // its own. Take (0.1 mm) edges 100, 0, 200, 100 at rotation 900 and g = 20 on the right: the
    // centre becomes (160, 50) where (150, 60) is needed, so the rectangle moves by (-10, 10).
    // Without this the opposite edge would drift.
    const Point now = CentreOf(m_rect);
    m_rect = Rect{m_rect.left + p.x - now.x, m_rect.top + p.y - now.y, m_rect.right + p.x - now.x,
                  m_rect.bottom + p.y - now.y};
  };
  // Left and top count a negative offset as growth, hence the minus signs. A corner handle passes
  // two of these tests and so moves two edges, one after the other.
  if (code == kHandleTopLeft || code == kHandleBottomLeft || code == kHandleLeft) grow(-d.x, m_rect.Width(), 0);
  if (code == kHandleTopLeft || code == kHandleTopRight || code == kHandleTop) grow(-d.y, m_rect.Height(), 1);
  if (code == kHandleTopRight || code == kHandleBottomRight || code == kHandleRight) grow(d.x, m_rect.Width(), 2);
  if (code == kHandleBottomLeft || code == kHandleBottomRight || code == kHandleBottom) grow(d.y, m_rect.Height(), 3);
  m_rect = m_rect.Normalized();
}

void CBaseCom::SetRectRotated(const Rect& newRect) {
  if (m_rotation == 0 || m_rotation == 3600) {
    m_rect = newRect;
    return;
  }
  auto apply = [this](int& edge, int d, int angle) {
    if (d == 0) return;
    // As in ResizeByHandle, the old centre is kept so that half the edge's movement can be applied
    // along the turned axis.
    const Point c = CentreOf(m_rect);
    edge += d;
    const Point p = PointOnCircle(c, angle, d / 2);
    const Point now = CentreOf(m_rect);
    m_rect = Rect{m_rect.left + p.x - now.x, m_rect.top + p.y - now.y, m_rect.right + p.x - now.x,
                  m_rect.bottom + p.y - now.y};
  };
  // The differences are taken from the old rectangle, then applied in turn.
  const int dl = newRect.left - m_rect.left;
  const int dr = newRect.right - m_rect.right;
  const int dt = newRect.top - m_rect.top;
  const int db = newRect.bottom - m_rect.bottom;
  apply(m_rect.left, dl, m_rotation);
  apply(m_rect.right, dr, m_rotation);
  apply(m_rect.top, dt, m_rotation + 900);
  apply(m_rect.bottom, db, m_rotation + 900);
}

// The code decides what param points to, and the casts are unchecked, so the caller must pass the
// matching structure. extra also depends on the code: a selected flag for bounds, a pointer for a
// drag step.
int CBaseCom::OnObjectMessage(int code, void* param, std::intptr_t extra) {
  switch (code) {
    case kObjMsgSetCreateCursor: RequestObjectCursor(kCursorCross); return ObjResultDone;
    case kObjMsgHitTest: {
      auto* hit = static_cast<ObjectHitParams*>(param);
      if (!hit) return ObjResultNoHit;
      hit->m_code = HitTest(hit->m_dc, hit->m_rect, hit->m_bounds, hit->m_point, hit->m_kind, hit->m_axis);
      if (hit->m_code == kHandleBody) return ObjResultHitMove;
      if (hit->m_code <= kHandleTopLeft && hit->m_code >= kHandleKnob) return ObjResultHitHandle;
      return ObjResultNoHit;
    }
    case kObjMsgHandleCursor: {
      auto* cursor = static_cast<ObjectCursorParams*>(param);
      if (!cursor) return ObjResultNoHit;
      int kind = 0;
      int axis = 0;
      const int hitCode = HitTest(cursor->m_dc, cursor->m_rect, cursor->m_bounds, cursor->m_point, kind, axis);
      if (hitCode == kHandleNone) return ObjResultNoHit;
      // Mode 0 only asks whether something is hit, mode 1 also sets the cursor, and other modes
      // fetch the tooltip.
      if (cursor->m_mode == 0) return ObjResultDone;
      if (cursor->m_mode == 1) return SetHandleCursor(hitCode, kind, axis) ? ObjResultDone : ObjResultNoHit;
      cursor->m_text = GetHandleTip(hitCode, kind);
      return cursor->m_text ? ObjResultDone : ObjResultNoHit;
    }
    case kObjMsgGetBounds: {
      auto* bounds = static_cast<ObjectBoundsParams*>(param);
      if (!bounds) return ObjResultNotHandled;
      Rect r = m_rect;
      // A turned object is covered by the upright box around its four corners: 100 by 40 at
      // rotation 900 needs 40 by 100.
      if (m_rotation != 0) {
        Point corners[4];
        RotateRectCorners(m_rect, corners[0], corners[1], corners[2], corners[3], m_rotation);
        r = PointsBoundingRect(corners);
      }
      // The margin is fixed in device units, so without a context it cannot be converted and is
      // left out.
      if (extra != 0 && bounds->m_dc) {
        const Size margin = bounds->m_dc->DPtoLP(Size{kSelectedBoundsMargin, kSelectedBoundsMargin});
        r = Rect{r.left - margin.cx, r.top - margin.cy, r.right + margin.cx, r.bottom + margin.cy};
      }
      bounds->m_rect = r;
      return ObjResultDone;
    }
    case kObjMsgDrawHandles: {
      const auto* params = static_cast<const ObjectDrawParams*>(param);
      if (!params || !params->m_window || !params->m_dc) return ObjResultDone;
      // Adjust handles are drawn second and lie on top, in line with HitTest, which tries them
      // first.
      DrawResizeHandles(*params->m_dc, params->m_rect);
      DrawAdjustHandles(*params);
      return ObjResultDone;
    }
    case kObjMsgDragBegin:
      // The starting geometry is kept in one shared state, so one drag runs at a time and this
      // message must come before the first step.
      ObjectDragState.m_rect = m_rect;
      ObjectDragState.m_rotation = m_rotation;
      return ObjResultDone;
    case kObjMsgDragEnd: return ObjResultDone;
    case kObjMsgDragStep: {
      auto* drag = static_cast<ObjectDragParams*>(param);
      if (!drag || !drag->m_hit) return ObjResultDone;
      if (drag->m_hit->m_code == kHandleKnob) {
        const Rect& saved = ObjectDragState.m_rect;
        const Point c = CentreOf(saved);
        Point q{saved.left, saved.bottom};
        // Finds where the bottom-left corner was on the page at the press; the offset then moves
        // it to where the user has dragged it.
        RotatePoint(c, q, ObjectDragState.m_rotation);
        q.x += drag->m_offset.x;
        q.y += drag->m_offset.y;
        const double a1 = std::atan2(static_cast<double>(q.y - c.y), static_cast<double>(q.x - c.x));
        const double a0 = std::atan2(static_cast<double>(saved.bottom - c.y), static_cast<double>(saved.left - c.x));
        // The new rotation is the angle from the unrotated corner to the dragged one, in tenths of
        // a degree. With the centre at (0, 0), a corner at (-50, 50) dragged to (-50, -50) gives
        // -135 - 135 = -270 degrees, or -2700, which becomes 900 below.
        int rotation = textcore::RoundHalfUp((a1 - a0) * 1800 / kPi);
        if (rotation < 0) rotation += 3600;
        m_rotation = rotation;
      } else {
        // Each step starts again from the saved rectangle because offsets are totals: steps of 10
        // and then 20 must end at 20, not 30.
        m_rect = ObjectDragState.m_rect;
        ResizeByHandle(drag->m_offset, drag->m_hit->m_code);
      }
      // extra, when not zero, is the address of a handle that receives the outline. It is made
      // last so that it shows the new geometry.
      if (extra) *reinterpret_cast<platform::MetafileHandle*>(extra) = MakeOutline();
      return ObjResultDone;
    }
    default: return ObjResultNotHandled;
  }
}

int DrawObject(CBaseCom& object, const ObjectDrawParams& params) {
  // The message takes a plain void pointer, so const is cast away; a handler of this message must
  // not change the parameters. The root class answers it as not handled.
  return object.OnObjectMessage(kObjMsgDraw, const_cast<ObjectDrawParams*>(&params), 0);
}

int DrawObjectHandles(CBaseCom& object, const ObjectDrawParams& params) {
  return object.OnObjectMessage(kObjMsgDrawHandles, const_cast<ObjectDrawParams*>(&params), 0);
}

Rect GetObjectBounds(CBaseCom& object, platform::DeviceContext& dc, bool selected) {
  ObjectBoundsParams bounds;
  bounds.m_dc = &dc;
  // Filled in beforehand because the message's answer is not checked: an object that does not
  // handle it still yields its unrotated rectangle.
  bounds.m_rect = object.m_rect;
  object.OnObjectMessage(kObjMsgGetBounds, &bounds, selected ? 1 : 0);
  return bounds.m_rect;
}

}  // namespace pageview
