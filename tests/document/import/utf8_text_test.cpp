// UTF-8 text: recognising it, and reading it as GBK lines the way UTF-16
// text is read.
#include "document/import/utf8_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <fstream>
#include <sstream>

#include "document/files/coded_file_stream.h"
#include "document/import/legacy_doc_reader.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "support/test_support.h"
#include "textcore/gbk_text.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace utf8_text_cases {

using namespace document;
using platform::G;
using textcore::LineStore;

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(EFAD_TEST_DATA) / "data/utf8";

std::string ReadFixture(const std::string& name) {
  std::ifstream in(kFixtures / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct Loaded {
  std::vector<std::string> lines;  // line-end byte + text, as stored
  std::int64_t result = 0;
  int replaced = 0;
  int longest = 0;
  std::uint8_t flag = 0;
  std::uint64_t filePosition = 0;
  std::uint64_t fileLength = 0;
};

// Loads a file the way the document loader does: the first 1024 bytes are
// read first and handed over with the file positioned behind them.
Loaded Load(const std::string& bytes, bool utf8 = false, int ask = 0) {
  platform::CMemFile file(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  std::vector<std::uint8_t> first(1024);
  first.resize(file.Read(first.data(), first.size()));
  CodedFileStream stream(4096, &file);
  LineStore lines;
  Loaded out;
  {
    LegacyDocReader reader(lines, stream, file, ask, 0);
    reader.SetUtf8(utf8);
    int type = 0;
    out.result = reader.ReadDocument(first, type, false);
    out.replaced = reader.replacedCharacters();
    out.longest = reader.longestLine();
  }
  out.flag = WindowsSizeTableFlag;
  out.filePosition = file.GetPosition();
  out.fileLength = file.GetLength();
  for (int i = 0; i < lines.GetSize(); ++i) out.lines.emplace_back(lines.GetAt(i));
  return out;
}

// UTF-8 to UTF-16LE with its mark, for texts of the basic plane.
std::string AsUtf16File(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    unsigned c = b;
    int more = 0;
    if (b >= 0xE0) {
      c = b & 0x0F;
      more = 2;
    } else if (b >= 0xC0) {
      c = b & 0x1F;
      more = 1;
    }
    for (int k = 1; k <= more; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += 1 + more;
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// The lines the reader must deliver for a GBK text (iconv's conversion):
// lines split at LF (a CR before it dropped), pieces of at least 100 bytes
// ended by soft returns (a line that ends just there is followed by an empty
// one), tabs expanded, trailing blanks cut.
std::vector<std::string> ExpectedLines(std::string_view gbk) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < gbk.size()) {
    std::size_t end = gbk.find('\n', start);
    if (end == std::string_view::npos) end = gbk.size();
    std::string_view line = gbk.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t i = 0;
    for (bool soft = true; soft;) {
      std::string piece;
      while (i < line.size() && piece.size() < 100) {
        const std::size_t n = static_cast<unsigned char>(line[i]) >= 0x80 ? 2 : 1;
        piece.append(line.substr(i, n));
        i += n;
      }
      soft = piece.size() >= 100;
      textcore::ExpandTabs(piece, LineStore::kMaxTextBytes);
      textcore::CleanImportedLine(piece);
      textcore::CutTrailingBlanks(piece);
      out.push_back(std::string(1, soft ? LineStore::kSoftReturn : LineStore::kHardReturn) + piece);
    }
    start = end + 1;
  }
  return out;
}

// Compares line by line, naming the first line that differs.
void ExpectSameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                     const std::string& what) {
  for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
    if (actual[i] != expected[i]) {
      ADD_FAILURE() << what << ": line " << i << " is\n"
                    << ::testing::PrintToString(actual[i]) << "\nnot\n"
                    << ::testing::PrintToString(expected[i]);
      return;
    }
  }
  EXPECT_EQ(actual.size(), expected.size()) << what;
}

class Utf8TextTest : public ::testing::Test {
 protected:
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scope{prompter};
};

}  // namespace

