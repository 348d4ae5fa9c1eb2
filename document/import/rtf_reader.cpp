/*
 * Turns an RTF stream into lines of GBK text with embedded layout codes in a LineStore. Parse
 * takes the input byte by byte and sends braces to the state stack, control words through the
 * keyword table to ApplyProperty or ParseSpecial, and text to ParseChar. Text then passes TextChar
 * and OutputChar, which write a code where a property differs from the last one written, and Emit,
 * which directs bytes to a table cell, held tab text or the current line. Finish has to follow
 * Parse, since it writes out what is still held.
 */
#include "document/import/rtf_reader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "document/files/coded_file_stream.h"
#include "document/import/rtf_table_builder.h"
#include "platform/cp936.h"
#include "platform/fault_plants.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/line_break.h"
#include "textcore/line_store.h"

namespace document {

namespace {

using textcore::LineStore;
using K = RtfKeywordKind;

// A byte of this value in the input counts as the end too, because ReadByte compares what it read
// with it.
constexpr int kEndOfInput = 26;
constexpr std::size_t kLineBufferBytes = 2008;
constexpr std::size_t kMaxFontName = 1023;
constexpr std::size_t kMaxTabText = 1017;
constexpr std::size_t kTableLineLimit = textcore::LineStore::kMaxTextBytes;
// Longer words are still read to their end, but the letters past this length are dropped. The same
// limit caps the digits of a parameter that are evaluated.
constexpr int kMaxKeywordLength = 31;
// Groups nested deeper than this are refused like a failed allocation, so
// that a damaged file of opening braces cannot exhaust memory.
constexpr std::size_t kMaxGroupDepth = 4096;

using namespace rtf;

// Font size steps in half-points: the point-size table, then the larger
// steps; the last two stand in this order on purpose.
constexpr std::array<int, 33> kSizeSteps = {10,  11,  13,  15,  18,  21,  24,  28,  30,  32,  36,
                                            44,  48,  52,  72,  84,  86,  91,  102, 113, 130, 148,
                                            170, 199, 227, 261, 301, 352, 403, 454, 511, 667, 625};

// The defaults are what "plain" restores. Size 24 differs from the initial lastSize of 21, so text
// in the default size is preceded by a size code.
struct CharProps {
  std::uint8_t bold = 0, underline = 0, italic = 0, hidden = 0;
  std::int16_t size = 24;    // half-points
  std::int16_t scale = 100;  // per cent
  std::int16_t colour = 0;
  std::int16_t expand = 0;  // quarter-points
  int chineseSlot = 0, westernSlot = 0;
  std::uint8_t vertical = 0, outline = 0, shadow = 0, super = 0, sub = 0;
  int charsetMode = 0;  // 0 loch, 1 hich, 2 dbch
};

struct TabStop {
  int position = 0;  // twips; 0: unused
  int kind = 0;      // 0 left, 1 right, 2 centred, 3 decimal
  char leader = ' ';
};

// Tab stops are packed from the front: the first one with position 0 ends the list and is also the
// slot being filled. A line spacing of 1000 means that none was given.
struct ParaProps {
  int style = -1;
  std::int32_t leftIndent = 0, rightIndent = 0, firstIndent = 0;
  std::int16_t lineSpacing = 1000, spaceBefore = 0, spaceAfter = 0;
  int justify = 0;  // 0 left, 1 right, 2 centred, 3 justified
  std::array<TabStop, 30> tabs{};
};

struct SectProps {
  int columns = 1, pageNumX = 0, pageNumY = 0, breakKind = 0, pageNumFormat = 0;
};

struct DocProps {
  int paperWidth = 23812, paperHeight = 16838;
  int marginLeft = 1440, marginRight = 1440, marginTop = 1440, marginBottom = 1440;
  int pageStart = 1;
  bool facing = false, landscape = false;
};

// The slots are worked out by CompleteFont once the whole name is known. A chineseSlot of 52 marks
// a font without Chinese characters.
struct FontEntry {
  int number = 0;
  int charset = 0;
  int chineseSlot = 0, westernSlot = 0;
  bool vertical = false;
};
struct ColourEntry {
  int index;
  int red, green, blue;
};

// How the coming bytes are read: as RTF, as counted binary data, or as the two digits of a hex
// character.
enum Internal : int { kNormal = 0, kBinary = 1, kHex = 2 };

// What a closing brace restores. The font, colour and style tables, the default tab width and the
// output state are left out on purpose of the group's scope: they outlive the group that changed
// them.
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
  int unicodeSkip;
};

bool IsHexDigit(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a hex digit. The tests rely on the ASCII order of digits, capitals and small letters:
// 'C' gives 12.
int HexValue(int c) {
  if (c <= '9') return c - '0';
  if (c >= 'a') return c - 'a' + 10;
  return c - 'A' + 10;
}
// A byte of the text that starts a double-byte character or code.
bool IsLead(int c) { return textcore::IsTextLeadByte(static_cast<unsigned char>(c)); }
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// Finish writes this name into the imported text after a failed read.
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

// The table builder and this class call each other: Emit passes cell bytes to the builder, and the
// builder hands finished rows back through the TableOutput overrides.
struct RtfReader::Impl final : rtf::TableOutput {
  Impl(RtfReader& owner, CodedFileStream* stream, RtfByteSource* converter, LineStore& lines, int* longest, int mode,
       std::optional<std::string_view> source)
      : owner(owner),
        stream(stream),
        converter(converter),
        lines(lines),
        longest(longest),
        mode(mode),
        source(source) {}

  // Also serves as the table for ConvertBig5Text; while it is empty, no conversion takes place.
  RtfReader& owner;
  CodedFileStream* stream;
  RtfByteSource* converter;
  LineStore& lines;
  int* longest;
  int mode;
  // When set, it is read instead of the converter and the stream; the converter in turn goes
  // before the stream.
  std::optional<std::string_view> source;
  std::size_t sourcePos = 0;
  // Stays set once the end was met, so a reader serves one input.
  bool ended = false;

  // Parsing state.
  int depth = 0;
  std::vector<SavedState> stack;
  // Drops text and most properties up to the end of the group. It is also set inside the font,
  // colour and style tables, whose contents are picked out before it is tested.
  bool skip = false;
  int internal = kNormal;
  std::int64_t binCount = 0;
  // Set by the "*" symbol and valid for the next control word.
  bool skipUnknown = false;
  int destKind = 0;
  int hexDigits = 0, hexValue = 0;
  std::int64_t param = 0;
  bool hasParam = false;
  // Characters written as Unicode numbers: how many characters of the
  // fallback text follow each one ("uc"), how many of them are still to be
  // skipped, and whether the bytes being written came from one.
  int unicodeSkip = 1;
  int fallbackLeft = 0;
  bool unicodeText = false;

  CharProps chp;
  ParaProps pap;
  SectProps sep;
  DocProps dop;
  int defaultTab = 720;

  // Font, colour and style tables.
  std::vector<FontEntry> fonts;
  // An index into fonts, not the number that the file gives the font; -1 when no font is being
  // defined.
  int currentFont = -1;
  std::string fontName;
  bool collecting = false;
  bool nameIgnored = false;
  // Slots 0 to 25 come from ClassifyChineseFont; other Chinese fonts receive 26 to 51 in order of
  // appearance.
  int nextChineseSlot = 26;
  std::vector<ColourEntry> colours;
  // The number of semicolons met so far in the colour table, which is the index of the entry being
  // read.
  int colourIndex = 0;
  int red = 0, green = 0, blue = 0;
  std::map<int, ParaProps> styles;
  bool styleDefining = false;
  int styleNumber = -1;

  // Output state.
  std::string line;
  // Text of a table line is exempt from the conversion in StoreLine; the builder has
  // ConvertCellLine for its cells.
  bool lineIsTable = false;
  // A lead byte has been emitted and its second byte is still to come.
  bool pendingLead = false;
  // Horizontal position in the line in twips, as estimated from character widths; wrapping and tab
  // stops are decided by it.
  std::int64_t position = 0;
  bool lineHasText = false;
  int largestSize = 0;
  bool paragraphStart = true;
  bool previousBreaks = false;  // previous character a blank, control or double-byte
  int prevSpaceAfter = 0;
  // A left tab has just been carried out. The position code waits for the next printing character,
  // so that a tab with nothing behind it leaves no code.
  bool positionMark = false;
  int lastByte = '\n';
  // Last written values.
  int lastChinese = 0, lastWestern = 0;
  bool lastVertical = false, lastBold = false, lastUnderline = false, lastItalic = false;
  bool lastOutline = false, lastShadow = false;
  int lastSuperSub = 0;  // 0 none, 1 super, 2 sub
  int lastRed = 0, lastGreen = 0, lastBlue = 0;
  // No colour has this index at the start, so the first printing character goes through the colour
  // lookup.
  int lastColourIndex = -1;
  int lastSize = 21, lastScale = 100;
  int lastSpacing = 0;
  int lastLineSpacing = 4;
  // Pending tab text.
  bool tabPending = false;
  std::string tabText;
  // Width in cells that text and leaders have to fill; for a centred tab it is about twice the
  // distance to the stop.
  int tabCells = 0;
  bool tabCentred = false;
  char tabLeader = ' ';
  int tabLead = 0;  // a lead byte held, waiting for its second byte
  int tabWidth = 0, tabShown = 0;

  rtf::TableBuilder table{*this};

  // ---------------------------------------------------------------- input
  int ReadByte() {
    if (ended) return kEndOfInput;
    int c;
    if (source) {
      // A zero byte ends the text just as its end does.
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
    // The end of input cannot be taken back. ParseKeyword uses this to return the one byte it read
    // past a control word.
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
    if (!tableLine && !owner.empty()) textcore::ConvertBig5Text(text, owner, false);
    // Tabs are expanded and blanks cut before the length is tested, so the test sees the text in
    // its final form.
    textcore::ExpandTabs(text, static_cast<int>(kTableLineLimit));
    textcore::CleanImportedLine(text);
    textcore::CutTrailingBlanks(text);
    if (text.size() > kTableLineLimit) {
      // A table as wide as a line can hold, with its codes: the line is cut
      // at a character boundary rather than grow past what the store keeps.
      text.resize(textcore::UnitStartAt(text, kTableLineLimit));
    }
    // The line end is stored in front of the text, so it counts towards the longest line as well.
    text.insert(text.begin(), end);
    if (longest) *longest = std::max(*longest, static_cast<int>(text.size()));
    lines.Add(std::move(text));
  }

  // A line byte: a line end stores the line; a long line is stored with a
  // soft return at a character boundary and continued.
  void LineByte(int c) override {
    // A finished table has to reach the store before the first byte after it. This comes before
    // lastByte is set, because closing may change that value.
    if (table.HasPendingOutput()) table.Close();
    lastByte = c;
    if (c == '\n' || c == '\r') {
      StoreLine(std::move(line), static_cast<char>(c), lineIsTable);
      line.clear();
      lineIsTable = false;
      return;
    }
    line.push_back(static_cast<char>(c));
    if (line.size() > kLineBufferBytes) {
      // At 2009 bytes the line is cut at 2008, or earlier if a character would be split there; the
      // rest stays as the start of the next line.
      const std::size_t cut = textcore::UnitStartAt(line, kLineBufferBytes);
      StoreLine(line.substr(0, cut), LineStore::kSoftReturn, lineIsTable);
      line.erase(0, cut);
    }
  }

  // Inside a table the cell takes the byte, even while tab text is held. Line ends bypass the held
  // text, so callers flush it first.
  void Emit(int c) {
    if (table.InTable()) {
      table.CellByte(c);
    } else if (tabPending && c != '\n' && c != '\r') {
      tabText.push_back(static_cast<char>(c));
      // Display width of the held text without its trailing blanks.
      if (tabLead != 0) {
        // A pair that forms a layout code takes no room on the line; any other pair is two cells
        // wide.
        if (!textcore::IsControlCode(static_cast<unsigned char>(tabLead), static_cast<unsigned char>(c))) {
          tabWidth += 2;
          tabShown = tabWidth;
        }
        tabLead = 0;
      } else if (IsLead(c)) {
        tabLead = c;
      } else {
        tabWidth += 1;
        if (!textcore::IsBlank(static_cast<unsigned char>(c))) tabShown = tabWidth;
      }
      // Text that already fills the distance to the stop needs no leaders, so there is no point in
      // holding it longer.
      if (tabShown >= tabCells || tabText.size() >= kMaxTabText) FlushTabText();
    } else {
      LineByte(c);
    }
  }

  // Goes through Emit, so a code lands in the same cell, tab text or line as the characters around
  // it.
  void WriteCode(int cls, int parameter) override {
    const char decoded[2] = {static_cast<char>(cls), static_cast<char>(parameter)};
    char stored[2];
    textcore::ConvertOldCode(stored, decoded);
    Emit(static_cast<unsigned char>(stored[0]));
    Emit(static_cast<unsigned char>(stored[1]));
  }
  // Writes a command in ASCII as a run of codes, one for each character with the high bit set: '^'
  // (0x5E) becomes 0xDE.
  void WriteCaret(std::string_view ascii) {
    for (char ch : ascii) WriteCode(textcore::kMaskedClass, static_cast<unsigned char>(ch) | 0x80);
  }

  void FlushTabText() {
    if (!tabPending) return;
    // Cleared before anything is emitted; otherwise Emit would put the leaders and the text back
    // into the held text.
    tabPending = false;
    std::string held = std::move(tabText);
    tabText.clear();
    // Trailing blanks do not count. With "abc" held, a right tab 10 cells away gives 7 leaders; a
    // centred one has 2 * 10 + 1 = 21 cells, and (21 - 3) / 2 gives 9.
    const int shown = textcore::DisplayWidth(held, textcore::TrimmedLength(held));
    if (shown < tabCells) {
      int missing = tabCells - shown;
      if (tabCentred) missing /= 2;
      for (int i = 0; i < missing; ++i) {
        Emit(static_cast<unsigned char>(tabLeader));
        // Leaders go to Emit directly, so their width is added here; OutputChar has already
        // counted the held characters.
        position += CharWidth();
      }
    }
    for (char ch : held) Emit(static_cast<unsigned char>(ch));
  }

  // ---------------------------------------------------------------- codes
  std::int64_t CharWidth() const {
    // Width of a single-byte character in twips: size 24 at 100 per cent gives 120. The limits
    // keep the result at 10 or more, so callers can divide by it.
    const int scale = std::clamp<int>(chp.scale, 20, 500);
    return static_cast<std::int64_t>(scale) * std::max<int>(chp.size, 10) / 20;
  }
  // With the default page this is (23812 - 1440 - 1440 - 1200) / 2 = 9866 twips. The lower bound
  // keeps narrow or inconsistent page settings from breaking lines after a few characters.
  std::int64_t WrapLimit() const {
    const std::int64_t limit =
        (static_cast<std::int64_t>(dop.paperWidth) - dop.marginLeft - dop.marginRight - 1200) / 2;
    return std::max<std::int64_t>(limit, 3000);
  }

  // Takes the size in half-points and the width in per cent. The first step whose midpoint with
  // the next one reaches the size is chosen: for 24 that is step 6, since (24 + 28) / 2 = 26. At
  // 100 per cent the code is then 0x92 with 0x8F - 6 = 0x89.
  void WriteSizeCodes(int s, int p) {
    p = std::clamp(p, 20, 500);
    int index = -1;
    for (int i = 0; i < 32; ++i) {
      if ((kSizeSteps[i] + kSizeSteps[i + 1]) / 2 >= s) {
        index = i;
        break;
      }
    }
    // Sizes beyond the last midpoint and widths outside 57 to 175 per cent have no short code and
    // are spelled out. Size 700 at 100 per cent gives 123 for both width and height.
    if (index < 0 || p < 57 || p > 175) {
      const int ss = std::max(s, 5);
      const int height = std::max((ss * 100 + 283) / 567, 2);
      const int width = std::max((p * ss + 283) / 567, 2);
      WriteCaret("^#fts(" + std::to_string(width) + "," + std::to_string(height) + ")");
      return;
    }
    // The width band picks the bases: a counts down for steps 0 to 15, b counts up from step 16.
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
    if (index <= 15) {
      WriteCode(0x92, a - index);
    } else {
      WriteCode(cls, b + index - 16);
    }
  }

  // Converts quarter-points and rounds to the nearest, halves away from zero. An expansion of 8
  // gives (360 * 2 + 72) / 144 = 5; results outside -2 to 12 become 0, which is normal spacing.
  static int SpacingValue(int expand) {
    const int num = expand * 45;
    int b = num >= 0 ? (num * 2 + 72) / 144 : -((-num * 2 + 72) / 144);
    if (b < -2 || b > 12) b = 0;
    return b;
  }

  // The result is the room between lines beyond the character height h. For h = 24 and no spacing
  // given, base is 1666 and normal 1999, so (1999 - 1666) * 12 / 1000 = 3.
  static int LineSpacingValue(int spacing, int h) {
    const std::int64_t base = static_cast<std::int64_t>(h) * 10000 / 144;
    std::int64_t normal = base * 6 / 5;
    if (spacing < 1000) {
      const std::int64_t d = static_cast<std::int64_t>(spacing) * 15600 / 1728;
      // A positive spacing is a minimum and counts if it reaches the normal height; a negative one
      // is exact and is taken by its magnitude. With h = 24, a spacing of 240 gives 2166 and a
      // result of 6.
      if (spacing < 0 || d >= normal) normal = d < 0 ? -d : d;
    }
    return static_cast<int>(std::clamp<std::int64_t>((normal - base) * 12 / 1000, -63, 127));
  }

  const ColourEntry* FindColour(int index) const {
    for (const ColourEntry& e : colours) {
      if (e.index == index) return &e;
    }
    return nullptr;
  }

  void WriteColour() {
    // Two comparisons save codes: the index here, then the colour values, since two indices may
    // hold the same colour. Index 0 stands for black without a lookup.
    if (chp.colour == lastColourIndex) return;
    int r = 0, g = 0, b = 0;
    if (chp.colour != 0) {
      const ColourEntry* e = FindColour(chp.colour);
      // An index missing from the table leaves the current colour in force and is looked up again
      // at the next character.
      if (!e) return;
      r = e->red, g = e->green, b = e->blue;
    }
    lastColourIndex = chp.colour;
    if (r == lastRed && g == lastGreen && b == lastBlue) return;
    lastRed = r, lastGreen = g, lastBlue = b;
    for (std::size_t i = 0; i < textcore::ColorPalette.size(); ++i) {
      const textcore::PaletteColor& pc = textcore::ColorPalette[i];
      // A palette colour is used if each component is less than 3 away; otherwise the exact values
      // are spelled out.
      if (std::abs(pc.red - r) < 3 && std::abs(pc.green - g) < 3 && std::abs(pc.blue - b) < 3) {
        WriteCode(0x81, 0x80 + static_cast<int>(i));
        return;
      }
    }
    WriteCaret("^#fc((" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "))");
  }

  // ---------------------------------------------------------------- output
  void EndLineCodes() {
    // Held tab text goes out first, so that the codes below follow it at the end of the line.
    FlushTabText();
    // The tallest character of the line decides the spacing; a line without one goes by the
    // current size.
    const int h = largestSize >= 5 ? largestSize : chp.size;
    const int e = LineSpacingValue(pap.lineSpacing, h);
    if (e != lastLineSpacing) {
      if (e >= 0) {
        WriteCode(0x9B, 0x80 + e);
      } else {
        // Negative values count from 0x80 for -1 to 0xBE for -63, which is the lower limit set by
        // LineSpacingValue.
        WriteCode(0x88, 0x80 + (-e - 1));
      }
      lastLineSpacing = e;
    }
    AlignmentCodes();
  }
  // A centred or right-aligned line that held text says so at its end.
  void AlignmentCodes() {
    if (!lineHasText) return;
    if (pap.justify == 2) WriteCode(0x94, 0x9D);
    if (pap.justify == 1) WriteCode(0x94, 0x9E);
  }
  // The end of a line of cell text carries its alignment into the cell.
  void CellLineEnd() {
    AlignmentCodes();
    lineHasText = false;
  }
  // Superscript and subscript are forgotten at a line end, so they are written anew if they
  // continue; bold, italic and the like keep their last written state across lines.
  void ResetLineState() {
    largestSize = 0;
    lastSuperSub = 0;
    position = 0;
    paragraphStart = true;
    lineHasText = false;
    positionMark = false;
    previousBreaks = false;
  }

  int IndentColumns() const {
    // Rounds to whole characters of the current size: an indent of 720 twips at width 120 gives
    // (60 + 720) / 120 = 6 columns.
    const std::int64_t w = CharWidth();
    return static_cast<int>(std::clamp<std::int64_t>((w / 2 + pap.leftIndent) / w, 0, 127));
  }

  // Breaks an overlong line with a soft return and repeats the indent: 6 columns become five soft
  // spaces and one blank, and at least the blank is written. Emit does not count positions, hence
  // the explicit sum. The line end has set paragraphStart, which is cleared because the paragraph
  // goes on.
  void AutoBreak() {
    OutputChar('\r');
    const int k = IndentColumns();
    for (int i = 0; i < k - 1; ++i) Emit(textcore::kSoftSpace);
    Emit(' ');
    position += static_cast<std::int64_t>(std::max(k, 1)) * CharWidth();
    paragraphStart = false;
  }

  void OutputChar(int c) {
    if (pendingLead) {
      pendingLead = false;
      if (c == '\n' || c == '\r') {
        // The blank completes the pair, and the line end is then handled below as usual.
        Emit(' ');  // a double-byte character cut by a line end
      } else {
        // A second byte below 0x40 cannot complete a pair and is replaced. Returning here keeps
        // the pair together: no code can come between its bytes, and its width has already been
        // counted with the lead byte.
        Emit(c >= 0x40 ? c : 0x7F);
        return;
      }
    }
    if (!table.InTable()) table.Close();
    // The text held for a tab ends before the decimal point, so that the point itself falls on the
    // stop.
    if (c == '.' && tabPending) FlushTabText();
    // High bytes in a western font are folded to seven bits, so 0xE9 becomes 0x69. Bytes from a
    // Unicode number are exempt, because they are real GBK pairs.
    if (mode == RtfReader::kFoldHighBytes && !unicodeText && IsLead(c) && chp.chineseSlot == 52 &&
        chp.charsetMode != 2) {
      c = c == 0x93 ? '"' : (c & 0x7F);
    }
    if (IsLead(c)) {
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
      // The break comes before the attribute codes, so that these go to the new line with their
      // character. It waits for a place after a blank, a control or a double-byte character, so
      // words of single bytes stay whole.
      if (!table.InTable() && previousBreaks && position > WrapLimit()) AutoBreak();
      position += IsLead(c) ? 2 * w : w;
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
      // Superscript wins if both are set. When neither is left, the closing code depends on which
      // of the two was open.
      const int ss = chp.super ? 1 : (chp.sub ? 2 : 0);
      if (ss != lastSuperSub) {
        if (ss == 1) {
          WriteCode(0x94, 0x86);
        } else if (ss == 2) {
          WriteCode(0x94, 0x88);
        } else {
          WriteCode(0x94, lastSuperSub == 1 ? 0x87 : 0x89);
        }
        lastSuperSub = ss;
      }
      if (static_cast<bool>(chp.shadow) != lastShadow) {
        lastShadow = chp.shadow;
        // The depth of the shadow follows the size: 24 / 32 is 0 and is raised to 1, which gives
        // 0x89.
        WriteCode(0x95, lastShadow ? 0x88 + std::clamp(chp.size / 32, 1, 7) : 0x8F);
      }
      lineHasText = true;
      if (!table.InTable() && static_cast<bool>(chp.underline) != lastUnderline) {
        lastUnderline = chp.underline;
        WriteCode(0x94, lastUnderline ? 0x94 : 0x9A);
      }
      WriteColour();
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
    // Spacing and alignment codes belong to the line that ends here, so they are written before
    // its end is emitted.
    if (lineEnd) {
      if (table.InTable()) {
        CellLineEnd();
      } else {
        EndLineCodes();
      }
    }
    if (IsLead(c)) pendingLead = true;
    Emit(c);
    // Resetting earlier would lose the size and text flags that the codes above depend on. In a
    // table the row's end does it instead.
    if (lineEnd && !table.InTable()) ResetLineState();
    if (!lineEnd) previousBreaks = c <= 0x20 || IsLead(c) || c == 0x7F;
  }

  void ParagraphStart() {
    paragraphStart = false;
    table.Close();
    // More than 100 twips between two paragraphs become one small blank line, however large the
    // distance is.
    if (static_cast<int>(pap.spaceBefore) + prevSpaceAfter > 100) {
      WriteSizeCodes(10, 100);
      lastSize = 10;
      lastScale = 100;
      OutputChar('\n');
      // The blank line's end has set the flag again through ResetLineState; left set, the start
      // would be run twice.
      paragraphStart = false;
    }
    const std::int64_t w = CharWidth();
    const int m = IndentColumns();
    // The first line has its own indent. With 720 left, -360 first and a width of 120, m is 6 and
    // n is (360 + 60) / 120 = 3 blanks.
    const std::int64_t n =
        std::clamp<std::int64_t>((static_cast<std::int64_t>(pap.leftIndent) + pap.firstIndent + w / 2) / w, 0, 1000);
    if (m > 0) WriteCode(0x8E, 0x80 + m);
    for (std::int64_t i = 0; i < n; ++i) OutputChar(' ');
  }

  // Text, paragraph start included.
  void TextChar(int c) {
    if (paragraphStart && !table.InTable()) ParagraphStart();
    OutputChar(c);
  }

  void Tab() {
    if (table.InTable()) {
      OutputChar(' ');
      return;
    }
    // The indent has to be written first, because stops are measured against the position after
    // it.
    if (paragraphStart) ParagraphStart();
    const std::int64_t w = CharWidth();
    // The lower bound rules out a division by zero and, being above 100, makes the default stops
    // advance.
    const std::int64_t defw = std::max(defaultTab, 160);
    std::int64_t previous = 0;
    // Goes through the paragraph's own stops and then the default ones until one lies at least a
    // cell ahead. At position 1000 with width 120 and default 720, the stop at 720 is behind; the
    // one at 1440 gives 500 / 120 = 4 cells.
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
        stop = ((previous + defw + 100) / defw) * defw;
      }
      previous = stop;
      const std::int64_t num = stop + w / 2 - position;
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
          // An earlier tab still holding text is settled before its fields are used for the new
          // one.
          FlushTabText();
          tabPending = true;
          tabText.clear();
          tabLead = tabWidth = tabShown = 0;
          tabCentred = kind == 2;
          tabCells = tabCentred ? 2 * cells + 1 : cells;
          tabLeader = leader;
        }
        return;
      }
    }
  }

