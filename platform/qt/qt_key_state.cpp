/*
 * Registers a callback that reads Shift from Qt live, and answers false while no application
 * object exists.
 */
#include "platform/qt/qt_key_state.h"

#include <QGuiApplication>

#include "platform/key_state.h"

namespace platform {

void InstallQtKeyState() {
  SetShiftKeyQuery([] {
    if (QGuiApplication::instance() == nullptr) return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
  });
}

}  // namespace platform
