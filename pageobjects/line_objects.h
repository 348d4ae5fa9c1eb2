// Page objects drawn as strokes: the straight line with arrow heads
// (CRichLine), the polyline drawn vertex by vertex (CLineGraph) and the
// plain figures of older documents (CGraphCom).
//
// A line keeps its geometry in its property block: key 3 holds five 16-bit
// words (1, x1, y1, x2, y2) on the unit square of its rectangle, key 2 its
// handles: the two end points (always shown), then the head-settings
// buttons at the ends that have heads by the line kind (1 forward: the end
// point; 2 backward: the start point; 3 double: start, then end).
//
// A polyline keeps its vertices in key 5 (pairs of signed 32-bit values
// relative to its top-left, in units of its reference size; a reference
// width of 2147483647 leaves them unscaled).
//
// Stored forms, after the parent's:
//   CRichLine   seven bytes: end and start length steps, end and start width
//               steps, end and start head kinds, line kind;
//   CLineGraph  closed flag, reference width and height (32 bits each);
//   CGraphCom   (after the object root's form) the figure kind, 32 bits.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pageobjects/rect_com.h"

namespace pageview {

// Whether the primary mouse button is down (the page window installs the
// query); a polyline drawn with the button down is drawn freehand.
inline bool (*PrimaryMouseButtonDown)() = nullptr;

// The head-settings dialog of a line end: kind, length step and width step
// in, the chosen ones out; true on OK. The dialogs install it.
inline bool (*EditLineEnd)(platform::Point screenPoint, int& kind, int& lengthStep, int& widthStep) = nullptr;

inline constexpr int kWmLButtonDown = 0x201;
inline constexpr int kWmLButtonDblClk = 0x203;

class CRichLine : public CRectCom {
 public:
  // Steps 1, no heads, a plain line; no fill, size or border settings,
  // rotation and flips offered.
  CRichLine();
  ~CRichLine() override = default;

  std::uint16_t GetTypeCode() const override { return kObjectRichLine; }
  void Serialize(textcore::Archive& ar) override;
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<CRichLine>(); }
  int OnObjectMessage(int code, void* param, std::intptr_t extra) override;
  // End points and buttons as handles; the body only near the segment;
  // never a resize handle.
  int HitTest(platform::DeviceContext* dc, const platform::Rect& deviceRect, const platform::Rect& bounds,
              platform::Point devicePoint, int& kind, int& axis) override;
  platform::MetafileHandle MakeOutline() override;

  // Makes the rectangle the box of the two page points (at least 15 x 15)
  // and writes the points and the handles.
  void SetEndpoints(platform::Point p1, platform::Point p2);
  // The unit-square end points; none without key 3.
  std::optional<std::pair<platform::Point, platform::Point>> GetEndpoints() const;
  // The unit points on the object drawn at the origin: flipped, scaled and
  // turned about their midpoint by the rotation.
  void PlaceEndpoints(platform::Point& p1, platform::Point& p2, platform::Point origin) const;

  std::uint8_t m_endLengthStep = 1;
  std::uint8_t m_startLengthStep = 1;
  std::uint8_t m_endWidthStep = 1;
  std::uint8_t m_startWidthStep = 1;
  std::uint8_t m_endKind = 0;
  std::uint8_t m_startKind = 0;
  std::uint8_t m_lineKind = 0;  // 0 line, 1 forward, 2 backward, 3 double arrow
};

class CLineGraph : public CRectCom {
 public:
  static constexpr std::int32_t kUnscaled = 2147483647;

  // Open, unscaled; no border settings, rotation and flips offered.
  CLineGraph();
  ~CLineGraph() override = default;

  std::uint16_t GetTypeCode() const override { return kObjectLineGraph; }
  void Serialize(textcore::Archive& ar) override;
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<CLineGraph>(); }
  int OnObjectMessage(int code, void* param, std::intptr_t extra) override;
  platform::MetafileHandle MakeOutline() override;

  // The vertices as stored (key 5).
  std::vector<platform::Point> GetVertices() const;
  void SetVertices(const std::vector<platform::Point>& vertices);
  // Draws the polyline scaled into the rectangle, flipped and turned about
  // its centre; closed polylines are joined back to the first vertex.
  void DrawVertices(platform::DeviceContext& dc, const platform::Rect& rect) const;

  std::int32_t m_closed = 0;
  std::int32_t m_referenceWidth = kUnscaled;
  std::int32_t m_referenceHeight = 0;

 private:
  platform::Point origin_;  // the vertices' origin while created
};

class CGraphCom : public CBaseCom {
 public:
  enum FigureKind { kFigureRectangle = 1, kFigureRoundRect = 2, kFigureDiamond = 3, kFigureEllipse = 4 };

  // A rectangle; no properties dialog.
  CGraphCom() { m_flags &= ~static_cast<std::uint32_t>(kObjectPropertiesDialog); }
  ~CGraphCom() override = default;

  std::uint16_t GetTypeCode() const override { return kObjectGraph; }
  void Serialize(textcore::Archive& ar) override;
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<CGraphCom>(); }
  int OnObjectMessage(int code, void* param, std::intptr_t extra) override;
  platform::MetafileHandle MakeOutline() override;

  // The figure in the ordered corners with the context's pen, not filled.
  void DrawFigure(platform::DeviceContext& dc, int left, int top, int right, int bottom) const;

  std::int32_t m_figureKind = kFigureRectangle;
};

}  // namespace pageview
