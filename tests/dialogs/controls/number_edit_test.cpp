/*
 * Checks a line edit that writes numbers in tenths with a unit, or as plain integers, and reads
 * back what a user typed, together with the spin that steps it. Text written by the setters is
 * read through text(), selection and cursor state, while typed text goes in through setText and
 * comes out through GetTenths and GetInt. Tests that create widgets call EnsureQtApp first,
 * because a QWidget needs a running QApplication. The static TenthsText and ParseTenths are
 * checked without a widget.
 */
#include "dialogs/controls/number_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "support/qt_app.h"

namespace {

using dialogs::NumberEdit;
using platform::G;

std::string Gbk(const NumberEdit& e) { return platform::ToGbk(e.text()); }

TEST(NumberEdit, WritesTenthsWithTheirUnitAndIntegers) {
  efadtest::EnsureQtApp();
  struct Case {
    int tenths;
    const char* unitUtf8;  // null: the default unit
    const char* shownUtf8;
  };
  // A whole number of tenths drops its fraction, so 120 shows as 12, while -5 keeps its sign
  // although the integer part is 0. The empty unit in the last case gives a bare 1.5 and differs
  // from null, which takes the default unit.
  const Case cases[] = {
      {125, nullptr, "12.5 毫米"}, {120, nullptr, "12 毫米"}, {-5, nullptr, "-0.5 毫米"}, {0, nullptr, "0 毫米"},
      {7, "磅", "0.7磅"},          {-125, "°", "-12.5°"},     {30, "分钟", "3分钟"},      {15, "", "1.5"},
  };
  NumberEdit edit;
  for (const Case& c : cases) {
    if (c.unitUtf8) {
      const std::string unit = G(c.unitUtf8);
      edit.SetTenths(c.tenths, unit);
    } else {
      edit.SetTenths(c.tenths);
    }
    EXPECT_EQ(Gbk(edit), G(c.shownUtf8)) << c.tenths;
    EXPECT_EQ(edit.selectedText(), edit.text()) << "the written text is selected";
  }
  edit.SetInt(-42);
  EXPECT_EQ(edit.text(), QString::fromLatin1("-42"));
  edit.SetInt(2147483647);
  EXPECT_EQ(edit.text(), QString::fromLatin1("2147483647"));
}

TEST(NumberEdit, TheTextNeverPassesNinetyNineBytes) {
  efadtest::EnsureQtApp();
  const std::string longUnit(40, 'x');
  std::string unit;
  for (int i = 0; i < 60; ++i) unit += G("米");
  // The number takes 11 bytes of the 99, which leaves 88 for the unit. Sixty two-byte characters
  // need 120, so the unit must be cut, and an odd remainder would mean half a character.
  const std::string text = NumberEdit::TenthsText(-123456789, unit);
  EXPECT_LE(text.size(), 99u);
  EXPECT_EQ(text.substr(0, 11), "-12345678.9");
  // Only whole characters of the unit are kept.
  EXPECT_EQ((text.size() - 11) % 2, 0u);
}

TEST(NumberEdit, WritingTheSameValueLeavesTheUsersSelection) {
  efadtest::EnsureQtApp();
  NumberEdit edit;
  edit.SetTenths(125);
  // Selects two characters from index 1 of "12.5", that is "2.". Writing 125 again must not touch
  // them, while 126 changes the text and selects it whole.
  edit.setSelection(1, 2);
  edit.SetTenths(125);
  EXPECT_EQ(edit.selectedText(), QString::fromLatin1("2."));
  edit.SetTenths(126);
  EXPECT_EQ(edit.selectedText(), edit.text());
  edit.SetInt(5);
  edit.setCursorPosition(1);
  edit.SetInt(5);
  EXPECT_FALSE(edit.hasSelectedText());
}

TEST(NumberEdit, ReadsWhatTheUserTyped) {
  efadtest::EnsureQtApp();
  struct Case {
    const char* utf8;
    int tenths;
    int integer;
  };
  // The two readers differ: GetTenths gives 0 for a leading space or plus sign, GetInt accepts
  // both. Further decimals are cut and not rounded, so 12.57 reads as 125. Full-width digits,
  // point and minus count like the ASCII ones, and so does a long dash as the sign.
  const Case cases[] = {
      {"12.5 毫米", 125, 12}, {"１２．５", 125, 12}, {"12.57", 125, 12}, {"12", 120, 12}, {".5", 5, 0},
      {"-0.5", -5, 0},        {"—3", -30, -3},       {"－７", -70, -7},  {"", 0, 0},      {"毫米", 0, 0},
      {" 12", 0, 12},         {"+4", 0, 4},          {"3.", 30, 3},      {"-", 0, 0},     {"２０毫米", 200, 20},
      {"7磅", 70, 7},         {"1.x", 10, 1},
  };
  NumberEdit edit;
  for (const Case& c : cases) {
    edit.setText(QString::fromUtf8(c.utf8));
    EXPECT_EQ(edit.GetTenths(), c.tenths) << c.utf8;
    EXPECT_EQ(edit.GetInt(), c.integer) << c.utf8;
  }
}

TEST(NumberEdit, ReadingStopsAfterItsCharacterLimits) {
  // GetTenths looks at 38 characters, GetInt at 18: digits beyond are not
  // part of the number, and a huge integer part does not overflow.
  EXPECT_EQ(NumberEdit::ParseTenths(std::string(37, ' ') + "9"), 0);
  // The sign and 36 zeros fill 37 characters, so the 1 is the 38th and the 2 is ignored: -1
  // becomes -10 tenths.
  EXPECT_EQ(NumberEdit::ParseTenths("-" + std::string(36, '0') + "12"), -10);
  EXPECT_EQ(NumberEdit::ParseTenths("999999999999"), 2147483647);
  // The negative limit mirrors the positive one and stays one above the smallest int.
  EXPECT_EQ(NumberEdit::ParseTenths("-999999999999"), -2147483647);
  efadtest::EnsureQtApp();
  NumberEdit edit;
  edit.setText(QString::fromLatin1("0000000000000000123"));  // 19 digits: the last is cut
  EXPECT_EQ(edit.GetInt(), 12);
}

TEST(NumberEdit, AClickIntoAnUnfocusedFieldSelectsItAll) {
  efadtest::EnsureQtApp();
  QWidget window;
  auto* other = new QLineEdit(&window);
  auto* edit = new NumberEdit(&window);
  edit->move(0, 40);
  edit->setText(QString::fromLatin1("123"));
  window.show();
  QApplication::setActiveWindow(&window);
  // The focus has to sit elsewhere first, and the selection has to be cleared, so that only the
  // click can account for the selected text.
  other->setFocus();
  edit->deselect();
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, edit->height() / 2));
  EXPECT_EQ(edit->selectedText(), QString::fromLatin1("123"));
  // A click into the focused field places the caret as usual.
  edit->setFocus();
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 3, edit->height() / 2));
  EXPECT_FALSE(edit->hasSelectedText());
}

