// Print jobs from the page window: the preparation (dialog, printer, page
// choice, trailing empty pages), the page loop with copies, turned and
// mirrored pages, a real PDF file of the pages, and the print preview's
// page stepping.
#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "pageobjects/pic.h"
#include "pageobjects/picture_box.h"
#include "pageview/main_view_print_job.h"
#include "pageview/print_preview.h"
#include "pageview_test_support.h"
#include "platform/cp936.h"
#include "platform/key_state.h"
#include "platform/prompter.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/qt_picture.h"
#include "platform/qt/qt_printer.h"
#include "textcore/output_target.h"
#include "support/image_bytes.h"
#include "support/tool_output.h"

namespace {

using platform::G;

// The print properties dialog of a job, as scripted by a test.
struct SetupScript {
  int modalResult = 1;
  bool hasPrinter = true;
  bool paperFits = true;  // false: the logical paper makes no context
  bool anyContext = true;
  std::vector<int> modes;  // the CreatePrinterDC modes asked for
  int shown = 0;
};

class ScriptedSetup : public pageview::PrintSetup {
 public:
  ScriptedSetup(SetupScript& script, platform::PrinterAccess& access) : script_(script), access_(access) {}
  int RunModal() override {
    ++script_.shown;
    return script_.modalResult;
  }
  bool BuildPrinterList() override { return script_.hasPrinter; }
  std::unique_ptr<platform::PrinterDC> CreatePrinterDC(int mode) override {
    script_.modes.push_back(mode);
    if (!script_.anyContext || (mode == 0 && !script_.paperFits)) return nullptr;
    return access_.CreateDC("scripted", "Scripted", "LPT1:", nullptr);
  }

 private:
  SetupScript& script_;
  platform::PrinterAccess& access_;
};

class PrintJobTest : public pagetest::PageWindowFixture {
 protected:
  PrintJobTest() : printHost_(pageview::ThePrintHost(), pageview::PrintHost{}), prompterScope_(prompter) {
    platform::ScriptedPrinterAccess::Printer p;
    p.device = "Scripted";
    p.dpi = 60;  // small pages keep the rotation images small
    p.hardMargins = {0, 0, 0, 0};
    access.Add(p);
    pageview::ThePrintHost().makePrintSetup = [this](document::CEFADDoc&, QWidget*) {
      return std::make_unique<ScriptedSetup>(script, access);
    };
  }

  // Pages of one numbered line each.
  void Pages(int count) {
    SmallPages();
    doc->m_lines.RemoveAll();
    for (int i = 0; i < count; ++i)
      doc->m_lines.Add("\x0A" + std::string("page ") + std::to_string(i) + (i + 1 < count ? "^^" : ""));
    doc->m_lines.ResetModifiedRange();
    doc->ResetLayout();
    doc->m_busy = 0;
  }

  std::shared_ptr<platform::PrintedJob> LastJob() const { return access.jobs.empty() ? nullptr : access.jobs.back(); }
  int PrintedPages() const { return LastJob() ? static_cast<int>(LastJob()->pages.size()) : 0; }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& a : prompter.asked()) out.push_back(a.text);
    return out;
  }

  platform::ScriptedPrinterAccess access;
  SetupScript script;
  platform::ScriptedPrompter prompter;

 private:
  efadtest::ScopedValue<pageview::PrintHost> printHost_;
  platform::ScopedPrompter prompterScope_;
};

TEST_F(PrintJobTest, PrintsEveryPageOfTheRange) {
  Pages(3);
  pageview::CMainView& v = Open(400, 300);
  doc->m_printInfo.m_flags = (doc->m_printInfo.m_flags & ~0x2000000u) | document::kPrintAllPages;
  ASSERT_TRUE(pageview::PrintFromTextView(*doc, &v, 0, false));
  EXPECT_EQ(script.shown, 1);
  ASSERT_NE(LastJob(), nullptr);
  EXPECT_EQ(PrintedPages(), 3);
  EXPECT_TRUE(LastJob()->ended);
  EXPECT_EQ(textcore::OutputTarget, textcore::kOutputScreen);
  EXPECT_EQ(textcore::PrinterResolution, 60);
  EXPECT_EQ(doc->GetSheetCount(), 3);
}

TEST_F(PrintJobTest, FromTheCurrentPageOn) {
  Pages(4);
  pageview::CMainView& v = Open(400, 300);
  // The default choice: from the page of the job's line on.
  ASSERT_TRUE(doc->m_printInfo.m_flags & document::kPrintFromCurrentPage);
  ASSERT_TRUE(pageview::PrintFromTextView(*doc, &v, 2, false));
  EXPECT_EQ(PrintedPages(), 2);
  // A line past the text is clamped to the last line.
  ASSERT_TRUE(pageview::PrintFromTextView(*doc, &v, 99, false));
  EXPECT_EQ(doc->m_printLine, 3);
  EXPECT_EQ(PrintedPages(), 1);
}

