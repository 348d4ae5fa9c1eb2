// Flat buttons: captions with their grid tags, the states as they paint,
// the messages to the parent and the arrow-key navigation of grid buttons.
#include "dialogs/controls/flat_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>

#include "dialogs/controls/button_grid_dialog.h"
#include "dialogs/controls/control_messages.h"
#include "support/qt_app.h"

namespace {

using dialogs::CFlatButton;

// A parent that records the control messages it gets.
class Parent : public QWidget {
 public:
  struct Got {
    std::string name;
    std::intptr_t wParam;
    std::intptr_t lParam;
  };
  std::vector<Got> got;
  std::function<void(const dialogs::DrawButtonInfo&)> onDraw;

 protected:
  bool event(QEvent* e) override {
    for (std::string_view name :
         {dialogs::kFlatStateChanged, dialogs::kArrowMove, dialogs::kFlatAllButton, dialogs::kDrawButton}) {
      if (const auto* m = dialogs::AsControlMessage(e, name)) {
        got.push_back({std::string(name), m->wParam, m->lParam});
        if (name == dialogs::kDrawButton && onDraw)
          onDraw(*reinterpret_cast<const dialogs::DrawButtonInfo*>(m->wParam));
        return true;
      }
    }
    return QWidget::event(e);
  }
};

QImage Draw(CFlatButton& b, bool selected = false, bool focus = false, bool disabled = false) {
  QImage image(60, 24, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QPainter painter(&image);
  b.DrawItem(painter, QRect(0, 0, 60, 24), selected, focus, disabled);
  return image;
}

TEST(FlatButton, GridTagsOfCaptions) {
  efadtest::EnsureQtApp();
  struct Case {
    const char* caption;
    int position;
    int tag;
  };
  const Case cases[] = {
      {"&A:选字体^11", 9, 11}, {"^11", 0, 11}, {"^", 0, -1}, {"^0", 0, 0}, {"plain", -1, -1}, {"  x^23  ", 1, 23},
  };
  for (const Case& c : cases) {
    CFlatButton b;
    b.setText(QString::fromUtf8(c.caption));
    EXPECT_EQ(b.GridTag(), c.tag) << c.caption;
    EXPECT_EQ(b.TagPosition, c.position) << c.caption;
  }
}

TEST(FlatButton, ColourSchemes) {
  efadtest::EnsureQtApp();
  CFlatButton flat;
  EXPECT_EQ(flat.TextAlign, 0);
  EXPECT_EQ(flat.NormalTextColor, flat.palette().color(QPalette::Highlight));
  dialogs::CFlatTextButton text;
  EXPECT_EQ(text.TextAlign, -1);
  EXPECT_EQ(text.NormalTextColor, text.palette().color(QPalette::WindowText));
  text.SetColorType(7);
  EXPECT_EQ(text.TextAlign, -1);
}

TEST(FlatButton, StatesPaintTheirFaceAndEdges) {
  efadtest::EnsureQtApp();
  Parent parent;
  CFlatButton b(&parent);
  b.setText(QStringLiteral("^11"));
  const QColor face = b.palette().color(QPalette::Button);
  // Flat: no edges.
  QImage plain = Draw(b);
  EXPECT_EQ(QColor(plain.pixel(0, 0)), face);
  // Checked, not highlighted: dithered face and sunken edges.
  b.Checked = 1;
  QImage checked = Draw(b);
  EXPECT_EQ(QColor(checked.pixel(0, 0)), QColor(Qt::black));
  EXPECT_NE(checked.pixel(20, 10), checked.pixel(21, 10)) << "a checkerboard";
  // Checked under the mouse: a solid face.
  b.PendingHover = 1;
  QImage hovered = Draw(b);
  EXPECT_EQ(b.Hover, 1);
  EXPECT_EQ(b.PendingHover, -1);
  EXPECT_EQ(hovered.pixel(20, 10), hovered.pixel(21, 10));
  EXPECT_EQ(QColor(hovered.pixel(0, 0)), QColor(Qt::black));
  // The highlight is reported: FlatAllButton sent, FlatStateChanged posted.
  ASSERT_FALSE(parent.got.empty());
  EXPECT_EQ(parent.got.back().name, "FlatAllButton");
  QApplication::processEvents();
  EXPECT_EQ(parent.got.back().name, "FlatStateChanged");
  EXPECT_EQ(parent.got.back().lParam, 1);
  // Highlighted, not checked: raised edges.
  b.Checked = 0;
  QImage raised = Draw(b);
  EXPECT_EQ(QColor(raised.pixel(0, 0)), QColor(Qt::white));
  EXPECT_EQ(QColor(raised.pixel(59, 23)), QColor(Qt::black));
  // Disabled: no edges and no notification, whatever the state.
  QApplication::processEvents();
  parent.got.clear();
  QImage disabled = Draw(b, false, true, true);
  EXPECT_EQ(QColor(disabled.pixel(0, 0)), face);
  QApplication::processEvents();
  EXPECT_TRUE(parent.got.empty());
}

TEST(FlatButton, OwnerDrawnFacesAreAskedFromTheParent) {
  efadtest::EnsureQtApp();
  Parent parent;
  CFlatButton b(&parent);
  b.ControlId = 1234;
  b.OwnerDrawsFace = 1;
  QRect seen;
  int id = 0;
  parent.onDraw = [&](const dialogs::DrawButtonInfo& info) {
    seen = *info.rect;
    id = info.controlId;
    EXPECT_NE(info.dc, nullptr);
  };
  Draw(b);
  EXPECT_EQ(id, 1234);
  EXPECT_EQ(seen, QRect(4, 4, 52, 16));
  Draw(b, true);
  EXPECT_EQ(seen, QRect(5, 5, 52, 16)) << "moved while pressed";
  EXPECT_EQ(b.IgnoreNextMove, 1);
}

TEST(FlatButton, ArrowKeysOfGridButtonsGoToTheParent) {
  efadtest::EnsureQtApp();
  struct Case {
    const char* caption;
    bool sent;
  };
  const Case cases[] = {{"A^23", true}, {"^11", true}, {"^", false}, {"^0", false}, {"plain", false}};
  for (const Case& c : cases) {
    Parent parent;
    CFlatButton b(&parent);
    b.setText(QString::fromUtf8(c.caption));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&b, &down);
    const bool sent = !parent.got.empty() && parent.got[0].name == "ArrowMove";
    EXPECT_EQ(sent, c.sent) << c.caption;
    if (sent) {
      EXPECT_EQ(parent.got[0].wParam, 0x28);
      EXPECT_EQ(parent.got[0].lParam, QString::fromUtf8(c.caption).section(QLatin1Char('^'), 1).toInt());
    }
  }
}

TEST(FlatButton, MovesWithTheButtonDownChangeNoHighlight) {
  efadtest::EnsureQtApp();
  Parent parent;
  CFlatButton b(&parent);
  b.resize(60, 24);
  parent.show();
  b.IgnoreNextMove = 0;
  QMouseEvent held(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&b, &held);
  (void)b.grab();
  EXPECT_EQ(b.Hover, 0);
  QMouseEvent over(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&b, &over);
  (void)b.grab();  // the highlight is taken when the button paints
  EXPECT_EQ(b.Hover, 1);
  QMouseEvent away(QEvent::MouseMove, QPointF(200, 5), QPointF(200, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&b, &away);
  (void)b.grab();
  EXPECT_EQ(b.Hover, 0);
  QApplication::processEvents();
  ASSERT_FALSE(parent.got.empty());
  EXPECT_EQ(parent.got.back().name, "FlatStateChanged");
  EXPECT_EQ(parent.got.back().lParam, 0);
}

// A grid button that paints highlighted takes the highlight from the
// others (the dialog's "FlatAllButton"): they paint again after it, not
// inside its paint, which the window's backing store cannot take.
TEST(FlatButton, OthersLoseTheHighlightAfterTheHighlightedOnePainted) {
  efadtest::EnsureQtApp();
  dialogs::ButtonGridDialog dialog;
  CFlatButton* first = dialog.AddGridButton(101, "\xe7\x94\xb2^11", nullptr);
  CFlatButton* second = dialog.AddGridButton(102, "\xe4\xb9\x99^12", nullptr);
  efadtest::QtMessages messages;
  // Away from the pointer, which would highlight the button under it.
  dialog.move(QCursor::pos() + QPoint(300, 300));
  dialog.show();
  // The highlights as the buttons show them once they painted.
  const auto shown = [&](int firstHover, int secondHover) {
    return QTest::qWaitFor([&] { return first->Hover == firstHover && second->Hover == secondHover; });
  };
  // The button with the focus shows the highlight first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  ASSERT_TRUE(shown(1, 0));
  second->SetHover(1);
  EXPECT_TRUE(shown(0, 1));
  first->SetHover(1);
  EXPECT_TRUE(shown(1, 0));
  // The highlight asked for last holds, however the paints fall.
  second->SetHover(1);
  second->SetHover(0);
  second->SetHover(1);
  EXPECT_TRUE(shown(0, 1));
  for (const std::string& m : messages.texts) EXPECT_EQ(m.find("aint"), std::string::npos) << m;
}

}  // namespace
