/*
 * Decides which laid-out pages share a sheet and which number each one prints. ArrangeSheets
 * empties the order and hands over to one arrangement, chosen from the fold state and the booklet
 * flag; it appends sheets through AddSheet, and the getters read them back. CEFADDoc fills the
 * input from its print options and passes itself as the order, after laying out its pages.
 * BeginOutput and EndOutput switch the global output target around a run of drawing.
 */
#include "document/print/sheet_order.h"

#include <algorithm>

#include "document/efad_doc.h"
#include "textcore/output_target.h"

namespace document {

namespace {

constexpr std::uint32_t kBooklet = 0x10000;
constexpr std::uint32_t kOddOnly = 0x20000;
constexpr std::uint32_t kEvenOnly = 0x40000;
constexpr std::uint16_t E = kEmptySheetSlot;

// Odd wins when both filters are set.
enum class Filter { kNone, kOdd, kEven };

Filter FilterOf(std::uint32_t flags) {
  if (flags & kOddOnly) return Filter::kOdd;
  if (flags & kEvenOnly) return Filter::kEven;
  return Filter::kNone;
}

// Zero counts as even, so a page whose negative number was raised to 0 passes the even filter.
bool Passes(Filter filter, int number) {
  switch (filter) {
    case Filter::kNone: return true;
    case Filter::kOdd: return (number & 1) != 0;
    case Filter::kEven: return (number & 1) == 0;
  }
  return true;
}

std::uint16_t Page(int k) { return static_cast<std::uint16_t>(k); }

// Pairs pages from both ends of each signature towards its middle. Eight pages in one signature
// give the index pairs 0 and 7, 1 and 6, 2 and 5, 3 and 4. Numbered from 1, the odd filter keeps
// 7,0 and 5,2 with the front page second, and the even filter keeps 1,6 and 3,4 with it first.
void ArrangeBooklet(const SheetOrderInput& in, Filter filter, SheetOrder& order) {
  const int n = in.pageCount;
  // Rounded up to whole folded sheets of four pages: 6 pages become 8, and the two extra places
  // stay empty.
  const int f = (n + 3) / 4 * 4;
  // Computed in 64 bits so that a huge sheet count cannot overflow before it is cut down to f.
  long long perSignature = 4LL * in.sheetsPerBooklet;
  if (perSignature <= 0 || perSignature > f) perSignature = f;
  const int L = static_cast<int>(perSignature);
  if (f == 0) return;
  const int signatures = (f + L - 1) / L;
  // A page at or past n does not exist: its slot stays empty, without a number.
  auto slot = [n](int k) { return k < n ? Page(k) : E; };
  auto number = [n, &in](int k) { return k < n ? PrintedPageNumber(k, in.firstPageNumber) : E; };
  for (int i = 0; i < signatures; ++i) {
    const int r = L * i;
    // The last signature may be shorter: 20 places in signatures of 8 give 8, 8 and 4.
    const int t = std::min(L, f - r);
    for (int j = 0; j < t / 2; ++j) {
      const int v = r + j;
      const int u = r + t - 1 - j;
      // The filter looks at the number the front page has or would have.
      if (!Passes(filter, PrintedPageNumber(v, in.firstPageNumber))) continue;
      if (filter == Filter::kOdd) order.AddSheet(slot(u), slot(v), number(u), number(v));
      else order.AddSheet(slot(v), slot(u), number(v), number(u));
    }
  }
}

// Five pages numbered from 1 give 0,1 as number 1, then 2,3 as number 2, then 4 alone as number 3.
// The second slot never gets a number, even when it holds a page.
void ArrangeFullWidth(const SheetOrderInput& in, Filter filter, SheetOrder& order) {
  const int n = in.pageCount;
  for (int i = 0; i < n; i += 2) {
    // One number per printed page: printed pages count sheets.
    const int x = std::max(0, i / 2 + in.firstPageNumber);
    if (!Passes(filter, x)) continue;
    order.AddSheet(Page(i), i + 1 < n ? Page(i + 1) : E, static_cast<std::uint16_t>(x), E);
  }
}

void ArrangeHalfPages(const SheetOrderInput& in, Filter filter, SheetOrder& order) {
  const int n = in.pageCount;
  const int F = in.firstPageNumber;
  int i = 0;
  while (i < n) {
    if (filter == Filter::kNone) {
      if (i + 1 < n) order.AddSheet(Page(i), Page(i + 1), PrintedPageNumber(i, F), PrintedPageNumber(i + 1, F));
      else order.AddSheet(Page(i), E, PrintedPageNumber(i, F), E);
      i += 2;
      continue;
    }
    // Two pages of the wanted parity share a sheet; a page of the other
    // parity steps to the next one.
    if (!Passes(filter, PrintedPageNumber(i, F))) {
      i += 1;
      if (i >= n) break;
    }
    if (i + 2 < n) order.AddSheet(Page(i), Page(i + 2), PrintedPageNumber(i, F), PrintedPageNumber(i + 2, F));
    else order.AddSheet(Page(i), E, PrintedPageNumber(i, F), E);
    // The sheet took pages i and i + 2, so the next page of the same parity is i + 4. Six pages
    // numbered from 1 give 0,2 and then 4 alone for odd, 1,3 and then 5 alone for even.
    i += 4;
  }
}

void ArrangeSingle(const SheetOrderInput& in, Filter filter, SheetOrder& order) {
  for (int i = 0; i < in.pageCount; ++i) {
    const std::uint16_t x = PrintedPageNumber(i, in.firstPageNumber);
    if (Passes(filter, x)) order.AddSheet(Page(i), E, x, E);
  }
}

}  // namespace

std::uint16_t PrintedPageNumber(int page, int firstPageNumber) {
  // The sum is taken in 64 bits, so it cannot overflow; the cast then keeps the low 16 bits, and
  // 65536 prints as 0.
  const long long x = static_cast<long long>(page) + firstPageNumber;
  return static_cast<std::uint16_t>(x < 0 ? 0 : x);
}

int SheetOrder::GetSheetPage(int sheet, int slot) const {
  if (sheet < 0 || sheet >= GetSheetCount()) return -1;
  const std::uint32_t w = m_sheetSlots[static_cast<std::size_t>(sheet)];
  const std::uint16_t half = slot == 0 ? SheetWordFirst(w) : SheetWordSecond(w);
  return half == kEmptySheetSlot ? -1 : half;
}

int SheetOrder::GetSheetNumber(int sheet, int slot) const {
  if (sheet < 0 || sheet >= GetSheetCount()) return -1;
  // A slot without a page has no number, whatever the numbers word holds.
  if (GetSheetPage(sheet, slot) < 0) return -1;
  const std::uint32_t w = m_sheetNumbers[static_cast<std::size_t>(sheet)];
  const std::uint16_t half = slot == 0 ? SheetWordFirst(w) : SheetWordSecond(w);
  return half == kEmptySheetSlot ? -1 : half;
}

void SheetOrder::AddSheet(std::uint16_t firstPage, std::uint16_t secondPage, std::uint16_t firstNumber,
                          std::uint16_t secondNumber) {
  // Both arrays grow together: the sheet count comes from the slots alone and also bounds the
  // index into the numbers.
  m_sheetSlots.push_back(PackSheetWord(firstPage, secondPage));
  m_sheetNumbers.push_back(PackSheetWord(firstNumber, secondNumber));
}

int ArrangeSheets(const SheetOrderInput& input, SheetOrder& order) {
  order.ClearSheets();
  // At the limit of 65535 pages the last index is 65534, still distinct from the empty mark.
  if (input.pageCount <= 0 || input.pageCount > kMaxSheetOrderPages) return 0;
  const Filter filter = FilterOf(input.printFlags);
  // The booklet is a half-page arrangement: with the full-width fold or
  // without folding its flag has no effect.
  if (input.foldedHalfPages && !input.foldedFullWidth && (input.printFlags & kBooklet))
    ArrangeBooklet(input, filter, order);
  else if (input.foldedFullWidth) ArrangeFullWidth(input, filter, order);
  else if (input.foldedHalfPages) ArrangeHalfPages(input, filter, order);
  else ArrangeSingle(input, filter, order);
  return order.GetSheetCount();
}

int CEFADDoc::BuildSheetOrder(int firstPageOnly) {
  if (firstPageOnly == 1) {
    // The thumbnail of a document just loaded: its first page as sheet 0.
    LayOutNextPage();
    // Fold, filter and booklet are ignored here. The order is not emptied in this branch, so the
    // page is sheet 0 only if the order is still empty.
    AddSheet(0, kEmptySheetSlot, PrintedPageNumber(0, m_printInfo.m_firstPageNumber), kEmptySheetSlot);
    return 1;
  }
  LayOutAll();
  return BuildSheetOrderOfPages(GetPageCount());
}

// Returns whether there is something to print, not the sheet count: a single page numbered 1 under
// the even filter gives 0.
int CEFADDoc::BuildSheetOrderOfPages(int pageCount) {
  SheetOrderInput input;
  input.pageCount = pageCount;
  input.firstPageNumber = m_printInfo.m_firstPageNumber;
  input.printFlags = m_printInfo.m_flags;
  input.sheetsPerBooklet = m_printInfo.m_sheetsPerBooklet;
  input.foldedFullWidth = IsFoldedFullWidth();
  input.foldedHalfPages = IsFoldedHalfPages();
  return ArrangeSheets(input, *this) > 0 ? 1 : 0;
}

void CEFADDoc::BeginOutput(int target) {
  m_zoomX = 1000;
  m_zoomY = 1000;
  textcore::OutputTarget = target;
}

void CEFADDoc::EndOutput() {
  // The target is remembered before the reset because only a printer run repaints the view. The
  // zoom set by BeginOutput is left as it is.
  const int was = textcore::OutputTarget;
  textcore::OutputTarget = textcore::kOutputScreen;
  if (was == textcore::kOutputPrinter) {
    if (PageViewLink* view = GetPageView(0)) view->InvalidateAll();
  }
}

}  // namespace document
