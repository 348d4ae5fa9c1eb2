/*
 * Drives the page window with synthetic mouse, key and command events to insert, select, drag,
 * arrange, anchor, group and paste drawn objects, and feeds lines near the byte limit with text.
 * Step draws one roll, gets a page window from ObjectWindow and hands it to one action, which
 * returns a sentence saying what it did. Most actions choose an object with ShownObject, which may
 * scroll, so screen rectangles have to be read after it. RunObjectMenu is the shared way to an
 * object's menu entries. Any event may close the window, hence the QPointer guards between events.
 * LongLineStep works apart, in its own fixture.
 */
#include "tools/command_walk/walk_objects.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTreeWidget>
#include <algorithm>
#include <iterator>
#include <vector>

#include "app/profile/command_table.h"
#include "app/shell/child_frame.h"
#include "app/shell/efad_app.h"
#include "app/shell/main_frame.h"
#include "app/textview/text_view.h"
#include "dialogs/objects/shape_library_dialog.h"
#include "document/efad_doc.h"
#include "pageobjects/base_com.h"
#include "pageobjects/object_messages.h"
#include "pageobjects/shape_table.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"
#include "textcore/gbk_units.h"

namespace walk {
namespace {

using pageview::CBaseCom;
using pageview::CMainView;

app::CommandCode Code(char a, char b) { return app::MakeCommandCode(a, b); }

// A mouse event on a window, sent at once (the walk's own, so that a replay
// gives the same events in the same order).
void ObjectMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Qt reports the button that caused an event apart from the buttons held after it. A left press
  // is therefore Left with Left held, a move is NoButton with Left held, and a release is Left
  // with nothing held. A move without the held button would not look like a drag.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)),
                    type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
  // sendEvent delivers before it returns and does not take ownership, so the event can live on the
  // stack. The target may be gone afterwards, and callers must check their guard before the next
  // event.
  QApplication::sendEvent(target, &event);
}

// Sends a press and its release as a pair. The press can destroy the target, for example when the
// key closes a window, so the release goes out only if the guarded pointer still holds.
void ObjectKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QPointer<QWidget> guard(target);
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  if (!guard) return;
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &release);
}

std::string PointText(QPoint p) { return std::to_string(p.x()) + "," + std::to_string(p.y()); }

// The entries of the object menu the steps choose among (the menu shows
// those that apply to what was pressed).
// clang-format off
constexpr int kArrangeIds[] = {
    57635, 57634, 57637, 32932,
    32877, 32878, 32879, 32880, 32881, 32882,
    32888, 32889, 32890, 32893, 32894, 32891, 32895,
    32948, 32949, 32950, 32951, 32953, 32954, 32955, 32956,
    32959, 32960, 32957, 32958,
    32943, 32944, 32945,
    32946, 32947, 32946, 32947,
    32900, 32908, 32928, 32964, 32965};
// Entries that need a second object: PickAlign runs one of them and then clicks the object to
// align to. They are kept apart from the list above because Arrange makes no such click
// afterwards.
constexpr int kPickAlignIds[] = {32909, 32910, 32913, 32915, 32911, 32912};
// clang-format on

QAction* FindMenuAction(QMenu& menu, int id) {
  // Depth-first search that returns the first match. An action that opens a submenu is searched
  // through but never matched itself, and separators are passed over. An entry without data reads
  // as 0, so 0 is no usable id to look for.
  for (QAction* a : menu.actions()) {
    if (a->menu()) {
      if (QAction* found = FindMenuAction(*a->menu(), id)) return found;
    } else if (!a->isSeparator() && a->data().toInt() == id) {
      return a;
    }
  }
  return nullptr;
}

}  // namespace

// Gives the page window to work in, opening the objects fixture first when the active document
// holds fewer than the wanted number of objects and embedded items together, or now and then
// regardless. With wanted 0 the count never forces an opening. The result can be null.
CMainView* ObjectWork::ObjectWindow(int wanted) {
  app::CEFADApp* app = c_.app();
  if (!app || !app->MainFrame()) return nullptr;
  document::CEFADDoc* doc = app->MainFrame()->ActiveDocument();
  const auto count = [](const document::CEFADDoc* d) {
    return d ? static_cast<int>(d->m_objects.size() + d->m_oleItems.size()) : 0;
  };
  if (count(doc) < wanted || Chance(12)) {
    Log("open " + c_.objectsFixture.filename().string());
    app->OpenDocumentFile(platform::Utf8ToGbk(c_.objectsFixture.string()));
    c_.settle();
  }
  CMainView* view = c_.pageView();
  if (view) c_.settle();
  // Asked for afresh, not returned from the pointer above, because settling comes between the two
  // and the earlier view need not be the current one any more.
  return c_.pageView();
}

// Tells whether the object's centre lies inside the window, scrolling to it at most once. The
// centre is what counts because the actions press there: an object spanning 100 to 300 across is
// shown if x 200 is inside, even when its edges are cut off.
bool ObjectWork::Shown(CMainView& view, CBaseCom& object) {
  platform::Rect area{};
  if (view.GetObjectScreenRects(object, &area, nullptr) &&
      QRect(0, 0, view.width(), view.height())
          .contains(QPoint((area.left + area.right) / 2, (area.top + area.bottom) / 2)))
    return true;
  view.ScrollRectIntoView(object.m_rect, object.m_page);
  c_.settle();
  return view.GetObjectScreenRects(object, &area, nullptr) &&
         QRect(0, 0, view.width(), view.height())
             .contains(QPoint((area.left + area.right) / 2, (area.top + area.bottom) / 2));
}

