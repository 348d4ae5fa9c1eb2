/*
 * Supplies glyphs with gradient bitmaps and picture fills by handing the work to picture objects,
 * and installs one gradient maker for the text engine.
 */
#include "pageview/objects/glyph_fills.h"

namespace pageview {

platform::Bitmap CtPicGlyphGradient::Make(int kind, int width, int height, std::span<const ColorRef> colours,
                                          const Rect* clip) {
  Rect clamped = clip ? *clip : Rect{};
  if (!picture_.Create(kind, width, height, colours, clip ? &clamped : nullptr)) {
    picture_.Reset();
    return {};
  }
  platform::Bitmap bitmap = picture_.CreateBitmap();
  // The bitmap is taken before the picture is emptied, so the shared instance keeps no gradient
  // between calls.
  picture_.Reset();
  return bitmap;
}

bool PicGlyphFill::Render(platform::DeviceContext& dc, int width, int height, int placement, std::uint32_t rop) {
  PictureDrawParams params(dc, 0, 0);
  params.width = width;
  params.height = height;
  params.placement = placement;
  params.rop = rop;
  return picture_.Render(params) == 1;
}

void InstallGlyphGradients() {
  // Static, because GlyphGradients keeps its address after the return.
  static CtPicGlyphGradient gradients;
  textcore::GlyphGradients = &gradients;
}

}  // namespace pageview
