// The placement arithmetic of printing (see main_view_print.h).
#include <algorithm>
#include <array>
#include <cstdlib>

#include "document/print/print_info.h"
#include "document/print/sheet_order.h"
#include "pageview/main_view_print.h"
#include "textcore/units.h"

namespace pageview {

namespace {

// The printer's paper is measured with the inch's exact 254 tenths of a
// millimetre: the program's usual unit factor (0.0394 inches a millimetre)
// would make A4 2099 tenths wide and 2968 high, and a logical paper of half
// of it would no longer tile twice across.
constexpr double kTenthsPerInch = 254.0;

// Turns printer measures and print options into sheet placements, keeping job state in the
// geometry and options passed in. The data dictates an order: MeasurePrinterPage fills the
// geometry, SetJoinMargins derives the join margins from it, and ChoosePrintLayout reads both to
// fix the grid. ChooseLayoutPages and ChoosePrinterPages then narrow the page choice to a printer
// page range, PlanPrinterPage places the sheets of one printer page, and NextCopy tells whether
// the range runs again. SheetToPrinterPages and PlanPrinterPage are two directions of one mapping,
// so a change to either needs the same change in the other.
int InchesToTenthsHalfUp(double inches) { return textcore::RoundHalfUp(inches * kTenthsPerInch); }
int InchesToTenthsUp(double inches) { return textcore::RoundUpFromTenth(inches * kTenthsPerInch); }

}  // namespace

// Pixels are divided by the resolution to get inches and then scaled to tenths of a millimetre:
// 4960 pixels at 600 dpi are 8.267 inches, which gives a paper width of 2100.
void MeasurePrinterPage(const PrinterDeviceMeasures& d, bool rotate, PrinterPageGeometry& g) {
  // A device that reports no resolution counts as 1 dpi, which keeps the divisions below defined.
  const double dpiX = d.logPixelsX > 0 ? d.logPixelsX : 1;
  const double dpiY = d.logPixelsY > 0 ? d.logPixelsY : 1;
  g.paperWidth = InchesToTenthsHalfUp(d.physicalWidth / dpiX);
  g.paperHeight = InchesToTenthsHalfUp(d.physicalHeight / dpiY);
  g.hardLeft = InchesToTenthsUp(d.physicalOffsetX / dpiX);
  g.hardTop = InchesToTenthsUp(d.physicalOffsetY / dpiY);
  g.hardRight = InchesToTenthsUp(d.physicalWidth / dpiX - d.horzRes / dpiX - d.physicalOffsetX / dpiX);
  g.hardBottom = InchesToTenthsUp(d.physicalHeight / dpiY - d.vertRes / dpiY - d.physicalOffsetY / dpiY);
  // Taken from the rounded paper and margins rather than from horzRes, so that margins and
  // printable part add up to the paper exactly.
  g.printableWidth = g.paperWidth - g.hardLeft - g.hardRight;
  g.printableHeight = g.paperHeight - g.hardTop - g.hardBottom;
  g.deviceWidth = d.physicalWidth;
  g.deviceHeight = d.physicalHeight;
  g.deviceOffsetX = d.physicalOffsetX;
  g.deviceOffsetY = d.physicalOffsetY;
  // The device offsets are deliberately not swapped with the rest: TurnedPageTransform subtracts
  // them after the turn, in the printer's own unturned pixels.
  if (rotate) {
    std::swap(g.paperWidth, g.paperHeight);
    std::swap(g.printableWidth, g.printableHeight);
    std::swap(g.deviceWidth, g.deviceHeight);
    // The four margins are copied first because every assignment below overwrites a value that
    // another one still needs.
    const int left = g.hardLeft, top = g.hardTop, right = g.hardRight, bottom = g.hardBottom;
    g.hardLeft = top;
    g.hardTop = right;
    g.hardRight = bottom;
    g.hardBottom = left;
  }
}

// The extra margin counts on both sides, so half of what is lacking comes off it. With paper 1000
// wide, hard margins of 50 and e = 420, 60 remain printable; e drops by 20 to 400 and leaves 100.
int FitJoinMargin(const PrinterPageGeometry& g, int e) {
  const int m =
      std::min(g.paperWidth - g.hardLeft - g.hardRight - 2 * e, g.paperHeight - g.hardTop - g.hardBottom - 2 * e);
  if (m < 100) e = std::max(0, e - (100 - m) / 2);
  return e;
}

// Starts from the hard margins each time, so a second call replaces the extra margin instead of
// adding to it. It must run again after MeasurePrinterPage and before a joined layout is chosen or
// planned.
void SetJoinMargins(PrinterPageGeometry& g, int e) {
  g.joinLeft = g.hardLeft + e;
  g.joinTop = g.hardTop + e;
  g.joinRight = g.hardRight + e;
  g.joinBottom = g.hardBottom + e;
}

void ChoosePrintLayout(PrinterPageGeometry& g, int W, int H, const document::CDocPrintInfo& info) {
  const int P = g.paperWidth;
  const int Q = g.paperHeight;
  const std::uint32_t flags = info.m_flags;
  g.layoutMode = kLayoutNormal;
  g.columns = g.rows = 1;
  // Differences up to 10 (1 mm) count as equal paper. Both sides of the printer paper must be
  // larger to tile or centre, whereas one side too small is enough to join; what fits neither test
  // stays normal.
  if (P - W > 10 && Q - H > 10) {
    if (flags & document::kPrintTile) {
      const int gapX = info.m_horizontalSpacing;
      const int gapY = info.m_verticalSpacing;
      // A count given in the options wins; otherwise as many tiles as fit, each taken with its
      // gap: P = 2100, W = 1000 and gapX = 50 give 2100 / 1050 = 2 columns. A sum of zero or less
      // yields 0 and so no tiling.
      int columns = info.m_valueA >= 1 ? info.m_valueA : (W + gapX > 0 ? P / (W + gapX) : 0);
      int rows = info.m_valueB >= 1 ? info.m_valueB : (H + gapY > 0 ? Q / (H + gapY) : 0);
      // A grid of one tile is not tiling: the mode then stays normal, not centred.
      if (columns > 0 && rows > 0 && (columns > 1 || rows > 1)) {
        g.layoutMode = kLayoutTiled;
        g.columns = columns;
        g.rows = rows;
      }
    } else {
      g.layoutMode = (flags & document::kPrintTopLeft) ? kLayoutTopLeft : kLayoutCentred;
    }
  } else if ((W - P > 10 || H - Q > 10) && (flags & document::kPrintJoinPages)) {
    g.layoutMode = kLayoutJoined;
    // A printer paper with no printable piece left joins nothing: one page
    // a sheet, cut at the paper's edge.
    const int pieceWidth = P - g.joinLeft - g.joinRight;
    const int pieceHeight = Q - g.joinTop - g.joinBottom;
    // What remains right of the first piece, which shows the sheet up to P - joinRight. With P =
    // 2100, join margins of 100 and W = 4200, x is 2200 and a further piece is 1900 wide, so two
    // more are needed and columns becomes 3. A remainder below 11 gets no page of its own.
    const int x = W + g.joinRight - P;
    g.columns = x < 11 || pieceWidth <= 0 ? 1 : (x + pieceWidth - 1) / pieceWidth + 1;
    const int y = H + g.joinBottom - Q;
    g.rows = y < 11 || pieceHeight <= 0 ? 1 : (y + pieceHeight - 1) / pieceHeight + 1;
  }
  g.cellsPerSheet = g.columns * g.rows;
}

// With four tiles a page, sheet 5 is on page 5 / 4 + 1 = 2; with six pieces a sheet, sheet 1 fills
// pages 7 to 12.
void SheetToPrinterPages(const PrinterPageGeometry& g, int sheet, int& first, int& last) {
  const int cells = std::max(1, g.cellsPerSheet);
  if (g.layoutMode == kLayoutTiled) {
    first = last = sheet / cells + 1;
  } else if (g.layoutMode == kLayoutJoined) {
    first = sheet * cells + 1;
    last = sheet * cells + cells;
  } else {
    first = last = sheet + 1;
  }
}

// When several flags are set, the first match in this order decides: current page, all pages,
// block, page range. With none of them the result keeps its -1 and is invalid.
LayoutPageRange ChooseLayoutPages(const PrintRangeInput& in) {
  LayoutPageRange r;
  const std::uint32_t f = in.flags;
  // A range given in printer page numbers cannot be turned into layout pages here, so the whole
  // document is chosen and ChoosePrinterPages cuts the range out later.
  const bool printerNumbers = (f & document::kPrintPageRange) && (f & document::kPrintRangeInPageNumbers);
  if (f & document::kPrintFromCurrentPage) {
    r.first = r.current = in.printLinePage;
  } else if ((f & document::kPrintAllPages) || printerNumbers) {
    r.first = 0;
    // Without a print line the current page falls back to the last page with text.
    r.current = in.printLinePage >= 0 ? in.printLinePage : in.pageCount - 1;
  } else if (f & document::kPrintBlockPages) {
    if (in.hasBlock) {
      r.first = r.current = in.blockFirstPage;
      r.last = in.blockLastPage;
    }
  } else if (f & document::kPrintPageRange) {
    // With pairs counted, page number 3 of a document numbered from 1 is layout page (3 - 1) * 2 =
    // 4, the first page of the third pair.
    const int factor = in.fullWidthFold ? 2 : 1;
    int first = (in.rangeFirst - in.firstPageNumber) * factor;
    // A start beyond the text makes the choice invalid, while one before the first page is moved
    // up to page 0.
    if (first > in.pageCount - 1) {
      r.first = -1;
    } else {
      r.first = r.current = std::max(0, first);
    }
    if (in.rangeLast != -1) {
      const int last = (in.rangeLast - in.firstPageNumber) * factor;
      r.last = last >= in.pageCount - 1 || last < 0 ? -1 : last;
    }
  }
  return r;
}

namespace {

// The slot is widened to a signed int so that the difference may be negative. An empty slot lies
// about 65535 away and loses to a real page.
int SlotDistance(std::uint16_t slot, int k) { return std::abs(static_cast<int>(slot) - k); }

int SheetDistance(const document::SheetOrder& order, int sheet, int k) {
  const std::uint32_t w = order.m_sheetSlots[static_cast<std::size_t>(sheet)];
  return std::min(SlotDistance(document::SheetWordFirst(w), k), SlotDistance(document::SheetWordSecond(w), k));
}

bool SheetHasPageIn(const document::SheetOrder& order, int sheet, int first, int last) {
  for (int slot = 0; slot < 2; ++slot) {
    const int p = order.GetSheetPage(sheet, slot);
    if (p >= first && p <= last) return true;
  }
  return false;
}

}  // namespace

// The bounds are cut to the existing sheets first, because SheetDistance indexes the slots without
// a check.
int NearestSheet(const document::SheetOrder& order, int k, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, order.GetSheetCount() - 1);
  int best = -1;
  int bestDistance = 0;
  for (int s = from; s <= to; ++s) {
    const int d = SheetDistance(order, s, k);
    // The first sheet is taken whatever its distance, so a search over at least one sheet finds
    // something.
    if (best < 0 || d <= bestDistance) {
      best = s;
      bestDistance = d;
    }
  }
  return best;
}

