// The application's style keeps the icons of the window furniture it made
// once: each kept icon gives the pictures a newly made one gives, at every
// size, device pixel ratio, mode and state, and a window made under it
// looks as one made under the style alone.
#include "platform/qt/qt_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QProxyStyle>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <memory>
#include <vector>

#include "support/kept_icons_grabs.h"
#include "support/qt_app.h"

namespace {

constexpr QStyle::StandardPixmap kKinds[] = {
    QStyle::SP_ToolBarHorizontalExtensionButton,
    QStyle::SP_ToolBarVerticalExtensionButton,
    QStyle::SP_TitleBarMenuButton,
    QStyle::SP_TitleBarMinButton,
    QStyle::SP_TitleBarMaxButton,
    QStyle::SP_TitleBarCloseButton,
    QStyle::SP_TitleBarNormalButton,
    QStyle::SP_TitleBarShadeButton,
    QStyle::SP_TitleBarUnshadeButton,
    QStyle::SP_TitleBarContextHelpButton,
};

// Every picture the icon gives: sizes from small to large, at the device
// pixel ratios of ordinary and high-resolution screens, in each mode and
// state.
std::vector<QImage> Pictures(const QIcon& icon) {
  std::vector<QImage> pictures;
  for (const int side : {8, 9, 13, 16, 20, 24, 32, 48, 64, 128})
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0, 3.0})
      for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
        for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
          const QPixmap pixmap = icon.pixmap(QSize(side, side), ratio, mode, state);
          QImage image = pixmap.toImage();
          image.setDevicePixelRatio(pixmap.devicePixelRatio());
          pictures.push_back(image);
        }
  return pictures;
}

void ExpectSamePictures(const QIcon& kept, const QIcon& made) {
  EXPECT_EQ(kept.isNull(), made.isNull());
  EXPECT_EQ(kept.availableSizes(), made.availableSizes());
  const std::vector<QImage> a = Pictures(kept);
  const std::vector<QImage> b = Pictures(made);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].size(), b[i].size());
    EXPECT_EQ(a[i].devicePixelRatio(), b[i].devicePixelRatio());
    EXPECT_TRUE(a[i] == b[i]);
  }
}

TEST(KeptIconsStyle, KeptIconsGiveThePicturesOfNewlyMadeOnes) {
  efadtest::EnsureQtApp();
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  ASSERT_NE(fusion, nullptr);
  platform::KeptIconsStyle kept(QStyleFactory::create(QStringLiteral("Fusion")));
  QStyleOption leftToRight;
  leftToRight.direction = Qt::LeftToRight;
  QStyleOption rightToLeft;
  rightToLeft.direction = Qt::RightToLeft;
  struct Direction {
    const char* name;
    const QStyleOption* option;
  };
  const Direction directions[] = {
      {"left to right", &leftToRight}, {"right to left", &rightToLeft}, {"no option", nullptr}};
  for (const QStyle::StandardPixmap kind : kKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_TRUE(platform::KeptIconsStyle::Kept(kind));
    for (const Direction& d : directions) {
      SCOPED_TRACE(d.name);
      const QIcon first = kept.standardIcon(kind, d.option);
      const QIcon again = kept.standardIcon(kind, d.option);
      EXPECT_EQ(first.cacheKey(), again.cacheKey()) << "the icon is made once";
      ExpectSamePictures(again, fusion->standardIcon(kind, d.option));
    }
  }
  // The application's window icon is no part of them.
  const int keptBefore = kept.KeptCount();
  QPixmap red(16, 16);
  red.fill(Qt::red);
  QApplication::setWindowIcon(QIcon(red));
  for (const QStyle::StandardPixmap kind : kKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    ExpectSamePictures(kept.standardIcon(kind, &leftToRight), fusion->standardIcon(kind, &leftToRight));
  }
  QApplication::setWindowIcon(QIcon());
  EXPECT_EQ(kept.KeptCount(), keptBefore);
}

TEST(KeptIconsStyle, OtherIconsAndAnotherIconThemeAreAskedForAnew) {
  efadtest::EnsureQtApp();
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  platform::KeptIconsStyle kept(QStyleFactory::create(QStringLiteral("Fusion")));
  for (const QStyle::StandardPixmap kind :
       {QStyle::SP_MessageBoxWarning, QStyle::SP_DialogOkButton, QStyle::SP_FileIcon, QStyle::SP_ArrowUp}) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_FALSE(platform::KeptIconsStyle::Kept(kind));
    ExpectSamePictures(kept.standardIcon(kind), fusion->standardIcon(kind));
  }
  EXPECT_EQ(kept.KeptCount(), 0);
  kept.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
  EXPECT_EQ(kept.KeptCount(), 1);
  const QString theme = QIcon::themeName();
  QIcon::setThemeName(QStringLiteral("efad-test-theme"));
  kept.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
  QIcon::setThemeName(theme);
  EXPECT_EQ(kept.KeptCount(), 2) << "an icon of another theme is made for it";
  kept.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
  EXPECT_EQ(kept.KeptCount(), 2);
}

// A main window with what asks for the kept icons: a menu bar and tool bars
// too narrow for their items (their extension buttons show), one of them
// upright, and a document area with a window in its own frame and a
// maximised one (its buttons in the menu bar).
QImage PaintWindow() {
  QMainWindow window;
  QMenuBar* menus = window.menuBar();
  for (const char* title : {"File", "Edit", "Block", "Cursor", "Table", "Format", "Page", "View", "System"})
    menus->addMenu(QString::fromLatin1(title));
  for (const Qt::ToolBarArea area : {Qt::TopToolBarArea, Qt::LeftToolBarArea}) {
    auto* bar = new QToolBar(QStringLiteral("bar"), &window);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (int i = 0; i < 30; ++i) bar->addAction(QStringLiteral("Item %1").arg(i));
    window.addToolBar(area, bar);
  }
  auto* area = new QMdiArea(&window);
  window.setCentralWidget(area);
  window.statusBar()->showMessage(QStringLiteral("Ready"));
  QMdiSubWindow* framed = area->addSubWindow(new QWidget);
  framed->setWindowTitle(QStringLiteral("framed"));
  framed->setGeometry(10, 10, 200, 150);
  framed->show();
  QMdiSubWindow* maximised = area->addSubWindow(new QWidget);
  maximised->setWindowTitle(QStringLiteral("maximised"));
  maximised->showMaximized();
  window.resize(420, 360);
  window.show();
  QApplication::processEvents();
  return window.grab().toImage();
}

TEST(KeptIconsStyle, AWindowLooksAsUnderTheStyleAlone) {
  efadtest::EnsureQtApp();
  EXPECT_GT(efadtest::ExpectSameGrabsWithKeptIcons(PaintWindow), 0);
}

TEST(KeptIconsStyle, InstalledOverTheChosenStyleOnce) {
  efadtest::EnsureQtApp();
  const QString name = QApplication::style()->name();
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  platform::InstallKeptIconsStyle();
  auto* kept = dynamic_cast<platform::KeptIconsStyle*>(QApplication::style());
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(kept->baseStyle(), nullptr);
  EXPECT_EQ(kept->baseStyle()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive), 0);
  platform::InstallKeptIconsStyle();
  EXPECT_EQ(QApplication::style(), kept) << "installed once";
  QApplication::setStyle(new QProxyStyle(QStyleFactory::create(name)));
}

}  // namespace
