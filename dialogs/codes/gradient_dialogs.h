// The gradient dialogs compose colour gradients as text: a gradient of
// character foregrounds, character backgrounds or area fills, a frame drawn
// as a gradient band, and the common gradients offered as frames.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>

#include "dialogs/controls/button_grid_dialog.h"
#include "platform/device_context.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace dialogs {

class CodeSamplePreview;
class GradientPreview;
class GradientBorderPreview;
class KeyedListBox;

// A gradient of 2 to 8 colours with a direction (IDD 160): kind 0 gives
// "^#fcc(...)", kind 1 "^#bcc(...)", kind 2 the argument list alone.
class GradientDialog : public ButtonGridDialog {
 public:
  GradientDialog(int kind, QWidget* parent = nullptr);
  int kind;
  std::array<platform::ColorRef, 8> colors;
  std::string codeText;

  // The text of the current choice; false without a direction or with fewer
  // than two colours.
  bool BuildText(std::string& text) const;
  // A colour button: the colour dialog for slot k (0 to 7).
  void ChooseSlotColor(int slot);
  bool OnCommand(int id) override;
  void accept() override;
  QComboBox* Directions() const { return directions_; }
  CodeSamplePreview* Sample() const { return sample_; }
  GradientPreview* Fill() const { return fill_; }

 protected:
  void OnDrawButton(const DrawButtonInfo& info) override;

 private:
  void UpdatePreview();
  QComboBox* directions_ = nullptr;  // 1098
  CodeSamplePreview* sample_ = nullptr;
  GradientPreview* fill_ = nullptr;
};

// The four options of a gradient frame as one decimal number: 1 for 1105,
// 10 for 1107, 100 for 1118, 1000 for 1106.
struct GradientBorderOptions {
  QCheckBox* sameDirection = nullptr;     // 1105 "对边的渐变方向是否一致"
  QCheckBox* verticalReversed = nullptr;  // 1106 "竖边渐变方向逆向"
  QCheckBox* reversed = nullptr;          // 1107 "反转"
  QCheckBox* mirrored = nullptr;          // 1118 "镜像"
  QLineEdit* width = nullptr;             // 1037, millimetres
  int Flags() const;
  // The width read and limited to 1 to 100.
  int Width() const;
};

// "渐变边框自定义对话框" (IDD 174).
class GradientBorderDialog : public ButtonGridDialog {
 public:
  explicit GradientBorderDialog(QWidget* parent = nullptr);
  std::array<platform::ColorRef, 8> colors;
  std::string borderText;
  bool OnCommand(int id) override;
  void accept() override;
  const GradientBorderOptions& Options() const { return options_; }

 protected:
  void OnDrawButton(const DrawButtonInfo& info) override;

 private:
  void UpdatePreview();
  GradientBorderOptions options_;
  GradientBorderPreview* preview_ = nullptr;
};

// "常用渐变边框设置对话框" (IDD 175).
class GradientBorderPresetDialog : public QDialog {
 public:
  explicit GradientBorderPresetDialog(QWidget* parent = nullptr);
  std::string borderText;
  void accept() override;
  // "自定义...".
  void Customize();
  const GradientBorderOptions& Options() const { return options_; }
  KeyedListBox* List() const { return list_; }
  GradientBorderPreview* Preview() const { return preview_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void UpdatePreview();
  GradientBorderOptions options_;
  KeyedListBox* list_ = nullptr;  // 1104
  GradientBorderPreview* preview_ = nullptr;
};

// Builds the four check boxes and the width field with its up-down control
// into a layout; `changed` runs after any of them changes.
void BuildGradientBorderOptions(QWidget* owner, QBoxLayout* layout, GradientBorderOptions& options,
                                std::function<void()> changed);

}  // namespace dialogs
