/*
 * Turns lines of a document into manuscript paper, one character or two letters to a ruled cell,
 * in two passes. WriteManuscriptProof strips the lines, breaks the paragraphs at the cell count
 * and writes them to a proof stream; FillManuscriptDocument reads that stream and draws a
 * manuscript line as three target lines: upper rule, cell row, lower rule. The ManuscriptLayout
 * passed to both carries the line count and the title mode from the first pass to the second, so
 * the proof has to be written first. During the second pass it also holds the text attributes and
 * the last size and spacing codes. CenterManuscriptOnPaper then derives margins from a laid-out
 * page.
 */
#include "database/manuscript.h"

#include <algorithm>
#include <cstdio>

#include "database/report_generators.h"
#include "document/efad_doc.h"
#include "document/files/coded_file_stream.h"
#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/table_lines.h"
#include "textcore/units.h"

namespace database {

namespace {

using textcore::IsControlCodeAt;
using textcore::IsTextLeadByte;

// Plain char may be signed, and comparisons with values such as 0xA1 would then fail; i must be
// below the size.
unsigned char Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// A code in the current form, appended.
void Put(std::string& text, DecodedCode code) {
  // The parameter byte goes first and the class follows, lowered by 0x60: kSize5 (0x92, 0x8A) is
  // written as the bytes 8A 32.
  text += static_cast<char>(code.parameter);
  text += static_cast<char>(code.codeClass - 0x60);
}
void Put(std::string& text, unsigned char codeClass, unsigned char parameter) {
  Put(text, DecodedCode{codeClass, parameter});
}

// The GBK texts the grid is drawn with.
struct GridText {
  std::string heavyRule = platform::G("━");
  std::string lightRule = platform::G("─");
  std::string heavyBar = platform::G("┃");
  std::string lightBar = platform::G("│");
  std::string times = platform::G("×");
  std::string fullEquals = platform::G("＝");
  std::string page = platform::G("第 ");
  std::string pageEnd = platform::G(" 页");
  std::string total = platform::G("   共 ");
  std::string character = platform::G("字");
  std::string paperFormat = platform::G("稿纸规格");
  std::string notice = platform::G("^@本文件是稿纸打印过程中的临时文件，只供浏览和打印，修改无效");
};
// Built at the first call and kept, so the conversions run once and references into it stay valid
// for the rest of the program.
const GridText& Grid() {
  static const GridText text;
  return text;
}
using platform::G;

constexpr DecodedCode kSize5{0x92, 0x8A};
constexpr DecodedCode kSize3{0x92, 0x86};
constexpr DecodedCode kSizeSmall3{0x92, 0x87};
constexpr DecodedCode kSizeSmall5{0x92, 0x8B};
// Spacing parameters count linearly from 0xBF: minus 4 is 0xBB, plus 4 is 0xC3. BuildGridRow
// relies on this when it computes 0xBF + w.
constexpr DecodedCode kSpacing0{0x99, 0xBF};
constexpr DecodedCode kSpacingMinus4{0x99, 0xBB};
constexpr DecodedCode kSpacingPlus4{0x99, 0xC3};
constexpr DecodedCode kGridFont{0x96, 0x8B};
constexpr DecodedCode kProportionalFont{0x96, 0x80};
constexpr DecodedCode kLineSpacingMinus4{0x88, 0x83};
constexpr DecodedCode kLineSpacing0{0x9B, 0x80};
constexpr DecodedCode kRaiseUp{0x98, 0xC1};
constexpr DecodedCode kRaiseDown{0x98, 0xBD};
constexpr DecodedCode kBackStepReset{0x97, 0x80};
constexpr DecodedCode kJustifyOff{0x88, 0xFD};

// The columns a number takes when printed, for the fill between title and page number: 400 gives 3
// and 0 gives 1. A minus sign is not counted.
int Digits(long long n) {
  if (n < 0) n = -n;
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// The groups of two-byte codes that stay in a manuscript line: Chinese
// font, fixed-pitch Western font, text colour, shadow, outline, rotation,
// slant, super- and subscript and bold stroke.
bool IsKeptGroup(int g) {
  switch (g) {
    case 1:
    case 2:
    case 10:
    case 13:
    case 20:
    case 21:
    case 23:
    case 24:
    case 29: return true;
    default: return false;
  }
}

// One character at i onto out, i past it: a table-line character dropped,
// the two horizontal lines made dashes. False, with nothing taken, for a
// lead byte that ends the text.
bool TakeCleanCharacter(std::string_view text, std::size_t& i, std::string& out) {
  const unsigned char b = Byte(text, i);
  if (!IsTextLeadByte(b)) {
    out += static_cast<char>(b);
    ++i;
    return true;
  }
  // i stays where it is, so a caller has to leave its loop on false or it would not end.
  if (i + 1 >= text.size()) return false;
  const unsigned char t = Byte(text, i + 1);
  // Tested before the general table-line test, so that these two leave a dash behind instead of
  // vanishing. The dash has two bytes as well.
  if (b == 0xA9 && (t == 0xA4 || t == 0xA5)) out += "\xA1\xAA";
  else if (!textcore::IsTableLineChar(b, t)) out.append(text.substr(i, 2));
  i += 2;
  return true;
}

// Table-line characters dropped, the two horizontal lines made dashes.
std::string CleanTableCharacters(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();)
    if (!TakeCleanCharacter(text, i, out)) break;
  return out;
}

// The unit at i counted in half cells, i past it: a code none, a single
// byte one, a double-byte character a whole cell of its own (a half cell
// before it is rounded up). False at a lead byte that ends the text.
bool CountHalfCells(std::string_view text, std::size_t& i, int& halves) {
  if (IsControlCodeAt(text, i)) {
    i += 2;
  } else if (IsTextLeadByte(Byte(text, i))) {
    if (i + 1 >= text.size()) return false;
    // Three single bytes before a double-byte character make 3 halves; the odd one is rounded up
    // to 4 and the character adds 2, giving 6.
    halves += (halves & 1) + 2;
    i += 2;
  } else {
    ++halves;
    ++i;
  }
  return true;
}

// The cells of cell text: codes none, a double-byte character one, a run of
// k single bytes (k + 1) / 2.
int CountCells(std::string_view text) {
  // "abc" and one double-byte character give 6 halves and thus 3 cells; "abc" alone gives 3
  // halves, rounded up to 2 cells.
  int halves = 0;
  for (std::size_t i = 0; i < text.size();)
    if (!CountHalfCells(text, i, halves)) break;
  return (halves + 1) / 2;
}

// Counts a line that will fill a row of the grid. Page totals and page-break padding rest on this
// count, so title lines go through WriteProofLine directly and stay out of it.
void WriteCounted(ManuscriptLayout& layout, std::string text, document::CodedFileStream& stream, bool soft) {
  WriteProofLine(std::move(text), stream, soft);
  ++layout.m_lineCount;
}

// The title line of a page; the header line ends with the attribute codes
// of the text and the line spacing, the footer line leaves both to its caller.
std::string TitleLine(const ManuscriptLayout& layout, int q, bool header) {
  const GridText& g = Grid();
  const int L = layout.m_linesPerPage;
  const int C = layout.m_cellsPerLine;
  std::string line;
  // These bytes stand class first, with the values of kSize5 and kSpacing0; the conversion brings
  // them into the form Put writes.
  AppendConvertingCodes(line, std::string{'\x92', '\x8A', '\x99', '\xBF'});
  line.append(layout.m_indent, ' ');
  line += "  ";
  // The title must not take on attributes still in force from the text, so they are switched off
  // before it.
  layout.AppendResetCodes(line);
  Put(line, kGridFont);
  line += layout.m_title;
  // Fills the line so that the page number ends near the right edge; a rule piece is two columns
  // wide, hence twice RuleWidth. With a width of 41, a 10-byte title, 20 lines of 20 cells and
  // page 1 this is 82 - 10 - 10 - 3 - 1 - 2 - 2 = 54 blanks. A long title still gets one blank
  // after it.
  const int blanks = 2 * layout.RuleWidth() - 10 - static_cast<int>(layout.m_title.size()) - Digits(L * C) - Digits(q) -
                     Digits(C) - Digits(L);
  line.append(static_cast<std::size_t>(std::max(1, blanks)), ' ');
  line += g.page + std::to_string(q) + platform::G(" 页 ") + std::to_string(L) + g.times + std::to_string(C) + "=" +
          std::to_string(L * C);
  if (header) {
    layout.AppendRestoreCodes(line);
    Put(line, kLineSpacingMinus4);
  }
  return line;
}

}  // namespace

// --- the layout record ------------------------------------------------------------------------

ManuscriptLayout::ManuscriptLayout() { ResetEmittedCodes(); }

// Says which codes are in force in the output without writing them. Call it where the output
// really is at size 5 and spacing 0, or SetSizeCode and SetSpacingCode will leave out a code that
// is needed.
void ManuscriptLayout::ResetEmittedCodes() {
  m_lastSize = kSize5;
  m_lastSpacing = kSpacing0;
}

// The number of rule pieces between the two corners: C cells and C - 1 separators, two more for
// the inner side lines, or one for the line before a correction column, then the column itself.
// Twenty cells give 39, with side borders 41, and with a correction column of 4 besides 45. It has
// to agree with what BuildGridRow draws.
int ManuscriptLayout::RuleWidth() const {
  int w = 2 * m_cellsPerLine - 1;
  if (m_sideBorders) w += 2;
  else if (m_correctionColumn > 0) w += 1;
  return w + m_correctionColumn;
}

// Follows the codes of a line without writing anything, so that the fields hold the attributes in
// force after it. AppendResetCodes and AppendRestoreCodes work from these fields; the number
// ranges chosen here have to be undone exactly there.
void ManuscriptLayout::TrackCodes(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (!IsControlCodeAt(text, i)) {
      // Stepping by whole characters keeps the second byte of a double-byte character from being
      // taken for the start of a code.
      i += textcore::UnitSize(Byte(text, i));
      continue;
    }
    char decoded[2];
    textcore::DecodeControlCode(decoded, text.data() + i);
    i += 2;
    const auto c = static_cast<unsigned char>(decoded[0]);
    const auto p = static_cast<unsigned char>(decoded[1]);
    switch (c) {
      case 0x88:
        // Bold stroke nests: each start code adds a level and one end code clears them together.
        // The depth is kept because restoring it takes as many start codes.
        if (p == 0xFE) ++m_boldDepth;
        else if (p == 0xFF) m_boldDepth = 0;
        break;
      case 0x91: m_chineseFont = static_cast<std::uint8_t>(p - 0x80); break;
      case 0x94:
        if (p == 0x80) m_outline = 1;
        else if (p == 0x81) m_outline = 0;
        else if (p == 0x8E || p == 0x8F) m_slant = static_cast<std::uint8_t>(p - 0x8D);
        else if (p == 0x90) m_slant = 0;
        else if (p >= 0x8A && p <= 0x8C) m_rotation = static_cast<std::uint8_t>(p - 0x89);
        else if (p == 0x8D) m_rotation = 0;
        else if (p == 0x84) m_hatched = 1;
        else if (p == 0x85) m_hatched = 0;
        break;
      case 0x84:
        // Gives 2 to 33, leaving 0 for no outline and 1 for the plain outline of class 0x94.
        // Parameters from 0xA0 up, which the grid uses for its colour, fall outside the range.
        if (p >= 0x80 && p <= 0x9F) m_outline = static_cast<std::uint8_t>(p - 0x7E);
        break;
      case 0x95:
        if (p >= 0x88 && p <= 0x8E) m_shadow = static_cast<std::uint8_t>(p - 0x87);
        else if (p == 0x8F) m_shadow = 0;
        else if (p >= 0x90 && p <= 0x96) m_decoration = static_cast<std::uint8_t>(p - 0x8F);
        else if (p == 0x97) m_decoration = 0;
        break;
      case 0x82:
        // Gives 8 to 39, continuing after the 1 to 7 of class 0x95, so one field tells which class
        // a shadow came from.
        if (p >= 0x80 && p <= 0x9F) m_shadow = static_cast<std::uint8_t>(p - 0x78);
        break;
      case 0x81:
        if (p >= 0x80 && p <= 0x9F) m_textColor = static_cast<std::uint8_t>(p - 0x80);
        break;
      case 0x96:
        // 0 stands for the font the grid itself uses, so text in that font needs no switching
        // around titles.
        if (p == 0x8B) m_westernFont = 0;
        else if (p >= 0x8A && p <= 0x98) m_westernFont = static_cast<std::uint8_t>(p - 0x89);
        break;
      default: break;
    }
  }
}

