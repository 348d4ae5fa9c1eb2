// The face names the documents and the font slot tables use ("宋体",
// "仿宋_GB2312", "黑体", "楷体_GB2312", "Times New Roman", "Courier New", ...)
// are the faces of another system. This table maps each to the installed
// families of its kind (song/ming, fang song, hei, kai; serif, sans, mono),
// which fontconfig then finds; tools/install-deps.sh installs them.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

namespace platform {

struct FontFaceMapping {
  const char* face;      // the face name as the documents write it (UTF-8)
  const char* families;  // installed families, best first, separated by ";"
  // A Chinese face: its average character width is half the width of its
  // Chinese characters, whatever the family standing in for it reports.
  bool chinese = false;
};

// The whole table, for the README and for tests.
std::span<const FontFaceMapping> FontFaceMappings();

// The families to ask for when a face is wanted: the face itself first when
// it is installed, then the families of its kind (the face alone when
// neither the table nor the Chinese kinds know it); for a Chinese face, then
// the families that draw a character it lacks (`CharacterFallbackFamilies`);
// last, for every face the table or the Chinese kinds know, the installed
// simplified Chinese faces fontconfig matches (`MatchChineseFamily`, of the
// face's kind first), so that a Chinese character none of the others has is
// drawn in its simplified form rather than in a face fontconfig's own
// fallback finds. Names are compared without regard to case.
QStringList FontFamiliesForFace(const QString& face);

// Whether fontconfig knows an installed family by the name, in any of its
// languages (case ignored); kept with the program's font facts.
bool FamilyInstalled(const QString& family);

// The key of something a start works out once and keeps in the work folder
// for later starts: the program file (another build may find or draw
// otherwise), what else the kept thing depends on, mixed in by the caller,
// and last the installed font families.
class StartKey {
 public:
  StartKey();
  void Mix(const void* data, std::size_t n);
  template <class T>
  void MixValue(const T& value) {
    Mix(&value, sizeof value);
  }
  // The installed families, in the font database's order.
  void MixInstalledFamilies();
  std::uint64_t Value() const { return h_; }

 private:
  std::uint64_t h_;
};

// What finding and loading faces tells that later starts need again, kept
// in a file while the installed families, the program and its libraries
// stay the same:
// - the installed family that upright text of regular weight in a face is
//   drawn in: the face itself when it is installed, else the family Qt's
//   matching falls back to for it (the same face, found the way Qt finds
//   it). A face not installed is looked for among every installed family,
//   which takes as long as loading a face;
// - how many of the common characters a family writes, which reads the
//   character sets of all its styles;
// - the measures of a font that a window lays its character cells out by,
//   which otherwise load the font's faces (its Chinese one too) before any
//   text is drawn.
class FontFacts {
 public:
  struct Measures {
    int zeroAdvance = 0;     // the advance of "0"
    int height = 0;          // QFontMetrics::height()
    int ascent = 0;          // QFontMetrics::ascent()
    int chineseAdvance = 0;  // the advance of the character 发
    friend bool operator==(const Measures&, const Measures&) = default;
  };

  // Kept in `file`; an empty path keeps the facts in memory only. What was
  // found is written when the facts go, or at Save().
  explicit FontFacts(std::filesystem::path file);
  ~FontFacts();
  FontFacts(const FontFacts&) = delete;
  FontFacts& operator=(const FontFacts&) = delete;
  QString Family(const QString& face);
  // The font's measures for the screen's resolution.
  Measures MeasuresOf(const QFont& font);
  // `CommonCharacterCoverage` of the family.
  int Coverage(const QString& family);
  // The installed family Qt draws the font's Latin and common characters
  // in: its own first family when that is installed, else the one Qt's
  // search among fontconfig's fallbacks finds for it (an alias such as the
  // desktop's "Sans Serif" is such a search each time Qt loads it anew).
  QString DrawnFamily(const QFont& font);
  // Whether fontconfig knows an installed family by the name (any of its
  // languages, case ignored), as `FamilyInstalled` answers.
  bool Installed(const QString& family);
  // A fact of the caller's own that the kept facts' key covers: the kept
  // value when there is one that `valid` (when given) accepts, else what
  // `find` gives, which is kept.
  QString Fact(const QString& key, const std::function<QString()>& find,
               const std::function<bool(const QString&)>& valid = {});

