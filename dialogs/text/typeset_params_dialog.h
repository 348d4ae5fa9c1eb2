// The typeset parameters dialog ("排版参数设置对话框"): the typesetting
// bounds and mode. The bound fields are edited only while the automatic
// bounds are off, and then the right bound must lie at least one column
// right of the left one.
#pragma once

#include <QDialog>

class QCheckBox;
class QRadioButton;

namespace dialogs {

class NumberEdit;
class NumberSpin;

class TypesetParamsDialog : public QDialog {
 public:
  TypesetParamsDialog(int leftBound, int rightBound, int autoReform, int autoBounds, QWidget* parent = nullptr);

  // What the caller reads after OK; the mode is 1 soft, 2 hard.
  int leftBound = 0;
  int rightBound = 0;
  int mode = 1;
  int autoReform = 0;
  int autoBounds = 0;

  // Refuses bounds less than one column apart while the automatic bounds
  // are off, with the dialog left open.
  void accept() override;

  QCheckBox* AutoBoundsBox() const { return autoBoundsBox_; }
  NumberEdit* LeftField() const { return left_; }
  NumberEdit* RightField() const { return right_; }
  NumberSpin* LeftSpin() const { return leftSpin_; }
  NumberSpin* RightSpin() const { return rightSpin_; }

 private:
  void EnableBounds();

  QCheckBox* autoBoundsBox_ = nullptr;  // 1256 "自动左右界"
  NumberEdit* right_ = nullptr;         // 1204 "排版右界:"
  NumberEdit* left_ = nullptr;          // 1203 "排版左界:"
  NumberSpin* rightSpin_ = nullptr;     // 1206
  NumberSpin* leftSpin_ = nullptr;      // 1205
  QRadioButton* hard_ = nullptr;        // 1116
  QRadioButton* soft_ = nullptr;        // 1117
  QCheckBox* reformBox_ = nullptr;      // 1218 "是否允许自动段重组"
};

}  // namespace dialogs
