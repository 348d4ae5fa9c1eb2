// The lines an open text box editor holds, counted as its box's: what a
// backup writes and what an undo that takes the box away keeps, so that
// nothing typed in the editor is lost.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pageview {
class TextBoxLines;
}

namespace document {

class CEFADDoc;

// Whether the document is the editor of a text box that its open owner
// holds: the owner's record carries the editor's lines in that box.
bool EditsBoxOfOpenOwner(const CEFADDoc& doc);

// While it lives, the owner's text boxes whose open editors hold changed
// lines hold those lines (the editors stay as they are). The boxes get
// their own lines back however its holder's work ends.
class EditorLinesInBoxes {
 public:
  explicit EditorLinesInBoxes(const CEFADDoc& owner);
  ~EditorLinesInBoxes();
  EditorLinesInBoxes(const EditorLinesInBoxes&) = delete;
  EditorLinesInBoxes& operator=(const EditorLinesInBoxes&) = delete;

 private:
  std::vector<std::pair<pageview::TextBoxLines*, std::vector<std::string>>> kept_;
};

}  // namespace document
