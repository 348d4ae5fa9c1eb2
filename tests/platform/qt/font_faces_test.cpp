// Every face the font slots name draws with an installed family of its kind.
#include "platform/qt/qt_font_faces.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QTextLayout>
#include <optional>

#include "platform/qt/qt_device_context.h"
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
  EXPECT_EQ(platform::FontFamiliesForFace("simsun").value(platform::FamilyInstalled("simsun") ? 1 : 0),
            "AR PL SungtiL GB");
}

// A face is asked for first when it is installed, under any of its names;
// one that is not installed is left out before the families standing in for
// it (looked for, it would be sought among every installed face in vain),
// unless nothing stands in for it.
TEST(FontFaces, OnlyAnInstalledFaceIsAskedForBeforeItsFamilies) {
  efadtest::EnsureQtApp();
  EXPECT_TRUE(platform::FamilyInstalled("DejaVu Sans"));
  EXPECT_TRUE(platform::FamilyInstalled("dejavu sans")) << "case ignored";
  EXPECT_TRUE(platform::FamilyInstalled(QString::fromUtf8("文泉驿正黑"))) << "a name in another language";
  EXPECT_FALSE(platform::FamilyInstalled("unknown face"));
  // The faces of another system, as the test machines have them: not
  // installed.
  if (!platform::FamilyInstalled(QString::fromUtf8("宋体"))) {
    const QStringList song = platform::FontFamiliesForFace(QString::fromUtf8("宋体"));
    EXPECT_EQ(song.value(0), "AR PL SungtiL GB");
    EXPECT_FALSE(song.contains(QString::fromUtf8("宋体")));
  }
  if (!platform::FamilyInstalled("Times New Roman")) {
    const QStringList serif = platform::FontFamiliesForFace("Times New Roman");
    EXPECT_EQ(serif.value(0), "Liberation Serif");
    EXPECT_FALSE(serif.contains("Times New Roman"));
  }
  const QStringList hei = platform::FontFamiliesForFace(QString::fromUtf8("文泉驿正黑"));
  EXPECT_EQ(hei.value(0), QString::fromUtf8("文泉驿正黑"));
  EXPECT_EQ(hei.count(QString::fromUtf8("文泉驿正黑")), 1);
  EXPECT_EQ(platform::FontFamiliesForFace("Noto Sans CJK SC").value(0), "Noto Sans CJK SC");
  EXPECT_EQ(platform::FontFamiliesForFace("Noto Sans CJK SC").count("Noto Sans CJK SC"), 1);

  // The face draws as it drew when it was asked for first.
  for (const char* face : {"宋体", "黑体", "Times New Roman", "Courier New"}) {
    QFont asked;
    asked.setFamilies(QStringList{QString::fromUtf8(face)} + platform::FontFamiliesForFace(QString::fromUtf8(face)));
    asked.setPixelSize(20);
    QFont font;
    font.setFamilies(platform::FontFamiliesForFace(QString::fromUtf8(face)));
    font.setPixelSize(20);
    EXPECT_EQ(QFontInfo(font).family(), QFontInfo(asked).family()) << face;
  }
}

TEST(FontFaces, ChineseFacesAreKnownAsSuch) {
  for (const char* face : {"宋体", "黑体", "simhei", "楷体_GB2312", "仿宋_GB2312", "隶书", "幼圆"})
    EXPECT_TRUE(platform::IsChineseFace(QString::fromUtf8(face))) << face;
  for (const char* face : {"Times New Roman", "Courier New", "Symbol", "unknown face", ""})
    EXPECT_FALSE(platform::IsChineseFace(QString::fromUtf8(face))) << face;
}

