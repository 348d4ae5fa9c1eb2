// The up-down control beside a number field of the code dialogs: its up
// arrow steps by +1, its down arrow by -1; the owner reads, changes, limits
// and writes the field itself.
#pragma once

#include <QAbstractSpinBox>
#include <functional>

namespace dialogs {

class UpDownControl : public QAbstractSpinBox {
 public:
  explicit UpDownControl(std::function<void(int delta)> onStep, QWidget* parent = nullptr)
      : QAbstractSpinBox(parent), onStep_(std::move(onStep)) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setFixedWidth(18);
    setFocusPolicy(Qt::NoFocus);
  }
  void stepBy(int steps) override {
    if (onStep_) onStep_(steps > 0 ? 1 : -1);
  }

 protected:
  StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

 private:
  std::function<void(int)> onStep_;
};

}  // namespace dialogs
