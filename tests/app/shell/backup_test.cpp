// Auto-save into the system data backup file on a clock the test moves, a
// failed write, recovery of the last editing state after a crash (a
// session killed with SIGKILL), and what exit does with the backup.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QScreen>
#include <QTimer>
#include <QStringList>
#include <QThread>
#include <chrono>
#include <tuple>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/shell/main_frame.h"
#include "app/shell/status_bar.h"
#include "dialogs/files/file_dialog.h"
#include "dialogs/files/password_dialogs.h"
#include "document/files/settings_blobs.h"
#include "pageobjects/text_box.h"
#include "pageview/main_view.h"
#include "platform/key_state.h"

namespace apptest {
namespace {

class Backup : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    document::theAppSettings.autoSaveIntervalMs = 480000;
    WriteFile(work_ / "one.txt", "first line\r\nsecond line\r\n");
    WriteFile(work_ / "two.txt", "alpha\r\nbeta\r\n");
  }
  document::CEFADDoc* Open(const char* name) {
    return app_->OpenDocumentFile(platform::Utf8ToGbk((work_ / name).string()));
  }
  void Edit(document::CEFADDoc* doc, const char* text) {
    doc->InsertText(0, 0, text);
    doc->SetModifiedFlag(true);
  }
  bool AutoSavePosted() {
    for (const auto& m : document::TheMainWindowQueue().Pending())
      if (m.kind == document::MainWindowMessage::kCommand && m.id == app::kCommandAutoSaveBackup) return true;
    return false;
  }
  std::filesystem::path BackupFile() const { return temp_ / "EFAD20BK.TMP"; }
  // Runs the crash session on the files (with the environment's additions),
  // waits until it has auto-saved and kills it with SIGKILL: no exit
  // processing at all. True when the session got that far.
  ::testing::AssertionResult KillSessionAfterAutoSave(const std::vector<std::filesystem::path>& files,
                                                      const std::vector<std::pair<QString, QString>>& env = {}) {
    const std::filesystem::path ready = root_ / "ready";
    std::filesystem::remove(ready);
    QStringList args{QString::fromStdString(root_.string()), QString::fromStdString(ready.string())};
    for (const auto& f : files) args << QString::fromStdString(f.string());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : env) environment.insert(name, value);
    QProcess session;
    session.setProcessEnvironment(environment);
    session.start(QString::fromUtf8(EFAD_CRASH_SESSION), args);
    if (!session.waitForStarted()) return ::testing::AssertionFailure() << "the session does not start";
    for (int i = 0; i < 400 && !std::filesystem::exists(ready); ++i) {
      if (session.state() == QProcess::NotRunning) break;
      QThread::msleep(50);
    }
    const bool saved = std::filesystem::exists(ready);
    session.kill();
    session.waitForFinished();
    if (!saved) return ::testing::AssertionFailure() << session.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
  }
  std::string Status() const { return platform::GbkToUtf8(app_->GetStatusText()); }
};

TEST_F(Backup, AutoSaveRunsAtTheIntervalAndOnlyWhenSomethingChanged) {
  ASSERT_TRUE(Start());
  document::CEFADDoc* one = Open("one.txt");
  document::CEFADDoc* two = Open("two.txt");
  ASSERT_TRUE(one && two);
  Pump();
  for (auto* d : {one, two}) d->m_autoSavePending = 0;
  Edit(one, "EDITED ");

  now_ += 479999;
  app_->OnIdle(0);
  EXPECT_FALSE(AutoSavePosted());
  now_ += 1;
  app_->OnIdle(0);
  ASSERT_TRUE(AutoSavePosted());
  Pump();
  ASSERT_TRUE(std::filesystem::exists(BackupFile()));
  EXPECT_EQ(Status(), "^4系统数据后备文件保存完毕!");
  EXPECT_EQ(one->m_autoSavePending, 0);
  const std::string bytes = ReadFile(BackupFile());
  // Every open document is in it, the unchanged one too.
  EXPECT_NE(bytes.find("EDITED first line"), std::string::npos);
  EXPECT_NE(bytes.find("alpha"), std::string::npos);

  // Nothing changed since: the file is not touched.
  const auto old = std::filesystem::last_write_time(BackupFile()) - std::chrono::hours(1);
  std::filesystem::last_write_time(BackupFile(), old);
  now_ += 480000;
  app_->OnIdle(0);
  Pump();
  EXPECT_EQ(std::filesystem::last_write_time(BackupFile()), old);

  // While printing or previewing it waits.
  Edit(two, "X");
  app_->OutputTarget = 1;
  now_ += 480000;
  app_->OnIdle(0);
  EXPECT_FALSE(AutoSavePosted());
}

