// The text of the PDF file a command-line print writes, as the readers a
// user opens it with rebuild it (poppler's pdftotext, MuPDF's mutool and
// Ghostscript's text device):
// every character of the document in order, each word of every line
// whole, every font embedded. The documents are plain GBK texts printed
// with the print-to switch by the program itself, without a display; one
// of them with a set of faces of its own (a fontconfig file of the test's)
// that has no Chinese face at all.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/cp936.h"
#include "support/tool_output.h"
#include "tests/app/app_test_support.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

struct PrintedText {
  const char* what;
  std::vector<const char*> lines;  // UTF-8, written as GBK
  bool latinFacesOnly = false;     // a set of faces with no Chinese face
  // Words each reader gives back whole, blanks around them: each at least
  // as often as it is listed.
  std::vector<std::string> wholeWords;
};

class PrintText : public AppFixture {
 protected:
  // Prints `text` with the print-to switch; the PDF file's path, empty when
  // the program failed.
  fs::path Print(const PrintedText& text, const std::string& name) {
    const fs::path doc = work_ / (name + ".txt");
    {
      std::ofstream out(doc, std::ios::binary);
      for (const char* line : text.lines) out << platform::G(line) << "\r\n";
    }
    for (const char* d : {"home", "config", "runtime", "tmp"}) fs::create_directories(root_ / d);
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString((root_ / "home").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((root_ / "config").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((root_ / "runtime").string()));
    env.insert("TMPDIR", QString::fromStdString((root_ / "tmp").string()));
    if (text.latinFacesOnly) {
      const fs::path config = root_ / "fonts.conf";
      std::ofstream out(config);
      out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
          << "<dir>/usr/share/fonts/truetype/liberation2</dir>\n<cachedir>" << (root_ / "fc-cache").string()
          << "</cachedir>\n</fontconfig>\n";
      env.insert("FONTCONFIG_FILE", QString::fromStdString(config.string()));
    }
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(work_.string()));
    const fs::path pdf = work_ / (name + ".pdf");
    program.start(QString::fromUtf8(EFAD2000_PROGRAM),
                  {QString::fromStdString(doc.string()), "/pt", "PDF", "Qt", QString::fromStdString(pdf.string())});
    if (!program.waitForFinished(120000)) {
      program.kill();
      program.waitForFinished();
      ADD_FAILURE() << text.what << ": the print did not end";
      return {};
    }
    EXPECT_EQ(program.exitCode(), 0) << text.what << ": " << program.readAllStandardError().toStdString();
    return program.exitCode() == 0 ? pdf : fs::path();
  }
};

// Blanks aside, and the page number at the foot of the page (its dots
// apart from the number where a reader puts them on a line of their own).
QString BlanksAndPageNumberOut(QString s) {
  s.remove(QRegularExpression(QStringLiteral("[\\s\\x{3000}]")));
  s.remove(QRegularExpression(QStringLiteral("\\x{00B7}\\d+\\x{00B7}|\\d+\\x{00B7}\\x{00B7}$")));
  return s;
}

TEST_F(PrintText, EveryCharacterAndWordComesBackInEveryReader) {
  for (const char* tool : {"pdftotext", "pdffonts"})
    if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  const bool muPdf = !QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty();
  const bool ghostscript = !QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty();
  if (!fs::is_directory("/usr/share/fonts/truetype/liberation2")) GTEST_SKIP() << "no Liberation faces";
  const std::string longLine = [] {
    std::string s;
    for (int k = 0; k < 40; ++k) s += k == 0 ? "Report" : " Report";
    return s;
  }();
  std::vector<std::string> squeezedWords(42, "Report");
  for (const char* word : {"on", "the", "project", "status", "Another", "line", "with", "words"})
    squeezedWords.emplace_back(word);
  const PrintedText cases[] = {
      {"Chinese characters where no face has them",
       {"中文字表 Report 路基土石方", "丂丄丅 the 编辑 end"},
       true,
       {"中文字表", "Report", "路基土石方", "丂丄丅", "the", "编辑", "end"}},
      {"a sign only a Type 1 face has", {"Latin 12.5% ℅ of ℅℅ back", "中文 ℅ 表格"}, false, {"Latin", "of", "back"}},
      {"signs of fallback faces amid Chinese characters",
       {"字表路基土石方℅编辑", "土石方 ℅ 路基 ①② 编辑", "中文字表 ℅℅ 完"},
       false,
       {"字表路基土石方℅编辑", "①②", "编辑"}},
      {"Latin words amid Chinese characters",
       {"中文字表 Report 路基土石方", "丂丄丅 the 编辑 end", "测试文字Text 混排 line 2"},
       false,
       {"中文字表", "Report", "路基土石方", "丂丄丅", "the", "编辑", "end", "混排", "line", "2"}},
      {"rows of dashes", {"甲——乙———丙—丁", "— a —— b", "c — d —— e ——— f"}, false, {"a", "b", "c", "d", "e", "f"}},
      {"a line squeezed into the page's width beside ordinary lines",
       {longLine.c_str(), "Report on the project status", "Another Report line with words", "中文字表 编辑 完"},
       false,
       squeezedWords},
  };
  int n = 0;
  for (const PrintedText& c : cases) {
    const fs::path pdf = Print(c, "case" + std::to_string(n++));
    if (pdf.empty()) continue;
    const QString file = QString::fromStdString(pdf.string());
    QString expected;
    for (const char* line : c.lines) expected += QString::fromUtf8(line);
    std::vector<std::pair<const char*, QString>> readings = {
        {"pdftotext", efadtest::ToolOutput(QStringLiteral("pdftotext"), {"-enc", "UTF-8", file, "-"})}};
    if (muPdf)
      readings.emplace_back("mutool",
                            efadtest::ToolOutput(QStringLiteral("mutool"), {"draw", "-F", "txt", "-o", "-", file}));
    if (ghostscript)
      readings.emplace_back("gs",
                            efadtest::ToolOutput(QStringLiteral("gs"), {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                                                                        "-sDEVICE=txtwrite", "-sOutputFile=-", file}));
    for (const auto& [reader, text] : readings) {
      EXPECT_EQ(BlanksAndPageNumberOut(text).toStdString(), BlanksAndPageNumberOut(expected).toStdString())
          << c.what << ", " << reader;
      const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
      for (const std::string& word : std::set<std::string>(c.wholeWords.begin(), c.wholeWords.end()))
        EXPECT_GE(words.count(QString::fromStdString(word)), std::count(c.wholeWords.begin(), c.wholeWords.end(), word))
            << c.what << ", " << reader << ": " << word << " in\n"
            << text.toStdString();
    }
    const QStringList fonts =
        efadtest::ToolOutput(QStringLiteral("pdffonts"), {file}).split('\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_FALSE(fonts.isEmpty()) << c.what;
    static const QRegularExpression row(QStringLiteral("\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"));
    for (const QString& font : fonts)
      EXPECT_EQ(row.match(font).captured(1), QStringLiteral("yes")) << c.what << ": " << font.toStdString();
  }
}

}  // namespace
}  // namespace apptest
