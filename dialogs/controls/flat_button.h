// Flat buttons: owner-drawn push buttons that look flat until the mouse is
// over them, can be checked (drawn pressed on a dithered face), can leave
// their face to their parent, and report to their parent through the
// registered messages "FlatStateChanged" (highlighted or not),
// "FlatAllButton" (take the highlight off the grid's other buttons),
// "ArrowMove" (an arrow key on a grid button) and "DrawButton" (paint my
// face). A grid button's caption ends with "^" and its row and column digits.
#pragma once

#include <QPushButton>
#include <QRect>
#include <string>

class QPainter;

namespace platform {
class DeviceContext;
}

namespace dialogs {

// The record sent with "DrawButton"; it lives on the button's stack during
// the send.
struct DrawButtonInfo {
  int controlId = 0;
  platform::DeviceContext* dc = nullptr;
  QPainter* painter = nullptr;
  const QRect* rect = nullptr;  // the face area
  int disabled = 0;
};

class CFlatButton : public QPushButton {
 public:
  explicit CFlatButton(QWidget* parent = nullptr);
  ~CFlatButton() override;

  // Creates the button as a child of the parent with the caption and the
  // control id.
  bool Create(const QString& caption, const QRect& rect, QWidget* parent, int id);

  // 1: the system highlight colour, centred; 2: the window-text colour,
  // left-aligned. Any other value changes nothing.
  void SetColorType(int scheme);
  void SetCheck(int checked);
  int GetCheck() const { return Checked; }
  // Requests the highlight (1) or its end (0) and repaints at once, or once
  // the event loop comes back when asked while a flat button paints.
  void SetHover(int hover);
  // Posts "FlatStateChanged" with the state to the parent.
  void NotifyStateChanged(int state);

  // Draws the button into the item rectangle: selected while pressed,
  // focus while it has the keyboard focus.
  void DrawItem(QPainter& painter, const QRect& item, bool selected, bool focus, bool disabled);

  // The number after the caption's "^" (row * 10 + column), or -1.
  int GridTag();

  int ControlId = 0;
  int AutoDelete = 0;
  std::string TipText;  // GBK
  QColor NormalTextColor;
  int TextAlign = 0;
  int OwnerDrawsFace = 0;
  int ThinEdges = 0;
  int PlainDisabledText = 0;
  int Checked = 0;
  int Hover = 0;
  int PendingHover = -1;
  int IgnoreNextMove = 1;
  int TagPosition = -2;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void LookUpTag();
  // The mouse left the button or another window took the mouse.
  void OnCaptureChanged();
  bool grabbing_ = false;
};

// A flat button with left-aligned text in the window-text colour.
class CFlatTextButton : public CFlatButton {
 public:
  explicit CFlatTextButton(QWidget* parent = nullptr);
};

}  // namespace dialogs
