#include "document/print/print_properties.h"

#include <gtest/gtest.h>

#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/printer.h"
#include "tests/document/doc_test_support.h"

namespace {

using document::CDocPrintInfo;
using document::PrintPropertiesDialog;
using platform::DevMode;
using platform::G;
using platform::PrinterPaper;

using Printer = platform::ScriptedPrinterAccess::Printer;

Printer MakePrinter(std::string device, std::string port = "LPT1:") {
  Printer p;
  p.device = std::move(device);
  p.port = std::move(port);
  p.papers = {*platform::StandardPaper(9), *platform::StandardPaper(8), *platform::StandardPaper(11),
              *platform::StandardPaper(1)};
  p.papers[0].name = "A4 210 x 297 mm";
  p.defaults.fields = platform::DM_PAPERSIZE | platform::DM_ORIENTATION;
  p.defaults.paperSize = 1;  // Letter: the driver's own default
  p.settingsSize = DevMode::kHeaderSize + 8;
  return p;
}

class PrintPropertiesTest : public doctest::DocFixture {
 protected:
  PrintPropertiesTest() : accessScope_(access) {}

  // Two printers and a fax on port "none"; the default is "Office".
  void InstallPrinters() {
    access.Add(MakePrinter("Laser"));
    access.Add(MakePrinter("Office", "USB001"));
    access.AddDeviceLine("Fax", "faxdrv,None");
    access.SetDefaultLine("office,scripted,USB001");
  }
  std::string LastMessage() const { return prompter.asked().empty() ? std::string() : prompter.asked().back().text; }

  platform::ScriptedPrinterAccess access;
  document::CEFADDoc doc;

 private:
  platform::ScopedPrinterAccess accessScope_;
};

TEST_F(PrintPropertiesTest, PrintersAreListedAndTheDefaultIsChosen) {
  InstallPrinters();
  doc.m_printInfo.m_copies = 4;
  PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrintSettings);
  ASSERT_TRUE(dialog.BuildPrinterList());
  ASSERT_EQ(dialog.PrinterCount(), 2);  // the fax on port "none" is left out
  EXPECT_EQ(dialog.DeviceName(0), "Laser");
  EXPECT_EQ(dialog.DriverName(1), "scripted");
  EXPECT_EQ(dialog.PortName(1), "USB001");
  EXPECT_EQ(dialog.PrinterComboText(1), "USB001" + G("上的") + "Office");
  EXPECT_EQ(dialog.ChosenPrinter(), 1);
  EXPECT_EQ(dialog.WorkingCopy().m_printerName, std::optional<std::string>("Office"));
  EXPECT_EQ(dialog.WorkingCopy().m_copies, 1);
  EXPECT_TRUE(prompter.asked().empty());
}

TEST_F(PrintPropertiesTest, TheDocumentsPrinterIsKeptWhileInstalled) {
  InstallPrinters();
  const std::vector<std::uint8_t> settings = MakePrinter("x").defaults.ToBytes();
  doc.m_printInfo.m_printerName = "LASER";  // names match whatever their case
  doc.m_printInfo.m_printerSettings = settings;
  {
    PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrintSettings);
    ASSERT_TRUE(dialog.BuildPrinterList());
    EXPECT_EQ(dialog.ChosenPrinter(), 0);
    EXPECT_EQ(dialog.WorkingCopy().m_printerName, std::optional<std::string>("LASER"));
    EXPECT_EQ(dialog.WorkingCopy().m_printerSettings, settings);
  }
  // Gone from the system: the default printer, and the settings are dropped.
  doc.m_printInfo.m_printerName = "Plotter";
  PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrintSettings);
  ASSERT_TRUE(dialog.BuildPrinterList());
  EXPECT_EQ(dialog.ChosenPrinter(), 1);
  EXPECT_EQ(dialog.WorkingCopy().m_printerName, std::optional<std::string>("Office"));
  EXPECT_EQ(dialog.WorkingCopy().SettingsLength(), 0u);
  // Choosing another printer drops the settings and the papers.
  dialog.WorkingCopy().m_printerSettings = settings;
  ASSERT_TRUE(dialog.LoadPrinterPapers());
  dialog.SelectPrinter(0);
  EXPECT_EQ(dialog.WorkingCopy().m_printerName, std::optional<std::string>("Laser"));
  EXPECT_EQ(dialog.WorkingCopy().SettingsLength(), 0u);
  const int queries = access.paperQueries;
  ASSERT_TRUE(dialog.LoadPrinterPapers());
  EXPECT_EQ(access.paperQueries, queries + 1);
}

