// Manuscript paper (稿纸): a range of document lines as Chinese manuscript
// paper, pages of square cells with one character a cell, drawn with
// table-line characters.
//
// The first stage prepares the text: table lines, most print-control codes
// and page headers of other kinds go, the text is cut into manuscript lines
// of at most C cells and written, one manuscript line a text line, into the
// proof file (a manuscript line that continues its paragraph ends soft).
// The second stage reads the proof file back and fills a document with grid
// pages: each manuscript line becomes an upper rule, a row of cells and a
// lower rule; pages get border lines, a title line or the standard footer
// with the page number, and a hard page break.
//
// A cell holds one double-byte character or two single-byte characters;
// print-control codes take no cell. Codes are named here in their decoded
// form {class, parameter}; the text receives them in the current form.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace document {
class CEFADDoc;
class CodedFileStream;
}  // namespace document

namespace database {

// A code in decoded form {class, parameter}.
struct DecodedCode {
  unsigned char codeClass = 0;
  unsigned char parameter = 0;
  friend bool operator==(const DecodedCode&, const DecodedCode&) = default;
};

// The settings and running state of one generation.
struct ManuscriptLayout {
  ManuscriptLayout();

  std::uint16_t m_linesPerPage = 20;  // L
  std::uint16_t m_cellsPerLine = 20;  // C
  std::uint8_t m_gridColor = 0;       // index into the 32 named colours
  std::int32_t m_firstPageNumber = 1;
  std::uint8_t m_sideBorders = 1;        // 要左右边
  std::uint8_t m_topBottomBorders = 1;   // 要上下边
  std::uint16_t m_correctionColumn = 0;  // 批改栏列宽汉字数, full-width characters
  std::uint8_t m_emptyPaper = 0;         // 生成空稿纸
  std::uint8_t m_printTotal = 1;         // 打印总页数
  std::uint16_t m_indent = 0;            // blank half-width columns before each grid line
  std::uint16_t m_topBlankLines = 0;
  std::uint8_t m_headerMode = 0;  // a title line tops every page
  std::uint8_t m_footerMode = 0;  // a title line ends every page
  // Tracked attributes of the text.
  std::uint8_t m_boldDepth = 0;
  std::uint8_t m_chineseFont = 0;
  std::uint8_t m_outline = 0;
  std::uint8_t m_slant = 0;
  std::uint8_t m_rotation = 0;
  std::uint8_t m_shadow = 0;
  std::uint8_t m_decoration = 0;
  std::uint8_t m_hatched = 0;
  std::uint8_t m_textColor = 0;
  std::uint8_t m_westernFont = 0;
  std::string m_title;           // the current header or footer text, at most 99 bytes
  std::int32_t m_lineCount = 0;  // N: manuscript lines in the proof file
  DecodedCode m_lastSize{0x92, 0x8A};
  DecodedCode m_lastSpacing{0x99, 0xBF};

  // The last size and spacing codes back to standard size 5, spacing 0.
  void ResetEmittedCodes();
  // Follows the attribute codes of a text.
  void TrackCodes(std::string_view text);
  // Codes that switch the tracked attributes off (for a title in plain
  // attributes), and codes that switch them on again.
  void AppendResetCodes(std::string& text) const;
  void AppendRestoreCodes(std::string& text) const;
  // Append their code only when it differs from the last one written.
  void SetSizeCode(std::string& text, DecodedCode code);
  void SetSpacingCode(std::string& text, DecodedCode code);
  // One grid row from a manuscript line: upper rule, cell row and lower
  // rule. type: 1 the first row of a page, 2 the last, 0 any other. The
  // source may be completed with a blank.
  void BuildGridRow(std::string& source, std::string& upper, std::string& row, std::string& lower, int type);
  // The inner width of a rule line in full-width characters.
  int RuleWidth() const;
};

// --- preparing the text ----------------------------------------------------------------

// Flags of PrepareManuscriptLine.
inline constexpr int kSkipLine = 1;
inline constexpr int kCentredLine = 2;
inline constexpr int kRightAlignedLine = 4;
inline constexpr int kPageBreakLine = 8;
inline constexpr int kHeaderLine = 0x10;
inline constexpr int kFooterLine = 0x20;
inline constexpr int kCharacterDefinitionLine = 0x40;

// The cell text of one source line (its text without the line-end byte);
// returns its flags (0 an ordinary line, exactly kSkipLine to skip it).
int PrepareManuscriptLine(std::string& out, std::string_view src);
// Blanks the full-width space and the special blanks, drops control bytes.
void BlankSpecialChars(std::string& text);
// Copies prepared text into cell form (trailing blanks dropped, leading
// ones too with trimStart, odd letter runs before a double-byte character
// completed with a blank) and returns its cells.
int LayoutManuscriptCells(std::string& out, std::string_view src, bool trimStart);
// The byte length of the first n cells of cell text.
std::size_t CellsToByteLength(std::string_view text, int n);
// Appends src to dst with every old-form code written in the current form.
void AppendConvertingCodes(std::string& dst, std::string_view src);
// Appends text n times (nothing when n <= 0); returns the new length.
std::size_t AppendRepeated(std::string& dst, std::string_view text, int n);

// Writes lines first..last of the document into the proof stream, counts
// the manuscript lines and sets header or footer mode. Returns 1.
int WriteManuscriptProof(const document::CEFADDoc& doc, ManuscriptLayout& layout, int first, int last,
                         document::CodedFileStream& stream);
// One proof line: "——" becomes "----", then the line with a soft or hard end.
void WriteProofLine(std::string text, document::CodedFileStream& stream, bool soft);

// --- grid pages -------------------------------------------------------------------------------

// The position after the codes that start at pos.
std::size_t SkipCodes(std::string_view text, std::size_t pos);
// The single-byte run from pos (see the cell row).
int SingleByteRunLength(std::string_view text, std::size_t pos);
// Cells of letters from pos: pairs counted, 0 or -2 for an empty cell, -1 for
// a double-byte character; completes an odd end of the source with a blank.
int CountLetterCells(std::string& source, std::size_t pos);
// Copies n single bytes from pos to the row (codes free, blanks after the
// end); returns the source bytes consumed.
std::size_t CopyLetterCells(std::string& row, std::string_view source, std::size_t pos, int n, bool moveBlank);

// Reads the proof file and appends the grid pages to the target document
// from line 0 on.
void FillManuscriptDocument(ManuscriptLayout& layout, document::CodedFileStream& proof, document::CEFADDoc& target);

// Margins that centre the grid of the first page on the paper; the document
// is laid out again.
void CenterManuscriptOnPaper(document::CEFADDoc& doc);

// The file names in the temporary folder.
inline constexpr std::string_view kManuscriptProofFile = "EFADGZXY.TMP";
inline constexpr std::string_view kManuscriptDocumentFile = "EFADGZ.TMP";

}  // namespace database
