// DisplayScaleDialog (设置页面编辑窗口显示比例): the zoom of the active page
// window, either so that a page shows at its real paper size (from the
// visible width of the screen the user measured) or so that the window just
// holds the page's width or height; it also switches the page window between
// paper pages and normal pages. The zoom goes through the zoom bar, whose
// box then shows it.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace pageview {
class CMainView;
}

namespace dialogs {

// What the dialog works on, as the main window finds it: the active page
// window (none when the active view is no page window) and the zoom bar,
// which takes the chosen zoom as its text ("100.0%").
struct DisplayScaleTarget {
  std::function<pageview::CMainView*()> activePageView;
  std::function<void(std::string_view)> applyZoomText;
};

class DisplayScaleDialog : public QDialog {
  Q_OBJECT

 public:
  explicit DisplayScaleDialog(DisplayScaleTarget target, QWidget* parent = nullptr);

  // The page window worked on, or none (set while the dialog initialises).
  pageview::CMainView* PageView() const { return m_pageView; }

  // Finds the page window and fills the controls; false (the focus is set).
  bool OnInitDialog();
  // Applies the choice; the dialog stays open on a bad width.
  void OnOK();
  // The check boxes 1000 and 1001 were clicked.
  void OnFitClicked();

  void accept() override { OnOK(); }

  // The screen's physical width in millimetres, as the screen reports it.
  static std::function<int()>& ScreenWidthMm();
  // Sends a page window command (32781 normal page, 32782 paper page) to the
  // page window.
  static std::function<void(pageview::CMainView&, int)>& SendPageCommand();

 private:
  DisplayScaleTarget target_;
  pageview::CMainView* m_pageView = nullptr;
  QLineEdit* width_ = nullptr;      // 137 "屏幕宽度(毫米):"
  QCheckBox* fitWidth_ = nullptr;   // 1000
  QCheckBox* fitHeight_ = nullptr;  // 1001
  QRadioButton* paper_ = nullptr;   // 1257 "纸张页面"
  QRadioButton* normal_ = nullptr;  // 1258 "普通页面"
};

// The scale of a typed screen width: 1000 for an empty text, else the
// screen's width times 1000 divided by the number read (truncated), 0 when
// it is not above 0.
int ScaleFromScreenWidth(const std::string& trimmedText, int screenWidthMm);

// The page window's command 122: runs the dialog modally.
void RunDisplayScaleDialog(QWidget* parent, DisplayScaleTarget target);

}  // namespace dialogs