TEST_F(PrintPropertiesTest, BrokenPrinterSetupsAreReported) {
  struct Case {
    const char* name;
    std::string defaultLine;
    bool withPrinters;
    const char* message;
  };
  const Case cases[] = {
      {"no default", "", true, "没有安装默认打印机!"},
      {"default without port", "Laser,scripted", true, "没有安装默认打印机!"},
      {"commas only", ",,,", true, "没有安装默认打印机!"},
      {"default not installed", "Plotter,hpgl,COM1:", true, "当前打印机设备定义错误."},
      {"default on port none", "Fax,faxdrv,None", true, "当前打印机设备定义错误."},
      {"no printers", "Laser,scripted,LPT1:", false, "当前打印机设备定义错误."},
  };
  for (const Case& c : cases) {
    platform::ScriptedPrinterAccess local;
    platform::ScopedPrinterAccess scope(local);
    if (c.withPrinters) {
      local.AddDeviceLine("Fax", "faxdrv,None");
      local.Add(MakePrinter("Laser"));
    }
    local.SetDefaultLine(c.defaultLine);
    prompter.Clear();
    PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrepareOnly);
    EXPECT_FALSE(dialog.BuildPrinterList()) << c.name;
    EXPECT_EQ(dialog.ChosenPrinter(), -1) << c.name;
    ASSERT_EQ(prompter.asked().size(), 1u) << c.name;
    EXPECT_EQ(prompter.asked()[0].text, G(c.message)) << c.name;
    EXPECT_EQ(prompter.asked()[0].style, platform::MB_OK | platform::MB_ICONSTOP) << c.name;
    EXPECT_EQ(dialog.CreatePrinterDC(0), nullptr) << c.name;
  }
}

TEST_F(PrintPropertiesTest, PrinterPaperMatchingTheLogicalPaper) {
  Printer p = MakePrinter("Laser");
  // B5 (1820 x 2570), A4, 2500 x 3000, A3, a wide roll.
  p.papers = {{13, 1820, 2570, "B5"},
              {9, 2100, 2970, "A4"},
              {300, 2500, 3000, "Big"},
              {8, 2970, 4200, "A3"},
              {301, 6000, 1000, "Roll"}};
  access.Add(p);
  PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrepareOnly);
  ASSERT_TRUE(dialog.BuildPrinterList());
  struct Case {
    int width, height, code;
  };
  // clang-format off
  const Case cases[] = {
      {2100, 2970,  9},   // exact
      {2100, 2969,  9},   // the program's A4 finds the printer's at the step of 1 mm
      {2969, 4201,  8},   // the program's A3: 1 mm short in height is allowed at that step
      {1821, 2570, 13},   // 0.1 mm too wide for B5: allowed at the step of 1 mm
      {2150, 2980, 300},  // nothing within 20 mm: the first paper larger both ways
      {2000, 2400,  9},   // too far from all: A4 is the first larger both ways
      {3500, 3000, 301},  // nothing larger both ways: the first wider one
      {7000, 9000, 13},   // nothing wider: the first paper
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(dialog.FindPrinterPaper(c.width, c.height), c.code) << c.width << " x " << c.height;
  }
  // A printer that cannot list its papers: -1, after the message.
  access.Find("Laser")->papersKnown = false;
  dialog.SelectPrinter(0);
  PrintPropertiesDialog other(doc, PrintPropertiesDialog::kPrepareOnly);
  ASSERT_TRUE(other.BuildPrinterList());
  EXPECT_EQ(other.FindPrinterPaper(2100, 2970), -1);
  EXPECT_EQ(LastMessage(), G("寻找当前打印机的纸张出错!"));
}

TEST_F(PrintPropertiesTest, DriverSettingsTakeTheMatchingPaper) {
  access.Add(MakePrinter("Laser"));
  struct Case {
    const char* name;
    bool landscape;
    int paperWidth, paperHeight;  // the logical paper as it lies
    std::int16_t optionsCode;     // paper code of the print options
    std::int16_t paper, orientation;
  };
  // clang-format off
  const Case cases[] = {
      {"A4 portrait",       false, 2100, 2969,   0,  9, 1},
      {"A4 landscape",      true,  2969, 2100,   0,  9, 2},
      {"A3 landscape",      true,  4201, 2969,   0,  8, 2},
      {"options name A5",   false, 2100, 2969,  11, 11, 1},
      {"options not known", false, 2100, 2969,  12,  9, 1},  // the printer has no B4
  };
  // clang-format on
  for (const Case& c : cases) {
    doc.m_pageFormat.m_orientation = c.landscape ? document::PageFormat::kLandscape : document::PageFormat::kPortrait;
    doc.m_pageFormat.m_paperWidth = c.paperWidth;
    doc.m_pageFormat.m_paperHeight = c.paperHeight;
    doc.m_printInfo.m_paperCode = c.optionsCode;
    doc.m_printInfo.m_orientation = 1;
    doc.m_printInfo.m_printerSettings.reset();
    PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrepareOnly);
    ASSERT_TRUE(dialog.BuildPrinterList()) << c.name;
    bool made = false;
    const std::optional<DevMode> dm = dialog.PrinterDevMode(&made);
    ASSERT_TRUE(dm.has_value()) << c.name;
    EXPECT_TRUE(made) << c.name;
    EXPECT_EQ(dm->paperSize, c.paper) << c.name;
    EXPECT_EQ(dm->orientation, c.orientation) << c.name;
    EXPECT_EQ(dm->Size(), DevMode::kHeaderSize + 8) << c.name;  // the driver's size
    EXPECT_EQ(dialog.WorkingCopy().m_printerSettings, dm->ToBytes()) << c.name;
    // Asked again, the stored settings are used as they are.
    EXPECT_EQ(dialog.PrinterDevMode(&made), dm) << c.name;
    EXPECT_FALSE(made) << c.name;
  }
}

