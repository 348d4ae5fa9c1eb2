// Embedded items anchored in the text and moved between layers, through the
// program's own windows (offscreen). An item anchored at the caret,
// released, brought back by undo and then deleted stays with its anchor
// code, and an item pasted afterwards takes a number of its own, so that
// nothing else is drawn in the anchor's cell, in the window or after the
// file is saved and opened again. Every layer command moves the layers of
// objects and items alike in one undo record, and undo puts all of them
// back.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QToolBar>
#include <QImage>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/shell/main_frame.h"
#include "app/textview/splitters.h"
#include "document/efad_doc.h"
#include "pageobjects/embedded_item.h"
#include "pageobjects/object_anchor.h"
#include "pageobjects/rect_com.h"
#include "pageobjects/text_box.h"
#include "pageview/main_view.h"
#include "platform/byte_order.h"
#include "platform/clipboard.h"

namespace {

using pageview::CMainView;
using pageview::StoredOleItem;
using platform::Point;
using platform::Rect;

constexpr auto C = apptest::PageCode;

constexpr auto MakeItem = apptest::MakeEmbeddedItem;

// Whether the line holds an anchor code naming `id`.
bool NamesId(const document::CEFADDoc& doc, int id) {
  std::vector<std::uint16_t> ids;
  doc.CollectReferencedObjectIds(ids);
  return std::find(ids.begin(), ids.end(), static_cast<std::uint16_t>(id)) != ids.end();
}

class AnchoredItemsRunTest : public apptest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(Start());
  }

  std::filesystem::path Write(document::CEFADDoc& d, const char* name) {
    const std::filesystem::path path = work_ / name;
    EXPECT_TRUE(d.OnSaveDocument(platform::Utf8ToGbk(path.string())));
    return path;
  }
  void Open(const std::filesystem::path& path) {
    doc = app_->OpenDocumentFile(platform::Utf8ToGbk(path.string()));
    ASSERT_NE(doc, nullptr);
    app::CChildFrame* frame = app_->MainFrame()->WindowOf(doc);
    ASSERT_NE(frame, nullptr);
    frame->StaticSplitter()->SetViewMode(2);
    view = frame->PageView();
    app_->MainFrame()->resize(1000, 1000);
    app_->MainFrame()->show();
    frame->showMaximized();
    QApplication::processEvents();
    view->SetZoom(1000, 1000);
    QApplication::processEvents();
  }
  void Close() {
    CloseUnsaved(doc);
    doc = nullptr;
    view = nullptr;
  }
  // The document saved with the caret at its start, decoded.
  std::string Saved(const std::string& name) {
    view->SetCaretLineColumn(0, 0);
    const std::filesystem::path path = work_ / name;
    EXPECT_TRUE(doc->OnSaveDocument(platform::Utf8ToGbk(path.string())));
    return apptest::DecodedDocument(apptest::ReadFile(path));
  }
  StoredOleItem* Item(std::int32_t number) {
    for (StoredOleItem& i : doc->m_oleItems)
      if (i.m_itemNumber == number) return &i;
    return nullptr;
  }
  // Runs a step and checks that it made exactly one undo record.
  void Step(const char* name, const std::function<void()>& run) {
    SCOPED_TRACE(name);
    const int before = doc->undoDepth_;
    run();
    QApplication::processEvents();
    EXPECT_EQ(doc->undoDepth_, before + 1);
  }
  QImage Shown() {
    view->RenderNow();
    return view->BackingImage().copy();
  }
  // The window's pixels that differ between two images outside a rectangle.
  static int DifferencesOutside(const QImage& a, const QImage& b, const QRect& spared) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        if (!spared.contains(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
  }

  document::CEFADDoc* doc = nullptr;
  CMainView* view = nullptr;
};

