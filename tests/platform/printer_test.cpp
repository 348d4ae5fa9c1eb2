#include "platform/printer.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include <filesystem>

#include <QPageSize>
#include <QPrinter>

#include "platform/qt/qt_printer.h"
#include "tests/support/qt_app.h"
#include "tests/support/shared_folder.h"
#include "tests/support/test_support.h"

namespace {

using platform::DevMode;
using platform::PrinterPaper;

DevMode SampleSettings() {
  DevMode dm;
  dm.fields = platform::DM_PAPERSIZE | platform::DM_ORIENTATION | platform::DM_COPIES;
  dm.orientation = platform::DMORIENT_LANDSCAPE;
  dm.paperSize = 9;
  dm.paperLength = -2;
  dm.paperWidth = 1234;
  dm.copies = 3;
  dm.duplex = platform::DMDUP_VERTICAL;
  dm.color = platform::DMCOLOR_MONOCHROME;
  dm.printQuality = 600;
  dm.driverExtra = {1, 2, 3, 0xFF};
  return dm;
}

TEST(DevModeTest, BytesComeBackAsTheyWent) {
  const DevMode dm = SampleSettings();
  const std::vector<std::uint8_t> bytes = dm.ToBytes();
  ASSERT_EQ(bytes.size(), DevMode::kHeaderSize + 4);
  EXPECT_EQ(bytes[0], 'D');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(bytes[4], bytes.size());  // the size, low byte first
  const auto back = DevMode::FromBytes(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, dm);
  EXPECT_EQ(back->ToBytes(), bytes);
}

TEST(DevModeTest, OtherBytesAreNotSettings) {
  const std::vector<std::uint8_t> good = SampleSettings().ToBytes();
  std::vector<std::uint8_t> shortBytes(good.begin(), good.begin() + 20);
  std::vector<std::uint8_t> otherMark = good;
  otherMark[0] = 'X';
  std::vector<std::uint8_t> longer = good;
  longer.push_back(0);  // the stated size no longer agrees
  std::vector<std::uint8_t> otherVersion = good;
  otherVersion[2] = 2;
  for (const auto& bytes : {shortBytes, otherMark, longer, otherVersion, std::vector<std::uint8_t>{}}) {
    EXPECT_FALSE(DevMode::FromBytes(bytes).has_value());
  }
}

platform::ScriptedPrinterAccess::Printer LaserPrinter() {
  platform::ScriptedPrinterAccess::Printer p;
  p.device = "Laser";
  p.papers = {*platform::StandardPaper(9), *platform::StandardPaper(8), *platform::StandardPaper(1)};
  p.defaults.fields = platform::DM_PAPERSIZE | platform::DM_ORIENTATION;
  p.defaults.paperSize = 9;
  p.dpi = 600;
  p.hardMargins = {50, 60, 70, 80};
  return p;
}

TEST(ScriptedPrinterTest, PageMeasuresFollowTheSettings) {
  platform::ScriptedPrinterAccess access;
  access.Add(LaserPrinter());
  struct Case {
    std::int16_t paper;
    std::int16_t orientation;
    int width, height;  // pixels at 600 dpi
  };
  // clang-format off
  const Case cases[] = {
      {9, 1, 4961, 7016},   // A4: 2100 x 2970 tenths
      {9, 2, 7016, 4961},
      {8, 1, 7016, 9921},   // A3
      {1, 2, 6600, 5100},   // Letter landscape
      {256, 1, 2362, 2835}, // user: 1000 x 1200 tenths
  };
  // clang-format on
  for (const Case& c : cases) {
    DevMode dm;
    dm.fields = platform::DM_PAPERSIZE | platform::DM_ORIENTATION;
    dm.paperSize = c.paper;
    dm.orientation = c.orientation;
    dm.paperWidth = 1000;
    dm.paperLength = 1200;
    auto dc = access.CreateDC("scripted", "laser", "LPT1:", &dm);
    ASSERT_NE(dc, nullptr);
    const platform::PrinterPageCaps caps = dc->GetPageCaps();
    EXPECT_EQ(caps.physicalWidth, c.width) << c.paper << "/" << c.orientation;
    EXPECT_EQ(caps.physicalHeight, c.height) << c.paper << "/" << c.orientation;
    EXPECT_EQ(caps.physicalOffsetX, 50);
    EXPECT_EQ(caps.physicalOffsetY, 60);
    EXPECT_EQ(caps.horzRes, c.width - 120);
    EXPECT_EQ(caps.vertRes, c.height - 140);
    EXPECT_EQ(dc->Settings(), dm);
  }
  // Without settings: the driver's default paper.
  auto dc = access.CreateDC("scripted", "Laser", "LPT1:", nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->GetPageCaps().physicalWidth, 4961);
  ASSERT_EQ(access.createdWith.size(), std::size(cases) + 1);
  EXPECT_FALSE(access.createdWith.back().has_value());
  // A printer not installed, or one that cannot be opened, gives none.
  EXPECT_EQ(access.CreateDC("scripted", "Nobody", "LPT1:", nullptr), nullptr);
  access.Find("Laser")->canOpen = false;
  EXPECT_EQ(access.CreateDC("scripted", "Laser", "LPT1:", nullptr), nullptr);
  EXPECT_FALSE(access.SettingsSize("Laser").has_value());
  EXPECT_FALSE(access.DefaultSettings("Laser").has_value());
}

TEST(ScriptedPrinterTest, JobsRecordTheirPages) {
  platform::ScriptedPrinterAccess access;
  access.Add(LaserPrinter());
  auto dc = access.CreateDC("scripted", "Laser", "LPT1:", nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->StartPage(), nullptr);  // no job yet
  ASSERT_TRUE(dc->StartDoc("doc", ""));
  for (int page = 0; page < 2; ++page) {
    platform::DeviceContext* pageDc = dc->StartPage();
    ASSERT_NE(pageDc, nullptr);
    EXPECT_TRUE(pageDc->IsPrinting());
    pageDc->FillSolidRect({0, 0, 10, 10}, 0);
    EXPECT_TRUE(dc->EndPage());
  }
  EXPECT_TRUE(dc->EndDoc());
  ASSERT_EQ(access.jobs.size(), 1u);
  const platform::PrintedJob& job = *access.jobs[0];
  EXPECT_EQ(job.title, "doc");
  EXPECT_EQ(job.pages.size(), 2u);
  EXPECT_FALSE(job.pages[0].records.empty());
  EXPECT_TRUE(job.ended);
  EXPECT_FALSE(job.aborted);
}

TEST(ScriptedPrinterTest, ProfileLinesAndSettingsWindow) {
  platform::ScriptedPrinterAccess access;
  EXPECT_EQ(access.DefaultPrinter(), "");
  access.Add(LaserPrinter());
  EXPECT_EQ(access.DefaultPrinter(), "Laser,scripted,LPT1:");
  access.AddDeviceLine("Fax", "faxdrv,none");
  const auto devices = access.Devices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0], (std::pair<std::string, std::string>{"Laser", "scripted,LPT1:"}));
  EXPECT_EQ(devices[1].second, "faxdrv,none");
  DevMode answer;
  answer.paperSize = 8;
  access.AnswerEditSettings(answer);
  EXPECT_EQ(access.EditSettings("Laser", DevMode{}), answer);
  EXPECT_FALSE(access.EditSettings("Laser", DevMode{}).has_value());  // script used up: cancelled
  EXPECT_EQ(access.editedFrom.size(), 2u);
}