// The printer's page is the page as laid out whatever said how the paper
// lies: the page format's orientation flag against its width and height,
// the print options' paper and orientation stored in the document (a
// standard paper or a user size given either way round), and settings
// from the driver's window; a page printed turned on the paper turned. A
// paper that is not the logical paper keeps the orientation chosen for it.
TEST_F(PrintPropertiesTest, PrinterPageIsThePageAsLaidOut) {
  Printer laser = MakePrinter("Laser");
  laser.papers.push_back(PrinterPaper{platform::DMPAPER_USER, 0, 0, "User"});
  access.Add(laser);
  struct Case {
    const char* what;
    int width, height;   // the page format's paper, as laid out
    bool landscapeFlag;  // the page format's orientation
    std::int16_t code;   // the print options' paper (0 none)
    std::int16_t orientation;
    std::int16_t userWidth, userLength;
    std::uint32_t flags;
    int pageWidth, pageHeight;  // the printer's page
  };
  const std::uint32_t turned = document::kPrintRotate;
  // clang-format off
  const Case cases[] = {
      {"A4 upright",                          2100, 2969, false,   0, 1,    0,    0, 0,      2100, 2970},
      {"A4 landscape",                        2969, 2100, true,    0, 1,    0,    0, 0,      2970, 2100},
      {"A4 wider than high, upright flag",    2969, 2100, false,   0, 1,    0,    0, 0,      2970, 2100},
      {"A4 upright, landscape flag",          2100, 2969, true,    0, 1,    0,    0, 0,      2100, 2970},
      {"stored A4 landscape, page upright",   2100, 2969, false,   9, 2,    0,    0, 0,      2100, 2970},
      {"stored A4 upright, page landscape",   2969, 2100, true,    9, 1,    0,    0, 0,      2970, 2100},
      {"stored A4 upright, page wide",        2969, 2100, false,   9, 1,    0,    0, 0,      2970, 2100},
      {"user 300 x 100 landscape, as laid",   3000, 1000, true,  256, 2, 3000, 1000, 0,      3000, 1000},
      {"user 300 x 100 landscape, flag off",  3000, 1000, false, 256, 2, 3000, 1000, 0,      3000, 1000},
      {"user 100 x 300 upright, page wide",   3000, 1000, true,  256, 1, 1000, 3000, 0,      3000, 1000},
      {"user 100 x 300 landscape, page wide", 3000, 1000, true,  256, 2, 1000, 3000, 0,      3000, 1000},
      {"user 100 x 300 upright, as laid",     1000, 3000, false, 256, 1, 1000, 3000, 0,      1000, 3000},
      {"user 300 x 100 upright, page tall",   1000, 3000, false, 256, 1, 3000, 1000, 0,      1000, 3000},
      {"user 300 x 100 landscape, flag on",   1000, 3000, true,  256, 2, 3000, 1000, 0,      1000, 3000},
      {"user paper, nothing stored, wide",    3000, 1000, true,    0, 1,    0,    0, 0,      3000, 1000},
      {"user paper, nothing stored, tall",    1000, 3000, true,    0, 1,    0,    0, 0,      1000, 3000},
      // Another paper keeps its orientation: the page is placed or tiled on it.
      {"stored A3 landscape for A4",          2100, 2969, false,   8, 2,    0,    0, 0,      4200, 2970},
      {"stored A5 landscape for A4",          2100, 2969, false,  11, 2,    0,    0, 0,      2100, 1480},
      // A page printed turned lies across its paper: the paper is the page
      // turned, whichever way it was stored.
      {"stored A4 landscape, page turned",    2100, 2969, false,   9, 2,    0,    0, turned, 2970, 2100},
      {"stored A4 upright, page turned",      2100, 2969, false,   9, 1,    0,    0, turned, 2970, 2100},
      {"A4 upright turned, nothing stored",   2100, 2969, false,   0, 1,    0,    0, turned, 2970, 2100},
      {"A4 landscape turned",                 2969, 2100, true,    9, 2,    0,    0, turned, 2100, 2970},
      {"A4 landscape turned, stored upright", 2969, 2100, true,    9, 1,    0,    0, turned, 2100, 2970},
      {"user 300 x 100 landscape, turned",    3000, 1000, true,  256, 2, 3000, 1000, turned, 1000, 3000},
      {"user 100 x 300 upright, turned",      1000, 3000, false, 256, 1, 1000, 3000, turned, 3000, 1000},
      {"user paper turned, nothing stored",   1000, 3000, false,   0, 1,    0,    0, turned, 3000, 1000},
      {"stored A3 landscape for A4, turned",  2100, 2969, false,   8, 2,    0,    0, turned, 4200, 2970},
  };
  // clang-format on
  for (const Case& c : cases) {
    doc.m_pageFormat = document::PageFormat();
    doc.m_pageFormat.m_paperWidth = c.width;
    doc.m_pageFormat.m_paperHeight = c.height;
    doc.m_pageFormat.m_orientation =
        c.landscapeFlag ? document::PageFormat::kLandscape : document::PageFormat::kPortrait;
    doc.m_printInfo = CDocPrintInfo();
    doc.m_printInfo.m_paperCode = c.code;
    doc.m_printInfo.m_orientation = c.orientation;
    doc.m_printInfo.m_userPaperWidth = c.userWidth;
    doc.m_printInfo.m_userPaperLength = c.userLength;
    doc.m_printInfo.m_flags |= c.flags;
    PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrepareOnly);
    ASSERT_TRUE(dialog.BuildPrinterList()) << c.what;
    const std::unique_ptr<platform::PrinterDC> dc = dialog.CreatePrinterDC(0);
    ASSERT_NE(dc, nullptr) << c.what;
    const document::PrinterPageMetrics page = document::GetPrinterPageMetrics(*dc);
    // Measured through the device's pixels: within a few tenths.
    EXPECT_NEAR(page.paperWidth, c.pageWidth, 3) << c.what;
    EXPECT_NEAR(page.paperHeight, c.pageHeight, 3) << c.what;
    // Asked again (the settings now stored), the same page.
    const document::PrinterPageMetrics again = document::GetPrinterPageMetrics(*dialog.CreatePrinterDC(0));
    EXPECT_EQ(again, page) << c.what;
  }
  // Settings from the driver's window naming the logical paper the other
  // way round: the window shows, and the job prints, the page as it lies.
  doc.m_pageFormat = document::PageFormat();
  doc.m_printInfo = CDocPrintInfo();
  PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrintSettings);
  ASSERT_TRUE(dialog.BuildPrinterList());
  DevMode a4Landscape = *dialog.PrinterDevMode();
  a4Landscape.paperSize = 9;
  a4Landscape.orientation = platform::DMORIENT_LANDSCAPE;
  access.AnswerEditSettings(a4Landscape);
  ASSERT_TRUE(dialog.EditDriverSettings());
  EXPECT_EQ(dialog.WorkingCopy().m_orientation, platform::DMORIENT_PORTRAIT);
  EXPECT_EQ(dialog.PrinterPaperText(), G(" 纵放 A4 210 x 297 mm"));
  EXPECT_NEAR(document::GetPrinterPageMetrics(*dialog.CreatePrinterDC(0)).paperWidth, 2100, 3);
  // Settings stored in this run before the page turned are laid anew.
  doc.m_pageFormat.m_orientation = document::PageFormat::kLandscape;
  std::swap(doc.m_pageFormat.m_paperWidth, doc.m_pageFormat.m_paperHeight);
  EXPECT_NEAR(document::GetPrinterPageMetrics(*dialog.CreatePrinterDC(0)).paperWidth, 2970, 3);
  EXPECT_EQ(platform::DevMode::FromBytes(*dialog.WorkingCopy().m_printerSettings)->orientation,
            platform::DMORIENT_LANDSCAPE);
  // The page turned on the dialog: the paper line shows, and the job
  // prints on, the paper across the page; and back.
  dialog.SetRotate(true);
  dialog.ShowPrinterPaper();
  EXPECT_EQ(dialog.PrinterPaperText(), G(" 纵放 A4 210 x 297 mm"));
  EXPECT_NEAR(document::GetPrinterPageMetrics(*dialog.CreatePrinterDC(0)).paperWidth, 2100, 3);
  dialog.SetRotate(false);
  dialog.ShowPrinterPaper();
  EXPECT_EQ(dialog.PrinterPaperText(), G(" 横放 A4 210 x 297 mm"));
  EXPECT_NEAR(document::GetPrinterPageMetrics(*dialog.CreatePrinterDC(0)).paperWidth, 2970, 3);
}

