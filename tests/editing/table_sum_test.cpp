/*
 * Adds the numbers of source tables cell by cell into an open target table and checks the rows,
 * the closing note line and the messages that result. A test opens the target, writes its sources
 * into the same temporary folder and installs a file chooser that hands their paths to
 * SumOfTables. The chooser is global, so it has to be set before the call. The last test calls the
 * cell and row helpers directly.
 */
#include "editing/table_sum.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/doc_framework.h"
#include "edit_test_support.h"
#include "platform/cp936.h"
#include "support/test_support.h"
#include "textcore/codes.h"

namespace {

using document::CEFADDoc;
using platform::G;

std::string Gbk(const std::vector<std::string>& utf8Lines) {
  std::string bytes;
  for (const std::string& l : utf8Lines) bytes += G(l) + "\r\n";
  return bytes;
}

// Tests address these rows by index from 0: rows 4 and 5 hold the numbers, row 6 only text and
// blanks. Error notes count cells from 1, so C2 is the quantity and C3 the amount.
const std::vector<std::string> kTarget = {
    "月报",
    "┌──┬────┬────┐",
    "│项目│数量    │金额    │",
    "├──┼────┼────┤",
    "│土方│5       │        │",
    "│石方│        │12.5    │",
    "│备注│说明    │        │",
    "└──┴────┴────┘",
};

class TableSumTest : public edittest::EditFixture {
 protected:
  // The installed function captures this fixture, so it must not outlive it.
  ~TableSumTest() override { editing::TheTableFilesChooser() = nullptr; }
  // Writes the file (UTF-8 lines, stored as GBK) and gives its path.
  std::string Write(const std::string& name, const std::vector<std::string>& lines) {
    const std::filesystem::path path = folder_.path() / name;
    efadtest::WriteFile(path, Gbk(lines));
    return path.string();
  }
  // The document belongs to list_: after CloseAll, target_ and any reference returned earlier are
  // dead until the target is opened again.
  CEFADDoc& OpenTarget(const std::vector<std::string>& lines = kTarget) {
    target_ = static_cast<CEFADDoc*>(list_.OpenDocumentFile(Write("target.txt", lines)));
    EXPECT_NE(target_, nullptr);
    return *target_;
  }
  void Choose(std::vector<std::string> paths) {
    // The paths are copied because the function runs after Choose has returned. An empty list
    // still counts as an answer; a cancel is an optional without a value.
    editing::TheTableFilesChooser() = [paths, this](std::string_view title, std::string_view, std::string_view folder) {
      titles_.emplace_back(title);
      folders_.emplace_back(folder);
      return std::optional<std::vector<std::string>>(paths);
    };
  }
  std::vector<std::string> TargetTexts() const {
    std::vector<std::string> out;
    for (int i = 0; i < target_->m_lines.GetSize(); ++i) out.push_back(platform::GbkToUtf8(target_->m_lines.Text(i)));
    return out;
  }

  efadtest::TempFolder folder_;
  document::DocumentList list_{[] { return std::make_unique<CEFADDoc>(); }};
  CEFADDoc* target_ = nullptr;
  std::vector<std::string> titles_, folders_;
};

TEST_F(TableSumTest, NumbersOfEveryDataRowAreAdded) {
  CEFADDoc& doc = OpenTarget();
  const std::string source = Write("a.txt", {
                                                "┌──┬────┬────┐",
                                                "│项目│数量    │金额    │",
                                                "├──┼────┼────┤",
                                                "│土方│3       │7       │",
                                                "│石方│        │0.5     │",
                                                "│备注│文字    │        │",
                                                "└──┴────┴────┘",
                                            });
  Choose({source});
  int l = 2, c = 3;
  editing::SumOfTables(doc, l, c);
  // Row 4 gives 5 + 3 = 8, and its blank amount counts as 0, so 7 remains. Row 5 gives 12.5 + 0.5
  // = 13, written without decimals. Sums are right-aligned in the cell's eight columns. Row 6 has
  // text on both sides and stays unchanged, without an error note.
  std::vector<std::string> expected = kTarget;
  expected[4] = "│土方│       8│       7│";
  expected[5] = "│石方│        │      13│";
  expected.push_back(source + " 已加入此文件.");
  EXPECT_EQ(TargetTexts(), expected);
  EXPECT_EQ(l, 8);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(titles_, std::vector<std::string>{G("请选择 参与叠加的表格 文件(一次可多选):")});
  EXPECT_EQ(folders_[0], folder_.path().string());
  EXPECT_EQ(list_.GetCount(), 1);  // the source was closed again
  // One undo record per file.
  std::int32_t ul = 0, uc = 0;
  doc.Undo(ul, uc);
  EXPECT_EQ(TargetTexts(), kTarget);
  EXPECT_FALSE(doc.CanUndo());
}

TEST_F(TableSumTest, AMismatchStopsTheAdditionAndSaysWhy) {
  struct Case {
    const char* name;
    std::vector<std::string> source;
    std::string row4, row5;  // target rows afterwards
    const char* message;
  };
  // Sums made before the fault stay, hence the note about a half addition. In the first case the
  // extra source row meets the target's bottom rule. In the second, row 5 adds 1 into its blank
  // C2, then finds no C3 in the source and gets the error note.
  const Case cases[] = {
      {"one row more",
       {"┌──┬────┬────┐", "│项目│数量    │金额    │", "├──┼────┼────┤", "│土方│1       │        │",
        "│石方│1       │        │", "│备注│        │        │", "│多余│1       │        │", "└──┴────┴────┘"},
       "│土方│       6│        │",
       "│石方│       1│12.5    │",
       " 表格行数不匹配!"},
      {"fewer cells",
       {"┌──┬────┬────┐", "│项目│数量    │金额    │", "├──┼────┼────┤", "│土方│1       │        │",
        "│石方│1           │", "│备注│        │        │", "└──┴────┴────┘"},
       "│土方│       6│        │",
       "│石方│       1│12.5    │错误列:C3",
       " 表格少列!"},
  };
  for (const Case& k : cases) {
    list_.CloseAll();
    prompter.Clear();
    CEFADDoc& doc = OpenTarget();
    const std::string source = Write("s.txt", k.source);
    Choose({source});
    int l = 0, c = 0;
    editing::SumOfTables(doc, l, c);
    const std::vector<std::string> texts = TargetTexts();
    ASSERT_EQ(texts.size(), kTarget.size() + 1) << k.name;
    EXPECT_EQ(texts[4], k.row4) << k.name;
    EXPECT_EQ(texts[5], k.row5) << k.name;
    EXPECT_EQ(texts.back(), source + " 只叠加一半.") << k.name;
    ASSERT_EQ(prompter.asked().size(), 1u) << k.name;
    EXPECT_EQ(prompter.asked()[0].text, G(source + k.message)) << k.name;
  }
}

TEST_F(TableSumTest, TextAgainstNumbersIsNotedOnTheRow) {
  CEFADDoc& doc = OpenTarget();
  const std::string source =
      Write("t.txt", {"┌──┬────┬────┐", "│项目│数量    │金额    │", "├──┼────┼────┤", "│土方│多      │2       │",
                      "│石方│        │        │", "│备注│说明    │        │", "└──┴────┴────┘"});
  Choose({source});
  int l = 0, c = 0;
  editing::SumOfTables(doc, l, c);
  const std::vector<std::string> texts = TargetTexts();
  // The text in C2 leaves the target's 5 as it was, still left-aligned, while C3 takes the 2. Such
  // a clash is noted on the row but does not stop the file.
  EXPECT_EQ(texts[4], "│土方│5       │       2│错误列:C2");
  EXPECT_EQ(texts.back(), source + " 已加入此文件.有错误列");
  EXPECT_TRUE(prompter.asked().empty());
}

TEST_F(TableSumTest, NoTableMissingFilesAndTheDocumentItself) {
  // No table in the current document.
  CEFADDoc& plain = OpenTarget({"没有表格"});
  Choose({});
  int l = 0, c = 0;
  editing::SumOfTables(plain, l, c);
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked()[0].text, G("当前文件中没有表格! \r\r应先调入其中的一个文件并改名存盘."));
  EXPECT_TRUE(titles_.empty());
  list_.CloseAll();
  prompter.Clear();

