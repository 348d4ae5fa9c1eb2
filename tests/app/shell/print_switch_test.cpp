// Printing from the command line as a user runs it: the program started on
// its own, without a display, with the print-to switch; alone or while
// another start of the program runs. The pages come out on the document's
// own paper; a job that cannot print ends with a message on standard error
// and an exit code that is not 0.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFont>
#include <QImage>
#include <QRawFont>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/child_frame.h"
#include "app/shell/main_frame.h"
#include "app/textview/text_view.h"
#include "app/shell/single_instance.h"
#include "document/efad_doc.h"
#include "document/print/print_info.h"
#include "pageobjects/picture_box.h"
#include "pageview/main_view_print_job.h"
#include "platform/cp936.h"
#include "platform/qt/qt_printer.h"
#include "support/pdf_font_programs.h"
#include "support/pdf_readings.h"
#include "support/shared_folder.h"
#include "support/tool_output.h"
#include "tests/app/app_test_support.h"

namespace apptest {
namespace {

struct ProgramRun {
  int exitCode = -1;  // -1: it did not end
  QString errors;     // standard error
};

class PrintSwitch : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    for (const char* d : {"home", "config", "runtime", "tmp"}) std::filesystem::create_directories(root_ / d);
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
  }

  // The program started in the work folder with these words as from a
  // console: no display and no window platform named (`extra` may name
  // one), and folders of the test's own for its settings and its single
  // start. Waits while serving this process's events (a running start
  // answers from them); a program that has not ended after `waitMs` (two
  // minutes) is stopped.
  ProgramRun RunProgram(const QStringList& words, const QProcessEnvironment& extra = {}, int waitMs = 120000,
                        const char* programFile = EFAD2000_PROGRAM) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert("HOME", QString::fromStdString((root_ / "home").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((root_ / "config").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((root_ / "runtime").string()));
    env.insert("TMPDIR", QString::fromStdString((root_ / "tmp").string()));
    env.insert(extra);  // a test's own settings over these
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(work_.string()));
    program.start(QString::fromUtf8(programFile), words);
    ProgramRun run;
    if (!program.waitForStarted()) return run;
    QEventLoop loop;
    QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    if (program.state() != QProcess::NotRunning) loop.exec();
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished();
    } else if (program.exitStatus() == QProcess::NormalExit) {
      run.exitCode = program.exitCode();
    }
    run.errors = QString::fromUtf8(program.readAllStandardError());
    return run;
  }

  // Settings under which the program sees the Noto Sans CJK collection
  // (several regions' faces in one file, the Japanese one first) and the
  // Liberation faces alone, as fontconfig lists them: a configuration of
  // its own in the test's folder. False when the collection is not here.
  bool CollectionFontsOnly(QProcessEnvironment& env) {
    auto fileOf = [](const char* family) {
      return efadtest::ToolOutput(QStringLiteral("fc-match"),
                                  {QStringLiteral("-f"), QStringLiteral("%{file}"), QString::fromUtf8(family)})
          .toStdString();
    };
    const std::filesystem::path collection = fileOf("Noto Sans CJK SC:style=Regular");
    const std::filesystem::path liberation = fileOf("Liberation Serif");
    if (collection.extension() != ".ttc" || liberation.empty()) return false;
    const std::filesystem::path fonts = root_ / "fonts";
    std::filesystem::create_directories(fonts);
    std::filesystem::create_symlink(collection, fonts / collection.filename());
    for (const auto& entry : std::filesystem::directory_iterator(liberation.parent_path()))
      if (entry.path().filename().string().rfind("Liberation", 0) == 0)
        std::filesystem::create_symlink(entry.path(), fonts / entry.path().filename());
    WriteFile(root_ / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + fonts.string() +
                                        "</dir>\n  <cachedir>" + (root_ / "fontcache").string() +
                                        "</cachedir>\n</fontconfig>\n");
    env.insert("FONTCONFIG_FILE", QString::fromStdString((root_ / "fonts.conf").string()));
    return true;
  }

  // A document of one line of text on the page format's paper, saved in the
  // work folder.
  std::filesystem::path SavedDocument(const std::string& name, bool landscape) {
    return SavedDocument(name, [landscape](document::PageFormat& format) {
      if (landscape) {
        format.m_orientation = document::PageFormat::kLandscape;
        std::swap(format.m_paperWidth, format.m_paperHeight);
      }
    });
  }
  std::filesystem::path SavedDocument(const std::string& name, const std::function<void(document::PageFormat&)>& set) {
    EXPECT_TRUE(Start());
    EXPECT_EQ(app_->ExecuteFrameCommand(0x4444), 1);
    document::CEFADDoc* doc = app_->MainFrame()->ActiveDocument();
    doc->m_lines.SetAt(0, "\x0A" + platform::G("横放的纸张 paper"));
    set(doc->m_pageFormat);
    const std::filesystem::path path = work_ / name;
    EXPECT_TRUE(doc->OnSaveDocument(path.string()));
    app_.reset();
    return path;
  }
};

// A PDF file without the lines that carry its date.
std::string Undated(const std::filesystem::path& pdf) {
  std::string kept;
  std::istringstream in(ReadFile(pdf));
  for (std::string line; std::getline(in, line);)
    if (line.find("Date") == std::string::npos) kept += line + "\n";
  return kept;
}

// The page size pdfinfo reports, in points (0 x 0 without the tool or the file).
QSizeF PageSize(const std::filesystem::path& pdf) {
  const QString info = efadtest::ToolOutput(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf.string())});
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
  if (!m.hasMatch()) return {};
  return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

TEST_F(PrintSwitch, PrintsToThePortsFileOnTheDocumentsPaperWithoutADisplay) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) GTEST_SKIP() << "pdfinfo is not installed";
  const std::filesystem::path portrait = SavedDocument("portrait.vtd", false);
  const std::filesystem::path landscape = SavedDocument("landscape.vtd", true);
  std::filesystem::create_directories(work_ / "out");
  struct Case {
    const char* what;
    QStringList words;
    std::filesystem::path written;
    bool wide;
  };
  const QString p = QString::fromStdString(portrait.string());
  const QString l = QString::fromStdString(landscape.string());
  const Case cases[] = {
      {"an empty driver name: the port is the word after it",
       {"/pt", p, "PDF", "", "empty.pdf"},
       work_ / "empty.pdf",
       false},
      {"the file in front of the switch, a port that is a path",
       {p, "/pt", "PDF", "Qt", "out/pages.pdf"},
       work_ / "out" / "pages.pdf",
       false},
      {"a path without \".pdf\" is a path too", {p, "/pt", "PDF", "Qt", "plain"}, work_ / "plain", false},
      {"a landscape document prints on landscape paper", {"/pt", l, "PDF", "Qt", "wide.pdf"}, work_ / "wide.pdf", true},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(c.words);
    EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.errors.toStdString();
    ASSERT_TRUE(std::filesystem::exists(c.written)) << c.what;
    const QSizeF size = PageSize(c.written);
    const QSizeF a4 = c.wide ? QSizeF(841.89, 595.28) : QSizeF(595.28, 841.89);
    EXPECT_NEAR(size.width(), a4.width(), 1.0) << c.what;
    EXPECT_NEAR(size.height(), a4.height(), 1.0) << c.what;
  }
}

// Paper of the user's own size prints on pages of that size, not on the
// nearest paper of a list.
TEST_F(PrintSwitch, UserPaperPrintsOnPagesOfItsOwnSize) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) GTEST_SKIP() << "pdfinfo is not installed";
  struct Case {
    int width, height;  // 0.1 mm, as the paper lies
    bool landscape;
  };
  const Case cases[] = {{1500, 1000, false}, {2500, 1200, false}, {1000, 1500, false}, {1500, 1000, true},
                        {3000, 1000, true},  {1000, 3000, true},  {3000, 1000, false}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "user" + std::to_string(n++);
    const std::filesystem::path doc = SavedDocument(name + ".vtd", [&c](document::PageFormat& format) {
      format.m_paperWidth = c.width;
      format.m_paperHeight = c.height;
      format.m_orientation = c.landscape ? document::PageFormat::kLandscape : document::PageFormat::kPortrait;
      format.m_topMargin = format.m_bottomMargin = format.m_leftMargin = format.m_rightMargin = 100;
    });
    const ProgramRun run =
        RunProgram({QString::fromStdString(doc.string()), "/pt", "PDF", "Qt", QString::fromStdString(name + ".pdf")});
    SCOPED_TRACE(name + ": " + std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QSizeF size = PageSize(work_ / (name + ".pdf"));
    EXPECT_NEAR(size.width(), c.width / 254.0 * 72.0, 1.0);
    EXPECT_NEAR(size.height(), c.height / 254.0 * 72.0, 1.0);
  }
}

// What a reader reads from a PDF's pages, and that text without blanks
// (both below).
QString ReadBack(const QString& tool, const std::filesystem::path& pdf);
QString Squeezed(QString s);

