#include "platform/qt/qt_font_faces.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>

#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QtGlobal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/qt/qt_text.h"

namespace platform {

namespace {

// A per-process table in front of the kept facts, for what is asked many
// times a start: each family once, whatever the case of its name.
template <typename T, typename Find>
T OncePerFamily(QHash<QString, T>& known, const QString& family, Find find) {
  const QString key = family.toCaseFolded();
  if (auto at = known.constFind(key); at != known.constEnd()) return *at;
  const T value = find();
  known.insert(key, value);
  return value;
}

constexpr const char* kSong = "AR PL SungtiL GB;Noto Serif CJK SC;AR PL UMing CN";
constexpr const char* kFangSong = "cwTeXFangSong;AR PL SungtiL GB;Noto Serif CJK SC;AR PL UMing CN";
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

// Every name fontconfig lists a family by, the family itself first.
QStringList ListedNamesOfFamily(const QString& family) {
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
  return names;
}

// Every name fontconfig knows a family by (an English one and those of other
// languages), the family itself first; kept with the program's font facts,
// the names apart by a unit separator.
QStringList NamesOfFamily(const QString& family) {
  // Asked for every slot of a table: each family once.
  static QHash<QString, QStringList> known;
  if (auto at = known.constFind(family); at != known.constEnd()) return *at;
  static constexpr QChar kApart(0x1F);
  const QString kept = ProgramFontFacts().Fact(
      QStringLiteral("names:") + family, [&family] { return ListedNamesOfFamily(family).join(kApart); },
      [&family](const QString& v) { return v.split(kApart).value(0) == family; });
  const QStringList names = kept.split(kApart);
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

namespace {

// Whether a face of a font file gives its family a name in the language
// (a family name of its own for "zh-cn" or "zh-tw"): of a collection that
// holds one face for each region's forms of the same characters, the face
// made for that region. Only the file's name table is read.
bool FaceNamedInLanguage(const char* file, unsigned index, const char* language) {
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(file);
  if (!blob) return false;
  hb_face_t* face = hb_face_create(blob, index);
  hb_blob_destroy(blob);
  const hb_language_t wanted = hb_language_from_string(language, -1);
  unsigned count = 0;
  const hb_ot_name_entry_t* names = hb_ot_name_list_names(face, &count);
  bool named = false;
  for (unsigned i = 0; i < count && !named; ++i) {
    const bool family =
        names[i].name_id == HB_OT_NAME_ID_FONT_FAMILY || names[i].name_id == HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY;
    named = family && names[i].language == wanted;
  }
  hb_face_destroy(face);
  return named;
}

QString FamilyOfPattern(FcPattern* pattern) {
  FcChar8* name = nullptr;
  if (FcPatternGetString(pattern, FC_FAMILY, 0, &name) != FcResultMatch || !name) return {};
  return QString::fromUtf8(reinterpret_cast<const char*>(name));
}

// The family of the face fontconfig matched, or of the face of the same
// file made for the language when the matched face is another region's
// face of a collection: fontconfig knows every face of such a collection
// to write the language (they have the same characters) and matches the
// first of the file, whatever its region's forms. The face taken is one
// of the same spacing (a collection may hold monospaced faces too).
QString FamilyForLanguage(FcPattern* match, const char* language) {
  const QString matched = FamilyOfPattern(match);
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || !file ||
      FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch || index < 0 || index > 0xFFFF)
    return matched;
  const char* path = reinterpret_cast<const char*>(file);
  if (FaceNamedInLanguage(path, static_cast<unsigned>(index), language)) return matched;
  int spacing = FC_PROPORTIONAL;
  FcPatternGetInteger(match, FC_SPACING, 0, &spacing);
  QString family = matched;
  FcPattern* sameFile = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_INDEX, FC_SPACING, nullptr);
  FcFontSet* faces = sameFile && objects && FcPatternAddString(sameFile, FC_FILE, file)
                         ? FcFontList(nullptr, sameFile, objects)
                         : nullptr;
  int best = -1;
  for (int i = 0; faces && i < faces->nfont; ++i) {
    FcPattern* face = faces->fonts[i];
    int faceIndex = 0;
    int faceSpacing = FC_PROPORTIONAL;
    if (FcPatternGetInteger(face, FC_INDEX, 0, &faceIndex) != FcResultMatch || faceIndex < 0 || faceIndex > 0xFFFF)
      continue;  // an instance of a variable face
    FcPatternGetInteger(face, FC_SPACING, 0, &faceSpacing);
    if (faceIndex == index || faceSpacing != spacing || (best >= 0 && faceIndex > best)) continue;
    if (!FaceNamedInLanguage(path, static_cast<unsigned>(faceIndex), language)) continue;
    best = faceIndex;
    family = FamilyOfPattern(face);
  }
  if (faces) FcFontSetDestroy(faces);
  if (objects) FcObjectSetDestroy(objects);
  if (sameFile) FcPatternDestroy(sameFile);
  return family.isEmpty() ? matched : family;
}

}  // namespace

QString MatchChineseFamily(const char* generic, bool traditional) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(generic));
  if (!pattern) return {};
  const char* language = traditional ? "zh-tw" : "zh-cn";
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  const QString family = match ? FamilyForLanguage(match, language) : QString();
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return family;
}