TEST(NumberSpin, StepsTheFieldOnlyInsideItsRange) {
  efadtest::EnsureQtApp();
  NumberEdit edit;
  dialogs::NumberSpin spin(&edit, 1, 6);
  edit.SetInt(5);
  spin.stepBy(1);
  EXPECT_EQ(edit.GetInt(), 6);
  spin.stepBy(1);  // 7 lies outside: the field keeps 6
  EXPECT_EQ(edit.GetInt(), 6);
  // From 6 a step of -10 would reach -4; the field stops at the lower bound 1.
  spin.stepBy(-10);
  EXPECT_EQ(edit.GetInt(), 1);
  // A typed value out of range is not pulled into it by the spin.
  edit.setText(QString::fromLatin1("36"));
  spin.stepBy(1);
  EXPECT_EQ(edit.GetInt(), 36);
  spin.stepBy(-1);
  EXPECT_EQ(edit.GetInt(), 36);

  NumberEdit tenths;
  dialogs::NumberSpin tenthSpin(&tenths, 0, 100);
  const std::string unit = G("磅");
  tenthSpin.StepTenths(unit);
  tenths.SetTenths(9, unit);
  // After StepTenths one step is a tenth: 9 plus 2 gives 11, written as 1.1 with the unit passed
  // before.
  tenthSpin.stepBy(2);
  EXPECT_EQ(platform::ToGbk(tenths.text()), G("1.1磅"));
}

}  // namespace
