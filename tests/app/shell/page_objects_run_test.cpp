// One scripted session with page objects through the program's own windows
// (offscreen): a saved document with objects is opened, and the mouse and
// the object commands select, move across a page break, resize, cancel,
// lock, nudge, rotate, insert and fill a text box, anchor and release,
// delete a rectangle of text through the Alt rectangle and draw a table.
// Every step is one undo record, the window shows after each drag what a
// fresh paint shows, and undoing everything saves the same file again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/child_frame.h"
#include "app/textview/splitters.h"
#include "app/app_test_support.h"
#include "document/files/binary_part.h"
#include "document/files/settings_blobs.h"
#include "platform/byte_order.h"
#include "editing/table_editing.h"
#include "pageview/main_view.h"
#include "pageobjects/rect_com.h"
#include "pageobjects/text_box.h"
#include "platform/cfile.h"
#include "textcore/archive.h"
#include "textcore/line_renderer.h"
#include "textcore/units.h"

namespace {

using pageview::CBaseCom;
using pageview::CMainView;
using platform::Point;
using platform::Rect;

constexpr auto C = apptest::PageCode;
constexpr auto Bytes = apptest::StoredForm;

class PageObjectsRunTest : public apptest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(Start());
  }

  // A document of numbered lines on small pages with three rectangles,
  // saved as a file.
  std::filesystem::path WriteDocument() {
    document::CEFADDoc d;
    apptest::MakeSmallPagesOfLines(d, 90, " abcdefghij");
    const Rect rects[] = {{300, 1150, 450, 1250}, {200, 200, 400, 400}, {600, 300, 800, 450}};
    for (const Rect& r : rects) {
      auto o = std::make_unique<pageview::CRectCom>();
      o->m_page = 0;
      o->m_rect = r;
      o->m_flags |= pageview::kObjectRotatable | pageview::kObjectFlippable;
      d.AddPageObject(std::move(o));
    }
    const std::filesystem::path path = work_ / "objects.vtd";
    EXPECT_TRUE(d.OnSaveDocument(platform::Utf8ToGbk(path.string())));
    return path;
  }
  QPoint Device(Point p, int page) { return apptest::PagePointToDevice(view, p, page); }
  void Press(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::mousePress(view, Qt::LeftButton, m, p); }
  void Release(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::mouseRelease(view, Qt::LeftButton, m, p); }
  void Click(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
    Press(p, m);
    Release(p, m);
  }
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers m = Qt::NoModifier) {
    apptest::MouseDrag(view, from, to, m, m);
  }
  // What the window shows equals a fresh paint of it.
  void ExpectFreshImage(const char* where) {
    SCOPED_TRACE(where);
    QApplication::processEvents();
    const QImage shown = view->BackingImage().copy();
    view->RenderNow();
    EXPECT_TRUE(shown == view->BackingImage()) << "the window shows stale pixels";
  }
  // Runs a step and checks it made exactly one undo record.
  void Step(const char* name, const std::function<void()>& run) {
    SCOPED_TRACE(name);
    const int before = doc->undoDepth_;
    run();
    QApplication::processEvents();
    EXPECT_EQ(doc->undoDepth_, before + 1);
  }

  document::CEFADDoc* doc = nullptr;
  CMainView* view = nullptr;
};

