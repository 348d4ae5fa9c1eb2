// Table rows as records: the type a cell's text shows, column titles from
// two header lines, the field list of a row, the first data row of a table
// and rows found by example.
#include "editing/table_records.h"

#include <gtest/gtest.h>

#include "database/dbf_table.h"
#include "document/efad_doc.h"
#include "editing_test_support.h"
#include "platform/cp936.h"

namespace {

using edittest::EditingFixture;

using platform::G;

TEST(CellFieldType, NumbersDatesAndText) {
  struct Case {
    const char* text;
    char type;
    int decimals;
  };
  // Every rejected form falls back to 'C': a leading zero ("0123", even "0"), a lone sign, an
  // inner blank, a doubled or mixed separator, fifteen digits. Thousands commas do not count as
  // decimals, so "1,234.5" has one. A blank cell shows no type at all and gives 0.
  const Case cases[] = {
      {"12.50", 'N', 2},  {" 3.00", 'N', 2},   {"7", 'N', 0},        {"-3", 'N', 0},       {"1,234.5", 'N', 1},
      {"0.5", 'N', 1},    {".5", 'N', 1},      {"2000.1.5", 'D', 0}, {"12/25/00", 'D', 0}, {"12/25/2000", 'C', 0},
      {"0123", 'C', 0},   {"0", 'C', 0},       {"+", 'C', 0},        {"12 3", 'C', 0},     {"1..2", 'C', 0},
      {"-1.2.3", 'C', 0}, {"1.2.3.4", 'C', 0}, {"12/3.4", 'C', 0},   {"1//2", 'C', 0},     {"123456789012345", 'C', 0},
      {"水泥", 'C', 0},   {"12a", 'C', 0},     {"   ", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int decimals = -1;
    EXPECT_EQ(editing::CellFieldType(G(c.text), decimals), c.type);
    // The decimals listed for dates, text and blanks are mere fillers; only numbers have them
    // compared.
    if (c.type == 'N') {
      EXPECT_EQ(decimals, c.decimals);
    }
  }
}

class TableRecords : public EditingFixture {
 protected:
  void SetUp() override {
    SetText(doc_, {G("说明"), G("┌──┬──┬───┐"), G("│名称│数量│单价  │"), G("│    │    │(元)  │"), G("├──┼──┼───┤"),
                   G("│水泥│  12│ 12.50│"), G("│砂石│   3│  3.00│"), G("│钢筋│   7│xABCy │"), G("└──┴──┴───┘")});
  }
  document::CEFADDoc doc_;
};

TEST_F(TableRecords, HeaderTitlesAndTypesOfARow) {
  const editing::TableHeader header = editing::FindTableHeader(doc_, 6);
  EXPECT_EQ(header.firstLine, 2);
  EXPECT_EQ(header.end, 4);
  EXPECT_EQ(editing::CollectColumnTitle(doc_, 3, 2, 4), G("名称"));
  // Byte 15 lies in the third cell; its two header lines are joined with their padding blanks
  // dropped.
  EXPECT_EQ(editing::CollectColumnTitle(doc_, 15, 2, 4), G("单价(元)"));
  int decimals = -1;
  EXPECT_EQ(editing::DetectColumnFieldType(doc_, 6, 15, 6, 4, decimals), 'N');
  EXPECT_EQ(decimals, 2);
  EXPECT_EQ(editing::DetectColumnFieldType(doc_, 7, 15, 6, 4, decimals), 'C') << "xABCy is text";

  database::DbfRecord record;
  ASSERT_TRUE(editing::BuildRowRecord(doc_, 6, record));
  ASSERT_EQ(record.GetFieldCount(), 3);
  EXPECT_EQ(record.GetFieldName(1), G("数量"));
  EXPECT_EQ(record.GetFieldType(0), 'C');
  EXPECT_EQ(record.GetFieldType(1), 'N');
  EXPECT_EQ(record.GetFieldWidth(2), 6);
  std::string row(doc_.m_lines.Text(6));
  EXPECT_EQ(record.ExchangeTableRow(row, 1), 0);
  std::string text;
  record.GetFieldText(2, text);
  // The cell's leading blanks survive the exchange, filling the field's width of 6.
  EXPECT_EQ(text, "  3.00");

  int counter = 0, first = 0, top = 0, last = 0;
  EXPECT_EQ(editing::FindTableDataRows(doc_, counter, first, top, last, false), 5);
  EXPECT_EQ(top, 1);
  EXPECT_EQ(last, 8);
  doc_.m_lines.RemoveAll();
  SetText(doc_, {"no table here"});
  EXPECT_EQ(editing::FindTableDataRows(doc_, counter, first, top, last, false), -1);
}

TEST_F(TableRecords, RowsFoundByExample) {
  database::DbfRecord record;
  // Built from row 7, where "xABCy" makes the third field text, then filled from row 5.
  ASSERT_TRUE(editing::BuildRowRecord(doc_, 7, record));
  EXPECT_EQ(record.GetFieldType(2), 'C');
  std::string row(doc_.m_lines.Text(5));
  ASSERT_EQ(record.ExchangeTableRow(row, 1), 0);
  record.SetFieldText(0, G("砂"));
  // The flags pick the fields to compare, so the 水泥 row's other values left in the record do not
  // matter. Part of a cell's text is enough: 砂 finds 砂石.
  EXPECT_EQ(editing::FindRecordRow(doc_, 5, 0, 8, 1, {1, 0, 0}, record), 6);
  record.SetFieldText(2, "abc");
  EXPECT_EQ(editing::FindRecordRow(doc_, 5, 0, 8, 1, {0, 0, 1}, record), 7) << "xABCy holds abc";
  record.SetFieldText(2, "xabcyz");
  EXPECT_EQ(editing::FindRecordRow(doc_, 5, 0, 8, 1, {0, 0, 1}, record), -1) << "longer than any cell";
  record.SetFieldText(0, G("水"));
  EXPECT_EQ(editing::FindRecordRow(doc_, 7, 6, 0, -1, {1, 0, 0}, record), 5) << "upward";

  // The values come in ascending GBK byte order, not in row order.
  const std::vector<std::string> values = editing::ColumnValueList(doc_, 5, 0);
  EXPECT_EQ(values, (std::vector<std::string>{G("钢筋"), G("砂石"), G("水泥")})) << "header rows left out";
}

}  // namespace