// A document stored with its paper and orientation in every combination
// (a paper of the list or the user's own size, upright or 横向, wider or
// higher, the print options' paper given as the page lies or the other
// way round) prints from the command line on a page that is its page as
// laid out, every line whole to its last character and the last line on
// the page: once a user size stored as laid out with the landscape flag
// printed turned, the ends of its lines lost. A page printed turned (the
// print switch that turns the page) prints on the paper across it, every
// line whole: an upright A4 page turned on upright A4 lost its lower
// third.
TEST_F(PrintSwitch, StoredPaperOfEveryKindPrintsThePageWhole) {
  for (const char* tool : {"pdfinfo", "pdftotext"})
    if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  struct Case {
    const char* what;
    int width, height;  // the page as laid out
    bool landscape;     // the page format's 横向
    std::int16_t code;  // the print options' paper: 9 A4, 256 the user's own
    std::int16_t orientation;
    std::int16_t userWidth, userLength;
    bool turned = false;  // printed turned
  };
  // clang-format off
  const Case cases[] = {
      {"A4 upright",                         2100, 2969, false,   9, 1,    0,    0},
      {"A4 横向",                             2969, 2100, true,    9, 2,    0,    0},
      {"A4 wide, upright flag",              2969, 2100, false,   9, 1,    0,    0},
      {"A4 high, 横向 flag",                  2100, 2969, true,    9, 2,    0,    0},
      {"user 300 x 100 横向, as laid",        3000, 1000, true,  256, 2, 3000, 1000},
      {"user 300 x 100, upright flag",       3000, 1000, false, 256, 1, 3000, 1000},
      {"user 100 x 300 upright, as laid",    1000, 3000, false, 256, 1, 1000, 3000},
      {"user 100 x 300, 横向 flag",           1000, 3000, true,  256, 2, 1000, 3000},
      {"user given the other way, 横向",      3000, 1000, true,  256, 2, 1000, 3000},
      {"user given the other way, upright",  1000, 3000, false, 256, 2, 3000, 1000},
      {"A4 upright, turned",                 2100, 2969, false,   9, 1,    0,    0, true},
      {"A4 upright stored 横向, turned",      2100, 2969, false,   9, 2,    0,    0, true},
      {"A4 横向, turned",                     2969, 2100, true,    9, 2,    0,    0, true},
      {"A4 横向 stored upright, turned",      2969, 2100, true,    9, 1,    0,    0, true},
      {"user 300 x 100 横向, turned",         3000, 1000, true,  256, 2, 3000, 1000, true},
      {"user 100 x 300 upright, turned",     1000, 3000, false, 256, 1, 1000, 3000, true},
      {"user given the other way, turned",   3000, 1000, true,  256, 2, 1000, 3000, true},
  };
  // clang-format on
  // The documents, made and saved in one run of the program: each page
  // filled with lines as wide as its text, to its last line.
  ASSERT_TRUE(Start());
  std::vector<std::string> texts;
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    ASSERT_EQ(app_->ExecuteFrameCommand(0x4444), 1);
    document::CEFADDoc* doc = app_->MainFrame()->ActiveDocument();
    document::PageFormat& format = doc->m_pageFormat;
    format.m_paperWidth = c.width;
    format.m_paperHeight = c.height;
    format.m_orientation = c.landscape ? document::PageFormat::kLandscape : document::PageFormat::kPortrait;
    format.m_topMargin = format.m_bottomMargin = format.m_leftMargin = format.m_rightMargin = 100;
    format.m_pageNumberPosition = 0;
    document::CDocPrintInfo& options = doc->m_printInfo;
    options.m_paperCode = c.code;
    options.m_orientation = c.orientation;
    options.m_userPaperWidth = c.userWidth;
    options.m_userPaperLength = c.userLength;
    if (c.turned) options.m_flags |= document::kPrintRotate;
    // One line measures a character; the text area gives how many fit.
    doc->m_lines.SetAt(0, "\x0A" + std::string(100, 'm'));
    doc->ResetLayout(1);
    doc->LayOutAll();
    const double character = doc->m_lineWidths.GetAt(0) / 100.0;  // 1/600 inch
    const double pitch = doc->m_lineHeights.GetAt(0) + std::max(0, static_cast<int>(doc->m_lineSpacings.GetAt(0)));
    const platform::Size area = doc->GetTextAreaSize();
    ASSERT_GT(character, 0) << c.what;
    ASSERT_GT(pitch, 0) << c.what;
    const int across = static_cast<int>(area.cx * 600 / 254 * 0.9 / character);
    const int down = static_cast<int>(area.cy * 600 / 254 * 0.9 / pitch);
    ASSERT_GT(across, 20) << c.what;
    std::string text;
    for (int k = 1; k <= down; ++k) {
      const std::string head = "L" + std::to_string(k) + "-";
      const std::string end = "-E" + std::to_string(k);
      const std::string line =
          head + std::string(static_cast<std::size_t>(across) - head.size() - end.size(), 'm') + end;
      if (k == 1) doc->m_lines.SetAt(0, "\x0A" + line);
      else doc->m_lines.InsertAt(k - 1, "\x0A" + line);
      text += line;
    }
    doc->ResetLayout(1);
    doc->LayOutAll();
    EXPECT_EQ(doc->GetPageCount(), 1) << c.what << ": the lines fill one page";
    texts.push_back(text);
    ASSERT_TRUE(doc->OnSaveDocument((work_ / ("paper" + std::to_string(n) + ".vtd")).string()));
    doc->SetModifiedFlag(false);
    app_->Documents().Close(doc);
  }
  app_.reset();
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.what);
    const std::string name = "paper" + std::to_string(n);
    const ProgramRun run = RunProgram({QString::fromStdString((work_ / (name + ".vtd")).string()), "/pt", "PDF", "Qt",
                                       QString::fromStdString(name + ".pdf")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const std::filesystem::path pdf = work_ / (name + ".pdf");
    // The paper: the page as laid out, or across it when printed turned.
    const QSizeF size = PageSize(pdf);
    EXPECT_NEAR(size.width(), (c.turned ? c.height : c.width) / 254.0 * 72.0, 1.0);
    EXPECT_NEAR(size.height(), (c.turned ? c.width : c.height) / 254.0 * 72.0, 1.0);
    // Every line whole, to its last character, in every reader there is.
    for (const char* tool : {"pdftotext", "mutool"}) {
      if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty()) continue;
      const std::string read = Squeezed(ReadBack(QString::fromUtf8(tool), pdf)).toStdString();
      const auto differ = std::mismatch(read.begin(), read.end(), texts[n].begin(), texts[n].end());
      EXPECT_TRUE(read == texts[n]) << tool << " read " << read.size() << " of " << texts[n].size()
                                    << " characters, apart from the " << (differ.first - read.begin()) << "th on";
    }
  }
}

// With no Chinese faces installed but a collection of several regions'
// faces (the Noto Sans CJK collection, whose first face is the Japanese
// one) and the Liberation faces, every Chinese slot (宋体, 仿宋, 楷体, 黑体)
// and the characters one draws from another face print in the collection's
// simplified Chinese face: the PDF embeds that face of the collection and
// no other, and 令, 直 and 〇 are its glyphs, not the Japanese forms.
TEST_F(PrintSwitch, ChineseSlotsOfACollectionPrintInItsSimplifiedFace) {
  for (const char* tool : {"fc-match", "pdffonts", "mutool"})
    if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  QProcessEnvironment env;
  if (!CollectionFontsOnly(env)) GTEST_SKIP() << "no Noto Sans CJK collection here";
  // A line in each of the four slots, each with the characters whose forms
  // differ between the regions.
  const std::filesystem::path doc = work_ / "faces.vtd";
  {
    ASSERT_TRUE(Start());
    ASSERT_EQ(app_->ExecuteFrameCommand(0x4444), 1);
    document::CEFADDoc* faces = app_->MainFrame()->ActiveDocument();
    const char* names[] = {"宋体", "仿宋", "楷体", "黑体"};
    for (int slot = 0; slot < 4; ++slot) {
      const std::string line = std::string{'\x0A', static_cast<char>(0x80 + slot), '\x31'} +
                               platform::G(std::string(names[slot]) + " 令直〇 abc 公路");
      if (slot == 0) faces->m_lines.SetAt(0, line);
      else faces->m_lines.InsertAt(slot, line);
    }
    ASSERT_TRUE(faces->OnSaveDocument(doc.string()));
    app_.reset();
  }
  const ProgramRun run = RunProgram({QString::fromStdString(doc.string()), "/pt", "PDF", "Qt", "faces.pdf"}, env);
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  const QString pdf = QString::fromStdString((work_ / "faces.pdf").string());
  const QString embedded = efadtest::ToolOutput(QStringLiteral("pdffonts"), {pdf});
  EXPECT_TRUE(embedded.contains(QStringLiteral("NotoSansCJKsc-Regular"))) << embedded.toStdString();
  for (const char* region : {"jp", "kr", "tc", "hk"})
    EXPECT_FALSE(embedded.contains(QStringLiteral("NotoSansCJK") + QString::fromUtf8(region)))
        << region << " face embedded:\n"
        << embedded.toStdString();
  // The glyphs the pages show are the simplified face's, which differ from
  // the Japanese face's for these characters.
  auto glyphsOf = [](const char* family) {
    QFont font;
    font.setFamilies({QString::fromUtf8(family)});
    font.setPixelSize(40);
    return QRawFont::fromFont(font).glyphIndexesForString(QStringLiteral("令直〇"));
  };
  const QList<quint32> simplified = glyphsOf("Noto Sans CJK SC");
  const QList<quint32> japanese = glyphsOf("Noto Sans CJK JP");
  ASSERT_EQ(simplified.size(), 3);
  ASSERT_NE(simplified.value(0), japanese.value(0));
  ASSERT_NE(simplified.value(1), japanese.value(1));
  const QString trace = efadtest::ToolOutput(QStringLiteral("mutool"), {QStringLiteral("trace"), pdf});
  const QString wanted = QStringLiteral("令直〇");
  int shown = 0;
  const QRegularExpression glyph(QStringLiteral("<g unicode=\"(.)\" glyph=\"(\\d+)\""));
  for (auto it = glyph.globalMatch(trace); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const qsizetype at = wanted.indexOf(m.captured(1));
    if (at < 0) continue;
    ++shown;
    EXPECT_EQ(m.captured(2).toUInt(), simplified.value(at)) << m.captured(1).toStdString();
  }
  EXPECT_EQ(shown, 12) << "each of the three characters on each of the four lines";
}

// A job that cannot write its file ends at once with a message on standard
// error and exit code 1, and shows no box (one would wait for ever without
// a display): a folder that is not there, a port that names no file (which
// a watched job would ask for), a file system that is full.
TEST_F(PrintSwitch, JobThatCannotWriteEndsWithAMessage) {
  const std::filesystem::path doc = SavedDocument("job.vtd", false);
  const QString d = QString::fromStdString(doc.string());
  struct Case {
    const char* what;
    QStringList words;
    const char* said;
    const char* cause;  // what the system said went wrong, when it did
  };
  std::vector<Case> cases = {
      {"a folder that is not there", {d, "/pt", "PDF", "Qt", "missing/out.pdf"}, "不能开始打印.", "原因: 文件夹不存在"},
      {"the file is to be asked for", {d, "/pt", "PDF", "Qt", "FILE:"}, "不能开始打印.", nullptr},
  };
  // A file system of a few kilobytes, when this test may mount one.
  const std::filesystem::path full = work_ / "full";
  std::filesystem::create_directories(full);
  bool mounted = false;
  if (::geteuid() == 0 && ::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=4k") == 0) {
    mounted = true;
    cases.push_back({"a full file system", {d, "/pt", "PDF", "Qt", "full/out.pdf"}, "命令失败。", "原因: 磁盘已满"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = RunProgram(c.words, {}, 30000);
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.said))) << run.errors.toStdString();
    if (c.cause) {
      EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.cause))) << run.errors.toStdString();
    }
  }
  if (mounted) {
    EXPECT_TRUE(std::filesystem::is_empty(full)) << "nothing half written stays";
    ::umount(full.c_str());
  } else {
    std::cout << "[ SKIPPED  ] the full file system: mounting a tmpfs needs root\n";
  }
}

