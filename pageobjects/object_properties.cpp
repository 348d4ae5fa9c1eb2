/*
 * Moves the attribute groups chosen by a mask between an object and an archive, using one routine
 * for both directions so that the written and read layouts stay in step. The mask itself is not
 * stored, so reading needs the same mask as writing. Groups follow the order of the tests below,
 * which is therefore part of the data format.
 */
#include "pageobjects/object_properties.h"

#include <algorithm>

#include "pageobjects/rect_com.h"

namespace pageview {

namespace {

// Moves one property set in either direction; `rect` is the rectangle
// object's part (a scratch one for other objects).
void Exchange(textcore::Archive& ar, std::uint32_t mask, CBaseCom& object, CRectCom& rect) {
  const bool storing = ar.IsStoring();
  auto u32 = [&](auto& field) {
    if (storing) {
      ar << static_cast<std::uint32_t>(field);
    } else {
      std::uint32_t v = 0;
      ar >> v;
      field = static_cast<std::remove_reference_t<decltype(field)>>(v);
    }
  };
  // Only the low 16 bits travel: 70000 would be stored as 4464.
  auto u16 = [&](auto& field) {
    if (storing) {
      ar << static_cast<std::uint16_t>(field);
    } else {
      std::uint16_t v = 0;
      ar >> v;
      field = static_cast<std::remove_reference_t<decltype(field)>>(v);
    }
  };
  if (mask & kPropertyLine) {
    u32(rect.m_lineType);
    u32(rect.m_lineWidth);
    u32(rect.m_lineColor);
  }
  if (mask & kPropertyShadow) {
    u32(rect.m_shadowDir);
    u32(rect.m_shadowOffset);
    u32(rect.m_shadowColor);
  }
  if (mask & kPropertyFill) {
    rect.m_fillPicture.Serialize(ar);
    u32(rect.m_fillKind);
    u32(rect.m_fillColor);
    u32(rect.m_patternBackColor);
    u32(rect.m_pattern);
    u32(rect.m_picturePlacement);
    u32(rect.m_gradientKind);
    u32(rect.m_gradientCount);
    // A stored count of 12 becomes 8. The loop below moves the whole stop array whatever the
    // count, so the count never shifts the data that follows.
    if (!storing) rect.m_gradientCount = std::clamp(rect.m_gradientCount, 0, 8);
    for (ColorRef& stop : rect.m_gradientStops) u32(stop);
  }
  if (mask & kPropertyRotation) {
    u32(object.m_rotation);
    if (!storing) object.m_rotation = NormalizeRotation(object.m_rotation);
  }
  if (mask & kPropertyPicture) rect.ExchangePictureProperties(ar);
  if (mask & kPropertyFont) {
    u32(rect.m_textColor);
    if (storing) WriteLogFont(ar, rect.m_font);
    else ReadLogFont(ar, rect.m_font);
  }
  if (mask & kPropertyAlignment) {
    u16(rect.m_hAlign);
    u16(rect.m_vAlign);
  }
  if (mask & kPropertyFlags) u32(object.m_flags);
  if (mask & kPropertyBorder) {
    u16(rect.m_borderWidth);
    u16(rect.m_borderGap);
    // Both settings share one word: single colour alone gives 1, no-print alone 2, both 3. When
    // loading, u32 replaces this initial value before the bits are unpacked.
    std::uint32_t flags = (rect.m_borderSingleColor != 0 ? 1u : 0u) | (rect.m_noPrint != 0 ? 2u : 0u);
    u32(flags);
    if (!storing) {
      rect.m_borderSingleColor = (flags & 1) ? 1 : 0;
      rect.m_noPrint = (flags & 2) ? 1 : 0;
    }
    u32(rect.m_borderColor);
    if (storing) WriteGradientSpec(ar, rect.m_borderGradient);
    else ReadGradientSpec(ar, rect.m_borderGradient);
    rect.m_border.Serialize(ar);
  }
  if (mask & kPropertyLayer) u32(object.m_layer);
  // Runs last, when all the chosen groups have been read.
  if (!storing) rect.BoundStoredAttributes();
}

}  // namespace

void WriteObjectProperties(textcore::Archive& ar, std::uint32_t mask, CBaseCom& object) {
  if (auto* rect = dynamic_cast<CRectCom*>(&object)) {
    Exchange(ar, mask, object, *rect);
    return;
  }
  // Other classes write the scratch object's defaults for rectangle attributes and drop what they
  // read, keeping the layout the same; rotation, flags and layer still reach the real object.
  CRectCom scratch;
  Exchange(ar, mask, object, scratch);
}

void ReadObjectProperties(textcore::Archive& ar, std::uint32_t mask, CBaseCom& object) {
  WriteObjectProperties(ar, mask, object);  // the direction is the archive's
}

}  // namespace pageview
