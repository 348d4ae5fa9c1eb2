/*
 * Draws the main window's bottom bar by hand and keeps it in one of two states: message text
 * beside the panes, or a progress text with a bar. BeginProgress and EndProgress move it between
 * them through a nesting count, and a delayed start is finished later by SetProgress or
 * StopRequested. Three flags, progressShown_, menuLoop_ and panesAvailable_, together decide
 * whether the panes are visible, so each method that changes one consults the others before it
 * shows them. Long operations block the event loop, so the display is painted at once where
 * possible, and events run only inside StopRequested.
 */
#include "app/shell/status_bar.h"

#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QProgressBar>
#include <QToolButton>

#include "platform/cp936.h"
#include "platform/key_state.h"
#include "platform/qt/qt_text.h"

namespace app {

namespace {

// Tool tips of the panes (UTF-8).
constexpr const char* kPaneTips[5] = {"排版状态", "插入/改写状态", "锁线状态", "当前光标所在行号", "当前光标所在列号"};

// Coordinates end in .5 so that a one-pixel outline runs through pixel centres and stays sharp
// under antialiasing. Arc angles are in sixteenths of a degree, counterclockwise from three
// o'clock, hence the factors of 16. An unlisted number gives a transparent picture, not a null
// one; StatusIcon filters such numbers out before calling.
QPixmap MakeStatusIcon(int icon) {
  QPixmap pm(MainStatusBar::kIconSize, MainStatusBar::kIconSize);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QPen outline(QColor(40, 40, 40), 1);
  switch (icon) {
    case 1: {  // a smiley: ready or done
      p.setPen(outline);
      p.setBrush(QColor(255, 220, 0));
      p.drawEllipse(QRectF(0.5, 0.5, 14, 14));
      p.setBrush(Qt::black);
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRectF(4, 4, 2, 3));
      p.drawEllipse(QRectF(9, 4, 2, 3));
      p.setPen(QPen(Qt::black, 1.2));
      p.setBrush(Qt::NoBrush);
      // From 200 degrees over 140 to 340 degrees, which is the lower part of the ellipse: the
      // mouth.
      p.drawArc(QRectF(3.5, 4, 8, 7), 200 * 16, 140 * 16);
      break;
    }
    case 2: {  // a question mark: question
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(30, 90, 210));
      p.drawEllipse(QRectF(0.5, 0.5, 14, 14));
      p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // Starts at the bottom and runs 270 degrees to the left side, leaving the lower left quarter
      // open. The arc's bottom is (7.5, 7.5), exactly where the stem below begins.
      p.drawArc(QRectF(4.5, 2.5, 6, 5), -90 * 16, 270 * 16);
      p.drawLine(QPointF(7.5, 7.5), QPointF(7.5, 9));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(6.5, 10.5, 2, 2));
      break;
    }
    case 3: {  // a bell: attention
      QPainterPath bell;
      bell.moveTo(7.5, 1.5);
      bell.cubicTo(3.5, 1.5, 3.5, 6, 3, 9);
      bell.lineTo(1.5, 11.5);
      bell.lineTo(13.5, 11.5);
      bell.lineTo(12, 9);
      bell.cubicTo(11.5, 6, 11.5, 1.5, 7.5, 1.5);
      p.setPen(outline);
      p.setBrush(QColor(230, 170, 20));
      p.drawPath(bell);
      p.setBrush(QColor(120, 80, 0));
      p.drawEllipse(QRectF(6, 11.5, 3, 2.5));
      break;
    }
    case 4: {  // a speech bubble: message or prompt
      QPainterPath bubble;
      bubble.addRoundedRect(QRectF(0.5, 1.5, 14, 9), 3, 3);
      QPolygonF tail;
      tail << QPointF(3.5, 10) << QPointF(3, 14) << QPointF(7.5, 10);
      bubble.addPolygon(tail);
      // The tail starts at y 10, inside the bubble that ends at 10.5. Winding fill keeps that
      // overlap filled, and simplified() merges both shapes so that no outline is drawn between
      // them.
      bubble.setFillRule(Qt::WindingFill);
      p.setPen(QPen(QColor(30, 70, 160), 1));
      p.setBrush(Qt::white);
      p.drawPath(bubble.simplified());
      p.setPen(QPen(QColor(30, 70, 160), 1));
      p.drawLine(QPointF(3.5, 4.5), QPointF(11.5, 4.5));
      p.drawLine(QPointF(3.5, 7.5), QPointF(9.5, 7.5));
      break;
    }
    case 5: {  // a cup: please wait
      p.setPen(outline);
      p.setBrush(QColor(150, 90, 40));
      QPolygonF cup;
      cup << QPointF(1.5, 6.5) << QPointF(10.5, 6.5) << QPointF(9.5, 13.5) << QPointF(2.5, 13.5);
      p.drawPolygon(cup);
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(150, 90, 40), 1.5));
      p.drawArc(QRectF(9, 7.5, 4.5, 4), -90 * 16, 180 * 16);
      p.setPen(QPen(QColor(120, 120, 120), 1));
      p.drawLine(QPointF(4.5, 1.5), QPointF(4.5, 4.5));
      p.drawLine(QPointF(7.5, 0.5), QPointF(7.5, 4.5));
      break;
    }
    case 6: {  // an exclamation mark: warning
      QPolygonF triangle;
      triangle << QPointF(7.5, 0.5) << QPointF(14.5, 14) << QPointF(0.5, 14);
      p.setPen(outline);
      p.setBrush(QColor(255, 200, 0));
      p.drawPolygon(triangle);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      p.drawRect(QRectF(6.5, 4.5, 2, 5.5));
      p.drawRect(QRectF(6.5, 11, 2, 2));
      break;
    }
    case 7: {  // a red cross: error
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(210, 0, 0));
      p.drawEllipse(QRectF(0.5, 0.5, 14, 14));
      p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(4.5, 4.5), QPointF(10.5, 10.5));
      p.drawLine(QPointF(10.5, 4.5), QPointF(4.5, 10.5));
      break;
    }
    case 8: {  // two boxes: a switch turned on or off
      p.setPen(outline);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(0.5, 0.5, 8, 8));
      p.setBrush(QColor(40, 120, 200));
      p.drawRect(QRectF(6.5, 6.5, 8, 8));
      break;
    }
    default: break;
  }
  return pm;
}

