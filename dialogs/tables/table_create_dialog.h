// The table creation dialog ("表格创建对话框"): the shape of a new ruled
// table (rows, text lines between two rules, up to 30 column widths in
// Chinese characters, edited one column at a time), or the single-byte
// column separator of clipboard data that is to become a table.
#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace dialogs {

class TableCreateDialog : public QDialog {
 public:
  // clipboardHasText enables the clipboard box; ownBlock (the clipboard
  // holds the program's own block) selects the vertical bar, else Tab. The
  // numeric fields show 0 as empty, read full-width digits, and send Enter
  // to the dialog instead of closing it.
  TableCreateDialog(bool clipboardHasText, bool ownBlock, QWidget* parent = nullptr);

  // What the caller reads after OK.
  bool useClipboard = false;
  char separator = '\t';
  int rows = 0;
  int linesBetweenRules = 0;
  int columnCount = 0;
  std::array<unsigned char, 30> widths{};

  void accept() override;
  // Enter in a field: from the width field the next column (or OK when the
  // width is empty), from another field the next control.
  void ReturnPressed(QLineEdit* field);
  // The column number field steps by d (1..30), storing the width first.
  void StepColumn(int d);
  // The column count c (up to 30): new columns get width 4, columns after c
  // none.
  void ApplyColumnCount(int c);
  void StoreWidth();
  void ShowWidth();
  void ClipboardToggled();

  QLineEdit* ColumnCountField() const { return count_; }
  QLineEdit* WidthField() const { return width_; }
  QLineEdit* ColumnField() const { return column_; }
  QLineEdit* LinesField() const { return lines_; }
  QLineEdit* RowsField() const { return rows_; }
  QCheckBox* ClipboardBox() const { return clipboard_; }
  QComboBox* SeparatorList() const { return separators_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* count_ = nullptr;       // 1044
  QCheckBox* clipboard_ = nullptr;   // 1105
  QLineEdit* width_ = nullptr;       // 1042
  QLineEdit* column_ = nullptr;      // 1040
  QLineEdit* lines_ = nullptr;       // 1038
  QLineEdit* rows_ = nullptr;        // 1037
  QComboBox* separators_ = nullptr;  // 1491
  std::array<QWidget*, 5> spins_{};
};

// The separator of a list item: its first character, "T" Tab and "S" blank.
char SeparatorOfItem(const QString& item);

}  // namespace dialogs