// A job told to end (SIGTERM, SIGINT from its terminal, SIGHUP when the
// terminal goes) while its PDF is being written ends by the signal and
// leaves no temporary beside the PDF; the PDF of an earlier job stays as it
// was. The signal comes as the temporary is made (EFAD_TEST_SAVE_STOP).
TEST_F(PrintSwitch, JobToldToEndLeavesNoTemporaryBesideThePdf) {
  const QString doc = QString::fromStdString(SavedDocument("stopped.vtd", false).string());
  const std::filesystem::path pdf = work_ / "stopped.pdf";
  for (const char* sig : {"TERM", "INT", "HUP"}) {
    SCOPED_TRACE(sig);
    WriteFile(pdf, "the PDF of an earlier job");
    QProcessEnvironment stop;
    stop.insert("EFAD_TEST_SAVE_STOP", QStringLiteral("temporary:stopped.pdf/") + QString::fromUtf8(sig));
    const ProgramRun run = RunProgram({doc, "/pt", "PDF", "Qt", "stopped.pdf"}, stop, 60000);
    EXPECT_EQ(run.exitCode, -1) << "ended by the signal: " << run.errors.toStdString();
    EXPECT_EQ(ReadFile(pdf), "the PDF of an earlier job");
    for (const auto& e : std::filesystem::directory_iterator(work_))
      EXPECT_EQ(e.path().filename().string().find(".stopped.pdf.saving-"), std::string::npos) << e.path();
  }
  // Not told to end, the job writes the PDF.
  EXPECT_EQ(RunProgram({doc, "/pt", "PDF", "Qt", "stopped.pdf"}).exitCode, 0);
  EXPECT_EQ(ReadFile(pdf).rfind("%PDF", 0), 0u);
}

// A job started with too little memory for the fonts and the pages ends
// with the message and exit code 1, never with a crash in the libraries
// below; with room enough it prints. The program runs with only the room
// given beyond what it holds when it begins.
TEST_F(PrintSwitch, JobShortOfMemoryEndsWithTheMessage) {
  const QString d = QString::fromStdString(SavedDocument("short.vtd", false).string());
  struct Case {
    const char* room;  // MiB
    int exitCode;
    const char* said;  // on standard error; none: a PDF is written
  };
  const Case cases[] = {{"8", 1, "内存不足, 打印已停止."}, {"40", 1, "内存不足, 打印已停止."}, {"1024", 0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("room ") + c.room + " MiB");
    const QString out = QStringLiteral("short%1.pdf").arg(c.room);
    const ProgramRun run = RunProgram({c.room, d, "/pt", "PDF", "Qt", out}, {}, 60000, EFAD_SHORT_OF_ROOM);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
    if (c.said) {
      EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.said))) << run.errors.toStdString();
      EXPECT_FALSE(std::filesystem::exists(work_ / out.toStdString()));
    } else {
      EXPECT_TRUE(std::filesystem::exists(work_ / out.toStdString()));
    }
  }
}

// A document of thirteen picture boxes 9 mm square (tests/pageobjects/data):
// twelve of a 66-byte GIF whose two images fill an 8000 x 8000 screen, one
// of a 43-byte GIF whose image fills 8192 x 8192.
class PrintPictures : public PrintSwitch {
 protected:
  std::filesystem::path PicturesDocument(const std::string& name) {
    EXPECT_TRUE(Start());
    EXPECT_EQ(app_->ExecuteFrameCommand(0x4444), 1);
    document::CEFADDoc* doc = app_->MainFrame()->ActiveDocument();
    const std::filesystem::path data = std::filesystem::path(EFAD_SOURCE_DIR) / "tests" / "pageobjects" / "data";
    for (int i = 0; i < 13; ++i) {
      std::ifstream in(data / (i < 12 ? "screen_8000.gif" : "screen_8192.gif"), std::ios::binary);
      const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
      auto box = std::make_unique<pageview::CPictureBox>();
      EXPECT_EQ(box->m_picture.LoadFromMemory(bytes), 1);
      box->LoadAnimation();
      box->m_placement = pageview::kPlaceStretch;
      box->m_page = 0;
      const int x = 300 + (i % 4) * 200, y = 400 + (i / 4) * 200;
      box->m_rect = {x, y, x + 90, y + 90};
      doc->AddPageObject(std::move(box));
    }
    const std::filesystem::path path = work_ / name;
    EXPECT_TRUE(doc->OnSaveDocument(path.string()));
    app_.reset();
    return path;
  }
  // The pixel sizes of the pictures drawn on the PDF's pages, as pdfimages
  // lists them (one a drawing).
  static std::vector<QSize> Pictures(const std::filesystem::path& pdf) {
    std::vector<QSize> sizes;
    const QStringList lines =
        efadtest::ToolOutput(QStringLiteral("pdfimages"), {"-list", QString::fromStdString(pdf.string())})
            .split('\n', Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < lines.size(); ++i) {
      const QStringList f = lines[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
      if (f.size() > 4) sizes.emplace_back(f[3].toInt(), f[4].toInt());
    }
    return sizes;
  }
};

// Every picture is in the PDF, at no more than the 300 dots per inch its
// printed size needs: 9 mm take 107 pixels, whatever the picture's size.
TEST_F(PrintPictures, PicturesPrintAtTheResolutionTheirSizeNeeds) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty()) GTEST_SKIP() << "no pdfimages";
  const QString d = QString::fromStdString(PicturesDocument("pictures.vtd").string());
  const ProgramRun run = RunProgram({d, "/pt", "PDF", "Qt", "pictures.pdf"});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  const std::vector<QSize> pictures = Pictures(work_ / "pictures.pdf");
  EXPECT_EQ(pictures.size(), 13u);
  for (const QSize& size : pictures) {
    EXPECT_LE(size.width(), 107);
    EXPECT_LE(size.height(), 107);
    EXPECT_GE(size.width(), 100);
  }
}

// The same document short of memory: each run prints every picture, or
// stops with the message, exit code 1 and no file; never a PDF short of a
// picture with exit code 0. The least room stops the job, the most prints
// it.
TEST_F(PrintPictures, ShortOfMemoryEveryPictureOrTheMessage) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty()) GTEST_SKIP() << "no pdfimages";
  const QString d = QString::fromStdString(PicturesDocument("short.vtd").string());
  for (const char* room : {"40", "100", "120", "160", "320", "640"}) {
    SCOPED_TRACE(std::string("room ") + room + " MiB");
    const QString out = QStringLiteral("short%1.pdf").arg(room);
    const ProgramRun run = RunProgram({room, d, "/pt", "PDF", "Qt", out}, {}, 120000, EFAD_SHORT_OF_ROOM);
    if (std::string_view(room) == "40") {
      EXPECT_EQ(run.exitCode, 1);
    }
    if (std::string_view(room) == "640") {
      EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    }
    if (run.exitCode == 0) {
      EXPECT_EQ(Pictures(work_ / out.toStdString()).size(), 13u);
    } else {
      EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
      EXPECT_TRUE(run.errors.contains(QString::fromUtf8("内存不足, 打印已停止."))) << run.errors.toStdString();
      EXPECT_FALSE(std::filesystem::exists(work_ / out.toStdString()));
    }
  }
}

TEST_F(PrintSwitch, PrintsWhileTheProgramRuns) {
  const std::filesystem::path doc = SavedDocument("beside.vtd", false);
  // This test is the running program, in the work folder a start chooses.
  app::SingleInstance running(root_ / "home" / ".cache" / "efad2000");
  ASSERT_TRUE(running.Acquire());
  int handedOver = 0;
  running.onOpenFile = [&](const std::string&) { ++handedOver; };
  running.onActivate = [&] { ++handedOver; };
  const ProgramRun run = RunProgram({QString::fromStdString(doc.string()), "/pt", "PDF", "Qt", "beside.pdf"});
  EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
  EXPECT_TRUE(std::filesystem::exists(work_ / "beside.pdf"));
  EXPECT_EQ(handedOver, 0) << "the running program is not asked to open the document";
}

// The command line's job takes its shortest way (no window, the named
// printer alone, the PDF printer without the print service) and writes the
// pages the document's own window prints on the same printer: the same PDF
// but its date.
TEST_F(PrintSwitch, CommandLineJobWritesWhatTheWindowPrints) {
  const std::filesystem::path doc = SavedDocument("same.vtd", true);
  const ProgramRun run = RunProgram({QString::fromStdString(doc.string()), "/pt", "PDF", "Qt", "line.pdf"});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

  platform::QtPrinterAccess printers;
  platform::ScopedPrinterAccess scoped(printers);
  ASSERT_TRUE(Start());
  document::CEFADDoc* opened = app_->OpenDocumentFile(doc.string());
  ASSERT_NE(opened, nullptr);
  app::CChildFrame* window = app_->MainFrame()->WindowOf(opened);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(pageview::PrintFromTextView(*opened, window->FirstTextView(), 0, true, nullptr,
                                          (work_ / "window.pdf").string(), "PDF"));
  const std::string printed = Undated(work_ / "window.pdf");
  EXPECT_GT(printed.size(), 1000u);
  EXPECT_TRUE(Undated(work_ / "line.pdf") == printed) << "the two PDFs differ";
}

// A job started from a console, with no display and no window platform
// named, prints without one: the same pages as on the platform without a
// screen named by hand, date aside. A job that cannot print still ends
// with its message.
TEST_F(PrintSwitch, JobFromAConsolePrintsWithoutADisplay) {
  const QString doc = QString::fromStdString(SavedDocument("console.vtd", false).string());
  const ProgramRun console = RunProgram({doc, "/pt", "PDF", "Qt", "console.pdf"});
  EXPECT_EQ(console.exitCode, 0) << console.errors.toStdString();
  ASSERT_TRUE(std::filesystem::exists(work_ / "console.pdf"));
  QProcessEnvironment offscreen;
  offscreen.insert("QT_QPA_PLATFORM", "offscreen");
  ASSERT_EQ(RunProgram({doc, "/pt", "PDF", "Qt", "offscreen.pdf"}, offscreen).exitCode, 0);
  const std::string named = Undated(work_ / "offscreen.pdf");
  EXPECT_GT(named.size(), 1000u);
  EXPECT_TRUE(Undated(work_ / "console.pdf") == named) << "the two PDFs differ";

  const ProgramRun failed = RunProgram({doc, "/pt", "PDF", "Qt", "missing/out.pdf"}, {}, 30000);
  EXPECT_EQ(failed.exitCode, 1) << failed.errors.toStdString();
  EXPECT_TRUE(failed.errors.contains(QString::fromUtf8("不能开始打印."))) << failed.errors.toStdString();
}

