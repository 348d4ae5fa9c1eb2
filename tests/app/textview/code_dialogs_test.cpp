// The print-control code dialogs, and the typeset dialog beside them, as
// the user reaches them in the started program: the format-bar buttons, the
// tool-bar button and the key bindings of the shipped profile open them in
// the text window and in the page window; the test sets values in the
// dialog that shows, presses its keys or buttons, and reads the code written
// into the line's GBK text (or the settings the dialog stored).
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <span>

#include "app/app_test_support.h"
#include "app/textview/code_dialogs_fixture.h"
#include "app/profile/command_table.h"
#include "app/shell/child_frame.h"
#include "app/textview/splitters.h"
#include "app/textview/text_view.h"
#include "dialogs/controls/button_grid_dialog.h"
#include "dialogs/codes/code_choice.h"
#include "dialogs/codes/code_parameter_dialog.h"
#include "dialogs/codes/color_dialogs.h"
#include "dialogs/codes/date_time_dialogs.h"
#include "dialogs/codes/effect_dialogs.h"
#include "dialogs/codes/font_map_dialog.h"
#include "dialogs/codes/keyed_list_box.h"
#include "dialogs/codes/font_size_dialogs.h"
#include "dialogs/codes/print_code_dialog.h"
#include "dialogs/tables/table_create_dialog.h"
#include "dialogs/text/typeset_params_dialog.h"
#include "dialogs/controls/number_edit.h"
#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"
#include "support/test_support.h"
#include "textcore/codes.h"
#include "textcore/dates.h"