// Switches off what the text has left on, writing a code just for attributes that are set. The
// fields stay unchanged, since AppendRestoreCodes needs them to bring the attributes back. Text
// colour goes to the grid's colour, not to a neutral one.
void ManuscriptLayout::AppendResetCodes(std::string& text) const {
  Put(text, kJustifyOff);
  if (m_outline) Put(text, 0x94, 0x81);
  if (m_rotation) Put(text, 0x94, 0x8D);
  if (m_hatched) Put(text, 0x94, 0x85);
  if (m_slant) Put(text, 0x94, 0x90);
  if (m_boldDepth) Put(text, 0x88, 0xFF);
  if (m_shadow) Put(text, 0x95, 0x8F);
  if (m_decoration) Put(text, 0x95, 0x97);
  if (m_chineseFont) Put(text, 0x91, 0x80);
  if (m_textColor != m_gridColor) Put(text, 0x81, static_cast<unsigned char>(0x80 + m_gridColor));
  if (m_westernFont) Put(text, kGridFont);
}

// Counterpart of AppendResetCodes: it turns the recorded attributes back into codes once a title
// or foot line is done. The justify-off code written there has no counterpart here.
void ManuscriptLayout::AppendRestoreCodes(std::string& text) const {
  if (m_hatched) Put(text, 0x94, 0x84);
  for (int i = 0; i < m_boldDepth; ++i) Put(text, 0x88, 0xFE);
  if (m_outline == 1) Put(text, 0x94, 0x80);
  else if (m_outline) Put(text, 0x84, static_cast<unsigned char>(m_outline + 0x7E));
  if (m_westernFont) Put(text, 0x96, static_cast<unsigned char>(m_westernFont + 0x89));
  if (m_rotation) Put(text, 0x94, static_cast<unsigned char>(m_rotation + 0x89));
  if (m_slant) Put(text, 0x94, static_cast<unsigned char>(m_slant + 0x8D));
  // The split at 7 mirrors TrackCodes: shadow 3 becomes 0x95 0x8A, shadow 10 becomes 0x82 0x82.
  if (m_shadow && m_shadow <= 7) Put(text, 0x95, static_cast<unsigned char>(m_shadow + 0x87));
  else if (m_shadow) Put(text, 0x82, static_cast<unsigned char>(m_shadow + 0x78));
  if (m_textColor != m_gridColor) Put(text, 0x81, static_cast<unsigned char>(0x80 + m_textColor));
  if (m_decoration) Put(text, 0x95, static_cast<unsigned char>(m_decoration + 0x8F));
  if (m_chineseFont) Put(text, 0x91, static_cast<unsigned char>(m_chineseFont + 0x80));
}

