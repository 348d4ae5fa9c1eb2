// Page objects under the mouse in the page window, driven through QTest:
// selecting by click, Shift+click and rubber band; moving, resizing,
// rotating and cancelling drags; placing a new object by a creation drag;
// the arrangement commands; anchoring; tables drawn and rules dragged with
// the mouse. Every change is one undo record and undoing it restores the
// objects byte for byte.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "document/block_clipboard.h"
#include "editing/table_editing.h"
#include "pageobjects/embedded_item.h"
#include "pageobjects/object_anchor.h"
#include "pageobjects/object_messages.h"
#include "pageobjects/rect_com.h"
#include "pageobjects/text_box.h"
#include "pageview_test_support.h"
#include "platform/cfile.h"
#include "platform/clipboard.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/archive.h"
#include "textcore/line_renderer.h"
#include "textcore/units.h"

namespace pagetest {
namespace {

using pageview::CBaseCom;
using pageview::CMainView;
using pageview::CommandCode;
using platform::Point;
using platform::Rect;

std::vector<std::uint8_t> Bytes(CBaseCom& o) {
  platform::CMemFile file;
  textcore::Archive ar(file, textcore::Archive::store);
  o.Serialize(ar);
  ar.Close();
  return file.Data();
}

class ObjectMouseTest : public PageWindowFixture {
 protected:
  ~ObjectMouseTest() override {
    document::TheBlockClipboard().Clear();
    document::TheBlockClipboard().ClearObjects();
  }
  CMainView& OpenDoc(int lines = 60, int width = 420, int height = 600) {
    SmallPages();
    NumberedLines(lines);
    CMainView& v = Open(width, height);
    v.RenderNow();
    return v;
  }
  pageview::CRectCom* AddRect(Rect r, int page = 0, int layer = 1) {
    auto o = std::make_unique<pageview::CRectCom>();
    o->m_page = page;
    o->m_rect = r;
    o->m_layer = layer;
    o->m_flags |= pageview::kObjectRotatable | pageview::kObjectFlippable;
    pageview::CRectCom* raw = o.get();
    doc->AddPageObject(std::move(o));
    return raw;
  }
  QPoint Device(Point p, int page = 0) {
    const pageview::VisiblePage* v = view->FindVisiblePage(page);
    EXPECT_NE(v, nullptr);
    if (!v) return {};
    Rect r{p.x, p.y, p.x, p.y};
    doc->OffsetRectToPaper(r);
    view->PageRectToDevice(r, view->ClientDC(), *v);
    return QPoint(r.left, r.top);
  }
  void Click(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::mousePress(view.get(), Qt::LeftButton, m, p);
    QTest::mouseRelease(view.get(), Qt::LeftButton, m, p);
  }
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::mousePress(view.get(), Qt::LeftButton, m, from);
    QTest::mouseMove(view.get(), (from + to) / 2);
    QTest::mouseMove(view.get(), to);
    QTest::mouseRelease(view.get(), Qt::LeftButton, m, to);
  }
  int Records() const { return doc->undoDepth_; }
  void UndoAll() {
    for (int i = 0; i < 200 && doc->undoDepth_ > 0; ++i) view->ExecuteCommand(C("66"));
  }

