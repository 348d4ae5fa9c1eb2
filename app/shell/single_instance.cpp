#include "app/shell/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/files.h"

// The lock and the socket are the system's own: a flock() on the folder and
// a Unix-domain stream socket, watched by the event loop. Nothing is
// written for the lock (it holds while the program lives, on a full or
// read-only disk too), and the program loads no network library.

namespace app {

namespace {

std::filesystem::path SocketPath(const std::filesystem::path& folder) { return folder / kSocketFileName; }

void PutLittleEndian32(std::uint32_t v, char out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t ReadLittleEndian32(const char* bytes) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[i]);
  return v;
}

// The socket's address; false when the path does not fit in one.
bool SocketAddress(const std::filesystem::path& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.data(), text.size());
  return true;
}

// Whether the program at the other end of a connected local socket runs as
// this program's user.
bool PeerIsThisUser(int descriptor) {
  if (descriptor < 0) return false;
  struct ucred peer {};
  socklen_t size = sizeof peer;
  if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
  return peer.uid == ::geteuid();
}

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Sends all of `data` on a blocking socket; false when the other side went.
bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly `size` bytes, waiting at most until the deadline.
bool ReceiveExactly(int fd, char* out, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::recv(fd, out, size, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// One connection of a later start: its bytes are gathered until the request
// is whole, then answered at once; a sender that never finishes its request
// is dropped after five seconds.
class SingleInstance::Request : public QObject {
 public:
  Request(SingleInstance& owner, int fd) : QObject(&owner), owner_(owner), fd_(fd) {
    readable_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(readable_, &QSocketNotifier::activated, this, [this] { ReadMore(); });
    QTimer::singleShot(5000, this, [this] { Drop(); });
    ReadMore();
  }
  ~Request() override { Close(); }

 private:
  void Close() {
    if (readable_) readable_->setEnabled(false);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void Drop() {
    Close();
    deleteLater();
  }
  void ReadMore() {
    if (fd_ < 0) return;
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {  // the sender went before its request was whole
        Drop();
        return;
      }
      bytes_.append(chunk, n);
      if (Whole()) return;
    }
    Whole();
  }
  // Answers a whole request; true when it was.
  bool Whole() {
    if (bytes_.size() < 4) return false;
    const std::uint32_t length = ReadLittleEndian32(bytes_.constData());
    if (length <= 4096 && bytes_.size() < 4 + static_cast<qsizetype>(length)) return false;
    // The answer goes out before anything is opened; the connection is done
    // with here.
    const bool takesFile = length > 0 && length <= 4096;
    const QByteArray path = takesFile ? bytes_.mid(4, length) : QByteArray();
    char answer[4];
    PutLittleEndian32(takesFile ? kOpenFileAnswer : 0, answer);
    (void)::send(fd_, answer, 4, MSG_NOSIGNAL | MSG_DONTWAIT);
    Drop();
    if (length <= 4096) owner_.Answered(takesFile, path);
    return true;
  }

  SingleInstance& owner_;
  int fd_;
  QSocketNotifier* readable_ = nullptr;
  QByteArray bytes_;
};

SingleInstance::SingleInstance(std::filesystem::path folder) : folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
  // Connections still open close with this object's children.
  if (listening_) listening_->setEnabled(false);
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    std::error_code ec;
    std::filesystem::remove(SocketPath(folder_), ec);
  }
}

bool SingleInstance::Acquire() {
  // In a folder someone else made first, the lock and the socket would be
  // theirs to fake: such a folder is not used at all.
  std::error_code ec;
  if (folder_.has_parent_path()) std::filesystem::create_directories(folder_.parent_path(), ec);
  if (platform::MakePrivateFolder(folder_)) {
    folderRefused_ = true;
    return false;
  }
  // The lock is the flock() on the folder itself: it goes with the program
  // that holds it, however that program ends.
  lock_ = platform::FolderLock(folder_);
  if (!lock_.IsHeld()) return false;
  Listen();
  return true;
}

bool SingleInstance::Listen() {
  // The socket: a socket file left by a program that died is replaced.
  sockaddr_un address;
  const std::filesystem::path socketPath = SocketPath(folder_);
  if (!SocketAddress(socketPath, address)) return false;
  std::error_code ec;
  std::filesystem::remove(socketPath, ec);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) return false;
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(listener, 16) != 0) {
    ::close(listener);
    return false;
  }
  listenFd_ = listener;
  listening_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
  connect(listening_, &QSocketNotifier::activated, this, [this] { OnNewConnection(); });
  return true;
}

void SingleInstance::OnNewConnection() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Only a start of the same user hands over files.
    if (!PeerIsThisUser(fd)) {
      ::close(fd);
      continue;
    }
    new Request(*this, fd);
  }
}

void SingleInstance::Answered(bool takesFile, const QByteArray& path) {
  // Opening may ask questions for as long as the user likes: it runs from
  // the event loop, after the answer has gone.
  if (takesFile) {
    QTimer::singleShot(0, this, [this, file = path.toStdString()] {
      if (onOpenFile) onOpenFile(file);
    });
  } else {
    QTimer::singleShot(0, this, [this] {
      if (onActivate) onActivate();
    });
  }
}

std::optional<std::uint32_t> SingleInstance::HandOff(const std::filesystem::path& folder, std::string_view hostPath,
                                                     int timeoutMs, const std::function<bool()>& stillHeld,
                                                     bool* released) {
  if (released) *released = false;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  sockaddr_un address;
  if (!SocketAddress(SocketPath(folder), address)) return std::nullopt;
  // The running program may still be starting: try until it listens.
  int fd = -1;
  for (;;) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    ::close(fd);
    fd = -1;
    if (stillHeld && !stillHeld()) {
      if (released) *released = true;
      return std::nullopt;
    }
    const int left = MillisecondsLeft(deadline);
    if (left <= 0) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 50)));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // The name goes to nobody but a program of the same user.
  if (!PeerIsThisUser(fd)) return std::nullopt;
  char length[4];
  PutLittleEndian32(static_cast<std::uint32_t>(hostPath.size()), length);
  if (!SendAll(fd, length, 4) || !SendAll(fd, hostPath.data(), hostPath.size())) return std::nullopt;
  char answer[4];
  if (!ReceiveExactly(fd, answer, 4, deadline)) return std::nullopt;
  return ReadLittleEndian32(answer);
}

}  // namespace app