  void LineBreak(bool paragraph) {
    if (paragraph) {
      // TextChar rather than OutputChar, so that an empty paragraph also gets its start. The space
      // after is noted afterwards, as that start still needs the value of the paragraph before.
      TextChar('\n');
      prevSpaceAfter = pap.spaceAfter;
      return;
    }
    // A line break inside a paragraph: the next line is indented to the
    // paragraph's left indent, and the paragraph start still runs before
    // the next character.
    TextChar('\n');
    if (!table.InTable()) {
      const int k = IndentColumns();
      WriteCode(0x8E, 0x80 + k);
      for (int i = 0; i < k; ++i) OutputChar(' ');
    }
  }

  // ---------------------------------------------------------------- fonts
  void CompleteFont() {
    // Ends the name and derives the slots from it. The order matters: blanks and the semicolon are
    // cut from the end, then the "@" of a vertical font from the front, so that the classifiers
    // see the bare name.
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
    if (!name.empty() && textcore::IsTextLeadByte(name.front())) {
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
      // The first font of the table keeps Chinese slot 0; later western fonts get 52, which
      // OutputChar tests when folding high bytes.
      f.chineseSlot = currentFont > 0 ? 52 : 0;
    }
    currentFont = -1;
  }

  // ---------------------------------------------------------------- table output
  int LastByte() const override { return lastByte; }
  void SetLastByte(int c) override { lastByte = c; }
  void AppendToLine(std::string_view bytes) override { line += bytes; }
  void StoreTableLine(std::string text) override { StoreLine(std::move(text), LineStore::kHardReturn, true); }
  // The row is not stored yet: it becomes the current line and waits for its line end.
  void KeepRowLine(std::string text) override {
    line = std::move(text);
    lineIsTable = true;
    lastByte = static_cast<unsigned char>(line.empty() ? ' ' : line.back());
  }
  bool TargetIsEmpty() const override { return lines.IsEmpty(); }
  void ConvertCellLine(std::string& text) override {
    if (!owner.empty()) textcore::ConvertBig5Text(text, owner, false);
  }
  void TableClosed() override {
    // Returns these last written values to their initial state, so that text after the table gets
    // codes wherever it differs from it.
    lastSize = 21;
    lastScale = 100;
    lastLineSpacing = 4;
    lastSpacing = 0;
    lastWestern = 0;
    // Cancels space before the next paragraph: it must exceed 580 twips to produce a blank line.
    prevSpaceAfter = -480;
  }

