// dBASE tables: tables written by python3-dbf (tools/gen_dbf_fixtures.py), a
// dBASE III one with its DBT memos and a Visual FoxPro one with the extended
// types and an FPT memo file; the values a record takes from a text; field
// names made valid; table rows of a document exchanged with fields; tables
// written and read back; damaged headers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "database/dbf_table.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "support/test_support.h"

namespace {

using database::DbfRecord;
using database::DbfTable;
using efadtest::ReadFile;
using efadtest::TempFolder;
using platform::CFile;

using platform::G;

const std::filesystem::path kData = std::filesystem::path(EFAD_TEST_DATA) / "data";

std::string TodayValue() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // Room for any int in each field, though a date takes eight letters.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return buf;
}

std::string Value(DbfRecord& r, int i) { return std::string(r.GetFieldBuffer(i), r.GetFieldWidth(i)); }

// The records of a table as python3-dbf reads them (tools/dump_dbf.py): one
// line a record, values joined by "|", UTF-8.
std::string OutsideReading(const std::filesystem::path& table) {
  const auto script = std::filesystem::path(EFAD_TEST_DATA).parent_path().parent_path() / "tools" / "dump_dbf.py";
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + table.string() + "' 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// A copy of a fixture table and its memo file in a folder of the test's own.
class DbfFixture : public ::testing::Test {
 protected:
  std::filesystem::path Copy(const char* table, const char* memo) {
    std::filesystem::copy_file(kData / table, folder_ / table);
    if (memo) std::filesystem::copy_file(kData / memo, folder_ / memo);
    return folder_ / table;
  }
  TempFolder folder_{"dbf"};
};

TEST_F(DbfFixture, DbaseThreeTableWithItsMemos) {
  const auto path = Copy("plain.dbf", "plain.dbt");
  CFile file;
  ASSERT_TRUE(file.Open(path, CFile::modeRead));
  DbfTable table(path);
  ASSERT_EQ(table.ReadHeader(file), 0);
  EXPECT_FALSE(table.IsExtended());
  ASSERT_EQ(table.GetFieldCount(), 6);
  EXPECT_EQ(table.RecordCount(), 3u);
  EXPECT_EQ(table.MemoFileName().filename(), "plain.dbt") << "found without regard to case";
  const char types[] = "CNNDLM";
  const int widths[] = {12, 6, 8, 8, 1, 10};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table.GetFieldType(i), types[i]);
    EXPECT_EQ(table.GetFieldWidth(i), widths[i]);
  }
  EXPECT_EQ(table.GetFieldName(2), "PRICE");
  EXPECT_EQ(table.GetFieldDecimals(2), 2);

  ASSERT_EQ(table.ReadRecord(0), 0);
  EXPECT_EQ(Value(table, 0), G("水泥") + std::string(8, ' '));
  EXPECT_EQ(Value(table, 1), "    12");
  EXPECT_EQ(Value(table, 2), "    3.50");
  EXPECT_EQ(Value(table, 3), "19990203");
  EXPECT_EQ(Value(table, 4), "T");
  EXPECT_EQ(Value(table, 5), G("记忆型字段"));
  std::string text;
  table.GetFieldText(3, text);
  EXPECT_EQ(text, "1999.02.03");
  EXPECT_DOUBLE_EQ(table.GetFieldNumber(2), 3.5);
  EXPECT_DOUBLE_EQ(table.GetFieldNumber(4), 1);

  // The memo line by line, then another record's from its first line.
  std::string line;
  EXPECT_EQ(table.ReadMemo(line, 0, 5), 0);
  EXPECT_EQ(line, G("第一行"));
  EXPECT_EQ(table.ReadMemo(line, 0, 5), 0);
  EXPECT_EQ(line, G("第二行"));
  EXPECT_GE(table.ReadMemo(line, 0, 5), 0);
  EXPECT_EQ(line, "third line");
  EXPECT_EQ(table.ReadMemo(line, 0, 5), -1);
  EXPECT_GE(table.ReadMemo(line, 1, 5), 0);
  EXPECT_EQ(line, "only one line");
  EXPECT_EQ(table.ReadMemo(line, 2, 5), -1) << "an empty memo: no line";
  EXPECT_EQ(table.ReadMemo(line, 0, 1), database::kDbfNotMemo);

  // An empty date and logical; a negative number.
  ASSERT_EQ(table.ReadRecord(2), 0);
  EXPECT_EQ(Value(table, 1), "    -3");
  table.GetFieldText(3, text);
  EXPECT_EQ(text, "    .  .");
  EXPECT_EQ(table.CurrentRecord(), 2);

  // Out of range.
  EXPECT_EQ(table.ReadRecord(3), database::kDbfBadRecord);
  EXPECT_EQ(table.ReadField(text, 3, 0), database::kDbfRecordRange);
  EXPECT_EQ(table.ReadField(text, 0, 6), database::kDbfShortHeader);
}

