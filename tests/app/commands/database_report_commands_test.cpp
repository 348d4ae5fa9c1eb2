// The database report command end to end on a python3-dbf table: an existing
// sample with the options dialog, new templates of each report kind through
// the type, field, wrap and width dialogs, the numbered temporary report
// documents, and the width rules of a new template.
#include "app/commands/database_report_commands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "database/dbf_table.h"
#include "database/report_generators.h"
#include "database/report_template.h"
#include "dialogs/controls/number_edit.h"
#include "dialogs/database/record_entry_dialog.h"
#include "dialogs/database/report_dialog.h"
#include "dialogs/database/report_field_dialog.h"
#include "dialogs/database/report_type_dialog.h"
#include "document/app_services.h"
#include "document/doc_framework.h"
#include "document/doc_groups.h"
#include "document/efad_doc.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"
#include "support/modal_script.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using document::CEFADDoc;
using platform::G;

// Runs app::MakeDatabaseReport on a private copy of a small table, and checks both the dialogs it
// opens and the document it fills. The fixture owns the table, the document list and the scripted
// shell and prompter, and a ModalScript answers the dialogs of one run. Report(n) then finds the
// output by its path among the open documents, and Generated() calls the report generators
// directly on the same sample to give the expected lines. For a new template Generated() has to
// come after the command, because the command writes the sample it reads.
const fs::path kReportTables = fs::path(EFAD_SOURCE_DIR) / "tests" / "database" / "data";

// Answers the modal dialogs in the order they open, naming each by its kind.
class ModalScript : public efadtest::ModalScript {
 public:
  explicit ModalScript(std::deque<Action> actions) : efadtest::ModalScript(std::move(actions), KindOf) {}

 private:
  // A dialog of another class is reported as "other", so an unexpected one shows up when a test
  // compares Kinds() with its list.
  static std::string KindOf(QDialog* modal) {
    if (dynamic_cast<dialogs::ReportTypeDialog*>(modal)) return "type";
    if (dynamic_cast<dialogs::ReportFieldDialog*>(modal)) return "fields";
    if (dynamic_cast<dialogs::ReportDialog*>(modal)) return "options";
    if (dynamic_cast<dialogs::RecordEntryDialog*>(modal)) return "widths";
    return "other";
  }
};

// Child controls are found by object name, which is the numeric control id as text; "1" is the OK
// button.
void ClickOk(QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("1"))->click(); }

class DatabaseReport : public ::testing::Test {
 protected:
  // The table has a memo field, so its .dbt is copied beside the .dbf under the same base name.
  // The path is kept in GBK because the command and the document list take it in that encoding.
  // The list owns doc_, so a count of 1 in the tests below means that no report was opened.
  void SetUp() override {
    efadtest::EnsureQtApp();
    fs::copy_file(kReportTables / "plain.dbf", folder_.path() / "plain.dbf");
    fs::copy_file(kReportTables / "plain.dbt", folder_.path() / "plain.dbt");
    tablePath_ = G((folder_.path() / "plain.dbf").string().c_str());
    ASSERT_TRUE(file_.Open(folder_.path() / "plain.dbf", platform::CFile::modeRead));
    ASSERT_EQ(table_.ReadHeader(file_), 0);
    ASSERT_EQ(table_.ReadRecord(0), 0);
    doc_ = static_cast<CEFADDoc*>(list_.OpenNewDocument());
    ASSERT_NE(doc_, nullptr);
  }
  // Closes the documents while the shell, the prompter and the temporary folders still exist; the
  // members are destroyed only after TearDown.
  void TearDown() override { list_.CloseAll(); }

