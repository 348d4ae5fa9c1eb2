// Embedded items of other programs through the program's own windows
// (offscreen): two saved documents side by side, an item moved by the
// mouse onto the next page, copied through its menu into the other
// document, cut and brought back, scaled to 50 % and reset to its natural
// size through its menu, and dragged from one window into the other. Every
// change is one undo record of its document, and undoing everything saves
// both files again as they were.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/textview/splitters.h"
#include "document/files/binary_part.h"
#include "document/files/settings_blobs.h"
#include "pageview/main_view.h"
#include "pageobjects/embedded_item.h"
#include "platform/byte_order.h"
#include "platform/clipboard.h"

namespace itemrun {

using pageview::CMainView;
using pageview::StoredOleItem;
using platform::Point;
using platform::Rect;
using Bytes = std::vector<std::uint8_t>;

constexpr auto C = apptest::PageCode;

// An item of another program near the bottom of a page (60 x 40 mm natural
// size).
StoredOleItem MakeItem(const Rect& r) { return apptest::MakeEmbeddedItem(1, 1, r, "data of another program"); }

// The object's own data of an item: its private form without the record.
Bytes ObjectData(const StoredOleItem& item) {
  Bytes form = pageview::EmbeddedItemPrivateForm(item);
  form.resize(form.size() - pageview::RectItemStreamSize(0x5503));
  return form;
}

class EmbeddedItemsRunTest : public apptest::AppFixture {
 protected:
  struct Window {
    document::CEFADDoc* doc = nullptr;
    CMainView* view = nullptr;
    std::string saved;  // the file as opened and shown, decoded
  };

  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(Start());
  }

  // A document of numbered lines on small pages (100 x 140 mm), with an
  // item near the bottom of page 0 when asked.
  std::filesystem::path WriteDocument(const char* name, bool withItem) {
    document::CEFADDoc d;
    apptest::MakeSmallPagesOfLines(d, 60);
    if (withItem) d.m_oleItems.push_back(MakeItem(Rect{300, 1100, 600, 1250}));
    const std::filesystem::path path = work_ / name;
    EXPECT_TRUE(d.OnSaveDocument(platform::Utf8ToGbk(path.string())));
    return path;
  }

  Window Open(const std::filesystem::path& path) {
    Window w;
    w.doc = app_->OpenDocumentFile(platform::Utf8ToGbk(path.string()));
    EXPECT_NE(w.doc, nullptr);
    if (!w.doc) return w;
    app::CChildFrame* frame = app_->MainFrame()->WindowOf(w.doc);
    EXPECT_NE(frame, nullptr);
    if (!frame) return w;
    frame->StaticSplitter()->SetViewMode(2);
    w.view = frame->PageView();
    return w;
  }

