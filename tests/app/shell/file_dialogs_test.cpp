// Files and passwords as the user meets them, through the program's own
// windows: saving coded through the save dialog and its password dialog,
// opening through the open dialog and the password check dialog (the
// personal table first), foreign formats through LibreOffice's converter
// (files LibreOffice made: tests/app/shell/data/foreign/make_foreign.sh),
// and files of other programs that are not rewritten without asking.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>
#include <map>
#include <QStyle>
#include <QHeaderView>
#include <QTreeView>
#include <QFileSystemModel>
#include <QToolButton>
#include <QThread>
#include <QTest>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <deque>
#include <functional>
#include <fstream>
#include <optional>

#include "app/app_test_support.h"
#include "app/shell/main_frame.h"
#include "app/shell/status_bar.h"
#include "dialogs/files/file_dialog.h"
#include "dialogs/files/password_dialogs.h"
#include "dialogs/page/paper_picture_dialog.h"
#include "document/files/coded_header.h"
#include "document/files/passwords.h"
#include "document/files/settings_blobs.h"
#include "textcore/gbk_text.h"
#include "textcore/line_store.h"
#include "platform/save_file_chooser.h"
#include "platform/text_converter.h"
#include "support/qt_widget_checks.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using platform::G;

using efadtest::Find;

fs::path ForeignData() { return fs::path(EFAD_SOURCE_DIR) / "tests" / "app" / "shell" / "data" / "foreign"; }

std::vector<std::string> SourceLines() {
  std::vector<std::string> out;
  std::istringstream in(ReadFile(ForeignData() / "source.txt"));
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string Gbk(const fs::path& p) { return platform::Utf8ToGbk(p.string()); }

class FileDialogs : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    document::thePasswordTable.Clear();
    ASSERT_TRUE(Start());
  }
  void TearDown() override {
    document::thePasswordTable.Clear();
    AppFixture::TearDown();
  }

  // The open dialog picks `path`.
  void OpenThroughTheDialog(const fs::path& path) {
    openDialog_ = [path](dialogs::CMyFileDialog& d) {
      d.selectFile(QString::fromStdString(path.string()));
      static_cast<QDialog&>(d).accept();  // OK, as the button does
      return d.result() == QDialog::Accepted ? 1 : 2;
    };
    app_->OnFileOpen();
  }
  document::CEFADDoc* LastDocument() {
    const int n = app_->Documents().GetCount();
    return n ? dynamic_cast<document::CEFADDoc*>(app_->Documents().GetDoc(n - 1)) : nullptr;
  }
  void Close(document::CEFADDoc* doc) {
    doc->SetModifiedFlag(false);
    app_->Documents().Close(doc);
  }
  // The text of the lines of `file` as it opens (through a converter or
  // not, as `converted` says; read as text, the first line, which holds a
  // page's declaration, left out), without print codes, trailing blanks
  // and empty lines.
  std::vector<std::string> OpenedLines(const fs::path& file, bool converted) {
    document::CEFADDoc* doc = app_->OpenDocumentFile(Gbk(file));
    EXPECT_NE(doc, nullptr) << file;
    std::vector<std::string> lines;
    if (!doc) return lines;
    EXPECT_EQ(app_->m_openConverter >= 0, converted) << file;
    for (int i = converted ? 0 : 1; i < doc->m_lines.GetSize(); ++i) {
      std::string t(doc->m_lines.Text(i));
      textcore::StripControlCodes(t, true);
      while (!t.empty() && t.back() == ' ') t.pop_back();
      if (!t.empty()) lines.push_back(platform::GbkToUtf8(t));
    }
    Close(doc);
    app_->ResetOpenOptions();
    return lines;
  }
  // A page in GBK without a declaration, and its head and body after the
  // head's first tags.
  static constexpr const char* kPageRest =
      "\r\n<title>t</title></head><body>\r\n<p>公路土方调配</p>\r\n<p>第二行 abc</p>\r\n</body></html>\r\n";
  fs::path UndeclaredPage() {
    WriteFile(work_ / "undeclared.htm", G(std::string("<html><head>") + kPageRest));
    return work_ / "undeclared.htm";
  }
  // A new document holding the source text, not saved yet.
  document::CEFADDoc* NewSourceDocument() {
    document::CEFADDoc* doc = app_->OnFileNew();
    if (!doc) return nullptr;
    textcore::LineStore lines;
    for (const std::string& l : SourceLines()) lines.Add(std::string(1, '\x0A') + G(l));
    doc->m_lines.TakeOver(lines);
    doc->ResetLayout();
    doc->SetModifiedFlag(true);
    return doc;
  }
};

// The save dialog: storage mode 3 chosen on its save page, the password
// typed twice in the password dialog of its password button.
struct SaveScript {
  fs::path target;
  std::string first, second;
  bool confirm = true;
  bool passwordTaken = false;
};

