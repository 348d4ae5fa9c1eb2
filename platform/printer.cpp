/*
 * Turns driver settings into a little-endian byte record and back, keeps the program-wide printer
 * access, and plays printers from memory. The scripted CreateDC works out paper, orientation and
 * margins and hands the resulting pixel measures to a device context. That context expects
 * StartDoc, then StartPage and EndPage for each page, then EndDoc or AbortDoc. StartDoc puts a
 * shared job into the access's own list, and EndPage moves the drawn records into it. The context
 * refers to that list, so the access must outlive it.
 */
#include "platform/printer.h"

#include <algorithm>
#include <cmath>

#include "platform/byte_order.h"

namespace platform {

namespace {

// Written low byte first, so the record begins with the bytes 0x44 0x4D, which read as D and M.
constexpr std::uint16_t kDevModeMark = 0x4D44;  // "DM"
constexpr std::uint16_t kDevModeVersion = 1;

// Folds only A to Z, whatever the locale; other bytes must match exactly.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// There are 254 tenths of a millimetre to the inch: 2100 at 600 dpi gives 4960.6, rounded to 4961.
// Working in double keeps the product from overflowing an int.
int TenthsToPixels(int tenths, int dpi) {
  return static_cast<int>(std::lround(static_cast<double>(tenths) * dpi / 254.0));
}

// A page of a scripted printer: a recorder that reports itself a printer.
class PrinterPageRecorder : public RecordingDeviceContext {
 public:
  PrinterPageRecorder(int dpi, int width, int height) : RecordingDeviceContext(dpi, width, height) {}
  DeviceCaps GetDeviceCaps() const override {
    DeviceCaps caps = RecordingDeviceContext::GetDeviceCaps();
    caps.isPrinter = true;
    return caps;
  }
};

class ScriptedPrinterDC : public PrinterDC {
 public:
  ScriptedPrinterDC(std::string device, PrinterPageCaps caps, DevMode settings,
                    std::vector<std::shared_ptr<PrintedJob>>& jobs)
      : device_(std::move(device)), caps_(caps), settings_(std::move(settings)), jobs_(jobs) {}

  PrinterPageCaps GetPageCaps() const override { return caps_; }
  DevMode Settings() const override { return settings_; }
  bool StartDoc(std::string_view title, std::string_view outputFile) override {
    // The job pointer stays set after EndDoc and AbortDoc, so one context takes one job and a
    // second StartDoc fails.
    if (job_) return false;
    job_ = std::make_shared<PrintedJob>();
    job_->device = device_;
    job_->title = std::string(title);
    job_->outputFile = std::string(outputFile);
    job_->settings = settings_;
    // Listed from the start and shared, so pages and flags set later show through the list, and
    // the job outlives this context.
    jobs_.push_back(job_);
    return true;
  }
  DeviceContext* StartPage() override {
    if (!job_ || job_->ended || job_->aborted) return nullptr;
    // The recorder covers the printable part only. A page still open is replaced and its records
    // are lost; the pointer handed out lasts until the next StartPage, EndPage, EndDoc or
    // AbortDoc.
    page_ = std::make_unique<PrinterPageRecorder>(caps_.logPixelsX, caps_.horzRes, caps_.vertRes);
    return page_.get();
  }
  bool EndPage() override {
    if (!job_ || !page_) return false;
    job_->pages.push_back(PrintedPage{std::move(page_->records)});
    page_.reset();
    return true;
  }
  bool EndDoc() override {
    if (!job_ || job_->aborted) return false;
    // A page without its EndPage is dropped and does not reach the job.
    page_.reset();
    job_->ended = true;
    return true;
  }
  void AbortDoc() override {
    page_.reset();
    // Pages already finished stay in the job; only the flag marks it as dropped.
    if (job_) job_->aborted = true;
  }

