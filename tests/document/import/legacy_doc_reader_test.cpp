// The reader of old-version, plain, UTF-16 and BIG5 document text.
#include "document/import/legacy_doc_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "document/files/coded_file_stream.h"
#include "document/files/line_scan.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/conversions.h"
#include "textcore/gbk_units.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace legacy_doc_reader_cases {

using namespace document;
using platform::G;
using textcore::LineStore;

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(EFAD_TEST_DATA) / "data/legacy";
const std::filesystem::path kConversionFolder = std::filesystem::path(EFAD_TEST_DATA) / "../../textcore/data";

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

std::string ReadFixture(const std::string& name) {
  std::ifstream in(kFixtures / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Loaded {
  std::vector<std::string> lines;  // line-end byte + text, as stored
  std::int64_t result = 0;
  int type = 0;
  int longest = 0;
  std::int64_t bytesRead = 0;
  std::uint8_t flag = 0;
  std::unique_ptr<DosSizeTable> dosTable;
  std::uint64_t filePosition = 0;
  std::array<std::uint8_t, 128> record{};
};

struct Options {
  int ask = 1;
  int limit = 0;
  bool keepNotes = false;
  std::string conversionName;
};

// Loads a file the way the document loader does: the first 1024 bytes are
// read first and handed over with the file positioned behind them.
Loaded Load(const std::string& bytes, Options o = {}) {
  platform::CMemFile file(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  std::vector<std::uint8_t> first(1024);
  first.resize(file.Read(first.data(), first.size()));
  CodedFileStream stream(4096, &file);
  LineStore lines;
  Loaded out;
  {
    LegacyDocReader reader(lines, stream, file, o.ask, o.limit);
    out.result = reader.ReadDocument(first, out.type, o.keepNotes, &out.record, kConversionFolder, o.conversionName);
    out.longest = reader.longestLine();
    out.bytesRead = reader.bytesRead();
    out.dosTable = reader.TakeDosTable();
  }
  out.flag = WindowsSizeTableFlag;
  out.filePosition = file.GetPosition();
  for (int i = 0; i < lines.GetSize(); ++i) out.lines.emplace_back(lines.GetAt(i));
  return out;
}

// "H text" / "S text" in UTF-8, as the fixtures' expected files hold them.
std::vector<std::string> AsExpectedForm(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    std::string s = l[0] == LineStore::kSoftReturn ? "S " : "H ";
    out.push_back(s + platform::GbkToUtf8(l.substr(1)));
  }
  return out;
}

std::vector<std::string> ExpectedLines(const std::string& name) {
  std::istringstream in(ReadFixture(name));
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string Hard(std::string_view text) { return "\n" + std::string(text); }
std::string Soft(std::string_view text) { return "\r" + std::string(text); }

class LegacyDocReaderTest : public ::testing::Test {
 protected:
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scope{prompter};
};

}  // namespace

// Text made by iconv from a Debian catalogue; the lines must equal Python's
// decoding of the same file.
TEST_F(LegacyDocReaderTest, GbkTextWithEveryLineEnd) {
  const auto expected = ExpectedLines("zh_cn.expected");
  ASSERT_GT(expected.size(), 40u);
  for (const char* name : {"zh_cn_crlf.txt", "zh_cn_lf.txt", "zh_cn_cr.txt"}) {
    Loaded l = Load(ReadFixture(name));
    EXPECT_EQ(l.result, kWholeFileText) << name;
    EXPECT_EQ(l.type, -1);
    EXPECT_EQ(l.flag, 1) << name;
    EXPECT_EQ(AsExpectedForm(l.lines), expected) << name;
    EXPECT_TRUE(prompter.asked().empty()) << name;
  }
}

TEST_F(LegacyDocReaderTest, Utf16TextWithMarkComesInPieces) {
  Loaded l = Load(ReadFixture("zh_cn_utf16.txt"));
  EXPECT_EQ(l.result, kWholeFileText);
  EXPECT_EQ(l.flag, 1);
  EXPECT_EQ(AsExpectedForm(l.lines), ExpectedLines("zh_cn_utf16.expected"));
  EXPECT_TRUE(prompter.asked().empty());
}

// A blank that falls at the end of a piece the reader split off a long line
// is text of the line: it begins the next piece (a stored line keeps no
// blanks at its end). It was once cut, so "CPU 限制 GNU" read "CPU 限制GNU".
// Blanks before a line end of the file still go.
TEST_F(LegacyDocReaderTest, BlankAtAPieceBoundaryIsKept) {
  auto joined = [](const Loaded& l) {
    std::string text;
    for (const std::string& line : l.lines) text += line.substr(1);
    return text;
  };
  // GBK text: pieces of 2008 bytes.
  const std::string head(2004, 'a');
  Loaded gbk = Load(head + "CPU " + G("限制 GNU") + "  \r\nnext  \r\n");
  ASSERT_EQ(gbk.lines.size(), 3u);
  EXPECT_EQ(gbk.lines[0], Soft(head + "CPU"));
  EXPECT_EQ(gbk.lines[1], Hard(" " + G("限制 GNU")));
  EXPECT_EQ(gbk.lines[2], Hard("next"));
  EXPECT_EQ(joined(gbk), head + "CPU " + G("限制 GNU") + "next");

  // UTF-16 text: pieces of 100 bytes.
  std::u16string utf16 = u"\uFEFF" + std::u16string(96, u'x') + u"CPU \u9650\u5236 GNU\r\n";
  std::string bytes;
  for (char16_t u : utf16) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  Loaded wide = Load(bytes);
  ASSERT_EQ(wide.lines.size(), 2u);
  EXPECT_EQ(wide.lines[0], Soft(std::string(96, 'x') + "CPU"));
  EXPECT_EQ(wide.lines[1], Hard(" " + G("限制 GNU")));
}

TEST_F(LegacyDocReaderTest, Big5TextThroughTheConversionFile) {
  Options o;
  o.conversionName = "ZOZAVAV1.OVI";
  Loaded l = Load(ReadFixture("zh_tw_big5.txt"), o);
  EXPECT_EQ(l.result, kWholeFileText);
  EXPECT_EQ(AsExpectedForm(l.lines), ExpectedLines("zh_tw_big5.expected"));
  EXPECT_TRUE(prompter.asked().empty());
}

TEST_F(LegacyDocReaderTest, Big5WithoutConversionFileKeepsTheBytes) {
  Options o;
  o.conversionName = "NOSUCH.OVI";
  const std::string text = Bytes({0xA4, 0xA4, 0xA4, 0xE5, '\r', '\n'});
  Loaded l = Load(text, o);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(l.lines[0], Hard(text.substr(0, 4)));
}

// Documents of the earthwork program: GBK lines with old-form codes.
TEST_F(LegacyDocReaderTest, EarthworkDocumentAsksOnceAndConvertsOnYes) {
  const std::string doc =
      G("路基") + Bytes({0x91, 0x81, 0x92, 0x8A}) + G("土石方") + "\r\n" + G("第二行") + Bytes({0x81, 0x80}) + "\r\n";
  prompter.Answer(platform::IDYES);
  Loaded yes = Load(doc);
  EXPECT_EQ(yes.result, kAskedAboutCodes);
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked()[0].style & platform::MB_TYPEMASK, platform::MB_YESNO);
  EXPECT_NE(prompter.asked()[0].text.find(G("打印控制码")), std::string::npos);
  ASSERT_EQ(yes.lines.size(), 2u);
  EXPECT_EQ(yes.lines[0], Hard(G("路基") + Bytes({0x81, 0x31, 0x8A, 0x32}) + G("土石方")));
  EXPECT_EQ(yes.lines[1], Hard(G("第二行") + Bytes({0x80, 0x21})));
  EXPECT_EQ(yes.flag, 1);

  prompter.Clear();
  prompter.Answer(platform::IDNO);
  Loaded no = Load(doc);
  EXPECT_EQ(no.result, kAskedAboutCodes);
  EXPECT_EQ(prompter.asked().size(), 1u);  // no old soft returns: no second question
  EXPECT_EQ(no.lines[0], Hard(G("路基") + Bytes({0x91, 0x81, 0x92, 0x8A}) + G("土石方")));

  prompter.Clear();
  Options silent;
  silent.ask = 0;
  Loaded quiet = Load(doc, silent);
  EXPECT_EQ(quiet.result, kWholeFileText);
  EXPECT_TRUE(prompter.asked().empty());
  EXPECT_EQ(quiet.lines, yes.lines);
}

TEST_F(LegacyDocReaderTest, OldSoftReturnsWithoutCodesReadSilently) {
  Loaded l = Load("AB" + Bytes({0x8D, 0x8A}) + "CD\r\nEF\r\n");
  EXPECT_EQ(l.result, kWholeFileText);
  EXPECT_TRUE(prompter.asked().empty());
  EXPECT_EQ(l.lines, (std::vector<std::string>{Soft("AB"), Hard("CD"), Hard("EF")}));
}

TEST_F(LegacyDocReaderTest, BothQuestionsAnsweredNoKeepCharacters) {
  const std::string doc = "AB" + Bytes({0x8D, 0x8A}) + "CD" + Bytes({0x91, 0x81}) + "\r\n";
  prompter.Answer(platform::IDNO);
  prompter.Answer(platform::IDNO);
  Loaded l = Load(doc);
  EXPECT_EQ(l.result, kAskedAboutCodes);
  ASSERT_EQ(prompter.asked().size(), 2u);
  EXPECT_NE(prompter.asked()[1].text.find(G("软回车")), std::string::npos);
  EXPECT_EQ(l.lines, (std::vector<std::string>{Hard("AB" + Bytes({0x8D, 0x8A}) + "CD" + Bytes({0x91, 0x81}))}));

  prompter.Clear();
  prompter.Answer(platform::IDNO);
  prompter.Answer(platform::IDYES);
  Loaded soft = Load(doc);
  EXPECT_EQ(soft.lines, (std::vector<std::string>{Soft("AB"), Hard("CD" + Bytes({0x91, 0x81}))}));
}

// Lines at the edges of the characters: a first byte whose second byte
// would be the line end, characters whose second byte is 0x8A, a blank or
// a full-width blank's first byte, blanks at the end, tabs. The usual line
// is taken without walking its characters; these must read as when walked.
TEST_F(LegacyDocReaderTest, LinesAtTheEdgesOfTheirCharacters) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> lines;
    int longest;
  };
  const std::string cd = "CD\r\n";
  const std::vector<Case> cases = {
      {"first byte before CR LF", "AB" + Bytes({0xB0}) + "\r\n" + cd, {Hard("AB"), Hard("CD")}, 2},
      {"whole characters before CR LF",
       "AB" + Bytes({0xB0, 0xA1, 0xB0, 0xA2}) + "\r\n" + cd,
       {Hard("AB" + Bytes({0xB0, 0xA1, 0xB0, 0xA2})), Hard("CD")},
       6},
      {"second byte 0x8A", Bytes({0xB0, 0x8A}) + "X\r\n" + cd, {Hard(Bytes({0xB0, 0x8A}) + "X"), Hard("CD")}, 3},
      {"old soft return after a character",
       Bytes({0xB0, 0xA1, 0x8D, 0x8A}) + cd + "EF\r\n",
       {Soft(Bytes({0xB0, 0xA1})), Hard("CD"), Hard("EF")},
       2},
      {"0x8D 0x8A inside characters",
       Bytes({0xB0, 0x8D, 0x8A, 0x41}) + "\r\n" + cd,
       {Hard(Bytes({0xB0, 0x8D, 0x8A, 0x41})), Hard("CD")},
       4},
      {"blanks after a character", Bytes({0xB0, 0xA1}) + "  \r\n" + cd, {Hard(Bytes({0xB0, 0xA1})), Hard("CD")}, 4},
      {"blank as second byte",
       Bytes({0xB0, 0x20}) + " \r\n" + Bytes({0xB0, 0x7F, 0x20, 0x7F}) + "\r\n" + cd,
       {Hard(Bytes({0xB0, 0x20})), Hard(Bytes({0xB0, 0x7F})), Hard("CD")},
       4},
      {"full-width blanks",
       "A" + Bytes({0xA1, 0xA1}) + "B" + Bytes({0xA1, 0xA1}) + "\r\n" + cd,
       {Hard("A  B"), Hard("CD")},
       6},
      {"0xA1 0xA1 across two characters",
       Bytes({0xB0, 0xA1, 0xA1, 0xB0}) + "\r\n" + cd,
       {Hard(Bytes({0xB0, 0xA1, 0xA1, 0xB0})), Hard("CD")},
       4},
      {"tab", "A\tB\r\n" + cd, {Hard("A       B"), Hard("CD")}, 9},
      {"only blanks", "   \r\n" + cd, {Hard(""), Hard("CD")}, 3},
      {"broken character at the end of the file", cd + "AB" + Bytes({0xB0}), {Hard("CD"), Hard("AB")}, 2},
  };
  for (const Case& c : cases) {
    Loaded l = Load(c.file);
    EXPECT_EQ(l.result, kWholeFileText) << c.what;
    EXPECT_EQ(l.lines, c.lines) << c.what;
    EXPECT_EQ(l.longest, c.longest) << c.what;
    EXPECT_TRUE(prompter.asked().empty()) << c.what;
  }
}

