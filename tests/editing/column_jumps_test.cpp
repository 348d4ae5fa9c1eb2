// Line-Bgn and Line-End: the line's text, or the table cell's text while
// typing into tables.
#include "editing/column_jumps.h"

#include <gtest/gtest.h>

#include "document/efad_doc.h"
#include "support/test_support.h"
#include "textcore/gbk_text.h"

namespace {

using efadtest::GbkByIconv;

class ColumnJumpsTest : public ::testing::Test {
 protected:
  void SetText(const std::vector<std::string>& utf8) {
    doc.m_lines.RemoveAll();
    for (const std::string& l : utf8) doc.m_lines.Add("\n" + GbkByIconv(l));
  }
  int At(int line, int displayColumn) const {
    return textcore::ColumnToOffset(doc.m_lines.Text(line), displayColumn, false);
  }
  document::CEFADDoc doc;
};

TEST_F(ColumnJumpsTest, LineStartAlternatesBetweenTheTextAndColumnZero) {
  SetText({"   indented text"});
  int column = 10;
  EXPECT_EQ(editing::FindLineStart(doc, 0, column), 0);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(editing::FindLineStart(doc, 0, column), 0);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(editing::FindLineStart(doc, 0, column), 0);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(editing::FindLineEnd(doc, 0, column), 0);
  EXPECT_EQ(column, 16);
  column = 5;
  EXPECT_EQ(editing::FindLineStart(doc, 4, column), 0);  // a missing line
  EXPECT_EQ(column, 0);
}

TEST_F(ColumnJumpsTest, TypesetTypingKeepsToTheCell) {
  SetText({"│ab│  xy  │cd│"});
  doc.m_typesetMode = 2;
  int column = At(0, 9);  // on the y
  EXPECT_EQ(editing::FindLineStart(doc, 0, column), 2);
  EXPECT_EQ(column, At(0, 8));  // the cell's text start
  // From the text start to the cell start, and back.
  EXPECT_EQ(editing::FindLineStart(doc, 0, column), 2);
  EXPECT_EQ(column, At(0, 6));
  editing::FindLineStart(doc, 0, column);
  EXPECT_EQ(column, At(0, 8));
  column = At(0, 7);  // between the cell start and its text
  editing::FindLineStart(doc, 0, column);
  EXPECT_EQ(column, At(0, 6));
  column = At(0, 8);
  EXPECT_EQ(editing::FindLineEnd(doc, 0, column), 2);
  EXPECT_EQ(column, At(0, 10));  // after the y, trailing blanks left out
  // Without the line lock the line's own ends count.
  doc.m_lineLock = 0;
  column = At(0, 9);
  EXPECT_EQ(editing::FindLineEnd(doc, 0, column), 0);
  EXPECT_EQ(column, static_cast<int>(doc.m_lines.Text(0).size()));
}

}  // namespace