TEST_F(PrintPropertiesTest, StoredSettingsOfAnotherSizeAreReplaced) {
  access.Add(MakePrinter("Laser"));
  DevMode old;
  old.fields = platform::DM_PAPERSIZE;
  old.paperSize = 8;
  doc.m_printInfo.m_printerName = "Laser";
  doc.m_printInfo.m_printerSettings = old.ToBytes();  // 28 bytes, the driver wants 36
  PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrepareOnly);
  ASSERT_TRUE(dialog.BuildPrinterList());
  bool made = false;
  const std::optional<DevMode> dm = dialog.PrinterDevMode(&made);
  ASSERT_TRUE(dm.has_value());
  EXPECT_TRUE(made);
  EXPECT_EQ(dm->paperSize, 9);
  // Bytes that are not settings at all are replaced too.
  dialog.WorkingCopy().m_printerSettings = std::vector<std::uint8_t>(36, 0xAB);
  EXPECT_EQ(dialog.PrinterDevMode(&made)->paperSize, 9);
  EXPECT_TRUE(made);
  // A printer that cannot be opened has none.
  access.Find("Laser")->canOpen = false;
  EXPECT_FALSE(dialog.PrinterDevMode(&made).has_value());
}

TEST_F(PrintPropertiesTest, PrinterPaperLineAndLogicalPaperLine) {
  access.Add(MakePrinter("Laser"));
  struct Case {
    bool landscape;
    const char* logical;
    const char* printer;
    const char* width;
    const char* height;
  };
  const Case cases[] = {
      {false, " 纵放 A4 (210 x 297 毫米)", " 纵放 A4 210 x 297 mm", "210", "297"},
      {true, " 横放 A4 (210 x 297 毫米)", " 横放 A4 210 x 297 mm", "297", "210"},
  };
  for (const Case& c : cases) {
    doc.m_pageFormat = document::PageFormat();
    if (c.landscape) {
      doc.m_pageFormat.m_orientation = document::PageFormat::kLandscape;
      std::swap(doc.m_pageFormat.m_paperWidth, doc.m_pageFormat.m_paperHeight);
    }
    doc.m_printInfo = CDocPrintInfo();
    PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrintSettings);
    ASSERT_TRUE(dialog.BuildPrinterList());
    EXPECT_EQ(dialog.LogicalPaperText(), G(c.logical));
    dialog.ShowPrinterPaper();
    EXPECT_EQ(dialog.PrinterPaperText(), G(c.printer));
    EXPECT_EQ(dialog.PrinterPaperWidthText(), c.width);
    EXPECT_EQ(dialog.PrinterPaperHeightText(), c.height);
    EXPECT_EQ(dialog.PrinterPaperWidth(), c.landscape ? 2970 : 2100);
    // The settings made for the printer reach the document at once.
    EXPECT_EQ(doc.m_printInfo.m_printerSettings, dialog.WorkingCopy().m_printerSettings);
    EXPECT_EQ(doc.m_printInfo.m_printerName, std::optional<std::string>("Laser"));
  }
  // A size of no row is the user's own.
  doc.m_pageFormat.m_paperWidth = 1234;
  PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrintSettings);
  EXPECT_EQ(dialog.LogicalPaperText(), G(" 横放 用户自定义"));
  EXPECT_EQ(dialog.LogicalPaperWidthText(), "123.4");
  // Settings naming a paper the printer does not offer: the line is empty.
  ASSERT_TRUE(dialog.BuildPrinterList());
  DevMode dm;
  dm.paperSize = 12;
  dm.driverExtra.resize(8);
  dialog.WorkingCopy().m_printerSettings = dm.ToBytes();
  dialog.ShowPrinterPaper();
  EXPECT_EQ(dialog.PrinterPaperText(), "");
  EXPECT_EQ(dialog.PrinterPaperWidthText(), "");
}