// Pairs of the old code form are found wherever they stand among whole
// characters and single bytes, and bytes that only look like one across
// two characters are none.
TEST_F(LegacyDocReaderTest, OldFormPairsFoundAmongCharacters) {
  const std::string high = Bytes({0xB0, 0xA1, 0xB0, 0xA1, 0xB0, 0xA1});
  for (const std::string& line :
       {"ABCDEFGH" + high + Bytes({0x91, 0x81}), high + "X" + Bytes({0x91, 0x81}) + "Y", "AB" + Bytes({0x91, 0x81})}) {
    prompter.Clear();
    prompter.Answer(platform::IDNO);
    Loaded l = Load("CD\r\n" + line + "\r\n");
    EXPECT_EQ(l.result, kAskedAboutCodes);
    EXPECT_EQ(prompter.asked().size(), 1u);
  }
  prompter.Clear();
  Loaded across = Load(high + Bytes({0xB0, 0x91, 0xA1, 0xB0}) + "\r\n");
  EXPECT_EQ(across.result, kWholeFileText);
  EXPECT_TRUE(prompter.asked().empty());
}

TEST_F(LegacyDocReaderTest, OldCodeTextHeaderBlockRenumbers) {
  auto block = [](int kind) {
    std::string b(1024, '\0');
    b[0] = static_cast<char>(kind);
    b[1] = static_cast<char>(0xFF);
    return b;
  };
  const std::string text = "A" + Bytes({0x92, 0x81, 0x92, 0x9A, 0x9A, 0x80}) + "\tB  \r\n";
  Loaded two = Load(block(2) + text);
  EXPECT_EQ(two.result, kWholeFileText);
  ASSERT_EQ(two.lines.size(), 1u);
  // 0x92 0x81 -> 0x92 0x82, 0x92 0x9A -> 0x92 0xB2, both then in the
  // current form (0x9A 0x80 is no code and stays); the tab at display
  // column 7 becomes one blank and trailing blanks are cut.
  EXPECT_EQ(two.lines[0], Hard("A" + Bytes({0x82, 0x32, 0xB2, 0x32, 0x9A, 0x80}) + " B"));
  Loaded three = Load(block(3) + text);
  // Classes 0x9A..0x9E move up one: 0x9A 0x80 -> 0x9B 0x80.
  EXPECT_EQ(three.lines[0], Hard("A" + Bytes({0x81, 0x32, 0x9A, 0x32, 0x80, 0x3B}) + " B"));
}