PrinterPageRange ChoosePrinterPages(const document::SheetOrder& order, const PrinterPageGeometry& g,
                                    const LayoutPageRange& pages, const document::CDocPrintInfo& info) {
  const int lastSheet = order.GetSheetCount() - 1;
  // Page 0 means from the beginning, so sheet 0 is taken even if the order puts page 0 on a later
  // sheet.
  const int sf = pages.first == 0 ? 0 : std::max(0, NearestSheet(order, pages.first, 0, lastSheet));
  int sl = lastSheet;
  if (pages.last != -1) {
    // Searched from the back to find the last sheet holding a page of the range; without a match
    // the job runs to the last sheet.
    for (int s = lastSheet; s >= 0; --s) {
      if (SheetHasPageIn(order, s, pages.first, pages.last)) {
        sl = s;
        break;
      }
    }
  }
  // The sheet order need not follow the page order, so the two ends may come out reversed.
  const int a = std::min(sf, sl);
  const int b = std::max(sf, sl);
  const int sc = std::clamp(NearestSheet(order, pages.current, a, b), a, b);

  PrinterPageRange r;
  int first = 0, last = 0, dummy = 0;
  // The first page of sheet a and the last page of sheet b are kept, so a joined sheet is covered
  // whole: with three pieces a sheet, sheets 1 to 2 give pages 4 to 9.
  SheetToPrinterPages(g, a, first, dummy);
  SheetToPrinterPages(g, b, dummy, last);
  int current = 0;
  SheetToPrinterPages(g, sc, current, dummy);
  r.from = first;
  r.to = last;
  if ((info.m_flags & document::kPrintPageRange) && (info.m_flags & document::kPrintRangeInPageNumbers)) {
    // Printer page numbers are cut to the job's pages: 3 to 20 in a job of 9 pages becomes 3 to 9.
    // A reversed range such as 7 to 4 shrinks to page 4 alone.
    r.from = std::min(std::max(info.m_rangeFirst, first), last);
    r.to = info.m_rangeLast != -1 ? std::min(std::max(info.m_rangeLast, first), last) : last;
    r.from = std::min(r.from, r.to);
  }
  r.current = std::min(std::max(current, r.from), r.to);
  return r;
}