TEST_F(Backup, FailedWriteKeepsTheChangesForTheNextBackup) {
  ASSERT_TRUE(Start());
  document::CEFADDoc* one = Open("one.txt");
  ASSERT_NE(one, nullptr);
  Edit(one, "EDITED ");
  // The backup's name is taken by something that cannot be replaced.
  std::filesystem::create_directories(BackupFile() / "in the way");
  EXPECT_EQ(app_->WriteBackup(), 0);
  EXPECT_EQ(platform::GbkToUtf8(app_->MainFrame()->StatusBar()->GetPaneText(0)), "^7系统数据后备文件保存失败!");
  EXPECT_EQ(one->m_autoSavePending, 1) << "the change is not in any backup yet";
  for (const auto& e : std::filesystem::directory_iterator(temp_))
    EXPECT_EQ(e.path().filename().string().find("EFAD20BK.TMP."), std::string::npos) << "no half-written copy";

  std::filesystem::remove_all(BackupFile());
  EXPECT_EQ(app_->WriteBackup(), 1);
  EXPECT_EQ(one->m_autoSavePending, 0);
  EXPECT_NE(ReadFile(BackupFile()).find("EDITED first line"), std::string::npos);
}

TEST_F(Backup, KilledSessionIsRestoredFromTheBackup) {
  ASSERT_TRUE(KillSessionAfterAutoSave({work_ / "one.txt", work_ / "two.txt"}));
  ASSERT_TRUE(std::filesystem::exists(BackupFile()));

  int asked = 0;
  app::StartOptions o = Options();
  o.restoreChoice = [&] {
    ++asked;
    return app::kRestoreFromBackup;
  };
  ASSERT_TRUE(Start({}, o));
  EXPECT_EQ(asked, 1);
  std::map<std::string, std::vector<std::string>> restored;
  for (document::CDocumentBase* d : app_->Documents().Documents()) {
    auto* doc = dynamic_cast<document::CEFADDoc*>(d);
    EXPECT_TRUE(doc->GetPathName().empty()) << "a restored document is saved under a name chosen then";
    restored[platform::GbkToUtf8(doc->GetTitle())] = LinesOf(*doc);
  }
  const std::string one = (work_ / "one.txt").string();
  const std::string two = (work_ / "two.txt").string();
  ASSERT_TRUE(restored.count(one) && restored.count(two));
  EXPECT_EQ(restored[one], (std::vector<std::string>{"EDITED first line", "second line"}));
  EXPECT_EQ(restored[two], (std::vector<std::string>{"EDITED alpha", "beta"}));
  EXPECT_EQ(ReadFile(work_ / "one.txt"), "first line\r\nsecond line\r\n") << "the files themselves are untouched";
  app_.reset();
  EXPECT_FALSE(std::filesystem::exists(BackupFile())) << "a normal exit deletes the backup";
}

// Every file under a folder that holds the bytes; their names.
std::vector<std::string> FilesHolding(const std::filesystem::path& folder, const std::string& bytes) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    if (ReadFile(e.path()).find(bytes) != std::string::npos) found.push_back(e.path().string());
  }
  return found;
}

