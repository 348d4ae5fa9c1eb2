// The print properties window (打印属性设置对话框, or 打印对话框 when a
// print job asks): the four tabs over a PrintPropertiesDialog's working copy
// of the print options. What the switches and fields do, and the printers,
// is the dialog's (document/print/print_properties.h); the window shows it,
// checks a field when the focus leaves it and applies the working copy on
// OK.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "dialogs/page/checked_tab_dialog.h"
#include "document/print/print_properties.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace dialogs {

class SpinArrows;

class PrintPropertiesWindow : public CheckedTabDialog {
 public:
  PrintPropertiesWindow(document::PrintPropertiesDialog& dialog, QWidget* parent = nullptr);

  // Builds the printer list when needed and runs the window: IDOK, 6 ("打印
  // 到文件(&F)") or IDCANCEL; IDCANCEL at once when there is no printer.
  int Run();

  // What the buttons do (ids 1, 6, 1501 confirm; 2 cancels).
  void Confirm(int id);
  // A spin's arrow.
  void StepSpin(document::PrintPropertiesDialog::Field field, bool up);

 protected:
  std::optional<std::string> CheckField(QLineEdit* field) override;
  // Accepted values show in the field's own form; the first page number
  // moves the range, the range's ends move each other.
  void FieldAccepted() override;

 private:
  void BuildTab0(QWidget* page);
  void BuildTab1(QWidget* page);
  void BuildTab2(QWidget* page);
  void BuildTab3(QWidget* page);
  void Initialise();
  void ShowFields();
  void ShowSwitches();
  void EnableDependents();
  void ShowPrinterPaper();
  QLineEdit* AddField(QWidget* page, QGridLayout* grid, int row, const char* label,
                      document::PrintPropertiesDialog::Field field, const char* spinId);
  QCheckBox* AddCheck(QWidget* page, const char* text, const char* id);
  QRadioButton* AddRadio(QWidget* page, const char* text, const char* id);
  QPushButton* AddButton(QWidget* page, const char* text, const char* id);
  void ShowField(document::PrintPropertiesDialog::Field field);

  document::PrintPropertiesDialog& dialog_;
  QComboBox* printers_ = nullptr;
  std::map<QLineEdit*, document::PrintPropertiesDialog::Field> fields_;
  std::map<document::PrintPropertiesDialog::Field, SpinArrows*> spins_;
};

// Makes PrintPropertiesDialog::DoModal show this window.
void InstallPrintPropertiesWindow();

}  // namespace dialogs
