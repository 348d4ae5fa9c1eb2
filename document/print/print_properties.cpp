/*
 * Edits a working copy of a document's print options against the printers at hand: it picks a
 * printer, fits the paper to the driver settings, checks typed numbers and opens the printer's
 * device context. PrepareNamedPrinter or BuildPrinterList has to succeed first, since they load
 * working_ from the document and set chosen_, on which the paper and settings methods depend.
 * Changes gather in working_ until ApplyPrintInfo copies them back; ShowPrinterPaper and
 * CreatePrinterDC also copy it back when they had to make driver settings from the defaults. The
 * window is a callable set from outside, and DoModal hands it the dialog. Lengths are in tenths of
 * a millimetre.
 */
#include "document/print/print_properties.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <limits>

#include "document/efad_doc.h"
#include "document/print/page_format.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/units.h"

namespace document {

namespace {

using platform::G;

// The profile reads values of at most 199 characters.
constexpr std::size_t kProfileValueLimit = 199;
constexpr int kLengthLimit = 5000;  // 500 mm
// A printer paper within a millimetre of the logical paper is that paper.
constexpr int kSamePaper = 10;

// Being local to the function, the static is built at its first use, so a window can be set even
// while other static objects are still being constructed.
PrintPropertiesWindow& TheWindow() {
  static PrintPropertiesWindow window;
  return window;
}

// Folds A to Z only, byte by byte, so the result does not change with the locale.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The parts of a profile line between commas, empty parts skipped, at most
// `count` of them.
std::vector<std::string> Tokens(std::string_view line, std::size_t count) {
  if (line.size() > kProfileValueLimit) line = line.substr(0, kProfileValueLimit);
  std::vector<std::string> parts;
  std::size_t at = 0;
  // "lp,,port" gives "lp" and "port", while ",,," gives nothing. After a trailing comma `at`
  // equals the length; the empty rest is dropped and the loop ends.
  while (at <= line.size() && parts.size() < count) {
    const std::size_t comma = line.find(',', at);
    const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
    if (end > at) parts.emplace_back(line.substr(at, end - at));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return parts;
}

// The pattern must hold exactly one %d. It is converted to GBK before formatting, and snprintf
// cuts a result that would not fit the buffer.
std::string FormatNumber(const char* utf8Pattern, int value) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, G(utf8Pattern).c_str(), value);
  return buffer;
}

void StopBox(std::string_view utf8) { platform::AfxMessageBox(G(utf8), platform::MB_OK | platform::MB_ICONSTOP); }

// The cast comes before the division, which would otherwise drop the fraction: 2480 pixels at 300
// dpi are 8.27 inches, not 8.
double Inches(int pixels, int dpi) { return static_cast<double>(pixels) / dpi; }

int InchesToTenthsHalfUp(double inches) {
  return textcore::RoundHalfUp(textcore::ConvertUnits(inches, textcore::kUnitInch, textcore::kUnitTenthMm));
}

int InchesToTenthsUp(double inches) {
  return textcore::RoundUpFromTenth(textcore::ConvertUnits(inches, textcore::kUnitInch, textcore::kUnitTenthMm));
}

// The settings as bytes with the paper fields and the field mask cleared.
std::vector<std::uint8_t> BeyondPaper(platform::DevMode dm) {
  // The argument is a copy, so the caller's settings stay as they are. With these fields zeroed,
  // two results differ only where something other than the paper differs.
  dm.fields = 0;
  dm.paperSize = 0;
  dm.orientation = 0;
  dm.paperLength = 0;
  dm.paperWidth = 0;
  return dm.ToBytes();
}

// The four page range choices exclude each other; SetRange clears them all through this mask
// before setting one.
constexpr std::uint32_t kRangeBits = kPrintFromCurrentPage | kPrintAllPages | kPrintBlockPages | kPrintPageRange;

}  // namespace

void FreeDevMode(CDocPrintInfo& info) { info.m_printerSettings.reset(); }

// With the paper code at 0 as well, the next settings made by PrinterDevMode follow the logical
// paper instead of a paper chosen earlier.
void ClearDevMode(CDocPrintInfo& info) {
  info.m_paperCode = 0;
  FreeDevMode(info);
}

