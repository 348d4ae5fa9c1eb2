// The floor of a start: a plain Qt Widgets program that opens one empty
// main window, paints it once and quits. bench/compare_startup.sh runs it
// beside EFAD2000 so that a start of the word processor is measured against
// what any Qt window costs on the same machine in the same run.
#include <QApplication>
#include <QMainWindow>

#include "close_when_shown.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.show();
  CloseWhenShown(window, [&window] { window.close(); });
  return QApplication::exec();
}
