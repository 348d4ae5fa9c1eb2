// The object message protocol. The page window, the drag loops, printing
// and the line engine never call a page object's drawing or editing code
// directly: they send it a message (CBaseCom::OnObjectMessage) with a
// parameter block and one extra argument and read a result code.
//
// Messages, their parameter blocks and extra arguments:
//   124 set the creation cursor       none
//   125 creation begins               Point* (the anchor, logical)
//   126 creation tracks               ObjectCreateTrack*; extra: MetafileHandle* for the outline
//   127 creation ends                 int* (created flag)
//   128 draw                          const ObjectDrawParams*
//   133 hit test                      ObjectHitParams*
//   163 handle cursor / tooltip       ObjectCursorParams*
//   165 bounds                        ObjectBoundsParams*; extra: non-zero when selected
//   166 selection handles             const ObjectDrawParams* (m_window non-null = draw)
//   167, 169, 170 capture messages    the page window; extra: the device point (x low word, y high word)
//   172 outline                       MetafileHandle*
//   174 drag begins                   ObjectDragParams*
//   175 drag ends                     ObjectDragParams*
//   176 drag step                     ObjectDragParams*; extra: MetafileHandle* for the outline
//   177 whole region                  const ObjectDrawParams*; extra: platform::Region* (device)
//   179 shape extras                  const ObjectDrawParams*
//   181 main region                   const ObjectDrawParams*; extra: platform::Region* (device)
//   182 adjust button                 ObjectHitParams*
//
// Handle codes: -1 nothing, -2 the body, -3 top-left, -4 top-right,
// -5 bottom-left, -6 bottom-right, -7 top middle, -8 bottom middle, -9 left
// middle, -10 right middle, -11 the rotation knob, 0 and up an adjust handle
// (its index among the object's adjust values).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/device_context.h"
#include "platform/metafile.h"
#include "platform/region.h"
#include "textcore/line_records.h"

