// The floor of a start: a plain Qt Widgets program that opens one empty
// main window, paints it once and quits. bench/compare_startup.sh runs it
// beside EFAD2000 so that a start of the word processor is measured against
// what any Qt window costs on the same machine in the same run.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.show();
  // Once the event loop runs: the window painted whole, then closed as a
  // user closes it.
  QTimer::singleShot(0, &window, [&window] {
    window.repaint();
    window.close();
  });
  return QApplication::exec();
}
