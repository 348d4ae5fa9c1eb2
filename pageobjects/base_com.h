// CBaseCom: the root of every object that lies on a page (text boxes,
// shapes, lines, pictures, groups): its fields, the flags word, the
// property block kept in the block store, and the head of the stored form
// every page object shares (PageObjectStream).
//
// PageObjectStream head, all 32-bit little-endian: version (0x1103 when
// written), type code, flags, page, rectangle (left, top, right, bottom),
// layer, id, rotation, then the property block's record (see
// CDataManger::SerializeHandle). Older forms are read: 0x1101 and 0x1102 are
// the same; 0x1100 has no rotation and its flags are dropped; the old layout
// (no version word, first word below 0x1000) holds a word, another word, the
// page and the rectangle only. The derived class's own part follows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "pageobjects/object_messages.h"
#include "platform/device_context.h"
#include "platform/metafile.h"
#include "textcore/archive.h"
#include "textcore/data_manager.h"
#include "textcore/engine_document.h"

namespace pageview {

// ObjectFlags: which attribute groups an object has, and its states.
enum ObjectFlags : std::uint32_t {
  kObjectPropertiesDialog = 0x1,  // edited through the object properties dialog
  kObjectHasLine = 0x2,
  kObjectHasShadow = 0x4,
  kObjectHasFill = 0x8,
  kObjectMovable = 0x10,
  kObjectSizable = 0x20,
  kObjectRotatable = 0x40,
  kObjectHasText = 0x80,
  kObjectFlippable = 0x100,
  kObjectAnchored = 0x200,   // anchored in the text by an anchor code
  kObjectHasBorder = 0x400,  // can carry an ornamental border
  kObjectFlippedX = 0x4000000,
  kObjectFlippedY = 0x8000000,
  kObjectLocked = 0x10000000,
  kObjectRepeatSameParity = 0x20000000,
  kObjectRepeatAll = 0x40000000,
};

// The 16-bit code of a page-object class.
enum ObjectTypeCode : std::uint16_t {
  kObjectBase = 1,        // CBaseCom
  kObjectRect = 2,        // CRectCom
  kObjectTextBox = 3,     // CTextBox
  kObjectGraph = 4,       // CGraphCom
  kObjectPictureBox = 5,  // CPictureBox
  kObjectPcxPictureBox = 6,
  kObjectNPTextBox = 7,  // CNPTextBox
  kObjectRichLine = 8,
  kObjectRichGraph = 9,   // geometric shape
  kObjectGroup = 10,      // CCmbObj
  kObjectLineGraph = 11,  // polyline
};

// Keys of the property block.
enum ObjectPropertyKey : std::uint16_t {
  kPropertyAdjustValues = 2,
  kPropertyShapePath = 3,
  kPropertyShapeTexts = 4,
  kPropertyPolylinePoints = 5,
};

inline constexpr std::int32_t kPageObjectStreamVersion = 0x1103;

// The stream version of the object read last (0x1100 to 0x1103, or 1 for
// the old layout); the derived classes' readers consult it.
inline int ObjectStreamVersion = 0;

// The display name of a class by its type code (GBK); empty for a code not
// in the table and for geometric shapes (which are named by their shape).
std::string_view ObjectTypeName(int typeCode);

// One entry of an object's adjust values (property key 2): the handle's
// place on the 0..8191 grid over the object's rectangle (before flipping),
// its kind (0 local size, 1 inner structure, 2 button, 3 hidden) and its
// axis code (0 free, 1 horizontal only, 2 vertical only, 3 special).
struct AdjustValue {
  int x = 0;
  int y = 0;
  int kind = 0;
  int axis = 0;
};
enum AdjustKind { kAdjustLocalSize = 0, kAdjustInner = 1, kAdjustButton = 2, kAdjustHidden = 3 };

class CBaseCom : public textcore::CObject {
 public:
  CBaseCom() { ResetFields(); }
  // Releases the property block.
  ~CBaseCom() override;
  CBaseCom(const CBaseCom&) = delete;
  CBaseCom& operator=(const CBaseCom&) = delete;

  // Flags 0, id 0, page -1, empty rectangle, layer 0, no property block,
  // rotation 0 (a held property block is not released here).
  void ResetFields();

  virtual std::uint16_t GetTypeCode() const { return kObjectBase; }
  // The display name; derived shapes override it with their shape's name.
  virtual std::string_view GetTypeName() const { return ObjectTypeName(GetTypeCode()); }

  // Stores or loads the PageObjectStream head. A version it does not know,
  // or a property block that cannot be read or written, throws the generic
  // archive exception.
  void Serialize(textcore::Archive& ar) override;
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<CBaseCom>(); }

  // Sets an entry of the property block, making the block on first use.
  bool SetProperty(std::uint16_t key, const void* data, int length);
  bool RemoveProperty(std::uint16_t key);
  // The entry's bytes and length; null and 0 when there is no block, no
  // entry or only a marker.
  const std::uint8_t* GetPropertyBlob(std::uint16_t key, int& length) const;

  // The frame an object anchored in the text keeps around itself (objects
  // with a frame line and an ornamental border say so); none by default.
  virtual std::optional<textcore::AnchoredObjectFrame> GetAnchorFrame() const { return std::nullopt; }

  // ---- the object message protocol ----

