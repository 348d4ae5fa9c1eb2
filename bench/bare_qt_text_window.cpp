// The floor of a start that shows text: the bare window of
// bare_qt_window.cpp with one menu title and a status bar message. The
// first text a Qt program draws fills Qt's font database and loads a font,
// which the empty window never does; bench/compare_startup.sh runs this
// beside EFAD2000 and the empty window to show what that alone costs.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

#include "close_when_shown.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.menuBar()->addMenu(QStringLiteral("&File"));
  window.statusBar()->showMessage(QStringLiteral("Ready"));
  window.show();
  CloseWhenShown(window, [&window] { window.close(); });
  return QApplication::exec();
}