TEST_F(DbfFixture, VisualFoxProTableShowsItsExtendedTypes) {
  const auto path = Copy("vfp.dbf", "vfp.fpt");
  CFile file;
  ASSERT_TRUE(file.Open(path, CFile::modeRead));
  DbfTable table(path);
  ASSERT_EQ(table.ReadHeader(file), 0);
  EXPECT_TRUE(table.IsExtended());
  EXPECT_EQ(table.MemoFileName().filename(), "vfp.fpt");
  const char kinds[] = "CIYTBM";
  const char types[] = "CNNCNM";
  const int widths[] = {10, 12, 18, 20, 20, 10};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table.GetFieldKind(i), kinds[i]);
    EXPECT_EQ(table.GetFieldType(i), types[i]);
    EXPECT_EQ(table.GetFieldWidth(i), widths[i]);
  }
  ASSERT_EQ(table.ReadRecord(0), 0);
  EXPECT_EQ(Value(table, 1), "        1234");
  EXPECT_EQ(Value(table, 2), std::string(11, ' ') + "12.3455") << "the writer stored 123455";
  EXPECT_EQ(Value(table, 3), "2001-03-04 05:06:07 ");
  EXPECT_EQ(Value(table, 4), std::string(19, ' ') + "3") << "a double with the field's no decimals";
  ASSERT_EQ(table.ReadRecord(1), 0);
  EXPECT_EQ(Value(table, 1), "          -5");
  EXPECT_EQ(Value(table, 2), std::string(11, ' ') + "-1.5000");
  EXPECT_EQ(Value(table, 3), "1999-12-31 23:59:59 ");

  std::string line;
  EXPECT_GE(table.ReadMemo(line, 0, 5), 0);
  EXPECT_EQ(line, G("挖方"));
  EXPECT_GE(table.ReadMemo(line, 0, 5), 0);
  EXPECT_EQ(line, G("填方"));
  EXPECT_EQ(table.ReadMemo(line, 0, 5), -1);
  EXPECT_GE(table.ReadMemo(line, 1, 5), 0);
  EXPECT_EQ(line, "memo two");
}

// An FPT block gives its memo's length in 32 bits, most significant byte
// first; a memo of more than 65,535 bytes was once cut to the low 16 bits.
TEST_F(DbfFixture, FoxProMemoLongerThan64KiBIsReadWhole) {
  const auto path = Copy("vfp_big.dbf", "vfp_big.fpt");
  CFile file;
  ASSERT_TRUE(file.Open(path, CFile::modeRead));
  DbfTable table(path);
  ASSERT_EQ(table.ReadHeader(file), 0);
  ASSERT_TRUE(table.IsExtended());
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  std::string line;
  for (int r; (r = table.ReadMemo(line, 0, 1)) >= 0;) {
    lines.push_back(line);
    bytes += line.size() + 2;
  }
  ASSERT_EQ(lines.size(), 2300u);
  EXPECT_GT(bytes, 65535u);
  EXPECT_EQ(lines.front(), G("第00001行 abcdefghijklmnopqrstuvwxyz"));
  EXPECT_EQ(lines.back(), G("第02300行 abcdefghijklmnopqrstuvwxyz"));
  ASSERT_GE(table.ReadMemo(line, 1, 1), 0);
  EXPECT_EQ(line, "after");
}