PrinterPageMetrics GetPrinterPageMetrics(const platform::PrinterPageCaps& caps) {
  PrinterPageMetrics m;
  m.deviceWidth = caps.horzRes;
  m.deviceHeight = caps.vertRes;
  m.deviceOffsetX = caps.physicalOffsetX;
  m.deviceOffsetY = caps.physicalOffsetY;
  // Without a usable resolution only the device pixel values are filled in; going on would divide
  // by zero.
  if (caps.logPixelsX <= 0 || caps.logPixelsY <= 0) return m;
  const int dx = caps.logPixelsX;
  const int dy = caps.logPixelsY;
  m.paperWidth = InchesToTenthsHalfUp(Inches(caps.physicalWidth, dx));
  m.paperHeight = InchesToTenthsHalfUp(Inches(caps.physicalHeight, dy));
  m.hardLeft = InchesToTenthsUp(Inches(caps.physicalOffsetX, dx));
  m.hardTop = InchesToTenthsUp(Inches(caps.physicalOffsetY, dy));
  // The right margin is what is left of the sheet after the printable width and the left offset.
  // With 2480 pixels of paper, 2400 printable and an offset of 40, another 40 pixels remain, about
  // 3.4 mm at 300 dpi.
  m.hardRight =
      InchesToTenthsUp(Inches(caps.physicalWidth, dx) - Inches(caps.horzRes, dx) - Inches(caps.physicalOffsetX, dx));
  m.hardBottom =
      InchesToTenthsUp(Inches(caps.physicalHeight, dy) - Inches(caps.vertRes, dy) - Inches(caps.physicalOffsetY, dy));
  // Taken from the rounded values rather than from the pixels, so that margins and printable width
  // add up exactly to the paper width.
  m.printableWidth = m.paperWidth - m.hardLeft - m.hardRight;
  m.printableHeight = m.paperHeight - m.hardTop - m.hardBottom;
  return m;
}

PrinterPageMetrics GetPrinterPageMetrics(const platform::PrinterDC& dc) {
  return GetPrinterPageMetrics(dc.GetPageCaps());
}

void SetPrintPropertiesWindow(PrintPropertiesWindow window) { TheWindow() = std::move(window); }

// The static outlives each dialog, and the returned reference lets the caller write the tab to be
// shown next time.
int& PrintPropertiesDialog::RememberedTab() {
  static int tab = 0;
  return tab;
}

PrintPropertiesDialog::PrintPropertiesDialog(CEFADDoc& doc, int mode) : doc_(doc), mode_(mode) {}

int PrintPropertiesDialog::DoModal() {
  // With no window set, the call counts as cancelled.
  if (!TheWindow()) return platform::IDCANCEL;
  return TheWindow()(*this);
}

// ---- printers ------------------------------------------------------------------------

void PrintPropertiesDialog::StartPrinterList() {
  built_ = true;
  working_.CopyFrom(doc_.m_printInfo);
  // The number of copies is chosen anew for each run, so the document's last value is not taken
  // over. ApplyPrintInfo allows for this when it decides whether the document changed.
  working_.m_copies = 1;
  devices_.clear();
  drivers_.clear();
  ports_.clear();
  papers_.clear();
  papersLoaded_ = false;
  chosen_ = -1;
}

// Prepares one printer by name without any message box. It returns false when the printer has no
// profile line, when the line lacks a driver or port, or when the port is "none"; chosen_ is then
// still -1.
bool PrintPropertiesDialog::PrepareNamedPrinter(std::string_view device) {
  StartPrinterList();
  const std::optional<std::string> line = platform::CurrentPrinterAccess().DeviceLine(device);
  if (!line) return false;
  const std::vector<std::string> parts = Tokens(line->empty() ? std::string_view(",,,") : *line, 2);
  if (parts.size() < 2 || SameNameIgnoringCase(parts[1], "none")) return false;
  devices_.emplace_back(device);
  drivers_.push_back(parts[0]);
  ports_.push_back(parts[1]);
  chosen_ = 0;
  // The settings the options keep belong to their own printer only.
  if (!working_.m_printerName || !SameNameIgnoringCase(device, *working_.m_printerName)) SetPrinterName();
  return true;
}

// Lists the printers that have both a driver and a port other than "none", then picks the one the
// options name or else the default. It fails with a message if no default printer is defined or
// the default is not among those listed.
bool PrintPropertiesDialog::BuildPrinterList() {
  StartPrinterList();

  platform::PrinterAccess& access = platform::CurrentPrinterAccess();
  std::string defaultLine = access.DefaultPrinter();
  if (defaultLine.empty()) defaultLine = ",,,";
  // The default line must hold device, driver and port; only the device name is used further on.
  const std::vector<std::string> defaults = Tokens(defaultLine, 3);
  if (defaults.size() < 3) {
    StopBox("没有安装默认打印机!");
    return false;
  }
  int defaultIndex = -1;
  int savedIndex = -1;
  for (const auto& [device, value] : access.Devices()) {
    const std::vector<std::string> parts = Tokens(value.empty() ? std::string_view(",,,") : value, 2);
    if (parts.size() < 2 || SameNameIgnoringCase(parts[1], "none")) continue;
    devices_.push_back(device);
    drivers_.push_back(parts[0]);
    ports_.push_back(parts[1]);
    // The index is that of the entry just added; skipped printers get none, so it may differ from
    // the position in Devices().
    const int index = static_cast<int>(devices_.size()) - 1;
    if (SameNameIgnoringCase(device, defaults[0])) defaultIndex = index;
    if (working_.m_printerName && SameNameIgnoringCase(device, *working_.m_printerName)) savedIndex = index;
  }
  if (defaultIndex < 0 || devices_.empty()) {
    StopBox("当前打印机设备定义错误.");
    return false;
  }
  // The saved printer is gone or was never set. SetPrinterName then also drops the stored
  // settings, which belong to another printer; in the other branch they are kept.
  if (savedIndex < 0) {
    chosen_ = defaultIndex;
    SetPrinterName();
  } else {
    chosen_ = savedIndex;
  }
  return true;
}

