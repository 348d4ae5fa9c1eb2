// One walk of EFAD2000: the program started offscreen with the walk's
// fixture documents open, then a random sequence of commands drawn from the
// whole command table, the profile's key bindings, the menus and the bars,
// in the text window and the page window, with random carets, blocks,
// object selections, window switches, splits, view changes and closes;
// every dialog and question answered at random. After each step the open
// documents are checked; at the end, and as it closes during the walk, each
// document is undone and redone whole, saved and read back.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace walk {

struct WalkOptions {
  int seed = 1;
  int steps = 100;
  // Every step and answer printed as it is taken.
  bool verbose = false;
  // The source tree: the shipped profile and the fixtures.
  std::filesystem::path sourceFolder;
  // Where the walk's own folders are made.
  std::filesystem::path scratchFolder;
  // Faults planted in the program for the walk's own tests
  // (platform/fault_plants.h), armed once the program has started.
  std::vector<std::string> plants;
  // One kind of step only (the walk's tests, and looking at one part):
  // "objects", "lines", "print", "preview", "save", "pdf", "database",
  // "import", "zentrix", "table"; empty for the whole walk.
  std::string only;
};

struct WalkResult {
  int commands = 0;
  // "step N (action): what", at most one: the walk stops at its first fault.
  std::vector<std::string> faults;
  // What the walk reached that the commands alone seldom do, counted by
  // kind: rectangles made, block commands over them, the dialogs' controls
  // of their own drawing by class.
  std::map<std::string, int> reached;
  // What the checks left uncompared, by kind: every skip is counted.
  std::map<std::string, int> skipped;
  // The step in which each planted fault first did its wrong thing.
  std::map<std::string, int> plantedAt;
};

WalkResult RunWalk(const WalkOptions& options);

// The seed and step under way and their action, for a report written while
// the process dies (a signal or a sanitizer's report).
void WriteDyingPlace(const char* cause);

}  // namespace walk