  fs::path Temp() const { return temp_.path(); }
  std::string Gbk(const fs::path& p) const { return G(p.string().c_str()); }
  // Gives null when no open document has that name, so it also serves to check that no report was
  // made. Number 1 becomes EFADDB01.TMP, 12 characters and the terminator, which fits the buffer.
  CEFADDoc* Report(int n) const {
    char name[16];
    std::snprintf(name, sizeof name, "EFADDB%02d.TMP", n);
    return static_cast<CEFADDoc*>(list_.FindDocument(Gbk(Temp() / name)));
  }
  std::vector<std::string> Lines(const CEFADDoc& d, int from = 0) const {
    std::vector<std::string> out;
    for (int i = from; i < d.m_lines.GetSize(); ++i) out.emplace_back(d.m_lines.Text(i));
    return out;
  }
  // What the generator of the type makes of the template, line by line.
  std::vector<std::string> Generated(const fs::path& sample, const database::ReportSettings& given) {
    // Works on a copy: the caller presets what a dialog would have supplied, such as firstRecord,
    // and ReadReportOptions then takes the report type and the other options from the sample file.
    database::ReportSettings settings = given;
    std::vector<std::string> lines;
    int bodyStart = 0;
    EXPECT_TRUE(database::ReadReportOptions(sample, lines, bodyStart, settings));
    CEFADDoc expected;
    expected.m_lines.RemoveAll();
    // A placeholder for the notice line of a real report. The generated lines follow from index 1,
    // and Lines(expected, 1) drops the placeholder again.
    expected.m_lines.Add("\nfirst");
    // Type 2 has no case of its own and is handled by the default.
    switch (settings.reportType) {
      case 1: database::GeneratePaySlipReport({}, lines, bodyStart, table_, settings, &expected); break;
      case 3: database::GenerateCardReport({}, lines, bodyStart, table_, settings, &expected); break;
      default: database::GenerateTwoDimensionalReport({}, lines, bodyStart, table_, settings, &expected); break;
    }
    return Lines(expected, 1);
  }
  std::string FirstLine() const { return "^@ " + tablePath_ + G(" 数据库报表 (此文件为临时的,如需保存请改名存盘)"); }

  // The order of these members matters, since they are built from top to bottom and destroyed in
  // reverse. tmpdir_ needs the path of temp_, the scoped objects need the shell and prompter they
  // install, and table_ needs folder_.
  efadtest::TempFolder folder_{"dbrpt"};
  efadtest::TempFolder temp_{"dbrpttmp"};
  efadtest::ScopedTempFolder tmpdir_{temp_.path()};
  platform::ScriptedPrompter prompter_;
  platform::ScopedPrompter scopedPrompter_{prompter_};
  document::RecordingShell shell_;
  document::ScopedShell scopedShell_{shell_};
  // The factory makes CEFADDoc objects, which is what the static_casts in SetUp and Report rely
  // on.
  document::DocumentList list_{[] { return std::make_unique<CEFADDoc>(); }};
  CEFADDoc* doc_ = nullptr;
  std::string tablePath_;
  platform::CFile file_;
  // Constructed before SetUp copies the file, so at this point the path names nothing yet; the
  // header is read later.
  database::DbfTable table_{folder_.path() / "plain.dbf"};
};

