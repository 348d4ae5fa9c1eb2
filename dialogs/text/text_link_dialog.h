// The text link dialog ("文本链接设置对话框"): the number and the name of one
// text link. A jump link names a jump target of this or another document
// (or its first or last line), a prompt link the text it shows, an Internet
// link its address. The dialog edits the caller's link record, or one of its
// own for a new link; the caller writes the codes after OK.
#pragma once

#include <QDialog>
#include <string>

#include "textcore/line_records.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace document {
class CEFADDoc;
}

namespace dialogs {

class TextLinkDialog : public QDialog {
 public:
  // link: the record to edit, or none for a new link (number -1).
  TextLinkDialog(document::CEFADDoc& doc, textcore::LinkItem* link, QWidget* parent = nullptr);

  // The record: the caller's, or the dialog's own for a new link.
  const textcore::LinkItem& Link() const { return *link_; }

  // "记录文件全路径" (1) or "只记录文件名" (0), for the rest of the run.
  static int& RecordFullPath();

  // Fills the jump-target list from the jump document (this document when
  // its path is empty); false (message shown, list kept) when the file
  // cannot be opened.
  bool FillTargets();
  void SetJumpDocument(const std::string& path);
  const std::string& JumpDocument() const { return jumpPath_; }

 protected:
  void accept() override;

 private:
  void UpdateMode();
  void UpdateOk();

  document::CEFADDoc& doc_;
  textcore::LinkItem own_;
  textcore::LinkItem* link_;
  std::string jumpPath_;               // GBK
  QRadioButton* jump_ = nullptr;       // 1228
  QRadioButton* prompt_ = nullptr;     // 1227
  QRadioButton* internet_ = nullptr;   // 1230
  QCheckBox* thisDocument_ = nullptr;  // 1229
  QPushButton* chooseFile_ = nullptr;  // 1225
  QLabel* targetLabel_ = nullptr;      // 1226
  QListWidget* targets_ = nullptr;     // 1034
  QLabel* textLabel_ = nullptr;        // 1223
  QLineEdit* text_ = nullptr;          // 1222
  QRadioButton* fullPath_ = nullptr;   // 1255
  QRadioButton* nameOnly_ = nullptr;   // 1256
  QWidget* pathGroup_ = nullptr;       // 1254
  QPushButton* ok_ = nullptr;
};

}  // namespace dialogs
