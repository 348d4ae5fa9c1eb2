// The find and replace dialog ("查询替换对话框"), the front of the Search
// command. It searches nothing itself: every button sends one request to
// the opener's callback, which searches or replaces in the document and
// moves the dialog's position; the opener reads the position back after the
// dialog has closed. Three pages: a string ("字符串搜索与替换"), a code of a
// code group ("控制命令分类查找") and a special item ("特殊项目查询").
#pragma once

#include <QDialog>
#include <array>

#include "editing/search_replace.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace document {
class CEFADDoc;
}

namespace dialogs {

class FindReplaceDialog : public QDialog, public editing::SearchDialogControls {
 public:
  FindReplaceDialog(document::CEFADDoc& doc, editing::SearchCallback callback, int line, int column,
                    QWidget* parent = nullptr);

  // The page shown: 0 string, 1 code group, 2 special item.
  int Page() const;
  void ShowPage(int page);

  // editing::SearchDialogControls
  std::vector<std::string> ListItems(editing::SearchList list) const override;
  void SetListItems(editing::SearchList list, const std::vector<std::string>& items) override;
  void SelectItem(editing::SearchList list, int index) override;
  void SetEditText(editing::SearchList list, std::string_view text, bool selected) override;
  void SetCheck(editing::SearchCheck box, bool checked) override;
  void MoveOutOfRange(int top, int height) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  // Builds and sends a request of the kind; the dialog closes with OK when
  // the callback answers 0.
  void Send(int kind);
  QComboBox* Combo(editing::SearchList list) const;

  editing::SearchCallback callback_;
  bool opened_ = false;
  QTabBar* tabs_ = nullptr;
  QComboBox* searchBox_ = nullptr;       // 1177
  QComboBox* replacementBox_ = nullptr;  // 1178
  QComboBox* groupBox_ = nullptr;        // 1190
  QComboBox* itemBox_ = nullptr;         // 1213
  QLabel* searchLabel_ = nullptr;        // 1181
  QLabel* replacementLabel_ = nullptr;   // 1183
  QLabel* groupLabel_ = nullptr;         // 1187
  QLabel* itemLabel_ = nullptr;          // 1212
  QCheckBox* ignoreCase_ = nullptr;      // 1106
  QCheckBox* complementary_ = nullptr;   // 1105
  QCheckBox* wrap_ = nullptr;            // 1107
  QRadioButton* up_ = nullptr;           // 1117
  QRadioButton* down_ = nullptr;         // 1118
  QPushButton* find_ = nullptr;          // 1
  QPushButton* replace_ = nullptr;       // 4
  QPushButton* replaceAll_ = nullptr;    // 3
  QPushButton* quickReplace_ = nullptr;  // 1211
};

// Makes the Search command run this dialog.
void InstallFindReplaceDialog();

}  // namespace dialogs
