// Text conversions: UTF-16 output, cleaning imported bytes, font names and
// font codes, and the tables of the conversion data file.
#include "textcore/conversions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/cfile.h"
#include "platform/cp936.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace conversions_cases {

using platform::G;
using namespace textcore;

namespace {

const std::filesystem::path kDataFolder = std::filesystem::path(EFAD_TEST_DATA) / "../../textcore/data";

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

std::string Hex(std::string_view s) {
  static const char* d = "0123456789ABCDEF";
  std::string h;
  for (unsigned char c : s) {
    h.push_back(d[c >> 4]);
    h.push_back(d[c & 15]);
  }
  return h;
}

// A file whose every write fails, as a full disk does.
class FullDiskFile : public platform::CMemFile {
 public:
  void Write(const void*, std::size_t) override {
    throw platform::CFileException(platform::CFileException::diskFull, "full");
  }
};

}  // namespace

TEST(ConversionsRemoveInvalidBytes, Cases) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {Bytes({'A', 0x07, 'B', 0xB0, 0x10, 'C'}), "ABC"},
      {Bytes({'x', 0x81, 0x31, 'y'}), Bytes({'x', 0x81, 0x31, 'y'})},  // current-form code stays
      {Bytes({0x1B, 'a', 0x0D, 0x0A}), Bytes({0x1B, 'a'})},            // ESC kept, CR LF gone
      {Bytes({'a', 0xD6, 0xD0, 0xD6}), Bytes({'a', 0xD6, 0xD0})},      // lead byte at the end cut
      {Bytes({0xB0, 0x20, 0xB0, 0x3F, 0x90, 0x40}), Bytes({0xB0, 0x3F, 0x90, 0x40})},
      {"", ""},
  };
  for (auto& c : cases) {
    std::string t = c.in;
    EXPECT_EQ(RemoveInvalidBytes(t), c.out.size()) << Hex(c.in);
    EXPECT_EQ(Hex(t), Hex(c.out));
  }
}

TEST(ConversionsFonts, ClassifyWestern) {
  EXPECT_EQ(ClassifyWesternFont("arial"), 6);
  EXPECT_EQ(ClassifyWesternFont("ARIAL BLACK"), 3);
  EXPECT_EQ(ClassifyWesternFont("Courier New"), 1);
  EXPECT_EQ(ClassifyWesternFont("Clarendon Condensed"), 9);
  EXPECT_EQ(ClassifyWesternFont("Aria"), 0);  // not a prefix match
  EXPECT_EQ(ClassifyWesternFont("Unknown Face"), 0);
}

TEST(ConversionsFonts, ClassifyChinese) {
  struct Case {
    const char* face;
    int number;
  } cases[] = {
      {"宋体", 0},  {"宋体繁", 13},   {"行楷", 6},   {"楷体_GB2312", 2}, {"方正姚体", 11}, {"华文细圆", 8},
      {"隶书", 5},  {"隶书变体", 50}, {"黑体", 3},   {"大黑", 10},       {"华文仿宋", 1},  {"综艺体", 18},
      {"琥珀", 23}, {"粗圆", 25},     {"Arial", 50}, {"方正魏碑", 7},    {"粗楷", 22},     {"中圆", 24},
  };
  for (auto& c : cases) EXPECT_EQ(ClassifyChineseFont(G(c.face)), c.number) << c.face;
}

