// 公路路基土石方调配: the start-up window of Zentrix and its only menu. Ten
// labels act as menu entries, nine picture buttons run the other commands,
// a clock and a status label; every window it opens is modal.
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>

#include "platform/qt/qt_forms.h"
#include "zentrix/frontend/import.h"

class QComboBox;

namespace zentrix {

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  using Hook = std::function<void(QWidget* parent)>;

  explicit MainWindow(std::filesystem::path jobFolder, QWidget* parent = nullptr);

  // Image8: opens 调配过程数据, which prepares the process data and writes the
  // distribution-table drawing script.
  void SetDistributionDrawingHook(Hook hook) { distributionDrawing_ = std::move(hook); }
  // Image12: writes the per-kilometre quantity table script.
  void SetPerKmQuantityScriptHook(Hook hook) { perKmQuantityScript_ = std::move(hook); }

  // A label or picture of the window by its name (Label2, Image8, ...).
  platform::FormLabel* Control(const char* name) const;
  int ToggleCount() const { return toggleCount_; }
  const std::filesystem::path& JobFolder() const { return job_; }

  // Scales the whole form down when it is larger than `available` (the
  // screen's free area less the window frame); a form that fits stays.
  void FitInto(QSize available);

  // The operations of the window.
  void InitMainWindow();
  void UpdateClock();
  void ToggleBackground();
  void ExitProgram();
  // Image5: 调配参数设置 as a modal window.
  void OpenParametersDialog();
  // Image8: 调配过程数据 as a modal window.
  void OpenDistributionDrawing();
  // Label10, Label11, Label12, Label14: the package's import window.
  void OpenImportForm(Package p);
  // Label2: 转换目录.
  void OpenConversionForm();
  // Label3 (调配): the status label becomes one blank, then morvex.exe starts.
  void RunDistributionProgram();
  // Image12: the per-kilometre quantity table script.
  void WritePerKmQuantityScript();
  // The button families: a press gives border style 1, a release 0.
  void PressButton(platform::FormLabel* c);
  void ReleaseButton(platform::FormLabel* c);
  void HighlightMenuLabel(platform::FormLabel* label);
  void ClearMenuHighlight(bool withLabel14);

 private:
  platform::FormLabel* AddLabel(const char* name, const QString& caption, QRect where, int pointSize, bool bold);
  platform::PictureButton* AddButton(const char* name, platform::ButtonPicture picture, const QString& tooltip,
                                     QPoint where);
  // Press gives border style 1; release gives 0, then runs `action`.
  void OnRelease(platform::FormLabel* c, std::function<void()> action);
  // Press gives border style 1; release gives 0; click runs `action`.
  void OnClick(platform::FormLabel* c, std::function<void()> action);
  void OpenModal(platform::FormWindow* w);

  std::filesystem::path job_;
  platform::FormLabel* background1_ = nullptr;  // Image2
  platform::FormLabel* background2_ = nullptr;  // Image9
  platform::FormLabel* clock_ = nullptr;        // Label8
  platform::FormLabel* status_ = nullptr;       // Label9
  QComboBox* drive_ = nullptr;                  // Drive1
  platform::FormTimer* timer1_ = nullptr;
  std::vector<platform::FormLabel*> menu_;  // the ten menu labels
  Hook distributionDrawing_;
  Hook perKmQuantityScript_;
  std::uint16_t toggleCount_ = 0;
};

}  // namespace zentrix