  platform::RecordingClipboard clipboard_;
  platform::ScopedClipboard clipboardScope_{clipboard_};
};

TEST_F(ObjectMouseTest, ClickSelectsShiftClickTogglesAndEmptyTextDeselects) {
  CMainView& v = OpenDoc();
  CBaseCom* a = AddRect({200, 200, 400, 400});
  CBaseCom* b = AddRect({500, 200, 700, 400});
  Click(Device({300, 300}));
  EXPECT_EQ(v.SelectedObjects(), std::vector<CBaseCom*>{a});
  Click(Device({600, 300}), Qt::ShiftModifier);
  EXPECT_EQ(v.SelectedObjects(), (std::vector<CBaseCom*>{a, b}));
  // A press on one of several selected objects keeps them all.
  Click(Device({300, 300}));
  EXPECT_EQ(v.GetSelectedCount(), 2);
  Click(Device({300, 300}), Qt::ShiftModifier);
  EXPECT_EQ(v.SelectedObjects(), std::vector<CBaseCom*>{b});
  // With Ctrl the press goes to the text under the object.
  Click(Device({600, 300}), Qt::ControlModifier);
  EXPECT_EQ(v.GetSelectedCount(), 0);
  Click(Device({600, 300}));
  Click(Device({600, 900}));
  EXPECT_EQ(v.GetSelectedCount(), 0);
  EXPECT_EQ(Records(), 0);
}

TEST_F(ObjectMouseTest, AMoveTakesTheSelectedObjectsOfThePageAndIsOneRecord) {
  CMainView& v = OpenDoc();
  CBaseCom* a = AddRect({200, 200, 300, 300});
  CBaseCom* b = AddRect({500, 200, 600, 300});
  CBaseCom* locked = AddRect({200, 500, 300, 600});
  locked->m_flags |= pageview::kObjectLocked;
  CBaseCom* other = AddRect({200, 200, 300, 300}, 1);
  v.SelectObject(a, 1);
  v.SelectObject(b, 1);
  v.SelectObject(locked, 1);
  v.SelectObject(other, 1);
  const std::vector<std::uint8_t> lockedBefore = Bytes(*locked);
  // A press and a release at the same point move nothing.
  Click(Device({250, 250}));
  EXPECT_EQ(Records(), 0);
  Drag(Device({250, 250}), Device({250, 250}) + QPoint(20, 10));
  ASSERT_EQ(Records(), 1);
  const int dx = a->m_rect.left - 200;
  const int dy = a->m_rect.top - 200;
  EXPECT_GT(dx, 0);
  EXPECT_GT(dy, 0);
  EXPECT_EQ(b->m_rect, (Rect{500 + dx, 200 + dy, 600 + dx, 300 + dy}));
  EXPECT_EQ(Bytes(*locked), lockedBefore);
  EXPECT_EQ(other->m_rect, (Rect{200, 200, 300, 300}));
  v.ExecuteCommand(C("66"));
  EXPECT_EQ(a->m_rect, (Rect{200, 200, 300, 300}));
  EXPECT_EQ(b->m_rect, (Rect{500, 200, 600, 300}));
}

TEST_F(ObjectMouseTest, EscapeAndARightPressCancelADragAndTheArrowsMoveThePointer) {
  CMainView& v = OpenDoc();
  CBaseCom* a = AddRect({200, 200, 400, 400});
  v.SelectObject(a, 0);
  const std::vector<std::uint8_t> before = Bytes(*a);
  // A resize by the bottom-right handle, cancelled with Esc.
  const QPoint corner = Device({400, 400});
  QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, corner);
  QTest::mouseMove(&v, corner + QPoint(30, 30));
  EXPECT_TRUE(v.IsDragging());
  EXPECT_NE(a->m_rect, (Rect{200, 200, 400, 400}));
  QTest::keyClick(&v, Qt::Key_Escape);
  QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, corner + QPoint(30, 30));
  EXPECT_FALSE(v.IsDragging());
  EXPECT_EQ(Bytes(*a), before);
  EXPECT_EQ(Records(), 0);
  // A move cancelled by the right button.
  QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, Device({300, 300}));
  QTest::mouseMove(&v, Device({300, 300}) + QPoint(40, 0));
  QTest::mousePress(&v, Qt::RightButton, Qt::NoModifier, Device({300, 300}) + QPoint(40, 0));
  EXPECT_FALSE(v.IsDragging());
  EXPECT_EQ(Bytes(*a), before);
  // The arrow keys move the pointer by exactly one pixel.
  QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, Device({300, 300}));
  QTest::mouseMove(&v, Device({300, 300}) + QPoint(10, 0));
  QTest::keyClick(&v, Qt::Key_Right);
  QTest::keyClick(&v, Qt::Key_Down);
  v.EndDrag(CMainView::kDragCompleted);
  ASSERT_EQ(Records(), 1);
  const Point moved = v.DeviceDeltaToLogical(Point{11, 1});
  EXPECT_EQ(a->m_rect.left, 200 + moved.x);
  EXPECT_EQ(a->m_rect.top, 200 + moved.y);
}

TEST_F(ObjectMouseTest, AHandleResizesAndTheKnobRotatesEachInOneRecord) {
  CMainView& v = OpenDoc();
  CBaseCom* a = AddRect({200, 200, 400, 400});
  v.SelectObject(a, 0);
  const QPoint corner = Device({400, 400});
  Drag(corner, corner + QPoint(30, 20));
  ASSERT_EQ(Records(), 1);
  EXPECT_EQ(a->m_rect.left, 200);
  EXPECT_EQ(a->m_rect.top, 200);
  EXPECT_GT(a->m_rect.right, 450);
  EXPECT_GT(a->m_rect.bottom, 430);
  // The knob lies three handle sizes left of the bottom-left corner.
  const QPoint knob = Device({200, a->m_rect.bottom}) - QPoint(3 * pageview::kHandleSize, 0);
  const QPoint centre = Device({(a->m_rect.left + a->m_rect.right) / 2, (a->m_rect.top + a->m_rect.bottom) / 2});
  Drag(knob, QPoint(centre.x(), centre.y() + (centre.x() - knob.x())));
  ASSERT_EQ(Records(), 2);
  EXPECT_NE(a->m_rotation, 0);
  v.ExecuteCommand(C("66"));
  EXPECT_EQ(a->m_rotation, 0);
  v.ExecuteCommand(C("66"));
  EXPECT_EQ(a->m_rect, (Rect{200, 200, 400, 400}));
}