namespace apptest {
namespace {

using platform::G;

// The standard size grid moved by the arrow keys and chosen by Enter: the
// button in focus at Enter gives the code.
void ChooseSizeByKeys(std::string& expected) {
  WhenShown<dialogs::PrintFontSizeDialog>([&expected](dialogs::PrintFontSizeDialog& d) {
    Activate(d);
    d.Buttons()[0]->setFocus();
    Key(d, Qt::Key_Home);
    Key(d, Qt::Key_Right);
    Key(d, Qt::Key_Down);
    const int id = dialogs::ControlIdOf(d.focusWidget());
    const std::uint16_t code = d.CodeForButton(id);
    EXPECT_NE(code, dialogs::kNoCode) << id;
    expected = dialogs::CurrentForm(code);
    Key(d, Qt::Key_Return);
  });
}

TEST_F(CodeDialogsTest, StandardSizeOverABlockedWordInTheTextWindow) {
  Open({"路基土石方"}, 3);
  // Shift-arrows block the first two characters.
  Press(Qt::Key_Right, Qt::ShiftModifier);
  Press(Qt::Key_Right, Qt::ShiftModifier);
  ASSERT_EQ(doc_->m_blockType, document::kTemporaryBlock);
  std::string code;
  ChooseSizeByKeys(code);
  Bar(32859);  // the format bar's "标准字号", JC
  ASSERT_EQ(code.size(), 2u);
  const std::string line = Text(0);
  EXPECT_EQ(line.substr(0, 2), code) << "the size code opens the blocked word";
  EXPECT_NE(line.find(G("路基")), std::string::npos);
  EXPECT_EQ(doc_->m_blockType, document::kNoBlock) << "the chosen code drops the temporary block";
}

TEST_F(CodeDialogsTest, StandardSizeAtTheCaretInThePageWindow) {
  Open({"路基土石方"}, 2);
  std::string code;
  ChooseSizeByKeys(code);
  Bar(32859);
  ASSERT_EQ(code.size(), 2u);
  EXPECT_EQ(Text(0), code + G("路基土石方"));
  // Cancelling inserts nothing and leaves no undo record.
  UndoAll();
  WhenShown<dialogs::PrintFontSizeDialog>([](dialogs::PrintFontSizeDialog& d) { d.reject(); });
  Bar(32859);
  EXPECT_EQ(Text(0), G("路基土石方"));
  EXPECT_FALSE(doc_->CanUndo());
}

TEST_F(CodeDialogsTest, HubSlashFillsTheRectangularBlockFromItsCorner) {
  std::vector<std::string> lines(7, std::string(40, 'x'));
  Open(lines, 3);
  doc_->m_blockType = document::kRectBlock;
  doc_->m_blockFirstLine = 1;
  doc_->m_blockLineCount = 5;
  doc_->m_blockStartColumn = 4;
  doc_->m_blockEndColumn = 28;
  bool disabled = true;
  WhenShown<dialogs::PrintCodeDialog>([&disabled](dialogs::PrintCodeDialog& d) {
    disabled = !d.ButtonById(1022)->isEnabled();
    d.ButtonById(1022)->click();  // "&X:斜线命令"
  });
  Press(Qt::Key_Q, Qt::ControlModifier);  // Ctrl+Q K: Ctl-code
  Press(Qt::Key_K, Qt::ControlModifier);
  EXPECT_FALSE(disabled);
  EXPECT_EQ(Text(1), std::string(4, 'x') + Masked("^\\(4,12)") + std::string(36, 'x'));
  EXPECT_EQ(Text(0), std::string(40, 'x'));
}

TEST_F(CodeDialogsTest, HubWithoutARectangleOffersNoAreaCodes) {
  Open({"abc"}, 3);
  std::string tip;
  bool anyEnabled = true;
  WhenShown<dialogs::PrintCodeDialog>([&](dialogs::PrintCodeDialog& d) {
    anyEnabled = false;
    for (int id : {1029, 1028, 1030, 1031, 1022, 1023, 1034}) anyEnabled |= d.ButtonById(id)->isEnabled();
    tip = d.ButtonById(1022)->TipText;
    d.ButtonById(1036)->click();  // "&1:硬分页"
  });
  Bar(32796);  // the tool bar's "插入打印修饰", B6
  EXPECT_FALSE(anyEnabled);
  EXPECT_EQ(tip, G("未定义矩形块(域),不能使用."));
  EXPECT_EQ(Text(0), Masked("^^") + "abc");
}

TEST_F(CodeDialogsTest, HubInThePageWindowStoresTheRightAlignmentCode) {
  Open({"abc"}, 2);
  WhenShown<dialogs::PrintCodeDialog>([](dialogs::PrintCodeDialog& d) {
    Activate(d);
    d.ButtonById(1024)->setFocus();  // "&R:段落右齐"
    Key(d, Qt::Key_Return);
  });
  Bar(32796);
  EXPECT_EQ(Text(0), dialogs::CurrentForm(0x88, 0xFC) + "abc");
}

// Every button of the effect grids that stands for a code of its own
// inserts that code, in both windows.
struct GridCase {
  int barId;
  std::span<const dialogs::EffectButton> (*table)();
  const char* name;
};

TEST_F(CodeDialogsTest, EveryEffectButtonInsertsItsCode) {
  const GridCase cases[] = {{32860, dialogs::DecorationButtons, "decoration"},
                            {32874, dialogs::ForegroundButtons, "foreground"},
                            {32872, dialogs::BackgroundButtons, "background"}};
  for (int mode : {3, 2}) {
    Open({"abc"}, mode);
    for (const GridCase& c : cases) {
      for (const dialogs::EffectButton& b : c.table()) {
        if (b.codeClass == 0) continue;
        SCOPED_TRACE(std::string(c.name) + " " + b.caption + (mode == 2 ? " page" : " text"));
        WhenShown<dialogs::EffectGridDialog>([id = b.id](dialogs::EffectGridDialog& d) {
          ASSERT_NE(d.ButtonById(id), nullptr);
          d.ButtonById(id)->click();
        });
        Bar(c.barId);
        EXPECT_EQ(Text(0), dialogs::CurrentForm(b.codeClass, b.parameter) + "abc");
        UndoAll();
        ASSERT_EQ(Text(0), "abc");
      }
    }
  }
}

// The underline (JG) and shadow (JH) grids, run by their commands: every
// button that stands for a code of its own inserts that code, in both
// windows.
TEST_F(CodeDialogsTest, UnderlineAndShadowButtonsInsertTheirCodes) {
  struct Case {
    app::CommandCode command;
    std::span<const dialogs::EffectButton> (*table)();
    const char* name;
  };
  const Case cases[] = {{app::MakeCommandCode('J', 'G'), dialogs::UnderlineButtons, "underline"},
                        {app::MakeCommandCode('J', 'H'), dialogs::ShadowButtons, "shadow"}};
  for (int mode : {3, 2}) {
    Open({"abc"}, mode);
    for (const Case& c : cases) {
      int buttons = 0;
      for (const dialogs::EffectButton& b : c.table()) {
        if (b.codeClass == 0) continue;
        ++buttons;
        SCOPED_TRACE(std::string(c.name) + " " + b.caption + (mode == 2 ? " page" : " text"));
        WhenShown<dialogs::EffectGridDialog>([id = b.id](dialogs::EffectGridDialog& d) {
          ASSERT_NE(d.ButtonById(id), nullptr);
          d.ButtonById(id)->click();
        });
        Command(c.command);
        EXPECT_EQ(Text(0), dialogs::CurrentForm(b.codeClass, b.parameter) + "abc");
        UndoAll();
        ASSERT_EQ(Text(0), "abc");
      }
      EXPECT_GT(buttons, 0) << c.name;
    }
  }
}

// The parameter codes: JK the spacing of characters, JL of lines, JM the
// raise, JN the move back. The number typed becomes the code, clamped to
// the kind's range; Cancel inserts nothing.
TEST_F(CodeDialogsTest, ParameterCodesFromTheTypedNumber) {
  struct Case {
    char second;
    int kind;
    const char* typed;
    std::int64_t value;
  };
  const Case cases[] = {{'L', dialogs::kLineSpacingCode, "12", 12},   {'L', dialogs::kLineSpacingCode, "-63", -63},
                        {'L', dialogs::kLineSpacingCode, "500", 500}, {'K', dialogs::kCharSpacingCode, "3", 3},
                        {'M', dialogs::kRaiseCode, "-2", -2},         {'N', dialogs::kMoveBackCode, "4", 4}};
  for (int mode : {3, 2}) {
    Open({"abc"}, mode);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("J") + c.second + " " + c.typed + (mode == 2 ? " page" : " text"));
      WhenShown<dialogs::CodeParameterDialog>([typed = c.typed](dialogs::CodeParameterDialog& d) {
        auto* edit = d.findChild<QLineEdit*>(QStringLiteral("1083"));
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromLatin1(typed));
        d.accept();
      });
      Command(app::MakeCommandCode('J', c.second));
      EXPECT_EQ(Text(0), dialogs::CurrentForm(dialogs::CodeParameterCode(c.kind, c.value)) + "abc");
      UndoAll();
      ASSERT_EQ(Text(0), "abc");
    }
    WhenShown<dialogs::CodeParameterDialog>([](dialogs::CodeParameterDialog& d) { d.reject(); });
    Command(app::MakeCommandCode('J', 'K'));
    EXPECT_EQ(Text(0), "abc");
    EXPECT_FALSE(doc_->CanUndo());
  }
}