namespace {

struct RecogniseCase {
  std::string bytes;
  bool utf8;
  const char* what;
};

std::vector<RecogniseCase> RecogniseCases() {
  const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87";
  std::string longText;
  for (int k = 0; k < 40; ++k) longText += "ab" + chinese + "\r\n";
  return {
      {"\xEF\xBB\xBF", true, "the mark alone"},
      {"\xEF\xBB\xBF"
       "abc",
       true, "the mark and ASCII"},
      {"plain ASCII\r\n", false, "ASCII reads the same either way"},
      {"", false, "nothing"},
      {"\xE4\xB8\xAD\xE6\x96\x87\n", true, "Chinese in UTF-8"},
      {"\xF0\x9F\x98\x80", true, "a character beyond the basic plane"},
      {G("中文"), false, "GBK"},
      {"\xD6\xD0" + G("文本"), false, "GBK beginning like UTF-8"},
      {"\xC0\x80", false, "an overlong form"},
      {"\xED\xA0\x80", false, "a surrogate"},
      {"\xF4\x90\x80\x80", false, "beyond U+10FFFF"},
      {"\xE4\xB8", false, "a character cut short"},
      {"ab\x91\x81", false, "an old-form code"},
      {longText, true, "many lines of UTF-8"},
      {longText + "\xE4\xB8", false, "a character cut short at the end of a long text"},
      {longText + "\xFF" + longText, false, "a byte that is no UTF-8 in the middle"},
      {longText + "\xE4\xB8" + longText, false, "a character cut short in the middle"},
      {std::string(300, 'a') + "\xE4\xB8\xAD", true, "ASCII, then one character at the end"},
  };
}

}  // namespace

TEST(Utf8Recognise, Texts) {
  for (const RecogniseCase& c : RecogniseCases()) EXPECT_EQ(IsUtf8Text(Bytes(c.bytes)), c.utf8) << c.what;
}

// A file read a block at a time is told apart as its whole content is,
// wherever the blocks cut its characters.
TEST(Utf8Recognise, FilesReadInBlocks) {
  efadtest::TempFolder folder("utf8file");
  const std::filesystem::path path = folder / "text.txt";
  for (const RecogniseCase& c : RecogniseCases()) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << c.bytes;
    }
    for (std::size_t block : {1, 2, 3, 4, 5, 7, 65536})
      EXPECT_EQ(IsUtf8File(path, block), c.utf8) << c.what << ", blocks of " << block;
  }
  EXPECT_FALSE(IsUtf8File(folder / "missing.txt"));
}

TEST(Utf8Recognise, HtmlCharset) {
  struct Case {
    std::string html;
    bool utf8;
  } cases[] = {
      {"<html><head><meta charset=\"utf-8\"></head>", true},
      {"<HTML><HEAD><META CHARSET=UTF-8></HEAD>", true},
      {"<meta charset=utf8>", true},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">", true},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">", false},
      {"<meta charset=\"utf-16\">", false},
      {"<meta name=\"description\" content=\"no charset\">", false},
      {"<p>charset=utf-8</p>", false},  // not in a meta element
      {"\xEF\xBB\xBF<html>", true},
      {"<head><!--" + std::string(5000, ' ') + "--><meta charset=\"utf-8\">", true},  // however far in
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlDeclaresUtf8(Bytes(c.html)), c.utf8) << c.html;
  EXPECT_TRUE(HtmlDeclaresUtf8(Bytes(ReadFixture("catalogue.html"))));
}