TEST_F(DatabaseReport, AnExistingSampleIsAdjustedAndFilledIntoATemporaryDocument) {
  const fs::path sample = folder_.path() / "plain.sam";
  // The table path on the sample's first line differs from the open table's. The report is still
  // expected to name tablePath_, the table handed to the command.
  const std::string text = "D:\\PLAIN.DBF\r\n/TP=2/PL=60/BL=-1\r\n" + G("┏━━━━━━┳━━━━┓&head\r\n") +
                           G("┃*1          ┃*2      ┃&field\r\n") + G("┗━━━━━━┻━━━━┛&bottom\r\n");
  efadtest::WriteFile(sample, text);
  ModalScript script({[&](QDialog* d) {
    auto* options = dynamic_cast<dialogs::ReportDialog*>(d);
    ASSERT_NE(options, nullptr);
    options->Edit(1037)->SetInt(2);  // from the second record on
    ClickOk(d);
  }});
  // The result 0 does not prove that a report was made: a cancelled options dialog and a refusal
  // for lack of a free name give 0 too. The document itself has to be checked.
  EXPECT_EQ(app::MakeDatabaseReport(*doc_, tablePath_, table_, Gbk(sample)), 0);
  EXPECT_EQ(script.Kinds(), std::vector<std::string>{"options"});
  CEFADDoc* report = Report(1);
  ASSERT_NE(report, nullptr);
  const std::vector<std::string> lines = Lines(*report);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], FirstLine());
  database::ReportSettings settings;
  settings.recordCount = 3;
  // Must match the value typed into control 1037 above, or the two outputs start at different
  // records.
  settings.firstRecord = 2;
  const std::vector<std::string> want = Generated(sample, settings);
  // Guards the comparison below, which two empty lists would also pass.
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), want);
  // The second record's name, not the first's.
  bool second = false, first = false;
  // The expected lines come from the same generators as the report, so the choice of records is
  // also checked directly by content.
  for (const auto& l : lines) {
    second = second || l.find("steel") != std::string::npos;
    first = first || l.find(G("水泥")) != std::string::npos;
  }
  EXPECT_TRUE(second);
  EXPECT_FALSE(first);

  EXPECT_TRUE(report->IsTemporaryDocument());
  EXPECT_FALSE(report->IsModified());
  EXPECT_EQ(report->m_caretLine, 0);
  EXPECT_EQ(report->m_showCodes, 0);
  EXPECT_EQ(report->m_addToRecentList, 0);
  // The sample itself is untouched; the report lives in the copy.
  EXPECT_EQ(efadtest::ReadFile(sample), text);

  // Saved under another name, the report's text is what the user sees.
  const fs::path saved = folder_.path() / "kept.txt";
  ASSERT_TRUE(report->OnSaveDocument(Gbk(saved)));
  const std::string bytes = efadtest::ReadFile(saved);
  for (const std::string& l : want) EXPECT_NE(bytes.find(l), std::string::npos) << platform::GbkToUtf8(l);
}

TEST_F(DatabaseReport, CancellingTheOptionsDialogMakesNoReport) {
  const fs::path sample = folder_.path() / "plain.sam";
  efadtest::WriteFile(sample, "D:\\PLAIN.DBF\r\n/TP=2\r\n" + G("┃*1    ┃&field\r\n"));
  ModalScript script({[](QDialog* d) { d->reject(); }});
  EXPECT_EQ(app::MakeDatabaseReport(*doc_, tablePath_, table_, Gbk(sample)), 0);
  EXPECT_EQ(Report(1), nullptr);
  // The one remaining document is doc_.
  EXPECT_EQ(list_.GetCount(), 1);
}