// Writes the code only when it differs from the last one recorded. Code that puts a size into the
// row by other means has to bring m_lastSize into line itself.
void ManuscriptLayout::SetSizeCode(std::string& text, DecodedCode code) {
  if (code == m_lastSize) return;
  Put(text, code);
  m_lastSize = code;
}

void ManuscriptLayout::SetSpacingCode(std::string& text, DecodedCode code) {
  if (code == m_lastSpacing) return;
  Put(text, code);
  m_lastSpacing = code;
}

// --- preparing the text ------------------------------------------------------------------------

int PrepareManuscriptLine(std::string& out, std::string_view src) {
  out.clear();
  int cells = 0;
  const int kind = textcore::ClassifyTableRow(src, &cells);
  // Rows of a ruled table are left out whole, as their lines would clash with the grid.
  if (kind >= textcore::kRowTopRule && kind <= textcore::kRowMixedText) return kSkipLine;
  int flags = 0;
  // Counts units of the line, dropped ones included, so item 1 means the very start. Title and
  // definition codes are accepted just there.
  int item = 1;
  for (std::size_t i = 0; i < src.size(); ++item) {
    int length = 1;
    const int result = textcore::ParseControlCode(src.substr(i), &length);
    if (result == textcore::kCodeNoGroup) {
      i += 2;
      continue;
    }
    if (result == textcore::kCodeBad) {
      if (IsTextLeadByte(Byte(src, i))) {
        i += 2;
      } else {
        out += src[i];
        ++i;
      }
      continue;
    }
    if (result == textcore::kCodeNone) {
      if (!TakeCleanCharacter(src, i, out)) break;
      continue;
    }
    const int g = result & 0x7F;
    const bool caret = result >= textcore::kCaretCodeBase;
    // At least one byte is passed even if the parser reports length 0, so the loop always moves
    // on.
    const std::size_t next = i + static_cast<std::size_t>(std::max(length, 1));
    if (g == 31) {
      flags |= kPageBreakLine;
    } else if (g == 41) {
      // direct printer text: dropped
    } else if (item == 1 && (g == 32 || g == 33 || g == 34 || g == 35 || g == 39)) {
      // The rest of the line belongs to the title or definition: it is taken at once without its
      // codes, and the line ends here.
      std::string rest;
      textcore::StripControlCodes(rest, src.substr(i), true);
      out += rest;
      flags |= g == 35 ? kFooterLine : g == 39 ? kCharacterDefinitionLine : kHeaderLine;
      break;
    } else if (g >= 32 && g <= 40) {
      // Codes that have a line to themselves, apart from those taken above, drop the line when
      // they open it. Further on they end it, and the text before them is kept.
      if (item == 1) {
        out.clear();
        return kSkipLine;
      }
      break;
    } else if (caret) {
      // dropped
    } else {
      char decoded[2];
      textcore::DecodeControlCode(decoded, src.data() + i);
      const auto c = static_cast<unsigned char>(decoded[0]);
      const auto p = static_cast<unsigned char>(decoded[1]);
      // Centring and right alignment become flags instead of text, because WriteManuscriptProof
      // places such lines by whole cells.
      if (c == 0x94 && p == 0x9D) flags |= kCentredLine;
      else if (c == 0x94 && p == 0x9E) flags |= kRightAlignedLine;
      else if (IsKeptGroup(g)) out.append(src.substr(i, 2));
    }
    i = next;
  }
  return flags;
}

