// The check-list dialog of the database report: the report command fills
// and reads it through a callback (which fields go into the report, how
// character fields wrap). FieldCheckList is its list of checkable entries,
// in single-choice mode keeping exactly one entry checked.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QPushButton;

namespace database {
class DbfRecord;
}
namespace document {
class CEFADDoc;
}

namespace dialogs {

class FieldCheckList : public QListWidget {
 public:
  explicit FieldCheckList(QWidget* parent = nullptr);

  // Adds an entry (GBK text).
  void AddEntry(std::string_view gbk, bool checked);
  bool GetCheck(int index) const;
  void SetCheck(int index, bool checked);
  // The first checked entry, or -1.
  int FirstChecked() const;

  // Single-choice mode: a user's action that would leave no entry checked
  // checks the one before again; one that checks another unchecks it.
  void SetSingleChoice(bool on) { singleChoice_ = on; }
  bool SingleChoice() const { return singleChoice_; }

 private:
  void OnEntryChanged(QListWidgetItem* item);

  bool singleChoice_ = false;
  int checkedBefore_ = -1;
  bool adjusting_ = false;
};

class ReportFieldDialog;

// What the callback is handed: phase 1 while the dialog is initialised,
// phase 2 when OK was pressed.
struct ReportFieldDialogStep {
  int phase = 0;
  ReportFieldDialog* dialog = nullptr;
  FieldCheckList* list = nullptr;
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
};
using ReportFieldDialogCallback = std::function<void(document::CEFADDoc& doc, ReportFieldDialogStep& step)>;

class ReportFieldDialog : public QDialog {
 public:
  // The buffer belongs to the caller; the callback writes its answer there.
  ReportFieldDialog(document::CEFADDoc& doc, ReportFieldDialogCallback callback, database::DbfRecord& fields,
                    std::vector<std::uint8_t>& buffer, QWidget* parent = nullptr);

  database::DbfRecord& Fields() const { return fields_; }
  std::vector<std::uint8_t>& Buffer() const { return buffer_; }
  FieldCheckList* List() const { return list_; }
  // The caption as GBK text.
  void SetCaption(std::string_view gbk);

  int exec() override;
  void accept() override;

 private:
  document::CEFADDoc& doc_;
  ReportFieldDialogCallback callback_;
  database::DbfRecord& fields_;
  std::vector<std::uint8_t>& buffer_;
  FieldCheckList* list_ = nullptr;  // 1034
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool initialised_ = false;
};

}  // namespace dialogs
