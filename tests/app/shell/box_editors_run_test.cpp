// A text box's editor through the program's own windows: what the editor
// holds and has not given back yet goes with its box when the box is
// deleted, cut, or taken away by an undo or a redo, in the one step that
// takes the box (its undo brings the box back with those lines); and the
// editor closed by its command gives the box's document the front. The
// last cases run again under a window manager (Xvfb and openbox), where the
// window that comes to the front is the window manager's and Qt's choice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QTest>
#include <string>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/textview/splitters.h"
#include "pageobjects/text_box.h"
#include "pageview/main_view.h"
#include "platform/save_file_chooser.h"

namespace {

using pageview::CMainView;

class BoxEditorsRun : public apptest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(Start());
    app_->MainFrame()->resize(1000, 900);
    app_->MainFrame()->show();
    QApplication::processEvents();
    report_ = app_->MainFrame()->ActiveDocument();
    ASSERT_NE(report_, nullptr);
  }
  app::CChildFrame* WindowOf(const document::CEFADDoc* doc) { return app_->MainFrame()->WindowOf(doc); }
  CMainView* PageOf(const document::CEFADDoc* doc) {
    app::CChildFrame* frame = WindowOf(doc);
    app_->MainFrame()->ActivateDocumentWindow(*doc);
    frame->StaticSplitter()->SetViewMode(2);
    frame->SetActiveView(frame->PageView());
    QApplication::processEvents();
    return frame->PageView();
  }
  static std::string BoxText(const pageview::CBaseCom* object) {
    const auto* box = dynamic_cast<const pageview::CTextBox*>(object);
    if (!box) return "(no text box)";
    std::string out;
    for (const std::string& line : box->m_lines) out += platform::GbkToUtf8(line.substr(1)) + "|";
    return out;
  }
  std::string ReportBoxText() const {
    return report_->m_objects.empty() ? "(none)" : BoxText(report_->m_objects[0].get());
  }
  // A text box drawn with the mouse in the report's page window.
  void DrawBox() {
    CMainView* page = PageOf(report_);
    page->ExecuteCommand(apptest::PageCode("F7"));
    apptest::MouseDrag(page, QPoint(150, 150), QPoint(450, 300));
    ASSERT_EQ(report_->m_objects.size(), 1u);
  }
  // The selected box's editor (Enter in the page window), typed into and
  // left open; the report's page window is active again afterwards.
  document::CEFADDoc* TypeInEditor(const char* text) {
    CMainView* page = PageOf(report_);
    // Clicked when not selected (a click on a selected box is a move of no
    // distance, a step of its own, and the redo history ends there).
    if (page->m_selection.empty()) QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(300, 220));
    QTest::keyClick(page, Qt::Key_Return);
    QApplication::processEvents();
    document::CEFADDoc* editor = app_->MainFrame()->ActiveDocument();
    EXPECT_EQ(editor->m_textBoxOwner, report_);
    if (editor->m_textBoxOwner != report_) return nullptr;
    QWidget* typing = WindowOf(editor)->GetActiveView();
    QTest::keyClicks(typing, QString::fromLatin1(text));
    EXPECT_TRUE(editor->IsModified());
    PageOf(report_);
    return editor;
  }
  bool IsOpen(const document::CEFADDoc* doc) const { return app_->Documents().Contains(doc); }
  static void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(w, key, modifiers);
    QApplication::processEvents();
  }
  void DeleteWithEditorOpen(bool cut);

  document::CEFADDoc* report_ = nullptr;
};

