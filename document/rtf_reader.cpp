/*
 * Parses RTF into the line store: text goes out as lines with two-byte formatting codes, tables as
 * rows drawn with line characters. Parse reads bytes and dispatches braces, keywords and text;
 * keywords found in the table change the current properties or act at once. Visible text runs from
 * ParseChar through TextChar, OutputChar and Emit, which sends each byte to a table cell, a held
 * tab text or the current line. Finished rows pass through BuildRow and WriteTableLines, with the
 * last row kept open until what follows is known. Finish must run last, since it writes out what
 * is still held.
 */
#include "document/rtf_reader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "document/coded_file_stream.h"
#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/line_break.h"

namespace document {

namespace {

using textcore::LineStore;
using K = RtfKeywordKind;

// Doubles as a byte value: a byte 26 met in the input ends the reading for good, even inside
// binary data.
constexpr int kEndOfInput = 26;
// A growing line that passes this size is split by LineByte, with the cut moved back to a
// character boundary where needed.
constexpr std::size_t kLineBufferBytes = 2008;
constexpr std::size_t kMaxFontName = 1023;
constexpr std::size_t kMaxTabText = 1017;
// Counts the cell text of a whole row, not of one cell, because the counter is cleared only by
// ClearRow; bytes beyond it are dropped.
constexpr std::size_t kMaxCellText = 65519;
// Limit on the text of a stored line, counted before StoreLine puts the line-end byte in front.
// Drawing a row uses the same limit to decide which cells still fit.
constexpr std::size_t kTableLineLimit = 2010;
constexpr int kMaxKeywordLength = 31;
constexpr std::size_t kMaxRowLines = 70000;
// Rows held back for a vertical merge are written out beyond this many
// lines, so that a long run of merges costs neither memory nor time.
constexpr std::size_t kMaxHeldLines = 500;
// Groups nested deeper than this are refused like a failed allocation, so
// that a damaged file of opening braces cannot exhaust memory.
constexpr std::size_t kMaxGroupDepth = 4096;
// An empty text that still points somewhere, for helpers that search it.
constexpr std::string_view kNoLine("", 0);

// Property actions of the keyword table.
enum Prop : int {
  // Each action needs a case in the switch of ApplyProperty; one that reaches its default stops
  // the reading with ecBadTable.
  pBold,
  pUnderline,
  pItalic,
  pHidden,
  pOutline,
  pShadow,
  pSuper,
  pSub,
  pFontSize,
  pScale,
  pColour,
  pExpand,
  pFont,
  pFontCharset,
  pCharsetMode,
  pNoSuperSub,
  pPlain,
  pPard,
  pSectd,
  pLeftIndent,
  pRightIndent,
  pFirstIndent,
  pLineSpacing,
  pSpaceBefore,
  pSpaceAfter,
  pJustify,
  pStyle,
  pTabStop,
  pTabKind,
  pTabLeader,
  pDefTab,
  pTab,
  pLine,
  pPar,
  pRed,
  pGreen,
  pBlue,
  pTrowd,
  pRow,
  pCell,
  pCellx,
  pInTable,
  pRowGap,
  pRowLeft,
  pRowHeight,
  pRowKeep,
  pCellMergeFirst,
  pCellMerge,
  pCellDirection,
  pPaperWidth,
  pPaperHeight,
  pMarginLeft,
  pMarginRight,
  pMarginTop,
  pMarginBottom,
  pPageStart,
  pFacing,
  pLandscape,
  pColumns,
  pPageNumX,
  pPageNumY,
  pSectionBreak,
  pPageNumFormat,
};

// Destinations.
constexpr int kDestSkip = 2;
// These three set skip like any other destination, so their content is not written as text.
// ApplyProperty and ParseChar test destKind before skip, which is how the tables still receive
// their entries.
constexpr int kDestFontTable = 3;
constexpr int kDestColourTable = 4;
constexpr int kDestStyleSheet = 5;
// Specials.
constexpr int kSpecBin = 0;
// Shares the numbering with the other specials only; ParseSpecial tells them apart, and Translate
// picks the meaning of an index from the entry's kind.
constexpr int kSpecHex = 1;
constexpr int kSpecSkipDest = 2;

constexpr RtfKeyword D(std::string_view k) { return {k, 0, false, K::kDestination, kDestSkip}; }
// The default applies only when the keyword has no parameter: \b gives 1 and \b0 gives 0. With
// fixed set, a parameter in the file is ignored.
constexpr RtfKeyword P(std::string_view k, int prop, int def = 0, bool fixed = false) {
  return {k, def, fixed, K::kProperty, prop};
}
// For keywords whose name alone is the choice, so that \qc sets justify 2 whatever digits follow
// it.
constexpr RtfKeyword F(std::string_view k, int prop, int value) { return {k, value, true, K::kProperty, prop}; }
constexpr RtfKeyword C(std::string_view k, int ch) { return {k, 0, false, K::kCharacter, ch}; }
constexpr RtfKeyword S(std::string_view k, int special) { return {k, 0, false, K::kSpecial, special}; }

// Must stay in ascending byte order, since FindRtfKeyword searches it by halves; an entry out of
// place makes itself or its neighbours unfindable. The array size must match too: missing entries
// would leave empty keywords at the end and break that order.
constexpr std::array<RtfKeyword, kRtfKeywordCount> kKeywords = {{
    C("\n", 0x0A),
    C("\r", 0x0D),
    S("'", kSpecHex),
    S("*", kSpecSkipDest),
    C("\\", '\\'),
    P("aul", pUnderline, 1),
    P("auld", pUnderline, 1),
    P("auldb", pUnderline, 1),
    P("aulw", pUnderline, 1),
    D("author"),
    P("b", pBold, 1),
    S("bin", kSpecBin),
    P("blue", pBlue),
    D("buptim"),
    P("cell", pCell),
    P("cellx", pCellx),
    P("cf", pColour),
    P("charscalex", pScale, 100),
    F("cltxlrtb", pCellDirection, 1),
    F("cltxtbrl", pCellDirection, 2),
    F("clvmgf", pCellMergeFirst, 1),
    F("clvmrg", pCellMerge, 1),
    {"colortbl", 0, false, K::kDestination, kDestColourTable},
    P("cols", pColumns, 1),
    D("comment"),
    D("creatim"),
    F("dbch", pCharsetMode, 2),
    P("deftab", pDefTab, 720),
    D("doccomm"),
    P("expnd", pExpand),
    P("f", pFont),
    F("facingp", pFacing, 1),
    P("fcharset", pFontCharset),
    P("fi", pFirstIndent),
    D("fldinst"),
    {"fonttbl", 0, false, K::kDestination, kDestFontTable},
    D("footer"),
    D("footerf"),
    D("footerl"),
    D("footerr"),
    D("footnote"),
    P("fs", pFontSize, 21),
    D("ftncn"),
    D("ftnsep"),
    D("ftnsepc"),
    P("green", pGreen),
    D("header"),
    D("headerf"),
    D("headerl"),
    D("headerr"),
    F("hich", pCharsetMode, 1),
    P("i", pItalic, 1),
    D("info"),
    P("intbl", pInTable),
    D("keywords"),
    F("landscape", pLandscape, 1),
    C("ldblquote", '"'),
    P("li", pLeftIndent),
    P("line", pLine),
    F("loch", pCharsetMode, 0),
    P("margb", pMarginBottom, 1440),
    P("margl", pMarginLeft, 1800),
    P("margr", pMarginRight, 1800),
    P("margt", pMarginTop, 1440),
    P("nosupersub", pNoSuperSub),
    D("operator"),
    P("outl", pOutline, 1),
    P("paperh", pPaperHeight, 15480),
    P("paperw", pPaperWidth, 12240),
    P("par", pPar),
    P("pard", pPard),
    F("pgndec", pPageNumFormat, 0),
    F("pgnlcltr", pPageNumFormat, 4),
    F("pgnlcrm", pPageNumFormat, 2),
    F("pgnstart", pPageStart, 1),
    F("pgnucltr", pPageNumFormat, 3),
    F("pgnucrm", pPageNumFormat, 1),
    P("pgnx", pPageNumX),
    P("pgny", pPageNumY),
    D("pict"),
    P("plain", pPlain),
    D("printim"),
    D("private1"),
    F("qc", pJustify, 2),
    F("qj", pJustify, 3),
    F("ql", pJustify, 0),
    F("qr", pJustify, 1),
    C("rdblquote", '"'),
    P("red", pRed),
    D("revtim"),
    P("ri", pRightIndent),
    P("row", pRow),
    D("rxe"),
    P("s", pStyle),
    P("sa", pSpaceAfter),
    P("sb", pSpaceBefore),
    F("sbkcol", pSectionBreak, 1),
    F("sbkeven", pSectionBreak, 2),
    F("sbknone", pSectionBreak, 0),
    F("sbkodd", pSectionBreak, 3),
    F("sbkpage", pSectionBreak, 4),
    P("sectd", pSectd),
    P("shad", pShadow, 1),
    P("sl", pLineSpacing, 1000),
    {"stylesheet", 0, false, K::kDestination, kDestStyleSheet},
    P("sub", pSub, 1),
    D("subject"),
    P("super", pSuper, 1),
    P("tab", pTab),
    P("tb", pTabStop),
    D("tc"),
    D("title"),
    F("tldot", pTabLeader, '.'),
    F("tleq", pTabLeader, '='),
    F("tlhyph", pTabLeader, '-'),
    F("tlth", pTabLeader, '-'),
    F("tlul", pTabLeader, '_'),
    F("tqc", pTabKind, 2),
    F("tqdec", pTabKind, 3),
    F("tqr", pTabKind, 1),
    P("trgaph", pRowGap, 108),
    P("trkeep", pRowKeep, 1),
    P("trleft", pRowLeft, -108),
    P("trowd", pTrowd),
    P("trrh", pRowHeight),
    P("tx", pTabStop),
    D("txe"),
    P("ul", pUnderline, 1),
    P("v", pHidden, 1),
    D("xe"),
    C("{", '{'),
    C("}", '}'),
}};

// Font size steps in half-points: the point-size table, then the larger
// steps; the last two stand in this order on purpose.
constexpr std::array<int, 33> kSizeSteps = {10,  11,  13,  15,  18,  21,  24,  28,  30,  32,  36,
                                            44,  48,  52,  72,  84,  86,  91,  102, 113, 130, 148,
                                            170, 199, 227, 261, 301, 352, 403, 454, 511, 667, 625};

// Character properties in force at the current point. They cause no output when they change;
// OutputChar compares them with the last written values when the next visible character arrives,
// so a change that is undone before any text costs no code.
struct CharProps {
  std::uint8_t bold = 0, underline = 0, italic = 0, hidden = 0;
  std::int16_t size = 24;    // half-points
  std::int16_t scale = 100;  // per cent
  std::int16_t colour = 0;
  std::int16_t expand = 0;  // quarter-points
  // A chineseSlot of 52 marks a western font without a Chinese face. OutputChar uses slot 0 for
  // double-byte text in such a font and may fold high bytes there.
  int chineseSlot = 0, westernSlot = 0;
  std::uint8_t vertical = 0, outline = 0, shadow = 0, super = 0, sub = 0;
  int charsetMode = 0;  // 0 loch, 1 hich, 2 dbch
};

// Stops fill the array from the front. The first entry with position 0 therefore ends the list,
// and it is also where kind and leader keywords are noted before the position that completes them
// is read.
struct TabStop {
  int position = 0;  // twips; 0: unused
  int kind = 0;      // 0 left, 1 right, 2 centred, 3 decimal
  char leader = ' ';
};

struct ParaProps {
  int style = -1;
  std::int32_t leftIndent = 0, rightIndent = 0, firstIndent = 0;
  // A lineSpacing of 1000 stands for no spacing of its own: LineSpacingValue considers the figure
  // only when it is below 1000.
  std::int16_t lineSpacing = 1000, spaceBefore = 0, spaceAfter = 0;
  int justify = 0;  // 0 left, 1 right, 2 centred, 3 justified
  std::array<TabStop, 30> tabs{};
};

// Saved and restored with each group, like the other property sets.
struct SectProps {
  int columns = 1, pageNumX = 0, pageNumY = 0, breakKind = 0, pageNumFormat = 0;
};

// Page measures in twips. Paper width and side margins also decide where OutputChar breaks long
// lines, by way of WrapLimit.
struct DocProps {
  int paperWidth = 23812, paperHeight = 16838;
  int marginLeft = 1440, marginRight = 1440, marginTop = 1440, marginBottom = 1440;
  int pageStart = 1;
  bool facing = false, landscape = false;
};

struct RowProps {
  int gap = 108, left = -108, height = 0, keep = 0;
};
// Gathered from the keywords that precede a \cellx. That keyword copies them into a CellDef and
// clears them, so nothing carries over to the next cell.
struct CellProps {
  bool mergeFirst = false, merge = false;
  int direction = 0;
};
// One cell of the row being read. Its text is the range of lineCount entries of cellLines
// beginning at firstLine; right is the cell's right edge in twips, on the same scale as the row's
// left edge.
struct CellDef {
  CellProps props;
  int right = 0;
  int firstLine = 0, lineCount = 0;
};

// Filled in two steps: the number when \f is read, the slots when CompleteFont has the whole name.
// Text can only look up a font by number after that.
struct FontEntry {
  int number = 0;
  int charset = 0;
  int chineseSlot = 0, westernSlot = 0;
  bool vertical = false;
};
// Kept with an explicit index because entry 0 is not stored; colour 0 is taken as black by
// WriteColour.
struct ColourEntry {
  int index;
  int red, green, blue;
};

// How Parse treats the next byte: as syntax and text, as raw data to be counted off, or as a digit
// of a two-digit hex character.
enum Internal : int { kNormal = 0, kBinary = 1, kHex = 2 };

// What an opening brace saves and its closing brace restores. Fonts, colours, styles, the default
// tab width, the row and the output state are left out, so changes to them outlast the group.
struct SavedState {
  CharProps chp;
  ParaProps pap;
  SectProps sep;
  DocProps dop;
  bool skip;
  int internal;
  int destKind;
  bool collecting;
  bool styleDefining;
  bool nameIgnored;
};

// The next piece of one cell's text while a row is drawn.
struct CellCursor {
  std::vector<std::string> lines;  // cleaned lines
  std::vector<int> align;          // 0 left, 1 right, 2 centred
  // Index of the next line to load into rest. A cursor is a plain value: DrawBesideMergedCells
  // copies one and puts the copy back when a piece cannot be placed after all.
  std::size_t next = 0;
  std::string rest;
  int restAlign = 0;
  bool active = false;
  bool HasText() const { return active || next < lines.size(); }
  bool HasVisibleText() const {
    if (active) return true;
    return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(next), lines.end(), [](const std::string& l) {
      return std::any_of(l.begin(), l.end(),
                         [](char ch) { return !textcore::IsBlank(static_cast<unsigned char>(ch)); });
    });
  }
};

bool IsHexDigit(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that IsHexDigit accepts. Testing the lower-case range before the upper-case
// one works because lower-case letters have the higher byte values.
int HexValue(int c) {
  if (c <= '9') return c - '0';
  if (c >= 'a') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// The names end up in the imported text, because Finish writes them into the error line.
std::string_view RtfErrorName(int error) {
  switch (error) {
    case ecStackUnderflow: return "ecStackUnderflow";
    case ecStackOverflow: return "ecStackOverflow";
    case ecUnmatchedBrace: return "ecUnmatchedBrace";
    case ecInvalidHex: return "ecInvalidHex";
    case ecBadTable: return "ecBadTable";
    case ecAssertion: return "ecAssertion";
    case ecEndOfFile: return "ecEndOfFile";
    case ecNoEndTabRow: return "ecNoEndTabRow";
    case ecUseCellBeforeDef: return "ecUseCellBeforeDef";
    default: return "OtherError";
  }
}

const RtfKeyword* RtfKeywordTableBegin() { return kKeywords.data(); }

// Binary search over kKeywords by exact, case-sensitive match. Null means the keyword is unknown,
// which Translate treats as something to pass over and not as an error.
const RtfKeyword* FindRtfKeyword(std::string_view keyword) {
  std::size_t lo = 0, hi = kKeywords.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const int cmp = keyword.compare(kKeywords[mid].keyword);
    if (cmp == 0) return &kKeywords[mid];
    if (cmp < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return nullptr;
}

// Holds all state of one reading. Parsing state that belongs to a group is saved on the stack,
// while output and table state runs on across groups. The caller's stream, converter, line store
// and longest-line counter are held by pointer or reference and must outlive the reading.
struct RtfReader::Impl {
  Impl(RtfReader& owner, CodedFileStream* stream, RtfByteSource* converter, LineStore& lines, int* longest, int mode,
       std::optional<std::string_view> source)
      : owner(owner),
        stream(stream),
        converter(converter),
        lines(lines),
        longest(longest),
        mode(mode),
        source(source) {}

  // The reader itself serves as the Big5 conversion table, filled by Load in Read; while it is
  // empty, no text is converted.
  RtfReader& owner;
  CodedFileStream* stream;
  RtfByteSource* converter;
  LineStore& lines;
  int* longest;
  int mode;
  // When set, it is read in place of the converter and the stream. A null byte ends it as surely
  // as its length does.
  std::optional<std::string_view> source;
  std::size_t sourcePos = 0;
  bool ended = false;

  // Parsing state.
  int depth = 0;
  std::vector<SavedState> stack;
  bool skip = false;
  int internal = kNormal;
  std::int64_t binCount = 0;
  // Set by \* and used up by the very next keyword: if that is unknown, the rest of the group is
  // skipped.
  bool skipUnknown = false;
  int destKind = 0;
  int hexDigits = 0, hexValue = 0;
  std::int64_t param = 0;
  bool hasParam = false;

  CharProps chp;
  ParaProps pap;
  SectProps sep;
  DocProps dop;
  int defaultTab = 720;

  // Font, colour and style tables.
  std::vector<FontEntry> fonts;
  int currentFont = -1;
  std::string fontName;
  bool collecting = false;
  bool nameIgnored = false;
  int nextChineseSlot = 26;
  std::vector<ColourEntry> colours;
  // Number of the colour entry now being read; it grows with each semicolon of the colour table.
  int colourIndex = 0;
  int red = 0, green = 0, blue = 0;
  std::map<int, ParaProps> styles;
  bool styleDefining = false;
  int styleNumber = -1;

  // Output state.
  std::string line;
  bool lineIsTable = false;
  // A double-byte lead has been written and its second byte is due. The next character is taken as
  // that byte without any attribute codes, which would otherwise split the pair.
  bool pendingLead = false;
  std::int64_t position = 0;
  bool lineHasText = false;
  int largestSize = 0;
  bool paragraphStart = true;
  bool previousBreaks = false;  // previous character a blank, control or double-byte
  int prevSpaceAfter = 0;
  // A left tab was passed. The code for it is written only once a visible character follows on a
  // line that already has text.
  bool positionMark = false;
  // Last byte given to the line, which tells the table code whether the current line still needs
  // its line end.
  int lastByte = '\n';
  // Last written values.
  int lastChinese = 0, lastWestern = 0;
  bool lastVertical = false, lastBold = false, lastUnderline = false, lastItalic = false;
  bool lastOutline = false, lastShadow = false;
  int lastSuperSub = 0;  // 0 none, 1 super, 2 sub
  int lastRed = 0, lastGreen = 0, lastBlue = 0;
  int lastColourIndex = -1;
  // The starting values differ from the CharProps defaults: the default size is 24, so the first
  // visible text writes a size code unless the file sets 21 itself.
  int lastSize = 21, lastScale = 100;
  int lastSpacing = 0;
  int lastLineSpacing = 4;
  // Pending tab text.
  bool tabPending = false;
  std::string tabText;
  // Columns the held text may fill before it is written: the distance to the stop, or twice that
  // plus one for a centred stop.
  int tabCells = 0;
  bool tabCentred = false;
  char tabLeader = ' ';
  int tabLead = 0;  // a lead byte held, waiting for its second byte
  int tabWidth = 0, tabShown = 0;

  // Tables.
  bool inRow = false;
  bool inTable = false;
  RowProps row;
  CellProps cell;
  std::vector<CellDef> defs;
  std::size_t cellsUsed = 0;
  // First entry of cellLines that no cell has claimed yet.
  int nextUnassigned = 0;
  std::vector<std::string> cellLines;
  std::string cellText;
  std::size_t cellBytes = 0;
  bool keptPending = false;  // the last row line waits, without its line end
  // Copy of the last drawn row without codes. The rule below it can only be worked out when the
  // next row, or the end of the table, is known.
  std::string keptLine;
  // Lines of rows that start a vertical merge, held until a row without
  // one, and the columns left open over merged cells above the first of them.
  std::vector<std::string> heldRows;
  std::vector<std::pair<int, int>> heldMerged;
  // Set while table code itself sends bytes through LineByte, which would otherwise call
  // CloseTable and start over.
  bool closing = false;

  // ---------------------------------------------------------------- input
  int ReadByte() {
    // The end is remembered, so a source that has ended is not asked again and later calls keep
    // returning the end value.
    if (ended) return kEndOfInput;
    int c;
    if (source) {
      if (sourcePos >= source->size() || (*source)[sourcePos] == '\0') {
        c = kEndOfInput;
      } else {
        c = static_cast<unsigned char>((*source)[sourcePos]);
      }
      ++sourcePos;
    } else if (converter) {
      c = converter->ReadByte();
    } else if (stream) {
      c = stream->ReadRawByte();
    } else {
      c = kEndOfInput;
    }
    if (c == kEndOfInput) ended = true;
    return c;
  }
  void UnreadByte() {
    // After the end there is nothing to step back over; going back would bring bytes out of a
    // finished input.
    if (ended) return;
    if (source) {
      if (sourcePos > 0) --sourcePos;
    } else if (converter) {
      converter->UnreadByte();
    } else if (stream) {
      stream->UngetByte();
    }
  }

  // ---------------------------------------------------------------- lines
  void StoreLine(std::string text, char end, bool tableLine) {
    // Table lines are left out because the text of their cells was already converted in
    // EndCellLine; a second conversion would garble it.
    if (!tableLine && !owner.empty()) textcore::ConvertBig5Text(text, owner, false);
    textcore::ExpandTabs(text, static_cast<int>(kTableLineLimit));
    textcore::CleanImportedLine(text);
    textcore::CutTrailingBlanks(text);
    if (text.size() > kTableLineLimit) {
      // A table as wide as a line can hold, with its codes: the line is cut
      // at a character boundary rather than grow past what the store keeps.
      std::size_t cut = 0;
      // Walks by whole characters, a byte of 0x80 or more counting as a pair. With a double-byte
      // character at offsets 2009 and 2010 the cut falls at 2009, one byte short of the limit, and
      // not through the middle of the pair.
      while (cut < text.size()) {
        const std::size_t unit = static_cast<unsigned char>(text[cut]) >= 0x80 ? 2 : 1;
        if (cut + unit > kTableLineLimit) break;
        cut += unit;
      }
      text.resize(cut);
    }
    // A stored line begins with the byte that ends it, followed by the text. The longest length
    // reported to the caller includes that byte.
    text.insert(text.begin(), end);
    if (longest) *longest = std::max(*longest, static_cast<int>(text.size()));
    lines.Add(std::move(text));
  }

  // A line byte: a line end stores the line; a long line is stored with a
  // soft return at a character boundary and continued.
  void LineByte(int c) {
    // Any ordinary byte after a row means that the table is over. The held row must be finished
    // first, since it still occupies the line buffer and this byte would be appended to it.
    if ((keptPending || !heldRows.empty()) && !closing) CloseTable();
    lastByte = c;
    if (c == '\n' || c == '\r') {
      StoreLine(std::move(line), static_cast<char>(c), lineIsTable);
      line.clear();
      lineIsTable = false;
      return;
    }
    line.push_back(static_cast<char>(c));
    if (line.size() > kLineBufferBytes) {
      std::size_t cut = 0;
      while (cut < line.size()) {
        const std::size_t unit = static_cast<unsigned char>(line[cut]) >= 0x80 ? 2 : 1;
        if (cut + unit > kLineBufferBytes) break;
        cut += unit;
      }
      // The rest, usually a byte or two, stays in the buffer and goes on as the next line, with
      // lineIsTable unchanged.
      StoreLine(line.substr(0, cut), LineStore::kSoftReturn, lineIsTable);
      line.erase(0, cut);
    }
  }

  // Stores one byte of cell text. Line ends start a new line within the cell, tabs turn into
  // blanks and other control bytes are dropped.
  void CellByte(int c) {
    if (c == 0 || c == '\n' || c == '\r') {
      EndCellLine();
      return;
    }
    if (c == '\t') c = ' ';
    if (c < 0x20) return;
    if (cellBytes >= kMaxCellText) return;
    ++cellBytes;
    cellText.push_back(static_cast<char>(c));
  }
  // Adds a line even when the text is empty, so an empty cell still owns one line and empty
  // paragraphs in a cell keep their height.
  void EndCellLine() {
    if (!owner.empty()) textcore::ConvertBig5Text(cellText, owner, false);
    cellLines.push_back(std::move(cellText));
    cellText.clear();
  }

  // Sends a byte to the place that is collecting output at the moment. Codes and text take the
  // same way, so a code stays in order with the text around it in a cell or a held tab text too.
  void Emit(int c) {
    if (inTable) {
      CellByte(c);
    } else if (tabPending && c != '\n' && c != '\r') {
      tabText.push_back(static_cast<char>(c));
      // Display width of the held text without its trailing blanks.
      if (tabLead != 0) {
        // Formatting codes are byte pairs like double-byte characters but take no columns, so the
        // width is decided only when the second byte is there.
        if (!textcore::IsControlCode(static_cast<unsigned char>(tabLead), static_cast<unsigned char>(c))) {
          tabWidth += 2;
          tabShown = tabWidth;
        }
        tabLead = 0;
      } else if (c >= 0x80) {
        tabLead = c;
      } else {
        tabWidth += 1;
        if (!textcore::IsBlank(static_cast<unsigned char>(c))) tabShown = tabWidth;
      }
      // Once the text fills its space, no leader can be put in front of it any more, so holding it
      // longer has no use.
      if (tabShown >= tabCells || tabText.size() >= kMaxTabText) FlushTabText();
    } else {
      LineByte(c);
    }
  }

  // Converts a class and parameter to the stored form of the code and emits both bytes. It does
  // not touch position, as codes have no width.
  void WriteCode(int cls, int parameter) {
    const char decoded[2] = {static_cast<char>(cls), static_cast<char>(parameter)};
    char stored[2];
    textcore::ConvertOldCode(stored, decoded);
    Emit(static_cast<unsigned char>(stored[0]));
    Emit(static_cast<unsigned char>(stored[1]));
  }
  void WriteCaret(std::string_view ascii) {
    // Each character becomes a code of its own with the high bit set: '^' (0x5E) is written with
    // parameter 0xDE. The command is thus a row of two-byte codes and not readable text.
    for (char ch : ascii) WriteCode(textcore::kMaskedClass, static_cast<unsigned char>(ch) | 0x80);
  }

  // Puts the leaders before the held text, whose width is known only now. With a stop 10 cells
  // away and 4 columns of text, a right tab gets 6 leaders. A centred one has tabCells 21, so 17
  // are missing and 8 leaders put the text on columns 9 to 12, around the stop.
  void FlushTabText() {
    if (!tabPending) return;
    // Cleared before anything is emitted; otherwise Emit would collect the leaders and the text
    // again.
    tabPending = false;
    std::string held = std::move(tabText);
    tabText.clear();
    const int shown = textcore::DisplayWidth(held, textcore::TrimmedLength(held));
    if (shown < tabCells) {
      int missing = tabCells - shown;
      if (tabCentred) missing /= 2;
      for (int i = 0; i < missing; ++i) {
        Emit(static_cast<unsigned char>(tabLeader));
        position += CharWidth();
      }
    }
    for (char ch : held) Emit(static_cast<unsigned char>(ch));
  }

  // ---------------------------------------------------------------- codes
  std::int64_t CharWidth() const {
    const int scale = std::clamp<int>(chp.scale, 20, 500);
    return static_cast<std::int64_t>(scale) * std::max<int>(chp.size, 10) / 20;
  }
  // Position in twips beyond which OutputChar looks for a break. With the default paper and
  // margins it is (23812 - 1440 - 1440 - 1200) / 2 = 9866; the floor of 3000 covers narrow pages
  // and margins wider than the paper.
  std::int64_t WrapLimit() const {
    const std::int64_t limit =
        (static_cast<std::int64_t>(dop.paperWidth) - dop.marginLeft - dop.marginRight - 1200) / 2;
    return std::max<std::int64_t>(limit, 3000);
  }

  // Writes the code for size s in half-points at width p in per cent. The size snaps to the
  // nearest step by comparing it with the midpoints between neighbours. Size 24 at 100 per cent
  // passes the midpoint 22 and stops at 26, giving index 6 and the code 0x92, 0x89.
  void WriteSizeCodes(int s, int p) {
    p = std::clamp(p, 20, 500);
    int index = -1;
    // Stops at 31 because each round reads the following entry as well. The last entry only
    // supplies the upper midpoint, (667 + 625) / 2 = 646; larger sizes find no step.
    for (int i = 0; i < 32; ++i) {
      if ((kSizeSteps[i] + kSizeSteps[i + 1]) / 2 >= s) {
        index = i;
        break;
      }
    }
    // Sizes and widths without a step are written as a command with width and height in whole
    // millimetres. Size 24 at 200 per cent gives height (2400 + 283) / 567 = 4 and width (4800 +
    // 283) / 567 = 8; adding 283 rounds to the nearest.
    if (index < 0 || p < 57 || p > 175) {
      const int ss = std::max(s, 5);
      const int height = std::max((ss * 100 + 283) / 567, 2);
      const int width = std::max((p * ss + 283) / 567, 2);
      WriteCaret("^#fts(" + std::to_string(width) + "," + std::to_string(height) + ")");
      return;
    }
    int a, b, cls;
    if (p <= 71) {
      a = 0xCF, b = 0xC0, cls = 0x83;
    } else if (p <= 89) {
      a = 0x9F, b = 0x80, cls = 0x83;
    } else if (p <= 112) {
      a = 0x8F, b = 0xE0, cls = 0x82;
    } else if (p <= 137) {
      a = 0xAF, b = 0xA0, cls = 0x83;
    } else {
      a = 0xDF, b = 0xE0, cls = 0x83;
    }
    // The first 16 steps share class 0x92 and count downwards from a; later steps use the width's
    // own class and count upwards from b. At 100 per cent index 15 ends at 0x80 and index 16
    // begins at 0xE0 of class 0x82.
    if (index <= 15) {
      WriteCode(0x92, a - index);
    } else {
      WriteCode(cls, b + index - 16);
    }
  }

  // Turns character spacing in quarter-points into code steps, rounding positive and negative
  // values alike. One point, 4, gives 180 and then (360 + 72) / 144 = 3. Results outside -2 to 12
  // become 0, so very wide spacing is dropped and not cut to the limit.
  static int SpacingValue(int expand) {
    const int num = expand * 45;
    int b = num >= 0 ? (num * 2 + 72) / 144 : -((-num * 2 + 72) / 144);
    if (b < -2 || b > 12) b = 0;
    return b;
  }

  // Returns the extra line spacing for text of h half-points. Positive spacing is a minimum and
  // negative spacing an exact distance. For h = 24 the base is 1666 and the natural distance 1999,
  // giving 3. A spacing of 120 comes to 1083 and loses to the natural distance; -120 is used as it
  // stands and gives (1083 - 1666) * 12 / 1000 = -6.
  static int LineSpacingValue(int spacing, int h) {
    const std::int64_t base = static_cast<std::int64_t>(h) * 10000 / 144;
    std::int64_t normal = base * 6 / 5;
    if (spacing < 1000) {
      const std::int64_t d = static_cast<std::int64_t>(spacing) * 15600 / 1728;
      if (spacing < 0 || d >= normal) normal = d < 0 ? -d : d;
    }
    // The bounds keep both code forms in EndLineCodes within one parameter byte of 0x80 or more.
    return static_cast<int>(std::clamp<std::int64_t>((normal - base) * 12 / 1000, -63, 127));
  }

  const ColourEntry* FindColour(int index) const {
    for (const ColourEntry& e : colours) {
      if (e.index == index) return &e;
    }
    return nullptr;
  }

  void WriteColour() {
    if (chp.colour == lastColourIndex) return;
    int r = 0, g = 0, b = 0;
    if (chp.colour != 0) {
      const ColourEntry* e = FindColour(chp.colour);
      // A colour the table does not define leaves the previous colour in force. The index is not
      // recorded, so the search runs again at the next visible character.
      if (!e) return;
      r = e->red, g = e->green, b = e->blue;
    }
    lastColourIndex = chp.colour;
    // Different indexes may stand for the same colour; comparing the components saves a code that
    // would change nothing.
    if (r == lastRed && g == lastGreen && b == lastBlue) return;
    lastRed = r, lastGreen = g, lastBlue = b;
    for (std::size_t i = 0; i < textcore::ColorPalette.size(); ++i) {
      const textcore::PaletteColor& pc = textcore::ColorPalette[i];
      // Differences of up to 2 per component still count as the palette colour, which needs only
      // one short code; other colours are written out as a command.
      if (std::abs(pc.red - r) < 3 && std::abs(pc.green - g) < 3 && std::abs(pc.blue - b) < 3) {
        WriteCode(0x81, 0x80 + static_cast<int>(i));
        return;
      }
    }
    WriteCaret("^#fc((" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "))");
  }

  // ---------------------------------------------------------------- output
  void EndLineCodes() {
    FlushTabText();
    const int h = largestSize >= 5 ? largestSize : chp.size;
    const int e = LineSpacingValue(pap.lineSpacing, h);
    if (e != lastLineSpacing) {
      if (e >= 0) {
        WriteCode(0x9B, 0x80 + e);
      } else {
        // Negative values have their own class and start from -1: -1 gives 0x80 and -6 gives 0x85.
        WriteCode(0x88, 0x80 + (-e - 1));
      }
      lastLineSpacing = e;
    }
    // Only centred and right-aligned text gets a code, and blank lines get none.
    if (lineHasText) {
      if (pap.justify == 2) WriteCode(0x94, 0x9D);
      if (pap.justify == 1) WriteCode(0x94, 0x9E);
    }
  }
  void ResetLineState() {
    largestSize = 0;
    // Superscript and subscript are written anew on each line, so their last value goes back to
    // none here; the other attributes carry on across lines.
    lastSuperSub = 0;
    position = 0;
    paragraphStart = true;
    lineHasText = false;
    positionMark = false;
    previousBreaks = false;
  }

  // The left indent in whole columns of the current character width, rounded: 720 twips at size 24
  // give (60 + 720) / 120 = 6. The limit of 127 lets callers add it to 0x80 and stay within a
  // byte.
  int IndentColumns() const {
    const std::int64_t w = CharWidth();
    return static_cast<int>(std::clamp<std::int64_t>((w / 2 + pap.leftIndent) / w, 0, 127));
  }

  // Breaks a long line inside a paragraph with a soft return and indents the next one. All indent
  // columns but the last are soft spaces, and at least one plain blank is written.
  void AutoBreak() {
    OutputChar('\r');
    const int k = IndentColumns();
    for (int i = 0; i < k - 1; ++i) Emit(textcore::kSoftSpace);
    Emit(' ');
    position += static_cast<std::int64_t>(std::max(k, 1)) * CharWidth();
    // The line end has just marked a paragraph start; without this the continuation would get
    // paragraph spacing and first-line indent.
    paragraphStart = false;
  }

  // Writes one character with the codes it needs. Attributes are compared only for visible
  // characters above 0x20, so blanks and line ends trigger none of those codes, and each code is
  // written only when its value differs from the last one written.
  void OutputChar(int c) {
    if (pendingLead) {
      pendingLead = false;
      if (c == '\n' || c == '\r') {
        Emit(' ');  // a double-byte character cut by a line end
      } else {
        // A second byte below 0x40 cannot complete a double-byte character, so 0x7F takes its
        // place and the pair stays two bytes long.
        Emit(c >= 0x40 ? c : 0x7F);
        return;
      }
    }
    // A character outside a row ends the table. Rows that follow each other without one between
    // them are joined into a single table.
    if (!inTable) CloseTable();
    // Writes the held text before the point goes out, so the point itself lands at the stop: for
    // 12.5 only the 12 is aligned in front of it.
    if (c == '.' && tabPending) FlushTabText();
    // In a western font a high byte is a single character, yet further down it would be taken for
    // a lead byte and swallow its neighbour. It is therefore folded to ASCII: 0x93 becomes a
    // quotation mark and 0xE9 becomes 0x69.
    if (mode == RtfReader::kFoldHighBytes && c >= 0x80 && chp.chineseSlot == 52 && chp.charsetMode != 2) {
      c = c == 0x93 ? '"' : (c & 0x7F);
    }
    if (c >= 0x80) {
      const int s = chp.chineseSlot > 51 ? 0 : chp.chineseSlot;
      if (s != lastChinese) {
        WriteCode(0x91, 0x80 + std::clamp(s, 0, 0x7F));
        lastChinese = s;
      }
      if (static_cast<bool>(chp.vertical) != lastVertical) {
        lastVertical = chp.vertical;
        WriteCode(0x94, lastVertical ? 0x8A : 0x8D);
      }
    }
    if (c > 0x20 && chp.westernSlot != lastWestern) {
      lastWestern = chp.westernSlot;
      WriteCode(0x96, 0x80 + std::clamp(lastWestern, 0, 0x7F));
    }
    if (c == ' ') {
      position += CharWidth();
    } else if (c > 0x20) {
      const std::int64_t w = CharWidth();
      // Breaks only after a blank, a control character or a double-byte character, so western
      // words stay whole however far they pass the limit.
      if (!inTable && previousBreaks && position > WrapLimit()) AutoBreak();
      position += c >= 0x80 ? 2 * w : w;
      if (positionMark) {
        if (lineHasText) WriteCode(0x97, 0x80);
        positionMark = false;
      }
      if (static_cast<bool>(chp.bold) != lastBold) {
        lastBold = chp.bold;
        WriteCode(0x88, lastBold ? 0xFE : 0xFF);
      }
      if (static_cast<bool>(chp.italic) != lastItalic) {
        lastItalic = chp.italic;
        WriteCode(0x94, lastItalic ? 0x8F : 0x90);
      }
      if (static_cast<bool>(chp.outline) != lastOutline) {
        lastOutline = chp.outline;
        WriteCode(0x94, lastOutline ? 0x80 : 0x81);
      }
      const int ss = chp.super ? 1 : (chp.sub ? 2 : 0);
      if (ss != lastSuperSub) {
        if (ss == 1) {
          WriteCode(0x94, 0x86);
        } else if (ss == 2) {
          WriteCode(0x94, 0x88);
        } else {
          // The end code depends on what is being ended. A direct change from one to the other
          // writes only the start code of the new one.
          WriteCode(0x94, lastSuperSub == 1 ? 0x87 : 0x89);
        }
        lastSuperSub = ss;
      }
      if (static_cast<bool>(chp.shadow) != lastShadow) {
        lastShadow = chp.shadow;
        WriteCode(0x95, lastShadow ? 0x88 + std::clamp(chp.size / 32, 1, 7) : 0x8F);
      }
      lineHasText = true;
      if (!inTable && static_cast<bool>(chp.underline) != lastUnderline) {
        lastUnderline = chp.underline;
        WriteCode(0x94, lastUnderline ? 0x94 : 0x9A);
      }
      WriteColour();
      // Remembered for EndLineCodes, which sets the line spacing by the tallest character of the
      // line.
      largestSize = std::max<int>(largestSize, chp.size);
      if (chp.size != lastSize || chp.scale != lastScale) {
        lastSize = chp.size;
        lastScale = chp.scale;
        WriteSizeCodes(chp.size, chp.scale);
      }
      const int b = SpacingValue(chp.expand);
      if (b != lastSpacing) {
        lastSpacing = b;
        WriteCode(0x99, 191 + b);
      }
    }
    const bool lineEnd = c == '\n' || c == '\r';
    // The order matters: codes for the finished line first, then the line end, then the reset for
    // the next line. Cell lines take no part, as they are laid out later in BuildRow.
    if (lineEnd && !inTable) EndLineCodes();
    if (c >= 0x80) pendingLead = true;
    Emit(c);
    if (lineEnd && !inTable) ResetLineState();
    if (!lineEnd) previousBreaks = c <= 0x20 || c >= 0x80 || c == 0x7F;
  }

  // Runs before the first character of a paragraph: closes a table, adds vertical space and writes
  // the indents. CloseTable must come first because it sets prevSpaceAfter, which the next test
  // uses.
  void ParagraphStart() {
    paragraphStart = false;
    CloseTable();
    // More than 100 twips between paragraphs become one small blank line. After a table
    // prevSpaceAfter is -480, so the space before must exceed 580 to produce one.
    if (static_cast<int>(pap.spaceBefore) + prevSpaceAfter > 100) {
      WriteSizeCodes(10, 100);
      lastSize = 10;
      lastScale = 100;
      OutputChar('\n');
      // The line end just written has set the flag again; left on, it would repeat the paragraph
      // start at the next character.
      paragraphStart = false;
    }
    const std::int64_t w = CharWidth();
    const int m = IndentColumns();
    const std::int64_t n =
        std::clamp<std::int64_t>((static_cast<std::int64_t>(pap.leftIndent) + pap.firstIndent + w / 2) / w, 0, 1000);
    // The code sets the indent of the paragraph and the blanks place its first line. At size 24, a
    // left indent of 720 with a first-line indent of -360 gives m = 6 and n = (360 + 60) / 120 =
    // 3.
    if (m > 0) WriteCode(0x8E, 0x80 + m);
    for (std::int64_t i = 0; i < n; ++i) OutputChar(' ');
  }

  // Text, paragraph start included.
  void TextChar(int c) {
    if (paragraphStart && !inTable) ParagraphStart();
    OutputChar(c);
  }

  // Finds the first stop at least one cell to the right of the position, taking the paragraph's
  // own stops and then the default grid. Left tabs are filled at once, while other kinds hold the
  // following text until its width is known. A cell has no stops, so a tab there is one blank.
  void Tab() {
    if (inTable) {
      OutputChar(' ');
      return;
    }
    if (paragraphStart) ParagraphStart();
    const std::int64_t w = CharWidth();
    const std::int64_t defw = std::max(defaultTab, 160);
    std::int64_t previous = 0;
    for (int i = 0; i < 100000; ++i) {
      std::int64_t stop;
      int kind = 0;
      char leader = ' ';
      if (i < 30 && pap.tabs[i].position > 0) {
        stop = pap.tabs[i].position;
        kind = pap.tabs[i].kind;
        leader = pap.tabs[i].leader;
      } else {
        // Default stops left of the position cannot decide: go straight to
        // the last one before it.
        const std::int64_t skipTo = ((position - w - 2 * defw) / defw) * defw;
        if (skipTo > previous) previous = skipTo;
        // The extra 100 twips skip a grid stop that lies barely beyond the previous one: after 650
        // with a grid of 720 the next stop is 1440, not 720.
        stop = ((previous + defw + 100) / defw) * defw;
      }
      previous = stop;
      const std::int64_t num = stop + w / 2 - position;
      // At size 24 and position 360, the default stop 720 gives (720 + 60 - 360) / 120 = 3 cells.
      // With n at 0 the stop only leaves its mark, and the search goes on.
      const std::int64_t n = num / w;  // a stop just left of the position counts as 0 cells
      if (n >= 0) {
        if (kind == 0) {
          positionMark = true;
        } else {
          if (positionMark && lineHasText) WriteCode(0x97, 0x80);
          positionMark = false;
        }
      }
      if (n > 0) {
        const int cells = static_cast<int>(std::min<std::int64_t>(n, static_cast<std::int64_t>(kLineBufferBytes)));
        if (kind == 0) {
          for (int k = 0; k < cells; ++k) OutputChar(static_cast<unsigned char>(leader));
        } else {
          // An earlier tab may still be holding text, which has to go out before its variables are
          // used for this one.
          FlushTabText();
          tabPending = true;
          tabText.clear();
          tabLead = tabWidth = tabShown = 0;
          tabCentred = kind == 2;
          // Doubling the distance lets centred text grow equally on both sides of the stop; a
          // decimal tab behaves like a right tab up to its point.
          tabCells = tabCentred ? 2 * cells + 1 : cells;
          tabLeader = leader;
        }
        return;
      }
    }
  }

  void LineBreak(bool paragraph) {
    if (paragraph) {
      TextChar('\n');
      // Recorded after the line end, so that the paragraph just finished has used the value of the
      // one before it.
      prevSpaceAfter = pap.spaceAfter;
      return;
    }
    // A line break inside a paragraph: the next line is indented to the
    // paragraph's left indent, and the paragraph start still runs before
    // the next character.
    TextChar('\n');
    if (!inTable) {
      const int k = IndentColumns();
      WriteCode(0x8E, 0x80 + k);
      for (int i = 0; i < k; ++i) OutputChar(' ');
    }
  }

  // ---------------------------------------------------------------- fonts
  void CompleteFont() {
    collecting = false;
    if (currentFont < 0 || currentFont >= static_cast<int>(fonts.size())) return;
    FontEntry& f = fonts[currentFont];
    std::string name = std::move(fontName);
    fontName.clear();
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty() && name.back() == ';') name.pop_back();
    if (!name.empty() && name.front() == '@') {
      f.vertical = true;
      name.erase(0, 1);
    }
    if (!name.empty() && static_cast<unsigned char>(name.front()) >= 0x80) {
      const int slot = textcore::ClassifyChineseFont(name);
      if (slot >= 0 && slot <= 25) {
        f.chineseSlot = slot;
      } else if (nextChineseSlot <= 51) {
        f.chineseSlot = nextChineseSlot++;
      } else {
        f.chineseSlot = 0;
      }
      f.westernSlot = 10;
    } else {
      f.westernSlot = textcore::ClassifyWesternFont(name);
      // The first font of the table keeps slot 0 even when western, so its high bytes are still
      // read as double-byte text and are not folded.
      f.chineseSlot = currentFont > 0 ? 52 : 0;
    }
    currentFont = -1;
  }

  // ---------------------------------------------------------------- tables
  static std::string CleanCellText(std::string_view text, int& align) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      const unsigned char b = static_cast<unsigned char>(text[i]);
      if (b < 0x80) {
        if (b >= 0x20) out.push_back(static_cast<char>(b));
        ++i;
        continue;
      }
      if (i + 1 >= text.size()) break;
      if (textcore::IsTableLineChar(&text[i])) {
        const bool horizontal = textcore::TableLineArm(&text[i], textcore::kArmUp) == 0 &&
                                textcore::TableLineArm(&text[i], textcore::kArmDown) == 0;
        const bool vertical = textcore::TableLineArm(&text[i], textcore::kArmLeft) == 0 &&
                              textcore::TableLineArm(&text[i], textcore::kArmRight) == 0;
        // Line characters inside the text would be mistaken for the table's own, so plain
        // characters stand in for them: two hyphens, a bar or two blanks.
        out += horizontal ? "--" : (vertical ? "|" : "  ");
        i += 2;
        continue;
      }
      int length = 0;
      const int kind = textcore::ParseControlCode(text.substr(i), &length);
      // At least one byte is taken in each round, so the loop cannot stand still.
      if (length < 1) length = 1;
      if (kind >= 0) {
        int group = kind >= textcore::kCaretCodeBase ? kind - textcore::kCaretCodeBase : kind;
        char decoded[2];
        textcore::DecodeControlCode(decoded, &text[i]);
        const unsigned char cls = static_cast<unsigned char>(decoded[0]);
        const unsigned char prm = static_cast<unsigned char>(decoded[1]);
        if (length == 2 && cls == 0x94 && prm == 0x9D) {
          align = 2;
        } else if (length == 2 && cls == 0x94 && prm == 0x9E) {
          align = 1;
        } else if (!((group >= 3 && group <= 5) || group == 27)) {
          out.append(text.substr(i, static_cast<std::size_t>(length)));
        }
        i += static_cast<std::size_t>(length);
        continue;
      }
      out.append(text.substr(i, static_cast<std::size_t>(length)));
      i += static_cast<std::size_t>(length);
    }
    return out;
  }

  // Returns the next width columns of a cell's text, padded with blanks, and moves the cursor on.
  // A cell without text left gives only blanks, which keeps the verticals of the row in line.
  static std::string NextPiece(CellCursor& c, int width) {
    if (!c.active) {
      if (c.next >= c.lines.size()) return std::string(static_cast<std::size_t>(width), ' ');
      c.rest = c.lines[c.next];
      c.restAlign = c.align[c.next];
      ++c.next;
      c.active = true;
      // Blanks in front of centred or right-aligned text would shift it; in left-aligned text they
      // are kept as an indent.
      if (c.restAlign != 0) {
        const std::size_t lead = c.rest.find_first_not_of(' ');
        c.rest.erase(0, lead == std::string::npos ? c.rest.size() : lead);
      }
      textcore::CutTrailingBlanks(c.rest);
    }
    std::string piece = c.rest;
    const int at = textcore::FindLineBreak(piece, width, false);
    if (at > 0 && static_cast<std::size_t>(at) <= piece.size()) {
      c.rest = piece.substr(static_cast<std::size_t>(at));
      piece.resize(static_cast<std::size_t>(at));
      textcore::CutTrailingBlanks(piece);
      // Blanks at the break belong to neither piece, so the continuation begins with its first
      // visible character. If nothing but blanks was left, the line is finished.
      const std::size_t lead = c.rest.find_first_not_of(' ');
      c.rest.erase(0, lead == std::string::npos ? c.rest.size() : lead);
      if (c.rest.empty()) c.active = false;
    } else {
      c.rest.clear();
      c.active = false;
    }
    const int shown = textcore::DisplayWidth(piece);
    const int gap = std::max(width - shown, 0);
    if (c.restAlign == 2) {
      // An odd gap puts the extra blank on the right: 5 columns of text in a width of 20 get 7
      // blanks before and 8 after.
      return std::string(static_cast<std::size_t>(gap / 2), ' ') + piece +
             std::string(static_cast<std::size_t>(gap - gap / 2), ' ');
    }
    if (c.restAlign == 1) return std::string(static_cast<std::size_t>(gap), ' ') + piece;
    return piece + std::string(static_cast<std::size_t>(gap), ' ');
  }

  // Cell text that belongs to no cell definition is written as ordinary
  // lines, so that nothing read is lost.
  void WriteCellLinesAsText(std::vector<std::string> pending) {
    for (const std::string& text : pending) {
      for (char ch : text) LineByte(static_cast<unsigned char>(ch));
      LineByte('\n');
    }
  }

  // Lays out the finished row: column widths from the cell edges, cleaned text for each cell, then
  // as many lines as the text needs. The result is written as table lines or held while a vertical
  // merge is open. It expects inTable to be off already, as its output goes through the line path.
  void BuildRow() {
    if (defs.empty()) {
      WriteCellLinesAsText(std::move(cellLines));
      cellLines.clear();
      return;
    }
    if (nextUnassigned < static_cast<int>(cellLines.size())) {
      // Text after the last cell end goes with the next cell, or the last one.
      const int rest = static_cast<int>(cellLines.size()) - nextUnassigned;
      if (cellsUsed < defs.size()) {
        defs[cellsUsed].firstLine = nextUnassigned;
        defs[cellsUsed].lineCount = rest;
      } else {
        // The last cell's lines end exactly where the unclaimed ones begin, so lengthening its
        // range is enough to take them in.
        defs[cellsUsed - 1].lineCount += rest;
      }
      nextUnassigned = static_cast<int>(cellLines.size());
    }
    const std::int64_t left = row.left;
    // Two columns stand for 192 twips. A left edge of 400 gives an indent of 4, and the default
    // -108 gives 0.
    const int indent = static_cast<int>(std::clamp<std::int64_t>(left / 192, 0, 30)) * 2;
    std::vector<int> widths;
    std::vector<CellCursor> cursors;
    std::vector<std::pair<int, int>> walls;   // columns of each drawn cell's verticals
    std::vector<bool> mergedAbove;            // the cell continues the merge of the cell above
    std::vector<std::pair<int, int>> merged;  // columns of the verticals around cells merged with the one above
    bool startsMerge = false, continuesMerge = false;
    std::int64_t previous = 0;
    for (const CellDef& d : defs) {
      // Right edge in columns, kept even because a line character is two columns wide. An edge of
      // 2000 with a left edge of -108 gives (2108 + 96) / 192 = 11, doubled to 22; less the 2
      // columns of the vertical, the first cell holds 20.
      std::int64_t e = ((static_cast<std::int64_t>(d.right) - left + 96) / 192) * 2;
      // An edge that does not advance gets a cell 8 columns wide, and one that advances by only 2
      // gets the smallest width, 2, so no cell has a width of zero or less.
      if (e < previous + 2) {
        e = previous + 10;
      } else if (e < previous + 4) {
        e = previous + 4;
      }
      const std::int64_t width = e - previous - 2;
      if (d.props.merge && e + indent < static_cast<std::int64_t>(kTableLineLimit)) {
        merged.emplace_back(indent + static_cast<int>(previous), indent + static_cast<int>(e));
      }
      if (width > static_cast<std::int64_t>(kTableLineLimit)) break;  // cannot stand on any line
      if (e + indent < static_cast<std::int64_t>(kTableLineLimit)) {
        walls.emplace_back(indent + static_cast<int>(previous), indent + static_cast<int>(e));
      } else {
        // Marks a cell beyond what a line can hold. The entry is still needed, as walls, widths
        // and cursors are read with the same index.
        walls.emplace_back(-1, -1);
      }
      previous = e;
      startsMerge = startsMerge || d.props.mergeFirst;
      continuesMerge = continuesMerge || d.props.merge;
      mergedAbove.push_back(d.props.merge);
      widths.push_back(static_cast<int>(width));
      CellCursor c;
      for (int k = 0; k < d.lineCount; ++k) {
        const std::size_t at = static_cast<std::size_t>(d.firstLine + k);
        if (at >= cellLines.size()) break;
        int align = 0;
        c.lines.push_back(CleanCellText(cellLines[at], align));
        c.align.push_back(align);
      }
      cursors.push_back(std::move(c));
    }
    if (widths.empty()) return;
    // Cells beside merged cells go up into the rows held for the merge.
    const bool drawnIntoHeld = continuesMerge && !heldRows.empty();
    if (drawnIntoHeld) DrawBesideMergedCells(widths, walls, mergedAbove, cursors);
    std::vector<std::string> rowLines;
    std::size_t drawn = widths.size();
    // The lines repeat while a cell still has text; a cell merged with the
    // one above counts only with text of its own that is not blank.
    const auto anyText = [&cursors, &mergedAbove](std::size_t count) {
      for (std::size_t k = 0; k < count; ++k) {
        const CellCursor& c = cursors[k];
        if (!mergedAbove[k] ? c.HasText() : c.HasVisibleText()) return true;
      }
      return false;
    };
    // A row always has a line of its own, unless its cells all went up
    // beside the merged cells.
    bool more = !drawnIntoHeld || anyText(drawn);
    while (more) {
      std::string text(static_cast<std::size_t>(indent), ' ');
      text += "\xA9\xA7";
      drawn = 0;
      for (std::size_t k = 0; k < widths.size(); ++k) {
        // Cells that no longer fit on the line are left undrawn. The loop's end test looks only at
        // the drawn ones, since text in the others would keep it running.
        if (text.size() + static_cast<std::size_t>(widths[k]) + 2 >= kTableLineLimit) break;
        text += NextPiece(cursors[k], widths[k]);
        text += "\xA9\xA6";
        ++drawn;
      }
      // Changes the last separator into the character the line began with, so both outer verticals
      // match.
      text[text.size() - 1] = static_cast<char>(0xA7);
      rowLines.push_back(std::move(text));
      more = rowLines.size() < kMaxRowLines && anyText(drawn);
    }
    if (heldRows.empty()) {
      // A row that starts a merge waits, because the next row may draw its own cells beside the
      // merged one into these lines.
      if (startsMerge) {
        heldRows = std::move(rowLines);
        heldMerged = std::move(merged);
      } else {
        WriteTableLines(rowLines, merged);
      }
      return;
    }
    if (!drawnIntoHeld && !rowLines.empty()) {
      // A row joining held rows without a merge of its own: the rule
      // between them is drawn here.
      std::string rule;
      textcore::MergeRuleLines(rule, kTableLineLimit, heldRows.back(), rowLines.front(), 1);
      heldRows.push_back(std::move(rule));
    }
    for (std::string& text : rowLines) heldRows.push_back(std::move(text));
    // A row that only continues a merge completes the held block. One that also starts another
    // keeps it open, up to kMaxHeldLines.
    if (!startsMerge || heldRows.size() > kMaxHeldLines) WriteHeldRows();
  }

  void WriteHeldRows() {
    if (heldRows.empty()) return;
    std::vector<std::string> rows = std::move(heldRows);
    std::vector<std::pair<int, int>> open = std::move(heldMerged);
    // Emptied before writing: LineByte, called from WriteTableLines, would otherwise see rows
    // still held and come back here.
    heldRows.clear();
    heldMerged.clear();
    WriteTableLines(rows, open);
  }

  // Byte offset at which each display column of the line begins (codes
  // take no column).
  static std::vector<int> ColumnOffsets(std::string_view text) {
    std::vector<int> offsets;
    for (std::size_t i = 0; i < text.size();) {
      const unsigned char b = static_cast<unsigned char>(text[i]);
      if (b >= 0x80 && i + 1 < text.size()) {
        if (!textcore::IsControlCode(b, static_cast<unsigned char>(text[i + 1]))) {
          // A double-byte character covers two columns and so enters its offset twice: for 'a',
          // one such character and 'b', the result is 0, 1, 1, 3.
          offsets.push_back(static_cast<int>(i));
          offsets.push_back(static_cast<int>(i));
        }
        i += 2;
      } else {
        offsets.push_back(static_cast<int>(i));
        ++i;
      }
    }
    return offsets;
  }

  // Whether the part of the line between the verticals at the columns holds
  // text (1), a table-line character other than a vertical (2), or neither.
  static int CellPartHolds(std::string_view text, const std::vector<int>& offsets, int leftWall, int rightWall) {
    // The left vertical fills two columns, so the inside of the cell begins two columns further
    // on.
    const std::size_t first = static_cast<std::size_t>(leftWall) + 2;
    if (first >= offsets.size()) return 0;
    const std::size_t from = static_cast<std::size_t>(offsets[first]);
    const std::size_t to = static_cast<std::size_t>(rightWall) < offsets.size()
                               ? static_cast<std::size_t>(offsets[static_cast<std::size_t>(rightWall)])
                               : text.size();
    for (std::size_t i = from; i < to && i < text.size();) {
      const unsigned char b = static_cast<unsigned char>(text[i]);
      if (b < 0x80) {
        if (!textcore::IsBlank(b)) return 1;
        ++i;
        continue;
      }
      if (i + 1 >= text.size()) return 1;
      if (textcore::IsTableLineChar(&text[i])) {
        const bool vertical = textcore::TableLineArm(&text[i], textcore::kArmLeft) == 0 &&
                              textcore::TableLineArm(&text[i], textcore::kArmRight) == 0;
        if (!vertical) return 2;
      } else if (!textcore::IsControlCode(b, static_cast<unsigned char>(text[i + 1]))) {
        return 1;
      }
      i += 2;
    }
    return 0;
  }

  // A row holding cells merged with the cells above draws its other cells
  // into the held lines: each gets a rule across its columns on the first
  // line of its area and its side walls below, and its text is fitted into
  // the lines of the area; what does not fit goes on in the row's own lines.
  // The area starts below the last held line with text over one of these
  // cells, or on the last one with a rule there; all cells share the latest
  // start, so the search ends at the first line that decides for any cell.
  void DrawBesideMergedCells(const std::vector<int>& widths, const std::vector<std::pair<int, int>>& walls,
                             const std::vector<bool>& mergedAbove, std::vector<CellCursor>& cursors) {
    bool any = false;
    for (std::size_t k = 0; k < widths.size(); ++k) any = any || (!mergedAbove[k] && walls[k].first >= 0);
    // With no cell to draw beside the merged ones, the held lines stay as they are.
    if (!any) return;
    std::size_t start = 0;
    for (std::size_t i = heldRows.size(); i-- > 0;) {
      const std::string& text = heldRows[i];
      const int kind = textcore::ClassifyTableRow(text, nullptr);
      const bool ruleRow =
          (kind >= textcore::kRowTopRule && kind <= textcore::kRowBottomRule) || kind == textcore::kRowMixedText;
      const std::vector<int> offsets = ColumnOffsets(text);
      bool decided = false;
      for (std::size_t k = 0; k < widths.size(); ++k) {
        if (mergedAbove[k] || walls[k].first < 0) continue;
        const int holds = CellPartHolds(text, offsets, walls[k].first, walls[k].second);
        if (holds == 1) {
          start = std::max(start, i + 1);
          decided = true;
        } else if (holds == 2 || ruleRow) {
          start = std::max(start, i);
          decided = true;
        }
      }
      if (decided) break;
    }
    // The first held line is never used for the rule, so the row above keeps at least one line of
    // its own.
    start = std::max<std::size_t>(start, 1);
    if (start >= heldRows.size()) {
      // Text reaches down to the last held line, so a line with only the verticals is added to
      // take the rule.
      std::string verticals;
      textcore::KeepVerticalTableLines(heldRows.back(), verticals);
      heldRows.push_back(std::move(verticals));
      start = heldRows.size() - 1;
    }
    for (std::size_t k = 0; k < widths.size(); ++k) {
      if (mergedAbove[k] || walls[k].first < 0) continue;
      const int column = walls[k].first + 2;  // where the rule's left vertical stands
      textcore::InsertVerticalRule(heldRows[start], widths[k], column, true);
      for (std::size_t i = start + 1; i < heldRows.size(); ++i) {
        std::string& text = heldRows[i];
        if (!textcore::InsertVerticalRule(text, widths[k], column, false)) continue;
        int at = 0, bytes = 0;
        // Asks for the cell at a column just inside its left vertical; the text is then placed by
        // the width found in the line, which need not equal widths[k].
        const int width = textcore::GetTableCell(text, walls[k].first + 3, &at, &bytes);
        if (width <= 0 || at < 0 || static_cast<std::size_t>(at) + static_cast<std::size_t>(bytes) > text.size()) {
          continue;
        }
        if (!cursors[k].HasText()) continue;
        CellCursor saved = cursors[k];
        const std::string piece = NextPiece(cursors[k], width);
        if (text.size() - static_cast<std::size_t>(bytes) + piece.size() >= kTableLineLimit) {
          cursors[k] = std::move(saved);  // the line would grow too long: the text waits
          continue;
        }
        text.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(bytes), piece);
      }
    }
  }

