// A checker for the AutoCAD command scripts that Zentrix writes.
//
// It reads a script as AutoCAD R14 takes inputs from one: every input ends at a
// blank or a line end, so a blank is an Enter; the text of TEXT, MTEXT,
// SHELL and DEL runs to the line end; an MTEXT ends with the empty line
// after its text. It knows the prompts of every command the scripts write,
// so an input too many (a blank that would repeat the last command at the
// Command prompt) or too few (the next command swallowed as an answer) is
// reported with its line. Numbers must have the forms the scripts write,
// colours, blocks, the style and the raster image must be those AutoCAD is
// given, and the whole script must make its folder first and save every
// drawing into it (DEL, SAVE, then SAVEAS r14 and the DEL of its backup).
// The drawings it collects (split by NEW) can be
// drawn into PNG files for a person to look at.
//
// Texts are kept as they are in the script (GBK bytes).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace scriptcheck {

struct Point {
  double x = 0;
  double y = 0;
};

struct LineSeg {
  Point a, b;
  int color = 7;
};

struct TextItem {
  Point at;
  double height = 0;
  double rotation = 0;
  std::string text;
  int color = 7;
  int line = 0;  // script line of the command
};

struct MTextItem {
  Point corner1, corner2;
  std::string justify;  // "TL" when not given
  double height = 0;
  std::string text;
  int color = 7;
  int line = 0;
};

struct InsertItem {
  std::string block;
  Point at;
  int color = 7;
  int line = 0;
};

struct Drawing {
  std::string savedAs;               // name of the first SAVE
  std::string savedAsR14;            // name of the last SAVEAS (empty: current name)
  bool savedR14 = false;             // a SAVEAS came after the drawing's objects
  std::vector<std::string> deleted;  // DEL paths written while it was current
  bool bakDeleted = false;           // the backup of the SAVEAS was deleted after it
  std::vector<LineSeg> lines;
  std::vector<TextItem> texts;
  std::vector<MTextItem> mtexts;
  std::vector<InsertItem> inserts;
  std::vector<std::string> styles;  // STYLE name and font, "ST 宋体"
  std::vector<std::string> images;  // attached raster images
  int erased = 0;                   // objects removed by ERASE windows
  int commands = 0;                 // commands run in this drawing
};

struct Problem {
  int line = 0;
  std::string message;  // UTF-8
};

struct CheckedScript {
  std::vector<Drawing> drawings;
  std::vector<std::string> shellCommands;
  std::vector<Problem> problems;
  int lineCount = 0;
  bool ok() const { return problems.empty(); }
  std::string ProblemsText() const;
};

// Checks a piece of a script given as its bytes: every command's inputs.
CheckedScript CheckScript(std::string_view bytes);
// Checks a whole script: every command's inputs, the folder made first and
// every drawing deleted, saved into it and saved as R14.
CheckedScript CheckWholeScript(std::string_view bytes);
// Reads and checks a whole script file; a missing file is a problem at line 0.
CheckedScript CheckScriptFile(const std::filesystem::path& path);

// Draws one drawing into a PNG (white paper, objects in their colours, block
// insertions as labelled boxes). Returns false when the file cannot be written.
bool RenderDrawingPng(const Drawing& d, const std::filesystem::path& png, int maxSide = 4000);

}  // namespace scriptcheck
