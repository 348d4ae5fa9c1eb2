// The system's printers through Qt Print Support: the printers CUPS knows
// and a PDF printer that writes each job into a file. The driver settings
// are our DevMode record: its paper, orientation, copies, duplex and colour
// are turned into the QPrinter's settings and read back from them.
//
// A printer's line is "device,driver,port": CUPS printers have the driver
// "CUPS" and their location (or "CUPS") as the port; the PDF printer is
// "PDF,Qt,FILE:". The default printer is CUPS's default, else the PDF one.
#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <optional>

#include "platform/printer.h"

class QPrinter;

namespace platform {

class QtPrinterAccess : public PrinterAccess {
 public:
  static constexpr std::string_view kPdfDevice = "PDF";

  std::string DefaultPrinter() const override;
  std::vector<std::pair<std::string, std::string>> Devices() const override;
  std::optional<std::string> DeviceLine(std::string_view device) const override;
  std::optional<std::vector<PrinterPaper>> Papers(std::string_view device, std::string_view port) override;
  std::optional<std::size_t> SettingsSize(std::string_view device) override;
  std::optional<DevMode> DefaultSettings(std::string_view device) override;
  std::optional<DevMode> EditSettings(std::string_view device, const DevMode& settings) override;
  std::unique_ptr<PrinterDC> CreateDC(std::string_view driver, std::string_view device, std::string_view port,
                                      const DevMode* settings) override;
};

// What a printer page of this layout measures at a resolution: the paper
// and its printable part in the page size's own millimetres, turned into
// pixels (rounded to the nearest).
PrinterPageCaps MeasurePageLayout(const QPageLayout& layout, int dpi);
// The papers of a list of page sizes: the system's paper code where the size
// has one, else codes from 257 on in list order; sizes upright in 0.1 mm.
std::vector<PrinterPaper> PapersOfPageSizes(const QList<QPageSize>& sizes);
// The page size of a paper code among a printer's papers (257 and up are
// looked up there; 256 is the settings' own width and length); none when
// the code names no paper.
std::optional<QPageSize> PageSizeOfSettings(const DevMode& settings, const QList<QPageSize>& printerSizes);
// Turns settings into a QPrinter's and back.
void ApplySettingsToPrinter(const DevMode& settings, const QList<QPageSize>& printerSizes, QPrinter& printer);
DevMode SettingsOfPrinter(const QPrinter& printer, const QList<QPageSize>& printerSizes, DevMode base);

}  // namespace platform
