#include "platform/qt/qt_font_faces.h"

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
  return false;
}

}  // namespace platform
