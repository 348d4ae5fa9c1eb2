// The font selection and mapping dialog: the user picks a font slot to
// insert its font code, and may change the installed face a slot maps to.
// Font codes name slots, not faces: the application settings hold 52
// Chinese and 25 Western slots, edited here in place.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "textcore/font_slot.h"

class QLineEdit;

namespace document {
class CEFADDoc;
class ChineseFaceStandIns;
}  // namespace document

namespace dialogs {

class CodeSamplePreview;
class KeyedListBox;

// The installed faces: kind 1 the Chinese faces only, kind 2 all. A face
// listed for several scripts is shown once a script, with the script.
class FontNameCombo : public QComboBox {
 public:
  explicit FontNameCombo(QWidget* parent = nullptr);
  struct Entry {
    std::string fullName;  // GBK
    std::string script;    // GBK
  };
  void Fill(int kind);
  // The faces the combo is filled from; the window program's default lists
  // the installed families with their writing systems. Tests put theirs.
  using FaceSource = std::vector<Entry> (*)();
  static FaceSource& TheFaceSource();
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// Maps every Chinese slot whose face is not among the installed Chinese faces
// (those of FontNameCombo::TheFaceSource, a face that begins the name of one
// counts, case ignored) to the installed face closest to its kind: hei to a
// sans face, kai to a kai face, song to a serif or ming face, fang song to a
// fang song face, yuan to a rounded face where one is installed, the
// traditional slots to traditional forms. Slots whose face is installed keep
// it. With `standIns`, each face chosen is recorded there as the program's
// choice. True when a slot changed.
bool MapMissingChineseFaces(std::span<textcore::FontSlot> table, document::ChineseFaceStandIns* standIns = nullptr);

class FontMapDialog : public QDialog {
 public:
  FontMapDialog(document::CEFADDoc& doc, int western, QWidget* parent = nullptr);

  // The font code of the selected slot (low byte class 0x91 or 0x96, high
  // byte 0x80 + slot), 0xFFFF without a selection.
  std::uint16_t CodeForSelection() const;
  int mappingChanged = 0;

  void OnSelectionChanged();
  void OnFaceChanged(const QString& text);
  // "恢复到默认值".
  void RestoreDefaults();
  // "插入(回车)", a double click, a key letter: the slot's code, then the
  // mapping step.
  void accept() override;
  // "确定对应(&M)".
  void ConfirmMapping();

  KeyedListBox* List() const { return list_; }
  FontNameCombo* Combo() const { return combo_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void FillList();
  textcore::FontSlot* SelectedSlot() const;
  std::span<textcore::FontSlot> Slots() const;

  document::CEFADDoc& doc_;
  int western_;
  int updating_ = 0;
  KeyedListBox* list_ = nullptr;          // 1005
  QLineEdit* slotName_ = nullptr;         // 1006
  FontNameCombo* combo_ = nullptr;        // 1007
  CodeSamplePreview* preview_ = nullptr;  // 1008
};

// The Chinese ("中文字体选择对话框") or Western font dialog for the
// document; true when it ended with a code or a changed mapping.
bool AskFontCode(document::CEFADDoc& doc, int western, QWidget* parent = nullptr);

}  // namespace dialogs