TEST_F(AnchoredItemsRunTest, ADeletedAnchoredItemKeepsItsNumber) {
  platform::RecordingClipboard clipboard;
  platform::ScopedClipboard scopedClipboard(clipboard);
  {
    document::CEFADDoc d;
    apptest::MakeSmallPagesOfLines(d, 20);
    d.m_oleItems.push_back(MakeItem(1, 1, Rect{500, 700, 800, 900}, "first program's data"));
    Open(Write(d, "anchored.vtd"));
  }
  ASSERT_EQ(doc->m_oleItems.size(), 1u);
  const int anchoredId = 1 + pageview::kOleItemIdBase;

  view->SetCurrentItem(Item(1));
  view->SetCaretLineColumn(3, 0);
  Step("anchor", [&] { view->RunMenuCommand(32964); });
  ASSERT_TRUE(NamesId(*doc, anchoredId));
  EXPECT_TRUE(Item(1)->m_flags & pageview::kObjectAnchored);
  view->SetCaretLineColumn(3, 0);
  Step("release", [&] { view->ExecuteCommand(C("LG")); });
  EXPECT_FALSE(NamesId(*doc, anchoredId));
  view->ExecuteCommand(C("66"));
  ASSERT_TRUE(NamesId(*doc, anchoredId)) << "undo brings the anchor back";
  ASSERT_TRUE(Item(1)->m_flags & pageview::kObjectAnchored);
  view->SetCurrentItem(Item(1));
  ASSERT_EQ(view->GetCurrentItem(), Item(1));
  // The item is marked anchored already: the key leaves no record.
  const int depth = doc->undoDepth_;
  view->ExecuteCommand(C("55"));
  EXPECT_EQ(doc->undoDepth_, depth);
  ASSERT_NE(Item(1), nullptr) << "an item its anchor code names stays, marked anchored";
  EXPECT_TRUE(Item(1)->m_flags & pageview::kObjectAnchored);
  EXPECT_EQ(view->GetCurrentItem(), nullptr);
  EXPECT_TRUE(NamesId(*doc, anchoredId));

  // Another item pasted: a number of its own, drawn only at its place.
  view->SetCaretLineColumn(12, 0);
  const QImage before = Shown();
  const StoredOleItem other = MakeItem(7, 1, Rect{100, 1000, 300, 1150}, "second program's data");
  clipboard.data = platform::ClipboardData{};
  clipboard.data.rectItem = pageview::EmbeddedItemPrivateForm(other);
  Step("paste", [&] { view->ExecuteCommand(C("72")); });
  ASSERT_EQ(doc->m_oleItems.size(), 2u);
  const std::int32_t pasted = doc->m_oleItems.back().m_itemNumber;
  EXPECT_EQ(pasted, 2);
  Rect device{};
  ASSERT_TRUE(view->GetItemDeviceRect(doc->m_oleItems.back(), device));
  const QImage after = Shown();
  const QRect spared =
      QRect(device.left, device.top, device.Width() + 1, device.Height() + 1).adjusted(-12, -12, 12, 12);
  EXPECT_EQ(DifferencesOutside(before, after, spared), 0) << "the pasted item is drawn elsewhere too";

  // Saved and opened again: the anchor still names the first item only.
  const std::filesystem::path path = work_ / "anchored.again.vtd";
  ASSERT_TRUE(doc->OnSaveDocument(platform::Utf8ToGbk(path.string())));
  Close();
  Open(path);
  ASSERT_EQ(doc->m_oleItems.size(), 2u);
  ASSERT_NE(Item(1), nullptr);
  EXPECT_TRUE(Item(1)->m_flags & pageview::kObjectAnchored);
  ASSERT_NE(Item(pasted), nullptr);
  EXPECT_FALSE(Item(pasted)->m_flags & pageview::kObjectAnchored);
  EXPECT_TRUE(NamesId(*doc, anchoredId));
  EXPECT_FALSE(NamesId(*doc, pasted + pageview::kOleItemIdBase));
}

