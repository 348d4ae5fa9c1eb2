// What the plain Qt programs that compare_startup.sh runs beside EFAD2000
// do once their event loop runs, as EFAD2000 does when asked to close once
// shown: wait, a turn of the loop at a time, until the window is on the
// screen (a repaint before that paints nothing; a window is painted whole
// as it comes on), then close it as a user closes it. Uses Qt alone.
#pragma once

#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <utility>

// `close` runs once the window is on the screen.
inline void CloseWhenShown(QWidget& window, std::function<void()> close) {
  QTimer::singleShot(0, &window, [&window, close = std::move(close)] {
    if (!window.windowHandle()->isExposed()) {
      CloseWhenShown(window, close);
      return;
    }
    close();
  });
}
