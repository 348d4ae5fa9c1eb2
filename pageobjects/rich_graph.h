// CRichGraph: the geometric shape object. A rectangle object whose outline
// is the path of its ShapeTable row (shape_table.h), evaluated on the
// object's rectangle with its flips and rotation; its texts stand in the
// text areas of the path.
//
// Property block keys of the shape: 2 the adjust values (4 bytes each), 3
// the object's own copy of the path (16-bit words, the terminating 0
// included), which the adjust handles rewrite, 4 the ShapeTextList: entries
// of one id byte (1 to 255) and a zero-terminated GBK text, ended by a 0
// where an id is expected. Without key 3 the row's path is used.
//
// Stored form: the rectangle object's, then the shape index (32 bits).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pageobjects/object_text.h"
#include "pageobjects/rect_com.h"
#include "pageobjects/shape_table.h"
#include "platform/region.h"

namespace pageview {

// The passes of the path walker.
enum ShapePass {
  kShapePassDraw = 0,         // everything but arrow lines
  kShapePassArrows = 1,       // arrow lines only, with their heads
  kShapePassDragOutline = 2,  // curves as polygons, inner edges as moves
  kShapePassMainOutline = 3,  // the first figure only (regions, hit test)
};

// The point registers of the path language: page units, unrotated,
// program-wide, never reset.
inline platform::Point ShapePointRegisters[kShapePointRegisters];

class CRichGraph;
struct ShapeTextArea;

// An adjust callback: the object, the message's parameter block, the draw
// parameters (message 179), the adjust values (key 2 as words), the path in
// use (words; written back when the object has its own copy), the drag
// offset on the unit square (message 176) and the message. The
// adjust-handle code installs the members by callback id.
using ShapeAdjustFunction = int (*)(CRichGraph& object, void* messageParams, const ObjectDrawParams* drawParams,
                                    std::vector<std::uint16_t>& adjustValues, std::vector<std::uint16_t>& path,
                                    platform::Point offset, int message);
inline ShapeAdjustFunction ShapeAdjustFunctions[kShapeAdjustCallbackCount] = {};

// The in-place editor of a text area (message 182); the dialogs install it.
// It calls ApplyAreaText on every change.
inline bool (*EditShapeAreaText)(CRichGraph& object, const ShapeTextArea& area, void* view) = nullptr;

// What FindTextArea finds.
struct ShapeTextArea {
  std::size_t op = 0;               // the word index of the area's opcode
  int id = 0;                       // its identifier (1 to 255)
  platform::Rect bounds;            // bounds of its turned corners
  std::optional<std::string> text;  // its entry's text (GBK)
  int position = -1;                // the entry's byte position in the list
};

class CRichGraph : public CRectCom, public ObjectText {
 public:
  // For loading: rotation offered, shape 0.
  CRichGraph();
  // A new shape of the row: rotation and flips offered; open paths lose the
  // fill settings, shapes with text areas offer the text settings, curves
  // are not filled.
  explicit CRichGraph(int shapeIndex);
  ~CRichGraph() override = default;

  std::uint16_t GetTypeCode() const override { return kObjectRichGraph; }
  // The shape's name.
  std::string_view GetTypeName() const override;
  void Serialize(textcore::Archive& ar) override;
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<CRichGraph>(); }
  int OnObjectMessage(int code, void* param, std::intptr_t extra) override;
  // A body hit outside the main outline is no hit (but for open paths).
  int HitTest(platform::DeviceContext* dc, const platform::Rect& deviceRect, const platform::Rect& bounds,
              platform::Point devicePoint, int& kind, int& axis) override;
  // The path's drag outline at (0, 0).
  platform::MetafileHandle MakeOutline() override;

  // The row (none for an index outside the table).
  const ShapeEntry* Entry() const { return GetShapeEntry(m_shapeIndex); }
  // Gives the object its own copies of the row's path (key 3) and adjust
  // defaults (key 2) when it has none and the row has adjust defaults.
  void EnsureShapeProperties();
  // The path in use: key 3, else the row's path (empty without a row).
  std::vector<std::uint16_t> PathInUse() const;
  // Draws the path in use (see ShapePass) with the object's size and flips
  // at the origin; 1 when it holds an arrow line.
  int WalkPath(platform::DeviceContext& dc, platform::Point origin, int pass);
  // Draws count operations from the first, starting at the current point
  // the operations before it leave.
  void DrawPathRange(platform::DeviceContext& dc, int first, int count, platform::Point origin, int pass);
  // Mode 0 the texts of the text areas, 1 their dotted frames.
  void DrawTextAreas(const ObjectDrawParams& params, int mode);
  // The text area under a page point of the object drawn in the rectangle.
  std::optional<ShapeTextArea> FindTextArea(platform::Point point, const platform::Rect& rect) const;
  // The region of the path (pass 0, whole, or 3, main outline) drawn at
  // the rectangle's top-left, in the context's device pixels; none for open
  // paths or when nothing is enclosed.
  std::optional<platform::Region> PathRegion(const platform::DeviceContext& dc, const platform::Rect& rect, int pass,
                                             std::pair<int, int> rows);
  // Calls the row's adjust callback; 0 without a callback or a path, or for
  // the drag messages without adjust values.
  int CallAdjustCallback(int message, void* messageParams, const ObjectDrawParams* drawParams, platform::Point offset);

  // The font the area texts are drawn in (as the document's text files
  // report it).
  RichTextFont TextFont() const override;

  // The text list (key 4) as entries of id and text, and as stored.
  std::vector<std::pair<int, std::string>> GetAreaTexts() const;
  // Replaces (or adds) the text of an area: the old entry goes, the new one
  // comes first.
  void SetAreaText(int id, std::string_view text);
  // One change of an area's text while it is edited in place: the area's
  // entry is replaced, and the object grows (never shrinks, keeping its
  // top-left corner) so that the text, measured in the area's font, fits
  // the area. startSize is the object's size and areaSize the area's when
  // the editing began (page units).
  void ApplyAreaText(const ShapeTextArea& area, std::string_view text, platform::DeviceContext& dc,
                     platform::Size startSize, platform::Size areaSize);
  // The font of a text area (operands from the area's rectangle on): the
  // object's font divided by the area's divisor, with its style bits.
  platform::FontSpec AreaFont(const std::uint16_t* operands) const;

  std::int32_t m_shapeIndex = 0;

 private:
  struct Walker;
};

}  // namespace pageview