// Draws icon n (1 to 8) at (x, y).
void DrawStatusIcon(QPainter& p, int icon, int x, int y) {
  // Numbers outside 1 to 8 come back as a null picture and draw nothing.
  const QPixmap& pm = MainStatusBar::StatusIcon(icon);
  if (!pm.isNull()) p.drawPixmap(x, y, pm);
}

// While a running operation lets the window's events run to see its stop
// button: input goes to that button only, Esc anywhere asks to stop, and
// nothing closes or fires a timer under the operation.
class StopInputFilter : public QObject {
 public:
  // Borrows the button and the caller's flag, so it must not outlive either; StopRequested makes
  // one on the stack for a single run of the event loop.
  StopInputFilter(QWidget* button, bool& stop) : button_(button), stop_(stop) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        // Esc is noted whichever object it was meant for, and like every other key press it goes
        // no further.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) stop_ = true;
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: return watched != button_;
      // Shortcut events are swallowed along with the keys, so a menu accelerator can't start a
      // command in the middle of the operation.
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::Drop: return true;
      case QEvent::Close:
        // A window closed under the operation would take its document.
        event->ignore();
        return true;
      case QEvent::Timer:
        // Timers (auto-save, closing documents, animations) wait for the
        // operation's end: a timer fires again after its interval.
        return true;
      default: return false;
    }
  }

 private:
  QWidget* button_;
  bool& stop_;
};

}  // namespace

