// The page setup and print settings commands of the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QPageSetupDialog>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "app/shell/child_frame.h"
#include "app/shell/main_frame.h"
#include "app/textview/text_view.h"
#include "pageview/main_view.h"
#include "pageview/main_view_print_job.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "textcore/codes.h"
#include "document/files/settings_blobs.h"
#include "dialogs/page/page_setup_dialog.h"
#include "dialogs/page/print_properties_dialog.h"
#include "dialogs/page/tiling_dialog.h"
#include "document/print/print_properties.h"
#include "pageview/print_preview.h"
#include "platform/qt/qt_printer.h"
#include "textcore/output_target.h"
#include "platform/printer.h"
#include "tests/app/app_test_support.h"
#include "support/tool_output.h"

namespace {

using apptest::WhenModal;

struct FirstPageTwice;

// The tests' printer: one A4 laser printer named "Laser".
void AddLaser(platform::ScriptedPrinterAccess& printers) {
  platform::ScriptedPrinterAccess::Printer laser;
  laser.device = "Laser";
  laser.papers = {*platform::StandardPaper(9)};
  printers.Add(laser);
}

class PrintCommands : public apptest::AppFixture {
 protected:
  PrintCommands() : scope_(printers_) { AddLaser(printers_); }
  platform::ScriptedPrinterAccess printers_;
  // Starts on a document and shows and prints its first page.
  void StartShowAndPrint(const std::string& path, FirstPageTwice& out);
  // The program started and a new document made active (DD); null when
  // either fails.
  document::CEFADDoc* StartOnANewDocument() {
    if (!Start() || app_->ExecuteFrameCommand(0x4444) != 1) return nullptr;
    return app_->MainFrame()->ActiveDocument();
  }

 private:
  platform::ScopedPrinterAccess scope_;
};

TEST_F(PrintCommands, PageSetupGoesOnToThePrintSettings) {
  ASSERT_TRUE(Start());
  app::CMainFrame* frame = app_->MainFrame();
  ASSERT_EQ(app_->ExecuteFrameCommand(0x4444), 1);  // DD: a new document
  document::CEFADDoc* doc = frame->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  dialogs::PageSetup::RememberedTab() = 1;
  document::PrintPropertiesDialog::RememberedTab() = 3;
  bool printSettingsShown = false;
  // The page setup: a wider left margin, then OK and on to the print
  // settings, where the paper outline is switched on.
  WhenModal<dialogs::PageFormatDialog>([&printSettingsShown](dialogs::PageFormatDialog& setup) {
    auto* left = setup.findChild<QLineEdit*>(QStringLiteral("1042"));
    left->setText(QStringLiteral("30"));
    emit left->textEdited(left->text());
    WhenModal<dialogs::PrintPropertiesWindow>([&printSettingsShown](dialogs::PrintPropertiesWindow& print) {
      printSettingsShown = true;
      print.findChild<QCheckBox*>(QStringLiteral("1189"))->click();
      print.Confirm(1);
    });
    setup.Confirm(1);
  });
  EXPECT_TRUE(frame->OnCommand(32797));
  EXPECT_TRUE(printSettingsShown);
  EXPECT_EQ(doc->m_pageFormat.m_leftMargin, 300);
  EXPECT_TRUE(doc->m_printInfo.m_flags & document::kPrintPaperOutline);
  EXPECT_EQ(doc->m_printInfo.m_printerName, std::optional<std::string>("Laser"));

  // The print settings on their own; Cancel changes nothing.
  const std::uint32_t flags = doc->m_printInfo.m_flags;
  WhenModal<dialogs::PrintPropertiesWindow>([](dialogs::PrintPropertiesWindow& print) {
    print.findChild<QCheckBox*>(QStringLiteral("1189"))->click();
    print.Cancel();
  });
  EXPECT_TRUE(frame->OnCommand(32798));
  EXPECT_EQ(doc->m_printInfo.m_flags, flags);
}

// The page setup and print settings read the A4 paper as 210 x 297 mm,
// and their labels' (&x) are the keys of their fields, not text: each such
// label has its field.
TEST_F(PrintCommands, PaperSizesAndLabelsReadAsTheUserKnowsThem) {
  ASSERT_TRUE(Start());
  app::CMainFrame* frame = app_->MainFrame();
  ASSERT_EQ(app_->ExecuteFrameCommand(0x4444), 1);  // DD: a new document
  document::CEFADDoc* doc = frame->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->m_pageFormat.m_paperHeight, 2969);
  const auto labelsWithoutField = [](const QWidget& dialog) {
    QStringList out;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
      if (label->text().contains(QLatin1Char('&')) && !label->buddy()) out << label->text();
    return out.join(QLatin1Char(' ')).toStdString();
  };
  QString width, height, spun, logicalWidth, logicalHeight;
  std::string setupLabels, printLabels = "not shown";
  WhenModal<dialogs::PageFormatDialog>([&](dialogs::PageFormatDialog& setup) {
    setupLabels = labelsWithoutField(setup);
    width = setup.findChild<QLineEdit*>(QStringLiteral("1054"))->text();
    height = setup.findChild<QLineEdit*>(QStringLiteral("1056"))->text();
    WhenModal<dialogs::PrintPropertiesWindow>([&](dialogs::PrintPropertiesWindow& print) {
      printLabels = labelsWithoutField(print);
      logicalWidth = print.findChild<QLabel*>(QStringLiteral("1196"))->text();
      logicalHeight = print.findChild<QLabel*>(QStringLiteral("1197"))->text();
      print.Cancel();
    });
    setup.Confirm(1);
  });
  EXPECT_TRUE(frame->OnCommand(32797));
  EXPECT_EQ(setupLabels, "");
  EXPECT_EQ(printLabels, "");
  EXPECT_EQ(width, QString::fromUtf8("210.0 毫米"));
  EXPECT_EQ(height, QString::fromUtf8("297.0 毫米"));
  EXPECT_EQ(logicalWidth, QStringLiteral("210"));
  EXPECT_EQ(logicalHeight, QStringLiteral("297"));
  EXPECT_EQ(doc->m_pageFormat.m_paperHeight, 2969) << "the page format is not changed by reading it";

