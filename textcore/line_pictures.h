// Named pictures that the line engine paints: the foreground pictures that
// fill characters ("^#FP(") and the background pictures of character runs
// ("^#BP("). Their names come from the document's text and are looked up in
// the picture folder; the page objects' picture code loads and draws them
// and installs itself here at start-up. Without it the engine draws no
// picture.
#pragma once

#include <memory>
#include <string_view>

#include "platform/device_context.h"
#include "textcore/draw_context.h"

namespace textcore {

class LinePictureSource {
 public:
  virtual ~LinePictureSource() = default;
  // The named picture as a glyph fill; none when it cannot be loaded.
  virtual std::unique_ptr<GlyphFillPicture> LoadFill(std::string_view gbkName) = 0;
  // Draws the named picture into a logical rectangle with a placement mode,
  // over the paper colour; false when it cannot be loaded or drawn.
  virtual bool DrawBackground(std::string_view gbkName, platform::DeviceContext& dc, const platform::Rect& rect,
                              int placement, platform::ColorRef paper) = 0;
};

inline LinePictureSource* LinePictures = nullptr;

}  // namespace textcore