// The panes are children of the bar, which deletes them. All five must exist before LayoutChildren
// runs, since it uses each pointer unchecked.
MainStatusBar::MainStatusBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  setMinimumHeight(22);
  for (int i = 0; i < 5; ++i) {
    auto* b = new QToolButton(this);
    b->setAutoRaise(true);
    b->setToolTip(QString::fromUtf8(kPaneTips[i]));
    b->setFocusPolicy(Qt::NoFocus);
    QPalette pal = b->palette();
    // The first four panes write in the highlight colour, the last one in the normal text colour.
    pal.setColor(QPalette::ButtonText, i < 4 ? pal.color(QPalette::Highlight) : pal.color(QPalette::WindowText));
    b->setPalette(pal);
    const int id = kPaneIds[static_cast<std::size_t>(i)];
    // The handler is looked up at the click, so onPaneClicked may be set after construction or
    // left empty. The id is captured by value because it is local to the loop.
    connect(b, &QToolButton::clicked, this, [this, id] {
      if (onPaneClicked) onPaneClicked(id);
    });
    panes_[static_cast<std::size_t>(i)] = b;
  }
  LayoutChildren();
}

// Makes both controls on the first call and returns the same pair from then on. It is const so
// that plain getters can use it, which is why the two pointers are mutable and the parent needs a
// const_cast. Even a question such as ProgressValue can therefore create the controls.
MainStatusBar::Progress MainStatusBar::ProgressControls() const {
  if (!progress_) {
    auto* self = const_cast<MainStatusBar*>(this);
    progress_ = new QProgressBar(self);
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    progress_->hide();
    stop_ = new QToolButton(self);
    stop_->setText(platform::FromGbk(platform::Utf8ToGbk("停止(Esc)")));
    stop_->setFocusPolicy(Qt::NoFocus);
    stop_->hide();
    connect(stop_, &QToolButton::clicked, self, [self] { self->stopRequested_ = true; });
    // Below the panes, as if made before them.
    progress_->stackUnder(panes_[0]);
    stop_->stackUnder(panes_[0]);
    // Both pointers must be set by now: LayoutChildren tests only progress_ and then uses stop_ as
    // well.
    self->LayoutChildren();
  }
  return {progress_, stop_};
}

const QPixmap& MainStatusBar::StatusIcon(int icon) {
  // Kept for the whole run (pictures may not outlive the application
  // object, so they are never destroyed at program end).
  static auto* icons = new std::array<QPixmap, 9>();
  // Slot 0 stays null and serves all numbers out of range; slots 1 to 8 are drawn on first use.
  // The array never moves, so a returned reference stays valid.
  QPixmap& pm = (*icons)[static_cast<std::size_t>(icon < 1 || icon > 8 ? 0 : icon)];
  if (icon < 1 || icon > 8) return pm;
  if (pm.isNull()) pm = MakeStatusIcon(icon);
  return pm;
}

// Milliseconds in 32 bits, which wrap. Callers compare unsigned differences only, which survive
// that: from 4294967000 to 200 gives 496.
std::uint32_t MainStatusBar::Now() const { return tickCount ? tickCount() : platform::TickCount(); }

// "^3Saved" gives 3 and "Saved"; "^9x" or a lone "^" gives 0 and the text unchanged. The rest is a
// view into the caller's text and lives no longer than that.
int MainStatusBar::SplitIcon(std::string_view text, std::string_view& rest) {
  rest = text;
  if (text.size() > 1 && text[0] == '^' && text[1] >= '1' && text[1] <= '8') {
    rest = text.substr(2);
    return text[1] - '0';
  }
  return 0;
}