// The colour codes of the foreground (JI) and table-line (JJ) commands: a
// colour of the user's own that a preset names becomes the preset's code,
// any other a code text; the table-line colour that marks lines not printed
// is moved one step so that the user's colour is never taken for it.
TEST_F(CodeDialogsTest, ColorCodesFromSwatchesAndOwnColours) {
  struct Case {
    int barId;
    int choice;
    platform::ColorRef color;
    std::string code;
  };
  const Case cases[] = {
      {32855, -1, 0x0000FF, dialogs::CurrentForm(0x81, 0x8C)}, {32855, -1, 0x606060, Masked("^#fc((96,96,96))")},
      {32855, 0, 0, dialogs::CurrentForm(0x81, 0x80)},         {32875, -1, 0xDE486C, Masked("^#tc((109,72,222))")},
      {32875, -2, 0, dialogs::CurrentForm(0x84, 0xBF)},
  };
  for (int mode : {3, 2}) {
    Open({"abc"}, mode);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.barId) + " " + std::to_string(c.color) + (mode == 2 ? " page" : " text"));
      WhenShown<dialogs::ColorCodeDialog>([&c](dialogs::ColorCodeDialog& d) {
        d.choice = c.choice;
        d.customColor = c.color;
        d.accept();
      });
      Bar(c.barId);
      EXPECT_EQ(Text(0), c.code + "abc");
      UndoAll();
    }
  }
}

