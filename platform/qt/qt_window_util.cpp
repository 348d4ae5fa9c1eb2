/*
 * Places windows on their screen, sets texts and combo items, runs pending events and picks the
 * owner for dialogs. Moving a window goes through ScreenShift, which is plain arithmetic on
 * rectangles; the functions around it fetch the geometry from Qt and apply the result.
 */
#include "platform/qt/qt_window_util.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QAbstractButton>
#include <QApplication>
#include <QMdiArea>
#include <QScreen>
#include <QWidget>

#include "platform/qt/qt_text.h"

namespace platform {

// Gives the move that brings an overhanging edge back: a window from 900 to 1100 on a screen 1000
// wide gets x = -100. Left and top are tested first, so a window overhanging both sides is aligned
// to its left or top edge.
Point ScreenShift(const Rect& window, int screenWidth, int screenHeight) {
  Point shift;
  if (window.left < 0) {
    shift.x = -window.left;
  } else if (window.right > screenWidth) {
    shift.x = screenWidth - window.right;
  }
  if (window.top < 0) {
    shift.y = -window.top;
  } else if (window.bottom > screenHeight) {
    shift.y = screenHeight - window.bottom;
  }
  return shift;
}

void MoveWindowOnScreen(QWidget* window, int x, int y) {
  if (!window) return;
  window->move(x, y);
  KeepWindowOnScreen(window);
}

void KeepWindowOnScreen(QWidget* window) {
  if (!window) return;
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // Measured against the screen the window is on, in that screen's own
  // coordinates, so that a window on a second screen stays there.
  const QRect area = screen->geometry();
  const QRect frame = window->frameGeometry().translated(-area.topLeft());
  // Right and bottom are built from the width and height because QRect's own right() and bottom()
  // are one pixel less.
  Point shift = ScreenShift(Rect{frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()},
                            area.width(), area.height());
  // The shift is a difference, so it applies to the untranslated position as it is.
  if (shift.x != 0 || shift.y != 0) window->move(window->pos() + QPoint(shift.x, shift.y));
}

void SetWindowTextIfChanged(QWidget* window, std::string_view gbk) {
  if (!window) return;
  const QString text = FromGbk(gbk);
  if (auto* label = qobject_cast<QLabel*>(window)) {
    if (label->text() != text) label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(window)) {
    if (button->text() != text) button->setText(text);
  } else if (window->windowTitle() != text) {
    window->setWindowTitle(text);
  }
}

int SelectComboIndex(QComboBox* combo, int index) {
  if (index < 0 || !combo) return 0;
  if (index < combo->count()) {
    combo->setCurrentIndex(index);
    return combo->currentIndex();
  }
  return combo->count();
}

bool IsPrimaryButtonDown() {
  // Qt reports the primary button as the left one whatever the system's
  // button swapping.
  return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
}

void ActivateNextDocumentWindow(QMdiArea* area) {
  // The flag is 1 just while the switch runs, so code called from within the activation can tell
  // it apart.
  SwitchingDocumentWindow = 1;
  if (area) area->activateNextSubWindow();
  SwitchingDocumentWindow = 0;
}

void PumpPaintMessages() {
  // Update requests go first, since handling them is what paints the widgets; a null receiver
  // means those of all objects.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::Paint);
}

bool PumpAllMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return !QCoreApplication::closingDown();
}

QWidget* DialogParent() {
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner) owner = QApplication::activeWindow();
  // The climb goes on to the top instead of stopping at the first match: an outer window that
  // deletes itself would take everything inside it along. Each match moves the owner further out,
  // to null if that window has no parent.
  for (QWidget* w = owner; w; w = w->parentWidget())
    if (w->testAttribute(Qt::WA_DeleteOnClose)) owner = w->parentWidget();
  return owner;
}

}  // namespace platform
