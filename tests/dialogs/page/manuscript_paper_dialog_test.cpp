// The manuscript-paper dialog's grid colour: its button opens the colour
// popup with the grid colour marked and "其它颜色..." disabled; the colour
// chosen is the named colour's index after OK.
#include "dialogs/page/manuscript_paper_dialog.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include "dialogs/controls/color_combo.h"
#include "dialogs/controls/grid_popups.h"
#include "support/qt_app.h"
#include "textcore/codes.h"

namespace {

TEST(ManuscriptPaperDialog, GridColourFromThePopup) {
  efadtest::EnsureQtApp();
  dialogs::ManuscriptPaperDialog dialog;
  dialog.m_gridColor = 4;  // 红褐
  dialog.OnInitDialog();
  dialog.show();
  auto* button = dialog.findChild<QToolButton*>(QStringLiteral("1202"));
  ASSERT_NE(button, nullptr);
  dialogs::ColorPalettePopup& popup = dialog.ColorPopup();
  button->click();
  ASSERT_TRUE(popup.IsOpen());
  EXPECT_EQ(popup.Tag(), 1);
  EXPECT_FALSE(popup.ButtonById(dialogs::ColorPalettePopup::kOtherColorId)->isEnabled());
  EXPECT_EQ(popup.ButtonById(1108 + 4)->GetCheck(), 1);
  // From the marked colour one to the right and one down, chosen with Enter.
  popup.ButtonById(1112)->setFocus();
  QTest::keyClick(popup.ButtonById(1112), Qt::Key_Right);
  QTest::keyClick(popup.focusWidget(), Qt::Key_Down);
  QTest::keyClick(&popup, Qt::Key_Return);
  EXPECT_FALSE(popup.IsOpen());
  EXPECT_EQ(dialog.m_gridColor, 11);  // 艳青
  const QImage face = button->icon().pixmap(QSize(40, 14)).toImage();
  const textcore::PaletteColor& cyan = textcore::ColorPalette[11];
  EXPECT_EQ(face.pixelColor(20, 7), QColor(cyan.red, cyan.green, cyan.blue));
  EXPECT_EQ(dialogs::NamedColorTable()[11].color, platform::RGB(cyan.red, cyan.green, cyan.blue));
  // A second click closes the popup; Escape closes it without a choice.
  button->click();
  button->click();
  EXPECT_FALSE(popup.IsOpen());
  button->click();
  QTest::keyClick(&popup, Qt::Key_Escape);
  EXPECT_FALSE(popup.IsOpen());
  dialog.OnOK();
  EXPECT_EQ(dialog.m_gridColor, 11);
}

}  // namespace