TEST_F(ObjectMouseTest, ACreationDragPlacesTheWaitingObjectFromThreePixels) {
  CMainView& v = OpenDoc();
  v.ExecuteCommand(C("F7"));
  ASSERT_NE(doc->m_pendingObject, nullptr);
  // Asking twice makes one waiting object.
  CBaseCom* waiting = doc->m_pendingObject.get();
  v.ExecuteCommand(C("F8"));
  EXPECT_EQ(doc->m_pendingObject.get(), waiting);
  const QPoint from = Device({300, 300});
  Drag(from, from + QPoint(2, 2));
  EXPECT_EQ(doc->m_pendingObject, nullptr);
  EXPECT_TRUE(doc->m_objects.empty());
  EXPECT_EQ(Records(), 0);
  v.ExecuteCommand(C("F7"));
  Drag(from, from + QPoint(3, 0));
  ASSERT_EQ(doc->m_objects.size(), 1u);
  EXPECT_NE(pageview::AsTextBox(doc->m_objects[0].get()), nullptr);
  // The frame keeps at least 15 units a side.
  EXPECT_GE(doc->m_objects[0]->m_rect.Width(), 15);
  EXPECT_GE(doc->m_objects[0]->m_rect.Height(), 15);
  EXPECT_EQ(Records(), 1);
  EXPECT_EQ(v.SelectedObjects().size(), 1u);
  // A bigger one: its frame is the dragged rectangle.
  v.ExecuteCommand(C("F7"));
  Drag(Device({100, 600}), Device({500, 800}));
  ASSERT_EQ(doc->m_objects.size(), 2u);
  const Rect r = doc->m_objects[1]->m_rect;
  EXPECT_NEAR(r.left, 100, 3);
  EXPECT_NEAR(r.bottom, 800, 3);
  v.ExecuteCommand(C("66"));
  v.ExecuteCommand(C("66"));
  EXPECT_TRUE(doc->m_objects.empty());
  // Esc in the middle leaves nothing.
  v.ExecuteCommand(C("F7"));
  QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(&v, from + QPoint(40, 40));
  QTest::keyClick(&v, Qt::Key_Escape);
  EXPECT_TRUE(doc->m_objects.empty());
}

TEST_F(ObjectMouseTest, TheRubberBandTakesWhollyEnclosedObjectsShiftToggles) {
  CMainView& v = OpenDoc();
  CBaseCom* square = AddRect({300, 300, 400, 400});
  // A bar turned upright reaches out of a band that holds its unturned frame.
  CBaseCom* bar = AddRect({250, 480, 450, 520}, 0, 1);
  bar->m_rotation = 900;
  CBaseCom* outside = AddRect({700, 700, 800, 800});
  doc->m_objectPickMode = 1;
  Drag(Device({240, 250}), Device({600, 560}));
  EXPECT_EQ(v.SelectedObjects(), std::vector<CBaseCom*>{square});
  Drag(Device({200, 250}), Device({600, 700}));
  EXPECT_EQ(v.SelectedObjects(), (std::vector<CBaseCom*>{square, bar}));
  // With Shift the band toggles what it holds and keeps the rest.
  v.SelectObject(outside, 1);
  Drag(Device({280, 280}), Device({420, 420}), Qt::ShiftModifier);
  EXPECT_EQ(v.SelectedObjects(), (std::vector<CBaseCom*>{bar, outside}));
  EXPECT_EQ(Records(), 0);
}

TEST_F(ObjectMouseTest, AMoveBelowTheWindowScrollsOntoTheNextPage) {
  CMainView& v = OpenDoc(120, 420, 300);
  CBaseCom* a = AddRect({300, 1100, 400, 1200});
  v.SelectObject(a, 0);
  v.OnScrollBy(0, Device({0, 1000}).y() - 100, true);
  const QPoint from = Device({350, 1150});
  QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(&v, QPoint(from.x(), v.height() + 20));
  const int before = v.ScrollPosition(1);
  for (int i = 0; i < 12; ++i) v.DragTimerTick();
  EXPECT_GT(v.ScrollPosition(1), before);
  // Released on the next page.
  const QPoint target = Device({350, 200}, 1);
  QTest::mouseMove(&v, target);
  QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, target);
  EXPECT_EQ(a->m_page, 1);
  EXPECT_EQ(Records(), 1);
}

TEST_F(ObjectMouseTest, ArrangementCommandsAreEachOneRecord) {
  CMainView& v = OpenDoc();
  CBaseCom* a = AddRect({200, 200, 300, 300}, 0, 1);
  CBaseCom* b = AddRect({250, 250, 350, 350}, 0, 2);
  const std::vector<std::uint8_t> aBefore = Bytes(*a), bBefore = Bytes(*b);
  v.SelectObject(a, 0);
  struct Step {
    const char* name;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"to the top", [&] { v.OnArrangeCommand(32877); }},
      {"page centre", [&] { v.OnArrangeCommand(32895); }},
      {"lock", [&] { v.OnArrangeCommand(32946); }},
      {"nudge down", [&] { v.ExecuteCommand(C("01")); }},
      {"bottom edge down", [&] { v.ExecuteCommand(C("33")); }},
      {"turn right", [&] { v.OnArrangeCommand(32960); }},
      {"flip", [&] { v.OnArrangeCommand(32957); }},
      {"repeat on all pages", [&] { v.OnArrangeCommand(32945); }},
      {"behind the text", [&] { v.OnArrangeCommand(32882); }},
  };
  int records = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.run();
    EXPECT_EQ(Records(), ++records);
  }
  // Undo brings objects back as new objects: they are found by their ids.
  const int idA = a->m_id, idB = b->m_id;
  CBaseCom* now = doc->FindObjectById(idA);
  ASSERT_NE(now, nullptr);
  EXPECT_LT(now->m_layer, 0);
  EXPECT_TRUE(now->IsLocked());
  EXPECT_EQ(now->m_rotation, 900);
  UndoAll();
  ASSERT_NE(doc->FindObjectById(idA), nullptr);
  EXPECT_EQ(Bytes(*doc->FindObjectById(idA)), aBefore);
  EXPECT_EQ(Bytes(*doc->FindObjectById(idB)), bBefore);
}