void MainStatusBar::BeginProgress(std::string_view text, std::uint32_t delayMs, bool waitCursor) {
  // Inner begins only raise the count; their text, delay and cursor wish are dropped. Each still
  // needs its own EndProgress.
  if (++nesting_ != 1) return;
  stopRequested_ = false;
  stopPolled_ = false;
  delay_ = delayMs;
  startTime_ = Now();
  progressText_ = text;
  waitCursor_ = waitCursor ? 1 : 0;
  // With a delay only the wishes are stored. Later SetProgress or StopRequested lowers the count
  // and calls again with delay 0, so that the count returns to 1 and passes the test above.
  if (delayMs > 0) {
    delayPending_ = 1;
    return;
  }
  if (waitCursor_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  delayPending_ = 0;
  progressShown_ = 1;
  const QFontMetrics fm(font());
  // The text starts at x 33, so 38 leaves a gap of 5 pixels after it: a text 100 pixels wide ends
  // at 133 and the bar begins at 138.
  barX_ = fm.horizontalAdvance(platform::FromGbk(progressText_)) + 38;
  textY_ = (height() - fm.height()) / 2;
  ProgressControls();
  LayoutChildren();
  // Clears the value left by the previous operation before the bar becomes visible.
  SetBarValue(0);
  progress_->show();
  for (QToolButton* b : panes_) b->hide();
  ShowNow();
}

// The widgets of a window share the backing store of their top-level window, so an active painter
// there means that some widget is being painted right now. Without a store there is nothing to
// disturb and the answer is false.
bool MainStatusBar::SurfaceBusy() const {
  const QWidget* top = window();
  QBackingStore* store = top ? top->backingStore() : nullptr;
  const QPaintDevice* surface = store ? store->paintDevice() : nullptr;
  return surface && surface->paintingActive();
}

void MainStatusBar::ShowNow() {
  // Drawn inside another window's paint, the bar would be painted on the
  // surface that window still holds.
  if (SurfaceBusy()) update();
  else repaint();
}

void MainStatusBar::SetBarValue(int percent) {
  ProgressControls();
  // The progress control redraws itself at once on a new value.
  if (!SurfaceBusy()) {
    progress_->setValue(percent);
    return;
  }
  // With updates off, setValue can't paint at once; turning them on again schedules an ordinary
  // paint for later.
  progress_->setUpdatesEnabled(false);
  progress_->setValue(percent);
  progress_->setUpdatesEnabled(true);
}

void MainStatusBar::SetProgress(int percent) {
  // Only the outermost operation moves the bar; calls from nested ones, or with none running, are
  // ignored.
  if (nesting_ != 1) return;
  if (delayPending_) {
    // With a delay of 500 begun at 1000, a call at 1500 still shows nothing and one at 1501 opens
    // the display. That call's own percentage is dropped and the bar starts at 0.
    if (Now() - startTime_ <= delay_) return;
    --nesting_;
    BeginProgress(progressText_, 0, waitCursor_ != 0);
    return;
  }
  if (percent < 0) percent = 0;
  // Values past 100 start the bar over: 130 shows as 30, while 100 itself stays full.
  if (percent > 100) percent -= 100;
  SetBarValue(percent);
}

void MainStatusBar::EndProgress() {
  // A surplus end is ignored, so the count never goes below zero.
  if (nesting_ == 0) return;
  --nesting_;
  if (nesting_ != 0) return;
  delayPending_ = 0;
  if (stop_) stop_->hide();
  // A delayed operation that ended early never showed the bar nor set the wait cursor, so there is
  // nothing to undo. Past this point progress_ exists, since showing the display made it.
  if (!progressShown_) return;
  progressShown_ = 0;
  progress_->hide();
  if (!menuLoop_ && panesAvailable_)
    for (QToolButton* b : panes_) b->show();
  update();
  // Balances the setOverrideCursor of BeginProgress. Qt keeps these cursors on a stack, so exactly
  // one restore must follow each set.
  if (waitCursor_) QGuiApplication::restoreOverrideCursor();
}

int MainStatusBar::ProgressValue() const { return ProgressControls().bar->value(); }

// Meant to be called often from inside a long loop. Once a stop was asked for, the answer stays
// true until the operation ends, without running events again.
bool MainStatusBar::StopRequested() {
  if (nesting_ == 0) return false;
  if (stopRequested_) return true;
  const std::uint32_t now = Now();
  // After a poll at 1000, calls up to 1049 return false at once and the one at 1050 runs events.
  // stopPolled_ is needed because lastStopPoll_ means nothing before the first poll.
  if (stopPolled_ && now - lastStopPoll_ < kStopPollMs) return false;
  stopPolled_ = true;
  lastStopPoll_ = now;
  // The display shows once its delay has passed, with the stop button.
  if (delayPending_) {
    if (now - startTime_ <= delay_) return false;
    --nesting_;
    BeginProgress(progressText_, 0, waitCursor_ != 0);
  }
  if (!progressShown_) return false;
  ProgressControls();
  // isHidden tells whether the button itself was hidden, not whether its window is on screen, so a
  // minimised window doesn't cause a new layout at each poll.
  if (stop_->isHidden()) {
    LayoutChildren();
    stop_->show();
  }
  StopInputFilter filter(stop_, stopRequested_);
  // Installed on the application to see the events of all its windows, and removed straight after,
  // so that normal input works again between polls.
  qApp->installEventFilter(&filter);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  qApp->removeEventFilter(&filter);
  return stopRequested_;
}

void MainStatusBar::HidePanes() {
  menuLoop_ = 1;
  for (QToolButton* b : panes_) b->hide();
  update();
}

void MainStatusBar::ShowPanes() {
  menuLoop_ = 0;
  // While progress is shown only the flag changes; EndProgress then brings the panes back.
  if (!progressShown_ && panesAvailable_)
    for (QToolButton* b : panes_) b->show();
  update();
}

void MainStatusBar::SetPanesAvailable(bool available) {
  if (panesAvailable_ == available) return;
  panesAvailable_ = available;
  // The full rule for visible panes: a document, no menu loop and no progress display.
  const bool shown = available && !menuLoop_ && !progressShown_;
  for (QToolButton* b : panes_) b->setVisible(shown);
  update();
}

std::string MainStatusBar::GetPaneText(int index) const {
  // The message comes back as it was set, with its "^n" prefix still in front.
  if (index == 0) return message_;
  if (index < 1 || index > 5) return {};
  return platform::ToGbk(panes_[static_cast<std::size_t>(index - 1)]->text());
}

void MainStatusBar::SetPaneText(int index, std::string_view text) {
  if (index == 0) {
    if (message_ == text) return;
    // Kept with its prefix, which paintEvent splits off at each paint. A text set during progress
    // is stored unseen and appears when EndProgress repaints the bar.
    message_ = text;
    ++messageChanges_;
    update();
    return;
  }
  if (index < 1 || index > 5) return;
  QToolButton* b = panes_[static_cast<std::size_t>(index - 1)];
  const QString t = platform::FromGbk(text);
  if (b->text() != t) b->setText(t);
}

// Places the panes from the right edge inwards, one pixel apart. At a width of 1000 the last pane,
// 74 wide, starts at 922 and the first at 702, which is then the width of the message area.
void MainStatusBar::LayoutChildren() {
  const int h = height();
  if (progress_) {
    progress_->setGeometry(barX_, 2, 200, std::max(1, h - 4));
    stop_->setGeometry(barX_ + 206, 0, stop_->sizeHint().width(), h);
  }
  int right = width() - 4;
  for (int i = 4; i >= 0; --i) {
    const int w = PaneWidth(i);
    panes_[static_cast<std::size_t>(i)]->setGeometry(right - w, 0, w, h);
    right -= w + 1;
  }
}

void MainStatusBar::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  const QFontMetrics fm(font());
  textY_ = (height() - fm.height()) / 2;
  LayoutChildren();
}

// Replaces the painting of QStatusBar entirely, so texts given to its showMessage don't appear
// here.
void MainStatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor face = palette().color(QPalette::Button);
  const QFontMetrics fm(font());
  if (progressShown_) {
    p.fillRect(rect(), face);
    DrawStatusIcon(p, 5, 8, (height() - 15) / 2);
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(33, textY_ + fm.ascent(), platform::FromGbk(progressText_));
    return;
  }
  std::string_view rest;
  const int icon = SplitIcon(message_, rest);
  int right = width();
  // The message ends where the first pane starts; with the panes away it gets the full width. The
  // clip keeps a long text out of the panes.
  if (!menuLoop_ && panesAvailable_) right = panes_[0]->geometry().left();
  const QRect area(0, 0, std::max(0, right), height());
  p.setClipRect(area);
  p.fillRect(area, face);
  int x = 8;
  if (icon) {
    DrawStatusIcon(p, icon, 8, (height() - 15) / 2);
    x = 28;
  }
  p.setPen(palette().color(QPalette::ButtonText));
  p.drawText(QRect(x, 0, std::max(0, right - x), height()), Qt::AlignVCenter | Qt::AlignLeft, platform::FromGbk(rest));
}

}  // namespace app