  // The height's up arrow goes on from what it shows: 298.0 mm.
  WhenModal<dialogs::PageFormatDialog>([&](dialogs::PageFormatDialog& setup) {
    setup.StepSpin(dialogs::PageSetup::kPaperHeightField, true);
    spun = setup.findChild<QLineEdit*>(QStringLiteral("1056"))->text();
    setup.Confirm(1488);
  });
  EXPECT_TRUE(frame->OnCommand(32797));
  EXPECT_EQ(spun, QString::fromUtf8("298.0 毫米"));
  EXPECT_EQ(doc->m_pageFormat.m_paperHeight, 2980);
}

// What a watched printer fails at: taking a page, ending the job (a file
// that cannot be written any more, a spooler gone away).
struct PrinterFailures {
  bool page = false;
  bool end = false;
};

// A printer context that reports when its job is about to end, and fails
// where it is told to.
class EndWatchedPrinterDC : public platform::PrinterDC {
 public:
  EndWatchedPrinterDC(std::unique_ptr<platform::PrinterDC> inner, std::function<void()> atEnd,
                      const PrinterFailures& failures)
      : inner_(std::move(inner)), atEnd_(std::move(atEnd)), failures_(failures) {}
  platform::PrinterPageCaps GetPageCaps() const override { return inner_->GetPageCaps(); }
  platform::DevMode Settings() const override { return inner_->Settings(); }
  bool WritesFile() const override { return inner_->WritesFile(); }
  bool StartDoc(std::string_view title, std::string_view outputFile) override {
    return inner_->StartDoc(title, outputFile);
  }
  platform::DeviceContext* StartPage() override { return inner_->StartPage(); }
  bool EndPage() override { return inner_->EndPage() && !failures_.page; }
  bool EndDoc() override {
    if (atEnd_) atEnd_();
    return inner_->EndDoc() && !failures_.end;
  }
  void AbortDoc() override { inner_->AbortDoc(); }

 private:
  std::unique_ptr<platform::PrinterDC> inner_;
  std::function<void()> atEnd_;
  const PrinterFailures& failures_;
};

class EndWatchedPrinters : public platform::ScriptedPrinterAccess {
 public:
  std::unique_ptr<platform::PrinterDC> CreateDC(std::string_view driver, std::string_view device, std::string_view port,
                                                const platform::DevMode* settings) override {
    std::unique_ptr<platform::PrinterDC> dc = ScriptedPrinterAccess::CreateDC(driver, device, port, settings);
    if (!dc) return nullptr;
    return std::make_unique<EndWatchedPrinterDC>(std::move(dc), atEnd, failures);
  }
  std::function<void()> atEnd;
  PrinterFailures failures;
};

// A document printed from the command line closes once its job ends: its
// text and pages are let go when the last page is written, before the
// printer ends the job, and every page has come out by then.
TEST_F(PrintCommands, CommandLineJobLetsTheTextGoBeforeThePrinterEndsIt) {
  EndWatchedPrinters printers;
  AddLaser(printers);
  platform::ScopedPrinterAccess scope(printers);
  std::string text;
  for (int i = 0; i < 150; ++i) text += "line " + std::to_string(i) + "\r\n";
  std::ofstream(work_ / "long.txt", std::ios::binary) << text;
  int linesAtEnd = -1, layoutPagesAtEnd = -1;
  std::size_t printedAtEnd = 0;
  printers.atEnd = [&] {
    const std::vector<document::CDocumentBase*> open = app_->Documents().Documents();
    ASSERT_EQ(open.size(), 1u);
    const auto* doc = dynamic_cast<document::CEFADDoc*>(open[0]);
    ASSERT_NE(doc, nullptr);
    linesAtEnd = doc->m_lines.GetSize();
    layoutPagesAtEnd = doc->GetPageCount();
    printedAtEnd = printers.jobs.empty() ? 0 : printers.jobs.back()->pages.size();
  };
  EXPECT_FALSE(Start({(work_ / "long.txt").string(), "/pt", "Laser", "scripted", "LPT1:"}));
  EXPECT_EQ(app_->StartExitCode(), 0);
  for (const auto& asked : prompter_.asked()) ADD_FAILURE() << platform::GbkToUtf8(asked.text);
  ASSERT_EQ(printers.jobs.size(), 1u);
  EXPECT_TRUE(printers.jobs[0]->ended);
  EXPECT_GT(printers.jobs[0]->pages.size(), 1u);
  EXPECT_EQ(printedAtEnd, printers.jobs[0]->pages.size());
  EXPECT_EQ(linesAtEnd, 1);
  EXPECT_EQ(layoutPagesAtEnd, 1);
}

// The print command on a printer that fails while the pages go out: the
// user is told, once, and the job is not taken for printed.
TEST_F(PrintCommands, PrinterFailingWhileWritingIsReported) {
  EndWatchedPrinters printers;
  AddLaser(printers);
  platform::ScopedPrinterAccess scope(printers);
  ASSERT_TRUE(Start());
  app::CMainFrame* frame = app_->MainFrame();
  ASSERT_EQ(app_->ExecuteFrameCommand(0x4444), 1);
  document::CEFADDoc* doc = frame->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  doc->m_lines.SetAt(0, "\x0A" + std::string("one page"));
  for (const bool failPage : {true, false}) {
    SCOPED_TRACE(failPage ? "a page fails" : "the end of the job fails");
    printers.failures = {failPage, !failPage};
    prompter_.Clear();
    WhenModal<dialogs::PrintPropertiesWindow>([](dialogs::PrintPropertiesWindow& print) { print.Confirm(1); });
    frame->OnCommand(57607);
    ASSERT_FALSE(printers.jobs.empty());
    EXPECT_FALSE(printers.jobs.back()->ended && failPage);
    std::vector<std::string> said;
    for (const auto& asked : prompter_.asked()) said.push_back(platform::GbkToUtf8(asked.text));
    EXPECT_EQ(said, std::vector<std::string>{"命令失败。"});
    EXPECT_EQ(textcore::OutputTarget, textcore::kOutputScreen);
  }
}