void BlankSpecialChars(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = Byte(text, i);
    if (IsTextLeadByte(b)) {
      if (i + 1 >= text.size()) break;  // a lead byte at the end is cut off
      const unsigned char t = Byte(text, i + 1);
      // Two single blanks fill the same one cell, and the trimming and empty-cell tests later on
      // look for single blanks only.
      if ((b == 0xA1 && t == 0xA1) || (b == 0xA9 && t >= 0xA0 && t <= 0xA3)) out += "  ";
      else out.append(text, i, 2);
      i += 2;
      continue;
    }
    // The byte 0x1E becomes a visible hyphen; other bytes below 27 and 0x7F are dropped and take
    // no cell.
    if (b == 0x1E) out += '-';
    else if (b >= 27 && b != 0x7F) out += static_cast<char>(b);
    ++i;
  }
  text = std::move(out);
}

// Lays text out so that double-byte characters start on a cell boundary, and returns the cells
// used. Blanks are held back until something follows them, which drops trailing blanks; trimStart
// drops leading ones too. out is cleared first, so src must not refer to it.
int LayoutManuscriptCells(std::string& out, std::string_view src, bool trimStart) {
  out.clear();
  int cells = 0;
  int run = 0;  // single bytes of the current run, written blanks included
  int held = 0;
  bool written = false;
  for (std::size_t i = 0; i < src.size();) {
    if (IsControlCodeAt(src, i)) {
      // Codes are written at once while blanks are still held, so a code that stood after blanks
      // comes out before them.
      out.append(src.substr(i, 2));
      i += 2;
      continue;
    }
    const unsigned char b = Byte(src, i);
    if (b == ' ') {
      if (!(trimStart && !written)) ++held;
      ++i;
      continue;
    }
    if (IsTextLeadByte(b) && i + 1 >= src.size()) break;
    out.append(static_cast<std::size_t>(held), ' ');
    run += held;
    held = 0;
    written = true;
    if (IsTextLeadByte(b)) {
      // An odd run of single bytes is completed with a blank: "abc" before a double-byte character
      // becomes "abc " and takes 2 cells, the character a third.
      if (run % 2 == 1) {
        out += ' ';
        ++run;
      }
      cells += run / 2 + 1;
      run = 0;
      out.append(src.substr(i, 2));
      i += 2;
    } else {
      out += static_cast<char>(b);
      ++run;
      ++i;
    }
  }
  return cells + (run + 1) / 2;
}

// The number of bytes that hold the first n cells; codes after the last of them stay for the next
// line. The text should come from LayoutManuscriptCells: were a double-byte character to follow an
// odd single byte, the count would jump from 2n - 1 to 2n + 2 and one cell too many would be
// taken.
std::size_t CellsToByteLength(std::string_view text, int n) {
  int halves = 0;
  std::size_t i = 0;
  while (i < text.size() && halves < 2 * n)
    if (!CountHalfCells(text, i, halves)) break;
  return i;
}

void AppendConvertingCodes(std::string& dst, std::string_view src) {
  for (std::size_t i = 0; i < src.size();) {
    const unsigned char b = Byte(src, i);
    if (!IsTextLeadByte(b)) {
      dst += static_cast<char>(b);
      ++i;
      continue;
    }
    if (i + 1 >= src.size()) break;
    char pair[2] = {src[i], src[i + 1]};
    // Converted in place, which keeps the length at two bytes; pairs in another form pass
    // unchanged.
    if (textcore::IsOldFormCode(pair)) textcore::ConvertOldCode(pair, pair);
    dst.append(pair, 2);
    i += 2;
  }
}

std::size_t AppendRepeated(std::string& dst, std::string_view text, int n) {
  for (int i = 0; i < n; ++i) dst += text;
  return dst.size();
}

// Two full-width dashes in a row become four hyphens. Both take four bytes and two cells, so the
// cell count made earlier still holds; a dash left over without a partner stays as it is.
void WriteProofLine(std::string text, document::CodedFileStream& stream, bool soft) {
  for (std::size_t i = 0; i + 3 < text.size();) {
    if (text.compare(i, 4, "\xA1\xAA\xA1\xAA") == 0) {
      text.replace(i, 4, "----");
      i += 4;
      continue;
    }
    i += textcore::UnitSize(Byte(text, i));
  }
  stream.WriteLine(text, soft ? 1 : 0);
}

