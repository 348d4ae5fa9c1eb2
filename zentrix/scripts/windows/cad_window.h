// The two job windows of the distribution drawings. Each does its whole job
// on the first tick of its timer and then closes itself.
#pragma once

#include <filesystem>

#include "platform/qt/qt_forms.h"

class QComboBox;
class QLabel;

namespace zentrix {
class MainWindow;
}

namespace zentrix::scripts {

// 调配过程数据: prepares the process rows, then shows CAD表格 modally and
// closes when it has closed (or after a failure, without showing it).
class ProcessDataWindow : public platform::FormWindow {
  Q_OBJECT
 public:
  explicit ProcessDataWindow(std::filesystem::path folder, QWidget* parent = nullptr);
  // The job of the first tick of Timer1.
  void PrepareProcessDataJob();
  bool JobRan() const { return jobRan_; }

 private:
  std::filesystem::path folder_;
  QLabel* image1_;
  platform::FormTimer* timer1_;
  bool jobRan_ = false;
};

// CAD表格: writes the distribution drawing script, starts AutoCAD and closes.
class CadTableWindow : public platform::FormWindow {
  Q_OBJECT
 public:
  explicit CadTableWindow(std::filesystem::path folder, QWidget* parent = nullptr);
  // The job of the first tick of Timer1 (WriteDistributionTableScript).
  void WriteDistributionTableScriptJob();
  bool Succeeded() const { return succeeded_; }

 private:
  std::filesystem::path folder_;
  QLabel* image1_;
  QLabel* label3_[2];
  QComboBox* drive1_;
  platform::FormTimer* timer1_;
  bool succeeded_ = false;
  bool jobRan_ = false;
};

// The main window's Image8: shows 调配过程数据 modally.
void OpenProcessDataWindow(const std::filesystem::path& folder, QWidget* parent);
// The main window's Image12: writes the per-kilometre quantity table script.
void RunPerKmQuantityScript(const std::filesystem::path& folder, QWidget* parent);
// Gives the main window's Image8 and Image12 the two operations above.
void ConnectDrawingButtons(MainWindow& window);

}  // namespace zentrix::scripts