// A document saved with a password is kept in the backup in its coded form
// alone: the killed session leaves none of its text in any file, and
// recovery asks for its password as opening its file does.
TEST_F(Backup, DocumentWithAPasswordStaysCodedInTheBackupAndAsksAtRecovery) {
  const std::filesystem::path coded = work_ / "coded.vtd";
  {
    document::CEFADDoc doc;
    doc.m_lines.RemoveAll();
    for (const char* l : {"\nPRIVATEWORD first", "\nsecond PRIVATEWORD"}) doc.m_lines.Add(l);
    doc.m_fileCoding = 8;
    const std::string password = "SECRET";
    std::copy(password.begin(), password.end(), doc.m_password.begin());
    ASSERT_TRUE(doc.OnSaveDocument(platform::Utf8ToGbk(coded.string())));
  }
  ASSERT_TRUE(FilesHolding(root_, "PRIVATEWORD").empty()) << "the file is coded";

  ASSERT_TRUE(KillSessionAfterAutoSave({coded, work_ / "one.txt"}, {{"EFAD_CRASH_PASSWORD", "secret"}}));
  ASSERT_NE(ReadFile(BackupFile()).find("EDITED first line"), std::string::npos) << "the plain document is in it";
  EXPECT_EQ(FilesHolding(root_, "PRIVATEWORD"), std::vector<std::string>{});

  // Recovery: once without the password, once with it.
  const std::string name = coded.string();
  const std::string refused =
      platform::G("加密文档\"") + platform::Utf8ToGbk(name) + platform::G("\"没有输入正确的密码,未能恢复.");
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "password typed" : "no password");
    app_.reset();
    prompter_.Clear();
    passwordChecks_ = 0;
    if (typed) typed_ = {"secret"};
    app::StartOptions o = Options();
    o.restoreChoice = [] { return app::kRestoreFromBackup; };
    // The file the password question names.
    std::vector<std::string> asked;
    o.runPasswordCheck = [&asked, run = o.runPasswordCheck](dialogs::PasswordCheckDialog& d) {
      if (auto* label = d.findChild<QLabel*>(QStringLiteral("c%1").arg(dialogs::PasswordCheckDialog::kFileName)))
        asked.push_back(label->text().toStdString());
      return run(d);
    };
    ASSERT_TRUE(Start({}, o));
    EXPECT_EQ(passwordChecks_, 1);
    EXPECT_EQ(asked, std::vector<std::string>{name}) << "the question names the document, not its copy";
    std::map<std::string, document::CEFADDoc*> restored;
    for (document::CDocumentBase* d : app_->Documents().Documents()) {
      auto* doc = dynamic_cast<document::CEFADDoc*>(d);
      restored[platform::GbkToUtf8(doc->GetTitle())] = doc;
    }
    ASSERT_TRUE(restored.count((work_ / "one.txt").string()));
    bool toldRefused = false;
    for (const auto& a : prompter_.asked()) toldRefused |= a.text == refused;
    EXPECT_EQ(toldRefused, !typed);
    if (!typed) {
      EXPECT_FALSE(restored.count(name));
      continue;
    }
    ASSERT_TRUE(restored.count(name));
    document::CEFADDoc* doc = restored[name];
    EXPECT_EQ(LinesOf(*doc), (std::vector<std::string>{"EDITED PRIVATEWORD first", "second PRIVATEWORD"}));
    EXPECT_TRUE(doc->GetPathName().empty());
    EXPECT_TRUE(doc->IsModified());
    app::CChildFrame* frame = app_->MainFrame()->WindowOf(doc);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), QString::fromUtf8("◆%1◆").arg(QString::fromStdString(name)))
        << "its window is named after the file it was, with the marks of a coded document";
    EXPECT_EQ(doc->m_fileCoding, 8u) << "saved again, it is coded again";
    EXPECT_EQ(std::string(doc->m_password.data()), "SECRET");
    EXPECT_FALSE(std::filesystem::exists(temp_ / "EFAD20BK.D")) << "the coded copy went";
    EXPECT_EQ(ReadFile(coded).find("PRIVATEWORD"), std::string::npos);
  }
}

