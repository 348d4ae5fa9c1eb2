/*
 * Holds the sorted table of RTF control words and looks a word up in it by bisection. Small
 * helpers build the rows at compile time and settle which kind of action a word has and whether
 * the number after it counts, so that a caller can dispatch on kind and index. Control symbols
 * such as the backslash and the braces stand in the same table as words of one byte. The search
 * relies on the byte order of the rows, so a new word has to go in at its sorted place.
 */
#include "document/import/rtf_keywords.h"

#include <array>

namespace document {

namespace {

using namespace rtf;
using K = RtfKeywordKind;

// The text of such a destination is dropped. The font, colour and style tables have destination
// kinds of their own and are written out as full rows below.
constexpr RtfKeyword D(std::string_view k) { return {k, 0, false, K::kDestination, kDestSkip}; }
// The default stands in when the word comes without a number: "b" alone gives 1, while "b0" gives
// 0.
constexpr RtfKeyword P(std::string_view k, int prop, int def = 0, bool fixed = false) {
  return {k, def, fixed, K::kProperty, prop};
}
// The number in the file is ignored, so "qc" yields 2 whatever digits follow it.
constexpr RtfKeyword F(std::string_view k, int prop, int value) { return {k, value, true, K::kProperty, prop}; }
constexpr RtfKeyword C(std::string_view k, int ch) { return {k, 0, false, K::kCharacter, ch}; }
constexpr RtfKeyword S(std::string_view k, int special) { return {k, 0, false, K::kSpecial, special}; }

// Byte order puts line ends and most symbols before the letters and the braces after them. The
// rows must number kRtfKeywordCount: a shorter list would leave rows with an empty word at the
// end, out of order.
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

}  // namespace

const RtfKeyword* RtfKeywordTableBegin() { return kKeywords.data(); }

const RtfKeyword* FindRtfKeyword(std::string_view keyword) {
  // The row sought, if there is one, lies in the half-open range from lo to hi; the range shrinks
  // on each pass, so the loop ends.
  std::size_t lo = 0, hi = kKeywords.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    // A word sorts before a longer one that begins with it, as "f" does before "fi".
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

}  // namespace document