using efadtest::ToolOutput;

// The columns (or rows) of a page picture that hold a long run of ink: the
// dotted outlines of the tiles.
std::vector<int> InkedLines(const QImage& page, bool columns) {
  std::vector<int> lines;
  const int n = columns ? page.width() : page.height();
  const int m = columns ? page.height() : page.width();
  for (int i = 0; i < n; ++i) {
    int ink = 0;
    for (int j = 0; j < m; ++j) ink += qGray(columns ? page.pixel(i, j) : page.pixel(j, i)) < 160;
    if (ink > m / 8) lines.push_back(i);
  }
  return lines;
}

bool Near(const std::vector<int>& lines, int at) {
  return std::any_of(lines.begin(), lines.end(), [at](int v) { return std::abs(v - at) <= 2; });
}

// The page setup's paper typed in millimetres, each field left as the
// focus leaves it.
void TypePaperSize(dialogs::PageFormatDialog& setup, const char* width, const char* height) {
  for (auto [id, text] : {std::pair{"1054", width}, std::pair{"1056", height}}) {
    auto* edit = setup.findChild<QLineEdit*>(QString::fromUtf8(id));
    edit->setText(QString::fromUtf8(text));
    emit edit->textEdited(edit->text());
    ASSERT_TRUE(setup.LeaveField(edit));
  }
}

// The print settings choose the PDF printer.
void ChoosePdfPrinter(dialogs::PrintPropertiesWindow& print) {
  auto* printers = print.findChild<QComboBox*>(QStringLiteral("1183"));
  const int pdf = printers->findText(QStringLiteral("PDF"), Qt::MatchEndsWith);
  ASSERT_GE(pdf, 0);
  printers->setCurrentIndex(pdf);
  emit printers->activated(pdf);
}

// The print command of the main window into `pdf`, through the print
// settings and the file dialog.
// With `choosePdf` the PDF printer is chosen first; `settings`, when given,
// makes further choices in the print settings.
bool PrintIntoFile(app::CMainFrame& frame, const std::string& pdf, bool choosePdf = false,
                   std::function<void(dialogs::PrintPropertiesWindow&)> settings = {}) {
  WhenModal<dialogs::PrintPropertiesWindow>([pdf, choosePdf, settings](dialogs::PrintPropertiesWindow& print) {
    if (choosePdf) ChoosePdfPrinter(print);
    if (settings) settings(print);
    WhenModal<QFileDialog>([pdf](QFileDialog& files) {
      files.selectFile(QString::fromStdString(pdf));
      static_cast<QDialog&>(files).accept();
    });
    print.Confirm(1);
  });
  return frame.OnCommand(57607);
}

// A paper of 105 x 148 mm tiled on the PDF printer's A4 with gaps of 0: 2 x 2
// tiles, at 0 and 105 mm across and 0 and 148 mm down, on a page that is A4
// (the paper measured exactly, not a tenth of a millimetre short).
TEST_F(PrintCommands, SmallPaperTiledOnTheA4OfThePdfPrinter) {
  platform::QtPrinterAccess pdfPrinter;
  platform::ScopedPrinterAccess realPrinters(pdfPrinter);
  ASSERT_TRUE(Start());
  app::CMainFrame* frame = app_->MainFrame();
  ASSERT_EQ(app_->ExecuteFrameCommand(0x4444), 1);
  document::CEFADDoc* doc = frame->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  doc->m_lines.SetAt(0, "\x0A" + platform::G("平铺的纸张 tiles"));
  dialogs::PageSetup::RememberedTab() = 0;
  document::PrintPropertiesDialog::RememberedTab() = 0;
  // The page setup: 105 x 148 mm; on to the print settings: the PDF printer,
  // tiled with gaps of 0, the paper outlines printed.
  WhenModal<dialogs::PageFormatDialog>([](dialogs::PageFormatDialog& setup) {
    TypePaperSize(setup, "105", "148");
    WhenModal<dialogs::PrintPropertiesWindow>([](dialogs::PrintPropertiesWindow& print) {
      ChoosePdfPrinter(print);
      // The printer's own settings: A4 paper.
      WhenModal<QPageSetupDialog>([](QPageSetupDialog& paper) {
        for (QComboBox* sizes : paper.findChildren<QComboBox*>()) {
          const int a4 = sizes->findText(QStringLiteral("A4"), Qt::MatchStartsWith);
          if (a4 < 0) continue;
          sizes->setCurrentIndex(a4);
          emit sizes->activated(a4);
        }
        paper.accept();
      });
      print.findChild<QPushButton*>(QStringLiteral("3"))->click();
      print.findChild<QRadioButton*>(QStringLiteral("1210"))->click();
      WhenModal<dialogs::TileSettingsDialog>([](dialogs::TileSettingsDialog& tiles) {
        for (const char* id : {"1040", "1044"}) {
          auto* gap = tiles.findChild<QLineEdit*>(QString::fromUtf8(id));
          gap->setText(QStringLiteral("0"));
          emit gap->textEdited(gap->text());
        }
        tiles.Confirm();
      });
      print.findChild<QPushButton*>(QStringLiteral("1331"))->click();
      print.findChild<QCheckBox*>(QStringLiteral("1189"))->click();
      print.Confirm(1);
    });
    setup.Confirm(1);
  });
  EXPECT_TRUE(frame->OnCommand(32797));
  ASSERT_EQ(doc->m_pageFormat.m_paperWidth, 1050);
  ASSERT_EQ(doc->m_printInfo.m_horizontalSpacing, 0);
  // Print: the print dialog, then the file the PDF printer writes.
  const std::string pdf = (work_ / "tiles.pdf").string();
  EXPECT_TRUE(PrintIntoFile(*frame, pdf));
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const QString info = ToolOutput(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf)});
  if (info.isEmpty()) GTEST_SKIP() << "pdfinfo and pdftoppm are not installed";
  EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
  // One pixel a tenth of a millimetre.
  const std::string prefix = (work_ / "tiles").string();
  ToolOutput(QStringLiteral("pdftoppm"),
             {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-gray"), QStringLiteral("-aa"),
              QStringLiteral("no"), QStringLiteral("-aaVector"), QStringLiteral("no"), QStringLiteral("-singlefile"),
              QString::fromStdString(pdf), QString::fromStdString(prefix)});
  const QImage page(QString::fromStdString(prefix + ".pgm"));
  ASSERT_FALSE(page.isNull());
  EXPECT_NEAR(page.width(), 2100, 1);
  EXPECT_NEAR(page.height(), 2970, 1);
  const std::vector<int> across = InkedLines(page, true);
  const std::vector<int> down = InkedLines(page, false);
  // The tiles' outlines: the first tile's right and bottom edges touch the
  // next tiles' left and top edges.
  EXPECT_TRUE(Near(across, 0) && Near(across, 1050)) << ::testing::PrintToString(across);
  EXPECT_TRUE(Near(down, 0) && Near(down, 1480)) << ::testing::PrintToString(down);
  EXPECT_FALSE(Near(across, 525) || Near(across, 1575)) << "no other columns";
  // Each tile holds the page's text, also the right ones.
  auto inkIn = [&page](QRect area) {
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) ink += qGray(page.pixel(x, y)) < 160;
    return ink;
  };
  for (QPoint tile : {QPoint(0, 0), QPoint(1050, 0), QPoint(0, 1480), QPoint(1050, 1480)})
    EXPECT_GT(inkIn(QRect(tile + QPoint(200, 200), QSize(600, 200))), 50) << tile.x() << "," << tile.y();
}

