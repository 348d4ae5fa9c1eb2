// The print properties of a document and the program's access to printers:
// the installed printers and the one chosen for the document, the papers it
// offers and the one matching the logical paper, the driver settings kept in
// the print options, the printer device context and the measures of its
// page; and the working copy of the print options that the print properties
// window (打印属性设置对话框) edits on its four tabs, with the checks of its
// fields and what its switches do.
//
// PrintPropertiesDialog holds all of that without a window, so printing
// can prepare a printer without showing anything (mode 0) and the window
// (dialogs/print_properties_dialog.h, installed by the program through
// SetPrintPropertiesWindow) only shows and forwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/print/print_info.h"
#include "platform/printer.h"

namespace document {

class CEFADDoc;
class PageFormat;

// The driver settings of the print options dropped (size 0).
void FreeDevMode(CDocPrintInfo& info);
// The paper code set to 0 and the driver settings dropped: the printer paper
// is chosen anew from the logical paper.
void ClearDevMode(CDocPrintInfo& info);

// The measures of a printer page: lengths in 0.1 mm, the device values in
// pixels as the device context gives them.
struct PrinterPageMetrics {
  int paperWidth = 0;
  int paperHeight = 0;
  int printableWidth = 0;
  int printableHeight = 0;
  int hardLeft = 0;  // unprintable margins
  int hardTop = 0;
  int hardRight = 0;
  int hardBottom = 0;
  int deviceWidth = 0;  // printable size, pixels
  int deviceHeight = 0;
  int deviceOffsetX = 0;  // printable part from the paper's corner, pixels
  int deviceOffsetY = 0;
  friend bool operator==(const PrinterPageMetrics&, const PrinterPageMetrics&) = default;
};
PrinterPageMetrics GetPrinterPageMetrics(const platform::PrinterPageCaps& caps);
PrinterPageMetrics GetPrinterPageMetrics(const platform::PrinterDC& dc);

class PrintPropertiesDialog {
 public:
  // Modes.
  static constexpr int kPrepareOnly = 0;
  static constexpr int kPrintSettings = 1;
  static constexpr int kPrint = 2;
  // Results of the window besides IDOK and IDCANCEL: "打印到文件(&F)".
  static constexpr int kPrintToFile = 6;

  // Control ids of the number fields.
  enum Field {
    kFirstPageField = 1040,
    kRangeFromField = 1042,
    kRangeToField = 1044,
    kCopiesField = 1046,
    kJoinMarginField = 1220,
    kSheetsPerBookletField = 2029,
  };
  // Placements (the radios of tab 0 and the paper comparison's argument).
  enum Placement { kCentred = 0, kTopLeft = 1, kTiled = 2, kJoined = 3 };
  // Page selection radios.
  enum PageSelection { kAllPages = 0, kOddPages = 1, kEvenPages = 2 };

  PrintPropertiesDialog(CEFADDoc& doc, int mode);

  // Shows the window the program installed (none: IDCANCEL): IDOK,
  // kPrintToFile or IDCANCEL.
  int DoModal();

  // ---- printers ----
  // The working copy from the document (copies 1), the installed printers,
  // the choice (the document's printer when it is still there, else the
  // default). False, after the message, when there is none.
  bool BuildPrinterList();
  bool IsListBuilt() const { return built_; }
  // The working copy drops its driver settings and takes the chosen
  // printer's name.
  void SetPrinterName();
  // The combo's choice: another printer drops the settings and the papers.
  void SelectPrinter(int index);
  // Chooses the printer of that name (case ignored) as the combo would;
  // false when the list has none of the name.
  bool SelectPrinterNamed(std::string_view device);
  // The working copy and a list of the one printer of that name, chosen,
  // as BuildPrinterList and SelectPrinterNamed would leave them, without
  // reading the system's printers; false when there is no such printer.
  bool PrepareNamedPrinter(std::string_view device);
  int ChosenPrinter() const { return chosen_; }
  int PrinterCount() const { return static_cast<int>(devices_.size()); }
  const std::string& DeviceName(int i) const { return devices_[static_cast<std::size_t>(i)]; }
  const std::string& DriverName(int i) const { return drivers_[static_cast<std::size_t>(i)]; }
  const std::string& PortName(int i) const { return ports_[static_cast<std::size_t>(i)]; }
  // The combo's line of a printer: port + "上的" + device.
  std::string PrinterComboText(int i) const;

