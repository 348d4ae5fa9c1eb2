// Starting outside programs without waiting for them. The programs name
// their programs as they always have ("morvex.exe", "EFAD2000.EXE", the
// AutoCAD program path); the launcher finds the program that stands for each
// name here and starts it with an argument list (never through a shell), in
// a given working folder. The program never learns how a started program
// ends.
//
// Names it knows:
//   "EFAD2000.EXE"            our efad2000 beside the running program (in a
//                             build tree: app/efad2000), else on PATH
//   "morvex.exe"              a program named morvex (any case, with or
//                             without ".exe") in the working folder or on PATH
//   "...\AutoCAD R14\acad.exe" the program named by ZENTRIX_ACAD, else acad
//                             on PATH
//   a full path ("/...")      that program
// Any other name (the desktop's opener, a registered browser, wine) is a
// helper of the system: found on PATH alone, by its exact name. Only the
// distribution program is ever taken from the working folder; PATH entries
// that are empty or relative (the current folder) are passed over.
//
// A Windows program (a file named ".exe", or whose first bytes are "MZ") is
// started through wine, found on PATH, with the same arguments and working
// folder; without wine it cannot be started, and the launcher says so.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts `program` (the system's name for it, ASCII) with `args` (native
  // file-system strings) in `folder`. False when the program is not there or
  // cannot be started.
  virtual bool Start(std::string_view program, const std::vector<std::string>& args,
                     const std::filesystem::path& folder) = 0;
  // What the last start that failed lacked, when the program was there but
  // something it needs was not ("wine"); empty otherwise.
  virtual std::string Missing() const { return {}; }
};

// A Windows executable: named ".exe" (any case) or beginning with "MZ".
bool IsWindowsProgram(const std::filesystem::path& p);

// How a program that was found is started here: the program run and its
// arguments (for a Windows program, wine with the program's path in front
// of its arguments).
struct StartPlan {
  std::filesystem::path program;
  std::vector<std::string> args;
};
// No value when it cannot be started; `missing` then names what is missing.
std::optional<StartPlan> PlanStart(const std::filesystem::path& exe, const std::vector<std::string>& args,
                                   std::string* missing);

// Where the program standing for `program` is, seen from `folder`; no value
// when there is none.
std::optional<std::filesystem::path> ResolveProgram(std::string_view program, const std::filesystem::path& folder);
// The program of that exact name in an absolute folder of PATH.
std::optional<std::filesystem::path> FindProgramOnPath(std::string_view name);
// The folder of the running program.
std::filesystem::path ProgramFolder();

// The program-wide launcher. The window program installs the real one
// (ProcessLauncher in qt_launcher.h, by InstallQtPlatform); until a launcher is
// installed no program starts.
Launcher& CurrentLauncher();
Launcher* SetLauncher(Launcher* l);

// Records every start and starts nothing; programs can be marked missing.
class RecordingLauncher : public Launcher {
 public:
  struct Started {
    std::string program;
    std::vector<std::string> args;
    std::filesystem::path folder;
  };
  bool Start(std::string_view program, const std::vector<std::string>& args,
             const std::filesystem::path& folder) override;
  // Starts of this program (compared without regard to case) fail.
  void SetMissing(std::string program) { missing_.push_back(std::move(program)); }
  const std::vector<Started>& started() const { return started_; }
  void Clear() { started_.clear(); }

 private:
  std::vector<Started> started_;
  std::vector<std::string> missing_;
};

// Installs a launcher for the life of a scope.
class ScopedLauncher {
 public:
  explicit ScopedLauncher(Launcher& l) : old_(SetLauncher(&l)) {}
  ~ScopedLauncher() { SetLauncher(old_); }
  ScopedLauncher(const ScopedLauncher&) = delete;
  ScopedLauncher& operator=(const ScopedLauncher&) = delete;

 private:
  Launcher* old_;
};

}  // namespace platform
