/*
 * Shows a message with an optional icon on the left and five clickable panes on the right, and
 * during a long job a progress display in place of both. BeginProgress and EndProgress nest by a
 * counter, so that the outermost pair alone opens and closes the display. A delayed start is
 * completed from SetProgress once the time is up. Message and progress text are painted on the bar
 * itself, while the progress bar and panes are child widgets placed by LayoutChildren. The
 * progress display and the menu loop each hide the panes, and each checks the other before showing
 * them again.
 */
#include "app/status_bar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>

#include "platform/cp936.h"
#include "platform/key_state.h"
#include "platform/qt_text.h"

namespace app {

namespace {

// Tool tips of the panes (UTF-8).
constexpr const char* kPaneTips[5] = {"排版状态", "插入/改写状态", "锁线状态", "当前光标所在行号", "当前光标所在列号"};

// The status icons, 15 x 15: ready, question, attention, message, please
// wait, warning, error, switch.
void DrawStatusIcon(QPainter& p, int icon, int x, int y) {
  // Slot 0 is the place of "no icon"; there is no range check, so callers must pass 1 to 8.
  static const QColor kColors[9] = {
      {},          {0, 160, 0},  {0, 90, 200}, {200, 150, 0}, {40, 110, 200}, {140, 90, 40}, {230, 140, 0},
      {210, 0, 0}, {90, 90, 160}};
  static const char* kGlyphs[9] = {"", ":)", "?", "*", "…", "~", "!", "x", "⇄"};
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kColors[icon]);
  p.drawEllipse(QRect(x, y, 15, 15));
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(10);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(x, y, 15, 15), Qt::AlignCenter, QString::fromUtf8(kGlyphs[icon]));
  p.restore();
}

}  // namespace

MainStatusBar::MainStatusBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  setMinimumHeight(22);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  progress_->hide();
  for (int i = 0; i < 5; ++i) {
    auto* b = new QToolButton(this);
    b->setAutoRaise(true);
    b->setToolTip(QString::fromUtf8(kPaneTips[i]));
    b->setFocusPolicy(Qt::NoFocus);
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, i < 4 ? pal.color(QPalette::Highlight) : pal.color(QPalette::WindowText));
    b->setPalette(pal);
    const int id = kPaneIds[static_cast<std::size_t>(i)];
    // The callback is looked up at the click, so it may be set after construction or left empty.
    connect(b, &QToolButton::clicked, this, [this, id] {
      if (onPaneClicked) onPaneClicked(id);
    });
    panes_[static_cast<std::size_t>(i)] = b;
  }
  LayoutChildren();
}

std::uint32_t MainStatusBar::Now() const { return tickCount ? tickCount() : platform::TickCount(); }

int MainStatusBar::SplitIcon(std::string_view text, std::string_view& rest) {
  rest = text;
  // "^3abc" gives icon 3 and the rest "abc"; "^9abc" gives 0 and is shown whole. The rest is a
  // view into the caller's text and must not outlive it.
  if (text.size() > 1 && text[0] == '^' && text[1] >= '1' && text[1] <= '8') {
    rest = text.substr(2);
    return text[1] - '0';
  }
  return 0;
}

void MainStatusBar::BeginProgress(std::string_view text, std::uint32_t delayMs, bool waitCursor) {
  // An inner call just raises the counter: the text, delay and cursor of the outermost call stay
  // in force.
  if (++nesting_ != 1) return;
  delay_ = delayMs;
  startTime_ = Now();
  progressText_ = text;
  waitCursor_ = waitCursor ? 1 : 0;
  if (delayMs > 0) {
    delayPending_ = 1;
    return;
  }
  if (waitCursor_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  delayPending_ = 0;
  progressShown_ = 1;
  const QFontMetrics fm(font());
  // The text is painted from x = 33, so 38 leaves five pixels between its end and the bar.
  barX_ = fm.horizontalAdvance(platform::FromGbk(progressText_)) + 38;
  textY_ = (height() - fm.height()) / 2;
  LayoutChildren();
  progress_->setValue(0);
  progress_->show();
  for (QToolButton* b : panes_) b->hide();
  repaint();
}

void MainStatusBar::SetProgress(int percent) {
  if (nesting_ != 1) return;
  if (delayPending_) {
    // Unsigned subtraction gives the right elapsed time even when the millisecond clock has
    // wrapped round to zero.
    if (Now() - startTime_ <= delay_) return;
    // Takes back the count so that the repeated call is the outermost again; with delay 0 it shows
    // the bar at once, at 0 percent.
    --nesting_;
    BeginProgress(progressText_, 0, waitCursor_ != 0);
    return;
  }
  if (percent < 0) percent = 0;
  if (percent > 100) percent -= 100;
  progress_->setValue(percent);
}

void MainStatusBar::EndProgress() {
  if (nesting_ == 0) return;
  --nesting_;
  if (nesting_ != 0) return;
  delayPending_ = 0;
  // A job that ended within its delay has shown nothing and set no cursor, so there is nothing to
  // undo.
  if (!progressShown_) return;
  progressShown_ = 0;
  progress_->hide();
  if (!menuLoop_)
    for (QToolButton* b : panes_) b->show();
  update();
  if (waitCursor_) QGuiApplication::restoreOverrideCursor();
}

int MainStatusBar::ProgressValue() const { return progress_->value(); }

void MainStatusBar::HidePanes() {
  menuLoop_ = 1;
  for (QToolButton* b : panes_) b->hide();
  update();
}

void MainStatusBar::ShowPanes() {
  menuLoop_ = 0;
  if (!progressShown_)
    for (QToolButton* b : panes_) b->show();
  update();
}

std::string MainStatusBar::GetPaneText(int index) const {
  if (index == 0) return message_;
  if (index < 1 || index > 5) return {};
  return platform::ToGbk(panes_[static_cast<std::size_t>(index - 1)]->text());
}

void MainStatusBar::SetPaneText(int index, std::string_view text) {
  if (index == 0) {
    if (message_ == text) return;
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

void MainStatusBar::LayoutChildren() {
  const int h = height();
  progress_->setGeometry(barX_, 2, 200, std::max(1, h - 4));
  int right = width() - 4;
  // Placed from right to left with a gap of one pixel, which makes pane 0 the leftmost; paintEvent
  // ends the message at its left edge.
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
  if (!menuLoop_) right = panes_[0]->geometry().left();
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
