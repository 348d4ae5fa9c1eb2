// The main window's tool bars paint a tall face in bands: the pixels are
// those of Qt's own tool bar in the same place.
#include "app/shell/frame_tool_bar.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>
#include <memory>

#include "support/qt_app.h"

namespace {

// Builds each tool bar twice under the same conditions, once as a plain QToolBar and once as
// app::FrameToolBar, and compares the grabbed images. PaintBars lays out the docked bars of one
// BarCase and takes the bar's class from a factory, so the two runs differ only there. The
// floating test sets up its own window for each class. Both tests hand one Fusion instance to both
// classes, which keeps style differences out of the comparison.
struct BarCase {
  const char* name;
  Qt::ToolBarArea area;
  int bars;  // bars in that area, each on a line of its own
  QSize window;
};

// A main window with `bars` bars in the area, made by `make`; the picture
// of each bar.
template <class Make>
std::vector<QImage> PaintBars(const BarCase& c, QStyle* style, Make make) {
  QMainWindow window;
  window.setStyle(style);
  window.setCentralWidget(new QWidget(&window));
  std::vector<QToolBar*> bars;
  for (int i = 0; i < c.bars; ++i) {
    QToolBar* bar = make(&window);
    // A widget's style isn't passed on to its children, so the bar needs it set as well as the
    // window. Neither call takes ownership: the caller's style must outlive this window.
    bar->setStyle(style);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const char* text : {"One", "Two", "Three"}) bar->addAction(QString::fromUtf8(text));
    bar->addSeparator();
    bar->addAction(QStringLiteral("Four"));
    // The break goes in before the next bar, so three bars get two breaks and the first line isn't
    // left empty.
    if (i > 0) window.addToolBarBreak(c.area);
    window.addToolBar(c.area, bar);
    bars.push_back(bar);
  }
  window.resize(c.window);
  window.show();
  std::vector<QImage> pictures;
  for (QToolBar* bar : bars) pictures.push_back(bar->grab().toImage());
  return pictures;
}

TEST(FrameToolBar, BandsGiveTheSamePixelsAsQtsBar) {
  efadtest::EnsureQtApp();
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  ASSERT_NE(fusion, nullptr);
  const BarCase cases[] = {
      {"tall bar at the left", Qt::LeftToolBarArea, 1, QSize(400, 700)},
      {"two tall bars at the left", Qt::LeftToolBarArea, 2, QSize(400, 650)},
      {"three tall bars at the right", Qt::RightToolBarArea, 3, QSize(500, 517)},
      {"bar at the top", Qt::TopToolBarArea, 1, QSize(600, 400)},
      {"two bars at the bottom", Qt::BottomToolBarArea, 2, QSize(600, 400)},
      {"bar one band high", Qt::LeftToolBarArea, 1, QSize(300, app::FrameToolBar::kBandRows + 30)},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<QImage> qt =
        PaintBars(c, fusion.get(), [](QMainWindow* w) { return new QToolBar(QStringLiteral("bar"), w); });
    const std::vector<QImage> ours =
        PaintBars(c, fusion.get(), [](QMainWindow* w) { return new app::FrameToolBar(QStringLiteral("bar"), w); });
    // Stops here on a mismatch, since the loop indexes both vectors by qt's size.
    ASSERT_EQ(ours.size(), qt.size());
    for (std::size_t i = 0; i < qt.size(); ++i) {
      SCOPED_TRACE(i);
      // Two null images compare equal, so without this a failed grab would pass.
      ASSERT_FALSE(qt[i].isNull());
      EXPECT_EQ(ours[i].size(), qt[i].size());
      EXPECT_TRUE(ours[i] == qt[i]);
    }
  }
}

TEST(FrameToolBar, FloatingBarIsPaintedAsQtPaintsIt) {
  efadtest::EnsureQtApp();
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  std::vector<QImage> pictures;
  // Qt's bar comes first: pictures[0] is Qt's, pictures[1] ours.
  for (const bool ours : {false, true}) {
    QMainWindow window;
    window.setStyle(fusion.get());
    QToolBar* bar =
        ours ? new app::FrameToolBar(QStringLiteral("bar"), &window) : new QToolBar(QStringLiteral("bar"), &window);
    bar->setStyle(fusion.get());
    bar->setOrientation(Qt::Vertical);
    for (const char* text : {"One", "Two", "Three", "Four", "Five", "Six", "Seven"})
      bar->addAction(QString::fromUtf8(text));
    window.addToolBar(Qt::LeftToolBarArea, bar);
    // Changing the flags turns the docked bar into a top-level window and hides it, hence the
    // resize and show() afterwards.
    bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    bar->resize(60, 300);
    bar->show();
    pictures.push_back(bar->grab().toImage());
  }
  EXPECT_TRUE(pictures[0] == pictures[1]);
}

}  // namespace