  static QPoint Device(CMainView* view, Point p, int page) { return apptest::PagePointToDevice(view, p, page); }
  static QPoint Centre(CMainView* view, const StoredOleItem& item) {
    return Device(view, Point{item.m_left + item.m_extentX / 2, item.m_top + item.m_extentY / 2}, item.m_page);
  }
  static void Drag(CMainView* view, QPoint from, QPoint to, Qt::KeyboardModifiers atRelease = Qt::NoModifier) {
    apptest::MouseDrag(view, from, to, Qt::NoModifier, atRelease);
  }
  // The item's menu, opened by a right press on it, runs one entry.
  static void RunItemMenu(CMainView* view, int id) {
    ASSERT_EQ(view->GetDocument()->m_oleItems.size(), 1u);
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, Centre(view, view->GetDocument()->m_oleItems[0]));
    QMenu* menu = view->ShownObjectMenu();
    ASSERT_NE(menu, nullptr);
    QAction* entry = apptest::FindMenuEntry(menu, id);
    ASSERT_NE(entry, nullptr) << "no entry " << id;
    ASSERT_TRUE(entry->isEnabled()) << "entry " << id;
    menu->close();
    entry->trigger();
    QApplication::processEvents();
  }
  // Runs a step and checks that it made exactly one undo record in each
  // document it names.
  void Step(const char* name, std::vector<Window*> changed, const std::function<void()>& run) {
    SCOPED_TRACE(name);
    std::vector<int> before;
    for (Window* w : {&a, &b}) before.push_back(w->doc->undoDepth_);
    run();
    QApplication::processEvents();
    int i = 0;
    for (Window* w : {&a, &b}) {
      const bool expected = std::find(changed.begin(), changed.end(), w) != changed.end();
      EXPECT_EQ(w->doc->undoDepth_, before[static_cast<std::size_t>(i++)] + (expected ? 1 : 0))
          << (w == &a ? "first" : "second") << " document";
    }
  }
  // The document saved with the caret at its start.
  std::string Saved(Window& w, const std::string& name) {
    w.view->SetCaretLineColumn(0, 0);
    const std::filesystem::path path = work_ / name;
    EXPECT_TRUE(w.doc->OnSaveDocument(platform::Utf8ToGbk(path.string())));
    return apptest::DecodedDocument(apptest::ReadFile(path));
  }
  void UndoAllAndCompare(Window& w, const char* name) {
    SCOPED_TRACE(name);
    for (int i = 0; i < 50 && w.doc->undoDepth_ > 0; ++i) w.view->ExecuteCommand(C("66"));
    EXPECT_EQ(w.doc->undoDepth_, 0);
    EXPECT_TRUE(Saved(w, std::string(name) + ".again") == w.saved) << "undoing everything gives another file";
  }

  // The two windows side by side, each half of the main window, showing
  // their pages only.
  void SideBySide() {
    QMdiArea* area = app_->MainFrame()->MdiArea();
    const int half = area->viewport()->width() / 2;
    for (Window* w : {&a, &b}) {
      QMdiSubWindow* frame = app_->MainFrame()->WindowOf(w->doc);
      frame->showNormal();
      frame->setGeometry(w == &a ? 0 : half, 0, half, area->viewport()->height());
      QApplication::processEvents();
      app_->MainFrame()->WindowOf(w->doc)->StaticSplitter()->SetViewMode(2);
      QApplication::processEvents();
    }
  }

  Window a, b;
};