TEST_F(PrintJobTest, CopiesByTheProgramAndByThePrinter) {
  Pages(2);
  pageview::CMainView& v = Open(400, 300);
  doc->m_printInfo.m_flags = (doc->m_printInfo.m_flags & ~0x2000000u) | document::kPrintAllPages;
  doc->m_printInfo.m_copies = 3;
  ASSERT_TRUE(pageview::PrintFromTextView(*doc, &v, 0, false));
  EXPECT_EQ(PrintedPages(), 6);
  EXPECT_EQ(doc->m_printInfo.m_copies, 1);
  doc->m_printInfo.m_copies = 3;
  doc->m_printInfo.m_flags |= document::kPrintCopiesByPrinter;
  ASSERT_TRUE(pageview::PrintFromTextView(*doc, &v, 0, false));
  EXPECT_EQ(PrintedPages(), 2);
  EXPECT_EQ(doc->m_printInfo.m_copies, 1);
}

TEST_F(PrintJobTest, DialogAnswersAndPrinterFailures) {
  Pages(2);
  pageview::CMainView& v = Open(400, 300);
  // Cancelled: no job.
  script.modalResult = 2;
  EXPECT_FALSE(pageview::PrintFromTextView(*doc, &v, 0, false));
  EXPECT_TRUE(access.jobs.empty());
  // Print to a file: the file is asked for; no answer, no job.
  script.modalResult = 6;
  EXPECT_FALSE(pageview::PrintFromTextView(*doc, &v, 0, false));
  EXPECT_TRUE(access.jobs.empty());
  pageview::ThePrintHost().askOutputFile = [](const document::CEFADDoc&) {
    return std::optional<std::string>("out.prn");
  };
  EXPECT_TRUE(pageview::PrintFromTextView(*doc, &v, 0, false));
  ASSERT_NE(LastJob(), nullptr);
  EXPECT_EQ(LastJob()->outputFile, "out.prn");
  // The logical paper makes no context: the question; No ends the job.
  script.modalResult = 1;
  script.paperFits = false;
  prompter.Answer(platform::IDNO);
  const std::size_t jobs = access.jobs.size();
  EXPECT_FALSE(pageview::PrintFromTextView(*doc, &v, 0, false));
  EXPECT_EQ(access.jobs.size(), jobs);
  // Yes prints with the driver's defaults.
  prompter.Answer(platform::IDYES);
  EXPECT_TRUE(pageview::PrintFromTextView(*doc, &v, 0, false));
  EXPECT_EQ(access.jobs.size(), jobs + 1);
  EXPECT_EQ(script.modes, (std::vector<int>{0, 0, 0, 0, 1}));
  // No context at all.
  script.anyContext = false;
  prompter.Answer(platform::IDYES);
  EXPECT_FALSE(pageview::PrintFromTextView(*doc, &v, 0, false));
  EXPECT_EQ(Messages().back(), G("无法创建打印机设备."));
  EXPECT_EQ(textcore::OutputTarget, textcore::kOutputScreen);
}

TEST_F(PrintJobTest, EmptyChoicesAreRefused) {
  Pages(1);
  pageview::CMainView& v = Open(400, 300);
  // Even pages only of a one-page document: no sheet.
  doc->m_printInfo.m_flags |= document::kPrintEvenPagesOnly;
  EXPECT_FALSE(pageview::PrintFromTextView(*doc, &v, 0, false));
  EXPECT_EQ(Messages().back(), G("当前定义的页范围没有数据"));
  // Block pages without a block.
  doc->m_printInfo.m_flags &= ~(document::kPrintEvenPagesOnly | 0x2000000u);
  doc->m_printInfo.m_flags |= document::kPrintBlockPages;
  EXPECT_FALSE(pageview::PrintFromTextView(*doc, &v, 0, false));
  EXPECT_EQ(Messages().back(), G("当前定义的页范围错误或没有数据"));
  EXPECT_TRUE(access.jobs.empty());
}

TEST_F(PrintJobTest, DirectJobsPrintEverythingWithoutTheDialog) {
  Pages(3);
  pageview::CMainView& v = Open(400, 300);
  doc->m_printInfo.m_flags |= document::kPrintOddPagesOnly;
  ASSERT_TRUE(pageview::PrintFromTextView(*doc, &v, 2, true));
  EXPECT_EQ(script.shown, 0);
  EXPECT_EQ(PrintedPages(), 3);
  EXPECT_EQ(doc->m_printLine, 0);
  EXPECT_EQ(doc->m_printInfo.m_flags & (document::kPrintOddPagesOnly | 0x2000000u), 0u);
  EXPECT_TRUE(doc->m_printInfo.m_flags & document::kPrintAllPages);
  // No printer: nothing printed.
  script.hasPrinter = false;
  EXPECT_FALSE(pageview::PrintFromTextView(*doc, &v, 0, true));
  EXPECT_EQ(access.jobs.size(), 1u);
}