TEST_F(ObjectMouseTest, LayerCommandsKeepTheOrderOfTheSelectedObjects) {
  CMainView& v = OpenDoc();
  CBaseCom* x = AddRect({200, 200, 300, 300}, 0, -3);
  CBaseCom* y = AddRect({200, 200, 300, 300}, 0, -2);
  CBaseCom* z = AddRect({200, 200, 300, 300}, 0, -4);
  CBaseCom* front = AddRect({200, 200, 300, 300}, 0, 1);
  for (CBaseCom* o : {x, y, z}) v.SelectObject(o, 1);
  v.OnArrangeCommand(32877);
  EXPECT_EQ(y->m_layer, -1);
  EXPECT_LT(x->m_layer, y->m_layer);
  EXPECT_LT(z->m_layer, x->m_layer);
  EXPECT_EQ(front->m_layer, 1);
  // One step up passes the next overlapping object but never the text.
  v.SelectObject(y, 0);
  v.OnArrangeCommand(32879);
  EXPECT_EQ(y->m_layer, -1);
}

TEST_F(ObjectMouseTest, PickingAnotherObjectAlignsTheSelectedOne) {
  CMainView& v = OpenDoc();
  CBaseCom* a = AddRect({200, 200, 300, 260});
  CBaseCom* other = AddRect({500, 400, 700, 500});
  v.SelectObject(a, 0);
  v.OnArrangeCommand(32915);  // bottom-right corner to the other's
  EXPECT_EQ(doc->m_alignPickMode, 4);
  Click(Device({600, 450}));
  EXPECT_EQ(a->m_rect, (Rect{600, 440, 700, 500}));
  EXPECT_EQ(doc->m_alignPickMode, 0);
  EXPECT_EQ(Records(), 1);
  EXPECT_EQ(v.SelectedObjects(), std::vector<CBaseCom*>{a});
  (void)other;
}

TEST_F(ObjectMouseTest, AnObjectIsAnchoredAtTheCaretAndReleasedAgain) {
  CMainView& v = OpenDoc();
  CBaseCom* a = AddRect({200, 200, 300, 300});
  v.SetCaretLineColumn(2, 3);
  v.SelectObject(a, 0);
  v.InsertObjectAtCaret(1);
  ASSERT_EQ(Records(), 1);
  EXPECT_TRUE(a->IsAnchored());
  EXPECT_EQ(v.GetSelectedCount(), 0);
  const std::string line = std::string(doc->m_lines.Text(2));
  EXPECT_EQ(line, "lin" + platform::G("～") + pageview::MakeObjectAnchorCode(a->m_id, 1) + "e 2");
  EXPECT_EQ(pageview::ObjectIdAt(*doc, 2, 3), a->m_id);
  // Released with the caret on the placeholder: back on the page at the
  // caret, selected.
  v.SetCaretLineColumn(2, 3);
  v.ExecuteCommand(C("LG"));
  ASSERT_EQ(Records(), 2);
  EXPECT_FALSE(a->IsAnchored());
  EXPECT_EQ(std::string(doc->m_lines.Text(2)), "line 2");
  EXPECT_EQ(v.SelectedObjects(), std::vector<CBaseCom*>{a});
  // Deleting with the caret inside the code removes placeholder and code.
  v.SelectObject(a, 0);
  v.SetCaretLineColumn(0, 0);
  v.InsertObjectAtCaret(0);
  v.SetCaretLineColumn(0, 6);
  v.ExecuteCommand(C("56"));
  EXPECT_EQ(std::string(doc->m_lines.Text(0)), "line 0");
  UndoAll();
  EXPECT_EQ(std::string(doc->m_lines.Text(2)), "line 2");
  EXPECT_FALSE(a->IsAnchored());
}

TEST_F(ObjectMouseTest, ObjectIdAtReadsOnlyWellFormedAnchors) {
  OpenDoc();
  const std::string mark = platform::G("～");
  doc->m_lines.SetAt(0, "\x0A" + mark + pageview::MakeObjectAnchorCode(42, 1));
  doc->m_lines.SetAt(1, "\x0A" + mark + pageview::MakeObjectAnchorCode(42, 2));
  doc->m_lines.SetAt(2, "\x0A" + mark + "^#obj(");
  EXPECT_EQ(pageview::ObjectIdAt(*doc, 0, 0), 42);
  EXPECT_EQ(pageview::ObjectIdAt(*doc, 1, 0), -1);
  EXPECT_EQ(pageview::ObjectIdAt(*doc, 2, 0), -1);
  EXPECT_EQ(pageview::ObjectIdAt(*doc, 0, 1), -1);
  EXPECT_EQ(pageview::ObjectIdAt(*doc, 99, 0), -1);
}

