// A print job as the page window's print hooks see it, the print properties
// dialog the job asks (provided by the dialogs), and the drawing of one
// sheet on any output device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pageview/main_view_print.h"
#include "platform/device_context.h"
#include "platform/printer.h"

class QWidget;

namespace document {
class CEFADDoc;
}

namespace pageview {

// ---- the print job -------------------------------------------------------------------

// Print dialog flag: the job goes into a file.
inline constexpr std::uint32_t PD_PRINTTOFILE = 0x20;

// One print job or preview as the page window's print hooks see it: the
// printer's device context, the page range and the page being printed.
struct CPrintInfo {
  bool m_bDirect = false;   // no dialog (printing a document named on the command line)
  bool m_bPreview = false;  // the pages go to the print preview
  bool m_bContinuePrinting = true;
  int m_nCurPage = 1;  // printer page, from 1
  int m_nNumPreviewPages = 1;
  std::string m_strPageDesc;
  // The print dialog's part.
  std::uint32_t m_flags = 0;  // PD_PRINTTOFILE
  int m_nFromPage = 1, m_nToPage = 1, m_nMinPage = 1, m_nMaxPage = 1;
  std::unique_ptr<platform::PrinterDC> m_printerDC;
  std::string m_outputFile;  // GBK; a job printed to a file
  // The printer the job must print on (GBK, named on the command line);
  // empty: the document's printer, else the default one.
  std::string m_printerName;
  // The document closes when the job ends (a document printed from the
  // command line): its text goes once the last page is written.
  bool m_closeDocumentAfter = false;
};

// The print properties dialog of one job (the dialogs provide it).
class PrintSetup {
 public:
  virtual ~PrintSetup() = default;
  // Runs the dialog in print mode: 1 print, 6 print to a file, anything
  // else cancelled.
  virtual int RunModal() = 0;
  // Chooses the printer without showing the dialog; false (after telling
  // the user) when there is none.
  virtual bool BuildPrinterList() = 0;
  // After BuildPrinterList: takes the printer of that name instead; false
  // when there is none.
  virtual bool SelectPrinterNamed(std::string_view device) {
    (void)device;
    return false;
  }
  // Chooses the printer of that name without showing the dialog and without
  // reading the list of the system's printers; false when there is none.
  virtual bool PrepareNamedPrinter(std::string_view device) { return BuildPrinterList() && SelectPrinterNamed(device); }
  // The printer's device context with the logical paper (mode 0) or the
  // driver's defaults (mode 1); none when it cannot be made.
  virtual std::unique_ptr<platform::PrinterDC> CreatePrinterDC(int mode) = 0;
};

// What printing needs of the program around the page window; the
// application fills it in at start-up.
struct PrintHost {
  // The print properties dialog on the document, in mode 2 (print).
  std::function<std::unique_ptr<PrintSetup>(document::CEFADDoc&, QWidget* parent)> makePrintSetup;
  // The output file of a job printed to a file (GBK); none: cancelled.
  std::function<std::optional<std::string>(const document::CEFADDoc&)> askOutputFile;
  // Whether that many bytes more can be had now (none: the process's own
  // address space is asked).
  std::function<bool(std::size_t bytes)> hasRoomFor;
};
PrintHost& ThePrintHost();

// The copies of the job (the print options' copies when it was prepared);
// with the copies left, it numbers the tiles of a single sheet on.
inline int PrintCopiesTotal = 1;

// The page window that prints for a view: the view itself when it is a
// page window, else the document's first page window; none without one.
class CMainView;
CMainView* FindPrintingPageWindow(document::CEFADDoc& doc, QWidget* view);
// The print commands of the page window and the text windows: the job
// starts from `line`; the whole document is laid out; then the page loop
// runs on the page window (with the print dialog unless direct). With a
// printer context already made the job is direct and prints there; a
// printer named (GBK) is taken in place of the document's printer, with
// the document's paper. An output file named writes there without asking.
// A document that closes after the job (closeAfter) lets its text go once
// the last page is written. False when the job did not run to its end.
bool PrintFromTextView(document::CEFADDoc& doc, QWidget* view, int line, bool direct,
                       std::unique_ptr<platform::PrinterDC> printer = nullptr, std::string outputFile = {},
                       std::string printerName = {}, bool closeAfter = false);
// The preview command: the job's line, the layout, all pages unless Shift
// is held, then the print preview; "命令失败。" when it cannot start.
bool PreviewFromTextView(document::CEFADDoc& doc, QWidget* view, int line);

// Draws one sheet of the document's sheet order at (x, y) on the context
// (see the sheet renderer).
void RenderSheetForOutput(document::CEFADDoc& doc, platform::DeviceContext& dc, int x, int y, int sheet,
                          const platform::Rect& visible, int pageNumber);

}  // namespace pageview
