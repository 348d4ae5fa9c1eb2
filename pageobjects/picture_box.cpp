/*
 * Draws, stores and reports the region of two rectangle objects that show a picture. On a draw
 * message CPictureBox paints shadow, border, picture and finally the base class's edges, each over
 * the one before. On the screen an animated picture goes through the player, whose canvas is
 * placed by the same rules as the still picture; elsewhere the still picture is rendered. The
 * player is built from the picture's bytes, so each load of the picture here is followed by
 * LoadAnimation.
 */
#include "pageobjects/picture_box.h"

#include <algorithm>

#include "pageobjects/object_messages.h"
#include "pageobjects/output_target.h"
#include "platform/region.h"

namespace pageview {

namespace {

// Where the player's canvas goes in the frame: where the picture's
// placement puts the picture (stretched, fitted keeping the aspect, at its
// natural size in one of the nine places, or the first of its tiles).
Rect CanvasPlace(const Rect& frame, int& placement, platform::Size natural, int scaleX, int scaleY) {
  const int W = frame.Width(), H = frame.Height();
  // Without a natural size there is nothing to fit or tile, and the divisions below would be by
  // zero, so the canvas is stretched. The placement is written back because the caller draws by
  // it.
  if (placement == kPlaceStretch || natural.cx <= 0 || natural.cy <= 0) {
    placement = kPlaceStretch;
    return frame;
  }
  int dw = natural.cx, dh = natural.cy;
  if (placement == kPlaceFitCentred || placement == kPlaceFitAndTile) {
    // The smaller ratio lets the whole picture fit: a 200 x 100 picture in a 400 x 300 frame gets
    // min(2, 3) = 2 and becomes 400 x 200.
    const double s = std::min(static_cast<double>(W) / dw, static_cast<double>(H) / dh);
    dw = std::max(1, static_cast<int>(dw * s));
    dh = std::max(1, static_cast<int>(dh * s));
    // Once the size is fitted, only centring or tiling is left to do, so the code below and
    // DrawCanvasPlaced need no fit cases.
    placement = placement == kPlaceFitCentred ? kPlaceCentre : kPlaceTile;
  } else {
    // The zoom is per mille, and 0 or less leaves the size alone. The size stays at least 1
    // because DrawCanvasPlaced steps its tile loops by it.
    if (scaleX > 0) dw = std::max(1, dw * scaleX / 1000);
    if (scaleY > 0) dh = std::max(1, dh * scaleY / 1000);
  }
  if (placement == kPlaceTile) return Rect{frame.left, frame.top, frame.left + dw, frame.top + dh};
  // Placements 1 to 9 run row by row: 6 gives column 2 and row 1, the middle of the right side. A
  // picture larger than the frame has its spare room taken as 0 and starts at the left or top
  // edge.
  const int column = (placement - 1) % 3, row = (placement - 1) / 3;
  const int x = frame.left + (column == 0 ? 0 : std::max(W - dw, 0) / (column == 1 ? 2 : 1));
  const int y = frame.top + (row == 0 ? 0 : std::max(H - dh, 0) / (row == 1 ? 2 : 1));
  return Rect{x, y, x + dw, y + dh};
}

// Draws the player's canvas where the picture's placement puts the picture.
void DrawCanvasPlaced(const AnimatedGif& gif, platform::DeviceContext& dc, const Rect& frame, int placement,
                      const Rect& place) {
  if (frame.Width() <= 0 || frame.Height() <= 0) return;
  if (placement == kPlaceStretch) {
    gif.DrawCanvas(dc, frame);
    return;
  }
  dc.SaveDC();
  // Cuts off the last tiles and a picture larger than its frame; RestoreDC lifts the clip again.
  dc.IntersectClipRect(frame);
  if (placement == kPlaceTile) {
    const int dw = place.Width(), dh = place.Height();
    for (int y = frame.top; y < frame.bottom; y += dh)
      for (int x = frame.left; x < frame.right; x += dw) gif.DrawCanvas(dc, Rect{x, y, x + dw, y + dh});
  } else {
    gif.DrawCanvas(dc, place);
  }
  dc.RestoreDC(-1);
}

}  // namespace

void CPictureBox::Serialize(textcore::Archive& ar) {
  CRectCom::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_placement;
    m_picture.Serialize(ar);
    return;
  }
  // The placement comes before the picture here, but after it in ExchangePictureProperties; the
  // two streams are not interchangeable.
  ar >> m_placement;
  m_picture.Serialize(ar);
  LoadAnimation();
}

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
  // Reset comes first so that an empty picture leaves no earlier animation behind.
  m_animation.Reset();
  m_animated = 0;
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
      // On the screen a box whose animation has stepped shows the frame it
      // reached, and tells its player the size it shows the frames at;
      // printing and previews show the picture's first image.
      const bool onScreen = OutputTarget == textcore::kOutputScreen && params->m_window;
      if (m_animated && onScreen) {
        // A copy, since CanvasPlace rewrites it and m_placement must keep the stored choice.
        int placement = m_placement;
        const Rect place =
            CanvasPlace(r, placement, m_picture.GetSizeOnDC(*params->m_dc), params->m_zoomX, params->m_zoomY);
        const Rect shown = params->m_dc->LPtoDP(place).Normalized();
        m_animation.ShowAt(platform::Size{shown.Width(), shown.Height()});
        if (m_animation.ShowsCanvas()) {
          DrawCanvasPlaced(m_animation, *params->m_dc, r, placement, place);
        } else {
          m_picture.Render(picture);
        }
      } else {
        m_picture.Render(picture);
      }
      CRectCom::OnObjectMessage(code, param, extra);
      return ObjResultDone;
    }
    case kObjMsgGetRegion:
    case kObjMsgGetMainRegion: {
      const auto* params = static_cast<const ObjectDrawParams*>(param);
      auto* region = reinterpret_cast<platform::Region*>(extra);
      if (!params || !params->m_dc || !region) return ObjResultNoHit;
      const Rect device = params->m_dc->LPtoDP(params->m_rect).Normalized();
      if (device.IsEmpty()) return ObjResultNoHit;
      // The region is in device pixels and cut to the rows RegionRows gives, so a very tall box
      // does not make a region of its full height.
      const auto [first, end] = RegionRows(*params->m_dc);
      *region = platform::Region::FromRect(
          Rect{device.left, std::max(device.top, first), device.right, std::min(device.bottom, end)});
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
