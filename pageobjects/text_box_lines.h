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
    m_lineMetrics.SetSize(0, 10);
    textcore::theDataManager.Empty(m_layoutBlock, false);
    m_inlineItems.Clear();
  }

  // The id of the text box object the lines belong to.
  std::int32_t m_ownerId = 0;
  std::vector<std::string> m_lines;
  textcore::BlockHandle m_layoutBlock = 0;
  textcore::LineWidthTable m_lineWidths;
  // Height, spacing and flags of each line, read as the three tables
  // below.
  textcore::LineMetricTable m_lineMetrics;
  textcore::LineHeightColumn m_lineHeights{m_lineMetrics};
  textcore::LineSpacingColumn m_lineSpacings{m_lineMetrics};
  textcore::LineFlagColumn m_lineFlags{m_lineMetrics};
  textcore::InlineItemList m_inlineItems;
};

}  // namespace pageview
