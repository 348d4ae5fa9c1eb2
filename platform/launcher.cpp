#include "platform/launcher.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/files.h"

namespace platform {

namespace {

bool IsExecutableFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// `name` in `folder` without regard to case, also without a ".exe" ending.
std::optional<std::filesystem::path> FindIn(const std::filesystem::path& folder, std::string_view name) {
  if (auto p = FindFileNoCase(folder, name); p && IsExecutableFile(*p)) return p;
  if (name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), ".exe")) {
    if (auto p = FindFileNoCase(folder, name.substr(0, name.size() - 4)); p && IsExecutableFile(*p)) return p;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> FindOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      if (auto p = FindIn(std::filesystem::path(std::string(dir)), name)) return p;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::string_view LastComponent(std::string_view program) {
  std::size_t cut = program.find_last_of("\\/");
  return cut == std::string_view::npos ? program : program.substr(cut + 1);
}

Launcher* g_current = nullptr;

// Before the window program installs its launcher, no program can be started.
class NoLauncher : public Launcher {
 public:
  bool Start(std::string_view, const std::vector<std::string>&, const std::filesystem::path&) override { return false; }
};

}  // namespace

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
    std::filesystem::path p{std::string(program)};
    if (IsExecutableFile(p)) return p;
    return std::nullopt;
  }
  if (auto p = FindIn(folder, program)) return p;
  return FindOnPath(program);
}

Launcher& CurrentLauncher() {
  static NoLauncher none;
  return g_current ? *g_current : none;
}

Launcher* SetLauncher(Launcher* l) {
  Launcher* old = g_current;
  g_current = l;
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