// Clipboard rows become the same table whichever separator splits them.
TEST_F(CodeDialogsTest, TableFromClipboardRowsWithEachSeparator) {
  Open({"abc"}, 3);
  const std::vector<std::vector<std::string>> rows = {{"路基", "土方", "12"}, {"石方", "x", "345"}, {"合计", "", "7"}};
  const char separators[] = {'\t', '|', ';', ',', ':', '\\', '/', '`', '\'', '"', '~', '-', '_', '+', '=', ' '};
  std::vector<std::string> reference;
  const int base = doc_->m_lines.GetSize();
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    std::string text;
    for (const auto& row : rows) {
      for (std::size_t k = 0; k < row.size(); ++k) text += (k ? std::string(1, separators[i]) : "") + row[k];
      text += "\r\n";
    }
    QApplication::clipboard()->setText(QString::fromUtf8(text));
    WhenShown<dialogs::TableCreateDialog>([i](dialogs::TableCreateDialog& d) {
      ASSERT_TRUE(d.ClipboardBox()->isEnabled());
      d.ClipboardBox()->click();
      d.SeparatorList()->setCurrentIndex(i);
      d.accept();
    });
    Bar(32847);  // the tool bar's "插入指定参数表格", Make-table
    std::vector<std::string> table;
    for (int l = 1; l < doc_->m_lines.GetSize(); ++l) table.push_back(platform::GbkToUtf8(Text(l)));
    if (i == 0) {
      reference = table;
      ASSERT_GE(reference.size(), 5u) << "three rows between rules";
      EXPECT_NE(reference[1].find("路基"), std::string::npos);
      EXPECT_NE(reference[1].find("土方"), std::string::npos);
      EXPECT_EQ(reference[0].rfind("┏━━┯━━┯━━┓", 0), 0u);
      EXPECT_EQ(reference[5].rfind("┗━━┷━━┷━━┛", 0), 0u);
    } else {
      EXPECT_EQ(table, reference);
    }
    UndoAll();
    ASSERT_EQ(doc_->m_lines.GetSize(), base);
  }
}

