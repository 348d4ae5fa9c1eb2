#include "platform/qt/qt_font_faces.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>

namespace platform {

namespace {

constexpr const char* kSong = "AR PL SungtiL GB;Noto Serif CJK SC;AR PL UMing CN";
constexpr const char* kFangSong = "cwTeXFangSong;AR PL KaitiM GB;Noto Serif CJK SC";
constexpr const char* kHei = "Noto Sans CJK SC;WenQuanYi Zen Hei";
constexpr const char* kKai = "AR PL KaitiM GB;AR PL UKai CN;Noto Serif CJK SC";
constexpr const char* kSerif = "Liberation Serif;DejaVu Serif;Noto Serif CJK SC";
constexpr const char* kSans = "Liberation Sans;DejaVu Sans;Noto Sans CJK SC";
constexpr const char* kMono = "Liberation Mono;DejaVu Sans Mono;Noto Sans Mono CJK SC";

constexpr FontFaceMapping kMappings[] = {
    {"宋体", kSong, true},
    {"新宋体", kSong, true},
    {"SimSun", kSong, true},
    {"NSimSun", kSong, true},
    {"标宋", kSong, true},
    {"宋体-方正超大字符集", kSong, true},
    {"仿宋_GB2312", kFangSong, true},
    {"仿宋", kFangSong, true},
    {"FangSong", kFangSong, true},
    {"FangSong_GB2312", kFangSong, true},
    {"黑体", kHei, true},
    {"SimHei", kHei, true},
    {"微软雅黑", kHei, true},
    {"Microsoft YaHei", kHei, true},
    {"楷体_GB2312", kKai, true},
    {"楷体", kKai, true},
    {"KaiTi", kKai, true},
    {"KaiTi_GB2312", kKai, true},
    {"隶书", kKai, true},
    {"幼圆", kHei, true},
    {"Times New Roman", kSerif},
    {"Georgia", kSerif},
    {"Arial", kSans},
    {"Verdana", kSans},
    {"Tahoma", kSans},
    {"Comic Sans MS", kSans},
    {"Courier New", kMono},
    {"Courier", kMono},
    {"Symbol", "OpenSymbol;DejaVu Sans"},
    {"Wingdings", "OpenSymbol;DejaVu Sans"},
    {"Wingdings 2", "OpenSymbol;DejaVu Sans"},
    {"Wingdings 3", "OpenSymbol;DejaVu Sans"},
};

}  // namespace

std::span<const FontFaceMapping> FontFaceMappings() { return kMappings; }

QStringList FontFamiliesForFace(const QString& face) {
  QStringList families;
  if (!face.isEmpty()) families << face;
  for (const FontFaceMapping& m : kMappings) {
    if (face.compare(QString::fromUtf8(m.face), Qt::CaseInsensitive) != 0) continue;
    for (const QString& family : QString::fromUtf8(m.families).split(u';', Qt::SkipEmptyParts)) families << family;
    break;
  }
  return families;
}

bool IsChineseFace(const QString& face) {
  for (const FontFaceMapping& m : kMappings)
    if (face.compare(QString::fromUtf8(m.face), Qt::CaseInsensitive) == 0) return m.chinese;
  // A slot mapped to an installed family: Chinese when the family writes it.
  if (face.isEmpty() || !QGuiApplication::instance()) return false;
  static QHash<QString, bool> known;
  const QString key = face.toCaseFolded();
  if (auto at = known.constFind(key); at != known.constEnd()) return *at;
  const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(face);
  const bool chinese =
      systems.contains(QFontDatabase::SimplifiedChinese) || systems.contains(QFontDatabase::TraditionalChinese);
  known.insert(key, chinese);
  return chinese;
}

namespace {

// The installed families of each kind of Chinese face, best first: the
// simplified forms, then the traditional ones.
struct KindFamilies {
  const char* simplified;
  const char* traditional;
};

constexpr KindFamilies kKindFamilies[] = {
    // song/ming
    {"AR PL SungtiL GB;Noto Serif CJK SC;AR PL UMing CN;Source Han Serif SC",
     "Noto Serif CJK TC;AR PL UMing TW;AR PL Mingti2L Big5;cwTeXMing"},
    // fang song
    {"cwTeXFangSong", "cwTeXFangSong"},
    // kai
    {"AR PL KaitiM GB;AR PL UKai CN;cwTeXKai", "AR PL UKai TW;AR PL KaitiM Big5;cwTeXKai"},
    // hei
    {"Noto Sans CJK SC;WenQuanYi Zen Hei;WenQuanYi Micro Hei;Source Han Sans SC",
     "Noto Sans CJK TC;WenQuanYi Zen Hei;cwTeXHeiBold"},
    // yuan: no rounded face of the simplified characters is packaged
    {"", "cwTeXYen"},
};

// Every name fontconfig knows a family by (an English one and those of other
// languages), the family itself first.
QStringList NamesOfFamily(const QString& family) {
  // Asked for every slot of a table: each family once.
  static QHash<QString, QStringList> known;
  if (auto at = known.constFind(family); at != known.constEnd()) return *at;
  QStringList names{family};
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return names;
  const QByteArray utf8 = family.toUtf8();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* name = nullptr;
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n) {
      const QString text = QString::fromUtf8(reinterpret_cast<const char*>(name));
      if (!names.contains(text, Qt::CaseInsensitive)) names << text;
    }
  }
  if (fonts) FcFontSetDestroy(fonts);
  if (objects) FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  known.insert(family, names);
  return names;
}

// The first of the families that is installed, under the name the installed
// list gives it (the list may name a family in another language).
QString FirstInstalled(const char* families, const QStringList& installed) {
  for (const QString& family : QString::fromUtf8(families).split(u';', Qt::SkipEmptyParts)) {
    if (installed.contains(family, Qt::CaseInsensitive)) return family;
    for (const QString& name : NamesOfFamily(family))
      for (const QString& entry : installed)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
  }
  return {};
}

}  // namespace

QString MatchChineseFamily(const char* generic) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(generic));
  if (!pattern) return {};
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  QString family;
  FcChar8* name = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
    family = QString::fromUtf8(reinterpret_cast<const char*>(name));
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return family;
}

QString ClosestChineseFamily(ChineseFaceKind kind, bool traditional, const QStringList& installed) {
  ChineseFaceKind k = kind;
  for (;;) {
    const KindFamilies& row = kKindFamilies[static_cast<int>(k)];
    if (traditional) {
      if (QString f = FirstInstalled(row.traditional, installed); !f.isEmpty()) return f;
    }
    if (QString f = FirstInstalled(row.simplified, installed); !f.isEmpty()) return f;
    if (k == ChineseFaceKind::kFangSong) k = ChineseFaceKind::kKai;
    else if (k == ChineseFaceKind::kKai) k = ChineseFaceKind::kSong;
    else if (k == ChineseFaceKind::kYuan) k = ChineseFaceKind::kHei;
    else break;
  }
  const bool sans = k == ChineseFaceKind::kHei;
  const QString matched = MatchChineseFamily(sans ? "sans-serif" : "serif");
  if (!matched.isEmpty()) {
    for (const QString& name : NamesOfFamily(matched))
      for (const QString& family : installed)
        if (family.compare(name, Qt::CaseInsensitive) == 0) return family;
  }
  return installed.value(0);
}

}  // namespace platform
