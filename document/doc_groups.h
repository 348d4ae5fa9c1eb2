// The document's own groups of members: file identity, text, layout, print
// settings, state flags and editing options. CEFADDoc is made of these and
// of the groups the other subsystems declare in their folders.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/files/view_state.h"
#include "document/print/page_format.h"
#include "document/print/print_info.h"
#include "pageobjects/text_box_lines.h"
#include "textcore/data_manager.h"
#include "textcore/line_metrics.h"
#include "textcore/line_records.h"
#include "textcore/line_store.h"
#include "textcore/line_widths.h"

namespace document {

class CEFADDoc;

inline constexpr std::uint32_t kFormatMagic = 0xEFADD0C4;

// Character heights in 1/600 inch of the named sizes, largest first; entry
// 10 is the default character size.
using FontSizeTable = std::array<std::int32_t, 16>;
inline constexpr FontSizeTable kBuiltInFontSizes = {352, 300, 218, 202, 182, 150, 134, 126,
                                                    116, 100, 88,  76,  64,  56,  48,  42};
// The table of documents read from the DOS version's text form.
inline constexpr FontSizeTable kDosFontSizes = {300, 272, 240, 200, 160, 144, 132, 120,
                                                108, 96,  80,  72,  64,  56,  48,  40};
// (width, height) pairs of the character sizes the size codes 0x92 0xB0..0xB7
// select.
inline constexpr FontSizeTable kBuiltInDosTable = {304, 304, 278, 278, 252, 252, 226, 226,
                                                   200, 200, 174, 174, 148, 148, 122, 122};
inline constexpr int kDefaultSizeEntry = 10;

// File coding: 0 plain, 5 the older DOS packed form (read only), 6 the
// DOS-compatible coded form, 8 the newer coded form.
struct DocFileIdentity {
  std::uint32_t m_fileCoding = 0;
  std::array<std::uint8_t, 16> m_fileKey{};
  std::array<char, 36> m_password{};  // zero-terminated; "@" alone: compressed, no password
  std::uint32_t m_formatMagic = kFormatMagic;
  // 0 own document, 1 Windows plain text, 2 template, 3 plain text with line
  // breaks, 4 Unicode plain text.
  std::uint32_t m_saveFormat = 0;
};

struct DocTextState {
  textcore::LineStore m_lines;
  FontSizeTable m_fontSizeTable = kBuiltInFontSizes;
  FontSizeTable m_dosTable = kBuiltInDosTable;
  // Length in bytes of the longest line seen; the text windows' horizontal
  // scroll range.
  std::int32_t m_longestLine = 10;
  TemplateInfo m_templateInfo{};
  ViewState m_viewState;
  ControlCodeChoice m_controlCodeChoice;
  std::string m_templateTitle;
  std::string m_templateFile;
  // Extent as an embedded object, 0.01 mm.
  std::int32_t m_oleExtentX = 6000;
  std::int32_t m_oleExtentY = 3000;
};

struct DocLayoutState {
  // Per line the attribute changes met by the layout.
  textcore::BlockHandle m_attrBlob = 0;
  textcore::LineWidthTable m_lineWidths;
  // Height, spacing and flags of each line, under one code a line; read
  // as the three tables below.
  textcore::LineMetricTable m_lineMetrics;
  textcore::LineHeightColumn m_lineHeights{m_lineMetrics};
  textcore::LineSpacingColumn m_lineSpacings{m_lineMetrics};
  textcore::LineFlagColumn m_lineFlags{m_lineMetrics};
  std::int32_t m_laidOutLines = 0;
  textcore::InlineItemList m_inlineObjects;
  textcore::PageMarkList m_lineMarks;
  std::vector<std::unique_ptr<textcore::PageRecord>> m_pages;
};

struct DocPrintState {
  PageFormat m_pageFormat;
  CDocPrintInfo m_printInfo;
};

struct DocStateFlags {
  std::int32_t m_autoSavePending = 0;
  std::int32_t m_busy = 1;
  std::int32_t m_readOnly = 0;
  std::int32_t m_isHelpDocument = 0;
  std::int32_t m_autoTypesetAfterLoad = 0;
  std::int32_t m_backupPending = 1;
  std::int32_t m_scrollScale = 20;
  std::int32_t m_closeRequested = 0;
  std::int32_t m_addToRecentList = 1;
  std::int32_t m_updateLinksPending = 1;
  pageview::TextBoxLines* m_editedTextBox = nullptr;  // the text box this document edits
  CEFADDoc* m_textBoxOwner = nullptr;                 // the document that holds that text box
  std::int32_t m_modifiedAtClose = 0;
  std::int32_t m_skipNextSetPathName = 0;
  std::int32_t m_firstEmptyDocument = 0;
  std::int32_t m_packedBody = 0;
  std::int32_t m_passwordJustSet = 0;
  std::uint16_t m_docFlags = 0;  // 8: a temporary document
  std::int32_t m_textAreaOnly = 0;
  // Set when the file was read from another program's form (UTF-8 text,
  // HTML, RTF or form data read as text, a hexadecimal view) and keeps its
  // path: saving asks for a name and type, as Save As does, so that the
  // other program's file is not rewritten in ours.
  std::int32_t m_foreignForm = 0;

  static constexpr std::uint16_t kTemporaryDocument = 8;
};

// Editing options kept in the view state.
struct DocEditOptions {
  static constexpr int kTabStopCount = 30;

  std::int32_t m_rightMargin = 70;
  std::int32_t m_leftMargin = 1;
  std::uint8_t m_typesetMode = 0;
  std::int32_t m_typesetStyle = 1;
  std::int32_t m_typesetAutoBounds = 1;
  std::int32_t m_autoCalc = 1;
  std::int32_t m_autoCalcDecimals = 2;
  std::int32_t m_editOption1 = 1;
  std::uint8_t m_editOption2 = 0;
  std::int32_t m_editOption3 = 1;
  std::int32_t m_editOption4 = 0;
  std::int32_t m_editOption5 = 0;
  std::array<std::uint16_t, kTabStopCount> m_tabStops = MakeTabStops();

  static constexpr std::array<std::uint16_t, kTabStopCount> MakeTabStops() {
    std::array<std::uint16_t, kTabStopCount> t{};
    for (int i = 0; i < kTabStopCount; ++i) t[i] = static_cast<std::uint16_t>(10 * i);
    return t;
  }
};

}  // namespace document
