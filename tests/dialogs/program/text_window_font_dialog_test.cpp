// The text-window font dialog: what it shows for a stored setting, what OK
// makes of each kind, the size bounds of the 宋体 and 黑体 sizes, and the
// size list of scalable and fixed-size faces.
#include "dialogs/program/text_window_font_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>

#include "platform/cp936.h"
#include "platform/prompter.h"
#include "tests/support/qt_app.h"

namespace {

using dialogs::TextWindowFontDialog;

class TextWindowFontDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { efadtest::EnsureQtApp(); }
  // The dialog as it opens on a stored setting.
  static void Open(TextWindowFontDialog& d, int setting) {
    d.m_setting = static_cast<std::uint16_t>(setting);
    d.OnInitDialog();
  }
  static QLineEdit* Edit(TextWindowFontDialog& d, int id) { return dynamic_cast<QLineEdit*>(d.Control(id)); }
  static QRadioButton* Radio(TextWindowFontDialog& d, int id) { return dynamic_cast<QRadioButton*>(d.Control(id)); }
  platform::ScriptedPrompter prompter_;
  platform::ScopedPrompter scoped_{prompter_};
};

TEST_F(TextWindowFontDialogTest, OpensOnTheStoredSetting) {
  TextWindowFontDialog song;
  Open(song, 0x300 | 60);  // kept sizes beyond 48 show as 48
  EXPECT_TRUE(Radio(song, 1043)->isChecked());
  EXPECT_EQ(Edit(song, 1044)->text(), QStringLiteral("48"));
  EXPECT_EQ(Edit(song, 1046)->text(), QStringLiteral("16"));
  EXPECT_FALSE(Edit(song, 1044)->isHidden());
  EXPECT_TRUE(Edit(song, 1046)->isHidden());
  EXPECT_TRUE(song.SizeList()->isHidden());

  TextWindowFontDialog standard;
  Open(standard, 0x103);
  EXPECT_TRUE(Radio(standard, 1041)->isChecked());
  EXPECT_TRUE(Radio(standard, 1051)->isChecked());  // 值3
  EXPECT_FALSE(Radio(standard, 1048)->isChecked());
  EXPECT_TRUE(Edit(standard, 1044)->isHidden());

  TextWindowFontDialog courier;
  Open(courier, 0x200 | 14);
  EXPECT_TRUE(Radio(courier, 1042)->isChecked());
  ASSERT_NE(courier.SizeList()->currentItem(), nullptr);
  EXPECT_EQ(courier.SizeList()->currentItem()->text(), QStringLiteral("14"));
}

// The dialog is wide enough for the window frame to show its whole title
// (a bold title a little larger than the dialog's font, the frame's icon and
// three buttons each about as wide as the bar is high), whichever kind
// hides which fields.
TEST_F(TextWindowFontDialogTest, TitleFitsTheWindowFrame) {
  for (int setting : {0x103, 0x200 | 14, 0x300 | 16, 0x400 | 16}) {
    TextWindowFontDialog d;
    Open(d, setting);
    d.show();
    QApplication::processEvents();
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int title = metrics.horizontalAdvance(d.windowTitle());
    EXPECT_GE(d.width(), title + title / 8 + 4 * (metrics.height() + 10)) << std::hex << setting;
    d.close();
  }
}

TEST_F(TextWindowFontDialogTest, OkGivesTheValueOfTheCheckedKind) {
  struct Case {
    int setting;
    int radio;  // clicked before OK, 0 none
    const char* typed;
    int expected;
  };
  const Case cases[] = {
      {0x101, 1053, nullptr, 0x104},    // 值4
      {0x200 | 20, 0, nullptr, 0x214},  // the Courier size selected
      {0x300 | 20, 0, "33", 0x321},
      {0x300 | 20, 1045, "12", 0x40C},  // 黑体 takes its own edit
  };
  for (const Case& c : cases) {
    TextWindowFontDialog d;
    Open(d, c.setting);
    if (c.radio) Radio(d, c.radio)->click();
    if (c.typed) Edit(d, (d.m_setting >> 8) == 3 ? 1044 : 1046)->setText(QString::fromLatin1(c.typed));
    d.OnOK();
    EXPECT_EQ(d.m_changed, 1) << std::hex << c.setting;
    EXPECT_EQ(d.m_setting, c.expected) << std::hex << c.setting;
  }
  EXPECT_TRUE(prompter_.asked().empty());
}

// A size outside 12 to 48 is never taken: the stop message, the edit
// clamped, and OK closes without a change.
TEST_F(TextWindowFontDialogTest, SizeOutsideTheBoundsIsRefused) {
  TextWindowFontDialog d;
  Open(d, 0x400 | 20);
  Edit(d, 1046)->setText(QStringLiteral("60"));
  d.OnOK();
  EXPECT_EQ(d.m_changed, 0);
  EXPECT_EQ(d.m_setting >> 8, 4);
  EXPECT_EQ(Edit(d, 1046)->text(), QStringLiteral("48"));
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, platform::G("字体尺寸必须在12到48之间"));
  EXPECT_EQ(prompter_.asked()[0].style & platform::MB_ICONSTOP, platform::MB_ICONSTOP);
  // The up-down steps stay within the bounds as well.
  d.StepSize(1037, 0);
  EXPECT_EQ(Edit(d, 1046)->text(), QStringLiteral("48"));
  Edit(d, 1046)->setText(QStringLiteral("13"));
  d.StepSize(1037, 1);
  d.StepSize(1037, 1);
  EXPECT_EQ(Edit(d, 1046)->text(), QStringLiteral("12"));
}

TEST_F(TextWindowFontDialogTest, SizeListForScalableAndFixedFaces) {
  dialogs::FontSizeListBox scalable;
  scalable.Fill(QStringLiteral("DejaVu Sans"));
  ASSERT_EQ(scalable.count(), 17);
  EXPECT_EQ(scalable.item(0)->text(), QStringLiteral("8"));
  EXPECT_EQ(scalable.item(16)->text(), QStringLiteral("96"));

  // Fixed sizes in twips, out of order and repeated: each point size once,
  // ascending.
  dialogs::FontSizeListBox fixed;
  fixed.AddFixedSizes({240, 200, 180, 243, 320, 200});
  ASSERT_EQ(fixed.count(), 4);
  EXPECT_EQ(fixed.item(0)->text(), QStringLiteral("9"));
  EXPECT_EQ(fixed.item(1)->text(), QStringLiteral("10"));
  EXPECT_EQ(fixed.item(2)->text(), QStringLiteral("12"));
  EXPECT_EQ(fixed.item(3)->text(), QStringLiteral("16"));
}

}  // namespace
