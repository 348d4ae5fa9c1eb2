// The page setup dialog (页面设置对话框): paper, margins, header and footer,
// folding and page-number position of a document on four tabs, over a
// PageSetup working copy. "确定(&S) 并 进行打印设置" applies and ends with
// IDOK (the command then opens the print settings); "确定(&O) 并 退出对话框"
// applies and ends with IDCANCEL; "取消(&C)" ends without applying.
#pragma once

#include <QWidget>
#include <map>
#include <optional>
#include <string>

#include "dialogs/page/checked_tab_dialog.h"
#include "dialogs/controls/grid_popups.h"
#include "dialogs/controls/small_controls.h"
#include "dialogs/page/page_setup.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace dialogs {

class SpinArrows;

class PageFormatDialog : public CheckedTabDialog {
 public:
  PageFormatDialog(document::CEFADDoc& doc, QWidget* parent = nullptr);

  PageSetup& Setup() { return setup_; }
  // The buttons' work: 1 or 1488 apply, 2 cancels.
  void Confirm(int id);
  void StepSpin(PageSetup::Field field, bool up);
  // The line-style popup under the header (tag 1) or footer (2) line's
  // style button, the colour popup under its colour button (a second click
  // closes the open popup), and the background picture's dialog.
  void ChooseLineType(int tag);
  void ChooseLineColor(int tag);
  void ChooseBackgroundImage();
  LineStylePopup& LinePopup() { return *linePopup_; }
  ColorPalettePopup& ColorPopup() { return *colorPopup_; }

 protected:
  bool event(QEvent* event) override;
  std::optional<std::string> CheckField(QLineEdit* field) override;
  void FieldAccepted() override { Refresh(); }

 private:
  void BuildPaperTab(QWidget* page);
  void BuildMarginsTab(QWidget* page);
  void BuildHeaderTab(QWidget* page);
  void BuildFoldingTab(QWidget* page);
  QLineEdit* AddField(QWidget* page, QGridLayout* grid, int row, int column, const char* label, int labelId,
                      PageSetup::Field field, const char* spinId);
  QRadioButton* AddRadio(QWidget* page, const char* text, int id);
  void Refresh();
  void FillWidths(int tag);
  void RelabelMargins();
  // The popups' answers for the line of the tag.
  void OnLineChanged(int type, int tag);
  void OnColorChanged(platform::ColorRef color, int tag);

  PageSetup setup_;
  PageLayoutPreview* preview_ = nullptr;
  LineStylePopup* linePopup_ = nullptr;
  ColorPalettePopup* colorPopup_ = nullptr;
  std::map<QLineEdit*, PageSetup::Field> fields_;
};

// Runs the page setup dialog on a document and, when it ends with
// "确定(&S) 并 进行打印设置", the print settings; the dialog's result.
int RunPageSetup(document::CEFADDoc& doc, QWidget* parent);
// The print settings (print properties in settings mode) on a document.
int RunPrintSettings(document::CEFADDoc& doc);

}  // namespace dialogs
