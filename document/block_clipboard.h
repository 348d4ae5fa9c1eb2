// The program-wide block clipboard of the editing commands: the copied
// lines (each a line-end byte and its text), the kind of block they came
// from, and the object data that some kinds carry (an attribute block for
// kind 5).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace document {

struct BlockClipboard {
  // Kind 5: the lines are one empty hard-return line and the object data is
  // an attribute block.
  static constexpr std::uint8_t kAttributeBlock = 5;

  std::vector<std::string> m_lines;
  std::uint8_t m_blockType = 0;
  std::vector<std::uint8_t> m_objectData;
  // The clipboard file holds copied embedded items.
  bool m_holdsOleItems = false;

  // Removes the lines, the kind and the object data.
  void Clear() { *this = BlockClipboard{}; }
};

// The program's one block clipboard.
BlockClipboard& TheBlockClipboard();

}  // namespace document
