// The documents the program generates for the user open in a window of
// their own, in front: the database report as a user makes it (数据库操作
// from the file menu, the table chosen in the file dialog, 报表 in the
// record dialog, a new sample, then an existing one, and the report's own
// dialogs; one line a record), also of a table opened as a file or named at
// start-up; manuscript paper; the list of key commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>

#include "app/app_test_support.h"
#include "app/textview/text_view.h"
#include "platform/files.h"
#include "dialogs/database/record_entry_dialog.h"
#include "dialogs/database/report_dialog.h"
#include "dialogs/database/report_field_dialog.h"
#include "dialogs/database/report_type_dialog.h"
#include "support/modal_script.h"

namespace apptest {
namespace {

// Answers the modal windows in the order they open, naming each by its
// kind.
class ModalAnswers : public efadtest::ModalScript {
 public:
  explicit ModalAnswers(std::deque<Action> actions) : efadtest::ModalScript(std::move(actions), KindOf) {}

 private:
  static std::string KindOf(QDialog* modal) {
    if (qobject_cast<QFileDialog*>(modal)) return "file";
    if (dynamic_cast<dialogs::RecordEntryDialog*>(modal)) return "records";
    if (dynamic_cast<dialogs::ReportTypeDialog*>(modal)) return "type";
    if (dynamic_cast<dialogs::ReportFieldDialog*>(modal)) return "fields";
    if (dynamic_cast<dialogs::ReportDialog*>(modal)) return "options";
    return "other";
  }
};

// Types a name into the file dialog's name field and confirms it.
std::function<void(QDialog*)> TypeName(const std::filesystem::path& path) {
  return [path](QDialog* d) {
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(path.string()));
    d->accept();
  };
}
void PressOk(QDialog* d) {
  auto* ok = d->findChild<QPushButton*>(QStringLiteral("1"));
  ASSERT_NE(ok, nullptr);
  ok->click();
}
void PressReport(QDialog* d) {
  auto* records = dynamic_cast<dialogs::RecordEntryDialog*>(d);
  ASSERT_NE(records, nullptr);
  ASSERT_NE(records->ButtonWidget(8), nullptr);
  records->ButtonWidget(8)->click();
}

class GeneratedDocumentRun : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    std::filesystem::copy_file(std::filesystem::path(EFAD_SOURCE_DIR) / "tests" / "database" / "data" / "report4.dbf",
                               work_ / "report4.dbf");
  }
  // Starts on a document (plain text, or a document saved with a password
  // and opened with it) and puts its text window in front.
  document::CEFADDoc* StartOnDocument(bool coded = false) {
    std::filesystem::path path = work_ / "doc.txt";
    if (coded) {
      path = work_ / "coded.vtd";
      document::CEFADDoc doc;
      doc.m_lines.RemoveAll();
      for (const char* l : {"\none", "\ntwo"}) doc.m_lines.Add(l);
      doc.m_fileCoding = 8;
      const std::string password = "SECRET";
      std::copy(password.begin(), password.end(), doc.m_password.begin());
      if (!doc.OnSaveDocument(platform::Utf8ToGbk(path.string()))) return nullptr;
      typed_.push_back("secret");
    } else {
      WriteFile(path, "one\r\ntwo\r\n");
    }
    if (!Start({path.string()})) return nullptr;
    app_->MainFrame()->resize(900, 700);
    app_->MainFrame()->show();
    app::CChildFrame* frame = app_->MainFrame()->ActiveChildFrame();
    if (!frame || !frame->FirstTextView()) return nullptr;
    frame->SetActiveView(frame->FirstTextView(), false);
    return app_->MainFrame()->ActiveDocument();
  }
  // The command id of the menu item whose macro starts with the code.
  static int ItemOf(app::CommandCode code) {
    for (int i = 0; i <= app::theMenuItems.GetLastIndex(); ++i) {
      const app::MenuItemRecord* item = app::theMenuItems.GetItem(i);
      if (item->macro && item->macro->size() >= 2 && ((*item->macro)[0] | (*item->macro)[1] << 8) == code)
        return static_cast<int>(item->commandId);
    }
    return 0;
  }
  // The open document of a file of the temporary folder.
  document::CEFADDoc* Temporary(const char* name) const {
    const std::string path = platform::Utf8ToGbk((temp_ / name).string());
    for (document::CDocumentBase* d : app_->Documents().Documents())
      if (platform::EqualsNoCase(d->GetPathName(), path)) return dynamic_cast<document::CEFADDoc*>(d);
    return nullptr;
  }
  // The report document of the number, when it is open.
  document::CEFADDoc* Report(int n) const {
    char name[16];
    std::snprintf(name, sizeof name, "EFADDB%02d.TMP", n);
    return Temporary(name);
  }
  // The document is shown in the active document window.
  void ExpectInFront(document::CEFADDoc* doc) {
    ASSERT_NE(doc, nullptr);
    app::CChildFrame* window = app_->MainFrame()->WindowOf(doc);
    ASSERT_NE(window, nullptr) << "no window";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(app_->MainFrame()->MdiArea()->activeSubWindow(), window);
    EXPECT_EQ(app_->MainFrame()->ActiveDocument(), doc);
  }
  // Lines of the report that hold the text.
  static int LinesHolding(const document::CEFADDoc& doc, const char* utf8) {
    int n = 0;
    for (const std::string& line : LinesOf(doc)) n += line.find(utf8) != std::string::npos ? 1 : 0;
    return n;
  }
  // The report is shown as the active document window, one line a record.
  void ExpectShownReport(int n) {
    document::CEFADDoc* report = Report(n);
    ASSERT_NE(report, nullptr) << "EFADDB0" << n << ".TMP is not open";
    app::CChildFrame* window = app_->MainFrame()->WindowOf(report);
    ASSERT_NE(window, nullptr) << "the report has no window";
    EXPECT_TRUE(window->isVisible());

    EXPECT_EQ(app_->MainFrame()->MdiArea()->activeSubWindow(), window);
    EXPECT_EQ(app_->MainFrame()->ActiveDocument(), report);
    const std::vector<std::string> lines = LinesOf(*report);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("^@ ", 0), 0u);
    EXPECT_NE(lines[0].find("数据库报表 (此文件为临时的,如需保存请改名存盘)"), std::string::npos);
    for (const char* name : {"路基挖方", "路基填方", "culvert", "桥梁墩台"})
      EXPECT_EQ(LinesHolding(*report, name), 1) << name;
    EXPECT_TRUE(report->IsTemporaryDocument());
    EXPECT_FALSE(report->IsModified());
  }
  // 报表 with a new sample, then with the existing one.
  void RunNewAndExistingSample();
};

