// The window program's save dialog: a plain file dialog with the requested
// file types. It has no storage-mode or password fields of its own; the
// request's storage mode and password come back unchanged.
#pragma once

#include "platform/save_file_chooser.h"

class QWidget;

namespace platform {

class QtSaveFileChooser : public SaveFileChooser {
 public:
  std::optional<SaveFileAnswer> ChooseSaveFile(const SaveFileRequest& request) override;
  // The dialog is shown over this window when set.
  void SetParent(QWidget* parent) { parent_ = parent; }

 private:
  QWidget* parent_ = nullptr;
};

}  // namespace platform
