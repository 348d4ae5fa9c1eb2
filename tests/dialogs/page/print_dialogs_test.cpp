// The print properties window, the tiling settings and the paper
// comparison, offscreen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "dialogs/page/paper_compare_dialog.h"
#include "dialogs/page/print_properties_controls.h"
#include "dialogs/page/print_properties_dialog.h"
#include "dialogs/page/tiling_dialog.h"
#include "document/efad_doc.h"
#include "document/print/print_properties.h"
#include "platform/cp936.h"
#include "platform/metafile.h"
#include "platform/printer.h"
#include "platform/prompter.h"
#include "platform/qt/qt_device_context.h"
#include "support/qt_app.h"

namespace {

using document::CDocPrintInfo;
using document::PrintPropertiesDialog;

// Turns the UTF-8 literals of this source into the QString that widgets return. Prompter messages
// are compared through platform::G instead.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Finds a control by its object name, which is its number written as text. A function that returns
// a value cannot use ASSERT, so a missing control is reported with its id and the null pointer is
// still returned.
template <class T>
T* Child(QWidget& parent, const char* id) {
  T* w = parent.findChild<T*>(QString::fromLatin1(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}

// ---- tiling settings -------------------------------------------------------------------

TEST(TileSettingsDialogTest, OpensWithTheOptionsAndStoresOnOk) {
  efadtest::EnsureQtApp();
  CDocPrintInfo info;
  // Lengths are stored in tenths of a millimetre, so the spacing of 120 below is shown as 12.0.
  // The negative vertical offset makes both offsets automatic, which overrides the valid
  // horizontal 50.
  info.m_verticalOffset = -1;  // either offset negative: automatic
  info.m_horizontalOffset = 50;
  info.m_valueA = 3;
  info.m_valueB = 2;
  info.m_horizontalSpacing = 120;
  info.m_verticalSpacing = 0;
  info.m_flags |= document::kPrintTileSeparators;
  dialogs::TileSettingsDialog dialog(info);
  EXPECT_EQ(dialog.windowTitle(), U("逻辑纸张平铺参数设置"));
  EXPECT_TRUE(Child<QRadioButton>(dialog, "1116")->isChecked());
  // The stored 50 would read 5.0; under automatic offsets the field shows zero and is locked.
  EXPECT_EQ(Child<QLineEdit>(dialog, "1037")->text(), U("0.0 毫米"));
  EXPECT_FALSE(Child<QLineEdit>(dialog, "1037")->isEnabled());
  EXPECT_TRUE(Child<QRadioButton>(dialog, "1119")->isChecked());
  EXPECT_EQ(Child<QLineEdit>(dialog, "1042")->text(), "3");
  EXPECT_EQ(Child<QLineEdit>(dialog, "1046")->text(), "2");
  EXPECT_EQ(Child<QLineEdit>(dialog, "1040")->text(), U("12.0 毫米"));
  EXPECT_TRUE(Child<QCheckBox>(dialog, "1105")->isChecked());

  // OK without changes: both offsets automatic.
  dialog.Confirm();
  EXPECT_EQ(dialog.result(), platform::IDOK);
  // The dialog writes into the caller's options, and automatic is stored as -1 in both offsets, so
  // the 50 is gone after OK.
  EXPECT_EQ(info.m_horizontalOffset, -1);
  EXPECT_EQ(info.m_verticalOffset, -1);
  EXPECT_EQ(info.m_valueA, 3);
  EXPECT_EQ(info.m_horizontalSpacing, 120);
  EXPECT_TRUE(info.m_flags & document::kPrintTileSeparators);
}

TEST(TileSettingsDialogTest, TypedValuesAreKeptWithinTheirLimits) {
  efadtest::EnsureQtApp();
  struct Case {
    const char* columns;
    const char* left;
    const char* gap;
    int storedColumns, storedLeft, storedGap;
  };
  // Typed lengths are millimetres and stored ones tenths: 600 would be 6000 and is cut to 5000,
  // 25.5 becomes 255, and 12.34 loses its last digit to give 123. An empty length counts as 0.
  const Case cases[] = {
      {"0", "600", "600", 1, 5000, 5000},  // counts at least 1, lengths at most 500 mm
      {"-4", "-3", "12.34", 1, 0, 123},    // lengths at least 0, read to a tenth
      {"7", "25.5", "", 7, 255, 0},
  };
  for (const Case& c : cases) {
    CDocPrintInfo info;
    dialogs::TileSettingsDialog dialog(info);
    // With 1117 chosen the offset fields can be edited; the typed offsets below depend on it.
    Child<QRadioButton>(dialog, "1117")->setChecked(true);
    Child<QRadioButton>(dialog, "1119")->setChecked(true);
    EXPECT_TRUE(Child<QLineEdit>(dialog, "1037")->isEnabled());
    Child<QLineEdit>(dialog, "1042")->setText(c.columns);
    Child<QLineEdit>(dialog, "1046")->setText("2");
    Child<QLineEdit>(dialog, "1037")->setText(c.left);
    Child<QLineEdit>(dialog, "1038")->setText("10");
    Child<QLineEdit>(dialog, "1044")->setText(c.gap);
    Child<QCheckBox>(dialog, "1105")->setChecked(false);
    dialog.Confirm();
    EXPECT_EQ(info.m_valueA, c.storedColumns) << c.columns;
    EXPECT_EQ(info.m_valueB, 2);
    EXPECT_EQ(info.m_horizontalOffset, c.storedLeft) << c.left;
    EXPECT_EQ(info.m_verticalOffset, 100);
    EXPECT_EQ(info.m_verticalSpacing, c.storedGap) << c.gap;
    EXPECT_FALSE(info.m_flags & document::kPrintTileSeparators);
  }
}

TEST(TileSettingsDialogTest, SpinsStayInsideTheLimitsAndCancelKeepsTheOptions) {
  efadtest::EnsureQtApp();
  CDocPrintInfo info;
  // A spin step is 1 mm, or 10 units. From 4995 a step up would give 5005, beyond 5000, so the
  // step is dropped as a whole and not shortened to the limit, unlike a typed value, which is
  // clamped on OK.
  info.m_horizontalOffset = 4995;
  info.m_verticalOffset = 5;
  info.m_valueA = 1;
  info.m_valueB = 1;
  // The dialog works on info itself, so a copy is needed to show that the steps reached only the
  // fields and not the options.
  const CDocPrintInfo before = info;
  dialogs::TileSettingsDialog dialog(info);
  dialog.StepSpin(1036, true);  // left 499.5 + 1 mm: beyond the limit, nothing
  EXPECT_EQ(Child<QLineEdit>(dialog, "1037")->text(), U("499.5 毫米"));
  dialog.StepSpin(1036, false);
  EXPECT_EQ(Child<QLineEdit>(dialog, "1037")->text(), U("498.5 毫米"));
  dialog.StepSpin(1039, false);  // top 0.5 - 1 mm: below 0, nothing
  EXPECT_EQ(Child<QLineEdit>(dialog, "1038")->text(), U("0.5 毫米"));
  dialog.StepSpin(1043, false);  // columns stay at least 1
  EXPECT_EQ(Child<QLineEdit>(dialog, "1042")->text(), "1");
  Child<QLineEdit>(dialog, "1046")->setText("4");  // a spin reads what was typed
  dialog.StepSpin(1047, true);
  EXPECT_EQ(Child<QLineEdit>(dialog, "1046")->text(), "5");
  Child<QPushButton>(dialog, "2")->click();
  EXPECT_EQ(dialog.result(), platform::IDCANCEL);
  EXPECT_TRUE(info.IsEqual(before, 1));
}

// ---- paper comparison ------------------------------------------------------------------

TEST(PaperCompareTest, PapersLieToScale) {
  struct Case {
    const char* name;
    int printerW, printerH, logicalW, logicalH, placement;
    bool drawn;
    platform::Rect printer, logical;
  };
  // A client of 2000 x 1000 units.
  // clang-format off
  const Case cases[] = {
      {"A4 on A3 centred", 2970, 4200, 2100, 2970, 0, true, {2715, 0, 5685, 4200}, {3150, 615, 5250, 3585}},
      {"A4 on A3 top-left", 2970, 4200, 2100, 2970, 1, true, {2715, 0, 5685, 4200}, {2715, 0, 4815, 2970}},
      {"A4 on A3 tiled", 2970, 4200, 2100, 2970, 2, true, {2715, 0, 5685, 4200}, {2715, 0, 4815, 2970}},
      {"A3 on A4: same corner", 2100, 2970, 2970, 4200, 0, true, {2715, 0, 4815, 2970}, {2715, 0, 5685, 4200}},
      {"paper below 10 mm", 99, 4200, 50, 50, 0, false, {}, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The rectangles are in tenths of a millimetre, not client units. At scale 2381 the client is
    // about 8400 wide, so the wider paper, 2970, starts at (8400 - 2970) / 2 = 2715. A centred
    // logical paper moves in by (2970 - 2100) / 2 = 435 to 3150 and down by (4200 - 2970) / 2 =
    // 615. When the logical paper is the larger one, both start at 2715 and 0 despite the centred
    // placement.
    const dialogs::PaperCompareGeometry g =
        dialogs::ComputePaperCompare({0, 0, 2000, 1000}, c.printerW, c.printerH, c.logicalW, c.logicalH, c.placement);
    EXPECT_EQ(g.drawn, c.drawn) << c.name;
    // For papers that are not drawn only the flag counts; scale and rectangles are left unchecked.
    if (!c.drawn) continue;
    EXPECT_EQ(g.scale, 2381) << c.name;  // 1000 x 10000 / 4200, rounded
    EXPECT_EQ(g.printer, c.printer) << c.name;
    EXPECT_EQ(g.logical, c.logical) << c.name;
  }
}

TEST(PaperCompareTest, ChartShowsWhitePaperAndHatchedLogicalPaper) {
  efadtest::EnsureQtApp();
  document::PageFormat format;  // A4 portrait
  platform::Bitmap bitmap(400, 400, 0);
  {
    // The inner block ends the device context before the bitmap is read, so the drawing is
    // finished by then.
    platform::QtImageDeviceContext dc(bitmap, 96, 96);
    dialogs::DrawPaperCompare(dc, {0, 0, 400, 400}, 2970, 4200, 0, format);
  }
  auto pixel = [&bitmap](int x, int y) { return platform::Bitmap::ToColorRef(bitmap.At(x, y)); };
  // The face colour outside the papers, white printer paper around the
  // centred logical paper, hatching inside it.
  EXPECT_EQ(pixel(2, 200), platform::RGB(0xF0, 0xF0, 0xF0));
  // The printer paper is 4200 high on 400 pixels, so the centred logical paper begins near pixel
  // 615 x 400 / 4200 = 58. Row 5 therefore lies in the white margin above it.
  EXPECT_EQ(pixel(200, 5), platform::RGB(255, 255, 255));
  int dark = 0;
  // The logical paper spans about pixels 100 to 300 across, so this stretch of 100 pixels stays
  // clear of its edges. Some black pixels prove that there are hatch lines, and fewer than 60 that
  // the paper is not filled solid.
  for (int x = 150; x < 250; ++x) dark += pixel(x, 200) == 0 ? 1 : 0;
  EXPECT_GT(dark, 3);
  EXPECT_LT(dark, 60);
  // The dialog holds the chart as control 1508.
  dialogs::PaperCompareDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), U("逻辑纸张(斜线纹) 与 打印机纸张(白色) 大小对比图"));
  EXPECT_EQ(dialog.findChild<dialogs::PaperCompareChart*>(QStringLiteral("1508")), &dialog.Chart());
}

// ---- print properties ------------------------------------------------------------------

class PrintPropertiesWindowTest : public ::testing::Test {
 protected:
  // The scopes are declared last, so they are set up after the document is built and end before
  // the scripted objects they refer to are destroyed.
  PrintPropertiesWindowTest() : accessScope_(access), prompterScope_(prompter) {
    efadtest::EnsureQtApp();
    platform::ScriptedPrinterAccess::Printer laser;
    laser.device = "Laser";
    laser.papers = {*platform::StandardPaper(9), *platform::StandardPaper(8)};
    laser.defaults.paperSize = 9;
    access.Add(laser);
    // Copied once the papers and defaults are set, so both printers offer the same papers and
    // differ only in name and port. Laser is added first and becomes entry 0 of the printer list.
    platform::ScriptedPrinterAccess::Printer office = laser;
    office.device = "Office";
    office.port = "USB001";
    access.Add(office);
    // The remembered tab outlives a dialog; resetting it keeps the tests independent of the order
    // they run in.
    PrintPropertiesDialog::RememberedTab() = 0;
  }
  // Removes the print properties window set for the document code, so it does not carry over into
  // other tests.
  ~PrintPropertiesWindowTest() override { document::SetPrintPropertiesWindow(nullptr); }

  platform::ScriptedPrinterAccess access;
  platform::ScriptedPrompter prompter;
  document::CEFADDoc doc;

 private:
  platform::ScopedPrinterAccess accessScope_;
  platform::ScopedPrompter prompterScope_;
};

TEST_F(PrintPropertiesWindowTest, ShowsTheOptionsAndAppliesThemOnOk) {
  doc.m_printInfo.m_flags = document::kPrintTile | document::kPrintPageRange | document::kPrintRotate;
  // A last page of -1 leaves the range open: its field is empty and locked, and box 1185 is
  // ticked.
  doc.m_printInfo.m_rangeFirst = 2;
  doc.m_printInfo.m_rangeLast = -1;
  dialogs::InstallPrintPropertiesWindow();
  PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrintSettings);
  // DoModal blocks in its own event loop, so the checks are queued beforehand and run once the
  // window is up. The closing click at the end is what lets DoModal return.
  QTimer::singleShot(0, [] {
    auto* w = dynamic_cast<dialogs::PrintPropertiesWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), U("打印属性设置对话框"));
    EXPECT_FALSE(Child<QPushButton>(*w, "6")->isVisible());
    auto* combo = Child<QComboBox>(*w, "1183");
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), U("USB001上的Office"));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(Child<QLabel>(*w, "1195")->text(), U(" 纵放 A4 (210 x 297 毫米)"));
    // The upright page printed turned lies across its paper.
    EXPECT_EQ(Child<QLabel>(*w, "1198")->text(), U(" 横放 A4"));
    // 1210 goes with the tiling flag and 1331 is enabled along with it, while the margin field
    // 1220 waits for the join choice.
    EXPECT_TRUE(Child<QRadioButton>(*w, "1210")->isChecked());
    EXPECT_TRUE(Child<QPushButton>(*w, "1331")->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(*w, "1220")->isEnabled());
    EXPECT_TRUE(Child<QRadioButton>(*w, "1120")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(*w, "1042")->text(), "2");
    EXPECT_EQ(Child<QLineEdit>(*w, "1044")->text(), "");
    EXPECT_TRUE(Child<QCheckBox>(*w, "1185")->isChecked());
    EXPECT_FALSE(Child<QLineEdit>(*w, "1044")->isEnabled());
    EXPECT_FALSE(Child<QRadioButton>(*w, "1121")->isEnabled());  // no block
    EXPECT_FALSE(Child<QCheckBox>(*w, "1192")->isEnabled());     // no half pages
    EXPECT_TRUE(Child<QCheckBox>(*w, "1336")->isChecked());
    // Mirror unticks rotation; join enables its margin; copies typed.
    Child<QCheckBox>(*w, "1337")->click();
    EXPECT_FALSE(Child<QCheckBox>(*w, "1336")->isChecked());
    EXPECT_EQ(Child<QLabel>(*w, "1198")->text(), U(" 纵放 A4")) << "the paper as the page lies, unturned";
    // Turned again on the switch, and back: the paper line follows.
    Child<QCheckBox>(*w, "1336")->click();
    EXPECT_EQ(Child<QLabel>(*w, "1198")->text(), U(" 横放 A4"));
    Child<QCheckBox>(*w, "1337")->click();
    EXPECT_EQ(Child<QLabel>(*w, "1198")->text(), U(" 纵放 A4"));
    Child<QRadioButton>(*w, "1106")->click();
    EXPECT_TRUE(Child<QLineEdit>(*w, "1220")->isEnabled());
    auto* copies = Child<QLineEdit>(*w, "1046");
    copies->setText("3");
    // QLineEdit::setText does not emit textEdited, so the signal is sent by hand to act as typing.
    emit copies->textEdited("3");
    Child<QPushButton>(*w, "1")->click();
  });
  EXPECT_EQ(dialog.DoModal(), platform::IDOK);
  // The last click of the pair was on mirror, so rotation ends up off. Choosing to join pages has
  // replaced tiling, since only one of the two can be checked.
  const std::uint32_t flags = doc.m_printInfo.m_flags;
  EXPECT_TRUE(flags & document::kPrintMirror);
  EXPECT_FALSE(flags & document::kPrintRotate);
  EXPECT_TRUE(flags & document::kPrintJoinPages);
  EXPECT_FALSE(flags & document::kPrintTile);
  EXPECT_EQ(doc.m_printInfo.m_copies, 3);
  // The printer is stored by name on OK, although the list was never touched.
  EXPECT_EQ(doc.m_printInfo.m_printerName, std::optional<std::string>("Laser"));
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(prompter.asked().empty());
}