// Soft line ends join document lines into paragraphs, which are broken anew at C cells. The
// unfinished manuscript line waits in pending, and pendingCells says how much of it is filled. The
// breaking loops go forward by C cells at a time, so C has to be at least 1.
int WriteManuscriptProof(const document::CEFADDoc& doc, ManuscriptLayout& layout, int first, int last,
                         document::CodedFileStream& stream) {
  const int C = layout.m_cellsPerLine;
  const int L = std::max<int>(1, layout.m_linesPerPage);
  std::string pending;  // P: the unfinished manuscript line of the paragraph
  int pendingCells = 0;
  bool previousSoft = false;
  std::string prepared;
  std::string cells;
  // Appends cell text to P, a blank first where a double-byte unit would
  // start at an odd byte.
  auto appendToPending = [&](std::string_view piece) {
    // Codes take two bytes and no cell, so an odd byte length means a half-filled cell.
    if (pending.size() % 2 == 1 && !piece.empty() && IsTextLeadByte(Byte(piece, 0))) pending += ' ';
    pending += piece;
  };
  for (int i = first; i <= last && i < doc.m_lines.GetSize(); ++i) {
    const bool soft = textcore::LineStore::IsSoftReturn(doc.m_lines.LineEnd(i));
    const int flags = PrepareManuscriptLine(prepared, doc.m_lines.Text(i));
    if (flags == kSkipLine) continue;
    BlankSpecialChars(prepared);

    if (flags & (kHeaderLine | kFooterLine)) {
      std::string title = "^" + CleanTableCharacters(prepared.size() > 1 ? std::string_view(prepared).substr(1) : "");
      // The mark after "^@%" is removed because the second pass takes the title from byte 3 on:
      // "^@%<Name" is stored as "^@%Name".
      if (title.size() > 3 && title.compare(0, 3, "^@%") == 0 && (title[3] == '<' || title[3] == '>'))
        title.erase(3, 1);
      // Cuts at a character boundary once 96 bytes are reached; a double-byte character starting
      // at byte 95 makes it 97.
      std::size_t cut = 0;
      while (cut < title.size() && cut < 96) cut += textcore::UnitSize(Byte(title, cut));
      title.resize(std::min(cut, title.size()));
      const bool header = (flags & kHeaderLine) != 0;
      // If the caller has chosen neither mode, the first title line decides between header and
      // footer. Title lines of a kind whose mode is not set are then left out.
      if (!layout.m_headerMode && !layout.m_footerMode) (header ? layout.m_headerMode : layout.m_footerMode) = 1;
      if ((header && layout.m_headerMode) || (!header && layout.m_footerMode)) WriteProofLine(title, stream, false);
      // pending and previousSoft are left alone, so a title line inside a paragraph does not break
      // it.
      continue;
    }

    if (flags & (kCentredLine | kRightAlignedLine)) {
      LayoutManuscriptCells(cells, prepared, true);
      // An aligned line cannot share a row with the paragraph before it, so the pending text is
      // written first.
      if (!pending.empty()) {
        WriteCounted(layout, pending, stream, false);
        pending.clear();
        pendingCells = 0;
      }
      // Full lines need no placing; what is left after them is aligned below.
      while (CountCells(cells) > C) {
        const std::size_t n = CellsToByteLength(cells, C);
        WriteCounted(layout, cells.substr(0, n), stream, false);
        cells.erase(0, n);
      }
      std::string rest;
      // Laid out once more because the remainder may start with blanks where the line was broken,
      // and these would shift the alignment.
      const int n = LayoutManuscriptCells(rest, cells, true);
      if (n > 0) {
        // Two blanks make a cell, and halving in whole cells keeps the characters on cell
        // boundaries. With C = 20 and n = 7, right alignment gives 26 blanks and centring 12.
        const int blanks = (flags & kRightAlignedLine) ? 2 * (C - n) : 2 * ((C - n) / 2);
        WriteCounted(layout, std::string(static_cast<std::size_t>(std::max(0, blanks)), ' ') + rest, stream, false);
      }
      previousSoft = false;
    } else {
      // After a soft line end, leading blanks are trimmed, as the line continues a paragraph;
      // after a hard one they are its indent.
      LayoutManuscriptCells(cells, prepared, previousSoft);
      int room = C - pendingCells;
      int count = CountCells(cells);
      // With C = 20, 15 cells pending and 30 new ones, 5 complete the first line, 20 fill the
      // second and 5 stay pending. When room is 0, n is 0 and the pending line is written as it
      // stands.
      while (count > room) {
        const std::size_t n = CellsToByteLength(cells, room);
        appendToPending(std::string_view(cells).substr(0, n));
        WriteCounted(layout, pending, stream, true);
        pending.clear();
        pendingCells = 0;
        room = C;
        cells.erase(0, n);
        count = CountCells(cells);
      }
      appendToPending(cells);
      pendingCells += count;
      if (!soft) {
        WriteCounted(layout, pending, stream, false);
        pending.clear();
        pendingCells = 0;
      }
      previousSoft = soft;
    }
    // Empty lines fill the page: with 20 lines to a page and 33 written, 7 follow. At the start of
    // a page none are added.
    if (flags & kPageBreakLine)
      while (layout.m_lineCount % L != 0) WriteCounted(layout, std::string(), stream, false);
  }
  // The range may end inside a paragraph, whose last line would otherwise be lost.
  if (!pending.empty()) WriteCounted(layout, pending, stream, false);
  stream.WriteEndMark();
  return 1;
}

// --- the cell row -----------------------------------------------------------------------------

std::size_t SkipCodes(std::string_view text, std::size_t pos) {
  while (IsControlCodeAt(text, pos)) pos += 2;
  return pos;
}

// The visible length of the letters from pos on, codes not counted, up to a double-byte character,
// the end or an empty cell. A blank counts only if another letter follows, so "ab cd" gives 5 and
// "ab " gives 2.
int SingleByteRunLength(std::string_view text, std::size_t pos) {
  int count = 0;
  int position = 0;  // run position of the byte
  bool previousBlank = false;
  for (std::size_t i = SkipCodes(text, pos); i < text.size(); i = SkipCodes(text, i)) {
    const unsigned char b = Byte(text, i);
    if (IsTextLeadByte(b)) break;
    if (b == ' ') {
      // Two blanks end the run only if they fill one cell together. In "ab  cd" they do and the
      // result is 2; in "a  b" they lie in two cells and the run goes on.
      if (previousBlank && position % 2 == 1) break;
      const std::size_t j = SkipCodes(text, i + 1);
      if (j < text.size() && Byte(text, j) != ' ' && !IsTextLeadByte(Byte(text, j))) ++count;
      previousBlank = true;
    } else {
      ++count;
      previousBlank = false;
    }
    ++position;
    ++i;
  }
  return count;
}

// Counts cells of letters from pos up to an empty cell, a double-byte character or the end. With
// none before it, a double-byte character gives -1, an empty cell 0 and the end -2. It may
// lengthen source: "abc" becomes "abc " and gives 2.
int CountLetterCells(std::string& source, std::size_t pos) {
  int pairs = 0;
  std::size_t i = SkipCodes(source, pos);
  while (true) {
    if (i >= source.size()) return pairs > 0 ? pairs : -2;
    if (IsTextLeadByte(Byte(source, i))) return pairs > 0 ? pairs : -1;
    const bool blank = source[i] == ' ';
    const std::size_t j = SkipCodes(source, i + 1);
    if (j >= source.size()) {
      // An odd end is completed with a blank.
      source += ' ';
      if (blank) return pairs > 0 ? pairs : -2;
      return pairs + 1;
    }
    if (blank && source[j] == ' ') return pairs;
    ++pairs;
    // A double-byte character at j is not taken as the second half of the pair; it starts a cell
    // of its own.
    i = IsTextLeadByte(Byte(source, j)) ? j : SkipCodes(source, j + 1);
  }
}