// ---- Qt Print Support ------------------------------------------------------------------

TEST(QtPrinterTest, PaperCodesOfPageSizes) {
  efadtest::EnsureQtApp();
  const QList<QPageSize> sizes = {QPageSize(QPageSize::A4), QPageSize(QPageSize::Letter),
                                  QPageSize(QSizeF(100, 150), QPageSize::Millimeter, QStringLiteral("Card")),
                                  QPageSize(QPageSize::A3), QPageSize(QPageSize::A4)};
  const std::vector<PrinterPaper> papers = platform::PapersOfPageSizes(sizes);
  ASSERT_EQ(papers.size(), 5u);
  EXPECT_EQ(papers[0], (PrinterPaper{9, 2100, 2970, "A4"}));
  EXPECT_EQ(papers[1].code, 1);
  EXPECT_EQ(papers[1].width, 2159);
  EXPECT_EQ(papers[1].height, 2794);
  EXPECT_EQ(papers[2].code, 257);  // no code of the system's: the driver's own
  EXPECT_EQ(papers[2].width, 1000);
  EXPECT_EQ(papers[2].height, 1500);
  EXPECT_EQ(papers[3].code, 8);
  EXPECT_EQ(papers[4].code, 258);  // a code is never given twice

  // Codes lead back to their sizes.
  DevMode dm;
  dm.paperSize = 257;
  ASSERT_TRUE(platform::PageSizeOfSettings(dm, sizes).has_value());
  EXPECT_TRUE(platform::PageSizeOfSettings(dm, sizes)->isEquivalentTo(sizes[2]));
  dm.paperSize = 11;  // A5, not among the printer's sizes: the system's size
  EXPECT_EQ(platform::PageSizeOfSettings(dm, sizes)->id(), QPageSize::A5);
  dm.paperSize = 256;
  dm.paperWidth = 1000;
  dm.paperLength = 2000;
  const QSizeF user = platform::PageSizeOfSettings(dm, sizes)->size(QPageSize::Millimeter);
  EXPECT_NEAR(user.width(), 100, 0.01);
  EXPECT_NEAR(user.height(), 200, 0.01);
  dm.paperSize = 999;
  EXPECT_FALSE(platform::PageSizeOfSettings(dm, sizes).has_value());
}