int RunSave(dialogs::CMyFileDialog& d, SaveScript& s) {
  d.ShowPage(dialogs::CMyFileDialog::kOptionsPage);
  Find<QRadioButton>(d, dialogs::CMyFileDialog::kCoded)->click();
  auto* button = Find<QPushButton>(d, dialogs::CMyFileDialog::kPasswordButton);
  EXPECT_TRUE(button->isEnabled());
  d.RunPasswordDialog = [&s](dialogs::SetPasswordDialog& p) {
    Find<QLineEdit>(p, dialogs::SetPasswordDialog::kPassword)->setText(QString::fromStdString(s.first));
    Find<QLineEdit>(p, dialogs::SetPasswordDialog::kConfirm)->setText(QString::fromStdString(s.second));
    p.accept();
    s.passwordTaken = p.result() == QDialog::Accepted;
    return p.result();
  };
  button->click();
  if (!s.confirm) {
    d.reject();
    return 2;
  }
  d.selectFile(QString::fromStdString(s.target.string()));
  static_cast<QDialog&>(d).accept();  // OK, as the button does
  return d.result() == QDialog::Accepted ? 1 : 2;
}

TEST_F(FileDialogs, SavedCodedThroughTheDialogsAndOpenedWithItsPassword) {
  document::CEFADDoc* doc = NewSourceDocument();
  ASSERT_NE(doc, nullptr);

  dialogs::FileDialogSaveChooser chooser;
  platform::ScopedSaveFileChooser scoped(chooser);
  SaveScript script;
  chooser.run = [&script](dialogs::CMyFileDialog& d) { return RunSave(d, script); };

  // A mistyped confirmation is refused; nothing is written.
  script = {work_ / "coded.vtd", "abc123", "abc124", false};
  doc->OnFileSaveAs();
  EXPECT_FALSE(script.passwordTaken);
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked().back().text, G("密码复核错！"));
  EXPECT_FALSE(fs::exists(work_ / "coded.vtd"));

  // The same password twice: the document is written coded.
  script = {work_ / "coded.vtd", "abc123", "ABC123", true};
  doc->OnFileSaveAs();
  EXPECT_TRUE(script.passwordTaken);
  ASSERT_TRUE(fs::exists(work_ / "coded.vtd"));
  const std::string bytes = ReadFile(work_ / "coded.vtd");
  EXPECT_EQ(bytes.substr(0, 20), std::string("\x07\x07\x07"
                                             "EFAD2000-Zip-file"));
  EXPECT_EQ(bytes.find(G("土方调配说明")), std::string::npos) << "the text is coded";
  const std::vector<std::string> saved = LinesOf(*doc);
  Close(doc);

  // Opened through the open dialog: the password dialog asks, five tries.
  typed_ = {"wrong", "abc123"};
  OpenThroughTheDialog(work_ / "coded.vtd");
  EXPECT_EQ(openDialogs_, 1);
  EXPECT_EQ(passwordChecks_, 1);
  document::CEFADDoc* opened = LastDocument();
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(platform::GbkToUtf8(opened->GetPathName()), (work_ / "coded.vtd").string());
  EXPECT_EQ(LinesOf(*opened), saved);
  Close(opened);

  // With the password in the personal table (tried when opening) the
  // dialog is not shown.
  document::thePasswordTable.Add("");
  document::thePasswordTable.Add("");
  document::thePasswordTable.Add("ABC123");
  document::thePasswordTable.Add(
      std::string(1, char(document::PasswordTable::kNoFlags | document::PasswordTable::kOpening)) + "work");
  OpenThroughTheDialog(work_ / "coded.vtd");
  EXPECT_EQ(passwordChecks_, 1) << "no second password dialog";
  opened = LastDocument();
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(LinesOf(*opened), saved);
}

// A document saved coded under the name of its own backup ("article.BAK"):
// the offer to delete the backups that may not be coded names the other
// backups beside it, never the file just saved.
TEST_F(FileDialogs, ACodedSaveUnderABackupNameKeepsTheSavedFile) {
  document::CEFADDoc* doc = NewSourceDocument();
  ASSERT_NE(doc, nullptr);
  WriteFile(work_ / "article.BK1", "older text\r\n");

  dialogs::FileDialogSaveChooser chooser;
  platform::ScopedSaveFileChooser scoped(chooser);
  SaveScript script{work_ / "article.BAK", "abc123", "abc123", true};
  chooser.run = [&script](dialogs::CMyFileDialog& d) { return RunSave(d, script); };
  doc->OnFileSaveAs();  // every question answered Yes
  EXPECT_TRUE(script.passwordTaken);
  EXPECT_EQ(platform::GbkToUtf8(doc->GetPathName()), (work_ / "article.BAK").string());
  EXPECT_TRUE(fs::exists(work_ / "article.BAK")) << "the saved document is still there";
  EXPECT_FALSE(fs::exists(work_ / "article.BK1")) << "the other backup was offered and deleted";
  int offers = 0;
  for (const auto& asked : prompter_.asked())
    if (asked.text.find(G("可能尚未加密! 您要删除它吗?")) != std::string::npos) {
      ++offers;
      EXPECT_NE(asked.text.find("article.BK1"), std::string::npos) << platform::GbkToUtf8(asked.text);
    }
  EXPECT_EQ(offers, 1);
}