// The declaration is found as a browser finds it: in the head, wherever it
// stands there; never in a comment, a script, a title or the body.
TEST(Utf8Recognise, HtmlDeclarationIsFoundAsABrowserFindsIt) {
  const std::string longComment = "<!-- " + std::string(5000, 'x') + " -->";
  struct Case {
    const char* what;
    std::string html;
    std::optional<std::string> charset;
  } cases[] = {
      {"after a long comment", "<html><head>" + longComment + "<meta charset=\"gbk\"></head>", "gbk"},
      {"only in a comment", "<html><head><!-- <meta charset=\"utf-8\"> --></head><body>", std::nullopt},
      {"a comment ended at once", "<head><!--><meta charset=gb2312>", "gb2312"},
      {"in a comment, then the real one", "<head><!--<meta charset=utf-8>--><meta charset=GBK>", "gbk"},
      {"in a script", "<head><script>var s='<meta charset=utf-8>';</script></head>", std::nullopt},
      {"in the title", "<head><title><meta charset=utf-8></title><meta charset=big5>", "big5"},
      {"in the body", "<html><head></head><body><meta charset=\"gbk\">", std::nullopt},
      {"after the head", "<head></head><meta charset=\"gbk\">", std::nullopt},
      {"content type", "<META HTTP-EQUIV=Content-Type CONTENT='text/html; charset=\"GB2312\"'>", "gb2312"},
      {"content without the pragma", "<meta content=\"text/html; charset=gbk\">", std::nullopt},
      {"an attribute value holding '>'", "<head><link title=\"a>b\"><meta charset=gbk>", "gbk"},
      {"no name", "<meta charset=\"\">", std::nullopt},
      {"the mark", "\xEF\xBB\xBF<meta charset=gbk>", "utf-8"},
      {"a doctype first", "<!DOCTYPE html><html><head><meta charset=utf-8>", "utf-8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtmlDeclaredCharset(Bytes(c.html)), c.charset) << c.what;
    EXPECT_EQ(HtmlDeclaresCharset(Bytes(c.html)), c.charset.has_value()) << c.what;
  }
  // A file is read only as far as its head, a block at a time.
  efadtest::TempFolder folder("htmlhead");
  const std::string page = "<html><head>" + longComment + "<meta charset=gbk></head><body>" + std::string(100000, 'y');
  efadtest::WriteFile(folder / "late.htm", page);
  for (std::size_t block : {16u, 1000u, 65536u})
    EXPECT_EQ(HtmlFileDeclaredCharset(folder / "late.htm", block), "gbk") << block;
  efadtest::WriteFile(folder / "none.htm", "<html><head>" + longComment + "</head><body><meta charset=gbk>");
  EXPECT_EQ(HtmlFileDeclaredCharset(folder / "none.htm", 16), std::nullopt);
  EXPECT_EQ(HtmlFileDeclaredCharset(folder / "missing.htm"), std::nullopt);
}

// The character set the converter is told for a page: a mark says best,
// then the head's declaration under any name of GBK, GB18030 and UTF-8 (a
// UTF-16 declaration in a page readable so far names UTF-8), of any other
// set by iconv's name for it, however far into the head it stands; then
// the text itself, also when the declaration names no set.
TEST(Utf8Recognise, HtmlPageCharacterSetForTheConverter) {
  efadtest::TempFolder folder("htmlset");
  const std::string body = "<body><p>" + platform::G("公路") + "</p></body>";
  struct Case {
    const char* what;
    std::string bytes;
    const char* set;
  } cases[] = {
      {"UTF-16, little-endian mark", std::string("\xFF\xFE<\0h\0", 6), "UTF-16LE"},
      {"UTF-16, big-endian mark", std::string("\xFE\xFF\0<\0h", 6), "UTF-16BE"},
      {"the UTF-8 mark over a gbk declaration", "\xEF\xBB\xBF<head><meta charset=gbk>", "UTF-8"},
      {"gbk", "<head><meta charset=gbk>" + body, "GBK"},
      {"gb2312", "<head><meta http-equiv=content-type content='text/html; charset=GB2312'>" + body, "GBK"},
      {"gb18030", "<head><meta charset=\"GB18030\">" + body, "GBK"},
      {"utf-8", "<head><meta charset=utf-8>" + body, "UTF-8"},
      {"utf-16 declared in a page readable so far", "<head><meta charset=utf-16>" + body, "UTF-8"},
      {"big5", "<head><meta charset=big5>" + body, "BIG5-HKSCS"},
      {"windows-1252 after a long comment",
       "<head><!-- " + std::string(6000, 'x') +
           " --><meta http-equiv=Content-Type content=\"text/html; charset=windows-1252\">",
       "WINDOWS-1252"},
      {"shift_jis after an unquoted value with an apostrophe",
       "<head><meta name=author content=Xi'an><meta charset=Shift_JIS>", "CP932"},
      {"a name that names no set, the text GBK", "<head><meta charset=x-no-such-set>" + body, "GBK"},
      {"a name that names no set, the text UTF-8", "<head><meta charset=x-no-such-set>" + platform::GbkToUtf8(body),
       "UTF-8"},
      {"utf-32 declared in a page readable so far", "<head><meta charset=utf-32>" + body, "GBK"},
      {"undeclared UTF-8", "<head></head><body>" + platform::GbkToUtf8(platform::G("公路")), "UTF-8"},
      {"undeclared GBK, its declaration in the body", "<head></head><body><meta charset=gbk>" + body, "GBK"},
      {"undeclared ASCII", "<head></head><body>abc", "GBK"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const auto path = folder / ("page" + std::to_string(n++) + ".htm");
    efadtest::WriteFile(path, c.bytes);
    EXPECT_EQ(HtmlPageCharacterSet(path), c.set) << c.what;
  }
  EXPECT_EQ(HtmlPageCharacterSet(folder / "missing.htm"), "");
}

// A message catalogue written by msgunfmt reads as iconv's GBK conversion,
// with LF or with CR LF and the mark, and exactly as its UTF-16 twin.
TEST_F(Utf8TextTest, CatalogueReadsAsIconvConvertsIt) {
  const auto expected = ExpectedLines(ReadFixture("catalogue.gbk"));
  ASSERT_GT(expected.size(), 100u);
  for (const char* name : {"catalogue_utf8.txt", "catalogue_mark_crlf.txt", "catalogue_utf16.txt"}) {
    const std::string bytes = ReadFixture(name);
    Loaded l = Load(bytes);
    EXPECT_EQ(l.result, kWholeFileText) << name;
    ExpectSameLines(l.lines, expected, name);
    EXPECT_EQ(l.replaced, 0) << name;
    EXPECT_EQ(l.flag, 1) << name;
    EXPECT_EQ(l.filePosition, l.fileLength) << name;
    EXPECT_TRUE(prompter.asked().empty()) << name;
  }
}

// LibreOffice's HTML export (UTF-8, tabs before its head elements) read as
// text: iconv's conversion with tabs expanded.
TEST_F(Utf8TextTest, HtmlExportReadsAsIconvConvertsIt) {
  const std::string html = ReadFixture("catalogue.html");
  ASSERT_TRUE(HtmlDeclaresUtf8(Bytes(html)));
  const auto expected = ExpectedLines(ReadFixture("catalogue_html.gbk"));
  for (bool declared : {false, true}) {
    Loaded l = Load(html, declared);
    EXPECT_EQ(l.result, kWholeFileText);
    ExpectSameLines(l.lines, expected, declared ? "declared" : "recognised");
    EXPECT_EQ(l.replaced, 0);
  }
}

TEST_F(Utf8TextTest, EdgeCases) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;  // line-end byte + text
    int replaced;
    const char* what;
  } cases[] = {
      {"\xEF\xBB\xBF", {}, 0, "the mark alone"},
      {"\xEF\xBB\xBF"
       "a\xF0\x9F\x98\x80"
       "b?\r\n",
       {"\na?b?"},
       1,
       "an emoji outside GBK"},
      {"\xE2\x82\xAC"
       "5 \xE4\xB8\xAD",
       {"\n?5 " + G("中")},
       1,
       "the euro sign, a single byte in the code page"},
      {"\xEF\xBB\xBF"
       "a\xFF"
       "b",
       {"\na?b"},
       1,
       "a byte that is no UTF-8 after the mark"},
      {"\xE4\xB8\xAD\tx\r\n", {"\n" + G("中") + "      x"}, 0, "a tab"},
      {"\xE4\xB8\xAD"
       "a\x1A"
       "b\n",
       {"\n" + G("中") + "a"},
       0,
       "the end mark ends the text"},
      {"\xE4\xB8\xAD\r\r\nb\x0C\nc", {"\r" + G("中"), "\nb", "\nc"}, 0, "CR CR LF is a soft end, FF LF a hard one"},
      {"\xE4\xB8\xAD\x01x", {"\n" + G("中") + "x"}, 0, "control bytes are dropped"},
  };
  for (const Case& c : cases) {
    Loaded l = Load(c.bytes);
    EXPECT_EQ(l.result, kWholeFileText) << c.what;
    EXPECT_EQ(l.lines, c.lines) << c.what;
    EXPECT_EQ(l.replaced, c.replaced) << c.what;
  }
}

