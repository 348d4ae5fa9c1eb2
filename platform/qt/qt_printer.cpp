/*
 * Lists the printers of the print service plus one built-in PDF device, translates between
 * Windows-style DevMode settings and Qt page setups, and runs print jobs. Settings travel a round
 * trip: a DevMode is applied to a QPrinter or to the PDF device's paper, and the state is read
 * back into a DevMode laid over the caller's own. Paper codes tie the two directions together,
 * since they are worked out afresh from a printer's list of page sizes, so both directions must be
 * given the same list in the same order. A job runs StartDoc, then StartPage and EndPage for each
 * page, then EndDoc or AbortDoc. It goes either into a PDF file or through a painter on the
 * QPrinter, and the choice is made in StartDoc.
 */
#include "platform/qt/qt_printer.h"

#include <QApplication>
#include <QFile>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>
#include <cmath>
#include <new>

#include "platform/cp936.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/pdf/pdf_writer.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window_util.h"

namespace platform {

namespace {

constexpr int kPdfDpi = 600;
constexpr std::size_t kPaperNameBytes = 63;
// Codes for sizes without a usable Windows id start just above DMPAPER_USER (256 in Windows),
// while standard ids are accepted only below it, so the two ranges cannot meet.
constexpr std::int16_t kFirstDriverPaperCode = 257;

bool IsPdf(std::string_view device) { return device == QtPrinterAccess::kPdfDevice; }

// At most `limit` bytes without cutting a two-byte character.
std::string CutGbk(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = 0;
  // The text is longer than the limit here, so text[end] stays inside it. A byte from 0x81 up
  // starts a two-byte character: 32 such characters (64 bytes) cut at 63 keep 31 of them, 62
  // bytes, because the last would end at 64.
  while (end < limit) {
    const std::size_t step = static_cast<unsigned char>(text[end]) >= 0x81 ? 2 : 1;
    if (end + step > limit) break;
    end += step;
  }
  text.resize(end);
  return text;
}

// DevMode gives paper sizes in tenths of a millimetre; rounding keeps 215.9 mm at 2159 even if the
// product falls just below it.
int MmToTenths(qreal mm) { return static_cast<int>(std::lround(mm * 10.0)); }

// The order matters: where two sizes share a Windows id, the earlier one keeps it in
// PapersOfPageSizes.
QList<QPageSize> PdfPageSizes() {
  QList<QPageSize> sizes;
  for (QPageSize::PageSizeId id :
       {QPageSize::A3, QPageSize::A4, QPageSize::A5, QPageSize::A6, QPageSize::B4, QPageSize::B5, QPageSize::Letter,
        QPageSize::Legal, QPageSize::Executive, QPageSize::Tabloid, QPageSize::DLE, QPageSize::C5E}) {
    sizes.append(QPageSize(id));
  }
  return sizes;
}

QPrinterInfo InfoOf(std::string_view device) { return QPrinterInfo::printerInfo(FromGbk(device)); }

// The PDF printer's line, and a CUPS printer's: its location is its port.
constexpr std::string_view kPdfLine = "Qt,FILE:";

std::string LineOf(const QPrinterInfo& info) {
  QString port = info.location().trimmed();
  // The line is split at commas, so the location may not hold one: "Room 2, left" gives "CUPS,Room
  // 2 left". A location that is empty after this gives "CUPS,CUPS".
  port.remove(QLatin1Char(','));
  if (port.isEmpty()) port = QStringLiteral("CUPS");
  return "CUPS," + ToGbk(port);
}

// The PDF device is answered first, so that asking about it does not reach the print service.
bool Known(std::string_view device) { return IsPdf(device) || !InfoOf(device).isNull(); }

QList<QPageSize> PageSizesOf(std::string_view device) {
  if (IsPdf(device)) return PdfPageSizes();
  return InfoOf(device).supportedPageSizes();
}

// Gives null for a name the print service does not know. The PDF branch serves the page setup
// dialog, which works on a QPrinter; CreateDC and DefaultSettings answer for the PDF device before
// they get here.
std::unique_ptr<QPrinter> MakePrinter(std::string_view device) {
  std::unique_ptr<QPrinter> printer;
  if (IsPdf(device)) {
    printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setResolution(kPdfDpi);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  } else {
    const QPrinterInfo info = InfoOf(device);
    if (info.isNull()) return nullptr;
    printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  }
  // In full-page mode the layout's paint rectangle would be the whole sheet, and MeasurePageLayout
  // would report no unprintable border.
  printer->setFullPage(false);
  return printer;
}

// The PDF printer's paper and settings, kept as a QPrinter on a PDF file
// keeps them (A4 upright, no margins, 600 dots per inch, one copy, in
// colour). Its jobs are written by PdfJob, so it needs no QPrinter, whose
// making asks the print service for its default printer.
class PdfPaper {
 public:
  QPageLayout pageLayout() const { return layout_; }
  int resolution() const { return kPdfDpi; }
  int copyCount() const { return copies_; }
  QPrinter::DuplexMode duplex() const { return duplex_; }
  QPrinter::ColorMode colorMode() const { return color_; }
  void setPageSize(const QPageSize& size) { layout_.setPageSize(size); }
  void setPageOrientation(QPageLayout::Orientation orientation) { layout_.setOrientation(orientation); }
  void setCopyCount(int copies) { copies_ = copies; }
  void setDuplex(QPrinter::DuplexMode duplex) { duplex_ = duplex; }
  void setColorMode(QPrinter::ColorMode color) { color_ = color; }