// User paper of 300 x 100 mm typed into the page setup, upright or with the
// landscape switch on first: the document lays out a page 300 mm wide and
// 100 mm high either way, and the PDF's page is that page, printed whole.
TEST_F(PrintCommands, UserPaperPrintsAsItLiesWhicheverWayItWasEntered) {
  platform::QtPrinterAccess pdfPrinter;
  platform::ScopedPrinterAccess realPrinters(pdfPrinter);
  ASSERT_TRUE(Start());
  app::CMainFrame* frame = app_->MainFrame();
  for (const int orientation : {1188, 1189}) {
    SCOPED_TRACE(orientation == 1188 ? "upright" : "landscape");
    ASSERT_EQ(app_->ExecuteFrameCommand(0x4444), 1);
    document::CEFADDoc* doc = frame->ActiveDocument();
    ASSERT_NE(doc, nullptr);
    doc->m_lines.SetAt(0, "\x0A" + std::string(120, 'W') + "END");
    dialogs::PageSetup::RememberedTab() = 0;
    document::PrintPropertiesDialog::RememberedTab() = 0;
    WhenModal<dialogs::PageFormatDialog>([orientation](dialogs::PageFormatDialog& setup) {
      setup.findChild<QRadioButton*>(QString::number(orientation))->click();
      TypePaperSize(setup, "300", "100");
      WhenModal<dialogs::PrintPropertiesWindow>([](dialogs::PrintPropertiesWindow& print) {
        ChoosePdfPrinter(print);
        print.Confirm(1);
      });
      setup.Confirm(1);
    });
    EXPECT_TRUE(frame->OnCommand(32797));
    EXPECT_EQ(doc->m_pageFormat.m_paperWidth, 3000);
    EXPECT_EQ(doc->m_pageFormat.m_paperHeight, 1000);
    const std::string pdf = (work_ / (std::to_string(orientation) + ".pdf")).string();
    EXPECT_TRUE(PrintIntoFile(*frame, pdf));
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const QString info = ToolOutput(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf)});
    if (info.isEmpty()) GTEST_SKIP() << "pdfinfo is not installed";
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_NEAR(size.captured(1).toDouble(), 300 / 25.4 * 72, 1.0) << info.toStdString();
    EXPECT_NEAR(size.captured(2).toDouble(), 100 / 25.4 * 72, 1.0) << info.toStdString();
    const QString text = ToolOutput(QStringLiteral("pdftotext"), {QString::fromStdString(pdf), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("END"))) << "the line's end is on the page: " << text.toStdString();
    // Saved, the document prints the same page from the command line.
    const std::string saved = (work_ / (std::to_string(orientation) + ".vtd")).string();
    ASSERT_TRUE(doc->OnSaveDocument(saved));
    std::filesystem::create_directories(root_ / "runtime");
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    QProcess job;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((root_ / "runtime").string()));
    job.setProcessEnvironment(env);
    job.start(QString::fromUtf8(EFAD2000_PROGRAM),
              {QString::fromStdString(saved), "/pt", "PDF", "Qt", QString::fromStdString(saved + ".pdf")});
    ASSERT_TRUE(job.waitForFinished(120000));
    EXPECT_EQ(job.exitCode(), 0) << job.readAllStandardError().toStdString();
    const QString jobInfo = ToolOutput(QStringLiteral("pdfinfo"), {QString::fromStdString(saved + ".pdf")});
    EXPECT_TRUE(jobInfo.contains(size.captured(0))) << jobInfo.toStdString();
    doc->SetModifiedFlag(false);
    app_->Documents().Close(doc);
  }
}