TEST(ConversionsFonts, MakeFontControlCodes) {
  // Height -32: width 32, ratio 100, size 21 -> index 5, normal width.
  EXPECT_EQ(Hex(MakeFontControlCodes(-32, 999, 3, 0x123456)),
            "8A32"
            "8331");
  // Colour within 7 of red (255,0,0) in every channel gives palette index 12.
  EXPECT_EQ(Hex(MakeFontControlCodes(-32, 0, 3, 0x0000F9)),
            "8A32"
            "8331"
            "8C21");
  EXPECT_EQ(Hex(MakeFontControlCodes(-32, 0, 3, 0x0000F7)),
            "8A32"
            "8331");
  // Black is the first palette colour.
  EXPECT_EQ(Hex(MakeFontControlCodes(-32, 0, 0, 0x000000)),
            "8A32"
            "8031"
            "8021");
  // Narrow and wide: ratio 50 and 200.
  EXPECT_EQ(Hex(MakeFontControlCodes(32, 16, 0, 0x123456)).substr(0, 4), "9A32");
  EXPECT_EQ(Hex(MakeFontControlCodes(32, 64, 0, 0x123456)).substr(0, 4), "AA32");
  // Font numbers outside 0..23 become 0.
  EXPECT_EQ(Hex(MakeFontControlCodes(32, 32, 24, 0x123456)).substr(4), "8031");
  EXPECT_EQ(Hex(MakeFontControlCodes(32, 32, -1, 0x123456)).substr(4), "8031");
  // Very large and zero heights stay within the size codes.
  EXPECT_EQ(Hex(MakeFontControlCodes(1000, 1000, 1, 0x123456)),
            "8032"
            "8131");
  EXPECT_EQ(MakeFontControlCodes(0, 10, 1, 0x123456).size(), 4u);
}

TEST(ConversionsUnicode, WriteTextAsUnicodeMatchesIconv) {
  // printf 'A\xd6\xd0\xce\xc4' | iconv -f GBK -t UTF-16LE  ->  41 00 2d 4e 87 65
  platform::CMemFile f;
  ASSERT_TRUE(WriteUnicodeBom(f));
  ASSERT_TRUE(WriteTextAsUnicode(Bytes({'A', 0xD6, 0xD0, 0xCE, 0xC4}), f));
  ASSERT_TRUE(WriteUnicodeLineEnd(f));
  std::string out(f.Data().begin(), f.Data().end());
  EXPECT_EQ(Hex(out),
            "FFFE"
            "4100"
            "2D4E"
            "8765"
            "0D000A00");
}

TEST(ConversionsUnicode, UnconvertiblePairsAreLeftOutAndLeadAtEndEnds) {
  platform::CMemFile f;
  ASSERT_TRUE(WriteTextAsUnicode(Bytes({'a', 0x80, 0x40, 0xFF, 0x40, 'b', 0xD6}), f));
  std::string out(f.Data().begin(), f.Data().end());
  EXPECT_EQ(Hex(out),
            "6100"
            "6200");
}

TEST(ConversionsUnicode, WriteFailureIsReported) {
  FullDiskFile f;
  EXPECT_FALSE(WriteTextAsUnicode("abc", f));
  EXPECT_FALSE(WriteUnicodeBom(f));
  EXPECT_FALSE(WriteUnicodeLineEnd(f));
}

class ConversionsTables : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(big5.Load(kDataFolder, "ZOZAVAV1.OVI", kBig5Table));
    ASSERT_TRUE(st.Load(kDataFolder, "zozavav1.ovi", kSimplifiedTraditionalTable));  // any case
  }
  CodeConvTable big5, st;
};

// Every BIG5 code through the delivered data file equals glibc iconv's
// CP950 -> GBK mapping (tools/gen_big5_fixture.py). The one row where the
// two sources differ is 0xC6A1..0xC6FE, which iconv leaves unmapped.
TEST_F(ConversionsTables, EveryBig5CodeMatchesIconv) {
  std::ifstream in(std::filesystem::path(EFAD_TEST_DATA) / "data/big5_to_gbk_iconv.txt");
  ASSERT_TRUE(in);
  std::string line;
  int rows = 0, compared = 0, unmappedByIconv = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    const int a = std::stoi(first, nullptr, 16);
    ++rows;
    std::vector<int> trails;
    for (int b = 0x40; b <= 0x7E; ++b) trails.push_back(b);
    for (int b = 0xA1; b <= 0xFE; ++b) trails.push_back(b);
    for (int b : trails) {
      std::string want;
      ASSERT_TRUE(fields >> want) << line.substr(0, 2);
      std::uint8_t pair[2] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
      int r = Big5CharToGb(std::span<std::uint8_t, 2>(pair), big5);
      char got[5];
      std::snprintf(got, sizeof got, "%02X%02X", pair[0], pair[1]);
      if (want == "----") {
        ++unmappedByIconv;
        if (a != 0xC6) {
          EXPECT_EQ(r, 0) << std::hex << a << " " << b;
          EXPECT_EQ(pair[0], a);
          EXPECT_EQ(pair[1], b);
        }
      } else {
        ++compared;
        EXPECT_EQ(r, 1) << std::hex << a << " " << b;
        EXPECT_EQ(got, want) << std::hex << a << " " << b;
      }
    }
  }
  EXPECT_EQ(rows, 87);
  EXPECT_GT(compared, 13000);
  EXPECT_LT(unmappedByIconv, 200);
}