TEST_F(DatabaseReport, TheSampleChooserProposesTheTablesSampleAndMayBeCancelled) {
  struct Case {
    const char* table;
    const char* proposed;
  };
  // The name is what follows the last separator, of either kind, with its extension replaced by
  // .SAM or, as for NOEXT, with .SAM added. A table name without a folder gives an empty proposal.
  const Case cases[] = {
      {"D:\\DATA\\PAY.DBF", "PAY.SAM"},
      {"/home/u/plain.dbf", "plain.SAM"},
      {"PAY.DBF", ""},
      {"D:\\DATA\\NOEXT", "NOEXT.SAM"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::ProposedSampleName(c.table), c.proposed) << c.table;

  shell_.fileAnswers.push_back(std::nullopt);
  // An empty sample name makes the command ask for one. Cancelling that chooser gives -1, unlike
  // the 0 for a cancelled options dialog.
  EXPECT_EQ(app::MakeDatabaseReport(*doc_, tablePath_, table_, {}), -1);
  EXPECT_EQ(shell_.fileDialogTitles.size(), 1u);
  EXPECT_EQ(list_.GetCount(), 1);
}

TEST_F(DatabaseReport, NewTemplatesOfEachKindAreWrittenAndReported) {
  struct Case {
    int typeRadio;  // 1118 pay slips, 1116 two-dimensional, 1117 cards
    int type;
    std::vector<std::string> dialogs;
  };
  const Case cases[] = {
      {1118, 1, {"type", "fields", "fields"}},
      {1116, 2, {"type", "fields", "fields"}},
      {1117, 3, {"type", "fields"}},  // cards skip the wrap and width choices
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path sample = folder_.path() / ("new" + std::to_string(c.type) + ".sam");
    std::vector<std::uint8_t> firstChecks;
    // Cards end after the second dialog, so the third answer is used by the other two kinds only.
    ModalScript script({
        [&](QDialog* d) {
          d->findChild<QRadioButton*>(QString::number(c.typeRadio))->setChecked(true);
          ClickOk(d);
        },
        [&](QDialog* d) {
          auto* fields = dynamic_cast<dialogs::ReportFieldDialog*>(d);
          ASSERT_NE(fields, nullptr);
          EXPECT_EQ(platform::ToGbk(d->windowTitle()), G("请决定 报表输出 那些字段:"));
          // Row 0 is the record number and the six table fields follow, so field k stands in row k
          // and the memo in row 6.
          ASSERT_EQ(fields->List()->count(), 7);
          EXPECT_EQ(platform::ToGbk(fields->List()->item(0)->text()), G("序号(记录号)    6"));
          EXPECT_EQ(platform::ToGbk(fields->List()->item(1)->text()), "NAME         C  12");
          EXPECT_FALSE(fields->List()->GetCheck(0));
          fields->List()->SetCheck(0, true);   // with the record number
          fields->List()->SetCheck(6, false);  // without the memo
          ClickOk(d);
        },
        [&](QDialog* d) {
          auto* wrap = dynamic_cast<dialogs::ReportFieldDialog*>(d);
          ASSERT_NE(wrap, nullptr);
          EXPECT_EQ(platform::ToGbk(d->windowTitle()), G("请决定每记录字符型字段的折行情况:"));
          // Row 0 lets the user set the widths, row 1 prints without wrapping, and row 2 wraps
          // onto two lines.
          ASSERT_EQ(wrap->List()->count(), 6);
          EXPECT_TRUE(wrap->List()->GetCheck(1));
          // 10 (record number) + 12+2 + 6+2 + 8+2 + 10+2 + 2+2.
          EXPECT_EQ(platform::ToGbk(wrap->List()->item(1)->text()), G("不折行打印 表宽=58字符"));
          // The 4 bytes saved are NAME going from 12 to 8, the value WrappedFieldWidth(12, 2)
          // gives.
          EXPECT_EQ(platform::ToGbk(wrap->List()->item(2)->text()), G("折2行打印 表宽=54字符"));
          ClickOk(d);
        },
    });
    EXPECT_EQ(app::MakeDatabaseReport(*doc_, tablePath_, table_, Gbk(sample)), 0) << c.type;
    EXPECT_EQ(script.Kinds(), c.dialogs) << c.type;
    ASSERT_TRUE(fs::exists(sample)) << c.type;
    // The reports of earlier passes stay open, so each kind gets the next number.
    CEFADDoc* report = Report(++n);
    ASSERT_NE(report, nullptr) << c.type;
    const std::vector<std::string> lines = Lines(*report);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], FirstLine());
    // No options dialog for a new template: the default settings with the
    // chosen type.
    database::ReportSettings settings;
    // The report type is not set here; Generated() reads it from the template just written.
    settings.recordCount = 3;
    const std::vector<std::string> want = Generated(sample, settings);
    EXPECT_FALSE(want.empty()) << c.type;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), want) << c.type;
    database::ReportSettings read;
    std::vector<std::string> templateLines;
    int bodyStart = 0;
    ASSERT_TRUE(database::ReadReportOptions(sample, templateLines, bodyStart, read));
    EXPECT_EQ(read.reportType, c.type);
    // The record number column and the values are in the report.
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    EXPECT_NE(all.find("steel"), std::string::npos) << c.type;
    EXPECT_NE(all.find(G("砂石料")), std::string::npos) << c.type;
    EXPECT_FALSE(report->IsModified());
  }
}

