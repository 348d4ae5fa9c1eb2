// The forms toolkit the Zentrix windows are made of, over Qt Widgets:
// labels that act as menu entries, picture buttons, text boxes, the
// drive/folder/file list, timers whose first tick runs a job once, modal
// windows, and the pictures of the program (drawn here). Message boxes and
// the one-line input box are the QtPrompter's.
//
// A FormLabel or PictureButton reports press (mouse button down over it),
// release (button up over it), click (a release after a press over it) and
// hover (every mouse move over it, not only on entering). Its border style
// is 0 (none) or 1 (a single fixed line).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>

class QComboBox;
class QListWidget;
class QListWidgetItem;

namespace platform {

class FormLabel : public QLabel {
  Q_OBJECT
 public:
  explicit FormLabel(QWidget* parent = nullptr);
  FormLabel(const QString& caption, QWidget* parent);

  void setBorderStyle(int style);
  int borderStyle() const { return borderStyle_; }
  // Text colour of the caption.
  void setForeColor(const QColor& c);
  QColor foreColor() const { return foreColor_; }

 signals:
  void pressed();
  void released();
  void clicked();
  void hovered();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  int borderStyle_ = 0;
  bool down_ = false;
  QColor foreColor_;
};

// A picture that acts as a button; its tooltip names its command.
class PictureButton : public FormLabel {
  Q_OBJECT
 public:
  PictureButton(const QPixmap& picture, const QString& tooltip, QWidget* parent);
};

// A timer of a window. Interval ticks call `tick`; RunOnFirstTick runs a
// job on the first tick only and stops the timer.
class FormTimer : public QObject {
  Q_OBJECT
 public:
  explicit FormTimer(QObject* parent = nullptr);
  void Start(int intervalMs, std::function<void()> tick);
  void RunOnFirstTick(std::function<void()> job, int intervalMs = 1);
  void Stop();
  bool IsActive() const { return timer_.isActive(); }

 private:
  QTimer timer_;
  std::function<void()> tick_;
  bool once_ = false;
};

// The drive list (Drive1), the folder list (Dir1) and the file list (File1)
// of a list window. File1 shows the files of the folder whose names match
// the pattern without regard to case; a double-click on one reports its
// full path.
class FileListPanel : public QWidget {
  Q_OBJECT
 public:
  FileListPanel(const QString& pattern, QWidget* parent);
  void SetFolder(const std::filesystem::path& folder);
  const std::filesystem::path& Folder() const { return folder_; }
  // Names in File1, in order.
  QStringList FileNames() const;
  // Acts as a double-click on the file of that name in File1.
  bool ActivateFile(const QString& name);

  QComboBox* drives() const { return drives_; }
  QListWidget* folders() const { return folders_; }
  QListWidget* files() const { return files_; }

 signals:
  void fileActivated(const QString& fullPath);

 private:
  void FillDrives();
  void FillLists();

  QString pattern_;
  std::filesystem::path folder_;
  QLabel* path_;
  QComboBox* drives_;
  QListWidget* folders_;
  QListWidget* files_;
};

// A modal window of the program. RunModal shows it and waits until it closes
// through the program's modal runner (tests install one that does not wait).
class FormWindow : public QDialog {
  Q_OBJECT
 public:
  explicit FormWindow(QWidget* parent = nullptr);
  int RunModal();
};

using ModalRunner = std::function<int(FormWindow&)>;
// Installs the runner of modal windows (nullptr: exec); returns the old one.
ModalRunner SetModalRunner(ModalRunner runner);

// The pictures of the program.
enum class ButtonPicture {
  Exit,
  Help,
  Title,
  Parameters,
  Reset,
  Drawing,
  About,
  Face,
  QuantityDrawing,
  Emblem,
  Save,
  Keep
};
QPixmap MakeButtonPicture(ButtonPicture kind, int size = 40);
// The background of the main window: variant 0 (Image2) or 1 (Image9);
// variant 2 is the plain background of a dialog.
QPixmap MakeBackground(QSize size, int variant);

}  // namespace platform