TEST_F(PrintJobTest, TrailingEmptyPagesAreLeftOut) {
  SmallPages();
  doc->m_lines.RemoveAll();
  doc->m_lines.Add(
      "\x0A"
      "text^^");
  doc->m_lines.Add(
      "\x0A"
      "more text^^");
  for (int i = 0; i < 60; ++i) doc->m_lines.Add("\x0A");
  doc->m_lines.ResetModifiedRange();
  doc->ResetLayout();
  doc->m_busy = 0;
  pageview::CMainView& v = Open(400, 300);
  doc->m_printInfo.m_flags = (doc->m_printInfo.m_flags & ~0x2000000u) | document::kPrintAllPages;
  ASSERT_TRUE(pageview::PrintFromTextView(*doc, &v, 0, false));
  EXPECT_EQ(PrintedPages(), 2);
  EXPECT_GE(doc->GetPageCount(), 4);      // the layout keeps its pages
  EXPECT_EQ(doc->m_lines.GetSize(), 62);  // and the document its lines
}

// A printer whose pages are images, for what the page images show.
class ImagePage : public platform::QtImageDeviceContext {
 public:
  ImagePage(QImage& image, int dpi) : QtImageDeviceContext(image, dpi) {}
  platform::DeviceCaps GetDeviceCaps() const override {
    platform::DeviceCaps caps = QtImageDeviceContext::GetDeviceCaps();
    caps.isPrinter = true;
    return caps;
  }
};

class ImagePrinterDC : public platform::PrinterDC {
 public:
  ImagePrinterDC(int width, int height, int dpi, std::vector<QImage>& pages) : pages_(pages) {
    caps_.logPixelsX = caps_.logPixelsY = dpi;
    caps_.physicalWidth = caps_.horzRes = width;
    caps_.physicalHeight = caps_.vertRes = height;
  }
  platform::PrinterPageCaps GetPageCaps() const override { return caps_; }
  platform::DevMode Settings() const override { return {}; }
  bool StartDoc(std::string_view, std::string_view) override { return true; }
  platform::DeviceContext* StartPage() override {
    image_ = QImage(caps_.horzRes, caps_.vertRes, QImage::Format_RGB32);
    image_.fill(Qt::white);
    dc_ = std::make_unique<ImagePage>(image_, caps_.logPixelsX);
    return dc_.get();
  }
  bool EndPage() override {
    dc_.reset();
    pages_.push_back(image_);
    return true;
  }
  bool EndDoc() override { return true; }
  void AbortDoc() override {}

 private:
  platform::PrinterPageCaps caps_;
  std::vector<QImage>& pages_;
  QImage image_;
  std::unique_ptr<ImagePage> dc_;
};

// The bounding box of the page's dark pixels.
QRect Ink(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
  return box;
}