void PrintPropertiesDialog::SetPrinterName() {
  // A driver's record fits its own printer, so it must go whenever the name changes.
  FreeDevMode(working_);
  if (chosen_ >= 0) working_.m_printerName = devices_[static_cast<std::size_t>(chosen_)];
}

void PrintPropertiesDialog::SelectPrinter(int index) {
  // Choosing the current printer again returns here, so its edited settings are not thrown away.
  if (index < 0 || index >= PrinterCount() || index == chosen_) return;
  chosen_ = index;
  SetPrinterName();
  // The paper list belongs to the printer just left; clearing the flag makes LoadPrinterPapers ask
  // for the new one.
  papers_.clear();
  papersLoaded_ = false;
}

bool PrintPropertiesDialog::SelectPrinterNamed(std::string_view device) {
  for (int i = 0; i < PrinterCount(); ++i) {
    if (!SameNameIgnoringCase(DeviceName(i), device)) continue;
    // Does nothing if this printer is already chosen, yet the method still reports it as found.
    SelectPrinter(i);
    return true;
  }
  return false;
}

std::string PrintPropertiesDialog::PrinterComboText(int i) const { return PortName(i) + G("上的") + DeviceName(i); }

// ---- papers --------------------------------------------------------------------------

bool PrintPropertiesDialog::LoadPrinterPapers() {
  if (chosen_ < 0) return false;
  if (papersLoaded_) return true;
  // Only a successful answer is remembered. After a failure the next call asks the printer again
  // and may show the message again.
  auto papers = platform::CurrentPrinterAccess().Papers(DeviceName(chosen_), PortName(chosen_));
  if (!papers || papers->empty()) {
    StopBox("寻找当前打印机的纸张出错!");
    return false;
  }
  papers_ = std::move(*papers);
  papersLoaded_ = true;
  return true;
}

// Searches the papers loaded so far without loading any. The pointer leads into papers_ and is
// lost once that list is cleared or replaced.
const platform::PrinterPaper* PrintPropertiesDialog::PaperOfCode(int code) const {
  for (const platform::PrinterPaper& p : papers_) {
    if (p.code == code) return &p;
  }
  return nullptr;
}

const platform::PrinterPaper* PrintPropertiesDialog::PaperWithin(int width, int height, int most) const {
  // The tolerance grows by 1 mm a round, so an exact paper is found before a near one, and list
  // order decides within a round. A paper may be larger by t but smaller by a fifth of it only:
  // for a page 2100 wide, a paper of 2110 fits at t = 10, one of 2095 not before t = 30.
  for (int t = 0; t <= most; t += 10) {
    const int under = t / 5;
    for (const platform::PrinterPaper& p : papers_) {
      if (p.width - width <= t && width - p.width <= under && p.height - height <= t && height - p.height <= under) {
        return &p;
      }
    }
  }
  return nullptr;
}

// Picks the paper in falling order of fit: close in size (at most 20 mm larger or 4 mm smaller),
// then the first that is larger both ways, then the first that is wider, then the first listed.
// The result is -1 only when there are no papers.
int PrintPropertiesDialog::FindPrinterPaper(int width, int height) {
  LoadPrinterPapers();
  if (papers_.empty()) return -1;
  if (const platform::PrinterPaper* p = PaperWithin(width, height, 200)) return p->code;
  for (const platform::PrinterPaper& p : papers_) {
    if (p.width > width && p.height > height) return p.code;
  }
  for (const platform::PrinterPaper& p : papers_) {
    if (p.width > width) return p.code;
  }
  return papers_.front().code;
}

void PrintPropertiesDialog::PageOnPaper(int& width, int& height) const {
  const PageFormat& pf = LogicalPaper();
  width = pf.m_paperWidth;
  height = pf.m_paperHeight;
  // A page printed turned takes up the paper with its sides exchanged.
  if (working_.m_flags & kPrintRotate) std::swap(width, height);
}

