// The line-style and colour popups on their own: the grid's arrow-key
// movement, the selection marks, the messages to the owner, Enter and
// Escape, the colour dialog of "其它颜色..." and closing on the loss of
// activation. The dialogs that own them are tried in tests/dialogs.
#include "dialogs/controls/grid_popups.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <optional>
#include <set>
#include <vector>

#include "dialogs/controls/color_combo.h"
#include "dialogs/controls/control_messages.h"
#include "support/qt_app.h"

namespace {

using dialogs::ColorPalettePopup;
using dialogs::LineStylePopup;

// An owner that records the popups' messages.
class Owner : public QWidget {
 public:
  struct Got {
    std::string name;
    std::intptr_t wParam;
    std::intptr_t lParam;
  };
  std::vector<Got> got;

 protected:
  bool event(QEvent* e) override {
    for (std::string_view name : {dialogs::kLineChanged, dialogs::kColorChanged}) {
      if (const auto* m = dialogs::AsControlMessage(e, name)) {
        got.push_back({std::string(name), m->wParam, m->lParam});
        return true;
      }
    }
    return QWidget::event(e);
  }
};

// The colour dialog's double for the test's time.
class ChooserScope {
 public:
  explicit ChooserScope(dialogs::ColorCombo::ColorChooser chooser) : saved_(dialogs::ColorCombo::TheColorChooser()) {
    dialogs::ColorCombo::TheColorChooser() = std::move(chooser);
  }
  ~ChooserScope() { dialogs::ColorCombo::TheColorChooser() = saved_; }

