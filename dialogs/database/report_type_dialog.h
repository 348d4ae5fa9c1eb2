// The report type dialog ("报表类型选择对话框"): which kind of database
// report to make: "二维报表" (2), "三维报表" (3) or "工资条报表" (1).
#pragma once

#include <QDialog>

class QRadioButton;

namespace dialogs {

class ReportTypeDialog : public QDialog {
 public:
  explicit ReportTypeDialog(int type, QWidget* parent = nullptr);
  // After OK: 1, 2 or 3.
  int Type() const { return type_; }

  void accept() override;

 private:
  int type_;
  QRadioButton* twoDimensional_ = nullptr;    // 1116
  QRadioButton* threeDimensional_ = nullptr;  // 1117
  QRadioButton* paySlip_ = nullptr;           // 1118
};

}  // namespace dialogs
