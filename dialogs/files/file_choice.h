// A file chosen through the program's file dialog (CMyFileDialog) as each
// command asks for it: open or save, its title, default extension, file
// name, flags and filter (GBK texts, the flags and filter of file_dialog.h)
// and the folder it starts in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace dialogs {

struct FileChoice {
  bool open = true;
  std::string_view title;  // empty: the dialog's own
  std::string_view defaultExtension;
  std::string_view fileName;  // may carry its folder
  unsigned flags = 0;
  std::string_view filter;
  std::string_view folder;  // empty: the name's folder, else the remembered one
  bool useRememberedFolder = true;
};

// The chosen paths (GBK; several only with kOfnAllowMultiSelect), or none
// after Cancel.
std::optional<std::vector<std::string>> ChooseFiles(const FileChoice& choice, QWidget* parent);
// The one chosen path, or none after Cancel.
std::optional<std::string> ChooseFile(const FileChoice& choice, QWidget* parent);

// The filter of the file dialogs that choose a picture (GBK): the kinds of
// file the picture loader reads (BMP, JPEG, GIF, PNG, icons and cursors),
// then all files.
std::string_view PictureFileFilter();

}  // namespace dialogs
