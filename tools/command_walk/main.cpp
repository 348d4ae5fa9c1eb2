// efad_command_walk: walks EFAD2000's commands at random, seed by seed.
//
//   efad_command_walk --seeds N --steps M [--first S] [-j J]
//       runs seeds S .. S+N-1 (S 1 unless given), each in a process of its
//       own, J at a time, and ends with the line
//       "walk: N seeds, C commands, K faults"; exit status 0 only when K is 0.
//       Then a line for each kind of thing the walk reached that the
//       commands alone seldom do: "reached: what: S seeds, T times".
//   efad_command_walk --seed S [--steps M] [--replay] [--load L]
//       runs the one seed here; --replay prints every step and answer;
//       --load keeps L threads of this process busy all the while (a replay
//       on a loaded machine takes the same steps).
//   Either form also takes --only KIND (steps of one kind: objects, lines,
//   print, preview, save, pdf, database, import, zentrix, table) and
//   --plant NAME (a fault planted in the program for the walk's own tests,
//   platform/fault_plants.h; the seed then prints "planted: NAME step K",
//   the step where it first did its wrong thing, and ends once a fault was
//   reported).
//   Every seed ends with a line "skipped: N what" for each kind of thing
//   its checks left uncompared; several seeds add them up.
//
// EFAD_WALK_SEEDS and EFAD_WALK_STEPS give N and M when the options do not.
// A seed that runs longer than EFAD_WALK_SECONDS (120 + 4 a step unless
// given) is stopped and reported as a fault with the step it hung in.
// The walk runs offscreen unless QT_QPA_PLATFORM names another platform:
// QT_QPA_PLATFORM=xcb walks through the X server of DISPLAY, under its
// window manager (tools/soak.sh). EFAD_WALK_KEEP=/some/prefix keeps the
// file and the lines of a failed save-and-read-back check there.
// Every fault is printed with its seed and step: "fault: seed S step K
// (action): what".
#include <QApplication>
#include <QString>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <poll.h>
#include <atomic>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "dialogs/controls/control_messages.h"
#include "pageobjects/glyph_fills.h"
#include "platform/qt/qt_key_state.h"
#include "platform/qt/qt_platform.h"
#include "tools/command_walk/walk.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EFAD_WALK_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define EFAD_WALK_SANITIZED 1
#endif
#ifdef EFAD_WALK_SANITIZED
#include <sanitizer/common_interface_defs.h>
// The font and window libraries keep allocations for the life of the
// process; they are not the walk's to report.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libQt6\nleak:libglib\nleak:libdbus\nleak:libgobject\n";
}
#endif

namespace {

int EnvironmentNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  if (!value || !*value) return fallback;
  return std::max(1, std::atoi(value));
}

void OnSignal(int signal) {
  walk::WriteDyingPlace(strsignal(signal));
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// The walk's own home: nothing it does reaches the user's folders.
std::filesystem::path MakeScratchHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "efad_walk_XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return std::filesystem::temp_directory_path();
  const std::filesystem::path home(pattern);
  for (const char* d : {"config", "data", "cache", "runtime"}) std::filesystem::create_directories(home / d);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
  ::setenv("TMPDIR", home.c_str(), 1);
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  return home;
}

// One seed here.
struct ExtraOptions {
  std::vector<std::string> plants;
  std::string only;
};

int RunOneSeed(int argc, char** argv, int seed, int steps, bool verbose, const std::filesystem::path& source,
               const ExtraOptions& extra) {
  const std::filesystem::path home = MakeScratchHome();
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) std::signal(s, OnSignal);
#ifdef EFAD_WALK_SANITIZED
  __sanitizer_set_death_callback([] { walk::WriteDyingPlace("the sanitizer's report is above"); });
