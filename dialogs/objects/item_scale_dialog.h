// The properties dialog of an embedded item (对象属性): the item's size as a
// scale from 10 to 500 per cent of its present size, or of its natural size
// (the size its program last gave it) when "relative" is checked.
#pragma once

#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace dialogs {

class ItemScaleDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ItemScaleDialog(QWidget* parent = nullptr);

  int Percent() const;
  bool Relative() const;

 private:
  QSpinBox* percent_ = nullptr;    // "缩放(&S):"
  QCheckBox* relative_ = nullptr;  // "相对于原始尺寸(&R)"
};

// Runs the dialog modally: true on OK, with the scale and the choice.
bool RunItemScaleDialog(QWidget* parent, int& percent, bool& relative);

}  // namespace dialogs