// A print switch prints only a document the user has: for a name with no
// file the job ends with its message on standard error and exit code 1,
// and makes no file, neither the document (an ordinary open would) nor the
// pages; alone or while the program runs.
TEST_F(PrintSwitch, DocumentThatIsNotThereIsNotPrinted) {
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "while the program runs" : "alone");
    std::optional<app::SingleInstance> instance;
    if (running) {
      instance.emplace(root_ / "home" / ".cache" / "efad2000");
      ASSERT_TRUE(instance->Acquire());
    }
    for (const QString& name : {QStringLiteral("missing.vtd"), QString::fromUtf8("没有的 文件.txt")}) {
      const ProgramRun run = RunProgram({name, "/pt", "PDF", "Qt", "missing.pdf"}, {}, 30000);
      EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
      EXPECT_TRUE(run.errors.contains(QString::fromUtf8("要打印的文件\"") + name + QString::fromUtf8("\"不存在")))
          << run.errors.toStdString();
      EXPECT_TRUE(std::filesystem::is_empty(work_)) << "no document, no pages";
    }
  }
}

// Without a session's runtime folder (ssh, su, cron) the work folder is not
// the one named for the user in the shared temporary folder, which another
// user may make first: the program starts all the same, in a folder of the
// user's own, and prints. With a home that is its cache folder there;
// without one (and then the instance folder is the other user's too), a
// folder of a new name in the temporary folder.
TEST_F(PrintSwitch, AnotherUsersFolderInTheTemporaryFolderStopsNoJob) {
  if (!efadtest::OtherUser::Available()) GTEST_SKIP() << "only root can act as two users";
  const efadtest::SharedFolderScene scene;
  const std::filesystem::path& home = scene.home;
  const std::filesystem::path taken = scene.shared / ("efad2000-" + std::to_string(efadtest::kVictim.id));
  std::filesystem::create_directory(taken);
  std::filesystem::permissions(taken, std::filesystem::perms::owner_all);
  efadtest::kIntruder.Own(taken);
  const std::filesystem::path doc = home / "job.vtd";
  std::filesystem::copy_file(SavedDocument("job.vtd", false), doc);
  efadtest::kVictim.Own(doc);
  struct Case {
    const char* what;
    bool home;
  };
  for (const Case& c : {Case{"without a home", false}, Case{"with a home", true}}) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path pdf = home / (std::string(c.home ? "home" : "homeless") + ".pdf");
    const std::filesystem::path errors = home / "errors.txt";
    const int code = efadtest::kVictim.Run([&] {
      std::vector<std::string> env = {
          "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
          "TMPDIR=" + scene.shared.string(), "XDG_CONFIG_HOME=" + (home / "config").string()};
      if (c.home) env.push_back("HOME=" + home.string());
      for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
      std::vector<char*> envp;
      for (std::string& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      std::vector<std::string> args = {EFAD2000_PROGRAM, doc.string(), "/pt", "PDF", "Qt", pdf.string()};
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0 || ::dup2(fd, 2) < 0 || ::chdir(home.c_str()) != 0) return 126;
      ::execve(argv[0], argv.data(), envp.data());
      return 127;
    });
    EXPECT_EQ(code, 0) << ReadFile(errors);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(std::filesystem::exists(home / ".cache" / "efad2000"), c.home);
    EXPECT_TRUE(std::filesystem::is_empty(taken)) << "the other user's folder is not used";
  }
}

// A start that can have no work folder of the user's own (no cache folder
// can be made, no runtime folder, a temporary folder that takes no folder)
// refuses with the system's cause and what the user can do, and a print
// job so refused ends with exit code 1, printing nothing.
TEST_F(PrintSwitch, JobWithoutAWorkFolderSaysWhyAndEndsWithOne) {
  const QString doc = QString::fromStdString(SavedDocument("nowhere.vtd", false).string());
  QProcessEnvironment nowhere;
  nowhere.insert("XDG_CACHE_HOME", "/proc/self/none");
  nowhere.insert("HOME", "/proc/self/none");
  nowhere.insert("XDG_RUNTIME_DIR", "none");  // no absolute folder: none
  nowhere.insert("TMPDIR", "/proc/self");
  const ProgramRun run = RunProgram({doc, "/pt", "PDF", "Qt", "nowhere.pdf"}, nowhere, 30000);
  EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
  for (const char* said : {"不能取临时目录,程序退出.", "原因: 文件夹不存在 (", "XDG_CACHE_HOME"})
    EXPECT_TRUE(run.errors.contains(QString::fromUtf8(said))) << said << "\n" << run.errors.toStdString();
  EXPECT_FALSE(std::filesystem::exists(work_ / "nowhere.pdf"));
}

TEST_F(PrintSwitch, PrinterThatIsNotThereEndsWithAMessage) {
  const std::filesystem::path doc = SavedDocument("missing.vtd", false);
  const ProgramRun run =
      RunProgram({QString::fromStdString(doc.string()), "/pt", "No Such Printer 42", "drv", "missing.pdf"});
  EXPECT_GT(run.exitCode, 0);
  EXPECT_TRUE(run.errors.contains(QStringLiteral("No Such Printer 42"))) << run.errors.toStdString();
  EXPECT_FALSE(std::filesystem::exists(work_ / "missing.pdf"));
}

