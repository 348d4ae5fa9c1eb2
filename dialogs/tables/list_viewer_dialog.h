// The list viewer ("列表框"): a list of rows under a caption, from which the
// table data tools let the user choose one; with the button "保存列表数据到
// 文件(&S)" the list goes into the list document instead.
#pragma once

#include <QDialog>

#include "editing/table_data_tools.h"

class QListWidget;
class QPushButton;

namespace dialogs {

class ListViewerDialog : public QDialog {
 public:
  explicit ListViewerDialog(const editing::ListViewerRequest& request, QWidget* parent = nullptr);
  // After the dialog ends: the chosen index and its line (-1 none, -2 the
  // save button).
  editing::ListViewerAnswer Answer() const { return answer_; }
  QListWidget* List() const { return list_; }

 private:
  void Choose();

  const editing::ListViewerRequest& request_;
  QListWidget* list_ = nullptr;  // 1013
  QPushButton* save_ = nullptr;  // 3
  editing::ListViewerAnswer answer_;
};

// Makes the list commands show their lists in this dialog.
void InstallListViewerDialog();

}  // namespace dialogs
