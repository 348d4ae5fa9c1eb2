/*
 * Shows colours as a swatch with a name in a combo box and holds the table of named colours behind
 * it. value_ is the real state: SetColor goes from a colour to its row, OnSelEndOk from the user's
 * row to a colour. ColorRowDelegate hands the popup's painting and measuring back to DrawRow and
 * MeasureRow, and paintEvent uses DrawRow for the closed box as well. While value_ is ColorUnset,
 * rows are neither drawn nor measured.
 */
#include "dialogs/controls/color_combo.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "platform/cp936.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

// The popup's rows, drawn and measured by the combo itself.
class ColorRowDelegate : public QAbstractItemDelegate {
 public:
  // The combo is the delegate's parent and so destroys it, which keeps combo_ valid;
  // setItemDelegate itself takes no ownership.
  explicit ColorRowDelegate(ColorCombo* combo) : QAbstractItemDelegate(combo), combo_(combo) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    combo_->DrawRow(*painter, option.rect, index.row(), (option.state & QStyle::State_Selected) != 0);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (auto size = combo_->MeasureRow(index.row())) return *size;
    // The fixed item height of the box stands.
    return QSize(option.rect.width(), combo_->fontMetrics().height() + 4);
  }

 private:
  ColorCombo* combo_;
};

}  // namespace

const std::array<NamedColor, 32>& NamedColorTable() {
  static const std::array<NamedColor, 32> table = [] {
    struct Row {
      const char* utf8;
      int r, g, b;
    };
    // clang-format off
    static const Row rows[32] = {
        {"黑色", 0, 0, 0},       {"藏青", 0, 0, 128},     {"墨绿", 0, 128, 0},     {"深青", 0, 128, 128},
        {"红褐", 128, 0, 0},     {"紫红", 128, 0, 128},   {"褐绿", 128, 128, 0},   {"银灰", 192, 192, 192},
        {"灰色", 128, 128, 128}, {"蓝色", 0, 0, 255},     {"绿色", 0, 255, 0},     {"艳青", 0, 255, 255},
        {"红色", 255, 0, 0},     {"品红", 255, 0, 255},   {"金黄", 255, 255, 0},   {"白色", 255, 255, 255},
        {"蓝灰", 128, 128, 255}, {"藏蓝", 88, 48, 224},   {"嫩绿", 128, 224, 0},   {"青绿", 0, 224, 128},
        {"黄褐", 192, 96, 0},    {"粉红", 255, 168, 255}, {"嫩黄", 216, 216, 0},   {"银白", 236, 236, 236},
        {"紫色", 144, 0, 255},   {"天蓝", 0, 136, 255},   {"灰绿", 128, 160, 128}, {"青蓝", 0, 96, 192},
        {"橙黄", 255, 128, 0},   {"桃红", 255, 80, 128},  {"芙红", 255, 128, 192}, {"深灰", 96, 96, 96},
    };
    // clang-format on
    static std::array<std::string, 32> names;
    std::array<NamedColor, 32> out{};
    for (int i = 0; i < 32; ++i) {
      // NamedColor holds only a view of its name, so the converted text has to live in the static
      // array; a local string would leave the view dangling.
      names[i] = platform::G(rows[i].utf8);
      out[i] = {names[i], platform::RGB(rows[i].r, rows[i].g, rows[i].b)};
    }
    return out;
  }();
  return table;
}

int FindNamedColor(ColorRef color) {
  const auto& table = NamedColorTable();
  for (int i = 0; i < static_cast<int>(table.size()); ++i)
    if (table[i].color == color) return i;
  return -1;
}

ColorCombo::ColorCombo(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new ColorRowDelegate(this));
  setEditable(false);
  // activated fires for the user's choice only, so setCurrentIndex in SetColor does not come back
  // into OnSelEndOk.
  connect(this, &QComboBox::activated, this, [this](int) { OnSelEndOk(); });
}

