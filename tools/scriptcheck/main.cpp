// zentrix_scriptcheck SCRIPT [PNG-FOLDER]
// Checks an AutoCAD script written by Zentrix and, given a folder, draws each
// of its drawings into <folder>/drawing<N>.png. Exit status 0 when the script
// has no problem.
#include <QGuiApplication>
#include <cstdio>

#include "tools/scriptcheck/script_check.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SCRIPT [PNG-FOLDER]\n", argv[0]);
    return 2;
  }
  auto checked = scriptcheck::CheckScriptFile(argv[1]);
  std::printf("%d lines, %zu drawings, %zu problems\n", checked.lineCount, checked.drawings.size(),
              checked.problems.size());
  std::fputs(checked.ProblemsText().c_str(), stdout);
  if (argc > 2) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::filesystem::create_directories(argv[2]);
    for (size_t i = 0; i < checked.drawings.size(); ++i) {
      auto png = std::filesystem::path(argv[2]) / ("drawing" + std::to_string(i + 1) + ".png");
      if (!scriptcheck::RenderDrawingPng(checked.drawings[i], png)) {
        std::fprintf(stderr, "cannot write %s\n", png.string().c_str());
        return 1;
      }
    }
  }
  return checked.ok() ? 0 : 1;
}