TEST_F(ObjectMouseTest, CopiedObjectsArePastedAtTheCaret) {
  CMainView& v = OpenDoc();
  CBaseCom* a = AddRect({200, 200, 300, 300});
  CBaseCom* b = AddRect({400, 250, 500, 350});
  v.SelectObject(a, 1);
  v.SelectObject(b, 1);
  v.ExecuteCommand(C("70"));
  ASSERT_EQ(document::TheBlockClipboard().m_objects.size(), 2u);
  v.SetCaretLineColumn(5, 0);
  v.DeselectObjects(nullptr);
  v.ExecuteCommand(C("72"));
  ASSERT_EQ(doc->m_objects.size(), 4u);
  EXPECT_EQ(Records(), 1);
  CBaseCom* pa = doc->m_objects[2].get();
  CBaseCom* pb = doc->m_objects[3].get();
  EXPECT_NE(pa->m_id, a->m_id);
  EXPECT_EQ(pb->m_rect.left - pa->m_rect.left, 200);
  EXPECT_EQ(pb->m_rect.top - pa->m_rect.top, 50);
  EXPECT_EQ(v.GetSelectedCount(), 2);
  // Cut takes them away in one record.
  v.ExecuteCommand(C("71"));
  EXPECT_EQ(doc->m_objects.size(), 2u);
  EXPECT_EQ(Records(), 2);
}

TEST_F(ObjectMouseTest, ATableDrawnWithTheMouseIsTheKeyboardsTable) {
  CMainView& v = OpenDoc(20);
  // A point of the text area: the top of a line, cells of 80 dots right and
  // rows of 100 dots (the default size's cell and pitch) down.
  const auto at = [&](int line, int cellsRight, int rowsDown) {
    int top = 0;
    for (int i = 0; i < line; ++i)
      textcore::AdvanceLinePosition(top, doc->m_lineHeights[i], static_cast<std::int16_t>(doc->m_lineSpacings[i]));
    const Rect t = doc->GetTextAreaRect(0);
    return Device(Point{t.left + textcore::DotsToTenthMm(80 * cellsRight + (cellsRight ? 40 : 10)),
                        t.top + textcore::DotsToTenthMm(top + (rowsDown ? 40 + rowsDown * 100 : 10))});
  };
  struct Case {
    Qt::KeyboardModifiers keys;
    std::vector<int> widths;
    int headerOnly;
  };
  const Case cases[] = {
      {Qt::NoModifier, {4, 4}, 0},
      {Qt::ShiftModifier, {9}, 0},
      {Qt::ControlModifier, {4, 4}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widths.size());
    // The keyboard's table of the same size, in a document of its own.
    document::CEFADDoc keyboard;
    keyboard.m_lines.Add("\x0A");
    editing::BuildTable(keyboard, 0, 0, 2, 1, c.widths, c.headerOnly);
    const int before = doc->m_lines.GetSize();
    v.ExecuteCommand(C("FF"));
    EXPECT_EQ(doc->m_tableDrawMode, 1);
    Drag(at(2, 0, 0), at(2, 10, 4), c.keys);
    EXPECT_EQ(doc->m_tableDrawMode, 0);
    ASSERT_EQ(doc->m_lines.GetSize(), before + keyboard.m_lines.GetSize() - 1);
    for (int i = 0; i < keyboard.m_lines.GetSize() - 1; ++i)
      EXPECT_EQ(std::string(doc->m_lines.Text(2 + i)), std::string(keyboard.m_lines.Text(i))) << i;
    v.ExecuteCommand(C("66"));
    EXPECT_EQ(doc->m_lines.GetSize(), before);
  }
}

TEST_F(ObjectMouseTest, ARuleDraggedDownByOneAndAHalfRowsMovesTwo) {
  CMainView& v = OpenDoc(10);
  v.SetCaretLineColumn(2, 0);
  int line = 2, column = 0;
  doc->BeginUndoRecord(line, 0);
  editing::BuildTable(*doc, 2, 0, 3, 1, {4, 4}, 0);
  doc->EndUndoRecord(line, column);
  v.MoveCaretTo(2, 0);
  v.RenderNow();
  const int records = Records();
  const std::vector<std::string> before(doc->m_lines.begin(), doc->m_lines.end());
  // The rule below the first row: line 4, its middle.
  Rect cell{};
  int page = 0, col = 0;
  ASSERT_TRUE(v.MeasureCaretLine(4, 2, &page, &cell, &col));
  textcore::RectDotsToTenthMm(cell);
  const Rect t = doc->GetTextAreaRect(0);
  const QPoint middle = Device(Point{t.left + (cell.left + cell.right) / 2, t.top + (cell.top + cell.bottom) / 2});
  int pitch = 0;
  textcore::AdvanceLinePosition(pitch, doc->m_lineHeights[4], static_cast<std::int16_t>(doc->m_lineSpacings[4]));
  const int rowPixels = v.ClientDC().LPtoDP(platform::Size{0, textcore::DotsToTenthMm(pitch * 3 / 2)}).cy;
  // Sideways it does not move.
  Drag(middle, middle + QPoint(60, 0));
  EXPECT_EQ(Records(), records);
  Drag(middle, middle + QPoint(0, rowPixels));
  ASSERT_EQ(Records(), records + 1);
  EXPECT_EQ(doc->m_lines.GetSize(), static_cast<int>(before.size()) + 2);
  v.ExecuteCommand(C("66"));
  EXPECT_EQ(std::vector<std::string>(doc->m_lines.begin(), doc->m_lines.end()), before);
}

}  // namespace
}  // namespace pagetest