// A document saved with the user's own paper of 300 x 100 mm and the print
// options' paper stored as that size with the landscape flag (orientation
// 2, paper 256), opened again or taken as the template of a new document:
// the Print command prints it on a page of 300 x 100 mm with each line's
// end, and the preview lays its page on that paper; once the stored flag
// turned the paper to 100 x 300 mm.
TEST_F(PrintCommands, StoredPaperAndOrientationPrintAndPreviewAsLaidOut) {
  platform::QtPrinterAccess pdfPrinter;
  platform::ScopedPrinterAccess realPrinters(pdfPrinter);
  document::CEFADDoc* doc = StartOnANewDocument();
  ASSERT_NE(doc, nullptr);
  doc->m_lines.SetAt(0, "\x0A" + std::string(120, 'W') + "END");
  doc->m_pageFormat.m_paperWidth = 3000;
  doc->m_pageFormat.m_paperHeight = 1000;
  doc->m_pageFormat.m_orientation = document::PageFormat::kLandscape;
  doc->m_printInfo.m_paperCode = document::CDocPrintInfo::kUserPaperCode;
  doc->m_printInfo.m_userPaperWidth = 3000;
  doc->m_printInfo.m_userPaperLength = 1000;
  doc->m_printInfo.m_orientation = 2;
  const std::filesystem::path saved = work_ / "stored.vtd";
  ASSERT_TRUE(doc->OnSaveDocument(saved.string()));
  doc->SetModifiedFlag(false);
  app_->Documents().Close(doc);
  app::CMainFrame* frame = app_->MainFrame();
  const std::string gbkPath = platform::Utf8ToGbk(saved.string());
  for (const bool fromTemplate : {false, true}) {
    SCOPED_TRACE(fromTemplate ? "a new document of the template" : "the document opened");
    doc = fromTemplate ? app_->NewDocumentFromTemplate(1, gbkPath) : app_->OpenDocumentFile(gbkPath);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->m_printInfo.m_orientation, 2) << "stored as it was";
    ASSERT_EQ(doc->m_pageFormat.m_paperWidth, 3000);
    document::PrintPropertiesDialog::RememberedTab() = 0;
    const std::string pdf = (work_ / (fromTemplate ? "template.pdf" : "stored.pdf")).string();
    EXPECT_TRUE(PrintIntoFile(*frame, pdf, true));
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const QString info = ToolOutput(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf)});
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    if (!info.isEmpty()) {
      ASSERT_TRUE(size.hasMatch()) << info.toStdString();
      EXPECT_NEAR(size.captured(1).toDouble(), 300 / 25.4 * 72, 1.0) << info.toStdString();
      EXPECT_NEAR(size.captured(2).toDouble(), 100 / 25.4 * 72, 1.0) << info.toStdString();
      EXPECT_TRUE(ToolOutput(QStringLiteral("pdftotext"), {QString::fromStdString(pdf), QStringLiteral("-")})
                      .contains(QStringLiteral("WWWEND")))
          << "the line's end is on the page";
    }
    // The preview takes the same paper.
    app::CChildFrame* window = frame->WindowOf(doc);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(frame->OnCommand(57609));
    ASSERT_NE(pageview::CurrentPrintPreview(), nullptr);
    const pageview::PrinterPageGeometry& paper = window->PageView()->m_printGeometry;
    EXPECT_NEAR(paper.paperWidth, 3000, 3);
    EXPECT_NEAR(paper.paperHeight, 1000, 3);
    doc->SetModifiedFlag(false);
    doc->OnFileClose();
    document::CEFADDoc::CloseRequestedDocuments(app_->Documents());
    QApplication::processEvents();
    EXPECT_EQ(pageview::CurrentPrintPreview(), nullptr);
  }
}

// The height of each word of a PDF as poppler reads it (the first time the
// word stands), in points; empty without pdftotext.
std::map<QString, double> WordHeights(const std::string& pdf) {
  const QString boxes = ToolOutput(QStringLiteral("pdftotext"),
                                   {QStringLiteral("-bbox"), QString::fromStdString(pdf), QStringLiteral("-")});
  std::map<QString, double> heights;
  const QRegularExpression word(QStringLiteral(
      "<word xMin=\"[-0-9.]+\" yMin=\"([-0-9.]+)\" xMax=\"[-0-9.]+\" yMax=\"([-0-9.]+)\">([^<]*)</word>"));
  for (auto it = word.globalMatch(boxes); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    heights.emplace(m.captured(3), m.captured(2).toDouble() - m.captured(1).toDouble());
  }
  return heights;
}