  // ---------------------------------------------------------------- parsing
  int PushState() {
    if (stack.size() >= kMaxGroupDepth) return ecStackOverflow;
    try {
      stack.push_back(SavedState{chp, pap, sep, dop, skip, internal, destKind, collecting, styleDefining, nameIgnored,
                                 unicodeSkip});
    } catch (const std::bad_alloc&) {
      return ecStackOverflow;
    }
    // The new group inherits skip and the destination but reads normally and does not add to a
    // font name begun outside it.
    internal = kNormal;
    collecting = false;
    ++depth;
    return ecOK;
  }

  int PopState() {
    if (stack.empty()) return ecStackUnderflow;
    SavedState& s = stack.back();
    // A style and a font are completed before the restore below overwrites the properties and
    // flags they are made from.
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
    unicodeSkip = s.unicodeSkip;
    stack.pop_back();
    --depth;
    return depth < 0 ? ecStackUnderflow : ecOK;
  }

  // Within a skipped group a further destination changes nothing. The three tables are skipped as
  // well, so that their contents do not come out as text.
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
    // Tested before skip, because a font name may be written in hex while the font table is being
    // skipped.
    if (collecting && !nameIgnored && index == kSpecHex) {
      internal = kHex;
      hexDigits = 0;
      return ecOK;
    }
    // Also comes before the skip test: binary data in a dropped group must be counted off, or its
    // bytes would be read as braces and control words.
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

