// Saving from the program: the save commands of the main window and of menu
// macros reach the active document, the file on disk is the edited text,
// the view state of the save goes with the file into the recent-file list,
// and the password-table command encrypts the document and saves it.
#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/profile/key_bindings.h"
#include "app/shell/child_frame.h"
#include "app/shell/main_frame.h"
#include "app/shell/recent_file_list.h"
#include "document/files/passwords.h"
#include "platform/save_file_chooser.h"

namespace apptest {
namespace {

constexpr int kIdFileSave = 57603;

class SaveCommandTest : public AppFixture {
 protected:
  // Starts on a document of two lines and returns it.
  document::CEFADDoc* StartOn(const std::string& name) {
    path_ = work_ / name;
    WriteFile(path_, platform::Utf8ToGbk("第一行\r\nsecond line\r\n"));
    if (!Start({path_.string()})) return nullptr;
    return app_->MainFrame()->ActiveDocument();
  }
  // The lines of the file as a fresh document reads them.
  static std::vector<std::string> Reread(const std::filesystem::path& file) {
    document::CEFADDoc doc;
    EXPECT_TRUE(doc.OnOpenDocument(platform::Utf8ToGbk(file.string()))) << file;
    return LinesOf(doc);
  }

  std::filesystem::path path_;
  platform::ScriptedSaveFileChooser chooser_;
  platform::ScopedSaveFileChooser scopedChooser_{chooser_};
};

TEST_F(SaveCommandTest, SaveCommandWritesTheEditedDocument) {
  document::CEFADDoc* doc = StartOn("edited.vtd");
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(LinesOf(*doc).at(0), "第一行");
  doc->InsertText(0, 6, platform::Utf8ToGbk("加上"));
  doc->SetModifiedFlag(true);

  ASSERT_TRUE(app_->MainFrame()->OnCommand(kIdFileSave));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(chooser_.requests().empty()) << "a named document saves without a dialog";
  const auto lines = Reread(path_);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "第一行加上");
  EXPECT_EQ(lines[1], "second line");
}

TEST_F(SaveCommandTest, SaveCodeOfAMacroSavesThroughTheFrame) {
  document::CEFADDoc* doc = StartOn("macro.vtd");
  ASSERT_NE(doc, nullptr);
  doc->InsertText(1, 0, std::string_view(">> "));
  doc->SetModifiedFlag(true);
  // "DB" (Save) is a frame command: the fallback of the editing windows.
  EXPECT_EQ(app_->ExecuteFrameCommand(('D' << 8) | 'B'), 1);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(Reread(path_).at(1), ">> second line");
}

TEST_F(SaveCommandTest, SaveAsTakesTheNewNameAndLeavesTheOldFile) {
  document::CEFADDoc* doc = StartOn("first.vtd");
  ASSERT_NE(doc, nullptr);
  const std::string before = ReadFile(path_);
  doc->InsertText(0, 0, std::string_view("X"));
  doc->SetModifiedFlag(true);
  const std::filesystem::path other = work_ / "second.vtd";
  chooser_.Answer(platform::Utf8ToGbk(other.string()), 1);

  ASSERT_TRUE(app_->MainFrame()->OnCommand(kIdFileSaveAs));
  ASSERT_EQ(chooser_.requests().size(), 1u);
  EXPECT_EQ(doc->GetPathName(), platform::Utf8ToGbk(other.string()));
  EXPECT_EQ(Reread(other).at(0), "X第一行");
  EXPECT_EQ(ReadFile(path_), before) << "the old file is untouched";
  EXPECT_NE(app_->MainFrame()->windowTitle().indexOf(QStringLiteral("second.vtd")), -1);
}

TEST_F(SaveCommandTest, CancelledSaveAsKeepsTheDocumentModified) {
  document::CEFADDoc* doc = StartOn("kept.vtd");
  ASSERT_NE(doc, nullptr);
  doc->SetModifiedFlag(true);
  chooser_.Answer(std::nullopt);
  EXPECT_TRUE(app_->MainFrame()->OnCommand(kIdFileSaveAs));
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->GetPathName(), platform::Utf8ToGbk(path_.string()));
}

