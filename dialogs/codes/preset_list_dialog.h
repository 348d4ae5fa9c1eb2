// The common presets of one kind of character or area effect (shadows,
// foreground and background gradients and pictures, gradient fills): rows
// of the code name table listed with key letters, a preview of the selected
// preset, and "自定义..." for a custom effect of the kind.
#pragma once

#include <QDialog>
#include <string>

namespace document {
class CEFADDoc;
}

namespace dialogs {

class CodeSamplePreview;
class KeyedListBox;

class PresetListDialog : public QDialog {
 public:
  // kind 0 shadows, 1 foreground gradients, 2 background gradients, 3
  // foreground pictures, 4 background pictures, 5 gradient fills (no
  // document needed: the answer is fillText).
  PresetListDialog(document::CEFADDoc* doc, int kind, QWidget* parent = nullptr);

  std::string fillText;  // kind 5: the preset number, or a custom argument list

  // The first CodeNameTable row of a kind.
  static int FirstRow(int kind);
  void accept() override;
  // "自定义...".
  void Customize();
  KeyedListBox* List() const { return list_; }
  CodeSamplePreview* Preview() const { return preview_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void UpdatePreview();
  int SelectedRow() const;

  document::CEFADDoc* doc_;
  int kind_;
  KeyedListBox* list_ = nullptr;          // 1104
  CodeSamplePreview* preview_ = nullptr;  // 1075
};

}  // namespace dialogs