// From the sample chooser a name that does not exist yet, or an empty file,
// is where a new template is written; the report follows from it.
TEST_F(DatabaseReport, ANewOrEmptySampleFromTheChooserGetsANewTemplate) {
  const fs::path empty = folder_.path() / "empty.sam";
  std::ofstream(empty).close();
  int n = 0;
  // The first name does not exist yet and the second is a file of zero bytes. The size check below
  // shows that a template was written in both cases.
  for (const fs::path& sample : {folder_.path() / "fresh.sam", empty}) {
    shell_.fileAnswers.push_back(Gbk(sample));
    ModalScript script({
        [](QDialog* d) {
          d->findChild<QRadioButton*>(QStringLiteral("1117"))->setChecked(true);  // cards: no wrap dialogs
          ClickOk(d);
        },
        [](QDialog* d) { ClickOk(d); },
    });
    EXPECT_EQ(app::MakeDatabaseReport(*doc_, tablePath_, table_, {}), 0) << sample;
    EXPECT_EQ(script.Kinds(), (std::vector<std::string>{"type", "fields"})) << sample;
    EXPECT_FALSE(shell_.fileDialogMustExist.back()) << "the chooser takes a new name";
    EXPECT_GT(fs::file_size(sample), 0u) << sample;
    CEFADDoc* report = Report(++n);
    ASSERT_NE(report, nullptr) << sample;
    // More than the notice line alone.
    EXPECT_GT(report->m_lines.GetSize(), 1) << sample;
  }
  EXPECT_TRUE(prompter_.asked().empty()) << "no message box";
}

TEST_F(DatabaseReport, BackInTheWidthsDialogReturnsToTheFieldChoice) {
  const fs::path sample = folder_.path() / "widths.sam";
  int fieldDialogs = 0;
  // Seven dialogs in all: type, fields, wrap and widths, then fields, wrap and widths again after
  // the step back.
  ModalScript script({
      [](QDialog* d) { ClickOk(d); },  // two-dimensional, preset
      [&](QDialog* d) {
        ++fieldDialogs;
        ClickOk(d);
      },
      [](QDialog* d) {
        dynamic_cast<dialogs::ReportFieldDialog*>(d)->List()->SetCheck(0, true);  // "我自己决定各列打印宽度"
        ClickOk(d);
      },
      [](QDialog* d) {
        auto* widths = dynamic_cast<dialogs::RecordEntryDialog*>(d);
        ASSERT_NE(widths, nullptr);
        // 92 is 2 for the table plus each field's width and 2 more: 14 + 8 + 10 + 12 + 4, and 42
        // for the 40 byte memo. The record number is left unchecked.
        EXPECT_EQ(widths->Title(), G("报表宽度=92字节 请决定以下字段输出宽度:"));
        EXPECT_EQ(platform::ToGbk(widths->ButtonWidget(2)->text()), G("回退(&B)"));
        widths->ButtonWidget(2)->click();
      },
      [&](QDialog* d) {
        ++fieldDialogs;
        auto* fields = dynamic_cast<dialogs::ReportFieldDialog*>(d);
        // The second field dialog starts from the presets again: record number off, fields on.
        EXPECT_FALSE(fields->List()->GetCheck(0));
        EXPECT_TRUE(fields->List()->GetCheck(6)) << "every field checked again";
        ClickOk(d);
      },
      [](QDialog* d) {
        dynamic_cast<dialogs::ReportFieldDialog*>(d)->List()->SetCheck(0, true);
        ClickOk(d);
      },
      [](QDialog* d) {
        auto* widths = dynamic_cast<dialogs::RecordEntryDialog*>(d);
        ASSERT_NE(widths, nullptr);
        widths->Box(0)->setEditText(QStringLiteral("20"));  // NAME: taken
        widths->Box(1)->setEditText(QStringLiteral("1"));   // NOTE: too small, keeps 40
        widths->ButtonWidget(1)->click();
      },
  });
  EXPECT_EQ(app::MakeDatabaseReport(*doc_, tablePath_, table_, Gbk(sample)), 0);
  EXPECT_EQ(fieldDialogs, 2);
  ASSERT_NE(Report(1), nullptr);
  // The name column is 20 wide in the written template.
  std::vector<std::string> lines;
  int bodyStart = 0;
  database::ReportSettings read;
  ASSERT_TRUE(database::ReadReportOptions(sample, lines, bodyStart, read));
  bool found = false;
  for (const auto& l : lines) {
    const auto at = l.find("*1");
    if (at == std::string::npos || l.find("&") == std::string::npos) continue;
    // Counts the two bytes of "*1" and the blanks after them, so a 20 wide column needs 18 blanks.
    // The table's own width of 12 would not reach the limit.
    std::size_t end = at + 2;
    while (end < l.size() && l[end] == ' ') ++end;
    found = found || end - at >= 20;
  }
  EXPECT_TRUE(found);
}