// A backup holds, besides a coded document, documents whose own files have
// no binary part (one saved as plain text, a template, one never saved):
// every record is read whole, so the coded one after them is recovered with
// its password and its edit, through either button, without a word of a
// damaged or newer file.
TEST_F(Backup, CodedDocumentAmongOthersIsRecoveredThroughEitherButton) {
  const std::filesystem::path coded = work_ / "coded.vtd";
  const std::filesystem::path form = work_ / "form.vtp";
  for (const auto& [path, format, word] : {std::tuple{coded, 0u, "PRIVATEWORD"}, std::tuple{form, 2u, "FORM"}}) {
    document::CEFADDoc doc;
    doc.m_lines.RemoveAll();
    doc.m_lines.Add(std::string("\n") + word + " first");
    doc.m_saveFormat = format;
    if (path == coded) {
      doc.m_fileCoding = 8;
      const std::string password = "SECRET";
      std::copy(password.begin(), password.end(), doc.m_password.begin());
    }
    ASSERT_TRUE(doc.OnSaveDocument(platform::Utf8ToGbk(path.string())));
  }
  ASSERT_TRUE(Start());
  // Saved as plain text: its file has no binary part.
  document::CEFADDoc* text = Open("one.txt");
  ASSERT_NE(text, nullptr);
  text->m_saveFormat = 1;
  ASSERT_TRUE(text->OnSaveDocument(text->GetPathName()));
  Edit(text, "EDITED ");
  document::CEFADDoc* templ = Open("form.vtp");
  ASSERT_NE(templ, nullptr);
  Edit(templ, "EDITED ");
  typed_ = {"secret"};
  document::CEFADDoc* secret = Open("coded.vtd");
  ASSERT_NE(secret, nullptr);
  Edit(secret, "EDITED ");
  auto* untitled = dynamic_cast<document::CEFADDoc*>(app_->Documents().OpenNewDocument());
  ASSERT_NE(untitled, nullptr);
  Edit(untitled, "UNTITLED ");
  ASSERT_EQ(app_->WriteBackup(), 1);
  {
    platform::ScopedShiftKey shift(true);  // the backup stays, as a crash leaves it
    app_.reset();
  }
  const std::string left = ReadFile(BackupFile());
  ASSERT_FALSE(left.empty());

  const std::string damaged = platform::G("文档被损坏或当前EFAD版本不能识别,只能读出部分数据!");
  const std::string newer = platform::G("当前文档为新版本的EFAD所生成");
  for (const int choice : {app::kRestoreByFileTimes, app::kRestoreFromBackup}) {
    SCOPED_TRACE(choice);
    app_.reset();
    WriteFile(BackupFile(), left);
    // The files are older than the backup: both buttons take the backup.
    for (const auto& f : {work_ / "one.txt", form, coded})
      std::filesystem::last_write_time(f, std::filesystem::file_time_type::clock::now() - std::chrono::hours(3));
    prompter_.Clear();
    document::TheMainWindowQueue().Clear();
    passwordChecks_ = 0;
    typed_ = {"secret"};
    app::StartOptions o = Options();
    o.restoreChoice = [choice] { return choice; };
    ASSERT_TRUE(Start({}, o));
    Pump();
    EXPECT_EQ(passwordChecks_, 1) << "the password of the coded document is asked";
    for (const auto& a : prompter_.asked()) {
      EXPECT_EQ(a.text.find(damaged), std::string::npos) << platform::GbkToUtf8(a.text);
      EXPECT_EQ(a.text.find(newer), std::string::npos) << platform::GbkToUtf8(a.text);
    }
    std::map<std::string, std::vector<std::string>> restored;
    for (document::CDocumentBase* d : app_->Documents().Documents())
      restored[platform::GbkToUtf8(d->GetTitle())] = LinesOf(*dynamic_cast<document::CEFADDoc*>(d));
    EXPECT_EQ(restored[coded.string()], std::vector<std::string>{"EDITED PRIVATEWORD first"});
    EXPECT_EQ(restored[(work_ / "one.txt").string()][0], "EDITED first line");
    EXPECT_EQ(restored[form.string()], std::vector<std::string>{"EDITED FORM first"});
  }
}