PrinterPagePlan PlanPrinterPage(const PrinterPageGeometry& g, int W, int H, int i, int n,
                                const document::CDocPrintInfo& info, int copiesTotal) {
  PrinterPagePlan plan;
  const int P = g.paperWidth;
  const int Q = g.paperHeight;
  switch (g.layoutMode) {
    case kLayoutCentred:
      // Drawing starts at the printable part, so the hard margin is taken off: P = 2100, W = 1480
      // and hardLeft = 40 give x = 310 - 40 = 270.
      plan.sheets.push_back({i, (P - W) / 2 + g.originX - g.hardLeft, (Q - H) / 2 + g.originY - g.hardTop, {}, -1});
      break;
    case kLayoutJoined: {
      const int cells = std::max(1, g.cellsPerSheet);
      const int columns = std::max(1, g.columns);
      // Pieces run across and then down. With six pieces in three columns, page index 8 is sheet
      // 1, piece 2: row 0, column 2.
      const int s = i / cells;
      const int k = i % cells;
      const int r = k / columns;
      const int q = k % columns;
      const int w = P - g.joinLeft - g.joinRight;
      const int h = Q - g.joinTop - g.joinBottom;
      SheetPlacement p{s, 0, 0, {}, -1};
      // The first column starts at the paper's edge and loses just the right join margin; later
      // ones lose both. With P = 2100 and join margins of 100 the pieces show 0 to 2000, then 2000
      // to 3900, without gap or overlap. ChoosePrintLayout counts on these widths.
      if (q == 0) {
        p.visible.left = 0;
        p.visible.right = P - g.joinRight;
        p.x = -g.hardLeft;
      } else {
        p.visible.left = (q - 1) * w + P - g.joinRight;
        p.visible.right = p.visible.left + w;
        p.x = g.joinLeft - g.hardLeft;
      }
      if (r == 0) {
        p.visible.top = 0;
        p.visible.bottom = Q - g.joinBottom;
        p.y = -g.hardTop;
      } else {
        p.visible.top = (r - 1) * h + Q - g.joinBottom;
        p.visible.bottom = p.visible.top + h;
        p.y = g.joinTop - g.hardTop;
      }
      p.x += g.originX;
      p.y += g.originY;
      plan.sheets.push_back(p);
      break;
    }
    case kLayoutTiled: {
      const int gapX = info.m_horizontalSpacing;
      const int gapY = info.m_verticalSpacing;
      // An offset of 0 or more is measured from the paper's edge; a negative one puts the tiles at
      // the printable corner.
      const int x0 = info.m_horizontalOffset >= 0 ? info.m_horizontalOffset - g.hardLeft : 0;
      const int y0 = info.m_verticalOffset >= 0 ? info.m_verticalOffset - g.hardTop : 0;
      auto tileX = [&](int q) { return q * (W + gapX) + x0 + g.originX; };
      auto tileY = [&](int r) { return r * (H + gapY) + y0 + g.originY; };
      if (n > 0) {
        // With four tiles a page and last sheet 5, page index 1 starts at sheet 4, shows 4 and 5
        // and leaves two tiles empty.
        int j = i * g.cellsPerSheet;
        for (int r = 0; r < g.rows && j <= n; ++r)
          for (int q = 0; q < g.columns && j <= n; ++q) plan.sheets.push_back({j++, tileX(q), tileY(r), {}, -1});
      } else {
        // One sheet: every tile shows it, numbered on across tiles and copies.
        const int copiesDone = copiesTotal - info.m_copies;
        // NextCopy lowers m_copies between passes, which moves the numbers on. With 3 copies in
        // total, 2 left, a 2 by 2 grid and first number 1, the second tile gets 1 + 4 + 1 = 6.
        for (int r = 0; r < g.rows; ++r)
          for (int q = 0; q < g.columns; ++q)
            plan.sheets.push_back({0,
                                   tileX(q),
                                   tileY(r),
                                   {},
                                   q + r * g.columns + copiesDone * g.columns * g.rows + info.m_firstPageNumber});
      }
      if (info.m_flags & document::kPrintTileSeparators) {
        // The far ends of the grid, without the gap after the last tile.
        const int X = (W + gapX) * g.columns + x0 - gapX;
        const int Y = (H + gapY) * g.rows + y0 - gapY;
        for (int r = 1; r < g.rows; ++r) {
          // The middle of the gap above row r: with H = 1000 and gapY = 50 the first line is at
          // 1050 - 25 = 1025 from the grid's top.
          const int y = y0 + g.originY + (H + gapY) * r - gapY / 2;
          plan.separators.push_back({{x0 + g.originX, y}, {X + g.originX, y}});
        }
        for (int q = 1; q < g.columns; ++q) {
          const int x = x0 + g.originX + (W + gapX) * q - gapX / 2;
          plan.separators.push_back({{x, y0 + g.originY}, {x, Y + g.originY}});
        }
      }
      break;
    }
    default:  // normal and top-left: the logical page's corner on the paper's
      plan.sheets.push_back({i, g.originX - g.hardLeft, g.originY - g.hardTop, {}, -1});
      break;
  }
  return plan;
}

