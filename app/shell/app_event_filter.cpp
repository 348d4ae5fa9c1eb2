#include "app/shell/app_event_filter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "app/shell/efad_app.h"
#include "app/shell/main_frame.h"
#include "app/shell/splash_window.h"
#include "platform/qt/qt_key_codes.h"

namespace app {

AppEventFilter::AppEventFilter(CEFADApp& app, QObject* parent) : QObject(parent), app_(app) {}

bool AppEventFilter::IsAltAlone(const QKeyEvent& event) {
  if (event.key() != Qt::Key_Alt) return false;
  const std::uint32_t code = platform::KeyCodeOfQtKey(event.key(), false) & 0x1FFFF;
  return code == 0x3812 || code == 0x13812;
}

bool AppEventFilter::eventFilter(QObject* watched, QEvent* event) {
  return PreTranslate(watched, event) || QObject::eventFilter(watched, event);
}

bool AppEventFilter::PreTranslate(QObject* target, QEvent* event) {
  const QEvent::Type type = event->type();
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
      // The splash window goes; the key or click still reaches its target.
      SplashWindow::PreTranslateAppMessage(type);
      break;
    default: break;
  }
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  // A key event is offered to the filter once, by the widget it is sent
  // to (Qt also passes it up through the parents).
  auto* key = static_cast<QKeyEvent*>(event);
  if (!target->isWidgetType()) return false;
  if (IsAltAlone(*key)) return true;

  if (qobject_cast<QMenu*>(target) ||
      (type == QEvent::KeyRelease && key->key() == Qt::Key_Escape && app_.m_menuEscFlag))
    return ProcessMenuKey(target, key);

  // Esc in the main window with no document open: the menu bar opens.
  CMainFrame* frame = app_.MainFrame();
  if (frame && type == QEvent::KeyPress && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
      app_.Documents().GetCount() == 0 && !QApplication::activePopupWidget() &&
      static_cast<QWidget*>(target)->window() == frame) {
    app_.OpenMenuBar();
    return true;
  }
  return false;
}

bool AppEventFilter::ProcessMenuKey(QObject* /*target*/, QKeyEvent* event) {
  CMainFrame* frame = app_.MainFrame();
  if (!frame || resending_) return false;
  const bool escUp = event->type() == QEvent::KeyRelease && event->key() == Qt::Key_Escape;
  // The menu that Esc closed may have ended the loop already.
  if (!frame->MenuLoop() && !(escUp && app_.m_menuEscFlag)) return false;
  if (event->key() != Qt::Key_Escape) {
    // The menu bar of this system has no system menus at its ends and
    // wraps from the first menu to the last and back by itself: nothing
    // is injected for the arrows.
    if (event->key() == Qt::Key_Left && event->type() == QEvent::KeyPress) app_.m_menuRightCount = 0;
    if (event->key() == Qt::Key_Right && event->type() == QEvent::KeyPress) app_.m_menuLeftCount = 0;
    app_.m_menuEscFlag = 0;
    return false;
  }
  if (event->type() == QEvent::KeyPress) {
    app_.m_menuEscFlag = 1;
    return false;
  }
  // Esc released after it closed one menu level: it closes the next one
  // too, so one press leaves the menu bar from an open menu.
  if (app_.m_menuEscFlag) {
    app_.m_menuEscFlag = 0;
    QWidget* popup = QApplication::activePopupWidget();
    // No menu open any more: the highlighted menu bar is left.
    if (!popup && frame->menuBar()->activeAction()) popup = frame->menuBar();
    if (popup) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      resending_ = true;
      QApplication::sendEvent(popup, &press);
      resending_ = false;
    }
    return true;
  }
  app_.m_menuEscFlag = 0;
  return false;
}

}  // namespace app
