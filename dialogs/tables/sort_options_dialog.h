// The sort options dialog ("排序选项对话框"): direction and scheme of the
// Sort command, ascending and by characters unless changed.
#pragma once

#include <QDialog>

class QRadioButton;

namespace dialogs {

class SortOptionsDialog : public QDialog {
 public:
  explicit SortOptionsDialog(QWidget* parent = nullptr);
  // 0 ascending (1001), 1 descending (1002).
  int Direction() const;
  // 0 by characters (1005), 1 by numeric value (1006).
  int Scheme() const;

 private:
  QRadioButton* ascending_ = nullptr;
  QRadioButton* descending_ = nullptr;
  QRadioButton* byCharacters_ = nullptr;
  QRadioButton* byValue_ = nullptr;
};

// Makes the Sort command ask through this dialog.
void InstallSortOptionsDialog();

}  // namespace dialogs