// Writes exactly n visible bytes to the row and returns how far source was read, codes included.
// With moveBlank a leading blank goes to the end: " a" with n = 2 is written as "a " and returns
// 2.
std::size_t CopyLetterCells(std::string& row, std::string_view source, std::size_t pos, int n, bool moveBlank) {
  const std::size_t start = pos;
  bool moved = false;
  if (moveBlank && pos < source.size() && source[pos] == ' ') {
    moved = true;
    ++pos;
    --n;
  }
  int copied = 0;
  while (copied < n) {
    if (IsControlCodeAt(source, pos)) {
      row.append(source.substr(pos, 2));
      pos += 2;
      continue;
    }
    // After the end (or at a double-byte character, which belongs to the
    // next cell) blanks fill up.
    if (pos >= source.size() || IsTextLeadByte(Byte(source, pos))) {
      row += ' ';
    } else {
      row += source[pos];
      ++pos;
    }
    ++copied;
  }
  if (moved) row += ' ';
  return pos - start;
}

// Draws one manuscript line as three strings, type 1 for the first row of a page, 2 for the last
// and 0 for others. s runs through the source and n through the cells; whatever a branch adds to
// the row must be matched in width by upper and lower, or the bars no longer meet. The source
// should hold at most C laid-out cells, and CountLetterCells may append a blank to it.
void ManuscriptLayout::BuildGridRow(std::string& source, std::string& upper, std::string& row, std::string& lower,
                                    int type) {
  const GridText& g = Grid();
  upper.clear();
  row.clear();
  lower.clear();
  const bool first = type == 1;
  const bool last = type == 2;
  const bool borders = m_topBottomBorders != 0;
  const bool sides = m_sideBorders != 0;
  // With top and bottom borders the page has its own heavy frame lines; without them the first and
  // last rules take the part of the frame.
  const bool t1 = first && !borders;
  const bool t2 = last && !borders;
  const std::string& upperPiece = t1 ? g.heavyRule : g.lightRule;
  const std::string& lowerPiece = t2 ? g.heavyRule : g.lightRule;
  const int C = m_cellsPerLine;
  const int k = m_correctionColumn;

  // No frame line stands above in this case, so size, spacing, font and grid colour have to be set
  // here.
  if (t1) {
    Put(upper, kSize5);
    Put(upper, kSpacing0);
    Put(upper, kGridFont);
    Put(upper, 0x84, static_cast<unsigned char>(0xA0 + m_gridColor));
  }
  upper.append(m_indent, ' ');
  row.append(m_indent, ' ');
  lower.append(m_indent, ' ');
  if (sides) {
    upper += first ? (borders ? G("┃┌") : G("┏┯")) : G("┃├");
    lower += last ? (borders ? G("┃└") : G("┗┷")) : G("┃├");
  } else {
    upper += t1 ? G("┏") : G("┠");
    lower += t2 ? G("┗") : G("┠");
  }

  bool size3 = false;
  // Notes whether size 3 occurred in the row, which the row height at the end depends on.
  auto setSize = [&](DecodedCode code) {
    if (code == kSize3) size3 = true;
    SetSizeCode(row, code);
  };
  std::size_t s = 0;
  for (int n = 0; n < C;) {
    // The start of a cell: the row's bar, the cell's spacing, the separator.
    if (sides && n == 0) row += g.heavyBar;
    // Recorded without writing a code, so a cell that sets size 3 writes its code again even after
    // another size-3 cell.
    m_lastSize = kSize5;
    const int cellsOfLetters = CountLetterCells(source, s);
    DecodedCode spacing = kSpacing0;
    if (cellsOfLetters == -1) {
      spacing = kSpacingMinus4;
    } else if (cellsOfLetters == 1) {
      const std::size_t a = SkipCodes(source, s);
      const std::size_t b = a < source.size() ? SkipCodes(source, a + 1) : a;
      const bool blank = (a < source.size() && source[a] == ' ') || (b < source.size() && source[b] == ' ');
      spacing = blank ? kSpacing0 : kSpacingMinus4;
    } else if (cellsOfLetters >= 2) {
      // For a group of several cells the spacing follows from its length: "abc" has w = 3, becomes
      // 2 and gives 0xC1; "abcd" has w = 4, becomes -2 and gives 0xBD. The limit of 62 keeps the
      // parameter at 0xFD or below.
      int w = SingleByteRunLength(source, s);
      const std::size_t a = SkipCodes(source, s);
      // Such a leading blank is moved to the end when the group is copied further down, so it is
      // left out of the length here too.
      if (a < source.size() && source[a] == ' ' && w % 2 == 0) --w;
      w = w % 2 == 1 ? w - 1 : w - 6;
      w = std::min(w, 62);
      spacing = DecodedCode{0x99, static_cast<unsigned char>(0xBF + w)};
    }
    SetSpacingCode(row, spacing);
    if (n == 0) {
      row += sides ? g.lightBar : g.heavyBar;
    } else {
      row += g.lightBar;
      upper += t1 ? G("┯") : G("┬");
      lower += t2 ? G("┷") : G("┴");
    }
    // The content; codes go along with the cell.
    while (IsControlCodeAt(source, s)) {
      row.append(source, s, 2);
      s += 2;
    }
    if (s < source.size() && IsTextLeadByte(Byte(source, s))) {
      upper += upperPiece;
      setSize(kSize3);
      m_lastSpacing = kSpacing0;
      if (s + 1 < source.size()) row.append(source, s, 2);
      else row += "  ";
      s += 2;
      lower += lowerPiece;
      ++n;
      continue;
    }
    if (s < source.size() && source[s] == ' ') {
      // Two blanks make an empty cell, and codes between them are kept in place.
      const std::size_t j = SkipCodes(source, s + 1);
      if (j < source.size() && source[j] == ' ') {
        upper += upperPiece;
        lower += lowerPiece;
        row += ' ';
        row.append(source, s + 1, j - (s + 1));
        row += ' ';
        s = j + 1;
        ++n;
        continue;
      }
    }
    // Double-byte characters and blank pairs are dealt with, so 0 means the text is used up. This
    // rests on LayoutManuscriptCells, which leaves no single blank in a cell before a double-byte
    // character.
    int w = SingleByteRunLength(source, s);
    if (w == 0) {
      // Nothing more: the codes left go along, the open cells stay empty.
      for (; s < source.size(); ++s) {
        if (IsControlCodeAt(source, s)) {
          row.append(source, s, 2);
          ++s;
        } else if (IsTextLeadByte(Byte(source, s))) {
          ++s;
        }
      }
      // The last cell has no separator after it and is added behind the loop: with C = 20 and n =
      // 17, two rounds and the closing pieces make three cells.
      for (int i = 0; i < C - n - 1; ++i) {
        upper += t1 ? G("━┯") : G("─┬");
        row += "  " + g.lightBar;
        lower += t2 ? G("━┷") : G("─┴");
      }
      upper += upperPiece;
      lower += lowerPiece;
      row += "  ";
      break;
    }
    if (w <= 2) {
      upper += upperPiece;
      const std::size_t a = SkipCodes(source, s);
      const std::size_t b = a < source.size() ? SkipCodes(source, a + 1) : a;
      const bool blank = (a < source.size() && source[a] == ' ') || (b < source.size() && source[b] == ' ');
      // One letter with a blank is set like a character, with the blank behind it; two letters
      // share the cell in a smaller size with wider spacing.
      if (blank) {
        setSize(kSize3);
        s += CopyLetterCells(row, source, s, 2, true);
      } else {
        setSize(kSizeSmall3);
        SetSpacingCode(row, kSpacingPlus4);
        s += CopyLetterCells(row, source, s, 2, false);
      }
      lower += lowerPiece;
      ++n;
      continue;
    }
    // Three or more letters are set as one group across several cells, with no bars between them.
    setSize(kSize3);
    SetSpacingCode(row, kSpacing0);
    bool moveBlank = false;
    const std::size_t a = SkipCodes(source, s);
    if (a < source.size() && source[a] == ' ' && w % 2 == 0) {
      --w;
      moveBlank = true;
    }
    // "abcde" has w = 5 and takes 3 cells; " abc" has w = 4, which becomes 3 with the blank moved,
    // and takes 2.
    const int m = (w + 1) / 2;
    n += m;
    s += CopyLetterCells(row, source, s, 2 * m, moveBlank);
    // Together with the two blanks below this makes 2 * (m - 1), the width of the m - 1 bars left
    // out: 4 for three cells, 2 for two.
    if (2 * (m - 1) - 2 > 0) row.append(static_cast<std::size_t>(2 * (m - 1) - 2), ' ');
    row += "  ";
    m_lastSpacing = kSpacing0;
    // m cells and the m - 1 separators between them; the separator after the group is drawn at the
    // start of the next cell.
    AppendRepeated(upper, upperPiece, 2 * m - 1);
    AppendRepeated(lower, lowerPiece, 2 * m - 1);
  }

  // The right side.
  if (sides || k > 0) {
    upper += first ? (borders ? G("┐") : G("┯")) : G("┤");
    // The closing bars are drawn at size 5 and spacing 0, whatever the last cell used, so that
    // they line up from row to row.
    SetSizeCode(row, kSize5);
    SetSpacingCode(row, kSpacing0);
    row += g.lightBar;
    lower += last ? (borders ? G("┘") : G("┷")) : G("┤");
    if (k > 0) {
      if (t1) AppendRepeated(upper, g.heavyRule, k);
      else upper.append(static_cast<std::size_t>(2 * k), ' ');
      row.append(static_cast<std::size_t>(2 * k), ' ');
      if (t2) AppendRepeated(lower, g.heavyRule, k);
      else lower.append(static_cast<std::size_t>(2 * k), ' ');
    }
    upper += t1 ? G("┓") : g.heavyBar;
    row += g.heavyBar;
    lower += t2 ? G("┛") : g.heavyBar;
  } else {
    upper += t1 ? G("┓") : G("┨");
    SetSizeCode(row, kSize5);
    SetSpacingCode(row, kSpacing0);
    row += g.heavyBar;
    lower += t2 ? G("┛") : G("┨");
  }
  // The codes left in the source go to the end of the row.
  for (; s < source.size(); ++s) {
    if (IsControlCodeAt(source, s)) {
      row.append(source, s, 2);
      ++s;
    } else if (IsTextLeadByte(Byte(source, s))) {
      ++s;
    }
  }
  // Every row has the height of a size-3 character.
  if (!size3) {
    Put(row, kSize3);
    row += ' ';
    Put(row, kSize5);
  }
  m_lastSize = kSize5;
}

