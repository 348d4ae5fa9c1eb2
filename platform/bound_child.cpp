#include "platform/bound_child.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

// What the keeper reports when it ends.
enum Reason : std::int32_t { kHelperEnded = 1, kNotStarted, kLimit, kAbandoned };
struct Report {
  std::int32_t reason;
  std::int32_t status;
};

// Everything below up to RunBoundChild runs in the keeper, a copy of a
// program with other threads: only calls of the system, nothing that
// allocates or locks.

void WriteWhole(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

void CloseRange(int from, int to) {  // to -1: to the end
  if (::syscall(SYS_close_range, static_cast<unsigned>(from), to < 0 ? ~0u : static_cast<unsigned>(to), 0u) == 0)
    return;
  rlimit limit{};
  int last = to;
  if (last < 0)
    last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
               ? static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536))
               : 65536;
  for (int fd = from; fd <= last; ++fd) ::close(fd);
}

// Closes every descriptor from 3 on but those of `keep` (sorted).
void CloseAllBut(const int* keep, int count) {
  int from = 3;
  for (int i = 0; i < count; ++i) {
    if (keep[i] < from) continue;
    if (keep[i] > from) CloseRange(from, keep[i] - 1);
    from = keep[i] + 1;
  }
  CloseRange(from, -1);
}

// Kills the children the keeper has (those the helper left come to it).
void KillChildren(pid_t keeper) {
  // "/proc/<keeper>/task/<keeper>/children", made without the library.
  char digits[16];
  int count = 0;
  for (unsigned v = static_cast<unsigned>(keeper); count == 0 || v > 0; v /= 10)
    digits[count++] = static_cast<char>('0' + v % 10);
  char name[80];
  std::size_t at = 0;
  auto put = [&](const char* text) {
    while (*text != '\0') name[at++] = *text++;
  };
  auto number = [&] {
    for (int i = count - 1; i >= 0; --i) name[at++] = digits[i];
  };
  put("/proc/");
  number();
  put("/task/");
  number();
  put("/children");
  name[at] = '\0';
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char list[4096];
  const ssize_t n = ::read(fd, list, sizeof list - 1);
  ::close(fd);
  if (n <= 0) return;
  long pid = 0;
  for (ssize_t i = 0; i <= n; ++i) {
    if (i < n && list[i] >= '0' && list[i] <= '9') {
      pid = pid * 10 + (list[i] - '0');
    } else {
      if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
      pid = 0;
    }
  }
}

// Removes a folder and everything in it, below `at`.
void RemoveTree(int at, const char* name, int depth) {
  if (::unlinkat(at, name, 0) == 0 || errno == ENOENT) return;
  if (depth > 32) return;
  const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  char buffer[2048];
  for (bool removed = true; removed;) {
    removed = false;
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
      const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at2 = 0; at2 < n;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at2);
        at2 += entry->d_reclen;
        const char* leaf = entry->d_name;
        if (std::strcmp(leaf, ".") == 0 || std::strcmp(leaf, "..") == 0) continue;
        RemoveTree(fd, leaf, depth + 1);
        removed = true;
      }
    }
  }
  ::close(fd);
  ::unlinkat(at, name, AT_REMOVEDIR);
}

std::int64_t NowMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void NoAction(int) {}

struct KeeperPlan {
  const char* program;
  char* const* argv;
  int input;   // /dev/null
  int output;  // the log
  int alive;   // read end of the program's pipe
  int report;  // write end of the keeper's report
  int folderLock;
  const char* folder;  // null: none
  std::int64_t limitMs;
};