TEST_F(ConversionsTables, Big5Refusals) {
  struct Case {
    int a, b;
  } refused[] = {{0xC7, 0x40}, {0xC8, 0xA1}, {0xA0, 0x40}, {0xFA, 0x40}, {0xA4, 0x3F},
                 {0xA4, 0x7F}, {0xA4, 0xA0}, {0xA4, 0xFF}, {0x41, 0x42}};
  for (auto c : refused) {
    std::uint8_t pair[2] = {static_cast<std::uint8_t>(c.a), static_cast<std::uint8_t>(c.b)};
    EXPECT_EQ(Big5CharToGb(std::span<std::uint8_t, 2>(pair), big5), 0) << std::hex << c.a << c.b;
    EXPECT_EQ(pair[0], c.a);
    EXPECT_EQ(pair[1], c.b);
  }
  // 0xA440 is the first character of the frequent hanzi: U+4E00.
  std::uint8_t yi[2] = {0xA4, 0x40};
  EXPECT_EQ(Big5CharToGb(std::span<std::uint8_t, 2>(yi), big5), 1);
  EXPECT_EQ(yi[0], 0xD2);
  EXPECT_EQ(yi[1], 0xBB);
  // Without a table nothing converts.
  CodeConvTable none;
  std::uint8_t p[2] = {0xA4, 0x40};
  EXPECT_EQ(Big5CharToGb(std::span<std::uint8_t, 2>(p), none), 0);
}

TEST_F(ConversionsTables, ConvertBig5TextKeepsUnmappedPairsAndDrops) {
  // 0xA3E1 is the euro sign, which GBK has only as a single byte: its table
  // entry is 0 and the pair must stay, never become a NUL pair.
  ASSERT_EQ(big5.Entry((0xA3 - 0xA1) * 157 + (0xE1 - 0xA1) + 63), 0);
  // "中文" in BIG5 is A4 A4 A4 E5.
  std::string t = Bytes({'x', 0xA4, 0xA4, 0xA3, 0xE1, 0xA4, 0x10, 0xA4, 0xE5, 'y', 0xA4});
  ConvertBig5Text(t, big5, true);
  EXPECT_EQ(Hex(t), Hex(Bytes({'x', 0xD6, 0xD0, 0xA3, 0xE1, 0xCE, 0xC4, 'y', 0xA4})));
  EXPECT_EQ(t.find('\0'), std::string::npos);
  std::string keep = Bytes({0xA4, 0x10, 'z'});
  ConvertBig5Text(keep, big5, false);
  EXPECT_EQ(Hex(keep),
            "A410"
            "7A");
}