bool NextCopy(int page, int from, int to, bool preview, document::CDocPrintInfo& info) {
  (void)from;
  if (page != to) return false;
  // From 3 copies the calls at the end of the range leave 2, then 1, and return true; the third
  // reaches 0, puts 1 back and ends the job after three passes.
  info.m_copies -= 1;
  if (preview || info.m_copies < 1) {
    info.m_copies = 1;
    return false;
  }
  return true;
}

void ReverseBytes(std::span<std::uint8_t> bytes) { std::reverse(bytes.begin(), bytes.end()); }

void ReverseBitsInBytes(std::span<std::uint8_t> bytes) {
  // Built once, on the first call; 0x16 becomes 0x68.
  static const std::array<std::uint8_t, 256> kReversed = [] {
    std::array<std::uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
      std::uint8_t r = 0;
      for (int k = 0; k < 8; ++k)
        if (b & (1 << k)) r = static_cast<std::uint8_t>(r | (0x80u >> k));
      table[static_cast<std::size_t>(b)] = r;
    }
    return table;
  }();
  for (std::uint8_t& b : bytes) b = kReversed[b];
}

MonoBitmap RotateMonoBitmap(const MonoBitmap& s) {
  MonoBitmap t;
  t.width = s.height;
  t.height = s.width;
  t.stride = MonoBitmap::EvenStride(s.height);
  // Must start all white, because the loop below only sets black bits. A black pixel at x = 0 of
  // row 9 in an image 3 wide goes to row 2, byte 1, bit 0x40.
  t.bits.assign(static_cast<std::size_t>(t.stride) * static_cast<std::size_t>(t.height), 0);
  // Source column x becomes row (width - 1 - x); source row c becomes bit c
  // of it. Only the ink is visited: a byte without black is skipped whole.
  const int rowBytes = (s.width + 7) / 8;
  for (int c = 0; c < s.height; ++c) {
    const std::uint8_t* in = s.bits.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(s.stride);
    const auto bit = static_cast<std::uint8_t>(0x80u >> (c % 8));
    const std::size_t column = static_cast<std::size_t>(c / 8);
    for (int bx = 0; bx < rowBytes; ++bx) {
      const std::uint8_t b = in[bx];
      if (!b) continue;
      for (int k = 0; k < 8; ++k) {
        const int x = 8 * bx + k;
        // Filler bits beyond the width are ignored; they would give a negative row.
        if (x >= s.width) break;
        if (b & (0x80u >> k)) {
          const std::size_t row = static_cast<std::size_t>(s.width - 1 - x);
          t.bits[row * static_cast<std::size_t>(t.stride) + column] |= bit;
        }
      }
    }
  }
  return t;
}