TEST_F(PrintJobTest, RotatedAndMirroredPagesAreTurned) {
  Pages(1);
  pageview::CMainView& v = Open(400, 300);
  // The logical page (1000 x 1400) drawn with its paper outline: 236 x 331
  // pixels at 60 dpi, at the corner of a 500 x 700 pixel printer page.
  doc->m_printInfo.m_flags |= document::kPrintPaperOutline;
  struct Case {
    const char* name;
    std::uint32_t flag;
    QRect ink;
  };
  const Case cases[] = {
      {"plain", 0, QRect(QPoint(0, 0), QPoint(236, 331))},
      // Drawn on the paper turned, then turned back counter-clockwise: the
      // page's top-left corner ends at the bottom-left.
      {"rotated", document::kPrintRotate, QRect(QPoint(0, 700 - 237), QPoint(331, 699))},
      // Mirrored: the filler bits of each row (500 is not a multiple of 16)
      // are skipped, so the page ends at the right edge.
      {"mirrored", document::kPrintMirror, QRect(QPoint(500 - 237, 0), QPoint(499, 331))},
      {"both: rotation wins", document::kPrintRotate | document::kPrintMirror,
       QRect(QPoint(0, 700 - 237), QPoint(331, 699))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc->m_printInfo.m_flags = (doc->m_printInfo.m_flags & ~(document::kPrintRotate | document::kPrintMirror)) | c.flag;
    std::vector<QImage> pages;
    ASSERT_TRUE(pageview::PrintFromTextView(*doc, &v, 0, false, std::make_unique<ImagePrinterDC>(500, 700, 60, pages)));
    ASSERT_EQ(pages.size(), 1u);
    const QRect ink = Ink(pages[0]);
    EXPECT_NEAR(ink.left(), c.ink.left(), 2);
    EXPECT_NEAR(ink.top(), c.ink.top(), 2);
    EXPECT_NEAR(ink.right(), c.ink.right(), 2);
    EXPECT_NEAR(ink.bottom(), c.ink.bottom(), 2);
  }
}

// A turned page whose image cannot be made stops the job with a message:
// no page is printed blank or unturned, and the job is dropped.
TEST_F(PrintJobTest, TurnedPageWithoutMemoryStopsTheJob) {
  Pages(2);
  pageview::CMainView& v = Open(400, 300);
  doc->m_printInfo.m_flags = (doc->m_printInfo.m_flags & ~0x2000000u) | document::kPrintAllPages;
  // At this resolution one page's image would take more than a hundred
  // gigabytes of bits.
  access.Find("Scripted")->dpi = 100000;
  for (std::uint32_t flag : {document::kPrintRotate, document::kPrintMirror}) {
    SCOPED_TRACE(flag);
    doc->m_printInfo.m_flags = (doc->m_printInfo.m_flags & ~(document::kPrintRotate | document::kPrintMirror)) | flag;
    prompter.Clear();
    EXPECT_FALSE(pageview::PrintFromTextView(*doc, &v, 0, false));
    ASSERT_NE(LastJob(), nullptr);
    EXPECT_TRUE(LastJob()->aborted);
    EXPECT_FALSE(LastJob()->ended);
    EXPECT_TRUE(LastJob()->pages.empty());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], G("内存不足, 无法生成旋转或镜象打印所需的页面图像, 打印已停止."));
    EXPECT_EQ(textcore::OutputTarget, textcore::kOutputScreen);
  }
  // The same pages unturned print.
  doc->m_printInfo.m_flags &= ~(document::kPrintRotate | document::kPrintMirror);
  access.Find("Scripted")->dpi = 60;
  EXPECT_TRUE(pageview::PrintFromTextView(*doc, &v, 0, false));
  EXPECT_EQ(PrintedPages(), 2);
}

// A printer that runs out of memory in the middle of a job (its page
// buffers, the PDF writer's) stops the job with a message instead of
// ending the program: the job is dropped and the document stays.
TEST_F(PrintJobTest, PrinterOutOfMemoryStopsTheJob) {
  class StarvedPrinterDC : public ImagePrinterDC {
   public:
    StarvedPrinterDC(std::vector<QImage>& pages, bool& aborted)
        : ImagePrinterDC(500, 700, 60, pages), pages_(pages), aborted_(aborted) {}
    platform::DeviceContext* StartPage() override {
      if (!pages_.empty()) throw std::bad_alloc();
      return ImagePrinterDC::StartPage();
    }
    void AbortDoc() override { aborted_ = true; }

   private:
    std::vector<QImage>& pages_;
    bool& aborted_;
  };
  Pages(2);
  pageview::CMainView& v = Open(400, 300);
  doc->m_printInfo.m_flags = (doc->m_printInfo.m_flags & ~0x2000000u) | document::kPrintAllPages;
  const std::string before(doc->m_lines.GetAt(0));
  std::vector<QImage> pages;
  bool aborted = false;
  prompter.Clear();
  EXPECT_FALSE(pageview::PrintFromTextView(*doc, &v, 0, false, std::make_unique<StarvedPrinterDC>(pages, aborted)));
  EXPECT_TRUE(aborted);
  EXPECT_EQ(pages.size(), 1u);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], G("内存不足, 打印已停止."));
  EXPECT_EQ(textcore::OutputTarget, textcore::kOutputScreen);
  EXPECT_EQ(doc->m_lines.GetAt(0), before);
}