 private:
  QPageLayout layout_{QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter};
  int copies_ = 1;
  QPrinter::DuplexMode duplex_ = QPrinter::DuplexNone;
  QPrinter::ColorMode color_ = QPrinter::Color;
};

// Works on a QPrinter or a PdfPaper, which share the setter names used here. Only what the fields
// mask marks is changed; the rest of the target stays as it was.
template <class Target>
void ApplySettingsTo(const DevMode& settings, const QList<QPageSize>& printerSizes, Target& printer) {
  if (settings.fields & DM_PAPERSIZE) {
    // A paper code that resolves to no size leaves the target's present paper in place.
    if (auto size = PageSizeOfSettings(settings, printerSizes)) printer.setPageSize(*size);
  }
  if (settings.fields & DM_ORIENTATION) {
    printer.setPageOrientation(settings.orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                          : QPageLayout::Portrait);
  }
  if ((settings.fields & DM_COPIES) && settings.copies >= 1) printer.setCopyCount(settings.copies);
  if (settings.fields & DM_DUPLEX) {
    // Vertical duplex in Windows terms turns the sheet on its long edge, horizontal on its short
    // edge; other values print one side.
    printer.setDuplex(settings.duplex == DMDUP_VERTICAL     ? QPrinter::DuplexLongSide
                      : settings.duplex == DMDUP_HORIZONTAL ? QPrinter::DuplexShortSide
                                                            : QPrinter::DuplexNone);
  }
  if (settings.fields & DM_COLOR) {
    printer.setColorMode(settings.color == DMCOLOR_MONOCHROME ? QPrinter::GrayScale : QPrinter::Color);
  }
}

// The reverse of ApplySettingsTo. It writes over a copy of base, so what the page setup does not
// cover is handed back as the caller gave it.
template <class Source>
DevMode SettingsOf(const Source& printer, const QList<QPageSize>& printerSizes, DevMode base) {
  DevMode dm = std::move(base);
  dm.fields |= DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DUPLEX | DM_COLOR;
  const QPageLayout layout = printer.pageLayout();
  dm.orientation = layout.orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  const QPageSize size = layout.pageSize();
  const std::vector<PrinterPaper> papers = PapersOfPageSizes(printerSizes);
  std::optional<std::int16_t> code;
  // PapersOfPageSizes makes one paper for each size in the same order, so index i means the same
  // size in both lists. The first equivalent size wins.
  for (std::size_t i = 0; i < papers.size() && !code; ++i) {
    if (printerSizes[static_cast<qsizetype>(i)].isEquivalentTo(size)) code = papers[i].code;
  }
  // The size is not in the printer's list, but Windows may still have a standard code for it.
  if (!code && size.windowsId() > 0 && size.windowsId() < DMPAPER_USER) {
    code = static_cast<std::int16_t>(size.windowsId());
  }
  if (code) {
    dm.paperSize = *code;
  } else {
    // With no code at all the size itself is stored: 100 by 150 mm becomes DMPAPER_USER with 1000
    // and 1500, and the two extra field bits mark them as set.
    const QSizeF mm = size.size(QPageSize::Millimeter);
    dm.paperSize = DMPAPER_USER;
    dm.paperWidth = static_cast<std::int16_t>(MmToTenths(mm.width()));
    dm.paperLength = static_cast<std::int16_t>(MmToTenths(mm.height()));
    dm.fields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
  }
  dm.copies = static_cast<std::int16_t>(std::max(1, printer.copyCount()));
  switch (printer.duplex()) {
    case QPrinter::DuplexLongSide: dm.duplex = DMDUP_VERTICAL; break;
    case QPrinter::DuplexShortSide: dm.duplex = DMDUP_HORIZONTAL; break;
    // Qt's automatic duplex has no counterpart here and is reported as one-sided, like none.
    default: dm.duplex = DMDUP_SIMPLEX; break;
  }
  dm.color = printer.colorMode() == QPrinter::GrayScale ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
  return dm;
}

// The PDF printer's settings as they are before a job sets any.
DevMode PdfDefaultSettings() { return SettingsOf(PdfPaper(), PdfPageSizes(), DevMode{}); }

// A printer's device context: a QPrinter's, or the PDF printer's paper
// (printer null), whose jobs go into files.
class QtPrinterDC : public PrinterDC {
 public:
  QtPrinterDC(std::unique_ptr<QPrinter> printer, QList<QPageSize> sizes, bool pdf, DevMode base)
      : printer_(std::move(printer)), sizes_(std::move(sizes)), pdf_(pdf), base_(std::move(base)) {}
  QtPrinterDC(const PdfPaper& paper, QList<QPageSize> sizes, DevMode base)
      : paper_(paper), sizes_(std::move(sizes)), pdf_(true), base_(std::move(base)) {}
  // The page draws through the painter, so it goes first; the painter is then ended while its
  // printer still exists.
  ~QtPrinterDC() override {
    page_.reset();
    if (painter_.isActive()) painter_.end();
    file_.reset();
  }