// The paper measured in its own millimetres: back in tenths of a millimetre
// it is the size the paper is defined with, at every resolution (whole
// points would make A4 2099 tenths wide).
TEST(QtPrinterTest, PaperMeasuresExactlyAtEveryResolution) {
  struct Case {
    QPageSize::PageSizeId id;
    QPageLayout::Orientation orientation;
    int width, height;  // tenths of a millimetre
  };
  const Case cases[] = {
      {QPageSize::A4, QPageLayout::Portrait, 2100, 2970},     {QPageSize::A4, QPageLayout::Landscape, 2970, 2100},
      {QPageSize::A5, QPageLayout::Portrait, 1480, 2100},     {QPageSize::A3, QPageLayout::Portrait, 2970, 4200},
      {QPageSize::Letter, QPageLayout::Portrait, 2159, 2794},
  };
  auto tenths = [](int pixels, int dpi) { return static_cast<int>(std::lround(pixels * 254.0 / dpi)); };
  for (const Case& c : cases) {
    for (int dpi : {300, 600, 1200}) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << dpi);
      const QPageLayout layout(QPageSize(c.id), c.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
      const platform::PrinterPageCaps caps = platform::MeasurePageLayout(layout, dpi);
      EXPECT_EQ(tenths(caps.physicalWidth, dpi), c.width);
      EXPECT_EQ(tenths(caps.physicalHeight, dpi), c.height);
      EXPECT_EQ(caps.horzRes, caps.physicalWidth);
      EXPECT_EQ(caps.vertRes, caps.physicalHeight);
    }
  }
  // Unprintable margins: 5 mm left and top, 10 mm right and bottom.
  const QPageLayout margins(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(5, 5, 10, 10),
                            QPageLayout::Millimeter);
  const platform::PrinterPageCaps caps = platform::MeasurePageLayout(margins, 600);
  EXPECT_EQ(caps.physicalOffsetX, 118);  // 5 mm = 118.1 pixels
  EXPECT_EQ(caps.physicalOffsetY, 118);
  EXPECT_EQ(caps.horzRes, 4724 - 118);  // the right edge 200 mm in
  EXPECT_EQ(caps.vertRes, 6780 - 118);  // the bottom edge 287 mm down
}

TEST(QtPrinterTest, SettingsGoIntoThePrinterAndBack) {
  efadtest::EnsureQtApp();
  const QList<QPageSize> sizes = {QPageSize(QPageSize::A4), QPageSize(QPageSize::A3)};
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  DevMode dm = SampleSettings();
  dm.paperSize = 8;
  dm.fields |= platform::DM_DUPLEX | platform::DM_COLOR;
  platform::ApplySettingsToPrinter(dm, sizes, printer);
  EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A3);
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
  EXPECT_EQ(printer.copyCount(), 3);
  const DevMode back = platform::SettingsOfPrinter(printer, sizes, dm);
  EXPECT_EQ(back.paperSize, 8);
  EXPECT_EQ(back.orientation, platform::DMORIENT_LANDSCAPE);
  EXPECT_EQ(back.copies, 3);
  EXPECT_EQ(back.driverExtra, dm.driverExtra);  // the driver's part stays
}