#endif
  int result = 0;
  {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("EFAD2000"));
    platform::InstallQtPlatform();
    dialogs::RegisterControlMessages();
    pageview::InstallGlyphGradients();
    pageview::InstallLinePictures();
    platform::InstallQtKeyState();

    walk::WalkOptions options;
    options.seed = seed;
    options.steps = steps;
    options.verbose = verbose;
    options.sourceFolder = source;
    options.scratchFolder = home;
    options.plants = extra.plants;
    options.only = extra.only;
    const walk::WalkResult r = walk::RunWalk(options);
    for (const std::string& f : r.faults) std::printf("fault: seed %d %s\n", seed, f.c_str());
    for (const auto& [what, count] : r.reached) std::printf("reached: %d %s\n", count, what.c_str());
    for (const auto& [what, count] : r.skipped) std::printf("skipped: %d %s\n", count, what.c_str());
    for (const auto& [name, step] : r.plantedAt) std::printf("planted: %s step %d\n", name.c_str(), step);
    std::printf("seed %d: %d commands, %zu faults\n", seed, r.commands, r.faults.size());
    std::fflush(stdout);
    result = r.faults.empty() ? 0 : 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return result;
}

struct Child {
  int seed = 0;
  pid_t pid = 0;
  int fd = -1;
  std::string output;
  std::chrono::steady_clock::time_point started;
  // 0 running, 1 stopped for taking too long, 2 killed after that.
  int overdue = 0;
};

