// The sheet order: which laid-out pages go together on one side of the
// logical paper, in which order the sides are printed, and which page number
// each page carries. Printing, the print preview, the sheet renderer and the
// document drawn as an embedded object all address a sheet by its index in
// this order.
//
// Entry s of the two arrays describes sheet s: the low half of a slots word is
// the layout page of the first slot, the high half that of the second; the
// numbers word holds the printed page numbers the same way. 0xFFFF in a half
// is an empty slot: no page there, the place is left blank. In the half-page
// and booklet arrangements the first slot is the left half of the sheet and
// the second the right half; with the full-width fold the two slots are the
// left and right text columns of one printed page.
#pragma once

#include <cstdint>
#include <vector>

namespace document {

inline constexpr std::uint16_t kEmptySheetSlot = 0xFFFF;
// Page indexes are kept in 16 bits and 0xFFFF marks an empty slot: a
// document of more laid-out pages than this is not arranged for printing.
inline constexpr int kMaxSheetOrderPages = 0xFFFF;

inline constexpr std::uint32_t PackSheetWord(std::uint16_t first, std::uint16_t second) {
  return static_cast<std::uint32_t>(first) | (static_cast<std::uint32_t>(second) << 16);
}
inline constexpr std::uint16_t SheetWordFirst(std::uint32_t word) { return static_cast<std::uint16_t>(word & 0xFFFF); }
inline constexpr std::uint16_t SheetWordSecond(std::uint32_t word) { return static_cast<std::uint16_t>(word >> 16); }

// The document's sheet order (the members keep their names in the document).
struct SheetOrder {
  std::vector<std::uint32_t> m_sheetSlots;
  std::vector<std::uint32_t> m_sheetNumbers;

  int GetSheetCount() const { return static_cast<int>(m_sheetSlots.size()); }
  // The layout page in slot 0 (first) or 1 (second) of the sheet; -1 for an
  // empty slot or a sheet that does not exist.
  int GetSheetPage(int sheet, int slot) const;
  // The printed page number of that slot; -1 for an empty slot or a sheet
  // that does not exist.
  int GetSheetNumber(int sheet, int slot) const;
  void AddSheet(std::uint16_t firstPage, std::uint16_t secondPage, std::uint16_t firstNumber,
                std::uint16_t secondNumber);
  void ClearSheets() {
    m_sheetSlots.clear();
    m_sheetNumbers.clear();
  }
};

// What the arrangement is built from.
struct SheetOrderInput {
  int pageCount = 0;             // laid-out pages (the caller may have lowered it)
  int firstPageNumber = 1;       // print options
  std::uint32_t printFlags = 0;  // 0x10000 booklet, 0x20000 odd only, 0x40000 even only
  int sheetsPerBooklet = 10;     // print options; below 1 the whole document
  bool foldedFullWidth = false;  // two laid-out pages are the columns of one printed page
  bool foldedHalfPages = false;  // two laid-out pages side by side, each with its number
};

// Fills the order (emptied first) by the rules of the four arrangements and
// the odd/even filter. Returns the number of sheets; 0 also when the page
// count exceeds kMaxSheetOrderPages (nothing is arranged then).
int ArrangeSheets(const SheetOrderInput& input, SheetOrder& order);

// The printed number of layout page k: k + first page number, 0 when that is
// negative, kept in 16 bits.
std::uint16_t PrintedPageNumber(int page, int firstPageNumber);

}  // namespace document
