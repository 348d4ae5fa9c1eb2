// The colour, grey-level, slash-line and rectangle-fill dialogs of the
// print-control codes, and the text windows' background colour dialog. The
// grids end on the first choice and leave it in plain members that their
// opener reads after OK; none of them inserts anything.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "dialogs/controls/button_grid_dialog.h"
#include "platform/device_context.h"

class QCheckBox;

namespace dialogs {

class RectFillPreview;

// The 31 swatches of a colour code (IDD 154): kinds 0 foreground, 1
// background, 2 hollow interior, 3 table lines, 4 rectangle fill.
class ColorCodeDialog : public ButtonGridDialog {
 public:
  ColorCodeDialog(int kind, QWidget* parent = nullptr);
  // 0 to 30 a swatch, -1 the colour dialog's colour, -2 the fourth button.
  int choice = -1;
  platform::ColorRef customColor = 0;
  int kind;

  bool OnCommand(int id) override;
  // The CodeNameTable row of swatch i.
  int RowOfSwatch(int swatch) const;

 protected:
  void OnDrawButton(const DrawButtonInfo& info) override;
};

// The nine background colours of the text windows (IDD 155, "字符窗口背景颜色").
class TextBackgroundDialog : public ButtonGridDialog {
 public:
  TextBackgroundDialog(const std::array<platform::ColorRef, 9>& colors, QWidget* parent = nullptr);
  int choice = -1;
  bool OnCommand(int id) override;

 protected:
  void OnDrawButton(const DrawButtonInfo& info) override;

 private:
  std::array<platform::ColorRef, 9> colors_;
};

// Grey levels and hatches of the grey-shading code (IDD 136, "灰度设置对话框").
class GreyLevelDialog : public ButtonGridDialog {
 public:
  explicit GreyLevelDialog(QWidget* parent = nullptr);
  int choice = -1;  // 0 to 6
  bool OnCommand(int id) override;
  // The solid grey of swatches 0 to 4: 255 - 255 / 2^(k+1), k = swatch + 1.
  static int GreyOfSwatch(int swatch);

 protected:
  void OnDrawButton(const DrawButtonInfo& info) override;
};

// The line styles of the enhanced slash-line code (IDD 167, "增强斜线设置对话框").
class SlashLineDialog : public ButtonGridDialog {
 public:
  explicit SlashLineDialog(QWidget* parent = nullptr);
  int choice = 1;  // 1 to 5
  bool OnCommand(int id) override;

 protected:
  void OnDrawButton(const DrawButtonInfo& info) override;
};

// Frame flag and fill colour of the rectangle-fill code (IDD 166, "矩形填充设置对话框").
class RectFillDialog : public QDialog {
 public:
  explicit RectFillDialog(QWidget* parent = nullptr);
  int colorChoice = -1;                         // a swatch of the colour grid, or -1
  platform::ColorRef customColor = 0x7FFFFFFF;  // ColorAutomatic: none
  std::string argumentText;

  // "设定(&D)": the colour grid of kind 4.
  void ChooseFillColor();
  void accept() override;

 private:
  void UpdatePreview();
  QCheckBox* frame_ = nullptr;  // 1105 "是否加框"
  RectFillPreview* preview_ = nullptr;
};

}  // namespace dialogs