// Sets the orientation from the sizes when the paper in the settings is the size of the page, so
// that the sheet lies as the page does. Nothing else in the settings changes, and a paper of
// unknown or different size leaves them untouched.
void PrintPropertiesDialog::LayPaperAsPage(platform::DevMode& dm) const {
  int width = 0;
  int length = 0;
  if (dm.paperSize == platform::DMPAPER_USER) {
    width = dm.paperWidth;
    length = dm.paperLength;
  } else {
    // The printer's own figures come first; the standard table serves when its papers are not
    // loaded or do not include this code.
    const platform::PrinterPaper* listed = papersLoaded_ ? PaperOfCode(dm.paperSize) : nullptr;
    const std::optional<platform::PrinterPaper> known =
        listed ? std::optional<platform::PrinterPaper>(*listed) : platform::StandardPaper(dm.paperSize);
    if (!known) return;
    width = known->width;
    length = known->height;
  }
  int pageWidth = 0;
  int pageHeight = 0;
  PageOnPaper(pageWidth, pageHeight);
  auto near = [](int a, int b) { return std::abs(a - b) <= kSamePaper; };
  std::int16_t orientation = 0;
  // Paper of 2100 by 2970 with a page of 2970 by 2100 fails this test and passes the next, giving
  // landscape. A nearly square page can pass both and stays portrait.
  if (near(width, pageWidth) && near(length, pageHeight)) {
    orientation = platform::DMORIENT_PORTRAIT;
  } else if (near(width, pageHeight) && near(length, pageWidth)) {
    orientation = platform::DMORIENT_LANDSCAPE;
  } else {
    return;  // another paper: placed, tiled or joined as the user chose
  }
  // The bit in the field mask tells the driver that the orientation value is to be used.
  dm.fields |= platform::DM_ORIENTATION;
  dm.orientation = orientation;
}

// Writes paper and orientation into fresh driver settings. A paper code kept in the options is
// used if the printer offers it; otherwise a paper is found for the document's logical paper.
void PrintPropertiesDialog::ApplyPaperToDevMode(platform::DevMode& dm) {
  const int code = working_.m_paperCode;
  const bool knownCode = (code >= 1 && code <= 68) || code == CDocPrintInfo::kUserPaperCode;
  if (knownCode && LoadPrinterPapers() && PaperOfCode(code)) {
    dm.fields |= platform::DM_PAPERSIZE | platform::DM_ORIENTATION;
    dm.paperSize = static_cast<std::int16_t>(code);
    if (code == CDocPrintInfo::kUserPaperCode) {
      dm.fields |= platform::DM_PAPERWIDTH | platform::DM_PAPERLENGTH;
      dm.paperWidth = working_.m_userPaperWidth;
      dm.paperLength = working_.m_userPaperLength;
    }
    // Only 2 means landscape; any other stored value is taken as portrait. LayPaperAsPage may
    // still overrule it when the paper has the page's size.
    dm.orientation = working_.m_orientation == 2 ? platform::DMORIENT_LANDSCAPE : platform::DMORIENT_PORTRAIT;
    LayPaperAsPage(dm);
    return;
  }
  // The logical paper as the page lies on it: a page wider than high (or
  // one higher than wide printed turned) is landscape paper, whatever the
  // page format's orientation says (its papers are listed upright), so
  // that the printed page is the page laid out.
  int pageWidth = 0;
  int pageHeight = 0;
  PageOnPaper(pageWidth, pageHeight);
  const bool landscape = pageWidth > pageHeight;
  // Papers are compared upright, the shorter side as width. A page of 2970 by 2100 is looked up as
  // 2100 by 2970, and the turn is carried by the orientation alone.
  int width = std::min(pageWidth, pageHeight);
  int height = std::max(pageWidth, pageHeight);
  const std::int16_t orientation = landscape ? platform::DMORIENT_LANDSCAPE : platform::DMORIENT_PORTRAIT;
  // The settings hold paper sizes in 16 bits, so a larger page cannot be given as a user size and
  // goes through the list instead.
  constexpr int kMost = std::numeric_limits<std::int16_t>::max();
  // A printer that takes paper of any size prints on the logical paper
  // itself, unless one of its papers is that paper within a millimetre.
  if (LoadPrinterPapers() && PaperOfCode(CDocPrintInfo::kUserPaperCode) && !PaperWithin(width, height, 10) &&
      width > 0 && height > 0 && width <= kMost && height <= kMost) {
    dm.fields |= platform::DM_PAPERSIZE | platform::DM_ORIENTATION | platform::DM_PAPERWIDTH | platform::DM_PAPERLENGTH;
    dm.paperSize = CDocPrintInfo::kUserPaperCode;
    dm.paperWidth = static_cast<std::int16_t>(width);
    dm.paperLength = static_cast<std::int16_t>(height);
    dm.orientation = orientation;
    return;
  }
  const int found = FindPrinterPaper(width, height);
  // With no paper list the driver's default paper stays in place.
  if (found == -1) return;
  dm.fields |= platform::DM_PAPERSIZE | platform::DM_ORIENTATION;
  dm.paperSize = static_cast<std::int16_t>(found);
  dm.orientation = orientation;
}

