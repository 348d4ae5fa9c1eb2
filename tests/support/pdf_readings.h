// A PDF file's text as the readers its users open it with rebuild it:
// poppler's pdftotext in its own reading order and in the file's order
// (-raw), MuPDF's mutool, and Ghostscript's text device; and how often
// MuPDF's own search, the one its viewers use, finds a word.
#pragma once

#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/tool_output.h"

namespace efadtest {

// Each reader's text, by the reader's name; a reader whose program is
// missing is left out.
inline std::vector<std::pair<std::string, QString>> PdfReadings(const std::filesystem::path& pdf) {
  const QString file = QString::fromStdString(pdf.string());
  std::vector<std::pair<std::string, QString>> readings;
  auto add = [&](const char* name, const QString& tool, const QStringList& args) {
    if (!QStandardPaths::findExecutable(tool).isEmpty()) readings.emplace_back(name, ToolOutput(tool, args));
  };
  add("pdftotext", "pdftotext", {"-enc", "UTF-8", file, "-"});
  add("pdftotext -raw", "pdftotext", {"-raw", "-enc", "UTF-8", file, "-"});
  add("mutool", "mutool", {"draw", "-q", "-F", "txt", "-o", "-", file});
  add("gs", "gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite", "-sOutputFile=-", file});
  return readings;
}

// How often MuPDF's own search finds each word in the file, the pages
// together; empty without mutool. Its script is written beside the file.
inline std::vector<int> MuPdfFinds(const std::filesystem::path& pdf, const std::vector<std::string>& words) {
  if (QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty()) return {};
  const std::filesystem::path script = pdf.parent_path() / "search.js";
  std::ofstream(script) << "var doc = new Document(scriptArgs[0]); var n = doc.countPages();\n"
                           "for (var i = 1; i < scriptArgs.length; ++i) { var hits = 0;\n"
                           "  for (var p = 0; p < n; ++p) hits += doc.loadPage(p).search(scriptArgs[i]).length;\n"
                           "  print(hits); }\n";
  QStringList args = {"run", QString::fromStdString(script.string()), QString::fromStdString(pdf.string())};
  for (const std::string& w : words) args << QString::fromStdString(w);
  std::vector<int> finds;
  for (const QString& n : ToolOutput(QStringLiteral("mutool"), args).split('\n', Qt::SkipEmptyParts))
    finds.push_back(n.trimmed().toInt());
  return finds;
}

}  // namespace efadtest
