// The automatic calculation dialog ("设定自动计算/小数位"): whether typed
// table numbers are formatted and the automatic formulas recalculated when
// a cell is left, with how many decimals, and whether zero results are
// written.
#pragma once

#include <QDialog>

class QCheckBox;

namespace document {
class CEFADDoc;
}

namespace dialogs {

class NumberEdit;
class NumberSpin;

class AutoCalcDialog : public QDialog {
 public:
  // decimals: -1 automatic calculation off, else 0 to 18.
  AutoCalcDialog(int decimals, int showZero, QWidget* parent = nullptr);
  // After OK: -1 (off) or 0 to 18; the show-zero flag 0 or 1.
  int Decimals() const { return decimals_; }
  int ShowZero() const { return showZero_; }

  void accept() override;

 private:
  void EnableDecimals(bool on);

  QCheckBox* autoCalc_ = nullptr;        // 1219 "允许自动计算/小数位"
  QCheckBox* showZeroBox_ = nullptr;     // 1220 "数据为零时是否显示"
  NumberEdit* decimalsField_ = nullptr;  // 1037 "自动小数位位数:"
  NumberSpin* spin_ = nullptr;           // 1036
  int decimals_ = -1;
  int showZero_ = 1;
};

// Auto-Deci: runs the dialog on the document's settings and stores both
// back after OK. True when accepted.
bool RunAutoCalcDialog(document::CEFADDoc& doc, QWidget* parent);

}  // namespace dialogs
