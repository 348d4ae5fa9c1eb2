// The coded file stream: buffered reading with push-back, the line rules,
// UTF-16 lines, line writing, block coding in modes 8 and 6, and write
// failures that must not pass for success.
#include "document/files/coded_file_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "document/files/block_codecs.h"
#include "document/files/coded_header.h"
#include "platform/cfile.h"
#include "platform/cp936.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace coded_file_stream_cases {

namespace {

using document::CodedFileStream;
using platform::CMemFile;
using Bytes = std::vector<std::uint8_t>;
using Key = std::array<std::uint8_t, 16>;

Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string ToString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The file is opened in binary so CR LF pairs and 0x1A bytes arrive unchanged. If the file cannot
// be opened the result is an empty string, not an error, so a test that relies on the text should
// check its size first.
std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(EFAD_TEST_DATA) + "/data/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text is read on the first call and kept for the whole run, so callers may hold the reference
// and views into it.
const std::string& Sample() {
  static const std::string text = ReadFixture("zh_cn_coreutils.gbk");
  return text;
}

// One call's outcome: result 0 is a line with a hard end or the end of the data behind it, 1 a
// soft return or a piece of a longer line. Negative results mean no line and are not stored.
struct Line {
  int result;
  std::string text;
  bool operator==(const Line&) const = default;
};

// GoogleTest finds this operator by argument lookup and prints a failed comparison as "1:AB"
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Line& l) { return os << l.result << ":" << l.text; }

// Reads content to its end through a stream with the given buffer size. The content is the same
// for each size, so a difference between two sizes points at the refill code.
std::vector<Line> ReadAllLines(std::string_view content, bool oldSoft, int bufferSize) {
  CMemFile file(ToBytes(content));
  CodedFileStream stream(bufferSize, &file);
  std::vector<Line> lines;
  for (;;) {
    // A marker text: the call that finds no more lines must leave the caller's string as it was,
    // which the check below confirms.
    std::string line = "unchanged";
    int r = stream.ReadTextLine(line, oldSoft);
    if (r < 0) {
      EXPECT_EQ(line, "unchanged");
      break;
    }
    lines.push_back({r, line});
    // Stops a reader that does not report the end, so that such a failure shows as a wrong list of
    // lines rather than a hanging test.
    if (lines.size() > 100000) break;
  }
  return lines;
}

// ---------------------------------------------------------------------------
// Plain reading

struct LineCase {
  const char* name;
  std::string input;
  bool oldSoft;
  std::vector<Line> expected;
};

TEST(CodedFileStream, LineRules) {
  const std::string pair = "\xB0\xA1";  // one GBK character
  // The third byte after CR CR belongs to the same soft return if it is LF or another CR:
  // "A\r\r\rB" gives a soft "A" and then "B", with no empty line between. A final line end adds no
  // empty line, and control bytes alone make no line. With oldSoft on, 0x8D or 0x8C can start a
  // soft return, while 0x8D 0x41 stays an ordinary pair.
  const LineCase cases[] = {
      {"soft return CR CR LF", "AB\r\r\nC", false, {{1, "AB"}, {0, "C"}}},
      {"lone CR", "AB\rC", false, {{0, "AB"}, {0, "C"}}},
      {"empty file", "", false, {}},
      {"LF only", "A\nB\n", false, {{0, "A"}, {0, "B"}}},
      {"empty lines", "\r\n\n", false, {{0, ""}, {0, ""}}},
      {"CR CR CR", "A\r\r\rB", false, {{1, "A"}, {0, "B"}}},
      {"CR CR at the end", "AB\r\r", false, {{1, "AB"}}},
      {"end mark inside",
       "AB\x1A"
       "CD",
       false,
       {{0, "AB"}}},
      {"form feed dropped",
       "A\x0C"
       "B\n",
       false,
       {{0, "AB"}}},
      {"form feed ends", "A\x0C\nB", false, {{0, "A"}, {0, "B"}}},
      {"control bytes dropped, tab kept", "A\x01\tB\x1B\n", false, {{0, "A\tB\x1B"}}},
      {"only control bytes then end", "\x01\x02", false, {}},
      {"GBK pair kept", pair + "\r\n", false, {{0, pair}}},
      {"old soft return",
       "AB\x8D\x8A"
       "CD",
       true,
       {{1, "AB"}, {0, "CD"}}},
      {"old soft return LF",
       "AB\x8C\x0A"
       "CD",
       true,
       {{1, "AB"}, {0, "CD"}}},
      {"old soft return switch off",
       "AB\x8D\x8A"
       "CD",
       false,
       {{0,
         "AB\x8D\x8A"
         "CD"}}},
      {"lead byte before control dropped", "\xB0\x05X\n", true, {{0, "X"}}},
      {"lead byte before LF dropped", "A\xB0\nX", true, {{0, "A"}, {0, "X"}}},
      {"0x8D with other trail kept", "\x8D\x41\n", true, {{0, "\x8D\x41"}}},
      {"lead byte at the very end", "A\xB0", true, {{0, "A"}}},
  };
  for (const LineCase& c : cases) {
    // A buffer of 4 bytes makes refills fall inside CR CR LF and between the two bytes of a pair;
    // with 1024 each input fits whole. Both must give the same lines.
    for (int size : {4, 1024}) {
      SCOPED_TRACE(std::string(c.name) + " buffer " + std::to_string(size));
      EXPECT_EQ(ReadAllLines(c.input, c.oldSoft, size), c.expected);
    }
  }
}

