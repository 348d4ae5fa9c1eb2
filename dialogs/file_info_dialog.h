// The file information report ("当前文件的资料如下"): the fields of the
// document's statistics, each a name and its value, shown read-only with
// one button.
#pragma once

#include <QDialog>
#include <vector>

#include "editing/file_info.h"

class QTableWidget;

namespace dialogs {

class FileInfoDialog : public QDialog {
 public:
  explicit FileInfoDialog(const std::vector<editing::FileInfoField>& fields, QWidget* parent = nullptr);
  QTableWidget* Table() const { return table_; }

 private:
  QTableWidget* table_ = nullptr;
};

// Makes File-Info show its report in this dialog.
void InstallFileInfoDialog();

}  // namespace dialogs
