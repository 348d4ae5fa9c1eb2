// CRectCom: the rectangle object, base of every page object but the simple
// graphics. It adds the frame line, the shadow, the fill (white, colour,
// pattern, picture, gradient or none), a font with text colour and
// alignment, an ornamental border and the do-not-print flag; the drawing
// services its derived classes call from their draw message (fill, shadow,
// border); creation by dragging a frame; and the rotated outline shown while
// it is dragged. A plain rectangle object draws only the edges of its edge
// mask, and only on the screen.
//
// Stored form, after the PageObjectStream head (written as version 0x1103;
// 32-bit little-endian unless noted): edge mask; line type, line width,
// line colour, shadow direction, shadow offset, shadow colour, fill kind,
// fill colour, pattern, picture placement; gradient kind, then (only when it
// is not 0) the stop count and the stops; the fill picture's stored form;
// the font (60 bytes); text colour; horizontal and vertical alignment (16
// bits each); border width and border gap (16 bits each, signed); border
// flags (bit 0 single colour, bit 1 do not print); border colour; the
// border's gradient (40 bytes); the border's stored form; 40 reserved zero
// bytes. Versions 0x1101 and 0x1102 stop after the alignments (0x1102 then
// has the 40 reserved bytes); 0x1100 and the old layout hold the edge mask
// only. The pattern background colour is not stored.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "pageobjects/base_com.h"
#include "pageobjects/ctpic.h"
#include "pageobjects/pic.h"
#include "textcore/border.h"

namespace pageview {

// The font record of an object (60 bytes stored, in this order).
struct LogFont {
  std::int32_t lfHeight = -32;
  std::int32_t lfWidth = 0;
  std::int32_t lfEscapement = 0;
  std::int32_t lfOrientation = 0;
  std::int32_t lfWeight = 0;
  std::uint8_t lfItalic = 0;
  std::uint8_t lfUnderline = 0;
  std::uint8_t lfStrikeOut = 0;
  std::uint8_t lfCharSet = 1;
  std::uint8_t lfOutPrecision = 7;
  std::uint8_t lfClipPrecision = 0;
  std::uint8_t lfQuality = 2;
  std::uint8_t lfPitchAndFamily = 0;
  std::array<char, 32> lfFaceName{'\xCB', '\xCE', '\xCC', '\xE5'};  // 宋体
  friend bool operator==(const LogFont&, const LogFont&) = default;
};

// Fill kinds of a rectangle object.
enum RectFillKind {
  kFillWhite = 0,
  kFillColour = 1,
  kFillPattern = 2,
  kFillPicture = 3,
  kFillGradient = 4,
  kFillTransparent = 5,
};

// Edge mask bits of a plain rectangle object.
enum RectEdges { kEdgeTop = 1, kEdgeRight = 2, kEdgeBottom = 4, kEdgeLeft = 8 };

// The 60-byte font record and the 40-byte gradient record as stored.
void WriteLogFont(textcore::Archive& ar, const LogFont& font);
void ReadLogFont(textcore::Archive& ar, LogFont& font);
void WriteGradientSpec(textcore::Archive& ar, const GradientSpec& gradient);
void ReadGradientSpec(textcore::Archive& ar, GradientSpec& gradient);

class CRectCom : public CBaseCom {
 public:
  CRectCom();
  ~CRectCom() override = default;

  std::uint16_t GetTypeCode() const override { return kObjectRect; }
  void Serialize(textcore::Archive& ar) override;
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<CRectCom>(); }
  int OnObjectMessage(int code, void* param, std::intptr_t extra) override;
  platform::MetafileHandle MakeOutline() override;
  std::optional<textcore::AnchoredObjectFrame> GetAnchorFrame() const override;

  // Drawing services of the derived classes' draw message.
  void FillInterior(const ObjectDrawParams& params);
  void DrawShadow(const ObjectDrawParams& params);
  void DrawOrnamentalBorder(const ObjectDrawParams& params);

  // The shadow's offset by direction (y downward).
  platform::Point GetShadowOffset() const;
  // The device rows of the context that a region of the object drawn on it
  // needs (first, end): those the context can show, and as many more as the
  // shadow moves the region. A region costs its rows: an object far larger
  // than the surface costs what shows of it.
  std::pair<int, int> RegionRows(const platform::DeviceContext& dc) const;
  // The line width in 0.1 mm (from tenths of a point), at most 0x7FFF.
  int GetLineWidthTenthMm() const;
  // Brings a line width and a shadow offset read from a file or an undo
  // record within the largest the properties dialog gives (5,000 tenths of
  // a point, 28,000 units) either way: the arrow heads, bounds and shadows
  // of a line as wide as 32 bits could hold cannot be formed.
  void BoundStoredAttributes();
  // Whether the point lies within the tolerance of the segment (raised to
  // half the line width for solid lines).
  int HitLineSegment(platform::Point p, platform::Point q, platform::Point point, int tolerance) const;
  // 0x7FFFFFFF for no fill, the pattern background, the fill colour, or
  // white.
  ColorRef GetFillColor() const;
  // The picture group of the property sets: a picture box moves its
  // picture and placement; other rectangle objects an empty picture and 0.
  virtual void ExchangePictureProperties(textcore::Archive& ar);

  static constexpr std::int32_t kLargestLineWidth = 5000;
  static constexpr std::int32_t kLargestShadowOffset = 28000;

  std::int32_t m_edges = 0;
  std::int32_t m_lineType = 1;
  std::int32_t m_lineWidth = 5;  // tenths of a point
  ColorRef m_lineColor = 0;
  std::int32_t m_shadowDir = 0;
  std::int32_t m_shadowOffset = 20;
  ColorRef m_shadowColor = 0xC0C0C0;
  std::int32_t m_fillKind = kFillWhite;
  ColorRef m_fillColor = 0;
  ColorRef m_patternBackColor = 0xFFFFFF;
  std::int32_t m_pattern = 0;
  std::int32_t m_picturePlacement = kPlaceTile;
  CPic m_fillPicture;
  std::int32_t m_gradientKind = 0;
  std::int32_t m_gradientCount = 0;
  std::array<ColorRef, 8> m_gradientStops{};
  LogFont m_font;
  ColorRef m_textColor = 0;
  std::int16_t m_hAlign = 0;
  std::int16_t m_vAlign = 0;
  std::int16_t m_borderWidth = 0;
  std::int16_t m_borderGap = 0;
  std::int32_t m_borderSingleColor = 1;
  std::int32_t m_noPrint = 0;
  ColorRef m_borderColor = 0;
  GradientSpec m_borderGradient;
  textcore::CBorder m_border;

 protected:
  // Answers a message for the object itself (the shadow draws the object
  // through its own draw message).
  int SendSelf(int code, const ObjectDrawParams& params, std::intptr_t extra = 0) {
    return OnObjectMessage(code, const_cast<ObjectDrawParams*>(&params), extra);
  }
};

}  // namespace pageview
