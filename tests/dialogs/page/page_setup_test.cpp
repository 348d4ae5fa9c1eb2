// The page setup: the working copy's rules, and the dialog offscreen.
#include "dialogs/page/page_setup.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "dialogs/controls/color_combo.h"
#include "dialogs/controls/grid_popups.h"
#include "dialogs/page/paper_picture_dialog.h"
#include "dialogs/page/page_setup_dialog.h"
#include "document/efad_doc.h"
#include "document/print/print_properties.h"
#include "pageobjects/pic.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

using dialogs::PageSetup;
using document::PageFormat;
using platform::G;

// Gives each test a fresh document and an answering prompter that records the messages. Lengths in
// the page format are whole tenths of a millimetre, so the A4 sheet is 2100 by 2969 and a 23 mm
// margin is 230.
class PageSetupTest : public ::testing::Test {
 protected:
  PageSetupTest() : prompterScope_(prompter) {
    efadtest::EnsureQtApp();
    // The remembered tab outlives a dialog and would carry over from one test to the next, so it
    // is put back to the paper page here.
    PageSetup::RememberedTab() = 0;
  }
  platform::ScriptedPrompter prompter;
  document::CEFADDoc doc;  // A4 portrait, margins 23 mm, header and footer 10 mm at 10 mm

 private:
  // Declared after the prompter it installs, so it is built after it and destroyed before it; the
  // installed prompter therefore outlives its installation.
  platform::ScopedPrompter prompterScope_;
};

