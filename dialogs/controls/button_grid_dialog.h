// The base of the print-control dialogs that are grids of flat buttons
// (ButtonGridDialog): each choice is one CFlatTextButton whose caption ends
// in its grid cell, "^" with the row and column digits (GridCaptionTag). A
// choice is made by a click, by the button's key letter, or by moving the
// focus with the arrow keys and pressing Enter; the base gives every grid
// the arrow-key movement, the Enter rule and the key letters, and hands the
// buttons' messages ("FlatStateChanged", "DrawButton") to the subclass.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <span>
#include <vector>

#include "dialogs/controls/flat_button.h"

class QGridLayout;
class QPushButton;

namespace dialogs {

// A group box whose child controls' messages go on to the dialog that holds
// it (the grid buttons report to their parent).
class GridGroupBox : public QGroupBox {
 public:
  explicit GridGroupBox(const QString& title, QWidget* parent = nullptr);
  QGridLayout* Grid() const { return grid_; }

 protected:
  bool event(QEvent* event) override;

 private:
  QGridLayout* grid_;
};

// One grid button's cell, built afresh for one key press.
struct GridCell {
  unsigned char row = 0;
  unsigned char column = 0;
  unsigned char usable = 0;  // enabled and visible
};

class ButtonGridDialog : public QDialog {
 public:
  explicit ButtonGridDialog(QWidget* parent = nullptr);

  // Creates a grid button with its caption (UTF-8, ending in its tag) and
  // control id in the area (its grid cell from the tag), or in the dialog's
  // own grid without an area. The button is the dialog's to keep.
  CFlatTextButton* AddGridButton(int id, const char* captionUtf8, GridGroupBox* area, QSize size = QSize(120, 26));
  // A push button that is no grid button: its clicks run OnCommand(id).
  QPushButton* AddPushButton(int id, const char* textUtf8, QWidget* parent = nullptr);

  std::span<CFlatTextButton* const> Buttons() const { return buttons_; }
  CFlatTextButton* ButtonById(int id) const;
  QWidget* ControlById(int id) const;

  // The two digits of a complete GridCaptionTag at the end of the caption
  // (blanks at both ends trimmed): "^", then exactly two digits 1 to 9.
  static bool GetGridPosition(const CFlatButton& button, int& row, int& column);
  bool GetGridPosition(int index, int& row, int& column) const;

  // "ArrowMove": moves the focus from the cell (row * 10 + column) by the
  // virtual key (End, Home, Left, Up, Right, Down); nothing when one button
  // has no tag or no usable cell is met.
  int OnArrowMove(int key, int cell);
  // "FlatAllButton": every grid button but the one given loses its highlight.
  int OnFlatAllButton(const QWidget* except);

  // The command of a control id, as a click on it runs; id 1 is Enter.
  // True when the dialog handled it.
  virtual bool OnCommand(int id);
  // The Enter rule: the focused control of this dialog, other than the OK
  // button, gives its id; otherwise 1.
  int EnterCommand() const;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  // A grid button became highlighted (state 1) or returned to normal (0).
  virtual void OnFlatStateChanged(CFlatButton* /*button*/, int /*state*/) {}
  // Paints the face of a button with OwnerDrawsFace set.
  virtual void OnDrawButton(const DrawButtonInfo& /*info*/) {}

  // The dialog's own grid, used when no area is given.
  QGridLayout* OwnGrid();

 private:
  std::vector<CFlatTextButton*> buttons_;
  QGridLayout* ownGrid_ = nullptr;
};

// The control id of a widget of the dialogs: a flat button's own, else the
// one its object name carries; 0 for none.
int ControlIdOf(const QObject* widget);

}  // namespace dialogs