TEST_F(LegacyDocReaderTest, TextBoxNoteSection) {
  const std::string marker(TextBoxNoteMarker());
  ASSERT_EQ(marker.size(), 44u);
  const std::string doc =
      "first\r\n\r\nlast\r\n\r\n" + marker + G("若在他处修改此文件,请删除此注释行.") + "\r\nnote one\r\nnote two\r\n";
  Loaded dropped = Load(doc);
  EXPECT_EQ(dropped.lines, (std::vector<std::string>{Hard("first"), Hard(""), Hard("last")}));
  Options keep;
  keep.keepNotes = true;
  Loaded kept = Load(doc, keep);
  ASSERT_EQ(kept.lines.size(), 7u);
  EXPECT_EQ(kept.lines[4], Hard(G("^@  注意: 以下为原EFAD2000格式文件中文本框内的文本。")));
  EXPECT_EQ(kept.lines[6], Hard("note two"));
}

TEST_F(LegacyDocReaderTest, ByteLimitStopsAddingLines) {
  std::string doc;
  for (int i = 0; i < 100; ++i) doc += std::string(99, 'a' + i % 26) + "\r\n";
  doc += std::string(300, 'z') + "\r\n";
  Options o;
  o.limit = 5000;
  Loaded l = Load(doc, o);
  EXPECT_EQ(l.lines.size(), 51u);  // 51 lines of 99 bytes reach 5049
  EXPECT_EQ(l.bytesRead, 100 * 99 + 300);
  EXPECT_EQ(l.longest, 99);  // the longer line at the end was not added
  Options small;
  small.limit = 10;  // no limit
  EXPECT_EQ(Load(doc, small).lines.size(), 101u);
}

