// Answers the modal dialogs of a command in the order they open, for the
// window tests that run a command to its end.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace efadtest {

// Each dialog that shows gets the next action; dialogs left over are
// cancelled. Records the kind of each dialog as the test names it.
class ModalScript {
 public:
  using Action = std::function<void(QDialog*)>;
  using KindOf = std::function<std::string(QDialog*)>;

  ModalScript(std::deque<Action> actions, KindOf kindOf) : actions_(std::move(actions)), kindOf_(std::move(kindOf)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  int Shown() const { return static_cast<int>(kinds_.size()); }
  const std::vector<std::string>& Kinds() const { return kinds_; }

 private:
  void Poll() {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!modal || modal == last_ || !modal->isVisible()) return;
    last_ = modal;
    kinds_.push_back(kindOf_(modal));
    if (actions_.empty()) {
      modal->reject();
      return;
    }
    Action action = std::move(actions_.front());
    actions_.pop_front();
    action(modal);
  }

  std::deque<Action> actions_;
  KindOf kindOf_;
  QTimer timer_;
  QPointer<QDialog> last_;
  std::vector<std::string> kinds_;
};

}  // namespace efadtest
