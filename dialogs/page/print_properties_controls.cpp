/*
 * Converts between the text of the print dialogs' edit fields and int values, and builds the small
 * widgets around them. The setters write a value in one fixed form; IntOf and TenthsOf read
 * whatever the user typed, give no value for an empty field and clamp large numbers to the int
 * range. A step arrow only calls its callback, so the dialog that owns the field reads, changes
 * and rewrites the number.
 */
#include "dialogs/page/print_properties_controls.h"

#include <QToolButton>
#include <algorithm>
#include <climits>
#include <QVBoxLayout>
#include <cmath>

#include "platform/cp936.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

QString DialogText(const char* utf8) { return platform::FromGbk(platform::G(utf8)); }

void SetIntText(QLineEdit* field, int value) { field->setText(QString::number(value)); }

// Only an empty text has no value: "12abc" gives 12, and "abc", with no leading digits, gives 0.
std::optional<int> IntOf(const QLineEdit* field) {
  const QString text = field->text().trimmed();
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  const qlonglong v = text.toLongLong(&ok);
  if (ok) return static_cast<int>(std::clamp<qlonglong>(v, INT32_MIN, INT32_MAX));
  // Digits up to the first other character, as a classic number field reads.
  int sign = 1;
  qsizetype i = 0;
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
    sign = text[i] == QLatin1Char('-') ? -1 : 1;
    ++i;
  }
  long long value = 0;
  while (i < text.size() && text[i].isDigit() && value < INT32_MAX) value = value * 10 + text[i++].digitValue();
  return static_cast<int>(std::clamp<long long>(sign * value, INT32_MIN, INT32_MAX));
}

void SetTenthsText(QLineEdit* field, int tenths) {
  const int whole = tenths / 10;
  const int tenth = std::abs(tenths % 10);
  // Integer division loses the sign of -9 to -1, so it is added by hand: -5 gives "-0.5".
  QString text = (tenths < 0 && whole == 0) ? QStringLiteral("-") : QString();
  text += QString::number(whole) + QLatin1Char('.') + QString::number(tenth);
  field->setText(text + DialogText(" 毫米"));
}

// "12.5 毫米" is cut to "12.5" and gives 125. A text with no leading number characters has no value;
// "1.2.3" does not convert and gives 0.
std::optional<int> TenthsOf(const QLineEdit* field) {
  QString text = field->text().trimmed();
  qsizetype end = 0;
  while (end < text.size() && (text[end].isDigit() || text[end] == QLatin1Char('.') ||
                               (end == 0 && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+'))))) {
    ++end;
  }
  text.truncate(end);
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  const double mm = text.toDouble(&ok);
  if (!ok) return 0;
  const double tenths = std::round(mm * 10.0);
  return static_cast<int>(std::clamp(tenths, -2.0e9, 2.0e9));
}

SpinArrows::SpinArrows(QWidget* parent, const char* id, std::function<void(bool up)> onStep)
    : QWidget(parent), onStep_(std::move(onStep)) {
  setObjectName(QString::fromLatin1(id));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (bool up : {true, false}) {
    auto* button = new QToolButton(this);
    button->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
    // A click on an arrow leaves the focus in the edit field, so it does not count as leaving it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
    button->setFixedSize(16, 11);
    QObject::connect(button, &QToolButton::clicked, this, [this, up] { onStep_(up); });
    layout->addWidget(button);
  }
}

QLineEdit* MakeField(QWidget* parent, const char* id) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(id));
  return field;
}

}  // namespace dialogs
