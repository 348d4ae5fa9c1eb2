// Qt's own Chinese translation: the standard buttons read 确定 and 取消.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/qt/qt_translation.h"
#include "support/qt_app.h"

TEST(QtTranslation, StandardButtonsSpeakChinese) {
  efadtest::EnsureQtApp();
  QCoreApplication& app = *QCoreApplication::instance();
  const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qt_zh_CN.qm";
  if (!QFileInfo::exists(file)) GTEST_SKIP() << "Qt's translations are not installed (qt6-translations-l10n)";
  ASSERT_TRUE(platform::LoadQtChineseTranslation(app));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
  // The other tests of this program expect Qt's own texts.
  for (QTranslator* t : app.findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));
}