// Every character of a document comes back from the PDF's text, in order,
// and none is drawn as a picture: the symbol rows of GBK (A1 to A9: marks,
// quotes, numbers, full-width letters, kana, Greek, Cyrillic, pinyin and
// the table's lines) and Latin text among Chinese characters. The rows are
// made with Python's GBK codec, the text read back with pdftotext.
TEST_F(PrintSwitch, EveryCharacterIsTextInThePdf) {
  for (const char* tool : {"python3", "pdftotext", "pdfimages"})
    if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  const std::filesystem::path gbk = work_ / "rows.txt";
  const std::filesystem::path utf8 = work_ / "rows-utf8.txt";
  const QString make = QStringLiteral(
      "import sys\n"
      "lines = []\n"
      "for row in range(0xA1, 0xAA):\n"
      "    chars = []\n"
      "    for col in range(0xA1, 0xFF):\n"
      "        try:\n"
      "            bytes([row, col]).decode('gbk')\n"
      "            chars.append(bytes([row, col]))\n"
      "        except UnicodeDecodeError:\n"
      "            pass\n"
      "    lines += [b''.join(chars[i:i + 24]) for i in range(0, len(chars), 24)]\n"
      "lines.append('Latin 12.5% of /usr/share, \\u201cquoted\\u201d <a&b> {x|y} back\\\\slash'.encode('gbk'))\n"
      "lines.append('\\u4e2d\\u6587 mixed KiB=K\\u3001MiB=M\\uff0c\\u8c03\\u51cf ok'.encode('gbk'))\n"
      "open(sys.argv[1], 'wb').write(b'\\r\\n'.join(lines) + b'\\r\\n')\n"
      "open(sys.argv[2], 'w', encoding='utf-8').write('\\n'.join(l.decode('gbk') for l in lines))\n");
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), make, QString::fromStdString(gbk.string()),
                                           QString::fromStdString(utf8.string())});
  ASSERT_TRUE(python.waitForFinished(60000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

  const ProgramRun run = RunProgram({QString::fromStdString(gbk.string()), "/pt", "PDF", "Qt", "rows.pdf"});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  const QString pdf = QString::fromStdString((work_ / "rows.pdf").string());
  const QString text = efadtest::ToolOutput(QStringLiteral("pdftotext"), {"-enc", "UTF-8", pdf, "-"});
  // Blanks aside, and the page number at the foot of the page.
  auto squeezed = [](QString s) {
    s.remove(QRegularExpression(QStringLiteral("\\x{00B7} *\\d+ *\\x{00B7}")));
    s.remove(QRegularExpression(QStringLiteral("[\\s\\x{3000}]")));
    return s;
  };
  const QString expected = QString::fromStdString(ReadFile(utf8));
  EXPECT_EQ(squeezed(text).toStdString(), squeezed(expected).toStdString());
  const QStringList images =
      efadtest::ToolOutput(QStringLiteral("pdfimages"), {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(images.size(), 2) << "only the list's heading: " << images.join('\n').toStdString();
}

// A character of a page as MuPDF's structured text gives it: the font's
// name and size, the character and where its baseline starts (points from
// the page's top left).
struct PlacedCharacter {
  QString font;
  double size = 0;
  uint code = 0;
  double x = 0, y = 0;
};

// The characters of a PDF's pages in MuPDF's reading order (mutool draw
// -F stext); none without the tool.
std::vector<PlacedCharacter> PlacedCharacters(const std::filesystem::path& pdf) {
  const QString xml = efadtest::ToolOutput(QStringLiteral("mutool"),
                                           {"draw", "-F", "stext", "-o", "-", QString::fromStdString(pdf.string())});
  std::vector<PlacedCharacter> characters;
  QString font;
  double size = 0;
  const QRegularExpression tag(QStringLiteral("<(font|char)\\b([^>]*)>"));
  const QRegularExpression nameOf(QStringLiteral("name=\"([^\"]*)\""));
  const QRegularExpression sizeOf(QStringLiteral("\\bsize=\"([0-9.]+)\""));
  // The character, written as a character reference beyond ASCII.
  const QRegularExpression charOf(QStringLiteral("\\bc=\"(&#x([0-9a-fA-F]+);|[^\"&])\""));
  const QRegularExpression xOf(QStringLiteral("\\bx=\"([0-9.]+)\""));
  const QRegularExpression yOf(QStringLiteral("\\by=\"([0-9.]+)\""));
  for (auto it = tag.globalMatch(xml); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured(1) == "font") {
      font = nameOf.match(m.captured(2)).captured(1);
      size = sizeOf.match(m.captured(2)).captured(1).toDouble();
      continue;
    }
    const QRegularExpressionMatch c = charOf.match(m.captured(2));
    if (!c.hasMatch()) continue;
    const uint code = c.captured(2).isEmpty() ? c.captured(1).at(0).unicode() : c.captured(2).toUInt(nullptr, 16);
    characters.push_back({font, size, code, xOf.match(m.captured(2)).captured(1).toDouble(),
                          yOf.match(m.captured(2)).captured(1).toDouble()});
  }
  return characters;
}

// The faces of the four Chinese slots most documents use, one line each at
// one size: 宋体 (S), 黑体 (H), 楷体 (K) and 仿宋 (F). The text holds common
// characters some fang song faces lack.
class PrintFaces : public PrintSwitch {
 protected:
  static constexpr char kSlots[] = {'S', 'H', 'K', 'F'};

  std::filesystem::path FacesDocument() {
    EXPECT_TRUE(Start());
    EXPECT_EQ(app_->ExecuteFrameCommand(0x4444), 1);
    document::CEFADDoc* doc = app_->MainFrame()->ActiveDocument();
    const std::string text = platform::G("这为个国时来们字表编辑");
    for (std::size_t i = 0; i < std::size(kSlots); ++i) {
      const int slot = std::string_view("SFKH").find(kSlots[i]);
      // The font code [91 80+slot] and the size code [92 84], in the form
      // the text holds them.
      std::string line = "\x0A";
      line += {static_cast<char>(0x80 + slot), 0x31, static_cast<char>(0x84), 0x32};
      line += text;
      if (i == 0) doc->m_lines.SetAt(0, line);
      else doc->m_lines.InsertAt(static_cast<int>(i), line);
    }
    const std::filesystem::path path = work_ / "faces.vtd";
    EXPECT_TRUE(doc->OnSaveDocument(path.string()));
    app_.reset();
    return path;
  }

  // The kind of face a font of the PDF is, by its PostScript name.
  static char KindOfFont(const QString& name) {
    const QString n = name.toLower().remove(' ');
    if (n.contains("fangsong")) return 'F';
    if (n.contains("kai")) return 'K';
    if (n.contains("sanscjk") || n.contains("hei")) return 'H';
    if (n.contains("sung") || n.contains("ming") || n.contains("serifcjk")) return 'S';  // BousungEG: AR PL SungtiL
    return '?';
  }

  // For each line of the page's Chinese characters, top first, the kinds of
  // the faces they are drawn in, read from MuPDF's structured text. A line is
  // the characters whose baselines lie within 2 points of each other.
  static std::vector<std::set<char>> KindsOfLines(const std::filesystem::path& pdf) {
    std::map<double, std::set<char>> byBaseline;
    for (const PlacedCharacter& c : PlacedCharacters(pdf)) {
      if (c.code < 0x4E00 || c.code > 0x9FFF) continue;
      auto near = byBaseline.lower_bound(c.y - 2);
      if (near == byBaseline.end() || near->first > c.y + 2) near = byBaseline.emplace(c.y, std::set<char>{}).first;
      near->second.insert(KindOfFont(c.font));
    }
    std::vector<std::set<char>> lines;
    for (const auto& [y, kinds] : byBaseline) lines.push_back(kinds);
    return lines;
  }

  // The heights of the bands of ink down the first page at 150 dpi, top
  // first: a band is a run of pixel rows with a dark pixel.
  std::vector<int> InkBands(const std::filesystem::path& pdf) {
    const std::filesystem::path prefix = work_ / "ink";
    efadtest::ToolOutput(QStringLiteral("pdftoppm"),
                         {"-r", "150", "-gray", "-f", "1", "-l", "1", "-singlefile",
                          QString::fromStdString(pdf.string()), QString::fromStdString(prefix.string())});
    QImage page(QString::fromStdString(prefix.string() + ".pgm"));
    std::vector<int> bands;
    int run = 0;
    for (int y = 0; y < page.height(); ++y) {
      bool ink = false;
      for (int x = 0; x < page.width() && !ink; ++x) ink = qGray(page.pixel(x, y)) < 128;
      if (ink) {
        ++run;
      } else if (run > 0) {
        bands.push_back(run);
        run = 0;
      }
    }
    return bands;
  }

  // A private fontconfig set-up holding the installed files of these
  // families (found through the system's own set-up) and the Latin faces.
  QProcessEnvironment FontSet(const std::string& name, const QStringList& families) {
    const std::filesystem::path dir = root_ / name;
    std::filesystem::create_directories(dir / "fonts");
    const QStringList wanted = families + QStringList{"DejaVu Sans", "Liberation Serif"};
    for (const QString& family : wanted) {
      const QString file = efadtest::ToolOutput(QStringLiteral("fc-match"), {"-f", "%{file}", family});
      std::error_code ec;
      const std::filesystem::path target(file.toStdString());
      std::filesystem::create_symlink(target, dir / "fonts" / target.filename(), ec);
    }
    std::ofstream conf(dir / "fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n<dir>"
         << (dir / "fonts").string() << "</dir>\n<cachedir>" << (dir / "cache").string()
         << "</cachedir>\n</fontconfig>\n";
    conf.close();
    QProcessEnvironment env;
    env.insert("FONTCONFIG_FILE", QString::fromStdString((dir / "fonts.conf").string()));
    return env;
  }
};

bool ToolsMissing(std::initializer_list<const char*> tools, std::string& missing) {
  for (const char* tool : tools)
    if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty()) missing = tool;
  return !missing.empty();
}

// Each slot prints in one face of its kind (仿宋's missing characters in a
// song face, never in hei), and every face at the same size.
TEST_F(PrintFaces, EachSlotPrintsInItsKindAtOneSize) {
  std::string missing;
  if (ToolsMissing({"mutool", "pdftoppm", "pdffonts"}, missing)) GTEST_SKIP() << missing << " is not installed";
  const std::filesystem::path doc = FacesDocument();
  const ProgramRun run = RunProgram({QString::fromStdString(doc.string()), "/pt", "PDF", "Qt", "faces.pdf"});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  const std::filesystem::path pdf = work_ / "faces.pdf";
  const std::vector<std::set<char>> lines = KindsOfLines(pdf);
  ASSERT_EQ(lines.size(), std::size(kSlots));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const char slot = kSlots[i];
    std::set<char> expected{slot};
    if (slot == 'F' && lines[i] != expected) expected = {'F', 'S'};  // a fang song face lacking some
    EXPECT_EQ(lines[i], expected) << "slot " << slot << " drew in " << std::string(lines[i].begin(), lines[i].end());
  }
  const QString fonts = efadtest::ToolOutput(QStringLiteral("pdffonts"), {QString::fromStdString(pdf.string())});
  EXPECT_FALSE(fonts.contains(QStringLiteral(" no "))) << "every face embedded:\n" << fonts.toStdString();

  const std::vector<int> bands = InkBands(pdf);
  ASSERT_GE(bands.size(), std::size(kSlots));
  const int song = bands[0];
  for (std::size_t i = 1; i < std::size(kSlots); ++i)
    EXPECT_NEAR(bands[i], song, song / 10.0) << "ink height of slot " << kSlots[i] << " beside 宋体's " << song;
}

// The faces the program chose for the slots are chosen again when the
// installed faces change: a first start saw one Chinese face, the second
// all of them.
TEST_F(PrintFaces, SlotsTakeTheFacesInstalledSinceTheLastStart) {
  std::string missing;
  if (ToolsMissing({"mutool", "fc-match"}, missing)) GTEST_SKIP() << missing << " is not installed";
  const std::filesystem::path doc = FacesDocument();
  const QStringList all = {"AR PL SungtiL GB", "Noto Sans CJK SC", "AR PL KaitiM GB", "cwTeXFangSong"};
  const ProgramRun first =
      RunProgram({QString::fromStdString(doc.string()), "/pt", "PDF", "Qt", "one.pdf"}, FontSet("one", {all[0]}));
  ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
  for (const std::set<char>& kinds : KindsOfLines(work_ / "one.pdf")) EXPECT_EQ(kinds, std::set<char>{'S'});

  const ProgramRun second =
      RunProgram({QString::fromStdString(doc.string()), "/pt", "PDF", "Qt", "all.pdf"}, FontSet("all", all));
  ASSERT_EQ(second.exitCode, 0) << second.errors.toStdString();
  const std::vector<std::set<char>> lines = KindsOfLines(work_ / "all.pdf");
  ASSERT_EQ(lines.size(), std::size(kSlots));
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].count(kSlots[i]), 1u)
        << "slot " << kSlots[i] << " drew in " << std::string(lines[i].begin(), lines[i].end());
}

// What a reader reads from a PDF's pages: pdftotext's text, or MuPDF's
// (mutool draw -F txt); empty when the tool is missing.
QString ReadBack(const QString& tool, const std::filesystem::path& pdf) {
  const QString file = QString::fromStdString(pdf.string());
  if (tool == QStringLiteral("mutool")) return efadtest::ToolOutput(tool, {"draw", "-q", "-F", "txt", "-o", "-", file});
  return efadtest::ToolOutput(tool, {"-enc", "UTF-8", file, "-"});
}

// Text without blanks and without the page number at the foot of a page.
QString Squeezed(QString s) {
  // The page number, its dots on lines of their own where a reader puts
  // them there (poppler's file order on a turned page).
  s.remove(QRegularExpression(QStringLiteral("\\x{00B7}\\s*\\d+\\s*\\x{00B7}")));
  s.remove(QRegularExpression(QStringLiteral("[\\s\\x{3000}]")));
  return s;
}

// The words of a text, without the page number at the foot of a page; a
// reader's line breaks part no words where `lines` is false.
QStringList Words(QString s, bool lines = true) {
  s.remove(QRegularExpression(QStringLiteral("\\x{00B7}\\s*\\d+\\s*\\x{00B7}")));
  if (!lines) s.remove(QRegularExpression(QStringLiteral("[\\n\\f]")));
  return s.split(QRegularExpression(QStringLiteral("[\\s\\x{3000}]+")), Qt::SkipEmptyParts);
}

// The pictures pdfimages lists (its two heading lines left out).
int PictureCount(const std::filesystem::path& pdf) {
  const QStringList lines =
      efadtest::ToolOutput(QStringLiteral("pdfimages"), {"-list", QString::fromStdString(pdf.string())})
          .split('\n', Qt::SkipEmptyParts);
  return static_cast<int>(lines.size()) - 2;
}