MonoBitmap MirrorMonoBitmap(const MonoBitmap& s, int& sourceOffsetX) {
  MonoBitmap t = s;
  t.width = 8 * s.stride;
  for (int y = 0; y < s.height; ++y) {
    std::span<std::uint8_t> row(t.bits.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.stride),
                                static_cast<std::size_t>(s.stride));
    // Reversing the bytes and then the bits in each byte reverses the whole row, filler included.
    // At width 20 and stride 4, pixel 0 moves to 31 and pixel 19 to 12, hence the offset of 12.
    ReverseBytes(row);
    ReverseBitsInBytes(row);
  }
  sourceOffsetX = 8 * s.stride - s.width;
  return t;
}

// Needs a geometry measured with the same rotate value, since deviceWidth is then already the
// turned width.
platform::WorldTransform TurnedPageTransform(const PrinterPageGeometry& g, bool rotate) {
  platform::WorldTransform m;
  const double width = g.deviceWidth;
  if (rotate) {
    // (x, y) -> (y, width - x): the old top edge becomes the left edge.
    m.m11 = 0;
    m.m21 = 1;
    m.m12 = -1;
    m.m22 = 0;
    m.dx = -g.deviceOffsetX;
    m.dy = width - g.deviceOffsetY;
  } else {
    // (x, y) -> (width - x, y).
    m.m11 = -1;
    m.dx = width - g.deviceOffsetX;
    m.dy = -g.deviceOffsetY;
  }
  return m;
}

}  // namespace pageview
