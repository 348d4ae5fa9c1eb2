// CheckedTabDialog: a dialog of tabbed pages whose number fields are checked
// when the focus leaves a field typed in, when another tab is chosen and
// when the dialog is confirmed. A refused value keeps the dialog where it
// is: the message, the focus back in the field. The page setup and the print
// properties windows are two.
#pragma once

#include <QDialog>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace dialogs {

class CheckedTabDialog : public QDialog {
 public:
  // A tab change as the tab control asks it; false when a field typed in
  // is refused.
  bool ChangeTab(int index);
  // Checks a field being left; false (after the message, with the focus
  // back in the field) when its value is refused.
  bool LeaveField(QLineEdit* field);
  void Cancel();

  QWidget* Control(int id) const;
  int CurrentTab() const;

 protected:
  // rememberedTab keeps the tab shown last between runs; firstOfTab, a
  // control id a tab, takes the focus when its tab is shown (0: none).
  CheckedTabDialog(QWidget* parent, int& rememberedTab, std::vector<int> firstOfTab);

  // The tab bar (1146) with its titles, added to the layout, and a page
  // for each in the stack of pages, which the caller places.
  std::vector<QWidget*> AddTabs(QVBoxLayout* layout, std::initializer_list<const char*> titles);
  QStackedWidget* Pages() const { return pages_; }
  // Shows the tab shown last and focuses its first control.
  void ShowRememberedTab();
  // A number field: typed text waits for its check.
  void WatchField(QLineEdit* field);
  bool IsTyped(const QLineEdit* field) const;
  // Checks every field typed in, the one with the focus first: true (the
  // focus on the dialog) when all were accepted.
  bool CheckTypedFields();

  // The check of a field's typed value: the message of a refusal, none
  // when it is accepted.
  virtual std::optional<std::string> CheckField(QLineEdit* field) = 0;
  // Shows the values again after a field was accepted.
  virtual void FieldAccepted() = 0;

  bool eventFilter(QObject* watched, QEvent* event) override;

  std::map<int, QWidget*> controls_;
  bool filling_ = false;  // the dialog is setting its controls

 private:
  void FocusFirstOfTab(int index);

  int& rememberedTab_;
  std::vector<int> firstOfTab_;
  bool armed_ = true;
  bool result_ = true;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  std::vector<QLineEdit*> watched_;
  std::vector<QLineEdit*> edited_;  // fields typed in since their last check
};

}  // namespace dialogs