// Returns the settings for the chosen printer, keeping those stored in working_ if they still fit
// and otherwise making new ones from the driver's defaults. The flag `made` is set only in the
// second case and tells the caller to copy the options to the document. Without a printer, or if
// the driver gives no size or defaults, the result is empty.
std::optional<platform::DevMode> PrintPropertiesDialog::PrinterDevMode(bool* made) {
  if (made) *made = false;
  if (chosen_ < 0) return std::nullopt;
  platform::PrinterAccess& access = platform::CurrentPrinterAccess();
  const std::string& device = DeviceName(chosen_);
  const std::optional<std::size_t> size = access.SettingsSize(device);
  if (!size) return std::nullopt;
  // A record of another size than the driver now asks for is not reused; new settings replace it.
  if (working_.m_printerSettings && working_.m_printerSettings->size() == *size) {
    if (auto stored = platform::DevMode::FromBytes(*working_.m_printerSettings)) {
      const platform::DevMode before = *stored;
      LayPaperAsPage(*stored);
      // The bytes are rewritten only if the orientation really changed, so an untouched record
      // stays byte for byte the same.
      if (!(*stored == before)) working_.m_printerSettings = stored->ToBytes();
      return stored;
    }
  }
  std::optional<platform::DevMode> dm = access.DefaultSettings(device);
  if (!dm) return std::nullopt;
  ApplyPaperToDevMode(*dm);
  working_.m_printerSettings = dm->ToBytes();
  if (made) *made = true;
  return dm;
}

void PrintPropertiesDialog::ShowPrinterPaper() {
  if (chosen_ < 0) return;
  LoadPrinterPapers();
  std::optional<platform::DevMode> dm;
  // The decoding on the right runs only if there are settings; with none, or with bytes that do
  // not decode, PrinterDevMode supplies them.
  if (working_.SettingsLength() == 0 || !(dm = platform::DevMode::FromBytes(*working_.m_printerSettings))) {
    bool made = false;
    dm = PrinterDevMode(&made);
    // New default settings go to the document at once, with the rest of the working copy and
    // without marking it modified.
    if (made) doc_.m_printInfo.CopyFrom(working_);
  } else {
    // The paper as the job will lay it (the page turned or not since the
    // settings were stored).
    LayPaperAsPage(*dm);
  }
  // Cleared before the checks below, so a paper that cannot be named shows as blank rather than as
  // the one before.
  printerPaperText_.clear();
  printerPaperWidthText_.clear();
  printerPaperHeightText_.clear();
  if (!dm) return;
  const platform::PrinterPaper* paper = PaperOfCode(dm->paperSize);
  if (!paper) return;
  const bool landscape = dm->orientation != platform::DMORIENT_PORTRAIT;
  int width = paper->width;
  int height = paper->height;
  // A user-defined paper has its size in the settings, not in the printer's list.
  if (dm->paperSize == platform::DMPAPER_USER) {
    width = dm->paperWidth;
    height = dm->paperLength;
  }
  // Sizes up to here are for upright paper; the texts show the sheet as it lies.
  if (landscape) std::swap(width, height);
  printerPaperText_ = G(landscape ? " 横放 " : " 纵放 ") + paper->name;
  printerPaperWidthText_ = textcore::FormatTenths(width);
  printerPaperHeightText_ = textcore::FormatTenths(height);
  printerPaperWidth_ = width;
  printerPaperHeight_ = height;
}

std::string PrintPropertiesDialog::LogicalPaperText() const {
  const PageFormat& pf = LogicalPaper();
  const bool landscape = pf.m_orientation == PageFormat::kLandscape;
  const auto& rows = PaperTable();
  // The name of the user-defined row stands unless one of the rows before it matches exactly.
  std::string name = rows[kUserPaperRow].name;
  for (int i = 0; i < kUserPaperRow; ++i) {
    const PaperSize& row = rows[static_cast<std::size_t>(i)];
    // Table rows are upright, so a landscape page of 2970 by 2100 matches a row of 2100 by 2970.
    const bool same = landscape ? (row.width == pf.m_paperHeight && row.height == pf.m_paperWidth)
                                : (row.width == pf.m_paperWidth && row.height == pf.m_paperHeight);
    if (same) {
      name = row.name;
      break;
    }
  }
  return G(landscape ? " 横放 " : " 纵放 ") + name;
}