namespace {

// The characters of GB2312's first level (the 3,755 common characters,
// rows 0xB0 to 0xD7), the measure of how much of the common text a face
// writes.
const QList<char32_t>& CommonCharacters() {
  static const QList<char32_t> characters = [] {
    QList<char32_t> list;
    for (int lead = 0xB0; lead <= 0xD7; ++lead) {
      for (int trail = 0xA1; trail <= 0xFE; ++trail) {
        if (lead == 0xD7 && trail > 0xF9) break;
        const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        const std::u16string text = GbkToUtf16(std::string_view(bytes, 2));
        if (text.size() == 1) list << text[0];
      }
    }
    return list;
  }();
  return characters;
}

// The same characters as a character set of fontconfig's: a family's
// coverage is then counted a block of characters at a time. The set goes
// with the program (fontconfig keeps its blocks where a leak check does not
// see them held).
const FcCharSet* CommonCharacterSet() {
  struct Set {
    FcCharSet* set = FcCharSetCreate();
    Set() {
      for (char32_t c : CommonCharacters())
        if (set) FcCharSetAddChar(set, c);
    }
    ~Set() {
      if (set) FcCharSetDestroy(set);
    }
    Set(const Set&) = delete;
    Set& operator=(const Set&) = delete;
  };
  static const Set common;
  return common.set;
}

}  // namespace

namespace {

// How many of the common characters the family's styles have together.
int CountCommonCharacters(const QString& family) {
  int covered = 0;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_CHARSET, nullptr);
  if (pattern && objects) {
    const QByteArray utf8 = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
    if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
      // The family's styles together: a character any of them has counts.
      FcCharSet* all = FcCharSetCreate();
      for (int i = 0; all && i < fonts->nfont; ++i) {
        FcCharSet* set = nullptr;
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &set) == FcResultMatch && set)
          FcCharSetMerge(all, set, nullptr);
      }
      if (all && CommonCharacterSet()) covered = static_cast<int>(FcCharSetIntersectCount(all, CommonCharacterSet()));
      if (all) FcCharSetDestroy(all);
      FcFontSetDestroy(fonts);
    }
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  return covered;
}

}  // namespace

int CommonCharacterCoverage(const QString& family) {
  static QHash<QString, int> known;
  return OncePerFamily(known, family, [&family] { return ProgramFontFacts().Coverage(family); });
}

int CommonCharacterCount() { return static_cast<int>(CommonCharacters().size()); }