  // ---- papers ----
  // Loads the chosen printer's papers once; false (after the message) when
  // the driver cannot list them.
  bool LoadPrinterPapers();
  const std::vector<platform::PrinterPaper>& Papers() const { return papers_; }
  // The code of the printer paper matching a size (0.1 mm); -1 without papers.
  int FindPrinterPaper(int width, int height);
  // The first paper that is the size (0.1 mm) within a tolerance growing in
  // steps of 1 mm up to `most` (larger by at most the step, smaller by at
  // most a fifth of it); none when no paper is.
  const platform::PrinterPaper* PaperWithin(int width, int height, int most) const;
  // Puts the paper of the print options, or else the one matching the
  // logical paper, into driver settings.
  void ApplyPaperToDevMode(platform::DevMode& dm);
  // The logical paper's width and height as the page lies on the printer's
  // paper: across it (width and height swapped) when printed turned.
  void PageOnPaper(int& width, int& height) const;
  // Settings whose paper is the logical paper, either way round, made to
  // lay it as the page lies: the orientation that prints the page as laid
  // out, whichever the print options, the document or the driver's window
  // gave (a landscape flag on a user size given as the page lies would turn
  // the page off its paper). A page printed turned lies across its paper:
  // an upright page takes the paper landscape, so that the turned page is
  // the paper and no line of it falls off the paper's end. Another paper
  // keeps its orientation.
  void LayPaperAsPage(platform::DevMode& dm) const;
  // The driver settings for the chosen printer: the stored ones when they
  // fit the driver, else the driver's defaults with the paper, which then
  // replace the stored ones (`made` set). None when the printer cannot be
  // opened.
  std::optional<platform::DevMode> PrinterDevMode(bool* made = nullptr);
  // The printer paper line (1198 to 1200) from the settings; the paper's
  // size as it lies is kept for the paper comparison.
  void ShowPrinterPaper();
  const std::string& PrinterPaperText() const { return printerPaperText_; }
  const std::string& PrinterPaperWidthText() const { return printerPaperWidthText_; }
  const std::string& PrinterPaperHeightText() const { return printerPaperHeightText_; }
  int PrinterPaperWidth() const { return printerPaperWidth_; }
  int PrinterPaperHeight() const { return printerPaperHeight_; }
  // The logical paper line (1195 to 1197).
  std::string LogicalPaperText() const;
  std::string LogicalPaperWidthText() const;
  std::string LogicalPaperHeightText() const;
  // The driver's settings window (button 3); true when settings changed.
  bool EditDriverSettings();

  // ---- the printer device context ----
  // Mode 1: the driver's defaults; else the settings of the print options
  // (with the copies when the printer makes them). None without a printer
  // or when it cannot be made.
  std::unique_ptr<platform::PrinterDC> CreatePrinterDC(int mode);

  // ---- the working copy ----
  CDocPrintInfo& WorkingCopy() { return working_; }
  const CDocPrintInfo& WorkingCopy() const { return working_; }
  CEFADDoc& Document() const { return doc_; }
  int Mode() const { return mode_; }
  // The document's page format (the logical paper).
  const PageFormat& LogicalPaper() const;
  // Whether the document has a block (the block-pages range).
  bool DocumentHasBlock() const;
  // Whether booklets can be chosen: two half pages on one sheet.
  bool BookletPossible() const;
  // The working copy made fit for the window: a block-pages range without a
  // block becomes from-the-current-page; booklets off where impossible.
  void PrepareForWindow();

  Placement GetPlacement() const;
  void SetPlacement(Placement p);
  // One of the range bits 0x2000000, 0x4000000, 0x8000000, 0x10000000.
  void SetRange(std::uint32_t bit);
  std::uint32_t GetRange() const;
  PageSelection GetPageSelection() const;
  void SetPageSelection(PageSelection s);
  void SetRotate(bool on);  // clears the mirror
  void SetMirror(bool on);  // clears the rotation
  // The plain switches (0x1, 0x2, 0x4, 0x8, 0x10, 0x80000, 0x80000000).
  void SetFlag(std::uint32_t bit, bool on);
  // "打印页号": ticked clears 0x20.
  void SetPrintPageNumbers(bool on) { SetFlag(kPrintNoPageNumbers, !on); }
  void SetBooklet(bool on) { SetFlag(kPrintBooklet, on); }
  // "向后所有页": ticked the range runs to the end; unticked it ends where
  // it starts.
  void SetToEnd(bool on);
  // "自定义页号为打印页号": the range turns into printed page numbers and back.
  void SetPrintedPageNumbers(bool on);

  // The smallest page number a range may name.
  int RangeMinimum() const;
  // A field's value in the working copy (the range end -1 when open).
  int FieldValue(Field f) const;
  // A field left with a value (none: the field is empty): accepted values
  // are stored with their consequences; otherwise the message to show.
  std::optional<std::string> AcceptField(Field f, std::optional<int> value);
  // A spin click (up or down) on a field; false when it changes nothing.
  bool Spin(Field f, bool up);

  // The working copy into the document; marks it modified when more than
  // the copies changed.
  void ApplyPrintInfo();

  // The tab last shown, for the whole run.
  static int& RememberedTab();

 private:
  // The working copy from the document, an empty list, no choice.
  void StartPrinterList();
  const platform::PrinterPaper* PaperOfCode(int code) const;

  CEFADDoc& doc_;
  int mode_;
  CDocPrintInfo working_;
  std::vector<std::string> devices_;
  std::vector<std::string> drivers_;
  std::vector<std::string> ports_;
  int chosen_ = -1;
  bool built_ = false;
  std::vector<platform::PrinterPaper> papers_;
  bool papersLoaded_ = false;
  int printerPaperWidth_ = 0;
  int printerPaperHeight_ = 0;
  std::string printerPaperText_;
  std::string printerPaperWidthText_;
  std::string printerPaperHeightText_;
};

// The print properties window: the program installs one; it runs the
// dialog's window modally and returns its result.
using PrintPropertiesWindow = std::function<int(PrintPropertiesDialog&)>;
void SetPrintPropertiesWindow(PrintPropertiesWindow window);

}  // namespace document