// The same through the keys of the window: Ctrl+Z undoes the release, and
// Del or Ctrl+X on the anchored item only marks it; the item pasted with
// Ctrl+V takes a number and a layer of its own and is drawn at its place
// alone, in the window and again after the file is saved and opened.
TEST_F(AnchoredItemsRunTest, KeysOnAnAnchoredItemLeaveNothingInItsCell) {
  platform::RecordingClipboard clipboard;
  platform::ScopedClipboard scopedClipboard(clipboard);
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Case cases[] = {{"Del", Qt::Key_Delete, Qt::NoModifier}, {"Ctrl+X", Qt::Key_X, Qt::ControlModifier}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      document::CEFADDoc d;
      apptest::MakeSmallPagesOfLines(d, 20);
      d.m_oleItems.push_back(MakeItem(1, 1, Rect{500, 700, 800, 900}, "first program's data"));
      Open(Write(d, "keys.vtd"));
    }
    const int anchoredId = 1 + pageview::kOleItemIdBase;
    view->SetCurrentItem(Item(1));
    view->SetCaretLineColumn(3, 0);
    Step("anchor", [&] { view->RunMenuCommand(32964); });
    view->SetCaretLineColumn(3, 0);
    Step("release", [&] { view->ExecuteCommand(C("LG")); });
    ASSERT_FALSE(NamesId(*doc, anchoredId));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_TRUE(NamesId(*doc, anchoredId)) << "Ctrl+Z brings the anchor back";
    view->SetCurrentItem(Item(1));
    ASSERT_EQ(view->GetCurrentItem(), Item(1));
    QTest::keyClick(view, c.key, c.modifiers);
    QApplication::processEvents();
    ASSERT_NE(Item(1), nullptr) << "an item its anchor code names stays";
    EXPECT_TRUE(Item(1)->m_flags & pageview::kObjectAnchored);
    EXPECT_EQ(view->GetCurrentItem(), nullptr);

    view->SetCaretLineColumn(12, 0);
    const QImage before = Shown();
    clipboard.data = platform::ClipboardData{};
    clipboard.data.rectItem =
        pageview::EmbeddedItemPrivateForm(MakeItem(7, 1, Rect{100, 1000, 300, 1150}, "second program's data"));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_EQ(doc->m_oleItems.size(), 2u) << "Ctrl+V pastes the item";
    const std::int32_t pasted = doc->m_oleItems.back().m_itemNumber;
    EXPECT_NE(pasted, 1);
    EXPECT_NE(doc->m_oleItems.back().m_layer, Item(1)->m_layer) << "a layer of its own";
    Rect device{};
    ASSERT_TRUE(view->GetItemDeviceRect(doc->m_oleItems.back(), device));
    const QRect spared =
        QRect(device.left, device.top, device.Width() + 1, device.Height() + 1).adjusted(-12, -12, 12, 12);
    EXPECT_EQ(DifferencesOutside(before, Shown(), spared), 0) << "the pasted item is drawn elsewhere too";

    const std::filesystem::path path = work_ / "keys.again.vtd";
    ASSERT_TRUE(doc->OnSaveDocument(platform::Utf8ToGbk(path.string())));
    Close();
    Open(path);
    view->SetCaretLineColumn(12, 0);
    EXPECT_TRUE(NamesId(*doc, anchoredId));
    EXPECT_FALSE(NamesId(*doc, pasted + pageview::kOleItemIdBase));
    // Taking the pasted item away changes the window at its place alone.
    ASSERT_EQ(doc->m_oleItems.size(), 2u);
    ASSERT_EQ(doc->m_oleItems.back().m_itemNumber, pasted);
    ASSERT_TRUE(view->GetItemDeviceRect(doc->m_oleItems.back(), device));
    const QRect reopened =
        QRect(device.left, device.top, device.Width() + 1, device.Height() + 1).adjusted(-12, -12, 12, 12);
    const QImage with = Shown();
    doc->m_oleItems.pop_back();
    EXPECT_EQ(DifferencesOutside(with, Shown(), reopened), 0) << "after opening the file again";
    Close();
  }
}

