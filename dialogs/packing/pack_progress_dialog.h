// The progress window of packing and unpacking (进程显示对话框): the log of
// files handled, two status lines, two bars, and the summary texts that take
// the bars' places at the end. Its button reads "进行中" while the job runs
// and "完成" once it has finished.
#pragma once

#include <QDialog>
#include <array>
#include <string_view>

#include "document/packages/package_progress.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace dialogs {

class PackProgressDialog : public QDialog, public document::PackageProgress {
  Q_OBJECT
 public:
  // Control ids of the window, used as object names ("c1034", ...).
  enum : int {
    kList = 1034,
    kStatus1 = 1413,
    kStatus2 = 1415,
    kBar1 = 1418,
    kBar2 = 1419,
    kStatus3 = 1420,
    kStatus4 = 1421,
    kButton = 2,
  };

  explicit PackProgressDialog(QWidget* parent = nullptr);

  // Shows the window centred, paints it and sets both bars to 0..100.
  void CreateModeless();
  // Unless append is set, the last line (if any) is replaced by text; the
  // line is selected and painted at once. Returns its index.
  int ShowLine(std::string_view text, bool append);
  // Kind 2 writes the second status line, 3 and 4 the texts in place of bar
  // 1 and bar 2 (hiding the bar), any other kind the first status line.
  void SetStatusText(std::string_view text, int kind);
  // Bar 2 is the second bar, any other bar the first.
  void SetBarPosition(int bar, int position);
  // Waits until the user presses the button; the dialog's result.
  int WaitForUser();

  // The progress as the packer and unpacker report it.
  void SetStatus(int line, std::string_view text) override { SetStatusText(text, line); }
  int AddLine(std::string_view text) override { return ShowLine(text, true); }
  void SetLine(int index, std::string_view text) override;
  void SetBar(int bar, int percent) override { SetBarPosition(bar, percent); }
  // Beep, and the button becomes "完成".
  void Finish() override;

  QString StatusText(int kind) const;
  QString LineText(int index) const;
  int LineCount() const;
  // False once status text 3 (bar 1) or 4 (bar 2) has taken the bar's place.
  bool BarShown(int bar) const;
  QString ButtonText() const;
  bool finished() const { return finished_; }

 private:
  void Repaint();
  QLabel* StatusLabel(int kind) const;
  std::array<QLabel*, 4> status_{};
  std::array<QProgressBar*, 2> bars_{};
  QListWidget* list_ = nullptr;
  QPushButton* button_ = nullptr;
  bool finished_ = false;
};

}  // namespace dialogs