 private:
  dialogs::ColorCombo::ColorChooser saved_;
};

class GridPopupsTest : public ::testing::Test {
 protected:
  GridPopupsTest() {
    owner.resize(200, 100);
    owner.show();
    button.setParent(&owner);
    button.setGeometry(10, 10, 80, 24);
    button.show();
  }
  // The application before the first widget.
  struct App {
    App() { efadtest::EnsureQtApp(); }
  } app_;
  Owner owner;
  QWidget button;
};

// Arrow keys over the 15 cells of the line popup: two columns of seven
// rows, "none" alone on row 8.
TEST_F(GridPopupsTest, ArrowKeysWalkTheGridWithoutWrapping) {
  LineStylePopup popup(&owner);
  popup.owner = &owner;
  popup.ShowUnder(&button);
  auto id = [&] { return dialogs::ControlIdOf(popup.focusWidget()); };
  struct Step {
    int from;
    Qt::Key key;
    int to;
  };
  const Step steps[] = {
      {1108, Qt::Key_Right, 1109},  // style 1 to style 2
      {1109, Qt::Key_Right, 1110},  // the end of row 1: the first of row 2
      {1110, Qt::Key_Left, 1109},   // back over the row's start
      {1108, Qt::Key_Up, 1108},     // nothing above the top row
      {1108, Qt::Key_Left, 1108},   // nothing before the first cell
      {1120, Qt::Key_Down, 1122},   // style 13 down to "none"
      {1121, Qt::Key_Down, 1121},   // nothing under style 14's column
      {1122, Qt::Key_Right, 1122},  // nothing after the very last cell
      {1115, Qt::Key_End, 1122},   {1115, Qt::Key_Home, 1108},
  };
  for (const Step& s : steps) {
    popup.ButtonById(s.from)->setFocus();
    QTest::keyClick(popup.ButtonById(s.from), s.key);
    EXPECT_EQ(id(), s.to) << s.from << " key " << s.key;
  }
  // A disabled button is passed over.
  popup.ButtonById(1110)->setEnabled(false);
  popup.ButtonById(1108)->setFocus();
  QTest::keyClick(popup.ButtonById(1108), Qt::Key_Down);
  EXPECT_EQ(id(), 1112);
  QTest::keyClick(popup.ButtonById(1112), Qt::Key_Home);
  EXPECT_EQ(id(), 1108);
  popup.ButtonById(1108)->setEnabled(false);
  popup.ButtonById(1109)->setFocus();
  QTest::keyClick(popup.ButtonById(1109), Qt::Key_Home);
  EXPECT_EQ(id(), 1109);
  EXPECT_TRUE(owner.got.empty());
}

TEST_F(GridPopupsTest, LineSelectionMarksOneButton) {
  LineStylePopup popup(&owner);
  auto checked = [&] {
    std::vector<int> ids;
    for (const auto* b : popup.Buttons())
      if (b->GetCheck()) ids.push_back(b->ControlId);
    return ids;
  };
  popup.SetSelection(0);
  EXPECT_EQ(checked(), std::vector<int>{1122});
  popup.SetSelection(14);
  EXPECT_EQ(checked(), std::vector<int>{1121});
  popup.SetSelection(15);
  EXPECT_TRUE(checked().empty());
  popup.SetSelection(-1);
  EXPECT_TRUE(checked().empty());
}

// Enter chooses the focused style; the owner hears the style and the tag
// and the popup closes. Enter or Escape without a focused grid button only
// closes it.
TEST_F(GridPopupsTest, EnterChoosesTheFocusedStyle) {
  LineStylePopup popup(&owner);
  popup.owner = &owner;
  popup.SetTag(2);
  popup.SetNoneCaption("无页脚线^81");
  popup.ShowUnder(&button);
  EXPECT_EQ(popup.ButtonById(1122)->text(), QString::fromUtf8("无页脚线^81"));
  // Under the button, at its bottom-left corner.
  EXPECT_EQ(popup.pos(), button.mapToGlobal(QPoint(0, button.height())));
  popup.ButtonById(1108)->setFocus();
  QTest::keyClick(popup.ButtonById(1108), Qt::Key_Down);
  QTest::keyClick(&popup, Qt::Key_Return);
  ASSERT_EQ(owner.got.size(), 1u);
  EXPECT_EQ(owner.got[0].name, "LineChanged");
  EXPECT_EQ(owner.got[0].wParam, 3);
  EXPECT_EQ(owner.got[0].lParam, 2);
  EXPECT_FALSE(popup.IsOpen());
  // "none" is style 0.
  popup.ShowUnder(&button);
  popup.ButtonById(1122)->click();
  ASSERT_EQ(owner.got.size(), 2u);
  EXPECT_EQ(owner.got[1].wParam, 0);
  EXPECT_FALSE(popup.IsOpen());
  popup.ShowUnder(&button);
  QTest::keyClick(&popup, Qt::Key_Escape);
  EXPECT_FALSE(popup.IsOpen());
  EXPECT_EQ(owner.got.size(), 2u);
}

// Each style button paints its own line across its face.
TEST_F(GridPopupsTest, StyleButtonsShowTheirLines) {
  LineStylePopup popup(&owner);
  popup.ShowUnder(&button);
  std::set<QByteArray> faces;
  for (int style = 1; style <= 14; ++style) {
    const QImage face = popup.ButtonById(1107 + style)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int dark = 0;
    for (int y = 0; y < face.height(); ++y)
      for (int x = 0; x < face.width(); ++x) dark += qGray(face.pixel(x, y)) < 96 ? 1 : 0;
    EXPECT_GT(dark, 20) << style;
    faces.insert(QByteArray(reinterpret_cast<const char*>(face.constBits()), face.sizeInBytes()));
  }
  EXPECT_EQ(faces.size(), 14u);
}

TEST_F(GridPopupsTest, ColourButtonsReportTheirColours) {
  ColorPalettePopup popup(&owner);
  popup.owner = &owner;
  popup.SetTag(1263);
  const auto& table = dialogs::NamedColorTable();
  popup.SetSelection(table[9].color);
  int marked = 0;
  for (int i = 0; i < 32; ++i) {
    const auto* b = popup.ButtonById(1108 + i);
    EXPECT_EQ(b->TipText, std::string(table[static_cast<std::size_t>(i)].name));
    marked += b->GetCheck();
  }
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(popup.ButtonById(1117)->GetCheck(), 1);
  popup.SetSelection(platform::RGB(1, 2, 3));
  for (int i = 0; i < 32; ++i) EXPECT_EQ(popup.ButtonById(1108 + i)->GetCheck(), 0);
  // The 32 colours six to a row: the last one is row 6, column 2.
  int row = 0, column = 0;
  ASSERT_TRUE(dialogs::ButtonGridDialog::GetGridPosition(*popup.ButtonById(1139), row, column));
  EXPECT_EQ(row * 10 + column, 62);
  popup.ShowUnder(&button);
  const QImage face = popup.ButtonById(1108 + 12)->grab().toImage();
  EXPECT_EQ(face.pixelColor(face.width() / 2, face.height() / 2), QColor(255, 0, 0));
  popup.ButtonById(1108 + 12)->click();
  ASSERT_EQ(owner.got.size(), 1u);
  EXPECT_EQ(owner.got[0].name, "ColorChanged");
  EXPECT_EQ(owner.got[0].wParam, static_cast<std::intptr_t>(platform::RGB(255, 0, 0)));
  EXPECT_EQ(owner.got[0].lParam, 1263);
  EXPECT_FALSE(popup.IsOpen());
}

// "其它颜色...": the owner takes no input while the colour dialog runs;
// Cancel leaves the popup open and the owner enabled; OK reports the colour
// with the tag and closes the popup.
TEST_F(GridPopupsTest, OtherColourAsksTheColourDialog) {
  ColorPalettePopup popup(&owner);
  popup.owner = &owner;
  popup.SetTag(7);
  std::optional<platform::ColorRef> answer;
  bool ownerEnabledInside = true;
  bool flagInside = false;
  ChooserScope scope([&](QWidget*) {
    ownerEnabledInside = owner.isEnabled();
    flagInside = popup.ColorDialogOpen();
    return answer;
  });
  popup.ShowUnder(&button);
  popup.ButtonById(1140)->click();
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_TRUE(flagInside);
  EXPECT_TRUE(owner.isEnabled());
  EXPECT_TRUE(popup.IsOpen());
  EXPECT_FALSE(popup.ColorDialogOpen());
  EXPECT_TRUE(owner.got.empty());
  answer = platform::RGB(12, 34, 56);
  popup.ButtonById(1140)->setFocus();
  QTest::keyClick(&popup, Qt::Key_Return);
  ASSERT_EQ(owner.got.size(), 1u);
  EXPECT_EQ(owner.got[0].wParam, static_cast<std::intptr_t>(platform::RGB(12, 34, 56)));
  EXPECT_EQ(owner.got[0].lParam, 7);
  EXPECT_FALSE(popup.IsOpen());
  EXPECT_TRUE(owner.isEnabled());
}

// Waits until the window has the keyboard; false when it never gets it.
bool WaitForFocus(QWidget& window) {
  for (int i = 0; i < 200 && QGuiApplication::focusWindow() != window.windowHandle(); ++i) QTest::qWait(5);
  return QGuiApplication::focusWindow() == window.windowHandle();
}

// Another window taking the activation closes the popup; the owner's own
// activation on its way to the popup does not.
TEST_F(GridPopupsTest, LosingTheActivationClosesThePopup) {
  owner.activateWindow();
  ASSERT_TRUE(WaitForFocus(owner));
  LineStylePopup popup(&owner);
  popup.ShowUnder(&button);
  ASSERT_TRUE(WaitForFocus(popup));
  EXPECT_TRUE(popup.IsOpen());
  owner.activateWindow();
  ASSERT_TRUE(WaitForFocus(owner));
  EXPECT_FALSE(popup.IsOpen());
  EXPECT_TRUE(owner.got.empty());
}

}  // namespace