TEST_F(PrintPropertiesTest, DriverSettingsWindow) {
  access.Add(MakePrinter("Laser"));
  PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrintSettings);
  ASSERT_TRUE(dialog.BuildPrinterList());
  const DevMode before = *dialog.PrinterDevMode();

  // Cancelled: nothing changes.
  EXPECT_FALSE(dialog.EditDriverSettings());
  ASSERT_EQ(access.editedFrom.size(), 1u);
  EXPECT_EQ(access.editedFrom[0], before);

  // Only the paper: taken without a message.
  DevMode a3 = before;
  a3.paperSize = 8;
  a3.orientation = 2;
  a3.fields |= platform::DM_PAPERLENGTH;
  access.AnswerEditSettings(a3);
  EXPECT_TRUE(dialog.EditDriverSettings());
  EXPECT_EQ(dialog.WorkingCopy().m_printerSettings, a3.ToBytes());
  EXPECT_EQ(dialog.WorkingCopy().m_paperCode, 8);
  EXPECT_EQ(dialog.WorkingCopy().m_orientation, 2);
  EXPECT_EQ(dialog.PrinterPaperText(), G(" 横放 A3"));
  EXPECT_EQ(dialog.PrinterPaperWidth(), 4200);
  EXPECT_TRUE(prompter.asked().empty());

  // Something besides the paper: the advice to set the printer's own defaults.
  DevMode duplex = a3;
  duplex.duplex = platform::DMDUP_VERTICAL;
  access.AnswerEditSettings(duplex);
  EXPECT_TRUE(dialog.EditDriverSettings());
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked()[0].style, platform::MB_OK | platform::MB_ICONINFORMATION);
  const std::string advice = prompter.asked()[0].text;
  EXPECT_EQ(advice.substr(0, 4), "    ");
  EXPECT_NE(advice.find("\r\r"), std::string::npos);
  // It names where this system's printers are set up, not a menu of another system.
  EXPECT_NE(advice.find("CUPS"), std::string::npos);
  EXPECT_EQ(advice.find(platform::Utf8ToGbk("开始")), std::string::npos);

  // A printer that cannot be opened.
  access.Find("Laser")->canOpen = false;
  EXPECT_FALSE(dialog.EditDriverSettings());
  EXPECT_EQ(LastMessage(), G("不能打开打印机设备."));
}

