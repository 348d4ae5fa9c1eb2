// Printing from the page window: the print and preview commands, the
// preparation of a job (printer, paper geometry, layout, sheet order, page
// range), the printing of one printer page with rotation, mirroring and
// copies, and the page loop around them.
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <new>

#include "document/efad_doc.h"
#include "document/print/sheet_render.h"
#include "pageview/main_view.h"
#include "pageview/main_view_print_job.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/process_memory.h"
#include "platform/prompter.h"
#include "textcore/output_target.h"
#include "textcore/units.h"

namespace pageview {

namespace {

using platform::G;

constexpr std::uint32_t kPageChoiceFlags =
    document::kPrintFromCurrentPage | document::kPrintBlockPages | document::kPrintPageRange;

void StopBox(std::string_view text) { platform::AfxMessageBox(text, platform::MB_OK | platform::MB_ICONSTOP); }

// What the system said when the printer (or the file it writes) failed,
// to follow the message; empty when it cannot tell.
std::string PrinterErrorCause(const platform::PrinterDC& printer) {
  const std::error_code error = printer.Error();
  if (!error) return {};
  return G("\r\r原因: ") + platform::FileErrorCause(error);
}

PrinterDeviceMeasures MeasuresOf(const platform::PrinterPageCaps& c) {
  PrinterDeviceMeasures m;
  m.logPixelsX = c.logPixelsX;
  m.logPixelsY = c.logPixelsY;
  m.physicalWidth = c.physicalWidth;
  m.physicalHeight = c.physicalHeight;
  m.physicalOffsetX = c.physicalOffsetX;
  m.physicalOffsetY = c.physicalOffsetY;
  m.horzRes = c.horzRes;
  m.vertRes = c.vertRes;
  return m;
}

// What the user is told when a turned page cannot be made.
constexpr const char* kNoMemoryForTurnedPage = "内存不足, 无法生成旋转或镜象打印所需的页面图像, 打印已停止.";
// ... and when the printer runs out of memory for a page.
constexpr const char* kNoMemoryForPrinting = "内存不足, 打印已停止.";

// ... and when the printer cannot take the pages.
constexpr const char* kPrintingFailed = "命令失败。";

// Room a page may need besides what the job holds: the printer's page
// buffers, the faces and glyphs its text loads. A page starts only when
// that much can be had: the libraries below do not survive an allocation
// that fails half way through their work.
constexpr std::size_t kPageRoom = std::size_t{64} << 20;
// Held back for the way out when memory runs short: the message and what
// the job lets go on the way.
constexpr std::size_t kWayOutReserve = std::size_t{16} << 20;
// Every this many pages the job lets the text held in a file leave memory.
constexpr int kPagesBetweenLettingGo = 256;

bool HasRoomFor(std::size_t bytes) {
  const PrintHost& host = ThePrintHost();
  return host.hasRoomFor ? host.hasRoomFor(bytes) : platform::HasRoomFor(bytes);
}

// The largest page image made for turning (1 GiB of bits: a page of A0 at
// 2400 dots per inch takes a fifth of it).
constexpr std::int64_t kMaxPageImageBytes = std::int64_t{1} << 30;

// A white monochrome page image; false when it is too large or the memory
// is not there.
bool MakePageImage(int width, int height, MonoBitmap& image) {
  const std::int64_t stride = MonoBitmap::EvenStride(width);
  if (stride * height > kMaxPageImageBytes) return false;
  // The image, its turned copy and the copy the printer takes, besides the
  // drawing of the page.
  if (!HasRoomFor(static_cast<std::size_t>(stride * height) * 3 + kPageRoom)) return false;
  try {
    image.bits.assign(static_cast<std::size_t>(stride * height), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  image.width = width;
  image.height = height;
  image.stride = static_cast<int>(stride);
  return true;
}

}  // namespace

PrintHost& ThePrintHost() {
  static PrintHost host;
  return host;
}

void RenderSheetForOutput(document::CEFADDoc& doc, platform::DeviceContext& dc, int x, int y, int sheet,
                          const platform::Rect& visible, int pageNumber) {
  document::RenderSheet(doc, dc, x, y, sheet, visible, pageNumber);
}

// ---------------------------------------------------------------------------
// Preparation

bool CMainView::OnPreparePrinting(CPrintInfo& p) {
  document::CEFADDoc& d = *doc_;
  document::CDocPrintInfo& options = d.m_printInfo;
  // 1. The printer.
  const bool direct = p.m_bDirect || p.m_printerDC != nullptr;
  if (!p.m_printerDC) {
    PrintHost& host = ThePrintHost();
    std::unique_ptr<PrintSetup> setup = host.makePrintSetup ? host.makePrintSetup(d, this) : nullptr;
    if (!setup) {
      StopBox(G("无法创建打印机设备."));
      return false;
    }
    if (!p.m_bPreview && !p.m_bDirect) {
      const int result = setup->RunModal();
      if (result != 1 && result != 6) return false;
      if (result == 6) p.m_flags |= PD_PRINTTOFILE;
      if (!p.m_printerName.empty() && !setup->SelectPrinterNamed(p.m_printerName)) {
        StopBox(G("无法创建打印机设备."));
        return false;
      }
    } else if (!p.m_printerName.empty()) {
      // A job on a printer its caller names (the print-to switch) takes
      // that printer alone: the system's list of printers is not read.
      if (!setup->PrepareNamedPrinter(p.m_printerName)) {
        StopBox(G("无法创建打印机设备."));
        return false;
      }
    } else if (!setup->BuildPrinterList()) {
      return false;
    }
    p.m_printerDC = setup->CreatePrinterDC(0);
    if (!p.m_printerDC) {
      const platform::MessageResult answer =
          platform::AfxMessageBox(G("所定义打印机纸张不被当前打印机支持,请在打印设置对话框中设置恰当的打印纸张. "
                                    "使用当前打印机的默认配置继续操作吗?"),
                                  platform::MB_YESNO | platform::MB_ICONEXCLAMATION);
      if (answer != platform::IDYES) return false;
      p.m_printerDC = setup->CreatePrinterDC(1);
    }
    if (!p.m_printerDC) {
      StopBox(G("无法创建打印机设备."));
      return false;
    }
  }
  // 2. Copies the printer makes itself are sent once.
  if (options.m_flags & document::kPrintCopiesByPrinter) options.m_copies = 1;
  // 3. A direct job prints everything.
  if (direct) {
    d.m_printLine = 0;
    options.m_flags &= ~(kPageChoiceFlags | document::kPrintOddPagesOnly | document::kPrintEvenPagesOnly);
    options.m_flags |= document::kPrintAllPages;
  }
  // 4.
  p.m_nNumPreviewPages = m_nPreviewPages;
  p.m_strPageDesc =
      G("当前页号: %u   打印页最小页号: %u   最大页号: %u\n当前页号: %u - %u 页   打印页最小页号: %u   最大页号: %u");
  // 5. The printer's paper.
  PrinterPageGeometry& g = m_printGeometry;
  const platform::PrinterPageCaps caps = p.m_printerDC->GetPageCaps();
  MeasurePrinterPage(MeasuresOf(caps), (options.m_flags & document::kPrintRotate) != 0, g);
  // 6.
  textcore::PrinterResolution = caps.logPixelsY < caps.logPixelsX ? caps.logPixelsX : caps.logPixelsY;
  // 7.
  options.m_joinMargin = FitJoinMargin(g, options.m_joinMargin);
  SetJoinMargins(g, options.m_joinMargin);
  // 8. Pages with text: trailing pages of empty lines are not printed.
  d.LayOutAll();
  int pageCount = d.GetPageCount();
  const int lastLine = d.LastSignificantLine(false);
  for (int k = pageCount - 1; k >= 0; --k) {
    if (d.m_pages[static_cast<std::size_t>(k)]->m_firstLine <= lastLine) {
      pageCount = k + 1;
      break;
    }
  }
  if (!d.BuildSheetOrderOfPages(pageCount)) {
    StopBox(G("当前定义的页范围没有数据"));
    return false;
  }
  // 9.
  ChoosePrintLayout(g, d.m_pageFormat.m_paperWidth, d.m_pageFormat.m_paperHeight, options);
  // 10.
  PrintRangeInput in;
  in.flags = options.m_flags;
  in.pageCount = pageCount;
  in.printLinePage = d.GetPageOfLine(d.m_printLine);
  in.firstPageNumber = options.m_firstPageNumber;
  in.rangeFirst = options.m_rangeFirst;
  in.rangeLast = options.m_rangeLast;
  in.fullWidthFold = d.IsFoldedFullWidth();
  in.hasBlock = d.m_blockType != 0;
  if (in.hasBlock) {
    in.blockFirstPage = d.GetPageOfLine(d.m_blockFirstLine);
    in.blockLastPage = d.GetPageOfLine(d.m_blockFirstLine + d.m_blockLineCount);
  }
  const LayoutPageRange pages = ChooseLayoutPages(in);
  if (!pages.IsValid()) {
    StopBox(G("当前定义的页范围错误或没有数据"));
    return false;
  }
  // 11, 12.
  const PrinterPageRange range = ChoosePrinterPages(d, g, pages, options);
  // 13.
  p.m_nFromPage = p.m_nMinPage = range.from;
  p.m_nToPage = p.m_nMaxPage = range.to;
  p.m_nCurPage = range.current;
  PrintCopiesTotal = options.m_copies;
  return true;
}

void CMainView::OnBeginPrinting(platform::DeviceContext* dc, CPrintInfo& p) {
  (void)dc;
  update();
  doc_->BeginOutput(p.m_bPreview ? textcore::kOutputPreview : textcore::kOutputPrinter);
  m_printGeometry.originX = m_printGeometry.originY = 0;
}

void CMainView::OnEndPrinting(platform::DeviceContext* dc, CPrintInfo& p) {
  (void)dc;
  (void)p;
  if (doc_) doc_->EndOutput();
  else textcore::OutputTarget = textcore::kOutputScreen;
}

void CMainView::SheetToPrinterPages(int sheet, int& first, int& last) const {
  pageview::SheetToPrinterPages(m_printGeometry, sheet, first, last);
}

// ---------------------------------------------------------------------------
// One printer page

bool CMainView::OnPrint(platform::DeviceContext& dc, CPrintInfo& p) {
  document::CEFADDoc& d = *doc_;
  document::CDocPrintInfo& options = d.m_printInfo;
  PrinterPageGeometry& g = m_printGeometry;
  const int i = p.m_nCurPage - 1;
  const int n = d.GetSheetCount() - 1;
  const int W = d.m_pageFormat.m_paperWidth;
  const int H = d.m_pageFormat.m_paperHeight;

  // 1. Rotated or mirrored pages are drawn turned, as the unturned ones
  // are (text, lines and pictures in their colours), where the printer's
  // context turns what is drawn on it. Elsewhere they are drawn into a
  // monochrome image first, one bit a device pixel. Without the memory for
  // it the job stops: a page printed blank or unturned is not what was
  // asked for.
  const bool turn = textcore::OutputTarget == textcore::kOutputPrinter &&
                    (options.m_flags & (document::kPrintRotate | document::kPrintMirror)) != 0;
  const bool rotate = (options.m_flags & document::kPrintRotate) != 0;
  bool turnedInPlace = false;
  if (turn && g.deviceWidth > 0 && g.deviceHeight > 0) {
    dc.SaveDC();
    if (dc.SetWorldTransform(TurnedPageTransform(g, rotate))) {
      // 0.1 mm from the turned paper's corner, without the window's zoom.
      textcore::SetTenthMmMapping(dc);
      g.originX = g.hardLeft;
      g.originY = g.hardTop;
      turnedInPlace = true;
    } else {
      dc.RestoreDC(-1);
    }
  }
  MonoBitmap image;
  std::unique_ptr<platform::DeviceContext> memory;
  if (turn && !turnedInPlace) {
    if (g.deviceWidth <= 0 || g.deviceHeight <= 0 || !MakePageImage(g.deviceWidth, g.deviceHeight, image) ||
        !(memory = dc.CreateMonoContext(image))) {
      StopBox(G(kNoMemoryForTurnedPage));
      return false;
    }
    // 0.1 mm from the paper's corner, without the window's zoom.
    textcore::SetTenthMmMapping(*memory);
    g.originX = g.hardLeft;
    g.originY = g.hardTop;
  }
  platform::DeviceContext& target = memory ? *memory : dc;

  // 2. The sheets of this page.
  const PrinterPagePlan plan = PlanPrinterPage(g, W, H, i, n, options, PrintCopiesTotal);
  for (const SheetPlacement& s : plan.sheets)
    RenderSheetForOutput(d, target, s.x, s.y, s.sheet, s.visible, s.pageNumber);
  if (!plan.separators.empty()) {
    const platform::PenSpec oldPen = target.SelectPen(platform::PenSpec{platform::PS_DOT, 0, platform::RGB(0, 0, 0)});
    const platform::BrushSpec oldBrush = target.SelectBrush(platform::BrushSpec{platform::BS_NULL, 0, 0});
    for (const SeparatorLine& line : plan.separators) {
      target.MoveTo(line.from.x, line.from.y);
      target.LineTo(line.to.x, line.to.y);
    }
    target.SelectPen(oldPen);
    target.SelectBrush(oldBrush);
  }

  // 3. The turned or mirrored image goes to the printer.
  if (turnedInPlace) {
    g.originX = g.originY = 0;
    dc.RestoreDC(-1);  // unturned again
  }
  if (memory) {
    g.originX = g.originY = 0;
    memory.reset();
    int offsetX = 0;
    MonoBitmap out;
    try {
      out = rotate ? RotateMonoBitmap(image) : MirrorMonoBitmap(image, offsetX);
    } catch (const std::bad_alloc&) {
      StopBox(G(kNoMemoryForTurnedPage));
      return false;
    }
    MonoBitmap().bits.swap(image.bits);
    dc.SaveDC();
    dc.SetMapMode(platform::MM_TEXT);
    dc.SetWindowOrg(0, 0);
    dc.SetViewportOrg(0, 0);
    const bool drawn = dc.DrawMonoBitmap(-g.deviceOffsetX, -g.deviceOffsetY, out, offsetX, out.width - offsetX);
    dc.RestoreDC(-1);
    if (!drawn) {
      StopBox(G(kNoMemoryForTurnedPage));
      return false;
    }
  }

  // 4. Copies the program makes: the range again.
  if (NextCopy(p.m_nCurPage, p.m_nFromPage, p.m_nToPage, p.m_bPreview, options)) p.m_nCurPage = p.m_nFromPage - 1;
  return true;
}

// ---------------------------------------------------------------------------
// The page loop

bool CMainView::RunPrintJob(CPrintInfo& p) {
  if (!OnPreparePrinting(p)) return false;
  document::CEFADDoc& d = *doc_;
  platform::PrinterDC& printer = *p.m_printerDC;
  if ((p.m_flags & PD_PRINTTOFILE) || printer.WritesFile()) {
    if (p.m_outputFile.empty()) {
      PrintHost& host = ThePrintHost();
      const std::optional<std::string> file = host.askOutputFile ? host.askOutputFile(d) : std::nullopt;
      if (!file || file->empty()) return false;
      p.m_outputFile = *file;
    }
  }
  if (!printer.StartDoc(d.GetTitle(), p.m_outputFile)) {
    StopBox(G("不能开始打印.") + PrinterErrorCause(printer));
    return false;
  }
  platform::MemoryReserve wayOut(kWayOutReserve);
  OnBeginPrinting(nullptr, p);
  bool ok = true;
  bool outOfMemory = false;
  // The printer could not take a page or finish the job (a file that could
  // not be written, a spooler that went away): the user is told, as for a
  // page that could not be drawn.
  bool printerFailed = false;
  try {
    for (p.m_nCurPage = p.m_nFromPage; p.m_nCurPage <= p.m_nToPage && p.m_bContinuePrinting; ++p.m_nCurPage) {
      if (!HasRoomFor(kPageRoom)) {
        ok = false;
        outOfMemory = true;
        break;
      }
      platform::DeviceContext* dc = printer.StartPage();
      if (!dc) {
        ok = false;
        printerFailed = true;
        break;
      }
      OnPrepareDC(*dc);
      // A very long text held in a file is read through once: what the
      // pages printed read need not stay in memory.
      if (p.m_nCurPage % kPagesBetweenLettingGo == 0) d.m_lines.LetGoOfResidentText();
      if (!OnPrint(*dc, p)) {
        ok = false;
        break;
      }
      if (!printer.EndPage()) {
        ok = false;
        printerFailed = true;
        break;
      }
    }
    if (ok) {
      if (p.m_closeDocumentAfter) d.ReleaseTextAfterPrinting();
      ok = printer.EndDoc();
      printerFailed = !ok;
    } else printer.AbortDoc();
    if (outOfMemory) {
      wayOut.Release();
      StopBox(G(kNoMemoryForPrinting));
    }
    if (printerFailed) StopBox(G(kPrintingFailed) + PrinterErrorCause(printer));
  } catch (const std::bad_alloc&) {
    // The printer's own buffers could not grow: the job stops and is
    // dropped, and the program and its documents go on.
    wayOut.Release();
    ok = false;
    printer.AbortDoc();
    StopBox(G(kNoMemoryForPrinting));
  }
  // A job that stopped early leaves the copies as a finished one would.
  d.m_printInfo.m_copies = 1;
  OnEndPrinting(nullptr, p);
  return ok;
}

// ---------------------------------------------------------------------------
// The commands

CMainView* FindPrintingPageWindow(document::CEFADDoc& doc, QWidget* view) {
  if (auto* page = dynamic_cast<CMainView*>(view)) return page;
  return dynamic_cast<CMainView*>(doc.GetPageView(0));
}

namespace {

int ClampPrintLine(const document::CEFADDoc& doc, int line) {
  return std::clamp(line, 0, std::max(0, doc.m_lines.GetUpperBound()));
}

}  // namespace

bool PrintFromTextView(document::CEFADDoc& doc, QWidget* view, int line, bool direct,
                       std::unique_ptr<platform::PrinterDC> printer, std::string outputFile, std::string printerName,
                       bool closeAfter) {
  doc.m_printLine = ClampPrintLine(doc, line);
  doc.LayOutAll();
  CMainView* page = FindPrintingPageWindow(doc, view);
  if (!page) return false;
  CPrintInfo info;
  info.m_bDirect = direct || printer != nullptr;
  info.m_printerDC = std::move(printer);
  info.m_outputFile = std::move(outputFile);
  info.m_printerName = std::move(printerName);
  info.m_closeDocumentAfter = closeAfter;
  return page->RunPrintJob(info);
}

}  // namespace pageview