// Made from the record dialog of 数据库操作, with a plain or a coded
// document active: the report opens in front, one line a record.
class ReportWithActiveDocument : public GeneratedDocumentRun, public ::testing::WithParamInterface<bool> {};

TEST_P(ReportWithActiveDocument, NewAndExistingSamplesOpenTheReportInItsOwnWindow) {
  document::CEFADDoc* active = StartOnDocument(GetParam());
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->m_fileCoding != 0, GetParam());
  RunNewAndExistingSample();
}

INSTANTIATE_TEST_SUITE_P(PlainOrCoded, ReportWithActiveDocument, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Coded" : "Plain"; });

// The copy of the sample cannot be opened as the report (a folder stands
// under the report's name): the command says so, and no report opens.
TEST_F(GeneratedDocumentRun, AReportThatCannotBeOpenedSaysSo) {
  document::CEFADDoc* doc = StartOnDocument();
  ASSERT_NE(doc, nullptr);
  std::filesystem::create_directories(temp_ / "EFADDB01.TMP");
  const int item = ItemOf(Code("C6"));
  ASSERT_GE(item, 40000);
  {
    ModalAnswers answers(
        {TypeName(work_ / "report4.dbf"), PressReport, TypeName(work_ / "report4.SAM"), PressOk, PressOk, PressOk});
    EXPECT_TRUE(app_->MainFrame()->OnCommand(item));
    QApplication::processEvents();
    EXPECT_EQ(answers.Kinds(), (std::vector<std::string>{"file", "records", "file", "type", "fields", "fields"}));
  }
  EXPECT_EQ(Report(1), nullptr);
  EXPECT_EQ(app_->Documents().GetCount(), 1);
  EXPECT_EQ(app_->MainFrame()->ActiveDocument(), doc);
  EXPECT_NE(app_->GetStatusText().find(platform::G("临时文件打开失败")), std::string::npos)
      << platform::GbkToUtf8(app_->GetStatusText());
}

void GeneratedDocumentRun::RunNewAndExistingSample() {
  const int item = ItemOf(Code("C6"));
  ASSERT_GE(item, 40000);
  const auto sample = work_ / "report4.SAM";

  // A new sample: its template is written, the report made from it.
  {
    ModalAnswers answers({TypeName(work_ / "report4.dbf"), PressReport, TypeName(sample), PressOk, PressOk, PressOk});
    EXPECT_TRUE(app_->MainFrame()->OnCommand(item));
    QApplication::processEvents();
    EXPECT_EQ(answers.Kinds(), (std::vector<std::string>{"file", "records", "file", "type", "fields", "fields"}));
  }
  EXPECT_TRUE(std::filesystem::exists(sample));
  ASSERT_EQ(prompter_.asked().size(), 1u) << "the new template's one question";
  EXPECT_EQ(prompter_.asked()[0].text, platform::Utf8ToGbk("记录之间是否需要用横线隔开?"));
  prompter_.Clear();
  ExpectShownReport(1);

  // The existing sample, confirmed in 报表生成对话框, from the first
  // report's window.
  app::CChildFrame* first = app_->MainFrame()->WindowOf(Report(1));
  ASSERT_NE(first, nullptr);
  {
    ModalAnswers answers({TypeName(work_ / "report4.dbf"), PressReport, TypeName(sample), PressOk});
    EXPECT_TRUE(app_->MainFrame()->OnCommand(item));
    QApplication::processEvents();
    EXPECT_EQ(answers.Kinds(), (std::vector<std::string>{"file", "records", "file", "options"}));
  }
  ExpectShownReport(2);
  EXPECT_TRUE(prompter_.asked().empty()) << platform::GbkToUtf8(prompter_.asked()[0].text);
}

// A table opened as a file (文件 → 打开) is browsed without a document of
// its own; its report opens all the same.
TEST_F(GeneratedDocumentRun, ATableOpenedAsAFileReportsIntoAWindow) {
  ASSERT_NE(StartOnDocument(), nullptr);
  const auto sample = work_ / "report4.SAM";
  {
    ModalAnswers answers({PressReport, TypeName(sample), PressOk, PressOk, PressOk});
    EXPECT_EQ(app_->OpenDocumentFile(platform::Utf8ToGbk((work_ / "report4.dbf").string())), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(answers.Kinds(), (std::vector<std::string>{"records", "file", "type", "fields", "fields"}));
  }
  ExpectShownReport(1);
  // The table's own browsing left no document behind.
  EXPECT_EQ(app_->Documents().GetCount(), 2);
}

// A table and a sample named on the command line: the report is made at
// start-up and shown.
TEST_F(GeneratedDocumentRun, ATableAndSampleNamedAtStartUpAreReported) {
  ModalAnswers answers({PressOk, PressOk, PressOk});
  ASSERT_TRUE(Start({(work_ / "report4.dbf").string(), "/SAM=started.SAM"}));
  app_->MainFrame()->show();
  Pump();
  QApplication::processEvents();
  EXPECT_EQ(answers.Kinds(), (std::vector<std::string>{"type", "fields", "fields"}));
  EXPECT_TRUE(std::filesystem::exists(work_ / "started.SAM"));
  ExpectShownReport(1);
}

TEST_F(GeneratedDocumentRun, ManuscriptPaperAndTheKeyListOpenInFront) {
  document::CEFADDoc* doc = StartOnDocument();
  ASSERT_NE(doc, nullptr);
  const int paper = ItemOf(Code("D6"));
  ASSERT_GE(paper, 40000);
  {
    ModalAnswers answers({PressOk});  // 20 x 20
    EXPECT_TRUE(app_->MainFrame()->OnCommand(paper));
    QApplication::processEvents();
    EXPECT_EQ(answers.Kinds(), std::vector<std::string>{"other"});
  }
  document::CEFADDoc* grid = Temporary("EFADGZ.TMP");
  ExpectInFront(grid);
  ASSERT_NE(grid, nullptr);
  EXPECT_GT(grid->m_lines.GetSize(), 20);

  // From the first document again: the list of key commands comes in front.
  app_->MainFrame()->MdiArea()->setActiveSubWindow(app_->MainFrame()->WindowOf(doc));
  ASSERT_EQ(app_->MainFrame()->ActiveDocument(), doc);
  const int keys = ItemOf(Code("LI"));
  ASSERT_GE(keys, 40000);
  EXPECT_TRUE(app_->MainFrame()->OnCommand(keys));
  ExpectInFront(Temporary("EFADHELP.TMP"));
  // Generated once more, the paper's window comes back to the front.
  app_->MainFrame()->MdiArea()->setActiveSubWindow(app_->MainFrame()->WindowOf(doc));
  {
    ModalAnswers answers({PressOk});
    EXPECT_TRUE(app_->MainFrame()->OnCommand(paper));
  }
  ExpectInFront(grid);
}

}  // namespace
}  // namespace apptest