// A picture that cannot be had for lack of memory stops the job with its
// message, and the job is dropped: no page lacking the picture goes out as
// if nothing were amiss. With room for it (at the 300 dots per inch its
// printed size needs) the same job prints it.
TEST_F(PrintJobTest, APictureShortOfMemoryStopsTheJob) {
  Pages(1);
  document::PageFormat& f = doc->m_pageFormat;
  f.m_paperWidth = 2100;
  f.m_paperHeight = 2970;
  doc->ResetLayout();
  // A photograph too large to keep decoded, printed across the page: at more
  // pixels than the reduced copy the screen keeps of it.
  QImage photo(4000, 3300, QImage::Format_RGB32);
  photo.fill(QColor(0, 128, 255));
  const std::vector<std::uint8_t> jpeg = efadtest::ImageBytes(photo, "JPEG", 60);
  auto box = std::make_unique<pageview::CPictureBox>();
  ASSERT_EQ(box->m_picture.LoadFromMemory(jpeg), 1);
  box->m_placement = pageview::kPlaceStretch;
  box->m_page = 0;
  box->m_rect = {100, 200, 2000, 2800};
  doc->AddPageObject(std::move(box));
  pageview::CMainView& v = Open(400, 300);
  doc->m_printInfo.m_flags = (doc->m_printInfo.m_flags & ~0x2000000u) | document::kPrintAllPages;

  platform::SetPictureRoomCheck([](std::size_t) { return false; });
  std::vector<QImage> pages;
  prompter.Clear();
  EXPECT_FALSE(
      pageview::PrintFromTextView(*doc, &v, 0, false, std::make_unique<ImagePrinterDC>(2480, 3508, 300, pages)));
  platform::SetPictureRoomCheck(nullptr);
  EXPECT_TRUE(pages.empty());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], G("内存不足, 打印已停止."));
  EXPECT_EQ(textcore::OutputTarget, textcore::kOutputScreen);
  EXPECT_FALSE(pageview::SecondPictureMethod);

  prompter.Clear();
  EXPECT_TRUE(
      pageview::PrintFromTextView(*doc, &v, 0, false, std::make_unique<ImagePrinterDC>(2480, 3508, 300, pages)));
  EXPECT_TRUE(Messages().empty());
  ASSERT_EQ(pages.size(), 1u);
  const QRgb printed = pages[0].pixel(1240, 1771);
  EXPECT_LE(std::abs(qRed(printed) - 0) + std::abs(qGreen(printed) - 128) + std::abs(qBlue(printed) - 255), 12);
}

// A page starts only when the room it may need can be had: short of it the
// job stops with its message before the drawing reaches libraries that do
// not survive a failed allocation, and a turned page's image is not begun.
TEST_F(PrintJobTest, PageWithoutRoomIsNotBegun) {
  Pages(3);
  pageview::CMainView& v = Open(400, 300);
  doc->m_printInfo.m_flags = (doc->m_printInfo.m_flags & ~0x2000000u) | document::kPrintAllPages;
  struct Case {
    const char* what;
    std::uint32_t flags;
    int roomyChecks;  // checks answered yes before the first no
    std::size_t pages;
    const char* said;
  };
  const Case cases[] = {
      {"the third page", 0, 2, 2, "内存不足, 打印已停止."},
      {"the first page", 0, 0, 0, "内存不足, 打印已停止."},
      {"a turned page's image", document::kPrintRotate, 1, 0,
       "内存不足, 无法生成旋转或镜象打印所需的页面图像, 打印已停止."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    doc->m_printInfo.m_flags = (doc->m_printInfo.m_flags & ~document::kPrintRotate) | c.flags;
    int checks = 0;
    pageview::ThePrintHost().hasRoomFor = [&checks, &c](std::size_t bytes) {
      EXPECT_GE(bytes, std::size_t{1} << 20);
      return checks++ < c.roomyChecks;
    };
    prompter.Clear();
    EXPECT_FALSE(pageview::PrintFromTextView(*doc, &v, 0, false));
    ASSERT_NE(LastJob(), nullptr);
    EXPECT_TRUE(LastJob()->aborted);
    EXPECT_EQ(LastJob()->pages.size(), c.pages);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], G(c.said));
    EXPECT_EQ(textcore::OutputTarget, textcore::kOutputScreen);
  }
  // With room the same job prints.
  pageview::ThePrintHost().hasRoomFor = [](std::size_t) { return true; };
  doc->m_printInfo.m_flags &= ~document::kPrintRotate;
  EXPECT_TRUE(pageview::PrintFromTextView(*doc, &v, 0, false));
  EXPECT_EQ(PrintedPages(), 3);
}

