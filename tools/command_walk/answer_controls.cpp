#include "tools/command_walk/answer_controls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QTreeView>
#include <vector>

namespace walk {
namespace {

bool Usable(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }

void Mouse(QWidget* target, QEvent::Type type, QPoint at) {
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
  if (guard) Mouse(target, QEvent::MouseButtonDblClick, at);
  if (guard) Mouse(target, QEvent::MouseButtonRelease, at);
}

// A control the dialog draws itself: a class of the program's own (not
// one of Qt's) that is none of the buttons, boxes, lists and tabs the
// answerer changes otherwise, nor a dialog or a frame of other controls.
bool IsDrawnControl(const QWidget* w) {
  const char* name = w->metaObject()->className();
  if (name[0] == 'Q') return false;
  if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
      qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
      qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QTabBar*>(w) || qobject_cast<const QDialog*>(w))
    return false;
  for (const QObject* child : w->children())
    if (child->isWidgetType() && static_cast<const QWidget*>(child)->isVisible()) return false;
  return w->width() > 1 && w->height() > 1;
}

}  // namespace

bool ActOnTreeOrDrawnControl(QWidget& window, const std::function<int(int)>& pick,
                             const std::function<void(const std::string&)>& log) {
  std::vector<QWidget*> controls;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!Usable(w) || w->window() != &window) continue;
    if (auto* tree = qobject_cast<QTreeView*>(w)) {
      if (tree->model() && tree->model()->rowCount(tree->rootIndex()) > 0) controls.push_back(w);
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
    for (QModelIndex i = tree->model()->index(0, 0, tree->rootIndex()); i.isValid() && items.size() < 500;
         i = tree->indexBelow(i))
      items.push_back(i);
    if (items.empty()) return false;
    const QModelIndex item = items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
    const std::string text = item.data().toString().toStdString();
    const int how = pick(4);
    if (how == 0 && tree->model()->hasChildren(item)) {
      log("[" + title + "] tree " + name + " " + (tree->isExpanded(item) ? "shut " : "open ") + text);
      tree->setExpanded(item, !tree->isExpanded(item));
      return true;
    }
    tree->scrollTo(item);
    const QRect r = tree->visualRect(item);
    if (!r.isValid()) return false;
    log("[" + title + "] tree " + name + (how == 1 ? " double-click " : " click ") + text);
    Click(tree->viewport(), r.center(), how == 1);
    return true;
  }
  const QPoint at(pick(w->width()), pick(w->height()));
  const bool twice = pick(5) == 0;
  log("[" + title + "] drawn " + w->metaObject()->className() + " " + name + (twice ? " double-click " : " click ") +
      std::to_string(at.x()) + "," + std::to_string(at.y()));
  Click(w, at, twice);
  return true;
}

}  // namespace walk
