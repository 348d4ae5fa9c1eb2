// Every face the font slots name draws with an installed family of its kind.
#include "platform/qt/qt_font_faces.h"

#include <gtest/gtest.h>
#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/qt_device_context.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_support.h"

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

// The families of a face are worked out once a process and handed out again
// each time a font of another size or style is made: whatever was asked in
// between, a name gets the families it got the first time, and each
// spelling of an installed face leads its families under that spelling
// (two spellings do not share one answer).
TEST(FontFaces, EachNameKeepsItsFamiliesWhenAskedAgain) {
  efadtest::EnsureQtApp();
  struct Case {
    const char* face;
    const char* leads;   // the family that leads the list when the face is installed
    bool alone = false;  // nothing stands in for it: the face alone
  };
  const Case cases[] = {
      {"DejaVu Sans", "DejaVu Sans"},
      {"dejavu sans", "dejavu sans"},
      {"DEJAVU SANS", "DEJAVU SANS"},
      {"Noto Sans CJK SC", "Noto Sans CJK SC"},
      {"noto sans cjk sc", "noto sans cjk sc"},
      {"unknown face", "unknown face", true},
      {"Unknown Face", "Unknown Face", true},
      {"", nullptr},
      {"宋体", nullptr},
      {"SimSun", nullptr},
      {"simsun", nullptr},
      {"黑体", nullptr},
      {"Courier New", nullptr},
  };
  std::vector<QStringList> first;
  for (const Case& c : cases) first.push_back(platform::FontFamiliesForFace(QString::fromUtf8(c.face)));
  for (std::size_t round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      // Backwards the second time: no answer depends on the one asked before.
      const std::size_t at = round == 0 ? i : std::size(cases) - 1 - i;
      const Case& c = cases[at];
      const QString face = QString::fromUtf8(c.face);
      const QStringList again = platform::FontFamiliesForFace(face);
      EXPECT_EQ(again, first[at]) << c.face;
      if (c.alone) {
        EXPECT_EQ(again, QStringList{face}) << c.face;
      } else if (c.leads && platform::FamilyInstalled(face)) {
        EXPECT_EQ(again.value(0), QString::fromUtf8(c.leads)) << c.face;
      }
    }
  }
  // The spellings of a face not installed stand for the same families.
  EXPECT_EQ(first[9], first[10]);
  // A list handed out and changed by its taker leaves the kept one as it was.
  QStringList taken = platform::FontFamiliesForFace("DejaVu Sans");
  taken.prepend("changed");
  EXPECT_EQ(platform::FontFamiliesForFace("DejaVu Sans"), first[0]);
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

// With only a collection of several regions' faces installed, whose first
// face is the Japanese one and every face of which fontconfig knows to
// write Chinese, fontconfig's match for simplified Chinese is the
// collection's simplified face, and for traditional Chinese its
// traditional one: the faces whose forms are those of the language.
TEST(FontFaces, ChineseMatchOfACollectionIsItsFaceForTheLanguage) {
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>("Noto Sans CJK SC:style=Regular"));
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, wanted, &result);
  FcChar8* file = nullptr;
  std::string collection;
  if (found && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch)
    collection = reinterpret_cast<const char*>(file);
  if (found) FcPatternDestroy(found);
  FcPatternDestroy(wanted);
  if (collection.size() < 4 || collection.substr(collection.size() - 4) != ".ttc")
    GTEST_SKIP() << "no Noto Sans CJK collection here";
  // A configuration of that file alone, current while the test runs.
  FcConfig* system = FcConfigReference(nullptr);
  FcConfig* only = FcConfigCreate();
  ASSERT_TRUE(FcConfigAppFontAddFile(only, reinterpret_cast<const FcChar8*>(collection.c_str())));
  ASSERT_TRUE(FcConfigSetCurrent(only));
  // fontconfig's own first choice for the language is the file's first face.
  FcPattern* chinese = FcNameParse(reinterpret_cast<const FcChar8*>("serif:lang=zh-cn"));
  FcDefaultSubstitute(chinese);
  FcPattern* first = FcFontMatch(nullptr, chinese, &result);
  FcChar8* family = nullptr;
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(FcPatternGetString(first, FC_FAMILY, 0, &family), FcResultMatch);
  EXPECT_STREQ(reinterpret_cast<const char*>(family), "Noto Sans CJK JP");
  FcPatternDestroy(first);
  FcPatternDestroy(chinese);
  const QString serif = platform::MatchChineseFamily("serif");
  const QString sans = platform::MatchChineseFamily("sans-serif");
  const QString traditional = platform::MatchChineseFamily("sans-serif", true);
  FcConfigSetCurrent(system);
  FcConfigDestroy(only);
  FcConfigDestroy(system);
  EXPECT_EQ(serif, "Noto Sans CJK SC");
  EXPECT_EQ(sans, "Noto Sans CJK SC");
  EXPECT_EQ(traditional, "Noto Sans CJK TC");
}

