// The tiling settings dialog (逻辑纸张平铺参数设置): how several logical pages
// are tiled on one printer sheet. It edits print options given to it (the
// print properties' working copy) and changes them only on OK.
//
// The print options keep the tiling as: left and top offsets of the tiled
// block (m_horizontalOffset, m_verticalOffset), the blank space between
// tiles across and down (m_horizontalSpacing, m_verticalSpacing), the tile
// columns and rows (m_valueA, m_valueB); -1 marks automatic offsets or
// counts (both of a pair), lengths in 0.1 mm.
#pragma once

#include <QDialog>

#include "document/print/print_info.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace dialogs {

class SpinArrows;

class TileSettingsDialog : public QDialog {
 public:
  TileSettingsDialog(document::CDocPrintInfo& info, QWidget* parent = nullptr);

  // The OK button's work: the fields into the print options, then IDOK.
  void Confirm();
  // A click on a spin's arrow (the spin's id).
  void StepSpin(int spinId, bool up);

 private:
  void EnableFields();

  document::CDocPrintInfo& info_;
  QRadioButton* offsetsAuto_ = nullptr;
  QRadioButton* offsetsGiven_ = nullptr;
  QRadioButton* countsAuto_ = nullptr;
  QRadioButton* countsGiven_ = nullptr;
  QLineEdit* top_ = nullptr;
  QLineEdit* left_ = nullptr;
  QLineEdit* columns_ = nullptr;
  QLineEdit* rows_ = nullptr;
  QLineEdit* gapAcross_ = nullptr;
  QLineEdit* gapDown_ = nullptr;
  QCheckBox* separators_ = nullptr;
  SpinArrows* topSpin_ = nullptr;
  SpinArrows* leftSpin_ = nullptr;
  SpinArrows* columnsSpin_ = nullptr;
  SpinArrows* rowsSpin_ = nullptr;
};

}  // namespace dialogs