// The sample chooser of a database report takes the name of a sample that
// does not exist yet: a new template is written there.
TEST_F(FileDialogs, TheSampleChooserTakesANewName) {
  ASSERT_EQ(app_->ExecuteFrameCommand(0x4444), 1);
  document::CEFADDoc* doc = app_->MainFrame()->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  const fs::path fresh = work_ / "fresh.sam";
  int mode = -1;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    poll.stop();
    mode = d->fileMode();
    if (d->fileMode() != QFileDialog::AnyFile) {  // it would refuse the name
      d->reject();
      return;
    }
    d->selectFile(QString::fromStdString(fresh.string()));
    static_cast<QDialog*>(d)->accept();  // OK, as the button does
  });
  poll.start();
  std::string chosen;
  EXPECT_EQ(doc->ChooseSampleFile(Gbk(work_ / "table.SAM"), chosen), 2);
  EXPECT_EQ(mode, QFileDialog::AnyFile);
  EXPECT_EQ(chosen, Gbk(fresh));
}

// The file-type list drops below its box, so the click that opened it does
// not land on another type.
TEST_F(FileDialogs, TheTypeListOpensBelowItsBox) {
  dialogs::CMyFileDialog dialog(true, "vtd", "", dialogs::kOfnHideReadOnly,
                                G("文本文件(*.txt)|*.txt|文档(*.vtd)|*.vtd|网页(*.htm)|*.htm|所有文件(*.*)|*.*||"),
                                false, nullptr);
  dialog.show();
  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  types->setCurrentIndex(2);
  types->showPopup();
  QApplication::processEvents();
  QWidget* popup = types->view()->window();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_GE(popup->geometry().top(), types->mapToGlobal(QPoint(0, types->height())).y() - 2)
      << "the list lies over its box";
  types->hidePopup();
  dialog.reject();
}

TEST_F(FileDialogs, WrongPasswordsFiveTimesOpenNothing) {
  std::array<std::uint8_t, 84> header{};
  std::array<std::uint8_t, 16> key{};
  ASSERT_EQ(document::MakeCodedHeader(header, document::kCodedKindDocument, "SECRET", {}, key), 84u);
  WriteFile(work_ / "coded.vtd", std::string(header.begin(), header.end()) + std::string(200, 'z'));
  const int before = app_->Documents().GetCount();
  typed_ = {"a", "b", "c", "d", "e", "secret"};
  EXPECT_EQ(app_->SniffFileType(Gbk(work_ / "coded.vtd")), 0);
  EXPECT_EQ(typed_.size(), 1u) << "five entries were taken";
  EXPECT_EQ(prompter_.asked().back().text, G("密码不正确,您不能如愿进行!"));
  EXPECT_FALSE(document::TheAppState().preparedCoding.has_value());
  EXPECT_EQ(app_->Documents().GetCount(), before);

  typed_ = {"secret"};
  EXPECT_EQ(app_->SniffFileType(Gbk(work_ / "coded.vtd")), 1);
  ASSERT_TRUE(document::TheAppState().preparedCoding.has_value());
  EXPECT_EQ(std::string(document::TheAppState().preparedCoding->m_password.data()), "SECRET");
  EXPECT_EQ(document::TheAppState().preparedCoding->m_fileKey, key);
}

TEST_F(FileDialogs, Utf8FilesAreNotRewrittenWithoutAsking) {
  for (const char* name : {"page.html", "notes.txt"}) {
    const fs::path path = work_ / name;
    const std::string original = std::string(name) == "page.html"
                                     ? "<html><meta charset=\"utf-8\">\r\n<p>中文页面</p>\r\n</html>\r\n"
                                     : "第一行\r\n第二行\r\n";
    WriteFile(path, original);
    document::CEFADDoc* doc = app_->OpenDocumentFile(Gbk(path));
    ASSERT_NE(doc, nullptr) << name;
    EXPECT_FALSE(doc->GetPathName().empty()) << name;
    doc->m_lines.Add(std::string(1, '\x0A') + G("新加的一行"));
    doc->SetModifiedFlag(true);

    platform::ScriptedSaveFileChooser chooser;
    platform::ScopedSaveFileChooser scoped(chooser);
    // A name the program shortens to the original's is not taken without
    // asking: "page.html.vtd" would be "page.html".
    chooser.Answer(Gbk(work_ / (std::string(name) + ".vtd")), 1);
    prompter_.Answer(platform::IDNO);
    doc->OnFileSave();
    ASSERT_EQ(chooser.requests().size(), 1u) << name << ": the user is asked for a name and type";
    ASSERT_FALSE(prompter_.asked().empty());
    EXPECT_NE(prompter_.asked().back().text.find(G("要替换它吗?")), std::string::npos);
    EXPECT_EQ(ReadFile(path), original) << name;

    const fs::path saved = work_ / (fs::path(name).stem().string() + "_saved.vtd");
    chooser.Answer(Gbk(saved), 1);
    doc->OnFileSave();
    ASSERT_EQ(chooser.requests().size(), 2u) << name << ": asked again";
    EXPECT_EQ(platform::GbkToUtf8(chooser.requests()[0].initialPath).substr(0, path.string().size() - 4),
              path.string().substr(0, path.string().size() - 4));
    EXPECT_NE(chooser.requests()[0].initialPath, Gbk(path)) << "not proposed over the original";
    EXPECT_EQ(ReadFile(path), original) << name << ": the original file's bytes are unchanged";
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_EQ(platform::GbkToUtf8(doc->GetPathName()), saved.string());
    // Saved once in the program's form, the next save needs no question.
    chooser.Answer(std::nullopt);
    doc->SetModifiedFlag(true);
    doc->OnFileSave();
    EXPECT_EQ(chooser.requests().size(), 2u);
    Close(doc);
  }
}

