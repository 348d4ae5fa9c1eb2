// The graphic-object library ("图形对象插入"): a small modeless window with
// a tree of what can be placed on the page: lines and arrows, the two
// polylines and the 78 shapes in their five categories. Choosing an entry
// draws nothing: it makes a new object of that kind the object waiting to
// be placed in the active page window's document, which the user then
// drags out on the page. The window stays open for further choices; Esc or
// Enter close it and drop an object still waiting.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>

class QTreeWidget;

namespace pageview {
class CBaseCom;
class CMainView;
}  // namespace pageview

namespace dialogs {

class ShapeLibraryDialog : public QDialog {
 public:
  // Item data of the roots and groups, and of the six line entries.
  static constexpr int kGroupData = -1;
  static constexpr int kLine = -2, kForwardArrow = -3, kBackwardArrow = -4, kDoubleArrow = -5;
  static constexpr int kClosedPolyline = -6, kOpenPolyline = -7;

  // The window while it is open, else none.
  static ShapeLibraryDialog* Current();
  // The page window's opening command: pending modes cancelled; when the
  // library is open nothing more; otherwise the selection cleared, the
  // window made, filled, put where it was last and shown, and the focus
  // given back to the page window.
  static void Open(pageview::CMainView& view);
  // The page window the choices go to (the program installs the active
  // one; by default the window that opened the library).
  static std::function<pageview::CMainView*()>& ActivePageView();
  // The item data of the last choice (0, "简单文本框", at the start) and
  // the window's last top-left corner, for the whole run.
  static int LastChoice;
  static QPoint LastCorner;

  // The object an entry makes (none for a root or group).
  static std::unique_ptr<pageview::CBaseCom> MakeObject(int data);

  QTreeWidget* Tree() const { return tree_; }  // 1217
  void FillTree();
  void OnChooseItem();

 protected:
  void done(int result) override;

 private:
  explicit ShapeLibraryDialog(pageview::CMainView& view);
  ~ShapeLibraryDialog() override;

  QTreeWidget* tree_;
  QPointer<pageview::CMainView> opener_;
};

}  // namespace dialogs