// The same texts in UTF-8 and in UTF-16 give the same lines: line ends,
// form feeds, long lines in pieces of about 100 bytes.
TEST_F(Utf8TextTest, SameLinesAsUtf16) {
  std::string longLine;
  for (int i = 0; i < 70; ++i) longLine += i % 7 ? "\xE4\xB8\xAD" : "a";
  const std::string texts[] = {
      "\xE4\xB8\xAD\xE6\x96\x87\r\nsecond\rthird\nfourth\r\r\nfifth\x0C\x0Csixth\r\r",
      longLine + "\r\n" + longLine + longLine,
      "\xE4\xB8\xAD\r\r\r\x0C\r\n\n",
  };
  for (const std::string& t : texts) {
    Loaded utf8 = Load("\xEF\xBB\xBF" + t);
    Loaded utf16 = Load(AsUtf16File(t));
    EXPECT_EQ(utf8.lines, utf16.lines) << t;
    EXPECT_EQ(utf8.longest, utf16.longest) << t;
  }
}

// Text that is not UTF-8 as a whole keeps today's reading.
TEST_F(Utf8TextTest, GbkAndOldFormCodesStayGbk) {
  // Valid UTF-8 through the whole first block, GBK after it.
  std::string gbk;
  for (int i = 0; i < 700; ++i) gbk += "\xD6\xD0";  // 中 in GBK, U+05D0 in UTF-8
  gbk += G("文本") + "\r\n";
  Loaded l = Load(gbk);
  EXPECT_EQ(l.result, kWholeFileText);
  ASSERT_FALSE(l.lines.empty());
  EXPECT_EQ(l.lines[0].substr(1, 4), "\xD6\xD0\xD6\xD0");
  EXPECT_EQ(l.replaced, 0);

  // A text of the earthwork program with old-form codes.
  const std::string coded = G("土方") + "\x91\x81" + G("表") + "\r\n";
  Loaded c = Load(coded);
  EXPECT_EQ(c.replaced, 0);
  ASSERT_EQ(c.lines.size(), 1u);
  EXPECT_EQ(c.lines[0].substr(1, 4), G("土方"));

  // ASCII reads the same either way.
  Loaded a = Load("abc\r\ndef\r\n");
  EXPECT_EQ(a.lines, (std::vector<std::string>{"\nabc", "\ndef"}));
}

TEST(Utf8LineReaderTest, CountsEveryReplacement) {
  Utf8LineReader reader("\xF0\x9F\x98\x80\xF0\x9F\x98\x81?\xE2\x82\xAC\n\xFF");
  std::string line;
  EXPECT_EQ(reader.ReadLine(line, 100), kLineHard);
  EXPECT_EQ(line, "????");
  EXPECT_EQ(reader.ReadLine(line, 100), kLineHard);
  EXPECT_EQ(line, "?");
  EXPECT_EQ(reader.ReadLine(line, 100), kLineNone);
  EXPECT_EQ(reader.replaced(), 4);
}

}  // namespace utf8_text_cases