  // The destination decides first. The font and colour tables take the properties they know and
  // ignore the rest, the style sheet lets formatting through, and elsewhere skip drops the
  // property.
  int ApplyProperty(int prop, int value) {
    if (destKind == kDestFontTable) {
      if (prop == pFont) {
        // Several fonts may stand in one group without braces between them, so a new number
        // completes the font before it.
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
        // A style starts from the defaults and collects paragraph properties until its group
        // closes, when PopState files it under its number.
        pap = ParaProps{};
        pap.style = value;
        styleNumber = value;
        styleDefining = true;
        return ecOK;
      }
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
        for (const FontEntry& f : fonts) {
          // A number missing from the table leaves the font as it was.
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
        // The style replaces the paragraph properties as a whole, so settings made before it are
        // lost.
        if (it != styles.end()) pap = it->second;
        break;
      }
      case pTabStop: {
        int i = 0;
        while (i < 30 && pap.tabs[i].position > 0) ++i;
        if (i == 30) break;
        const std::int64_t prev = i > 0 ? pap.tabs[i - 1].position : 0;
        const std::int64_t delta = static_cast<std::int64_t>(value) - prev;
        // A stop has to lie 100 to 24000 twips beyond the last one: after 720, a stop at 760 is
        // dropped and its kind is reset.
        if (delta >= 100 && delta <= 24000) {
          pap.tabs[i].position = value;
        } else {
          pap.tabs[i].kind = 0;
        }
        break;
      }
      // Kind and leader come before the position in the file, so they are put into the first free
      // slot, where the next "tx" finds them.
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
      case pTab:
      case pLine:
      case pPar:
        // Text cannot follow a row definition that has been begun anew; the error ends the import.
        if (table.RowRedefined()) return ecNoEndTabRow;
        if (prop == pTab) {
          Tab();
        } else {
          LineBreak(prop == pPar);
        }
        break;
      case pRed:
      case pGreen:
      case pBlue: break;
      case pTrowd: return table.StartRow();
      case pRow:
        table.EndRow();
        // The cells' text has moved the line state; what follows the table
        // starts a line of its own.
        ResetLineState();
        break;
      case pCell:
        if (table.RowRedefined()) return ecNoEndTabRow;
        // A lead byte at the end of a cell is completed with a blank, so that half a character
        // does not run into the next cell.
        if (pendingLead) {
          pendingLead = false;
          table.CellByte(' ');
        }
        if (table.InTable()) CellLineEnd();
        return table.EndCell();
      case pCellx: table.DefineCell(value); break;
      case pInTable: table.SetInTable(); break;
      case pRowGap: table.Row().gap = value; break;
      case pRowLeft: table.Row().left = value; break;
      case pRowHeight: table.Row().height = value; break;
      case pRowKeep: table.Row().keep = value; break;
      case pCellMergeFirst: table.Cell().mergeFirst = value != 0; break;
      case pCellMerge: table.Cell().merge = value != 0; break;
      case pCellDirection: table.Cell().direction = value; break;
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
      // A property added to the table needs a case above, or its first use ends the import here.
      default: return ecBadTable;
    }
    return ecOK;
  }

