// The OK and Cancel buttons a dialog closes with, in one button box: OK is
// control 1 and the default button and accepts (the dialog's own accept()),
// Cancel is control 2 and rejects. Captions are the system's texts in UTF-8;
// without an OK caption the box holds Cancel alone.
#pragma once

#include <Qt>

class QDialog;
class QDialogButtonBox;
class QPushButton;

namespace dialogs {

struct OkCancelButtons {
  QDialogButtonBox* box = nullptr;
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
};

OkCancelButtons AddOkCancel(QDialog* dialog, const char* ok = "确定(&O)", const char* cancel = "取消(&C)",
                            Qt::Orientation orientation = Qt::Horizontal);

}  // namespace dialogs
