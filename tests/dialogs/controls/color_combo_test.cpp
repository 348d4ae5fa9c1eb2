/*
 * Checks the table of named colours and the combo box that offers them, from the held value to the
 * painted row. Rows 0 to 31 follow the table, 32 is 自动 and 33 is 定义, so the expected row numbers
 * depend on the table's order. SetColor leads from a value to a row and OnSelEndOk from the
 * current row to a value, so a user's choice is imitated by setting the index and then calling the
 * handler. A prepared function stands in for the colour dialog, and painting is checked through
 * pixels of an image in memory.
 */
#include "dialogs/controls/color_combo.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QImage>
#include <QPainter>

#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "textcore/codes.h"

namespace {

using dialogs::ColorAutomatic;
using dialogs::ColorCombo;
using dialogs::ColorUnset;
using platform::ColorRef;
using platform::RGB;

TEST(NamedColorTable, HoldsTheThirtyTwoColoursInOrder) {
  const auto& table = dialogs::NamedColorTable();
  EXPECT_EQ(platform::GbkToUtf8(table[0].name), "黑色");
  EXPECT_EQ(table[0].color, 0u);
  EXPECT_EQ(platform::GbkToUtf8(table[12].name), "红色");
  // Red is in the lowest byte of a ColorRef, so 0x0000FF is RGB(255, 0, 0), the value that selects
  // row 12 in the next test.
  EXPECT_EQ(table[12].color, 0x0000FFu);
  EXPECT_EQ(platform::GbkToUtf8(table[17].name), "藏蓝");
  EXPECT_EQ(table[17].color, RGB(88, 48, 224));
  EXPECT_EQ(platform::GbkToUtf8(table[31].name), "深灰");
  EXPECT_EQ(table[31].color, RGB(96, 96, 96));
  // The colour codes of the text use the same 32 colours and names.
  for (int i = 0; i < 32; ++i) {
    const auto& p = textcore::ColorPalette[i];
    EXPECT_EQ(table[i].color, RGB(p.red, p.green, p.blue)) << i;
    EXPECT_EQ(table[i].name, textcore::ColorPaletteNames[i]) << i;
  }
}

TEST(ColorCombo, FillsTheRowsAndSelectsTheRowOfAValue) {
  efadtest::EnsureQtApp();
  ColorCombo combo;
  EXPECT_EQ(combo.Color(), ColorUnset);
  combo.FillColors(RGB(255, 0, 0));
  ASSERT_EQ(combo.count(), 34);
  EXPECT_EQ(combo.itemText(32), QString::fromUtf8("自动"));
  EXPECT_EQ(combo.itemText(33), QString::fromUtf8("定义"));
  EXPECT_EQ(combo.itemText(12), QString::fromUtf8("红色"));
  EXPECT_EQ(combo.currentIndex(), 12);

  struct Case {
    ColorRef value;
    int row;
    ColorRef held;
  };
  // The cases run in order on one combo. ColorUnset is ignored, so its row shows the automatic
  // value left by the case before it; moving that case would change what it must expect.
  const Case cases[] = {
      {RGB(86, 52, 18), 33, RGB(86, 52, 18)},
      {ColorAutomatic, 32, ColorAutomatic},
      {ColorUnset, 32, ColorAutomatic},  // nothing changes
      {RGB(0, 0, 0), 0, 0},
      {RGB(96, 96, 96), 31, RGB(96, 96, 96)},
  };
  for (const Case& c : cases) {
    combo.SetColor(c.value);
    EXPECT_EQ(combo.currentIndex(), c.row) << std::hex << c.value;
    EXPECT_EQ(combo.Color(), c.held) << std::hex << c.value;
  }
}

TEST(ColorCombo, TheUsersChoiceOfARowSetsTheValue) {
  efadtest::EnsureQtApp();
  // The chooser captures this by reference, so later assignments change its next answer. While it
  // is empty, the chooser acts as if the user had cancelled.
  std::optional<ColorRef> answer;
  int asked = 0;
  efadtest::ScopedValue<ColorCombo::ColorChooser> chooser(ColorCombo::TheColorChooser(), [&](QWidget*) {
    ++asked;
    return answer;
  });
  ColorCombo combo;
  combo.FillColors(RGB(0, 0, 255));
  ASSERT_EQ(combo.currentIndex(), 9);

  // Setting the index from code does not emit activated in Qt, so the value changes only when the
  // handler is called.
  combo.setCurrentIndex(32);
  combo.OnSelEndOk();
  EXPECT_EQ(combo.Color(), ColorAutomatic);
  combo.setCurrentIndex(14);
  combo.OnSelEndOk();
  EXPECT_EQ(combo.Color(), RGB(255, 255, 0));
  EXPECT_EQ(asked, 0);

  // "定义" cancelled: the row of the unchanged value comes back.
  combo.setCurrentIndex(33);
  combo.OnSelEndOk();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(combo.Color(), RGB(255, 255, 0));
  EXPECT_EQ(combo.currentIndex(), 14);

  // A custom colour equal to a table colour keeps "定义" until the next
  // SetColor, which selects the table row.
  answer = RGB(255, 0, 0);
  combo.setCurrentIndex(33);
  combo.OnSelEndOk();
  EXPECT_EQ(combo.Color(), RGB(255, 0, 0));
  EXPECT_EQ(combo.currentIndex(), 33);
  combo.SetColor(combo.Color());
  EXPECT_EQ(combo.currentIndex(), 12);

  // The activation signal of the box runs the same handling.
  answer = RGB(1, 2, 3);
  combo.setCurrentIndex(33);
  emit combo.activated(33);
  EXPECT_EQ(combo.Color(), RGB(1, 2, 3));
}

// The image starts white, so a pixel that is still white shows that nothing was painted there.
// Pixel (20, 10) lies inside the swatch of a row that has one.
QImage DrawRowImage(const ColorCombo& combo, int row) {
  QImage image(120, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  combo.DrawRow(painter, QRect(0, 0, 120, 20), row, false);
  return image;
}

TEST(ColorCombo, RowsDrawTheirSwatch) {
  efadtest::EnsureQtApp();
  ColorCombo combo;
  combo.addItem(QString::fromUtf8("x"));
  // Unset: nothing drawn, nothing measured.
  EXPECT_EQ(DrawRowImage(combo, 0).pixel(20, 10), qRgb(255, 255, 255));
  EXPECT_FALSE(combo.MeasureRow(0));
  combo.clear();

  combo.FillColors(RGB(86, 52, 18));
  EXPECT_EQ(DrawRowImage(combo, 12).pixel(20, 10), qRgb(255, 0, 0));
  EXPECT_EQ(DrawRowImage(combo, 33).pixel(20, 10), qRgb(86, 52, 18));
  // "自动" has no swatch; "定义" has none while the value is automatic.
  EXPECT_NE(DrawRowImage(combo, 32).pixel(20, 10), qRgb(86, 52, 18));
  combo.SetColor(ColorAutomatic);
  const QImage custom = DrawRowImage(combo, 33);
  // Pixel (2, 10) lies left of the swatch. Comparing the two shows that there is no swatch without
  // fixing the background colour.
  EXPECT_EQ(custom.pixel(20, 10), custom.pixel(2, 10));
  const auto size = combo.MeasureRow(12);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width(), QFontMetrics(combo.font()).horizontalAdvance(QString::fromUtf8("红色")) + 50);
  // The index -1, Qt's value for no row, gives no size.
  EXPECT_FALSE(combo.MeasureRow(-1));
}

}  // namespace