// The flag follows the byte after 0x8D: 0x8D 0x8A raises it, while 0x8D 0x0A gives the same soft
// result 1 but leaves it at 0.
TEST(CodedFileStream, OldSoftReturnFlag) {
  CMemFile file(
      ToBytes("AB\x8D\x8A"
              "CD\x8D\x0A"
              "EF"));
  CodedFileStream stream(1024, &file);
  std::string line;
  EXPECT_EQ(stream.ReadTextLine(line, true), 1);
  EXPECT_EQ(line, "AB");
  EXPECT_EQ(stream.oldSoftReturnSeen, 1);
  EXPECT_EQ(stream.ReadTextLine(line, true), 1);
  EXPECT_EQ(line, "CD");
  EXPECT_EQ(stream.ReadTextLine(line, true), 0);
  EXPECT_EQ(line, "EF");

  // A new stream is needed here, since the first one has already raised its flag.
  CMemFile other(
      ToBytes("AB\x8D\x0A"
              "CD"));
  CodedFileStream plain(1024, &other);
  EXPECT_EQ(plain.ReadTextLine(line, true), 1);
  EXPECT_EQ(plain.oldSoftReturnSeen, 0);
}

// A line holds at most 2008 bytes. 3000 bytes come as 2008 with result 1 and 992 with result 0, so
// joining pieces until a result of 0 gives the line back.
TEST(CodedFileStream, LongLinesSplitSoftBeforeACharacter) {
  std::vector<Line> lines = ReadAllLines(std::string(3000, 'x') + "\r\n", false, 1024);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (Line{1, std::string(2008, 'x')}));
  EXPECT_EQ(lines[1], (Line{0, std::string(992, 'x')}));

  // 2007 bytes, then a two-byte character: it does not fit and starts the next piece.
  std::string text = std::string(2007, 'x') + "\xB0\xA1" + "y";
  // The two settings treat bytes above ASCII differently, yet neither may part the pair: 2007 + 2
  // is one over 2008, so both of its bytes wait for the next call.
  for (bool oldSoft : {false, true}) {
    lines = ReadAllLines(text, oldSoft, 4096);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (Line{1, std::string(2007, 'x')}));
    EXPECT_EQ(lines[1], (Line{0, "\xB0\xA1y"}));
  }
  // 2006 bytes, a character, then a third byte: the character fits exactly.
  lines = ReadAllLines(std::string(2006, 'x') + "\xB0\xA1" + "z", false, 4096);
  // Here 2006 + 2 is exactly 2008, so the pair stays in the first piece and "z" alone is left for
  // the second.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text.size(), 2008u);
  EXPECT_EQ(lines[1], (Line{0, "z"}));
}

// A line just as long as the reader takes, followed by its end, is one
// line with that end: not a piece and an empty line after it.
TEST(CodedFileStream, ALineThatFillsTheRoomEndsAtItsOwnEnd) {
  // With 4 bytes the line end lies in a later refill than most of the text, so the reader has to
  // look past a full line before it can choose between a piece and a finished line.
  for (int size : {4, 1024, 4096}) {
    SCOPED_TRACE(size);
    std::vector<Line> lines = ReadAllLines(std::string(2008, 'x') + "\r\n" + "next\r\n", false, size);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (Line{0, std::string(2008, 'x')}));
    EXPECT_EQ(lines[1], (Line{0, "next"}));
    // The result 1 here comes from the CR CR itself. A reader that cut at 2008 first would also
    // return 1, but would then leave the CR CR to make an extra line, so the count of two is what
    // tells them apart.
    lines = ReadAllLines(std::string(2008, 'x') + "\r\r" + "soft\n", false, size);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (Line{1, std::string(2008, 'x')}));
    // With nothing behind the 2008th byte the result is 0: a full line at the end of the file is
    // complete, not a piece.
    lines = ReadAllLines(std::string(2008, 'x'), false, size);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (Line{0, std::string(2008, 'x')}));
  }
}

TEST(CodedFileStream, RealTextLinesMatchSplitting) {
  // The sample's lines, read through a small and a large buffer, give the
  // text back with CR LF between them.
  const std::string& text = Sample();
  // Without this check a missing sample would pass, because an empty text joins to an empty text.
  ASSERT_GT(text.size(), 200000u);
  for (int size : {4, 1024, 16382}) {
    std::vector<Line> lines = ReadAllLines(text, false, size);
    std::string joined;
    for (const Line& l : lines) {
      // A result of 1 would mean a soft return or a split line, and the CR LF added below would
      // then not match the text.
      EXPECT_EQ(l.result, 0);
      joined += l.text + "\r\n";
    }
    EXPECT_EQ(joined, text) << "buffer " << size;
  }
}