 private:
  std::string device_;
  PrinterPageCaps caps_;
  DevMode settings_;
  std::vector<std::shared_ptr<PrintedJob>>& jobs_;
  std::shared_ptr<PrintedJob> job_;
  std::unique_ptr<PrinterPageRecorder> page_;
};

// Returns the pointer by reference so that the setter can assign through it; null stands for the
// fallback printers.
PrinterAccess*& PrinterAccessSlot() {
  static PrinterAccess* current = nullptr;
  return current;
}

PrinterAccess& FallbackPrinters() {
  static ScriptedPrinterAccess fallback;
  return fallback;
}

}  // namespace

PrinterDC::~PrinterDC() = default;

// ---- driver settings -----------------------------------------------------------------

std::vector<std::uint8_t> DevMode::ToBytes() const {
  std::vector<std::uint8_t> out;
  out.reserve(Size());
  AppendLe16(out, kDevModeMark);
  AppendLe16(out, kDevModeVersion);
  AppendLe32(out, static_cast<std::uint32_t>(Size()));
  AppendLe32(out, fields);
  // This order fixes the offsets 12 to 26 that FromBytes reads; change both together. Twelve bytes
  // come before it and sixteen here, which makes kHeaderSize 28.
  for (std::int16_t v : {orientation, paperSize, paperLength, paperWidth, copies, duplex, color, printQuality}) {
    AppendLe16(out, static_cast<std::uint16_t>(v));
  }
  out.insert(out.end(), driverExtra.begin(), driverExtra.end());
  return out;
}

std::optional<DevMode> DevMode::FromBytes(std::span<const std::uint8_t> bytes) {
  // Must come first: the loads below reach up to byte 27.
  if (bytes.size() < kHeaderSize) return std::nullopt;
  if (LoadLe16(bytes, 0) != kDevModeMark || LoadLe16(bytes, 2) != kDevModeVersion) return std::nullopt;
  // The sizes must agree exactly, so extra bytes at the end are refused as well as missing ones.
  // With 3 driver bytes the record is 31 long and must say 31.
  if (LoadLe32(bytes, 4) != bytes.size()) return std::nullopt;
  DevMode dm;
  dm.fields = LoadLe32(bytes, 8);
  auto at = [&bytes](std::size_t offset) { return static_cast<std::int16_t>(LoadLe16(bytes, offset)); };
  dm.orientation = at(12);
  dm.paperSize = at(14);
  dm.paperLength = at(16);
  dm.paperWidth = at(18);
  dm.copies = at(20);
  dm.duplex = at(22);
  dm.color = at(24);
  dm.printQuality = at(26);
  dm.driverExtra.assign(bytes.begin() + kHeaderSize, bytes.end());
  return dm;
}

// ---- the program-wide access ---------------------------------------------------------

std::optional<std::string> PrinterAccess::DeviceLine(std::string_view device) const {
  // Matches the name byte for byte and takes the first hit. The list is a temporary that lives
  // through the loop, so the line can be moved out of it.
  for (auto& [name, line] : Devices())
    if (name == device) return std::move(line);
  return std::nullopt;
}

PrinterAccess& CurrentPrinterAccess() {
  PrinterAccess* a = PrinterAccessSlot();
  return a ? *a : FallbackPrinters();
}

// Takes no ownership. The old value may be null, and passing it back restores the fallback, which
// lets ScopedPrinterAccess nest.
PrinterAccess* SetPrinterAccess(PrinterAccess* a) {
  PrinterAccess* old = PrinterAccessSlot();
  PrinterAccessSlot() = a;
  return old;
}

std::optional<PrinterPaper> StandardPaper(std::int16_t code) {
  // clang-format off
  static const PrinterPaper kPapers[] = {
      {1, 2159, 2794, "Letter"},
      {5, 2159, 3556, "Legal"},
      {8, 2970, 4200, "A3"},
      {9, 2100, 2970, "A4"},
      {11, 1480, 2100, "A5"},
      {12, 2570, 3640, "B4"},
      {13, 1820, 2570, "B5"},
  };
  // clang-format on
  for (const PrinterPaper& p : kPapers) {
    if (p.code == code) return p;
  }
  return std::nullopt;
}

// ---- scripted printers ---------------------------------------------------------------

ScriptedPrinterAccess::Printer& ScriptedPrinterAccess::Add(Printer printer) {
  // The reference returned points into the vector, so a later Add may invalidate it.
  printers_.push_back(std::move(printer));
  return printers_.back();
}

ScriptedPrinterAccess::Printer* ScriptedPrinterAccess::Find(std::string_view device) {
  for (Printer& p : printers_) {
    // Ignores case, unlike DeviceLine; of two printers with the same name the first wins.
    if (SameNameIgnoringCase(p.device, device)) return &p;
  }
  return nullptr;
}

std::string ScriptedPrinterAccess::DefaultPrinter() const {
  ++listQueries;
  if (defaultLine_) return *defaultLine_;
  if (printers_.empty()) return {};
  const Printer& p = printers_.front();
  return p.device + "," + p.driver + "," + p.port;
}

std::vector<std::pair<std::string, std::string>> ScriptedPrinterAccess::Devices() const {
  ++listQueries;
  std::vector<std::pair<std::string, std::string>> lines;
  for (const Printer& p : printers_) lines.emplace_back(p.device, p.driver + "," + p.port);
  lines.insert(lines.end(), extraLines_.begin(), extraLines_.end());
  return lines;
}

// Searches in the order of Devices() but leaves listQueries alone, so a single lookup does not
// count as reading the list.
std::optional<std::string> ScriptedPrinterAccess::DeviceLine(std::string_view device) const {
  for (const Printer& p : printers_)
    if (p.device == device) return p.driver + "," + p.port;
  for (const auto& [name, line] : extraLines_)
    if (name == device) return line;
  return std::nullopt;
}

std::optional<std::vector<PrinterPaper>> ScriptedPrinterAccess::Papers(std::string_view device,
                                                                       std::string_view /*port*/) {
  ++paperQueries;
  Printer* p = Find(device);
  // None means the papers cannot be told; a known printer without papers gives an empty list
  // instead.
  if (!p || !p->papersKnown) return std::nullopt;
  return p->papers;
}

std::optional<std::size_t> ScriptedPrinterAccess::SettingsSize(std::string_view device) {
  Printer* p = Find(device);
  if (!p || !p->canOpen) return std::nullopt;
  return p->settingsSize;
}

std::optional<DevMode> ScriptedPrinterAccess::DefaultSettings(std::string_view device) {
  Printer* p = Find(device);
  if (!p || !p->canOpen) return std::nullopt;
  DevMode dm = p->defaults;
  // Pads or cuts the driver's part so that Size() equals settingsSize: 128 leaves 100 bytes after
  // the header.
  if (p->settingsSize > DevMode::kHeaderSize) dm.driverExtra.resize(p->settingsSize - DevMode::kHeaderSize, 0);
  return dm;
}

std::optional<DevMode> ScriptedPrinterAccess::EditSettings(std::string_view device, const DevMode& settings) {
  // Recorded before the checks, so requests for unknown printers show up too.
  editedFrom.push_back(settings);
  if (!Find(device) || editAnswers_.empty()) return std::nullopt;
  // A queued none is a cancelled window and is used up like any other answer. An unknown printer
  // returned earlier and leaves the queue as it was.
  if (!editAnswers_.front()) {
    editAnswers_.pop_front();
    return std::nullopt;
  }
  DevMode answer = std::move(*editAnswers_.front());
  editAnswers_.pop_front();
  return answer;
}

std::unique_ptr<PrinterDC> ScriptedPrinterAccess::CreateDC(std::string_view /*driver*/, std::string_view device,
                                                           std::string_view /*port*/, const DevMode* settings) {
  Printer* p = Find(device);
  // Failed attempts are recorded too, since the checks come after.
  createdWith.push_back(settings ? std::optional<DevMode>(*settings) : std::nullopt);
  if (!p || !p->canOpen || !p->canCreateDC) return nullptr;
  DevMode used = settings ? *settings : p->defaults;
  // The paper the settings name, else the driver's default paper, else A4.
  auto paperOf = [p](std::int16_t code) -> std::optional<PrinterPaper> {
    // The printer's own list goes first, so it can give a standard code another size.
    for (const PrinterPaper& paper : p->papers) {
      if (paper.code == code) return paper;
    }
    return StandardPaper(code);
  };
  std::optional<PrinterPaper> paper;
  if (settings && (settings->fields & DM_PAPERSIZE)) {
    if (settings->paperSize == DMPAPER_USER) {
      paper = PrinterPaper{DMPAPER_USER, settings->paperWidth, settings->paperLength, "User"};
    } else {
      paper = paperOf(settings->paperSize);
    }
  }
  // Also reached when the settings name a code that neither list knows.
  if (!paper) paper = paperOf(p->defaults.paperSize);
  if (!paper && !p->papers.empty()) paper = p->papers.front();
  // Code 9 is in the standard table, so the paper is set by the time it is read below.
  if (!paper) paper = StandardPaper(9);
  int width = paper->width;
  int height = paper->height;
  // The orientation in the settings counts only when its field bit is set.
  const bool landscape = (settings && (settings->fields & DM_ORIENTATION))
                             ? settings->orientation == DMORIENT_LANDSCAPE
                             : p->defaults.orientation == DMORIENT_LANDSCAPE;
  // Papers are stored upright, so they are turned before the margins apply; the margins belong to
  // the page as turned.
  if (landscape) std::swap(width, height);
  PrinterPageCaps caps;
  caps.logPixelsX = caps.logPixelsY = p->dpi;
  caps.physicalWidth = TenthsToPixels(width, p->dpi);
  caps.physicalHeight = TenthsToPixels(height, p->dpi);
  caps.physicalOffsetX = p->hardMargins[0];
  caps.physicalOffsetY = p->hardMargins[1];
  // A4 upright at 600 dpi with margins of 100 leaves 4961 - 200 = 4761 pixels; margins wider than
  // the paper give 0.
  caps.horzRes = std::max(0, caps.physicalWidth - p->hardMargins[0] - p->hardMargins[2]);
  caps.vertRes = std::max(0, caps.physicalHeight - p->hardMargins[1] - p->hardMargins[3]);
  // The settings go in as given: a paper found by falling back shows only in the page measures.
  return std::make_unique<ScriptedPrinterDC>(p->device, caps, used, jobs);
}

}  // namespace platform
