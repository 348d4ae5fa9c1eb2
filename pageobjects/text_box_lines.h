// The lines of a text box and their layout: what a text box holds of its
// own text (each line its line-end byte, then its text, as the document's
// lines) and what the document's layout of those lines leaves behind for
// drawing them (per line width, height, spacing and flags, the attribute
// records and the inline items).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "textcore/data_manager.h"
#include "textcore/line_metrics.h"
#include "textcore/line_records.h"
#include "textcore/line_store.h"
#include "textcore/line_widths.h"

namespace pageview {

class TextBoxLines {
 public:
  TextBoxLines() : m_layoutBlock(textcore::theDataManager.CreateBlock(0)) { ResetLayout(); }
  ~TextBoxLines() {
    if (m_layoutBlock) textcore::theDataManager.ReleaseBlock(m_layoutBlock);
  }
  TextBoxLines(const TextBoxLines&) = delete;
  TextBoxLines& operator=(const TextBoxLines&) = delete;

  // Empties the arrays, the attribute records and the inline items.
  void ResetLayout() {
    m_lineWidths.SetSize(0, 10);
    m_lineHeights.SetSize(0, 10);
    m_lineSpacings.SetSize(0, 10);
    m_lineFlags.SetSize(0, 10);
    textcore::theDataManager.Empty(m_layoutBlock, false);
    m_inlineItems.Clear();
  }

  // The id of the text box object the lines belong to.
  std::int32_t m_ownerId = 0;
  std::vector<std::string> m_lines;
  textcore::BlockHandle m_layoutBlock = 0;
  textcore::LineWidthTable m_lineWidths;
  textcore::LineMetricTable m_lineHeights;
  textcore::LineMetricTable m_lineSpacings;
  textcore::FastArray<std::uint8_t> m_lineFlags;
  textcore::InlineItemList m_inlineItems;
};

}  // namespace pageview