  int Translate(std::string_view keyword) {
    const RtfKeyword* row = FindRtfKeyword(keyword);
    if (!row) {
      // An unknown word is ignored and its group still read, unless "*" came before it: then the
      // rest of the group is dropped.
      if (skipUnknown) {
        skip = true;
        nameIgnored = true;
      }
      skipUnknown = false;
      return ecOK;
    }
    skipUnknown = false;
    switch (row->kind) {
      case K::kCharacter: return ParseChar(row->index);
      case K::kDestination: ChangeDestination(row->index); return ecOK;
      case K::kProperty: {
        // "b" gives its default 1, "b0" gives 0, and "qc5" gives 2 because that row ignores the
        // number.
        const int value = row->useDefault || !hasParam ? row->defaultValue : static_cast<int>(param);
        return ApplyProperty(row->index, value);
      }
      case K::kSpecial: return ParseSpecial(row->index);
    }
    return ecBadTable;
  }

  int ParseKeyword() {
    hasParam = false;
    param = 0;
    int c = ReadByte();
    if (c == kEndOfInput) return ecEndOfFile;
    if (!IsLetter(c)) {
      // A hex character is exempt because it is counted by InputChar once both digits are in;
      // counting it here too would skip one character too many.
      if (fallbackLeft > 0 && c != '\'') {
        --fallbackLeft;  // a control symbol in a fallback text counts as one character
        return ecOK;
      }
      const char symbol = static_cast<char>(c);
      return Translate(std::string_view(&symbol, 1));
    }
    std::string keyword;
    while (IsLetter(c)) {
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
      // The value stops at 0x7FFFFFFF, so it fits the int that Translate makes of it, also when
      // negated.
      if (digits < kMaxKeywordLength) value = std::min<std::int64_t>(value * 10 + (c - '0'), 0x7FFFFFFF);
      ++digits;
      c = ReadByte();
    }
    if (digits > 0 || negative) {
      hasParam = true;
      param = negative ? -value : value;
    }
    // One blank after a control word belongs to the word and is swallowed; any other byte is text
    // or the next command and goes back.
    if (c != ' ' && c != kEndOfInput) UnreadByte();
    if (fallbackLeft > 0) {
      // A control word in a fallback text counts as one character; binary
      // data is still counted off.
      --fallbackLeft;
      return keyword == "bin" ? Translate(keyword) : ecOK;
    }
    // "u" and "uc" are not in the keyword table and are handled here; without a number they are
    // treated as unknown words.
    if (keyword == "u" && hasParam) {
      skipUnknown = false;
      return UnicodeChar(param);
    }
    if (keyword == "uc" && hasParam) {
      skipUnknown = false;
      if (param >= 0) unicodeSkip = static_cast<int>(param);
      return ecOK;
    }
    return Translate(keyword);
  }

