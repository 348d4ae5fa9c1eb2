// Small pieces the print dialogs share: number fields that show integers or
// lengths in 0.1 mm as millimetres with one decimal, and the pair of arrows
// that steps a field.
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QGridLayout;

namespace dialogs {

QString DialogText(const char* utf8);

// An integer field; an empty text has no value.
void SetIntText(QLineEdit* field, int value);
std::optional<int> IntOf(const QLineEdit* field);
// A length in 0.1 mm shown as "12.5 毫米"; read back from any number with
// or without the unit.
void SetTenthsText(QLineEdit* field, int tenths);
std::optional<int> TenthsOf(const QLineEdit* field);

// The two arrows beside a field: up steps with true, down with false.
class SpinArrows : public QWidget {
 public:
  SpinArrows(QWidget* parent, const char* id, std::function<void(bool up)> onStep);
  // Steps as a click on an arrow does.
  void Step(bool up) const { onStep_(up); }

 private:
  std::function<void(bool)> onStep_;
};

// A field with its id and, when given, its arrows.
QLineEdit* MakeField(QWidget* parent, const char* id);

}  // namespace dialogs
