/*
 * Lets the user pick one or more existing files and returns their paths as GBK strings, or no
 * value when the dialog is cancelled. InstallTableFilesDialog puts this chooser into the hook of
 * the editing code, which then reaches it without naming a dialog class.
 */
#include "dialogs/table_files_dialog.h"

#include <QApplication>
#include <QFileDialog>

#include "editing/table_sum.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

QStringList NameFiltersFromPairs(std::string_view filter) {
  // Pairs of a description and its patterns, separated by '|'; the
  // description already names the patterns.
  const QStringList parts = platform::FromGbk(filter).split(QLatin1Char('|'));
  QStringList filters;
  // An empty description ends the list, and a last part without a partner is ignored:
  // "A|*.a|B|*.b||" splits into six parts and gives "A" and "B".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    filters << parts[i];
  }
  return filters;
}

std::optional<std::vector<std::string>> ChooseTableFiles(std::string_view title, std::string_view filter,
                                                         std::string_view initialFolder, QWidget* parent) {
  QFileDialog dialog(parent ? parent : QApplication::activeWindow(), platform::FromGbk(title),
                     platform::FromGbk(initialFolder));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(NameFiltersFromPairs(filter));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> paths;
  for (const QString& file : dialog.selectedFiles()) paths.push_back(platform::ToGbk(file));
  if (paths.empty()) return std::nullopt;
  return paths;
}

void InstallTableFilesDialog() {
  editing::TheTableFilesChooser() = [](std::string_view title, std::string_view filter, std::string_view folder) {
    return ChooseTableFiles(title, filter, folder);
  };
}

}  // namespace dialogs
