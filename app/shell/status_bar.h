// MainStatusBar, the main window's status bar: the message area with its
// status icon ("^1" to "^8" in front of a text), the five state panes at the
// right end, and the nested progress display of long operations.
#pragma once

#include <QStatusBar>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QPixmap;
class QProgressBar;
class QToolButton;

namespace app {

class MainStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  // Control ids of the panes: typesetting, insert, line lock, caret line,
  // caret column.
  static constexpr std::array<int, 5> kPaneIds = {190, 191, 192, 193, 194};
  // Width of a pane: 16 times its units plus 10.
  static constexpr std::array<int, 5> kPaneUnits = {2, 2, 3, 4, 4};
  static constexpr int PaneWidth(int pane) { return 16 * kPaneUnits[static_cast<std::size_t>(pane)] + 10; }

  explicit MainStatusBar(QWidget* parent = nullptr);

  // Nested progress display: only the outermost begin counts; with a delay
  // the display waits for the first SetProgress after the delay.
  void BeginProgress(std::string_view text, std::uint32_t delayMs, bool waitCursor);
  void SetProgress(int percent);
  void EndProgress();
  // Whether the user asked to stop the operation in progress: by the stop
  // button beside the progress bar (shown from the first question on) or by
  // Esc. Asking lets the window's events run at most every kStopPollMs, but
  // input reaches only the stop button, so nothing else changes under the
  // running operation and no window closes.
  bool StopRequested();
  static constexpr std::uint32_t kStopPollMs = 50;
  QToolButton* StopButton() const { return ProgressControls().stop; }

  void HidePanes();
  void ShowPanes();
  // The state panes belong to a document: without one they are gone and
  // the message area takes the whole bar.
  void SetPanesAvailable(bool available);
  bool PanesAvailable() const { return panesAvailable_; }
  // 0: the message area, 1 to 5: a pane (GBK).
  std::string GetPaneText(int index) const;
  // Sets the text only when it differs (no repaint otherwise).
  void SetPaneText(int index, std::string_view text);

  // The status icons: 1 ready, 2 question, 3 attention, 4 message, 5 please
  // wait, 6 warning, 7 error, 8 switch; a null picture for other numbers.
  static constexpr int kIconSize = 15;
  static const QPixmap& StatusIcon(int icon);

  // The icon a text asks for (1 to 8) and the text after the prefix; 0 and
  // the text itself when it has none.
  static int SplitIcon(std::string_view text, std::string_view& rest);

  bool ProgressShown() const { return progressShown_ != 0; }
  int NestingCount() const { return nesting_; }
  int ProgressValue() const;
  QToolButton* Pane(int pane) const { return panes_[static_cast<std::size_t>(pane)]; }
  QProgressBar* ProgressControl() const { return ProgressControls().bar; }
  // Times the message area was set to a new text.
  int MessageChanges() const { return messageChanges_; }

  // The clock of the delayed display (tests give their own).
  std::function<std::uint32_t()> tickCount;

  // Runs when a pane is clicked, with its control id.
  std::function<void(int id)> onPaneClicked;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayoutChildren();
  // The progress bar and the stop button, made when a long operation first
  // needs them (hidden until then).
  struct Progress {
    QProgressBar* bar;
    QToolButton* stop;
  };
  Progress ProgressControls() const;
  std::uint32_t Now() const;
  // True while another window of the main window paints on the surface
  // this bar draws on (work that shows progress runs inside a paint).
  bool SurfaceBusy() const;
  // Shows the bar and its progress value at once, or with the next paint
  // while the surface is busy.
  void ShowNow();
  void SetBarValue(int percent);

  int nesting_ = 0;
  int delayPending_ = 0;
  int progressShown_ = 0;
  int waitCursor_ = 0;
  std::uint32_t startTime_ = 0;
  std::uint32_t delay_ = 0;
  int barX_ = 0;
  int textY_ = 0;
  std::string progressText_;
  mutable QProgressBar* progress_ = nullptr;
  mutable QToolButton* stop_ = nullptr;
  bool stopRequested_ = false;
  bool stopPolled_ = false;
  std::uint32_t lastStopPoll_ = 0;
  std::array<QToolButton*, 5> panes_{};
  int menuLoop_ = 0;
  bool panesAvailable_ = true;
  std::string message_;
  int messageChanges_ = 0;
};

}  // namespace app
