// The floor of a start: a plain Qt Widgets program that opens one empty
// main window, paints it once and quits. bench/compare_startup.sh runs it
// beside EFAD2000 so that a start of the word processor is measured against
// what any Qt window costs on the same machine in the same run.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>
#include <functional>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.show();
  // Once the event loop runs and the window is on the screen, and so
  // painted whole (a window is painted as it comes on): closed as a user
  // closes it.
  std::function<void()> closeWhenShown = [&] {
    if (!window.windowHandle()->isExposed()) {
      QTimer::singleShot(0, &window, closeWhenShown);
      return;
    }
    window.close();
  };
  QTimer::singleShot(0, &window, closeWhenShown);
  return QApplication::exec();
}