// A dBASE III writer leaves memory addresses in the descriptors where later
// tables keep the values' offsets; taken for offsets they read the values of
// other fields and records. The widths place the values then.
TEST_F(DbfFixture, DescriptorAddressesAreNoOffsets) {
  const auto path = Copy("addresses.dbf", nullptr);
  CFile file;
  ASSERT_TRUE(file.Open(path, CFile::modeRead));
  DbfTable table(path);
  ASSERT_EQ(table.ReadHeader(file), 0);
  const char* want[2][3] = {{"A1  ", "水泥  ", "   12"}, {"B22 ", "steel ", "   -7"}};
  for (int r = 0; r < 2; ++r) {
    ASSERT_EQ(table.ReadRecord(r), 0);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(Value(table, f), G(want[r][f])) << r << "," << f;
  }
  std::string text;
  ASSERT_EQ(table.ReadField(text, 1, 1), 0);
  EXPECT_EQ(text, "steel ");
  EXPECT_EQ(platform::GbkToUtf8(G("A1|水泥|12\nB22|steel|-7\n")), OutsideReading(path));
}

TEST_F(DbfFixture, MissingMemoFileFailsOnceForAll) {
  const auto path = Copy("plain.dbf", nullptr);
  CFile file;
  ASSERT_TRUE(file.Open(path, CFile::modeRead));
  DbfTable table(path);
  ASSERT_EQ(table.ReadHeader(file), 0);
  std::string line;
  EXPECT_EQ(table.ReadMemo(line, 0, 5), database::kDbfMemoOpen);
  EXPECT_EQ(table.ReadMemo(line, 1, 5), database::kDbfMemoFailedBefore);
}

