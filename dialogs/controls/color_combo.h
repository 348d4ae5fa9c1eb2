// The colour combo box of the settings dialogs: the 32 named colours, then
// "自动" (automatic) and "定义" (a colour of the user's own, chosen in the
// colour dialog), each row drawn with its swatch; and the table of the 32
// named colours that the colour popups, swatch dialogs and manuscript paper
// share.
#pragma once

#include <QColor>
#include <QComboBox>
#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/device_context.h"

namespace dialogs {

using platform::ColorRef;

// A colour of the drawing code as Qt paints it.
inline QColor ToQColor(ColorRef c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// No explicit colour: the consumer uses its default ("自动").
inline constexpr ColorRef ColorAutomatic = 0x7FFFFFFF;
// No value yet: a colour combo holding it draws and measures nothing.
inline constexpr ColorRef ColorUnset = 0x80000000;

struct NamedColor {
  std::string_view name;  // GBK
  ColorRef color;
};
// The 32 rows in their fixed order; the row index is the combo's item index.
const std::array<NamedColor, 32>& NamedColorTable();
// The first row whose colour is the value, or -1.
int FindNamedColor(ColorRef color);

class ColorCombo : public QComboBox {
 public:
  static constexpr int kAutomaticRow = 32;  // "自动"
  static constexpr int kCustomRow = 33;     // "定义"

  explicit ColorCombo(QWidget* parent = nullptr);

  // Adds the 34 rows, then SetColor with the value.
  void FillColors(ColorRef initial);
  // Stores the value and selects its row: "自动" for ColorAutomatic, the
  // first table row of the colour, else "定义". ColorUnset changes nothing.
  void SetColor(ColorRef color);
  // The current value, read by the owner after OK.
  ColorRef Color() const { return value_; }
  // The user's choice of a row (the combo's own handling of it).
  void OnSelEndOk();

  // The colour dialog of "定义": the chosen colour, or none when cancelled.
  // The window program's default is the system colour dialog (any colour,
  // black first); tests put a double here.
  using ColorChooser = std::function<std::optional<ColorRef>(QWidget* parent)>;
  static ColorChooser& TheColorChooser();

  // Draws one row (the popup's rows and the closed box both use it); row -1
  // or an unset value draws nothing.
  void DrawRow(QPainter& painter, const QRect& item, int row, bool selected) const;
  // The size of a row: its text width + 50 by its text height; none while
  // the value is unset or for row -1.
  std::optional<QSize> MeasureRow(int row) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ColorRef value_ = ColorUnset;
};

}  // namespace dialogs