// Every face the table knows ends with the simplified Chinese faces
// fontconfig matches, those of its kind first.
TEST(FontFaces, ChineseCharactersAnyFaceLacksFallToTheSimplifiedFaces) {
  efadtest::EnsureQtApp();
  const QString serif = platform::MatchChineseFamily("serif");
  const QString sans = platform::MatchChineseFamily("sans-serif");
  if (serif.isEmpty() || sans.isEmpty()) GTEST_SKIP() << "no Chinese face installed";
  for (const char* face : {"宋体", "楷体", "Times New Roman", "黑体", "Arial", "Courier New"}) {
    const QStringList families = platform::FontFamiliesForFace(QString::fromUtf8(face));
    EXPECT_TRUE(families.contains(serif, Qt::CaseInsensitive)) << face;
    EXPECT_TRUE(families.contains(sans, Qt::CaseInsensitive)) << face;
  }
  const QStringList song = platform::FontFamiliesForFace(QString::fromUtf8("宋体"));
  const QStringList hei = platform::FontFamiliesForFace(QString::fromUtf8("黑体"));
  if (serif.compare(sans, Qt::CaseInsensitive) != 0) {
    EXPECT_LT(song.indexOf(serif), song.indexOf(sans)) << "a song face falls to the serif face first";
  }
  EXPECT_EQ(platform::FontFamiliesForFace("unknown face"), QStringList{"unknown face"});
  EXPECT_FALSE(hei.isEmpty());
  // The matches are kept for later starts with the facts of the installed
  // fonts, as fontconfig gave them.
  const auto notKept = [] { return QStringLiteral("not kept"); };
  EXPECT_EQ(platform::ProgramFontFacts().Fact(QStringLiteral("simplified chinese serif"), notKept), serif);
  EXPECT_EQ(platform::ProgramFontFacts().Fact(QStringLiteral("simplified chinese sans-serif"), notKept), sans);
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
  if (fangSong > 0) {
    EXPECT_LT(fangSong, 3755);
  }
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

// A font of the first installed family of a face's families draws the
// digits as the font of all of them does (the text window's ruler numbers),
// pixel for pixel.
TEST(FontFaces, FirstInstalledFamilyDrawsDigitsAsTheWholeList) {
  efadtest::EnsureQtApp();
  EXPECT_EQ(platform::FirstInstalledFamily({"No Such Face", "DejaVu Sans", "Liberation Serif"}), "DejaVu Sans");
  EXPECT_EQ(platform::FirstInstalledFamily({"No Such Face", "Nor This"}), "No Such Face");
  for (const char* face : {"Times New Roman", "Courier New", "宋体"}) {
    const QStringList families = platform::FontFamiliesForFace(QString::fromUtf8(face));
    for (int pixels : {9, 12, 16, 20}) {
      auto draw = [pixels](const QFont& base) {
        QFont font = base;
        font.setPixelSize(pixels);
        font.setFixedPitch(true);
        font.setStyleHint(QFont::Serif);
        QImage image(200, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        p.drawText(2, 22, QStringLiteral("0123456789 120 4096"));
        p.end();
        return std::make_pair(image, QFontInfo(font).family());
      };
      QFont all;
      all.setFamilies(families);
      QFont one;
      one.setFamily(platform::FirstInstalledFamily(families));
      const auto [allImage, allFamily] = draw(all);
      const auto [oneImage, oneFamily] = draw(one);
      EXPECT_EQ(oneFamily.toStdString(), allFamily.toStdString()) << face << " at " << pixels;
      EXPECT_TRUE(oneImage == allImage) << face << " at " << pixels;
    }
  }
}

// The family a face is drawn in is the one Qt itself falls back to for the
// face: the faces the rulers name (installed nowhere here), an installed
// face and a Chinese one, at the sizes the rulers use and larger.
TEST(FontFacts, FamilyIsTheOneQtFallsBackTo) {
  efadtest::EnsureQtApp();
  platform::FontFacts facts({});
  for (const char* face : {"Roman", "MS Sans Serif", "DejaVu Sans", "dejavu sans", "Liberation Serif",
                           "AR PL SungtiL GB", "No Such Face At All"}) {
    const QString drawn = facts.Family(QString::fromUtf8(face));
    for (int pixels : {10, 11, 12, 20}) {
      QFont asked;
      asked.setFamilies({QString::fromUtf8(face)});
      asked.setPixelSize(pixels);
      const QString chosen = QFontInfo(asked).family();
      EXPECT_EQ(drawn.compare(chosen, Qt::CaseInsensitive), 0)
          << face << " at " << pixels << ": " << drawn.toStdString() << ", Qt " << chosen.toStdString();
    }
  }
}

// Text in the family a face is drawn in is the text drawn in the face, pixel
// for pixel: the rulers' labels and unit names at the rulers' sizes, in
// black and in another colour.
TEST(FontFacts, TextDrawsTheSameInTheFamily) {
  efadtest::EnsureQtApp();
  platform::FontFacts facts({});
  auto draw = [](const std::string& face, int pixels, platform::ColorRef color) {
    QImage image(260, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      platform::QtImageDeviceContext dc(image, 96);
      platform::FontSpec font;
      font.height = -pixels;
      font.faceName = face;
      dc.SelectFont(font);
      dc.SetBkMode(platform::TRANSPARENT);
      dc.SetTextColor(color);
      dc.TextOut(2, 4, "0123456789 MM CM IN PT 1/10MM");
    }
    return image;
  };
  for (const char* face : {"Roman", "MS Sans Serif"}) {
    const std::string family = facts.Family(QString::fromUtf8(face)).toStdString();
    ASSERT_FALSE(family.empty());
    EXPECT_NE(family, face) << "not installed here";
    for (int pixels : {9, 10, 11, 12, 16}) {
      for (platform::ColorRef color : {platform::RGB(0, 0, 0), platform::RGB(0, 0, 128)}) {
        const QImage asked = draw(face, pixels, color);
        EXPECT_TRUE(asked == draw(family, pixels, color)) << face << " in " << family << " at " << pixels;
        EXPECT_FALSE(asked == draw("Liberation Mono", pixels, color)) << "a test that tells faces apart";
      }
    }
  }
}

// fontconfig set up on a thread of its own, begun before the application
// (as a start begins it) and a font used while it may still run: Qt lists
// the families fontconfig lists, and a second set-up or wait does nothing
// more.
TEST(FontconfigSetUp, QtListsTheSameFamiliesWhileItRunsAndAfter) {
  QStringList during;
  {
    platform::FontconfigSetUp setUp;
    platform::FontconfigSetUp again;
    efadtest::EnsureQtApp();
    during = QFontDatabase::families();
    platform::FinishFontconfigSetUp();
    platform::FinishFontconfigSetUp();
  }
  platform::FinishFontconfigSetUp();
  EXPECT_TRUE(during.contains(QStringLiteral("DejaVu Sans")));
  EXPECT_EQ(QFontDatabase::families(), during);
}

// The family a font is drawn in is the one Qt finds for it: the system's
// fonts (the desktop's aliases), the generic families, an installed family
// (itself) and a face installed nowhere.
TEST(FontFacts, DrawnFamilyIsTheOneQtDrawsTheFontIn) {
  efadtest::EnsureQtApp();
  platform::FontFacts facts({});
  std::vector<QFont> fonts{QGuiApplication::font(), QFontDatabase::systemFont(QFontDatabase::GeneralFont),
                           QFontDatabase::systemFont(QFontDatabase::FixedFont)};
  for (const char* family : {"Sans Serif", "Serif", "Monospace", "DejaVu Sans", "No Such Face At All"}) {
    QFont f(QString::fromUtf8(family));
    f.setPixelSize(12);
    fonts.push_back(f);
    f.setBold(true);
    fonts.push_back(f);
  }
  for (const QFont& f : fonts) {
    const QString drawn = facts.DrawnFamily(f);
    EXPECT_EQ(drawn.compare(QFontInfo(f).family(), Qt::CaseInsensitive), 0)
        << f.toString().toStdString() << ": " << drawn.toStdString();
    EXPECT_EQ(facts.DrawnFamily(f), drawn) << "asked again";
  }
  EXPECT_EQ(facts.DrawnFamily(QFont("DejaVu Sans")), "DejaVu Sans") << "an installed family is its own";
}

// Text in a font named by the family it is drawn in is the text drawn in
// the font, pixel for pixel and face for face: Latin, digits and Chinese
// characters (which come from a family of their own) in the application's
// font and the system's, at the sizes of the bars. A font of another family
// draws otherwise: the test tells faces apart.
TEST(FontFacts, TextDrawsTheSameInTheDrawnFamily) {
  efadtest::EnsureQtApp();
  platform::FontFacts facts({});
  const QString text = QString::fromUtf8("文件(F) 编辑(E) 100.0 第1行 第12列 Ag 排版 插入");
  auto draw = [&text](const QFont& font) {
    QImage image(420, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPoint(2, 26), text);
    return image;
  };
  auto faces = [&text](const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList names;
    for (const QGlyphRun& run : layout.glyphRuns())
      names << run.rawFont().familyName() + u'/' + QString::number(run.rawFont().pixelSize()) + u'/' +
                   QString::number(run.glyphIndexes().size());
    names.sort();
    return names;
  };
  std::vector<QFont> fonts{QGuiApplication::font(), QFontDatabase::systemFont(QFontDatabase::GeneralFont)};
  QFont bigger = QGuiApplication::font();
  bigger.setPointSize(12);
  fonts.push_back(bigger);
  QFont pixels = QGuiApplication::font();
  pixels.setPixelSize(16);
  fonts.push_back(pixels);
  for (const QFont& font : fonts) {
    QFont named = font;
    named.setFamilies({facts.DrawnFamily(font)});
    QFont other = font;
    other.setFamilies({QStringLiteral("Liberation Serif")});
    const QString what = font.toString();
    EXPECT_TRUE(draw(named) == draw(font)) << what.toStdString();
    EXPECT_EQ(faces(named), faces(font)) << what.toStdString();
    EXPECT_FALSE(draw(other) == draw(font)) << "a test that tells faces apart";
    EXPECT_NE(faces(other), faces(font)) << "a test that tells faces apart";
  }
}

// A font's measures are those its metrics give: the character-cell fonts
// of each kind at several sizes, and the system's fonts.
TEST(FontFacts, MeasuresAreTheFontsMetrics) {
  efadtest::EnsureQtApp();
  platform::FontFacts facts({});
  std::vector<QFont> fonts;
  for (const char* face : {"宋体", "黑体", "Courier"}) {
    for (int pixels : {12, 16, 17, 24, 48}) {
      QFont f;
      f.setFamilies(platform::FontFamiliesForFace(QString::fromUtf8(face)));
      f.setPixelSize(pixels);
      f.setFixedPitch(true);
      f.setStyleHint(QFont::TypeWriter, QFont::PreferQuality);
      f.setKerning(false);
      fonts.push_back(f);
    }
  }
  fonts.push_back(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  fonts.push_back(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  for (const QFont& f : fonts) {
    const QFontMetrics m(f);
    const platform::FontFacts::Measures measures = facts.MeasuresOf(f);
    EXPECT_EQ(measures.zeroAdvance, m.horizontalAdvance(QLatin1Char('0'))) << f.toString().toStdString();
    EXPECT_EQ(measures.height, m.height()) << f.toString().toStdString();
    EXPECT_EQ(measures.ascent, m.ascent()) << f.toString().toStdString();
    EXPECT_EQ(measures.chineseAdvance, m.horizontalAdvance(QString::fromUtf8("发"))) << f.toString().toStdString();
    EXPECT_TRUE(facts.MeasuresOf(f) == measures) << "asked again";
  }
}

// What was found is kept in the facts' file, and facts that read the file
// take it from there; a file kept for other installed families (another
// key), a line cut short or measures that are no numbers are not taken,
// and the file is written anew.
TEST(FontFacts, KeptForLaterStartsWhileTheFamiliesStay) {
  efadtest::EnsureQtApp();
  efadtest::TempFolder folder("font_facts");
  const std::filesystem::path file = folder / platform::kFontFactsFileName;
  const QString roman = platform::FontFacts({}).Family("Roman");
  QFont cell;
  cell.setFamilies(platform::FontFamiliesForFace(QString::fromUtf8("宋体")));
  cell.setPixelSize(16);
  const platform::FontFacts::Measures measured = platform::FontFacts({}).MeasuresOf(cell);
  const std::string cellKey =
      "measures:" + cell.families().join(u';').toStdString() + "|" + cell.toString().toStdString();
  {
    platform::FontFacts facts(file);
    EXPECT_EQ(facts.Family("DejaVu Sans"), "DejaVu Sans");
    EXPECT_FALSE(std::filesystem::exists(file)) << "an installed face is not searched for: nothing kept";
    EXPECT_EQ(facts.Family("Roman"), roman);
    EXPECT_TRUE(facts.MeasuresOf(cell) == measured);
  }
  char header[64];
  std::snprintf(header, sizeof header, "EFADFONT1 %016llx\n",
                static_cast<unsigned long long>(platform::FontFacts::CurrentKey()));
  const std::string kept = efadtest::ReadFile(file);
  EXPECT_EQ(kept.rfind(header, 0), 0u) << kept;
  EXPECT_NE(kept.find("family:roman\t" + roman.toStdString() + "\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find(cellKey + "\t"), std::string::npos) << kept;

  // What the file says is what later facts give (a family and measures no
  // search gives, to tell them from ones found again).
  efadtest::WriteFile(file, std::string(header) + "family:roman\tLiberation Mono\n" + cellKey +
                                "\t7 19 15 33\nfamily:ms sans serif\tLiberation Serif");
  {
    platform::FontFacts facts(file);
    EXPECT_EQ(facts.Family("ROMAN"), "Liberation Mono") << "case ignored";
    EXPECT_TRUE(facts.MeasuresOf(cell) == (platform::FontFacts::Measures{7, 19, 15, 33}));
    EXPECT_EQ(facts.Family("MS Sans Serif"), platform::FontFacts({}).Family("MS Sans Serif"))
        << "a line cut short is searched again";
  }
  // Coverage counted once is kept; what the file says is taken.
  {
    platform::FontFacts facts(file);
    for (const char* family : {"AR PL SungtiL GB", "DejaVu Sans", "No Such Face"})
      EXPECT_EQ(facts.Coverage(family), platform::FontFacts({}).Coverage(family)) << family;
    EXPECT_EQ(platform::FontFacts({}).Coverage("DejaVu Sans"), 0) << "no Chinese";
  }
  EXPECT_NE(efadtest::ReadFile(file).find("coverage:ar pl sungtil gb\t"), std::string::npos);
  efadtest::WriteFile(file, std::string(header) + "coverage:ar pl sungtil gb\t1234\ncoverage:dejavu sans\t-5\n");
  {
    platform::FontFacts facts(file);
    EXPECT_EQ(facts.Coverage("AR PL SungtiL GB"), 1234);
    EXPECT_EQ(facts.Coverage("DejaVu Sans"), 0) << "a count below none is counted again";
  }
  efadtest::WriteFile(file, std::string(header) + cellKey + "\t7 19 x 33\n");
  EXPECT_TRUE(platform::FontFacts(file).MeasuresOf(cell) == measured) << "measures that are no numbers";
  efadtest::WriteFile(file, "EFADFONT1 0000000000000000\nfamily:roman\tLiberation Mono\n");
  EXPECT_EQ(platform::FontFacts(file).Family("Roman"), roman) << "kept for other families";
  EXPECT_EQ(efadtest::ReadFile(file).rfind(header, 0), 0u) << "kept anew";
  EXPECT_EQ(efadtest::ReadFile(file).find("Liberation Mono"), std::string::npos);
}

// The family a font is drawn in, whether a family is installed and the
// facts of the program's own are kept the same way: found once, kept,
// taken from the file; a value the asker refuses is found again; one a line
// cannot hold is not kept and writes nothing.
TEST(FontFacts, DrawnFamiliesAndFactsOfOthersAreKept) {
  efadtest::EnsureQtApp();
  efadtest::TempFolder folder("font_facts_drawn");
  const std::filesystem::path file = folder / platform::kFontFactsFileName;
  QFont alias(QStringLiteral("Sans Serif"));
  alias.setPointSize(9);
  const QString drawn = platform::FontFacts({}).DrawnFamily(alias);
  const std::string drawnKey = "drawn:Sans Serif|" + alias.toString().toStdString();
  int found = 0;
  auto find = [&found] {
    ++found;
    return QStringLiteral("1,2,3");
  };
  auto three = [](const QString& v) { return v.split(u',').size() == 3; };
  {
    platform::FontFacts facts(file);
    EXPECT_EQ(facts.DrawnFamily(alias), drawn);
    EXPECT_TRUE(facts.Installed("DejaVu Sans"));
    EXPECT_FALSE(facts.Installed(QString::fromUtf8("宋体")));
    EXPECT_EQ(facts.Fact("numbers", find, three), "1,2,3");
    EXPECT_EQ(facts.Fact("numbers", find, three), "1,2,3");
    EXPECT_EQ(found, 1) << "found once";
    EXPECT_EQ(facts.Fact("nothing", [] { return QString(); }), QString());
  }
  char header[64];
  std::snprintf(header, sizeof header, "EFADFONT1 %016llx\n",
                static_cast<unsigned long long>(platform::FontFacts::CurrentKey()));
  const std::string kept = efadtest::ReadFile(file);
  EXPECT_NE(kept.find(drawnKey + "\t" + drawn.toStdString() + "\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("installed:dejavu sans\t1\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("numbers\t1,2,3\n"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("nothing"), std::string::npos) << kept;

  // What the file says is taken (values no search gives, to tell them from
  // ones found again); refused values are found again.
  efadtest::WriteFile(file, std::string(header) + drawnKey + "\tLiberation Mono\ninstalled:dejavu sans\t0\n" +
                                "installed:liberation serif\tyes\nnumbers\t4,5\n");
  {
    platform::FontFacts facts(file);
    EXPECT_EQ(facts.DrawnFamily(alias), "Liberation Mono");
    EXPECT_FALSE(facts.Installed("DejaVu Sans"));
    EXPECT_TRUE(facts.Installed("Liberation Serif")) << "neither 0 nor 1: asked again";
    found = 0;
    EXPECT_EQ(facts.Fact("numbers", find, three), "1,2,3");
    EXPECT_EQ(found, 1);
  }
  EXPECT_NE(efadtest::ReadFile(file).find("numbers\t1,2,3\n"), std::string::npos) << "kept anew";
  // A fact that cannot be kept leaves the file as it is.
  const auto written = std::filesystem::last_write_time(file);
  const std::string before = efadtest::ReadFile(file);
  {
    platform::FontFacts facts(file);
    EXPECT_EQ(facts.Fact("nothing", [] { return QString(); }), QString());
    EXPECT_EQ(facts.Fact("two lines", [] { return QStringLiteral("a\nb"); }), QStringLiteral("a\nb"));
  }
  EXPECT_EQ(efadtest::ReadFile(file), before);
  EXPECT_EQ(std::filesystem::last_write_time(file), written);
}

}  // namespace