// An item or a text box anchored at the caret, then Del or Ctrl+X on it:
// it only stays marked. Ctrl+Z and Ctrl+Y then give exactly the state after
// the key again: the element anchored, its anchor code in the text, drawn in
// its line alone; and so after the file is saved and opened again.
TEST_F(AnchoredItemsRunTest, RedoAfterDelOnAnAnchoredElementKeepsItAnchored) {
  platform::RecordingClipboard clipboard;
  platform::ScopedClipboard scopedClipboard(clipboard);
  struct Case {
    const char* name;
    bool item;  // an embedded item, else a text box
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool redoButton;  // the tool bar's 重复, else Ctrl+Y
  };
  const Case cases[] = {{"item, Del, Ctrl+Y", true, Qt::Key_Delete, Qt::NoModifier, false},
                        {"item, Ctrl+X, 重复", true, Qt::Key_X, Qt::ControlModifier, true},
                        {"text box, Del, 重复", false, Qt::Key_Delete, Qt::NoModifier, true},
                        {"text box, Ctrl+X, Ctrl+Y", false, Qt::Key_X, Qt::ControlModifier, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      document::CEFADDoc d;
      apptest::MakeSmallPagesOfLines(d, 20);
      d.m_oleItems.push_back(MakeItem(1, 1, Rect{500, 700, 800, 900}, "the item's data"));
      auto box = std::make_unique<pageview::CTextBox>();
      box->m_page = 0;
      box->m_rect = Rect{100, 300, 450, 450};
      box->m_lines = {"\x0A" + platform::G("框中文字")};
      d.AddPageObject(std::move(box));
      Open(Write(d, "redo.vtd"));
    }
    ASSERT_EQ(doc->m_objects.size(), 1u);
    const std::int32_t boxId = doc->m_objects[0]->m_id;
    auto box = [&] { return doc->m_objects.empty() ? nullptr : doc->m_objects[0].get(); };
    const int anchorId = c.item ? 1 + pageview::kOleItemIdBase : boxId;
    auto select = [&] {
      if (c.item) view->SetCurrentItem(Item(1));
      else view->SelectObject(box(), 0);
    };
    auto anchored = [&] {
      if (c.item) return Item(1) && (Item(1)->m_flags & pageview::kObjectAnchored) != 0;
      return box() && box()->m_id == boxId && box()->IsAnchored();
    };
    // The window with nothing selected and the caret below the element.
    auto picture = [&] {
      view->SetCurrentItem(nullptr);
      view->DeselectObjects(nullptr);
      view->SetCaretLineColumn(15, 0);
      return Shown();
    };

    select();
    view->SetCaretLineColumn(3, 0);
    Step("anchor", [&] { view->RunMenuCommand(32964); });
    ASSERT_TRUE(anchored());
    ASSERT_TRUE(NamesId(*doc, anchorId));
    select();
    view->setFocus();
    QTest::keyClick(view, c.key, c.modifiers);
    QApplication::processEvents();
    ASSERT_TRUE(anchored()) << "the key only marks the element";
    const std::vector<std::string> text = apptest::LinesOf(*doc);
    const QImage afterKey = picture();
    const std::string savedAfterKey = Saved("after.key.vtd");

    view->setFocus();
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    if (c.redoButton) {
      app::CMainFrame* main = app_->MainFrame();
      main->UpdateBarStates();
      QAction* redo = nullptr;
      for (QAction* a : main->Bar(app::kToolBarId)->actions())
        if (a->data().toInt() == 57644) redo = a;
      ASSERT_NE(redo, nullptr);
      ASSERT_TRUE(redo->isEnabled());
      redo->trigger();
    } else {
      QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    }
    QApplication::processEvents();
    EXPECT_TRUE(anchored()) << "redo left the element unanchored";
    EXPECT_TRUE(NamesId(*doc, anchorId));
    EXPECT_EQ(apptest::LinesOf(*doc), text);
    EXPECT_EQ(DifferencesOutside(afterKey, picture(), QRect()), 0) << "the window differs from the one after the key";
    EXPECT_TRUE(Saved("after.redo.vtd") == savedAfterKey) << "the file differs from the one saved after the key";

    // Both files opened again are drawn alike, the element anchored.
    Close();
    Open(work_ / "after.key.vtd");
    const QImage openedAfterKey = picture();
    Close();
    Open(work_ / "after.redo.vtd");
    EXPECT_TRUE(anchored()) << "after opening the file again";
    EXPECT_TRUE(NamesId(*doc, anchorId));
    EXPECT_EQ(apptest::LinesOf(*doc), text);
    EXPECT_EQ(DifferencesOutside(openedAfterKey, picture(), QRect()), 0) << "after opening the file again";
    Close();
  }
}