// Text the program reads straight from another program's form (HTML with
// no converter, form data) keeps its path, but a save asks for a name and
// type: saved in the own form under the old name, the file would be read in
// the other form again, and the codes the text part leaves to the binary
// part would be lost. Saved as asked, every line comes back: a code typed
// at the start, and the GB18030 page's characters of four bytes, which the
// text holds as codes of no known kind.
TEST_F(FileDialogs, TextReadFromOtherFormsIsNotRewrittenWithoutAsking) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const fs::path html = fs::path(EFAD_SOURCE_DIR) / "tests" / "app" / "shell" / "data" / "html";
  const Case cases[] = {
      {"gb18030.htm", ReadFile(html / "gb18030.htm")},
      {"form.att", "name=%B9%AB%C2%B7&count=2"},
  };
  const std::string code = "\x88\x35";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = work_ / c.name;
    WriteFile(path, c.bytes);
    document::CEFADDoc* doc = app_->OpenDocumentFile(Gbk(path));
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->GetPathName().empty());
    std::string first(doc->m_lines.GetAt(0));
    first.insert(1, code);
    doc->m_lines.SetAt(0, first);
    doc->SetModifiedFlag(true);

    platform::ScriptedSaveFileChooser chooser;
    platform::ScopedSaveFileChooser scoped(chooser);
    const fs::path saved = work_ / (fs::path(c.name).stem().string() + "_saved.vtd");
    chooser.Answer(Gbk(saved), 1);
    doc->OnFileSave();
    ASSERT_EQ(chooser.requests().size(), 1u) << "the user is asked for a name and type";
    EXPECT_EQ(ReadFile(path), c.bytes) << "the other program's file is unchanged";
    ASSERT_TRUE(fs::exists(saved));
    const std::vector<std::string> lines(doc->m_lines.begin(), doc->m_lines.end());
    Close(doc);
    document::CEFADDoc* back = app_->OpenDocumentFile(Gbk(saved));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<std::string>(back->m_lines.begin(), back->m_lines.end()), lines)
        << "the saved file gives the lines back";
    Close(back);
  }
}

// An earthwork table whose pairs the user chose to keep as characters
// (the code question answered No) and saved as a template in the plain
// storage mode: the characters come back as characters, not as codes, and
// nothing is asked again.
TEST_F(FileDialogs, CharactersKeptFromACodeQuestionSurviveATemplate) {
  const std::string pairs = "\x96\x8A\x99\xBB\x88\x80";
  const fs::path path = work_ / "table.txt";
  WriteFile(path, pairs + G("路基土石方") + "\r\n" + G("第二行") + "\x91\x81\r\n");
  prompter_.Answer(platform::IDNO);
  document::CEFADDoc* doc = app_->OpenDocumentFile(Gbk(path));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_NE(prompter_.asked()[0].text.find(G("打印控制码")), std::string::npos);
  const std::vector<std::string> lines(doc->m_lines.begin(), doc->m_lines.end());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "\n" + pairs + G("路基土石方"));

  platform::ScriptedSaveFileChooser chooser;
  platform::ScopedSaveFileChooser scoped(chooser);
  const fs::path saved = work_ / "table.vtp";
  platform::SaveFileAnswer answer;
  answer.path = Gbk(saved);
  answer.typeIndex = 2;    // EFAD2000 template
  answer.storageMode = 1;  // plain mode
  chooser.Answer(answer);
  doc->OnFileSaveAs();
  ASSERT_EQ(chooser.requests().size(), 1u);
  ASSERT_TRUE(fs::exists(saved));
  Close(doc);

  prompter_.Clear();
  document::CEFADDoc* back = app_->OpenDocumentFile(Gbk(saved));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::vector<std::string>(back->m_lines.begin(), back->m_lines.end()), lines);
  EXPECT_TRUE(prompter_.asked().empty());
  Close(back);
}