namespace {

// Of the installed families of a list, the one that writes the common
// characters: the first that has them all, else the one that has the most
// (the first of those when several have as many).
QString BestInstalled(const char* families, const QStringList& installed) {
  QString best;
  int bestCoverage = -1;
  for (const QString& family : QString::fromUtf8(families).split(u';', Qt::SkipEmptyParts)) {
    const QString name = FirstInstalled(family.toUtf8().constData(), installed);
    if (name.isEmpty()) continue;
    const int coverage = CommonCharacterCoverage(name);
    if (coverage >= CommonCharacterCount()) return name;
    if (coverage > bestCoverage) {
      best = name;
      bestCoverage = coverage;
    }
  }
  return best;
}

// The kinds whose faces draw a character the face of a kind lacks, nearest
// first: serif faces never fall back to hei before every serif face had its
// turn, hei and yuan faces fall back to each other.
std::vector<ChineseFaceKind> FallbackKinds(ChineseFaceKind kind) {
  using K = ChineseFaceKind;
  switch (kind) {
    case K::kSong: return {K::kSong, K::kKai, K::kFangSong, K::kHei, K::kYuan};
    case K::kFangSong: return {K::kFangSong, K::kSong, K::kKai, K::kHei, K::kYuan};
    case K::kKai: return {K::kKai, K::kSong, K::kFangSong, K::kHei, K::kYuan};
    case K::kHei: return {K::kHei, K::kYuan, K::kSong, K::kKai, K::kFangSong};
    case K::kYuan: return {K::kYuan, K::kHei, K::kSong, K::kKai, K::kFangSong};
  }
  return {};
}

// The kind a document face of the table stands for.
std::optional<ChineseFaceKind> KindOfMapping(const FontFaceMapping& m) {
  if (!m.chinese) return std::nullopt;
  if (m.families == kFangSong) return ChineseFaceKind::kFangSong;
  if (m.families == kKai) return ChineseFaceKind::kKai;
  if (m.families == kHei) return ChineseFaceKind::kHei;
  return ChineseFaceKind::kSong;
}

}  // namespace

std::optional<ChineseFaceKind> KindOfChineseFamily(const QString& family) {
  if (family.isEmpty()) return std::nullopt;
  for (const FontFaceMapping& m : kMappings)
    if (family.compare(QString::fromUtf8(m.face), Qt::CaseInsensitive) == 0) return KindOfMapping(m);
  const QStringList names = NamesOfFamily(family);
  for (std::size_t k = 0; k < std::size(kKindFamilies); ++k) {
    for (const char* list : {kKindFamilies[k].simplified, kKindFamilies[k].traditional})
      for (const QString& known : QString::fromUtf8(list).split(u';', Qt::SkipEmptyParts))
        if (names.contains(known, Qt::CaseInsensitive)) return static_cast<ChineseFaceKind>(k);
  }
  return std::nullopt;
}

QStringList CharacterFallbackFamilies(ChineseFaceKind kind) {
  QStringList families;
  for (ChineseFaceKind k : FallbackKinds(kind)) {
    const KindFamilies& row = kKindFamilies[static_cast<int>(k)];
    for (const char* list : {row.simplified, row.traditional})
      for (const QString& family : QString::fromUtf8(list).split(u';', Qt::SkipEmptyParts))
        if (!families.contains(family, Qt::CaseInsensitive)) families << family;
  }
  return families;
}

namespace {

// Whether fontconfig lists a font of the family.
bool ListedByFontconfig(const QString& family) {
  bool installed = false;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  if (pattern && objects) {
    const QByteArray utf8 = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
    if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
      installed = fonts->nfont > 0;
      FcFontSetDestroy(fonts);
    }
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  return installed;
}

}  // namespace

bool FamilyInstalled(const QString& family) {
  // Asked for each face a window draws in.
  static QHash<QString, bool> known;
  return OncePerFamily(known, family, [&family] { return ProgramFontFacts().Installed(family); });
}

QString FirstInstalledFamily(const QStringList& families) {
  for (const QString& family : families)
    if (FamilyInstalled(family)) return family;
  return families.value(0);
}

namespace {

// The simplified Chinese faces fontconfig matches for a serif [0] and a sans
// [1] face, found once a run (the installed fonts do not change under it)
// and kept for later starts with what else the installed fonts tell: a
// match weighs every installed face.
const QStringList& SimplifiedChineseFallbacks() {
  static const QStringList families = [] {
    QStringList list;
    for (const char* generic : {"serif", "sans-serif"})
      list << ProgramFontFacts().Fact(QStringLiteral("simplified chinese ") + QLatin1String(generic),
                                      [generic] { return MatchChineseFamily(generic); });
    return list;
  }();
  return families;
}

}  // namespace

