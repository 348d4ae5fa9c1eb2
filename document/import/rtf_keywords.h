// The keyword table of the RTF reader: every control word the reader knows,
// with its default value and what it does, sorted by byte value so that a
// keyword is found by bisection.
#pragma once

#include <cstdint>
#include <string_view>

namespace document {

// One row of the keyword table.
enum class RtfKeywordKind : std::uint8_t { kCharacter, kDestination, kProperty, kSpecial };
struct RtfKeyword {
  std::string_view keyword;
  int defaultValue;
  bool useDefault;  // the default is used whatever the parameter
  RtfKeywordKind kind;
  int index;  // character, destination kind, property or special action
};
inline constexpr int kRtfKeywordCount = 132;
const RtfKeyword* RtfKeywordTableBegin();
// The row of the keyword by bisection, or nullptr.
const RtfKeyword* FindRtfKeyword(std::string_view keyword);

namespace rtf {

// Property actions of the keyword table.
enum Prop : int {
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
constexpr int kDestFontTable = 3;
constexpr int kDestColourTable = 4;
constexpr int kDestStyleSheet = 5;
// Specials.
constexpr int kSpecBin = 0;
constexpr int kSpecHex = 1;
constexpr int kSpecSkipDest = 2;

}  // namespace rtf

}  // namespace document
