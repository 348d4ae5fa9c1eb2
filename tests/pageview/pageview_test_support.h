// Shared helpers of the page-view tests.
#pragma once

#include <QCoreApplication>
#include <QApplication>

namespace pageview_test {

inline void EnsureGuiApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "pageview_tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
}

}  // namespace pageview_test