TEST_F(ConversionsTables, SimplifiedAndTraditional) {
  struct Case {
    const char* simplified;
    const char* traditional;
  } pairs[] = {{"国", "國"}, {"门", "門"}, {"习", "習"}, {"发", "發"}, {"书", "書"}, {"汉", "漢"}};
  for (auto& c : pairs) {
    std::string s = G(c.simplified), t = G(c.traditional);
    std::uint8_t p[2] = {static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1])};
    EXPECT_EQ(SimplifiedToTraditionalChar(std::span<std::uint8_t, 2>(p), st), 1) << c.simplified;
    EXPECT_EQ(Hex(std::string(p, p + 2)), Hex(t)) << c.simplified;
    EXPECT_EQ(TraditionalToSimplifiedChar(std::span<std::uint8_t, 2>(p), st), 1) << c.traditional;
    EXPECT_EQ(Hex(std::string(p, p + 2)), Hex(s)) << c.traditional;
  }
  // A variant that only the traditional side knows: 髮 -> 发, while 发 -> 發.
  std::string fa = G("髮");
  std::uint8_t p[2] = {static_cast<std::uint8_t>(fa[0]), static_cast<std::uint8_t>(fa[1])};
  EXPECT_EQ(TraditionalToSimplifiedChar(std::span<std::uint8_t, 2>(p), st), 1);
  EXPECT_EQ(Hex(std::string(p, p + 2)), Hex(G("发")));
  // Characters that have no other form, symbols and ASCII stay.
  for (const char* same : {"中", "，", "一"}) {
    std::string s = G(same);
    std::uint8_t q[2] = {static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1])};
    EXPECT_EQ(SimplifiedToTraditionalChar(std::span<std::uint8_t, 2>(q), st), 0) << same;
    EXPECT_EQ(TraditionalToSimplifiedChar(std::span<std::uint8_t, 2>(q), st), 0) << same;
    EXPECT_EQ(Hex(std::string(q, q + 2)), Hex(s));
  }
}

TEST(ConversionsLoad, MissingOrDamagedFileLeavesTableEmpty) {
  const auto dir = std::filesystem::path(EFAD_TEST_BINARY_DIR) / "conv_load";
  std::filesystem::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };
  auto u32 = [](std::uint32_t v) {
    return Bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
  };
  // A good one-table file: directory {8, 8 + 24}, L = 24, 20 table bytes.
  std::string body(20, '\0');
  for (int i = 0; i < 20; ++i) body[i] = static_cast<char>(i ^ (((12 + i) & 0xFF) ^ 0x3D));
  write("good.ovi", u32(8) + u32(32) + u32(24) + body);
  CodeConvTable t;
  ASSERT_TRUE(t.Load(dir, "GOOD.OVI", 0));
  ASSERT_EQ(t.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(t.bytes()[i], i);
  t.Free();
  EXPECT_TRUE(t.empty());

  struct Case {
    const char* what;
    std::string bytes;
    int number;
  } cases[] = {
      {"length disagrees with the directory", u32(8) + u32(32) + u32(25) + body, 0},
      {"too short a table", u32(8) + u32(20) + u32(12) + body.substr(0, 8), 0},
      {"table cut off", u32(8) + u32(32) + u32(24) + body.substr(0, 10), 0},
      {"directory beyond the file", u32(8000) + u32(8024) + u32(24), 0},
      {"table number beyond the directory", u32(8) + u32(32) + u32(24) + body, 40},
      {"directory going backwards", u32(32) + u32(8) + u32(24) + body, 0},
      {"empty file", "", 0},
  };
  for (auto& c : cases) {
    write("bad.ovi", c.bytes);
    CodeConvTable b;
    EXPECT_FALSE(b.Load(dir, "bad.ovi", c.number)) << c.what;
    EXPECT_TRUE(b.empty()) << c.what;
    std::uint8_t p[2] = {0xA4, 0x40};
    EXPECT_EQ(Big5CharToGb(std::span<std::uint8_t, 2>(p), b), 0);
    EXPECT_EQ(SimplifiedToTraditionalChar(std::span<std::uint8_t, 2>(p), b), 0);
  }
  CodeConvTable missing;
  EXPECT_FALSE(missing.Load(dir, "NOSUCH.OVI", 0));
  EXPECT_FALSE(missing.Load(dir / "nosuchdir", "ZOZAVAV1.OVI", 1));
}

TEST(ConversionsLoad, StubTablesOfTheDeliveredFileAreAbsent) {
  // The delivered file carries no self-extractor stubs yet: tables 2 and 3
  // are present in the directory but load as empty.
  CodeConvTable t;
  EXPECT_FALSE(t.Load(kDataFolder, "ZOZAVAV1.OVI", kPackageStubTable1));
  EXPECT_FALSE(t.Load(kDataFolder, "ZOZAVAV1.OVI", kPackageStubTable2));
}

}  // namespace conversions_cases
