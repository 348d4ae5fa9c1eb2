/*
 * Stores, lays out and paints rectangles that carry their own text lines. Serialize moves the base
 * part, the margins and the lines in one fixed order, and loading also resets the computed layout.
 * Drawing and region requests are answered in CTextBox::OnObjectMessage, while other codes fall
 * through to the base box.
 */
#include "pageobjects/text_box.h"

#include <algorithm>

#include "platform/region.h"

namespace pageview {

CNPTextBox::CNPTextBox() { m_flags &= ~static_cast<std::uint32_t>(kObjectPropertiesDialog); }

void CNPTextBox::Serialize(textcore::Archive& ar) {
  CRectCom::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_margins.left << m_margins.top << m_margins.right << m_margins.bottom;
  } else {
    ar >> m_margins.left >> m_margins.top >> m_margins.right >> m_margins.bottom;
    ResetLayout();
  }
  // One call serves both directions, so it has to stay after the margins in either branch.
  textcore::SerializeStringArray(m_lines, ar);
}

platform::Rect CNPTextBox::GetTextRect() const {
  return platform::Rect{m_rect.left + m_margins.left, m_rect.top + m_margins.top, m_rect.right - m_margins.right,
                        m_rect.bottom - m_margins.bottom};
}

void CNPTextBox::ClampMargins() {
  const auto clamp = [](int side, std::int32_t& a, std::int32_t& b) {
    // With side 30 and margins 10 and 10, 30 < 35 gives both margins 7; side 10 gives a negative
    // share, hence 0.
    if (side < a + b + 15) {
      const int share = (side - 15) / 2;
      a = b = share < 0 ? 0 : share;
    }
  };
  const platform::Rect r = m_rect.Normalized();
  clamp(r.Width(), m_margins.left, m_margins.right);
  clamp(r.Height(), m_margins.top, m_margins.bottom);
}

CTextBox::CTextBox() {
  m_flags |= kObjectPropertiesDialog;
  m_flags &= ~static_cast<std::uint32_t>(kObjectHasLine);
  m_fillKind = kFillTransparent;
}

int CTextBox::OnObjectMessage(int code, void* param, std::intptr_t extra) {
  switch (code) {
    case kObjMsgDraw: {
      const auto* params = static_cast<const ObjectDrawParams*>(param);
      if (!params || !params->m_dc) return ObjResultDone;
      // Order matters: what is painted later covers what came before.
      DrawShadow(*params);
      DrawOrnamentalBorder(*params);
      FillInterior(*params);
      return ObjResultDone;
    }
    case kObjMsgGetRegion:
    case kObjMsgGetMainRegion: {
      const auto* params = static_cast<const ObjectDrawParams*>(param);
      auto* region = reinterpret_cast<platform::Region*>(extra);
      if (!params || !params->m_dc || !region) return ObjResultNoHit;
      // Normalized because the mapping to device units can flip an axis.
      const platform::Rect device = params->m_dc->LPtoDP(params->m_rect).Normalized();
      // Only top and bottom are cut: device rows 100 to 900 with a band of 0 to 500 leave 100 to
      // 500.
      const auto [first, end] = RegionRows(*params->m_dc);
      *region = platform::Region::FromRect(
          platform::Rect{device.left, std::max(device.top, first), device.right, std::min(device.bottom, end)});
      return ObjResultDone;
    }
    default: return CNPTextBox::OnObjectMessage(code, param, extra);
  }
}

}  // namespace pageview
