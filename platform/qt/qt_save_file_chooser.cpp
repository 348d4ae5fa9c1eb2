#include "platform/qt/qt_save_file_chooser.h"

#include <QFileDialog>
#include <QStringList>

#include "platform/cp936.h"
#include "platform/qt/qt_text.h"

namespace platform {

std::optional<SaveFileAnswer> QtSaveFileChooser::ChooseSaveFile(const SaveFileRequest& request) {
  QFileDialog dialog(parent_, FromGbk(request.title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
  dialog.setDefaultSuffix(
      QString::fromLatin1(request.defaultExtension.data(), static_cast<qsizetype>(request.defaultExtension.size())));
  QStringList filters;
  for (const SaveFileType& type : request.types) filters << FromGbk(type.text);
  dialog.setNameFilters(filters);
  if (request.typeIndex >= 1 && request.typeIndex <= filters.size())
    dialog.selectNameFilter(filters[request.typeIndex - 1]);
  if (!request.initialPath.empty()) dialog.selectFile(QString::fromStdString(GbkToUtf8(request.initialPath)));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;

  SaveFileAnswer answer;
  answer.path = ToGbk(dialog.selectedFiles().front());
  const qsizetype index = filters.indexOf(dialog.selectedNameFilter());
  answer.typeIndex = index >= 0 ? static_cast<int>(index) + 1 : request.typeIndex;
  answer.storageMode = request.storageMode;
  answer.password = request.password;
  answer.passwordPurpose = request.passwordPurpose;
  return answer;
}

}  // namespace platform