namespace pagetest {
namespace {

// The action of the object menu (or one of its submenus) with a command id.
QAction* FindAction(QMenu* menu, int id) {
  for (QAction* a : menu->actions()) {
    if (a->data().toInt() == id && !a->menu()) return a;
    if (a->menu())
      if (QAction* found = FindAction(a->menu(), id)) return found;
  }
  return nullptr;
}

TEST_F(ObjectMouseTest, TheObjectMenuOffersAlignmentToAnotherObjectForOneObjectOnly) {
  CMainView& v = OpenDoc();
  CBaseCom* a = AddRect({200, 200, 400, 400});
  CBaseCom* b = AddRect({500, 200, 700, 400});
  const QString alignment = QString::fromUtf8("对齐及尺寸调整(&A)");
  QTest::mousePress(&v, Qt::RightButton, Qt::NoModifier, Device({300, 300}));
  QMenu* menu = v.ShownObjectMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_GT(menu->actions().size(), 6);
  EXPECT_EQ(menu->actions()[6]->text(), alignment);
  EXPECT_EQ(v.SelectedObjects(), std::vector<CBaseCom*>{a});
  // Unlocked: "lock" is offered, "unlock" is not; choosing it locks.
  EXPECT_EQ(FindAction(menu, 32947), nullptr);
  QAction* lock = FindAction(menu, 32946);
  ASSERT_NE(lock, nullptr);
  lock->trigger();
  EXPECT_TRUE(a->IsLocked());
  menu->close();
  // A right press on one of two selected objects keeps both; the menu then
  // lacks the alignment to another object.
  v.SelectObject(b, 1);
  QTest::mousePress(&v, Qt::RightButton, Qt::NoModifier, Device({300, 300}));
  EXPECT_EQ(v.GetSelectedCount(), 2);
  menu = v.ShownObjectMenu();
  ASSERT_NE(menu, nullptr);
  for (QAction* action : menu->actions()) EXPECT_NE(action->text(), alignment);
  menu->close();
}

}  // namespace
}  // namespace pagetest

namespace pagetest {
namespace {

TEST_F(ObjectMouseTest, ADoubleClickOpensATextBoxItsPropertiesOrTakesAWord) {
  CMainView& v = OpenDoc();
  std::vector<std::string> opened;
  pageview::PageWindowHost& host = pageview::ThePageWindowHost();
  host.openTextBoxEditor = [&](CMainView&, CBaseCom& box) {
    opened.push_back("box " + std::to_string(box.m_id));
    return true;
  };
  // The properties dialog is the program's (KA), over the selected object.
  host.windowCommand = [&](CMainView& view, CommandCode code) {
    if (code != C("KA") || view.GetSelectedCount() != 1) return false;
    opened.push_back("properties " + std::to_string(view.GetSelectedObject(0)->m_id));
    return true;
  };
  std::vector<CommandCode> frame;
  host.executeFrameCommand = [&](CMainView&, CommandCode code) {
    frame.push_back(code);
    return true;
  };
  auto box = std::make_unique<pageview::CTextBox>();
  box->m_page = 0;
  box->m_rect = Rect{200, 200, 500, 400};
  box->m_layer = 1;
  doc->AddPageObject(std::move(box));
  CBaseCom* rect = AddRect({600, 200, 800, 400});
  // A double click: the first click, then the second press as the double
  // click.
  const auto doubleClick = [&](QPoint p) {
    Click(p);
    QTest::mouseDClick(&v, Qt::LeftButton, Qt::NoModifier, p);
  };
  doubleClick(Device({350, 300}));
  doubleClick(Device({700, 300}));
  EXPECT_EQ(opened, (std::vector<std::string>{"box 1", "properties " + std::to_string(rect->m_id)}));
  EXPECT_FALSE(v.IsDragging());
  EXPECT_EQ(Records(), 0);
  // On plain text: the word under the caret becomes the temporary block.
  doubleClick(Device({150, 600}));
  EXPECT_EQ(doc->m_blockType, document::kTemporaryBlock);
  // Outside every text area: the page setup (a frame command).
  doubleClick(Device({50, 50}));
  EXPECT_EQ(frame, std::vector<CommandCode>{C("E0")});
}

}  // namespace
}  // namespace pagetest

