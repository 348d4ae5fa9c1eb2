/*
 * Stores, loads and draws the two kinds of picture box. CPictureBox sets up its animation again
 * from the picture bytes after each load, so picture and animation stay in step. When drawing, it
 * puts the shadow and the ornamental border down first, then the picture, and lets CRectCom finish
 * on top.
 */
#include "pageview/objects/picture_box.h"

#include "pageview/objects/object_messages.h"
#include "platform/region.h"

namespace pageview {

void CPictureBox::Serialize(textcore::Archive& ar) {
  CRectCom::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_placement;
    m_picture.Serialize(ar);
    return;
  }
  ar >> m_placement;
  m_picture.Serialize(ar);
  LoadAnimation();
}

// The picture comes before the placement here, the reverse of Serialize, and the CRectCom part is
// left out, so neither function can read what the other wrote.
void CPictureBox::ExchangePictureProperties(textcore::Archive& ar) {
  m_picture.Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_placement;
    return;
  }
  ar >> m_placement;
  LoadAnimation();
}

void CPictureBox::LoadAnimation() {
  m_animation.Reset();
  m_animated = 0;
  // The reset above makes sure that an emptied picture keeps no old animation. Load returns 0 for
  // bytes that are not a GIF, so m_animated then stays 0.
  if (!m_picture.IsEmpty()) m_animated = m_animation.Load(m_picture.Data());
}

int CPictureBox::OnObjectMessage(int code, void* param, std::intptr_t extra) {
  switch (code) {
    case kObjMsgDraw: {
      const auto* params = static_cast<const ObjectDrawParams*>(param);
      if (!params || !params->m_dc) return ObjResultDone;
      DrawShadow(*params);
      DrawOrnamentalBorder(*params);
      const Rect& r = params->m_rect;
      PictureDrawParams picture(*params->m_dc, r.left, r.top);
      picture.width = r.Width();
      picture.height = r.Height();
      picture.background = params->m_paperColor;
      picture.clip = params->m_clip;
      picture.scaleX = params->m_zoomX;
      picture.scaleY = params->m_zoomY;
      picture.placement = m_placement;
      m_picture.Render(picture);
      CRectCom::OnObjectMessage(code, param, extra);
      return ObjResultDone;
    }
    case kObjMsgGetRegion:
    case kObjMsgGetMainRegion: {
      const auto* params = static_cast<const ObjectDrawParams*>(param);
      auto* region = reinterpret_cast<platform::Region*>(extra);
      if (!params || !params->m_dc || !region) return ObjResultNoHit;
      // The region is wanted in device pixels. A mapping can turn the rectangle upside down, so it
      // is normalized before the empty test.
      const Rect device = params->m_dc->LPtoDP(params->m_rect).Normalized();
      if (device.IsEmpty()) return ObjResultNoHit;
      *region = platform::Region::FromRect(device);
      return ObjResultDone;
    }
    default: return CRectCom::OnObjectMessage(code, param, extra);
  }
}

void CPCXPictureBox::Serialize(textcore::Archive& ar) {
  CRectCom::Serialize(ar);
  m_picture.Serialize(ar);
}

int CPCXPictureBox::OnObjectMessage(int code, void* param, std::intptr_t extra) {
  if (code != kObjMsgDraw) return CRectCom::OnObjectMessage(code, param, extra);
  const auto* params = static_cast<const ObjectDrawParams*>(param);
  if (!params || !params->m_dc) return ObjResultDone;
  // A block without zoom factors draws at the natural size.
  m_picture.Draw(*params->m_dc, params->m_rect.left, params->m_rect.top, params->m_zoomX > 0 ? params->m_zoomX : 1000,
                 params->m_zoomY > 0 ? params->m_zoomY : 1000, platform::ROP_DSna);
  CRectCom::OnObjectMessage(code, param, extra);
  return ObjResultDone;
}

}  // namespace pageview