TEST(DbfRecordTest, TextIntoValuesByType) {
  struct Case {
    char type;
    int width, decimals;
    const char* text;   // UTF-8
    const char* value;  // UTF-8; "*today" for today's date
    char typeAfter;
  };
  const Case cases[] = {
      {'N', 5, 2, "12.5", "12.50", 'N'},
      {'N', 5, 2, "123.45", "*****", 'N'},
      {'N', 8, 2, "1,234.5", " 1234.50", 'N'},
      {'N', 6, 0, "-0.2", "     0", 'N'},
      {'N', 8, 0, "单价", "单价    ", 'C'},
      {'D', 8, 0, "99.2.30", "19990230", 'D'},
      {'D', 8, 0, "2000/1/5", "20000105", 'D'},
      {'D', 8, 0, "abc", "*today", 'D'},
      {'D', 8, 0, "20000105", "*today", 'D'},
      {'D', 8, 0, "1998.13.1", "19980101", 'D'},
      {'D', 8, 0, "1998.3.40", "19980301", 'D'},
      {'L', 1, 0, "是", "T", 'L'},
      {'L', 1, 0, "否", "F", 'L'},
      {'L', 1, 0, "  y", "T", 'L'},
      {'L', 1, 0, "", "F", 'L'},
      {'C', 5, 0, "ab\tc", "ab   ", 'C'},
      {'C', 5, 0, "  ab  ", "  ab ", 'C'},
      {'C', 5, 0, "一二三", "一二 ", 'C'},
      {'C', 4, 0, "　x", "  x ", 'C'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DbfRecord r;
    ASSERT_EQ(r.AddField("F", c.width, c.type, c.decimals), 1);
    EXPECT_EQ(r.SetFieldText(0, G(c.text)), c.width);
    const std::string want = std::strcmp(c.value, "*today") == 0 ? TodayValue() : G(c.value);
    EXPECT_EQ(Value(r, 0), want);
    EXPECT_EQ(r.GetFieldType(0), c.typeAfter);
  }
}

TEST(DbfRecordTest, FieldCorrectionsAndIntegers) {
  DbfRecord r;
  EXPECT_EQ(r.AddField("x", 0, 'C', 0), 0);
  EXPECT_EQ(r.AddField("x", 5, 'Q', 0), 0);
  ASSERT_EQ(r.AddField("  ", 3, 'c', 4), 1);
  EXPECT_EQ(r.GetFieldName(0), G("第1列"));
  EXPECT_EQ(r.GetFieldType(0), 'C');
  EXPECT_EQ(r.GetFieldDecimals(0), 0);
  ASSERT_EQ(r.AddField("d", 6, 'D', 0), 1);
  EXPECT_EQ(r.GetFieldType(1), 'C') << "too narrow for a date";
  ASSERT_EQ(r.AddField("n", 21, 'N', 2), 1);
  EXPECT_EQ(r.GetFieldType(2), 'C');
  ASSERT_EQ(r.AddField("n", 3, 'N', 2), 1);
  EXPECT_EQ(r.GetFieldType(3), 'C') << "narrower than decimals + 2";
  ASSERT_EQ(r.AddField("m", 10, 'M', 0), 1);
  EXPECT_EQ(r.GetFieldType(4), 'M');
  EXPECT_EQ(Value(r, 4), std::string(10, ' '));

  EXPECT_EQ(r.SetFieldInteger(0, 123), 3);
  EXPECT_EQ(Value(r, 0), "123");
  r.SetFieldInteger(0, 1234);
  EXPECT_EQ(Value(r, 0), "***");
  DbfRecord d;
  // 2000 x 365 days and 485 leap days (year 0 one of them) before the year.
  d.AddIntegerField("day", 730486, 8, 'D', 0);
  std::string text;
  d.GetFieldText(0, text);
  EXPECT_EQ(text, "2000.01.01");
  EXPECT_DOUBLE_EQ(d.GetFieldNumber(0), 730486);
  d.SetFieldInteger(0, 2000000);
  EXPECT_EQ(Value(d, 0), TodayValue());
  d.AddIntegerField("ok", 5, 1, 'L', 0);
  EXPECT_EQ(Value(d, 1), "T");
  d.AddTextField("n", "2*3+1", 6, 'N', 1);
  EXPECT_EQ(Value(d, 2), "   7.0");
  EXPECT_EQ(d.GetFieldWidth(7), 0);
  EXPECT_EQ(d.GetFieldBuffer(-1), nullptr);
}

TEST(DbfRecordTest, FieldNamesMadeValidAndUnique) {
  DbfRecord r;
  for (const char* name :
       {"单价", "单价", "单价", "a_b c", "!!", "很长的字段名称也要截短", "ABCDEFGHIJKL", "ABCDEFGHIJ"})
    r.AddField(G(name), 4, 'C', 0);
  r.NormalizeFieldNames();
  EXPECT_EQ(r.GetFieldName(0), G("单价"));
  EXPECT_EQ(r.GetFieldName(1), G("单价01"));
  EXPECT_EQ(r.GetFieldName(2), G("单价02"));
  EXPECT_EQ(r.GetFieldName(3), "ABC");
  EXPECT_EQ(r.GetFieldName(4), "F5");
  EXPECT_EQ(r.GetFieldName(5), G("很长的字段"));
  EXPECT_EQ(r.GetFieldName(6), "ABCDEFGHIJ");
  EXPECT_EQ(r.GetFieldName(7), "ABCDEFGH01") << "the same name as the one before once cut";
}

TEST(DbfRecordTest, TableRowsExchangeWithFields) {
  DbfRecord r;
  r.AddField("NAME", 6, 'C', 0);
  r.AddField("QTY", 4, 'N', 0);
  r.AddField("DAY", 8, 'D', 0);
  std::string line = G("│水泥  │  12│99.02.03│");
  EXPECT_EQ(r.ExchangeTableRow(line, 1), 0);
  EXPECT_EQ(Value(r, 0), G("水泥  "));
  EXPECT_EQ(Value(r, 1), "  12");
  EXPECT_EQ(Value(r, 2), "19990203");

  // Back: numbers right-aligned, a date too long for its cell loses its
  // century, table lines in a value become dashes.
  r.SetFieldText(0, G("┼x"));
  r.SetFieldText(1, "7");
  EXPECT_EQ(r.ExchangeTableRow(line, 0), 0);
  EXPECT_EQ(line, G("│—x   │   7│99.02.03│"));

  // A cell of the wrong width stops at its field.
  std::string narrow = G("│水泥│  12│");
  EXPECT_EQ(r.ExchangeTableRow(narrow, 1), 1);
  std::string missing = G("│水泥  │  12│");
  EXPECT_EQ(r.ExchangeTableRow(missing, 1), 3);

  EXPECT_EQ(r.SetFieldFromCell(line, 10, 1), 0);
  EXPECT_EQ(Value(r, 1), "   7");
  EXPECT_EQ(r.SetFieldFromCell(line, 40, 1), -1);
}

TEST(DbfTableTest, WrittenTableReadsBackAndAppends) {
  TempFolder folder("dbfw");
  const auto path = folder / "new.dbf";
  {
    DbfTable table(path);
    table.AddField(G("名称"), 8, 'C', 0);
    table.AddField("QTY", 6, 'N', 1);
    table.AddField("DAY", 8, 'D', 0);
    table.AddField("OK", 1, 'L', 0);
    table.AddField("NOTE", 10, 'M', 0);
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeReadWrite));
    ASSERT_EQ(table.WriteHeader(file), 0);
    EXPECT_EQ(table.HeaderLength(), 32 * 6 + 1);
    EXPECT_EQ(table.RecordLength(), 1 + 8 + 6 + 8 + 1 + 10);
    file.Flush();
    // A new table without records opens.
    {
      CFile again;
      ASSERT_TRUE(again.Open(path, CFile::modeRead));
      DbfTable empty(path);
      EXPECT_EQ(empty.ReadHeader(again), 0);
      EXPECT_EQ(empty.RecordCount(), 0u);
    }
    table.SetFieldText(0, G("砂石"));
    table.SetFieldText(1, "2.25");
    table.SetFieldText(2, "2001.3.4");
    table.SetFieldText(3, "T");
    ASSERT_EQ(table.WriteRecord(0, true), 0);
    table.SetFieldText(0, "steel");
    ASSERT_EQ(table.WriteRecord(1, true), 0);
    EXPECT_EQ(table.WriteRecord(3, true), database::kDbfBadRecord);
    file.Close();
  }
  const std::string bytes = ReadFile(path);
  const std::string head("\x03\x5e\x0b\x05\x02\x00\x00\x00\xc1\x00\x22\x00", 12);
  EXPECT_EQ(bytes.substr(0, 12), head);
  EXPECT_EQ(bytes.substr(32, 11), G("名称") + std::string(7, '\0'));
  EXPECT_EQ(bytes[32 + 11], 'C');
  EXPECT_EQ(bytes[64 + 12], 9) << "the second field's offset";
  EXPECT_EQ(bytes[64 + 17], 1) << "its decimals";
  EXPECT_EQ(bytes[32 * 6], '\x0D');
  EXPECT_EQ(bytes.substr(193, 34), " " + G("砂石") + "       2.320010304T9999999999");
  EXPECT_EQ(bytes.size(), 193u + 2 * 34);

  // Read back, then overwrite the first record without reopening by hand:
  // its memo block number stays.
  CFile file;
  ASSERT_TRUE(file.Open(path, CFile::modeRead));
  DbfTable table(path);
  ASSERT_EQ(table.ReadHeader(file), 0);
  ASSERT_EQ(table.RecordCount(), 2u);
  ASSERT_EQ(table.ReadRecord(1), 0);
  EXPECT_EQ(Value(table, 0), "steel   ");
  ASSERT_EQ(table.ReadRecord(0), 0);
  table.SetFieldText(1, "-1");
  ASSERT_EQ(table.WriteRecord(0, false), 0);
  std::string value;
  ASSERT_EQ(table.ReadField(value, 0, 1), 0);
  EXPECT_EQ(value, "  -1.0");
  ASSERT_EQ(table.ReadField(value, 0, 4), 0);
  EXPECT_EQ(value, "9999999999");
  ASSERT_EQ(table.WriteRecord(2, false), 0) << "appends";
  EXPECT_EQ(table.RecordCount(), 3u);
  file.Close();
  EXPECT_EQ(ReadFile(path).substr(4, 4), std::string("\x03\x00\x00\x00", 4));
}