ColorCombo::ColorChooser& ColorCombo::TheColorChooser() {
  static ColorChooser chooser = [](QWidget* parent) -> std::optional<ColorRef> {
    const QColor chosen = QColorDialog::getColor(Qt::black, parent);
    // A cancelled dialog returns an invalid colour, which becomes nullopt.
    if (!chosen.isValid()) return std::nullopt;
    return platform::RGB(chosen.red(), chosen.green(), chosen.blue());
  };
  return chooser;
}

void ColorCombo::FillColors(ColorRef initial) {
  // The order matters: table rows take indexes 0 to 31, so the two items added after them land on
  // kAutomaticRow and kCustomRow. Nothing is cleared first, so a second call would append the rows
  // again.
  for (const NamedColor& row : NamedColorTable()) addItem(platform::FromGbk(row.name));
  addItem(QString::fromUtf8("自动"));
  addItem(QString::fromUtf8("定义"));
  // This comes last because SetColor selects only rows that already exist.
  SetColor(initial);
}

void ColorCombo::SetColor(ColorRef color) {
  if (color == ColorUnset) return;
  value_ = color;
  // A colour that is neither automatic nor in the table stays on the custom row: RGB 1, 2, 3
  // selects row 33, RGB 0, 0, 128 row 1.
  int row = kCustomRow;
  if (color == ColorAutomatic) {
    row = kAutomaticRow;
  } else if (const int named = FindNamedColor(color); named >= 0) {
    row = named;
  }
  if (row < count()) setCurrentIndex(row);
  // Going from one custom colour to another leaves the row unchanged, so the repaint has to be
  // asked for.
  update();
}

void ColorCombo::OnSelEndOk() {
  const int row = currentIndex();
  if (row < 0) return;
  if (row == kCustomRow) {
    // An empty chooser function counts as a cancelled dialog.
    const std::optional<ColorRef> chosen = TheColorChooser() ? TheColorChooser()(this) : std::nullopt;
    if (chosen) {
      value_ = *chosen;
      update();
    } else {
      // The user's click has already moved the selection to the custom row; this puts it back on
      // the row of the kept value. With ColorUnset it changes nothing.
      SetColor(value_);
    }
  } else if (row == kAutomaticRow) {
    value_ = ColorAutomatic;
  } else if (row < 32) {
    value_ = NamedColorTable()[row].color;
  }
}

void ColorCombo::DrawRow(QPainter& painter, const QRect& item, int row, bool selected) const {
  if (value_ == ColorUnset || row < 0) return;
  // The popup's painter also serves other rows, so pen, brush and font are restored at the end.
  painter.save();
  const QPalette& pal = palette();
  painter.fillRect(item, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
  painter.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
  const QFontMetrics metrics(font());
  painter.setFont(font());
  // drawText takes the baseline, hence the ascent. The offset of 50 clears the swatch, which spans
  // 5 to 44.
  painter.drawText(QPoint(item.left() + 50, item.top() + 2 + metrics.ascent()), itemText(row));
  std::optional<ColorRef> swatch;
  if (row < 32) {
    swatch = NamedColorTable()[row].color;
  } else if (row == kCustomRow && value_ != ColorAutomatic) {
    // The custom row shows the current value even when that is a named colour; the automatic row
    // has no swatch.
    swatch = value_;
  }
  if (swatch) {
    // The swatch is framed with the current pen (black) and filled solid.
    painter.setPen(Qt::black);
    painter.setBrush(ToQColor(*swatch));
    painter.drawRect(QRect(QPoint(item.left() + 5, item.top() + 2), QPoint(item.left() + 44, item.bottom() - 2)));
  }
  painter.restore();
}

std::optional<QSize> ColorCombo::MeasureRow(int row) const {
  if (value_ == ColorUnset || row < 0 || row >= count()) return std::nullopt;
  const QFontMetrics metrics(font());
  // The extra 50 is the text offset used in DrawRow.
  return QSize(metrics.horizontalAdvance(itemText(row)) + 50, metrics.height());
}

void ColorCombo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  // Limiting the row to the edit field keeps it off the arrow drawn by the style.
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  DrawRow(painter, field, currentIndex(), false);
}

}  // namespace dialogs