// --- the grid pages -----------------------------------------------------------------------------

void FillManuscriptDocument(ManuscriptLayout& layout, document::CodedFileStream& proof, document::CEFADDoc& target) {
  const GridText& g = Grid();
  const int L = std::max<int>(1, layout.m_linesPerPage);
  const int C = layout.m_cellsPerLine;
  const int W = layout.RuleWidth();
  const bool header = layout.m_headerMode != 0;
  const bool footer = layout.m_footerMode != 0;
  const bool empty = layout.m_emptyPaper != 0;
  const bool borders = layout.m_topBottomBorders != 0;
  const bool sides = layout.m_sideBorders != 0;
  // Rounded up: 33 lines at 20 to a page make 2 pages.
  int total = (layout.m_lineCount + L - 1) / L;
  int q = layout.m_firstPageNumber;
  if (layout.m_firstPageNumber != 1 || header || footer) layout.m_printTotal = 0;
  // 100 has three digits, the same width as the three blanks printed in place of the numbers.
  if (empty) q = total = 100;
  int index = 0;
  auto add = [&](std::string_view text) { AppendGeneratedLine(target, text, index); };
  const std::string blanks(layout.m_indent, ' ');

  bool ended = empty;
  bool firstPage = true;
  bool pageStarted = false;
  int j = 0;
  std::string text, upper, row, lower;
  while (true) {
    // 1. The next manuscript line; titles are taken on the way.
    text.clear();
    bool stop = false;
    while (!ended) {
      if (proof.ReadTextLine(text, false) == document::kLineNone) {
        ended = true;
        text.clear();
        // At the end of the text a new page is not begun, but one already begun still gets its
        // remaining rows.
        if (j == 0) stop = true;
        break;
      }
      if (text.compare(0, 3, "^@%") == 0 || text.compare(0, 3, "^@$") == 0) {
        // Takes effect from the next title line drawn, so a title read before the first row of a
        // page already appears in that page's header.
        layout.m_title = text.substr(3, 95);
        continue;
      }
      break;
    }
    if (stop) return;
    // 2. The start of a page.
    if (j == 0 && !pageStarted) {
      // Lines starting with "^@" return to the top of the loop while j is still 0; without this
      // mark they would start the page again.
      pageStarted = true;
      if (firstPage) add(g.notice);
      firstPage = false;
      if (layout.m_topBlankLines > 0) {
        std::string line;
        Put(line, kSize5);
        Put(line, kLineSpacing0);
        add(line);
        for (int i = 1; i < layout.m_topBlankLines; ++i) add("");
      }
      if (header) add(TitleLine(layout, q, true));
    }
    // Other lines of this kind go to the target as they are and take no row of the grid.
    if (text.compare(0, 2, "^@") == 0) {
      add(text);
      continue;
    }
    if (j == 0) {
      if (borders) {
        std::string line;
        Put(line, kSize5);
        Put(line, kSpacing0);
        Put(line, kGridFont);
        Put(line, 0x84, static_cast<unsigned char>(0xA0 + layout.m_gridColor));
        line += blanks + G("┏");
        AppendRepeated(line, g.heavyRule, W);
        line += G("┓");
        Put(line, sides ? kLineSpacing0 : kLineSpacingMinus4);
        add(line);
      }
      // The frame line above, or else BuildGridRow in its first upper line, puts these codes into
      // the output.
      layout.ResetEmittedCodes();
    }
    // 3. The row.
    const int type = j == 0 ? 1 : (j + 1 == L ? 2 : 0);
    // Keeps the attributes up to date for the next title or foot line, which switches them off and
    // on again.
    layout.TrackCodes(text);
    layout.BuildGridRow(text, upper, row, lower, type);
    if (type == 1 && !borders && !sides) Put(upper, kLineSpacingMinus4);
    if (type == 2 && !borders) {
      if (sides) Put(lower, kLineSpacingMinus4);
      // "^^" belongs on the last line of a page. With a header that is this rule, or the frame
      // line if there are borders; otherwise it is the foot line.
      if (header) lower += "^^";
    }
    if (type == 1 && sides) Put(upper, kLineSpacing0);
    add(upper);
    add(row);
    if (type == 2 && sides && borders) Put(lower, kLineSpacing0);
    add(lower);
    ++j;
    if (j < L) continue;
    // 4. The page closes.
    if (borders) {
      std::string line = blanks + G("┗");
      AppendRepeated(line, g.heavyRule, W);
      line += G("┛");
      if (sides) Put(line, kLineSpacingMinus4);
      if (header) line += "^^";
      add(line);
    }
    if (!header) {
      std::string line;
      if (footer) {
        line = TitleLine(layout, q, false);
      } else {
        if (layout.m_indent > 0) {
          Put(line, kSize5);
          Put(line, kSpacing0);
          line += blanks;
        }
        line += "  ";
        layout.AppendResetCodes(line);
        Put(line, kProportionalFont);
        line += "EFAD";
        Put(line, kSizeSmall5);
        Put(line, kRaiseUp);
        line += g.paperFormat;
        Put(line, kRaiseDown);
        Put(line, kSize5);
        Put(line, kBackStepReset);
        Put(line, kGridFont);
        line += "  ";
        line += std::to_string(L) + g.times + std::to_string(C) + g.fullEquals + std::to_string(L * C) + g.character;
        int fill = 2 * W - 34 - Digits(C) - Digits(L) - Digits(L * C) - Digits(q);
        // The total takes 9 columns of text and its digits. Without it the fill grows by 9, so
        // with W = 39, 20 by 20 cells and page 1 it is 45, and with a total of 2 pages it is 35.
        fill += layout.m_printTotal ? -Digits(total) : 9;
        line.append(static_cast<std::size_t>(std::max(1, fill)), ' ');
        line += g.page + (empty ? std::string("   ") : std::to_string(q)) + g.pageEnd;
        if (layout.m_printTotal) line += g.total + (empty ? std::string("   ") : std::to_string(total)) + g.pageEnd;
      }
      if (!empty) line += "^^";
      // Undoes the reset at the start of the foot line, whether written here or by TitleLine,
      // before the text of the next page goes on.
      layout.AppendRestoreCodes(line);
      add(line);
    }
    if (empty) return;
    j = 0;
    ++q;
    pageStarted = false;
    // If the text ended exactly with the page, this is not yet known; the next read finds the end
    // with j at 0 and returns above.
    if (ended) return;
  }
}