// The second of three pages, closed at page breaks, starts in the size the
// first leaves and turns large before its break: printed as a range of its
// own, or with the whole document, its first line comes out in the size of
// the page before, as the first page's word, and only the text after the
// size code large.
TEST_F(PrintCommands, PageOfARangePrintsInTheSizeThePagesBeforeItLeave) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
    GTEST_SKIP() << "pdftotext or pdfinfo is not installed";
  platform::QtPrinterAccess pdfPrinter;
  platform::ScopedPrinterAccess realPrinters(pdfPrinter);
  document::CEFADDoc* doc = StartOnANewDocument();
  ASSERT_NE(doc, nullptr);
  // A size code of 396 dots high characters, stored form.
  const std::string large{static_cast<char>(0xC0), static_cast<char>(0x93 - 0x60)};
  const std::string hard(1, '\x0A');
  doc->m_lines.SetAt(0, hard + "FIRSTPAGE^^");
  for (const std::string& line : {hard + "BEFORECODE", hard + large + "LARGETEXT^^", hard + "LASTPAGE"})
    doc->m_lines.Add(line);
  // The lines were put in past the editor: the layout made for the new
  // document's own first line is dropped, as an edit drops it, so that the
  // pages are laid out from the text printed, not from what the line held.
  doc->m_lines.ResetModifiedRange();
  doc->ResetLayout();
  app::CMainFrame* frame = app_->MainFrame();
  document::PrintPropertiesDialog::RememberedTab() = 1;

  const std::string whole = (work_ / "whole.pdf").string();
  ASSERT_TRUE(PrintIntoFile(*frame, whole, true, [](dialogs::PrintPropertiesWindow& print) {
    print.findChild<QRadioButton*>(QStringLiteral("1118"))->click();
  }));
  const std::string second = (work_ / "second.pdf").string();
  ASSERT_TRUE(PrintIntoFile(*frame, second, true, [](dialogs::PrintPropertiesWindow& print) {
    print.findChild<QRadioButton*>(QStringLiteral("1120"))->click();
    auto* toEnd = print.findChild<QCheckBox*>(QStringLiteral("1185"));
    if (toEnd->isChecked()) toEnd->click();
    for (const auto field :
         {document::PrintPropertiesDialog::kRangeFromField, document::PrintPropertiesDialog::kRangeToField}) {
      auto* edit = static_cast<QLineEdit*>(print.Control(field));
      edit->setText(QStringLiteral("2"));
      emit edit->textEdited(edit->text());
      ASSERT_TRUE(print.LeaveField(edit));
    }
  }));
  const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
  EXPECT_EQ(pages.match(ToolOutput(QStringLiteral("pdfinfo"), {QString::fromStdString(whole)})).captured(1), "3");
  EXPECT_EQ(pages.match(ToolOutput(QStringLiteral("pdfinfo"), {QString::fromStdString(second)})).captured(1), "1");

  const std::map<QString, double> all = WordHeights(whole);
  const std::map<QString, double> alone = WordHeights(second);
  ASSERT_TRUE(all.count("FIRSTPAGE") && all.count("BEFORECODE") && all.count("LARGETEXT")) << "whole document";
  ASSERT_TRUE(alone.count("BEFORECODE") && alone.count("LARGETEXT")) << "page 2 alone";
  EXPECT_FALSE(alone.count("FIRSTPAGE") || alone.count("LASTPAGE")) << "page 2 alone";
  const double usual = all.at("FIRSTPAGE");
  EXPECT_GT(all.at("LARGETEXT"), 3 * usual) << "the size code makes the text large";
  EXPECT_NEAR(all.at("BEFORECODE"), usual, 0.5) << "whole document";
  EXPECT_NEAR(alone.at("BEFORECODE"), usual, 0.5) << "page 2 alone";
  EXPECT_NEAR(alone.at("LARGETEXT"), all.at("LARGETEXT"), 0.5);
}

// The runs of inked columns (dark pixels) of a band of a page picture, at
// least `least` columns wide, from its left edge: the glyphs of a line, or
// glyphs run together.
std::vector<std::pair<int, int>> InkRuns(const QImage& picture, const QRect& band, int least) {
  std::vector<std::pair<int, int>> runs;
  int start = -1;
  for (int x = band.left(); x <= band.right() + 1; ++x) {
    bool ink = false;
    for (int y = band.top(); x <= band.right() && y <= band.bottom() && !ink; ++y)
      ink = qGray(picture.pixel(x, y)) < 128;
    if (ink && start < 0) start = x;
    if (!ink && start >= 0) {
      if (x - start >= least) runs.emplace_back(start - band.left(), x - band.left());
      start = -1;
    }
  }
  return runs;
}

// The first page of the active document twice at 300 pixels an inch: as the page
// window shows it (96 at a zoom of 3125 per mille) and as it prints to a
// PDF file through the print command's job; with the corner of the text
// area in each picture. The paper is null without pdftoppm.
struct FirstPageTwice {
  document::CEFADDoc* doc = nullptr;
  std::string file;
  QImage screen;
  QImage paper;
  QPoint onScreen;
  QPoint onPaper;
};

