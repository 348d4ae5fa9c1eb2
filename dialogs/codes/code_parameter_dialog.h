// The code parameter dialog: one signed number turned into a line spacing,
// character spacing, raise or move-back code, with a sample that shows the
// code at work; and the code entry points that open it and the colour
// dialog directly (the hub's buttons, the decoration dialog and the format
// commands of both windows call them).
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QLineEdit;

namespace document {
class CEFADDoc;
}

namespace dialogs {

class CodeSamplePreview;

// CodeParameterKind.
inline constexpr int kLineSpacingCode = 1;
inline constexpr int kCharSpacingCode = 2;
inline constexpr int kRaiseCode = 3;
inline constexpr int kMoveBackCode = 4;

// The decoded code of a value for a kind (low byte class, high byte
// parameter), the value clamped to the kind's range.
std::uint16_t CodeParameterCode(int kind, std::int64_t value);

class CodeParameterDialog : public QDialog {
 public:
  CodeParameterDialog(document::CEFADDoc& doc, int kind, QWidget* parent = nullptr);

  // Set by the caller before running the dialog (GBK).
  std::string title;
  std::string prompt;
  int startValue = 0;

  // Reads the edit and gives the code of its value.
  std::uint16_t ComputeCode() const;
  CodeSamplePreview* Preview() const { return preview_; }

  int exec() override;
  void accept() override;

 private:
  void UpdatePreview();
  void Step(int delta);

  document::CEFADDoc& doc_;
  int kind_;
  QLineEdit* edit_ = nullptr;  // 1083
  CodeSamplePreview* preview_ = nullptr;
};

// The entry points: each opens its dialog, stores the chosen code in the
// document's ControlCodeChoice and answers true; false when cancelled. They
// do not clear the choice first.
bool AskLineSpacingCode(document::CEFADDoc& doc, QWidget* parent = nullptr);
bool AskCharSpacingCode(document::CEFADDoc& doc, QWidget* parent = nullptr);
bool AskCharRaiseCode(document::CEFADDoc& doc, QWidget* parent = nullptr);
bool AskCharBackspaceCode(document::CEFADDoc& doc, QWidget* parent = nullptr);
// ColorCodeKind 0 foreground ("fc("), 1 background ("bc("), 2 hollow
// interior ("fo("), 3 table line ("tc(").
bool AskColorCode(document::CEFADDoc& doc, int kind, QWidget* parent = nullptr);

// What AskColorCode stores for a colour dialog's answer: a swatch (0 to 30),
// -2 the fourth button, -1 a colour of the user's own. Exposed for tests.
void StoreColorChoice(document::CEFADDoc& doc, int kind, int choice, std::uint32_t customColor);

}  // namespace dialogs
