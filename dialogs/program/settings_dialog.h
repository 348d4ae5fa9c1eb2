// SystemSettingsDialog (系统设置对话框), the command Set-Sys: the auto-save
// interval, the backup files kept at a save, the text boxes' automatic
// layout, font smoothing at start-up and the profile file of the next
// start. Nothing is applied at once: every setting is read where it is used
// (auto-save at idle, backups when a document is saved, the profile file and
// font smoothing at the next start).
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabBar;
class QGroupBox;

namespace dialogs {

// The settings the dialog edits, where the application settings keep them.
std::int32_t& TextBoxAutoFormatSetting();  // 0/1: text boxes re-flow their text
std::int32_t& FontSmoothingSetting();      // 0/1: smoothed fonts from the next start
std::int32_t& SettingsPageSetting();       // the dialog's tab shown last

class SystemSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // Builds the controls and fills them from the settings (OnInitDialog);
  // the profile files are those of the program folder (GBK, ending in "/").
  explicit SystemSettingsDialog(std::string programFolder, QWidget* parent = nullptr);

  // Fills the controls from the settings; true.
  bool OnInitDialog();
  // Stores the settings and closes the dialog.
  void OnOK();
  // Lists one profile file of the program folder (a name relative to it).
  void AddProfileEntry(std::string_view name);
  // Shows the controls of the selected tab page.
  void ShowTabPage();

  // The check boxes 1309 and 1312 were clicked.
  void OnAutoSaveClicked();
  void OnBackupClicked();
  // The up-down controls 1310 and 1314 report a change (0 or less: up).
  void OnIntervalDeltaPos(int delta);
  void OnLevelsDeltaPos(int delta);
  // The tab 1200 changed its selection.
  void OnTabChanged(int page);

  // The listed profile files in list order (GBK names).
  const std::vector<std::string>& ProfileNames() const { return profileNames_; }

  void accept() override { OnOK(); }

 private:
  QTabBar* tabs_ = nullptr;          // 1200
  QCheckBox* autoSave_ = nullptr;    // 1309 "是否定时自动保存编辑现场"
  QLabel* intervalLabel_ = nullptr;  // 1153
  QLineEdit* interval_ = nullptr;    // 1311: tenths of a minute, with "分钟"
  QStackedWidget* pages_ = nullptr;
  QSpinBox* intervalSpin_ = nullptr;    // 1310
  QCheckBox* backup_ = nullptr;         // 1312 "存盘时是否保存备份文件"
  QLabel* levelsLabel_ = nullptr;       // 1154
  QLineEdit* levels_ = nullptr;         // 1313
  QSpinBox* levelsSpin_ = nullptr;      // 1314
  QCheckBox* textBoxFormat_ = nullptr;  // 1315 "文本框是否自动排版"
  QGroupBox* backupMode_ = nullptr;     // 1316 "备份文件保存方式"
  QRadioButton* firstSave_ = nullptr;   // 1317 "第一次存盘时保存"
  QRadioButton* everySave_ = nullptr;   // 1318 "每次存盘时都保存"
  QCheckBox* smoothFonts_ = nullptr;    // 1319 "进入EFAD后使用Windows平滑字体"
  QListWidget* profiles_ = nullptr;     // 1034
  std::vector<std::string> profileNames_;
  std::string programFolder_;
};

// Formats tenths with one decimal and a unit ("8.0分钟", GBK unit).
std::string FormatTenthsWithUnit(int tenths, std::string_view unitGbk);
// Reads a number of tenths from an edit text: digits (full-width ones too),
// an optional point with one decimal and a leading minus ("-" or the
// full-width dash); what follows the number (its unit) is ignored. 0 when no
// digit starts the text.
int ParseTenths(std::string_view gbk);
// Reads an integer the same way.
int ParseInteger(std::string_view gbk);

// Set-Sys: runs the dialog modally over the parent.
void RunSystemSettingsDialog(QWidget* parent, const std::string& programFolder);

}  // namespace dialogs