  // Opens the rule line over a cell merged with the cell above: blanks
  // between its verticals, which become straight where nothing joins them.
  static void OpenRule(std::string& rule, int left, int right) {
    // Looks the column up afresh on each call, because replacing line characters by blanks may
    // move the bytes behind them.
    const auto offsetOf = [&rule](int column) { return textcore::ColumnToOffset(rule, column, false); };
    if (right - left < 4) return;
    const int from = offsetOf(left + 2), to = offsetOf(right);
    if (from < 0 || to < from || static_cast<std::size_t>(to) > rule.size()) return;
    std::string inner(static_cast<std::size_t>(right - left - 2), ' ');
    rule.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), inner);
    for (int column : {left, right}) {
      const int at = offsetOf(column);
      if (at < 0 || static_cast<std::size_t>(at) + 2 > rule.size() || !textcore::IsTableLineChar(&rule[at])) continue;
      int up = textcore::TableLineArmAt(rule, at, textcore::kArmUp);
      int down = textcore::TableLineArmAt(rule, at, textcore::kArmDown);
      // Only arms pointing away from the opened cell are kept: a crossing on the left side loses
      // its right arm, one on the right side its left arm.
      int l = column == left ? textcore::TableLineArmAt(rule, at, textcore::kArmLeft) : 0;
      int r = column == right ? textcore::TableLineArmAt(rule, at, textcore::kArmRight) : 0;
      char out[2];
      if (textcore::ComposeTableLineChar(out, r, up, l, down, true)) {
        rule[static_cast<std::size_t>(at)] = out[0];
        rule[static_cast<std::size_t>(at) + 1] = out[1];
      } else if (up == 0 && down == 0 && l == 0 && r == 0) {
        rule[static_cast<std::size_t>(at)] = ' ';
        rule[static_cast<std::size_t>(at) + 1] = ' ';
      }
    }
  }

  // Writes the rule above the rows and then the rows, all but the last of which go to the store.
  // The last stays in the line buffer, with a copy in keptLine, until another row or the end of
  // the table decides the rule below it. Expects at least one row.
  void WriteTableLines(const std::vector<std::string>& rows, const std::vector<std::pair<int, int>>& merged) {
    const bool newTable = !keptPending;
    if (lastByte != '\n' && lastByte != '\r') {
      if (keptPending) {
        // Finishes the row kept from the last call. With the flag set, LineByte ends the line
        // without closing the table that is about to continue.
        closing = true;
        WriteCode(0x88, 0x81);
        LineByte('\n');
        closing = false;
      } else {
        LineByte('\n');
      }
    }
    // In an empty store a blank line goes first, so a table is not the first line of the text.
    if (lines.IsEmpty()) StoreLine(std::string(), LineStore::kHardReturn, true);
    std::string rule;
    // The rule is fitted to the verticals of the rows on both sides. The last argument is 2 for a
    // rule with a row on one side only and 1 between two rows.
    textcore::MergeRuleLines(rule, kTableLineLimit, keptPending ? std::string_view(keptLine) : kNoLine, rows.front(),
                             newTable ? 2 : 1);
    if (!newTable) {
      // Only a rule between rows is opened; above the first row there is no cell to merge with.
      for (const auto& [left, right] : merged) OpenRule(rule, left, right);
    }
    std::string first;
    if (newTable) {
      // Sets the state the table is drawn in, including size 21 at full width (0x92, 0x8A), no
      // character spacing (0x99, 0xBF) and line spacing -2 (0x88, 0x81).
      first = CodeBytes(0x84, 0xBA) + CodeBytes(0x92, 0x8A) + CodeBytes(0x99, 0xBF) + CodeBytes(0x88, 0x81) +
              CodeBytes(0x96, 0x8A);
    }
    first += rule;
    StoreLine(std::move(first), LineStore::kHardReturn, true);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string text = rows[i];
      if (i == 0 && rows.size() > 1) text += CodeBytes(0x9B, 0x84);
      if (i + 1 < rows.size()) {
        StoreLine(std::move(text), LineStore::kHardReturn, true);
      } else {
        line = std::move(text);
        lineIsTable = true;
        // Not a line end, which tells the next call and CloseTable that this row still has to be
        // finished.
        lastByte = static_cast<unsigned char>(line.empty() ? ' ' : line.back());
        keptLine = rows[i];
        keptPending = true;
      }
    }
  }

  static std::string CodeBytes(int cls, int parameter) {
    const char decoded[2] = {static_cast<char>(cls), static_cast<char>(parameter)};
    char stored[2];
    textcore::ConvertOldCode(stored, decoded);
    return std::string(stored, 2);
  }

  // Writes rows still held, ends the kept row and draws the bottom rule. Without an open table it
  // does nothing, so it may be called before any character.
  void CloseTable() {
    if (closing) return;
    WriteHeldRows();
    if (!keptPending) return;
    closing = true;
    if (lastByte != '\n' && lastByte != '\r') {
      line += CodeBytes(0x88, 0x81);
      LineByte('\n');
    }
    std::string rule;
    textcore::MergeRuleLines(rule, kTableLineLimit, keptLine, kNoLine, 2);
    rule += CodeBytes(0x9B, 0x84);
    StoreLine(std::move(rule), LineStore::kHardReturn, true);
    lastByte = '\n';
    keptPending = false;
    keptLine.clear();
    closing = false;
    // The size, spacing and line-spacing values match codes written with the table, so the text
    // after it writes new codes only where it differs from them.
    lastSize = 21;
    lastScale = 100;
    lastLineSpacing = 4;
    lastSpacing = 0;
    lastWestern = 0;
    prevSpaceAfter = -480;
  }

  // Called at both ends of a row: \trowd drops what was read outside a row, and \row clears what
  // BuildRow has used.
  void ClearRow() {
    defs.clear();
    cellsUsed = 0;
    nextUnassigned = 0;
    cellLines.clear();
    cellText.clear();
    cellBytes = 0;
    cell = CellProps{};
  }

  // ---------------------------------------------------------------- parsing
  int PushState() {
    if (stack.size() >= kMaxGroupDepth) return ecStackOverflow;
    try {
      stack.push_back(SavedState{chp, pap, sep, dop, skip, internal, destKind, collecting, styleDefining, nameIgnored});
    } catch (const std::bad_alloc&) {
      return ecStackOverflow;
    }
    internal = kNormal;
    // A group nested within a font name is not part of the name; its text is dropped, and
    // collecting resumes when the group closes.
    collecting = false;
    ++depth;
    return ecOK;
  }

  int PopState() {
    if (stack.empty()) return ecStackUnderflow;
    SavedState& s = stack.back();
    // Both tables take their results here, before the old values return: the style is the
    // paragraph state built up in the group, and the font name ends with the group that began it.
    if (destKind == kDestStyleSheet && styleDefining && styleNumber >= 0) styles[styleNumber] = pap;
    if (destKind == kDestFontTable && collecting && !s.collecting) CompleteFont();
    chp = s.chp;
    pap = s.pap;
    sep = s.sep;
    dop = s.dop;
    skip = s.skip;
    internal = s.internal;
    destKind = s.destKind;
    collecting = s.collecting;
    styleDefining = s.styleDefining;
    nameIgnored = s.nameIgnored;
    stack.pop_back();
    --depth;
    return depth < 0 ? ecStackUnderflow : ecOK;
  }

  // Turns off text output until the group closes, when PopState restores skip. Inside a group
  // already skipped a destination changes nothing.
  void ChangeDestination(int index) {
    if (skip) return;
    if (index == kDestFontTable || index == kDestColourTable || index == kDestStyleSheet) {
      destKind = index;
    } else {
      nameIgnored = true;
    }
    skip = true;
  }

  int ParseSpecial(int index) {
    // Font names may be written as hex characters, so these are decoded although the font table is
    // skipped as text.
    if (collecting && !nameIgnored && index == kSpecHex) {
      internal = kHex;
      hexDigits = 0;
      return ecOK;
    }
    // Handled before the skip test: binary data in a skipped group must be counted off too, or its
    // brace bytes would upset the nesting.
    if (index == kSpecBin) {
      if (hasParam && param > 0) {
        internal = kBinary;
        binCount = param;
      }
      return ecOK;
    }
    if (skip) return ecOK;
    if (index == kSpecHex) {
      internal = kHex;
      hexDigits = 0;
    } else if (index == kSpecSkipDest) {
      skipUnknown = true;
    }
    return ecOK;
  }

  // Applies a keyword's value to the table being read or to the current state. The font, colour
  // and style tables are tested first, because they set skip and would lose their entries to that
  // test.
  int ApplyProperty(int prop, int value) {
    if (destKind == kDestFontTable) {
      if (prop == pFont) {
        // Fonts may follow each other without a group of their own; a new number then ends the
        // name before it.
        if (collecting) CompleteFont();
        fonts.push_back(FontEntry{value, 0, 0, 0, false});
        currentFont = static_cast<int>(fonts.size()) - 1;
        fontName.clear();
        collecting = true;
      } else if (prop == pFontCharset && currentFont >= 0) {
        fonts[currentFont].charset = value;
      }
      return ecOK;
    }
    if (destKind == kDestColourTable) {
      if (prop == pRed) red = value & 0xFF;
      if (prop == pGreen) green = value & 0xFF;
      if (prop == pBlue) blue = value & 0xFF;
      return ecOK;
    }
    if (destKind == kDestStyleSheet) {
      if (prop == pStyle) {
        // A style starts from the defaults. Its properties collect in pap, where PopState picks
        // them up; the group's end then restores the text's own paragraph state.
        pap = ParaProps{};
        pap.style = value;
        styleNumber = value;
        styleDefining = true;
        return ecOK;
      }
      // Entries of the style sheet without a number are not stored, so their properties are passed
      // over.
      if (!styleDefining) return ecOK;
      switch (prop) {  // no text comes out of the style sheet
        case pTab:
        case pLine:
        case pPar:
        case pTrowd:
        case pRow:
        case pCell:
        case pCellx:
        case pInTable: return ecOK;
        default: break;
      }
    } else if (skip) {
      return ecOK;
    }
    const auto flag = [value]() -> std::uint8_t { return value != 0 ? 1 : 0; };
    switch (prop) {
      case pBold: chp.bold = flag(); break;
      case pUnderline: chp.underline = flag(); break;
      case pItalic: chp.italic = flag(); break;
      case pHidden: chp.hidden = flag(); break;
      case pOutline: chp.outline = flag(); break;
      case pShadow: chp.shadow = flag(); break;
      case pSuper: chp.super = flag(); break;
      case pSub: chp.sub = flag(); break;
      case pFontSize: chp.size = static_cast<std::int16_t>(value); break;
      case pScale: chp.scale = static_cast<std::int16_t>(value); break;
      case pColour: chp.colour = static_cast<std::int16_t>(value); break;
      case pExpand: chp.expand = static_cast<std::int16_t>(value); break;
      case pFont:
        // The first entry with the number wins, and an unknown number leaves the font as it was.
        for (const FontEntry& f : fonts) {
          if (f.number == static_cast<std::int16_t>(value)) {
            chp.chineseSlot = f.chineseSlot;
            chp.westernSlot = f.westernSlot;
            chp.vertical = f.vertical;
            break;
          }
        }
        break;
      case pFontCharset: break;
      case pCharsetMode: chp.charsetMode = value; break;
      case pNoSuperSub: chp.super = chp.sub = 0; break;
      case pPlain: chp = CharProps{}; break;
      case pPard: pap = ParaProps{}; break;
      case pSectd: sep = SectProps{}; break;
      case pLeftIndent: pap.leftIndent = value; break;
      case pRightIndent: pap.rightIndent = value; break;
      case pFirstIndent: pap.firstIndent = value; break;
      case pLineSpacing: pap.lineSpacing = static_cast<std::int16_t>(value); break;
      case pSpaceBefore: pap.spaceBefore = static_cast<std::int16_t>(value); break;
      case pSpaceAfter: pap.spaceAfter = static_cast<std::int16_t>(value); break;
      case pJustify: pap.justify = value; break;
      case pStyle: {
        const auto it = styles.find(value);
        if (it != styles.end()) pap = it->second;
        break;
      }
      case pTabStop: {
        int i = 0;
        while (i < 30 && pap.tabs[i].position > 0) ++i;
        if (i == 30) break;
        const std::int64_t prev = i > 0 ? pap.tabs[i - 1].position : 0;
        // Stops must ascend by 100 to 24000 twips. After a stop at 720 one at 760 is refused, and
        // the kind noted for it goes back to left so that it does not pass to the next stop.
        const std::int64_t delta = static_cast<std::int64_t>(value) - prev;
        if (delta >= 100 && delta <= 24000) {
          pap.tabs[i].position = value;
        } else {
          pap.tabs[i].kind = 0;
        }
        break;
      }
      case pTabKind:
      case pTabLeader: {
        int i = 0;
        while (i < 30 && pap.tabs[i].position > 0) ++i;
        if (i == 30) break;
        if (prop == pTabKind) {
          pap.tabs[i].kind = value;
        } else {
          pap.tabs[i].leader = static_cast<char>(value);
        }
        break;
      }
      case pDefTab:
        if (value > 159 && value <= 1600) defaultTab = value;
        break;
      case pTab: Tab(); break;
      case pLine: LineBreak(false); break;
      case pPar: LineBreak(true); break;
      case pRed:
      case pGreen:
      case pBlue: break;
      case pTrowd:
        // A second \trowd before the \row ends the reading with an error; Finish then still writes
        // the cell text read so far.
        if (inRow) return ecNoEndTabRow;
        inRow = true;
        row = RowProps{};
        ClearRow();
        break;
      case pRow:
        // Turned off before BuildRow, whose codes would otherwise be emitted into the cell text.
        inTable = false;
        if (!cellText.empty()) EndCellLine();
        BuildRow();
        inRow = false;
        ClearRow();
        break;
      case pCell:
        // A double-byte character cut off by the cell's end is completed with a blank.
        if (pendingLead) {
          pendingLead = false;
          CellByte(' ');
        }
        EndCellLine();
        // Checked after the text has been put into cellLines, so that Finish can still write it
        // when the reading stops here.
        if (cellsUsed >= defs.size()) return ecUseCellBeforeDef;
        defs[cellsUsed].firstLine = nextUnassigned;
        // The cell takes all lines since the last cell end: two paragraphs in a first cell give
        // firstLine 0 and lineCount 2.
        defs[cellsUsed].lineCount = static_cast<int>(cellLines.size()) - nextUnassigned;
        nextUnassigned = static_cast<int>(cellLines.size());
        ++cellsUsed;
        break;
      case pCellx:
        if (inRow) {
          defs.push_back(CellDef{cell, value, 0, 0});
          cell = CellProps{};
        }
        break;
      case pInTable: inTable = true; break;
      case pRowGap: row.gap = value; break;
      case pRowLeft: row.left = value; break;
      case pRowHeight: row.height = value; break;
      case pRowKeep: row.keep = value; break;
      case pCellMergeFirst: cell.mergeFirst = value != 0; break;
      case pCellMerge: cell.merge = value != 0; break;
      case pCellDirection: cell.direction = value; break;
      case pPaperWidth: dop.paperWidth = value; break;
      case pPaperHeight: dop.paperHeight = value; break;
      case pMarginLeft: dop.marginLeft = value; break;
      case pMarginRight: dop.marginRight = value; break;
      case pMarginTop: dop.marginTop = value; break;
      case pMarginBottom: dop.marginBottom = value; break;
      case pPageStart: dop.pageStart = value; break;
      case pFacing: dop.facing = value != 0; break;
      case pLandscape: dop.landscape = value != 0; break;
      case pColumns: sep.columns = value; break;
      case pPageNumX: sep.pageNumX = value; break;
      case pPageNumY: sep.pageNumY = value; break;
      case pSectionBreak: sep.breakKind = value; break;
      case pPageNumFormat: sep.pageNumFormat = value; break;
      default: return ecBadTable;
    }
    return ecOK;
  }

  // Looks up a keyword and carries it out. An unknown one is ignored, or skips the rest of its
  // group if \* came before it; a known one after \* works as usual.
  int Translate(std::string_view keyword) {
    const RtfKeyword* row = FindRtfKeyword(keyword);
    if (!row) {
      if (skipUnknown) {
        skip = true;
        nameIgnored = true;
      }
      skipUnknown = false;
      return ecOK;
    }
    skipUnknown = false;
    switch (row->kind) {
      case K::kCharacter: ParseChar(row->index); return ecOK;
      case K::kDestination: ChangeDestination(row->index); return ecOK;
      case K::kProperty: {
        const int value = row->useDefault || !hasParam ? row->defaultValue : static_cast<int>(param);
        return ApplyProperty(row->index, value);
      }
      case K::kSpecial: return ParseSpecial(row->index);
    }
    return ecBadTable;
  }

  // Reads what follows a backslash: one symbol, or a word with an optional signed number. \li-360
  // gives the keyword li and the value -360. A minus without digits counts as the value 0.
  int ParseKeyword() {
    hasParam = false;
    param = 0;
    int c = ReadByte();
    if (c == kEndOfInput) return ecEndOfFile;
    if (!IsLetter(c)) {
      const char symbol = static_cast<char>(c);
      return Translate(std::string_view(&symbol, 1));
    }
    std::string keyword;
    while (IsLetter(c)) {
      // Letters beyond the limit are read but not kept, so a very long word is looked up by its
      // first 31 letters.
      if (static_cast<int>(keyword.size()) < kMaxKeywordLength) keyword.push_back(static_cast<char>(c));
      c = ReadByte();
    }
    bool negative = false;
    if (c == '-') {
      negative = true;
      c = ReadByte();
      if (c == kEndOfInput) return ecEndOfFile;
    }
    int digits = 0;
    std::int64_t value = 0;
    while (c >= '0' && c <= '9') {
      // Stops growing at the largest 32-bit value, so the later conversion to int cannot overflow.
      if (digits < kMaxKeywordLength) value = std::min<std::int64_t>(value * 10 + (c - '0'), 0x7FFFFFFF);
      ++digits;
      c = ReadByte();
    }
    if (digits > 0 || negative) {
      hasParam = true;
      param = negative ? -value : value;
    }
    // A blank belongs to the keyword and is swallowed; anything else is the next piece of input
    // and goes back.
    if (c != ' ' && c != kEndOfInput) UnreadByte();
    return Translate(keyword);
  }

  // Takes one character of content, from the text or from a symbol keyword, and gives it to
  // whatever is reading: binary data, the colour table, a font name or the text. The order
  // matters, since the tables are read while skip is set.
  void ParseChar(int c) {
    if (internal == kBinary) {
      // Counts the byte just read: for \bin3 the count goes 2, 1, 0, and the third byte ends the
      // data.
      if (--binCount <= 0) internal = kNormal;
      return;
    }
    if (destKind == kDestColourTable && c == ';') {
      // The first semicolon closes entry 0, which is not stored, so a table that starts with a
      // bare semicolon has its first real colour at index 1.
      if (colourIndex > 0) colours.push_back(ColourEntry{colourIndex, red, green, blue});
      red = green = blue = 0;
      ++colourIndex;
      return;
    }
    if (collecting && !nameIgnored) {
      if (fontName.size() < kMaxFontName) fontName.push_back(static_cast<char>(c));
      return;
    }
    if (skip || chp.hidden) return;
    TextChar(c);
  }

  // Reads to the end of the input or the first error. Binary data is taken before the switch, as
  // its bytes may look like braces or backslashes.
  int Parse() {
    for (;;) {
      const int c = ReadByte();
      // The input may end only outside all groups; a brace still open makes the result
      // ecUnmatchedBrace.
      if (c == kEndOfInput) return depth == 0 ? ecOK : (depth < 0 ? ecStackUnderflow : ecUnmatchedBrace);
      if (internal == kBinary) {
        ParseChar(c);
        continue;
      }
      int result = ecOK;
      switch (c) {
        case '{': result = PushState(); break;
        case '}': result = PopState(); break;
        case '\\': result = ParseKeyword(); break;
        case '\n':
        // Bare line ends in the file carry no meaning; an escaped one comes through ParseKeyword
        // and does end a line.
        case '\r': break;
        default:
          if (internal == kNormal) {
            ParseChar(c);
          } else if (internal == kHex) {
            if (!IsHexDigit(c)) return ecInvalidHex;
            // For b0 the first digit gives 11 and the second 11 * 16 + 0 = 176, passed on as the
            // byte 0xB0.
            hexValue = (hexDigits == 0 ? 0 : hexValue * 16) + HexValue(c);
            if (++hexDigits == 2) {
              hexDigits = 0;
              internal = kNormal;
              ParseChar(hexValue & 0xFF);
            }
          } else {
            return ecAssertion;
          }
          break;
      }
      if (result != ecOK) return result;
    }
  }

  // Writes out all that is still held, after success and failure alike. The row comes first, then
  // the table's end, then a held tab text, so the pieces keep the order in which they were read.
  void Finish(int result) {
    if (inTable || !cellLines.empty() || !cellText.empty()) {
      // An unfinished row: its text is written as it stands.
      inTable = false;
      if (!cellText.empty()) EndCellLine();
      std::vector<std::string> pending = std::move(cellLines);
      // The row's state is cleared before its lines are written, and inTable is already off, so
      // they go out as ordinary lines.
      ClearRow();
      WriteCellLinesAsText(std::move(pending));
    }
    CloseTable();
    FlushTabText();
    if (pendingLead) {
      pendingLead = false;
      Emit(' ');
    }
    if (result == ecOK) {
      // Text without a final line end is stored with a soft return, as the file had no line end
      // there.
      if (!line.empty()) StoreLine(std::move(line), LineStore::kSoftReturn, lineIsTable);
      line.clear();
      return;
    }
    // Ends the line in progress, so the error message stands on a line of its own below the text
    // read so far.
    LineByte('\n');
    line += platform::G("文件读取错误:");
    line += RtfErrorName(result);
    LineByte('\n');
  }
};

RtfReader::RtfReader(CodedFileStream* stream, RtfByteSource* converter, textcore::LineStore& lines, int* longestLine,
                     int mode, std::optional<std::string_view> source)
    : impl_(std::make_unique<Impl>(*this, stream, converter, lines, longestLine, mode, source)) {}

RtfReader::~RtfReader() = default;

// Loads the conversion table if one is named, then parses and finishes. On an error the code is
// returned, but the text read up to that point stays in the store, followed by the error line.
int RtfReader::Read(std::string_view conversionName, const std::filesystem::path& folder) {
  if (!conversionName.empty() && !folder.empty()) {
    Load(folder, conversionName, textcore::kBig5Table);
    // With a Big5 table loaded, the high bytes must reach the conversion unchanged, so folding
    // them to ASCII is turned off.
    if (!empty()) impl_->mode = kKeepHighBytes;
  }
  const int result = impl_->Parse();
  impl_->Finish(result);
  return result;
}

}  // namespace document