namespace {

QStringList WorkOutFamiliesForFace(const QString& face) {
  QStringList families;
  auto add = [&families](const QString& family) {
    if (!families.contains(family, Qt::CaseInsensitive)) families << family;
  };
  bool serif = false;
  for (const FontFaceMapping& m : kMappings) {
    if (face.compare(QString::fromUtf8(m.face), Qt::CaseInsensitive) != 0) continue;
    for (const QString& family : QString::fromUtf8(m.families).split(u';', Qt::SkipEmptyParts)) add(family);
    serif = m.families == kSerif;
    break;
  }
  // A character the face lacks comes from the nearest face of its kind that
  // has it, then from the other kinds, nearest first.
  const std::optional<ChineseFaceKind> kind = KindOfChineseFamily(face);
  if (kind) {
    for (const QString& family : CharacterFallbackFamilies(*kind)) add(family);
    serif = *kind != ChineseFaceKind::kHei && *kind != ChineseFaceKind::kYuan;
  }
  // Then from the installed simplified Chinese faces, the one of the face's
  // kind (serif or sans) first.
  if (!families.isEmpty()) {
    const QStringList& installed = SimplifiedChineseFallbacks();
    for (const QString& family : serif ? installed : QStringList{installed.value(1), installed.value(0)})
      if (!family.isEmpty()) add(family);
  }
  // The face itself comes first when it is installed, or when nothing
  // stands in for it. One that is not installed is left out: asked for
  // first, it would be sought among all the installed faces, in vain,
  // before the families standing in for it were tried.
  if (!face.isEmpty() && (families.isEmpty() || FamilyInstalled(face))) {
    families.removeIf([&face](const QString& f) { return f.compare(face, Qt::CaseInsensitive) == 0; });
    families.prepend(face);
  }
  return families;
}

}  // namespace

QStringList FontFamiliesForFace(const QString& face) {
  // Asked each time a font of a new size or style is made. What decides the
  // answer is the face's name as asked (the face itself leads under that
  // spelling) and the installed families, which a process does not see
  // change: each name is worked out once.
  static QHash<QString, QStringList> known;
  if (auto at = known.constFind(face); at != known.constEnd()) return *at;
  QStringList families = WorkOutFamiliesForFace(face);
  known.insert(face, families);
  return families;
}

QString ClosestChineseFamily(ChineseFaceKind kind, bool traditional, const QStringList& installed) {
  ChineseFaceKind k = kind;
  for (;;) {
    const KindFamilies& row = kKindFamilies[static_cast<int>(k)];
    if (traditional) {
      if (QString f = FirstInstalled(row.traditional, installed); !f.isEmpty()) return f;
    }
    if (QString f = BestInstalled(row.simplified, installed); !f.isEmpty()) return f;
    if (k == ChineseFaceKind::kFangSong || k == ChineseFaceKind::kKai) k = ChineseFaceKind::kSong;
    else if (k == ChineseFaceKind::kYuan) k = ChineseFaceKind::kHei;
    else break;
  }
  const bool sans = k == ChineseFaceKind::kHei;
  const QString matched = MatchChineseFamily(sans ? "sans-serif" : "serif", traditional);
  if (!matched.isEmpty()) {
    for (const QString& name : NamesOfFamily(matched))
      for (const QString& family : installed)
        if (family.compare(name, Qt::CaseInsensitive) == 0) return family;
  }
  return installed.value(0);
}

// --- what finding and loading faces tells, kept for later starts ---------------------

namespace {

constexpr char kFactsMagic[] = "EFADFONT1";

std::string Header(std::uint64_t key) {
  char header[64];
  std::snprintf(header, sizeof header, "%s %016llx\n", kFactsMagic, static_cast<unsigned long long>(key));
  return header;
}

// The screen's resolution that fonts sized in points are measured at.
int ScreenDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? qRound(screen->logicalDotsPerInchY() * 100) : 0;
}

}  // namespace