// The installed family closest to each kind of Chinese face, from lists of
// what a system may have installed.
TEST(FontFaces, ClosestChineseFamilyOfEachKind) {
  efadtest::EnsureQtApp();
  using K = platform::ChineseFaceKind;
  const QStringList full = {"Noto Sans CJK SC", "Noto Serif CJK SC", "Noto Serif CJK TC",
                            "AR PL UKai CN",    "AR PL UKai TW",     "cwTeXFangSong"};
  const QStringList heiOnly = {"WenQuanYi Zen Hei"};
  struct Case {
    K kind;
    bool traditional;
    const QStringList* installed;
    QString family;
  };
  const Case cases[] = {
      {K::kSong, false, &full, "Noto Serif CJK SC"},    {K::kHei, false, &full, "Noto Sans CJK SC"},
      {K::kKai, false, &full, "AR PL UKai CN"},         {K::kFangSong, false, &full, "cwTeXFangSong"},
      {K::kYuan, false, &full, "Noto Sans CJK SC"},     {K::kSong, true, &full, "Noto Serif CJK TC"},
      {K::kKai, true, &full, "AR PL UKai TW"},          {K::kHei, true, &full, "Noto Sans CJK SC"},
      {K::kSong, false, &heiOnly, "WenQuanYi Zen Hei"}, {K::kKai, false, &heiOnly, "WenQuanYi Zen Hei"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::ClosestChineseFamily(c.kind, c.traditional, *c.installed), c.family)
        << static_cast<int>(c.kind) << (c.traditional ? " traditional" : "");
  EXPECT_EQ(platform::ClosestChineseFamily(K::kFangSong, false, {}), QString());
  // Fang song and kai fall back to song.
  EXPECT_EQ(platform::ClosestChineseFamily(K::kFangSong, false, {"Noto Serif CJK SC", "AR PL UKai CN"}),
            "Noto Serif CJK SC");
  EXPECT_EQ(platform::ClosestChineseFamily(K::kKai, false, {"Noto Sans CJK SC", "Noto Serif CJK SC"}),
            "Noto Serif CJK SC");
  // A slot mapped to an installed family of Chinese keeps the width rule of
  // Chinese faces.
  EXPECT_TRUE(platform::IsChineseFace("Noto Sans CJK SC"));
}

// A character the slot's face lacks is drawn from the nearest face of its
// kind that has it, at the same size: the common characters a fang song face
// lacks come from a song face, never from a hei one.
TEST(FontFaces, CharactersAFaceLacksComeFromItsKind) {
  efadtest::EnsureQtApp();
  using K = platform::ChineseFaceKind;
  EXPECT_EQ(platform::KindOfChineseFamily("cwTeXFangSong"), K::kFangSong);
  EXPECT_EQ(platform::KindOfChineseFamily(QString::fromUtf8("仿宋_GB2312")), K::kFangSong);
  EXPECT_EQ(platform::KindOfChineseFamily("Noto Sans CJK SC"), K::kHei);
  EXPECT_EQ(platform::KindOfChineseFamily("AR PL KaitiM GB"), K::kKai);
  EXPECT_EQ(platform::KindOfChineseFamily("Liberation Serif"), std::nullopt);
  // Serif kinds try every serif face before a hei one.
  for (K kind : {K::kSong, K::kFangSong, K::kKai}) {
    const QStringList families = platform::CharacterFallbackFamilies(kind);
    const auto firstHei = families.indexOf("Noto Sans CJK SC");
    ASSERT_GE(firstHei, 0);
    for (const char* serif : {"AR PL SungtiL GB", "Noto Serif CJK SC", "AR PL KaitiM GB"})
      EXPECT_LT(families.indexOf(serif), firstHei) << serif;
  }
  EXPECT_LT(platform::CharacterFallbackFamilies(K::kFangSong).indexOf("AR PL SungtiL GB"),
            platform::CharacterFallbackFamilies(K::kFangSong).indexOf("AR PL KaitiM GB"));

  // A slot mapped straight to an installed fang song family: what the face
  // lacks is drawn in song, at the size asked for.
  if (platform::CommonCharacterCoverage("cwTeXFangSong") == 0) GTEST_SKIP() << "cwTeXFangSong is not installed";
  const QStringList families = platform::FontFamiliesForFace("cwTeXFangSong");
  EXPECT_EQ(families.value(0), "cwTeXFangSong");
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(40);
  QTextLayout layout(QString::fromUtf8("这为个国时来们仿"), font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QStringList drawn;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    drawn << run.rawFont().familyName();
    EXPECT_EQ(run.rawFont().pixelSize(), 40) << run.rawFont().familyName().toStdString();
  }
  for (const QString& family : drawn) {
    const std::optional<K> kind = platform::KindOfChineseFamily(family);
    EXPECT_TRUE(kind == K::kFangSong || kind == K::kSong) << family.toStdString();
  }
  EXPECT_GT(drawn.size(), 1) << "the fang song face lacks some of these";
}

// Faces are chosen by the common characters they write.
TEST(FontFaces, CoverageOfTheCommonCharacters) {
  efadtest::EnsureQtApp();
  EXPECT_EQ(platform::CommonCharacterCount(), 3755);
  EXPECT_EQ(platform::CommonCharacterCoverage("No Such Family 42"), 0);
  if (platform::CommonCharacterCoverage("AR PL SungtiL GB") == 0) GTEST_SKIP() << "AR PL SungtiL GB is not installed";
  EXPECT_EQ(platform::CommonCharacterCoverage("AR PL SungtiL GB"), 3755);
  const int fangSong = platform::CommonCharacterCoverage("cwTeXFangSong");
  if (fangSong > 0) EXPECT_LT(fangSong, 3755);
}

// A font far taller and wider than any surface (as a damaged object's font
// record may ask for one) is made without its size leaving an int, in a
// Western face and in a Chinese one.
TEST(FontFaces, HugeFontsAreMadeWithinAnInt) {
  efadtest::EnsureQtApp();
  QImage image(60, 40, QImage::Format_RGB32);
  platform::QtImageDeviceContext dc(image, 96);
  for (const char* face : {"Times New Roman", "\xCB\xCE\xCC\xE5"}) {
    platform::FontSpec huge;
    huge.height = 155354423;
    huge.width = 30000000;
    huge.faceName = face;
    dc.SelectFont(huge);
    EXPECT_GT(dc.GetTextMetrics().height, 0) << face;
  }
}

}  // namespace
