// Every face the font slots name draws with an installed family of its kind.
#include "platform/qt/qt_font_faces.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>

#include "tests/support/qt_app.h"

namespace {

TEST(FontFaces, EveryMappedFaceResolvesToOneOfItsFamilies) {
  efadtest::EnsureQtApp();
  for (const platform::FontFaceMapping& m : platform::FontFaceMappings()) {
    const QStringList families = platform::FontFamiliesForFace(QString::fromUtf8(m.face));
    ASSERT_GE(families.size(), 2) << m.face;
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(20);
    const QString chosen = QFontInfo(font).family();
    EXPECT_TRUE(families.contains(chosen, Qt::CaseInsensitive)) << m.face << " drew with " << chosen.toStdString();
  }
}

TEST(FontFaces, KindsDrawDifferentFaces) {
  efadtest::EnsureQtApp();
  auto chosen = [](const char* face) {
    QFont font;
    font.setFamilies(platform::FontFamiliesForFace(QString::fromUtf8(face)));
    return QFontInfo(font).family();
  };
  EXPECT_NE(chosen("宋体"), chosen("黑体"));
  EXPECT_NE(chosen("宋体"), chosen("楷体_GB2312"));
  EXPECT_NE(chosen("仿宋_GB2312"), chosen("黑体"));
  EXPECT_NE(chosen("Times New Roman"), chosen("Courier New"));
  EXPECT_EQ(platform::FontFamiliesForFace("unknown face"), QStringList{"unknown face"});
  EXPECT_EQ(platform::FontFamiliesForFace("simsun").value(1), "AR PL SungtiL GB");
}

TEST(FontFaces, ChineseFacesAreKnownAsSuch) {
  for (const char* face : {"宋体", "黑体", "simhei", "楷体_GB2312", "仿宋_GB2312", "隶书", "幼圆"})
    EXPECT_TRUE(platform::IsChineseFace(QString::fromUtf8(face))) << face;
  for (const char* face : {"Times New Roman", "Courier New", "Symbol", "unknown face", ""})
    EXPECT_FALSE(platform::IsChineseFace(QString::fromUtf8(face))) << face;
}

}  // namespace
