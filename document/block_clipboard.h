// The program-wide block clipboard of the editing commands: the copied
// lines (each a line-end byte and its text), the kind of block they came
// from, the object data that some kinds carry (an attribute block for
// kind 5), and clones of the page objects anchored in the copied lines.
//
// The system clipboard carries a mark of ours that says the block clipboard
// holds the data (ClipboardMark), beside the same text in plain form for
// other programs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pageobjects/base_com.h"

namespace document {

// The 32-bit values of the program's own clipboard format.
enum ClipboardMark : std::uint32_t {
  kMarkBlockData = 2,    // the block clipboard holds block data
  kMarkPageObjects = 4,  // the block clipboard holds page objects
};

struct BlockClipboard {
  // Kind 5: the lines are one empty hard-return line and the object data is
  // an attribute block.
  static constexpr std::uint8_t kAttributeBlock = 5;

  std::vector<std::string> m_lines;
  std::uint8_t m_blockType = 0;
  std::vector<std::uint8_t> m_objectData;
  // The clipboard file holds copied embedded items.
  bool m_holdsOleItems = false;
  // Clones of the page objects copied with the lines, in the order of their
  // anchor codes, or the page window's copied objects.
  std::vector<std::unique_ptr<pageview::CBaseCom>> m_objects;

  // Removes the lines, the kind and the object data; the page objects stay.
  void Clear() {
    m_lines.clear();
    m_blockType = 0;
    m_objectData.clear();
    m_holdsOleItems = false;
  }
  // Deletes the page objects.
  void ClearObjects() { m_objects.clear(); }
};

// The program's one block clipboard.
BlockClipboard& TheBlockClipboard();

// The file of the embedded items copied with the last exported block, in the
// temporary folder.
inline constexpr const char* kClipboardItemFileName = "EFADCOPY.TMP";

}  // namespace document
