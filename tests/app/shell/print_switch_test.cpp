// Printing from the command line as a user runs it: the program started on
// its own, without a display, with the print-to switch; alone or while
// another start of the program runs. The pages come out on the document's
// own paper; a job that cannot print ends with a message on standard error
// and an exit code that is not 0.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <sys/mount.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app/shell/main_frame.h"
#include "app/shell/single_instance.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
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

  // The program started in the work folder with these words, no display,
  // and folders of the test's own for its settings and its single start.
  // Waits while serving this process's events (a running start answers
  // from them); a program that has not ended after `waitMs` (two minutes) is stopped.
  ProgramRun RunProgram(const QStringList& words, int waitMs = 120000) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString((root_ / "home").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((root_ / "config").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((root_ / "runtime").string()));
    env.insert("TMPDIR", QString::fromStdString((root_ / "tmp").string()));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(work_.string()));
    program.start(QString::fromUtf8(EFAD2000_PROGRAM), words);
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
  const Case cases[] = {{1500, 1000, false}, {2500, 1200, false}, {1000, 1500, false}, {1500, 1000, true}};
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
  };
  std::vector<Case> cases = {
      {"a folder that is not there", {d, "/pt", "PDF", "Qt", "missing/out.pdf"}, "不能开始打印."},
      {"the file is to be asked for", {d, "/pt", "PDF", "Qt", "FILE:"}, "不能开始打印."},
  };
  // A file system of a few kilobytes, when this test may mount one.
  const std::filesystem::path full = work_ / "full";
  std::filesystem::create_directories(full);
  bool mounted = false;
  if (::geteuid() == 0 && ::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=4k") == 0) {
    mounted = true;
    cases.push_back({"a full file system", {d, "/pt", "PDF", "Qt", "full/out.pdf"}, "命令失败。"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = RunProgram(c.words, 30000);
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.said))) << run.errors.toStdString();
  }
  if (mounted) {
    EXPECT_TRUE(std::filesystem::is_empty(full)) << "nothing half written stays";
    ::umount(full.c_str());
  } else {
    std::cout << "[ SKIPPED  ] the full file system: mounting a tmpfs needs root\n";
  }
}

TEST_F(PrintSwitch, PrintsWhileTheProgramRuns) {
  const std::filesystem::path doc = SavedDocument("beside.vtd", false);
  // This test is the running program, in the folder a start looks in.
  app::SingleInstance running(root_ / "runtime" / "efad2000");
  ASSERT_TRUE(running.Acquire());
  int handedOver = 0;
  running.onOpenFile = [&](const std::string&) { ++handedOver; };
  running.onActivate = [&] { ++handedOver; };
  const ProgramRun run = RunProgram({QString::fromStdString(doc.string()), "/pt", "PDF", "Qt", "beside.pdf"});
  EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
  EXPECT_TRUE(std::filesystem::exists(work_ / "beside.pdf"));
  EXPECT_EQ(handedOver, 0) << "the running program is not asked to open the document";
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

}  // namespace
}  // namespace apptest