std::string PrintPropertiesDialog::LogicalPaperWidthText() const {
  int width = LogicalPaper().m_paperWidth;
  int height = LogicalPaper().m_paperHeight;
  ShownPaperSize(width, height);
  return textcore::FormatTenths(width);
}

std::string PrintPropertiesDialog::LogicalPaperHeightText() const {
  int width = LogicalPaper().m_paperWidth;
  int height = LogicalPaper().m_paperHeight;
  ShownPaperSize(width, height);
  return textcore::FormatTenths(height);
}

bool PrintPropertiesDialog::EditDriverSettings() {
  const std::optional<platform::DevMode> old = PrinterDevMode();
  if (!old) {
    StopBox("不能打开打印机设备.");
    return false;
  }
  std::optional<platform::DevMode> edited = platform::CurrentPrinterAccess().EditSettings(DeviceName(chosen_), *old);
  // Cancelled by the user or refused by the driver: no message, and no edited values are taken.
  if (!edited) return false;
  // Has to come before the values are taken over, so that the record and m_orientation agree.
  LayPaperAsPage(*edited);
  working_.m_printerSettings = edited->ToBytes();
  // The driver's record is not stored in the document file, but these paper fields are;
  // ApplyPaperToDevMode can rebuild the paper from them after loading.
  working_.m_paperCode = edited->paperSize;
  working_.m_orientation = edited->orientation;
  working_.m_userPaperWidth = edited->paperWidth;
  working_.m_userPaperLength = edited->paperLength;
  ShowPrinterPaper();
  // The hint appears only if something other than the paper changed, as the paper alone is kept in
  // the options.
  if (BeyondPaper(*edited) != BeyondPaper(*old)) {
    platform::AfxMessageBox(
        G("    如果你要让系统记住打印机的某些设置，请\r\r在CUPS的打印机管理中(浏览器打开 http://localhost:631\r\r"
          "或用 lpoptions 命令)设置该打印机的默认选项。"),
        platform::MB_OK | platform::MB_ICONINFORMATION);
  }
  return true;
}

// ---- the printer device context ------------------------------------------------------

std::unique_ptr<platform::PrinterDC> PrintPropertiesDialog::CreatePrinterDC(int mode) {
  if (chosen_ < 0) return nullptr;
  platform::PrinterAccess& access = platform::CurrentPrinterAccess();
  // Mode 1 opens the printer without passing any settings, so the options and the paper do not
  // come into it.
  if (mode == 1) return access.CreateDC(DriverName(chosen_), DeviceName(chosen_), PortName(chosen_), nullptr);
  bool made = false;
  std::optional<platform::DevMode> dm = PrinterDevMode(&made);
  if (!dm) return nullptr;
  if (made) doc_.m_printInfo.CopyFrom(working_);
  if (working_.m_flags & kPrintCopiesByPrinter) {
    // The settings hold the copies in 16 bits, hence the limit of 32767. The number goes into this
    // call's settings only, not into the stored record, and without the flag it is not passed at
    // all.
    dm->copies = static_cast<std::int16_t>(std::clamp(working_.m_copies, 1, 32767));
    dm->fields |= platform::DM_COPIES;
  }
  return access.CreateDC(DriverName(chosen_), DeviceName(chosen_), PortName(chosen_), &*dm);
}

// ---- the working copy ----------------------------------------------------------------

const PageFormat& PrintPropertiesDialog::LogicalPaper() const { return doc_.m_pageFormat; }

bool PrintPropertiesDialog::DocumentHasBlock() const { return doc_.HasBlock(); }

bool PrintPropertiesDialog::BookletPossible() const { return doc_.IsFoldedHalfPages(); }

// Removes choices the document cannot offer before the window shows them: a block range becomes
// printing from the current page, and booklet printing is switched off.
void PrintPropertiesDialog::PrepareForWindow() {
  if (!DocumentHasBlock() && (working_.m_flags & kPrintBlockPages)) {
    working_.m_flags &= ~static_cast<std::uint32_t>(kPrintBlockPages);
    working_.m_flags |= kPrintFromCurrentPage;
  }
  if (!BookletPossible()) working_.m_flags &= ~static_cast<std::uint32_t>(kPrintBooklet);
}

