// Gradient and picture fills of characters: the page window's gradient
// pictures and pictures as the drawing context of the line engine uses them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "pageobjects/ctpic.h"
#include "pageobjects/pic.h"
#include "textcore/draw_context.h"
#include "textcore/line_pictures.h"

namespace pageview {

// Glyph gradients from a gradient picture (CCtPic::Create, then its bitmap).
class CtPicGlyphGradient : public textcore::GlyphGradientSource {
 public:
  platform::Bitmap Make(int kind, int width, int height, std::span<const ColorRef> colours, const Rect* clip) override;

 private:
  CCtPic picture_;
};

// A picture filling characters (CPic::Render at (0, 0) over the glyph's
// size, with the placement and raster operation the drawing context asks).
class PicGlyphFill : public textcore::GlyphFillPicture {
 public:
  explicit PicGlyphFill(CPic& picture) : picture_(picture) {}
  platform::Size NaturalSize() const override { return picture_.GetNaturalSize(); }
  bool Render(platform::DeviceContext& dc, int width, int height, int placement, std::uint32_t rop) override;

 private:
  CPic& picture_;
};

// Makes the gradient pictures the glyph gradient source of every drawing
// context made without one (once, at start-up).
void InstallGlyphGradients();

// The line engine's named pictures from the picture folder: pictures that
// fill characters and background pictures of character runs. Names that
// would leave the picture folder are refused.
class PicLinePictures : public textcore::LinePictureSource {
 public:
  std::unique_ptr<textcore::GlyphFillPicture> LoadFill(std::string_view gbkName) override;
  bool DrawBackground(std::string_view gbkName, platform::DeviceContext& dc, const Rect& rect, int placement,
                      ColorRef paper) override;
};

// Makes them the line engine's pictures (once, at start-up).
void InstallLinePictures();

}  // namespace pageview
