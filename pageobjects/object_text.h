// The text a page object holds, as the document's text files read it: text
// boxes give their line array, rich text graphics the font their strings are
// drawn in (the strings themselves are the object's shape-texts property).
// A page-object class that holds text implements this beside CBaseCom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pageview {

struct RichTextFont {
  std::string faceName;  // GBK
  int height = 0;        // character height and width
  int width = 0;
  std::uint32_t colour = 0;
};

class ObjectText {
 public:
  virtual ~ObjectText() = default;
  // Text boxes: one string per line, line-end byte first; none when the
  // object has no line array.
  virtual const std::vector<std::string>* TextBoxLines() const { return nullptr; }
  // Rich text graphics: the font of their strings.
  virtual RichTextFont TextFont() const { return {}; }
};

}  // namespace pageview
