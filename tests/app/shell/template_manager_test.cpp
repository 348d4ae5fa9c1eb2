// The template library: the TEMPLATE folder and its classes in a tree with
// the built-in templates, the default template, descriptions written back
// into the template file, new documents from a template, and the library
// commands (new class, delete, insert the current document, rename).
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

#include "app/app_test_support.h"
#include "dialogs/files/document_preview.h"
#include "dialogs/program/template_manager_dialog.h"
#include "document/efad_doc.h"
#include "document/files/binary_part.h"
#include "document/files/settings_blobs.h"
#include "platform/cfile.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using dialogs::TemplateManagerDialog;

class TemplateManagerTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    savedMode_ = document::theAppSettings.newDocumentTemplateMode;
    savedPath_ = document::theAppSettings.newDocumentTemplate;
    savedLayout_ = document::theAppSettings.windowLayout;
  }
  void TearDown() override {
    app_.reset();
    document::theAppSettings.newDocumentTemplateMode = savedMode_;
    document::theAppSettings.newDocumentTemplate = savedPath_;
    document::theAppSettings.windowLayout = savedLayout_;
    AppFixture::TearDown();
  }
  fs::path Library() const { return program_ / "TEMPLATE"; }
  static std::string Gbk(const fs::path& p) { return platform::Utf8ToGbk(p.string()); }
  // A template file of the given lines, written as the document writes
  // templates.
  static void MakeTemplate(const fs::path& path, const std::vector<std::string>& lines) {
    fs::create_directories(path.parent_path());
    document::CEFADDoc doc;
    doc.m_lines.RemoveAll();
    for (const std::string& l : lines) doc.m_lines.Add("\n" + platform::Utf8ToGbk(l));
    doc.m_saveFormat = 2;
    ASSERT_TRUE(doc.OnSaveDocument(Gbk(path)));
  }
  static std::optional<document::TemplateTrailer> Trailer(const fs::path& path) {
    platform::CFile file;
    if (!file.Open(path, platform::CFile::modeRead)) return std::nullopt;
    return document::ReadTemplateTrailer(file);
  }
  QTreeWidgetItem* Named(TemplateManagerDialog& d, const char* utf8) {
    const auto found = d.Tree()->findItems(QString::fromUtf8(utf8), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }
  void SetDefault(int mode, const std::string& path) {
    document::theAppSettings.newDocumentTemplateMode = mode;
    document::theAppSettings.newDocumentTemplate.fill(0);
    std::copy(path.begin(), path.end(), document::theAppSettings.newDocumentTemplate.begin());
  }

  int savedMode_ = 0;
  std::array<char, 260> savedPath_{};
  int savedLayout_ = 0;
};

TEST_F(TemplateManagerTest, MissingLibraryIsMadeAndTheBuiltInTemplatesShown) {
  SetDefault(-3, "");
  ASSERT_TRUE(Start());
  ASSERT_FALSE(fs::exists(Library()) && !fs::is_directory(Library()));
  TemplateManagerDialog d(app_->Templates(), TemplateManagerDialog::kNewFile, nullptr);
  EXPECT_TRUE(fs::is_directory(Library()));
  EXPECT_EQ(d.windowTitle(), QString::fromUtf8("新建文件对话框"));
  ASSERT_EQ(d.Tree()->topLevelItemCount(), 1);
  QTreeWidgetItem* root = d.Tree()->topLevelItem(0);
  EXPECT_EQ(TemplateManagerDialog::DataOf(root), 0x8000);
  ASSERT_EQ(root->childCount(), 1);
  EXPECT_EQ(root->child(0)->childCount(), 4);
  EXPECT_EQ(TemplateManagerDialog::DataOf(d.DefaultItem()), -3) << "the stored selector";
  EXPECT_EQ(d.Tree()->currentItem(), d.DefaultItem());
  EXPECT_EQ(d.PageText()->toPlainText(), QString::fromUtf8("直接进入页面方式、4号字、行距10、A4纸张。"));
  EXPECT_TRUE(d.Button(TemplateManagerDialog::kOk)->isEnabled());
  EXPECT_TRUE(d.Button(TemplateManagerDialog::kNewClass)->isHidden());
}