namespace pageview {

using textcore::ObjectDrawParams;

// ObjectMessageCode
enum ObjectMessageCode {
  kObjMsgSetCreateCursor = 124,
  kObjMsgCreateBegin = 125,
  kObjMsgCreateTrack = 126,
  kObjMsgCreateEnd = 127,
  kObjMsgDraw = 128,
  kObjMsgHitTest = 133,
  kObjMsgHandleCursor = 163,
  kObjMsgGetBounds = 165,
  kObjMsgDrawHandles = 166,
  kObjMsgCaptureCancel = 167,
  kObjMsgButtonUp = 169,
  kObjMsgCaptureMove = 170,
  kObjMsgGetOutline = 172,
  kObjMsgDragBegin = 174,
  kObjMsgDragEnd = 175,
  kObjMsgDragStep = 176,
  kObjMsgGetRegion = 177,
  kObjMsgDrawExtras = 179,
  kObjMsgGetMainRegion = 181,
  kObjMsgAdjustButton = 182,
};

// Results of the messages.
enum ObjectResult {
  ObjResultNotHandled = 117,
  ObjResultDone = 119,
  ObjResultCreateContinue = 129,
  ObjResultIgnored = 130,
  ObjResultNoHit = 164,
  ObjResultCapture = 168,
  ObjResultHitMove = 171,
  ObjResultHitHandle = 173,
};

enum HandleCode {
  kHandleNone = -1,
  kHandleBody = -2,
  kHandleTopLeft = -3,
  kHandleTopRight = -4,
  kHandleBottomLeft = -5,
  kHandleBottomRight = -6,
  kHandleTop = -7,
  kHandleBottom = -8,
  kHandleLeft = -9,
  kHandleRight = -10,
  kHandleKnob = -11,
};

// Handle sizes and hit tolerance, in device pixels; the size under which an
// object shows only its corners; the shortest side a drag leaves.
inline constexpr int kHandleSize = 4;
inline constexpr int kLargeObjectPixels = 20;
inline constexpr int kMinimumSide = 15;
inline constexpr int kSelectedBoundsMargin = 20;

// The cursors an object asks for. The numbered ones are the program's own
// pictures: 134 the adjust button, 241 inner structure, 242 local size, 250
// rotation.
enum ObjectCursor {
  kCursorNone = 0,
  kCursorArrow,
  kCursorCross,
  kCursorSizeNWSE,
  kCursorSizeNESW,
  kCursorSizeNS,
  kCursorSizeWE,
  kCursorSizeAll,
  kCursorAdjustButton,    // 134
  kCursorInnerStructure,  // 241
  kCursorLocalSize,       // 242
  kCursorRotate,          // 250
};

// The cursor asked for last; the page window installs the hook that shows
// it.
inline ObjectCursor RequestedObjectCursor = kCursorNone;
inline void (*ObjectCursorHook)(ObjectCursor) = nullptr;
void RequestObjectCursor(ObjectCursor cursor);

// ObjectHitParams (messages 133 and 182): the page window, its device
// context prepared as for painting (for adjust handles), the device point,
// the object's device area and a bounds rectangle (not read by the root
// class); the object writes the handle code.
struct ObjectHitParams {
  ObjectHitParams() = default;
  ObjectHitParams(void* view, platform::Point point, const platform::Rect& rect, const platform::Rect& bounds)
      : m_view(view), m_point(point), m_rect(rect), m_bounds(bounds) {}
  void* m_view = nullptr;
  platform::DeviceContext* m_dc = nullptr;
  platform::Point m_point;
  platform::Rect m_rect;
  platform::Rect m_bounds;
  int m_code = kHandleNone;
  // The adjust handle's kind and axis code when one was hit.
  int m_kind = 0;
  int m_axis = 0;
};

// ObjectCursorParams (message 163): mode 0 only answers whether the point is
// on the object, 1 sets the cursor, 2 returns the tooltip text (GBK).
struct ObjectCursorParams {
  ObjectCursorParams() = default;
  ObjectCursorParams(void* view, const platform::Rect& rect, const platform::Rect& bounds, platform::Point point,
                     int mode)
      : m_view(view), m_rect(rect), m_bounds(bounds), m_point(point), m_mode(mode) {}
  void* m_view = nullptr;
  platform::DeviceContext* m_dc = nullptr;
  platform::Rect m_rect;
  platform::Rect m_bounds;
  platform::Point m_point;
  const char* m_text = nullptr;
  int m_mode = 0;
};

// Message 165.
struct ObjectBoundsParams {
  platform::DeviceContext* m_dc = nullptr;
  platform::Rect m_rect;  // out, logical units
};

// ObjectDragParams (messages 174 to 176): the press, the pointer on the
// object's 0..8191 grid at the press, the pointer relative to the object's
// top-left at the press in 0.1 mm, and the movement since the press in 0.1 mm.
struct ObjectDragParams {
  ObjectHitParams* m_hit = nullptr;
  platform::Point m_grid;
  platform::Point m_pagePosition;
  platform::Point m_offset;
};

// Message 126: the creation loop's window message and the pointer's offset
// from the anchor in logical units.
inline constexpr int kWmMouseMove = 0x200;
inline constexpr int kWmLButtonUp = 0x202;
inline constexpr int kWmTimer = 0x113;
struct ObjectCreateTrack {
  int m_message = kWmMouseMove;
  platform::Point m_offset;
};

// ObjectDragState: the rectangle and rotation of the object being dragged,
// as they were at message 174. One drag at a time.
struct ObjectDragStateRecord {
  platform::Rect m_rect;
  int m_rotation = 0;
};
inline ObjectDragStateRecord ObjectDragState;
// CreateAnchor: the press point of a creation drag (message 125).
inline platform::Point CreateAnchor;
// The frame a creation drag (message 126) has spanned: from CreateAnchor by
// the track's offset, each side at least kMinimumSide long. False, with the
// frame left alone, for a track that is no mouse move, timer or release.
bool TrackCreationFrame(const ObjectCreateTrack* track, platform::Rect& frame);

// Sets the anisotropic mapping in which logical 0..8191 in both axes covers
// the device rectangle.
void MapUnitSquare(platform::DeviceContext& dc, const platform::Rect& deviceRect);

}  // namespace pageview