TEST(QtPrinterTest, PdfPrinterIsListedAndPrintsIntoAFile) {
  efadtest::EnsureQtApp();
  platform::QtPrinterAccess access;
  const auto devices = access.Devices();
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices.back(), (std::pair<std::string, std::string>{"PDF", "Qt,FILE:"}));
  EXPECT_FALSE(access.DefaultPrinter().empty());
  const auto papers = access.Papers("PDF", "FILE:");
  ASSERT_TRUE(papers.has_value());
  EXPECT_TRUE(std::any_of(papers->begin(), papers->end(), [](const PrinterPaper& p) { return p.code == 9; }));
  EXPECT_EQ(access.SettingsSize("PDF"), DevMode::kHeaderSize);
  EXPECT_FALSE(access.SettingsSize("No such printer here").has_value());
  EXPECT_EQ(access.CreateDC("CUPS", "No such printer here", "CUPS", nullptr), nullptr);

  const auto defaults = access.DefaultSettings("PDF");
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(defaults->paperSize, 9);
  EXPECT_EQ(defaults->orientation, platform::DMORIENT_PORTRAIT);

  DevMode dm = *defaults;
  dm.orientation = platform::DMORIENT_LANDSCAPE;
  auto dc = access.CreateDC("Qt", "PDF", "FILE:", &dm);
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(dc->WritesFile());
  const platform::PrinterPageCaps caps = dc->GetPageCaps();
  EXPECT_EQ(caps.logPixelsX, 600);
  EXPECT_EQ(caps.physicalWidth, 7016);   // 297 mm at 600 dpi
  EXPECT_EQ(caps.physicalHeight, 4961);  // 210 mm
  EXPECT_EQ(caps.physicalOffsetX, 0);
  EXPECT_EQ(caps.horzRes, caps.physicalWidth);
  EXPECT_EQ(dc->Settings().orientation, platform::DMORIENT_LANDSCAPE);

  EXPECT_FALSE(dc->StartDoc("job", ""));  // the PDF printer needs a file
  efadtest::TempFolder folder;
  const std::string file = (folder / "out.pdf").string();
  ASSERT_TRUE(dc->StartDoc("job", file));
  for (int page = 0; page < 2; ++page) {
    platform::DeviceContext* pageDc = dc->StartPage();
    ASSERT_NE(pageDc, nullptr);
    EXPECT_TRUE(pageDc->IsPrinting());
    EXPECT_EQ(pageDc->GetDeviceCaps().horzRes, caps.horzRes);
    pageDc->FillSolidRect({100, 100, 1000, 200}, 0);
    EXPECT_TRUE(dc->EndPage());
  }
  EXPECT_TRUE(dc->EndDoc());
  const std::string pdf = efadtest::ReadFile(file);
  ASSERT_GT(pdf.size(), 4u);
  EXPECT_EQ(pdf.substr(0, 4), "%PDF");

  // A job dropped half way leaves no file that looks finished, and the
  // file of the name from before stays as it was.
  auto again = access.CreateDC("Qt", "PDF", "FILE:", &dm);
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(again->StartDoc("dropped", file));
  ASSERT_NE(again->StartPage(), nullptr);
  again->AbortDoc();
  EXPECT_EQ(efadtest::ReadFile(file), pdf);
  const std::string fresh = (folder / "dropped.pdf").string();
  auto third = access.CreateDC("Qt", "PDF", "FILE:", &dm);
  ASSERT_NE(third, nullptr);
  ASSERT_TRUE(third->StartDoc("dropped", fresh));
  ASSERT_NE(third->StartPage(), nullptr);
  third->AbortDoc();
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_FALSE(std::filesystem::exists(fresh + ".part"));
}

// One page printed into `file` through the PDF printer; whether the job
// ended well. `between` runs after the page, before the job's end.
bool PrintOnePage(const std::string& file, const std::function<void()>& between = {}) {
  platform::QtPrinterAccess access;
  auto dc = access.CreateDC("Qt", "PDF", "FILE:", nullptr);
  if (!dc || !dc->StartDoc("job", file)) return false;
  platform::DeviceContext* page = dc->StartPage();
  if (!page) return false;
  page->FillSolidRect({100, 100, 1000, 200}, 0);
  if (!dc->EndPage()) return false;
  if (between) between();
  return dc->EndDoc();
}