TEST_F(PrintPropertiesTest, PrinterDeviceContexts) {
  access.Add(MakePrinter("Laser"));
  doc.m_printInfo.m_flags |= document::kPrintCopiesByPrinter;
  PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrint);
  ASSERT_TRUE(dialog.BuildPrinterList());
  dialog.WorkingCopy().m_copies = 5;
  auto dc = dialog.CreatePrinterDC(0);
  ASSERT_NE(dc, nullptr);
  ASSERT_EQ(access.createdWith.size(), 1u);
  ASSERT_TRUE(access.createdWith[0].has_value());
  EXPECT_EQ(access.createdWith[0]->copies, 5);  // the printer makes the copies
  EXPECT_TRUE(access.createdWith[0]->fields & platform::DM_COPIES);
  EXPECT_EQ(access.createdWith[0]->paperSize, 9);  // the logical A4
  // The settings made reach the document.
  EXPECT_TRUE(doc.m_printInfo.m_printerSettings.has_value());
  // Mode 1: the driver's defaults.
  ASSERT_NE(dialog.CreatePrinterDC(1), nullptr);
  EXPECT_FALSE(access.createdWith.back().has_value());
  // Without the printer making copies, the settings keep their own count.
  dialog.SetFlag(document::kPrintCopiesByPrinter, false);
  ASSERT_NE(dialog.CreatePrinterDC(0), nullptr);
  EXPECT_EQ(access.createdWith.back()->copies, 1);
  access.Find("Laser")->canCreateDC = false;
  EXPECT_EQ(dialog.CreatePrinterDC(0), nullptr);
}

TEST(PrinterPageMetricsTest, MeasuresInTenthsOfAMillimetre) {
  struct Case {
    platform::PrinterPageCaps caps;
    document::PrinterPageMetrics metrics;
  };
  // Inches become 0.1 mm by the program's factor (10 / 0.0394); the paper
  // rounds half up, the margins up from a tenth.
  // clang-format off
  const Case cases[] = {
      {{600, 600, 4961, 7016, 50, 60, 4841, 6876}, {2099, 2968, 2047, 2908, 22, 26, 30, 34, 4841, 6876, 50, 60}},
      {{300, 300, 2480, 3508, 0, 0, 2480, 3508},   {2098, 2968, 2098, 2968, 0, 0, 0, 0, 2480, 3508, 0, 0}},
      {{600, 600, 7016, 4961, 100, 100, 6816, 4761}, {2968, 2099, 2882, 2013, 43, 43, 43, 43, 6816, 4761, 100, 100}},
      {{0, 0, 7016, 4961, 100, 100, 6816, 4761},   {0, 0, 0, 0, 0, 0, 0, 0, 6816, 4761, 100, 100}},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(document::GetPrinterPageMetrics(c.caps), c.metrics) << c.caps.physicalWidth << "@" << c.caps.logPixelsX;
  }
}

