// The printers of the system as the programs see them: the installed
// printers (listed the way the system profile lists them), the papers each
// one offers, the driver settings a document keeps for its printer, the
// driver's own settings window, and the printer device context that a print
// job draws its pages on.
//
// The window program installs the implementation over Qt Print Support
// (qt_printer.h: the CUPS printers and a PDF printer). Until then, and in
// tests, a ScriptedPrinterAccess answers from the printers it was given and
// records the pages drawn on its device contexts.
//
// Names and texts are GBK bytes; lengths of paper are 0.1 mm.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/device_context.h"
#include "platform/metafile.h"

namespace platform {

// ---- driver settings -----------------------------------------------------------------

// Bits of DevMode::fields: which of the fields the settings set.
enum DevModeField : std::uint32_t {
  DM_ORIENTATION = 0x1,
  DM_PAPERSIZE = 0x2,
  DM_PAPERLENGTH = 0x4,
  DM_PAPERWIDTH = 0x8,
  DM_COPIES = 0x100,
  DM_PRINTQUALITY = 0x400,
  DM_COLOR = 0x800,
  DM_DUPLEX = 0x1000,
};
inline constexpr std::int16_t DMORIENT_PORTRAIT = 1;
inline constexpr std::int16_t DMORIENT_LANDSCAPE = 2;
// The paper code of a size given by width and length.
inline constexpr std::int16_t DMPAPER_USER = 256;
inline constexpr std::int16_t DMCOLOR_MONOCHROME = 1;
inline constexpr std::int16_t DMCOLOR_COLOR = 2;
inline constexpr std::int16_t DMDUP_SIMPLEX = 1;
inline constexpr std::int16_t DMDUP_VERTICAL = 2;    // long edge
inline constexpr std::int16_t DMDUP_HORIZONTAL = 3;  // short edge

// A printer's driver settings. The print options keep them as bytes and give
// them back unchanged; the program reads and sets only the paper, the
// orientation and the copies. Stored form (little-endian): "DM", version 1
// (16 bits), the total size (32 bits), the field bits (32 bits), then
// orientation, paper code, paper length, paper width, copies, duplex,
// colour and print quality (16 bits each), then what the driver keeps of
// its own, to the end.
struct DevMode {
  static constexpr std::size_t kHeaderSize = 28;

  std::uint32_t fields = 0;
  std::int16_t orientation = DMORIENT_PORTRAIT;
  std::int16_t paperSize = 0;
  std::int16_t paperLength = 0;  // 0.1 mm, with DMPAPER_USER
  std::int16_t paperWidth = 0;   // 0.1 mm, with DMPAPER_USER
  std::int16_t copies = 1;
  std::int16_t duplex = DMDUP_SIMPLEX;
  std::int16_t color = DMCOLOR_COLOR;
  std::int16_t printQuality = 0;  // dots per inch; 0 the driver's choice
  std::vector<std::uint8_t> driverExtra;

  std::size_t Size() const { return kHeaderSize + driverExtra.size(); }
  std::vector<std::uint8_t> ToBytes() const;
  // None when the bytes are not such a record (too short, another mark, a
  // size that does not agree with the bytes).
  static std::optional<DevMode> FromBytes(std::span<const std::uint8_t> bytes);
  friend bool operator==(const DevMode&, const DevMode&) = default;
};

// ---- printers and papers -------------------------------------------------------------

// One paper a printer offers: its code (the system's paper codes; codes
// above 256 are the driver's own), its size upright and its name (at most 63
// bytes).
struct PrinterPaper {
  std::int16_t code = 0;
  int width = 0;
  int height = 0;
  std::string name;
  friend bool operator==(const PrinterPaper&, const PrinterPaper&) = default;
};

// What a printer page measures, in the device's pixels: resolution, the
// whole paper, where the printable part begins on it and its size.
struct PrinterPageCaps {
  int logPixelsX = 600;
  int logPixelsY = 600;
  int physicalWidth = 0;
  int physicalHeight = 0;
  int physicalOffsetX = 0;
  int physicalOffsetY = 0;
  int horzRes = 0;  // printable width
  int vertRes = 0;  // printable height
  friend bool operator==(const PrinterPageCaps&, const PrinterPageCaps&) = default;
};

// A printer device context: its page measures, and the job it prints. Pages
// are drawn on the context StartPage hands out, in device pixels with the
// origin at the top-left corner of the printable part, until EndPage.
class PrinterDC {
 public:
  virtual ~PrinterDC();
  virtual PrinterPageCaps GetPageCaps() const = 0;
  // The settings the context prints with (paper, orientation, copies).
  virtual DevMode Settings() const = 0;
  // True when the printer itself writes a file (the PDF printer): a job then
  // needs an output file.
  virtual bool WritesFile() const { return false; }
  // Starts the job; with an output file (GBK path) the pages go into that
  // file instead of to the printer. False when the job cannot start.
  virtual bool StartDoc(std::string_view title, std::string_view outputFile) = 0;
  // The next page's drawing context (MM_TEXT, device pixels); none when the
  // job has not started or the page cannot be made.
  virtual DeviceContext* StartPage() = 0;
  virtual bool EndPage() = 0;
  virtual bool EndDoc() = 0;
  // Drops the job: nothing more is printed.
  virtual void AbortDoc() = 0;
  // Why the job could not start, take a page or end, as the system said it;
  // none when it cannot tell.
  virtual std::error_code Error() const { return {}; }
};

// The system's printers.
class PrinterAccess {
 public:
  virtual ~PrinterAccess() = default;
  // The system's default printer as its profile line "device,driver,port";
  // empty when there is none.
  virtual std::string DefaultPrinter() const = 0;
  // The installed printers as the profile lists them: the device name and
  // its line "driver,port".
  virtual std::vector<std::pair<std::string, std::string>> Devices() const = 0;
  // The line "driver,port" of the printer of this device name, as Devices()
  // gives it; none when no installed printer has the name. A printer named
  // by the caller is looked up alone, without listing every printer.
  virtual std::optional<std::string> DeviceLine(std::string_view device) const;
  // The papers a printer offers; none when the driver cannot tell.
  virtual std::optional<std::vector<PrinterPaper>> Papers(std::string_view device, std::string_view port) = 0;
  // The size in bytes of the printer's driver settings; none when the
  // printer cannot be opened.
  virtual std::optional<std::size_t> SettingsSize(std::string_view device) = 0;
  // The driver's default settings; none when the printer cannot be opened.
  virtual std::optional<DevMode> DefaultSettings(std::string_view device) = 0;
  // The driver's own settings window, starting from `settings`: the
  // settings chosen, or none when it was cancelled.
  virtual std::optional<DevMode> EditSettings(std::string_view device, const DevMode& settings) = 0;
  // A device context on the printer; without settings the driver's
  // defaults. None when it cannot be made.
  virtual std::unique_ptr<PrinterDC> CreateDC(std::string_view driver, std::string_view device, std::string_view port,
                                              const DevMode* settings) = 0;
};

// The program-wide printer access; a ScriptedPrinterAccess without printers
// until one is installed.
PrinterAccess& CurrentPrinterAccess();
// Installs `a` (nullptr restores the built-in scripted one); returns the old.
PrinterAccess* SetPrinterAccess(PrinterAccess* a);

class ScopedPrinterAccess {
 public:
  explicit ScopedPrinterAccess(PrinterAccess& a) : old_(SetPrinterAccess(&a)) {}
  ~ScopedPrinterAccess() { SetPrinterAccess(old_); }
  ScopedPrinterAccess(const ScopedPrinterAccess&) = delete;
  ScopedPrinterAccess& operator=(const ScopedPrinterAccess&) = delete;