TEST(CodedFileStream, PushBackAcrossRefill) {
  CMemFile file(ToBytes("ABCDEFG"));
  // The buffer holds 4 bytes, so "ABCD" fills it and reading 'E' forces a refill.
  CodedFileStream stream(4, &file);
  std::string got;
  for (int i = 0; i < 4; ++i) got.push_back(static_cast<char>(stream.ReadRawByte()));
  EXPECT_EQ(got, "ABCD");
  EXPECT_EQ(stream.ReadRawByte(), 'E');  // refill keeps 'D' at the start
  // The byte pushed back is the first one read after the refill, where the read position has just
  // been reset.
  stream.UngetByte();
  EXPECT_EQ(stream.ReadRawByte(), 'E');
  EXPECT_EQ(stream.ReadRawByte(), 'F');
  EXPECT_EQ(stream.ReadRawByte(), 'G');
  stream.UngetByte();
  EXPECT_EQ(stream.ReadRawByte(), 'G');
  // The end of the data is reported as 0x1A together with endFlag 1. Pushing back after that must
  // not bring 'G' out again.
  EXPECT_EQ(stream.ReadRawByte(), 0x1A);
  EXPECT_EQ(stream.endFlag, 1);
  stream.UngetByte();  // nothing after the end
  EXPECT_EQ(stream.ReadRawByte(), 0x1A);
}

TEST(CodedFileStream, ReadPositionAfterHeaderLine) {
  CMemFile file(ToBytes("HEADER\r\nbody bytes"));
  CodedFileStream stream(1024, &file);
  std::string line;
  ASSERT_EQ(stream.ReadTextLine(line, false), 0);
  // "HEADER" and its CR LF take 6 + 2 = 8 bytes. The stream reads ahead, so the file's own
  // position may lie further on; ReadPosition counts the bytes handed out.
  EXPECT_EQ(stream.ReadPosition(), 8u);
  // The position is taken while the buffer is still in place. Seeking and then discarding makes
  // the next read start at byte 8 of the file instead of going on with the bytes held from before.
  file.Seek(static_cast<std::int64_t>(stream.ReadPosition()), platform::CFile::begin);
  stream.DiscardBuffer();
  char rest[32] = {};
  // 32 bytes are asked for and 10 are left: a short count with endFlag set is how the end shows.
  // The zeroed array supplies the terminator for the string comparison.
  EXPECT_EQ(stream.Read(rest, sizeof rest), 10u);
  EXPECT_STREQ(rest, "body bytes");
  EXPECT_EQ(stream.endFlag, 1);
}

TEST(CodedFileStream, PlainReadInPieces) {
  const std::string& text = Sample();
  CMemFile file(ToBytes(text));
  CodedFileStream stream(4096, &file);
  std::string back;
  // 777 does not divide 4096, so pieces often begin in one buffer load and end in the next.
  char chunk[777];
  std::size_t n;
  while ((n = stream.Read(chunk, sizeof chunk)) > 0) back.append(chunk, n);
  EXPECT_EQ(back, text);
  EXPECT_EQ(stream.endFlag, 1);
}

// ---------------------------------------------------------------------------
// UTF-16 lines