TEST_F(FileDialogs, WithoutTheConverterTheOpenDialogSaysWhatIsMissing) {
  platform::NoTextConverter none;
  platform::ScopedTextConverter scoped(none);
  app_->ScanTextConverters();
  QString note;
  bool shown = false;
  openDialog_ = [&](dialogs::CMyFileDialog& d) {
    auto* label = d.findChild<QLabel*>(QStringLiteral("c%1").arg(dialogs::CMyFileDialog::kNote));
    if (label) {
      note = label->text();
      shown = !label->isHidden();
    }
    return 2;
  };
  app_->OnFileOpen();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(note.contains(QStringLiteral("LibreOffice"))) << note.toStdString();

  // A Word file is then read as plain text, after saying so.
  document::CEFADDoc* doc = app_->OpenDocumentFile(Gbk(ForeignData() / "source.doc"));
  EXPECT_NE(doc, nullptr);
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_NE(prompter_.asked().back().text.find("LibreOffice"), std::string::npos);
}

TEST_F(FileDialogs, FilesMadeByLibreOfficeOpenThroughItsConverter) {
  platform::OfficeTextConverter office;
  if (office.Program().empty()) GTEST_SKIP() << "soffice is not installed";
  platform::ScopedTextConverter scoped(office);
  app_->ScanTextConverters();
  ASSERT_GE(app_->m_converterNames.size(), 5u);
  const std::vector<std::string> source = SourceLines();
  for (const char* name : {"source.doc", "source.docx"}) {
    document::CEFADDoc* doc = app_->OpenDocumentFile(Gbk(ForeignData() / name));
    ASSERT_NE(doc, nullptr) << name;
    // The text of the lines, without the print codes the RTF gave.
    std::vector<std::string> lines;
    for (int i = 0; i < doc->m_lines.GetSize(); ++i) {
      std::string t(doc->m_lines.Text(i));
      textcore::StripControlCodes(t, true);
      lines.push_back(platform::GbkToUtf8(t));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    EXPECT_EQ(lines, source) << name;
    EXPECT_TRUE(doc->GetPathName().empty()) << name << ": a converted file is saved under a new name";
    EXPECT_GE(app_->m_openConverter, 0);
    Close(doc);
    app_->ResetOpenOptions();
  }
  // The spreadsheet's first sheet, its cells separated.
  document::CEFADDoc* doc = app_->OpenDocumentFile(Gbk(ForeignData() / "source.xls"));
  ASSERT_NE(doc, nullptr);
  std::string all;
  for (const std::string& l : LinesOf(*doc)) all += l + "\n";
  for (const char* cell : {"名称", "数量", "挖方", "120", "填方", "80"})
    EXPECT_NE(all.find(cell), std::string::npos) << cell << " in " << all;
  EXPECT_LT(all.find("挖方"), all.find("填方"));
}

// The same page in GBK without a declaration, in GBK with one and in UTF-8
// with one: each opens to the same lines, read by the program itself and
// read through the converter (which once read the undeclared page as
// Western text).
TEST_F(FileDialogs, HtmlOfEachCharacterSetOpensToTheSameLines) {
  const std::string rest = kPageRest;
  UndeclaredPage();
  WriteFile(work_ / "gbk.htm",
            G("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">" + rest));
  WriteFile(work_ / "utf8.htm", "<html><head><meta charset=\"utf-8\">" + rest);
  auto textOf = [this](const char* name, bool converted) { return OpenedLines(work_ / name, converted); };
  auto expectSameLines = [&](bool converted) {
    const std::vector<std::string> undeclared = textOf("undeclared.htm", converted);
    std::string all;
    for (const std::string& l : undeclared) all += l + "\n";
    EXPECT_NE(all.find("公路土方调配"), std::string::npos) << all;
    EXPECT_NE(all.find("第二行 abc"), std::string::npos) << all;
    EXPECT_EQ(textOf("gbk.htm", converted), undeclared);
    EXPECT_EQ(textOf("utf8.htm", converted), undeclared);
  };
  {
    SCOPED_TRACE("read by the program");
    app_->ScanTextConverters();
    expectSameLines(false);
  }
  platform::OfficeTextConverter office;
  if (office.Program().empty()) GTEST_SKIP() << "soffice is not installed: the pages were not read through it";
  platform::ScopedTextConverter scoped(office);
  app_->ScanTextConverters();
  SCOPED_TRACE("read through the converter");
  expectSameLines(true);
  // Pages made by Python's codecs (tools/gen_html_charset_fixtures.py): a
  // declaration after a comment of 5000 bytes, one only inside a comment,
  // GB18030 with two characters of four bytes, undeclared and declared,
  // each of which becomes one "?", UTF-16 with either byte-order mark (one
  // declaring utf-16), GBK declared in the body only, and UTF-8 with its
  // mark declaring gbk: the converter, given each page as it was, read
  // these as markup, garbled or lost a character.
  const fs::path html = fs::path(EFAD_SOURCE_DIR) / "tests" / "app" / "shell" / "data" / "html";
  const std::vector<std::string> undeclared = textOf("undeclared.htm", true);
  for (const std::string name : {"late_meta.htm", "comment_meta.htm", "gb18030.htm", "gb18030_meta.htm", "utf16le.htm",
                                 "utf16be.htm", "body_meta.htm", "mark_gbk_meta.htm"}) {
    fs::copy_file(html / name, work_ / name, fs::copy_options::overwrite_existing);
    std::vector<std::string> lines = textOf(name.c_str(), true);
    std::vector<std::string> expected = undeclared;
    if (name.rfind("gb18030", 0) == 0) expected.push_back("四字节:??");
    EXPECT_EQ(lines, expected) << name;
  }
}

// Pages whose declaration the converter's copy once kept (their copy, UTF-8,
// still declared their own set, and the converter read it garbled) or never
// got (their set was left to the converter, which does not look so far):
// each reads through the converter as the page's own text.
TEST_F(FileDialogs, HtmlDeclarationsAnywhereOfAnySetReachTheConverter) {
  platform::OfficeTextConverter office;
  if (office.Program().empty()) GTEST_SKIP() << "soffice is not installed";
  platform::ScopedTextConverter scoped(office);
  app_->ScanTextConverters();
  const fs::path html = fs::path(EFAD_SOURCE_DIR) / "tests" / "app" / "shell" / "data" / "html";
  const std::vector<std::string> undeclared = OpenedLines(UndeclaredPage(), true);
  auto textOf = [this](const std::string& name, bool converted) { return OpenedLines(work_ / name, converted); };
  // An unquoted value holding an apostrophe (content=Xi'an) before the
  // declaration, a <meta charset> or an http-equiv: the converter was
  // given the copy still declaring GBK and read its UTF-8 garbled.
  for (const std::string name : {"apostrophe_meta.htm", "apostrophe_pragma.htm"}) {
    fs::copy_file(html / name, work_ / name, fs::copy_options::overwrite_existing);
    EXPECT_EQ(textOf(name, true), undeclared) << name;
  }
  // Pages of other sets, declared after a comment of 5000 bytes (a
  // <meta charset> or an http-equiv): each reads as the page's own text,
  // characters GBK cannot hold each a "?" (long lines may be wrapped). The
  // converter, given such a page as it was, read it as UTF-16.
  struct LatePage {
    const char* name;
    const char* first;
    const char* second;
  };
  const LatePage pages[] = {
      {"late_big5.htm", "公路土方調配 (繁體)", "第二行 abc"},
      {"late_windows_1252.htm", "Café déjà vu à la carte", "“quoted” — 5° × 3 ± 1 …"},
      {"late_iso_8859_1.htm", "Menü für zwei", "‘a’ § 7 · ÷ 2 …"},
      {"late_shift_jis.htm", "道路の土工 カタカナ", "ひらがな 第二行"},
      {"late_euc_kr.htm", "도로 토공 道路", "第二行 abc"},
      {"late_koi8_r.htm", "Дорога и земляные работы", "Второй ряд 42"},
      {"late_iso_8859_2.htm", "Zażółć gęślą jaźń", "Łódź 7"},
  };
  // The lines' characters, without blanks.
  auto joined = [](const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines)
      for (char c : line)
        if (c != ' ' && c != '\x7F') all += c;
    return all;
  };
  for (const LatePage& page : pages) {
    fs::copy_file(html / page.name, work_ / page.name, fs::copy_options::overwrite_existing);
    std::vector<std::string> expected = undeclared;
    for (std::string& line : expected) {
      if (line == "公路土方调配") line = platform::GbkToUtf8(G(page.first));
      else if (line == "第二行 abc") line = platform::GbkToUtf8(G(page.second));
    }
    EXPECT_EQ(joined(textOf(page.name, true)), joined(expected)) << page.name;
  }
}

// A conversion is cancelled from the progress display: the converter and
// what it started end, nothing opens and the file is not read as text
// instead.
TEST_F(FileDialogs, ConversionIsCancelledFromTheProgressDisplay) {
  const fs::path pidFile = work_ / "helper.pid";
  const fs::path program = work_ / "stuck_soffice";
  WriteFile(program, "#!/bin/sh\nsleep 300 &\necho $! > '" + pidFile.string() + "'\nwait\n");
  fs::permissions(program, fs::perms::owner_all);
  // Its time limit lies beyond any test run: only the cancel ends it.
  platform::OfficeTextConverter stuck(program, std::chrono::hours(1));
  platform::ScopedTextConverter scoped(stuck);
  app_->ScanTextConverters();
  const fs::path doc = work_ / "letter.doc";
  WriteFile(doc, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 text", 13));
  app::MainStatusBar* bar = app_->MainFrame()->StatusBar();
  bool clicked = false;
  std::function<void()> clickStop = [&] {
    // The helper runs: the conversion is under way.
    if (!bar->StopButton()->isHidden() && fs::exists(pidFile)) {
      QTest::mouseClick(bar->StopButton(), Qt::LeftButton);
      clicked = true;
    } else {
      QTimer::singleShot(0, clickStop);
    }
  };
  QTimer::singleShot(0, clickStop);
  const int documents = app_->Documents().GetCount();
  int step = 0;
  bar->tickCount = [&step] { return static_cast<std::uint32_t>(step += 100); };
  EXPECT_EQ(app_->OpenDocumentFile(Gbk(doc)), nullptr);
  EXPECT_TRUE(clicked);
  EXPECT_EQ(app_->Documents().GetCount(), documents);
  EXPECT_TRUE(prompter_.asked().empty()) << "no failure reported, no text read instead";
  EXPECT_NE(app_->GetStatusText().find(platform::ConversionCancelledText()), std::string::npos);
  EXPECT_TRUE(bar->StopButton()->isHidden());
  int helper = 0;
  std::ifstream(pidFile) >> helper;
  ASSERT_GT(helper, 0);
  bool gone = false;
  for (int i = 0; i < 3000 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(helper) + "/stat");
    std::string line;
    gone = !std::getline(stat, line) || line.find(") Z") != std::string::npos;
    if (!gone) QThread::msleep(10);
  }
  EXPECT_TRUE(gone) << "the converter's helper ends with it";
}

}  // namespace
// A file another command asks for (the paper's background picture of the
// page setup) comes from the program's file dialog with that command's
// title, its file types and its starting folder, not with the document
// types of the open command.
TEST_F(FileDialogs, OtherFilesAreChosenWithTheirOwnTypes) {
  const fs::path pictures = work_ / "pics";
  fs::create_directories(pictures);
  QImage image(30, 20, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString((pictures / "red.bmp").string())));
  dialogs::LastPictureFolder() = Gbk(pictures);
  dialogs::PaperPictureDialog dialog(3, app_->MainFrame());
  struct Seen {
    bool shown = false;
    QString title, folder;
    QStringList types;
  } seen;
  QTimer::singleShot(0, [&seen, &pictures] {
    auto* d = qobject_cast<dialogs::CMyFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr) << "the program's own file dialog";
    seen = {true, d->windowTitle(), d->directory().absolutePath(), d->nameFilters()};
    d->selectFile(QString::fromStdString((pictures / "red.bmp").string()));
    static_cast<QDialog*>(d)->accept();
  });
  dialog.ChooseOtherFile();
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.title, QString::fromUtf8("请选择图像文件:"));
  EXPECT_EQ(seen.folder, QString::fromStdString(pictures.string()));
  ASSERT_EQ(seen.types.size(), 7);
  EXPECT_TRUE(seen.types.front().startsWith(QString::fromUtf8("所有图片文件"))) << seen.types.front().toStdString();
  // What the picture loader reads is listed, and nothing it cannot read.
  EXPECT_TRUE(seen.types.front().contains(QStringLiteral("*.png"))) << seen.types.front().toStdString();
  for (const QString& t : seen.types) {
    EXPECT_FALSE(t.contains(QStringLiteral("vtd"))) << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("emf")) || t.contains(QStringLiteral("wmf"))) << t.toStdString();
  }
  EXPECT_EQ(dialog.PicturePath(), Gbk(pictures / "red.bmp"));
}

