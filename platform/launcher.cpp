#include "platform/launcher.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/files.h"

namespace platform {

namespace {

bool IsExecutableFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// A file that can be run here: executable, or a Windows program (for wine).
bool IsStartable(const std::filesystem::path& p) {
  std::error_code ec;
  return IsExecutableFile(p) || (std::filesystem::is_regular_file(p, ec) && IsWindowsProgram(p));
}

// `name` in `folder` without regard to case, also without a ".exe" ending.
std::optional<std::filesystem::path> FindIn(const std::filesystem::path& folder, std::string_view name) {
  if (auto p = FindFileNoCase(folder, name); p && IsStartable(*p)) return p;
  if (name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), ".exe")) {
    if (auto p = FindFileNoCase(folder, name.substr(0, name.size() - 4)); p && IsExecutableFile(*p)) return p;
  }
  return std::nullopt;
}

// Calls `look` for each folder of PATH in order until it finds the program.
// Only absolute folders count: an empty or relative entry would name the
// current folder, from which no helper program is ever taken.
template <typename Look>
std::optional<std::filesystem::path> SearchPath(Look look) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      if (auto p = look(std::filesystem::path(std::string(dir)))) return p;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> FindOnPath(std::string_view name) {
  return SearchPath([name](const std::filesystem::path& dir) { return FindIn(dir, name); });
}

bool IsDistributionProgram(std::string_view program) {
  return EqualsNoCase(program, "morvex.exe") || EqualsNoCase(program, "morvex");
}

std::string_view LastComponent(std::string_view program) {
  std::size_t cut = program.find_last_of("\\/");
  return cut == std::string_view::npos ? program : program.substr(cut + 1);
}

Launcher* g_launcher = nullptr;

// Before the window program installs its launcher, no program can be started.
class NoLauncher : public Launcher {
 public:
  bool Start(std::string_view, const std::vector<std::string>&, const std::filesystem::path&) override { return false; }
};

}  // namespace

std::optional<std::filesystem::path> FindProgramOnPath(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  return SearchPath([name](const std::filesystem::path& dir) -> std::optional<std::filesystem::path> {
    std::filesystem::path p = dir / std::string(name);
    if (IsExecutableFile(p)) return p;
    return std::nullopt;
  });
}

bool IsWindowsProgram(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  char head[4] = {};
  in.read(head, 4);
  const std::string_view first(head, static_cast<std::size_t>(in.gcount()));
  if (first.substr(0, 2) == "MZ") return true;
  // A program of this system keeps its own way whatever its name.
  if (first.substr(0, 2) == "#!" || first ==
                                        "\x7f"
                                        "ELF")
    return false;
  const std::string name = p.filename().string();
  return name.size() > 4 && EqualsNoCase(std::string_view(name).substr(name.size() - 4), ".exe");
}

std::optional<StartPlan> PlanStart(const std::filesystem::path& exe, const std::vector<std::string>& args,
                                   std::string* missing) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(exe, ec);
  if (ec) full = exe;
  if (!IsWindowsProgram(full)) return StartPlan{full, args};
  auto wine = FindProgramOnPath("wine");
  if (!wine) {
    if (missing) *missing = "wine";
    return std::nullopt;
  }
  StartPlan plan{*wine, {full.string()}};
  plan.args.insert(plan.args.end(), args.begin(), args.end());
  return plan;
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

std::optional<std::filesystem::path> ResolveProgram(std::string_view program, const std::filesystem::path& folder) {
  if (EqualsNoCase(program, "EFAD2000.EXE")) {
    // Installed beside this program; in a build tree, in its own folder.
    const auto here = ProgramFolder();
    if (auto p = FindIn(here, "efad2000")) return p;
    if (auto p = FindIn(here.parent_path() / "app", "efad2000")) return p;
    return FindOnPath("efad2000");
  }
  if (program.find('\\') != std::string_view::npos && EqualsNoCase(LastComponent(program), "acad.exe")) {
    const char* named = std::getenv("ZENTRIX_ACAD");
    if (named && *named) {
      std::string_view n(named);
      if (n.find('/') != std::string_view::npos) {
        std::filesystem::path p(n);
        if (IsExecutableFile(p)) return p;
        return std::nullopt;
      }
      return FindOnPath(n);
    }
    return FindOnPath("acad");
  }
  if (program.find('/') != std::string_view::npos) {
    // Only a full path names a program by its place; a relative one would
    // be taken from the current folder.
    std::filesystem::path p{std::string(program)};
    if (p.is_absolute() && IsExecutableFile(p)) return p;
    return std::nullopt;
  }
  // The distribution program is the job's own: the job folder comes first.
  if (IsDistributionProgram(program)) {
    if (auto p = FindIn(folder, program)) return p;
    return FindOnPath(program);
  }
  // Every other program (the desktop's opener, a registered browser, the
  // office suite, wine) is a helper of the system: taken from PATH alone,
  // never from the folder the user happens to work in.
  return FindProgramOnPath(program);
}

Launcher& CurrentLauncher() {
  static NoLauncher none;
  return g_launcher ? *g_launcher : none;
}

Launcher* SetLauncher(Launcher* l) {
  Launcher* old = g_launcher;
  g_launcher = l;
  return old;
}

bool RecordingLauncher::Start(std::string_view program, const std::vector<std::string>& args,
                              const std::filesystem::path& folder) {
  for (const auto& m : missing_) {
    if (EqualsNoCase(m, program)) return false;
  }
  started_.push_back({std::string(program), args, folder});
  return true;
}

}  // namespace platform
