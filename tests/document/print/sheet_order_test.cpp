// The sheet order: the arrangements of single pages, the full-width fold,
// half pages and booklets with the odd/even filters, written as the slot and
// number pairs the printing side reads, and the document's build over its
// own laid-out pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/doc_test_support.h"
#include "document/efad_doc.h"
#include "document/print/sheet_order.h"
#include "tests/support/qt_app.h"
#include "textcore/output_target.h"

namespace {

using document::ArrangeSheets;
using document::SheetOrder;
using document::SheetOrderInput;

// "(a,b) (c,d)" with E for an empty half.
std::string Pairs(const std::vector<std::uint32_t>& words) {
  // An empty list gives an empty string, which is what the table rows without sheets compare
  // against.
  std::string out;
  for (std::uint32_t w : words) {
    // The empty mark is tested on the raw 16-bit half before it is turned into text, so a blank
    // half shows as E and not as a large number.
    auto half = [](std::uint16_t v) { return v == document::kEmptySheetSlot ? std::string("E") : std::to_string(v); };
    if (!out.empty()) out += ' ';
    out += "(" + half(document::SheetWordFirst(w)) + "," + half(document::SheetWordSecond(w)) + ")";
  }
  return out;
}

// kHalf and kBooklet both fold into half pages; only the booklet flag set in InputOf tells them
// apart.
enum Arrangement { kSingle, kFullWidth, kHalf, kBooklet };
// Bits of the print flags, so a row can set both. The "odd wins" row fixes the result: with both
// set, pages 1, 3 and 5 come out, as with kOdd alone.
enum : std::uint32_t { kNone = 0, kOdd = 0x20000, kEven = 0x40000 };

// One row of the table: the settings going in and the two texts Pairs must give. The pairs are
// listed in sheet order, so a right set of sheets in the wrong order fails too.
struct Case {
  const char* name;
  Arrangement arrangement;
  int pages;
  std::uint32_t filter;
  // In the single and half-page rows the filter goes by the printed number, not the page index.
  // Seven pages from 2 are numbered 2 to 8, so kOdd picks 3, 5 and 7, which are indexes 1, 3 and
  // 5.
  int firstNumber;
  // A sheet of a booklet holds four pages. With 1, ten pages split into 0-3, 4-7 and 8-11, the
  // last with two blanks. Zero or a negative count makes one booklet of the whole document: ten
  // pages are filled up to twelve, index i is paired with 11 - i, and so 0 and 1 face blanks while
  // 2 faces 9.
  int sheetsPerBooklet;
  // Page indexes counted from 0, left half first.
  const char* slotPairs;
  // Printed numbers for the same halves. A full-width fold has one number for both halves, so
  // slots (2,3) go with (2,E). Numbers below zero print as 0: four pages from -2 give 0, 0, 0, 1.
  const char* numberPairs;
};

SheetOrderInput InputOf(const Case& c) {
  SheetOrderInput in;
  in.pageCount = c.pages;
  in.firstPageNumber = c.firstNumber;
  // The booklet flag shares one word with the odd and even bits, so it is joined to the filter
  // rather than assigned over it.
  in.printFlags = c.filter | (c.arrangement == kBooklet ? 0x10000u : 0u);
  in.sheetsPerBooklet = c.sheetsPerBooklet;
  // At most one of the two fold switches is set; kSingle leaves both off.
  in.foldedFullWidth = c.arrangement == kFullWidth;
  in.foldedHalfPages = c.arrangement == kHalf || c.arrangement == kBooklet;
  return in;
}

// In the booklet rows the filter picks sides of the paper: kOdd takes the first, third and further
// entries of the unfiltered order and swaps their halves, kEven takes the others as they are. Six
// pages give (0,E) (1,E) (2,5) (3,4), so odd gives (E,0) (5,2) and even (1,E) (3,4). A side with
// no page on it stays as (E,E), which keeps fronts and backs equal in number.
TEST(SheetOrderTest, ArrangementsAndFilters) {
  // clang-format off
  const Case cases[] = {
      {"single",                  kSingle,    5, kNone, 1, 10, "(0,E) (1,E) (2,E) (3,E) (4,E)", "(1,E) (2,E) (3,E) (4,E) (5,E)"},
      {"single odd",              kSingle,    5, kOdd,  1, 10, "(0,E) (2,E) (4,E)",             "(1,E) (3,E) (5,E)"},
      {"single even",             kSingle,    5, kEven, 1, 10, "(1,E) (3,E)",                   "(2,E) (4,E)"},
      {"single, odd wins",        kSingle,    5, kOdd | kEven, 1, 10, "(0,E) (2,E) (4,E)",      "(1,E) (3,E) (5,E)"},
      {"single from 0, odd",      kSingle,    4, kOdd,  0, 10, "(1,E) (3,E)",                   "(1,E) (3,E)"},
      {"full-width",              kFullWidth, 5, kNone, 1, 10, "(0,1) (2,3) (4,E)",             "(1,E) (2,E) (3,E)"},
      {"full-width even",         kFullWidth, 5, kEven, 1, 10, "(2,3)",                         "(2,E)"},
      {"full-width odd",          kFullWidth, 6, kOdd,  1, 10, "(0,1) (4,5)",                   "(1,E) (3,E)"},
      {"half",                    kHalf,      5, kNone, 1, 10, "(0,1) (2,3) (4,E)",             "(1,2) (3,4) (5,E)"},
      {"half odd",                kHalf,      8, kOdd,  1, 10, "(0,2) (4,6)",                   "(1,3) (5,7)"},
      {"half even",               kHalf,      8, kEven, 1, 10, "(1,3) (5,7)",                   "(2,4) (6,8)"},
      {"half odd from 2",         kHalf,      7, kOdd,  2, 10, "(1,3) (5,E)",                   "(3,5) (7,E)"},
      {"half even, one page",     kHalf,      1, kEven, 1, 10, "",                              ""},
      {"half odd, one page",      kHalf,      1, kOdd,  1, 10, "(0,E)",                         "(1,E)"},
      {"booklet of 6",            kBooklet,   6, kNone, 1, 10, "(0,E) (1,E) (2,5) (3,4)",       "(1,E) (2,E) (3,6) (4,5)"},
      {"booklet of 6 odd",        kBooklet,   6, kOdd,  1, 10, "(E,0) (5,2)",                   "(E,1) (6,3)"},
      {"booklet of 6 even",       kBooklet,   6, kEven, 1, 10, "(1,E) (3,4)",                   "(2,E) (4,5)"},
      {"booklet, 1 sheet each",   kBooklet,  10, kNone, 1, 1,  "(0,3) (1,2) (4,7) (5,6) (8,E) (9,E)",
                                                              "(1,4) (2,3) (5,8) (6,7) (9,E) (10,E)"},
      {"booklet, 2 sheets each",  kBooklet,  10, kNone, 1, 2,  "(0,7) (1,6) (2,5) (3,4) (8,E) (9,E)",
                                                              "(1,8) (2,7) (3,6) (4,5) (9,E) (10,E)"},
      {"booklet, whole document", kBooklet,  10, kNone, 1, 0,  "(0,E) (1,E) (2,9) (3,8) (4,7) (5,6)",
                                                              "(1,E) (2,E) (3,10) (4,9) (5,8) (6,7)"},
      {"booklet, negative count", kBooklet,  10, kNone, 1, -3, "(0,E) (1,E) (2,9) (3,8) (4,7) (5,6)",
                                                              "(1,E) (2,E) (3,10) (4,9) (5,8) (6,7)"},
      {"booklet of 1 page",       kBooklet,   1, kNone, 1, 10, "(0,E) (E,E)",                   "(1,E) (E,E)"},
      {"booklet of 9, 1 sheet",   kBooklet,   9, kNone, 1, 1,  "(0,3) (1,2) (4,7) (5,6) (8,E) (E,E)",
                                                              "(1,4) (2,3) (5,8) (6,7) (9,E) (E,E)"},
      {"booklet of 9 odd",        kBooklet,   9, kOdd,  1, 1,  "(3,0) (7,4) (E,8)",             "(4,1) (8,5) (E,9)"},
      {"booklet of 9 even",       kBooklet,   9, kEven, 1, 1,  "(1,2) (5,6) (E,E)",             "(2,3) (6,7) (E,E)"},
      {"empty document",          kSingle,    0, kNone, 1, 10, "",                              ""},
      {"empty booklet",           kBooklet,   0, kNone, 1, 10, "",                              ""},
      {"even, one page",          kSingle,    1, kEven, 1, 10, "",                              ""},
      {"negative first number",   kSingle,    4, kNone, -2, 10, "(0,E) (1,E) (2,E) (3,E)",      "(0,E) (0,E) (0,E) (1,E)"},
      {"negative, half pages",    kHalf,      4, kNone, -2, 10, "(0,1) (2,3)",                  "(0,0) (0,1)"},
      {"negative, full-width",    kFullWidth, 6, kNone, -2, 10, "(0,1) (2,3) (4,5)",            "(0,E) (0,E) (0,E)"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SheetOrder order;
    const int sheets = ArrangeSheets(InputOf(c), order);
    EXPECT_EQ(Pairs(order.m_sheetSlots), c.slotPairs);
    EXPECT_EQ(Pairs(order.m_sheetNumbers), c.numberPairs);
    EXPECT_EQ(sheets, order.GetSheetCount());
    // Slots and numbers are parallel lists read with the same sheet index, so they must have the
    // same length.
    EXPECT_EQ(order.m_sheetSlots.size(), order.m_sheetNumbers.size());
  }
}

TEST(SheetOrderTest, BookletFlagNeedsHalfPages) {
  // With the full-width fold or without folding the booklet flag does nothing.
  for (Arrangement a : {kSingle, kFullWidth}) {
    // One sheet per booklet makes a wrongly honoured flag visible: six pages would start with
    // (0,3) (1,2), unlike either arrangement tried here.
    Case plain{"", a, 6, kNone, 1, 1, "", ""};
    SheetOrderInput in = InputOf(plain);
    SheetOrder without;
    ArrangeSheets(in, without);
    in.printFlags |= 0x10000;
    SheetOrder with;
    ArrangeSheets(in, with);
    EXPECT_EQ(Pairs(with.m_sheetSlots), Pairs(without.m_sheetSlots));
    EXPECT_EQ(Pairs(with.m_sheetNumbers), Pairs(without.m_sheetNumbers));
  }
}

// Six pages fill two sheets of four with two places left over. The outer sheet has blank and 1 on
// its front, 2 and blank on its back; the inner one has 6 and 3, then 4 and 5. Page 2 thus lies
// behind page 1, because the right half of a front backs onto the left half of its back.
TEST(SheetOrderTest, BookletFrontsAndBacksImpose) {
  // Odd-filtered sheets on the fronts, even-filtered on the backs: the
  // usual imposition, every page exactly once, blanks only at the end.
  Case c{"", kBooklet, 6, kOdd, 1, 10, "", ""};
  SheetOrder fronts, backs;
  ArrangeSheets(InputOf(c), fronts);
  c.filter = kEven;
  ArrangeSheets(InputOf(c), backs);
  ASSERT_EQ(fronts.GetSheetCount(), 2);
  ASSERT_EQ(backs.GetSheetCount(), 2);
  EXPECT_EQ(fronts.GetSheetNumber(0, 0), -1);
  EXPECT_EQ(fronts.GetSheetNumber(0, 1), 1);
  EXPECT_EQ(backs.GetSheetNumber(0, 0), 2);
  EXPECT_EQ(backs.GetSheetNumber(0, 1), -1);
  EXPECT_EQ(fronts.GetSheetNumber(1, 0), 6);
  EXPECT_EQ(fronts.GetSheetNumber(1, 1), 3);
  EXPECT_EQ(backs.GetSheetNumber(1, 0), 4);
  EXPECT_EQ(backs.GetSheetNumber(1, 1), 5);
  // Counts how often each page index turns up on either side. Blank halves return -1 and are
  // skipped, as they must not be used as an index.
  std::vector<int> seen(6, 0);
  for (const SheetOrder* o : {&fronts, &backs})
    for (int s = 0; s < o->GetSheetCount(); ++s)
      for (int slot = 0; slot < 2; ++slot)
        if (int p = o->GetSheetPage(s, slot); p >= 0) ++seen[static_cast<std::size_t>(p)];
  EXPECT_EQ(seen, std::vector<int>(6, 1));
}

TEST(SheetOrderTest, AccessorsAndLimits) {
  SheetOrder order;
  // The arguments are the two page slots first, then the two printed numbers.
  order.AddSheet(3, document::kEmptySheetSlot, 4, document::kEmptySheetSlot);
  EXPECT_EQ(order.GetSheetPage(0, 0), 3);
  EXPECT_EQ(order.GetSheetPage(0, 1), -1);
  EXPECT_EQ(order.GetSheetNumber(0, 0), 4);
  EXPECT_EQ(order.GetSheetNumber(0, 1), -1);
  // A sheet index out of range gives the same -1 as a blank half, so callers can't tell the two
  // apart by the result.
  EXPECT_EQ(order.GetSheetPage(1, 0), -1);
  EXPECT_EQ(order.GetSheetPage(-1, 0), -1);
  // Page indexes live in 16 bits beside the empty mark: more pages than
  // that are refused rather than wrapped onto other pages.
  SheetOrderInput big;
  big.pageCount = document::kMaxSheetOrderPages;
  // The sheet added above is gone afterwards: arranging replaces the contents and does not append.
  EXPECT_EQ(ArrangeSheets(big, order), document::kMaxSheetOrderPages);
  EXPECT_EQ(order.GetSheetPage(document::kMaxSheetOrderPages - 1, 0), document::kMaxSheetOrderPages - 1);
  big.pageCount = document::kMaxSheetOrderPages + 1;
  // A refusal also empties the order, so the sheets of the previous call can't be printed by
  // mistake.
  EXPECT_EQ(ArrangeSheets(big, order), 0);
  EXPECT_EQ(order.GetSheetCount(), 0);
  // The number is index plus first number: 5 - 10 is below zero and becomes 0, while 70000 keeps
  // its low 16 bits and becomes 4464.
  EXPECT_EQ(document::PrintedPageNumber(5, -10), 0);
  EXPECT_EQ(document::PrintedPageNumber(0, 70000), 70000 & 0xFFFF);
}

class SheetOrderDocTest : public doctest::DocFixture {
 protected:
  SheetOrderDocTest() { efadtest::EnsureQtApp(); }
  // Pages of one line each, closed by page breaks.
  static void OpenPages(document::CEFADDoc& doc, int pages) {
    std::vector<std::string> lines;
    // The break is left off the last line, so the number of breaks is one less than the number of
    // pages asked for.
    for (int i = 0; i < pages; ++i) lines.push_back("\x0A" + std::string("page") + (i + 1 < pages ? "^^" : ""));
    SetLines(doc, lines);
    doc.m_busy = 0;
  }
};

TEST_F(SheetOrderDocTest, BuildsFromTheDocumentsPages) {
  document::CEFADDoc doc;
  OpenPages(doc, 5);
  doc.m_printInfo.m_firstPageNumber = 3;
  doc.m_printInfo.m_flags |= 0x20000;  // odd only
  // Stale sheets go.
  doc.AddSheet(7, 7, 7, 7);
  // The result says that there is something to print, not how much: it is 1 here for three sheets.
  EXPECT_EQ(doc.BuildSheetOrder(0), 1);
  EXPECT_EQ(doc.GetPageCount(), 5);
  EXPECT_EQ(Pairs(doc.m_sheetSlots), "(0,E) (2,E) (4,E)");
  // Five pages from 3 are numbered 3 to 7, and the odd ones are indexes 0, 2 and 4.
  EXPECT_EQ(Pairs(doc.m_sheetNumbers), "(3,E) (5,E) (7,E)");

  // Half pages from the page format.
  doc.m_printInfo.m_flags &= ~0x20000u;
  doc.m_pageFormat.m_folding = 1;
  doc.m_pageFormat.m_foldMode = document::PageFormat::kFoldSeparate;
  // The first build has already laid the pages out unfolded, so that layout is dropped before
  // building with the new fold.
  doc.ResetLayout();
  EXPECT_EQ(doc.BuildSheetOrder(0), 1);
  EXPECT_EQ(Pairs(doc.m_sheetSlots), "(0,1) (2,3) (4,E)");

  // Fewer pages than laid out: trailing pages left out.
  EXPECT_EQ(doc.BuildSheetOrderOfPages(2), 1);
  EXPECT_EQ(Pairs(doc.m_sheetSlots), "(0,1)");
  // No pages gives 0 and also clears the sheet left by the call before.
  EXPECT_EQ(doc.BuildSheetOrderOfPages(0), 0);
  EXPECT_EQ(doc.GetSheetCount(), 0);
}

TEST_F(SheetOrderDocTest, FirstPageOnlyAppendsTheFirstSheet) {
  document::CEFADDoc doc;
  OpenPages(doc, 3);
  doc.m_printInfo.m_firstPageNumber = 9;
  // The argument 1 asks for the first sheet only; three pages would otherwise give three.
  EXPECT_EQ(doc.BuildSheetOrder(1), 1);
  EXPECT_EQ(Pairs(doc.m_sheetSlots), "(0,E)");
  EXPECT_EQ(Pairs(doc.m_sheetNumbers), "(9,E)");
  // Only a lower bound, since this mode need not lay out the whole document.
  EXPECT_GE(doc.GetPageCount(), 1);
}

TEST_F(SheetOrderDocTest, EvenOnlyOnOnePageGivesNothing) {
  document::CEFADDoc doc;
  OpenPages(doc, 1);
  doc.m_printInfo.m_flags |= 0x40000;
  // The single page is number 1, so the even filter leaves nothing and the build reports 0.
  EXPECT_EQ(doc.BuildSheetOrder(0), 0);
  EXPECT_EQ(doc.GetSheetCount(), 0);
}

// The output target is a global, so each round must end with it back on the screen. While output
// runs, the zoom getters give 1000 whatever the document's own zoom is, here 400 by 250.
TEST(OutputTargetTest, BeginAndEndOutput) {
  document::CEFADDoc doc;
  doc.m_zoomX = 400;
  doc.m_zoomY = 250;
  for (int target : {1, 2, 3}) {
    SCOPED_TRACE(target);
    doc.BeginOutput(target);
    EXPECT_EQ(textcore::OutputTarget, target);
    EXPECT_EQ(doc.GetZoomX(), 1000);
    EXPECT_EQ(doc.GetZoomY(), 1000);
    doc.EndOutput();  // no page window: nothing to repaint
    EXPECT_EQ(textcore::OutputTarget, textcore::kOutputScreen);
  }
}

}  // namespace