  // Answers an object message (see object_messages.h); 117 for a message
  // the class does not take.
  virtual int OnObjectMessage(int code, void* param, std::intptr_t extra);
  // The handle under a device point of the object's device area: a code of
  // HandleCode or an adjust handle's index (then its kind and axis are set).
  // dc, the page window's context prepared as for painting, is needed only
  // for adjust handles. The root class does not read bounds.
  virtual int HitTest(platform::DeviceContext* dc, const platform::Rect& deviceRect, const platform::Rect& bounds,
                      platform::Point devicePoint, int& kind, int& axis);
  // The outline drawn while the object is dragged, at (0, 0); none for the
  // root class.
  virtual platform::MetafileHandle MakeOutline() { return nullptr; }

  // The object's adjust values, in order.
  std::vector<AdjustValue> GetAdjustValues() const;
  // The nine handle points of a rectangle (top-left, top middle, top-right,
  // right middle, bottom-right, bottom middle, bottom-left, left middle,
  // knob three handle sizes left of the bottom-left corner), rotated about
  // its centre by the object's rotation.
  void GetHandlePoints(const platform::Rect& rect, int handleSize, platform::Point points[9]) const;
  // Asks for the cursor of a handle; 1 when one applies.
  int SetHandleCursor(int code, int kind, int axis) const;
  // The tooltip of a handle (GBK), or null.
  const char* GetHandleTip(int code, int kind) const;
  // The selection handles and the adjust handles (message 166).
  void DrawResizeHandles(platform::DeviceContext& dc, const platform::Rect& rect);
  void DrawAdjustHandles(const ObjectDrawParams& params);
  // One drag step of a handle (offset in page units since the press).
  void ResizeByHandle(platform::Point offset, int code);
  // Sets a new rectangle, keeping the rotated object's edges that did not
  // change where they are on the page.
  void SetRectRotated(const platform::Rect& newRect);
  // A grid point flipped as the object is and mapped onto m_rect's size
  // from the origin.
  platform::Point MapAdjustPoint(platform::Point gridPoint, platform::Point origin) const;
  // The place an adjust handle is drawn and hit at, for the object's
  // rectangle in logical units and the handle size in logical units.
  platform::Point AdjustHandlePoint(const AdjustValue& value, const platform::Rect& logicalRect,
                                    platform::Size handleSize) const;
  // Rotatable (flag 0x40) and not a line.
  bool HasRotationKnob() const;

  bool IsLocked() const { return (m_flags & kObjectLocked) != 0; }
  bool IsAnchored() const { return (m_flags & kObjectAnchored) != 0; }
  // Coordinates on the 0..8191 grid over the rectangle, mirrored when the
  // object is flipped.
  int FlipX(int v) const { return (m_flags & kObjectFlippedX) ? 8191 - v : v; }
  int FlipY(int v) const { return (m_flags & kObjectFlippedY) ? 8191 - v : v; }
  platform::Point FlipPoint(platform::Point p) const { return platform::Point{FlipX(p.x), FlipY(p.y)}; }

  std::uint32_t m_flags = 0;
  std::int32_t m_id = 0;
  std::int32_t m_page = -1;
  platform::Rect m_rect;  // 0.1 mm on the page, y downward, unrotated
  std::int32_t m_layer = 0;
  textcore::BlockHandle m_properties = 0;
  std::int32_t m_rotation = 0;  // tenths of a degree
};

// Layers, ids and item numbers the program gives stay far from the ends of
// an int; one read from a damaged file is brought within this limit either
// way, so that the next layer or number after the highest, and a layer
// moved by one, never overflow.
inline constexpr std::int32_t kStoredNumberLimit = 0x3FFFFFFF;
constexpr std::int32_t ClampStoredNumber(std::int32_t n) {
  return n > kStoredNumberLimit ? kStoredNumberLimit : n < -kStoredNumberLimit ? -kStoredNumberLimit : n;
}

// The edges of a rectangle read from a file, an undo image or a pasted copy
// are brought within this limit either way (0.1 mm: about 105 m from the
// page's corner, where the largest paper is 2.8 m), so that the object's
// width and height, its centre, its bounds with frame, shadow and border,
// its outline and its place inside a group can always be formed, and so
// that what it costs to draw stays within what a page can hold.
inline constexpr std::int32_t kStoredCoordinateLimit = 0xFFFFF;
constexpr std::int32_t ClampStoredCoordinate(std::int32_t v) {
  return v > kStoredCoordinateLimit    ? kStoredCoordinateLimit
         : v < -kStoredCoordinateLimit ? -kStoredCoordinateLimit
                                       : v;
}
// A rotation read from a file or an undo record as the turn it draws,
// 0 to 3599 tenths of a degree: the turns of a group and its members add
// up without leaving an int.
constexpr std::int32_t NormalizeRotation(std::int32_t r) {
  const std::int32_t turn = r % 3600;
  return turn < 0 ? turn + 3600 : turn;
}
// Reads a rectangle (left, top, right, bottom, 32 bits each), each edge
// within the limit.
void ReadStoredRect(textcore::Archive& ar, platform::Rect& r);

// The same mapping against a given rectangle and its top-left corner.
platform::Point MapAdjustPointInRect(const CBaseCom& object, platform::Point gridPoint, const platform::Rect& rect);

// The entries the page window draws objects through.
// Draws the object (message 128); the object's answer.
int DrawObject(CBaseCom& object, const ObjectDrawParams& params);
// Draws the selection handles (message 166).
int DrawObjectHandles(CBaseCom& object, const ObjectDrawParams& params);
// The area the object covers in the context's logical units (message 165),
// widened by the selection margin when it is selected.
platform::Rect GetObjectBounds(CBaseCom& object, platform::DeviceContext& dc, bool selected);

}  // namespace pageview