// The first page drawn by pdftoppm at `dpi`; a null image without the tool.
QImage FirstPageImage(const std::filesystem::path& pdf, int dpi) {
  const QString stem = QString::fromStdString(pdf.string()) + QStringLiteral("-page");
  efadtest::ToolOutput(QStringLiteral("pdftoppm"), {"-r", QString::number(dpi), "-f", "1", "-l", "1", "-singlefile",
                                                    "-png", QString::fromStdString(pdf.string()), stem});
  return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

bool Near(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// A print-control code of a class with its parameter, as the text holds it.
std::string ControlCode(int codeClass, int parameter) {
  return std::string{static_cast<char>(parameter), static_cast<char>(codeClass - 0x60)};
}

class PrintTurned : public PrintSwitch {
 protected:
  // A portrait A4 document of text lines (GBK) with the print flags, saved
  // in the work folder.
  std::filesystem::path SavedDocument(const std::string& name, const std::vector<std::string>& lines,
                                      std::uint32_t flags) {
    EXPECT_TRUE(Start());
    EXPECT_EQ(app_->ExecuteFrameCommand(0x4444), 1);
    document::CEFADDoc* doc = app_->MainFrame()->ActiveDocument();
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (k == 0) doc->m_lines.SetAt(0, "\x0A" + lines[k]);
      else doc->m_lines.InsertAt(static_cast<int>(k), "\x0A" + lines[k]);
    }
    doc->m_printInfo.m_flags = (doc->m_printInfo.m_flags & ~(document::kPrintRotate | document::kPrintMirror)) | flags;
    const std::filesystem::path path = work_ / name;
    EXPECT_TRUE(doc->OnSaveDocument(path.string()));
    app_.reset();
    return path;
  }

  // The document saved as above and printed by /pt to NAME.pdf in the
  // work folder; the job must end well.
  void PrintSaved(const std::string& name, const std::vector<std::string>& lines, std::uint32_t flags,
                  std::filesystem::path& pdf) {
    const std::filesystem::path source = SavedDocument(name + ".vtd", lines, flags);
    const ProgramRun run = RunProgram(
        {QString::fromStdString(source.string()), "/pt", "PDF", "Qt", QString::fromStdString(name + ".pdf")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    pdf = work_ / (name + ".pdf");
  }
};

// A page printed turned or mirrored is the page drawn as it is unturned,
// turned: its text stays text, in order, its colours stay, and no picture
// stands for the page.
TEST_F(PrintTurned, TurnedAndMirroredPagesKeepTheirTextAndColours) {
  for (const char* tool : {"pdftotext", "pdfimages", "pdftoppm"})
    if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  const std::vector<std::string> lines = {platform::G("转向打印的测试文字Text"),
                                          platform::G("第二行 second line 12.5%"),
                                          // Red ground (the palette's twelfth colour) behind the last line.
                                          ControlCode(0x81, 0xA0 + 12) + platform::G("　　　　　　红色的底色 red")};
  const QString expected = Squeezed(QStringLiteral("转向打印的测试文字Text第二行 second line 12.5%红色的底色 red"));
  const QRgb kRed = qRgb(255, 0, 0);
  const std::filesystem::path plain = SavedDocument("plain.vtd", lines, 0);
  ASSERT_EQ(RunProgram({QString::fromStdString(plain.string()), "/pt", "PDF", "Qt", "plain.pdf"}).exitCode, 0);
  constexpr int kDpi = 60;
  const QImage upright = FirstPageImage(work_ / "plain.pdf", kDpi);
  ASSERT_FALSE(upright.isNull());

  struct Case {
    const char* what;
    std::uint32_t flag;
    // Where a pixel of the turned page comes from on the upright one
    // (pixel centres; `across` is the upright page's width in pixels).
    QPoint (*from)(QPoint turned, int across);
    // The readers that read the page's lines from their start: poppler
    // reads a mirrored line from its left end, which is the line's last
    // character.
    std::vector<const char*> readers;
  };
  const Case cases[] = {
      {"turned",
       document::kPrintRotate,
       [](QPoint t, int across) { return QPoint(across - 1 - t.y(), t.x()); },
       {"pdftotext", "mutool"}},
      {"mirrored",
       document::kPrintMirror,
       [](QPoint t, int across) { return QPoint(across - 1 - t.x(), t.y()); },
       {"mutool"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string(c.what);
    std::filesystem::path pdf;
    PrintSaved(name, lines, c.flag, pdf);
    if (HasFatalFailure()) return;
    for (const char* tool : c.readers) {
      if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty()) continue;
      EXPECT_EQ(Squeezed(ReadBack(QString::fromUtf8(tool), pdf)).toStdString(), expected.toStdString()) << tool;
    }
    EXPECT_EQ(PictureCount(pdf), 0) << "the page is no picture";

    const QImage turned = FirstPageImage(pdf, kDpi);
    // A page turned lies across its paper: the paper turned with it, so
    // that the whole page is on it.
    const bool rotated = c.flag == document::kPrintRotate;
    ASSERT_EQ(turned.size(), rotated ? upright.size().transposed() : upright.size());
    const int across = upright.width();
    int differing = 0;
    for (int y = 0; y < turned.height(); ++y) {
      for (int x = 0; x < turned.width(); ++x) {
        const QPoint f = c.from(QPoint(x, y), across);
        const QRgb want = upright.rect().contains(f) ? upright.pixel(f) : qRgb(255, 255, 255);
        if (!Near(turned.pixel(x, y), want, 96)) ++differing;
      }
    }
    EXPECT_LT(differing, turned.width() * turned.height() / 200) << "pixels that are not the upright page's";
    // The red ground of the last line, in red where the turn puts it.
    int red = 0, kept = 0;
    for (int y = 1; y + 1 < turned.height(); ++y) {
      for (int x = 1; x + 1 < turned.width(); ++x) {
        const QPoint f = c.from(QPoint(x, y), across);
        if (!upright.rect().adjusted(1, 1, -1, -1).contains(f)) continue;
        bool inside = true;  // red all round on the upright page
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) inside = inside && Near(upright.pixel(f + QPoint(dx, dy)), kRed, 8);
        if (!inside) continue;
        ++red;
        if (Near(turned.pixel(x, y), kRed, 8)) ++kept;
      }
    }
    EXPECT_GT(red, 20) << "the red ground is there";
    EXPECT_EQ(kept, red) << "red where the upright page is red";
  }
}

// Characters drawn with an attribute (hollow, dotted, patterned, turned)
// stay characters of the text, in their order among the others, in every
// reader.
TEST_F(PrintTurned, CharactersOfEveryAttributeAreText) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "pdftotext is not installed";
  struct Line {
    const char* what;
    int codeClass, on, off;  // the attribute's code and the one that ends it
    const char* text;
  };
  const Line attributes[] = {
      {"hollow", 0x94, 0x80, 0x81, "空心字Hollow"},    {"dotted", 0x94, 0x84, 0x85, "虚体字Dotted"},
      {"lined", 0x95, 0x91, 0x97, "竖线字Lines"},      {"dots", 0x95, 0x90, 0x97, "网点字Dots"},
      {"turned left", 0x94, 0x8A, 0x8D, "左转字Left"}, {"turned right", 0x94, 0x8B, 0x8D, "右转字Right"},
      {"upside down", 0x94, 0x8C, 0x8D, "倒转字Down"},
  };
  std::vector<std::string> lines;
  QString expected;
  for (const Line& a : attributes) {
    lines.push_back(platform::G("前") + ControlCode(a.codeClass, a.on) + platform::G(a.text) +
                    ControlCode(a.codeClass, a.off) + platform::G("后"));
    expected += QStringLiteral("前") + QString::fromUtf8(a.text) + QStringLiteral("后");
  }
  // Single characters between others (each drawn alone, not in a run).
  lines.push_back(platform::G("单") + ControlCode(0x94, 0x80) + platform::G("空") + ControlCode(0x94, 0x81) + "x" +
                  ControlCode(0x94, 0x84) + "W" + ControlCode(0x94, 0x85) + platform::G("测") +
                  ControlCode(0x94, 0x8B) + platform::G("转") + ControlCode(0x94, 0x8D) + platform::G("试文字Text"));
  expected += QStringLiteral("单空xW测转试文字Text");
  const std::filesystem::path source = SavedDocument("attributes.vtd", lines, 0);
  const ProgramRun run = RunProgram({QString::fromStdString(source.string()), "/pt", "PDF", "Qt", "attributes.pdf"});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  for (const char* tool : {"pdftotext", "mutool"}) {
    if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty()) continue;
    EXPECT_EQ(Squeezed(ReadBack(QString::fromUtf8(tool), work_ / "attributes.pdf")).toStdString(),
              Squeezed(expected).toStdString())
        << tool;
  }
}

// Characters drawn as something else than a glyph of their font (filled
// with a gradient or a picture, patterned, dotted, hollow, shadowed,
// slanted, turned, bold) write their text with the steps the layout gave
// them, as plain characters do: every reader reads every character in
// order and every Latin word and number whole, in a line of the attribute
// alone and in one that starts plain, and MuPDF's own search finds each
// word as often as the text holds it; also on pages printed turned or
// mirrored.
TEST_F(PrintTurned, WordsOfEveryAttributeReadWholeInEveryReader) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "pdftotext is not installed";
  struct Attribute {
    const char* what;
    int onClass, on, offClass, off;
  };
  const Attribute attributes[] = {
      {"gradient", 0x81, 0xC0, 0x81, 0xDF},
      {"gradient over the run", 0x81, 0xC3, 0x81, 0xDF},
      {"gradient of six colours", 0x81, 0xC2, 0x81, 0xDF},
      {"picture", 0x82, 0xA1, 0x82, 0xBF},
      {"dotted", 0x94, 0x84, 0x94, 0x85},
      {"dots", 0x95, 0x90, 0x95, 0x97},
      {"lines", 0x95, 0x91, 0x95, 0x97},
      {"cross", 0x95, 0x96, 0x95, 0x97},
      {"hollow", 0x94, 0x80, 0x94, 0x81},
      {"hollow in red", 0x84, 0x8C, 0x84, 0x9F},
      {"shadow", 0x95, 0x88, 0x95, 0x8F},
      {"shadow right below", 0x82, 0x83, 0x82, 0x9F},
      {"slanted", 0x94, 0x8E, 0x94, 0x90},
      {"turned left", 0x94, 0x8A, 0x94, 0x8D},
      {"turned right", 0x94, 0x8B, 0x94, 0x8D},
      {"upside down", 0x94, 0x8C, 0x94, 0x8D},
      {"bold", 0x88, 0xFE, 0x88, 0xFF},
  };
  // The picture the picture fill names, in the folder the program starts
  // in (the program's own picture folder is not there).
  QImage picture(64, 64, QImage::Format_RGB32);
  picture.fill(QColor(200, 30, 30));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 32; ++x) picture.setPixel(x, y, qRgb(20, 120, 220));
  ASSERT_TRUE(picture.save(QString::fromStdString((work_ / "006.jpg").string()), "JPG"));
  const std::string alone = "Alpha 3.14159 路基土石方 10:30";
  const std::string afterPlain = "Gamma 12.5% 编辑 2026-12-14";
  std::vector<std::string> lines;
  QString expected;
  for (const Attribute& a : attributes) {
    const std::string on = ControlCode(a.onClass, a.on), off = ControlCode(a.offClass, a.off);
    lines.push_back(on + platform::G(alone) + off + " beta");
    lines.push_back("Plain start " + on + platform::G(afterPlain) + off + " end");
    expected += QString::fromUtf8(alone + " beta\n" + "Plain start " + afterPlain + " end\n");
  }
  // The Latin words and numbers, as often as the text holds them.
  std::map<QString, int> words;
  for (const QString& w : Words(expected))
    if (w.size() >= 2 && w[0].unicode() < 0x80) ++words[w];
  std::vector<std::string> searched;
  for (const auto& [word, count] : words) searched.push_back(word.toStdString());
  // Upright, and on pages printed turned or mirrored by the readers that
  // read such a page's lines from their start (poppler reads a mirrored
  // line from its left end).
  struct Page {
    const char* what;
    std::uint32_t flag;
    std::set<std::string> readers;
  };
  const Page pages[] = {{"upright", 0, {"pdftotext", "pdftotext -raw", "mutool", "gs"}},
                        {"turned", document::kPrintRotate, {"pdftotext", "pdftotext -raw", "mutool"}},
                        {"mirrored", document::kPrintMirror, {"mutool"}}};
  for (const Page& page : pages) {
    SCOPED_TRACE(page.what);
    const std::string name = std::string("every-") + page.what;
    std::filesystem::path pdf;
    PrintSaved(name, lines, page.flag, pdf);
    if (HasFatalFailure()) return;
    EXPECT_GT(PictureCount(pdf), 0) << "the fills are there";
    for (const auto& [reader, text] : efadtest::PdfReadings(pdf)) {
      if (page.readers.count(reader) == 0) continue;
      EXPECT_EQ(Squeezed(text).toStdString(), Squeezed(expected).toStdString()) << reader;
      const QStringList read = Words(text);
      for (const auto& [word, count] : words)
        EXPECT_EQ(read.count(word), count) << reader << ": " << word.toStdString() << " in\n" << text.toStdString();
    }
    const std::vector<int> finds = efadtest::MuPdfFinds(pdf, searched);
    if (!finds.empty()) {
      ASSERT_EQ(finds.size(), searched.size());
      for (std::size_t k = 0; k < finds.size(); ++k)
        EXPECT_EQ(finds[k], words[QString::fromStdString(searched[k])]) << "MuPDF's search: " << searched[k];
    }
  }
}