StartKey::StartKey() : h_(14695981039346656037ull) {
  struct stat st {};
  if (::stat("/proc/self/exe", &st) == 0) {
    MixValue(st.st_dev);
    MixValue(st.st_ino);
    MixValue(st.st_size);
    MixValue(st.st_mtim.tv_sec);
    MixValue(st.st_mtim.tv_nsec);
  }
}

void StartKey::Mix(const void* data, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) {
    h_ ^= b[i];
    h_ *= 1099511628211ull;
  }
}

void StartKey::MixInstalledFamilies() {
  for (const QString& family : QFontDatabase::families()) {
    Mix(family.utf16(), static_cast<std::size_t>(family.size()) * sizeof(char16_t));
    MixValue(std::int32_t{-1});
  }
}

std::uint64_t FontFacts::CurrentKey() {
  StartKey key;
  const char* qt = qVersion();
  key.Mix(qt, std::strlen(qt));
  key.MixValue(static_cast<std::int32_t>(FcGetVersion()));
  key.MixValue(static_cast<std::int32_t>(ScreenDpi()));
  key.MixInstalledFamilies();
  return key.Value();
}

FontFacts::FontFacts(std::filesystem::path file) : file_(std::move(file)) {}

FontFacts::~FontFacts() { Save(); }

void FontFacts::ReadFile() {
  read_ = true;
  key_ = CurrentKey();
  if (file_.empty()) return;
  std::FILE* f = std::fopen(file_.c_str(), "rbe");
  if (!f) return;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  // The first line: the magic and the key the facts were kept for; then one
  // line a fact: what it is about, a tab, what it says.
  const std::string header = Header(key_);
  if (text.compare(0, header.size(), header) != 0) return;
  std::size_t at = header.size();
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short is no fact
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0 || tab + 1 == line.size()) continue;
    facts_.insert(QString::fromUtf8(line.data(), static_cast<qsizetype>(tab)),
                  QString::fromUtf8(line.data() + tab + 1, static_cast<qsizetype>(line.size() - tab - 1)));
  }
}

namespace {

// Whether a line of the file holds the fact: what it is about, a tab, what
// it says. A fact no line holds is found again at the next start.
bool OneLineHolds(const QString& key, const QString& value) {
  return !key.contains(u'\n') && !key.contains(u'\t') && !value.contains(u'\n') && !value.isEmpty();
}

}  // namespace

void FontFacts::Keep(const QString& key, const QString& value) {
  facts_.insert(key, value);
  // One that cannot be written does not make the file be written.
  if (OneLineHolds(key, value)) changed_ = true;
}

void FontFacts::Save() {
  if (!changed_ || file_.empty()) return;
  changed_ = false;
  std::string text = Header(key_);
  for (auto it = facts_.constBegin(); it != facts_.constEnd(); ++it) {
    if (!OneLineHolds(it.key(), *it)) continue;
    text += it.key().toUtf8().toStdString();
    text += '\t';
    text += it->toUtf8().toStdString();
    text += '\n';
  }
  // Written beside and renamed over: a start reading the facts meanwhile
  // sees the old ones or the new ones whole.
  WriteFileSafely(file_, text);
}

QString FontFacts::Family(const QString& face) {
  if (face.isEmpty() || !QGuiApplication::instance() || Installed(face)) return face;
  const QString family = Fact(QStringLiteral("family:") + face.toCaseFolded(), [&face] {
    QFont font;
    font.setFamilies({face});
    font.setPixelSize(12);
    return QFontInfo(font).family();
  });
  return family.isEmpty() ? face : family;
}

namespace {

// Measures as the facts keep them: four numbers apart by spaces.
std::optional<FontFacts::Measures> ParseMeasures(const QString& text) {
  const QStringList v = text.split(u' ');
  if (v.size() != 4) return std::nullopt;
  bool ok[4] = {};
  const FontFacts::Measures m{v[0].toInt(&ok[0]), v[1].toInt(&ok[1]), v[2].toInt(&ok[2]), v[3].toInt(&ok[3])};
  if (!(ok[0] && ok[1] && ok[2] && ok[3])) return std::nullopt;
  return m;
}

}  // namespace