[[noreturn]] void RunKeeper(const KeeperPlan& plan) {
  const pid_t keeper = ::getpid();
  ::setpgid(0, 0);
  // Children the helper leaves come to the keeper, which waits for them.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  // The program's handlers are not the keeper's; it ends only when its
  // work is done (or by SIGKILL).
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
  }
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(sig, SIG_IGN);
  struct sigaction child {};
  child.sa_handler = NoAction;
  child.sa_flags = SA_NOCLDSTOP;
  ::sigaction(SIGCHLD, &child, nullptr);
  sigset_t blocked, waiting;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGCHLD);
  ::sigprocmask(SIG_SETMASK, &blocked, nullptr);
  sigemptyset(&waiting);

  int keep[5] = {plan.input, plan.output, plan.alive, plan.report, plan.folderLock};
  int kept = plan.folderLock >= 0 ? 5 : 4;
  std::sort(keep, keep + kept);
  CloseAllBut(keep, kept);

  Report report{kAbandoned, 0};
  // The helper is started without copying the keeper (it runs on the
  // keeper's memory until it starts its program); a program that cannot
  // start leaves its error here.
  volatile int startError = 0;
  const pid_t helper = ::vfork();
  if (helper == 0) {
    ::setpgid(0, 0);
    // The helper dies with its keeper.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (::getppid() != keeper) ::_exit(127);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
      ::signal(sig, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &waiting, nullptr);
    ::dup2(plan.input, 0);
    ::dup2(plan.output, 1);
    ::dup2(plan.output, 2);
    ::execve(plan.program, plan.argv, environ);
    startError = errno;
    ::_exit(127);
  }
  int status = 0;
  if (helper < 0 || startError != 0) {
    report.reason = kNotStarted;
    if (helper > 0)
      while (::waitpid(helper, &status, 0) < 0 && errno == EINTR) {}
  } else {
    ::setpgid(helper, helper);
  }
  const std::int64_t end = NowMs() + plan.limitMs;
  bool ended = report.reason == kNotStarted;
  while (!ended) {
    if (::waitpid(helper, &status, WNOHANG) == helper) {
      report.reason = kHelperEnded;
      break;
    }
    const std::int64_t left = end - NowMs();
    if (left <= 0) {
      report.reason = kLimit;
      break;
    }
    pollfd program{plan.alive, POLLIN, 0};
    timespec wait{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
    // SIGCHLD, blocked otherwise, wakes the wait when the helper ends.
    if (::ppoll(&program, 1, &wait, &waiting) > 0) {
      report.reason = kAbandoned;
      break;
    }
  }
  if (helper > 0) {
    ::kill(-helper, SIGKILL);
    if (report.reason != kHelperEnded)
      while (::waitpid(helper, &status, 0) < 0 && errno == EINTR) {}
    // Whatever else the helper started, in its group or taken over: a
    // child that will not end within a minute ends the keeper's wait (its
    // folder is then taken away at the next start).
    ::alarm(60);
    for (;;) {
      ::kill(-helper, SIGKILL);
      KillChildren(keeper);
      if (::waitpid(-1, nullptr, 0) < 0 && errno != EINTR) break;
    }
    ::alarm(0);
  }
  report.status = status;
  // The program that started it has gone (or given the run up): nobody
  // else takes the folder away.
  pollfd program{plan.alive, POLLIN, 0};
  if (plan.folder != nullptr && ::poll(&program, 1, 0) > 0) RemoveTree(AT_FDCWD, plan.folder, 0);
  WriteWhole(plan.report, &report, sizeof report);
  ::_exit(0);
}

}  // namespace

int RunBoundChild(const BoundChildRun& run) {
  std::string programName = run.program.string();
  std::vector<std::string> words;
  words.push_back(programName);
  words.insert(words.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string folder = run.folder.string();

  const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int output = ::open(run.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int alive[2] = {-1, -1};
  int report[2] = {-1, -1};
  const bool ready = input >= 0 && output >= 0 && ::pipe2(alive, O_CLOEXEC) == 0 && ::pipe2(report, O_CLOEXEC) == 0;
  pid_t keeper = -1;
  if (ready) {
    const KeeperPlan plan{programName.c_str(),
                          argv.data(),
                          input,
                          output,
                          alive[0],
                          report[1],
                          run.folderLock,
                          folder.empty() ? nullptr : folder.c_str(),
                          static_cast<std::int64_t>(run.limit.count()) * 1000};
    keeper = ::fork();
    if (keeper == 0) RunKeeper(plan);
  }
  for (int fd : {input, output, alive[0], report[1]})
    if (fd >= 0) ::close(fd);
  if (keeper < 0) {
    for (int fd : {alive[1], report[0]})
      if (fd >= 0) ::close(fd);
    return kBoundChildNotStarted;
  }
  // Waits for the keeper's report, looking at the cancel flag between.
  bool cancelled = false;
  Report got{0, 0};
  std::size_t have = 0;
  for (;;) {
    if (!cancelled && run.cancel && run.cancel->load()) {
      cancelled = true;
      ::close(alive[1]);  // the keeper ends the run
      alive[1] = -1;
    }
    pollfd from{report[0], POLLIN, 0};
    const int ready2 = ::poll(&from, 1, 20);
    if (ready2 < 0 && errno != EINTR) break;
    if (ready2 <= 0) continue;
    const ssize_t n = ::read(report[0], reinterpret_cast<char*>(&got) + have, sizeof got - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
    if (have == sizeof got) break;
  }
  if (alive[1] >= 0) ::close(alive[1]);
  ::close(report[0]);
  while (::waitpid(keeper, nullptr, 0) < 0 && errno == EINTR) {}
  if (have != sizeof got) return kBoundChildKilled;
  switch (got.reason) {
    case kNotStarted: return kBoundChildNotStarted;
    case kLimit: return kBoundChildTimeLimit;
    case kAbandoned: return cancelled ? kBoundChildCancelled : kBoundChildKilled;
    default: return WIFEXITED(got.status) ? WEXITSTATUS(got.status) : kBoundChildKilled;
  }
}

}  // namespace platform
