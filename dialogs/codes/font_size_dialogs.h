// The print size dialogs: the shape dialog ("打印字型定义对话框") offers the
// character shapes and switches the document between its two standards of
// named sizes; each shape opens the grid of 32 sizes titled after it, the
// custom size dialog ("自定义字号定义对话框") or two input boxes for an
// outsize character. The chosen code goes into the document's
// ControlCodeChoice.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "dialogs/controls/button_grid_dialog.h"

class QLineEdit;
class QLabel;

namespace document {
class CEFADDoc;
}

namespace dialogs {

class CodeSamplePreview;
class KeyedListBox;

// PrintSizeKind.
inline constexpr int kStandardShape = 0;
inline constexpr int kTallShape = 1;
inline constexpr int kFlatShape = 2;
inline constexpr int kLengthenedShape = 3;
inline constexpr int kWidenedShape = 4;

// The grid of the 16 named and 16 millimetre sizes of one shape.
class PrintFontSizeDialog : public ButtonGridDialog {
 public:
  PrintFontSizeDialog(const std::string& titleGbk, document::CEFADDoc& doc, int kind, QWidget* parent = nullptr);
  // The decoded size code of a button for the dialog's kind (low byte class,
  // high byte parameter); 0xFFFF for an id that is no size button.
  std::uint16_t CodeForButton(int id) const;
  static std::uint16_t SizeCode(int kind, int id);
  bool OnCommand(int id) override;
  CodeSamplePreview* Preview() const { return preview_; }

 protected:
  void OnFlatStateChanged(CFlatButton* button, int state) override;

 private:
  document::CEFADDoc& doc_;
  int kind_;
  CodeSamplePreview* preview_ = nullptr;  // 1075
};

class PrintFontShapeDialog : public ButtonGridDialog {
 public:
  explicit PrintFontShapeDialog(document::CEFADDoc& doc, QWidget* parent = nullptr);
  bool OnCommand(int id) override;
  // " 兼容早期EFAD" or " 出版用字号标准": the standard 1499 would switch to (GBK).
  std::string SwitchTargetText() const;

 private:
  void AskOutsize();
  document::CEFADDoc& doc_;
  QLabel* target_ = nullptr;  // 1500
};

class CustomFontSizeDialog : public QDialog {
 public:
  explicit CustomFontSizeDialog(document::CEFADDoc& doc, QWidget* parent = nullptr);

  int selection = -1;
  // The eight {width, height} pairs in 1/600 inch.
  std::array<std::int32_t, 16> working{};

  void OnSelectionChanged();
  // "插入(回车)", a double click or a key letter.
  void accept() override;
  // "确定尺寸(&M)".
  void ConfirmSizes();
  // "恢复默认值".
  void RestoreSizes();
  void StepEdit(QLineEdit* edit, int delta);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdatePreview();
  void StoreTyped(QLineEdit* edit);
  void StoreSize(QLineEdit* edit, int tenthMm);

  document::CEFADDoc& doc_;
  KeyedListBox* list_ = nullptr;  // 1005
  QLineEdit* name_ = nullptr;     // 1006
  QLineEdit* width_ = nullptr;    // 1009
  QLineEdit* height_ = nullptr;   // 1010
  CodeSamplePreview* preview_ = nullptr;
};

// Opens the standard size grid ("标准型打印字号定义对话框"); true when a code
// was stored. It does not clear the choice first.
bool AskStandardFontSizeCode(document::CEFADDoc& doc, QWidget* parent = nullptr);

}  // namespace dialogs
