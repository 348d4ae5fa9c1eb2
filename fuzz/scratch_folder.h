// A folder of the fuzz target's own for the readers that take a path: made
// once for the process and removed at its end, so that an input costs the
// writing of its files, never a folder made and removed. It lies in memory
// (/dev/shm) where the machine has that: the writers of the programs make
// their files durable (fsync), which on a disk costs milliseconds a file.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace fuzzing {

inline const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path folder = [] {
    std::error_code ec;
    const std::string base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
    // libFuzzer may end the process without its exit handlers: folders of
    // this user's earlier runs whose process is gone are removed here. The
    // folder's name carries its process number for that.
    const std::string prefix = "efad_fuzz_" + std::to_string(::getuid()) + "_";
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) != 0) continue;
      const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        std::error_code removeError;
        std::filesystem::remove_all(entry.path(), removeError);
      }
    }
    std::string pattern = base + "/" + prefix + std::to_string(::getpid()) + "_XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchFolder(), ec);
    });
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// Writes the bytes as the whole file `name` of the folder; its path. Plain
// system calls: a stream's buffer and locale would cost more than the
// writing of a small file.
inline std::filesystem::path PutFile(std::string_view name, std::string_view bytes) {
  std::filesystem::path path = ScratchFolder() / name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
  return path;
}

// Splits an input that stands for several files at its lines "@@": the
// parts in order, the missing ones empty.
template <std::size_t N>
void SplitFiles(std::string_view in, std::string_view (&parts)[N]) {
  for (auto& part : parts) {
    const std::size_t sep = in.find("\n@@\n");
    part = in.substr(0, sep);
    in = sep == std::string_view::npos ? std::string_view() : in.substr(sep + 4);
  }
}

// Removes every file the previous input left in the folder: each is
// unlinked by its name in one pass over the folder; a folder made there is
// removed with all it holds.
inline void EmptyScratchFolder() {
  DIR* dir = ::opendir(ScratchFolder().c_str());
  if (!dir) std::abort();
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (::unlinkat(dirFd, entry->d_name, 0) == 0) continue;
    std::error_code ec;
    std::filesystem::remove_all(ScratchFolder() / name, ec);
  }
  ::closedir(dir);
}

}  // namespace fuzzing