namespace {

// Types a name into the file dialog's name field and presses Enter, as a
// user does, in the dialog's folder `folder`; the dialog is left open when
// it refuses the name.
int TypeIntoDialog(dialogs::CMyFileDialog& d, const fs::path& folder, const QString& name) {
  d.setDirectory(QString::fromStdString(folder.string()));
  QTimer::singleShot(0, &d, [&d, name] {
    auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
    if (d.isVisible()) d.reject();  // refused: the user gives up
  });
  return d.DoModal();
}

// A name with double quotes is one name: the file is written under it in
// the dialog's folder, not under the part between the quotes.
TEST_F(FileDialogs, ANameWithQuotesIsSavedAsTyped) {
  dialogs::FileDialogSaveChooser chooser;
  platform::ScopedSaveFileChooser scoped(chooser);
  const fs::path folder = work_ / "names";
  fs::create_directories(folder);
  QString typed;
  chooser.run = [&](dialogs::CMyFileDialog& d) { return TypeIntoDialog(d, folder, typed); };
  struct Case {
    const char* typed;
    const char* written;  // none: refused
    bool replaceAnswer;
  };
  const Case cases[] = {
      {"路基 说明'甲'\"乙\".vtd", "路基 说明'甲'\"乙\".vtd", true},
      {"\"甲\" 和 \"乙\"", "\"甲\" 和 \"乙\".vtd", true},             // the type's extension is added
      {"路基 说明'甲'\"乙\".vtd", "路基 说明'甲'\"乙\".vtd", false},  // there: asked first, kept
      {"无此目录/\"乙\".vtd", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    document::CEFADDoc* doc = NewSourceDocument();
    ASSERT_NE(doc, nullptr);
    doc->m_lines.Add(std::string(1, '\x0A') + G(c.typed));
    prompter_.Clear();
    const bool existed = c.written && fs::exists(folder / c.written);
    if (existed) prompter_.Answer(c.replaceAnswer ? platform::IDYES : platform::IDNO);
    const std::string before = c.written && existed ? ReadFile(folder / c.written) : std::string();
    typed = QString::fromUtf8(c.typed);
    doc->OnFileSaveAs();
    if (!c.written) {
      ASSERT_EQ(prompter_.asked().size(), 1u);
      EXPECT_TRUE(doc->IsModified());
    } else if (existed) {
      ASSERT_EQ(prompter_.asked().size(), 1u);
      EXPECT_NE(prompter_.asked()[0].text.find(G(" 已经存在.")), std::string::npos);
      EXPECT_EQ(ReadFile(folder / c.written), before) << "kept when the answer is No";
    } else {
      EXPECT_TRUE(prompter_.asked().empty());
      ASSERT_TRUE(fs::exists(folder / c.written));
      EXPECT_EQ(platform::GbkToUtf8(doc->GetPathName()), (folder / c.written).string());
      EXPECT_FALSE(doc->IsModified());
      document::CEFADDoc reread;
      ASSERT_TRUE(reread.OnOpenDocument(doc->GetPathName()));
      EXPECT_EQ(LinesOf(reread).back(), c.typed);
    }
    Close(doc);
  }
  // Nothing went under another name, here or where the dialog started.
  for (const fs::path& f : {folder / "乙.vtd", folder / "甲.vtd", work_ / "乙.vtd", fs::current_path() / "乙.vtd"})
    EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);

  // Opened by its name typed with the quotes, the same file opens.
  openDialog_ = [&](dialogs::CMyFileDialog& d) {
    return TypeIntoDialog(d, folder, QString::fromUtf8("路基 说明'甲'\"乙\".vtd"));
  };
  app_->OnFileOpen();
  document::CEFADDoc* opened = LastDocument();
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(platform::GbkToUtf8(opened->GetPathName()), (folder / "路基 说明'甲'\"乙\".vtd").string());
}

// The open dialog's detail list names the program's own documents by their
// kind whatever their name's letter case or script and whatever they hold,
// and shows sizes whole.
TEST_F(FileDialogs, TheListNamesOwnDocumentsAndShowsSizesWhole) {
  const fs::path folder = work_ / "list";
  fs::create_directories(folder);
  WriteFile(folder / "PLAIN.VTD", "text\r\n");
  WriteFile(folder / "路基说明.vtd", std::string("\x07\x07\x07"
                                                 "EFAD2000-Zip-file") +
                                         std::string(64, '\x01'));
  WriteFile(folder / "form.Vtp", "text\r\n");
  WriteFile(folder / "bundle.vpa", std::string(40, '\x02'));
  WriteFile(folder / "notes.txt", std::string(32000, 'a'));
  std::map<std::string, QString> types;
  bool sizeWhole = false;
  QString sizeText;
  openDialog_ = [&](dialogs::CMyFileDialog& d) {
    d.setDirectory(QString::fromStdString(folder.string()));
    d.selectNameFilter(d.nameFilters().last());  // all files
    d.resize(760, 640);
    QFont large = d.font();
    large.setPointSize(large.pointSize() * 2);  // a large desktop font
    d.setFont(large);
    QTimer poll;
    poll.setInterval(20);
    int rounds = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* view = d.findChild<QTreeView*>(QStringLiteral("treeView"));
      auto* model = d.findChild<QFileSystemModel*>();
      ++rounds;
      if (view && model) {
        const QModelIndex root = model->index(QString::fromStdString(folder.string()));
        types.clear();
        for (int r = 0; r < model->rowCount(root); ++r)
          types[model->index(r, 0, root).data().toString().toStdString()] = model->index(r, 2, root).data().toString();
        const QModelIndex notes = model->index(QString::fromStdString((folder / "notes.txt").string()), 1);
        sizeText = notes.data().toString();
        const int wanted = view->fontMetrics().horizontalAdvance(sizeText) +
                           2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin);
        sizeWhole = view->header()->sectionSize(1) >=
                    std::max(wanted, static_cast<QAbstractItemView*>(view)->sizeHintForColumn(1));
        if ((types.size() == 5 && !types["PLAIN.VTD"].isEmpty() && sizeWhole) || rounds > 250) d.reject();
      }
    });
    poll.start();
    return d.DoModal();
  };
  app_->OnFileOpen();
  EXPECT_EQ(types["PLAIN.VTD"], QString::fromUtf8("EFAD2000文档"));
  EXPECT_EQ(types["路基说明.vtd"], QString::fromUtf8("EFAD2000文档"));
  EXPECT_EQ(types["form.Vtp"], QString::fromUtf8("EFAD2000模板"));
  EXPECT_EQ(types["bundle.vpa"], QString::fromUtf8("压缩包文件"));
  EXPECT_NE(types["notes.txt"], QString::fromUtf8("EFAD2000文档"));
  EXPECT_FALSE(sizeText.isEmpty());
  EXPECT_TRUE(sizeWhole) << sizeText.toStdString();
}

}  // namespace
}  // namespace apptest