// Del and Cut in the page window with the box's editor open and typed into:
// no question, the editor closes, and the one undo step of the deletion
// brings the box back with the typed lines (redo and undo again too; a
// save and a new open of the file keep them; a paste after Cut has them).
void BoxEditorsRun::DeleteWithEditorOpen(bool cut) {
  DrawBox();
  document::CEFADDoc* editor = TypeInEditor("UNSAVED");
  ASSERT_NE(editor, nullptr);
  CMainView* page = PageOf(report_);
  const std::size_t asked = prompter_.asked().size();
  if (cut) Key(page, Qt::Key_X, Qt::ControlModifier);
  else Key(page, Qt::Key_Delete);
  EXPECT_EQ(prompter_.asked().size(), asked) << "no question: the lines go with the box";
  EXPECT_FALSE(IsOpen(editor));
  EXPECT_TRUE(report_->m_objects.empty());

  Key(page, Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(report_->m_objects.size(), 1u) << "one undo step brings the box back";
  EXPECT_EQ(ReportBoxText(), "UNSAVED|");
  Key(page, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_TRUE(report_->m_objects.empty());
  Key(page, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(ReportBoxText(), "UNSAVED|");
  if (cut) {
    Key(page, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(report_->m_objects.size(), 2u);
    EXPECT_EQ(BoxText(report_->m_objects[1].get()), "UNSAVED|") << "the cut box as pasted";
    Key(page, Qt::Key_Z, Qt::ControlModifier);
  }

  // Saved and opened again: the box holds the lines.
  platform::ScriptedSaveFileChooser chooser;
  platform::ScopedSaveFileChooser scopedChooser(chooser);
  const std::string path = platform::Utf8ToGbk((work_ / "report.vtd").string());
  chooser.Answer(path, 1);
  report_->OnFileSave();
  ASSERT_EQ(report_->GetPathName(), path);
  document::CEFADDoc reread;
  ASSERT_TRUE(reread.OnOpenDocument(path));
  ASSERT_EQ(reread.m_objects.size(), 1u);
  EXPECT_EQ(BoxText(reread.m_objects[0].get()), "UNSAVED|");
}

TEST_F(BoxEditorsRun, DeletedBoxTakesTheLinesOfItsOpenEditor) { DeleteWithEditorOpen(false); }
TEST_F(BoxEditorsRun, CutBoxTakesTheLinesOfItsOpenEditor) { DeleteWithEditorOpen(true); }

// An undo that takes the box away (the undo of its drawing) and a redo that
// does (the redo of its deletion): the editor's lines are in the image the
// step keeps, and the step back brings them.
TEST_F(BoxEditorsRun, UndoOrRedoThatTakesTheBoxAwayKeepsTheLinesOfItsOpenEditor) {
  DrawBox();
  document::CEFADDoc* editor = TypeInEditor("DRAWN");
  ASSERT_NE(editor, nullptr);
  CMainView* page = PageOf(report_);
  const std::size_t asked = prompter_.asked().size();
  Key(page, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(report_->m_objects.empty()) << "the drawing undone";
  EXPECT_FALSE(IsOpen(editor));
  Key(page, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(ReportBoxText(), "DRAWN|");

  // Deleted (the box as it is), undone, edited again in a new editor, and
  // the deletion redone.
  if (page->m_selection.empty()) QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(300, 220));
  Key(page, Qt::Key_Delete);
  ASSERT_TRUE(report_->m_objects.empty());
  Key(page, Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(ReportBoxText(), "DRAWN|");
  editor = TypeInEditor("LATER");
  ASSERT_NE(editor, nullptr);
  page = PageOf(report_);
  Key(page, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_TRUE(report_->m_objects.empty()) << "the deletion redone";
  EXPECT_FALSE(IsOpen(editor));
  Key(page, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(ReportBoxText().find("LATER"), std::string::npos) << ReportBoxText();
  EXPECT_EQ(prompter_.asked().size(), asked) << "no question";
}

// The whole history undone and redone with the editor of a box open and
// typed into (the box drawn and nudged before): the undo that takes the box
// away takes the typed lines with it, the redo brings them back, and the
// file saved after it and opened again holds them.
TEST_F(BoxEditorsRun, UndoAllAndRedoAllKeepTheLinesOfAnOpenEditor) {
  DrawBox();
  CMainView* page = PageOf(report_);
  if (page->m_selection.empty()) QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(300, 220));
  Key(page, Qt::Key_Right);
  ASSERT_GE(report_->undoDepth_, 2) << "drawn and nudged";
  document::CEFADDoc* editor = TypeInEditor("TYPED");
  ASSERT_NE(editor, nullptr);
  page = PageOf(report_);
  const std::size_t asked = prompter_.asked().size();
  while (report_->CanUndo()) Key(page, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(report_->m_objects.empty()) << "everything undone";
  EXPECT_FALSE(IsOpen(editor));
  while (report_->CanRedo()) Key(page, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(ReportBoxText(), "TYPED|") << "everything redone";
  EXPECT_EQ(prompter_.asked().size(), asked) << "no question";

  platform::ScriptedSaveFileChooser chooser;
  platform::ScopedSaveFileChooser scopedChooser(chooser);
  const std::string path = platform::Utf8ToGbk((work_ / "report.vtd").string());
  chooser.Answer(path, 1);
  report_->OnFileSave();
  ASSERT_EQ(report_->GetPathName(), path);
  document::CEFADDoc reread;
  ASSERT_TRUE(reread.OnOpenDocument(path));
  ASSERT_EQ(reread.m_objects.size(), 1u);
  EXPECT_EQ(BoxText(reread.m_objects[0].get()), "TYPED|");
}

// The box resized by a handle while its editor is open and typed into (the
// box recorded whole, its lines reflowed): Ctrl+Z puts the box back as it
// was with the typed lines in it, Ctrl+Y the resized box with them.
TEST_F(BoxEditorsRun, UndoOfAResizeKeepsTheLinesOfAnOpenEditor) {
  DrawBox();
  document::CEFADDoc* editor = TypeInEditor("TYPED");
  ASSERT_NE(editor, nullptr);
  CMainView* page = PageOf(report_);
  ASSERT_FALSE(page->m_selection.empty()) << "the box is still selected";
  const platform::Rect drawn = report_->m_objects[0]->m_rect;
  const std::int32_t depth = report_->undoDepth_;
  apptest::MouseDrag(page, QPoint(450, 300), QPoint(560, 360));
  ASSERT_EQ(report_->m_objects.size(), 1u);
  ASSERT_NE(report_->m_objects[0]->m_rect, drawn) << "resized by its corner";
  const platform::Rect resized = report_->m_objects[0]->m_rect;
  ASSERT_EQ(report_->undoDepth_, depth + 1);
  Key(page, Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(report_->m_objects.size(), 1u);
  EXPECT_EQ(report_->m_objects[0]->m_rect, drawn);
  EXPECT_EQ(ReportBoxText(), "TYPED|") << "the typed lines are in the box the undo put back";
  EXPECT_FALSE(IsOpen(editor));
  Key(page, Qt::Key_Y, Qt::ControlModifier);
  ASSERT_EQ(report_->m_objects.size(), 1u);
  EXPECT_EQ(report_->m_objects[0]->m_rect, resized);
  EXPECT_EQ(ReportBoxText(), "TYPED|");
  Key(page, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(ReportBoxText(), "TYPED|") << "and again";
}

// The editor closed with its command (Ctrl+K Ctrl+Q) or its window, with
// and without edits, also after the user went to another document and back
// to the editor: the window of the box's document has the front and the keys, not
// the other document (made before it, so first in the order the windows
// were made).
class BoxEditorsUnderWindowManager : public BoxEditorsRun {};

TEST_F(BoxEditorsUnderWindowManager, EditorClosedByItsCommandGivesItsDocumentTheFront) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(app_->MainFrame()));
  document::CEFADDoc* other = report_;
  QTest::keyClicks(WindowOf(other)->FirstTextView(), QStringLiteral("OTHER"));
  report_ = app_->OnFileNew();
  ASSERT_NE(report_, nullptr);
  QApplication::processEvents();
  ASSERT_TRUE(IsOpen(other));
  DrawBox();
  for (const bool byWindow : {false, true}) {
    for (const bool edited : {false, true}) {
      for (const bool visitedOther : {false, true}) {
        SCOPED_TRACE(std::string(byWindow ? "window closed, " : "Ctrl+K Ctrl+Q, ") + (edited ? "edited" : "unchanged") +
                     (visitedOther ? ", the other document visited" : ""));
        CMainView* page = PageOf(report_);
        if (page->m_selection.empty()) QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(300, 220));
        QTest::keyClick(page, Qt::Key_Return);
        QApplication::processEvents();
        document::CEFADDoc* editor = app_->MainFrame()->ActiveDocument();
        ASSERT_EQ(editor->m_textBoxOwner, report_);
        if (visitedOther) {
          app_->MainFrame()->ActivateDocumentWindow(*other);
          QApplication::processEvents();
          app_->MainFrame()->ActivateDocumentWindow(*editor);
          QApplication::processEvents();
          ASSERT_EQ(app_->MainFrame()->ActiveDocument(), editor);
        }
        QWidget* typing = WindowOf(editor)->GetActiveView();
        ASSERT_NE(typing, nullptr);
        typing->setFocus();
        const std::string before = ReportBoxText();
        if (edited) QTest::keyClicks(typing, QStringLiteral("EDITED"));
        const std::size_t asked = prompter_.asked().size();
        if (byWindow) {
          WindowOf(editor)->close();
        } else {
          QTest::keyClick(typing, Qt::Key_K, Qt::ControlModifier);
          QTest::keyClick(typing, Qt::Key_Q, Qt::ControlModifier);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !IsOpen(editor); }));
        // The window manager answers the closing in its own time: the
        // box's document is waited for, and still has the front once the
        // events that came meanwhile are handled.
        const auto ownerInFront = [&] {
          QWidget* focus = QApplication::focusWidget();
          return app_->MainFrame()->ActiveDocument() == report_ && focus && WindowOf(report_)->isAncestorOf(focus);
        };
        static_cast<void>(QTest::qWaitFor(ownerInFront));
        QApplication::processEvents();
        EXPECT_EQ(prompter_.asked().size(), asked) << "no question";
        EXPECT_EQ(app_->MainFrame()->ActiveDocument(), report_);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && WindowOf(report_)->isAncestorOf(focus))
            << (focus ? focus->metaObject()->className() : "no widget") << " has the keys";
        if (edited) EXPECT_NE(ReportBoxText().find("EDITED"), std::string::npos) << ReportBoxText();
        else EXPECT_EQ(ReportBoxText(), before);
      }
    }
  }
}

}  // namespace
