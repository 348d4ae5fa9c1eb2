// The report options dialog ("报表生成对话框"): the settings of an existing
// report template adjusted before the report is generated: the records,
// page numbers, date, page length and gaps, and the card layout.
#pragma once

#include <QDialog>
#include <map>

class QCheckBox;
class QGroupBox;
class QRadioButton;

namespace database {
struct ReportSettings;
}

namespace dialogs {

class NumberEdit;
class NumberSpin;

class ReportDialog : public QDialog {
 public:
  // The settings are written back on OK (also when OK is refused).
  ReportDialog(database::ReportSettings& settings, QWidget* parent = nullptr);

  void accept() override;

  // The edit, spin or other control of an id (null when none).
  NumberEdit* Edit(int id) const;
  NumberSpin* Spin(int id) const;
  QCheckBox* Check(int id) const;

 private:
  void Fill();
  void UpdateEnabled();
  void WriteBack();
  // The failing test's message and field, or false when all pass.
  bool Refuse(const std::string& gbk, int focusId);

  database::ReportSettings& settings_;
  std::map<int, NumberEdit*> edits_;
  std::map<int, NumberSpin*> spins_;
  std::map<int, QCheckBox*> checks_;
  std::map<int, QWidget*> labels_;
  QGroupBox* pageEndGroup_ = nullptr;   // 1215
  QRadioButton* byCompress_ = nullptr;  // 1116 "根据是否压缩"
  QRadioButton* wanted_ = nullptr;      // 1117 "要"
  QRadioButton* notWanted_ = nullptr;   // 1118 "不要"
};

}  // namespace dialogs
