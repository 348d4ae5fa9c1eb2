// The numeric edit field of the settings dialogs: an integer, or a value
// kept in tenths (of a millimetre, a point, a degree, a minute) shown with
// its unit text, read back from what the user typed, full-width digits,
// the full-width point and the dash "—" as minus sign included.
//
// NumberSpin is the spin control beside such a field: up adds one to the
// field's integer, down takes one away, and the new value is shown only
// inside the spin's range.
#pragma once

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <optional>
#include <string>
#include <string_view>

namespace dialogs {

class NumberEdit : public QLineEdit {
 public:
  explicit NumberEdit(QWidget* parent = nullptr);

  // The value in tenths with its unit text (GBK) appended directly; no unit
  // gives " 毫米". The text with its unit holds at most 99 bytes.
  void SetTenths(int tenths, std::optional<std::string_view> unitGbk = std::nullopt);
  void SetInt(int value);
  // The text read as an integer (leading blanks and a sign allowed).
  int GetInt() const;
  // The text read as a decimal with one fractional digit, in tenths
  // (truncated); a text without digits reads 0.
  int GetTenths() const;

  // The text as it would be written for the value.
  static std::string TenthsText(int tenths, std::optional<std::string_view> unitGbk = std::nullopt);
  // The reading of GetTenths on a GBK text.
  static int ParseTenths(std::string_view gbk);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  // The focus came with the click now being handled.
  bool focusByClick_ = false;
  // Writes the GBK text unless the field holds it already, then selects it.
  void WriteText(const std::string& gbk);
};

class NumberSpin : public QAbstractSpinBox {
 public:
  // The range is inclusive and applies to the field's integer.
  NumberSpin(NumberEdit* field, int lowest, int highest, QWidget* parent = nullptr);
  // Steps the field's value in tenths (one tenth a step, the range in
  // tenths) and writes it back with the unit (GBK; none: " 毫米").
  void StepTenths(std::optional<std::string> unitGbk) {
    tenths_ = true;
    unit_ = std::move(unitGbk);
  }

  void SetRange(int lowest, int highest) {
    lowest_ = lowest;
    highest_ = highest;
  }
  int Lowest() const { return lowest_; }
  int Highest() const { return highest_; }
  NumberEdit* Field() const { return field_; }

  void stepBy(int steps) override;

 protected:
  StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

 private:
  NumberEdit* field_;
  int lowest_;
  int highest_;
  bool tenths_ = false;
  std::optional<std::string> unit_;
};

}  // namespace dialogs
