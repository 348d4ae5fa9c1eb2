#include "dialogs/tables/table_files_dialog.h"

#include "dialogs/files/file_choice.h"
#include "dialogs/files/file_dialog.h"
#include "editing/table_sum.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

QStringList NameFiltersFromPairs(std::string_view filter) {
  // Pairs of a description and its patterns, separated by '|'; the
  // description already names the patterns.
  const QStringList parts = platform::FromGbk(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    filters << parts[i];
  }
  return filters;
}

std::optional<std::vector<std::string>> ChooseTableFiles(std::string_view title, std::string_view filter,
                                                         std::string_view initialFolder, QWidget* parent) {
  // The program's file dialog: several existing files of existing folders.
  FileChoice choice;
  choice.title = title;
  choice.flags = kOfnAllowMultiSelect | kOfnPathMustExist;
  choice.filter = filter;
  choice.folder = initialFolder;
  return ChooseFiles(choice, parent);
}

void InstallTableFilesDialog() {
  editing::TheTableFilesChooser() = [](std::string_view title, std::string_view filter, std::string_view folder) {
    return ChooseTableFiles(title, filter, folder);
  };
}

}  // namespace dialogs