TEST_F(PageObjectsRunTest, AScriptedSessionIsUndoneToTheSavedFile) {
  const std::filesystem::path path = WriteDocument();
  view = OpenInPageWindow(path, doc);
  ASSERT_NE(view, nullptr);
  app::CChildFrame* frame = app_->MainFrame()->WindowOf(doc);
  // The saved state this session must come back to.
  const std::string saved = platform::Utf8ToGbk((work_ / "saved.vtd").string());
  ASSERT_TRUE(doc->OnSaveDocument(saved));
  const std::string original = apptest::ReadFile(work_ / "saved.vtd");
  ASSERT_EQ(doc->m_objects.size(), 3u);
  CBaseCom* low = doc->m_objects[0].get();   // near the bottom of page 0
  CBaseCom* left = doc->m_objects[1].get();  // top left of page 0
  CBaseCom* right = doc->m_objects[2].get();

  // --- selecting --------------------------------------------------------------------------
  Click(Device({300, 300}, 0));
  EXPECT_EQ(view->SelectedObjects(), std::vector<CBaseCom*>{left});
  Click(Device({700, 400}, 0), Qt::ShiftModifier);
  EXPECT_EQ(view->GetSelectedCount(), 2);
  Click(Device({700, 400}, 0), Qt::ShiftModifier);
  EXPECT_EQ(view->SelectedObjects(), std::vector<CBaseCom*>{left});
  doc->m_objectPickMode = 1;
  Drag(Device({150, 150}, 0), Device({850, 500}, 0));
  EXPECT_EQ(view->GetSelectedCount(), 2);
  doc->m_objectPickMode = 0;
  EXPECT_EQ(doc->undoDepth_, 0);
  ExpectFreshImage("check 1");

  // --- moving across the page break ---------------------------------------------------------
  view->OnScrollBy(0, Device({0, 1000}, 0).y() - 150, true);
  QApplication::processEvents();
  Click(Device({375, 1200}, 0));
  ASSERT_EQ(view->SelectedObjects(), std::vector<CBaseCom*>{low});
  Step("move onto page 1", [&] { Drag(Device({375, 1200}, 0), Device({375, 200}, 1)); });
  EXPECT_EQ(low->m_page, 1);
  EXPECT_NEAR(low->m_rect.top, 150, 3);
  ExpectFreshImage("check 2");

  // --- resizing, and a resize cancelled -----------------------------------------------------------
  view->OnScrollBy(0, -view->ScrollPosition(1) * 20, true);
  QApplication::processEvents();
  Click(Device({300, 300}, 0));
  ASSERT_EQ(view->SelectedObjects(), std::vector<CBaseCom*>{left});
  Step("resize", [&] { Drag(Device({400, 400}, 0), Device({400, 400}, 0) + QPoint(25, 15)); });
  EXPECT_GT(left->m_rect.right, 400);
  EXPECT_EQ(left->m_rect.left, 200);
  ExpectFreshImage("check 3");
  const std::vector<std::uint8_t> beforeCancel = Bytes(*left);
  const QPoint corner = Device({left->m_rect.right, left->m_rect.bottom}, 0);
  Press(corner);
  QTest::mouseMove(view, corner + QPoint(40, 40));
  QTest::keyClick(view, Qt::Key_Escape);
  Release(corner + QPoint(40, 40));
  EXPECT_EQ(Bytes(*left), beforeCancel);
  ExpectFreshImage("check 4");

  // --- lock, nudge, rotate ---------------------------------------------------------------------------
  Step("lock", [&] { view->OnArrangeCommand(32946); });
  EXPECT_TRUE(left->IsLocked());
  Step("nudge", [&] { view->ExecuteCommand(C("01")); });
  Step("rotate", [&] { view->OnArrangeCommand(32960); });
  EXPECT_EQ(left->m_rotation, 900);
  ExpectFreshImage("check 5");

  // --- a text box placed by a creation drag, then typed into ------------------------------------------
  Step("insert a text box", [&] {
    view->ExecuteCommand(C("F7"));
    Drag(Device({150, 700}, 0), Device({600, 900}, 0));
  });
  ASSERT_EQ(doc->m_objects.size(), 4u);
  auto* box = pageview::AsTextBox(doc->m_objects[3].get());
  ASSERT_NE(box, nullptr);
  ExpectFreshImage("check 6");
  const int editors = app_->Documents().GetCount();
  view->ExecuteCommand(C("51"));  // Enter: the selected text box is edited
  ASSERT_EQ(app_->Documents().GetCount(), editors + 1);
  auto* editor = dynamic_cast<document::CEFADDoc*>(app_->Documents().GetDoc(editors));
  ASSERT_NE(editor, nullptr);
  app::CChildFrame* editorFrame = app_->MainFrame()->WindowOf(editor);
  ASSERT_NE(editorFrame, nullptr);
  editorFrame->PageView()->InsertTextString(platform::G("方框"));
  Step("write the text back", [&] { editorFrame->close(); });
  ASSERT_FALSE(box->m_lines.empty());
  EXPECT_NE(box->m_lines[0].find(platform::G("方框")), std::string::npos);
  app_->MainFrame()->MdiArea()->setActiveSubWindow(frame);
  frame->SetActiveView(view);

  // --- anchored at the caret and released again ------------------------------------------------------
  view->SelectObject(right, 0);
  view->SetCaretLineColumn(3, 0);
  Step("anchor", [&] { view->RunMenuCommand(32964); });
  EXPECT_TRUE(right->IsAnchored());
  view->SetCaretLineColumn(3, 0);
  Step("release", [&] { view->ExecuteCommand(C("LG")); });
  EXPECT_FALSE(right->IsAnchored());
  ExpectFreshImage("check 7");

  // --- a rectangle of text deleted through the Alt rectangle -----------------------------------------
  view->DeselectObjects(nullptr);
  const Rect area = doc->GetTextAreaRect(0);
  const int row = textcore::DotsToTenthMm(doc->m_lineHeights[0] + doc->m_lineSpacings[0]);
  const QPoint from = Device({area.left + 5, area.top + 5 * row + 5}, 0);
  const QPoint to = Device({area.left + 150, area.top + 7 * row + row / 2}, 0);
  Drag(from, to, Qt::AltModifier);
  EXPECT_FALSE(view->m_rectSelection.IsEmpty());
  const std::string line5 = std::string(doc->m_lines.Text(5));
  Step("kill the rectangle", [&] { view->ExecuteCommand(C("97")); });
  EXPECT_NE(std::string(doc->m_lines.Text(5)), line5);
  EXPECT_TRUE(view->m_rectSelection.IsEmpty());
  ExpectFreshImage("check 8");

  // --- a 10 x 4 table drawn with the mouse -----------------------------------------------------------
  const int lines = doc->m_lines.GetSize();
  Step("draw a table", [&] {
    view->ExecuteCommand(C("FF"));
    // From the top of line 12, ten cells wide and four rows of 100 dots down.
    int top = 0;
    for (int i = 0; i < 12; ++i)
      textcore::AdvanceLinePosition(top, doc->m_lineHeights[i], static_cast<std::int16_t>(doc->m_lineSpacings[i]));
    const QPoint start = Device({area.left + 10, area.top + textcore::DotsToTenthMm(top + 10)}, 0);
    const QPoint end = Device(
        {area.left + textcore::DotsToTenthMm(10 * 80 + 40), area.top + textcore::DotsToTenthMm(top + 40 + 4 * 100)}, 0);
    Drag(start, end);
  });
  document::CEFADDoc keyboard;
  keyboard.m_lines.Add("\x0A");
  editing::BuildTable(keyboard, 0, 0, 2, 1, {4, 4}, 0);
  ASSERT_EQ(doc->m_lines.GetSize(), lines + keyboard.m_lines.GetSize() - 1);
  for (int i = 0; i + 1 < keyboard.m_lines.GetSize(); ++i)
    EXPECT_EQ(std::string(doc->m_lines.Text(12 + i)), std::string(keyboard.m_lines.Text(i)));
  ExpectFreshImage("check 9");

  // --- everything undone: the saved file again -----------------------------------------------------
  for (int i = 0; i < 100 && doc->undoDepth_ > 0; ++i) view->ExecuteCommand(C("66"));
  EXPECT_EQ(doc->undoDepth_, 0);
  view->DeselectObjects(nullptr);
  view->SetZoom(1000, 1000);
  view->SetCaretLineColumn(0, 0);
  const std::string again = platform::Utf8ToGbk((work_ / "again.vtd").string());
  ASSERT_TRUE(doc->OnSaveDocument(again));
  EXPECT_TRUE(apptest::DecodedDocument(apptest::ReadFile(work_ / "again.vtd")) == apptest::DecodedDocument(original))
      << "undoing everything gives another file";
}

}  // namespace