void ShowAndPrintFirstPage(app::CEFADApp& app, const std::string& file, FirstPageTwice& out) {
  document::CEFADDoc* active = app.MainFrame()->ActiveDocument();
  ASSERT_NE(active, nullptr);
  document::CEFADDoc& doc = *active;
  app::CChildFrame* frame = app.MainFrame()->WindowOf(active);
  ASSERT_NE(frame, nullptr);
  out.doc = active;
  out.file = file;
  pageview::CMainView view(doc);
  view.resize(2600, 1200);
  view.OnInitialUpdate();
  view.SetZoom(3125, 3125);
  out.screen = view.grab().toImage();
  const platform::Rect text = doc.GetTextAreaRect(0);
  platform::Rect onScreen;
  ASSERT_TRUE(view.GetPageRectInView(0, text, &onScreen, nullptr, nullptr));
  onScreen = view.LogicalRectToDevice(onScreen);
  out.onScreen = QPoint(onScreen.left, onScreen.top);

  platform::QtPrinterAccess printers;
  std::unique_ptr<platform::PrinterDC> pdf = printers.CreateDC("Qt", "PDF", "FILE:", nullptr);
  ASSERT_NE(pdf, nullptr);
  ASSERT_TRUE(pageview::PrintFromTextView(doc, frame->FirstTextView(), 0, true, std::move(pdf), file));
  const std::string prefix = file.substr(0, file.size() - 4);
  ToolOutput(
      QStringLiteral("pdftoppm"),
      {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"), QStringLiteral("-aa"),
       QStringLiteral("no"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
       QStringLiteral("-singlefile"), QString::fromStdString(file), QString::fromStdString(prefix)});
  out.paper = QImage(QString::fromStdString(prefix + ".pgm"));
  out.onPaper = QPoint(text.left * 300 / 254, text.top * 300 / 254);
}

void PrintCommands::StartShowAndPrint(const std::string& path, FirstPageTwice& out) {
  ASSERT_TRUE(Start({path}));
  ShowAndPrintFirstPage(*app_, (work_ / "quantity.pdf").string(), out);
}

// Zentrix's quantity table printed to PDF through the print command's job:
// its lines carry a character spacing of -4 (-13 dots a side), and they
// print where the page window shows them at the same scale. Characters the
// layout puts apart (the distribution program's title, a blank between each
// two) print apart in their full width; characters it puts closer than their
// width (the notes, side by side) are drawn narrower, alike on paper and on
// the screen.
TEST_F(PrintCommands, ZentrixQuantityTablePrintsWhereThePageWindowShowsIt) {
  CopyZentrixRoad();
  {
    // The first kilometre's title in the distribution program's spaced form.
    const std::filesystem::path dp = work_ / "DP12.OUT";
    std::ifstream in(dp, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string plain = platform::G("路基土石方数量计算表");
    const std::size_t at = text.find(plain);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, plain.size(), platform::G("路 基 土 石 方 数 量 计 算 表"));
    std::ofstream(dp, std::ios::binary | std::ios::trunc) << text;
  }
  std::string path;
  {
    platform::RecordingLauncher launcher;
    platform::ScopedLauncher scopedLauncher(launcher);
    ASSERT_TRUE(zentrix::WriteQuantityTableDocument(work_));
    ASSERT_EQ(launcher.started().size(), 1u);
    path = launcher.started()[0].args[0];
  }
  FirstPageTwice page;
  StartShowAndPrint(path, page);
  if (HasFatalFailure()) return;
  if (page.paper.isNull()) GTEST_SKIP() << "pdftoppm is not installed";

  // Each of the first two lines (88 dots high, less 5 of line spacing): a
  // band inside its glyphs, the table rule at its start left out.
  const int lineRows = 83 * 300 / 600;
  for (int line = 0; line < 2; ++line) {
    SCOPED_TRACE(line);
    const int top = line * lineRows + 4;
    const QRect paperBand(page.onPaper.x() + 32, page.onPaper.y() + top, 480, lineRows - 10);
    const QRect screenBand(page.onScreen.x() + 32, page.onScreen.y() + top, 480, lineRows - 10);
    const auto printed = InkRuns(page.paper, paperBand, 4);
    const auto shown = InkRuns(page.screen, screenBand, 4);
    ASSERT_GE(printed.size(), 2u);
    ASSERT_EQ(printed.size(), shown.size()) << ::testing::PrintToString(printed) << "\n"
                                            << ::testing::PrintToString(shown);
    for (std::size_t k = 0; k < printed.size(); ++k) {
      EXPECT_NEAR(printed[k].first, shown[k].first, 2) << k;
      EXPECT_NEAR(printed[k].second, shown[k].second, 2) << k;
    }
    if (line == 0) {
      // 路 基 土 石 方 数 量 计 算 表: ten glyphs apart, one pitch from one
      // to the next (a character and a blank: 88 + 44 - 3 x 13 dots = 93
      // dots), give or take the glyphs' own bearings.
      ASSERT_GE(printed.size(), 10u) << ::testing::PrintToString(printed);
      for (std::size_t k = 1; k < 10; ++k) EXPECT_LT(printed[k - 1].second, printed[k].first) << k;
      EXPECT_NEAR(printed[9].first - printed[0].first, 9 * 93 * 300 / 600, 6);
    }
  }
}

// Zentrix's quantity table as it comes from the distribution program's
// kilometre file: the title and the notes stand in its tight table lines,
// whose character spacing of -4 sets Chinese characters 26 dots closer than
// their width. Each character is drawn within its own pitch, on the screen
// and on paper alike, so that the ink of a row of characters ends where the
// pitch of its last one ends; and the printed title reads back in order.
TEST_F(PrintCommands, ZentrixQuantityTableCharactersKeepToTheirPitch) {
  const std::string path = ZentrixQuantityDocument();
  ASSERT_FALSE(path.empty());
  prompter_.Answer(platform::IDYES);  // the codes are print-control codes
  FirstPageTwice page;
  StartShowAndPrint(path, page);
  if (HasFatalFailure()) return;
  if (page.paper.isNull()) GTEST_SKIP() << "pdftoppm is not installed";

  // The title line "│ 路基土石方数量计算表  第12公里" and the first note
  // "│ 说明 0": the run of Chinese characters from the first, and the cell
  // that follows the run (after blanks).
  struct Row {
    int line;
    const char* run;
    int characters;
  };
  document::CEFADDoc* doc = page.doc;
  textcore::LineRenderer* engine = doc->MeasuringEngine();
  ASSERT_NE(engine, nullptr);
  const int lineRows = 83 * 300 / 600;
  for (const Row& row : {Row{0, "路基土石方数量计算表", 10}, Row{1, "说明", 2}}) {
    SCOPED_TRACE(row.run);
    ASSERT_EQ(doc->MeasureLineOnPage(*engine, row.line), 1);
    const std::string_view body = engine->Text();
    const std::size_t at = body.find(platform::G(row.run));
    ASSERT_NE(at, std::string_view::npos);
    const int first = engine->CellIndexAtOffset(static_cast<int>(at));
    const int last = first + row.characters - 1;
    int after = last + 1;
    while (after < engine->CellCount() && body[engine->Cell(after).column] == ' ') ++after;
    ASSERT_LT(after, engine->CellCount());
    const int pitch = engine->Cell(last).x - engine->Cell(last - 1).x;
    ASSERT_LT(pitch, engine->Cell(last).width) << "a tight line";
    // In pixels at 300 an inch from the text area's left edge.
    const int runLeft = engine->Cell(first).x / 2;
    const int runEnd = (engine->Cell(last).x + pitch) / 2;
    const int next = engine->Cell(after).x / 2;
    const int top = row.line * lineRows + 4;
    for (const bool printed : {true, false}) {
      SCOPED_TRACE(printed ? "paper" : "screen");
      const QImage& picture = printed ? page.paper : page.screen;
      const QPoint origin = printed ? page.onPaper : page.onScreen;
      const QRect band(origin.x() + runLeft, origin.y() + top, next - runLeft - 1, lineRows - 10);
      const auto runs = InkRuns(picture, band, 1);
      ASSERT_FALSE(runs.empty());
      EXPECT_LE(runs.back().second, runEnd - runLeft + 1) << ::testing::PrintToString(runs);
    }
  }

  // The printed title reads back whole and in order.
  const QString read = ToolOutput(QStringLiteral("pdftotext"),
                                  {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                   QString::fromStdString(page.file), QStringLiteral("-")});
  EXPECT_TRUE(read.contains(QStringLiteral("路基土石方数量计算表"))) << read.left(300).toStdString();
}

// A preview whose document is closed ends with it: nothing is left to click
// on, and the windows draw for the screen again.
TEST_F(PrintCommands, PreviewEndsWithItsDocument) {
  ASSERT_TRUE(Start());
  app::CMainFrame* frame = app_->MainFrame();
  ASSERT_EQ(app_->ExecuteFrameCommand(0x4444), 1);
  document::CEFADDoc* other = frame->ActiveDocument();
  ASSERT_EQ(app_->ExecuteFrameCommand(0x4444), 1);
  document::CEFADDoc* doc = frame->ActiveDocument();
  ASSERT_NE(doc, other);
  EXPECT_TRUE(frame->OnCommand(57609));
  QPointer<pageview::CMyPreView> preview = pageview::CurrentPrintPreview();
  ASSERT_FALSE(preview.isNull());
  ASSERT_EQ(textcore::OutputTarget, textcore::kOutputPreview);
  // The document closes as the main frame closes flagged documents.
  doc->OnFileClose();
  document::CEFADDoc::CloseRequestedDocuments(app_->Documents());
  QApplication::processEvents();
  EXPECT_EQ(textcore::OutputTarget, textcore::kOutputScreen);
  // One page, two pages: whatever is left of the preview takes them quietly.
  if (preview) {
    preview->OnCommand(pageview::CMyPreView::kOnePage);
    preview->OnCommand(pageview::CMyPreView::kTwoPages);
    EXPECT_FALSE(preview->isVisible());
  }
  QApplication::processEvents();
  EXPECT_EQ(pageview::CurrentPrintPreview(), nullptr);
  EXPECT_EQ(textcore::OutputTarget, textcore::kOutputScreen);
  // The other document's window draws for the screen (its paper in the
  // window colour, guide rules shown).
  EXPECT_EQ(other->GetPaperColor(), document::CEFADDoc().GetPaperColor());
}

// The faces of a pdffonts listing: the base font names without their subset
// tags ("ABCDEF+").
std::vector<std::string> PdfFontNames(const QString& listing) {
  std::vector<std::string> names;
  const QStringList rows = listing.split(u'\n', Qt::SkipEmptyParts);
  for (int i = 2; i < rows.size(); ++i) {
    QString name = rows[i].section(u' ', 0, 0);
    if (const int plus = name.indexOf(u'+'); plus == 6) name = name.mid(plus + 1);
    if (!name.isEmpty()) names.push_back(name.toStdString());
  }
  return names;
}

// The name a PDF gives the font of an installed family: its PostScript name.
std::string PdfNameOf(const std::string& family) {
  return ToolOutput(QStringLiteral("fc-match"),
                    {QStringLiteral("-f"), QStringLiteral("%{postscriptname}"), QString::fromStdString(family)})
      .toStdString();
}

// At the first start each Chinese slot whose face this system lacks takes the
// installed face closest to its kind, so that song, fang song, kai and hei
// print in four different installed families (the built-in table names
// another system's 宋体 for every slot).
TEST_F(PrintCommands, ChineseFontCodesPrintInFacesOfTheirKind) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("fc-match")).isEmpty())
    GTEST_SKIP() << "pdffonts or fc-match is missing";
  ASSERT_TRUE(Start());
  app::CMainFrame* frame = app_->MainFrame();
  ASSERT_EQ(app_->ExecuteFrameCommand(0x4444), 1);  // DD: a new document
  document::CEFADDoc* doc = frame->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  pageview::CMainView* page = frame->ActiveChildFrame()->PageView();
  ASSERT_NE(page, nullptr);
  struct Case {
    int slot;
    const char* name;
  };
  const Case cases[] = {{0, "song"}, {1, "fang song"}, {2, "kai"}, {3, "hei"}};
  std::vector<std::string> printed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string face(document::theAppSettings.chineseFonts[static_cast<std::size_t>(c.slot)].Face());
    EXPECT_TRUE(QFontDatabase::hasFamily(platform::FromGbk(face))) << platform::GbkToUtf8(face) << " is not installed";
    char code[2] = {static_cast<char>(0x91), static_cast<char>(0x80 + c.slot)};
    textcore::ConvertOldCode(code, code);
    doc->m_lines.SetAt(0, "\x0A" + std::string(code, 2) + platform::G("字表编辑路基土石方"));
    doc->m_lines.ResetModifiedRange();
    doc->ResetLayout();
    const std::string pdf = (work_ / (std::to_string(c.slot) + ".pdf")).string();
    platform::QtPrinterAccess qt;
    std::unique_ptr<platform::PrinterDC> dc = qt.CreateDC("Qt", "PDF", "FILE:", nullptr);
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(pageview::PrintFromTextView(*doc, page, 0, true, std::move(dc), pdf));
    const std::vector<std::string> fonts =
        PdfFontNames(ToolOutput(QStringLiteral("pdffonts"), {QString::fromStdString(pdf)}));
    // The characters print in the slot's face.
    const std::string name = PdfNameOf(platform::GbkToUtf8(face));
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), name), fonts.end())
        << platform::GbkToUtf8(face) << " (" << name << ") not among " << ::testing::PrintToString(fonts);
    printed.push_back(name);
  }
  std::sort(printed.begin(), printed.end());
  EXPECT_EQ(std::unique(printed.begin(), printed.end()), printed.end()) << "four kinds, four faces";
}

}  // namespace
