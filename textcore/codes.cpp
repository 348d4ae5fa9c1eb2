/*
 * Recognises, converts and names the two-byte formatting codes and the caret codes embedded in
 * text. A current-form code is {parameter, class - 0x60}, an old-form one {class, parameter}; both
 * take two bytes, so the line converters work in place. CodeGroupTable drives recognition: its
 * ranges fill a lookup for two-byte codes, built on first use, and its prefixes are searched in
 * row order for caret codes. FindCodeCovering steps through a text by the lengths ParseControlCode
 * reports, and ParseControlCodeArgs reads numbers from the extent it found. The name functions
 * build their text through NameOf.
 */
#include "textcore/codes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace textcore {
namespace {

#include "textcore/code_texts.inc"

using UC = unsigned char;

// Reading past the end yields 0, so the end of a view looks the same as a terminating zero byte
// and the parser needs no separate bounds test.
constexpr UC At(std::string_view s, std::size_t i) { return i < s.size() ? static_cast<UC>(s[i]) : 0; }

// ---------------------------------------------------------------------------
// Group ranges and caret prefixes, in table order.

constexpr CodeRange kR01[] = {{0x91, 0x80, 0xB3}};
// Overlaps kR03, which spans 0x80..0x98 of the same class. Index() lets the earlier row win, so
// 0x8A..0x94 belong here and kR03 keeps 0x80..0x89 and 0x95..0x98. Swapping the two rows would
// leave this group with nothing.
constexpr CodeRange kR02[] = {{0x96, 0x8A, 0x94}};
constexpr CodeRange kR03[] = {{0x96, 0x80, 0x98}};
// The position of a range in its array is the sub-index reported to callers, so reordering entries
// changes results: {0x92, 0xB3} is sub-index 1 and {0x93, 0x80} is 2.
constexpr CodeRange kR04[] = {{0x92, 0x80, 0xAF}, {0x92, 0xB0, 0xB7}, {0x93, 0x80, 0xF6}, {0x9C, 0x80, 0xFF},
                              {0x9D, 0x80, 0xFF}, {0x9E, 0x80, 0xFF}, {0x9F, 0x80, 0xFF}, {0x92, 0xC0, 0xDF},
                              {0x83, 0x80, 0xFF}, {0x82, 0xE0, 0xFF}};
constexpr CodeRange kR05[] = {{0x88, 0x80, 0xBF}, {0x9B, 0x80, 0xFF}};
constexpr CodeRange kR06[] = {{0x99, 0x80, 0xFF}};
constexpr CodeRange kR07[] = {{0x98, 0x80, 0xFF}};
constexpr CodeRange kR08[] = {{0x97, 0x80, 0xFF}};
constexpr CodeRange kR09[] = {{0x95, 0x80, 0x87}, {0x81, 0xA0, 0xBF}, {0x81, 0xE0, 0xFF}, {0x82, 0xC0, 0xDF}};
constexpr CodeRange kR10[] = {{0x81, 0x80, 0x9F}};
constexpr CodeRange kR11[] = {{0x94, 0x84, 0x85}, {0x95, 0x90, 0x97}, {0x81, 0xC0, 0xDF}, {0x82, 0xA0, 0xBF}};
constexpr CodeRange kR12[] = {{0x94, 0x91, 0x92}, {0x94, 0x93, 0x9A}};
constexpr CodeRange kR13[] = {{0x95, 0x88, 0x8F}, {0x82, 0x80, 0x9F}};
constexpr CodeRange kR14[] = {{0x84, 0xA0, 0xBF}};
constexpr CodeRange kR20[] = {{0x94, 0x80, 0x81}, {0x84, 0x80, 0x9F}};
constexpr CodeRange kR21[] = {{0x94, 0x8A, 0x8D}};
constexpr CodeRange kR22[] = {{0x94, 0x9B, 0x9C}};
constexpr CodeRange kR23[] = {{0x94, 0x8E, 0x90}};
constexpr CodeRange kR24[] = {{0x94, 0x86, 0x89}};
constexpr CodeRange kR25[] = {{0x94, 0xA0, 0xA1}};
constexpr CodeRange kR26[] = {{0x94, 0xA2, 0xA3}};
constexpr CodeRange kR27[] = {{0x94, 0x9D, 0x9E}};
constexpr CodeRange kR28[] = {{0x94, 0x82, 0x83}};
constexpr CodeRange kR29[] = {{0x88, 0xFE, 0xFF}};
constexpr CodeRange kR30[] = {{0x88, 0xFC, 0xFD}};
constexpr CodeRange kR43[] = {{0x94, 0x9E, 0x9E}};
constexpr CodeRange kR46[] = {{0x8E, 0x80, 0xFF}};
constexpr CodeRange kR48[] = {{0x94, 0xA4, 0xA5}};

constexpr std::string_view kP04[] = {"^#FTS("};
// Sub-indexes of prefixes continue after those of the ranges. This group has four ranges (0..3),
// so "^#BC(" reports 4 and "^#BCC(" reports 5.
constexpr std::string_view kP09[] = {"^#BC(", "^#BCC(", "^#BP(", "^#-BC()", "^#-BCC()", "^#-BP()"};
constexpr std::string_view kP10[] = {"^#FC(", "^#-FC()"};
constexpr std::string_view kP11[] = {"^#FCC(", "^#-FCC()", "^#FP(", "^#-FP()"};
constexpr std::string_view kP13[] = {"^#FS(", "^#-FS()"};
constexpr std::string_view kP14[] = {"^#TC(", "^#-TC()"};
constexpr std::string_view kP15[] = {"^&("};
constexpr std::string_view kP16[] = {"^#PF("};
constexpr std::string_view kP17[] = {"^*(", "^#RT(", "^#CC("};
constexpr std::string_view kP18[] = {"^\\(", "^#LN"};
constexpr std::string_view kP19[] = {"^#CRT("};
constexpr std::string_view kP20[] = {"^#FO(", "^#-FO()"};
constexpr std::string_view kP31[] = {"^^"};
// Longer prefixes must stay in earlier rows than the shorter ones they begin with, because the
// parser takes the first match: "^@%<" before "^@%", "^@_BEGIN" before "^@_", and all of these
// before the bare "^@".
constexpr std::string_view kP32[] = {"^@%<"};
constexpr std::string_view kP33[] = {"^@%>"};
constexpr std::string_view kP34[] = {"^@%"};
constexpr std::string_view kP35[] = {"^@$"};
constexpr std::string_view kP36[] = {"^@<", "^@>"};
constexpr std::string_view kP37[] = {"^@_BEGIN", "^@_END"};
constexpr std::string_view kP38[] = {"^@_"};
constexpr std::string_view kP39[] = {"^@Zz"};
constexpr std::string_view kP40[] = {"^@"};
constexpr std::string_view kP41[] = {"^$"};
constexpr std::string_view kP42[] = {"^("};
constexpr std::string_view kP44[] = {"^#JP("};
constexpr std::string_view kP45[] = {"^#DF("};
constexpr std::string_view kP47[] = {"^#OBJ("};

constexpr std::span<const CodeRange> kNoRanges{};
constexpr std::span<const std::string_view> kNoPrefixes{};

// Lookup of {class, parameter} (class 0x81..0x9F, parameter 0x80..0xFF) to
// its group and range index, built once from the table.
struct GroupIndex {
  // 0 means that no group claims the pair, so a group number must be nonzero and fit in a byte.
  unsigned char group[31][128];
  // Meaningful only where the matching group entry is nonzero; otherwise it is 0, which is also a
  // valid sub-index.
  unsigned char sub[31][128];
};

// The function-local static is filled on the first call, and C++ guarantees that this happens once
// even with several threads. Table ranges must stay within classes 0x81..0x9F and parameters
// 0x80..0xFF, since the fill loop subtracts those bases without a check.
const GroupIndex& Index() {
  static const GroupIndex index = [] {
    GroupIndex gi{};
    for (const CodeGroup& g : CodeGroupTable) {
      for (std::size_t r = 0; r < g.ranges.size(); ++r) {
        const CodeRange& cr = g.ranges[r];
        // The bounds are inclusive. The counter is an int because an unsigned char could never
        // exceed a last value of 0xFF, and the loop would not end.
        for (int p = cr.first; p <= cr.last; ++p) {
          unsigned char& slot = gi.group[cr.codeClass - 0x81][p - 0x80];
          // First claim wins, both between groups and between ranges of one group.
          if (slot == 0) {
            slot = static_cast<unsigned char>(g.Number());
            gi.sub[cr.codeClass - 0x81][p - 0x80] = static_cast<unsigned char>(r);
          }
        }
      }
    }
    return gi;
  }();
  return index;
}

// A character that may stand in a caret code: a plain byte 0x21..0x7E, or a
// masked character 0x20..0x7E. Returns the character and its byte width, or
// width 0 for any other unit (or the end of the text).
struct CaretChar {
  int ch;
  int width;
};

CaretChar ReadCaretChar(std::string_view s, std::size_t i) {
  UC b0 = At(s, i);
  if (b0 >= 0x21 && b0 <= 0x7E) return {b0, 1};
  if (IsTextLeadByte(b0) && i + 1 < s.size()) {
    UC b1 = static_cast<UC>(s[i + 1]);
    // A masked character carries the ASCII code plus 0x80 as its parameter, so 0xDE gives 0x5E,
    // '^'. A space is accepted here as 0xA0 but not as a plain byte, so an unmasked space ends a
    // caret code.
    if (b1 == kMaskedClass - 0x60 && b0 >= 0xA0 && b0 <= 0xFE) return {b0 - 0x80, 2};
  }
  return {0, 0};
}

// Folds ASCII letters alone and ignores the locale, so bytes from 0x80 up compare exactly.
int LowerAscii(int c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; }

void AppendDecimal(char* buf, int& n, long value) {
  char tmp[24];
  int k = 0;
  bool neg = value < 0;
  // Negating in unsigned arithmetic keeps the most negative long well defined.
  unsigned long v = neg ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  // Digits come out lowest first and are copied back in reverse. The do-while makes 0 produce "0"
  // instead of nothing.
  do {
    tmp[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (neg) buf[n++] = '-';
  while (k > 0) buf[n++] = tmp[--k];
}

void AppendText(char* buf, int& n, std::string_view t) {
  // No bounds check: the caller's buffer must have room for the whole text. NameOf relies on its
  // 32 bytes for this.
  std::memcpy(buf + n, t.data(), t.size());
  n += static_cast<int>(t.size());
}

// One character (two bytes) of a GBK text of two-byte characters.
std::string_view CharAt(std::string_view s, int index) { return s.substr(static_cast<std::size_t>(index) * 2, 2); }

// "小" + digit for odd s, the digit alone for even s (s = 0..15).
void AppendSizeNumber(char* buf, int& n, int s) {
  // s counts half steps: 4 gives "2", 5 gives kWordSmall followed by "2".
  if (s % 2 == 1) AppendText(buf, n, kWordSmall);
  buf[n++] = static_cast<char>('0' + s / 2);
}

// Writes the display text of {class, parameter} into buf (at least 32
// bytes); returns its length. `code` says whether the unit is a current-form
// code (an ordinary character with a lead byte above 0xA0 shows itself).
int NameOf(char* buf, UC b0, UC b1) {
  int n = 0;
  if (!IsTextLeadByte(b0)) return 0;
  UC cls = b0, par = b1;
  // A current-form code is turned back into class and parameter here, while an old-form code
  // already has them in that order, so both forms share the switch below and get the same name.
  if (IsControlCode(b0, b1)) {
    cls = static_cast<UC>(b1 + 0x60);
    par = b0;
  } else if (b0 > 0xA0) {
    buf[0] = static_cast<char>(b0);
    buf[1] = static_cast<char>(b1);
    return 2;
  }
  switch (cls) {
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x84: {
      const CodeNameEntry* e = FindCodeNameEntry(cls, par);
      // Names over 12 bytes are treated as having none, which keeps the copy well inside the
      // buffer.
      if (e && !e->name.empty() && e->name.size() <= 12) AppendText(buf, n, e->name);
      break;
    }
    case 0x89:
      if ((par >= 0xA1 && par <= 0xFE) || par == 0x9B) buf[n++] = static_cast<char>(par - 0x80);
      break;
    case 0x91:
      if (par >= 0x80 && par <= 0x87) {
        AppendText(buf, n, CharAt(kFontChinese1, par - 0x80));
      } else if (par >= 0x88 && par <= 0x99) {
        // These names are two characters long, four bytes each, hence the step of 4; the eight
        // before them take one character each.
        AppendText(buf, n, kFontChinese2.substr(static_cast<std::size_t>(par - 0x88) * 4, 4));
      } else if (par >= 0x9A) {
        AppendText(buf, n, kWordFont);
        // Fonts without a name of their own are numbered on from 27: 0x9A - 0x7F = 27.
        AppendDecimal(buf, n, par - 0x7F);
      }
      break;
    case 0x92:
      if (par >= 0x80 && par <= 0xAF) {
        // The high part picks the kind and the low four bits the size. For 0x95, s is 21: kind 1,
        // size step 5, shown as the kind, kWordSmall and "2".
        int s = par - 0x80;
        AppendText(buf, n, CharAt(kSizeKinds, s / 16));
        AppendSizeNumber(buf, n, s % 16);
      } else if (par >= 0xB0 && par <= 0xB7) {
        AppendText(buf, n, kWordSelf);
        // 0xB0 is a multiple of 8, so the remainder runs from 0 to 7 across this range.
        buf[n++] = static_cast<char>('0' + par % 8);
      } else if (par >= 0xC0 && par <= 0xDF) {
        AppendText(buf, n, kWordAdd);
        AppendText(buf, n, par < 0xD0 ? kWordLong : kWordWide);
        AppendSizeNumber(buf, n, par < 0xD0 ? par - 0xC0 : par - 0xD0);
      }
      break;
    case 0x93:
      if (par >= 0x80 && par <= 0xF6) {
        AppendText(buf, n, kWordSpecial);
        // Sizes go up in steps of 4, from 8 at 0x80 to 480 at 0xF6.
        AppendDecimal(buf, n, (par - 0x7E) * 4);
      }
      break;
    case 0x9C:
    case 0x9D:
    case 0x9E:
    case 0x9F:
      if (par >= 0x80) {
        static constexpr std::string_view kRatios[8] = {"1/3", "1/2", "2/3", "3/4", "4/3", "3/2", "2/1", "3/1"};
        int s = par - 0x80;
        // The four classes form one run of 512 values: the low three bits of s select the ratio
        // and the rest the size, 16 sizes to a class. {0x9D, 0x8A} has s = 10 and k = 16 + 1 = 17,
        // which gives "2/3*144".
        int k = (cls - 0x9C) * 16 + s / 8;
        AppendText(buf, n, kWordUniform);
        AppendText(buf, n, kRatios[s % 8]);
        buf[n++] = '*';
        AppendDecimal(buf, n, (k + 1) * 8);
      }
      break;
    case 0x94:
      if (par >= 0x80 && par <= 0xA5) AppendText(buf, n, kAttributeNames[par - 0x80]);
      break;
    case 0x95:
      if (par >= 0x80 && par <= 0x87) {
        AppendText(buf, n, kBackPatternNames[par - 0x80]);
        AppendText(buf, n, kBackground);
      } else if (par >= 0x88 && par <= 0x8E) {
        AppendText(buf, n, kShadow);
        buf[n++] = static_cast<char>('0' + (par - 0x87));
      } else if (par == 0x8F) {
        AppendText(buf, n, kCancelShadow);
      } else if (par >= 0x90 && par <= 0x97) {
        AppendText(buf, n, kForePatternNames[par - 0x90]);
        AppendText(buf, n, kForeground);
      }
      break;
    case 0x96:
      if (par >= 0x80 && par <= 0x89) {
        AppendText(buf, n, kWesternVar);
        buf[n++] = static_cast<char>('0' + (par - 0x80));
      } else if (par == 0x8A) {
        AppendText(buf, n, kWesternStd);
      } else if (par >= 0x8B && par <= 0x94) {
        AppendText(buf, n, kWesternFixed);
        buf[n++] = static_cast<char>('A' + (par - 0x8B));
      } else if (par >= 0x95 && par <= 0x98) {
        AppendText(buf, n, kWesternSymbol);
        buf[n++] = static_cast<char>('1' + (par - 0x95));
      }
      break;
    case 0x97:
      if (par == 0x80) {
        AppendText(buf, n, kPosition);
      } else if (par > 0x80) {
        AppendText(buf, n, kBackSpace);
        AppendDecimal(buf, n, par - 0x80);
      }
      break;
    case 0x98:
      if (par >= 0x80) {
        // 0xBF is the zero point. 0x80 is lowered by 63, 0xBF is raised by 0 and 0xFF is raised by
        // 64; the word carries the direction, so the number is printed without a sign.
        int v = par - 0xBF;
        AppendText(buf, n, v < 0 ? kLower : kRaise);
        AppendDecimal(buf, n, v < 0 ? -v : v);
      }
      break;
    case 0x99:
      if (par >= 0x80) {
        AppendText(buf, n, kCharSpacing);
        // Uses the same zero point of 0xBF, but prints the sign: -63 at 0x80 up to 64 at 0xFF.
        AppendDecimal(buf, n, par - 0xBF);
      }
      break;
    case 0x9B:
      if (par >= 0x80) {
        AppendText(buf, n, kLineSpacing);
        AppendDecimal(buf, n, par - 0x80);
      }
      break;
    case 0x88:
      if (par >= 0x80 && par <= 0xBF) {
        AppendText(buf, n, kLineSpacing);
        // Class 0x9B covers line spacing 0..127 and this one the negative side, from -1 at 0x80 to
        // -64 at 0xBF. Starting at -1 avoids a second code for 0.
        AppendDecimal(buf, n, -(par - 0x7F));
      } else if (par == 0xFC) {
        AppendText(buf, n, kJustifyOn);
      } else if (par == 0xFD) {
        AppendText(buf, n, kJustifyOff);
      } else if (par == 0xFE) {
        AppendText(buf, n, kBoldOn);
      } else if (par == 0xFF) {
        AppendText(buf, n, kBoldOff);
      }
      break;
    case 0x8E:
      if (par >= 0x80) {
        AppendText(buf, n, kLeftMargin);
        AppendDecimal(buf, n, par - 0x80);
      }
      break;
    default: break;
  }
  return n;
}

// Widths of the display names of every current-form code, built once:
// index (class - 0x81) * 128 + (parameter - 0x80).
const std::array<unsigned char, 31 * 128>& NameWidths() {
  // Filling the table calls NameOf 3968 times, so the cost falls on the first width query and
  // later ones are a plain index.
  static const auto widths = [] {
    std::array<unsigned char, 31 * 128> w{};
    char buf[32];
    for (int cls = 0x81; cls <= 0x9F; ++cls)
      for (int par = 0x80; par <= 0xFF; ++par)
        w[(cls - 0x81) * 128 + (par - 0x80)] =
            static_cast<unsigned char>(NameOf(buf, static_cast<UC>(par), static_cast<UC>(cls - 0x60)));
    return w;
  }();
  return widths;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tables

constinit const std::array<CodeGroup, kCodeGroupCount> CodeGroupTable = {{
    {kGroupTitles[0], kR01, kNoPrefixes},  {kGroupTitles[1], kR02, kNoPrefixes},  {kGroupTitles[2], kR03, kNoPrefixes},
    {kGroupTitles[3], kR04, kP04},         {kGroupTitles[4], kR05, kNoPrefixes},  {kGroupTitles[5], kR06, kNoPrefixes},
    {kGroupTitles[6], kR07, kNoPrefixes},  {kGroupTitles[7], kR08, kNoPrefixes},  {kGroupTitles[8], kR09, kP09},
    {kGroupTitles[9], kR10, kP10},         {kGroupTitles[10], kR11, kP11},        {kGroupTitles[11], kR12, kNoPrefixes},
    {kGroupTitles[12], kR13, kP13},        {kGroupTitles[13], kR14, kP14},        {kGroupTitles[14], kNoRanges, kP15},
    {kGroupTitles[15], kNoRanges, kP16},   {kGroupTitles[16], kNoRanges, kP17},   {kGroupTitles[17], kNoRanges, kP18},
    {kGroupTitles[18], kNoRanges, kP19},   {kGroupTitles[19], kR20, kP20},        {kGroupTitles[20], kR21, kNoPrefixes},
    {kGroupTitles[21], kR22, kNoPrefixes}, {kGroupTitles[22], kR23, kNoPrefixes}, {kGroupTitles[23], kR24, kNoPrefixes},
    {kGroupTitles[24], kR25, kNoPrefixes}, {kGroupTitles[25], kR26, kNoPrefixes}, {kGroupTitles[26], kR27, kNoPrefixes},
    {kGroupTitles[27], kR28, kNoPrefixes}, {kGroupTitles[28], kR29, kNoPrefixes}, {kGroupTitles[29], kR30, kNoPrefixes},
    {kGroupTitles[30], kNoRanges, kP31},   {kGroupTitles[31], kNoRanges, kP32},   {kGroupTitles[32], kNoRanges, kP33},
    {kGroupTitles[33], kNoRanges, kP34},   {kGroupTitles[34], kNoRanges, kP35},   {kGroupTitles[35], kNoRanges, kP36},
    {kGroupTitles[36], kNoRanges, kP37},   {kGroupTitles[37], kNoRanges, kP38},   {kGroupTitles[38], kNoRanges, kP39},
    {kGroupTitles[39], kNoRanges, kP40},   {kGroupTitles[40], kNoRanges, kP41},   {kGroupTitles[41], kNoRanges, kP42},
    {kGroupTitles[42], kR43, kNoPrefixes}, {kGroupTitles[43], kNoRanges, kP44},   {kGroupTitles[44], kNoRanges, kP45},
    {kGroupTitles[45], kR46, kNoPrefixes}, {kGroupTitles[46], kNoRanges, kP47},   {kGroupTitles[47], kR48, kNoPrefixes},
}};

// The second value is not the row position: "TC" is in row 3 but has 22. Take the number from the
// entry.
constinit const std::array<CaretCodeEntry, kCaretCodeCount> CaretCodeTable = {{
    {"FC", 1},   {"-FC", 2}, {"TC", 22},  {"-TC", 23}, {"FO", 3},   {"-FO", 4},  {"FS", 5},    {"-FS", 6}, {"FCC", 7},
    {"-FCC", 8}, {"FP", 9},  {"-FP", 10}, {"BC", 11},  {"-BC", 12}, {"BCC", 13}, {"-BCC", 14}, {"BP", 15}, {"-BP", 16},
    {"FTS", 17}, {"PF", 18}, {"CC", 19},  {"RT", 20},  {"LN", 21},  {"CRT", 24}, {"OBJ", 27},  {"JP", 25}, {"DF", 26},
}};

// A compile-time copy of kCodeNameRows. FindCodeNameEntry returns pointers into kCodeNameRows
// itself, so an entry's index cannot be worked out by subtracting this table's address.
constinit const std::array<CodeNameEntry, kCodeNameTableSize> CodeNameTable = [] {
  std::array<CodeNameEntry, kCodeNameTableSize> t{};
  for (int i = 0; i < kCodeNameTableSize; ++i) t[i] = kCodeNameRows[i];
  return t;
}();

constinit const std::array<PaletteColor, 32> ColorPalette = [] {
  std::array<PaletteColor, 32> p{};
  for (int i = 0; i < 32; ++i) p[i] = {kPaletteRgb[i][0], kPaletteRgb[i][1], kPaletteRgb[i][2]};
  return p;
}();

constinit const std::array<std::string_view, 32> ColorPaletteNames = [] {
  std::array<std::string_view, 32> p{};
  for (int i = 0; i < 32; ++i) p[i] = kPaletteNames[i];
  return p;
}();

// The name must be followed directly by "(", so "FC" does not match "FCC(". Case is ignored. On
// failure the result is null and *nameLength is left as it was.
const CaretCodeEntry* FindCaretCodeName(std::string_view text, int* nameLength) {
  for (const CaretCodeEntry& e : CaretCodeTable) {
    const std::size_t n = e.name.size();
    if (text.size() <= n || text[n] != '(') continue;
    bool same = true;
    for (std::size_t k = 0; k < n && same; ++k) same = LowerAscii(static_cast<UC>(text[k])) == LowerAscii(e.name[k]);
    if (same) {
      if (nameLength) *nameLength = static_cast<int>(n);
      return &e;
    }
  }
  return nullptr;
}

// Null covers both a pair outside the table and a row with an empty name. The index runs through
// the classes in turn: {0x82, 0xE0} is 128 + 96 = 224.
const CodeNameEntry* FindCodeNameEntry(unsigned char codeClass, unsigned char parameter) {
  if (codeClass < 0x81 || codeClass > 0x84 || parameter < 0x80) return nullptr;
  int index = (codeClass - 0x81) * 128 + (parameter - 0x80);
  // The rows may end before the last class does, so the class and parameter tests alone do not
  // bound the index.
  if (index >= kCodeNameTableSize) return nullptr;
  const CodeNameEntry& e = kCodeNameRows[index];
  return e.name.empty() ? nullptr : &e;
}

// ---------------------------------------------------------------------------
// Units and conversion

std::string_view Terminated(std::string_view text) {
  if (text.empty()) return text;  // an empty view may have no storage at all
  const void* z = std::memchr(text.data(), 0, text.size());
  // The result shares the storage of the input, so it must not be used once that text has been
  // replaced.
  return z ? text.substr(0, static_cast<const char*>(z) - text.data()) : text;
}

// Turns current form into old form: 0x85 0x34 becomes 0x94 0x85. Other pairs are copied unchanged.
// Both bytes are read before either is written, so out and in may be the same place, as
// ConvertCodesToOldForm needs.
bool DecodeControlCode(char* out, const char* in) {
  UC b0 = static_cast<UC>(in[0]), b1 = static_cast<UC>(in[1]);
  if (IsControlCode(b0, b1)) {
    out[0] = static_cast<char>(b1 + 0x60);
    out[1] = static_cast<char>(b0);
    return true;
  }
  out[0] = static_cast<char>(b0);
  out[1] = static_cast<char>(b1);
  return false;
}

// The reverse step: 0x94 0x85 becomes 0x85 0x34. Here too the input is read first, so converting
// in place works, and out is filled even when the result is false.
bool ConvertOldCode(char* out, const char* in) {
  UC b0 = static_cast<UC>(in[0]), b1 = static_cast<UC>(in[1]);
  if (IsOldFormCode(b0, b1)) {
    out[0] = static_cast<char>(b1);
    out[1] = static_cast<char>(b0 - 0x60);
    return true;
  }
  out[0] = static_cast<char>(b0);
  out[1] = static_cast<char>(b1);
  return false;
}

bool HasOldFormCodes(std::string_view text) {
  text = Terminated(text);
  std::size_t i = 0;
  while (i < text.size()) {
    UC b0 = static_cast<UC>(text[i]);
    // Walking by whole units matters: the second byte of a two-byte character could otherwise be
    // taken for the class of a code.
    if (!IsTextLeadByte(b0)) {
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;
    if (IsOldFormCode(b0, static_cast<UC>(text[i + 1]))) return true;
    i += 2;
  }
  return false;
}

// Returns 0 for a pair without a group, and then leaves *subIndex untouched. The range test must
// come before the lookup, because smaller values would give negative indexes.
int CodeGroupOf(unsigned char codeClass, unsigned char parameter, int* subIndex) {
  if (codeClass < 0x81 || codeClass > 0x9F || parameter < 0x80) return 0;
  const GroupIndex& gi = Index();
  int g = gi.group[codeClass - 0x81][parameter - 0x80];
  if (g != 0 && subIndex) *subIndex = gi.sub[codeClass - 0x81][parameter - 0x80];
  return g;
}

// Returns the number of bytes walked. The walk stops at a zero byte, or before a lead byte that
// has no partner, which stays as it is.
int ConvertOldCodesInLine(std::span<char> text, int* count) {
  std::size_t n = Terminated(std::string_view(text.data(), text.size())).size();
  int converted = 0;
  std::size_t i = 0;
  while (i < n) {
    UC b0 = static_cast<UC>(text[i]);
    if (!IsTextLeadByte(b0)) {
      ++i;
      continue;
    }
    if (i + 1 >= n) break;
    UC b1 = static_cast<UC>(text[i + 1]);
    if (b0 == kMaskedClass) {
      ConvertOldCode(&text[i], &text[i]);
      // Masked characters are recognised by class alone, without asking the group lookup. Other
      // pairs are converted only if they have a group, so {0x94, 0xB0}, which lies past the ranges
      // of class 0x94, stays an ordinary character.
      ++converted;
    } else if (CodeGroupOf(b0, b1) != 0) {
      ConvertOldCode(&text[i], &text[i]);
      ++converted;
    }
    i += 2;
  }
  if (count) *count = converted;
  return static_cast<int>(i);
}

// The counterpart of ConvertOldCodesInLine, with the same stopping rule and return value. It needs
// no group lookup, because DecodeControlCode leaves pairs that are not current-form codes alone.
int ConvertCodesToOldForm(std::span<char> text) {
  std::size_t n = Terminated(std::string_view(text.data(), text.size())).size();
  std::size_t i = 0;
  while (i < n) {
    if (!IsTextLeadByte(text[i])) {
      ++i;
      continue;
    }
    if (i + 1 >= n) break;
    DecodeControlCode(&text[i], &text[i]);
    i += 2;
  }
  return static_cast<int>(i);
}

// Bytes 0x1B..0x7E become masked characters, so '^' (0x5E) turns into 0xDE followed by the masked
// class byte. Other single bytes, a lead byte without a partner and ordinary two-byte characters
// are dropped. Returns the new length in bytes.
int MaskAsciiAsCodes(std::string& text) {
  std::string_view in = Terminated(text);
  std::string out;
  // One input byte yields at most two output bytes, so appending never has to reallocate.
  out.reserve(in.size() * 2);
  std::size_t i = 0;
  while (i < in.size()) {
    UC b0 = static_cast<UC>(in[i]);
    if (!IsTextLeadByte(b0)) {
      if (b0 >= 0x1B && b0 <= 0x7E) {
        out += static_cast<char>(b0 | 0x80);
        out += static_cast<char>(kMaskedClass - 0x60);
      }
      ++i;
      continue;
    }
    if (i + 1 >= in.size()) break;
    // A code already in the current form (a masked character of a partly
    // masked code text, or a text masked before) is kept as it is, so that
    // masking again never loses a character; ordinary characters go.
    char pair[2];
    // ConvertOldCode must be called first, since it fills pair in either case: with the converted
    // code, or with a copy that is kept when it is already in the current form.
    if (ConvertOldCode(pair, &in[i]) || IsControlCode(&in[i])) out.append(pair, 2);
    i += 2;
  }
  // The view `in` points into text, so text may be replaced only after the loop has finished.
  text = std::move(out);
  return static_cast<int>(text.size());
}

// Differs from MaskAsciiAsCodes in keeping two-byte units exactly as they are, with old-form codes
// left unconverted. Names inside the arguments survive, and ParseControlCode accepts them there.
int MaskCaretCodeText(std::string& text) {
  std::string_view in = Terminated(text);
  std::string out;
  out.reserve(in.size() * 2);
  for (std::size_t i = 0; i < in.size();) {
    const UC b0 = static_cast<UC>(in[i]);
    if (!IsTextLeadByte(b0)) {
      if (b0 >= 0x1B && b0 <= 0x7E) {
        out += static_cast<char>(b0 | 0x80);
        out += static_cast<char>(kMaskedClass - 0x60);
      }
      ++i;
      continue;
    }
    if (i + 1 >= in.size()) break;
    // A code in the current form, or an ordinary character of a name.
    out.append(&in[i], 2);
    i += 2;
  }
  text = std::move(out);
  return static_cast<int>(text.size());
}

// ---------------------------------------------------------------------------
// Parsing

int ParseControlCode(std::string_view at, int* length, int* subIndex) {
  // A zero byte stops every scan below by itself (it is neither a caret
  // character nor part of a code), so the text's end is looked for only
  // where a code runs to it.
  int dummyLength = 0;
  if (!length) length = &dummyLength;
  UC b0 = At(at, 0);
  std::size_t keyStart;  // position after the "^"
  int firstWidth;
  if (IsTextLeadByte(b0)) {
    UC b1 = At(at, 1);
    *length = 2;
    // Two-byte codes report their group number directly, while caret codes add kCaretCodeBase to
    // it; ParseControlCodeArgs tells them apart by that. An ordinary character still reports
    // length 2, so a caller can step over it.
    if (!IsControlCode(b0, b1)) return kCodeNone;
    UC cls = static_cast<UC>(b1 + 0x60);
    if (cls == kMaskedClass) {
      // A masked character other than '^' is a code without a group. Masking only sets the top
      // bit, so 0xDE & 0x7F gives '^'.
      if ((b0 & 0x7F) != '^') return kCodeNoGroup;
      keyStart = 2;
      firstWidth = 2;
    } else {
      int sub = 0;
      int g = CodeGroupOf(cls, b0, &sub);
      if (g != 0 && subIndex) *subIndex = sub;
      return g;
    }
  } else {
    *length = 1;
    if (b0 != '^') return kCodeNone;
    keyStart = 1;
    firstWidth = 1;
  }

  // The key: "^" and at most 9 further characters.
  char key[10];
  int keyLen = 0;
  key[keyLen++] = '^';
  for (std::size_t i = keyStart; keyLen < 10;) {
    CaretChar c = ReadCaretChar(at, i);
    if (c.width == 0) break;
    key[keyLen++] = static_cast<char>(c.ch);
    i += c.width;
  }
  *length = firstWidth;
  // On kCodeBad the length covers the caret alone, one byte plain or two masked, so a caller
  // resumes right after it instead of skipping the text that follows.
  if (keyLen == 1) return kCodeBad;

  const CodeGroup* group = nullptr;
  std::string_view prefix;
  for (const CodeGroup& g : CodeGroupTable) {
    for (std::size_t p = 0; p < g.prefixes.size(); ++p) {
      std::string_view pre = g.prefixes[p];
      if (pre.size() > static_cast<std::size_t>(keyLen)) continue;
      bool same = true;
      for (std::size_t k = 0; k < pre.size() && same; ++k) same = LowerAscii(key[k]) == LowerAscii(pre[k]);
      if (same) {
        group = &g;
        prefix = pre;
        // Adding the range count keeps these sub-indexes apart from those CodeGroupOf reports for
        // the same group.
        if (subIndex) *subIndex = static_cast<int>(g.ranges.size() + p);
        break;
      }
    }
    if (group) break;
  }
  if (!group) return kCodeBad;
  int result = kCaretCodeBase + group->Number();

  char second = prefix[1];
  // These codes have no closing mark and take everything up to the zero byte or the end of the
  // view.
  if (second == '@' && prefix.size() >= 3 &&
      (prefix[2] == '>' || prefix[2] == '<' || prefix[2] == '$' || prefix[2] == '%' || prefix[2] == 'Z')) {
    *length = static_cast<int>(Terminated(at).size());
    return result;
  }
  // Scan the extent character by character.
  std::size_t i = 0;
  int counted = 0;
  int previous = ' ';
  int depth = 0;
  // Codes starting "^^" or "^@" are two characters long, those starting "^$" run to the next "$^",
  // and the rest end at the parenthesis that closes their first one. "^*(1,2)" is 7 bytes long
  // plain and 14 when fully masked.
  const bool parenthesised = second != '^' && second != '@' && second != '$';
  for (;;) {
    CaretChar c = ReadCaretChar(at, i);
    if (c.width == 0 && parenthesised && depth > 0 && IsTextLeadByte(At(at, i)) && i + 1 < at.size() &&
        !IsControlCode(At(at, i), At(at, i + 1)) && At(at, i + 1) >= 0x40) {
      // An ordinary double-byte character inside the arguments: a name the
      // code carries (a linked file, a prompt, a picture path).
      c = {0x80, 2};
    }
    if (c.width == 0) {
      *length = firstWidth;
      return kCodeBad;
    }
    i += c.width;
    ++counted;
    bool done = false;
    if (second == '^' || second == '@') {
      done = counted == 2;
    } else if (second == '$') {
      done = c.ch == '^' && previous == '$' && counted > 2;
    } else if (c.ch == '(') {
      ++depth;
    } else if (c.ch == ')') {
      // Inner pairs are counted, so in "^*(a(b)c)" the depth goes 1, 2, 1, 0 and the last ")" ends
      // the code.
      done = --depth == 0;
    }
    previous = c.ch;
    if (done) break;
  }
  *length = static_cast<int>(i);
  return result;
}

int FindCodeCovering(std::string_view text, int offset, int* result) {
  text = Terminated(text);
  int dummy;
  if (!result) result = &dummy;
  *result = kCodeNone;
  // With an offset outside the text the offset itself comes back and *result is kCodeNone. An
  // offset equal to the size is still valid.
  if (offset < 0 || static_cast<std::size_t>(offset) > text.size()) return offset;
  std::size_t pos = 0;
  while (pos < text.size()) {
    int len = 0;
    int r = ParseControlCode(text.substr(pos), &len, nullptr);
    // The first unit that ends at or after the offset wins, so a position between two units
    // belongs to the earlier one. In "ab^^c", offset 2 gives 1 (the "b") and offset 3 gives 2 (the
    // "^^"). ParseControlCode reports a length of at least 1, so the loop advances.
    if (static_cast<int>(pos) + len >= offset) {
      *result = r;
      return static_cast<int>(pos);
    }
    pos += static_cast<std::size_t>(len);
  }
  return offset;
}

// values[0] receives the count and the numbers follow, so a span of n holds n - 1 of them:
// "^*(2,-3)" stores 2, 2, -3. The result is the group without kCaretCodeBase, 0 for a two-byte
// code with a group, or -1 when the arguments are not numeric or do not fit.
int ParseControlCodeArgs(std::string_view at, int* length, std::span<int> values) {
  at = Terminated(at);
  int dummy;
  if (!length) length = &dummy;
  if (!values.empty()) values[0] = 0;
  int r = ParseControlCode(at, length, nullptr);
  if (r <= 0) return r;
  if (r < kCaretCodeBase) return 0;
  int group = r - kCaretCodeBase;

  // The code as plain text.
  std::string plain;
  std::string_view code = at.substr(0, static_cast<std::size_t>(*length));
  for (std::size_t i = 0; i < code.size();) {
    UC b0 = static_cast<UC>(code[i]);
    if (!IsTextLeadByte(b0)) {
      plain += b0 == 0x7F ? ' ' : static_cast<char>(b0);
      ++i;
      continue;
    }
    if (i + 1 >= code.size()) break;
    UC b1 = static_cast<UC>(code[i + 1]);
    // Masked characters are unmasked, while other two-byte units are left out, so plain offsets do
    // not match offsets in the original text.
    if (IsControlCode(b0, b1) && b1 + 0x60 == kMaskedClass) plain += static_cast<char>(b0 - 0x80);
    i += 2;
  }
  std::size_t open = plain.find('(');
  // Codes without parentheses, such as "^^", succeed with a count of 0.
  if (open == std::string::npos) return group;

  const long capacity = static_cast<long>(values.size());
  int stored = 0;
  std::size_t i = open + 1;
  for (;;) {
    bool negative = false;
    if (i < plain.size() && (plain[i] == '+' || plain[i] == '-')) negative = plain[i++] == '-';
    bool digits = false;
    long long v = 0;
    while (i < plain.size() && plain[i] >= '0' && plain[i] <= '9') {
      digits = true;
      // Stops adding digits once v reaches 10^12, so a long digit string cannot overflow; the
      // clamp below then brings it into int range.
      if (v < 1000000000000LL) v = v * 10 + (plain[i] - '0');
      ++i;
    }
    // An empty argument stores nothing and leaves no gap: "^*(,3)" gives a count of 1 with 3 in
    // values[1].
    if (digits) {
      if (stored + 1 >= capacity) {
        // When space runs out, the numbers stored so far stay usable, whereas a bad character
        // resets the count to 0.
        if (!values.empty()) values[0] = stored;
        return -1;
      }
      if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
      values[static_cast<std::size_t>(++stored)] = static_cast<int>(negative ? -v : v);
      values[0] = stored;
    }
    char c = i < plain.size() ? plain[i] : '\0';
    if (c == ')') return group;
    if (c != ',') {
      if (!values.empty()) values[0] = 0;
      return -1;
    }
    ++i;
  }
}

// ---------------------------------------------------------------------------
// Names

int ControlCodeName(std::span<char> out, const char* code) {
  char buf[32];
  int n = NameOf(buf, static_cast<UC>(code[0]), static_cast<UC>(code[1]));
  if (!out.empty()) {
    // One byte is reserved for the zero. The return value is the full name length even if the copy
    // was cut, so a caller can detect truncation by comparing it with the span's size.
    std::size_t copy = std::min(out.size() - 1, static_cast<std::size_t>(n));
    std::memcpy(out.data(), buf, copy);
    out[copy] = '\0';
  }
  return n;
}

std::string ControlCodeName(const char* code) {
  char buf[32];
  int n = NameOf(buf, static_cast<UC>(code[0]), static_cast<UC>(code[1]));
  return std::string(buf, static_cast<std::size_t>(n));
}

int ControlCodeNameWidth(unsigned char b0, unsigned char b1) {
  // The cached width is used for current-form codes. Old-form codes and ordinary characters are
  // measured directly below.
  if (IsControlCode(b0, b1)) return NameWidths()[(b1 + 0x60 - 0x81) * 128 + (b0 - 0x80)];
  char buf[32];
  return NameOf(buf, b0, b1);
}

std::uint16_t ControlCodeFromName(std::string_view name) {
  // The first byte must be a lead byte, so names that begin with a digit or Latin letter are never
  // found here.
  if (name.size() < 2 || name.size() > 16 || !IsTextLeadByte(name[0])) return 0;
  char buf[32];
  for (int cls = 0x81; cls <= 0x9F; ++cls) {
    // If two codes share a name, the lowest class wins and, within it, the highest parameter.
    // NameOf runs for each candidate, up to 3968 times for an unknown name.
    for (int par = 0xFF; par >= 0x80; --par) {
      int n = NameOf(buf, static_cast<UC>(par), static_cast<UC>(cls - 0x60));
      if (n != static_cast<int>(name.size())) continue;
      bool same = true;
      for (int k = 0; k < n && same; ++k)
        same = LowerAscii(static_cast<UC>(buf[k])) == LowerAscii(static_cast<UC>(name[k]));
      if (same) return MakeControlCode(static_cast<UC>(cls), static_cast<UC>(par));
    }
  }
  return 0;
}

// Adds to counter the bytes consumed: 2 for a masked character, otherwise 1. Any other two-byte
// unit returns just its first byte, so a caller advancing by counter gets the second byte next.
// After a lead byte, at[1] must be readable.
unsigned char ReadUnmaskedChar(const char* at, int& counter) {
  UC b0 = static_cast<UC>(at[0]);
  if (IsTextLeadByte(b0)) {
    UC b1 = static_cast<UC>(at[1]);
    if (IsControlCode(b0, b1) && b1 + 0x60 == kMaskedClass) {
      counter += 2;
      return static_cast<UC>(b0 - 0x80);
    }
  }
  counter += 1;
  return b0;
}

}  // namespace textcore
