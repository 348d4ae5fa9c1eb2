// The face names the documents and the font slot tables use ("宋体",
// "仿宋_GB2312", "黑体", "楷体_GB2312", "Times New Roman", "Courier New", ...)
// are the faces of another system. This table maps each to the installed
// families of its kind (song/ming, fang song, hei, kai; serif, sans, mono),
// which fontconfig then finds; tools/install-deps.sh installs them.
#pragma once

#include <QString>
#include <QStringList>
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

// The families to ask for when a face is wanted: the face itself first, then
// the families of its kind (the face alone when the table does not know it).
// Names are compared without regard to case.
QStringList FontFamiliesForFace(const QString& face);

// Whether the table knows the face as a Chinese one (case ignored).
bool IsChineseFace(const QString& face);

}  // namespace platform