// ---- the working copy ------------------------------------------------------------------

TEST_F(PrintPropertiesTest, ApplyingMarksTheDocumentOnlyForMoreThanCopies) {
  access.Add(MakePrinter("Laser"));
  doc.m_printInfo.m_printerName = "Laser";
  {
    PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrint);
    ASSERT_TRUE(dialog.BuildPrinterList());
    dialog.ApplyPrintInfo();  // copies 1 against the document's 1: equal
    EXPECT_FALSE(doc.IsModified());
    dialog.WorkingCopy().m_copies = 3;
    dialog.ApplyPrintInfo();
    EXPECT_EQ(doc.m_printInfo.m_copies, 3);
    EXPECT_FALSE(doc.IsModified());
  }
  PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrint);
  ASSERT_TRUE(dialog.BuildPrinterList());
  dialog.SetRotate(true);
  dialog.ApplyPrintInfo();
  EXPECT_TRUE(doc.m_printInfo.m_flags & document::kPrintRotate);
  EXPECT_EQ(doc.m_printInfo.m_copies, 1);
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(PrintPropertiesTest, SwitchesSetTheirFlags) {
  PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrintSettings);
  std::uint32_t& flags = dialog.WorkingCopy().m_flags;
  flags = document::kPrintTopLeft;
  dialog.SetPlacement(PrintPropertiesDialog::kJoined);  // keeps top-left, drops tiling
  EXPECT_EQ(flags, document::kPrintTopLeft | document::kPrintJoinPages);
  EXPECT_EQ(dialog.GetPlacement(), PrintPropertiesDialog::kJoined);
  dialog.SetPlacement(PrintPropertiesDialog::kTiled);
  EXPECT_EQ(flags, document::kPrintTile);
  dialog.SetPlacement(PrintPropertiesDialog::kCentred);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(dialog.GetPlacement(), PrintPropertiesDialog::kCentred);

  dialog.SetRange(document::kPrintPageRange);
  dialog.SetRange(document::kPrintAllPages);
  EXPECT_EQ(flags, document::kPrintAllPages);
  dialog.SetPageSelection(PrintPropertiesDialog::kOddPages);
  dialog.SetPageSelection(PrintPropertiesDialog::kEvenPages);
  EXPECT_EQ(dialog.GetPageSelection(), PrintPropertiesDialog::kEvenPages);
  EXPECT_FALSE(flags & document::kPrintOddPagesOnly);

  dialog.SetMirror(true);
  dialog.SetRotate(true);
  EXPECT_TRUE(flags & document::kPrintRotate);
  EXPECT_FALSE(flags & document::kPrintMirror);
  dialog.SetMirror(true);
  EXPECT_FALSE(flags & document::kPrintRotate);
  EXPECT_TRUE(flags & document::kPrintMirror);

  dialog.SetPrintPageNumbers(false);
  EXPECT_TRUE(flags & document::kPrintNoPageNumbers);
  dialog.SetPrintPageNumbers(true);
  EXPECT_FALSE(flags & document::kPrintNoPageNumbers);

  // Without a block, a block-pages range becomes from-the-current-page; the
  // booklet switch goes where two half pages do not share a sheet.
  flags = document::kPrintBlockPages | document::kPrintBooklet;
  dialog.PrepareForWindow();
  EXPECT_EQ(flags, document::kPrintFromCurrentPage);
}

TEST_F(PrintPropertiesTest, PrintedPageNumbersTurnTheRange) {
  PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrintSettings);
  CDocPrintInfo& w = dialog.WorkingCopy();
  w.m_firstPageNumber = 5;
  w.m_rangeFirst = 5;
  w.m_rangeLast = 8;
  dialog.SetPrintedPageNumbers(true);
  EXPECT_EQ(w.m_rangeFirst, 1);
  EXPECT_EQ(w.m_rangeLast, 4);
  EXPECT_EQ(dialog.RangeMinimum(), 1);
  dialog.SetPrintedPageNumbers(true);  // no second turn
  EXPECT_EQ(w.m_rangeFirst, 1);
  dialog.SetPrintedPageNumbers(false);
  EXPECT_EQ(w.m_rangeFirst, 5);
  EXPECT_EQ(w.m_rangeLast, 8);
  EXPECT_EQ(dialog.RangeMinimum(), 5);
  // An open end stays open.
  dialog.SetToEnd(true);
  dialog.SetPrintedPageNumbers(true);
  EXPECT_EQ(w.m_rangeLast, -1);
  dialog.SetToEnd(false);
  EXPECT_EQ(w.m_rangeLast, w.m_rangeFirst);
}