// Picks one object at random and only then tries to bring it into view. There is no second pick,
// so null can mean that this one could not be shown although others could. The pointer belongs to
// the document and lasts only while the object stays there. A call may scroll the view, which
// makes rectangles read earlier out of date.
CBaseCom* ObjectWork::ShownObject(CMainView& view, int* page) {
  document::CEFADDoc* doc = view.GetDocument();
  if (!doc || doc->m_objects.empty()) return nullptr;
  // Anchored objects are drawn with their line and are never hit.
  std::vector<CBaseCom*> free;
  for (const auto& o : doc->m_objects)
    if (o && !o->IsAnchored()) free.push_back(o.get());
  if (free.empty()) return nullptr;
  CBaseCom* object = free[static_cast<std::size_t>(Pick(static_cast<int>(free.size())))];
  if (!Shown(view, *object)) return nullptr;
  if (page) *page = object->m_page;
  return object;
}

// Finds a random point on a visible page, at least 10 pixels inside the part of it that shows.
// Returns false, leaving x and y alone, when no page shows enough of itself.
bool ObjectWork::PointOnPage(CMainView& view, int& x, int& y) {
  view.BuildVisiblePages();
  const QRect window(0, 0, view.width(), view.height());
  std::vector<QRect> pages;
  for (const pageview::VisiblePage& v : view.VisiblePages()) {
    // The client rectangle's right and bottom are exclusive while a QRect built from two corners
    // includes both, hence the -1. The 8 pixel margin keeps points off the window's border.
    const QRect r = QRect(QPoint(v.client.left, v.client.top), QPoint(v.client.right - 1, v.client.bottom - 1))
                        .intersected(window.adjusted(8, 8, -8, -8));
    // More than 40 pixels each way keeps the picks below in range: at the least width, 41, x falls
    // between left + 10 and left + 30, with the right edge at left + 40.
    if (r.width() > 40 && r.height() > 40) pages.push_back(r);
  }
  if (pages.empty()) return false;
  const QRect& r = pages[static_cast<std::size_t>(Pick(static_cast<int>(pages.size())))];
  x = r.left() + 10 + Pick(r.width() - 20);
  y = r.top() + 10 + Pick(r.height() - 20);
  return true;
}

// Opens the object menu by a right click at the point and triggers the entry with this id. Returns
// true only if the entry was found, enabled and triggered; otherwise the reason is appended to
// name. Even after true the view may be gone, so a caller that goes on with it needs a guard of
// its own.
bool ObjectWork::RunObjectMenu(CMainView& view, int x, int y, int id, std::string& name) {
  QPointer<CMainView> guard(&view);
  ObjectMouse(&view, QEvent::MouseButtonPress, QPoint(x, y), Qt::RightButton);
  if (!guard) return false;
  ObjectMouse(&view, QEvent::MouseButtonRelease, QPoint(x, y), Qt::RightButton);
  if (!guard) return false;
  QPointer<QMenu> menu = view.ShownObjectMenu();
  if (!menu) {
    name += ", no object menu";
    return false;
  }
  QPointer<QAction> action = FindMenuAction(*menu, id);
  // Kept in a variable because the menu is closed before the entry runs. A missing and a disabled
  // entry both end the step quietly: the menu offers only what applies to the object pressed, so
  // neither is a fault.
  const bool enabled = action && action->isEnabled();
  name += ", menu " + std::to_string(id) +
          (action ? " " + action->text().toStdString() + (enabled ? "" : " disabled") : " not in the menu");
  // The full name, entry included, is handed on before the trigger, so that a crash inside the
  // entry is put down to the right action.
  Place(name);
  menu->close();
  if (!enabled) return false;
  action->trigger();
  return true;
}

// ---------------------------------------------------------------------------
// The steps

std::string ObjectWork::Step() {
  ++reached["steps of object work in the page window"];
  // The thresholds add up to 100: 20 insert, 10 click, 6 rectangle, 22 drag (10 move, 8 resize, 4
  // turn), 14 arrange, 3 align to another, 6 anchor, 5 free, 6 group and 8 clipboard.
  const int roll = Pick(100);
  // Inserting needs nothing on the page, while the other actions ask for a document with at least
  // two objects or items. The 20 here and the 20 of the first branch below have to change
  // together.
  CMainView* view = ObjectWindow(roll < 20 ? 0 : 2);
  if (!view) return "objects: no page window";
  std::string name;
  if (roll < 20) name = Insert(*view);
  else if (roll < 30) name = Click(*view);
  else if (roll < 36) name = RubberBand(*view);
  else if (roll < 46) name = Drag(*view, 0);
  else if (roll < 54) name = Drag(*view, 1);
  else if (roll < 58) name = Drag(*view, 2);
  else if (roll < 72) name = Arrange(*view);
  else if (roll < 75) name = PickAlign(*view);
  else if (roll < 81) name = Anchor(*view);
  else if (roll < 86) name = Free(*view);
  else if (roll < 92) name = Group(*view);
  else name = Clipboard(*view);
  Log(name);
  return name;
}