TEST_F(TemplateManagerTest, GoneDefaultFallsBackToThePlainTextTemplate) {
  SetDefault(1, Gbk(Library() / "gone.vtp"));
  ASSERT_TRUE(Start());
  TemplateManagerDialog d(app_->Templates(), TemplateManagerDialog::kManage, nullptr);
  EXPECT_EQ(TemplateManagerDialog::DataOf(d.DefaultItem()), -1);
  EXPECT_EQ(document::theAppSettings.newDocumentTemplateMode, 0);
  EXPECT_EQ(document::theAppSettings.newDocumentTemplate[0], '\0');
}

TEST_F(TemplateManagerTest, TemplatesAndClassesListedOnlyWithATrailer) {
  MakeTemplate(Library() / "letter.vtp", {"Dear sir,"});
  MakeTemplate(Library() / "reports" / "weekly.VTP", {"Week"});
  WriteFile(Library() / "broken.vtp", "no trailer here\r\n");
  WriteFile(Library() / "notes.txt", "x");
  SetDefault(1, Gbk(Library() / "reports" / "weekly.VTP"));
  ASSERT_TRUE(Start());
  TemplateManagerDialog d(app_->Templates(), TemplateManagerDialog::kManage, nullptr);
  EXPECT_NE(Named(d, "letter"), nullptr);
  QTreeWidgetItem* weekly = Named(d, "weekly");
  ASSERT_NE(weekly, nullptr);
  EXPECT_EQ(weekly->parent()->text(0), QStringLiteral("reports"));
  EXPECT_EQ(Named(d, "broken"), nullptr) << "a file without trailer is left out";
  EXPECT_EQ(Named(d, "notes"), nullptr);
  EXPECT_EQ(d.DefaultItem(), weekly);
  // A template file selected in mode 1: edit, delete, preview.
  d.Select(Named(d, "letter"));
  EXPECT_TRUE(d.Button(TemplateManagerDialog::kOk)->isEnabled());
  EXPECT_TRUE(d.Button(TemplateManagerDialog::kDelete)->isEnabled());
  EXPECT_EQ(d.CurrentPage(), TemplateManagerDialog::kPreviewPage);
  // The preview page shows the template's first page in the preview window
  // in place of the page text; the window loads it on its first paint.
  EXPECT_TRUE(d.PageText()->isHidden());
  EXPECT_FALSE(d.Preview()->isHidden());
  EXPECT_EQ(d.Preview()->PreviewFile(), d.TemplatePathOf(Named(d, "letter")));
  d.Preview()->grab();
  ASSERT_NE(d.Preview()->Document(), nullptr);
  EXPECT_EQ(std::string(d.Preview()->Document()->m_lines.Text(0)).rfind("Dear sir,", 0), 0u);
  // The class of the built-in templates can be neither deleted nor used.
  d.Select(Named(d, "系统模板"));
  EXPECT_FALSE(d.Button(TemplateManagerDialog::kDelete)->isEnabled());
  EXPECT_FALSE(d.Button(TemplateManagerDialog::kOk)->isEnabled());
}

TEST_F(TemplateManagerTest, NewDocumentFromATemplateFile) {
  MakeTemplate(Library() / "memo.vtp", {"MEMO", "To:"});
  ASSERT_TRUE(Start());
  const int before = app_->Documents().GetCount();
  TemplateManagerDialog d(app_->Templates(), TemplateManagerDialog::kNewFile, nullptr);
  d.Select(Named(d, "memo"));
  d.RunCommand(TemplateManagerDialog::kOk);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  document::CEFADDoc* doc = d.CreatedDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(app_->Documents().GetCount(), before + 1);
  EXPECT_TRUE(doc->GetPathName().empty()) << "a new, untitled document";
  const auto lines = LinesOf(*doc);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "MEMO");
  EXPECT_EQ(lines[1], "To:");

  // The built-in text template chooses text editing.
  document::theAppSettings.windowLayout = 1;
  TemplateManagerDialog text(app_->Templates(), TemplateManagerDialog::kNewFile, nullptr);
  text.Select(Named(text, "文本编辑空模板"));
  text.RunCommand(TemplateManagerDialog::kOk);
  ASSERT_NE(text.CreatedDocument(), nullptr);
  EXPECT_EQ(document::theAppSettings.windowLayout, 0);

  // Nothing usable selected: said so, the dialog stays.
  TemplateManagerDialog none(app_->Templates(), TemplateManagerDialog::kNewFile, nullptr);
  none.Select(none.Tree()->topLevelItem(0));
  none.RunCommand(TemplateManagerDialog::kOk);
  EXPECT_EQ(none.CreatedDocument(), nullptr);
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked().back().text, platform::G("未选择模板."));
}

