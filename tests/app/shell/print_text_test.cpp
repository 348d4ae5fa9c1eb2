// The text of the PDF file a command-line print writes, as the readers a
// user opens it with rebuild it (poppler's pdftotext in its reading order
// and in the file's, MuPDF's mutool and its own search, and Ghostscript's
// text device):
// every character of the document in order, each word of every line
// whole, every font embedded. The documents are plain GBK texts with print
// codes, printed with the print-to switch by the program itself, without a
// display; some of them with a set of faces of its own (a fontconfig file
// of the test's) that has no Chinese face at all.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp936.h"
#include "support/pdf_readings.h"
#include "support/tool_output.h"
#include "tests/app/app_test_support.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

struct PrintedText {
  const char* what;
  // UTF-8, written as GBK; "{CC:PP}" is the print code of class CC and
  // parameter PP (hexadecimal).
  std::vector<std::string> lines;
  bool latinFacesOnly = false;  // a set of faces with no Chinese face
  // Words each reader gives back whole, blanks around them: each at least
  // as often as it is listed.
  std::vector<std::string> wholeWords;
  // Words MuPDF's own search finds.
  std::vector<std::string> found = {};
};

const QRegularExpression& CodeMark() {
  static const QRegularExpression mark(QStringLiteral("\\{([0-9A-F]{2}):([0-9A-F]{2})\\}"));
  return mark;
}

// A line as the document holds it: GBK, with its print codes.
std::string Stored(const std::string& line) {
  const QString text = QString::fromStdString(line);
  std::string out;
  qsizetype at = 0;
  for (auto it = CodeMark().globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += platform::G(text.mid(at, m.capturedStart() - at).toStdString());
    out += static_cast<char>(m.captured(2).toInt(nullptr, 16));
    out += static_cast<char>(m.captured(1).toInt(nullptr, 16) - 0x60);
    at = m.capturedEnd();
  }
  return out + platform::G(text.mid(at).toStdString());
}