// Super- and subscripts are drawn raised and lowered, half as high: a
// superscript hangs from the top of the line's cells, a subscript stands on
// their bottom. Their text stands in the line, on the line's baseline at
// the line's size, the drawing of the letters apart from it: every reader
// gathers a line by its baseline and reads a script's letters as part of
// the word they stand in ("E=mc2", "H2O", "x2+y2"), Latin, numbers and
// Chinese, with no blanks between them or after them, also where the same
// letters stand at the line's size elsewhere on the page; MuPDF's search
// finds such words.
TEST_F(PrintTurned, SuperAndSubscriptsReadAsPartOfTheirWords) {
  std::string missing;
  if (ToolsMissing({"pdftotext", "mutool", "pdftoppm"}, missing)) GTEST_SKIP() << missing << " is not installed";
  enum Level { kLine, kRaised, kLowered };
  struct Piece {
    Level level;
    const char* text;
  };
  // Each with blanks between, and without ("mc" and "H" with their scripts).
  const std::vector<std::vector<Piece>> lines = {
      {{kLine, "基线Base "}, {kRaised, "上标Up"}, {kLine, " 中间Mid "}, {kLowered, "下标Down"}, {kLine, " 完End"}},
      {{kLine, "能量E=mc"},
       {kRaised, "2"},
       {kLine, "，水H"},
       {kLowered, "2"},
       {kLine, "O和"},
       {kRaised, "平方"},
       {kLine, "完"}},
      {{kLine, "Down "}, {kLowered, "Down"}, {kLine, " Up "}, {kRaised, "Up"}, {kLine, " x"}, {kRaised, "3"}},
      {{kLine, "面积12m"},
       {kRaised, "2"},
       {kLine, " x"},
       {kRaised, "2"},
       {kLine, "+y"},
       {kRaised, "2"},
       {kLine, "=r"},
       {kRaised, "2"},
       {kLine, " H"},
       {kLowered, "2"},
       {kLine, "SO"},
       {kLowered, "4"},
       {kLine, " 甲"},
       {kLowered, "乙"},
       {kLine, "丙"}},
      // A ruled line: the rules' text stands beside the words.
      {{kLine, "│ E=mc"},
       {kRaised, "2"},
       {kLine, " │ x"},
       {kRaised, "2"},
       {kLine, "+y"},
       {kRaised, "2"},
       {kLine, " │ 甲"},
       {kLowered, "乙"},
       {kLine, "丙 │ "},
       {kRaised, "上标Up"},
       {kLine, " │"}},
      // Words touching the rules, and a blank before a rule.
      {{kLine, "│E=mc"}, {kRaised, "2"}, {kLine, "│H"}, {kLowered, "2"}, {kLine, "O │ plain│word │"}},
      {{kLine, "│上标"}, {kRaised, "平方"}, {kLine, "│下"}, {kLowered, "标"}, {kLine, "│"}},
  };
  std::vector<std::string> text;
  QString expected;
  // The characters of each line but blanks, and their levels.
  std::vector<std::pair<std::vector<uint>, std::vector<Level>>> characters;
  for (const std::vector<Piece>& line : lines) {
    std::string gbk;
    characters.emplace_back();
    for (const Piece& p : line) {
      if (p.level == kRaised) gbk += ControlCode(0x94, 0x86);
      if (p.level == kLowered) gbk += ControlCode(0x94, 0x88);
      gbk += platform::G(p.text);
      if (p.level == kRaised) gbk += ControlCode(0x94, 0x87);
      if (p.level == kLowered) gbk += ControlCode(0x94, 0x89);
      expected += QString::fromUtf8(p.text);
      for (const uint c : QString::fromUtf8(p.text).toUcs4()) {
        if (c == ' ') continue;
        characters.back().first.push_back(c);
        characters.back().second.push_back(p.level);
      }
    }
    text.push_back(gbk);
    expected += '\n';
  }
  const std::filesystem::path source = SavedDocument("scripts.vtd", text, 0);
  const ProgramRun run = RunProgram({QString::fromStdString(source.string()), "/pt", "PDF", "Qt", "scripts.pdf"});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  const std::filesystem::path pdf = work_ / "scripts.pdf";
  // Every reader: every character in order, each line's words (a rule
  // parts words as a blank does; a word shorter than its table's cell may
  // leave room before the rule that reads as a blank), and where words
  // touch rules or a blank stands before one, that stretch as the text
  // holds it.
  auto apart = [](QString s) { return Words(s.replace(QStringLiteral("│"), QStringLiteral(" "))); };
  const QStringList touching = {QStringLiteral("│E=mc2│H2O │"), QStringLiteral("│上标平方│下标│"),
                                QStringLiteral("丙 │ 上标Up │")};
  for (const auto& [reader, reading] : efadtest::PdfReadings(pdf)) {
    EXPECT_EQ(Squeezed(reading).toStdString(), Squeezed(expected).toStdString()) << reader;
    EXPECT_EQ(apart(reading).join('|').toStdString(), apart(expected).join('|').toStdString()) << reader;
    for (const QString& stretch : touching)
      EXPECT_TRUE(reading.contains(stretch)) << reader << ": " << stretch.toStdString() << " in\n"
                                             << reading.toStdString();
  }
  const std::vector<std::string> searched = {"E=mc2", "H2O",    "12m2",      "x2+y2=r2",
                                             "H2SO4", "甲乙丙", "O和平方完", "上标Up"};
  const std::vector<int> finds = efadtest::MuPdfFinds(pdf, searched);
  ASSERT_EQ(finds.size(), searched.size());
  for (std::size_t k = 0; k < finds.size(); ++k)
    EXPECT_EQ(finds[k], expected.count(QString::fromUtf8(searched[k]))) << "MuPDF's search: " << searched[k];

  // Each line's characters as MuPDF places them, where they stand in its
  // reading, and the page as poppler draws it (two dots a point).
  std::vector<PlacedCharacter> placed;
  for (const PlacedCharacter& c : PlacedCharacters(pdf))
    if (c.code != ' ') placed.push_back(c);
  const QImage page = FirstPageImage(pdf, 144);
  ASSERT_FALSE(page.isNull());
  // The rows of ink between x0 and x1 (points): the highest and the lowest
  // (points), none (NaN) without ink.
  // A row inked all across is a rule of a ruled line, no letter's.
  auto inkRows = [&](double x0, double x1, double top, double bottom) {
    double first = NAN, last = NAN;
    const int left = std::max(0, static_cast<int>(x0 * 2) + 1);
    const int right = std::min(page.width(), static_cast<int>(x1 * 2) - 1);
    for (int y = std::max(0, static_cast<int>(top * 2)); y < std::min(page.height(), static_cast<int>(bottom * 2));
         ++y) {
      int inked = 0;
      for (int x = left; x < right; ++x) inked += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
      if (inked == 0 || inked == right - left) continue;
      if (std::isnan(first)) first = y / 2.0;
      last = y / 2.0;
    }
    return std::make_pair(first, last);
  };
  for (std::size_t n = 0; n < characters.size(); ++n) {
    SCOPED_TRACE("line " + std::to_string(n + 1));
    const auto& [codes, levels] = characters[n];
    const auto at = std::search(placed.begin(), placed.end(), codes.begin(), codes.end(),
                                [](const PlacedCharacter& p, uint c) { return p.code == c; });
    ASSERT_NE(at, placed.end()) << "the line's characters in order";
    const std::vector<PlacedCharacter> line(at, at + static_cast<std::ptrdiff_t>(codes.size()));
    const double baseline = line[0].y;
    double size = 0;
    for (const PlacedCharacter& c : line) size = std::max(size, c.size);
    ASSERT_GT(size, 0);
    for (std::size_t k = 0; k < line.size(); ++k) {
      // The text on the line, the scripts' at the line's size.
      EXPECT_NEAR(line[k].y, baseline, 0.05) << "the text on the line's baseline: U+" << std::hex << line[k].code;
      EXPECT_GT(line[k].size, 0.8 * size) << "the text at the line's size: U+" << std::hex << line[k].code;
      if (levels[k] == kLine || k + 1 >= line.size() || line[k + 1].x <= line[k].x) continue;
      // The drawing of a script: half as high, a superscript above the
      // line's middle, a subscript below it.
      const auto [top, bottom] = inkRows(line[k].x, line[k + 1].x, baseline - 0.95 * size, baseline + 0.35 * size);
      ASSERT_FALSE(std::isnan(top)) << "a script drawn: U+" << std::hex << line[k].code;
      if (levels[k] == kRaised) {
        EXPECT_LT(bottom, baseline - 0.3 * size) << "a superscript above the line: U+" << std::hex << line[k].code;
      } else {
        EXPECT_GT(top, baseline - 0.55 * size) << "a subscript low in the line: U+" << std::hex << line[k].code;
      }
    }
  }
}