PrintPropertiesDialog::Placement PrintPropertiesDialog::GetPlacement() const {
  // The bits can be set together, so the order decides: joining, then tiling, then top left.
  if (working_.m_flags & kPrintJoinPages) return kJoined;
  if (working_.m_flags & kPrintTile) return kTiled;
  if (working_.m_flags & kPrintTopLeft) return kTopLeft;
  return kCentred;
}

void PrintPropertiesDialog::SetPlacement(Placement p) {
  std::uint32_t& flags = working_.m_flags;
  if (p == kJoined) {
    flags |= kPrintJoinPages;
    // The top left bit is kept while joining. GetPlacement reports joined all the same, and
    // Describe still uses the bit for printer paper larger than the page.
    flags &= ~static_cast<std::uint32_t>(kPrintTile);
    return;
  }
  flags &= ~static_cast<std::uint32_t>(kPrintJoinPages | kPrintTopLeft | kPrintTile);
  if (p == kTopLeft) flags |= kPrintTopLeft;
  if (p == kTiled) flags |= kPrintTile;
}

void PrintPropertiesDialog::SetRange(std::uint32_t bit) {
  working_.m_flags &= ~kRangeBits;
  // Bits outside the mask are ignored. If none is left, GetRange reads the result as printing from
  // the current page.
  working_.m_flags |= bit & kRangeBits;
}

std::uint32_t PrintPropertiesDialog::GetRange() const {
  const std::uint32_t flags = working_.m_flags;
  if (flags & kPrintAllPages) return kPrintAllPages;
  if (flags & kPrintBlockPages) return kPrintBlockPages;
  if (flags & kPrintPageRange) return kPrintPageRange;
  return kPrintFromCurrentPage;
}

PrintPropertiesDialog::PageSelection PrintPropertiesDialog::GetPageSelection() const {
  // If both bits are set, odd pages win, as in Describe.
  if (working_.m_flags & kPrintOddPagesOnly) return kOddPages;
  if (working_.m_flags & kPrintEvenPagesOnly) return kEvenPages;
  return kAllPages;
}

void PrintPropertiesDialog::SetPageSelection(PageSelection s) {
  working_.m_flags &= ~static_cast<std::uint32_t>(kPrintOddPagesOnly | kPrintEvenPagesOnly);
  if (s == kOddPages) working_.m_flags |= kPrintOddPagesOnly;
  if (s == kEvenPages) working_.m_flags |= kPrintEvenPagesOnly;
}

void PrintPropertiesDialog::SetRotate(bool on) {
  SetFlag(kPrintRotate, on);
  // Rotating and mirroring exclude each other. Switching one on clears the other; switching one
  // off leaves the other alone.
  if (on) SetFlag(kPrintMirror, false);
}

void PrintPropertiesDialog::SetMirror(bool on) {
  SetFlag(kPrintMirror, on);
  if (on) SetFlag(kPrintRotate, false);
}

void PrintPropertiesDialog::SetFlag(std::uint32_t bit, bool on) {
  if (on) {
    working_.m_flags |= bit;
  } else {
    working_.m_flags &= ~bit;
  }
}

// Leaving "to the end" gives a range of the single page m_rangeFirst, since -1 holds no earlier
// end to return to.
void PrintPropertiesDialog::SetToEnd(bool on) { working_.m_rangeLast = on ? -1 : working_.m_rangeFirst; }

// Switches how the range is counted while keeping the same pages: with the bit set it counts from
// 1, without it from m_firstPageNumber. If the first page number is 5, a range of 5 to 8 becomes 1
// to 4 when switched on and returns to 5 to 8 when switched off.
void PrintPropertiesDialog::SetPrintedPageNumbers(bool on) {
  const bool was = (working_.m_flags & kPrintRangeInPageNumbers) != 0;
  // Calling twice with the same value must not shift the range twice.
  if (on == was) return;
  const int shift = working_.m_firstPageNumber - 1;
  SetFlag(kPrintRangeInPageNumbers, on);
  const int delta = on ? -shift : shift;
  working_.m_rangeFirst += delta;
  // The value -1 means the end of the document and is not a page to be shifted.
  if (working_.m_rangeLast != -1) working_.m_rangeLast += delta;
}

int PrintPropertiesDialog::RangeMinimum() const {
  return (working_.m_flags & kPrintRangeInPageNumbers) ? 1 : working_.m_firstPageNumber;
}

int PrintPropertiesDialog::FieldValue(Field f) const {
  switch (f) {
    case kFirstPageField: return working_.m_firstPageNumber;
    case kRangeFromField: return working_.m_rangeFirst;
    case kRangeToField: return working_.m_rangeLast;
    case kCopiesField: return working_.m_copies;
    case kJoinMarginField: return working_.m_joinMargin;
    case kSheetsPerBookletField: return working_.m_sheetsPerBooklet;
  }
  return 0;
}

