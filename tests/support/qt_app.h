// The one QApplication of a test program, made on first use and kept to the
// end of the process (destroying it among the static destructors crashes in
// the window system's device list), and the look-up of a window's child by
// its object name.
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

namespace efadtest {

inline QApplication& EnsureQtApp() {
  static int argc = 1;
  static char name[] = "efad_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
    return new QApplication(argc, argv);
  }();
  return *app;
}

// The messages Qt prints while one lives, kept.
class QtMessages {
 public:
  QtMessages() {
    current_ = this;
    old_ = qInstallMessageHandler(&QtMessages::Keep);
  }
  ~QtMessages() {
    qInstallMessageHandler(old_);
    current_ = nullptr;
  }
  QtMessages(const QtMessages&) = delete;
  QtMessages& operator=(const QtMessages&) = delete;
  std::vector<std::string> texts;

 private:
  static void Keep(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (current_) current_->texts.push_back(text.toStdString());
  }
  static inline QtMessages* current_ = nullptr;
  QtMessageHandler old_ = nullptr;
};

// The child widget of type W whose object name is `name`, or none.
template <class W>
W* Child(QWidget* parent, const char* name) {
  return parent->findChild<W*>(QString::fromLatin1(name));
}

}  // namespace efadtest
