// The editing commands' fields of a document: the cursor, the current block,
// the search position and the modes the editing commands switch. They are
// declared here, below the editing commands, because the document's line
// primitives and undo journal keep them right. The line
// primitives keep the block right as text moves and the undo journal stores
// and restores it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace document {

// BlockType
enum BlockKind : std::uint8_t {
  kNoBlock = 0,
  kLineBlock = 1,
  kRectBlock = 2,  // rectangular
  kCharBlock = 3,
  kTemporaryBlock = 4,
};

struct DocEditingState {
  std::int32_t m_cursorLine = 0;
  std::int32_t m_cursorColumn = 0;

  // The current block. A block of type 4, or with a line count of 0 or
  // less, counts as no block.
  std::uint8_t m_blockType = kNoBlock;
  std::int32_t m_blockFirstLine = 0;
  std::int32_t m_blockLineCount = 0;
  std::int32_t m_blockStartColumn = 0;  // byte column on the first line
  std::int32_t m_blockEndColumn = 0;    // byte column on the last line
  std::uint8_t m_blockShown = 1;

  std::int32_t m_searchLine = 0;
  std::int32_t m_searchColumn = 0;

  // LineDrawMode: the line-drawing command is under way.
  std::uint8_t m_lineDrawMode = 0;

  // --- lines ---
  // The Back-char buffer: the characters the current run of Del and
  // Del-back presses removed, in reading order (at most 124 bytes).
  struct DeletedTextBuffer {
    static constexpr std::uint8_t kDeletingForward = 0x01;   // Del runs
    static constexpr std::uint8_t kDeletingBackward = 0x02;  // Del-back runs
    static constexpr std::uint8_t kHoldsRun = 0x04;          // the text belongs to this run
    static constexpr int kCapacity = 124;
    std::uint8_t flags = 0;
    std::string text;
  };
  DeletedTextBuffer m_deletedText;
  // The last line Kill-line removed: its line-end byte and its text without
  // trailing blanks; none before the first Kill-line.
  std::optional<std::string> m_lastKilledLine;

  // True when the block counts (a type 1 to 3 with lines).
  bool HasBlock() const { return m_blockType != kNoBlock && m_blockType != kTemporaryBlock && m_blockLineCount > 0; }
  void DropBlock() { m_blockType = kNoBlock; }
};

// The editing modes every editing command reads. The typeset margins, the
// typeset mode and automatic bounds (m_typesetAutoBounds: break at the page's
// text width) and automatic calculation (m_autoCalc, m_autoCalcDecimals) are
// kept with the other editing options (doc_groups.h).
struct DocEditModes {
  // 1 insert, 0 overwrite.
  std::int32_t m_insertMode = 1;
  // Line lock: table-line characters are protected, block columns follow
  // table columns.
  std::int32_t m_lineLock = 1;
  // Typing re-flows the typeset paragraph.
  std::int32_t m_autoReform = 1;
  // Typing widens a full table column instead of losing text.
  std::int32_t m_autoWiden = 0;
  // Calculated results of zero are written.
  std::int32_t m_showZeroResults = 1;
};

}  // namespace document