  PrinterPageCaps GetPageCaps() const override {
    if (!printer_) return MeasurePageLayout(paper_.pageLayout(), paper_.resolution());
    return MeasurePageLayout(printer_->pageLayout(), printer_->resolution());
  }
  // Read back from the live page setup on each call, with base_ supplying the fields that setup
  // does not hold.
  DevMode Settings() const override {
    return printer_ ? SettingsOf(*printer_, sizes_, base_) : SettingsOf(paper_, sizes_, base_);
  }
  bool WritesFile() const override { return pdf_; }
  std::error_code Error() const override { return error_; }

  // An output file name sends the job to PdfJob even on a real printer's context, with that
  // printer's page measures. Without one the job needs a QPrinter, so the PDF device refuses. A
  // second start during a running job is refused too.
  bool StartDoc(std::string_view title, std::string_view outputFile) override {
    if (painter_.isActive() || file_) return false;
    if (!outputFile.empty()) {
      // A PDF file written page by page as the pages end; it takes the name
      // only when the job has ended well, so that a job that stops leaves
      // no file that looks finished (and an older file of the name stays).
      file_ = std::make_unique<PdfJob>();
      if (!file_->Open(FromGbk(outputFile), FromGbk(title))) {
        // The error is copied out before the job that holds it is destroyed.
        error_ = file_->Error();
        file_.reset();
        return false;
      }
      pages_ = 0;
      return true;
    }
    if (pdf_ || !printer_) return false;
    printer_->setDocName(FromGbk(title));
    if (!painter_.begin(printer_.get())) return false;
    pages_ = 0;
    return true;
  }
  DeviceContext* StartPage() override {
    if (file_) return file_->StartPage(GetPageCaps());
    if (!painter_.isActive() || page_) return nullptr;
    // Beginning the painter has already opened the first sheet, so a new one is asked for only
    // once a page has ended; otherwise the job would start with a blank sheet.
    if (pages_ > 0 && !printer_->newPage()) return nullptr;
    // One painter serves the whole job and would carry the last page's transform and clipping into
    // this one.
    painter_.resetTransform();
    painter_.setClipping(false);
    DeviceCaps caps = QtDeviceContext::CapsOf(*printer_, true);
    const PrinterPageCaps page = GetPageCaps();
    // The printable size comes from GetPageCaps, so that the page's context and the caller's
    // measurements agree to the pixel.
    caps.horzRes = page.horzRes;
    caps.vertRes = page.vertRes;
    page_ = std::make_unique<QtDeviceContext>(painter_, caps);
    return page_.get();
  }
  bool EndPage() override {
    if (file_) {
      if (file_->EndPage()) return ++pages_ > 0;
      error_ = file_->Error();
      return false;
    }
    if (!page_) return false;
    // Only the drawing context goes here; the sheet itself is finished by the next newPage or by
    // ending the painter.
    page_.reset();
    ++pages_;
    return true;
  }
  // A page still open is dropped first. For a file job the result is that of Close, and its error
  // is kept before the job is released.
  bool EndDoc() override {
    page_.reset();
    if (file_) {
      const bool written = file_->Close();
      if (!written) error_ = file_->Error();
      file_.reset();
      return written;
    }
    if (!painter_.isActive()) return false;
    if (!painter_.end()) return false;
    return true;
  }
  void AbortDoc() override {
    page_.reset();
    if (file_) {
      file_->Abandon();
      file_.reset();
    }
    if (painter_.isActive()) {
      // The abort has to come before the painter ends, since ending it would complete the job
      // normally.
      printer_->abort();
      try {
        painter_.end();
      } catch (const std::bad_alloc&) {
        // Out of memory, the PDF writer could not finish its file (which
        // goes below): the painter lets go of it without writing more.
        if (QPaintEngine* engine = painter_.paintEngine()) engine->setActive(false);
        painter_.end();
      }
    }
  }