// Tries values on both sides of each limit. The margin limits come from the rest of the page: the
// left margin may reach 2100 - 230 (right) - 100 = 1770, which leaves 10 mm for the text, and the
// top one 2969 - 230 - 100 = 2639. The header height may reach 130 because its distance already
// takes 100 of the 230 top margin.
TEST_F(PageSetupTest, FieldLimitsAndTheirMessages) {
  struct Case {
    PageSetup::Field field;
    int value;
    const char* message;  // nullptr: accepted
  };
  // clang-format off
  const Case cases[] = {
      {PageSetup::kLeftField, 1770, nullptr},
      {PageSetup::kLeftField, 1771, "左边距必须在0到177毫米之间"},
      {PageSetup::kLeftField, -1, "左边距必须在0到177毫米之间"},
      {PageSetup::kRightField, 1771, "右边距必须在0到177毫米之间"},
      {PageSetup::kTopField, 2639, nullptr},
      {PageSetup::kTopField, 2640, "上边距必须小于263毫米"},
      {PageSetup::kBottomField, 2640, "下边距必须小于263毫米"},
      {PageSetup::kBindingField, 1541, "装订线距必须在0到154毫米之间"},
      {PageSetup::kHeaderHeightField, 131, "页眉高度必须在0到13毫米之间"},
      {PageSetup::kHeaderHeightField, 130, nullptr},
      {PageSetup::kHeaderDistanceField, 131, "页眉距上边距离必须在0到13毫米之间"},
      {PageSetup::kFooterHeightField, 131, "页脚高度必须在0到13毫米之间"},
      {PageSetup::kFooterDistanceField, -5, "页脚距下边距离必须在0到13毫米之间"},
      {PageSetup::kMiddleGapField, 526, "通栏时中缝宽必须在0到52毫米之间"},
      {PageSetup::kMiddleGapField, 525, nullptr},
      {PageSetup::kPaperWidthField, 199, "逻辑纸张宽度必须在20到2800毫米之间."},
      {PageSetup::kPaperHeightField, 28001, "逻辑纸张高度必须在20到2800毫米之间."},
      {PageSetup::kPaperHeightField, 28000, nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A new working copy for each case, since an accepted value would shift the limits of the
    // fields tried after it.
    PageSetup setup(doc);
    const std::optional<std::string> message = setup.AcceptField(c.field, c.value);
    if (c.message) {
      EXPECT_EQ(message, G(c.message)) << c.field << "=" << c.value;
    } else {
      EXPECT_FALSE(message.has_value()) << c.field << "=" << c.value;
      // A value without a message must also have been stored, not merely passed.
      EXPECT_EQ(setup.FieldValue(c.field), c.value) << c.field;
    }
  }
  // The binding at the left narrows the side margins; at the top the
  // vertical ones.
  PageSetup setup(doc);
  // AcceptField returns the message of a refusal, so an empty result, false here, means that the
  // value was taken.
  ASSERT_FALSE(setup.AcceptField(PageSetup::kBindingField, 100));
  // The binding takes its share of the width: 2100 - 230 - 100 (binding) - 100 (text) = 1670.
  EXPECT_EQ(setup.UpperLimit(PageSetup::kLeftField), 1670);
  setup.SetBindingAtTop(true);
  EXPECT_EQ(setup.FieldValue(PageSetup::kBindingField), 0);  // the edge changed: no binding
  // The binding has to be entered again because changing its edge cleared it. Now it counts
  // against the height: the left limit is back at 1770 and the top one falls to 2969 - 230 - 100 -
  // 100 = 2539.
  ASSERT_FALSE(setup.AcceptField(PageSetup::kBindingField, 100));
  EXPECT_EQ(setup.UpperLimit(PageSetup::kLeftField), 1770);
  EXPECT_EQ(setup.UpperLimit(PageSetup::kTopField), 2539);
}

// Header height plus distance may not exceed the top margin, and the footer follows the same rule
// at the bottom. With a margin of 150 the distance drops from 100 to 50; with 50 the distance is
// used up and the height is cut to 50 as well.
TEST_F(PageSetupTest, HeaderAndFooterFitTheirMargins) {
  struct Case {
    int top;
    int headerHeight, headerDistance;
  };
  // The distance gives first, then the height.
  const Case cases[] = {{230, 100, 100}, {150, 100, 50}, {50, 50, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    PageSetup setup(doc);
    ASSERT_FALSE(setup.AcceptField(PageSetup::kTopField, c.top));
    EXPECT_EQ(setup.Format().m_headerHeight, c.headerHeight) << c.top;
    EXPECT_EQ(setup.Format().m_headerDistance, c.headerDistance) << c.top;
    ASSERT_FALSE(setup.AcceptField(PageSetup::kBottomField, c.top));
    EXPECT_EQ(setup.Format().m_footerHeight, c.headerHeight) << c.top;
    EXPECT_EQ(setup.Format().m_footerDistance, c.headerDistance) << c.top;
  }
}

// Margins and binding must leave 100 of the width for text. In the first case 500 leaves 400 for
// the 560 in use: the binding gives its 100 and each margin 30 of the last 60. At 419 the excess
// is 31, so each gives 15 and the larger one more. When the smaller margin has only 10 to give,
// the larger takes the other 100 of the 110.
TEST_F(PageSetupTest, NarrowerPaperShrinksTheMargins) {
  struct Case {
    const char* name;
    int left, right, binding, width;
    int newLeft, newRight, newBinding;
  };
  // clang-format off
  const Case cases[] = {
      {"binding first, then both", 230, 230, 100, 500, 200, 200, 0},
      {"evenly",                   300,  50,   0, 420, 285,  35, 0},
      {"odd rest from the larger", 300,  50,   0, 419, 284,  35, 0},
      {"the smaller runs out",     300,  10,   0, 300, 200,   0, 0},
      {"nothing to take",          230, 230,   0, 2100, 230, 230, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    PageSetup setup(doc);
    // A reference into the working copy: the margins are set directly, past the field checks, and
    // the results are read through it after the width has been accepted.
    PageFormat& p = setup.Format();
    p.m_leftMargin = c.left;
    p.m_rightMargin = c.right;
    p.m_bindingWidth = c.binding;
    ASSERT_FALSE(setup.AcceptField(PageSetup::kPaperWidthField, c.width)) << c.name;
    EXPECT_EQ(p.m_leftMargin, c.newLeft) << c.name;
    EXPECT_EQ(p.m_rightMargin, c.newRight) << c.name;
    EXPECT_EQ(p.m_bindingWidth, c.newBinding) << c.name;
  }
  // A lower paper shrinks top and bottom, then fits header and footer.
  PageSetup setup(doc);
  // A height of 300 leaves 200 for the two margins, so each falls from 230 to 100. The header, 100
  // high at a distance of 100, then has to give up its whole distance.
  ASSERT_FALSE(setup.AcceptField(PageSetup::kPaperHeightField, 300));
  EXPECT_EQ(setup.Format().m_topMargin, 100);
  EXPECT_EQ(setup.Format().m_bottomMargin, 100);
  EXPECT_EQ(setup.Format().m_headerDistance, 0);
  EXPECT_EQ(setup.Format().m_headerHeight, 100);
}

TEST_F(PageSetupTest, PaperChoiceAndTurningThePaper) {
  PageSetup setup(doc);
  PageFormat& p = setup.Format();
  EXPECT_EQ(setup.PaperRow(), document::kA4PaperRow);
  // Four different margins, so that the check after turning shows which edge went where.
  p.m_leftMargin = 10;
  p.m_topMargin = 200;
  p.m_rightMargin = 30;
  p.m_bottomMargin = 240;
  // Turning the paper moves the margins round with its edges: the old top becomes the left, the
  // right the top, the bottom the right and the left the bottom. Going back to portrait must undo
  // exactly this.
  setup.SetOrientation(PageFormat::kLandscape);
  EXPECT_EQ(p.m_paperWidth, 2969);
  EXPECT_EQ(p.m_paperHeight, 2100);
  EXPECT_EQ((std::array<int, 4>{p.m_leftMargin, p.m_topMargin, p.m_rightMargin, p.m_bottomMargin}),
            (std::array<int, 4>{200, 30, 240, 10}));
  // The old left margin of 10 is now the bottom one, so the footer loses its distance and keeps a
  // height of 10.
  EXPECT_EQ(p.m_footerDistance, 0);  // the footer fitted into 1 mm
  EXPECT_EQ(p.m_footerHeight, 10);
  EXPECT_EQ(setup.PaperRow(), document::kA4PaperRow);  // A4 still, lying
  setup.SetOrientation(PageFormat::kPortrait);
  EXPECT_EQ((std::array<int, 4>{p.m_leftMargin, p.m_topMargin, p.m_rightMargin, p.m_bottomMargin}),
            (std::array<int, 4>{10, 200, 30, 240}));

  setup.SetOrientation(PageFormat::kLandscape);
  // The row's size is laid down to suit the current orientation, with the longer side as the
  // width. The margins do not stay as they were: the left one goes from 200 to 260 and the bottom
  // one from 10 to 260.
  setup.ChoosePaper(1);  // A3, laid down
  EXPECT_EQ(p.m_paperWidth, 4201);
  EXPECT_EQ(p.m_paperHeight, 2969);
  EXPECT_EQ(p.m_leftMargin, 260);
  EXPECT_EQ(p.m_bottomMargin, 260);
  setup.ChoosePaper(document::kUserPaperRow);  // changes nothing
  EXPECT_EQ(p.m_paperWidth, 4201);
  // A typed size of a row shows that row; another size the user's own.
  setup.SetOrientation(PageFormat::kPortrait);
  // The row is found from the size alone, so it becomes A5 only once both sides match, and a
  // single tenth of a millimetre more in the height makes it the user's own size again.
  ASSERT_FALSE(setup.AcceptField(PageSetup::kPaperWidthField, 1481));
  ASSERT_FALSE(setup.AcceptField(PageSetup::kPaperHeightField, 2100));
  EXPECT_EQ(setup.PaperRow(), 3);  // A5
  ASSERT_FALSE(setup.AcceptField(PageSetup::kPaperHeightField, 2101));
  EXPECT_EQ(setup.PaperRow(), document::kUserPaperRow);
}

TEST_F(PageSetupTest, LinesAndWidthTexts) {
  const struct {
    int hundredths;
    const char* text;
  } widths[] = {{50, "0.5 磅"}, {75, "0.75 磅"}, {100, "1 磅"}, {225, "2.25 磅"}, {600, "6 磅"}};
  for (const auto& w : widths) EXPECT_EQ(dialogs::WidthChoiceText(w.hundredths), G(w.text));
  PageSetup setup(doc);
  EXPECT_TRUE(setup.SetLineType(1, 5));
  EXPECT_EQ(setup.Format().m_headerLine.m_type, 5);
  EXPECT_DOUBLE_EQ(setup.Format().m_headerLine.m_width, 3.0);  // the type's default width
  EXPECT_TRUE(setup.SetLineType(2, 0));
  EXPECT_EQ(setup.Format().m_footerLine.m_type, 0);
  setup.SetLineColor(2, 0x0000FF);
  EXPECT_EQ(setup.Format().m_footerLine.m_color, 0x0000FFu);
}

// The cases build on each other, because each Apply writes the same document. Going from full
// width to half pages needs no new layout only because the case before has already switched
// folding on. The paper case must stay last: it drops the printer settings, which the earlier
// cases expect to find kept.
TEST_F(PageSetupTest, ApplyingWritesTheDocumentAndLaysItOutWhenNeeded) {
  doc.m_printInfo.m_printerSettings = std::vector<std::uint8_t>(40, 1);
  doc.m_printInfo.m_paperCode = 9;
  struct Case {
    const char* name;
    void (*change)(PageSetup&);
    bool relayout;
    bool paperChanged;
  };
  const Case cases[] = {
      {"page numbers only", [](PageSetup& s) { s.SetPageNumberPosition(2); }, false, false},
      {"folding kind only", [](PageSetup& s) { s.SetFolding(PageSetup::kFoldFullWidth); }, true,
       false},  // folding switched on
      {"full width to half pages", [](PageSetup& s) { s.SetFolding(PageSetup::kFoldHalfPages); }, false, false},
      {"header line", [](PageSetup& s) { s.SetLineType(1, 3); }, false, false},
      {"left margin", [](PageSetup& s) { s.AcceptField(PageSetup::kLeftField, 300); }, true, false},
      {"binding edge", [](PageSetup& s) { s.SetBindingAtTop(true); }, true, false},
      {"paper", [](PageSetup& s) { s.ChoosePaper(1); }, true, true},
  };
  for (const Case& c : cases) {
    // Cleared before each case, so that the change flags and the modified flag tell only of this
    // Apply.
    doc.m_lines.ResetModifiedRange();
    doc.SetModifiedFlag(false);
    PageSetup setup(doc);
    c.change(setup);
    EXPECT_EQ(setup.Apply(std::nullopt), PageSetup::Applied::kApplied) << c.name;
    EXPECT_TRUE(doc.m_pageFormat.IsEqual(setup.Format())) << c.name;
    EXPECT_TRUE(doc.IsModified()) << c.name;
    EXPECT_EQ(doc.m_lines.ChangeFlags() != 0, c.relayout) << c.name;
    // Stored printer settings belong to the old paper, so a new paper size empties them; a margin
    // or line change leaves them alone.
    EXPECT_EQ(doc.m_printInfo.SettingsLength() == 0, c.paperChanged) << c.name;
  }
  EXPECT_EQ(doc.m_printInfo.m_paperCode, 0);  // chosen anew from the logical paper
  // A background colour chosen in the combo is taken.
  PageSetup setup(doc);
  setup.Apply(platform::RGB(255, 255, 192));
  EXPECT_EQ(doc.m_pageFormat.m_backgroundColor, platform::RGB(255, 255, 192));
}

TEST_F(PageSetupTest, AnInvalidPaperChangesNothing) {
  PageSetup setup(doc);
  // Written straight into the working copy, since AcceptField refuses a width below 200. Apply
  // must check the paper again by itself, before it touches the document.
  setup.Format().m_paperWidth = 150;
  const PageFormat before = doc.m_pageFormat;
  EXPECT_EQ(setup.Apply(std::nullopt), PageSetup::Applied::kInvalidPaper);
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked()[0].text, G("无效的纸张尺寸."));
  EXPECT_EQ(prompter.asked()[0].style, platform::MB_OK | platform::MB_ICONSTOP);
  EXPECT_TRUE(doc.m_pageFormat.IsEqual(before));
  EXPECT_FALSE(doc.IsModified());
}

// ---- the dialog ------------------------------------------------------------------------

// The dialog does not end after refusing the paper: the size can be put
// right, and nothing goes on to the print settings meanwhile.
TEST_F(PageSetupTest, AnInvalidPaperKeepsTheDialogOpen) {
  int printSettings = 0;
  // The print settings window is replaced by a counter. The replacement refers to a local variable
  // of this test, so it is taken out again before the test ends.
  document::SetPrintPropertiesWindow([&printSettings](document::PrintPropertiesDialog&) {
    ++printSettings;
    return static_cast<int>(platform::IDOK);
  });
  doc.m_pageFormat.m_paperWidth = 150;  // as a damaged file may bring it
  bool refusedStaysOpen = false;
  // RunPageSetup blocks in the dialog's own event loop. The steps are queued beforehand and run
  // from that loop once the dialog is the active modal window.
  QTimer::singleShot(0, [this, &refusedStaysOpen] {
    auto* w = dynamic_cast<dialogs::PageFormatDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    w->Confirm(1);
    // Read before the width is corrected: a result of 0 on a visible window means that the refusal
    // did not end the dialog.
    refusedStaysOpen = w->isVisible() && w->result() == 0;
    EXPECT_EQ(prompter.asked().back().text, G("无效的纸张尺寸."));
    QLineEdit* width = w->findChild<QLineEdit*>(QStringLiteral("1054"));
    width->setText(QStringLiteral("105"));
    // Qt's setText does not send textEdited, which tells of edits by the user, so the signal is
    // sent by hand. The text 105 has no unit and is read as millimetres, giving 1050.
    emit width->textEdited(width->text());
    w->Confirm(1);
  });
  EXPECT_EQ(dialogs::RunPageSetup(doc, nullptr), platform::IDOK);
  EXPECT_TRUE(refusedStaysOpen);
  EXPECT_EQ(doc.m_pageFormat.m_paperWidth, 1050);
  EXPECT_EQ(printSettings, 1);
  document::SetPrintPropertiesWindow(nullptr);
}

// Finds a control by its number, which is its object name. The check is an EXPECT because gtest's
// ASSERT macros can only be used in functions that return void.
template <class T>
T* Child(QWidget& parent, int id) {
  T* w = parent.findChild<T*>(QString::number(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}

// Stands in for typing: sets the text and sends the signal that setText leaves out.
void Type(QLineEdit* edit, const char* text) {
  edit->setText(QString::fromUtf8(text));
  emit edit->textEdited(edit->text());
}

TEST_F(PageSetupTest, DialogShowsTheFormatAndOkAppliesIt) {
  dialogs::PageFormatDialog dialog(doc);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("页面设置对话框"));
  EXPECT_EQ(dialog.CurrentTab(), 0);  // the paper page the first time
  EXPECT_EQ(Child<QComboBox>(dialog, 1130)->currentIndex(), document::kA4PaperRow);
  EXPECT_EQ(Child<QLineEdit>(dialog, 1054)->text(), QString::fromUtf8("210.0 毫米"));
  EXPECT_TRUE(Child<QRadioButton>(dialog, 1188)->isChecked());
  EXPECT_EQ(Child<QComboBox>(dialog, 1132)->currentIndex(), 5);
  EXPECT_TRUE(Child<QRadioButton>(dialog, 1214)->isChecked());
  EXPECT_FALSE(Child<QLineEdit>(dialog, 1058)->isEnabled());

  ASSERT_TRUE(dialog.ChangeTab(1));
  Type(Child<QLineEdit>(dialog, 1042), "25");
  // Leaving the field takes the typed 25 into the working copy as 250. This has to come before the
  // turn to landscape, which carries the value over to the bottom margin.
  ASSERT_TRUE(dialog.LeaveField(Child<QLineEdit>(dialog, 1042)));  // the focus leaves it
  Child<QCheckBox>(dialog, 1106)->click();
  EXPECT_EQ(Child<QLabel>(dialog, 1115)->text(), QString::fromUtf8("内(&L):"));
  EXPECT_EQ(Child<QLabel>(dialog, 1114)->text(), QString::fromUtf8("外(&R):"));
  Child<QRadioButton>(dialog, 1189)->click();  // landscape
  auto* preview = Child<dialogs::PageLayoutPreview>(dialog, 1075);
  EXPECT_EQ(preview->HasFormat, 1);
  EXPECT_EQ(preview->Format.m_paperWidth, 2969);  // the preview follows the working copy
  ASSERT_TRUE(dialog.ChangeTab(3));
  Child<QRadioButton>(dialog, 1216)->click();
  EXPECT_TRUE(Child<QLineEdit>(dialog, 1058)->isEnabled());
  // Clears earlier changes, so that the flags checked after OK come from applying the format.
  doc.m_lines.ResetModifiedRange();
  dialog.Confirm(1);
  EXPECT_EQ(dialog.result(), platform::IDOK);
  EXPECT_EQ(doc.m_pageFormat.m_orientation, PageFormat::kLandscape);
  EXPECT_EQ(doc.m_pageFormat.m_paperWidth, 2969);
  EXPECT_EQ(doc.m_pageFormat.m_bottomMargin, 250);  // the typed left margin, turned
  EXPECT_EQ(doc.m_pageFormat.m_mirrorMargins, 1);
  EXPECT_EQ(doc.m_pageFormat.m_folding, 1);
  EXPECT_EQ(doc.m_pageFormat.m_foldMode, PageFormat::kFoldFullWidth);
  EXPECT_NE(doc.m_lines.ChangeFlags(), 0);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(PageSetup::RememberedTab(), 3);
  // Opened again: on the page last shown.
  dialogs::PageFormatDialog again(doc);
  EXPECT_EQ(again.CurrentTab(), 3);
}

// A value out of range stops both a change of tab and OK, each with its own message, hence two
// prompts. Cancel does not check the field, so the count stays at two and the document is
// untouched.
TEST_F(PageSetupTest, AWrongFieldHoldsTheDialogAndCancelLeavesSilently) {
  PageSetup::RememberedTab() = 2;
  const PageFormat before = doc.m_pageFormat;
  dialogs::PageFormatDialog dialog(doc);
  QLineEdit* height = Child<QLineEdit>(dialog, 1046);
  // 50 mm is 500, far above the header height's limit of 130.
  Type(height, "50");
  height->setFocus();
  EXPECT_FALSE(dialog.ChangeTab(0));
  EXPECT_EQ(dialog.CurrentTab(), 2);
  dialog.Confirm(1488);
  ASSERT_EQ(prompter.asked().size(), 2u);
  EXPECT_EQ(prompter.asked()[1].text, G("页眉高度必须在0到13毫米之间"));
  EXPECT_EQ(dialog.result(), 0);  // still open
  Child<QPushButton>(dialog, 2)->click();
  EXPECT_EQ(dialog.result(), platform::IDCANCEL);
  EXPECT_EQ(prompter.asked().size(), 2u);
  EXPECT_TRUE(doc.m_pageFormat.IsEqual(before));
  EXPECT_FALSE(doc.IsModified());
}

// A spin step is 10 units. With the top margin at 240 and the header distance at 100, the height
// may reach 140: four steps take it there from 100 and the fifth leaves it unchanged, without the
// message a typed value would bring.
TEST_F(PageSetupTest, SpinsStepByAMillimetreWithinTheLimits) {
  dialogs::PageFormatDialog dialog(doc);
  dialog.StepSpin(PageSetup::kTopField, true);
  EXPECT_EQ(Child<QLineEdit>(dialog, 1037)->text(), QString::fromUtf8("24.0 毫米"));
  dialog.StepSpin(PageSetup::kHeaderHeightField, true);  // 11 + 10 mm still fit 24 mm
  dialog.StepSpin(PageSetup::kHeaderHeightField, true);
  dialog.StepSpin(PageSetup::kHeaderHeightField, true);
  dialog.StepSpin(PageSetup::kHeaderHeightField, true);
  dialog.StepSpin(PageSetup::kHeaderHeightField, true);  // 15 + 10 > 24: refused, silently
  EXPECT_EQ(Child<QLineEdit>(dialog, 1046)->text(), QString::fromUtf8("14.0 毫米"));
  EXPECT_TRUE(prompter.asked().empty());
  // The margin goes back to 230 while the height keeps its 140, so the distance falls from 100 to
  // 90.
  dialog.StepSpin(PageSetup::kTopField, false);  // 23 mm: the header loses its distance first
  EXPECT_EQ(Child<QLineEdit>(dialog, 1048)->text(), QString::fromUtf8("9.0 毫米"));
}

TEST_F(PageSetupTest, OkGoesOnToThePrintSettings) {
  int shown = 0;
  document::SetPrintPropertiesWindow([&shown](document::PrintPropertiesDialog& d) {
    EXPECT_EQ(d.Mode(), document::PrintPropertiesDialog::kPrintSettings);
    ++shown;
    return static_cast<int>(platform::IDOK);
  });
  // Three ways out of the dialog. Only button 1 goes on to the print settings and returns their
  // OK; 1488 confirms without them and RunPageSetup returns IDCANCEL, as it does for Cancel. The
  // settings window is therefore shown once in three runs.
  for (int button : {1, 1488, 2}) {
    QTimer::singleShot(0, [button] {
      auto* w = dynamic_cast<dialogs::PageFormatDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(w, nullptr);
      button == 2 ? w->Cancel() : w->Confirm(button);
    });
    const int result = dialogs::RunPageSetup(doc, nullptr);
    EXPECT_EQ(result, button == 1 ? platform::IDOK : platform::IDCANCEL) << button;
  }
  EXPECT_EQ(shown, 1);
  document::SetPrintPropertiesWindow(nullptr);
}

// The ink of a widget's face: its pixels that are not white.
int InkOf(QWidget& widget) {
  const QImage image = widget.grab().toImage();
  int ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 200;
  return ink;
}

// The header line's style button opens the line-style popup under it, with
// a sample of each line and the "none" button named for the header; keys
// choose a line, which becomes the style button's face. A second click
// closes the popup.
TEST_F(PageSetupTest, LineStylePopupChoosesTheLine) {
  dialogs::PageFormatDialog dialog(doc);
  dialog.show();
  ASSERT_TRUE(dialog.ChangeTab(2));
  auto* style = Child<QPushButton>(dialog, 1197);
  dialogs::LineStylePopup& popup = dialog.LinePopup();
  style->click();
  ASSERT_TRUE(popup.IsOpen());
  EXPECT_EQ(popup.Tag(), 1);
  EXPECT_EQ(popup.ButtonById(1122)->text(), QString::fromUtf8("无页眉线^81"));
  const int type = doc.m_pageFormat.m_headerLine.m_type;
  // Line types 1 to 14 have the buttons 1108 to 1121, that is 1107 plus the type. Type 0, no line,
  // has 1122, which does not follow that formula.
  EXPECT_EQ(popup.ButtonById(type == 0 ? 1122 : 1107 + type)->GetCheck(), 1);
  // The popup is placed in screen coordinates, with its top left corner at the button's lower left
  // one.
  EXPECT_EQ(popup.pos(), style->mapToGlobal(QPoint(0, style->height())));
  std::vector<QImage> samples;
  for (int type = 1; type <= 14; ++type) {
    EXPECT_GT(InkOf(*popup.ButtonById(1107 + type)), 20) << type;
    samples.push_back(popup.ButtonById(1107 + type)->grab().toImage());
  }
  // Compares each pair of samples, so that no two line types look alike in the popup.
  for (std::size_t a = 0; a < samples.size(); ++a)
    for (std::size_t b = a + 1; b < samples.size(); ++b) EXPECT_NE(samples[a], samples[b]) << a + 1 << " " << b + 1;
  // Down from the first line to the third, and chosen with Enter.
  popup.ButtonById(1108)->setFocus();
  // Down moves one row in a grid two buttons wide, from 1108 to 1110, which is type 3.
  QTest::keyClick(popup.ButtonById(1108), Qt::Key_Down);
  QTest::keyClick(&popup, Qt::Key_Return);
  EXPECT_FALSE(popup.IsOpen());
  EXPECT_EQ(dialog.Setup().Line(1).m_type, 3);
  int defaultWidth = 0;
  std::array<int, 8> widths{};
  // Returns the number of widths and hands back the default through its first argument. The
  // default is in hundredths of a point, hence the division by 100 to compare it with the line's
  // width; the combo's item data holds hundredths too.
  const int count = dialog.Setup().Line(1).GetWidthChoices(defaultWidth, widths);
  EXPECT_EQ(dialog.Setup().Line(1).m_width, defaultWidth / 100.0);
  auto* widthList = Child<QComboBox>(dialog, 1200);
  EXPECT_EQ(widthList->count(), count);
  EXPECT_EQ(widthList->currentData().toInt(), defaultWidth);
  // The button shows either a drawn sample or a text, so with a line chosen the text must be gone.
  EXPECT_TRUE(style->text().isEmpty());
  EXPECT_GT(InkOf(*style), 20);
  // A second click closes the popup it opened.
  style->click();
  ASSERT_TRUE(popup.IsOpen());
  style->click();
  EXPECT_FALSE(popup.IsOpen());
  // No line: the button reads so and the width list is empty.
  style->click();
  popup.ButtonById(1122)->click();
  EXPECT_EQ(dialog.Setup().Line(1).m_type, 0);
  EXPECT_EQ(style->text(), QString::fromUtf8("无页眉线"));
  EXPECT_EQ(widthList->count(), 0);
  // The footer's popup names its own "none" and changes the footer only.
  Child<QPushButton>(dialog, 1199)->click();
  EXPECT_EQ(popup.Tag(), 2);
  EXPECT_EQ(popup.ButtonById(1122)->text(), QString::fromUtf8("无页脚线^81"));
  // 1113 - 1107 gives type 6. The same popup serves both lines, and its tag, 2 here, decides which
  // of them the choice goes to.
  popup.ButtonById(1113)->click();
  EXPECT_EQ(dialog.Setup().Line(2).m_type, 6);
  EXPECT_EQ(dialog.Setup().Line(1).m_type, 0);
}

// The colour buttons open the colour popup with the line's colour marked;
// a colour chosen there becomes the line's colour and the button's face.
TEST_F(PageSetupTest, ColourPopupChoosesTheLineColour) {
  dialogs::PageFormatDialog dialog(doc);
  dialog.show();
  ASSERT_TRUE(dialog.ChangeTab(2));
  dialogs::ColorPalettePopup& popup = dialog.ColorPopup();
  auto* colour = Child<QPushButton>(dialog, 1203);
  colour->click();
  ASSERT_TRUE(popup.IsOpen());
  EXPECT_EQ(popup.Tag(), 2);
  const platform::ColorRef before = dialog.Setup().Line(2).m_color;
  const int row = dialogs::FindNamedColor(before);
  // A line colour that is not among the named ones has no button to be marked, so the mark is
  // checked only when a row was found.
  if (row >= 0) {
    EXPECT_EQ(popup.ButtonById(1108 + row)->GetCheck(), 1);
  }
  popup.ButtonById(1108 + 9)->click();  // 蓝色
  EXPECT_FALSE(popup.IsOpen());
  EXPECT_EQ(dialog.Setup().Line(2).m_color, platform::RGB(0, 0, 255));
  // The document still holds the old format until OK, so it serves to show that the header's
  // colour did not change along with the footer's.
  EXPECT_EQ(dialog.Setup().Line(1).m_color, doc.m_pageFormat.m_headerLine.m_color);
  const QImage face = colour->icon().pixmap(QSize(16, 12)).toImage();
  // The middle of the 16 by 12 icon is looked at, away from its edges.
  EXPECT_EQ(face.pixelColor(8, 6), QColor(0, 0, 255));
  // Kept by OK.
  dialog.Confirm(1488);
  EXPECT_EQ(doc.m_pageFormat.m_footerLine.m_color, platform::RGB(0, 0, 255));
}

// The paper's background picture is chosen with its placement in the
// picture dialog; the placement comes back whatever the answer.
TEST_F(PageSetupTest, BackgroundPictureIsChosenWithItsPlacement) {
  efadtest::TempFolder folder;
  for (const char* name : {"a.bmp", "b.jpg"}) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(QString::fromStdString((folder.path() / name).string())));
  }
  // The picture folder is a setting outside the dialog, so it is emptied again at the end of the
  // test, before the temporary folder goes away.
  pageview::SetPictureFolder(folder.path());
  dialogs::PageFormatDialog dialog(doc);
  Child<QRadioButton>(dialog, 1122)->click();
  struct Seen {
    QString caption;
    int placement = -1;
    int files = 0;
  } seen;
  // Queues the answer to the picture dialog and must be called before the click that opens it,
  // because the click does not return until that dialog closes. The two arguments are captured by
  // value, as the timer fires after this call has returned.
  auto answer = [&seen](bool ok, int placement) {
    QTimer::singleShot(0, [&seen, ok, placement] {
      auto* w = dynamic_cast<dialogs::PaperPictureDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(w, nullptr);
      seen.caption = w->windowTitle();
      // The placement is noted before it is changed, so it shows what the dialog was opened with.
      seen.placement = w->PlacementList()->currentIndex();
      seen.files = static_cast<int>(w->PictureFiles().size());
      const auto& files = w->PictureFiles();
      // The picture is looked up by name, so the test does not depend on the order in which the
      // folder is listed.
      const int b = static_cast<int>(std::find(files.begin(), files.end(), "b.jpg") - files.begin());
      w->ChooseThumbnail(b);
      w->PlacementList()->setCurrentIndex(placement);
      if (ok) w->Confirm();
      else w->reject();
    });
  };
  // Cancelled: the placement stays as it was (the file is not taken).
  answer(false, 5);
  Child<QPushButton>(dialog, 1133)->click();
  EXPECT_EQ(seen.caption, QString::fromUtf8("纸张背景图像设置对话框"));
  EXPECT_EQ(seen.placement, 10);  // the page format's placement
  EXPECT_EQ(seen.files, 2);
  // The dialog was set to placement 5 and a file before being rejected, yet the working copy keeps
  // 10 and no file.
  EXPECT_EQ(dialog.Setup().Format().m_picturePlacement, 10);
  EXPECT_TRUE(dialog.Setup().Format().PictureFile().empty());
  answer(true, 12);
  Child<QPushButton>(dialog, 1133)->click();
  EXPECT_EQ(dialog.Setup().Format().m_picturePlacement, 12);
  EXPECT_EQ(dialog.Setup().Format().PictureFile(), "b");  // the loader adds ".jpg" again
  dialog.Confirm(1488);
  // Up to here only the working copy had changed; confirming carries the placement, the file and
  // the background mode into the document.
  EXPECT_EQ(doc.m_pageFormat.m_picturePlacement, 12);
  EXPECT_EQ(doc.m_pageFormat.PictureFile(), "b");
  EXPECT_EQ(doc.m_pageFormat.m_backgroundMode, 1);
  pageview::SetPictureFolder({});
}

}  // namespace
