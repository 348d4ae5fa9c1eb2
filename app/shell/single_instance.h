// One EFAD2000 a user: the first start takes a per-user lock and listens on
// a local socket; a later start finds the lock taken, hands the file named on
// its command line to the running program over the socket and ends.
//
// On the socket a start sends the path (host bytes) as a 32-bit
// little-endian length and the bytes; the running program answers with a
// 32-bit value, kOpenFileAnswer when it took the file, 0 for no file. It
// answers as soon as the request is whole and only then, from its event
// loop, opens the file: opening may ask questions for as long as the user
// likes, and the sender has long gone by then.
//
// The folder is the user's own (no link, access for the user alone), and
// each side of a connection makes sure the other runs as the same user: no
// other user of the machine can receive the names of the files opened, nor
// hand a file to open.
#pragma once

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace app {

inline constexpr std::uint32_t kOpenFileAnswer = 0x0EFADD0C;

// The user's folder of the lock and the socket: $XDG_RUNTIME_DIR/efad2000,
// else efad2000 in the user's cache folder ($XDG_CACHE_HOME, else
// ~/.cache), which no other user can make first (efad2000-<user id> in the
// temporary folder only for a user without a home).
std::filesystem::path DefaultInstanceFolder();

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(std::filesystem::path folder = DefaultInstanceFolder());
  ~SingleInstance() override;

  // Takes the lock and starts listening: false when another start holds it
  // (a lock left by a program that died is taken over), or when the folder
  // is not the user's own (FolderRefused()).
  bool Acquire();
  // The folder exists but is no folder of the user's alone: a link, a file,
  // or one another user made. Nothing is handed over through it.
  bool FolderRefused() const { return folderRefused_; }

  // Runs from the event loop after the answer, for each path another start
  // handed over.
  std::function<void(const std::string& hostPath)> onOpenFile;
  // Runs from the event loop when another start handed over no file.
  std::function<void()> onActivate;

  // A later start: hands `hostPath` (may be empty) to the running program
  // and waits for its answer, at most `timeoutMs`. No value when nobody
  // answered, or when what listens runs as another user (it is sent
  // nothing).
  static std::optional<std::uint32_t> HandOff(const std::filesystem::path& folder, std::string_view hostPath,
                                              int timeoutMs = 5000);

  const std::filesystem::path& Folder() const { return folder_; }

 private:
  class Request;

  void OnNewConnection();
  // What a whole request asks for, from the event loop.
  void Answered(bool takesFile, const QByteArray& path);

  std::filesystem::path folder_;
  bool folderRefused_ = false;
  // The lock file, held by flock() while open; -1 when not held.
  int lockFd_ = -1;
  // The listening socket; -1 when not listening.
  int listenFd_ = -1;
  QSocketNotifier* listening_ = nullptr;
};

}  // namespace app
