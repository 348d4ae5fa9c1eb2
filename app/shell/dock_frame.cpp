#include "app/shell/dock_frame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace app {

namespace {
// One for all floating frames: the move made here is not corrected again
// within its own call chain.
bool reentry = false;
}  // namespace

QPoint CDockFrameWnd::Clamp(QPoint at, const QRect& screen) {
  const int x = std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - 50));
  const int y = std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - 50));
  return {x, y};
}

bool CDockFrameWnd::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Move || !watched->isWidgetType()) return QObject::eventFilter(watched, event);
  auto* w = static_cast<QWidget*>(watched);
  if (!w->isWindow()) return false;  // docked: the frame places it
  if (reentry) return false;
  const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!screen) return false;
  const QPoint at = w->pos();
  const QPoint to = Clamp(at, screen->geometry());
  if (to != at) {
    reentry = true;
    w->move(to);
    reentry = false;
  }
  return false;
}

}  // namespace app