TEST_F(PrintPropertiesWindowTest, WrongFieldsStopOkAndCancelLeavesTheDocument) {
  dialogs::InstallPrintPropertiesWindow();
  PrintPropertiesDialog::RememberedTab() = 2;
  // A stored printer name selects its entry, so the list opens on entry 1 instead of 0.
  doc.m_printInfo.m_printerName = "Office";
  const CDocPrintInfo before = doc.m_printInfo;
  PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrint);
  QTimer::singleShot(0, [this] {
    auto* w = dynamic_cast<dialogs::PrintPropertiesWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), U("打印对话框"));
    EXPECT_EQ(Child<QPushButton>(*w, "1")->text(), U("开始打印(&P)"));
    // isHidden reports only whether the button itself was hidden. It is offered when printing, but
    // not when the window is opened just for the settings.
    EXPECT_FALSE(Child<QPushButton>(*w, "6")->isHidden());
    EXPECT_EQ(w->CurrentTab(), 2);  // the tab last shown
    EXPECT_EQ(Child<QComboBox>(*w, "1183")->currentIndex(), 1);
    auto* copies = Child<QLineEdit>(*w, "1046");
    copies->setText("0");
    emit copies->textEdited("0");
    // The focus is put on the wrong field before leaving is tried. ChangeTab and Confirm each
    // check it and each give a message, which makes two.
    copies->setFocus();
    // Neither the tab nor the dialog can be left.
    EXPECT_FALSE(w->ChangeTab(0));
    EXPECT_EQ(w->CurrentTab(), 2);
    w->Confirm(1);
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(prompter.asked().size(), 2u);
    EXPECT_EQ(prompter.asked()[0].text, platform::G("打印份数必须大于0"));
    EXPECT_EQ(prompter.asked()[0].style, platform::MB_OK | platform::MB_ICONSTOP);
    // Cancel closes silently.
    Child<QPushButton>(*w, "2")->click();
  });
  EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);
  // Still two messages: cancelling does not check the fields, so a wrong number cannot hold the
  // user in the window.
  EXPECT_EQ(prompter.asked().size(), 2u);
  // The options stay; only the settings made for the printer were kept at
  // once.
  EXPECT_TRUE(doc.m_printInfo.IsEqual(before, 0));
  EXPECT_EQ(doc.m_printInfo.m_printerName, before.m_printerName);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(PrintPropertiesDialog::RememberedTab(), 2);
}

