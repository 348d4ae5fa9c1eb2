// The small shared controls: the page-layout drawing, the previews and
// separators as they paint, the owner-drawn combos' measures, the tip and
// focus-return buttons, and the border folder.
#include "dialogs/controls/small_controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "dialogs/controls/control_messages.h"
#include "platform/metafile.h"
#include "support/qt_app.h"
#include "support/qt_widget_checks.h"
#include "support/test_support.h"

namespace {

using platform::MetaOp;
using platform::Rect;

// Keeps the rectangles in drawing order. The tests compare the whole list, so an extra, missing or
// reordered rectangle fails them.
std::vector<Rect> Rectangles(const platform::RecordingDeviceContext& dc) {
  std::vector<Rect> out;
  for (const auto& r : dc.records)
    if (r.op == MetaOp::kRectangle) out.push_back(r.rect);
  return out;
}

// Returns the whole records and not just the points, because the binding test also looks at the
// pen each line was drawn with.
std::vector<platform::MetaRecord> Lines(const platform::RecordingDeviceContext& dc) {
  std::vector<platform::MetaRecord> out;
  for (const auto& r : dc.records)
    if (r.op == MetaOp::kLineTo) out.push_back(r);
  return out;
}

// A page of 2000 by 3000 with four different margins, so that a swapped side shows in the numbers.
// Its type area runs from 100 to 2000 - 200 = 1800 across and from 300 to 3000 - 400 = 2600 down;
// the expected rectangles below start from these values.
document::PageFormat Format() {
  document::PageFormat f;
  f.m_paperWidth = 2000;
  f.m_paperHeight = 3000;
  f.m_leftMargin = 100;
  f.m_rightMargin = 200;
  f.m_topMargin = 300;
  f.m_bottomMargin = 400;
  f.m_bindingWidth = 0;
  f.m_headerHeight = 0;
  f.m_footerHeight = 0;
  return f;
}

TEST(DrawPageLayout, OnePageWithoutBindingIsItsTypeArea) {
  document::PageFormat f = Format();
  platform::RecordingDeviceContext dc;
  // The offset 10, 20 moves the whole type area: 100 and 1800 become 110 and 1810, 300 and 2600
  // become 320 and 2620.
  dialogs::DrawPageLayout(dc, f, 10, 20, 0);
  EXPECT_TRUE(Lines(dc).empty()) << "no binding rule without a binding width";
  EXPECT_EQ(Rectangles(dc), std::vector<Rect>{(Rect{110, 320, 1810, 2620})});

  // Header and footer bands across the type area.
  f.m_headerHeight = 50;
  f.m_headerDistance = 100;
  f.m_footerHeight = 60;
  f.m_footerDistance = 70;
  platform::RecordingDeviceContext bands;
  dialogs::DrawPageLayout(bands, f, 0, 0, 0);
  // The type area comes first, then the header, then the footer. The header starts its distance of
  // 100 below the paper's top edge and is 50 high. The footer ends 70 above the bottom edge, at
  // 2930, and begins 60 higher, at 2870.
  const std::vector<Rect> want = {{100, 300, 1800, 2600}, {100, 100, 1800, 150}, {100, 2870, 1800, 2930}};
  EXPECT_EQ(Rectangles(bands), want);
}

TEST(DrawPageLayout, BindingRuleAndOffsetFollowTheMirroredSide) {
  struct Case {
    int atTop;
    int mirror;
    int pageIndex;
    Rect area;
    platform::Point from, to;
  };
  // Binding 50: at the top a horizontal rule; else on the left, or on the
  // right of a mirrored page (alternate binding on an even sheet index).
  const Case cases[] = {
      {1, 0, 0, {100, 350, 1800, 2600}, {0, 50}, {2000, 50}},
      {0, 0, 0, {150, 300, 1800, 2600}, {50, 0}, {50, 3000}},
      {0, 1, 0, {200, 300, 1850, 2600}, {1950, 0}, {1950, 3000}},
      {0, 1, 1, {150, 300, 1800, 2600}, {50, 0}, {50, 3000}},
  };
  for (const Case& c : cases) {
    document::PageFormat f = Format();
    // The binding is added to the margin of its side: 300 + 50 = 350 at the top, 100 + 50 = 150 on
    // the left. A mirrored sheet 0 swaps the side margins, so the area starts at 200 and ends at
    // 2000 - 100 - 50 = 1850, with the rule at 1950. Sheet 1 is not mirrored and matches the plain
    // left binding.
    f.m_bindingWidth = 50;
    f.m_bindingAtTop = c.atTop;
    f.m_mirrorMargins = c.mirror;
    platform::RecordingDeviceContext dc;
    dialogs::DrawPageLayout(dc, f, 0, 0, c.pageIndex);
    // Has to stop the test on failure, since the next line takes element 0.
    ASSERT_EQ(Lines(dc).size(), 1u);
    const auto line = Lines(dc)[0];
    EXPECT_EQ(line.points.at(0), c.from) << c.atTop << c.mirror << c.pageIndex;
    EXPECT_EQ(line.points.at(1), c.to);
    EXPECT_EQ(line.pen.style, platform::PS_DOT);
    EXPECT_EQ(Rectangles(dc), std::vector<Rect>{c.area}) << c.atTop << c.mirror << c.pageIndex;
    EXPECT_NE(dc.GetPen().style, platform::PS_DOT) << "the pen is restored";
  }
}

TEST(DrawPageLayout, FoldedSheetsHoldTwoHalvesOrTwoColumns) {
  document::PageFormat f = Format();
  f.m_folding = 1;
  f.m_foldMode = document::PageFormat::kFoldSeparate;
  f.m_mirrorMargins = 1;
  platform::RecordingDeviceContext halves;
  // Each half is 1000 wide and has its own margins. The mirrored left half runs from 200 to 1000 -
  // 100 = 900, the right half from 1000 + 100 = 1100 to 2000 - 200 = 1800.
  dialogs::DrawPageLayout(halves, f, 0, 0, 0);
  // The left half is mirrored on sheet 0, the right half is not.
  const std::vector<Rect> want = {{200, 300, 900, 2600}, {1100, 300, 1800, 2600}};
  EXPECT_EQ(Rectangles(halves), want);

  f.m_foldMode = document::PageFormat::kFoldFullWidth;
  f.m_mirrorMargins = 0;
  f.m_foldGap = 100;
  platform::RecordingDeviceContext columns;
  // Here one pair of margins serves the whole sheet. The type area of 1700 less the gap of 100
  // leaves 1600, so each column is 800 wide: 100 to 900 and 1000 to 1800.
  dialogs::DrawPageLayout(columns, f, 0, 0, 0);
  const std::vector<Rect> two = {{100, 300, 900, 2600}, {1000, 300, 1800, 2600}};
  EXPECT_EQ(Rectangles(columns), two);
}

// Renders the widget into an image without showing it on screen. The magenta fill gives pixels
// that the widget leaves unpainted a known colour which none of the checks expects.
QImage Grab(QWidget& w) {
  w.resize(w.size());
  QImage image(w.size(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  w.render(&image);
  return image;
}

TEST(SmallControls, PreviewsAndSeparatorsPaint) {
  efadtest::EnsureQtApp();
  dialogs::FrameStatic square;
  // The dark line lies at half the height, 20 / 2 = 10, with the white one directly below it. A
  // widget taller than wide turns the pair upright: at a width of 6 they stand at x 3 and 4.
  square.resize(20, 20);
  const QImage s = Grab(square);
  EXPECT_EQ(QColor(s.pixel(3, 10)), QColor(92, 92, 92)) << "a square separator is horizontal";
  EXPECT_EQ(QColor(s.pixel(3, 11)), QColor(Qt::white));
  dialogs::FrameStatic tall;
  tall.resize(6, 30);
  const QImage t = Grab(tall);
  EXPECT_EQ(QColor(t.pixel(3, 5)), QColor(92, 92, 92));
  EXPECT_EQ(QColor(t.pixel(4, 5)), QColor(Qt::white));

  // With no path set the thumbnail shows the plain button face, the same result as for a picture
  // that cannot be read.
  dialogs::ImageThumbnail thumb;
  thumb.resize(40, 40);
  const QColor face = thumb.palette().color(QPalette::Button);
  EXPECT_EQ(QColor(Grab(thumb).pixel(20, 20)), face);
  thumb.Path = "no_such_picture_here.bmp";  // unreadable: the face only
  EXPECT_EQ(QColor(Grab(thumb).pixel(20, 20)), face);
  thumb.Select();
  EXPECT_TRUE(thumb.IsSelected());
  const QImage selected = Grab(thumb);
  EXPECT_EQ(QColor(selected.pixel(20, 20)), thumb.palette().color(QPalette::Highlight));
  // The selected thumbnail has a sunken edge, dark at the top left and white at the bottom right;
  // 39 is the last pixel of a side of 40.
  EXPECT_EQ(QColor(selected.pixel(0, 0)), QColor(Qt::black));
  EXPECT_EQ(QColor(selected.pixel(39, 39)), QColor(Qt::white));

  dialogs::PageLayoutPreview preview;
  // The paper is upright, 2 to 3, and the widget is wider than tall. The fitted page therefore
  // leaves the button face free at the corners.
  preview.resize(200, 150);
  preview.Format = Format();
  preview.HasFormat = 1;
  const QImage p = Grab(preview);
  // White paper in the middle, the button face at the corners.
  EXPECT_EQ(QColor(p.pixel(100, 40)), QColor(Qt::white));
  EXPECT_EQ(QColor(p.pixel(1, 1)), preview.palette().color(QPalette::Button));
}

TEST(SmallControls, OwnerDrawnCombosMeasureTheirRows) {
  efadtest::EnsureQtApp();
  dialogs::LineEndCombo ends;
  int calls = 0;
  // Only counts its calls, across both combos, so the final count also shows that filling and
  // measuring draw nothing.
  auto draw = [&](platform::DeviceContext&, platform::ColorRef, const Rect&, int, int) { ++calls; };
  // A row is 4 pixels higher than the drawing height given, 30 + 4 = 34. Rows without labels need
  // no label width.
  ends.FillEmpty(draw, 3, 30);
  EXPECT_EQ(ends.count(), 3);
  EXPECT_EQ(ends.MeasureRow(0).height(), 34);
  EXPECT_EQ(ends.LabelWidth(), 0);
  dialogs::LineEndCombo byFont;
  // A height of 0 means the row follows the font, again with 4 pixels added. The label width is
  // that of the widest text.
  byFont.FillWithLabels(draw, {"a", "wider"}, 0);
  EXPECT_EQ(byFont.MeasureRow(1).height(), QFontMetrics(byFont.font()).height() + 4);
  EXPECT_EQ(byFont.LabelWidth(), QFontMetrics(byFont.font()).horizontalAdvance(QStringLiteral("wider")));
  QImage image(200, 30, QImage::Format_RGB32);
  // Declared after the image, so it is destroyed first; a painter must not outlive the device it
  // paints on.
  QPainter painter(&image);
  byFont.DrawRow(painter, QRect(0, 0, 200, 30), 0, false);
  // Row -1 stands for no row. It must not reach the callback, so the count stays at the one call
  // made for row 0.
  byFont.DrawRow(painter, QRect(0, 0, 200, 30), -1, false);
  EXPECT_EQ(calls, 1);

  // A row number is not itself a pen style: row 0 means no line at all, and the solid pen comes
  // only at row 2.
  EXPECT_EQ(dialogs::LineStyleCombo::RowPenStyle(0), platform::PS_NULL);
  EXPECT_EQ(dialogs::LineStyleCombo::RowPenStyle(2), platform::PS_SOLID);
  EXPECT_EQ(dialogs::LineStyleCombo::RowPenStyle(5), platform::PS_DASHDOT);
  EXPECT_EQ(dialogs::LineStyleCombo::RowPenStyle(9), platform::PS_DASHDOTDOT);
}

// Serves both as the button's parent widget and as the holder of KillFocusCheck, the flag that the
// button and the click handlers share.
class FocusDialog : public QWidget, public dialogs::KillFocusCheckOwner {};

TEST(SmallControls, FocusReturnButtonGivesTheFocusBack) {
  efadtest::EnsureQtApp();
  FocusDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  auto* field = new QLineEdit(&dialog);
  auto* button = new dialogs::FocusReturnButton(QStringLiteral("go"), &dialog);
  layout->addWidget(field);
  layout->addWidget(button);
  std::vector<int> checksSeen;
  bool clearCheck = false;
  // Records the flag as the click handler sees it and, when clearCheck is set, clears it. Clearing
  // it is how a handler keeps the focus from going back to the field.
  QObject::connect(button, &QPushButton::clicked, [&] {
    checksSeen.push_back(dialog.KillFocusCheck);
    if (clearCheck) dialog.KillFocusCheck = 0;
  });
  dialog.show();
  // A widget reports focus only in the active window, so the window is activated before the field
  // is focused.
  QApplication::setActiveWindow(&dialog);
  field->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(field->hasFocus());
  // Starts at -1 so that a pressed signal that never came cannot pass for the expected 0.
  int checkWhilePressed = -1;
  QObject::connect(button, &QPushButton::pressed, [&] { checkWhilePressed = dialog.KillFocusCheck; });
  // The flag changes in the course of one click: 0 while the button is down, 1 when clicked is
  // emitted. As the handler leaves it at 1, the focus then returns to the field.
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(checkWhilePressed, 0);
  EXPECT_EQ(checksSeen, std::vector<int>{1});
  EXPECT_TRUE(field->hasFocus());
  // A click handler that clears the check leaves the focus on the button.
  clearCheck = true;
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(button->hasFocus());
}

// The up-down arrows are drawn whole, show no number, and a click on either
// moves the value away from 0 for the owner to act on.
TEST(SmallControls, StepButtonsShowBothArrowsWhole) {
  efadtest::EnsureQtApp();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* steps = new dialogs::StepButtons(&window);
  steps->setObjectName(QStringLiteral("steps"));
  layout->addWidget(steps);
  window.show();
  QApplication::processEvents();
  EXPECT_TRUE(efadtest::SpinBoxesWithClippedArrows(window).empty());
  EXPECT_LT(steps->width(), steps->height() * 3) << "only the arrows, no room for a number";
  EXPECT_EQ(steps->text(), QString());
  std::vector<int> values;
  QObject::connect(steps, &QSpinBox::valueChanged, [&](int v) {
    values.push_back(v);
    // Setting the value back to 0 would emit valueChanged again and add a 0 to the list, hence the
    // blocker. Without the reset the down arrow would go from 1 to 0 and never report -1.
    const QSignalBlocker block(steps);
    steps->setValue(0);
  });
  // Takes the arrow rectangles from the style, so that the clicks hit the arrows whatever their
  // size and place in the current style.
  const QStyleOptionSpinBox option = efadtest::SpinBoxOptionOf(*steps);
  const QRect up = steps->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, steps);
  const QRect down = steps->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, steps);
  QTest::mouseClick(steps, Qt::LeftButton, Qt::NoModifier, up.center());
  QTest::mouseClick(steps, Qt::LeftButton, Qt::NoModifier, down.center());
  EXPECT_EQ(values, (std::vector<int>{1, -1}));
}

TEST(SmallControls, TipButtonAnswersTheTipQuestion) {
  efadtest::EnsureQtApp();
  dialogs::TipButton button;
  button.TipText = "tip";
  dialogs::NeedTipTextEvent ask(QPoint(1, 1));
  // sendEvent returns only after the event was handled, so the event can live on the stack and the
  // button's answer can be read from it on the next line.
  QApplication::sendEvent(&button, &ask);
  EXPECT_EQ(ask.text, "tip");
  // The event type is the number registered under the name, so code that knows only the name can
  // recognise the event.
  EXPECT_EQ(dialogs::NeedTipTextEvent::Type(), dialogs::RegisteredMessage("NeedTipText"));
  EXPECT_NE(dialogs::RegisteredMessage("FlatStateChanged"), dialogs::RegisteredMessage("ArrowMove"));
  // Registering them all at start-up keeps the numbers every sender and
  // receiver already holds.
  const QEvent::Type arrow = dialogs::RegisteredMessage("ArrowMove");
  dialogs::RegisterControlMessages();
  EXPECT_EQ(dialogs::RegisteredMessage("ArrowMove"), arrow);
  const QEvent::Type press = dialogs::RegisteredMessage("PressReturnKey");
  EXPECT_EQ(dialogs::RegisteredMessage("PressReturnKey"), press);
  EXPECT_NE(press, dialogs::RegisteredMessage("AMComboInputOK"));
}

TEST(SmallControls, EnterBorderFolderMakesTheFolder) {
  efadtest::TempFolder program("border");
  // Entering the folder changes the current directory of the whole process. The old one is kept to
  // put it back before the failing call, which then has to leave it alone.
  const auto before = std::filesystem::current_path();
  EXPECT_TRUE(dialogs::EnterBorderFolder(program.path()));
  EXPECT_TRUE(std::filesystem::is_directory(program.path() / "BORDER"));
  // The temporary path may run through a symbolic link, which the current directory can show
  // resolved; canonical brings the expected path to the same form.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(program.path() / "BORDER"));
  EXPECT_TRUE(dialogs::EnterBorderFolder(program.path())) << "an existing folder is entered";
  std::filesystem::current_path(before);
  // The parent folder does not exist here. Only the BORDER folder itself is made, not the path
  // leading to it.
  EXPECT_FALSE(dialogs::EnterBorderFolder(program.path() / "missing" / "deeper"));
  EXPECT_EQ(std::filesystem::current_path(), before);

  efadtest::EnsureQtApp();
  QLineEdit edit;
  EXPECT_EQ(dialogs::IsWindowTextEmpty(edit), 1);
  edit.setText(QStringLiteral("x"));
  EXPECT_EQ(dialogs::IsWindowTextEmpty(edit), 0);
}

}  // namespace
