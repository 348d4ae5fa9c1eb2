#include "zentrix/frontend/record_file.h"

#include <gtest/gtest.h>

#include "zx_test_support.h"

namespace zentrix {
namespace {

using zxtest::Gbk;

std::vector<Item> ReadAll(std::string bytes) {
  RecordReader r(std::move(bytes));
  std::vector<Item> items;
  while (auto it = r.Next()) items.push_back(*it);
  return items;
}

TEST(RecordFile, ItemsAcrossLineBreaksWithQuotedCommas) {
  // One record of six items broken unevenly across lines, a quoted label
  // holding commas, an empty item between commas and one at a line end.
  auto items = ReadAll("\"K1+2,3\", 12.5\r\n,abc\r\n-4e2,\r\n");
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].kind, ItemKind::Text);
  EXPECT_EQ(items[0].text, "K1+2,3");
  EXPECT_EQ(items[1].kind, ItemKind::Number);
  EXPECT_DOUBLE_EQ(items[1].number, 12.5);
  EXPECT_EQ(items[2].kind, ItemKind::Empty);
  EXPECT_EQ(items[3].kind, ItemKind::Text);
  EXPECT_EQ(items[3].text, "abc");
  EXPECT_DOUBLE_EQ(items[4].Value(), -400);
  EXPECT_EQ(items[5].kind, ItemKind::Empty);
}

TEST(RecordFile, RecordsReadByCountWhateverTheLines) {
  RecordReader r("1,2,3\r\n4\r\n5,6\n7,8\r9,10,11,12");
  auto a = r.ReadRecord(5);
  ASSERT_TRUE(a);
  EXPECT_DOUBLE_EQ((*a)[4].Value(), 5);
  auto b = r.ReadRecord(5);
  ASSERT_TRUE(b);
  EXPECT_DOUBLE_EQ((*b)[0].Value(), 6);
  EXPECT_DOUBLE_EQ((*b)[4].Value(), 10);
  EXPECT_FALSE(r.AtEnd());
  EXPECT_FALSE(r.ReadRecord(5)) << "the file ends inside the record";
}

TEST(RecordFile, AtEndIgnoresTrailingLineEndsButNotAPendingEmptyItem) {
  RecordReader r("1,\r\n\r\n");
  EXPECT_FALSE(r.AtEnd());
  ASSERT_TRUE(r.Next());
  EXPECT_FALSE(r.AtEnd()) << "an item follows the comma";
  auto e = r.Next();
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->IsEmpty());
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(RecordReader("").AtEnd());
  EXPECT_TRUE(RecordReader(" \r\n\x1a").AtEnd());
}

TEST(RecordFile, RewriteKeepsEveryItemKind) {
  std::string line = "\"title, with comma\",1.5,,\"x\",0,\"\",-2,abc,7\r\n";
  RecordReader r(line);
  auto rec = r.ReadRecord(9);
  ASSERT_TRUE(rec);
  RecordWriter w;
  w.Write(*rec);
  // An unquoted non-number is a text and comes back quoted; "" stays a text.
  EXPECT_EQ(w.Bytes(), "\"title, with comma\",1.5,,\"x\",0,\"\",-2,\"abc\",7\r\n");
  RecordReader again(w.Bytes());
  auto rec2 = again.ReadRecord(9);
  ASSERT_TRUE(rec2);
  EXPECT_EQ(*rec, *rec2);
}

TEST(RecordFile, NumericValueOfTexts) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"1.25", 1.25}, {"1,25", 1}, {"", 0},     {"abc", 0}, {"  -3.5x", -3.5}, {"+7", 7},
      {"1e3", 1000},  {"1e", 1},   {".5", 0.5}, {"5.", 5},  {"1.2.3", 1.2},    {"-", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << c.text;
  EXPECT_TRUE(IsNumberText(" 12.5 "));
  EXPECT_FALSE(IsNumberText("12.5a"));
  EXPECT_FALSE(IsNumberText("+"));
}

