// The two small grids that drop down under a button of another dialog: the
// line styles (LineStylePopup, 14 styles and a "none" button) and the
// colours (ColorPalettePopup, the 32 named colours and "其它颜色..."). Each
// is a modeless window without a caption, kept by its owner for the owner's
// lifetime and opened afresh each time; it reports the choice to its owner
// with "LineChanged" or "ColorChanged" (wParam the style or colour, lParam
// the tag the owner gave it) and closes when a choice is made, on Enter or
// Escape without a focused grid button, and when it loses the activation.
#pragma once

#include "dialogs/controls/button_grid_dialog.h"
#include "platform/device_context.h"

class QWidget;
class QWindow;

namespace dialogs {

class FrameStatic;

// The part the two popups share: the owner, the tag, showing under a button
// and closing on the loss of activation.
class GridPopup : public ButtonGridDialog {
 public:
  // The window that receives the popup's message; the owning dialog sets it
  // to itself. The popup is a window of its own above the owner.
  QWidget* owner = nullptr;

  void SetTag(int tag) { tag_ = tag; }
  int Tag() const { return tag_; }

  // Whether the popup's window is open.
  bool IsOpen() const { return isVisible(); }
  // Opens the window with its top-left corner at the bottom-left corner of
  // the button, kept on the screen, and gives it the activation.
  void ShowUnder(const QWidget* button);
  // Closes the window; the object stays for the next opening.
  void DestroyWindow();

 protected:
  explicit GridPopup(QWidget* owner);

  // Whether the loss of activation closes the window now.
  virtual bool ClosesOnDeactivation() const { return true; }
  // The id that Enter chooses: the focused grid button's id when it lies in
  // [first, last], else 1.
  int EnterId(int first, int last) const;
  // Gives the popup the activation; the focus windows met before it has it
  // do not close it.
  void AwaitActivation();

 private:
  // Another window got the keyboard: the popup lost the activation.
  void OnFocusWindowChanged(QWindow* focus);

  int tag_ = -1;
  bool awaitingActivation_ = false;
};

class LineStylePopup : public GridPopup {
 public:
  static constexpr int kFirstStyleId = 1108;  // style 1; 1121 is style 14
  static constexpr int kNoneId = 1122;

  explicit LineStylePopup(QWidget* owner);

  // Marks the style's button: 0 the "none" button, 1 to 14 a style; any
  // other value marks none.
  void SetSelection(int style);
  // The caption of the "none" button, with its tag (UTF-8, "无页眉线^81").
  void SetNoneCaption(const char* captionUtf8);

  bool OnCommand(int id) override;

 protected:
  void OnDrawButton(const DrawButtonInfo& info) override;
};

class ColorPalettePopup : public GridPopup {
 public:
  static constexpr int kFirstColorId = 1108;  // row 0 of NamedColorTable; 1139 is row 31
  static constexpr int kOtherColorId = 1140;

  explicit ColorPalettePopup(QWidget* owner);

  // Checks each colour button whose colour equals the value; a colour not in
  // the table checks none.
  void SetSelection(platform::ColorRef color);

  bool OnCommand(int id) override;
  // True while the colour dialog of "其它颜色..." runs.
  bool ColorDialogOpen() const { return colorDialogOpen_; }

 protected:
  void OnDrawButton(const DrawButtonInfo& info) override;
  bool ClosesOnDeactivation() const override { return !colorDialogOpen_; }

 private:
  bool colorDialogOpen_ = false;
};

}  // namespace dialogs