TEST_F(DatabaseReport, ReportsGoToTheFirstNumberNotOpen) {
  const fs::path sample = folder_.path() / "plain.sam";
  efadtest::WriteFile(sample, "D:\\PLAIN.DBF\r\n/TP=2\r\n" + G("┃*1    ┃&field\r\n"));
  // A stale EFADDB01.TMP that is not open is overwritten.
  efadtest::WriteFile(Temp() / "EFADDB01.TMP", "stale");
  // Each report stays open, so the three runs take the numbers 1, 2 and 3.
  for (int i = 0; i < 3; ++i) {
    ModalScript script({[](QDialog* d) { ClickOk(d); }});
    EXPECT_EQ(app::MakeDatabaseReport(*doc_, tablePath_, table_, Gbk(sample)), 0);
  }
  for (int i = 1; i <= 3; ++i) {
    ASSERT_NE(Report(i), nullptr) << i;
    EXPECT_EQ(Report(i)->m_lines.Text(0), FirstLine());
  }
  EXPECT_EQ(app::ReportTempName(*doc_, Temp()), Temp() / "EFADDB04.TMP");
  list_.Close(Report(2));
  // The lowest free number is taken, not the one after the highest: with 1 and 3 still open the
  // answer is 2.
  EXPECT_EQ(app::ReportTempName(*doc_, Temp()), Temp() / "EFADDB02.TMP");
}

// With all 99 numbered report names open, a further report is refused with
// a message; the last one was once reused and emptied.
TEST_F(DatabaseReport, NoReportWhenEveryNumberedNameIsOpen) {
  const fs::path sample = folder_.path() / "plain.sam";
  efadtest::WriteFile(sample, "D:\\PLAIN.DBF\r\n/TP=2\r\n" + G("┃*1    ┃&field\r\n"));
  for (int n = 1; n <= 99; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "EFADDB%02d.TMP", n);
    efadtest::WriteFile(Temp() / name, "report " + std::to_string(n) + "\r\n");
    // The names count as used because the documents are open; the files on disk alone would be
    // overwritten.
    ASSERT_NE(list_.OpenDocumentFile(Gbk(Temp() / name), false), nullptr) << n;
  }
  const int open = list_.GetCount();
  // An empty path means that no number is free.
  EXPECT_EQ(app::ReportTempName(*doc_, Temp()), fs::path());
  ModalScript script({[](QDialog* d) { ClickOk(d); }});
  EXPECT_EQ(app::MakeDatabaseReport(*doc_, tablePath_, table_, Gbk(sample)), 0);
  EXPECT_EQ(list_.GetCount(), open);
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked().back().text,
            G("已打开的临时报表文件太多(EFADDB01.TMP至EFADDB99.TMP都在使用),请先关闭一些报表."));
  // Both the file on disk and the open document must keep their text.
  EXPECT_EQ(efadtest::ReadFile(Temp() / "EFADDB99.TMP"), "report 99\r\n");
  EXPECT_EQ(Report(99)->m_lines.Text(0), "report 99");
}

TEST(DatabaseReportWidths, WrappedWidthsAndTableWidths) {
  struct Case {
    int width;
    int lines;
    int perLine;
  };
  // (even + p - 2) / (p - 1) lines of p bytes must be at most n.
  const Case cases[] = {{12, 2, 8}, {12, 3, 6}, {12, 5, 4}, {40, 2, 22}, {5, 2, 4}, {1, 5, 2}, {30, 4, 10}};
  for (const Case& c : cases)
    EXPECT_EQ(app::WrappedFieldWidth(c.width, c.lines), c.perLine) << c.width << " " << c.lines;

  // The table itself takes 2, and each checked column its width rounded up to even plus 2: 12
  // gives 14, and 9 becomes 10 and gives 12, in all 28. Unchecked columns add nothing.
  EXPECT_EQ(app::ReportTableWidth({0, 1, 0, 1}, {6, 12, 5, 9}), 2 + 14 + 12);
  // 2 + 6 + 2, the 10 counted for the record number in the wrap dialog's widths.
  EXPECT_EQ(app::ReportTableWidth({1, 0, 0, 0}, {6, 12, 5, 9}), 10);
}

}  // namespace
