// What a program does when it is told to end (SIGTERM, SIGINT from the
// terminal, SIGHUP when its terminal goes): the temporary files of the
// writes under way go first, so that a stopped job leaves nothing beside
// the files it was writing; a write that must not be cut (a file written
// in place) finishes before the program ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace platform {

// Takes the three signals for the program (where they are not ignored, as
// a program started with nohup ignores SIGHUP): the files registered below
// are removed, then the program ends by the signal as it would have
// without. Once a program; later calls change nothing.
void InstallTerminationCleanup();

// A file that goes when the program is told to end while it is
// registered; the number to unregister it with, -1 when every place is
// taken (the file then simply stays, as a killed program's files do).
int RemoveOnTermination(const std::filesystem::path& file);
void KeepOnTermination(int registration);

// While one lives, a signal to end waits: the program ends (its registered
// files removed) once the last hold goes. Holds may nest and live on any
// thread.
class TerminationHold {
 public:
  TerminationHold();
  ~TerminationHold();
  TerminationHold(const TerminationHold&) = delete;
  TerminationHold& operator=(const TerminationHold&) = delete;
};

// For tests: stops the process at a named point of a save when the
// environment variable EFAD_TEST_SAVE_STOP names it: "<point>" or
// "<point>:<argument>", optionally followed by "/TERM", "/INT", "/HUP" or
// "/STOP" (the signal raised; SIGKILL otherwise). Points: "temporary" (a save's
// temporary file is made; the argument names the file saved), "copied"
// (the copy of a save in place is whole and synced), "published" (the copy
// has its name), "write:<n>" (n bytes of the new contents are in the
// file), "written" (all of them, the file cut to its length), "synced"
// (the file is on the disk; its copy is still there).
void SaveStopPoint(const char* point, std::string_view file = {});
// The stop point "write:<n>" for a loop that writes the new contents of a
// file: how many of `bytes`, written at `done` bytes into the file, may go
// before the point (all of them when none is set); and the point itself,
// passed when `done` bytes are in the file (called with 0 before the first
// write).
std::size_t SaveWriteLimit(std::uint64_t done, std::size_t bytes);
void SaveWriteReached(std::uint64_t done);

}  // namespace platform