TEST_F(PrintPropertiesTest, FieldChecks) {
  using F = PrintPropertiesDialog;
  struct Case {
    F::Field field;
    std::optional<int> value;
    const char* message;  // nullptr: accepted
  };
  // The first page number is 3; the range 4 to 6.
  // clang-format off
  const Case cases[] = {
      {F::kRangeFromField, 2, "文首页号必须大于等于3."},
      {F::kRangeFromField, 3, nullptr},
      {F::kRangeToField, 2, "末打印页号必须大于等于3."},
      {F::kRangeToField, 0, nullptr},
      {F::kRangeToField, std::nullopt, nullptr},
      {F::kCopiesField, 0, "打印份数必须大于0"},
      {F::kCopiesField, 1, nullptr},
      {F::kJoinMarginField, -1, "拼页附加边空宽必须在0到500毫米之间."},
      {F::kJoinMarginField, 5001, "拼页附加边空宽必须在0到500毫米之间."},
      {F::kJoinMarginField, 5000, nullptr},
      {F::kSheetsPerBookletField, -1, "单册纸张数必须大于等于0."},
      {F::kSheetsPerBookletField, 0, nullptr},
      {F::kFirstPageField, -7, nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrintSettings);
    dialog.WorkingCopy().m_firstPageNumber = 3;
    dialog.WorkingCopy().m_rangeFirst = 4;
    dialog.WorkingCopy().m_rangeLast = 6;
    const int before = dialog.FieldValue(c.field);
    const std::optional<std::string> message = dialog.AcceptField(c.field, c.value);
    if (c.message) {
      EXPECT_EQ(message, G(c.message)) << c.field << "=" << c.value.value_or(0);
      EXPECT_EQ(dialog.FieldValue(c.field), before);
    } else {
      EXPECT_FALSE(message.has_value()) << c.field << "=" << c.value.value_or(0);
      const int expected = (c.field == F::kRangeToField && c.value.value_or(0) == 0) ? -1 : c.value.value_or(0);
      EXPECT_EQ(dialog.FieldValue(c.field), expected);
    }
  }
}

TEST_F(PrintPropertiesTest, FieldsMoveEachOther) {
  PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrintSettings);
  CDocPrintInfo& w = dialog.WorkingCopy();
  w.m_firstPageNumber = 1;
  w.m_rangeFirst = 3;
  w.m_rangeLast = 6;
  // The first page number carries the range with it.
  EXPECT_FALSE(dialog.AcceptField(PrintPropertiesDialog::kFirstPageField, 4));
  EXPECT_EQ(w.m_rangeFirst, 6);
  EXPECT_EQ(w.m_rangeLast, 9);
  // A start beyond the end pulls the end up, an end before the start pulls
  // the start down.
  EXPECT_FALSE(dialog.AcceptField(PrintPropertiesDialog::kRangeFromField, 12));
  EXPECT_EQ(w.m_rangeLast, 12);
  EXPECT_FALSE(dialog.AcceptField(PrintPropertiesDialog::kRangeToField, 5));
  EXPECT_EQ(w.m_rangeFirst, 5);
  // Spins keep to the limits.
  EXPECT_FALSE(dialog.Spin(PrintPropertiesDialog::kRangeFromField, false) &&
               dialog.Spin(PrintPropertiesDialog::kRangeFromField, false));  // 5 -> 4, then not below 4
  EXPECT_EQ(w.m_rangeFirst, 4);
  w.m_copies = 1;
  EXPECT_FALSE(dialog.Spin(PrintPropertiesDialog::kCopiesField, false));
  EXPECT_TRUE(dialog.Spin(PrintPropertiesDialog::kCopiesField, true));
  EXPECT_EQ(w.m_copies, 2);
  w.m_joinMargin = 4995;
  EXPECT_FALSE(dialog.Spin(PrintPropertiesDialog::kJoinMarginField, true));
  EXPECT_TRUE(dialog.Spin(PrintPropertiesDialog::kJoinMarginField, false));
  EXPECT_EQ(w.m_joinMargin, 4985);
  w.m_rangeLast = -1;
  EXPECT_TRUE(dialog.Spin(PrintPropertiesDialog::kRangeToField, true));  // from the open end: the minimum
  EXPECT_EQ(w.m_rangeLast, 4);
  // With printed page numbers the start may go anywhere by spinning.
  dialog.SetFlag(document::kPrintRangeInPageNumbers, true);
  w.m_rangeFirst = 1;
  EXPECT_TRUE(dialog.Spin(PrintPropertiesDialog::kRangeFromField, false));
  EXPECT_EQ(w.m_rangeFirst, 0);
}

}  // namespace