TEST_F(Backup, RecoveryByFileTimesTakesTheFileSavedAfterTheBackup) {
  ASSERT_TRUE(Start());
  Edit(Open("one.txt"), "OLD ");
  Edit(Open("two.txt"), "OLD ");
  ASSERT_EQ(app_->WriteBackup(), 1);
  {
    platform::ScopedShiftKey shift(true);  // Shift at exit keeps the backup
    app_.reset();
  }
  ASSERT_TRUE(std::filesystem::exists(BackupFile()));
  // one.txt was saved after the backup; two.txt was not.
  std::filesystem::last_write_time(BackupFile(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  std::filesystem::last_write_time(work_ / "two.txt",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(3));
  WriteFile(work_ / "one.txt", "saved later\r\n");

  app::StartOptions o = Options();
  o.restoreChoice = [] { return app::kRestoreByFileTimes; };
  ASSERT_TRUE(Start({}, o));
  std::map<std::string, document::CEFADDoc*> byTitle;
  for (document::CDocumentBase* d : app_->Documents().Documents())
    byTitle[platform::GbkToUtf8(d->GetTitle())] = dynamic_cast<document::CEFADDoc*>(d);
  auto* fromDisk = dynamic_cast<document::CEFADDoc*>(
      app_->Documents().FindDocument(platform::Utf8ToGbk((work_ / "one.txt").string())));
  ASSERT_NE(fromDisk, nullptr) << "the newer file is opened from the disk";
  EXPECT_EQ(LinesOf(*fromDisk), std::vector<std::string>{"saved later"});
  ASSERT_TRUE(byTitle.count((work_ / "two.txt").string()));
  EXPECT_EQ(LinesOf(*byTitle[(work_ / "two.txt").string()])[0], "OLD alpha");
}

// A session killed with a text box's editor open and typed into, one
// document plain and one saved with a password: the backup holds each
// editor's work in its box (in the coded document's coded record, none of
// it in plain bytes anywhere), and recovery gives the documents back with
// those lines in their boxes and no untitled document beside them. The
// records are of the one form every reader of the backup reads.
TEST_F(Backup, OpenBoxEditorsWorkComesBackInItsBox) {
  const std::filesystem::path coded = work_ / "coded.vtd";
  {
    document::CEFADDoc doc;
    doc.m_lines.RemoveAll();
    doc.m_lines.Add("\nSECRET TEXT");
    doc.m_fileCoding = 8;
    const std::string password = "SECRET";
    std::copy(password.begin(), password.end(), doc.m_password.begin());
    ASSERT_TRUE(doc.OnSaveDocument(platform::Utf8ToGbk(coded.string())));
  }
  // Killed with the editors open.
  ASSERT_TRUE(KillSessionAfterAutoSave({work_ / "one.txt", coded},
                                       {{"EFAD_CRASH_PASSWORD", "secret"}, {"EFAD_CRASH_BOX_EDITOR", "1"}}));
  const std::string backup = ReadFile(BackupFile());
  EXPECT_NE(backup.find("UNSAVED OLD BOX one"), std::string::npos) << "the plain document's box";
  EXPECT_EQ(FilesHolding(root_, "SECRET TEXT"), std::vector<std::string>{});
  EXPECT_EQ(FilesHolding(root_, "OLD BOX coded"), std::vector<std::string>{});

  for (const int choice : {app::kRestoreFromBackup, app::kRestoreByFileTimes}) {
    SCOPED_TRACE(choice == app::kRestoreFromBackup ? "from the backup" : "by file times");
    app_.reset();
    WriteFile(BackupFile(), backup);
    typed_ = {"secret"};
    app::StartOptions o = Options();
    o.restoreChoice = [choice] { return choice; };
    ASSERT_TRUE(Start({}, o));
    std::map<std::string, document::CEFADDoc*> restored;
    for (document::CDocumentBase* d : app_->Documents().Documents())
      restored[platform::GbkToUtf8(d->GetTitle())] = dynamic_cast<document::CEFADDoc*>(d);
    ASSERT_TRUE(restored.count(coded.string()) && restored.count((work_ / "one.txt").string()));
    for (const auto& [title, doc] : restored) {
      SCOPED_TRACE(title);
      // The session's first empty document comes back too, as it was.
      if (title != coded.string() && title != (work_ / "one.txt").string()) {
        for (const std::string& line : LinesOf(*doc))
          EXPECT_EQ(line.find("UNSAVED"), std::string::npos) << "no editor's work beside its box";
        continue;
      }
      ASSERT_EQ(doc->m_objects.size(), 1u);
      const auto* box = dynamic_cast<const pageview::CTextBox*>(doc->m_objects[0].get());
      ASSERT_NE(box, nullptr);
      const std::string name = std::filesystem::path(title).stem().string();
      EXPECT_EQ(box->m_lines, std::vector<std::string>{"\nUNSAVED OLD BOX " + name});
      EXPECT_TRUE(doc->IsModified());
    }
  }
}

// A restored document has no path: F2 asks for a name, proposing the file
// it was, in its own folder (not the start folder with a name taken from the
// text); the save dialog's replace question follows, and Yes writes the
// restored text over that file. A file of another program's form (by its
// extension) is proposed under the document's own extension.
TEST_F(Backup, SaveOfARestoredDocumentProposesTheFileItWas) {
  const std::filesystem::path folder = work_ / "job1";
  std::filesystem::create_directories(folder);
  const std::filesystem::path table = folder / "路基公里土石方数量表.vtd";
  const std::filesystem::path page = folder / "page.htm";
  WriteFile(table, platform::G("公里挖方填方\r\n第二行\r\n"));
  WriteFile(page, "<html><body><p>web page</p></body></html>\r\n");
  ASSERT_TRUE(Start());
  for (const auto& path : {table, page}) {
    document::CEFADDoc* doc = app_->OpenDocumentFile(platform::Utf8ToGbk(path.string()));
    ASSERT_NE(doc, nullptr);
    Edit(doc, "EDITED ");
  }
  ASSERT_EQ(app_->WriteBackup(), 1);
  {
    platform::ScopedShiftKey shift(true);  // Shift at exit keeps the backup
    app_.reset();
  }
  app::StartOptions o = Options();
  o.restoreChoice = [] { return app::kRestoreFromBackup; };
  ASSERT_TRUE(Start({}, o));
  std::map<std::string, document::CEFADDoc*> restored;
  for (document::CDocumentBase* d : app_->Documents().Documents())
    restored[platform::GbkToUtf8(d->GetTitle())] = dynamic_cast<document::CEFADDoc*>(d);
  ASSERT_TRUE(restored.count(table.string()) && restored.count(page.string()));

  // The name proposed; cancelled, nothing is written.
  {
    platform::ScriptedSaveFileChooser chooser;
    platform::ScopedSaveFileChooser scoped(chooser);
    for (const auto& path : {table, page}) {
      document::CEFADDoc* doc = restored[path.string()];
      EXPECT_TRUE(doc->GetPathName().empty());
      doc->OnFileSave();
    }
    ASSERT_EQ(chooser.requests().size(), 2u);
    EXPECT_EQ(platform::GbkToUtf8(chooser.requests()[0].initialPath), table.string());
    EXPECT_EQ(chooser.requests()[0].title, platform::G("保存为:"));
    EXPECT_EQ(platform::GbkToUtf8(chooser.requests()[1].initialPath), (folder / "page.vtd").string());
    EXPECT_EQ(ReadFile(table), platform::G("公里挖方填方\r\n第二行\r\n"));
  }

  // Through the save dialog, as F2 runs it.
  dialogs::FileDialogSaveChooser chooser;
  platform::ScopedSaveFileChooser scoped(chooser);
  QString folderShown, nameShown;
  chooser.run = [&](dialogs::CMyFileDialog& d) {
    folderShown = d.directory().absolutePath();
    if (auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) nameShown = name->text();
    static_cast<QDialog&>(d).accept();  // OK, as the button does
    return d.result() == QDialog::Accepted ? 1 : 2;
  };
  // The dialog's question whether to replace the file: Yes.
  QString replaceQuestion;
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->button(QMessageBox::Yes)) return;
    replaceQuestion = box->text();
    box->button(QMessageBox::Yes)->click();
  });
  answer.start();
  document::CEFADDoc* doc = restored[table.string()];
  app_->MainFrame()->ActivateDocumentWindow(*doc);
  ASSERT_TRUE(app_->MainFrame()->OnCommand(57603));  // Save
  answer.stop();
  EXPECT_EQ(folderShown.toStdString(), folder.string());
  EXPECT_EQ(nameShown.toStdString(), table.filename().string());
  EXPECT_TRUE(replaceQuestion.contains(QString::fromStdString(table.filename().string())))
      << replaceQuestion.toStdString();
  EXPECT_EQ(platform::GbkToUtf8(doc->GetPathName()), table.string());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(ReadFile(table).substr(0, 19), platform::G("EDITED 公里挖方填方"));
}