// A document that closes after its job (one printed from the command line)
// lets its text, layout, pages and sheets go once the last page is written,
// before the printer finishes the job; its pages come out as those of a
// document that stays, and it is left as an empty, unmodified document.
TEST_F(PrintJobTest, DocumentClosingAfterTheJobLetsItsTextGoBeforeTheJobEnds) {
  struct AtEnd {
    int lines = -1, pages = -1, sheets = -1, laidOut = -1;
    bool operator==(const AtEnd&) const = default;
  };
  class EndWatchingPrinterDC : public ImagePrinterDC {
   public:
    EndWatchingPrinterDC(document::CEFADDoc& doc, std::vector<QImage>& pages, AtEnd& atEnd)
        : ImagePrinterDC(500, 700, 60, pages), doc_(doc), atEnd_(atEnd) {}
    bool EndDoc() override {
      atEnd_ = {doc_.m_lines.GetSize(), doc_.GetPageCount(), doc_.GetSheetCount(), doc_.GetLastLaidOutLine() + 1};
      return true;
    }

   private:
    document::CEFADDoc& doc_;
    AtEnd& atEnd_;
  };
  struct Case {
    const char* what;
    bool closeAfter;
    AtEnd expected;
  };
  const Case cases[] = {
      {"a document that stays keeps everything", false, {3, 3, 3, 3}},
      {"a document that closes keeps one empty line and one open page", true, {1, 1, 0, 0}},
  };
  std::vector<std::vector<QImage>> printed;
  for (const Case& c : cases) {
    Pages(3);
    pageview::CMainView& v = Open(400, 300);
    std::vector<QImage> pages;
    AtEnd atEnd;
    ASSERT_TRUE(pageview::PrintFromTextView(
        *doc, &v, 0, true, std::make_unique<EndWatchingPrinterDC>(*doc, pages, atEnd), {}, {}, c.closeAfter))
        << c.what;
    EXPECT_EQ(atEnd, c.expected) << c.what;
    EXPECT_FALSE(doc->IsModified()) << c.what;
    EXPECT_EQ(textcore::OutputTarget, textcore::kOutputScreen) << c.what;
    if (c.closeAfter) {
      EXPECT_EQ(doc->m_lines.GetAt(0), "\x0A") << c.what;
      EXPECT_FALSE(doc->m_lines.HasModifiedRange()) << c.what;
    }
    printed.push_back(std::move(pages));
  }
  ASSERT_EQ(printed[0].size(), 3u);
  EXPECT_EQ(printed[1], printed[0]) << "the same pages either way";
}

// The page count of a PDF file: by pdfinfo when it is installed, else by its
// page objects.
int PdfPages(const std::string& path) {
  const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
  if (!pdfinfo.isEmpty()) {
    QProcess p;
    p.start(pdfinfo, {QString::fromStdString(path)});
    p.waitForFinished(10000);
    for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n'))
      if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return -1;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string s = bytes.str();
  // Objects packed into object streams: unpacked beside the rest.
  for (std::size_t at = s.find("/Type /ObjStm"); at != std::string::npos; at = s.find("/Type /ObjStm", at + 1)) {
    const std::size_t length = s.find("/Length ", at), stream = s.find("stream\n", at);
    if (length == std::string::npos || stream == std::string::npos) break;
    const int size = std::atoi(s.c_str() + length + 8);
    QByteArray packed(4, '\0');
    packed[2] = 0x01;  // a first guess at the size; qUncompress grows it
    packed.append(s.data() + stream + 7, size);
    const QByteArray values = qUncompress(packed);
    s.append(values.constData(), static_cast<std::size_t>(values.size()));
  }
  int count = 0;
  for (std::size_t at = s.find("/Type /Page"); at != std::string::npos; at = s.find("/Type /Page", at + 1))
    if (at + 11 >= s.size() || s[at + 11] != 's') ++count;
  return count;
}

TEST_F(PrintJobTest, TwoPagesIntoAPdfFile) {
  Pages(2);
  pageview::CMainView& v = Open(400, 300);
  efadtest::TempFolder folder;
  const std::string file = (folder.path() / "pages.pdf").string();
  platform::QtPrinterAccess qt;
  std::unique_ptr<platform::PrinterDC> pdf = qt.CreateDC("Qt", "PDF", "FILE:", nullptr);
  ASSERT_NE(pdf, nullptr);
  ASSERT_TRUE(pdf->WritesFile());
  ASSERT_TRUE(pageview::PrintFromTextView(*doc, &v, 0, true, std::move(pdf), file));
  EXPECT_EQ(PdfPages(file), 2);
}

using efadtest::ToolOutput;

// Latin words printed into a PDF file come back whole from its text layer,
// beside the Chinese characters of their lines, though each letter stands
// in a cell measured for it that is wider than the letter.
TEST_F(PrintJobTest, LatinWordsComeBackWholeFromAPdfFile) {
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
  SmallPages();
  const std::vector<std::string> lines = {"\"Report-Msgid-Bugs-To: bug-coreutils\"",
                                          "Project-Id-Version: coreutils 9.1",
                                          G("中文 Language-Team: Chinese 简体"),
                                          "Plural-Forms: nplurals=1; plural=0;",
                                          "minimum illicit filling million lilliput",
                                          "Content-Transfer-Encoding: 8bit",
                                          "12.5% of /usr/share is well-known re-entrant text"};
  doc->m_lines.RemoveAll();
  for (const std::string& line : lines) doc->m_lines.Add("\x0A" + line);
  doc->m_lines.ResetModifiedRange();
  doc->ResetLayout();
  doc->m_busy = 0;
  pageview::CMainView& v = Open(400, 300);
  efadtest::TempFolder folder;
  const std::string file = (folder.path() / "words.pdf").string();
  platform::QtPrinterAccess qt;
  std::unique_ptr<platform::PrinterDC> pdf = qt.CreateDC("Qt", "PDF", "FILE:", nullptr);
  ASSERT_NE(pdf, nullptr);
  ASSERT_TRUE(pageview::PrintFromTextView(*doc, &v, 0, true, std::move(pdf), file));
  QProcess p;
  p.start(pdftotext, {"-enc", "UTF-8", QString::fromStdString(file), "-"});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  static const QRegularExpression word(QStringLiteral("[A-Za-z0-9]+"));
  auto words = [](const QString& s) {
    std::vector<std::string> out;
    for (auto it = word.globalMatch(s); it.hasNext();) out.push_back(it.next().captured().toStdString());
    return out;
  };
  QString source;
  for (const std::string& line : lines) source += QString::fromStdString(platform::GbkToUtf8(line)) + '\n';
  EXPECT_EQ(words(text), words(source)) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("中文"))) << text.toStdString();
  // Blanks between words come back as blanks, and signs stay by their
  // words.
  for (const char* piece : {"12.5% of /usr/share is well-known re-entrant text", "Project-Id-Version: coreutils 9.1",
                            "Plural-Forms: nplurals=1; plural=0;"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(piece))) << piece << "\n" << text.toStdString();
  // Characters, not pictures of them.
  const QString images = ToolOutput("pdfimages", {"-list", QString::fromStdString(file)});
  EXPECT_LE(images.split('\n', Qt::SkipEmptyParts).size(), 2) << images.toStdString();
}

