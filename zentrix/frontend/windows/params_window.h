// 调配参数设置: the dialog of the distribution parameters (sjzl.dat).
#pragma once

#include <array>
#include <filesystem>

#include "platform/qt/qt_forms.h"
#include "zentrix/frontend/params.h"

class QLineEdit;

namespace zentrix {

class ParamsDialog : public platform::FormWindow {
  Q_OBJECT
 public:
  explicit ParamsDialog(std::filesystem::path jobFolder, QWidget* parent = nullptr);
  // False when sjzl.dat could not be read (the dialog is not shown then).
  bool Loaded() const { return loaded_; }
  QLineEdit* box(int i) const { return boxes_[static_cast<std::size_t>(i)]; }  // Text1..Text8 as 0..7
  ParameterBoxes Boxes() const;

  void SaveParameters();        // Image2
  void KeepStoredParameters();  // Image3

 private:
  void LoadParameters();
  std::filesystem::path job_;
  std::array<QLineEdit*, 8> boxes_{};
  platform::PictureButton* save_ = nullptr;  // Image2
  platform::PictureButton* keep_ = nullptr;  // Image3
  bool loaded_ = false;
};

}  // namespace zentrix