TEST_F(EmbeddedItemsRunTest, MovedCopiedScaledAndDraggedBetweenWindows) {
  platform::RecordingClipboard clipboard;
  platform::ScopedClipboard scopedClipboard(clipboard);
  a = Open(WriteDocument("first.vtd", true));
  b = Open(WriteDocument("second.vtd", false));
  ASSERT_TRUE(a.view && b.view);
  app_->MainFrame()->resize(1400, 1000);
  app_->MainFrame()->show();
  QApplication::processEvents();
  SideBySide();
  for (Window* w : {&a, &b}) {
    w->view->SetZoom(1000, 1000);
    QApplication::processEvents();
    w->saved = Saved(*w, w == &a ? "first.saved" : "second.saved");
  }
  ASSERT_EQ(a.doc->m_oleItems.size(), 1u);
  const Bytes data = ObjectData(a.doc->m_oleItems[0]);

  // --- moved by the mouse onto the next page, to the drop point ---------------------------------
  a.view->OnScrollBy(0, Device(a.view, {0, 1000}, 0).y() - 100, true);
  QApplication::processEvents();
  const QPoint target = Device(a.view, {450, 300}, 1);
  Step("move onto page 1", {&a}, [&] { Drag(a.view, Centre(a.view, a.doc->m_oleItems[0]), target); });
  const StoredOleItem& moved = a.doc->m_oleItems[0];
  EXPECT_EQ(moved.m_page, 1);
  // The pointer keeps its place in the frame: the centre is at the drop point.
  EXPECT_NEAR(moved.m_left, 300, 3);
  EXPECT_NEAR(moved.m_top, 225, 3);
  EXPECT_EQ(moved.m_extentX, 300);
  EXPECT_EQ(moved.m_extentY, 150);

  // Within 5 units of its place the item stays; beyond, it moves.
  const Rect placed{moved.m_left, moved.m_top, moved.m_left + moved.m_extentX, moved.m_top + moved.m_extentY};
  Step("nudged by a pixel", {}, [&] {
    const QPoint c = Centre(a.view, moved);
    Drag(a.view, c, c + QPoint(1, 1));
  });
  EXPECT_EQ(pageview::OleItemRect(moved), placed);
  Step("moved by three pixels", {&a}, [&] {
    const QPoint c = Centre(a.view, moved);
    Drag(a.view, c, c + QPoint(3, 0));
  });
  EXPECT_GT(moved.m_left, placed.left + 5);
  EXPECT_EQ(moved.m_top, placed.top);
  // With Ctrl held the drop is a copy, and the copy goes again.
  Step("copied by a drag", {&a}, [&] {
    const QPoint c = Centre(a.view, a.doc->m_oleItems[0]);
    Drag(a.view, c, c + QPoint(0, 60), Qt::ControlModifier);
  });
  ASSERT_EQ(a.doc->m_oleItems.size(), 2u);
  EXPECT_EQ(ObjectData(a.doc->m_oleItems[1]), data);
  EXPECT_EQ(a.doc->m_oleItems[1].m_itemNumber, 2);
  EXPECT_GT(a.doc->m_oleItems[1].m_top, a.doc->m_oleItems[0].m_top + 100);
  a.view->ExecuteCommand(C("66"));
  ASSERT_EQ(a.doc->m_oleItems.size(), 1u);

  // --- copied through its menu, pasted into the other document --------------------------------------
  Step("copy", {}, [&] { RunItemMenu(a.view, 57634); });
  ASSERT_TRUE(clipboard.data.rectItem) << "the item is not on the clipboard";
  b.view->SetCaretLineColumn(2, 0);
  Step("paste into the other document", {&b}, [&] { b.view->ExecuteCommand(C("72")); });
  ASSERT_EQ(b.doc->m_oleItems.size(), 1u);
  EXPECT_EQ(ObjectData(b.doc->m_oleItems[0]), data) << "the object's data";
  EXPECT_EQ(b.doc->m_oleItems[0].m_extentX, 300);
  EXPECT_EQ(b.doc->m_oleItems[0].m_page, 0);

  // --- cut, and brought back --------------------------------------------------------------------------
  Step("cut", {&a}, [&] { RunItemMenu(a.view, 57635); });
  EXPECT_TRUE(a.doc->m_oleItems.empty());
  ASSERT_TRUE(clipboard.data.rectItem);
  a.view->ExecuteCommand(C("66"));
  ASSERT_EQ(a.doc->m_oleItems.size(), 1u);
  EXPECT_EQ(pageview::OleItemRect(a.doc->m_oleItems[0]).Width(), 300);

  // --- scaled to 50 %, then back to its natural size ----------------------------------------------------
  Step("scale to 50 %", {&b}, [&] {
    bool shown = false;
    QTimer::singleShot(0, [&shown] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr) << "the item's properties dialog";
      shown = true;
      dialog->findChild<QSpinBox*>(QStringLiteral("percent"))->setValue(50);
      dialog->accept();
    });
    RunItemMenu(b.view, 57860);
    EXPECT_TRUE(shown);
  });
  EXPECT_EQ(b.doc->m_oleItems[0].m_extentX, 150);
  EXPECT_EQ(b.doc->m_oleItems[0].m_extentY, 75);
  Step("natural size", {&b}, [&] { RunItemMenu(b.view, 2009); });
  EXPECT_EQ(b.doc->m_oleItems[0].m_extentX, 600);
  EXPECT_EQ(b.doc->m_oleItems[0].m_extentY, 400);

  // --- dragged from one window into the other ------------------------------------------------------------
  SideBySide();
  for (Window* w : {&a, &b}) w->view->OnScrollBy(0, -w->view->ScrollPosition(1) * 20, true);
  QApplication::processEvents();
  const QPoint over = a.view->mapTo(app_->MainFrame(), Device(a.view, {500, 500}, 0));
  ASSERT_FALSE(b.view->rect().contains(b.view->mapFrom(app_->MainFrame(), over))) << "the windows overlap";
  Step("drag into the other window", {&a, &b}, [&] {
    const QPoint from = Centre(b.view, b.doc->m_oleItems[0]);
    Drag(b.view, from, b.view->mapFrom(app_->MainFrame(), over));
  });
  EXPECT_TRUE(b.doc->m_oleItems.empty()) << "a move leaves the first window";
  ASSERT_EQ(a.doc->m_oleItems.size(), 2u);
  const StoredOleItem& dropped = a.doc->m_oleItems[1];
  EXPECT_EQ(ObjectData(dropped), data);
  EXPECT_EQ(dropped.m_page, 0);
  EXPECT_NEAR(dropped.m_left, 500 - 300, 3);
  EXPECT_NEAR(dropped.m_top, 500 - 200, 3);

  // --- everything undone: both files again ------------------------------------------------------------------
  UndoAllAndCompare(a, "first");
  UndoAllAndCompare(b, "second");
}

}  // namespace itemrun