  // The order of the tests matters: binary data, colour entries and font names are taken before
  // skip is looked at, since they occur in skipped groups too.
  int ParseChar(int c) {
    if (internal == kBinary) {
      if (--binCount <= 0) internal = kNormal;
      return ecOK;
    }
    if (destKind == kDestColourTable && c == ';') {
      // The first semicolon closes entry 0, which is not stored and shows as black; the entry
      // after it becomes colour 1.
      if (colourIndex > 0) colours.push_back(ColourEntry{colourIndex, red, green, blue});
      red = green = blue = 0;
      ++colourIndex;
      return ecOK;
    }
    if (collecting && !nameIgnored) {
      if (fontName.size() < kMaxFontName) fontName.push_back(static_cast<char>(c));
      return ecOK;
    }
    if (skip || chp.hidden) return ecOK;
    if (table.RowRedefined()) return ecNoEndTabRow;
    TextChar(c);
    return ecOK;
  }

  // A character of the input, unless it belongs to the fallback text of a
  // character given as a Unicode number.
  int InputChar(int c) {
    // Each character here uses up one of the count, whether plain or hex.
    if (fallbackLeft > 0) {
      --fallbackLeft;
      return ecOK;
    }
    return ParseChar(c);
  }

  // "u": a character given as its Unicode number (numbers above 32767
  // written negative). A character the code page holds is written as its
  // GBK bytes and the fallback text after it is skipped; any other leaves
  // the fallback text to stand for it.
  int UnicodeChar(std::int64_t number) {
    // The file holds signed 16-bit numbers: -3913 stands for 61623.
    if (number < 0) number += 0x10000;
    if (number <= 0 || number > 0xFFFF) return ecOK;
    const char16_t u = static_cast<char16_t>(number);
    if (u >= 0xD800 && u <= 0xDFFF) return ecOK;  // half of a character beyond the code page
    const std::uint16_t gbk = platform::UnicodeToCp936(u);
    // A single 0x80 would read as the first byte of a pair in the text.
    if (gbk == 0 || gbk == 0x80) return ecOK;
    fallbackLeft = 0;
    unicodeText = true;
    int result = ecOK;
    if (gbk > 0xFF) {
      // Goes to ParseChar directly, so that the bytes are not counted as fallback text. U+4E2D is
      // 0xD6D0 in GBK and is passed on as 0xD6 and 0xD0.
      result = ParseChar(gbk >> 8);
      if (result == ecOK) result = ParseChar(gbk & 0xFF);
    } else {
      result = ParseChar(gbk);
    }
    unicodeText = false;
    // Set after the bytes are written, so that it applies to the text that follows.
    fallbackLeft = unicodeSkip;
    return result;
  }

