#include "dialogs/controls/number_edit.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <cstdint>
#include <limits>

#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "textcore/numbers.h"
#include "textcore/units.h"

namespace dialogs {

namespace {

constexpr std::size_t kMostTextBytes = 99;

// Full-width forms and the dash brought down to single bytes, at most
// `limit` characters; any other double-byte character ends the text.
std::string Normalize(std::string_view text, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && out.size() < limit;) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == 0) break;
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;
    const auto t = static_cast<unsigned char>(text[i + 1]);
    if (b == 0xA1 && t == 0xAA) {
      out.push_back('-');
    } else if (b == 0xA3) {
      out.push_back(static_cast<char>(t & 0x7F));
    } else {
      break;
    }
    i += 2;
  }
  return out;
}

}  // namespace

NumberEdit::NumberEdit(QWidget* parent) : QLineEdit(parent) {}

std::string NumberEdit::TenthsText(int tenths, std::optional<std::string_view> unitGbk) {
  std::string text = textcore::FormatTenths(tenths);
  const std::string unit = unitGbk ? std::string(*unitGbk) : platform::G(" 毫米");
  // Cut the unit on a character boundary where it would pass the limit.
  std::size_t at = 0;
  while (at < unit.size()) {
    const std::size_t step = static_cast<unsigned char>(unit[at]) >= 0x80 && at + 1 < unit.size() ? 2 : 1;
    if (text.size() + step > kMostTextBytes) break;
    text.append(unit, at, step);
    at += step;
  }
  return text;
}

void NumberEdit::SetTenths(int tenths, std::optional<std::string_view> unitGbk) {
  WriteText(TenthsText(tenths, unitGbk));
}

void NumberEdit::SetInt(int value) { WriteText(std::to_string(value)); }

void NumberEdit::WriteText(const std::string& gbk) {
  if (platform::ToGbk(text()) == gbk) return;
  setText(platform::FromGbk(gbk));
  selectAll();
}

int NumberEdit::GetInt() const {
  const std::string gbk = platform::ToGbk(text());
  const std::int64_t value = textcore::ParseIntWide(gbk);
  // Beyond an int the value wraps as the classic conversion did.
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

int NumberEdit::ParseTenths(std::string_view gbk) {
  const std::string text = Normalize(gbk, 38);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  // The integer part saturates instead of overflowing: a field of more
  // digits than a value in tenths can hold reads as the largest value.
  constexpr std::int64_t kMost = std::numeric_limits<int>::max();
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kMost) value = kMost;
  }
  value *= 10;
  if (i + 1 < text.size() && text[i] == '.' && text[i + 1] >= '0' && text[i + 1] <= '9') value += text[i + 1] - '0';
  if (value > kMost) value = kMost;
  return static_cast<int>(negative ? -value : value);
}

int NumberEdit::GetTenths() const { return ParseTenths(platform::ToGbk(text())); }

void NumberEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // The window system gives the focus just before it delivers the click.
  if (event->reason() == Qt::MouseFocusReason) focusByClick_ = true;
}

void NumberEdit::mousePressEvent(QMouseEvent* event) {
  const bool hadFocus = hasFocus() && !focusByClick_;
  focusByClick_ = false;
  QLineEdit::mousePressEvent(event);
  if (!hadFocus) selectAll();
}

NumberSpin::NumberSpin(NumberEdit* field, int lowest, int highest, QWidget* parent)
    : QAbstractSpinBox(parent), field_(field), lowest_(lowest), highest_(highest) {
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setFocusPolicy(Qt::NoFocus);
  setFixedWidth(sizeHint().height());
}

void NumberSpin::stepBy(int steps) {
  if (!field_ || steps == 0) return;
  // One notification a step: up adds one, down takes one away.
  const int delta = steps > 0 ? 1 : -1;
  for (int i = 0; i < (steps > 0 ? steps : -steps); ++i) {
    const long long now = tenths_ ? field_->GetTenths() : field_->GetInt();
    const long long next = now + delta;
    if (next < lowest_ || next > highest_) continue;
    if (tenths_) {
      field_->SetTenths(static_cast<int>(next), unit_ ? std::optional<std::string_view>(*unit_) : std::nullopt);
    } else {
      field_->SetInt(static_cast<int>(next));
    }
  }
}

}  // namespace dialogs
