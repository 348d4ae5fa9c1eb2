// Text boxes laid out by their document, their editor documents written
// back into the box, and the helper documents commands open for results.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/doc_test_support.h"
#include "document/efad_doc.h"
#include "document/undo/object_change.h"
#include "pageobjects/text_box.h"
#include "platform/cp936.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_support.h"
#include "textcore/archive.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace text_box_cases {

namespace {

using document::CEFADDoc;
using platform::G;

std::string Code(int codeClass, int parameter) {
  return std::string{static_cast<char>(parameter), static_cast<char>(codeClass - 0x60)};
}

class TextBoxTest : public doctest::DocFixture {
 protected:
  TextBoxTest() { efadtest::EnsureQtApp(); }
  document::DocumentList list{[] { return std::make_unique<CEFADDoc>(); }};
  // A box of the owner's, holding "old", that the editor edits.
  static pageview::CTextBox* BoxEditedBy(CEFADDoc& owner, CEFADDoc& editor) {
    auto made = std::make_unique<pageview::CTextBox>();
    made->m_rect = platform::Rect{100, 100, 600, 400};
    made->m_lines = {"\x0Aold"};
    pageview::CTextBox* box = made.get();
    owner.AddPageObject(std::move(made));
    editor.m_editedTextBox = box;
    editor.m_textBoxOwner = &owner;
    return box;
  }
};

TEST_F(TextBoxTest, BoxLinesLaidOutLikeTheDocument) {
  CEFADDoc doc;
  doc.m_busy = 0;
  pageview::TextBoxLines box;
  box.m_lines = {"\x0D" + G("段落开始"), "\x0D" + std::string("more"), "\x0A" + Code(0x92, 0x85) + "big",
                 std::string("\x0A") + "after"};
  shell.statusText = "before";
  doc.LayOutTextBox(box);
  EXPECT_EQ(shell.statusText, "before");
  ASSERT_EQ(box.m_lineHeights.GetSize(), 4);
  EXPECT_EQ(box.m_lineFlags.GetSize(), 4);
  EXPECT_TRUE(box.m_lineFlags[0] & CEFADDoc::kLineParagraphStart);
  EXPECT_FALSE(box.m_lineFlags[1] & CEFADDoc::kLineParagraphStart);
  EXPECT_TRUE(box.m_lineFlags[0] & CEFADDoc::kLineDoubleByte);
  EXPECT_GT(box.m_lineHeights[2], box.m_lineHeights[1]);
  // The size code carries into the next line, and its record says so.
  EXPECT_EQ(box.m_lineHeights[3], box.m_lineHeights[2]);
  EXPECT_GT(textcore::theDataManager.GetSize(box.m_layoutBlock), 4);

  // Laid out again from the start: nothing is appended twice.
  const int size = textcore::theDataManager.GetSize(box.m_layoutBlock);
  doc.LayOutTextBox(box);
  EXPECT_EQ(box.m_lineHeights.GetSize(), 4);
  EXPECT_EQ(textcore::theDataManager.GetSize(box.m_layoutBlock), size);
}

TEST_F(TextBoxTest, EditorWritesItsLinesBackWhenModified) {
  auto* owner = static_cast<CEFADDoc*>(list.OpenNewDocument());
  auto* editor = static_cast<CEFADDoc*>(list.OpenNewDocument());
  ASSERT_TRUE(owner && editor);
  pageview::TextBoxLines box;
  box.m_lines = {"\x0Aold"};
  editor->m_editedTextBox = &box;
  editor->m_textBoxOwner = owner;
  SetLines(*editor, {"\x0Anew", "\x0D" + G("第二行")});

  editor->WriteBackTextBox();  // not modified: nothing
  EXPECT_EQ(box.m_lines, std::vector<std::string>{"\x0Aold"});

  editor->m_modifiedAtClose = 1;
  list.Close(editor);
  EXPECT_EQ(box.m_lines, (std::vector<std::string>{"\x0Anew", "\x0D" + G("第二行")}));
  EXPECT_EQ(box.m_lineHeights.GetSize(), 2);
  EXPECT_TRUE(owner->IsModified());
}

TEST_F(TextBoxTest, OtherEditorsCloseWithoutWritingBack) {
  auto* owner = static_cast<CEFADDoc*>(list.OpenNewDocument());
  auto* editor = static_cast<CEFADDoc*>(list.OpenNewDocument());
  pageview::TextBoxLines box;
  box.m_lines = {"\x0Aold"};
  editor->m_editedTextBox = &box;
  editor->m_textBoxOwner = owner;
  editor->m_modifiedAtClose = 1;
  SetLines(*editor, {"\x0Anew"});
  owner->CloseTextBoxEditors(&box);
  EXPECT_FALSE(list.Contains(editor));
  EXPECT_EQ(box.m_lines, std::vector<std::string>{"\x0Aold"});
}

TEST_F(TextBoxTest, HelperDocumentsAreMadeAndKeptOffTheRecentList) {
  std::vector<std::string> recent;
  list.onAddToRecentList = [&recent](const std::string& p) { recent.push_back(p); };
  auto* doc = static_cast<CEFADDoc*>(list.OpenNewDocument());
  // Helper documents lie in the program's temporary folder.
  efadtest::TempFolder temp("helper");
  efadtest::ScopedTempFolder scopedTemp(temp.path());
  const auto file = temp.path() / "layout_helper_result.vtd";
  CEFADDoc* helper = doc->OpenHelperDocument("layout_helper_result.vtd", 1);
  ASSERT_NE(helper, nullptr);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(helper->m_addToRecentList, 0);
  EXPECT_TRUE(recent.empty());
  EXPECT_EQ(helper->m_lines.GetSize(), 1);
  list.Close(helper);
  std::filesystem::remove(file);

  // A file that cannot be made is reported, and nothing is opened.
  const int before = list.GetCount();
  EXPECT_EQ(doc->OpenHelperDocument("no_such_folder_here/result.vtd", 1), nullptr);
  EXPECT_EQ(list.GetCount(), before);
  ASSERT_FALSE(prompter.asked().empty());
  EXPECT_EQ(prompter.asked().back().style & platform::MB_ICONMASK, platform::MB_ICONSTOP);
}

// A text box of the owner document shows the editor's text as soon as the
// editor closes: recording the change for undo leaves the box laid out, and
// undo and redo lay it out again.
TEST_F(TextBoxTest, ABoxWrittenBackIsLaidOutAndUndoable) {
  auto* owner = static_cast<CEFADDoc*>(list.OpenNewDocument());
  auto* editor = static_cast<CEFADDoc*>(list.OpenNewDocument());
  ASSERT_TRUE(owner && editor);
  pageview::CTextBox* box = BoxEditedBy(*owner, *editor);
  box->m_ownerId = box->m_id;
  SetLines(*editor, {"\x0Anew", "\x0D" + G("第二行")});
  editor->m_modifiedAtClose = 1;
  list.Close(editor);
  ASSERT_EQ(owner->m_objects.size(), 1u);
  box = pageview::AsTextBox(owner->m_objects[0].get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->m_lines.size(), 2u);
  EXPECT_EQ(box->m_lineHeights.GetSize(), 2) << "the written box is laid out";
  std::int32_t line = 0, column = 0;
  owner->Undo(line, column);
  ASSERT_EQ(owner->m_objects.size(), 1u);
  box = pageview::AsTextBox(owner->m_objects[0].get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->m_lines, std::vector<std::string>{"\x0Aold"});
  EXPECT_EQ(box->m_lineHeights.GetSize(), 1);
  owner->Redo(line, column);
  ASSERT_EQ(owner->m_objects.size(), 1u);
  box = pageview::AsTextBox(owner->m_objects[0].get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->m_lineHeights.GetSize(), 2);
}

// A box changed whole (resized, its lines reflowed) while its editor is open
// with typed lines: the undo puts the box's old image back, and the typed
// lines go into it, as they go into a box an undo takes away; the redo
// brings the changed box back with them. Nothing typed is lost either way.
TEST_F(TextBoxTest, TypedLinesOfAnOpenEditorOutliveAnUndoOfTheWholeBox) {
  auto* owner = static_cast<CEFADDoc*>(list.OpenNewDocument());
  auto* editor = static_cast<CEFADDoc*>(list.OpenNewDocument());
  ASSERT_TRUE(owner && editor);
  pageview::CTextBox* box = BoxEditedBy(*owner, *editor);
  const int id = box->m_id;
  const std::vector<std::string> typed = {"\x0Atyped", "\x0D" + G("第二行")};
  SetLines(*editor, typed);
  editor->SetModifiedFlag(true);

  // Resized as the page window records it: the box's old image, then the
  // box as it is now.
  std::unique_ptr<textcore::CObject> before = textcore::CloneObject(*box);
  ASSERT_NE(before, nullptr);
  owner->BeginUndoRecord(0, 0);
  box->m_rect = platform::Rect{100, 100, 800, 400};
  document::RecordObjectChange(*owner, *box, static_cast<pageview::CBaseCom&>(*before));
  owner->EndUndoRecord(0, 0);

  std::int32_t line = 0, column = 0;
  owner->Undo(line, column);
  auto boxNow = [&] { return pageview::AsTextBox(owner->FindObjectById(id)); };
  ASSERT_NE(boxNow(), nullptr);
  EXPECT_EQ(boxNow()->m_rect, (platform::Rect{100, 100, 600, 400}));
  EXPECT_EQ(boxNow()->m_lines, typed) << "the typed lines are in the box the undo put back";
  EXPECT_FALSE(list.Contains(editor)) << "the editor of the box that left is closed";
  EXPECT_EQ(boxNow()->m_lineHeights.GetSize(), 2) << "and laid out";

  owner->Redo(line, column);
  ASSERT_NE(boxNow(), nullptr);
  EXPECT_EQ(boxNow()->m_rect, (platform::Rect{100, 100, 800, 400}));
  EXPECT_EQ(boxNow()->m_lines, typed);
  owner->Undo(line, column);
  ASSERT_NE(boxNow(), nullptr);
  EXPECT_EQ(boxNow()->m_lines, typed) << "a second undo gives them again";

  // The same the other way: typed into a new editor of the box the undo put
  // back, then redone.
  auto* second = static_cast<CEFADDoc*>(list.OpenNewDocument());
  ASSERT_NE(second, nullptr);
  second->m_editedTextBox = boxNow();
  second->m_textBoxOwner = owner;
  const std::vector<std::string> more = {"\x0Amore typed"};
  SetLines(*second, more);
  second->SetModifiedFlag(true);
  owner->Redo(line, column);
  ASSERT_NE(boxNow(), nullptr);
  EXPECT_EQ(boxNow()->m_rect, (platform::Rect{100, 100, 800, 400}));
  EXPECT_EQ(boxNow()->m_lines, more) << "the lines typed since are in the box the redo put back";
  EXPECT_FALSE(list.Contains(second));
  owner->Undo(line, column);
  ASSERT_NE(boxNow(), nullptr);
  EXPECT_EQ(boxNow()->m_lines, more);
}

// A text box read from a file is laid out at the width of the text area the
// file's page format gives (the page format follows the objects in the
// file), as it was before it was saved.
TEST_F(TextBoxTest, ABoxReadFromAFileIsLaidOut) {
  efadtest::TempFolder temp("boxes");
  CEFADDoc doc;
  doc.m_pageFormat.m_paperWidth = 1200;
  doc.m_pageFormat.m_leftMargin = doc.m_pageFormat.m_rightMargin = 150;
  SetLines(doc, {"\x0Atext"});
  auto made = std::make_unique<pageview::CTextBox>();
  made->m_rect = platform::Rect{100, 100, 600, 400};
  made->m_lines = {"\x0D" + G("段落的文字 a paragraph"), "\x0Aplain"};
  doc.LayOutTextBox(*made);
  const std::vector<std::uint32_t> widths = {made->m_lineWidths.GetAt(0), made->m_lineWidths.GetAt(1)};
  doc.AddPageObject(std::move(made));
  const std::string path = platform::Utf8ToGbk((temp.path() / "box.vtd").string());
  ASSERT_TRUE(doc.OnSaveDocument(path));
  CEFADDoc back;
  ASSERT_TRUE(back.OnOpenDocument(path));
  ASSERT_EQ(back.m_objects.size(), 1u);
  auto* box = pageview::AsTextBox(back.m_objects[0].get());
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->m_lineHeights.GetSize(), 2);
  EXPECT_GT(box->m_lineHeights.GetAt(0), 0);
  EXPECT_EQ(box->m_lineWidths.GetAt(0), widths[0]);
  EXPECT_EQ(box->m_lineWidths.GetAt(1), widths[1]);
}

}  // namespace

}  // namespace text_box_cases
