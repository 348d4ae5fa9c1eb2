// RestoreSessionDialog (上次编辑环境恢复对话框): a backup of the last run was
// found; restore by file times (1), from the backup only (4) or not at all
// (2).
#pragma once

#include <QDialog>

namespace dialogs {

class RestoreSessionDialog : public QDialog {
  Q_OBJECT

 public:
  explicit RestoreSessionDialog(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace dialogs