// A landscape job gives landscape pages.
TEST_F(PrintJobTest, LandscapeSettingsGiveLandscapePagesInAPdfFile) {
  Pages(1);
  pageview::CMainView& v = Open(400, 300);
  efadtest::TempFolder folder;
  const std::string file = (folder.path() / "landscape.pdf").string();
  platform::QtPrinterAccess qt;
  std::optional<platform::DevMode> settings = qt.DefaultSettings("PDF");
  ASSERT_TRUE(settings);
  settings->orientation = platform::DMORIENT_LANDSCAPE;
  settings->fields |= platform::DM_ORIENTATION;
  std::unique_ptr<platform::PrinterDC> pdf = qt.CreateDC("Qt", "PDF", "FILE:", &*settings);
  ASSERT_NE(pdf, nullptr);
  const platform::PrinterPageCaps caps = pdf->GetPageCaps();
  EXPECT_GT(caps.physicalWidth, caps.physicalHeight);
  ASSERT_TRUE(pageview::PrintFromTextView(*doc, &v, 0, true, std::move(pdf), file));
  const QString info = ToolOutput("pdfinfo", {QString::fromStdString(file)});
  if (info.isEmpty()) GTEST_SKIP() << "pdfinfo is not installed";
  EXPECT_TRUE(info.contains("841.92 x 595.32")) << info.toStdString();
}

// A turned or mirrored page reaches the PDF file drawn as the upright page
// is, turned: its characters are text (of fonts, found and copied), and no
// picture stands for the page.
TEST_F(PrintJobTest, TurnedPagesGoIntoAPdfFileAsText) {
  Pages(1);
  pageview::CMainView& v = Open(400, 300);
  doc->m_printInfo.m_flags |= document::kPrintPaperOutline;
  efadtest::TempFolder folder;
  for (std::uint32_t flag : {document::kPrintRotate, document::kPrintMirror}) {
    SCOPED_TRACE(flag);
    doc->m_printInfo.m_flags = (doc->m_printInfo.m_flags & ~(document::kPrintRotate | document::kPrintMirror)) | flag;
    const std::string file = (folder.path() / "turned.pdf").string();
    platform::QtPrinterAccess qt;
    std::unique_ptr<platform::PrinterDC> pdf = qt.CreateDC("Qt", "PDF", "FILE:", nullptr);
    ASSERT_NE(pdf, nullptr);
    ASSERT_TRUE(pageview::PrintFromTextView(*doc, &v, 0, true, std::move(pdf), file));
    const QString list = ToolOutput("pdfimages", {"-list", QString::fromStdString(file)});
    const QString text = ToolOutput("pdftotext", {"-enc", "UTF-8", QString::fromStdString(file), "-"});
    if (list.isEmpty() || text.isEmpty()) GTEST_SKIP() << "pdfimages or pdftotext is not installed";
    EXPECT_EQ(list.split('\n', Qt::SkipEmptyParts).size(), 2) << "only the heading: " << list.toStdString();
    // poppler reads a mirrored line from its left end: backwards.
    const QString line = flag == document::kPrintMirror ? QStringLiteral("0 egap") : QStringLiteral("page 0");
    EXPECT_TRUE(text.contains(line)) << text.toStdString();
  }
}

// ---------------------------------------------------------------------------
// Print preview

