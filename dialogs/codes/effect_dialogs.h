// The effect grids of the print-control codes: decorations, over- and
// underlines, shadows, character foregrounds and backgrounds. Each grid
// button stands for one two-byte code; choosing it stores the code in the
// document's ControlCodeChoice and ends the dialog, and a highlighted button
// shows its sample in the preview. Some buttons open further dialogs (the
// hollow interior colour, the presets, a custom shadow).
#pragma once

#include <QDialog>
#include <span>
#include <string>

#include "dialogs/controls/button_grid_dialog.h"
#include "platform/device_context.h"

class QComboBox;
class QLineEdit;

namespace document {
class CEFADDoc;
}

namespace dialogs {

class CodeSamplePreview;

// One grid button of an effect grid.
struct EffectButton {
  int id;
  const char* caption;  // UTF-8, ending in its grid tag
  unsigned char codeClass;
  unsigned char parameter;  // 0 with class 0: no code of its own
  const char* sample;       // the decoration samples: "[c p]" codes and text; null none
  int bitmap = -1;          // a picture shown instead of the sample
};

// Builds a sample line from "[c p]" codes (decoded, hexadecimal) and UTF-8
// text: the codes in their current form, the text in GBK.
std::string SampleLine(std::string_view pattern);

class EffectGridDialog : public ButtonGridDialog {
 public:
  EffectGridDialog(document::CEFADDoc& doc, std::span<const EffectButton> table, const char* caption,
                   const char* groupTitle, QWidget* parent);
  bool OnCommand(int id) override;
  CodeSamplePreview* Preview() const { return preview_; }
  const EffectButton* Find(int id) const;

 protected:
  void OnFlatStateChanged(CFlatButton* button, int state) override;
  // The sample line of a highlighted code button.
  virtual std::string SampleOf(const EffectButton& button) const;
  QWidget* PushRow() const { return pushRow_; }

  document::CEFADDoc& doc_;
  std::span<const EffectButton> table_;
  CodeSamplePreview* preview_ = nullptr;  // 1075
  QWidget* pushRow_ = nullptr;
};

// "打印修饰选择对话框" (IDD 145).
class DecorationDialog : public EffectGridDialog {
 public:
  explicit DecorationDialog(document::CEFADDoc& doc, QWidget* parent = nullptr);
  bool OnCommand(int id) override;

 protected:
  void OnFlatStateChanged(CFlatButton* button, int state) override;
  std::string SampleOf(const EffectButton& button) const override;
};

// "上下划线选择对话框" (IDD 146).
class UnderlineDialog : public EffectGridDialog {
 public:
  explicit UnderlineDialog(document::CEFADDoc& doc, QWidget* parent = nullptr);
};

// "阴影设置对话框" (IDD 156), with "常用(&S)..." and "自定义(&U)...".
class ShadowDialog : public EffectGridDialog {
 public:
  explicit ShadowDialog(document::CEFADDoc& doc, QWidget* parent = nullptr);
  bool OnCommand(int id) override;
};

// "自定义阴影对话框" (IDD 158): direction, thickness and colour of a shadow as
// a "^#FS(" code.
class CustomShadowDialog : public QDialog {
 public:
  explicit CustomShadowDialog(document::CEFADDoc& doc, QWidget* parent = nullptr);
  platform::ColorRef shadowColor = 0xC0C0C0;
  // "^#FS(direction,thickness,(r,g,b))".
  std::string CodeText() const;
  void ChooseShadowColor();
  void accept() override;
  CodeSamplePreview* Preview() const { return preview_; }

 private:
  void UpdatePreview();
  void Step(int delta);
  document::CEFADDoc& doc_;
  QComboBox* direction_ = nullptr;  // 1091
  QLineEdit* thickness_ = nullptr;  // 1094
  CodeSamplePreview* preview_ = nullptr;
};

// "字前景选择对话框" (IDD 164).
class ForegroundDialog : public EffectGridDialog {
 public:
  explicit ForegroundDialog(document::CEFADDoc& doc, QWidget* parent = nullptr);
  bool OnCommand(int id) override;

 protected:
  std::string SampleOf(const EffectButton& button) const override;
};

// "字背景选择对话框" (IDD 165).
class BackgroundDialog : public EffectGridDialog {
 public:
  explicit BackgroundDialog(document::CEFADDoc& doc, QWidget* parent = nullptr);
  bool OnCommand(int id) override;
};

// The tables of the grids, for tests that press every button.
std::span<const EffectButton> DecorationButtons();
std::span<const EffectButton> UnderlineButtons();
std::span<const EffectButton> ShadowButtons();
std::span<const EffectButton> ForegroundButtons();
std::span<const EffectButton> BackgroundButtons();

}  // namespace dialogs
