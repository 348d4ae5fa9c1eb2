// A range of lines of a list of texts under a caption: the unpacker shows a
// package's description text with it.
#pragma once

#include <QDialog>
#include <string>
#include <string_view>
#include <vector>

class QListWidget;

namespace dialogs {

class TextListDialog : public QDialog {
  Q_OBJECT
 public:
  enum : int { kList = 1034 };
  // caption and lines are GBK; lines first..last (inclusive) are shown.
  TextListDialog(std::string_view caption, const std::vector<std::string>& lines, int first, int last,
                 QWidget* parent = nullptr);
  QListWidget* list() const { return list_; }

 private:
  QListWidget* list_ = nullptr;
};

}  // namespace dialogs