  // What the kept file depends on: the installed families, the program file,
  // the versions of Qt and fontconfig and the screen's resolution.
  static std::uint64_t CurrentKey();

  // Writes the file when something was found since it was read or written:
  // once for all the facts a start finds, not once a fact.
  void Save();

 private:
  void ReadFile();
  void Keep(const QString& key, const QString& value);
  std::filesystem::path file_;
  bool read_ = false;
  bool changed_ = false;
  std::uint64_t key_ = 0;
  QHash<QString, QString> facts_;
};

// The program's facts, kept in the work folder (`TempFolder()`, when set at
// the first call) under this name, and written when the program quits.
FontFacts& ProgramFontFacts();
inline constexpr const char* kFontFactsFileName = "EFADFONT.LST";
inline QString DrawnFamily(const QString& face) { return ProgramFontFacts().Family(face); }

// fontconfig's own set-up (reading its configuration files and font caches,
// a good part of a start) begun on a thread of its own, so that it runs
// while the program makes its application object and reads its settings.
// Qt's font database, filled on the first use of a font, takes the
// configuration it made: call `FinishFontconfigSetUp` before that use, or
// Qt's own set-up does the same work a second time beside it. Both are safe
// to call more than once and from the window code's thread only; a set-up
// not begun is a no-op. The object waits for the thread when it goes.
class FontconfigSetUp {
 public:
  FontconfigSetUp();
  ~FontconfigSetUp();
  FontconfigSetUp(const FontconfigSetUp&) = delete;
  FontconfigSetUp& operator=(const FontconfigSetUp&) = delete;
};
void FinishFontconfigSetUp();

// The application's font named by the installed family it is drawn in: the
// same faces and pixels, and a window in it, and its widgets, have Qt load
// its faces without searching the fallbacks of the application font's alias
// (the desktop's "Sans Serif") again for each script they write in. The
// application's font itself keeps its name.
QFont DrawnApplicationFont();

// The first of the families that is installed, the one Qt draws a font of
// these families in; the first family when none is. A font of this family
// alone draws the characters it has as the font of them all does, without
// Qt looking for the families that would draw the others.
QString FirstInstalledFamily(const QStringList& families);

// Whether the face is a Chinese one: the table knows it as such, or it is an
// installed family that writes Chinese (case ignored).
bool IsChineseFace(const QString& face);

// The kinds of Chinese face the font slots stand for.
enum class ChineseFaceKind { kSong, kFangSong, kKai, kHei, kYuan };

// The kind of Chinese face a document face or an installed family is, when
// it is one the table or the kinds' lists know (by any of its names).
std::optional<ChineseFaceKind> KindOfChineseFamily(const QString& family);

// The families that draw a character a face of the kind lacks, nearest
// first: the faces of its kind, then of the nearest kinds (fang song and
// kai: song; song: kai), the serif kinds before hei and yuan, hei and yuan
// before the serif ones. All of them are TrueType or OpenType faces.
QStringList CharacterFallbackFamilies(ChineseFaceKind kind);

// How many of the 3,755 common characters (GB2312's first level) the
// installed family writes, by fontconfig's character sets; and that number.
int CommonCharacterCoverage(const QString& family);
int CommonCharacterCount();

// The installed family closest to a Chinese face of the kind, in its
// simplified or traditional form, among `installed` (case ignored): of the
// kind's list, the first installed family that writes every common
// character, else the one that writes the most; else the same of the kinds it
// falls back to (traditional to simplified, fang song and kai to song, yuan
// to hei), else
// the family fontconfig matches for a serif (song, fang song, kai) or sans
// (hei, yuan) face of Chinese when it is installed, else the first installed
// family; empty when nothing is installed.
QString ClosestChineseFamily(ChineseFaceKind kind, bool traditional, const QStringList& installed);

// The family fontconfig matches for a generic family ("serif", "sans-serif")
// of simplified Chinese (zh-cn), or of traditional Chinese (zh-tw); of a
// collection of several regions' faces, the face made for that language
// (the one that names its family in it), not the collection's first face.
// Empty without a match.
QString MatchChineseFamily(const char* generic, bool traditional = false);

}  // namespace platform
