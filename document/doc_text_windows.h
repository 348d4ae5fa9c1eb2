// The members of a document that its text windows keep: the scroll
// positions shared per splitter row and column, the code display, the caret
// of the last active text window and the requests the frames leave for the
// next text window to act on.
#pragma once

#include <array>
#include <cstdint>

namespace document {

struct DocTextWindows {
  // Top line shown in text splitter row 0 and row 1.
  std::array<std::int32_t, 2> m_paneTopLine{};
  // Left display column shown in text splitter column 0 and column 1.
  std::array<std::int32_t, 2> m_paneLeftColumn{};
  // 1: print-control codes are shown by their names.
  std::int32_t m_showCodes = 0;
  // The caret of the last active text window: line and byte offset.
  std::int32_t m_caretLine = 0;
  std::int32_t m_caretOffset = 0;
  // 1: the next size change of a text window puts its caret at the caret
  // above and repaints (set when the window switches to text only).
  std::int32_t m_placeCaretOnSize = 0;
  // The caret that the stored view state asks for: the first painting of a
  // text window places it and sets the offset back to -1.
  struct PendingTextCaret {
    std::int32_t flag = 0;
    std::int32_t offset = -1;
    std::int32_t line = 0;
  };
  PendingTextCaret m_pendingTextCaret;
};

}  // namespace document