// Two rectangles with an item between them, all overlapping: each layer
// command, on a rectangle or on the item, is one undo record, and its undo
// gives every layer and the window's picture back exactly; undoing
// everything gives the file as it was opened.
TEST_F(AnchoredItemsRunTest, LayerCommandsUndoObjectsAndItemsAlike) {
  {
    document::CEFADDoc d;
    apptest::MakeSmallPagesOfLines(d, 20);
    for (const Rect& r : {Rect{200, 300, 500, 600}, Rect{400, 500, 700, 800}}) {
      auto o = std::make_unique<pageview::CRectCom>();
      o->m_page = 0;
      o->m_rect = r;
      d.AddPageObject(std::move(o));
    }
    d.m_objects[1]->m_layer = 3;
    d.m_oleItems.push_back(MakeItem(1, 2, Rect{300, 400, 600, 700}, "item between"));
    Open(Write(d, "layers.vtd"));
  }
  ASSERT_EQ(doc->m_objects.size(), 2u);
  ASSERT_EQ(doc->m_oleItems.size(), 1u);
  const std::string opened = Saved("layers.opened");
  pageview::CBaseCom* lower = doc->m_objects[0].get();
  pageview::CBaseCom* upper = doc->m_objects[1].get();
  const auto layers = [&] { return std::vector<int>{lower->m_layer, doc->m_oleItems[0].m_layer, upper->m_layer}; };
  ASSERT_EQ(layers(), (std::vector<int>{1, 2, 3}));

  struct Case {
    const char* name;
    int target;  // 0 the lower rectangle, 1 the item, 2 the upper rectangle
    int command;
  };
  const Case cases[] = {{"upper to the bottom", 2, 32878},   {"lower to the top", 0, 32877},
                        {"upper behind the text", 2, 32882}, {"item to the top", 1, 32877},
                        {"item to the bottom", 1, 32878},    {"item behind the text", 1, 32882},
                        {"item a layer down", 1, 32880},     {"item a layer up", 1, 32879}};
  int depth = doc->undoDepth_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view->DeselectObjects(nullptr);
    view->SetCurrentItem(nullptr);
    const std::vector<int> before = layers();
    const QImage shown = Shown();
    if (c.target == 1) view->SetCurrentItem(&doc->m_oleItems[0]);
    else view->SelectObject(c.target == 0 ? lower : upper, 0);
    view->OnArrangeCommand(c.command);
    QApplication::processEvents();
    EXPECT_NE(layers(), before) << "the command moved nothing";
    EXPECT_EQ(doc->undoDepth_, depth + 1) << "one record";
    view->ExecuteCommand(C("66"));
    EXPECT_EQ(doc->undoDepth_, depth);
    EXPECT_EQ(layers(), before);
    view->DeselectObjects(nullptr);
    view->SetCurrentItem(nullptr);
    EXPECT_TRUE(Shown() == shown) << "the drawing order differs after undo";
    // Done again, to be undone at the end with the rest.
    if (c.target == 1) view->SetCurrentItem(&doc->m_oleItems[0]);
    else view->SelectObject(c.target == 0 ? lower : upper, 0);
    view->OnArrangeCommand(c.command);
    QApplication::processEvents();
    EXPECT_EQ(doc->undoDepth_, ++depth);
  }
  for (int i = 0; i < 50 && doc->undoDepth_ > 0; ++i) view->ExecuteCommand(C("66"));
  EXPECT_EQ(doc->undoDepth_, 0);
  EXPECT_EQ(layers(), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(Saved("layers.again") == opened) << "undoing everything gives another file";
}

}  // namespace