// A table refused as too wide is defined again by narrowing a column: the
// next OK makes the columns the user defined, none left over from the
// first try.
TEST_F(CodeDialogsTest, TableRefusedAsTooWideKeepsItsColumnsOnTheNextOk) {
  Open({"abc"}, 3);
  prompter_.Clear();
  struct Seen {
    bool stayedOpen = false;
    QString countAfterRefusal;
  } seen;
  WhenShown<dialogs::TableCreateDialog>([&seen](dialogs::TableCreateDialog& d) {
    const auto set = [](QLineEdit* field, int value) { field->setText(QString::number(value)); };
    auto* ok = d.findChild<QPushButton*>(QStringLiteral("1"));
    // Six columns, the third without width: 2 x (4 x 250 + 4) + 12 bytes a
    // line are too many.
    set(d.ColumnField(), 1);
    d.ShowWidth();
    const int widths[] = {250, 250, 0, 250, 250, 4};
    for (int w : widths) {
      set(d.WidthField(), w);
      d.StepColumn(1);
    }
    QTest::mouseClick(ok, Qt::LeftButton);
    seen.stayedOpen = d.isVisible();
    seen.countAfterRefusal = d.ColumnCountField()->text();
    // The first column narrowed: five columns fit.
    set(d.ColumnField(), 1);
    d.ShowWidth();
    set(d.WidthField(), 200);
    d.StoreWidth();
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  Bar(32847);  // the tool bar's "插入指定参数表格", Make-table
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked()[0].text, G("所定义表格太宽."));
  EXPECT_TRUE(seen.stayedOpen);
  EXPECT_EQ(seen.countAfterRefusal, QStringLiteral("5"));
  ASSERT_GT(doc_->m_lines.GetSize(), 1);
  const std::string top = platform::GbkToUtf8(Text(1));
  ASSERT_EQ(top.rfind("┏", 0), 0u) << top;
  std::size_t joints = 0;
  for (std::size_t at = top.find("┯"); at != std::string::npos; at = top.find("┯", at + 1)) ++joints;
  EXPECT_EQ(joints, 4u) << "five columns";
}

// Every grid button of the decoration, underline and shadow grids shows its
// whole caption (the text before its cell tag) on its face.
TEST_F(CodeDialogsTest, GridCaptionsFitTheirButtons) {
  Open({"abc"}, 3);
  for (const char* code : {"JD", "JG", "JH"}) {
    SCOPED_TRACE(code);
    std::vector<std::string> clipped;
    WhenShown<dialogs::EffectGridDialog>([&clipped](dialogs::EffectGridDialog& d) {
      QApplication::processEvents();
      for (const dialogs::CFlatTextButton* b : d.Buttons()) {
        QString caption = b->text().trimmed();
        caption = caption.left(caption.lastIndexOf(QLatin1Char('^')));
        caption.remove(QLatin1Char('&'));
        if (b->fontMetrics().horizontalAdvance(caption) > b->width())
          clipped.push_back(caption.toStdString() + " in " + std::to_string(b->width()));
      }
      d.reject();
    });
    Command(app::MakeCommandCode(code[0], code[1]));
    EXPECT_TRUE(clipped.empty()) << ::testing::PrintToString(clipped);
  }
}

// The typeset switch (command 54) asks for its bounds in both windows: the
// bound fields open only with the automatic bounds off, bounds less than a
// column apart are refused with the dialog left open on the left field, and
// the bounds typed and stepped are stored once they are sound.
TEST_F(CodeDialogsTest, TypesetDialogRefusesBoundsLessThanAColumnApart) {
  for (int mode : {3, 2}) {
    SCOPED_TRACE(mode == 2 ? "page" : "text");
    Open({"abc"}, mode);
    doc_->m_typesetMode = 0;
    doc_->m_typesetAutoBounds = 1;
    prompter_.Clear();
    struct Seen {
      bool fieldsOffAtFirst = false;
      bool fieldsOnAfterClick = false;
      std::size_t refusals = 0;
      bool stayedOpen = false;
      bool focusOnLeft = false;
    } seen;
    WhenShown<dialogs::TypesetParamsDialog>([this, &seen](dialogs::TypesetParamsDialog& d) {
      Activate(d);
      seen.fieldsOffAtFirst = !d.LeftField()->isEnabled() && !d.RightField()->isEnabled() &&
                              !d.LeftSpin()->isEnabled() && !d.RightSpin()->isEnabled();
      QTest::keyClick(d.AutoBoundsBox(), Qt::Key_Space);
      seen.fieldsOnAfterClick = d.LeftField()->isEnabled() && d.RightSpin()->isEnabled();
      const auto type = [](dialogs::NumberEdit* field, const char* text) {
        field->setFocus();
        field->selectAll();
        TypeText(field, QString::fromUtf8(text));
      };
      type(d.LeftField(), "\xEF\xBC\x97");  // a full-width 7
      type(d.RightField(), "7");
      auto* ok = d.findChild<QPushButton*>(QStringLiteral("1"));
      QTest::mouseClick(ok, Qt::LeftButton);
      seen.refusals = prompter_.asked().size();
      seen.stayedOpen = d.isVisible();
      seen.focusOnLeft = d.focusWidget() == d.LeftField();
      type(d.RightField(), "40");
      QTest::keyClick(d.RightSpin(), Qt::Key_Up);  // 41
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    Command(app::MakeCommandCode('5', '4'));
    EXPECT_TRUE(seen.fieldsOffAtFirst);
    EXPECT_TRUE(seen.fieldsOnAfterClick);
    EXPECT_EQ(seen.refusals, 1u);
    ASSERT_FALSE(prompter_.asked().empty());
    EXPECT_EQ(prompter_.asked()[0].text, G("排版左右界差值必须大于等于1."));
    EXPECT_NE(prompter_.asked()[0].style & platform::MB_ICONSTOP, 0u);
    EXPECT_TRUE(seen.stayedOpen);
    EXPECT_TRUE(seen.focusOnLeft);
    EXPECT_EQ(prompter_.asked().size(), 1u) << "sound bounds are taken without a message";
    EXPECT_EQ(doc_->m_typesetMode, 1) << "soft typesetting is the dialog's first choice";
    EXPECT_EQ(doc_->m_typesetAutoBounds, 0);
    EXPECT_EQ(doc_->m_leftMargin, 7);
    EXPECT_EQ(doc_->m_rightMargin, 42) << "the stepped right bound, made even";

    // With the automatic bounds on, equal bounds are taken.
    doc_->m_typesetMode = 0;
    doc_->m_typesetAutoBounds = 1;
    prompter_.Clear();
    WhenShown<dialogs::TypesetParamsDialog>([](dialogs::TypesetParamsDialog& d) {
      d.LeftField()->SetInt(9);
      d.RightField()->SetInt(9);
      QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    Command(app::MakeCommandCode('5', '4'));
    EXPECT_TRUE(prompter_.asked().empty());
    EXPECT_EQ(doc_->m_typesetMode, 1);
    EXPECT_EQ(doc_->m_typesetAutoBounds, 1);
  }
}

// Bounds that the dialog takes but the typesetting cannot work between (a
// column apart, or a left bound of 0) leave the switch off, and the user
// is told why, in both windows.
TEST_F(CodeDialogsTest, TypesetSwitchStaysOffWhenItsBoundsAreRefused) {
  struct Case {
    int left, right;
  };
  const Case cases[] = {{7, 9}, {0, 40}, {121, 200}, {1, 190}};
  for (int mode : {3, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.right) + (mode == 2 ? " page" : " text"));
      Open({"abc"}, mode);
      doc_->m_typesetMode = 0;
      doc_->m_typesetAutoBounds = 0;
      doc_->m_leftMargin = 1;
      doc_->m_rightMargin = 70;
      prompter_.Clear();
      WhenShown<dialogs::TypesetParamsDialog>([&c](dialogs::TypesetParamsDialog& d) {
        d.LeftField()->SetInt(c.left);
        d.RightField()->SetInt(c.right);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
      });
      Command(app::MakeCommandCode('5', '4'));
      EXPECT_EQ(doc_->m_typesetMode, 0);
      EXPECT_EQ(doc_->m_leftMargin, 1);
      EXPECT_EQ(doc_->m_rightMargin, 70);
      ASSERT_EQ(prompter_.asked().size(), 1u);
      EXPECT_NE(prompter_.asked()[0].style & platform::MB_ICONSTOP, 0u);
    }
  }
}

// The moment the date and time dialogs start from.
std::tm Moment(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST_F(CodeDialogsTest, DateInEachOfItsFourteenForms) {
  efadtest::ScopedValue clock(dialogs::TheDialogClock(),
                              dialogs::ClockSource([] { return Moment(2026, 12, 13, 9, 30, 0); }));
  Open({"abc"}, 3);
  const std::int64_t n = textcore::DateToDayNumber(2000, 7, 11);
  // Python: datetime.date(2000, 7, 11).strftime("%A %B") is "Tuesday July".
  const std::map<int, std::string> known = {{0, "00.07.11"},
                                            {1, "2000.07.11"},
                                            {2, "2000/07/11"},
                                            {3, "07-11-2000"},
                                            {5, "2000.7.11"},
                                            {6, "2000年7月11日"},
                                            {8, "11 July, 2000"},
                                            {9, "2000年7月11日(星期二)"},
                                            {11, "Tuesday, July 11, 2000"}};
  for (int form = 0; form <= 13; ++form) {
    SCOPED_TRACE(form);
    std::string days;
    WhenShown<dialogs::DateDialog>([form, &days](dialogs::DateDialog& d) {
      d.Year()->setText("2000");
      d.Month()->setText("7");
      d.Day()->setText("11");
      days = d.DaysFromToday()->text().toStdString();
      d.Forms()->setCurrentRow(form);
      d.findChild<QPushButton*>("1")->click();
    });
    Press(Qt::Key_Q, Qt::ControlModifier);  // Ctrl+Q D: Date
    Press(Qt::Key_D, Qt::ControlModifier);
    const std::string expected = textcore::FormatDayNumber(n, form);
    EXPECT_EQ(Text(0), expected + "abc");
    if (known.count(form)) {
      EXPECT_EQ(platform::GbkToUtf8(expected), known.at(form));
    }
    if (form == 10) {
      EXPECT_NE(expected.find(G("星期二")), std::string::npos);
    }
    if (form == 13) {
      EXPECT_EQ(expected.rfind(G("2000年7月11日 星期二 ")), 0u) << "the lunar date follows";
    }
    // Python: (datetime.date(2026, 12, 13) - datetime.date(2000, 7, 11)).days is 9651.
    EXPECT_EQ(days, "-9651");
    UndoAll();
  }
}

TEST_F(CodeDialogsTest, DateStepsRollOverIntoTheNextMonth) {
  efadtest::ScopedValue clock(dialogs::TheDialogClock(),
                              dialogs::ClockSource([] { return Moment(2000, 2, 29, 9, 30, 0); }));
  Open({"abc"}, 2);
  WhenShown<dialogs::DateDialog>([](dialogs::DateDialog& d) {
    d.Step(2, 1);  // 29 February 2000 and one day: 1 March
    EXPECT_EQ(d.Month()->text().toStdString(), "3");
    EXPECT_EQ(d.Day()->text().toStdString(), "1");
    EXPECT_EQ(d.DaysFromToday()->text().toStdString(), "1");
    d.Forms()->setCurrentRow(2);
    d.findChild<QPushButton*>("1")->click();
  });
  page_->ExecuteCommand(app::MakeCommandCode('C', 'A'));
  EXPECT_EQ(Text(0), "2000/03/01abc");
}

TEST_F(CodeDialogsTest, TimeInEachOfItsNineForms) {
  efadtest::ScopedValue clock(dialogs::TheDialogClock(),
                              dialogs::ClockSource([] { return Moment(2000, 7, 11, 14, 5, 9); }));
  Open({"abc"}, 3);
  const std::map<int, std::string> known = {{0, "14:05:09"}, {1, "14:05"}, {2, "14点05分"}, {3, "14点05分09秒"}};
  for (int form = 0; form <= 8; ++form) {
    SCOPED_TRACE(form);
    WhenShown<dialogs::TimeDialog>([form](dialogs::TimeDialog& d) {
      EXPECT_EQ(d.Forms()->count(), 9);
      d.Forms()->setCurrentRow(form);
      d.findChild<QPushButton*>("1")->click();
    });
    Press(Qt::Key_Q, Qt::ControlModifier);  // Ctrl+Q M: Time
    Press(Qt::Key_M, Qt::ControlModifier);
    const std::string expected = textcore::FormatDuration(14 * 3600 + 5 * 60 + 9, form);
    EXPECT_EQ(Text(0), expected + "abc");
    if (known.count(form)) {
      EXPECT_EQ(platform::GbkToUtf8(expected), known.at(form));
    }
    UndoAll();
  }
  // The page window's Time command types the chosen form too.
  Open({"abc"}, 2);
  WhenShown<dialogs::TimeDialog>([](dialogs::TimeDialog& d) {
    d.Forms()->setCurrentRow(0);
    d.findChild<QPushButton*>("1")->click();
  });
  page_->ExecuteCommand(app::MakeCommandCode('C', '8'));
  EXPECT_EQ(Text(0), "14:05:09abc");
}

// A code chosen while a block is defined, by the keys (Home then Shift+End,
// or End then Shift+Home) or by a mouse drag over the line either way, in the
// text window and in the page window: the font, size, colour and spacing
// codes take the block (the code before it, the value in force after it
// given back behind it), the move back code goes to the caret, and the text
// window shows the codes so that the user sees where they went.
TEST_F(CodeDialogsTest, CodesOverABlockOfKeysOrMouseInBothWindows) {
  const std::string text = G("路基土石方");
  struct Dialog {
    const char* name;
    int barId;
    std::function<void()> answer;
    std::string code;     // what goes before the block (or to the caret)
    std::string restore;  // what goes after the block; none: the code goes to the caret
  };
  const Dialog dialogs[] = {
      {"Chinese font", 32857,
       [] {
         WhenShown<dialogs::FontMapDialog>([](dialogs::FontMapDialog& d) {
           d.List()->setCurrentRow(3);  // "H:黑体"
           d.findChild<QPushButton*>(QStringLiteral("1"))->click();
         });
       },
       dialogs::CurrentForm(0x91, 0x83), dialogs::CurrentForm(0x91, 0x80)},
      {"Chinese font with its face changed", 32857,
       [] {
         WhenShown<dialogs::FontMapDialog>([](dialogs::FontMapDialog& d) {
           d.List()->setCurrentRow(3);
           d.Combo()->setEditText(QStringLiteral("Noto Sans CJK SC"));
           d.findChild<QPushButton*>(QStringLiteral("1"))->click();
         });
       },
       dialogs::CurrentForm(0x91, 0x83), dialogs::CurrentForm(0x91, 0x80)},
      {"Chinese font through the hub", 32796,
       [] {
         WhenShown<dialogs::PrintCodeDialog>([](dialogs::PrintCodeDialog& hub) {
           WhenShown<dialogs::FontMapDialog>([](dialogs::FontMapDialog& d) {
             d.List()->setCurrentRow(2);  // "K:楷体"
             d.findChild<QPushButton*>(QStringLiteral("1"))->click();
           });
           hub.ButtonById(3)->click();  // "&A:选字体"
         });
       },
       dialogs::CurrentForm(0x91, 0x82), dialogs::CurrentForm(0x91, 0x80)},
      {"Western font", 32873,
       [] {
         WhenShown<dialogs::FontMapDialog>([](dialogs::FontMapDialog& d) {
           d.List()->setCurrentRow(2);
           d.findChild<QPushButton*>(QStringLiteral("1"))->click();
         });
       },
       dialogs::CurrentForm(0x96, 0x82), dialogs::CurrentForm(0x96, 0x80)},
      {"colour", 32855,
       [] {
         WhenShown<dialogs::ColorCodeDialog>([](dialogs::ColorCodeDialog& d) { d.ButtonById(1108 + 12)->click(); });
       },
       dialogs::CurrentForm(0x81, 0x8C), dialogs::CurrentForm(0x81, 0x80)},
      {"character spacing", 32863,
       [] {
         WhenShown<dialogs::CodeParameterDialog>([](dialogs::CodeParameterDialog& d) {
           d.findChild<QLineEdit*>(QStringLiteral("1083"))->setText(QStringLiteral("10"));
           d.accept();
         });
       },
       dialogs::CurrentForm(0x99, 0xBF + 10), dialogs::CurrentForm(0x99, 0xBF)},
      {"move back",
       32876,
       [] {
         WhenShown<dialogs::CodeParameterDialog>([](dialogs::CodeParameterDialog& d) {
           d.findChild<QLineEdit*>(QStringLiteral("1083"))->setText(QStringLiteral("2"));
           d.accept();
         });
       },
       dialogs::CurrentForm(0x97, 0x82),
       {}},
  };
  const auto pageKey = [this](Qt::Key key, Qt::KeyboardModifiers mods) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(page_, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(page_, &release);
  };
  for (const Dialog& dialog : dialogs) {
    for (int mode : {3, 2, 1}) {
      for (int way : {0, 1, 2, 3}) {  // keys forward, keys backward, mouse forward, mouse backward
        const bool mouse = way >= 2;
        const bool backward = way % 2 == 1;
        SCOPED_TRACE(std::string(dialog.name) +
                     (mode == 2   ? ", page"
                      : mode == 1 ? ", text beside the page"
                                  : ", text") +
                     (mouse ? ", mouse" : ", keys") + (backward ? " backward" : " forward"));
        Open({"路基土石方", "abc"}, mode);
        if (text_ && mouse) {
          const app::TextPaneScreen& screen = text_->Screen();
          auto cell = [&screen](int column) {
            return QPoint(screen.leftOffset + column * screen.cellWidth + screen.cellWidth / 2,
                          screen.topOffset + screen.lineHeight / 2);
          };
          const QPoint from = cell(backward ? 9 : 0), to = cell(backward ? 0 : 9);
          QTest::mousePress(text_, Qt::LeftButton, Qt::NoModifier, from);
          QTest::mouseMove(text_, to);
          QTest::mouseRelease(text_, Qt::LeftButton, Qt::NoModifier, to);
        } else if (text_) {
          Press(backward ? Qt::Key_End : Qt::Key_Home);
          Press(backward ? Qt::Key_Home : Qt::Key_End, Qt::ShiftModifier);
        } else if (mouse) {
          platform::Rect first, last;
          ASSERT_EQ(page_->SetCaret(0, 0), 1);
          ASSERT_EQ(page_->GetCaretRectInView(first), 1);
          page_->MoveCaretToLineEnd(0);
          ASSERT_EQ(page_->GetCaretRectInView(last), 1);
          ASSERT_EQ(page_->SetCaret(0, 0), 1);
          QPoint from(first.left + 1, (first.top + first.bottom) / 2);
          QPoint to(last.left + 1, (last.top + last.bottom) / 2);
          if (backward) std::swap(from, to);
          QTest::mousePress(page_, Qt::LeftButton, Qt::NoModifier, from);
          QTest::mouseMove(page_, to);
          QTest::mouseRelease(page_, Qt::LeftButton, Qt::NoModifier, to);
        } else {
          pageKey(backward ? Qt::Key_End : Qt::Key_Home, Qt::NoModifier);
          pageKey(backward ? Qt::Key_Home : Qt::Key_End, Qt::ShiftModifier);
        }
        ASSERT_EQ(doc_->m_blockType, document::kTemporaryBlock);
        ASSERT_EQ(doc_->m_blockFirstLine, 0);
        // A block keeps its ends in the order they were made.
        ASSERT_EQ(std::min(doc_->m_blockStartColumn, doc_->m_blockEndColumn), 0);
        ASSERT_GE(std::max(doc_->m_blockStartColumn, doc_->m_blockEndColumn), static_cast<int>(text.size()));
        QApplication::processEvents();
        const int caret = text_ ? text_->CommandColumn() : page_->m_nCaretColumn;
        dialog.answer();
        Bar(dialog.barId);
        if (dialog.restore.empty()) {
          std::string expected = text;
          expected.insert(static_cast<std::size_t>(caret), dialog.code);
          EXPECT_EQ(Text(0), expected) << "at the caret, column " << caret;
        } else {
          EXPECT_EQ(Text(0), dialog.code + text + dialog.restore);
        }
        EXPECT_EQ(Text(1), "abc");
        // The text window shows the codes it inserted; the page window shows
        // their effect on the page.
        if (text_) {
          EXPECT_EQ(doc_->m_showCodes, 1) << "the codes are shown";
        }
      }
    }
  }
}

}  // namespace
}  // namespace apptest
