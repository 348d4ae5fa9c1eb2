// The placement arithmetic of printing: how the printer's paper is measured,
// which layout a job prints in (normal, joined, tiled, centred, top-left),
// which printer pages a page choice gives, and where each sheet (or piece of
// a sheet) lands on one printer page; and the turning and mirroring of a
// monochrome page image. Plain functions over plain values, so that the
// page window's print hooks and the print preview share them and tests can
// check them without a printer.
//
// Lengths are 0.1 mm unless marked as pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/device_context.h"

namespace document {
class CDocPrintInfo;
struct SheetOrder;
}  // namespace document

namespace pageview {

// How sheets go onto printer pages.
enum PrintLayoutMode {
  kLayoutNormal = 1,   // one sheet a page, at the paper's corner
  kLayoutJoined = 2,   // one sheet on several pages (printer paper smaller)
  kLayoutTiled = 3,    // several sheets a page (printer paper larger)
  kLayoutCentred = 4,  // one sheet a page, centred
  kLayoutTopLeft = 5,  // one sheet a page, at the paper's corner
};

// The page window's members of one print job: filled when the job is
// prepared, read for every printer page and by the preview.
struct PrinterPageGeometry {
  int paperWidth = 0, paperHeight = 0;
  int printableWidth = 0, printableHeight = 0;
  int hardLeft = 0, hardTop = 0, hardRight = 0, hardBottom = 0;  // unprintable margins
  int joinLeft = 0, joinTop = 0, joinRight = 0, joinBottom = 0;  // the hard margins plus the join margin
  int deviceWidth = 0, deviceHeight = 0;                         // pixels: the whole paper
  int deviceOffsetX = 0, deviceOffsetY = 0;                      // pixels: where the printable part begins
  int originX = 0, originY = 0;                                  // added to every placement (the preview's page corner)
  int layoutMode = kLayoutNormal;
  int columns = 1, rows = 1;  // tiles, or pieces of a joined sheet
  int cellsPerSheet = 1;
};

// A printer page's measures as its device gives them (pixels).
struct PrinterDeviceMeasures {
  int logPixelsX = 600, logPixelsY = 600;
  int physicalWidth = 0, physicalHeight = 0;
  int physicalOffsetX = 0, physicalOffsetY = 0;
  int horzRes = 0, vertRes = 0;  // the printable part
};

// The paper and margin members from the device's measures (turned when the
// job prints rotated: the old top edge becomes the left one).
void MeasurePrinterPage(const PrinterDeviceMeasures& device, bool rotate, PrinterPageGeometry& g);

// The join extra margin made small enough that at least 10 mm of paper stay
// printable both ways (never below 0); the join margins follow from it.
int FitJoinMargin(const PrinterPageGeometry& g, int joinMargin);
void SetJoinMargins(PrinterPageGeometry& g, int joinMargin);

// Chooses the layout of logical paper width x height (page format) on the
// printer paper, with the columns and rows.
void ChoosePrintLayout(PrinterPageGeometry& g, int width, int height, const document::CDocPrintInfo& info);

// Printer pages (from 1) that show the sheet.
void SheetToPrinterPages(const PrinterPageGeometry& g, int sheet, int& first, int& last);

// ---- the pages to print -------------------------------------------------------------

// What the page choice of the print options is taken from.
struct PrintRangeInput {
  std::uint32_t flags = 0;
  int pageCount = 0;        // pages with text
  int printLinePage = -1;   // page of the print line, -1 none
  int firstPageNumber = 1;  // print options
  int rangeFirst = 1, rangeLast = -1;
  bool fullWidthFold = false;  // printed page numbers count pairs of layout pages
  bool hasBlock = false;
  int blockFirstPage = -1, blockLastPage = -1;
};
// Layout pages: first, current and last (-1: to the end). first < 0, or a
// last before the first, means the choice holds nothing.
struct LayoutPageRange {
  int first = -1, current = -1, last = -1;
  bool IsValid() const { return first >= 0 && (last == -1 || last >= first); }
};
LayoutPageRange ChooseLayoutPages(const PrintRangeInput& in);

// The sheet nearest to layout page k: the smaller distance of its two slots
// (an empty slot counts as 0xFFFF), ties to the later sheet; searched over
// sheets from..to. -1 when there is none.
int NearestSheet(const document::SheetOrder& order, int k, int from, int to);

// Printer pages of the job (from 1).
struct PrinterPageRange {
  int from = 1, to = 1, current = 1;
};
PrinterPageRange ChoosePrinterPages(const document::SheetOrder& order, const PrinterPageGeometry& g,
                                    const LayoutPageRange& pages, const document::CDocPrintInfo& info);

// ---- one printer page ---------------------------------------------------------------

// One sheet drawn on a printer page: at (x, y) (0.1 mm on the page's
// mapping), showing the visible part of the logical page (empty: all of it),
// with a page number in place of its own (-1: its own).
struct SheetPlacement {
  int sheet = 0;
  int x = 0, y = 0;
  platform::Rect visible{};
  int pageNumber = -1;
  friend bool operator==(const SheetPlacement&, const SheetPlacement&) = default;
};
struct SeparatorLine {
  platform::Point from, to;
  friend bool operator==(const SeparatorLine&, const SeparatorLine&) = default;
};
struct PrinterPagePlan {
  std::vector<SheetPlacement> sheets;
  std::vector<SeparatorLine> separators;  // dotted lines between tiles
};
// What printer page `pageIndex` (from 0) shows. width, height: the logical
// paper; lastSheet: index of the last sheet; copiesTotal: the copies of the
// job, against which the remaining copies of the print options number the
// tiles of a single sheet on.
PrinterPagePlan PlanPrinterPage(const PrinterPageGeometry& g, int width, int height, int pageIndex, int lastSheet,
                                const document::CDocPrintInfo& info, int copiesTotal);

// After printing printer page `page` of from..to: true when the page loop
// must start the range again for another copy made by the program (the
// copies of the print options then count one down). A preview, or the last
// copy, leaves the copies at 1.
bool NextCopy(int page, int from, int to, bool preview, document::CDocPrintInfo& info);

// ---- turning the page image -----------------------------------------------------------

// A monochrome image: rows of `stride` bytes (even), the most significant
// bit leftmost, 1 = black.
using MonoBitmap = platform::MonoBitmap;
void ReverseBytes(std::span<std::uint8_t> bytes);
void ReverseBitsInBytes(std::span<std::uint8_t> bytes);
// The image turned 90 degrees counter-clockwise (the old top edge becomes
// the left edge, read bottom to top); rows padded to an even byte count.
MonoBitmap RotateMonoBitmap(const MonoBitmap& source);
// Each row reversed; the filler bits that ended each row now begin it:
// skip `sourceOffsetX` pixels when copying.
MonoBitmap MirrorMonoBitmap(const MonoBitmap& source, int& sourceOffsetX);

// The same turn for a surface that turns what is drawn on it: device
// pixels of the turned paper (origin at its corner, `deviceWidth` x
// `deviceHeight`) to the printer's device pixels (origin at its printable
// part), where the turned or mirrored image would put them; turned 90
// degrees counter-clockwise when `rotate`, else mirrored left to right.
platform::WorldTransform TurnedPageTransform(const PrinterPageGeometry& g, bool rotate);

}  // namespace pageview
