// The zoom bar: a tool bar with a combo box through which the active page
// window's zoom is shown and set, and the button of the display scale
// dialog. It talks to the page window only through the application's zoom
// bar messages.
#pragma once

#include <QComboBox>
#include <QToolBar>
#include <string>
#include <string_view>

#include "app/shell/frame_tool_bar.h"

namespace app {

class CEFADApp;

// The messages of the zoom bar to the active page window, and its answers.
enum ZoomBarMessage : int {
  kZoomHasFocus = 110,     // does the page window hold the focus (answer in x)
  kZoomTakeFocus = 111,    // the page window takes the focus
  kZoomEditing = 112,      // the zoom box is being edited
  kZoomEditingDone = 113,  // ... no longer
  kZoomGetFactors = 114,   // the zoom factors x and y, per mille
  kZoomSetText = 115,      // sets the zoom from a text
  kZoomDone = 119,
  kZoomNoPageView = 109,
  kZoomBadValue = 116,
  kZoomUnknownCode = 117,
  kZoomIsActive = 118,  // is there an active page window
  kZoomLeaveFitMode = 135,
};

class ZoomComboBox : public QComboBox {
  Q_OBJECT

 public:
  static constexpr int kControlId = 108;
  static constexpr int kWidth = 80;
  explicit ZoomComboBox(QWidget* parent = nullptr);
  // The selected item's text, or the edit text when none is selected (UTF-8).
  std::string GetText() const;
  // Selects the item equal to (exact) or beginning with the text, else shows
  // the text in the edit field; nothing when the text is shown already.
  void SetText(std::string_view text, bool exact);

  void hidePopup() override;

 signals:
  void closedUp();
};

class ZoomBar : public FrameToolBar {
  Q_OBJECT

 public:
  static constexpr int kBarId = 121;
  static constexpr int kScaleDialogCommand = 122;
  ZoomBar(CEFADApp& app, QWidget* parent = nullptr);
  ~ZoomBar() override;

  ZoomComboBox* Combo() const { return combo_; }
  // Shows the active page window's zoom ("100.0", "150.0/100.0"), or
  // nothing.
  void RefreshText();
  // Sets the page window's zoom from the text, then shows what it took.
  void ApplyText(std::string_view text);
  // The idle update: enabled and showing the zoom while a page window is
  // active, empty and disabled otherwise.
  void UpdateState();
  // The text of zoom factors in per mille: "x.x", or "x.x/y.y" when they
  // differ.
  static std::string FactorsText(int x, int y);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int Send(int code, std::string_view text = {});
  int Send(int code, int& x, int& y, std::string_view text = {});
  void OnFocusIn();
  void OnFocusOut();

  CEFADApp& app_;
  ZoomComboBox* combo_ = nullptr;
  // The zoom box is being edited: it has the focus from outside.
  bool editing_ = false;
};

}  // namespace app