TEST_F(TemplateManagerTest, NewFileCommandGoesThroughTheLibrary) {
  ASSERT_TRUE(Start());
  const int dialogs = templateDialogs_;
  EXPECT_NE(app_->OnFileNew(), nullptr);
  EXPECT_EQ(templateDialogs_, dialogs + 1);
}

TEST_F(TemplateManagerTest, EditedDescriptionIsWrittenIntoTheTemplate) {
  const fs::path file = Library() / "plan.vtp";
  MakeTemplate(file, {"plan"});
  const std::string before = ReadFile(file);
  const auto old = Trailer(file);
  ASSERT_TRUE(old);
  ASSERT_TRUE(Start());
  TemplateManagerDialog d(app_->Templates(), TemplateManagerDialog::kManage, nullptr);
  d.Select(Named(d, "plan"));
  d.ShowPage(TemplateManagerDialog::kDescriptionPage);
  EXPECT_FALSE(d.PageText()->isReadOnly());
  d.PageText()->setPlainText(QString::fromUtf8("季度计划模板"));
  d.CommitDescription();
  const auto now = Trailer(file);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->fileName, platform::G("季度计划模板"));
  EXPECT_EQ(now->title, "") << "the name string is written empty";
  EXPECT_EQ(now->info, old->info) << "the record is left as it was";
  EXPECT_EQ(now->pageFormatText, old->pageFormatText);
  const std::string after = ReadFile(file);
  EXPECT_EQ(after.substr(after.size() - 4), std::string("\xC1\xAD\xEF\x00", 4)) << "the file ends at the end tag";
  // The text before the trailer is unchanged.
  EXPECT_EQ(after.substr(0, 64), before.substr(0, 64));

  // A description typed and left by a click on another tab is kept.
  d.PageText()->setPlainText(QString::fromUtf8("年度计划模板"));
  emit d.Tabs()->tabBarClicked(TemplateManagerDialog::kPreviewPage);
  d.ShowPage(TemplateManagerDialog::kPreviewPage);
  EXPECT_EQ(Trailer(file)->fileName, platform::G("年度计划模板"));

  // In mode 2 descriptions are read-only.
  TemplateManagerDialog choose(app_->Templates(), TemplateManagerDialog::kNewFile, nullptr);
  choose.Select(Named(choose, "plan"));
  choose.ShowPage(TemplateManagerDialog::kDescriptionPage);
  EXPECT_TRUE(choose.PageText()->isReadOnly());
  EXPECT_EQ(choose.PageText()->toPlainText(), QString::fromUtf8("年度计划模板"));
}

