// The font programs a PDF file embeds, as qpdf's object listing shows
// them: how many each face has (one a face and style is what a writer that
// shares a face's program among its fonts embeds).
#pragma once

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <map>
#include <set>

#include "support/tool_output.h"

namespace efadtest {

// By face (the font's name without its subset tag): the number of font
// programs embedded for it. Empty without qpdf.
inline std::map<QString, int> FontProgramsByFace(const QString& pdf) {
  const QString json =
      ToolOutput(QStringLiteral("qpdf"), {"--json=2", "--json-key=qpdf", "--json-stream-data=none", pdf});
  const QJsonObject objects = QJsonDocument::fromJson(json.toUtf8()).object().value("qpdf").toArray().at(1).toObject();
  std::map<QString, std::set<QString>> programs;
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    const QJsonObject value = it.value().toObject().value("value").toObject();
    if (value.value("/Type").toString() != QStringLiteral("/FontDescriptor")) continue;
    QString face = value.value("/FontName").toString().mid(1);
    if (face.size() > 7 && face[6] == '+') face = face.mid(7);
    for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"})
      if (value.contains(key)) programs[face].insert(value.value(key).toString());
  }
  std::map<QString, int> counts;
  for (const auto& [face, files] : programs) counts[face] = static_cast<int>(files.size());
  return counts;
}

}  // namespace efadtest