  // A missing file stops before anything is added; the document itself
  // adds nothing.
  CEFADDoc& doc = OpenTarget();
  const std::string missing = (folder_.path() / "none.txt").string();
  // The document's own path comes first, so adding it to itself would show as doubled numbers or a
  // note line before the missing file is met.
  Choose({doc.GetPathName(), missing, doc.GetPathName()});
  editing::SumOfTables(doc, l, c);
  EXPECT_EQ(TargetTexts(), kTarget);
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked()[0].text, G(missing + " 文件不存在!"));
  // Cancel.
  editing::TheTableFilesChooser() = [](std::string_view, std::string_view, std::string_view) {
    return std::optional<std::vector<std::string>>();
  };
  editing::SumOfTables(doc, l, c);
  EXPECT_EQ(TargetTexts(), kTarget);
}

TEST_F(TableSumTest, CellsAndNotes) {
  struct Class {
    const char* text;
    int expected;
  };
  // 0 means blank, 1 a number and -1 text. E5 has no digits before its exponent and 12x has a
  // letter left over, so both count as text.
  const Class classes[] = {{"", 0},       {"    ", 0}, {"12.5", 1}, {" $1,200 ", 1}, {"-3", 1},
                           {"1.5E+3", 1}, {"2d-1", 1}, {"abc", -1}, {"E5", -1},      {"12x", -1}};
  for (const Class& k : classes) EXPECT_EQ(editing::ClassifyNumericCell(k.text), k.expected) << k.text;
  EXPECT_EQ(editing::ClassifyNumericCell(G("五")), -1);

  std::string cell = "  5 ";
  // The last two arguments are the cell width and the sign: 5 + 7.25 fills six columns, 5 - 7
  // gives -2 in four, and 100000 needs six, so stars fill the four.
  editing::AddCellValue(cell, "7.25", 6, 1);
  EXPECT_EQ(cell, " 12.25");
  cell = "5";
  editing::AddCellValue(cell, "7", 4, -1);
  EXPECT_EQ(cell, "  -2");
  cell = "99999";
  editing::AddCellValue(cell, "1", 4, 1);
  EXPECT_EQ(cell, "****");

  std::string row = "x";
  // The first note writes the marker, a later one adds only its column, and a repeated column
  // changes nothing.
  editing::NoteErrorColumn(row, 2);
  editing::NoteErrorColumn(row, 5);
  editing::NoteErrorColumn(row, 2);
  EXPECT_EQ(row, "x" + G("错误列:C") + "2,C5");
  std::string longRow(1999, 'a');
  editing::NoteErrorColumn(longRow, 1);
  EXPECT_EQ(longRow.size(), 1999u);

  // A code before the target's number stays in front of the sum.
  const std::uint16_t code = textcore::MakeControlCode(0x83, 0x81);
  const std::string colour{static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
  // The code takes two bytes but no display column, so 5 + 2 = 7 is still padded to four columns
  // behind it.
  std::string target = G("│") + colour + "5   " + G("│");
  EXPECT_EQ(editing::AddTableRows(target, G("│2   │"), 1), 0);
  EXPECT_EQ(target, G("│") + colour + "   7" + G("│"));
}

}  // namespace