// The store is made ready for a text from its size and the line ends of its
// first part, without reading it all first: texts whose lines are much
// longer or much shorter after that part than in it, that end without a
// line end, that have none at all or only line ends, or only lone CRs,
// still read line for line as written.
TEST_F(LegacyDocReaderTest, TextsOfEveryShapeReadWhole) {
  // The text of line i: `width` printable bytes (none a blank at the end).
  auto text = [](int i, std::size_t width) {
    std::string t = std::to_string(i) + ":";
    while (t.size() < width) t += static_cast<char>('A' + (i + t.size()) % 26);
    return t;
  };
  struct Part {
    int lines;
    std::size_t width;
  };
  struct Case {
    const char* what;
    std::vector<Part> parts;
    std::string end;  // what ends each line in the file
    bool lastEnded;   // whether the last line has its line end
  };
  // clang-format off
  const std::vector<Case> cases = {
    {"long lines, then many short ones", {{200, 2000}, {60000, 8}},  "\r\n", true},
    {"short lines, then long ones",      {{60000, 8},  {400, 2000}}, "\r\n", true},
    {"line feeds only",                  {{3000, 1},   {50000, 30}}, "\n",   true},
    {"last line without its end",        {{80000, 6}},               "\r\n", false},
    {"only line ends",                   {{300000, 0}},              "\r\n", true},
    {"lone carriage returns",            {{70000, 9}},               "\r",   true},
    {"longest lines the reader takes",   {{300, 2008}},              "\n",   false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file;
    std::vector<std::string> expected;
    int i = 0;
    for (const Part& part : c.parts) {
      for (int k = 0; k < part.lines; ++k, ++i) {
        const std::string t = part.width == 0 ? std::string() : text(i, part.width);
        file += t + c.end;
        expected.push_back(Hard(t));
      }
    }
    if (!c.lastEnded) file.resize(file.size() - c.end.size());
    Loaded l = Load(file);
    ASSERT_EQ(l.lines.size(), expected.size());
    EXPECT_TRUE(l.lines == expected);
    EXPECT_EQ(l.bytesRead + static_cast<std::int64_t>(c.end.size() * expected.size()) -
                  (c.lastEnded ? 0 : static_cast<std::int64_t>(c.end.size())),
              static_cast<std::int64_t>(file.size()));
  }
  // No line end at all: pieces of at most the reader's room, each but the
  // last going on in the next, that together are the text.
  std::string one;
  for (int k = 0; one.size() < 600000; ++k) one += text(k, 50);
  Loaded l = Load(one);
  ASSERT_GT(l.lines.size(), one.size() / kMaxReadLine);
  std::string joined;
  for (std::size_t k = 0; k < l.lines.size(); ++k) {
    EXPECT_EQ(l.lines[k][0], k + 1 < l.lines.size() ? LineStore::kSoftReturn : LineStore::kHardReturn) << k;
    EXPECT_LE(l.lines[k].size() - 1, static_cast<std::size_t>(LineStore::kMaxTextBytes));
    joined += l.lines[k].substr(1);
  }
  EXPECT_TRUE(joined == one);
  // An empty file: one empty line or none, as before.
  Loaded empty = Load("");
  EXPECT_LE(empty.lines.size(), 1u);
}

TEST_F(LegacyDocReaderTest, MarkedTextOfEfad98) {
  const std::string doc =
      G("\t\t#Warning:EFAD98专用文本,请勿随意修改! Don't Modify.") + "\r\none\r\ntwo" + Bytes({0x91, 0x81}) + "\r\n";
  Loaded l = Load(doc +
                  "\x1A"
                  "BINARY");
  EXPECT_EQ(l.flag, 0);
  EXPECT_EQ(l.lines, (std::vector<std::string>{Hard("one"), Hard("two" + Bytes({0x91, 0x81}))}));
  EXPECT_EQ(l.result, static_cast<std::int64_t>(doc.size() + 1));
  EXPECT_EQ(l.filePosition, doc.size() + 1);
}

TEST_F(LegacyDocReaderTest, BinaryPartAfterTheText) {
  const std::string text = "line" + Bytes({0x91, 0x81}) + "\r\n";
  const std::string doc = text + "\x1A\x1A" + Bytes({0xC4, 0xD0, 0xAD, 0xEF}) + "segments";
  Loaded l = Load(doc);
  EXPECT_EQ(l.result, static_cast<std::int64_t>(text.size() + 1));
  EXPECT_EQ(l.lines, (std::vector<std::string>{Hard("line" + Bytes({0x81, 0x31}))}));
  EXPECT_EQ(l.flag, 0);  // old-form codes were converted
  EXPECT_TRUE(prompter.asked().empty());
}

// Text saved with its extension text ends in four end marks: the text is
// taken as it stands, old-form pairs and 0x8D 0x8A as characters, and
// nothing is asked.
TEST_F(LegacyDocReaderTest, FourEndMarksMeanTextAsItStands) {
  const std::string text = "AB" + Bytes({0x8D, 0x8A}) + "CD" + Bytes({0x91, 0x81}) + "\r\nEF\r\n";
  Loaded l = Load(text + std::string(4, '\x1A'));
  EXPECT_EQ(l.result, kWholeFileText);
  EXPECT_TRUE(prompter.asked().empty());
  EXPECT_EQ(l.flag, 1);
  EXPECT_EQ(l.lines,
            (std::vector<std::string>{Hard("AB" + Bytes({0x8D, 0x8A}) + "CD" + Bytes({0x91, 0x81})), Hard("EF")}));
  // A template of such text: the binary part follows the four marks.
  const std::string binaryPart = "\x1A" + Bytes({0xC4, 0xD0, 0xAD, 0xEF}) + "segments";
  Loaded withPart = Load(text + std::string(4, '\x1A') + binaryPart);
  EXPECT_EQ(withPart.result, static_cast<std::int64_t>(text.size() + 1));
  EXPECT_EQ(withPart.filePosition, text.size() + 1);
  EXPECT_TRUE(prompter.asked().empty());
  EXPECT_EQ(withPart.flag, 1);
  EXPECT_EQ(withPart.lines, l.lines);
  // Three end marks in all are no such text: the first question comes.
  prompter.Answer(platform::IDYES);
  Loaded asked = Load(text + std::string(3, '\x1A'));
  EXPECT_EQ(asked.result, kAskedAboutCodes);
  EXPECT_EQ(prompter.asked().size(), 1u);
}

namespace {

// An old DOS binary document: text, end mark, 128-byte header record, the
// correction list and (flag bit 1) the DOS table at the end of the data.
struct OldBinaryDoc {
  std::string text = "ABC DEF\r\nline two\r\nline three\r\nfour\r\n";
  int lineCount = 4;
  std::string list;
  std::string dosTable;
  std::uint8_t flags = 2;
  bool signature = true;
  std::int64_t lengthOverride = -1;
  char type = '5';

  std::string Build(std::size_t* recordAt = nullptr) const {
    std::string r(128, '\0');
    r[0] = static_cast<char>(0xFF);
    r[2] = static_cast<char>(lineCount & 0xFF);
    r[3] = static_cast<char>(lineCount >> 8);
    r[4] = type;
    r[5] = 1;
    r[6] = 0;
    r[7] = r[8] = r[9] = 1;
    r[16] = 100;
    r[18] = 100;
    r[115] = static_cast<char>(flags);
    if (signature) r.replace(116, 8, Bytes({0xEF, 0xAD, 0x20, 0x00, 0x19, 0x99, 0x00, 0x01}));
    std::uint32_t len = lengthOverride >= 0 ? static_cast<std::uint32_t>(lengthOverride)
                                            : static_cast<std::uint32_t>(list.size() + dosTable.size());
    for (int i = 0; i < 4; ++i) r[124 + i] = static_cast<char>(len >> (8 * i));
    if (recordAt) *recordAt = text.size() + 1;
    return text + "\x1A" + r + list + dosTable;
  }
};

std::string SizeValues(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += Bytes({v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF});
  return s;
}

}  // namespace

TEST_F(LegacyDocReaderTest, OldBinaryDocumentWithCorrectionsAndDosTable) {
  OldBinaryDoc d;
  // line 0: mark the blank at column 3 (soft space), mask "DE" at column 4;
  // skip to line 1; insert "XY" at column 4; next line soft; line 3: insert
  // beyond the end (padded).
  d.list = Bytes({0x80, (3 << 3) | 0, 0x80, (4 << 3) | 1, 0x01, 0xC0, (4 << 3) | 1, 'X', 'Y', 0x01, 0x41, 0xC0,
                  (8 << 3) | 0, '!'});
  d.dosTable = SizeValues({400, 10, 500, 1200, 30, 1199, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  std::string file = d.Build();
  Loaded l = Load(file);
  EXPECT_EQ(l.type, '5');
  EXPECT_EQ(l.result, static_cast<std::int64_t>(file.size()));
  EXPECT_EQ(l.filePosition, file.size());
  EXPECT_EQ(l.flag, 0);  // flags bit 0 clear: the DOS size table
  ASSERT_EQ(l.lines.size(), 4u);
  EXPECT_EQ(l.lines[0], Hard("ABC\x7F" + Bytes({0xC4, 0x29, 0xC5, 0x29}) + "F"));
  EXPECT_EQ(l.lines[1], Hard("lineXY two"));
  EXPECT_EQ(l.lines[2], Soft("line three"));
  EXPECT_EQ(l.lines[3], Hard("four    !"));
  ASSERT_TRUE(l.dosTable);
  DosSizeTable want = kDefaultDosSizeTable;
  want[0] = 400;
  want[2] = 500;
  want[4] = 30;
  want[5] = 1199;
  EXPECT_EQ(*l.dosTable, want);
  EXPECT_EQ(l.record[4], '5');
}

TEST_F(LegacyDocReaderTest, HeaderRecordLengthBeyondTheFileIsBounded) {
  OldBinaryDoc d;
  d.list = Bytes({0xC0, (2 << 3) | 7, 'a', 'b'});  // an insert that runs out of list
  d.lengthOverride = 0xFFFFFF00;
  std::string file = d.Build();
  Loaded l = Load(file);
  EXPECT_EQ(l.type, '5');
  EXPECT_EQ(l.result, static_cast<std::int64_t>(file.size()));  // never beyond the end
  EXPECT_FALSE(l.dosTable);                                     // its position lies outside the file
  EXPECT_EQ(l.lines[0], Hard("ABC DEF"));                       // the cut-off insert changed nothing
}

// The DOS version's own records carry no signature and announce no length:
// their correction list runs to the end of the file.
TEST_F(LegacyDocReaderTest, UnsignedRecordListRunsToTheEndOfTheFile) {
  OldBinaryDoc d;
  d.signature = false;
  d.flags = 0;
  d.lengthOverride = 0;
  d.list = Bytes({0xC0, (4 << 3) | 1, 'X', 'Y', 0x02, 0x80, (0 << 3) | 3});
  Loaded l = Load(d.Build());
  EXPECT_EQ(l.type, '5');
  EXPECT_EQ(l.result, kWholeFileText);
  EXPECT_EQ(l.flag, 0);  // the list changed the text
  ASSERT_EQ(l.lines.size(), 4u);
  EXPECT_EQ(l.lines[0], Hard("ABC XYDEF"));
  EXPECT_EQ(l.lines[2], Hard(Bytes({0xEC, 0x29, 0xE9, 0x29, 0xEE, 0x29, 0xE5, 0x29}) + " three"));
  EXPECT_FALSE(l.dosTable);
}

TEST_F(LegacyDocReaderTest, HeaderRecordChecks) {
  struct Case {
    const char* what;
    int lineCount;
    bool signature;
    char type;
    bool valid;
  } cases[] = {
      {"exact line count", 4, false, 'Z', true},
      {"larger count needs the signature", 9, false, 'Z', false},
      {"larger count with signature", 9, true, 'Z', true},
      {"smaller count", 3, true, 'Z', false},
      {"0x7FFF with flags and type Z", 0x7FFF, true, 'Z', true},
  };
  for (auto& c : cases) {
    OldBinaryDoc d;
    d.lineCount = c.lineCount;
    d.signature = c.signature;
    d.type = c.type;
    d.flags = 1;
    Loaded l = Load(d.Build());
    EXPECT_EQ(l.type, c.valid ? c.type : -1) << c.what;
    EXPECT_EQ(l.lines.size(), 4u) << c.what;
  }
}

TEST(LegacyDocReaderSurvey, Flags) {
  struct Case {
    std::string text;
    std::uint32_t flags;
  } cases[] = {
      {Bytes({0x81, 0x31}), 0x01},  {Bytes({0x81, 0x20}), 0x02},
      {Bytes({0xFF, 0x80}), 0x04},  {Bytes({0x80, 0x80}), 0x08},
      {Bytes({0x91, 0x81}), 0x10},  {Bytes({0xB0, 0x10}), 0x20},
      {Bytes({0xB0, 0x7F}), 0x40},  {Bytes({0xB0, 0xA1}), 0x80},
      {Bytes({0xB0, 0x40}), 0x100}, {"plain", 0},
      {Bytes({'a', 0xB0}), 0},      {Bytes({0x91, 0x81, 0xB0, 0xA1}), 0x90},
  };
  for (auto& c : cases) {
    LineStore lines;
    lines.Add(Hard(c.text));
    EXPECT_EQ(SurveyTextEncoding(lines, 0x5FF, false), c.flags) << c.text;
  }
  LineStore soft;
  soft.Add(Soft("a"));
  soft.Add(Soft("b"));
  EXPECT_EQ(SurveyTextEncoding(soft, 0x5FF, false), 0x400u);  // not for the last line
  LineStore many;
  many.Add(Hard(Bytes({0x81, 0x31})));
  many.Add(Hard(Bytes({0x91, 0x81})));
  EXPECT_EQ(SurveyTextEncoding(many, 0x01, false), 0x01u);  // stops at the target
}

TEST(LegacyDocReaderHelpers, UpgradeOldCodeNumbers) {
  std::string t = Bytes({0x92, 0x80, 0x92, 0x97, 0x92, 0x98, 0x92, 0x9F, 0x92, 0xA0, 0x9A, 0x80});
  UpgradeOldCodeNumbers(t, true);
  EXPECT_EQ(t, Bytes({0x92, 0x80, 0x92, 0xAE, 0x92, 0xB0, 0x92, 0xB7, 0x92, 0xA0, 0x9A, 0x80}));
  std::string u = Bytes({0x9A, 0x80, 0x9E, 0x81, 0x9F, 0x80, 0x99, 0x80, 'x', 0x9A});
  UpgradeOldCodeNumbers(u, false);
  EXPECT_EQ(u, Bytes({0x9B, 0x80, 0x9F, 0x81, 0x9F, 0x80, 0x99, 0x80, 'x', 0x9A}));
}

TEST(LegacyDocReaderHelpers, SizePairsAndTrailer) {
  std::int32_t src[16] = {29, 30, 1199, 1200, -5, 500};
  DosSizeTable t = CopyValidSizePairs(std::span<const std::int32_t, 16>(src));
  EXPECT_EQ(t[0], 304);
  EXPECT_EQ(t[1], 30);
  EXPECT_EQ(t[2], 1199);
  EXPECT_EQ(t[3], 278);
  EXPECT_EQ(t[4], 252);
  EXPECT_EQ(t[5], 500);
  EXPECT_EQ(t[15], 122);

  // A short file keeps the defaults for the values it lacks.
  const std::string s = SizeValues({100, 200}) + "\x05";
  platform::CMemFile f(std::vector<std::uint8_t>(s.begin(), s.end()));
  DosSizeTable r = ReadOldSizePairs(f);
  EXPECT_EQ(r[0], 100);
  EXPECT_EQ(r[1], 200);
  EXPECT_EQ(r[2], 278);

  struct Case {
    std::string bytes;
    std::int64_t result;
  } cases[] = {
      {Bytes({0xC4, 0xD0, 0xAD, 0xEF}), 0xEFADD0C4},
      {std::string(20, '\x1A') + Bytes({0x00, 0xD0, 0xAD, 0xEF}), 0xEFADD000},
      {std::string(21, '\x1A') + Bytes({0x00, 0xD0, 0xAD, 0xEF}), -1},
      {Bytes({0x00, 0xD1, 0xAD, 0xEF}), -1},
      {Bytes({0xC4, 0xD0, 0xAD}), -1},
      {"", -1},
  };
  for (auto& c : cases) {
    platform::CMemFile m(std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
    EXPECT_EQ(FindOldTrailer(m), c.result);
    EXPECT_EQ(m.GetPosition(), 0u);
  }
}

TEST_F(LegacyDocReaderTest, SignedRecordAfterOldSoftReturnsReReadsTheText) {
  OldBinaryDoc d;
  d.text = "AB" + Bytes({0x8D, 0x8A}) + "CD\r\n";
  d.lineCount = 1;
  d.type = 'Z';
  d.flags = 1;  // keep the font-size table
  const std::string file = d.Build();
  Loaded l = Load(file);
  EXPECT_EQ(l.type, 'Z');
  EXPECT_EQ(l.result, static_cast<std::int64_t>(file.size()));
  EXPECT_EQ(l.flag, 1);
  ASSERT_EQ(l.lines.size(), 1u);  // 0x8D 0x8A stays inside the line
  EXPECT_EQ(l.lines[0].substr(0, 3), Hard("AB"));
  EXPECT_TRUE(prompter.asked().empty());
}

// What the UTF-16 text writer produces, the reader reads back.
TEST_F(LegacyDocReaderTest, Utf16WriterAndReaderAgree) {
  const std::vector<std::string> texts = {G("路基土石方数量表"), "plain ASCII", "", G("第三行，末尾")};
  platform::CMemFile out;
  ASSERT_TRUE(textcore::WriteUnicodeBom(out));
  for (const auto& t : texts) {
    ASSERT_TRUE(textcore::WriteTextAsUnicode(t, out));
    ASSERT_TRUE(textcore::WriteUnicodeLineEnd(out));
  }
  const auto& data = out.Data();
  Loaded l = Load(std::string(data.begin(), data.end()));
  ASSERT_EQ(l.lines.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(l.lines[i], Hard(texts[i]));
}

namespace {

// What the look over a line's bytes finds, one byte at a time.
LineScan ScanByteByByte(const std::string& bytes) {
  const auto* t = reinterpret_cast<const unsigned char*>(bytes.data());
  LineScan s;
  while (s.end < bytes.size() && t[s.end] >= 0x20) ++s.end;
  for (std::size_t i = 0; i < s.end; ++i) {
    s.has8A = s.has8A || t[i] == 0x8A;
    if (i + 1 < s.end) {
      s.twoA1 = s.twoA1 || (t[i] == 0xA1 && t[i + 1] == 0xA1);
      s.oldLeadPair = s.oldLeadPair || (t[i] >= 0x81 && t[i] <= 0x9F && t[i + 1] >= 0x80);
    }
  }
  return s;
}

// Whether a stored line holds a pair of the old code form, walked as the
// reader's question about such pairs defines it: after the line-end byte,
// up to a zero byte, a byte 0x80 or above taking the next with it.
bool WalkedOldFormPair(const std::string& stored) {
  const std::string text = stored.substr(1, stored.find('\0', 1) == std::string::npos ? std::string::npos
                                                                                      : stored.find('\0', 1) - 1);
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t k = 0; k + 1 < text.size();) {
    if (t[k] < 0x80) {
      ++k;
      continue;
    }
    if (t[k] >= 0x81 && t[k] <= 0x9F && t[k + 1] >= 0x80) return true;
    k += 2;
  }
  return false;
}

// Two bytes that are, or only look like, a pair of the old code form.
const std::vector<std::string>& PairsAndLookalikes() {
  static const std::vector<std::string> pairs = {
      Bytes({0x91, 0x81}), Bytes({0x81, 0xFE}), Bytes({0x9F, 0x80}), Bytes({0x85, 0x32}), Bytes({0x80, 0x91}),
      Bytes({0xA0, 0x90}), Bytes({0x9F, 0x7F}), Bytes({0xA1, 0xA1}), Bytes({0xB0, 0x91}), Bytes({0x92, 0x8A}),
  };
  return pairs;
}

}  // namespace

// The one look over a line's bytes finds what a look at each byte finds:
// the first control byte and, before it, the marks the reader's slower
// checks go by, wherever they stand from an eight-byte boundary.
TEST(LineScanTable, SameAsByteByByte) {
  const std::vector<std::string> prefixes = {"", "a", Bytes({0xB0, 0xA1}), Bytes({0x91}), Bytes({0xA1})};
  const std::vector<std::string> ends = {"", "\n", "\r\n", std::string(1, '\0'), Bytes({0x09, 0x91, 0x81})};
  for (const std::string& prefix : prefixes) {
    for (std::size_t at = 0; at <= 33; ++at) {
      for (const std::string& pair : PairsAndLookalikes()) {
        for (const std::string& end : ends) {
          for (std::size_t after : {0, 1, 2, 7, 8, 9, 20}) {
            const std::string bytes = prefix + std::string(at, 'x') + pair + std::string(after, 'y') + end;
            const LineScan fast = ScanLine(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            const LineScan slow = ScanByteByByte(bytes);
            SCOPED_TRACE(testing::PrintToString(bytes));
            EXPECT_EQ(fast.end, slow.end);
            EXPECT_EQ(fast.has8A, slow.has8A);
            EXPECT_EQ(fast.twoA1, slow.twoA1);
            EXPECT_EQ(fast.oldLeadPair, slow.oldLeadPair);
            EXPECT_EQ(fast.leadRunStart, textcore::LeadRunStart(reinterpret_cast<const unsigned char*>(bytes.data()), fast.end));
          }
        }
      }
    }
  }
  // Bytes 0x80 to 0xFF at the end, with no control byte after them.
  for (int last = 0x80; last <= 0xFF; ++last) {
    for (std::size_t at = 0; at <= 17; ++at) {
      const std::string bytes = std::string(at, 'x') + Bytes({0x91, last});
      const LineScan fast = ScanLine(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      const LineScan slow = ScanByteByByte(bytes);
      EXPECT_EQ(fast.end, slow.end) << at << ' ' << last;
      EXPECT_EQ(fast.twoA1, slow.twoA1) << at << ' ' << last;
      EXPECT_EQ(fast.oldLeadPair, slow.oldLeadPair) << at << ' ' << last;
      EXPECT_EQ(fast.leadRunStart, textcore::LeadRunStart(reinterpret_cast<const unsigned char*>(bytes.data()), fast.end))
          << at << ' ' << last;
    }
  }
}

// Reading a text in one look a line gives the lines a walk of the text
// gives, and asks about old-form pairs exactly when a walk over the lines
// read finds one: pairs and lookalikes at every place from a sixteen-byte
// boundary, both line ends, a last line without one, high bytes at the end.
TEST_F(LegacyDocReaderTest, OneLookReadsAsTheWalksDo) {
  const std::string gbk = Bytes({0xB0, 0xA1});
  std::vector<std::string> tails = {""};
  for (int b : {0x80, 0x81, 0x91, 0x9F, 0xA0, 0xA1, 0xB0, 0xFE, 0xFF}) tails.push_back(Bytes({b}));
  for (const char* lineEnd : {"\n", "\r\n"}) {
    for (std::size_t at = 0; at <= 33; ++at) {
      for (const std::string& pair : PairsAndLookalikes()) {
        for (bool gbkBefore : {false, true}) {
          for (const std::string& tail : tails) {
            // What stands before the pair: single bytes, or characters and a
            // single byte when the place is odd.
            std::string before;
            if (gbkBefore) {
              for (std::size_t k = 0; k + 2 <= at; k += 2) before += gbk;
              if (at % 2) before += "z";
            } else {
              before.assign(at, 'z');
            }
            const std::string line = before + pair + "w" + gbk;
            const std::string bytes =
                "CD" + std::string(lineEnd) + line + lineEnd + line + gbk + lineEnd + "EF" + tail;
            prompter.Clear();
            prompter.Answer(platform::IDNO);
            const Loaded l = Load(bytes);
            SCOPED_TRACE(testing::PrintToString(bytes));
            bool walked = false;
            for (const std::string& stored : l.lines) walked = walked || WalkedOldFormPair(stored);
            EXPECT_EQ(l.result == kAskedAboutCodes, walked);
            ASSERT_GE(l.lines.size(), 4u);
            EXPECT_EQ(l.lines[0], Hard("CD"));
            if (pair == Bytes({0xA1, 0xA1})) continue;  // a full-width blank, cleaned as such
            EXPECT_EQ(l.lines[1], Hard(line));
            EXPECT_EQ(l.lines[2], Hard(line + gbk));
            if (tail.empty()) {
              EXPECT_EQ(l.lines[3], Hard("EF"));
            }
          }
        }
      }
    }
  }
}

}  // namespace legacy_doc_reader_cases