class PrintText : public AppFixture {
 protected:
  // Prints `text` with the print-to switch; the PDF file's path, empty when
  // the program failed.
  fs::path Print(const PrintedText& text, const std::string& name) {
    const fs::path doc = work_ / (name + ".txt");
    {
      std::ofstream out(doc, std::ios::binary);
      for (const std::string& line : text.lines) out << Stored(line) << "\r\n";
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
  auto repeated = [](const std::string& piece, int times) {
    std::string s;
    for (int k = 0; k < times; ++k) s += (k == 0 ? "" : " ") + piece;
    return s;
  };
  const std::string longLine = repeated("Report", 40);
  std::vector<std::string> squeezedWords(42, "Report");
  for (const char* word : {"on", "the", "project", "status", "Another", "line", "with", "words"})
    squeezedWords.emplace_back(word);
  // Squeezed lines: Latin words with hyphens, and in the fang song slot
  // with characters its face lacks (drawn by a fallback face).
  std::string hyphenated;
  std::vector<std::string> hyphenatedWords;
  for (int k = 0; k < 7; ++k) {
    const std::string word = "multi-word-hyphenation-test-" + std::to_string(k);
    hyphenated += (k == 0 ? "" : " ") + word + " squeezed";
    hyphenatedWords.insert(hyphenatedWords.end(), {word, "squeezed"});
  }
  const std::string fangSong = "{91:81}" + repeated("这为个国 squeezed 文字 Report", 9);
  for (int k = 0; k < 9; ++k) hyphenatedWords.insert(hyphenatedWords.end(), {"这为个国", "squeezed", "Report"});
  // Super- and subscripts inside a squeezed line: each word whole, the
  // blanks between them kept.
  const std::string scripts = repeated("x{94:86}2{94:87} plus H{94:88}2{94:89}O words and", 13);
  std::vector<std::string> scriptWords;
  for (int k = 0; k < 13; ++k) scriptWords.insert(scriptWords.end(), {"x2", "plus", "H2O", "words", "and"});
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
       {longLine, "Report on the project status", "Another Report line with words", "中文字表 编辑 完"},
       false,
       squeezedWords},
      {"numbers, times, addresses and percentages",
       {"Pi is 3.14159 and we meet at 10:30 today", "Visit www.example.com or write to a.b@c.de now",
        "Growth was 12.5% this year 3.14 and 10:30 again"},
       false,
       {"3.14159", "10:30", "www.example.com", "a.b@c.de", "12.5%", "3.14", "10:30"},
       {"3.14", "10:30", "12.5%", "example.com", "a.b@c.de"}},
      {"every attribute with no Chinese face",
       {"前{88:FE}字表编辑加粗Bold{88:FF}后", "{92:C3}加长字表编辑", "{92:D3}加宽字表编辑",
        "{94:8A}左转字表编辑{94:8D}", "{94:8B}右转字表{94:8D}", "普通字表 Plain"},
       true,
       {"前字表编辑加粗Bold后", "加长字表编辑", "加宽字表编辑", "普通字表", "Plain"}},
      {"squeezed lines of hyphenated words and of a fallback face",
       {hyphenated, "An ordinary line after it", fangSong},
       false,
       hyphenatedWords,
       {"squeezed", "multi-word-hyphenation-test-3", "Report"}},
      {"super- and subscripts inside a squeezed line",
       {scripts},
       false,
       scriptWords,
       {"H2O", "x2 plus", "plus H2O", "words and"}},
  };
  int n = 0;
  for (const PrintedText& c : cases) {
    const fs::path pdf = Print(c, "case" + std::to_string(n++));
    if (pdf.empty()) continue;
    const QString file = QString::fromStdString(pdf.string());
    QString expected;
    for (const std::string& line : c.lines) expected += QString::fromStdString(line).remove(CodeMark());
    std::vector<std::pair<const char*, QString>> readings = {
        {"pdftotext", efadtest::ToolOutput(QStringLiteral("pdftotext"), {"-enc", "UTF-8", file, "-"})},
        {"pdftotext -raw", efadtest::ToolOutput(QStringLiteral("pdftotext"), {"-raw", "-enc", "UTF-8", file, "-"})}};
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
    if (muPdf && !c.found.empty()) {
      const std::vector<int> finds = efadtest::MuPdfFinds(pdf, c.found);
      ASSERT_EQ(finds.size(), c.found.size()) << c.what;
      for (std::size_t k = 0; k < finds.size(); ++k)
        EXPECT_EQ(finds[k], expected.count(QString::fromStdString(c.found[k])))
            << c.what << ": MuPDF's search finds " << c.found[k] << " each time";
    }
    const QStringList fonts =
        efadtest::ToolOutput(QStringLiteral("pdffonts"), {file}).split('\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_FALSE(fonts.isEmpty()) << c.what;
    static const QRegularExpression row(QStringLiteral("\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"));
    for (const QString& font : fonts)
      EXPECT_EQ(row.match(font).captured(1), QStringLiteral("yes")) << c.what << ": " << font.toStdString();
  }
}

// GBK's extension characters in the hei and kai slots come from the slot's
// own face where it has them, as its other characters do, not from a face
// of another kind: the faces MuPDF names for each character.
TEST_F(PrintText, ExtensionCharactersTakeTheSlotsOwnFace) {
  if (QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty()) GTEST_SKIP() << "mutool is not installed";
  const QString hei = efadtest::ToolOutput(QStringLiteral("fc-list"), {":family=Noto Sans CJK SC:charset=4e02 4e57"});
  const QString kai = efadtest::ToolOutput(QStringLiteral("fc-list"), {":family=AR PL UKai CN:charset=4e02 4e57 5602"});
  if (hei.isEmpty() || kai.isEmpty()) GTEST_SKIP() << "the hei and kai faces are not installed";
  struct Line {
    const char* text;
    const char* slot;  // the slot's print code
    QString face;      // what the face's PostScript name holds
  };
  const Line lines[] = {{"路丂基乗土", "{91:83}", QStringLiteral("Sans")},
                        {"丂乗嘂", "{91:82}", QStringLiteral("Kai")}};
  PrintedText text{"extension characters", {}, false, {}};
  for (const Line& l : lines) text.lines.push_back(std::string(l.slot) + l.text);
  const fs::path pdf = Print(text, "extension");
  ASSERT_FALSE(pdf.empty());
  const QString stext = efadtest::ToolOutput(QStringLiteral("mutool"),
                                             {"draw", "-F", "stext", "-o", "-", QString::fromStdString(pdf.string())});
  // Each character in reading order, with the face of its span.
  std::vector<std::pair<uint, QString>> placed;
  QString face;
  static const QRegularExpression item(QStringLiteral("<font name=\"([^\"]*)\"|<char [^>]*c=\"&#x([0-9a-fA-F]+);\""));
  for (auto it = item.globalMatch(stext); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (!m.captured(1).isEmpty()) face = m.captured(1);
    else placed.emplace_back(m.captured(2).toUInt(nullptr, 16), face);
  }
  for (const Line& l : lines) {
    const QList<uint> codes = QString::fromUtf8(l.text).toUcs4();
    const auto at = std::search(placed.begin(), placed.end(), codes.begin(), codes.end(),
                                [](const auto& p, uint c) { return p.first == c; });
    ASSERT_NE(at, placed.end()) << l.text;
    for (auto p = at; p != at + codes.size(); ++p)
      EXPECT_TRUE(p->second.contains(l.face)) << "U+" << std::hex << p->first << " in " << p->second.toStdString();
  }
}

}  // namespace
}  // namespace apptest