Bytes Utf16Le(std::u16string_view text) {
  Bytes b;
  for (char16_t u : text) {
    // The low byte goes first: U+7B2C becomes 0x2C 0x7B. No byte order mark is written, so the
    // tests' file positions are twice the number of units.
    b.push_back(static_cast<std::uint8_t>(u));
    b.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return b;
}

std::vector<Line> ReadUtf16Lines(const Bytes& content, std::size_t max) {
  CMemFile file(content);
  CodedFileStream stream(1024, &file);
  std::vector<Line> lines;
  std::string line;
  // The same string is used for each call without being cleared, so the expected lines also show
  // that a call replaces the old text instead of adding to it.
  int r;
  while ((r = stream.ReadUtf16Line(line, max)) >= 0 && lines.size() < 10000) lines.push_back({r, line});
  return lines;
}

TEST(CodedFileStream, Utf16Lines) {
  using platform::G;
  struct Case {
    const char* name;
    Bytes input;
    std::vector<Line> expected;
  };
  Bytes odd = Utf16Le(u"AB");
  odd.push_back('C');
  // Some results differ from those of ReadTextLine. CR CR at the end of the data gives 0 here,
  // where the byte reader gives 1. A CR followed by a unit that cannot be converted does not end
  // the line: both are dropped and "a" and "b" join. The odd last byte is half a unit and gives no
  // text.
  const Case cases[] = {
      {"CR LF and CR CR", Utf16Le(u"第一行\r\n第二行\r\r\nX"), {{0, G("第一行")}, {1, G("第二行")}, {0, "X"}}},
      {"LF and lone CR", Utf16Le(u"a\nb\rc"), {{0, "a"}, {0, "b"}, {0, "c"}}},
      {"NUL ends the text", Utf16Le(std::u16string(u"ab\0cd", 5)), {{0, "ab"}}},
      {"end mark ends the text",
       Utf16Le(u"ab\x1A"
               "cd"),
       {{0, "ab"}}},
      {"unconvertible dropped",
       Utf16Le(u"a\xD83D\xDE00"
               "b"),
       {{0, "ab"}}},
      // The code page gives the euro sign as the lone byte 0x80, which GBK
      // text would take for the first byte of a pair.
      {"single-byte result above ASCII dropped",
       Utf16Le(u"a\x20AC"
               "b\x20AC\r\n"),
       {{0, "ab"}}},
      {"CR then unconvertible",
       Utf16Le(u"a\r\xD800"
               "b"),
       {{0, "ab"}}},
      {"CR CR then unconvertible",
       Utf16Le(u"a\r\r\xD800"
               "b"),
       {{0, "ab"}}},
      {"CR CR at the end", Utf16Le(u"a\r\r"), {{0, "a"}}},
      {"form feed", Utf16Le(u"a\fb\f\nc"), {{0, "ab"}, {0, "c"}}},
      {"control dropped, tab kept", Utf16Le(u"a\x01\tb"), {{0, "a\tb"}}},
      {"odd byte at the end", odd, {{0, "AB"}}},
      {"empty", Bytes{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The maximum of 100 is longer than any line in the table, so no result of 1 here comes from
    // splitting.
    EXPECT_EQ(ReadUtf16Lines(c.input, 100), c.expected);
  }
}

TEST(CodedFileStream, Utf16LongLinesComeInPieces) {
  // The maximum counts converted bytes, not UTF-16 units: 80 characters are 160 bytes, so the
  // first piece takes 50 characters, 100 bytes, and the second the other 30, 60 bytes.
  std::u16string text(80, u'汉');
  text += u"\r\n";
  std::vector<Line> lines = ReadUtf16Lines(Utf16Le(text), 100);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].result, 1);
  EXPECT_EQ(lines[0].text.size(), 100u);
  EXPECT_EQ(lines[1].result, 0);
  EXPECT_EQ(lines[1].text.size(), 60u);
  // A final pair may run one byte past the maximum.
  lines = ReadUtf16Lines(Utf16Le(u"a汉汉"), 2);
  ASSERT_EQ(lines.size(), 2u);
  // After "a" one byte is used, still below 2, so the next character is taken and the piece
  // becomes 3 bytes. Callers must leave room for one byte more than the maximum they pass.
  EXPECT_EQ(lines[0], (Line{1, "a" + platform::G("汉")}));
}

// After each line the file stands right behind the units the line used:
// the unit that ended the text, and an odd last byte, stay unread.
TEST(CodedFileStream, Utf16FileStandsBehindEachLine) {
  struct Case {
    const char* name;
    Bytes input;
    std::size_t max;
    std::vector<std::uint64_t> positions;  // after each call, the last one giving no line
  };
  Bytes odd = Utf16Le(u"AB");
  odd.push_back('C');
  // Two bytes a unit: "ab" CR LF ends at 8, "cd" CR CR LF adds 10 and ends at 18, "ef" ends at 22.
  // The end mark is looked at but not used up, so the call that gives no line leaves the file at
  // 22.
  const Case cases[] = {
      {"line ends and the end mark",
       Utf16Le(u"ab\r\ncd\r\r\nef\x1A"
               "gh"),
       100,
       {8, 18, 22, 22}},
      {"odd byte at the end", odd, 100, {4, 4}},
      {"pieces", Utf16Le(u"a汉汉"), 2, {4, 6, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMemFile file(c.input);
    CodedFileStream stream(1024, &file);
    std::vector<std::uint64_t> positions;
    std::string line;
    for (int n = 0; n < 10; ++n) {
      line.clear();
      const int r = stream.ReadUtf16Line(line, c.max);
      // This asks the file itself, not the stream, so whoever reads on from the file after a line
      // needs no seek.
      positions.push_back(file.GetPosition());
      if (r < 0) break;
    }
    EXPECT_EQ(positions, c.positions);
  }
}

TEST(CodedFileStream, Utf16RealTextEqualsCodePageConversion) {
  // The sample converted to UTF-16 and read back gives the same GBK lines.
  const std::string& text = Sample();
  std::u16string wide = platform::GbkToUtf16(text);
  std::vector<Line> lines = ReadUtf16Lines(Utf16Le(wide), 4000);
  std::string joined;
  for (const Line& l : lines) joined += l.text + "\r\n";
  // Results are not looked at: a line split at 4000 bytes would add a CR LF that is not in the
  // sample and fail here.
  EXPECT_EQ(joined, text);
}

// ---------------------------------------------------------------------------
// Writing lines and the end mark

TEST(CodedFileStream, WriteLineForms) {
  CMemFile file;
  // The small buffer makes the text pass through in several loads, and the written file must not
  // show it.
  CodedFileStream stream(4, &file);
  // With -1 the first byte of the text chooses the line end and is not written itself: 0x0D and
  // 0x8D give CR CR, 0x0A gives CR LF. With 0 the end is CR LF, with 1 it is CR CR.
  EXPECT_TRUE(
      stream.WriteLine("\x0D"
                       "soft",
                       -1));
  EXPECT_TRUE(
      stream.WriteLine("\x0A"
                       "hard",
                       -1));
  EXPECT_TRUE(
      stream.WriteLine("\x8D"
                       "soft too",
                       -1));
  EXPECT_TRUE(stream.WriteLine("raw", document::kNoLineEnd));
  EXPECT_TRUE(stream.WriteLine("crlf", 0));
  // The view is 8 bytes long but the text stops at its zero byte, so "cut" is written, and the
  // line end still follows.
  EXPECT_TRUE(stream.WriteLine(std::string_view("cut\0here", 8), 1));
  EXPECT_TRUE(stream.WriteEndMark());
  EXPECT_TRUE(stream.Flush());
  EXPECT_EQ(ToString(file.Data()), "soft\r\rhard\r\nsoft too\r\rrawcrlf\r\ncut\r\r\x1A");
}

TEST(CodedFileStream, FullDiskIsReportedNotSwallowed) {
  // On Linux this device accepts an open and fails each write for lack of space. Systems without
  // it skip the test.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (unsigned mode : {document::kCodingPlain, document::kCodingLzhuf, document::kCodingDos}) {
    SCOPED_TRACE(mode);
    platform::CFile file;
    ASSERT_TRUE(file.Open("/dev/full", platform::CFile::modeWrite));
    Key key{};
    CodedFileStream stream(16382, &file, mode, key);
    // 1000 bytes are fewer than the buffer holds, so the failure may not appear before Flush. The
    // result of Write is therefore not checked.
    stream.Write(Sample().data(), 1000);
    EXPECT_FALSE(stream.Flush());
    // The error stays recorded after Flush has returned false, so a caller can still ask for it
    // later.
    EXPECT_TRUE(stream.HasWriteError());
    file.Abort();
  }
  platform::CFile file;
  ASSERT_TRUE(file.Open("/dev/full", platform::CFile::modeWrite));
  CodedFileStream stream(4, &file);
  // The line is longer than the 4-byte buffer, and the failure has to show in the result of this
  // very call.
  EXPECT_FALSE(stream.WriteLine("line", 0));
  EXPECT_FALSE(stream.WriteEndMark());
  EXPECT_FALSE(stream.Flush());
  EXPECT_FALSE(document::SafeWrite(file, "x", 1));
  file.Abort();
}

TEST(CodedFileStream, FreeDiskBytes) {
  std::filesystem::path dir = EFAD_TEST_BINARY_DIR;
  // Neither the directory nor the file exists, as when a document is saved to a new place, and the
  // call must still find the disk. The result has 32 bits, so a large disk must not come out as a
  // negative number.
  std::int32_t free = document::GetFreeDiskBytes(dir / "not-yet" / "file.vtd");
  EXPECT_GT(free, 1);
}

// ---------------------------------------------------------------------------
// Coded modes

Key KeyFor(int kind, const char* password) {
  // The header is a by-product that is thrown away here; the key is the output wanted. A document
  // header takes 84 bytes, and the array leaves 32 more.
  std::array<std::uint8_t, 84 + 32> header{};
  Key key{};
  document::MakeCodedHeader(header, kind, password, {}, key);
  return key;
}

Bytes WriteCoded(unsigned mode, const Key& key, std::string_view text, int bufferSize, std::size_t piece) {
  CMemFile file;
  CodedFileStream stream(bufferSize, &file, mode, key);
  // The last piece may be shorter, since substr stops at the end of the text. The piece size must
  // not be 0, or the loop would not advance.
  for (std::size_t at = 0; at < text.size(); at += piece) {
    std::string_view part = text.substr(at, piece);
    stream.Write(part.data(), part.size());
  }
  // Flush writes out the block still being filled. It must come before Detach, since bytes not
  // flushed are not in the file.
  EXPECT_TRUE(stream.Flush());
  return file.Detach();
}

std::string ReadCodedAll(unsigned mode, const Key& key, const Bytes& coded, int bufferSize, int* dataError = nullptr) {
  CMemFile file(coded);
  CodedFileStream stream(bufferSize, &file, mode, key);
  std::string back;
  char chunk[1000];
  std::size_t n;
  while ((n = stream.Read(chunk, sizeof chunk)) > 0) back.append(chunk, n);
  // This must hold for damaged data too: a read stopped by an error also ends the stream, and
  // dataError is what tells the two apart.
  EXPECT_EQ(stream.endFlag, 1);
  if (dataError) *dataError = stream.dataError;
  return back;
}

// Walks the mode-8 blocks of a file: plain length of each (from decoding).
std::vector<std::size_t> BlockHeads(const Bytes& coded) {
  std::vector<std::size_t> heads;
  std::size_t pos = 0;
  while (pos + 2 <= coded.size()) {
    unsigned h = coded[pos] | (coded[pos + 1] << 8);
    // The raw head is kept, with the 0x4000 bit still in it, and callers compare it in that form.
    heads.push_back(h);
    // With 0x4000 set the block is stored and the low 14 bits are its body length; otherwise the
    // body is two bytes longer than the head says. Head and checksum add 2 bytes each: head 0x4001
    // makes a block of 2 + 1 + 2 = 5 bytes.
    std::size_t body = (h & 0x4000) ? (h & 0x3FFF) : h + 2;
    pos += 2 + body + 2;
  }
  // Landing exactly on the end shows that the lengths chain through the whole file, with no bytes
  // left over.
  EXPECT_EQ(pos, coded.size());
  return heads;
}

TEST(CodedFileStream, RoundTripEveryModeWithAndWithoutPassword) {
  const std::string& text = Sample();
  struct Mode {
    unsigned mode;
    int kind;
    const char* password;
    int bufferSize;
  };
  const Mode modes[] = {
      {document::kCodingLzhuf, document::kCodedKindDocument, "@", 16382},
      {document::kCodingLzhuf, document::kCodedKindDocument, "TOP SECRET", 4096},
      {document::kCodingLzhuf, document::kCodedKindPackage, "pack", 16382},
      {document::kCodingDos, document::kCodedKindDos, "@", 4096},
      {document::kCodingDos, document::kCodedKindDos, "DOSPASS", 1024},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(std::to_string(m.mode) + " " + m.password);
    Key key = KeyFor(m.kind, m.password);
    Bytes coded = WriteCoded(m.mode, key, text, m.bufferSize, 5000);
    // Real text has to shrink by over a quarter. Blocks that were merely stored would also read
    // back right, and this rules them out.
    EXPECT_LT(coded.size(), text.size() * 3 / 4);
    // Starts at a value the stream does not give for good data, so the 0 below must have come from
    // the call.
    int dataError = -1;
    EXPECT_EQ(ReadCodedAll(m.mode, key, coded, m.bufferSize, &dataError), text);
    EXPECT_EQ(dataError, 0);

    // Line by line over the decoded bytes.
    CMemFile file(coded);
    CodedFileStream stream(m.bufferSize, &file, m.mode, key);
    std::string joined, line;
    int r;
    while ((r = stream.ReadCodedLine(line)) >= 0) {
      EXPECT_EQ(r, 0);
      joined += line + "\r\n";
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(stream.oldSoftReturnSeen, 0);

    // The same bytes whatever the write pieces were.
    std::string_view head = std::string_view(text).substr(0, 40000);
    // One byte at a time against a single write of 40000 bytes: where blocks are cut must depend
    // on the bytes collected, not on the calls.
    EXPECT_EQ(WriteCoded(m.mode, key, head, m.bufferSize, 1), WriteCoded(m.mode, key, head, m.bufferSize, 40000));
  }
}

TEST(CodedFileStream, CodedModeAfterPlainHeader) {
  // A coded document: a plain header, then the coded body from the read position.
  const std::string& text = Sample();
  std::array<std::uint8_t, 84> header{};
  Key key{};
  ASSERT_EQ(document::MakeCodedHeader(header, document::kCodedKindDocument, "secret", {}, key), 84u);
  CMemFile file;
  {
    CodedFileStream out(16382, &file);
    // The header goes straight to the file, past the stream. That keeps the order right only
    // because the stream has not been given any bytes yet.
    ASSERT_TRUE(document::SafeWrite(file, header.data(), header.size()));
    out.SetCoding(document::kCodingLzhuf, key);
    out.Write(text.data(), 30000);
    ASSERT_TRUE(out.Flush());
  }
  file.SeekToBegin();
  CodedFileStream in(16382, &file);
  std::array<std::uint8_t, 84> stored{};
  ASSERT_EQ(in.Read(stored.data(), stored.size()), 84u);
  Key opened{};
  // The password was set as "secret" and is given as "SECRET": case makes no difference, and the
  // key obtained must decode the body below.
  ASSERT_TRUE(document::CheckPassword(stored, "SECRET", document::kCodedKindDocument, opened));
  // The plain read may have taken coded bytes into the buffer. The file goes back to byte 84 and
  // the buffer is emptied before the coding is switched, so that the coded reader starts at the
  // first block head.
  file.Seek(static_cast<std::int64_t>(in.ReadPosition()), platform::CFile::begin);
  in.DiscardBuffer();
  in.SetCoding(document::kCodingLzhuf, opened);
  std::string body(30000, '\0');
  EXPECT_EQ(in.Read(body.data(), body.size()), 30000u);
  EXPECT_EQ(body, text.substr(0, 30000));
  EXPECT_EQ(in.dataError, 0);
}

TEST(CodedFileStream, BlockSizesFollowTheBuffer) {
  const std::string& text = Sample();
  Key key = KeyFor(document::kCodedKindDocument, "@");
  std::vector<std::size_t> heads =
      BlockHeads(WriteCoded(document::kCodingLzhuf, key, text.substr(0, 16376), 16382, 16376));
  // A block takes 6 bytes less than the buffer size: 16382 gives 16376. One byte more opens a
  // second block, and a buffer of 4096 gives 4090, so 4091 bytes also make two.
  EXPECT_EQ(heads.size(), 1u);
  heads = BlockHeads(WriteCoded(document::kCodingLzhuf, key, text.substr(0, 16377), 16382, 16377));
  EXPECT_EQ(heads.size(), 2u);
  heads = BlockHeads(WriteCoded(document::kCodingLzhuf, key, text.substr(0, 4091), 4096, 100));
  EXPECT_EQ(heads.size(), 2u);

  // A buffer larger than a block's head can name still writes whole blocks
  // of at most 0x3FFF plain bytes, and they read back.
  std::string random(40000, '\0');
  std::mt19937 rng(3);
  for (char& c : random) c = static_cast<char>(rng());
  Bytes big = WriteCoded(document::kCodingLzhuf, key, random, 0x8000, 40000);
  heads = BlockHeads(big);
  // The buffer alone would allow 32762 bytes a block, but the head has 14 bits for the length:
  // 40000 splits into 16383, 16383 and 7234. Random bytes do not code shorter, so the first head
  // is the stored form, 0x7FFF.
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_EQ(heads[0], 0x4000u + 0x3FFF);
  EXPECT_EQ(ReadCodedAll(document::kCodingLzhuf, key, big, 0x8000), random);

  // One byte: stored, header 0x4001, the ciphered byte, the checksum.
  Bytes one = WriteCoded(document::kCodingLzhuf, key, "Q", 16382, 1);
  ASSERT_EQ(one.size(), 5u);
  EXPECT_EQ(one[0] | (one[1] << 8), 0x4001);
  // The checksum covers the head as well as the ciphered body, 3 bytes here, and is stored low
  // byte first.
  EXPECT_EQ(document::BlockChecksum16(std::span<const std::uint8_t>(one.data(), 3), 0), one[3] | (one[4] << 8));
  EXPECT_EQ(ReadCodedAll(document::kCodingLzhuf, key, one, 16382), "Q");
}

TEST(CodedFileStream, LongWritesCodeTheSameBlocksAsShortOnes) {
  // However the bytes come, the file holds the same blocks: the whole
  // blocks of a long write, more than are coded at one time, equal those
  // of writes a few hundred bytes long, also when the long write begins
  // in a block partly filled and when some blocks do not code shorter.
  std::string text;
  while (text.size() < 1200000) text += Sample();
  std::string random(40000, '\0');
  std::mt19937 rng(5);
  for (char& c : random) c = static_cast<char>(rng());
  // The random stretch is longer than two blocks, so at least one whole block inside it is stored
  // among coded neighbours.
  text.insert(500000, random);
  const Key key = KeyFor(document::kCodedKindDocument, "PASSWORD");
  const Bytes reference = WriteCoded(document::kCodingLzhuf, key, text, 16382, 700);
  EXPECT_EQ(ReadCodedAll(document::kCodingLzhuf, key, reference, 16382), text);
  struct Case {
    const char* name;
    std::vector<std::size_t> pieces;  // the rest of the text follows in one write
  };
  // Blocks hold 16376 bytes. The pieces leave the final write starting 5 bytes into a block,
  // exactly on a block boundary, and, in the last case, 2 bytes in: 16375 + 3 is 16376 + 2.
  const std::vector<Case> cases = {
      {"one write", {}},
      {"a few bytes first", {5}},
      {"whole blocks first", {3 * 16376}},
      {"one byte short of a block, then many", {16375, 70 * 16376 + 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMemFile file;
    CodedFileStream stream(16382, &file, document::kCodingLzhuf, key);
    std::size_t at = 0;
    for (std::size_t n : c.pieces) {
      stream.Write(text.data() + at, n);
      at += n;
    }
    stream.Write(text.data() + at, text.size() - at);
    EXPECT_TRUE(stream.Flush());
    // Compared as a plain truth value, so a failure does not print files of this size.
    EXPECT_TRUE(file.Data() == reference);
  }
}

TEST(CodedFileStream, DestroyedWithoutFlushLosesCollectedBytes) {
  CMemFile file;
  {
    Key key{};
    CodedFileStream stream(16382, &file, document::kCodingLzhuf, key);
    stream.Write("collected", 9);
  }
  // The destructor drops what is still collected, without writing or reporting it. Whoever writes
  // must call Flush and look at its result.
  EXPECT_TRUE(file.Data().empty());
}

TEST(CodedFileStream, FlippedByteIsADataError) {
  const std::string& text = Sample();
  Key key = KeyFor(document::kCodedKindDocument, "PW");
  Bytes coded = WriteCoded(document::kCodingLzhuf, key, text.substr(0, 50000), 16382, 50000);
  std::vector<std::size_t> heads = BlockHeads(coded);
  // 50000 is 3 * 16376 + 872, hence four blocks.
  ASSERT_EQ(heads.size(), 4u);
  // Head, body of heads[0] + 2 bytes, checksum. This form of the sum holds for a coded block,
  // whose head lacks the 0x4000 bit.
  std::size_t firstBlock = 2 + heads[0] + 2 + 2;
  // The places are the first head, two in the first body, the last checksum byte of that block,
  // and one inside the second block.
  for (std::size_t at : {std::size_t{0}, std::size_t{3}, std::size_t{100}, firstBlock - 1, firstBlock + 50}) {
    Bytes damaged = coded;
    damaged[at] ^= 0x10;
    int dataError = 0;
    std::string back = ReadCodedAll(document::kCodingLzhuf, key, damaged, 16382, &dataError);
    EXPECT_EQ(dataError, 1) << "flipped byte " << at;
    EXPECT_LT(back.size(), 50000u);
    // What was read before the damage must be right: blocks are handed out after they pass, so a
    // flip in the second block still yields the first one.
    EXPECT_EQ(back, text.substr(0, back.size()));
  }
  // A wrong key with a right checksum still fails to decode or decodes other bytes.
  Key wrong = key;
  wrong[3] ^= 0x55;
  int dataError = 0;
  std::string back = ReadCodedAll(document::kCodingLzhuf, wrong, coded, 16382, &dataError);
  EXPECT_NE(back, text.substr(0, 50000));

  // A truncated file: the last block cannot be read whole.
  Bytes cut(coded.begin(), coded.end() - 7);
  std::string partial = ReadCodedAll(document::kCodingLzhuf, key, cut, 16382, &dataError);
  EXPECT_EQ(dataError, 1);
  EXPECT_EQ(partial, text.substr(0, partial.size()));
}

TEST(CodedFileStream, BlockLargerThanTheReadBufferIsRefused) {
  // Blocks of 16376 plain bytes read through a 4096-byte stream: refused,
  // not written past the buffer.
  const std::string& text = Sample();
  Key key = KeyFor(document::kCodedKindDocument, "@");
  Bytes coded = WriteCoded(document::kCodingLzhuf, key, text.substr(0, 16376), 16382, 16376);
  int dataError = 0;
  // The key and the data are good, so the refusal comes from the block size alone. Such a file
  // needs a stream with a buffer at least as large as the writer's.
  EXPECT_EQ(ReadCodedAll(document::kCodingLzhuf, key, coded, 4096, &dataError), "");
  EXPECT_EQ(dataError, 1);
}

TEST(CodedFileStream, DosModeDamage) {
  const std::string& text = Sample();
  Key key = KeyFor(document::kCodedKindDos, "@");
  Bytes coded = WriteCoded(document::kCodingDos, key, text.substr(0, 10000), 4096, 10000);
  int dataError = 0;
  // The cut leaves the last sub-block shorter than its header says. The sub-blocks before it still
  // have to come out right.
  Bytes cut(coded.begin(), coded.end() - 3);
  std::string partial = ReadCodedAll(document::kCodingDos, key, cut, 4096, &dataError);
  EXPECT_EQ(dataError, 1);
  EXPECT_EQ(partial, text.substr(0, partial.size()));

  // A sub-block header claiming more than the buffer holds.
  Bytes huge = {0xFF, 0x1F};
  // The head 0x1FFF claims 8191 bytes and the file really has that many, so the error comes from
  // the 1024-byte buffer and not from a file that ends early.
  huge.resize(0x1FFF + 10, 0);
  EXPECT_EQ(ReadCodedAll(document::kCodingDos, key, huge, 1024, &dataError), "");
  EXPECT_EQ(dataError, 1);

  // A single trailing end mark after the sub-blocks ends the data quietly.
  Bytes marked = coded;
  // One byte is too short for a sub-block header. As 0x1A it counts as the end of the data, so
  // dataError stays 0.
  marked.push_back(0x1A);
  EXPECT_EQ(ReadCodedAll(document::kCodingDos, key, marked, 4096, &dataError), text.substr(0, 10000));
  EXPECT_EQ(dataError, 0);
}

TEST(CodedFileStream, CodedPushBack) {
  Key key = KeyFor(document::kCodedKindDocument, "@");
  Bytes coded = WriteCoded(document::kCodingLzhuf, key, std::string(20000, 'x') + "yz", 16382, 100);
  CMemFile file(coded);
  CodedFileStream stream(16382, &file, document::kCodingLzhuf, key);
  // Exactly one block of plain bytes, so the next byte has to be decoded from a new block and is
  // then pushed back at the very start of the buffer.
  std::string skip(16376, '\0');
  ASSERT_EQ(stream.Read(skip.data(), skip.size()), skip.size());
  EXPECT_EQ(stream.ReadByte(), 'x');  // from the second block
  stream.UngetByte();
  EXPECT_EQ(stream.ReadByte(), 'x');
  // Of 20002 bytes, 16376 and one more have been read for good, which leaves 3625. A push-back
  // that lost or doubled a byte would shift "yz" away from the end.
  std::string rest(3625, '\0');
  ASSERT_EQ(stream.Read(rest.data(), rest.size()), rest.size());
  EXPECT_EQ(rest.substr(rest.size() - 2), "yz");
  EXPECT_EQ(stream.ReadByte(), 0x1A);
  EXPECT_EQ(stream.endFlag, 1);
}

}  // namespace

}  // namespace coded_file_stream_cases