// A header with the given descriptors (name, type, width, decimals, flags).
std::string Header(std::initializer_list<std::tuple<const char*, char, int, int, int>> fields, int recordLength) {
  std::string h(32, '\0');
  h[0] = 3;
  h[8] = static_cast<char>(32 * (fields.size() + 1) + 1);
  h[10] = static_cast<char>(recordLength & 0xFF);
  h[11] = static_cast<char>(recordLength >> 8);
  for (const auto& [name, type, width, decimals, flags] : fields) {
    std::string d(32, '\0');
    std::memcpy(d.data(), name, std::strlen(name));
    d[11] = type;
    d[16] = static_cast<char>(width);
    d[17] = static_cast<char>(decimals);
    d[18] = static_cast<char>(flags);
    h += d;
  }
  return h + '\x0D';
}

int ReadHeaderOf(const std::string& bytes, DbfTable& table) {
  platform::CMemFile file(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  return table.ReadHeader(file);
}

// A descriptor holds a width in one byte: a character field of 300 once had
// 44 written there and the table's records no longer matched its header.
// Such a table is refused before anything is written; 254 is the widest.
TEST(DbfTableTest, CharacterFieldsWiderThanADescriptorHoldsAreRefused) {
  TempFolder folder("dbfwide");
  for (int width : {255, 300, 0xFFFF}) {
    SCOPED_TRACE(width);
    const auto path = folder / ("w" + std::to_string(width) + ".dbf");
    DbfTable table(path);
    ASSERT_EQ(table.AddField("WIDE", width, 'C', 0), 1);
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeReadWrite));
    EXPECT_EQ(table.WriteHeader(file), database::kDbfBadWidth);
    file.Close();
    EXPECT_EQ(ReadFile(path), "") << "nothing written";
  }
  const auto path = folder / "widest.dbf";
  {
    DbfTable table(path);
    table.AddField("WIDE", 254, 'C', 0);
    table.AddField("QTY", 4, 'N', 0);
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeReadWrite));
    ASSERT_EQ(table.WriteHeader(file), 0);
    table.SetFieldText(0, std::string(250, 'x') + "abcd");
    table.SetFieldText(1, "17");
    ASSERT_EQ(table.WriteRecord(0, true), 0);
  }
  EXPECT_EQ(OutsideReading(path), std::string(250, 'x') + "abcd|17\n");
}

