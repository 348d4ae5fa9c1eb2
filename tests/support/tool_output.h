// The standard output of an outside program the tests read their results
// with (pdfinfo, pdftoppm, pdfimages).
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace efadtest {

// Runs `program` and gives its standard output; empty when it is missing.
inline QString ToolOutput(const QString& program, const QStringList& args) {
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) return {};
  QProcess p;
  p.start(path, args);
  p.waitForFinished(60000);
  return QString::fromLocal8Bit(p.readAllStandardOutput());
}

}  // namespace efadtest