  // Runs until the end of input or the first error. At the end the groups must be balanced; an
  // open one is reported as an unmatched brace.
  int Parse() {
    for (;;) {
      const int c = ReadByte();
      if (c == kEndOfInput) {
        if (table.RowRedefined()) return ecNoEndTabRow;
        return depth == 0 ? ecOK : (depth < 0 ? ecStackUnderflow : ecUnmatchedBrace);
      }
      // Comes before the switch, because braces and backslashes in binary data have no meaning.
      if (internal == kBinary) {
        ParseChar(c);
        continue;
      }
      int result = ecOK;
      switch (c) {
        case '{':
          // A brace ends the fallback text, even if fewer characters came than "uc" announced.
          fallbackLeft = 0;
          result = PushState();
          break;
        case '}':
          fallbackLeft = 0;
          result = PopState();
          break;
        case '\\': result = ParseKeyword(); break;
        case '\n':
        // Raw line ends merely lay out the file; paragraphs come from control words.
        case '\r': break;
        default:
          if (internal == kNormal) {
            result = InputChar(c);
          } else if (internal == kHex) {
            if (!IsHexDigit(c)) return ecInvalidHex;
            // "C4" gives 12 and then 12 * 16 + 4 = 196.
            hexValue = (hexDigits == 0 ? 0 : hexValue * 16) + HexValue(c);
            if (++hexDigits == 2) {
              hexDigits = 0;
              internal = kNormal;
              result = InputChar(hexValue & 0xFF);
            }
          } else {
            return ecAssertion;
          }
          break;
      }
      if (result != ecOK) return result;
    }
  }

