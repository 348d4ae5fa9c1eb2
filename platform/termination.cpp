#include "platform/termination.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

namespace {

// The files to remove, in places a signal handler reads without a lock: a
// place is free (0), being filled or emptied (1), or holds a name (2).
constexpr std::size_t kPlaces = 64;
constexpr std::size_t kNameBytes = 4096;
struct Place {
  std::atomic<int> state{0};
  char name[kNameBytes];
};
std::array<Place, kPlaces> places;

std::atomic<int> terminationHolds{0};
std::atomic<int> pendingSignal{0};

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void RemoveRegistered() {
  for (Place& p : places)
    if (p.state.load() == 2) ::unlink(p.name);
}

// Removes the files and ends the program by the signal, as it would have
// ended without the handler.
[[noreturn]] void EndBySignal(int sig) {
  RemoveRegistered();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // not reached
}

void OnTermination(int sig) {
  pendingSignal.store(sig);
  // A hold that ends meanwhile finds the signal pending and ends the
  // program itself; whoever takes the signal first does.
  if (terminationHolds.load() == 0) {
    const int taken = pendingSignal.exchange(0);
    if (taken != 0) EndBySignal(taken);
  }
}

// The stop point of a test (EFAD_TEST_SAVE_STOP), read each time (a test
// sets it in a child it forks).
struct StopPoint {
  std::string name;
  std::string argument;  // bytes, or the name of the temporary's file
  int signal = SIGKILL;
};

std::optional<StopPoint> TestStopPoint() {
  const char* value = std::getenv("EFAD_TEST_SAVE_STOP");
  if (value == nullptr || *value == '\0') return std::nullopt;
  StopPoint p;
  std::string_view text(value);
  if (const std::size_t slash = text.rfind('/'); slash != std::string_view::npos) {
    const std::string_view sig = text.substr(slash + 1);
    p.signal = sig == "TERM"   ? SIGTERM
               : sig == "INT"  ? SIGINT
               : sig == "HUP"  ? SIGHUP
               : sig == "STOP" ? SIGSTOP
                               : SIGKILL;
    text = text.substr(0, slash);
  }
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    p.argument = std::string(text.substr(colon + 1));
    text = text.substr(0, colon);
  }
  p.name = std::string(text);
  return p;
}

std::optional<std::uint64_t> StopBytes() {
  const std::optional<StopPoint> stop = TestStopPoint();
  if (!stop || stop->name != "write" || stop->argument.empty()) return std::nullopt;
  return std::strtoull(stop->argument.c_str(), nullptr, 10);
}

void StopNow(int sig) {
  ::raise(sig);
  // A signal the program takes (TERM under a hold) ends it later.
}

}  // namespace

void InstallTerminationCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : kSignals) {
      struct sigaction old {};
      if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = OnTermination;
      sigemptyset(&action.sa_mask);
      for (int other : kSignals) sigaddset(&action.sa_mask, other);
      action.sa_flags = SA_RESTART;
      ::sigaction(sig, &action, nullptr);
    }
  });
}

int RemoveOnTermination(const std::filesystem::path& file) {
  const std::string& name = file.native();
  if (name.empty() || name.size() >= kNameBytes) return -1;
  for (std::size_t i = 0; i < kPlaces; ++i) {
    int expected = 0;
    if (!places[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(places[i].name, name.c_str(), name.size() + 1);
    places[i].state.store(2);
    return static_cast<int>(i);
  }
  return -1;
}

void KeepOnTermination(int registration) {
  if (registration < 0 || registration >= static_cast<int>(kPlaces)) return;
  places[static_cast<std::size_t>(registration)].state.store(0);
}

TerminationHold::TerminationHold() { terminationHolds.fetch_add(1); }

TerminationHold::~TerminationHold() {
  if (terminationHolds.fetch_sub(1) != 1) return;
  const int sig = pendingSignal.exchange(0);
  if (sig != 0) EndBySignal(sig);
}

void SaveStopPoint(const char* point, std::string_view file) {
  const std::optional<StopPoint> stop = TestStopPoint();
  if (!stop || stop->name != point || (!stop->argument.empty() && stop->argument != file)) return;
  StopNow(stop->signal);
}

std::size_t SaveWriteLimit(std::uint64_t done, std::size_t bytes) {
  const std::optional<std::uint64_t> at = StopBytes();
  if (!at || done >= *at) return bytes;
  return static_cast<std::size_t>(std::min<std::uint64_t>(bytes, *at - done));
}

void SaveWriteReached(std::uint64_t done) {
  const std::optional<std::uint64_t> at = StopBytes();
  if (at && done == *at) StopNow(TestStopPoint()->signal);
}

}  // namespace platform