 private:
  // Members are destroyed in reverse order, so page_ goes before painter_ and painter_ before
  // printer_; keep this order of declaration.
  std::unique_ptr<QPrinter> printer_;
  PdfPaper paper_;  // without a printer
  QList<QPageSize> sizes_;
  bool pdf_;
  DevMode base_;
  QPainter painter_;
  std::unique_ptr<QtDeviceContext> page_;
  std::unique_ptr<PdfJob> file_;  // a job into a file
  // Pages ended in the current job; StartDoc sets it back to zero.
  int pages_ = 0;
  // Set when a file job fails to open, end a page or close. Later successes do not clear it, and
  // jobs through the painter do not set it.
  std::error_code error_;
};

}  // namespace

PrinterPageCaps MeasurePageLayout(const QPageLayout& layout, int dpi) {
  // Millimetres of the page size's own definition, turned into pixels once:
  // the whole points the layout's pixel rectangles work in would make A4
  // 209.9 mm wide.
  const QRectF full = layout.fullRect(QPageLayout::Millimeter);
  const QRectF paint = layout.paintRect(QPageLayout::Millimeter);
  // A4's 210 mm at 600 dpi is 4960.6, so 4961 pixels.
  auto pixels = [dpi](qreal mm) { return static_cast<int>(std::lround(mm * dpi / 25.4)); };
  PrinterPageCaps caps;
  caps.logPixelsX = caps.logPixelsY = dpi;
  caps.physicalWidth = pixels(full.width());
  caps.physicalHeight = pixels(full.height());
  caps.physicalOffsetX = pixels(paint.left());
  caps.physicalOffsetY = pixels(paint.top());
  // The right edge is rounded and the offset subtracted, rather than the width rounded by itself,
  // so that offset and width together stay within the sheet. A4 with 5 mm margins at 600 dpi: the
  // edge at 205 mm is 4843, less 118 gives 4725.
  caps.horzRes = std::min(caps.physicalWidth, pixels(paint.right())) - caps.physicalOffsetX;
  caps.vertRes = std::min(caps.physicalHeight, pixels(paint.bottom())) - caps.physicalOffsetY;
  return caps;
}

// Gives one paper for each size, in order, with codes unique in the list. The same list gives the
// same codes again, which is what lets a stored code be looked up later.
std::vector<PrinterPaper> PapersOfPageSizes(const QList<QPageSize>& sizes) {
  std::vector<PrinterPaper> papers;
  std::int16_t next = kFirstDriverPaperCode;
  for (const QPageSize& size : sizes) {
    PrinterPaper paper;
    const int windowsId = size.windowsId();
    const bool taken =
        std::any_of(papers.begin(), papers.end(), [&](const PrinterPaper& p) { return p.code == windowsId; });
    // Of two sizes with Windows id 9, the first keeps 9 and the second gets 257 if no other has
    // needed a driver code before it.
    paper.code = (windowsId > 0 && windowsId < DMPAPER_USER && !taken) ? static_cast<std::int16_t>(windowsId) : next++;
    const QSizeF mm = size.size(QPageSize::Millimeter);
    paper.width = MmToTenths(mm.width());
    paper.height = MmToTenths(mm.height());
    paper.name = CutGbk(ToGbk(size.name()), kPaperNameBytes);
    papers.push_back(std::move(paper));
  }
  return papers;
}

// Tries the user-defined size, then the printer's own list, then the standard Windows codes. The
// list comes before the standard table because a code the printer offers should give the printer's
// own variant of that size.
std::optional<QPageSize> PageSizeOfSettings(const DevMode& settings, const QList<QPageSize>& printerSizes) {
  if (settings.paperSize == DMPAPER_USER) {
    if (settings.paperWidth <= 0 || settings.paperLength <= 0) return std::nullopt;
    // Tenths back to millimetres: 1000 by 1500 is 100 by 150 mm. The exact match keeps Qt from
    // replacing the size with a standard one that is merely close.
    return QPageSize(QSizeF(settings.paperWidth / 10.0, settings.paperLength / 10.0), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
  }
  const std::vector<PrinterPaper> papers = PapersOfPageSizes(printerSizes);
  for (std::size_t i = 0; i < papers.size(); ++i) {
    if (papers[i].code == settings.paperSize) return printerSizes[static_cast<qsizetype>(i)];
  }
  // A standard paper the printer does not list is still accepted; driver codes from 257 up mean
  // nothing outside their list and give no size.
  if (settings.paperSize > 0 && settings.paperSize < DMPAPER_USER) {
    const QPageSize::PageSizeId id = QPageSize::id(settings.paperSize);
    if (id != QPageSize::Custom) return QPageSize(id);
  }
  return std::nullopt;
}

void ApplySettingsToPrinter(const DevMode& settings, const QList<QPageSize>& printerSizes, QPrinter& printer) {
  ApplySettingsTo(settings, printerSizes, printer);
}

DevMode SettingsOfPrinter(const QPrinter& printer, const QList<QPageSize>& printerSizes, DevMode base) {
  return SettingsOf(printer, printerSizes, std::move(base));
}

std::string QtPrinterAccess::DefaultPrinter() const {
  const QString name = QPrinterInfo::defaultPrinterName();
  if (!name.isEmpty()) {
    const auto lines = Devices();
    const std::string device = ToGbk(name);
    // The default counts only if it is also among the listed devices; otherwise the PDF device
    // stands in, so the result is a full "device,driver,port" line in either case.
    for (const auto& [key, line] : lines) {
      if (key == device) return key + "," + line;
    }
  }
  return std::string(kPdfDevice) + ",Qt,FILE:";
}

std::vector<std::pair<std::string, std::string>> QtPrinterAccess::Devices() const {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const QString& name : QPrinterInfo::availablePrinterNames())
    lines.emplace_back(ToGbk(name), LineOf(QPrinterInfo::printerInfo(name)));
  // The PDF device comes last and is added even when the print service offers no printer, so the
  // list is not empty.
  lines.emplace_back(std::string(kPdfDevice), kPdfLine);
  return lines;
}

std::optional<std::string> QtPrinterAccess::DeviceLine(std::string_view device) const {
  // The program's own printer is there without asking the print service.
  if (IsPdf(device)) return std::string(kPdfLine);
  const QPrinterInfo info = InfoOf(device);
  if (info.isNull()) return std::nullopt;
  return LineOf(info);
}

std::optional<std::vector<PrinterPaper>> QtPrinterAccess::Papers(std::string_view device, std::string_view /*port*/) {
  if (!Known(device)) return std::nullopt;
  std::vector<PrinterPaper> papers = PapersOfPageSizes(PageSizesOf(device));
  // A printer that reports no page sizes gets the same answer as an unknown one.
  if (papers.empty()) return std::nullopt;
  // The PDF printer's pages take any size: it offers the user-defined paper,
  // whose size the settings give.
  if (IsPdf(device)) papers.push_back(PrinterPaper{DMPAPER_USER, 0, 0, G("用户自定义")});
  return papers;
}

std::optional<std::size_t> QtPrinterAccess::SettingsSize(std::string_view device) {
  if (!Known(device)) return std::nullopt;
  return DevMode::kHeaderSize;
}

std::optional<DevMode> QtPrinterAccess::DefaultSettings(std::string_view device) {
  if (IsPdf(device)) return PdfDefaultSettings();
  std::unique_ptr<QPrinter> printer = MakePrinter(device);
  if (!printer) return std::nullopt;
  if (!IsPdf(device)) {
    const QPrinterInfo info = InfoOf(device);
    if (info.defaultPageSize().isValid()) printer->setPageSize(info.defaultPageSize());
  }
  // Defaults are upright and one copy, whatever the new QPrinter started with.
  printer->setPageOrientation(QPageLayout::Portrait);
  printer->setCopyCount(1);
  return SettingsOfPrinter(*printer, PageSizesOf(device), DevMode{});
}

// The settings are applied to a temporary printer, which the dialog then edits. Cancelling returns
// nothing and leaves the caller's settings untouched; accepting returns them with the page setup
// written over.
std::optional<DevMode> QtPrinterAccess::EditSettings(std::string_view device, const DevMode& settings) {
  std::unique_ptr<QPrinter> printer = MakePrinter(device);
  if (!printer) return std::nullopt;
  const QList<QPageSize> sizes = PageSizesOf(device);
  ApplySettingsToPrinter(settings, sizes, *printer);
  QPageSetupDialog dialog(printer.get(), DialogParent());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return SettingsOfPrinter(*printer, sizes, settings);
}

std::unique_ptr<PrinterDC> QtPrinterAccess::CreateDC(std::string_view /*driver*/, std::string_view device,
                                                     std::string_view /*port*/, const DevMode* settings) {
  if (IsPdf(device)) {
    PdfPaper paper;
    const DevMode base = settings ? *settings : PdfDefaultSettings();
    // Applied in both cases, so the paper and the base settings kept beside it start out in
    // agreement.
    ApplySettingsTo(base, PdfPageSizes(), paper);
    return std::make_unique<QtPrinterDC>(paper, PdfPageSizes(), base);
  }
  std::unique_ptr<QPrinter> printer = MakePrinter(device);
  if (!printer) return nullptr;
  QList<QPageSize> sizes = PageSizesOf(device);
  DevMode base;
  // Without settings from the caller the device's defaults are both applied and kept as the base;
  // if there are none either, the printer stays as made and the base is an empty DevMode.
  if (settings) {
    ApplySettingsToPrinter(*settings, sizes, *printer);
    base = *settings;
  } else if (auto defaults = DefaultSettings(device)) {
    ApplySettingsToPrinter(*defaults, sizes, *printer);
    base = *defaults;
  }
  if (!printer->isValid()) return nullptr;
  return std::make_unique<QtPrinterDC>(std::move(printer), std::move(sizes), IsPdf(device), std::move(base));
}

}  // namespace platform
