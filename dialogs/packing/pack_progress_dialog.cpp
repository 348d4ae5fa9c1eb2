/*
 * Builds and drives the window that reports a packing or unpacking job. The caller opens it with
 * CreateModeless, feeds it lines, status texts and bar positions, calls Finish, and then blocks in
 * WaitForUser. Each report changes a widget and then calls Repaint, which runs the event queue
 * without user input, so the window is redrawn while the caller keeps control.
 */
#include "dialogs/packing/pack_progress_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/controls/dialog_text.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

using text::Name;
using text::Q;

}  // namespace

PackProgressDialog::PackProgressDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q("进程显示对话框"));
  auto* layout = new QVBoxLayout(this);
  const int statusIds[4] = {kStatus1, kStatus2, kStatus3, kStatus4};
  for (std::size_t i = 0; i < status_.size(); ++i) {
    status_[i] = new QLabel(this);
    status_[i]->setObjectName(Name(statusIds[i]));
  }
  const int barIds[2] = {kBar1, kBar2};
  for (std::size_t i = 0; i < bars_.size(); ++i) {
    bars_[i] = new QProgressBar(this);
    bars_[i]->setObjectName(Name(barIds[i]));
    bars_[i]->setRange(0, 100);
  }
  // The first status line on top; bar 1 (or, once set, status text 3 in its
  // place); the second status line beside bar 2 (or status text 4).
  layout->addWidget(status_[0]);
  layout->addWidget(bars_[0]);
  layout->addWidget(status_[2]);
  auto* row = new QHBoxLayout;
  row->addWidget(status_[1]);
  row->addWidget(bars_[1], 1);
  row->addWidget(status_[3], 1);
  layout->addLayout(row);
  // Texts 3 and 4 stay hidden until SetStatusText first writes them; a hidden widget takes no room
  // in the layout, so the bars have the place to themselves.
  status_[2]->hide();
  status_[3]->hide();
  list_ = new QListWidget(this);
  list_->setObjectName(Name(kList));
  layout->addWidget(list_, 1);
  button_ = new QPushButton(Q("进行中"), this);
  button_->setObjectName(Name(kButton));
  // The button is tied to reject, so exec() in WaitForUser returns Rejected even after a job that
  // went well.
  connect(button_, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(button_);
  resize(520, 380);
}

void PackProgressDialog::CreateModeless() {
  for (QProgressBar* bar : bars_) bar->setRange(0, 100);
  // Half the window size is taken from the screen centre: a 520 x 380 window on a free area of
  // 1920 x 1080 gets its corner at 959 - 259 = 700 and 539 - 189 = 350.
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  show();
  Repaint();
}

void PackProgressDialog::Repaint() {
  // Leaving user input out keeps a click or key from running a handler in the middle of the
  // caller's work.
  if (isVisible()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QLabel* PackProgressDialog::StatusLabel(int kind) const {
  switch (kind) {
    case 2: return status_[1];
    case 3: return status_[2];
    case 4: return status_[3];
    default: return status_[0];
  }
}

void PackProgressDialog::SetStatusText(std::string_view text, int kind) {
  StatusLabel(kind)->setText(platform::FromGbk(text));
  if (kind == 3 || kind == 4) {
    bars_[static_cast<std::size_t>(kind - 3)]->hide();
    StatusLabel(kind)->show();
  }
  Repaint();
}

int PackProgressDialog::ShowLine(std::string_view text, bool append) {
  // takeItem hands the item over to the caller, so it has to be deleted here. With five lines, a
  // replacement removes index 4 and the new line gets index 4 again.
  if (!append && list_->count() > 0) delete list_->takeItem(list_->count() - 1);
  list_->addItem(platform::FromGbk(text));
  list_->setCurrentRow(list_->count() - 1);
  list_->scrollToBottom();
  Repaint();
  return list_->count() - 1;
}

void PackProgressDialog::SetLine(int index, std::string_view text) {
  if (auto* item = list_->item(index)) item->setText(platform::FromGbk(text));
  Repaint();
}

void PackProgressDialog::SetBarPosition(int bar, int position) {
  // QProgressBar ignores a value outside its range, so without the clamp 130 would leave the bar
  // where it stood instead of filling it.
  bars_[bar == 2 ? 1 : 0]->setValue(std::clamp(position, 0, 100));
  Repaint();
}

void PackProgressDialog::Finish() {
  QApplication::beep();
  button_->setText(Q("完成"));
  finished_ = true;
  Repaint();
}

int PackProgressDialog::WaitForUser() {
  // The window was shown without modality while the files were packed. A
  // window already on screen does not become modal when the wait starts, so
  // it is taken down and shown again as the modal one: until "完成" is
  // pressed nothing behind it takes a command.
  if (isVisible()) hide();
  return exec();
}

QString PackProgressDialog::StatusText(int kind) const { return StatusLabel(kind)->text(); }

QString PackProgressDialog::LineText(int index) const {
  auto* item = list_->item(index);
  return item ? item->text() : QString();
}

int PackProgressDialog::LineCount() const { return list_->count(); }

bool PackProgressDialog::BarShown(int bar) const {
  // isHidden reports an explicit hide() only, so the answer is right even before the window itself
  // is shown.
  return bar >= 1 && bar <= 2 && !bars_[static_cast<std::size_t>(bar - 1)]->isHidden();
}

QString PackProgressDialog::ButtonText() const { return button_->text(); }

}  // namespace dialogs
