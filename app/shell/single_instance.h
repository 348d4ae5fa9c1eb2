// One EFAD2000 a user: the program that works in the user's work folder
// holds it locked (platform::WorkFolder) and listens on a local socket
// there; a later start finds the folder held, hands the file named on its
// command line to the running program over the socket and ends.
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

#include "platform/work_folder.h"

class QSocketNotifier;

namespace app {

inline constexpr std::uint32_t kOpenFileAnswer = 0x0EFADD0C;
// The socket's name in the folder the program works in.
inline constexpr std::string_view kSocketFileName = "efad2000.socket";

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(std::filesystem::path folder);
  ~SingleInstance() override;

  // Takes the lock on the folder and starts listening: false when another
  // program holds it (a lock goes with the program that held it, however
  // it ended), or when the folder is not the user's own (FolderRefused()).
  bool Acquire();
  // Starts listening in a folder whose lock the program holds already (its
  // work folder). False when no socket can be made there.
  bool Listen();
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
  // nothing). While nothing listens yet, `stillHeld` (when given) is asked
  // between the tries: once the folder is no longer held (the program
  // ended, or it was another start looking in passing) the start stops
  // waiting at once and `*released` says so.
  static std::optional<std::uint32_t> HandOff(const std::filesystem::path& folder, std::string_view hostPath,
                                              int timeoutMs = 5000, const std::function<bool()>& stillHeld = {},
                                              bool* released = nullptr);

  const std::filesystem::path& Folder() const { return folder_; }

 private:
  class Request;

  void OnNewConnection();
  // What a whole request asks for, from the event loop.
  void Answered(bool takesFile, const QByteArray& path);

  std::filesystem::path folder_;
  bool folderRefused_ = false;
  // The lock Acquire() takes (a program's work folder is held by its
  // platform::WorkFolder).
  platform::FolderLock lock_;
  // The listening socket; -1 when not listening.
  int listenFd_ = -1;
  QSocketNotifier* listening_ = nullptr;
};

}  // namespace app
