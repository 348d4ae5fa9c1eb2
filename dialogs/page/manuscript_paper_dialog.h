// ManuscriptPaperDialog (稿纸生成对话框): the paper format of generated
// manuscript paper: lines per page and cells per line (three presets or
// custom), the grid colour, the first page number, side and top/bottom
// borders, the correction column, empty paper and the total page count.
// The command reads the members after OK; ranges are checked there.
#pragma once

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace document {
class CEFADDoc;
}

namespace dialogs {

class ColorPalettePopup;

class ManuscriptPaperDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ManuscriptPaperDialog(QWidget* parent = nullptr);

  std::uint16_t m_linesPerPage = 20;
  std::uint16_t m_cellsPerLine = 20;
  std::uint8_t m_gridColor = 0;  // one of the 32 named colours
  std::int32_t m_firstPageNumber = 1;
  std::uint8_t m_sideBorders = 1;
  std::uint8_t m_topBottomBorders = 1;
  std::uint16_t m_correctionColumn = 0;
  std::uint8_t m_emptyPaper = 0;
  std::uint8_t m_printTotal = 0;

  // Shows the members in the controls (the matching preset checked).
  void OnInitDialog();
  // Reads the controls into the members and closes with OK.
  void OnOK();
  // Enables the custom size and the total page count as the controls ask.
  void UpdateEnabling();
  // A spin of the edit with this id: delta 0 or below adds one.
  void OnSpin(int editId, int delta);
  // Chooses a named colour for the grid (its index); nothing for -1.
  void SetGridColor(int index);
  // The colour button opens the colour popup under it (the colours of the
  // table only), or closes it.
  void OnColorButton();
  ColorPalettePopup& ColorPopup() { return *colorPopup_; }

  void accept() override { OnOK(); }

  // Margins that centre the generated grid on the paper.
  static void CenterOnPaper(document::CEFADDoc& doc);

 protected:
  bool event(QEvent* event) override;

 private:
  QLineEdit* Edit(int id) const;
  void PaintColorButton();

  QRadioButton* presets_[4] = {};    // 1116 to 1119
  QLineEdit* lines_ = nullptr;       // 1037
  QLineEdit* cells_ = nullptr;       // 1038
  QLineEdit* firstPage_ = nullptr;   // 1040
  QLineEdit* correction_ = nullptr;  // 1042
  QSpinBox* spins_[4] = {};          // 1036, 1039, 1041, 1043
  QToolButton* color_ = nullptr;     // 1202
  QCheckBox* topBottom_ = nullptr;   // 1105
  QCheckBox* sides_ = nullptr;       // 1106
  QCheckBox* empty_ = nullptr;       // 1107
  QCheckBox* total_ = nullptr;       // 1109
  ColorPalettePopup* colorPopup_ = nullptr;
};

}  // namespace dialogs