TEST_F(PrintPropertiesWindowTest, PrintToFileAndSettingsOnly) {
  dialogs::InstallPrintPropertiesWindow();
  // Both buttons store the options, but only 6 goes on to print to a file; 1501 returns the same
  // value as a cancel. The result alone therefore does not tell whether the options changed.
  for (int button : {6, 1501}) {
    PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrint);
    QTimer::singleShot(0, [button] {
      auto* w = dynamic_cast<dialogs::PrintPropertiesWindow*>(QApplication::activeModalWidget());
      ASSERT_NE(w, nullptr);
      Child<QCheckBox>(*w, "1186")->click();  // paper background off
      Child<QPushButton>(*w, button == 6 ? "6" : "1501")->click();
    });
    EXPECT_EQ(dialog.DoModal(), button == 6 ? PrintPropertiesDialog::kPrintToFile : platform::IDCANCEL);
    EXPECT_EQ(doc.m_printInfo.m_flags & document::kPrintBackground, 0u) << button;  // applied either way
    // Both passes share one document. The flag is set again so that the next click on 1186 turns
    // the background off instead of on.
    doc.m_printInfo.m_flags |= document::kPrintBackground;
  }
}

TEST_F(PrintPropertiesWindowTest, NoPrinterEndsAtOnce) {
  platform::ScriptedPrinterAccess none;
  // Covers the fixture's two printers with an empty list until the test ends. Being declared after
  // none, the scope ends first.
  platform::ScopedPrinterAccess scope(none);
  dialogs::InstallPrintPropertiesWindow();
  PrintPropertiesDialog dialog(doc, PrintPropertiesDialog::kPrintSettings);
  // No closing click is queued here, because DoModal has to return by itself, with a message and
  // without waiting in a window.
  EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked()[0].text, platform::G("没有安装默认打印机!"));
}

}  // namespace