  void Finish(int result) {
    // An unfinished row: its text is written as it stands.
    table.WriteUnfinishedRow();
    // The order follows the text: the table first, then held tab text, then the blank that
    // completes a lead byte left alone.
    table.Close();
    FlushTabText();
    if (pendingLead) {
      pendingLead = false;
      Emit(' ');
    }
    if (result == ecOK) {
      // The last line had no line end in the input, so it is stored with a soft return.
      if (!line.empty()) StoreLine(std::move(line), LineStore::kSoftReturn, lineIsTable);
      line.clear();
      return;
    }
    // Ends the open line, so that the text read so far is kept and the message stands on a line of
    // its own.
    LineByte('\n');
    line += platform::G("文件读取错误:");
    line += RtfErrorName(result);
    LineByte('\n');
  }
};

// The line store, the input and the source text are held by reference or pointer and must outlive
// the reader.
RtfReader::RtfReader(CodedFileStream* stream, RtfByteSource* converter, textcore::LineStore& lines, int* longestLine,
                     int mode, std::optional<std::string_view> source)
    : impl_(std::make_unique<Impl>(*this, stream, converter, lines, longestLine, mode, source)) {}

// Defined here because Impl is incomplete in the header, and destroying it needs the full type.
RtfReader::~RtfReader() = default;

int RtfReader::Read(std::string_view conversionName, const std::filesystem::path& folder) {
  if (!conversionName.empty() && !folder.empty()) {
    Load(folder, conversionName, textcore::kBig5Table);
    // With a conversion table loaded, the high bytes are needed for StoreLine to convert, so they
    // must not be folded.
    if (!empty()) impl_->mode = kKeepHighBytes;
  }
  const int result = impl_->Parse();
  // Runs after errors too; the caller gets the error code in addition to the message in the text.
  impl_->Finish(result);
  // The walk's tests: an import that loses its last line of text.
  textcore::LineStore& lines = impl_->lines;
  // Passes over lines that are empty or hold blanks to find the last one with text.
  int last = lines.GetUpperBound();
  while (last >= 0 && lines.Text(last).find_first_not_of(' ') == std::string_view::npos) --last;
  if (result == ecOK && last > 0 && platform::IsPlanted("import-last-line")) lines.RemoveAt(last);
  return result;
}

}  // namespace document
