// The date and time dialogs offer a chosen date in its 14 written forms and
// a chosen time of day in its 9 forms, with spinners on every part; the
// chosen line is typed into the text. The header and footer text dialog
// builds the running header, footer or page-number code that stands on a
// line of its own.
#pragma once

#include <QDialog>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QListWidget;
class QRadioButton;

namespace document {
class CEFADDoc;
}

namespace dialogs {

// The moment the date and time dialogs start from: the local time, unless
// a test sets another.
using ClockSource = std::function<std::tm()>;
ClockSource& TheDialogClock();

// "日期对话框" (IDD 168).
class DateDialog : public QDialog {
 public:
  // Clears the length of the document's choice.
  explicit DateDialog(document::CEFADDoc& doc, QWidget* parent = nullptr);

  int updating = 0;
  // Rebuilds the list of forms from the edits; after a step the normalised
  // date is written back into the edits.
  void BuildList(bool writeBack);
  // An up-down step on the year (0), month (1) or day (2) edit.
  void Step(int part, int delta);
  void accept() override;

  QLineEdit* Year() const { return year_; }
  QLineEdit* Month() const { return month_; }
  QLineEdit* Day() const { return day_; }
  QLineEdit* DaysFromToday() const { return days_; }
  QListWidget* Forms() const { return list_; }

 private:
  document::CEFADDoc& doc_;
  QLineEdit* year_ = nullptr;    // 1037
  QLineEdit* month_ = nullptr;   // 1039
  QLineEdit* day_ = nullptr;     // 1049
  QLineEdit* days_ = nullptr;    // 1040
  QListWidget* list_ = nullptr;  // 1034
};

// "时间对话框" (IDD 169).
class TimeDialog : public QDialog {
 public:
  explicit TimeDialog(document::CEFADDoc& doc, QWidget* parent = nullptr);

  int updating = 0;
  void BuildList();
  // An up-down step on the hour (0), minute (1) or second (2) edit.
  void Step(int part, int delta);
  void accept() override;

  QLineEdit* Hour() const { return hour_; }
  QLineEdit* Minute() const { return minute_; }
  QLineEdit* Second() const { return second_; }
  QListWidget* Forms() const { return list_; }

 private:
  document::CEFADDoc& doc_;
  QLineEdit* hour_ = nullptr;    // 1055
  QLineEdit* minute_ = nullptr;  // 1057
  QLineEdit* second_ = nullptr;  // 1058
  QListWidget* list_ = nullptr;  // 1034
};

// "页眉页脚与页号文本设置对话框" (IDD 177).
class HeaderFooterTextDialog : public QDialog {
 public:
  explicit HeaderFooterTextDialog(document::CEFADDoc& doc, QWidget* parent = nullptr);
  void UpdateEnabling();
  void accept() override;

 private:
  document::CEFADDoc& doc_;
};

// The date or time text the user chose (GBK), none when cancelled or when
// nothing was chosen: the openers of the Date and Time commands.
std::optional<std::string> AskDateText(document::CEFADDoc& doc, QWidget* parent = nullptr);
std::optional<std::string> AskTimeText(document::CEFADDoc& doc, QWidget* parent = nullptr);

}  // namespace dialogs
