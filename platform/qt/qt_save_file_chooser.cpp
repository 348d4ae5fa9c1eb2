#include "platform/qt/qt_save_file_chooser.h"

#include <QFileDialog>
#include <QStringList>

#include "platform/cp936.h"
#include "platform/qt/qt_text.h"

namespace platform {

namespace {

// The extension of a type's first pattern ("*.txt" gives "txt"); empty for
// "*.*" and patterns without one.
QString PatternExtension(const SaveFileType& type) {
  const QString pattern = QString::fromLatin1(type.pattern.data(), static_cast<qsizetype>(type.pattern.size()));
  const QString first = pattern.section(QLatin1Char(';'), 0, 0).trimmed();
  const qsizetype dot = first.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return {};
  const QString extension = first.mid(dot + 1);
  return extension.contains(QLatin1Char('*')) || extension.contains(QLatin1Char('?')) ? QString() : extension;
}

}  // namespace

std::optional<SaveFileAnswer> QtSaveFileChooser::ChooseSaveFile(const SaveFileRequest& request) {
  QFileDialog dialog(parent_, FromGbk(request.title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
  const QString fallbackSuffix =
      QString::fromLatin1(request.defaultExtension.data(), static_cast<qsizetype>(request.defaultExtension.size()));
  QStringList filters;
  for (const SaveFileType& type : request.types) filters << FromGbk(type.text);
  dialog.setNameFilters(filters);
  // The dialog keeps its filters in its own spelling (it trims and
  // simplifies them): a type is known by its place in the dialog's list,
  // never by its text.
  const QStringList shown = dialog.nameFilters();
  auto typeOf = [&shown](const QString& filter) { return static_cast<int>(shown.indexOf(filter)) + 1; };
  // A name typed without an extension takes the chosen type's.
  auto suffixFor = [&request, &fallbackSuffix](int typeIndex) {
    if (typeIndex >= 1 && typeIndex <= static_cast<int>(request.types.size())) {
      const QString extension = PatternExtension(request.types[static_cast<std::size_t>(typeIndex - 1)]);
      if (!extension.isEmpty()) return extension;
    }
    return fallbackSuffix;
  };
  int initialType = request.typeIndex;
  if (initialType >= 1 && initialType <= shown.size()) dialog.selectNameFilter(shown[initialType - 1]);
  else initialType = 0;
  dialog.setDefaultSuffix(suffixFor(initialType));
  QObject::connect(
      &dialog, &QFileDialog::filterSelected, &dialog,
      [&dialog, &typeOf, &suffixFor](const QString& filter) { dialog.setDefaultSuffix(suffixFor(typeOf(filter))); });
  if (!request.initialPath.empty()) dialog.selectFile(QString::fromStdString(GbkToUtf8(request.initialPath)));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;

  SaveFileAnswer answer;
  answer.path = ToGbk(dialog.selectedFiles().front());
  const int chosen = typeOf(dialog.selectedNameFilter());
  answer.typeIndex = chosen >= 1 ? chosen : request.typeIndex;
  answer.storageMode = request.storageMode;
  answer.password = request.password;
  answer.passwordPurpose = request.passwordPurpose;
  return answer;
}

}  // namespace platform
