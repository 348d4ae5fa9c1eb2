/*
 * Turns a print job into one PDF file by running a QPainter over a paint device whose engine
 * writes each page. Open sets up the output and reserves object numbers, StartPage and EndPage
 * alternate once per page, and Close writes the objects that depend on the whole job before
 * committing the file. The document state is shared by the engine and the job, and its error state
 * stops further pages. Abandon, which the destructor also runs, ends a job at whatever point it
 * has reached.
 */
#include "platform/qt/pdf/pdf_writer.h"

#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "platform/files.h"
#include "platform/qt/pdf/pdf_page.h"

namespace platform {

using pdf::AppendInt;
using pdf::PdfDeviceContext;
using pdf::PdfDocument;
using pdf::PdfPageDevice;
using pdf::PdfPageEngine;

struct PdfJob::Impl {
  // The order of the members matters: the engine is built on the document and the device on the
  // engine, and destruction runs the other way.
  PdfDocument document;
  PdfPageEngine engine{document};
  PdfPageDevice device{engine};
  std::unique_ptr<QPainter> painter;
  std::unique_ptr<PdfDeviceContext> context;
  std::unique_ptr<SafeFile> output;  // takes the file's name when it is whole
  QString title;
  bool open = false;
  std::error_code error;
};

PdfJob::PdfJob() : impl_(std::make_unique<Impl>()) {}

PdfJob::~PdfJob() { Abandon(); }

bool PdfJob::Open(const QString& path, const QString& title) {
  if (impl_->open) return false;
  PdfDocument& d = impl_->document;
  impl_->output = std::make_unique<SafeFile>(std::filesystem::path(QFile::encodeName(path).toStdString()));
  if (!impl_->output->IsOpen() || !d.file.Open(impl_->output->Descriptor())) {
    impl_->error = impl_->output->IsOpen() ? std::error_code(errno, std::generic_category()) : impl_->output->Error();
    impl_->output.reset();
    return false;
  }
  // Only the numbers are taken here; Close writes the three objects, once the page list is
  // complete.
  d.catalog = d.file.Reserve();
  d.pageTree = d.file.Reserve();
  d.info = d.file.Reserve();
  impl_->title = title;
  impl_->open = true;
  return d.file.ok();
}

DeviceContext* PdfJob::StartPage(const PrinterPageCaps& page) {
  if (!impl_->open || impl_->context || !impl_->document.file.ok()) return nullptr;
  // Zero or negative measures become 1, and the paper is never smaller than its printable part: a
  // physicalWidth of 0 with a horzRes of 4800 gives 4800.
  const QSize size(std::max(1, page.horzRes), std::max(1, page.vertRes));
  const int dpi = std::max(1, page.logPixelsY);
  impl_->device.SetPage(size, dpi);
  impl_->engine.StartPage(
      size, QPoint(page.physicalOffsetX, page.physicalOffsetY),
      QSize(std::max(page.physicalWidth, size.width()), std::max(page.physicalHeight, size.height())), dpi);
  impl_->painter = std::make_unique<QPainter>();
  if (!impl_->painter->begin(&impl_->device)) {
    impl_->painter.reset();
    return nullptr;
  }
  DeviceCaps caps;
  caps.logPixelsX = std::max(1, page.logPixelsX);
  caps.logPixelsY = dpi;
  caps.horzRes = size.width();
  caps.vertRes = size.height();
  caps.bitsPixel = 32;
  caps.isPrinter = true;
  impl_->context = std::make_unique<PdfDeviceContext>(*impl_->painter, caps, impl_->engine);
  return impl_->context.get();
}

bool PdfJob::EndPage() {
  if (!impl_->context) return false;
  // The context draws through the painter, so it goes first; the painter must end before the
  // engine closes the page.
  impl_->context.reset();
  impl_->painter->end();
  impl_->painter.reset();
  // A page that lost a picture for lack of memory is not written: the job
  // stops as one short of memory does.
  if (impl_->engine.LostPicture()) throw std::bad_alloc();
  return impl_->engine.EndPage();
}

bool PdfJob::Close() {
  if (!impl_->open) return false;
  // A page still open is ended first, so that the fonts and the page list below include it.
  if (impl_->context) EndPage();
  PdfDocument& d = impl_->document;
  d.fonts.WriteAll();
  std::string tree = "<</Type/Pages/Count ";
  AppendInt(tree, static_cast<long long>(d.pages.size()));
  tree += "/Kids[";
  for (std::size_t k = 0; k < d.pages.size(); ++k) {
    // Objects 5 and 9 give "5 0 R 9 0 R"; a line break replaces the space before every sixteenth
    // further entry.
    if (k > 0) tree += (k % 16 == 0) ? '\n' : ' ';
    AppendInt(tree, d.pages[k]);
    tree += " 0 R";
  }
  tree += "]>>";
  d.file.Object(d.pageTree, tree);
  std::string catalog = "<</Type/Catalog/Pages ";
  AppendInt(catalog, d.pageTree);
  catalog += " 0 R>>";
  d.file.Object(d.catalog, catalog);
  // The title as UTF-16 with its byte order mark.
  std::string info = "<</Producer(EFAD2000)/Title<FEFF";
  char hex[8];
  // Each UTF-16 unit gives four digits, "A" being 0041; a character beyond the basic plane is two
  // units and so eight digits.
  for (QChar c : impl_->title) {
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c.unicode()));
    info += hex;
  }
  info += ">>>";
  d.file.Object(d.info, info);
  // Cleared before the outcome is known, so a second Close returns false and Abandon does not
  // close the file again.
  impl_->open = false;
  const bool written = d.file.Finish(d.catalog, d.info);
  // Over the old file of the name, in one step, only when whole.
  if (written) impl_->error = impl_->output->Commit();
  impl_->output.reset();
  return written && !impl_->error;
}

void PdfJob::Abandon() {
  if (impl_->context) {
    impl_->context.reset();
    impl_->painter->end();
    impl_->painter.reset();
  }
  if (impl_->open) impl_->document.file.Close();
  impl_->output.reset();  // the old file of the name stays as it was
  impl_->open = false;
}

std::error_code PdfJob::Error() const {
  if (impl_->error) return impl_->error;
  if (const int error = impl_->document.file.error(); error != 0) return {error, std::generic_category()};
  return {};
}

int PdfJob::Pages() const { return static_cast<int>(impl_->document.pages.size()); }

}  // namespace platform