FontFacts::Measures FontFacts::MeasuresOf(const QFont& font) {
  if (!QGuiApplication::instance()) return Measures{};
  // The whole description: every family asked for (the font's own text
  // names the first only) and every property.
  const QString key = QStringLiteral("measures:") + font.families().join(u';') + u'|' + font.toString();
  const QString kept = Fact(
      key,
      [&font] {
        const QFontMetrics metrics(font);
        return QStringLiteral("%1 %2 %3 %4")
            .arg(metrics.horizontalAdvance(QLatin1Char('0')))
            .arg(metrics.height())
            .arg(metrics.ascent())
            .arg(metrics.horizontalAdvance(QString(QChar(0x53D1))));
      },
      [](const QString& v) { return ParseMeasures(v).has_value(); });
  return ParseMeasures(kept).value_or(Measures{});
}

int FontFacts::Coverage(const QString& family) {
  if (!QGuiApplication::instance()) return CountCommonCharacters(family);
  const QString kept = Fact(
      QStringLiteral("coverage:") + family.toCaseFolded(),
      [&family] { return QString::number(CountCommonCharacters(family)); },
      [](const QString& v) {
        bool ok = false;
        const int covered = v.toInt(&ok);
        return ok && covered >= 0;
      });
  return kept.toInt();
}

QString FontFacts::DrawnFamily(const QFont& font) {
  const QString first = font.families().value(0, font.family());
  if (!QGuiApplication::instance() || first.isEmpty() || Installed(first)) return first;
  // The whole description: the search depends on the style and the hint.
  const QString key = QStringLiteral("drawn:") + font.families().join(u';') + u'|' + font.toString();
  const QString drawn = Fact(key, [&font] { return QFontInfo(font).family(); });
  return drawn.isEmpty() ? first : drawn;
}

bool FontFacts::Installed(const QString& family) {
  if (!QGuiApplication::instance()) return ListedByFontconfig(family);
  const QString key = QStringLiteral("installed:") + family.toCaseFolded();
  return Fact(
             key, [&family] { return QString::number(ListedByFontconfig(family) ? 1 : 0); },
             [](const QString& v) { return v == u'0' || v == u'1'; }) == u'1';
}

QString FontFacts::Fact(const QString& key, const std::function<QString()>& find,
                        const std::function<bool(const QString&)>& valid) {
  if (!QGuiApplication::instance()) return find();
  if (!read_) ReadFile();
  if (auto at = facts_.constFind(key); at != facts_.constEnd() && (!valid || valid(*at))) return *at;
  QString value = find();
  Keep(key, value);
  return value;
}

FontFacts& ProgramFontFacts() {
  // Kept for the life of the process, never destroyed: the file is written
  // when the program quits, while everything the writing uses is still
  // there.
  static FontFacts* const facts =
      new FontFacts(TempFolder().empty() ? std::filesystem::path() : TempFolder() / kFontFactsFileName);
  static bool savedOnQuit = false;
  if (!savedOnQuit) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      savedOnQuit = true;
      QObject::connect(app, &QCoreApplication::aboutToQuit, [] { facts->Save(); });
    }
  }
  return *facts;
}

QFont DrawnApplicationFont() {
  QFont font = QApplication::font();
  const QString drawn = ProgramFontFacts().DrawnFamily(font);
  if (!drawn.isEmpty()) font.setFamilies({drawn});
  return font;
}

namespace {

// Never destroyed: a process that ends while the set-up runs (an exit from
// deep inside a start) ends the thread with it rather than stopping on a
// thread object still joinable.
std::thread* fontconfigSetUp = nullptr;

}  // namespace

FontconfigSetUp::FontconfigSetUp() {
  if (fontconfigSetUp) return;
  try {
    fontconfigSetUp = new std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
    // No thread to be had: Qt sets fontconfig up itself when it needs it.
  }
}

FontconfigSetUp::~FontconfigSetUp() { FinishFontconfigSetUp(); }

void FinishFontconfigSetUp() {
  if (!fontconfigSetUp) return;
  if (fontconfigSetUp->joinable()) fontconfigSetUp->join();
}

}  // namespace platform