TEST(RecordFile, NumberTextHasNoBlanksAndFifteenDigits) {
  EXPECT_EQ(FormatNumber(12045), "12045");
  EXPECT_EQ(FormatNumber(12345.6), "12345.6");
  EXPECT_EQ(FormatNumber(1.30), "1.3");
  EXPECT_EQ(FormatNumber(-0.0), "0");
  EXPECT_EQ(FormatNumber(12345.6 - 12000), "345.6");
  EXPECT_EQ(FormatNumber(0.1 + 0.2), "0.3");
  EXPECT_EQ(FormatNumber(1234.0 / 100), "12.34");
  // A number too large for the program is still written as a number.
  RecordReader r("1e999,-1e999\r\n");
  auto rec = r.ReadRecord(2);
  ASSERT_TRUE(rec);
  RecordWriter w;
  w.Write(*rec);
  EXPECT_EQ(w.Bytes(), "1.79769313486232e+308,-1.79769313486232e+308\r\n");
  auto back = RecordReader(w.Bytes()).ReadRecord(2);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[0].kind, ItemKind::Number);
  EXPECT_GT((*back)[0].Value(), 1e308);
  EXPECT_LT((*back)[1].Value(), -1e308);
}

TEST(RecordFile, PositionsCountGbkCharacters) {
  std::string s = Gbk("│～┏ab表");
  EXPECT_EQ(GbkLength(s), 6u);
  EXPECT_EQ(GbkLeft(s, 2), Gbk("│～"));
  EXPECT_EQ(GbkMid(s, 4, 2), "ab");
  EXPECT_EQ(GbkMid(s, 6, 10), Gbk("表"));
  EXPECT_EQ(GbkMid(s, 7, 3), "");
  EXPECT_EQ(GbkCharAt(s, 3), Gbk("┏"));
  EXPECT_EQ(GbkLeft(s, 100), s);
}

// A cursor walked over a line gives, at each position, the same character
// and rest as counting from the line's start: Chinese, ASCII, mixed, a lead
// byte cut off at the end, a lead byte followed by an ASCII byte.
TEST(RecordFile, CursorAgreesWithPositionsCountedFromTheStart) {
  const std::string lines[] = {"",
                               "K12+345",
                               Gbk("推土机铲运机"),
                               Gbk("K12+3│～┏ab表 (96)"),
                               Gbk("表") + "\xB1",
                               "\xB1",
                               "ab\xB1",
                               "\xB1"
                               "a\xB1"
                               "b\x81\x40",
                               Gbk("  表") + "\x81\xFF\xFF" + "x"};
  for (const std::string& s : lines) {
    SCOPED_TRACE(s);
    const std::size_t n = GbkLength(s);
    GbkCursor c(s);
    for (std::size_t p = 1; p <= n + 2; ++p) {
      SCOPED_TRACE(p);
      EXPECT_EQ(c.AtEnd(), p > n);
      EXPECT_EQ(c.Position(), std::min(p, n + 1));
      EXPECT_EQ(c.Char(), GbkCharAt(s, p));
      EXPECT_EQ(c.Rest(), GbkMid(s, p));
      GbkCursor moved(s);
      moved.MoveTo(p);
      EXPECT_EQ(moved.Position(), c.Position());
      EXPECT_EQ(moved.Rest(), c.Rest());
      c.Next();
    }
    // A position already passed leaves the cursor where it is.
    GbkCursor back(s);
    back.MoveTo(3);
    back.MoveTo(1);
    EXPECT_EQ(back.Rest(), GbkMid(s, 3));
  }
}

TEST(RecordFile, LinesEndAtCarriageReturnOrLineFeed) {
  LineReader r("a\r\n\r\nb\rc\nd");
  std::vector<std::string> lines;
  while (!r.AtEnd()) lines.push_back(r.Next());
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "b", "c", "d"}));
}

TEST(RecordFile, NamesMatchWithoutRegardToCase) {
  zxtest::TempFolder dir;
  zxtest::WriteFile(dir / "SJZL.DAT", "1,2\r\n");
  auto r = RecordReader::Open(dir.path(), "sjzl.dat");
  ASSERT_TRUE(r);
  EXPECT_DOUBLE_EQ(r->Next()->Value(), 1);
  RecordWriter w;
  w.Write({Item::MakeNumber(3)});
  ASSERT_TRUE(w.SaveAs(dir.path(), "Sjzl.Dat"));
  EXPECT_EQ(zxtest::ReadFile(dir / "SJZL.DAT"), "3\r\n") << "the existing file is replaced";
  EXPECT_FALSE(std::filesystem::exists(dir / "Sjzl.Dat"));
  EXPECT_FALSE(RecordReader::Open(dir.path(), "missing.dat"));
  // Chinese names are GBK in the program and UTF-8 on disk.
  zxtest::WriteFile(dir / "临时文件.DAT", "x");
  EXPECT_TRUE(FileExistsNoCase(dir.path(), Gbk("临时文件.dat")));
}

