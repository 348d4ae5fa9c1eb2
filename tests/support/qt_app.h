// The one QApplication of a test program, made on first use and kept to the
// end of the process (destroying it among the static destructors crashes in
// the window system's device list).
#pragma once

#include <QApplication>

namespace efadtest {

inline QApplication& EnsureQtApp() {
  static int argc = 1;
  static char name[] = "efad_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace efadtest
