/*
 * Gives a window's trees and self-drawn controls the input a user would give them.
 * ActOnTreeOrDrawnControl collects the usable ones, lets pick choose one, then sends it mouse or
 * key events or calls its click(). Events are delivered at once, so a control's handlers run
 * inside the call and may delete it; that is why a QPointer is checked between steps. OwnClassName
 * both tells drawn controls from Qt's own and names them in the log and the count.
 */
#include "tools/command_walk/answer_controls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QTreeView>
#include <cxxabi.h>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <typeinfo>
#include <vector>

namespace walk {
namespace {

// isVisible is false under a hidden parent too, so controls on a page that is not in front drop
// out here.
bool Usable(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }

void Mouse(QWidget* target, QEvent::Type type, QPoint at) {
  // A mouse event reports the buttons still down after it, so the release of the left button
  // reports none.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// A click, or a double-click, as the mouse gives them.
void Click(QWidget* target, QPoint at, bool twice) {
  QPointer<QWidget> guard(target);
  Mouse(target, QEvent::MouseButtonPress, at);
  if (guard) Mouse(target, QEvent::MouseButtonRelease, at);
  if (!twice) return;
  // Qt delivers the second press of a double-click as MouseButtonDblClick, so the order is press,
  // release, double-click, release.
  if (guard) Mouse(target, QEvent::MouseButtonDblClick, at);
  if (guard) Mouse(target, QEvent::MouseButtonRelease, at);
}

// A control the dialog draws itself: of a class of the program's own that
// is none of the edits, spin boxes, lists and tabs the answerer changes
// otherwise, nor a dialog or a frame of other controls.
bool IsDrawnControl(const QWidget* w) {
  if (OwnClassName(*w).empty()) return false;
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
      qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QTabBar*>(w) || qobject_cast<const QDialog*>(w))
    return false;
  // A combo's children are its own parts.
  if (!qobject_cast<const QComboBox*>(w))
    for (const QObject* child : w->children())
      if (child->isWidgetType() && static_cast<const QWidget*>(child)->isVisible()) return false;
  return w->width() > 1 && w->height() > 1;
}

// Draws the control as the screen would (its own painting runs).
void Draw(QWidget* w) {
  // grab() runs the paint code at once into a pixmap, which is dropped. Null is accepted because
  // the caller's guard may have been cleared.
  if (w && w->isVisible()) (void)w->grab();
}

}  // namespace

std::string OwnClassName(const QWidget& w) {
  const char* mangled = typeid(w).name();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free. If it fails, the mangled
  // name is used.
  const std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
  const std::string name = status == 0 && plain ? plain.get() : mangled;
  // The test sees the qualified name, so "QComboBox" gives empty while "dialogs::Canvas" is
  // returned.
  if (name.empty() || name[0] == 'Q' || name.rfind("Qt", 0) == 0) return {};
  return name;
}

bool ActOnTreeOrDrawnControl(QWidget& window, const std::function<int(int)>& pick,
                             const std::function<void(const std::string&)>& log, std::map<std::string, int>* reached,
                             bool trees) {
  std::vector<QWidget*> controls;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    // findChildren also descends into dialogs and popups parented here; those are windows of their
    // own and are left out.
    if (!Usable(w) || w->window() != &window) continue;
    if (auto* tree = qobject_cast<QTreeView*>(w)) {
      if (trees && tree->model() && tree->model()->rowCount(tree->rootIndex()) > 0) controls.push_back(w);
    } else if (IsDrawnControl(w)) {
      controls.push_back(w);
    }
  }
  if (controls.empty()) return false;
  const std::string title = window.windowTitle().toStdString();
  QWidget* w = controls[static_cast<std::size_t>(pick(static_cast<int>(controls.size())))];
  const std::string name = w->objectName().toStdString();
  if (auto* tree = qobject_cast<QTreeView*>(w)) {
    // The items as the tree shows them, its open branches included.
    std::vector<QModelIndex> items;
    // indexBelow follows the rows on show, and the cap of 500 bounds the walk in a large tree.
    for (QModelIndex i = tree->model()->index(0, 0, tree->rootIndex()); i.isValid() && items.size() < 500;
         i = tree->indexBelow(i))
      items.push_back(i);
    if (items.empty()) return false;
    const QModelIndex item = items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
    const std::string text = item.data().toString().toStdString();
    // 0 opens or shuts a branch, 1 double-clicks, 2 and 3 click; 0 on an item without children
    // falls through to a click.
    const int how = pick(4);
    if (how == 0 && tree->model()->hasChildren(item)) {
      log("[" + title + "] tree " + name + " " + (tree->isExpanded(item) ? "shut " : "open ") + text);
      tree->setExpanded(item, !tree->isExpanded(item));
      return true;
    }
    // visualRect needs the item in view and answers in viewport coordinates, so the tree scrolls
    // first and the click goes to the viewport.
    tree->scrollTo(item);
    const QRect r = tree->visualRect(item);
    if (!r.isValid()) return false;
    log("[" + title + "] tree " + name + (how == 1 ? " double-click " : " click ") + text);
    Click(tree->viewport(), r.center(), how == 1);
    return true;
  }
  const std::string type = OwnClassName(*w);
  if (reached) ++(*reached)[type];
  QPointer<QWidget> guard(w);
  Draw(w);
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    // The list opened and its rows drawn, then a row chosen by a key as
    // the keyboard chooses it.
    if (combo->count() > 0 && pick(3) == 0) {
      log("[" + title + "] drawn " + type + " " + name + " list of " + std::to_string(combo->count()));
      combo->showPopup();
      if (guard && combo->view()) (void)combo->view()->grab();
      // Shut before control returns to the event loop, so the list is not left as the active popup
      // that Answerer would answer next.
      if (guard) combo->hidePopup();
    }
    static const int kKeys[] = {Qt::Key_Down, Qt::Key_Up, Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageUp};
    const int key = kKeys[pick(static_cast<int>(std::size(kKeys)))];
    log("[" + title + "] drawn " + type + " " + name + " key " + QKeySequence(key).toString().toStdString());
    if (!guard) return true;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(combo, &press);
    if (!guard) return true;
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(combo, &release);
    Draw(guard);
    return true;
  }
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    log("[" + title + "] drawn " + type + " " + name + " click");
    button->click();
    Draw(guard);
    return true;
  }
  // Points run from 0 to size minus 1: an 80 by 20 control gets x from 0 to 79 and y from 0 to 19.
  const QPoint at(pick(w->width()), pick(w->height()));
  const bool twice = pick(5) == 0;
  log("[" + title + "] drawn " + type + " " + name + (twice ? " double-click " : " click ") + std::to_string(at.x()) +
      "," + std::to_string(at.y()));
  if (guard) Click(w, at, twice);
  Draw(guard);
  return true;
}

}  // namespace walk