// A restored document's page window shows its text at once: its pages are
// laid out from the restored lines as for an opened file, not left as the
// one empty page of a new document.
TEST_F(Backup, RestoredPageWindowShowsTheText) {
  std::string text;
  for (int i = 0; i < 150; ++i) text += "row " + std::to_string(i) + " of the restored text\r\n";
  WriteFile(work_ / "long.txt", text);
  ASSERT_TRUE(Start());
  Edit(Open("long.txt"), "RESTORED ");
  ASSERT_EQ(app_->WriteBackup(), 1);
  {
    platform::ScopedShiftKey shift(true);  // Shift at exit keeps the backup
    app_.reset();
  }
  app::StartOptions o = Options();
  o.restoreChoice = [] { return app::kRestoreFromBackup; };
  o.showMainWindow = true;
  ASSERT_TRUE(Start({}, o));
  document::CEFADDoc* doc = nullptr;
  for (document::CDocumentBase* d : app_->Documents().Documents())
    if (platform::GbkToUtf8(d->GetTitle()) == (work_ / "long.txt").string()) doc = dynamic_cast<document::CEFADDoc*>(d);
  ASSERT_NE(doc, nullptr);
  app::CChildFrame* frame = app_->MainFrame()->WindowOf(doc);
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->PageView(), nullptr);
  QScrollBar* pages = frame->PageFrame()->GetScrollBarCtrl(1);
  ASSERT_NE(pages, nullptr);
  // The window lays out the pages after the first ones on its idle clock,
  // a page a tick, as for an opened file: the checks wait for the layout's
  // end, however fast or slow the build and the machine.
  pageview::CMainView* view = frame->PageView();
  const auto laidOut = [&] {
    for (int i = 0; i < 4000 && (!doc->IsLayoutComplete() || view->m_nPendingLayout != 0); ++i) {
      QApplication::processEvents();
      QThread::msleep(5);
    }
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return doc->IsLayoutComplete() && view->m_nPendingLayout == 0;
  };
  ASSERT_TRUE(laidOut());
  const QImage shown = view->grab().toImage();
  const int range = pages->maximum();
  // What a full layout of the restored lines shows.
  doc->ResetLayout(1);
  ASSERT_TRUE(laidOut());
  EXPECT_EQ(range, pages->maximum()) << "the scroll range covers every page";
  EXPECT_EQ(shown, view->grab().toImage());
  EXPECT_GE(doc->GetPageCount(), 2) << "the restored text fills more than one page";
  app_->MainFrame()->hide();
}