TEST(DbfTableTest, DescriptorsCheckedAndMapped) {
  {
    DbfTable t("a.dbf");
    ASSERT_EQ(ReadHeaderOf(Header({{"WIDE", 'N', 25, 2, 0}}, 26), t), 0);
    EXPECT_EQ(t.GetFieldType(0), 'C');
    EXPECT_EQ(t.GetFieldWidth(0), 25);
  }
  struct Case {
    std::string bytes;
    int result;
  };
  const Case cases[] = {
      {Header({{"N", 'N', 29, 0, 0}}, 30), database::kDbfBadWidth},
      {Header({{"D", 'D', 6, 0, 0}}, 7), database::kDbfBadWidth},
      {Header({{"L", 'L', 2, 0, 0}}, 3), database::kDbfBadWidth},
      {Header({{"M", 'M', 8, 0, 0}}, 9), database::kDbfBadWidth},
      {Header({{"X", 'X', 4, 0, 0}}, 5), database::kDbfBadRecord},
      {Header({{"C", 'C', 4, 0, 0}}, 9), database::kDbfBadRecord},  // widths against record length
      {Header({{"C", 'C', 4, 0, 0}}, 5).substr(0, 40), database::kDbfShortHeader},
      {std::string(20, '\0'), database::kDbfShortHeader},
      {Header({{"C", 'C', 4, 0, 0}}, 5).substr(0, 64), database::kDbfShortHeader},  // no terminator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    DbfTable t("a.dbf");
    EXPECT_EQ(ReadHeaderOf(c.bytes, t), c.result);
  }
  DbfTable flagged("a.dbf");
  ASSERT_EQ(ReadHeaderOf(Header({{"BIN", 'M', 4, 0, 1}, {"TXT", 'C', 3, 0, 4}}, 8), flagged), 0);
  EXPECT_TRUE(flagged.IsExtended());
  EXPECT_EQ(flagged.GetFieldKind(0), '8');
  EXPECT_EQ(flagged.GetFieldType(0), 'C');
  EXPECT_EQ(flagged.GetFieldKind(1), '2');
}

// A header that claims more records than the file holds: the table has
// the whole records the file holds (a cut record is none of them), and
// says what the header claimed.
TEST(DbfTableTest, RecordsPastTheFileEndAreNotTheTables) {
  std::string bytes = Header({{"C", 'C', 4, 0, 0}}, 5);
  bytes[4] = 5;  // five records claimed, one present and one cut short
  bytes += " abcd ab";
  platform::CMemFile file(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  DbfTable t("a.dbf");
  ASSERT_EQ(t.ReadHeader(file), 0);
  EXPECT_EQ(t.RecordCount(), 1u);
  EXPECT_EQ(t.ClaimedRecordCount(), 5u);
  EXPECT_NE(t.RecordCountWarning().find(G("只容纳1个记录")), std::string::npos);
  ASSERT_EQ(t.ReadRecord(0), 0);
  EXPECT_EQ(Value(t, 0), "abcd");
  EXPECT_EQ(t.ReadRecord(1), database::kDbfBadRecord);
}

}  // namespace
