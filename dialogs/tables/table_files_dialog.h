// The file choice of Sum-Of-Tables: several existing files at once from the
// program's file dialog.
#pragma once

#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace dialogs {

// "Name(*.a)|*.a|Other(*.*)|*.*||" as the file dialog's name filters.
QStringList NameFiltersFromPairs(std::string_view filter);

// The chosen paths (GBK); no value after Cancel. title, filter and the
// initial folder are GBK.
std::optional<std::vector<std::string>> ChooseTableFiles(std::string_view title, std::string_view filter,
                                                         std::string_view initialFolder, QWidget* parent = nullptr);

// Makes Sum-Of-Tables choose its files with ChooseTableFiles.
void InstallTableFilesDialog();

}  // namespace dialogs
