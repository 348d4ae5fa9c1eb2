// Floating tool bars stay within reach: a bar dragged so that its corner
// leaves the screen snaps back with at least 50 pixels of its top-left
// corner area on the screen.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

namespace app {

class CDockFrameWnd : public QObject {
  Q_OBJECT

 public:
  explicit CDockFrameWnd(QObject* parent = nullptr) : QObject(parent) {}
  // The top-left corner of a floating window moved to `at` on a screen of
  // that area.
  static QPoint Clamp(QPoint at, const QRect& screen);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace app