namespace pagetest {
namespace {

// Objects are found by their places: undo gives objects back as new ones.
std::vector<Rect> PlacesOf(const document::CEFADDoc& d) {
  std::vector<Rect> places;
  for (const auto& o : d.m_objects) places.push_back(o->m_rect);
  std::sort(places.begin(), places.end(), [](const Rect& a, const Rect& b) {
    return std::tie(a.left, a.top, a.right, a.bottom) < std::tie(b.left, b.top, b.right, b.bottom);
  });
  return places;
}

TEST_F(ObjectMouseTest, GroupAndUngroupFromTheObjectMenuAreOneRecordEach) {
  CMainView& v = OpenDoc();
  CBaseCom* a = AddRect({200, 200, 300, 300});
  CBaseCom* b = AddRect({400, 250, 600, 450});
  AddRect({200, 700, 300, 800});  // not selected: stays out of the group
  const std::vector<Rect> before = PlacesOf(*doc);
  const std::vector<std::uint8_t> aBefore = Bytes(*a), bBefore = Bytes(*b);
  const int idA = a->m_id, idB = b->m_id;
  Click(Device({250, 250}));
  Click(Device({500, 350}), Qt::ShiftModifier);
  ASSERT_EQ(v.SelectedObjects(), (std::vector<CBaseCom*>{a, b}));
  // The object menu of one of the selected objects groups them all.
  const auto choose = [&](QPoint at, int id) {
    QTest::mousePress(&v, Qt::RightButton, Qt::NoModifier, at);
    QMenu* menu = v.ShownObjectMenu();
    ASSERT_NE(menu, nullptr);
    QAction* action = FindAction(menu, id);
    ASSERT_NE(action, nullptr) << "no entry " << id;
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    menu->close();
    QApplication::processEvents();
  };
  choose(Device({250, 250}), 32900);
  EXPECT_EQ(Records(), 1);
  ASSERT_EQ(doc->m_objects.size(), 2u);
  CBaseCom* group = v.GetSelectedCount() == 1 ? v.GetSelectedObject(0) : nullptr;
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetTypeCode(), pageview::kObjectGroup);
  EXPECT_EQ(group->m_rect, (Rect{200, 200, 600, 450}));
  // The group is one object: a click inside either member takes the group.
  v.DeselectObjects(nullptr);
  Click(Device({550, 400}));
  EXPECT_EQ(v.SelectedObjects(), std::vector<CBaseCom*>{group});

  // Ungrouped from the group's menu: the members back at their places.
  choose(Device({550, 400}), 32908);
  EXPECT_EQ(Records(), 2);
  EXPECT_EQ(doc->m_objects.size(), 3u);
  EXPECT_EQ(PlacesOf(*doc), before);
  EXPECT_EQ(v.GetSelectedCount(), 2);
  // Ungrouping is offered only for a group.
  QTest::mousePress(&v, Qt::RightButton, Qt::NoModifier, Device({250, 250}));
  ASSERT_NE(v.ShownObjectMenu(), nullptr);
  EXPECT_EQ(FindAction(v.ShownObjectMenu(), 32908), nullptr);
  v.ShownObjectMenu()->close();

  // Each undo takes back one of the two: the group again, then the objects
  // as they were, byte for byte.
  v.ExecuteCommand(C("66"));
  EXPECT_EQ(Records(), 1);
  ASSERT_EQ(doc->m_objects.size(), 2u);
  EXPECT_NE(std::find_if(doc->m_objects.begin(), doc->m_objects.end(),
                         [](const auto& o) {
                           return o->GetTypeCode() == pageview::kObjectGroup && o->m_rect == Rect{200, 200, 600, 450};
                         }),
            doc->m_objects.end());
  v.ExecuteCommand(C("66"));
  EXPECT_EQ(Records(), 0);
  EXPECT_EQ(PlacesOf(*doc), before);
  ASSERT_NE(doc->FindObjectById(idA), nullptr);
  ASSERT_NE(doc->FindObjectById(idB), nullptr);
  EXPECT_EQ(Bytes(*doc->FindObjectById(idA)), aBefore);
  EXPECT_EQ(Bytes(*doc->FindObjectById(idB)), bBefore);
  // Redo makes the group again.
  v.ExecuteCommand(C("67"));
  EXPECT_EQ(doc->m_objects.size(), 2u);
}

TEST_F(ObjectMouseTest, ADoubleClickOnAnEmbeddedItemShowsTheRefusalAndKeepsItsBytes) {
  CMainView& v = OpenDoc();
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter prompterScope(prompter);
  pageview::StoredOleItem item;
  item.m_itemNumber = 1;
  item.m_page = 0;
  item.m_layer = 1;
  item.m_left = 200;
  item.m_top = 200;
  item.m_extentX = 300;
  item.m_extentY = 200;
  item.m_storedBytes = {0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00, 'C', 'R', 'e', 'c', 't', 'I', 't', 'e', 'm', 0x42};
  doc->m_oleItems.push_back(item);
  const QPoint at = Device({350, 300});
  QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(&v, Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked()[0].text, std::string(pageview::EmbeddedItemRefusal()));
  EXPECT_EQ(prompter.asked()[0].style & platform::MB_ICONMASK, platform::MB_ICONSTOP);
  // The item is where it was, with its bytes; nothing was recorded.
  ASSERT_EQ(doc->m_oleItems.size(), 1u);
  EXPECT_EQ(doc->m_oleItems[0].m_storedBytes, item.m_storedBytes);
  EXPECT_EQ(doc->m_oleItems[0].m_left, 200);
  EXPECT_EQ(doc->m_oleItems[0].m_top, 200);
  EXPECT_FALSE(v.IsDragging());
  EXPECT_EQ(Records(), 0);
  // Enter with the item current is refused the same way.
  v.ExecuteCommand(C("51"));
  EXPECT_EQ(prompter.asked().size(), 2u);
}

}  // namespace
}  // namespace pagetest