 private:
  PrinterAccess* old_;
};

// ---- the scripted printers of tests --------------------------------------------------

// One page printed on a scripted printer: what was drawn on it, in order.
struct PrintedPage {
  std::vector<MetaRecord> records;
};

// One job of a scripted printer.
struct PrintedJob {
  std::string device;
  std::string title;
  std::string outputFile;
  DevMode settings;
  std::vector<PrintedPage> pages;
  bool ended = false;
  bool aborted = false;
};

class ScriptedPrinterAccess : public PrinterAccess {
 public:
  struct Printer {
    std::string device;
    std::string driver = "scripted";
    std::string port = "LPT1:";
    std::vector<PrinterPaper> papers;
    bool papersKnown = true;  // false: the driver cannot list its papers
    bool canOpen = true;      // false: the printer cannot be opened
    bool canCreateDC = true;
    std::size_t settingsSize = DevMode::kHeaderSize;
    DevMode defaults;
    int dpi = 600;
    // Unprintable margins in pixels: left, top, right, bottom.
    std::array<int, 4> hardMargins{100, 100, 100, 100};
  };

  // Adds a printer to the profile's devices; the first one added is the
  // default unless SetDefault says otherwise.
  Printer& Add(Printer printer);
  // The default profile line as it stands (may be malformed on purpose).
  void SetDefaultLine(std::string line) { defaultLine_ = std::move(line); }
  // A raw entry of the devices section (may be malformed on purpose).
  void AddDeviceLine(std::string device, std::string line) {
    extraLines_.emplace_back(std::move(device), std::move(line));
  }
  Printer* Find(std::string_view device);
  // The next answers of the settings window: settings, or none (cancelled).
  void AnswerEditSettings(std::optional<DevMode> answer) { editAnswers_.push_back(std::move(answer)); }

  std::string DefaultPrinter() const override;
  std::vector<std::pair<std::string, std::string>> Devices() const override;
  std::optional<std::string> DeviceLine(std::string_view device) const override;
  std::optional<std::vector<PrinterPaper>> Papers(std::string_view device, std::string_view port) override;
  std::optional<std::size_t> SettingsSize(std::string_view device) override;
  std::optional<DevMode> DefaultSettings(std::string_view device) override;
  std::optional<DevMode> EditSettings(std::string_view device, const DevMode& settings) override;
  std::unique_ptr<PrinterDC> CreateDC(std::string_view driver, std::string_view device, std::string_view port,
                                      const DevMode* settings) override;

  // What happened: the system's list read (its default printer or all its
  // printers), papers asked for, settings windows shown, contexts made
  // (with the settings they were made with, none for the defaults) and jobs.
  mutable int listQueries = 0;
  int paperQueries = 0;
  std::vector<DevMode> editedFrom;
  std::vector<std::optional<DevMode>> createdWith;
  std::vector<std::shared_ptr<PrintedJob>> jobs;

 private:
  std::vector<Printer> printers_;
  std::optional<std::string> defaultLine_;
  std::vector<std::pair<std::string, std::string>> extraLines_;
  std::deque<std::optional<DevMode>> editAnswers_;
};

// The size of a paper (0.1 mm) of one of the system's paper codes the
// scripted printers and tests use: A3 (8), A4 (9), A5 (11), B4 (12), B5
// (13), Letter (1), Legal (5); none for other codes.
std::optional<PrinterPaper> StandardPaper(std::int16_t code);

}  // namespace platform