// The drawings of a PDF file's glyphs drawn as shapes (form XObjects, as
// qpdf lists them, their content inflated) and how often the pages' content
// places one of them.
struct GlyphDrawings {
  std::vector<QByteArray> forms;
  int placed = 0;
};
GlyphDrawings DrawingsOf(const std::filesystem::path& pdf) {
  const QString json = efadtest::ToolOutput(
      QStringLiteral("qpdf"), {"--json=2", "--json-key=qpdf", "--json-stream-data=inline", "--decode-level=generalized",
                               QString::fromStdString(pdf.string())});
  const QJsonObject objects = QJsonDocument::fromJson(json.toUtf8()).object().value("qpdf").toArray().at(1).toObject();
  GlyphDrawings drawings;
  std::set<QString> contents;
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    const QJsonObject value = it.value().toObject().value("value").toObject();
    if (value.value("/Type").toString() == QStringLiteral("/Page"))
      contents.insert(QStringLiteral("obj:") + value.value("/Contents").toString());
  }
  static const QRegularExpression placing(QStringLiteral("/G\\d+ Do\\b"));
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    const QJsonObject stream = it.value().toObject().value("stream").toObject();
    if (stream.isEmpty()) continue;
    const QByteArray data = QByteArray::fromBase64(stream.value("data").toString().toLatin1());
    if (stream.value("dict").toObject().value("/Subtype").toString() == QStringLiteral("/Form"))
      drawings.forms.push_back(data);
    if (contents.count(it.key()) != 0) drawings.placed += static_cast<int>(QString::fromLatin1(data).count(placing));
  }
  return drawings;
}

// A text dense with super- and subscripts: each shape of a script's
// letters (each letter at its size; a "2" raised and a "2" lowered are
// one) is drawn once in the whole file, and every script in the text is a
// placing of that drawing, on upright, turned and mirrored pages; the
// pages read whole in every reader as before, and MuPDF's search finds
// every word with a script in it.
TEST_F(PrintTurned, EachScriptsShapeIsDrawnOnceInTheFile) {
  std::string missing;
  if (ToolsMissing({"qpdf", "pdftotext", "mutool"}, missing)) GTEST_SKIP() << missing << " is not installed";
  auto raised = [](const char* t) { return ControlCode(0x94, 0x86) + platform::G(t) + ControlCode(0x94, 0x87); };
  auto lowered = [](const char* t) { return ControlCode(0x94, 0x88) + platform::G(t) + ControlCode(0x94, 0x89); };
  // Lines with five scripts each, of three shapes: "2", "3" and "乙".
  constexpr int kScripts = 5;
  auto line = [&](int k) {
    return platform::G("第") + std::to_string(k) + " E=mc" + raised("2") + " H" + lowered("2") + "O 12m" + raised("3") +
           " x" + raised("2") + platform::G(" 甲") + lowered("乙") + platform::G("丙");
  };
  const std::vector<std::string> searched = {"E=mc2", "H2O", "12m3", "x2", "甲乙丙"};
  // Two pages upright, turned and mirrored.
  struct Page {
    const char* what;
    std::uint32_t flag;
    int lines;
    std::set<std::string> readers;  // that read such a page's lines from their start
  };
  const Page pages[] = {{"upright", 0, 90, {"pdftotext", "pdftotext -raw", "mutool", "gs"}},
                        {"turned", document::kPrintRotate, 90, {"pdftotext", "pdftotext -raw", "mutool"}},
                        {"mirrored", document::kPrintMirror, 90, {"mutool"}}};
  for (const Page& page : pages) {
    SCOPED_TRACE(page.what);
    std::vector<std::string> lines;
    QString expected;
    for (int k = 0; k < page.lines; ++k) {
      lines.push_back(line(k));
      expected += QString::fromUtf8("第" + std::to_string(k) + " E=mc2 H2O 12m3 x2 甲乙丙\n");
    }
    const std::string name = std::string("scripts-") + page.what;
    std::filesystem::path pdf;
    PrintSaved(name, lines, page.flag, pdf);
    if (HasFatalFailure()) return;
    const GlyphDrawings drawings = DrawingsOf(pdf);
    EXPECT_EQ(drawings.forms.size(), 3u) << "one drawing of each script's shape";
    EXPECT_EQ(std::set<QByteArray>(drawings.forms.begin(), drawings.forms.end()).size(), drawings.forms.size())
        << "no shape drawn twice";
    for (const QByteArray& form : drawings.forms)
      EXPECT_TRUE(form.contains(" c\n")) << "an outline: " << form.left(80).toStdString();
    EXPECT_EQ(drawings.placed, page.lines * kScripts) << "each script placed from its drawing";
    for (const auto& [reader, text] : efadtest::PdfReadings(pdf)) {
      if (page.readers.count(reader) == 0) continue;
      EXPECT_EQ(Squeezed(text).toStdString(), Squeezed(expected).toStdString()) << reader;
    }
    const std::vector<int> finds = efadtest::MuPdfFinds(pdf, searched);
    ASSERT_EQ(finds.size(), searched.size());
    for (std::size_t k = 0; k < finds.size(); ++k) EXPECT_EQ(finds[k], page.lines) << "MuPDF's search: " << searched[k];
  }
}

// A Chinese face of compact outlines (the Noto Sans CJK collection, alone
// with the Liberation faces) printed at several sizes and widths, spaced
// apart and closer together, with super- and subscripts: its glyphs step
// by several sets of advances, all drawn by one font program of the face
// (copies of glyphs inside it); every reader reads the lines of each size
// whole and each Latin word once, whole.
TEST_F(PrintTurned, AChineseFaceOfCompactOutlinesEmbedsOneProgramForEverySize) {
  for (const char* tool : {"fc-match", "pdftotext", "mutool", "qpdf"})
    if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  QProcessEnvironment env;
  if (!CollectionFontsOnly(env)) GTEST_SKIP() << "no Noto Sans CJK collection here";
  const std::string words = "路基土石方 Road 12.5 面积";
  auto raised = [](const char* t) { return ControlCode(0x94, 0x86) + platform::G(t) + ControlCode(0x94, 0x87); };
  auto lowered = [](const char* t) { return ControlCode(0x94, 0x88) + platform::G(t) + ControlCode(0x94, 0x89); };
  // Square, narrow, wide and large characters, spaced apart and closer
  // together, and scripts.
  std::vector<std::string> lines;
  QString expected;
  for (const int size : {0x85, 0x95, 0xA5, 0xB2, 0xD5}) {
    lines.push_back(ControlCode(0x92, size) + platform::G(words));
    expected += QString::fromUtf8(words) + '\n';
  }
  for (const int spacing : {0xC8, 0xD4, 0xE8, 0xB8}) {
    lines.push_back(ControlCode(0x99, spacing) + platform::G(words));
    expected += QString::fromUtf8(words) + '\n';
  }
  lines.push_back(platform::G("土方") + raised("平方") + platform::G("米 H") + lowered("2") + platform::G("O 甲") +
                  lowered("乙") + platform::G("丙"));
  expected += QStringLiteral("土方平方米 H2O 甲乙丙\n");
  const std::filesystem::path source = SavedDocument("sizes.vtd", lines, 0);
  const ProgramRun run = RunProgram({QString::fromStdString(source.string()), "/pt", "PDF", "Qt", "sizes.pdf"}, env);
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  const std::filesystem::path pdf = work_ / "sizes.pdf";
  const std::map<QString, int> programs = efadtest::FontProgramsByFace(QString::fromStdString(pdf.string()));
  ASSERT_EQ(programs.count(QStringLiteral("NotoSansCJKsc-Regular")), 1u) << "the collection's Chinese face embedded";
  for (const auto& [face, count] : programs) EXPECT_EQ(count, 1) << face.toStdString();
  // The Latin words of every line once each, whole, in every reader, and
  // the lines of each size whole.
  const QStringList want = Words(expected);
  for (const auto& [reader, reading] : efadtest::PdfReadings(pdf)) {
    const QStringList read = Words(reading);
    for (const QString& word : {QStringLiteral("Road"), QStringLiteral("12.5")})
      EXPECT_EQ(read.count(word), want.count(word)) << reader << ": " << word.toStdString();
    EXPECT_EQ(read.mid(0, 20).join('|').toStdString(), want.mid(0, 20).join('|').toStdString()) << reader;
  }
  const std::vector<std::string> searched = {"Road", "12.5"};
  const std::vector<int> finds = efadtest::MuPdfFinds(pdf, searched);
  ASSERT_EQ(finds.size(), searched.size());
  for (std::size_t k = 0; k < finds.size(); ++k)
    EXPECT_EQ(finds[k], expected.count(QString::fromUtf8(searched[k]))) << "MuPDF's search: " << searched[k];
}

}  // namespace
}  // namespace apptest
