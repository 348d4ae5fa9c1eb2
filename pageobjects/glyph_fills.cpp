/*
 * Lets the line engine paint characters and run backgrounds with pictures and gradients by
 * wrapping CPic and CCtPic in its interfaces. The install functions store pointers to
 * function-local statics, which stay valid after the call returns. A named fill is loaded once
 * into an object the caller owns, while a background picture is loaded, drawn and dropped within
 * one call.
 */
#include "pageobjects/glyph_fills.h"

namespace pageview {

platform::Bitmap CtPicGlyphGradient::Make(int kind, int width, int height, std::span<const ColorRef> colours,
                                          const Rect* clip) {
  // Create works on a copy, so the caller's clip cannot change; a missing clip is passed on as
  // null, not as an empty rectangle.
  Rect clamped = clip ? *clip : Rect{};
  if (!picture_.Create(kind, width, height, colours, clip ? &clamped : nullptr)) {
    picture_.Reset();
    return {};
  }
  platform::Bitmap bitmap = picture_.CreateBitmap();
  // picture_ serves every call, so both exits reset it and no gradient stays behind for the next.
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

namespace {

// A glyph fill that owns its picture.
class OwnedPictureFill : public textcore::GlyphFillPicture {
 public:
  platform::Size NaturalSize() const override { return picture.GetNaturalSize(); }
  bool Render(platform::DeviceContext& dc, int width, int height, int placement, std::uint32_t rop) override {
    return PicGlyphFill(picture).Render(dc, width, height, placement, rop);
  }
  CPic picture;
};

}  // namespace

std::unique_ptr<textcore::GlyphFillPicture> PicLinePictures::LoadFill(std::string_view gbkName) {
  auto fill = std::make_unique<OwnedPictureFill>();
  if (fill->picture.LoadFromDocumentName(gbkName) != 1) return nullptr;
  return fill;
}

bool PicLinePictures::DrawBackground(std::string_view gbkName, platform::DeviceContext& dc, const Rect& rect,
                                     int placement, ColorRef paper) {
  CPic picture;
  if (picture.LoadFromDocumentName(gbkName) != 1) return false;
  PictureDrawParams params(dc, rect.left, rect.top);
  params.width = rect.Width();
  params.height = rect.Height();
  params.placement = placement;
  params.background = paper;
  return picture.Render(params) == 1;
}

void InstallLinePictures() {
  static PicLinePictures pictures;
  textcore::LinePictures = &pictures;
}

void InstallGlyphGradients() {
  static CtPicGlyphGradient gradients;
  textcore::GlyphGradients = &gradients;
}

}  // namespace pageview