// The seeds, each in a process of its own, `jobs` at a time.
int RunSeeds(const char* self, int first, int seeds, int steps, int jobs, const std::filesystem::path& source,
             int limitSeconds, const ExtraOptions& extra) {
  long commands = 0;
  int faults = 0;
  // What was reached, and what was left uncompared: seeds and times.
  std::map<std::string, std::pair<int, long>> reached, skipped;
  int next = first;
  std::vector<Child> running;
  auto finish = [&](Child& c, int status) {
    int seedFaults = 0;
    int seedCommands = 0;
    std::size_t at = 0;
    while (at < c.output.size()) {
      std::size_t end = c.output.find('\n', at);
      if (end == std::string::npos) end = c.output.size();
      const std::string line = c.output.substr(at, end - at);
      at = end + 1;
      if (line.rfind("fault: ", 0) == 0) {
        std::printf("%s\n", line.c_str());
        ++seedFaults;
      }
      int s = 0, n = 0;
      char what[200];
      if (std::sscanf(line.c_str(), "reached: %d %199[^\n]", &n, what) == 2) {
        ++reached[what].first;
        reached[what].second += n;
      }
      if (std::sscanf(line.c_str(), "skipped: %d %199[^\n]", &n, what) == 2) {
        ++skipped[what].first;
        skipped[what].second += n;
      }
      if (line.rfind("planted: ", 0) == 0) std::printf("seed %d %s\n", c.seed, line.c_str());
      if (std::sscanf(line.c_str(), "seed %d: %d commands", &s, &n) == 2 && s == c.seed) seedCommands = n;
    }
    const bool ended = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
    if (c.overdue) {
      // The seed's own line above names the step it hung in.
      std::printf("fault: seed %d: no end after %d seconds\n", c.seed, limitSeconds);
      seedFaults = std::max(seedFaults, 1);
    } else if (!ended && seedFaults == 0) {
      std::printf("fault: seed %d: the walk ended with status %d\n", c.seed, status);
      seedFaults = 1;
    } else if (!ended || WEXITSTATUS(status) != 0) {
      seedFaults = std::max(seedFaults, 1);
    }
    if (seedFaults) {
      // What the seed wrote, for the sanitizer's reports.
      std::fprintf(stderr, "--- seed %d ---\n%s--- end of seed %d ---\n", c.seed, c.output.c_str(), c.seed);
    }
    commands += seedCommands;
    faults += seedFaults;
    std::fflush(stdout);
  };
  while (next < first + seeds || !running.empty()) {
    while (next < first + seeds && static_cast<int>(running.size()) < jobs) {
      int pipes[2];
      if (::pipe(pipes) != 0) return 2;
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::dup2(pipes[1], 1);
        ::dup2(pipes[1], 2);
        ::close(pipes[0]);
        ::close(pipes[1]);
        const std::string seed = std::to_string(next);
        const std::string count = std::to_string(steps);
        const std::string src = source.string();
        std::vector<std::string> args = {self, "--seed", seed, "--steps", count, "--source", src};
        for (const std::string& p : extra.plants) args.insert(args.end(), {"--plant", p});
        if (!extra.only.empty()) args.insert(args.end(), {"--only", extra.only});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(self, argv.data());
        std::_Exit(127);
      }
      ::close(pipes[1]);
      running.push_back({next, pid, pipes[0], {}, std::chrono::steady_clock::now(), 0});
      ++next;
    }
    std::vector<pollfd> fds;
    for (const Child& c : running) fds.push_back({c.fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), 1000);
    // A seed that hangs is stopped: its signal handler writes the step it
    // was in, and a seed that does not go is killed.
    const auto now = std::chrono::steady_clock::now();
    for (Child& c : running) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - c.started).count();
      if (c.overdue == 0 && seconds > limitSeconds) {
        c.overdue = 1;
        ::kill(c.pid, SIGABRT);
      } else if (c.overdue == 1 && seconds > limitSeconds + 30) {
        c.overdue = 2;
        ::kill(c.pid, SIGKILL);
      }
    }
    for (std::size_t i = running.size(); i-- > 0;) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = ::read(running[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        running[i].output.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      ::close(running[i].fd);
      int status = 0;
      ::waitpid(running[i].pid, &status, 0);
      finish(running[i], status);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  std::printf("walk: %d seeds, %ld commands, %d faults\n", seeds, commands, faults);
  for (const auto& [what, count] : reached)
    std::printf("reached: %s: %d seeds, %ld times\n", what.c_str(), count.first, count.second);
  for (const auto& [what, count] : skipped)
    std::printf("skipped: %s: %d seeds, %ld times\n", what.c_str(), count.first, count.second);
  return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int seeds = EnvironmentNumber("EFAD_WALK_SEEDS", 2);
  int steps = EnvironmentNumber("EFAD_WALK_STEPS", 25);
  int first = 1;
  int seed = -1;
  int jobs = 1;
  bool replay = false;
  int load = 0;
  std::filesystem::path source = EFAD_SOURCE_DIR;
  ExtraOptions extra;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](int& out) {
      if (i + 1 < argc) out = std::atoi(argv[++i]);
    };
    if (a == "--seeds") value(seeds);
    else if (a == "--steps") value(steps);
    else if (a == "--first") value(first);
    else if (a == "--seed") value(seed);
    else if (a == "-j") value(jobs);
    else if (a == "--replay") replay = true;
    else if (a == "--load") value(load);
    else if (a == "--source" && i + 1 < argc) source = argv[++i];
    else if (a == "--plant" && i + 1 < argc) extra.plants.emplace_back(argv[++i]);
    else if (a == "--only" && i + 1 < argc) extra.only = argv[++i];
    else {
      std::fprintf(stderr,
                   "usage: %s [--seeds N] [--steps M] [--first S] [-j J] | --seed S [--steps M] [--replay] [--load L]\n"
                   "       [--only KIND] [--plant NAME]...\n",
                   argv[0]);
      return 2;
    }
  }
  if (seed >= 0) {
    int qtArgc = 1;
    // Busy threads beside the walk, for as long as it runs.
    std::atomic<bool> busy{load > 0};
    std::vector<std::thread> loaders;
    for (int i = 0; i < load; ++i)
      loaders.emplace_back([&busy] {
        volatile unsigned long spin = 0;
        while (busy.load(std::memory_order_relaxed)) spin = spin + 1;
      });
    const int result = RunOneSeed(qtArgc, argv, seed, steps, replay, source, extra);
    busy = false;
    for (std::thread& t : loaders) t.join();
    return result;
  }
  // A seed gets a generous time a step (the sanitizers and a loaded machine
  // included); EFAD_WALK_SECONDS sets it.
  const int limit = EnvironmentNumber("EFAD_WALK_SECONDS", 120 + 4 * std::max(1, steps));
  return RunSeeds("/proc/self/exe", first, std::max(1, seeds), std::max(1, steps), std::max(1, jobs), source, limit,
                  extra);
}