TEST_F(TemplateManagerTest, LibraryCommands) {
  WriteFile(work_ / "doc.txt", "current text\r\n");
  ASSERT_TRUE(Start({(work_ / "doc.txt").string()}));
  document::CEFADDoc* doc = app_->MainFrame()->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  TemplateManagerDialog d(app_->Templates(), TemplateManagerDialog::kManage, doc);

  // A new class under the root.
  d.Select(d.Tree()->topLevelItem(0));
  prompter_.AnswerInput(std::string(" forms "));
  d.RunCommand(TemplateManagerDialog::kNewClass);
  EXPECT_TRUE(fs::is_directory(Library() / "forms"));
  QTreeWidgetItem* forms = Named(d, "forms");
  ASSERT_NE(forms, nullptr);
  EXPECT_EQ(d.Tree()->currentItem(), forms);

  // The current document into it.
  prompter_.AnswerInput(std::string("invoice"));
  d.RunCommand(TemplateManagerDialog::kInsertDocument);
  ASSERT_TRUE(fs::exists(Library() / "forms" / "invoice.vtp"));
  EXPECT_TRUE(Trailer(Library() / "forms" / "invoice.vtp"));
  QTreeWidgetItem* invoice = Named(d, "invoice");
  ASSERT_NE(invoice, nullptr);
  EXPECT_EQ(doc->GetPathName(), platform::Utf8ToGbk((work_ / "doc.txt").string())) << "the document keeps its file";

  // The same name again fails and leaves the file.
  prompter_.AnswerInput(std::string("invoice"));
  d.Select(forms);
  d.RunCommand(TemplateManagerDialog::kInsertDocument);
  EXPECT_EQ(prompter_.asked().back().text, platform::G("插入当前文档到模板库失败!"));
  EXPECT_TRUE(Trailer(Library() / "forms" / "invoice.vtp"));

  // Rename the template.
  EXPECT_TRUE(d.RenameItem(Named(d, "invoice"), QStringLiteral(" bill ")));
  EXPECT_TRUE(fs::exists(Library() / "forms" / "bill.vtp"));
  EXPECT_FALSE(fs::exists(Library() / "forms" / "invoice.vtp"));
  EXPECT_FALSE(d.RenameItem(Named(d, "bill"), QStringLiteral("  ")));
  EXPECT_EQ(d.TemplatePathOf(Named(d, "bill")), Gbk(Library() / "forms" / "bill.vtp"));

  // A class that still holds a template cannot be deleted.
  d.Select(forms);
  EXPECT_FALSE(d.Button(TemplateManagerDialog::kDelete)->isEnabled());
  // Deleting the template, then the class.
  d.Select(Named(d, "bill"));
  prompter_.Answer(platform::IDYES);
  d.RunCommand(TemplateManagerDialog::kDelete);
  EXPECT_FALSE(fs::exists(Library() / "forms" / "bill.vtp"));
  EXPECT_EQ(Named(d, "bill"), nullptr);
  d.Select(Named(d, "forms"));
  EXPECT_TRUE(d.Button(TemplateManagerDialog::kDelete)->isEnabled());
  prompter_.Answer(platform::IDYES);
  d.RunCommand(TemplateManagerDialog::kDelete);
  EXPECT_FALSE(fs::exists(Library() / "forms"));
  EXPECT_EQ(Named(d, "forms"), nullptr);
}

TEST_F(TemplateManagerTest, SetDefaultAndEditATemplate) {
  MakeTemplate(Library() / "base.vtp", {"base text"});
  ASSERT_TRUE(Start());
  TemplateManagerDialog d(app_->Templates(), TemplateManagerDialog::kManage, nullptr);
  d.Select(Named(d, "base"));
  EXPECT_TRUE(d.Button(TemplateManagerDialog::kSetDefault)->isEnabled());
  d.RunCommand(TemplateManagerDialog::kSetDefault);
  EXPECT_EQ(d.DefaultItem(), Named(d, "base"));
  EXPECT_EQ(document::theAppSettings.newDocumentTemplateMode, 1);
  EXPECT_STREQ(document::theAppSettings.newDocumentTemplate.data(), Gbk(Library() / "base.vtp").c_str());
  EXPECT_FALSE(d.Button(TemplateManagerDialog::kSetDefault)->isEnabled());

  // Mode 1's OK opens the template itself for editing, not as a recent file.
  d.RunCommand(TemplateManagerDialog::kOk);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  document::CEFADDoc* doc = app_->MainFrame()->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), platform::G("模板编辑: base"));
  EXPECT_EQ(LinesOf(*doc).at(0), "base text");
  for (int i = 0; i < app_->RecentFiles().GetSize(); ++i)
    EXPECT_NE(app_->RecentFiles()[i].path, Gbk(Library() / "base.vtp"));
}

}  // namespace
}  // namespace apptest