// --- centring --------------------------------------------------------------------------------------

void CenterManuscriptOnPaper(document::CEFADDoc& doc) {
  doc.LayOutNextPage();
  doc.LayOutNextPage();
  int widest = 0;
  long long height = 0;
  const int laidOut = doc.GetLastLaidOutLine();
  // Measures the first page alone: the widest line, and the heights and spacings summed up to and
  // including the line that carries the page break.
  for (int i = 0; i <= laidOut; ++i) {
    widest = std::max<int>(widest, static_cast<int>(doc.m_lineWidths[i]));
    height += doc.m_lineHeights[i] + doc.m_lineSpacings[i];
    if (doc.m_lineFlags[i] & document::CEFADDoc::kLinePageBreak) break;
  }
  const int width = textcore::DotsToTenthMm(widest);
  // The sum is kept in 64 bits and limited to the largest int before it is converted.
  const int tall = textcore::DotsToTenthMm(static_cast<int>(std::min<long long>(height, 0x7FFFFFFF)));
  document::PageFormat& f = doc.m_pageFormat;
  // Half of what the grid leaves free, in tenths of a millimetre: paper 2100 wide and a grid of
  // 1500 give 300 on each side. A grid larger than the paper gives 0.
  const int side = std::max(0, (f.m_paperWidth - width) / 2);
  // 2 mm are held back from the free height before it is halved: 2970 less 2500 and 20 gives 225.
  const int top = std::max(0, (f.m_paperHeight - tall - 20) / 2);
  f.m_leftMargin = f.m_rightMargin = side;
  f.m_topMargin = f.m_bottomMargin = top;
  f.m_headerDistance = f.m_footerDistance = top;
  f.m_pageNumberPosition = 0;
  // The pages measured above were laid out with the old margins.
  doc.ResetLayout(1);
}

}  // namespace database
