/*
 * Shows a small text window beside a resting mouse cursor. A repeating timer notices when the
 * cursor stops, finds the widget below it and sends that widget a question event; a non-empty
 * answer is shown. An event filter on the application hides the tip on input. Both paths share
 * lastTime_, the start of whichever wait is running, and suppressed_, which blocks tips until the
 * mouse moves with nothing held. Create must run first, since it makes the timer and installs the
 * filter.
 */
#include "app/shell/tip_window.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <chrono>

#include "platform/qt/qt_text.h"

namespace app {

namespace {

// Ticks of the watch, and how long the cursor rests before a tip is asked for
// and how long a tip stays.
constexpr int kTimerPeriod = 200;  // timer 199
// Checked only at ticks, so the real wait is longer: a move noted at 1000 is too recent at 1200,
// and the question goes out at 1400.
constexpr std::uint32_t kRestTime = 300;
constexpr std::uint32_t kShowTime = 4000;

TipWindow::Sources DefaultSources() {
  TipWindow::Sources s;
  s.cursorPos = [] { return QCursor::pos(); };
  s.tickCount = [] {
    using namespace std::chrono;
    // The steady clock isn't affected by changes of the system time. The cut to 32 bits wraps,
    // which the unsigned differences in OnTimer allow for.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
  s.inputHeld = [] {
    return QGuiApplication::mouseButtons() != Qt::NoButton ||
           QGuiApplication::queryKeyboardModifiers() != Qt::NoModifier;
  };
  return s;
}

}  // namespace

TipWindow::TipWindow() : TipWindow(DefaultSources()) {}

// Empty sources are replaced by the defaults, so the other methods call all three without testing.
// This must come before the first cursorPos call below.
TipWindow::TipWindow(Sources sources) : sources_(std::move(sources)) {
  const Sources defaults = DefaultSources();
  if (!sources_.cursorPos) sources_.cursorPos = defaults.cursorPos;
  if (!sources_.tickCount) sources_.tickCount = defaults.tickCount;
  if (!sources_.inputHeld) sources_.inputHeld = defaults.inputHeld;
  lastCursorPos_ = sources_.cursorPos();
  setAttribute(Qt::WA_ShowWithoutActivating);
}

TipWindow::~TipWindow() {
  // The application object may already be gone at program end.
  if (qApp) qApp->removeEventFilter(this);
}

bool TipWindow::Create(QWidget* owner) {
  // The flags make it a window of its own although it has a parent, so it can reach beyond the
  // owner and is still deleted with it.
  setParent(owner, Qt::ToolTip | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setCursor(Qt::ArrowCursor);
  // A second call changes the owner but keeps the one timer, so ticks aren't doubled.
  if (!timer_) {
    timer_ = new QTimer(this);
    timer_->setInterval(kTimerPeriod);
    connect(timer_, &QTimer::timeout, this, [this] { OnTimer(); });
  }
  timer_->start();
  qApp->installEventFilter(this);
  return true;
}

void TipWindow::OnTimer() {
  const QPoint p = sources_.cursorPos();
  const std::uint32_t now = sources_.tickCount();
  if (p != lastCursorPos_) {
    lastCursorPos_ = p;
    lastTime_ = now;
    // Windows without mouse tracking see no moves, so the tick also lifts
    // the suppression when the mouse moved with nothing held.
    if (!sources_.inputHeld()) suppressed_ = 0;
    return;
  }
  if (!isVisible()) {
    hoverWindow_ = FindWindowUnder(lastCursorPos_);
    if (hoverWindow_ && now - lastTime_ >= kRestTime) {
      // Restarted before asking, so a widget that answers with no text is asked again after
      // another rest time and not at every tick.
      lastTime_ = now;
      if (!suppressed_) {
        NeedTipTextEvent question(hoverWindow_->mapFromGlobal(p));
        // sendEvent returns only after the widget has handled the question, so the answer can be
        // read from the local object.
        QCoreApplication::sendEvent(hoverWindow_, &question);
        ShowTip(question.text);
      }
    }
    return;
  }
  if (now - lastTime_ >= kShowTime) {
    lastTime_ = now;
    // Without this the tip would come back over the same resting cursor a moment after it timed
    // out.
    suppressed_ = 1;
    if (isVisible()) hide();
  }
}

QWidget* TipWindow::FindWindowUnder(QPoint screenPos) {
  QWidget* at = QApplication::widgetAt(screenPos);
  if (!at) return nullptr;
  // The first visible child control holding the point, topmost first: a
  // disabled one answers for itself.
  const QPoint local = at->mapFromGlobal(screenPos);
  const QObjectList& children = at->children();
  // Qt lists children from bottom to top, so the reverse order meets the topmost first. Child
  // windows are skipped because their geometry is in screen coordinates, not in those of this
  // widget.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    auto* child = qobject_cast<QWidget*>(*it);
    if (!child || child->isWindow() || !child->isVisible()) continue;
    if (!child->geometry().contains(local)) continue;
    // The first hit decides: an enabled child leaves the question to the widget Qt found.
    return child->isEnabled() ? at : child;
  }
  return at;
}

void TipWindow::ShowTip(const std::string& text) {
  text_ = text;
  if (text_.empty()) return;
  const QPoint p = sources_.cursorPos();
  const QFontMetrics metrics(QApplication::font());
  const QSize extent = metrics.size(Qt::TextSingleLine, platform::FromGbk(text_));
  // Two pixels on each side, matching the text position in paintEvent.
  const int w = extent.width() + 4;
  const int h = extent.height() + 4;
  QScreen* screen = QGuiApplication::screenAt(p);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  int x = p.x();
  // right() is the last pixel inside, hence the + 1. On a screen 1920 wide, a tip of 100 at x 1900
  // moves left to 1820.
  if (x + w > area.right() + 1) x = area.right() + 1 - w;
  int y = p.y() + 25;
  // With no room below, the tip goes above the cursor: on a screen 1080 high, a tip of 20 at
  // cursor y 1060 would end at 1105, so it starts at 1030.
  if (y + h > area.bottom() + 1) y = p.y() - 30;
  setGeometry(x, y, w, h);
  show();
  update();
  // The show time counts from here, not from the question.
  lastTime_ = sources_.tickCount();
}

void TipWindow::HideTip() {
  // Set even when no tip is visible, so any input that gets here restarts the rest time.
  lastTime_ = sources_.tickCount();
  if (isVisible()) hide();
}

void TipWindow::RelayMessage(QObject* /*target*/, QEvent* event) {
  if (!timer_) return;  // no window yet
  switch (event->type()) {
    case QEvent::MouseMove: {
      const auto* move = static_cast<QMouseEvent*>(event);
      const QPoint p = move->globalPosition().toPoint();
      // A move event without a real change of place leaves the tip alone. lastCursorPos_ isn't
      // updated here; the next tick does that.
      if (p != lastCursorPos_) {
        if (move->buttons() == Qt::NoButton && move->modifiers() == Qt::NoModifier) suppressed_ = 0;
        HideTip();
      }
      break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick: {
      if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::NonClientAreaMouseButtonPress) {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        // Presses of other buttons, such as back and forward, neither hide nor suppress the tip.
        if (button != Qt::LeftButton && button != Qt::RightButton && button != Qt::MiddleButton) break;
      }
      suppressed_ = 1;
      HideTip();
      break;
    }
    default: break;
  }
}

bool TipWindow::eventFilter(QObject* watched, QEvent* event) {
  // Input passes the filter on its way to the native window too; take it at
  // the widgets.
  if (watched->isWidgetType()) RelayMessage(watched, event);
  // The filter only watches: true would keep the input from its target.
  return false;
}

void TipWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgb(kBackground));
  painter.setPen(Qt::black);
  // A one-pixel outline is drawn one pixel beyond the rectangle's size, so it is shrunk to keep
  // the right and bottom edges inside.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.setFont(QApplication::font());
  const QFontMetrics metrics(painter.font());
  painter.drawText(QPoint(2, 2 + metrics.ascent()), platform::FromGbk(text_));
}

}  // namespace app
