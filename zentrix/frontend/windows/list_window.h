// The list windows of Zentrix: a drive list, a folder list and a file list
// and nothing else. A double-click on a file runs the window's one
// operation on it; the window then closes, whether it succeeded or not.
//   海地数据转换, WINRCAD数据转换, 纬地数据转换, 路线大师数据转换 (*.TSF)
//   转换目录 (*.CSV)
#pragma once

#include <filesystem>
#include <functional>

#include "platform/qt/qt_forms.h"
#include "zentrix/frontend/import.h"

namespace zentrix {

class ListWindow : public platform::FormWindow {
  Q_OBJECT
 public:
  using Operation = std::function<bool(const std::filesystem::path& file)>;
  ListWindow(const QString& name, const QString& caption, const QString& pattern, Operation op,
             const std::filesystem::path& startFolder, QWidget* parent = nullptr);

  platform::FileListPanel* lists() const { return lists_; }
  // The result of the operation run, if any.
  bool Succeeded() const { return succeeded_; }

 private:
  platform::FileListPanel* lists_;
  Operation op_;
  bool succeeded_ = false;
};

// The import window of a package (ImportTsfFile into the job folder).
ListWindow* MakeImportWindow(Package p, const std::filesystem::path& jobFolder, QWidget* parent);
// 转换目录 (ConvertPackageCsv into the job folder).
ListWindow* MakeConversionWindow(const std::filesystem::path& jobFolder, QWidget* parent);

}  // namespace zentrix
