// The splash window: the program's picture for about a second while the
// main window is made; a key press or a click anywhere closes it sooner
// (and still reaches its target).
#pragma once

#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <filesystem>

class QPainter;

namespace app {

class SplashWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 536;
  static constexpr int kHeight = 347;
  static constexpr int kTimerMs = 1000;

  static void EnableSplashScreen(bool enable);
  // The folder where the picture, once drawn, is kept for the next start
  // (none: drawn at every start).
  static void SetPictureFolder(std::filesystem::path folder);
  // The file of the kept picture in that folder.
  static constexpr const char* kPictureFileName = "EFADSPLS.IMG";
  // Makes and shows the splash window over the owner (nothing when not
  // enabled or when one is shown already). It goes when its owner does.
  static void ShowSplashScreen(QWidget* owner);
  // Closes the splash window; the window it covered is painted at once
  // unless it is going away itself (`repaintOwner` false: the main window
  // closing).
  static void HideSplashScreen(bool repaintOwner = true);
  // Every input event of the program passes here first.
  static void PreTranslateAppMessage(QEvent::Type type);
  // The splash window shown now, or none.
  static SplashWindow* Current();

  bool TimerRunning() const { return timerId_ != 0; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  explicit SplashWindow(QWidget* owner);
  ~SplashWindow() override;
  int timerId_ = 0;
  // The window it is shown over: not its parent, so that showing the splash
  // window does not put the owner's window on the screen before the owner
  // is shown (it would come up at its own size first, then again
  // maximised).
  QPointer<QWidget> owner_;
  bool painted_ = false;
  // The picture as the window shows it, made before the window is shown.
  QImage picture_;
};

// Draws the splash picture with its top-left corner at (x, y); a screen of
// 8 bits per pixel or fewer gets the version in flat colours.
void PaintSplashPicture(QPainter& p, int x, int y, int bitsPerPixel);

}  // namespace app