// Readies a new object by command, menu entry or the shape library, then draws it with a left drag
// on a visible page. Two kinds in five are boxes; shapes, lines and polylines have one each.
std::string ObjectWork::Insert(CMainView& view) {
  const int kind = Pick(5);
  std::string name = "insert ";
  if (kind <= 1) {
    // A text box or a picture box, by its command or its menu entry.
    name += kind == 0 ? "a text box" : "a picture box";
    Place(name);
    if (Chance(50)) view.ExecuteCommand(kind == 0 ? Code('F', '7') : Code('F', '8'));
    else view.OnCommand(kind == 0 ? 2026 : 2025);
  } else {
    // A shape, a line or arrow, or a polyline from the shape library.
    int data = 0;
    if (kind == 2) {
      data = Pick(pageview::kShapeCount);
      name += "shape " + std::to_string(data);
    } else if (kind == 3) {
      // The line entries count downwards from kLine, so this gives kLine to kLine - 3.
      data = dialogs::ShapeLibraryDialog::kLine - Pick(4);
      name += "line " + std::to_string(data);
    } else {
      data = Chance(50) ? dialogs::ShapeLibraryDialog::kClosedPolyline : dialogs::ShapeLibraryDialog::kOpenPolyline;
      name += "polyline " + std::to_string(data);
    }
    Place(name);
    QPointer<CMainView> guard(&view);
    // A library left open by an earlier step is used again; the command is sent only when there is
    // none. The end of this function closes it only now and then, so both cases come up.
    if (!dialogs::ShapeLibraryDialog::Current()) view.ExecuteCommand(Code('F', 'B'));
    c_.settle();
    if (!guard) return name + ": the window went";
    dialogs::ShapeLibraryDialog* library = dialogs::ShapeLibraryDialog::Current();
    if (!library) return name + ": no library";
    QTreeWidget* tree = library->Tree();
    QTreeWidgetItem* wanted = nullptr;
    // The iterator goes through nested items as well as the top level, and the loop stops at the
    // first whose stored number matches.
    for (QTreeWidgetItemIterator it(tree); *it && !wanted; ++it)
      if ((*it)->data(0, Qt::UserRole).toInt() == data) wanted = *it;
    if (!wanted) return name + ": not in the library";
    // Setting the item that is already current makes Qt send no change signal. Clearing it first
    // lets the same shape be chosen twice running and still be noticed.
    if (tree->currentItem() == wanted) tree->setCurrentItem(nullptr);
    tree->setCurrentItem(wanted);
  }
  c_.settle();
  // The view is fetched again because the command and the settling may have changed which page
  // window is current. From here on the one passed in is not used.
  CMainView* now = c_.pageView();
  if (!now) return name + ": no page window";
  // Read before the drag, which may use the pending object up. If nothing waits the drag is made
  // all the same, but it is logged as such and not counted as an insertion.
  const bool pending = now->GetDocument() && now->GetDocument()->m_pendingObject;
  int x = 0, y = 0;
  if (!PointOnPage(*now, x, y)) return name + ": no page shown";
  const QPoint from(x, y);
  // Each direction is drawn separately, giving 8 to 167 pixels across and 8 to 127 down, either
  // way. The drag is thus never empty, and its end is not held to the page or the window.
  const QPoint to = from + QPoint((Pick(2) ? 1 : -1) * (8 + Pick(160)), (Pick(2) ? 1 : -1) * (8 + Pick(120)));
  name += ", drawn " + PointText(from) + " to " + PointText(to) + (pending ? "" : " (nothing waits)");
  Place(name);
  QPointer<CMainView> guard(now);
  ObjectMouse(now, QEvent::MouseButtonPress, from, Qt::LeftButton);
  if (guard) ObjectMouse(now, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
  // After Escape the last move and the release are still sent, as a user's hand would do, so the
  // program also meets the tail of a gesture it has already dropped.
  if (guard && Chance(8)) {
    name += ", cancelled";
    ObjectKey(now, Qt::Key_Escape);
  }
  if (guard) ObjectMouse(now, QEvent::MouseMove, to, Qt::LeftButton);
  if (guard) ObjectMouse(now, QEvent::MouseButtonRelease, to, Qt::LeftButton);
  if (pending) ++reached["objects inserted by a drag"];
  if (dialogs::ShapeLibraryDialog* library = dialogs::ShapeLibraryDialog::Current(); library && Chance(40))
    library->close();
  return name;
}

// Clicks an object near its middle, or an embedded item at its centre, sometimes with Shift. The
// count at the end is of clicks sent; whether the selection changed is not looked at.
std::string ObjectWork::Click(CMainView& view) {
  CBaseCom* object = ShownObject(view);
  document::CEFADDoc* doc = view.GetDocument();
  // Embedded items take over whenever no object could be shown, and otherwise in some of the
  // clicks. Unlike objects they are not scrolled to, so an item out of sight ends the step.
  const bool item = doc && !doc->m_oleItems.empty() && (object == nullptr || Chance(20));
  std::string name;
  QPoint at;
  if (item) {
    const pageview::StoredOleItem& i =
        doc->m_oleItems[static_cast<std::size_t>(Pick(static_cast<int>(doc->m_oleItems.size())))];
    platform::Rect r{};
    if (!view.GetItemDeviceRect(i, r)) return "click an embedded item: not shown";
    at = QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    name = "click embedded item " + std::to_string(i.m_itemNumber);
  } else {
    if (!object) return "click an object: none shown";
    platform::Rect area{};
    view.GetObjectScreenRects(*object, &area, nullptr);
    // Moves the point about within the middle third, away from the edges: a width of 60 gives
    // Pick(20) - 10, that is -10 to 9 from the centre. At 6 or less the centre itself is used;
    // from 7 up, Pick gets at least 2.
    at = QPoint((area.left + area.right) / 2 + (area.Width() > 6 ? Pick(area.Width() / 3) - area.Width() / 6 : 0),
                (area.top + area.bottom) / 2 + (area.Height() > 6 ? Pick(area.Height() / 3) - area.Height() / 6 : 0));
    name = "click object " + std::to_string(object->m_id);
  }
  const bool shift = Chance(30);
  name += " at " + PointText(at) + (shift ? " with Shift" : "");
  Place(name);
  const Qt::KeyboardModifiers mods = shift ? Qt::ShiftModifier : Qt::NoModifier;
  QPointer<CMainView> guard(&view);
  ObjectMouse(&view, QEvent::MouseButtonPress, at, Qt::LeftButton, mods);
  if (guard) ObjectMouse(&view, QEvent::MouseButtonRelease, at, Qt::LeftButton, mods);
  ++reached["objects selected by a click"];
  return name;
}

// Draws a selection rectangle round two objects. The two picks may turn out to be the same object,
// and then the rectangle simply surrounds that one.
std::string ObjectWork::RubberBand(CMainView& view) {
  document::CEFADDoc* doc = view.GetDocument();
  if (!doc) return "rubber band: no document";
  CBaseCom* a = ShownObject(view);
  CBaseCom* b = ShownObject(view);
  if (!a || !b) return "rubber band: no objects shown";
  platform::Rect ra{}, rb{};
  // Both rectangles are read only after both picks, since bringing the second object into view can
  // scroll the first. The check that follows gives up if the first no longer has a rectangle on
  // the screen.
  view.GetObjectScreenRects(*a, &ra, nullptr);
  view.GetObjectScreenRects(*b, &rb, nullptr);
  if (!view.GetObjectScreenRects(*a, &ra, nullptr)) return "rubber band: the object went out of sight";
  const QRect window(0, 0, view.width(), view.height());
  // Grows the union by 6 to 15 pixels on each side, then cuts it to the window less 2 pixels so
  // that both corners can be pressed. Objects at 100 to 200 and 250 to 300 across give a left edge
  // from 85 to 94 and a right edge from 306 to 315.
  const QRect band = QRect(QPoint(ra.left, ra.top), QPoint(ra.right, ra.bottom))
                         .united(QRect(QPoint(rb.left, rb.top), QPoint(rb.right, rb.bottom)))
                         .adjusted(-6 - Pick(10), -6 - Pick(10), 6 + Pick(10), 6 + Pick(10))
                         .intersected(window.adjusted(2, 2, -2, -2));
  std::string name = "select objects " + std::to_string(a->m_id) + " and " + std::to_string(b->m_id) +
                     " by a rectangle " + PointText(band.topLeft()) + " to " + PointText(band.bottomRight());
  Place(name);
  // The object pick mode on, through its command.
  if (doc->m_objectPickMode == 0) view.ExecuteCommand(Code('F', 'C'));
  const bool shift = Chance(25);
  const Qt::KeyboardModifiers mods = shift ? Qt::ShiftModifier : Qt::NoModifier;
  QPointer<CMainView> guard(&view);
  ObjectMouse(&view, QEvent::MouseButtonPress, band.topLeft(), Qt::LeftButton, mods);
  if (guard) ObjectMouse(&view, QEvent::MouseMove, band.center(), Qt::LeftButton, mods);
  if (guard) ObjectMouse(&view, QEvent::MouseMove, band.bottomRight(), Qt::LeftButton, mods);
  if (guard) ObjectMouse(&view, QEvent::MouseButtonRelease, band.bottomRight(), Qt::LeftButton, mods);
  if (guard) name += ", " + std::to_string(view.GetSelectedCount()) + " selected";
  // The same command that switched the mode on is used to leave it, and only while the mode reads
  // 1. In the remaining cases the mode stays on, so later steps also run with it.
  if (guard && Chance(70) && doc->m_objectPickMode == 1) view.ExecuteCommand(Code('F', 'C'));
  ++reached["objects selected by a rectangle"];
  return name;
}

// Moves (0), resizes (1) or turns (2) an object by a left drag; how also indexes kHow, so no other
// value is allowed. A move starts at the centre, the other two at a handle.
std::string ObjectWork::Drag(CMainView& view, int how) {
  CBaseCom* object = ShownObject(view);
  if (!object) return "drag an object: none shown";
  platform::Rect area{};
  view.GetObjectScreenRects(*object, &area, nullptr);
  static const char* const kHow[] = {"move", "resize", "turn"};
  QPoint from((area.left + area.right) / 2, (area.top + area.bottom) / 2);
  std::string name = std::string(kHow[how]) + " object " + std::to_string(object->m_id) + " (" +
                     platform::GbkToUtf8(object->GetTypeName()) + ")";
  if (how > 0) {
    platform::Point points[9];
    object->GetHandlePoints(area, pageview::kHandleSize, points);
    // Handles 0 to 7 resize and handle 8 turns, which is why the array holds nine points. The
    // object works the points out from its screen rectangle, so area must be current.
    const int handle = how == 2 ? 8 : Pick(8);
    from = QPoint(points[handle].x, points[handle].y);
    name += " by handle " + std::to_string(handle);
  }
  // From -60 to 60 across and -45 to 45 down. Zero both ways is possible, and the drag then ends
  // where it began.
  const QPoint to = from + QPoint(Pick(121) - 60, Pick(91) - 45);
  name += " from " + PointText(from) + " to " + PointText(to);
  Place(name);
  QPointer<CMainView> guard(&view);
  ObjectMouse(&view, QEvent::MouseButtonPress, from, Qt::LeftButton);
  if (guard) ObjectMouse(&view, QEvent::MouseMove, from + (to - from) / 3, Qt::LeftButton);
  if (guard) ObjectMouse(&view, QEvent::MouseMove, to, Qt::LeftButton);
  // Drawn whether or not the view survived. One drag in twelve is cancelled by Escape and one by a
  // right press while the left button is down; the left release follows in either case.
  const int end = Pick(12);
  if (guard && end == 0) {
    name += ", cancelled by Esc";
    ObjectKey(&view, Qt::Key_Escape);
  } else if (guard && end == 1) {
    name += ", cancelled by a right press";
    ObjectMouse(&view, QEvent::MouseButtonPress, to, Qt::RightButton);
    if (guard) ObjectMouse(&view, QEvent::MouseButtonRelease, to, Qt::RightButton);
  }
  if (guard) ObjectMouse(&view, QEvent::MouseButtonRelease, to, Qt::LeftButton);
  ++reached[std::string("objects dragged: ") + kHow[how]];
  return name;
}

// Runs a random entry of the object menu on an object or an embedded item. The entry is drawn
// without regard to the target, so many draws end as not in the menu or disabled, and only entries
// that ran are counted.
std::string ObjectWork::Arrange(CMainView& view) {
  document::CEFADDoc* doc = view.GetDocument();
  CBaseCom* object = ShownObject(view);
  const bool item = doc && !doc->m_oleItems.empty() && (object == nullptr || Chance(15));
  QPoint at;
  std::string name;
  if (item) {
    const pageview::StoredOleItem& i =
        doc->m_oleItems[static_cast<std::size_t>(Pick(static_cast<int>(doc->m_oleItems.size())))];
    platform::Rect r{};
    if (!view.GetItemDeviceRect(i, r)) return "arrange an embedded item: not shown";
    at = QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    name = "embedded item " + std::to_string(i.m_itemNumber);
  } else {
    if (!object) return "arrange an object: none shown";
    platform::Rect area{};
    view.GetObjectScreenRects(*object, &area, nullptr);
    at = QPoint((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    name = "object " + std::to_string(object->m_id);
    // Now and then with others selected beside it (the menu keeps them).
    if (Chance(30)) {
      if (CBaseCom* other = ShownObject(view); other && other != object) {
        platform::Rect o{};
        view.GetObjectScreenRects(*other, &o, nullptr);
        const QPoint p((o.left + o.right) / 2, (o.top + o.bottom) / 2);
        QPointer<CMainView> guard(&view);
        // A plain click starts the selection with the first object and a Shift click adds the
        // other. The guard is tested before every event, and the step ends here if the window
        // went.
        ObjectMouse(&view, QEvent::MouseButtonPress, at, Qt::LeftButton);
        if (guard) ObjectMouse(&view, QEvent::MouseButtonRelease, at, Qt::LeftButton);
        if (guard) ObjectMouse(&view, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::ShiftModifier);
        if (guard) ObjectMouse(&view, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::ShiftModifier);
        if (!guard) return name;
        name += " with object " + std::to_string(other->m_id);
      }
    }
  }
  // Every place in the list is equally likely, so 32946 and 32947, which stand there twice, come
  // up twice as often as the others.
  const int id = kArrangeIds[Pick(static_cast<int>(std::size(kArrangeIds)))];
  name = "object menu on " + name;
  if (RunObjectMenu(view, at.x(), at.y(), id, name)) ++reached["object menu entries run"];
  return name;
}

std::string ObjectWork::PickAlign(CMainView& view) {
  CBaseCom* object = ShownObject(view);
  CBaseCom* other = ShownObject(view);
  // Showing the second object may have scrolled the first away, so the first is brought back,
  // because the menu has to be opened on it. Both picks can be the same object, which tries
  // aligning it to itself.
  if (!object || !other || !Shown(view, *object)) return "align to another object: none shown";
  platform::Rect a{}, b{};
  view.GetObjectScreenRects(*object, &a, nullptr);
  view.GetObjectScreenRects(*other, &b, nullptr);
  const int id = kPickAlignIds[Pick(static_cast<int>(std::size(kPickAlignIds)))];
  std::string name = "align object " + std::to_string(object->m_id) + " to object " + std::to_string(other->m_id);
  QPointer<CMainView> guard(&view);
  // The entry must have run before the second click means anything: without it the click would
  // merely select. The guard is tested too, as the entry may have closed the window.
  if (!RunObjectMenu(view, (a.left + a.right) / 2, (a.top + a.bottom) / 2, id, name) || !guard) return name;
  const QPoint p((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  name += ", then a click at " + PointText(p);
  Place(name);
  ObjectMouse(&view, QEvent::MouseButtonPress, p, Qt::LeftButton);
  if (guard) ObjectMouse(&view, QEvent::MouseButtonRelease, p, Qt::LeftButton);
  ++reached["objects aligned to another"];
  return name;
}

// Sets the caret at a random place in the text and then runs one of two anchoring entries on an
// object. The caret has to be placed before the entry runs.
std::string ObjectWork::Anchor(CMainView& view) {
  document::CEFADDoc* doc = view.GetDocument();
  CBaseCom* object = ShownObject(view);
  if (!doc || !object) return "anchor an object: none shown";
  platform::Rect area{};
  view.GetObjectScreenRects(*object, &area, nullptr);
  const QPoint at((area.left + area.right) / 2, (area.top + area.bottom) / 2);
  // The caret where the anchor goes.
  const int line = Pick(std::min(doc->m_lines.GetSize(), 40));
  // Columns are bytes and may go two past the end: a line of 10 bytes gives 0 to 12. A column can
  // also fall between the two bytes of a character, so the anchoring has to cope with both.
  const int column = Pick(static_cast<int>(doc->m_lines.Text(line).size()) + 3);
  view.SetCaretLineColumn(line, column);
  const int id = Chance(50) ? 32964 : 32965;
  std::string name =
      "anchor object " + std::to_string(object->m_id) + " at " + std::to_string(line) + "," + std::to_string(column);
  if (RunObjectMenu(view, at.x(), at.y(), id, name)) ++reached["objects anchored in the text"];
  return name;
}

// Looks for anchors in the text, picks one and removes it by the release command or by deleting.
// It starts from the text because ShownObject leaves anchored objects out.
std::string ObjectWork::Free(CMainView& view) {
  document::CEFADDoc* doc = view.GetDocument();
  if (!doc) return "free an object: no document";
  // The anchors in the text.
  std::vector<std::pair<int, int>> anchors;
  for (int i = 0; i < doc->m_lines.GetSize(); ++i) {
    const std::string_view text = doc->m_lines.Text(i);
    // Steps by whole units, so the second byte of a two-byte character is never taken for the
    // start of an anchor. The k + 1 bound leaves out a last single byte and copes with empty
    // lines.
    for (std::size_t k = 0; k + 1 < text.size(); k += textcore::UnitLength(text, k))
      if (pageview::ObjectIdAt(*doc, i, static_cast<int>(k)) > 0) anchors.emplace_back(i, static_cast<int>(k));
  }
  if (anchors.empty()) return "free an object: no anchor in the text";
  const auto [line, column] = anchors[static_cast<std::size_t>(Pick(static_cast<int>(anchors.size())))];
  const int how = Pick(4);
  static const char* const kHow[] = {"release (LG)", "release (LG)", "delete (Del)", "delete inside (Del-back)"};
  const std::string name = std::string("free the anchored object at ") + std::to_string(line) + "," +
                           std::to_string(column) + " by " + kHow[how];
  Place(name);
  // For Del-back the caret goes six bytes beyond the anchor's start, so the deletion begins inside
  // its text; the other ways work from its first byte.
  view.SetCaretLineColumn(line, how == 3 ? column + 6 : column);
  view.ExecuteCommand(how <= 1 ? Code('L', 'G') : how == 2 ? Code('5', '5') : Code('5', '6'));
  ++reached["anchored objects freed"];
  return name;
}

// Takes an existing group apart now and then, and otherwise selects two or three objects and
// groups them. Without any free group on hand the second way is taken.
std::string ObjectWork::Group(CMainView& view) {
  document::CEFADDoc* doc = view.GetDocument();
  if (!doc) return "group: no document";
  // A group to take apart, now and then.
  std::vector<CBaseCom*> groups;
  for (const auto& o : doc->m_objects)
    if (o && o->GetTypeCode() == pageview::kObjectGroup && !o->IsAnchored()) groups.push_back(o.get());
  if (!groups.empty() && Chance(40)) {
    CBaseCom* group = groups[static_cast<std::size_t>(Pick(static_cast<int>(groups.size())))];
    if (!Shown(view, *group)) return "ungroup: the group is not shown";
    platform::Rect area{};
    view.GetObjectScreenRects(*group, &area, nullptr);
    std::string name = "ungroup object " + std::to_string(group->m_id);
    if (RunObjectMenu(view, (area.left + area.right) / 2, (area.top + area.bottom) / 2, 32908, name))
      ++reached["groups taken apart"];
    return name;
  }
  // Two or three objects of one page selected by Shift-clicks.
  CBaseCom* first = ShownObject(view);
  if (!first) return "group: no object shown";
  std::vector<CBaseCom*> others;
  // Only objects on the first one's page that are not anchored can join it, and the first is left
  // out so that it is not clicked again.
  for (const auto& o : doc->m_objects)
    if (o && o.get() != first && o->m_page == first->m_page && !o->IsAnchored()) others.push_back(o.get());
  std::vector<CBaseCom*> members{first};
  // Adds one or two more, as far as there are any. Each is erased from the candidates once taken,
  // so none gets a second Shift click.
  for (int n = 1 + Pick(2); n > 0 && !others.empty(); --n) {
    const auto at = others.begin() + Pick(static_cast<int>(others.size()));
    members.push_back(*at);
    others.erase(at);
  }
  std::string name = "group objects";
  QPointer<CMainView> guard(&view);
  QPoint last;
  for (std::size_t i = 0; i < members.size() && guard; ++i) {
    platform::Rect area{};
    if (!view.GetObjectScreenRects(*members[i], &area, nullptr)) continue;
    last = QPoint((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    if (!QRect(0, 0, view.width(), view.height()).contains(last)) continue;
    name += " " + std::to_string(members[i]->m_id);
    // The plain first click drops the older selection and the Shift clicks build on it. Members
    // are not scrolled to, since that would shift the others; those out of sight are passed over,
    // so fewer may be selected than were picked.
    const Qt::KeyboardModifiers mods = i == 0 ? Qt::NoModifier : Qt::ShiftModifier;
    ObjectMouse(&view, QEvent::MouseButtonPress, last, Qt::LeftButton, mods);
    if (guard) ObjectMouse(&view, QEvent::MouseButtonRelease, last, Qt::LeftButton, mods);
  }
  if (!guard) return name;
  name += " (" + std::to_string(view.GetSelectedCount()) + " selected)";
  // The menu is opened on a member, as a right click there keeps the selection. The number
  // selected is put in the name first, so the log shows what the entry had to work on.
  if (RunObjectMenu(view, last.x(), last.y(), 32900, name)) ++reached["groups made"];
  return name;
}

// Cuts or copies an object or embedded item through its menu, then pastes it at a caret, often in
// another open document. The source is always the document of the view passed in.
std::string ObjectWork::Clipboard(CMainView& view) {
  document::CEFADDoc* doc = view.GetDocument();
  app::CEFADApp* app = c_.app();
  if (!doc || !app || !app->MainFrame()) return "object clipboard: no document";
  // Cut or copied from this document: an object (the menu's entry on it)
  // or an embedded item.
  const bool item = !doc->m_oleItems.empty() && Chance(35);
  QPoint at;
  std::string name;
  if (item) {
    const pageview::StoredOleItem& i =
        doc->m_oleItems[static_cast<std::size_t>(Pick(static_cast<int>(doc->m_oleItems.size())))];
    platform::Rect r{};
    if (!view.GetItemDeviceRect(i, r)) return "object clipboard: the item is not shown";
    at = QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    name = "embedded item " + std::to_string(i.m_itemNumber);
  } else {
    CBaseCom* object = ShownObject(view);
    if (!object) return "object clipboard: no object shown";
    platform::Rect area{};
    view.GetObjectScreenRects(*object, &area, nullptr);
    at = QPoint((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    name = "object " + std::to_string(object->m_id);
  }
  const bool cut = Chance(35);
  name = std::string(cut ? "cut " : "copy ") + name;
  // If the entry did not run, the step stops here, so a paste below always follows a cut or copy
  // of this same step.
  if (!RunObjectMenu(view, at.x(), at.y(), cut ? 57635 : 57634, name)) return name;
  c_.settle();
  // Pasted into another document (or this one) at a caret there.
  if (Chance(65)) {
    std::vector<document::CEFADDoc*> others;
    // Only documents of the text kind that have a window of their own can take the paste. With
    // none open besides the source, the paste stays in the source document.
    for (document::CDocumentBase* d : app->Documents().Documents())
      if (auto* e = dynamic_cast<document::CEFADDoc*>(d); e && e != doc && app->MainFrame()->WindowOf(e))
        others.push_back(e);
    if (!others.empty()) {
      document::CEFADDoc* into = others[static_cast<std::size_t>(Pick(static_cast<int>(others.size())))];
      app::CChildFrame* window = app->MainFrame()->WindowOf(into);
      for (QMdiSubWindow* sub : app->MainFrame()->MdiArea()->subWindowList())
        if (sub->widget() == window || sub == window) app->MainFrame()->MdiArea()->setActiveSubWindow(sub);
      c_.settle();
      name += ", into " + platform::GbkToUtf8(into->GetTitle());
    }
  }
  // Taken anew because activating another document changes the current page window. It may be
  // missing there, and then the step ends with the clipboard filled but nothing pasted.
  CMainView* target = c_.pageView();
  if (!target || !target->GetDocument()) return name + ": no page window to paste in";
  document::CEFADDoc* into = target->GetDocument();
  const int line = Pick(std::min(into->m_lines.GetSize(), 60));
  // Columns 0 to 29 are drawn without looking at the line's length, so on a short line the caret
  // is asked for past its end.
  target->SetCaretLineColumn(line, Pick(30));
  const bool byMenu = Chance(50);
  name += std::string(", pasted at line ") + std::to_string(line) + (byMenu ? " by the menu entry" : " by Ins-Clip");
  Place(name);
  if (byMenu) target->OnCommand(57637);
  else target->ExecuteCommand(Code('7', '2'));
  ++reached[item ? "embedded items over the clipboard" : "objects over the clipboard"];
  return name;
}

// ---------------------------------------------------------------------------
// Lines near the byte limit

std::string ObjectWork::LongLineStep() {
  // Opens the long lines fixture and changes one line near its end: 35 in 100 type into it, 25
  // join it to a neighbour, 10 copy from the line above and 30 put a block into it. Lines over
  // 1900 bytes count as long, measured afresh each time because earlier steps change them.
  ++reached["steps in lines near the byte limit"];
  app::CEFADApp* app = c_.app();
  if (!app || !app->MainFrame()) return "long lines: no program";
  document::CEFADDoc* doc = app->OpenDocumentFile(platform::Utf8ToGbk(c_.longLinesFixture.string()));
  c_.settle();
  app::CChildFrame* child = doc ? app->MainFrame()->WindowOf(doc) : nullptr;
  app::CEFADView* text = child ? child->FirstTextView() : nullptr;
  if (!doc || !text) return "long lines: the document does not open";
  // The long lines, and the places near their ends.
  std::vector<int> longLines;
  for (int i = 0; i < doc->m_lines.GetSize(); ++i)
    if (doc->m_lines.Text(i).size() > 1900) longLines.push_back(i);
  if (longLines.empty()) {
    // Made again from the file: the walk typed them away.
    return "long lines: none left";
  }
  const int line = longLines[static_cast<std::size_t>(Pick(static_cast<int>(longLines.size())))];
  const int length = static_cast<int>(doc->m_lines.Text(line).size());
  // Up to 59 bytes before the end: a line of 2000 bytes gives 1941 to 2000. The place is a byte
  // offset and may split a two-byte character.
  const int nearEnd = std::max(0, length - Pick(60));
  const bool page = Chance(30);
  const int how = Pick(100);
  std::string name = "long line " + std::to_string(line) + " (" + std::to_string(length) + " bytes)";
  if (how < 35) {
    // Typing.
    name += std::string(" typed into at ") + std::to_string(nearEnd) + (page ? " in the page window" : "");
    Place(name);
    QWidget* target = nullptr;
    if (page) {
      CMainView* view = child->PageView();
      if (!view) return name + ": no page window";
      child->SetActiveView(view);
      // The page window takes line then column, while the text window below takes column then
      // line. Swapping them would still compile.
      view->SetCaretLineColumn(line, nearEnd);
      target = view;
    } else {
      child->SetActiveView(text);
      text->SetCaretPosition(nearEnd, line);
      target = text;
    }
    QPointer<QWidget> guard(target);
    const int presses = 1 + Pick(4);
    for (int i = 0; i < presses && guard; ++i) {
      if (Chance(40)) {
        QInputMethodEvent event;
        // Committed text arrives whole, not key by key. In GBK the first string is 2 bytes and the
        // second 6, so a single event can step over the byte limit, whereas the keys below add one
        // byte each.
        event.setCommitString(QString::fromUtf8(Chance(50) ? "长" : "行，字"));
        QApplication::sendEvent(target, &event);
        name += " ime";
      } else {
        static const char kKeys[] = "ab1 .x";
        // The -1 leaves out the terminating zero, so one of six keys is drawn.
        const char k = kKeys[Pick(static_cast<int>(sizeof kKeys - 1))];
        // Letters are worked out from Key_A, as Qt numbers them in order: 'x' gives Key_A + 23,
        // which is Key_X. Space, point and 1 lie outside that run and need their own cases.
        ObjectKey(target,
                  k == ' '   ? Qt::Key_Space
                  : k == '.' ? Qt::Key_Period
                  : k == '1' ? Qt::Key_1
                             : Qt::Key_A + (k - 'a'),
                  Qt::NoModifier, QString(QChar(k)));
        name += std::string(" ") + k;
      }
    }
    ++reached["long lines typed into"];
    return name;
  }
  child->SetActiveView(text);
  if (how < 60) {
    // Joined with the next line (Del at its end), or the line after joined
    // to it (Del-back at that line's start).
    const bool back = Chance(50) && line + 1 < doc->m_lines.GetSize();
    name += back ? " joined by Del-back at the start of the next line" : " joined by Del at its end";
    Place(name);
    // Both ways remove the same line break, one from each side. The last line has no successor, so
    // Del-back is not chosen for it, and Del at its end tries the case with nothing to join.
    if (back) text->SetCaretPosition(0, line + 1);
    else text->SetCaretPosition(length, line);
    text->ExecuteCommand(back ? Code('5', '6') : Code('5', '5'));
    ++reached["long lines joined"];
    return name;
  }
  if (how < 70) {
    // Half of the line above copied in.
    name += " given the half line above at " + std::to_string(nearEnd);
    Place(name);
    text->SetCaretPosition(nearEnd, line);
    text->ExecuteCommand(Code('6', '4'));
    return name;
  }
  // A block defined elsewhere, copied or moved into the line.
  const int from = Pick(doc->m_lines.GetSize());
  const int fromLength = static_cast<int>(doc->m_lines.Text(from).size());
  // The max keeps Pick's argument at 1 or more when the line is empty, giving column 0. The start
  // is held within the first 200 bytes.
  const int c1 = Pick(std::max(1, std::min(fromLength, 200)));
  // The block ends on the same line or up to two lines further down, held to the last line of the
  // document.
  const int to = std::min(doc->m_lines.GetUpperBound(), from + Pick(3));
  // Always 1 to 40 columns beyond the start, so a block within one line is not empty: a start of
  // 10 gives 11 to 50. The end may lie past the text of its line.
  const int c2 = c1 + 1 + Pick(40);
  text->SetCaretPosition(c1, from);
  // The same command is sent once at each corner, so the caret has to be set before each.
  text->ExecuteCommand(Code('3', '1'));
  text->SetCaretPosition(c2, to);
  text->ExecuteCommand(Code('3', '1'));
  const int types = Pick(3);
  // Sent no, one or two times to vary the block type. The log takes the type from the document
  // afterwards instead of working it out from the count.
  for (int i = 0; i < types; ++i) text->ExecuteCommand(Code('3', '2'));
  struct BlockCommand {
    char a, b;
  };
  static const BlockCommand kCommands[] = {{'7', '5'}, {'7', '9'}, {'9', '5'}, {'9', '6'}, {'7', '3'},
                                           {'7', '8'}, {'7', '6'}, {'9', '0'}, {'7', '4'}, {'7', '2'}};
  const BlockCommand& command = kCommands[Pick(static_cast<int>(std::size(kCommands)))];
  // Code 72 pastes from the clipboard, as in Clipboard above, so 70 goes before it while the caret
  // is still at the block; the other commands work on the block directly.
  if (command.a == '7' && command.b == '2') text->ExecuteCommand(Code('7', '0'));
  text->SetCaretPosition(nearEnd, line);
  // Looked up only for the word in the log. A code without a row leaves that word empty, and the
  // command is sent all the same.
  const app::CommandRow* row = app::FindCommand(Code(command.a, command.b));
  name += " given the block " + std::to_string(from) + "," + std::to_string(c1) + " to " + std::to_string(to) + "," +
          std::to_string(c2) + " (type " + std::to_string(doc->m_blockType) + ") by " +
          (row ? std::string(row->functionWord) : std::string()) + " at " + std::to_string(nearEnd);
  Place(name);
  text->ExecuteCommand(Code(command.a, command.b));
  ++reached["blocks put into long lines"];
  return name;
}

}  // namespace walk