// Takes a typed value into the working copy, or returns the message to show and leaves the copy as
// it was. An empty field counts as 0.
std::optional<std::string> PrintPropertiesDialog::AcceptField(Field f, std::optional<int> value) {
  const int v = value.value_or(0);
  switch (f) {
    case kFirstPageField: {
      // A range counted from the first page number moves along with it: changing 1 to 5 turns a
      // range of 2 to 3 into 6 to 7. A range counted from 1 needs no change.
      if (!(working_.m_flags & kPrintRangeInPageNumbers)) {
        const int delta = v - working_.m_firstPageNumber;
        working_.m_rangeFirst += delta;
        if (working_.m_rangeLast != -1) working_.m_rangeLast += delta;
      }
      working_.m_firstPageNumber = v;
      return std::nullopt;
    }
    case kRangeFromField: {
      if (v < RangeMinimum()) return FormatNumber("文首页号必须大于等于%d.", RangeMinimum());
      working_.m_rangeFirst = v;
      // Keeps the range in order by moving the other end: with 2 to 4, a new start of 6 gives 6 to
      // 6.
      if (working_.m_rangeLast != -1 && working_.m_rangeLast < v) working_.m_rangeLast = v;
      return std::nullopt;
    }
    case kRangeToField: {
      // Zero or an empty field means to the end of the document, so this test must come before the
      // minimum is checked.
      if (v == 0) {
        working_.m_rangeLast = -1;
        return std::nullopt;
      }
      if (v < RangeMinimum()) return FormatNumber("末打印页号必须大于等于%d.", RangeMinimum());
      working_.m_rangeLast = v;
      if (working_.m_rangeFirst > v) working_.m_rangeFirst = v;
      return std::nullopt;
    }
    case kCopiesField:
      if (v < 1) return G("打印份数必须大于0");
      working_.m_copies = v;
      return std::nullopt;
    case kJoinMarginField:
      if (v < 0 || v > kLengthLimit) return G("拼页附加边空宽必须在0到500毫米之间.");
      working_.m_joinMargin = v;
      return std::nullopt;
    case kSheetsPerBookletField:
      if (v < 0) return G("单册纸张数必须大于等于0.");
      working_.m_sheetsPerBooklet = v;
      return std::nullopt;
  }
  return std::nullopt;
}

// Moves a field one step up or down; false means the step was refused and the value stays.
bool PrintPropertiesDialog::Spin(Field f, bool up) {
  const int step = up ? 1 : -1;
  switch (f) {
    // AcceptField has no refusal for this field, so its result can be ignored.
    case kFirstPageField: AcceptField(f, working_.m_firstPageNumber + step); return true;
    case kRangeFromField: {
      const int v = working_.m_rangeFirst + step;
      if (!(working_.m_flags & kPrintRangeInPageNumbers) && v < RangeMinimum()) return false;
      working_.m_rangeFirst = v;
      if (working_.m_rangeLast != -1 && working_.m_rangeLast < v) working_.m_rangeLast = v;
      return true;
    }
    case kRangeToField: {
      // From "to the end" either arrow goes to the smallest page allowed, and AcceptField then
      // pulls the start of the range down to it if needed.
      const int v = working_.m_rangeLast == -1 ? RangeMinimum() : working_.m_rangeLast + step;
      if (v < RangeMinimum()) return false;
      return !AcceptField(f, v).has_value();
    }
    case kCopiesField:
      if (working_.m_copies + step < 1) return false;
      working_.m_copies += step;
      return true;
    case kJoinMarginField: {
      // One step is a whole millimetre, 10 tenths.
      const int v = working_.m_joinMargin + step * 10;
      if (v < 0 || v > kLengthLimit) return false;
      working_.m_joinMargin = v;
      return true;
    }
    case kSheetsPerBookletField:
      if (working_.m_sheetsPerBooklet + step < 0) return false;
      working_.m_sheetsPerBooklet += step;
      return true;
  }
  return false;
}

// Copies the working options into the document if they differ, and marks it modified unless the
// number of copies is the sole difference.
void PrintPropertiesDialog::ApplyPrintInfo() {
  CDocPrintInfo& target = doc_.m_printInfo;
  if (working_.IsEqual(target, 1)) return;
  // The probe is the working copy with the document's number of copies. Going from 1 copy to 3 and
  // changing nothing else makes it equal to the target, so the new number is kept but the document
  // is not marked; copies are not stored in the file.
  CDocPrintInfo probe(working_);
  probe.m_copies = target.m_copies;
  if (!probe.IsEqual(target, 1)) doc_.MarkModifiedNoUndo();
  target.CopyFrom(working_);
}

}  // namespace document
