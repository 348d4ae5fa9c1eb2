/*
 * Tracks which number fields have been typed in and refuses to move on while one holds a bad
 * value. Typing puts a watched field into edited_, and LeaveField takes it out once the derived
 * class's CheckField accepts it. Focus changes, ChangeTab and CheckTypedFields all go through
 * LeaveField. AddTabs must run before the methods that use the tabs, because it creates the tab
 * bar and the page stack.
 */
#include "dialogs/page/checked_tab_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "dialogs/page/print_properties_controls.h"
#include "platform/prompter.h"

namespace dialogs {

CheckedTabDialog::CheckedTabDialog(QWidget* parent, int& rememberedTab, std::vector<int> firstOfTab)
    : QDialog(parent), rememberedTab_(rememberedTab), firstOfTab_(std::move(firstOfTab)) {}

std::vector<QWidget*> CheckedTabDialog::AddTabs(QVBoxLayout* layout, std::initializer_list<const char*> titles) {
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("1146"));
  for (const char* title : titles) tabs_->addTab(DialogText(title));
  layout->addWidget(tabs_);
  pages_ = new QStackedWidget(this);
  std::vector<QWidget*> pages;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    pages.push_back(new QWidget(pages_));
    pages_->addWidget(pages.back());
  }
  connect(tabs_, &QTabBar::tabBarClicked, this, [this](int index) {
    if (index >= 0 && index != tabs_->currentIndex()) ChangeTab(index);
  });
  return pages;
}

void CheckedTabDialog::ShowRememberedTab() {
  // A remembered number beyond the tabs is pulled in: 7 with three tabs shows tab 2. At least one
  // tab must exist, or the clamp's bounds would be reversed.
  const int tab = std::clamp(rememberedTab_, 0, tabs_->count() - 1);
  tabs_->setCurrentIndex(tab);
  pages_->setCurrentIndex(tab);
  FocusFirstOfTab(tab);
}

QWidget* CheckedTabDialog::Control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

int CheckedTabDialog::CurrentTab() const { return tabs_->currentIndex(); }

void CheckedTabDialog::FocusFirstOfTab(int index) {
  if (firstOfTab_.empty()) return;
  // A list shorter than the tabs reuses its last id. An id that controls_ does not hold leaves the
  // focus alone.
  const auto i = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(firstOfTab_.size()) - 1));
  if (QWidget* w = Control(firstOfTab_[i])) w->setFocus();
}

void CheckedTabDialog::WatchField(QLineEdit* field) {
  watched_.push_back(field);
  field->installEventFilter(this);
  // textEdited comes from the user's editing and not from setText, so values the program writes do
  // not count as typed.
  connect(field, &QLineEdit::textEdited, this, [this, field] {
    if (!IsTyped(field)) edited_.push_back(field);
  });
}

bool CheckedTabDialog::IsTyped(const QLineEdit* field) const {
  return std::find(edited_.begin(), edited_.end(), field) != edited_.end();
}

bool CheckedTabDialog::ChangeTab(int index) {
  // The field being left (typed in since its last check) is checked first.
  const std::vector<QLineEdit*> pending = edited_;
  // The loop walks a copy because LeaveField erases accepted fields from edited_.
  for (QLineEdit* edit : pending) {
    if (!LeaveField(edit)) {
      tabs_->setCurrentIndex(pages_->currentIndex());
      return false;
    }
  }
  tabs_->setCurrentIndex(index);
  pages_->setCurrentIndex(index);
  rememberedTab_ = index;
  FocusFirstOfTab(index);
  return true;
}

bool CheckedTabDialog::LeaveField(QLineEdit* edit) {
  if (std::find(watched_.begin(), watched_.end(), edit) == watched_.end() || !armed_) return true;
  const std::optional<std::string> message = CheckField(edit);
  if (message) {
    // The message box takes the focus from the field; while disarmed, that focus loss cannot start
    // a second check and a second message for the same value.
    armed_ = false;
    platform::AfxMessageBox(*message, platform::MB_OK | platform::MB_ICONSTOP);
    edit->setFocus();
    result_ = false;
    armed_ = true;
    return false;
  }
  // Only an accepted field is forgotten; a refused one stays in edited_ and is checked again on
  // the next attempt to leave.
  edited_.erase(std::remove(edited_.begin(), edited_.end(), edit), edited_.end());
  FieldAccepted();
  return true;
}

bool CheckedTabDialog::CheckTypedFields() {
  result_ = true;
  std::vector<QLineEdit*> pending = edited_;
  if (auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
    auto it = std::find(pending.begin(), pending.end(), focused);
    // Moves the focused field to the front and keeps the order of the rest: a, b, c with c focused
    // becomes c, a, b.
    if (it != pending.end()) std::rotate(pending.begin(), it, it + 1);
  }
  for (QLineEdit* edit : pending) {
    if (!LeaveField(edit)) return false;
  }
  // Also catches a refusal that came through eventFilter while the loop was running.
  if (!result_) return false;
  setFocus();
  return true;
}

void CheckedTabDialog::Cancel() {
  // Disarmed first, because closing moves the focus out of the field and would otherwise check a
  // value the user is discarding.
  armed_ = false;
  done(platform::IDCANCEL);
}

bool CheckedTabDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && armed_ && !filling_) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && IsTyped(edit) && std::find(watched_.begin(), watched_.end(), edit) != watched_.end()) LeaveField(edit);
  }
  // The event is passed on after the check, so the field still handles its own loss of focus.
  return QDialog::eventFilter(watched, event);
}

}  // namespace dialogs