class PrintPreviewTest : public PrintJobTest {
 protected:
  ~PrintPreviewTest() override {
    if (pageview::CMyPreView* p = pageview::CurrentPrintPreview()) delete p;
  }
  static void Key(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
  }
};

TEST_F(PrintPreviewTest, StepsThroughThePrinterPages) {
  Pages(4);
  pageview::CMainView& v = Open(400, 300);
  ASSERT_TRUE(pageview::PreviewFromTextView(*doc, &v, 1));
  pageview::CMyPreView* preview = pageview::CurrentPrintPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(textcore::OutputTarget, textcore::kOutputPreview);
  // All pages, current at the page of the line.
  EXPECT_TRUE(doc->m_printInfo.m_flags & document::kPrintAllPages);
  EXPECT_EQ(preview->Info().m_nMinPage, 1);
  EXPECT_EQ(preview->Info().m_nMaxPage, 4);
  EXPECT_EQ(preview->CurrentPage(), 2);
  EXPECT_EQ(preview->InfoBar()->Text(), G("当前页号: 2   打印页最小页号: 1   最大页号: 4"));
  Key(preview, Qt::Key_PageDown);
  Key(preview, Qt::Key_PageDown);
  EXPECT_EQ(preview->CurrentPage(), 4);
  Key(preview, Qt::Key_PageDown);  // the last stays
  EXPECT_EQ(preview->CurrentPage(), 4);
  Key(preview, Qt::Key_PageUp);
  EXPECT_EQ(preview->CurrentPage(), 3);
  // Two pages: the description's second form.
  preview->OnCommand(pageview::CMyPreView::kTwoPages);
  EXPECT_EQ(preview->PagesShown(), 2);
  EXPECT_EQ(preview->InfoBar()->Text(), G("当前页号: 3 - 4 页   打印页最小页号: 1   最大页号: 4"));
  Key(preview, Qt::Key_PageDown);  // 3 and 4 shown: no further
  EXPECT_EQ(preview->CurrentPage(), 3);
  // Go to a page by number; other answers change nothing.
  prompter.AnswerInput(std::string("1"));
  prompter.AnswerInput(std::string("9"));
  prompter.AnswerInput(std::string("abc"));
  preview->OnCommand(pageview::CMyPreView::kGoToPage);
  EXPECT_EQ(preview->CurrentPage(), 1);
  EXPECT_EQ(prompter.asked().back().text, G("请输入欲跳到打印页号(1-4):"));
  preview->OnCommand(pageview::CMyPreView::kGoToPage);
  preview->OnCommand(pageview::CMyPreView::kGoToPage);
  EXPECT_EQ(preview->CurrentPage(), 1);
  // Esc closes: back to the screen.
  Key(preview, Qt::Key_Escape);
  EXPECT_EQ(textcore::OutputTarget, textcore::kOutputScreen);
}

TEST_F(PrintPreviewTest, TwoPagesOnTheLastPageLeaveTheSecondSlotEmpty) {
  Pages(3);
  pageview::CMainView& v = Open(400, 300);
  ASSERT_TRUE(pageview::PreviewFromTextView(*doc, &v, 2));
  pageview::CMyPreView* preview = pageview::CurrentPrintPreview();
  ASSERT_NE(preview, nullptr);
  preview->resize(600, 400);
  preview->OnCommand(pageview::CMyPreView::kTwoPages);
  ASSERT_EQ(preview->CurrentPage(), 3);
  const QImage image = preview->Grab();
  EXPECT_EQ(preview->CurrentPage(), 3);  // not moved
  // The first slot shows white paper, the second only the desk.
  const int w = image.width();
  const int h = image.height();
  EXPECT_EQ(image.pixel(w / 4, h / 2), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(3 * w / 4, h / 2), qRgb(128, 128, 128));
}

TEST_F(PrintPreviewTest, FailedPreparationClosesThePreview) {
  Pages(1);
  pageview::CMainView& v = Open(400, 300);
  doc->m_printInfo.m_flags |= document::kPrintEvenPagesOnly;
  EXPECT_TRUE(pageview::PreviewFromTextView(*doc, &v, 0));
  EXPECT_EQ(Messages().back(), G("当前定义的页范围没有数据"));
  EXPECT_EQ(textcore::OutputTarget, textcore::kOutputScreen);
}

TEST_F(PrintPreviewTest, ShiftKeepsThePageChoice) {
  Pages(3);
  pageview::CMainView& v = Open(400, 300);
  platform::ScopedShiftKey shift(true);
  ASSERT_TRUE(pageview::PreviewFromTextView(*doc, &v, 1));
  EXPECT_TRUE(doc->m_printInfo.m_flags & document::kPrintFromCurrentPage);
  pageview::CMyPreView* preview = pageview::CurrentPrintPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->Info().m_nMinPage, 2);
}

}  // namespace
