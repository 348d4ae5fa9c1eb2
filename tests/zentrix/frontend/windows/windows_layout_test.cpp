// How the windows sit on the screen: labels that stay put when the pictures
// beside them appear, and a main window that never exceeds the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "platform/qt/qt_forms.h"
#include "support/qt_app.h"
#include "zentrix/frontend/windows/main_window.h"
#include "zentrix/frontend/windows/params_window.h"
#include "zentrix/frontend/zx_test_support.h"

namespace zentrix {
namespace {

using platform::FormLabel;

void HoverCentre(QWidget* w) {
  QPointF local(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent e(QEvent::MouseMove, local, w->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

class WindowLayout : public zxtest::JobFixture {
 protected:
  static void SetUpTestSuite() { efadtest::EnsureQtApp(); }
};

// In 调配参数设置 the labels 确定 and 退出 keep their places whichever picture
// the pointer shows, so the word under the pointer does not move away.
TEST_F(WindowLayout, ParameterLabelsStayWhereTheyAreWhenTheirPicturesAppear) {
  zxtest::WriteFile(job_ / "sjzl.dat", "1.16,1.09,1.26,1.3,1.31\r\n20,100,1000\r\n");
  ParamsDialog dialog(job_.path());
  dialog.show();
  QApplication::processEvents();
  auto* label3 = dialog.findChild<FormLabel*>("Label3");
  auto* label4 = dialog.findChild<FormLabel*>("Label4");
  ASSERT_TRUE(label3 && label4);
  const QRect at3 = label3->geometry(), at4 = label4->geometry();
  for (FormLabel* hovered : {label3, label4, label3}) {
    HoverCentre(hovered);
    QApplication::processEvents();
    EXPECT_EQ(label3->geometry(), at3);
    EXPECT_EQ(label4->geometry(), at4);
  }
  EXPECT_TRUE(dialog.findChild<FormLabel*>("Image2")->isVisible());
}

// A screen with less room than the form (a desktop scaled by 2): the whole
// form is scaled down to fit, its controls in the same places relative to it.
TEST_F(WindowLayout, MainWindowScalesDownToTheScreen) {
  MainWindow window(job_.path());
  const QSize full = window.size();
  auto* label5 = window.Control("Label5");
  const QRect before = label5->geometry();
  window.FitInto(QSize(380, 300));
  EXPECT_LE(window.width(), 380);
  EXPECT_LE(window.height(), 300);
  EXPECT_LT(window.width(), full.width());
  const QRect after = label5->geometry();
  EXPECT_NEAR(after.x() / double(window.width()), before.x() / double(full.width()), 0.01);
  EXPECT_NEAR(after.y() / double(window.height()), before.y() / double(full.height()), 0.01);
  for (QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child->isHidden()) continue;
    EXPECT_TRUE(QRect(QPoint(0, 0), window.size()).contains(child->geometry())) << child->objectName().toStdString();
  }
  // A form that fits stays as it is.
  MainWindow roomy(job_.path());
  roomy.FitInto(QSize(2000, 2000));
  EXPECT_EQ(roomy.size(), full);
}

}  // namespace
}  // namespace zentrix
