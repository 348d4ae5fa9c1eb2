// What the program looks at in every input event before the windows do:
// the splash window closes on a key or a click (which goes on to its
// target), Alt pressed alone never reaches the menu bar or the editing
// windows, Esc inside a menu leaves the menu bar with one press, and Esc in
// the main window with no document open opens the menu bar.
#pragma once

#include <QObject>

class QKeyEvent;

namespace app {

class CEFADApp;

class AppEventFilter : public QObject {
  Q_OBJECT

 public:
  explicit AppEventFilter(CEFADApp& app, QObject* parent = nullptr);

  // The application's pre-translation of one event: true when it is
  // swallowed.
  bool PreTranslate(QObject* target, QEvent* event);
  // The menu keyboard filter of a key event inside a menu; true when it is
  // swallowed.
  bool ProcessMenuKey(QObject* target, QKeyEvent* event);

  // Left or right Alt pressed or released alone.
  static bool IsAltAlone(const QKeyEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CEFADApp& app_;
  bool resending_ = false;
};

}  // namespace app
