// The walk's own reader of dBASE tables and its checks of the records the
// program writes, on tables python3-dbf made (tests/database/data).
#include "tools/command_walk/table_checks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "database/dbf_table.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "support/test_support.h"

namespace walk {
namespace {

using platform::G;

const std::filesystem::path kTables = std::filesystem::path(EFAD_TEST_DATA) / "../../database/data";

class TableChecksTest : public ::testing::Test {
 protected:
  efadtest::TempFolder folder{"walk_tables"};
  std::filesystem::path table = folder / "plain.dbf";

  TableChecksTest() {
    std::filesystem::copy_file(kTables / "plain.dbf", table);
    std::filesystem::copy_file(kTables / "plain.dbt", folder / "plain.dbt");
  }
  // Record `record` written by the program's table with the texts typed
  // into its fields (empty: the field as it was).
  void Write(int record, const std::vector<std::string>& typed) {
    platform::CFile file;
    ASSERT_TRUE(file.Open(table, platform::CFile::modeRead));
    database::DbfTable t(table);
    ASSERT_EQ(t.ReadHeader(file), database::kDbfOk);
    ASSERT_EQ(t.ReadRecord(std::min(record, static_cast<int>(t.RecordCount()) - 1)), database::kDbfOk);
    for (std::size_t i = 0; i < typed.size(); ++i)
      if (!typed[i].empty()) t.SetFieldText(static_cast<int>(i), typed[i]);
    ASSERT_EQ(t.WriteRecord(record, false), database::kDbfOk);
  }
  // What the record entry dialog shows of a record: each value's text.
  ShownRecord Shown(const TableImage& image, int record, const std::vector<std::string>& typed) {
    platform::CFile file;
    EXPECT_TRUE(file.Open(table, platform::CFile::modeRead));
    database::DbfTable t(table);
    EXPECT_EQ(t.ReadHeader(file), database::kDbfOk);
    EXPECT_EQ(t.ReadRecord(record), database::kDbfOk);
    ShownRecord s;
    s.record = record;
    for (int i = 0; i < static_cast<int>(image.fields.size()); ++i) {
      std::string text;
      t.GetFieldText(i, text);
      s.texts.push_back(static_cast<std::size_t>(i) < typed.size() && !typed[static_cast<std::size_t>(i)].empty()
                            ? typed[static_cast<std::size_t>(i)]
                            : text);
    }
    return s;
  }
};

TEST_F(TableChecksTest, ReadsTheTablesOfAnotherWriter) {
  const TableImage t = ReadTableImage(table);
  ASSERT_EQ(t.error, "");
  ASSERT_EQ(t.fields.size(), 6u);
  EXPECT_EQ(t.fields[2].name, "PRICE");
  EXPECT_EQ(t.fields[2].type, 'N');
  EXPECT_EQ(t.fields[2].decimals, 2);
  EXPECT_EQ(t.fields[2].offset, 19);
  ASSERT_EQ(t.records.size(), 3u);
  EXPECT_EQ(t.Value(0, 0), G("水泥") + std::string(8, ' '));
  EXPECT_EQ(t.Value(1, 2), "   12.25");
  EXPECT_EQ(t.Value(2, 3), "        ");
  for (std::size_t r = 0; r < t.records.size(); ++r) EXPECT_EQ(CheckStoredRecord(t, r), "") << r;
  const TableImage a = ReadTableImage(kTables / "addresses.dbf");
  ASSERT_EQ(a.error, "");
  EXPECT_EQ(a.Value(1, 1), "steel ");
}

TEST_F(TableChecksTest, ARecordWrittenAsShownReadsBack) {
  const TableImage before = ReadTableImage(table);
  const std::vector<std::string> typed = {G("碎石"), "15", "7.5", "2024.3.9", "y"};
  Write(1, typed);
  Write(3, {"new", "", "1.25"});  // appended after the last record
  const TableImage after = ReadTableImage(table);
  ASSERT_EQ(after.error, "");
  ASSERT_EQ(after.records.size(), 4u);
  EXPECT_EQ(after.Value(1, 2), "    7.50");
  EXPECT_EQ(CheckWrittenRecord(after, 1, before.records[1], Shown(before, 1, typed), {}), "");
  ShownRecord appended = Shown(before, 2, {"new", "", "1.25"});
  appended.record = 3;
  EXPECT_EQ(CheckWrittenRecord(after, 3, before.records[2], appended, {}), "");
  for (std::size_t r = 0; r < after.records.size(); ++r) EXPECT_EQ(CheckStoredRecord(after, r), "") << r;
}

// A field written a byte to the right of its place: the record no longer
// holds what the dialog showed, and its number no longer reads as one.
TEST_F(TableChecksTest, AFieldWrittenAByteToTheRightIsFound) {
  const TableImage before = ReadTableImage(table);
  const std::vector<std::string> typed = {"", "15"};
  Write(0, typed);
  TableImage after = ReadTableImage(table);
  ASSERT_EQ(CheckWrittenRecord(after, 0, before.records[0], Shown(before, 0, typed), {}), "");
  std::string& record = after.records[0];
  const auto f = static_cast<std::size_t>(after.fields[1].offset);
  record.replace(f, 7, " " + record.substr(f, 6));
  const std::string fault = CheckWrittenRecord(after, 0, before.records[0], Shown(before, 0, typed), {});
  EXPECT_NE(fault.find("field QTY holds"), std::string::npos) << fault;
  EXPECT_NE(CheckStoredRecord(after, 0), "");
  // A character field cut inside a pair.
  after.records[0].replace(1, 1, " ");
  EXPECT_NE(CheckStoredRecord(after, 0).find("NAME"), std::string::npos);
}

// Chinese text typed into a number or a date is stored as characters,
// exactly as typed: a sound record; the same text stored as a number, or a
// number cut inside a pair, is not.
TEST_F(TableChecksTest, ChineseTextInANumberOrADateIsStoredAsTyped) {
  const TableImage before = ReadTableImage(table);
  const std::vector<std::string> typed = {"", "", G("中文"), G("某日")};
  Write(0, typed);
  const TableImage after = ReadTableImage(table);
  ASSERT_EQ(after.error, "");
  ASSERT_EQ(after.fields[2].type, 'N');
  ASSERT_EQ(after.fields[3].type, 'D');
  EXPECT_EQ(after.Value(0, 2), G("中文") + "    ");
  EXPECT_EQ(CheckStoredRecord(after, 0), "");
  EXPECT_EQ(CheckWrittenRecord(after, 0, before.records[0], Shown(before, 0, typed), {}), "");
  // Stored as the number it does not read as.
  TableImage number = after;
  number.records[0].replace(static_cast<std::size_t>(after.fields[2].offset), 8, "    0.00");
  const std::string fault = CheckWrittenRecord(number, 0, before.records[0], Shown(before, 0, typed), {});
  EXPECT_NE(fault.find("the Chinese text typed was"), std::string::npos) << fault;
  TableImage cut = after;
  cut.records[0][static_cast<std::size_t>(after.fields[2].offset) + 1] = ' ';
  EXPECT_NE(CheckStoredRecord(cut, 0).find("PRICE"), std::string::npos);
}

// A number the record keeps as characters (it was given Chinese text) may
// hold a later value as characters too, but nothing else.
TEST_F(TableChecksTest, ANumberKeptAsCharactersHoldsItsTextEitherWay) {
  const TableImage before = ReadTableImage(table);
  const std::vector<std::string> typed = {"", "", "12.5"};
  Write(1, typed);
  TableImage after = ReadTableImage(table);
  EXPECT_EQ(CheckWrittenRecord(after, 1, before.records[1], Shown(before, 1, typed), {2}), "");
  const auto at = static_cast<std::size_t>(after.fields[2].offset);
  after.records[1].replace(at, 8, "12.5    ");
  EXPECT_NE(CheckWrittenRecord(after, 1, before.records[1], Shown(before, 1, typed), {}), "");
  EXPECT_EQ(CheckWrittenRecord(after, 1, before.records[1], Shown(before, 1, typed), {2}), "");
  EXPECT_EQ(CheckStoredRecord(after, 1, {2}), "");
  EXPECT_NE(CheckStoredRecord(after, 1), "");
  after.records[1].replace(at, 8, "12.6    ");
  EXPECT_NE(CheckWrittenRecord(after, 1, before.records[1], Shown(before, 1, typed), {2}), "");
}

TEST(TextAsStoredTest, CutAtTheWidthOnAWholeCharacter) {
  EXPECT_EQ(TextAsStored(G("中文") + "  ", 6), G("中文") + "  ");
  EXPECT_EQ(TextAsStored("a" + G("中文"), 4), "a" + G("中") + " ");
  EXPECT_EQ(TextAsStored("abc", 2), "ab");
}

TEST_F(TableChecksTest, AFileShorterThanItsHeaderSaysDoesNotRead) {
  std::string bytes = efadtest::ReadFile(table);
  efadtest::WriteFile(table, bytes.substr(0, bytes.size() - 10));
  EXPECT_NE(ReadTableImage(table).error, "");
}

}  // namespace
}  // namespace walk