TEST_F(SaveCommandTest, SavedViewStateGoesWithTheRecentFileAndNoFurther) {
  document::CEFADDoc* doc = StartOn("view.vtd");
  ASSERT_NE(doc, nullptr);
  doc->m_rightMargin = 77;
  doc->SetModifiedFlag(true);
  ASSERT_TRUE(app_->MainFrame()->OnCommand(kIdFileSave));

  const app::RecentFileList::Entry entry = app_->RecentFiles()[0];
  EXPECT_EQ(entry.path, platform::Utf8ToGbk(path_.string()));
  EXPECT_EQ(entry.viewState.m_rightMargin, 77) << "the entry keeps the state of the save";
  EXPECT_FALSE(document::TheAppState().rememberedViewState) << "taken by the recent-file list";
  EXPECT_EQ(app_->m_openHasViewState, 0);

  // A copy saved under another name enters no list; its state must not
  // reach the next file opened.
  chooser_.Answer(platform::Utf8ToGbk((work_ / "copy.vtd").string()), 1);
  ASSERT_TRUE(doc->DoSave({}, false));
  EXPECT_EQ(doc->GetPathName(), platform::Utf8ToGbk(path_.string())) << "a copy leaves the name";
  WriteFile(work_ / "plain.txt", "abc\r\n");
  document::CEFADDoc* plain = app_->OpenDocumentFile(platform::Utf8ToGbk((work_ / "plain.txt").string()));
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(plain->m_viewState.m_rightMargin, 77);
  EXPECT_NE(plain->m_rightMargin, 77);
}

TEST_F(SaveCommandTest, SaveAllSavesEveryDocument) {
  document::CEFADDoc* one = StartOn("one.vtd");
  ASSERT_NE(one, nullptr);
  WriteFile(work_ / "two.vtd", "two\r\n");
  document::CEFADDoc* two = app_->OpenDocumentFile(platform::Utf8ToGbk((work_ / "two.vtd").string()));
  ASSERT_NE(two, nullptr);
  one->InsertText(0, 0, std::string_view("1"));
  one->SetModifiedFlag(true);
  two->InsertText(0, 0, std::string_view("2"));
  two->SetModifiedFlag(true);
  EXPECT_TRUE(app_->MainFrame()->OnCommand(32831));
  EXPECT_TRUE(prompter_.asked().empty()) << "saving all asks nothing of named documents";
  EXPECT_EQ(Reread(path_).at(0), "1第一行");
  EXPECT_EQ(Reread(work_ / "two.vtd").at(0), "2two");
}

TEST_F(SaveCommandTest, PasswordTableCommandEncryptsAndSaves) {
  document::CEFADDoc* doc = StartOn("secret.vtd");
  ASSERT_NE(doc, nullptr);
  auto& table = document::thePasswordTable;
  table.Clear();
  table.Add("");
  table.Add("");
  table.Add("TABLEPW");
  table.Add(std::string(1, '\x20') + "mail");
  int shown = 0;
  document::SetPasswordTableDialog([&shown](int) {
    ++shown;
    return 2;
  });
  prompter_.Answer(platform::IDYES);  // use this password

  // The menu item of the shipped profile whose macro is "LN" (Passwd-Table),
  // chosen while no text window takes the command (the text window's own
  // command table has its row for it).
  app::CChildFrame* frame = app_->MainFrame()->ActiveChildFrame();
  ASSERT_NE(frame, nullptr);
  frame->SetActiveView(frame->PageView(), false);
  ASSERT_EQ(frame->ActiveTextView(), nullptr);
  std::uint32_t id = 0;
  for (int i = 0; i <= app::theMenuItems.GetLastIndex(); ++i) {
    const app::MenuItemRecord* item = app::theMenuItems.GetItem(i);
    if (item->macro && item->macro->size() >= 2 && (*item->macro)[0] == 'N' && (*item->macro)[1] == 'L')
      id = item->commandId;
  }
  ASSERT_GE(id, 40000u);
  EXPECT_TRUE(app_->MainFrame()->OnCommand(static_cast<int>(id)));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(doc->m_fileCoding, 8u);
  Pump();  // the document asked the main window to save it
  EXPECT_FALSE(doc->IsModified());
  const std::string bytes = ReadFile(path_);
  EXPECT_EQ(bytes.substr(0, 3), std::string("\x07\x07\x07"));
  EXPECT_EQ(bytes.find("second line"), std::string::npos) << "the text is coded";
  document::SetPasswordTableDialog(nullptr);
  table.Clear();
}

}  // namespace
}  // namespace apptest