// The recovery question comes up in the middle of the screen, before the
// main window is shown.
TEST_F(Backup, RecoveryDialogIsCentredOnTheScreen) {
  WriteFile(BackupFile(), std::string("\xC4\xD0\xAD\xEF", 4));
  QRect where;
  QTimer::singleShot(0, [&where] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    where = dialog->frameGeometry();
    dialog->done(app::kRestoreNone);
  });
  ASSERT_TRUE(Start());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_TRUE(where.isValid());
  EXPECT_LE(std::abs(where.center().x() - screen.center().x()), 2) << where.x() << "," << where.y();
  EXPECT_LE(std::abs(where.center().y() - screen.center().y()), 2) << where.x() << "," << where.y();
}

TEST_F(Backup, DamagedBackupIsReportedAndKeptForAnotherTry) {
  // The magic, then a path whose length runs past the end of the file.
  WriteFile(BackupFile(), std::string("\xC4\xD0\xAD\xEF", 4) + std::string("\x10\x00\x00\x00", 4) + "short");
  app::StartOptions o = Options();
  o.restoreChoice = [] { return app::kRestoreFromBackup; };
  ASSERT_TRUE(Start({}, o));
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked()[0].text, platform::G("系统数据后备文件读入失败."));
  EXPECT_EQ(app_->Documents().GetCount(), 1) << "start-up goes on with a new document";
  app_.reset();
  EXPECT_TRUE(std::filesystem::exists(BackupFile())) << "the only backup survives a normal exit";
}

TEST_F(Backup, DeclinedRecoveryStartsAsUsualAndExitDeletesTheBackup) {
  WriteFile(BackupFile(), std::string("\xC4\xD0\xAD\xEF", 4));
  app::StartOptions o = Options();
  o.restoreChoice = [] { return app::kRestoreNone; };
  ASSERT_TRUE(Start({(work_ / "one.txt").string()}, o));
  ASSERT_EQ(app_->Documents().GetCount(), 1);
  EXPECT_EQ(LinesOf(*app_->MainFrame()->ActiveDocument())[0], "first line");
  app_.reset();
  EXPECT_FALSE(std::filesystem::exists(BackupFile()));
}

}  // namespace
}  // namespace apptest