// The names in a folder that lost their file at some moment while `work`
// ran (deleted rather than replaced in one step by a rename over them).
std::vector<std::string> NamesDeletedDuring(const std::filesystem::path& folder, const std::function<void()>& work) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  std::vector<std::string> names;
  if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_DELETE) < 0) {
    ADD_FAILURE() << "cannot watch the folder";
    return names;
  }
  work();
  alignas(inotify_event) char buffer[8192];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0) names.emplace_back(event->name);
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  return names;
}

// The PDF file is put in place as a saved document is: through a link the
// file it names is replaced and the link stays; the file keeps its mode;
// the name never goes missing; the old file stays whole until the job
// ends well, and a job that fails leaves it as it was.
TEST(QtPrinterTest, PdfFileTakesItsNameAsASavedDocumentDoes) {
  efadtest::EnsureQtApp();
  namespace fs = std::filesystem;
  efadtest::TempFolder folder;
  fs::create_directory(folder / "real");
  efadtest::WriteFile(folder / "real" / "out.pdf", "old pdf");
  fs::permissions(folder / "real" / "out.pdf", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("real/out.pdf", folder / "out.pdf");
  const std::string file = (folder / "out.pdf").string();
  std::vector<std::string> gone;
  bool printed = false;
  for (const fs::path& watched : {folder.path(), folder / "real"}) {
    efadtest::WriteFile(folder / "real" / "out.pdf", "old pdf");
    gone = NamesDeletedDuring(watched, [&] {
      printed = PrintOnePage(file, [&] {
        EXPECT_EQ(efadtest::ReadFile(folder / "real" / "out.pdf"), "old pdf") << "untouched while the job runs";
      });
    });
    ASSERT_TRUE(printed);
    EXPECT_EQ(gone, std::vector<std::string>{});
    EXPECT_TRUE(fs::is_symlink(folder / "out.pdf"));
    EXPECT_EQ(efadtest::ReadFile(folder / "real" / "out.pdf").substr(0, 5), "%PDF-");
    EXPECT_EQ(fs::status(folder / "real" / "out.pdf").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  // A plain file likewise.
  efadtest::WriteFile(folder / "plain.pdf", "old pdf");
  gone = NamesDeletedDuring(folder.path(), [&] { printed = PrintOnePage((folder / "plain.pdf").string()); });
  EXPECT_TRUE(printed);
  EXPECT_EQ(gone, std::vector<std::string>{});
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.pdf", "plain.pdf", "real"})) << "no temporary left";
}

// Printing into a folder everybody may write in (sticky, as /tmp) where
// another user planted links: neither a link under the file's own name nor
// one under a name the job's temporary could be expected to have makes the
// job write into a file of the user's.
TEST(QtPrinterTest, PdfJobWritesThroughNoLinkAnotherUserPlanted) {
  if (!efadtest::OtherUser::Available()) GTEST_SKIP() << "only root can act as two users";
  efadtest::EnsureQtApp();
  namespace fs = std::filesystem;
  const efadtest::SharedFolderScene scene;
  const fs::path& shared = scene.shared;
  const fs::path& home = scene.home;
  efadtest::WriteFile(home / "thesis.vtd", "thesis");
  efadtest::WriteFile(home / "notes.vtd", "notes");
  for (const fs::path& p : {home / "thesis.vtd", home / "notes.vtd"}) efadtest::kVictim.Own(p);
  scene.Plant(home / "thesis.vtd", "report.pdf", efadtest::kIntruder);
  scene.Plant(home / "notes.vtd", "draft.pdf.part", efadtest::kIntruder);

  EXPECT_EQ(efadtest::kVictim.Run([&] { return PrintOnePage((shared / "report.pdf").string()) ? 0 : 1; }), 1)
      << "refused";
  EXPECT_EQ(efadtest::kVictim.Run([&] { return PrintOnePage((shared / "draft.pdf").string()) ? 0 : 1; }), 0);
  EXPECT_EQ(efadtest::ReadFile(home / "thesis.vtd"), "thesis");
  EXPECT_EQ(efadtest::ReadFile(home / "notes.vtd"), "notes");
  EXPECT_EQ(efadtest::ReadFile(shared / "draft.pdf").substr(0, 5), "%PDF-");
  EXPECT_TRUE(fs::is_symlink(shared / "report.pdf"));
}

}  // namespace
