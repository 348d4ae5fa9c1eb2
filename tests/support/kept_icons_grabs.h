// Whole windows grabbed under the program's style, which keeps the icons of
// the window furniture, against the same windows under a style that passes
// everything on: both over Fusion, so that nothing but the keeping differs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QProxyStyle>
#include <QString>
#include <QStyleFactory>
#include <functional>

#include "platform/qt/qt_style.h"

namespace efadtest {

// Grabs the window `paint` makes once under the passing style and twice under
// the keeping one (the second window takes the icons the first one made), and
// expects the three grabs to be one picture. The application's style is put
// back (by its name) afterwards. Returns the icons the keeping style held.
inline int ExpectSameGrabsWithKeptIcons(const std::function<QImage()>& paint) {
  const QString name = QApplication::style()->name();
  QApplication::setStyle(new QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
  const QImage alone = paint();
  QApplication::setStyle(new platform::KeptIconsStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
  const QImage first = paint();
  const QImage second = paint();
  const int kept = static_cast<const platform::KeptIconsStyle*>(QApplication::style())->KeptCount();
  QApplication::setStyle(new QProxyStyle(QStyleFactory::create(name)));
  EXPECT_FALSE(alone.isNull());
  EXPECT_EQ(first.size(), alone.size());
  EXPECT_TRUE(first == alone);
  EXPECT_TRUE(second == alone);
  return kept;
}

}  // namespace efadtest
