// Running a helper program (the office suite's converter) that must end
// with the program that started it: however the program ends (it returns,
// it is told to end, it is killed or crashes), the helper and everything
// it started end too, within a time limit in any case, and the folder it
// worked in goes.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct BoundChildRun {
  // The program and its arguments (passed as a list, never through a
  // shell); its input is empty, its output and errors go to `log`.
  std::filesystem::path program;
  std::vector<std::string> args;
  std::filesystem::path log;
  std::chrono::seconds limit{300};
  // Set (from another thread) to end the run at once.
  const std::atomic<bool>* cancel = nullptr;
  // The folder of the run (a RunFolder) and the descriptor that holds it
  // locked: held until the helper and its children have ended, and the
  // folder removed then when the program that started them has ended
  // first. None: nothing to remove.
  std::filesystem::path folder;
  int folderLock = -1;
};

// What became of a run: the helper's exit status (0 to 255), or one of
// these.
inline constexpr int kBoundChildNotStarted = -1;
inline constexpr int kBoundChildTimeLimit = -2;
inline constexpr int kBoundChildKilled = -3;
inline constexpr int kBoundChildCancelled = -4;

// Runs the helper under a keeper, a small process of the program's own
// that is not the program: it starts the helper in a process group of its
// own (the helper dies with the keeper), waits for it, and ends the whole
// group when the helper has ended (the suite leaves helpers of its own),
// when the limit has passed, when the run is cancelled, or when the
// program that started it has ended (its end of a pipe closes however it
// ends); it takes over the children the helper leaves and waits for them
// before it ends. Waits for the run on the calling thread.
int RunBoundChild(const BoundChildRun& run);

}  // namespace platform
