// The program's own tooltips: one pale-yellow popup for the whole program.
// A timer watches the mouse; when the cursor has rested over a window, that
// window is asked for a text with the NeedTipText event, and the answer is
// shown beside the cursor for at most four seconds. Any window takes part by
// answering the event; key and button presses hide the tip until the mouse
// moves again with nothing held.
#pragma once

#include <QEvent>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "dialogs/controls/control_messages.h"

class QTimer;

namespace app {

// The question "what is your tip at this point?" (the shared controls answer
// it too).
using NeedTipTextEvent = dialogs::NeedTipTextEvent;

class TipWindow : public QWidget {
 public:
  // Where the tip window takes the cursor position and the millisecond
  // clock; tests replace them.
  struct Sources {
    std::function<QPoint()> cursorPos;
    std::function<std::uint32_t()> tickCount;
    // Whether a mouse button or a modifier key is held.
    std::function<bool()> inputHeld;
  };

  TipWindow();
  explicit TipWindow(Sources sources);
  ~TipWindow() override;

  // Creates the popup window owned by the main frame, starts the 200 ms timer
  // (id 199) and watches the application's input. True when created.
  bool Create(QWidget* owner);
  // Every input event before it is delivered: input hides the tip.
  void RelayMessage(QObject* target, QEvent* event);
  // Shows a text (GBK) at the cursor; an empty text shows nothing.
  void ShowTip(const std::string& text);
  // The window under a screen point, preferring a disabled child control.
  static QWidget* FindWindowUnder(QPoint screenPos);

  // One tick of the timer.
  void OnTimer();

  // State, for the status of the tip.
  bool IsTipVisible() const { return isVisible(); }
  bool IsSuppressed() const { return suppressed_ != 0; }
  const std::string& Text() const { return text_; }
  QWidget* HoverWindow() const { return hoverWindow_.data(); }

  // The background colour: red 255, green 255, blue 200.
  static constexpr QRgb kBackground = 0xFFFFFFC8;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void HideTip();

  Sources sources_;
  QTimer* timer_ = nullptr;
  QPointer<QWidget> hoverWindow_;
  QPoint lastCursorPos_;
  std::uint32_t lastTime_ = 0;
  int suppressed_ = 0;
  std::string text_;
};

}  // namespace app