namespace pagetest {
namespace {

TEST_F(ObjectMouseTest, AClickOnALinkFollowsItAndWithCtrlPlacesTheCaret) {
  CMainView& v = OpenDoc();
  std::vector<std::string> tips, opened;
  pageview::PageWindowHost& host = pageview::ThePageWindowHost();
  host.showTip = [&](CMainView&, const std::string& text) { tips.push_back(text); };
  host.openUrl = [&](const std::string& target) { opened.push_back(target); };
  struct Link {
    int line, number;
    const char* name;
  };
  const Link links[] = {{1, 0, "a note"}, {3, 3, "someone@example.org"}, {5, 3, "www.example.org"}};
  for (const Link& l : links) {
    textcore::LinkItem link;
    link.m_linkNumber = l.number;
    link.m_linkName = l.name;
    int column = 0;
    ASSERT_EQ(doc->SetTextLink(l.line, 1, 5, &link, 1, column), 1);
  }
  doc->ResetLayout();
  v.RenderNow();
  // The middle of the second character of a line.
  const auto over = [&](int line) {
    EXPECT_EQ(v.SetCaret(line, 1), 1);
    platform::Rect caret{};
    EXPECT_EQ(v.GetCaretRectInView(caret), 1);
    return QPoint((caret.left + caret.right) / 2 + 2, (caret.top + caret.bottom) / 2);
  };
  const QPoint note = over(1), mail = over(3), web = over(5);
  v.SetCaret(10, 0);
  Click(note);
  Click(mail);
  Click(web);
  EXPECT_EQ(tips, std::vector<std::string>{"a note"});
  EXPECT_EQ(opened, (std::vector<std::string>{"mailto:someone@example.org", "www.example.org"}));
  EXPECT_EQ(v.m_nCaretLine, 10) << "following a link leaves the caret";
  // With Ctrl the press puts the caret into the link's text instead.
  Click(note, Qt::ControlModifier);
  EXPECT_EQ(tips.size(), 1u);
  EXPECT_EQ(v.m_nCaretLine, 1);
  EXPECT_EQ(Records(), 0);
}

}  // namespace
}  // namespace pagetest

namespace pagetest {
namespace {

TEST_F(ObjectMouseTest, TheCursorShowsWhatAPressWouldDo) {
  CMainView& v = OpenDoc();
  CBaseCom* a = AddRect({200, 200, 400, 400});
  CBaseCom* locked = AddRect({500, 200, 700, 400});
  locked->m_flags |= pageview::kObjectLocked;
  // A plain click first: the modifiers the application holds are those of
  // the last press, and Ctrl would skip the objects.
  Click(Device({150, 900}));
  v.SelectObject(a, 0);
  const auto shapeAt = [&](QPoint p) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &move);
    return v.cursor().shape();
  };
  struct Case {
    const char* where;
    QPoint at;
    Qt::CursorShape shape;
  };
  const Case cases[] = {
      {"the gap between two pages", Device({500, 1400}) + QPoint(0, 5), Qt::ForbiddenCursor},
      {"plain text", Device({150, 800}), Qt::IBeamCursor},
      {"an object's body", Device({300, 300}), Qt::SizeAllCursor},
      {"a selected object's corner handle", Device({400, 400}), Qt::SizeFDiagCursor},
      {"a locked object", Device({600, 300}), Qt::ArrowCursor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(shapeAt(c.at), c.shape);
  }
  // The pending modes change what the text shows.
  doc->m_objectPickMode = 1;
  EXPECT_EQ(shapeAt(Device({150, 800})), Qt::ArrowCursor);
  doc->m_objectPickMode = 0;
  v.ExecuteCommand(C("FF"));
  EXPECT_EQ(shapeAt(Device({150, 800})), Qt::CrossCursor);
  v.CancelPendingModes();
  v.ExecuteCommand(C("F8"));
  EXPECT_EQ(shapeAt(Device({150, 800})), Qt::CrossCursor);
  v.CancelPendingModes();
  EXPECT_EQ(shapeAt(Device({150, 800})), Qt::IBeamCursor);
}

}  // namespace
}  // namespace pagetest