TEST(RecordFile, DeleteMatchingFailsWhenNothingMatches) {
  zxtest::TempFolder dir;
  EXPECT_FALSE(DeleteMatching(dir.path(), "dp*.out"));
  zxtest::WriteFile(dir / "DPGC.OUT", "x");
  zxtest::WriteFile(dir / "dp12.Out", "x");
  zxtest::WriteFile(dir / "DPGC.DAT", "x");
  EXPECT_TRUE(DeleteMatching(dir.path(), "dp*.out"));
  EXPECT_FALSE(std::filesystem::exists(dir / "DPGC.OUT"));
  EXPECT_FALSE(std::filesystem::exists(dir / "dp12.Out"));
  EXPECT_TRUE(std::filesystem::exists(dir / "DPGC.DAT"));
}

// A file is read in pieces: items, quoted texts and CR LF pairs that cross
// the edge of a piece read as they do from the whole file in memory, and
// wide lines give each of their items.
TEST(RecordFile, FileReadInPiecesGivesTheSameItems) {
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; bytes.size() < 1200000; ++i) {
    bytes += "\"K" + std::to_string(i) + "+1,2\"," + std::to_string(i * 7) + ",,x" + std::string(i % 13, ' ');
    bytes += (i % 5 == 0) ? "\r" : (i % 3 == 0) ? "\n" : "\r\n";
    expected.insert(expected.end(), {"K" + std::to_string(i) + "+1,2", std::to_string(i * 7), "", "x"});
    if (i % 499 == 0) {
      bytes += std::string(70000, 'y') + "\r\n";  // a line longer than a piece
      expected.push_back(std::string(70000, 'y'));
    }
    if (i % 97 == 0) {
      for (int c = 0; c < 40; ++c) {
        bytes += (c ? ", c" : "c") + std::to_string(c);
        expected.push_back("c" + std::to_string(c));
      }
      bytes += (i % 2) ? "\r\n" : "\n";
    }
  }
  bytes += " \r\n\x1a";
  zxtest::TempFolder dir;
  zxtest::WriteFile(dir / "big.dat", bytes);
  auto file = RecordReader::Open(dir.path(), "BIG.DAT");
  ASSERT_TRUE(file);
  RecordReader memory(bytes);
  std::size_t n = 0;
  while (true) {
    const bool end = memory.AtEnd();
    ASSERT_EQ(file->AtEnd(), end) << "item " << n;
    if (end) break;
    auto a = memory.Next();
    auto b = file->Next();
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->kind, b->kind) << "item " << n;
    ASSERT_EQ(a->text, b->text) << "item " << n;
    ASSERT_LT(n, expected.size());
    ASSERT_EQ(b->text, expected[n]) << "item " << n;
    ++n;
  }
  EXPECT_EQ(n, expected.size());
  EXPECT_FALSE(file->ReadError());
}

// In a run, names are found in the run's listing, which follows the files the
// run makes and removes.
TEST(RecordFile, ListingOfARunFollowsItsOwnFiles) {
  zxtest::TempFolder dir;
  zxtest::WriteFile(dir / "BB1.DAT", "1\r\n");
  FolderListing listing(dir.path());
  EXPECT_TRUE(FileExistsNoCase(dir.path(), "bb1.dat"));
  RecordWriter w;
  w.Write({Item::MakeNumber(2)});
  ASSERT_TRUE(w.SaveAs(dir.path(), "Dc1.dat", Durability::Work));
  EXPECT_EQ(FileInFolder(dir.path(), "DC1.DAT"), dir / "Dc1.dat");
  EXPECT_TRUE(RemoveFileNoCase(dir.path(), "BB1.dat"));
  EXPECT_FALSE(FileExistsNoCase(dir.path(), "BB1.DAT"));
  EXPECT_FALSE(DeleteMatching(dir.path(), "bb*.dat"));
  EXPECT_TRUE(DeleteMatching(dir.path(), "DC*.DAT"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Dc1.dat"));
}

}  // namespace
}  // namespace zentrix
