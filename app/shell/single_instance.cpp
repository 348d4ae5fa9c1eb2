#include "app/shell/single_instance.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <optional>
#include <system_error>

#include "platform/files.h"

namespace app {

namespace {

QString SocketPath(const std::filesystem::path& folder) {
  return QString::fromStdString((folder / "efad2000.socket").string());
}

QByteArray LittleEndian32(std::uint32_t v) {
  QByteArray out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

std::uint32_t ReadLittleEndian32(const QByteArray& bytes) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[i]);
  return v;
}

// Reads exactly n bytes, waiting at most until the deadline.
bool ReadExactly(QLocalSocket& socket, qint64 n, QByteArray& out, const QDeadlineTimer& deadline) {
  while (socket.bytesAvailable() < n) {
    if (deadline.hasExpired() || socket.state() != QLocalSocket::ConnectedState) {
      if (socket.bytesAvailable() >= n) break;
      return false;
    }
    socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
  }
  out = socket.read(n);
  return out.size() == n;
}

// Whether the program at the other end of a connected local socket runs as
// this program's user.
bool PeerIsThisUser(qintptr descriptor) {
  if (descriptor < 0) return false;
  struct ucred peer {};
  socklen_t size = sizeof peer;
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
    return false;
  return peer.uid == ::geteuid();
}

}  // namespace

std::filesystem::path DefaultInstanceFolder() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && runtime.front() == '/') return std::filesystem::path(runtime.toStdString()) / "efad2000";
  // Not in the shared temporary folder, where any user could make the
  // folder first and keep the program from starting: in the user's own
  // cache folder, which nobody else can name first.
  if (std::filesystem::path cache = platform::UserCacheFolder(); !cache.empty()) return cache;
  return std::filesystem::path(QDir::tempPath().toStdString()) / ("efad2000-" + std::to_string(::getuid()));
}

SingleInstance::SingleInstance(std::filesystem::path folder) : folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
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
  lock_ = std::make_unique<QLockFile>(QString::fromStdString((folder_ / "efad2000.lock").string()));
  lock_->setStaleLockTime(0);  // only a lock whose program is gone is stale
  if (!lock_->tryLock(0)) {
    lock_.reset();
    return false;
  }
  const QString name = SocketPath(folder_);
  QLocalServer::removeServer(name);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
  server_->listen(name);
  return true;
}

void SingleInstance::OnNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    // Only a start of the same user hands over files.
    if (!PeerIsThisUser(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A sender that never finishes its request is dropped.
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
    deadline->start(5000);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ServeRequest(socket); });
    ServeRequest(socket);
  }
}

void SingleInstance::ServeRequest(QLocalSocket* socket) {
  constexpr char kAnswered[] = "efadAnswered";
  if (socket->property(kAnswered).toBool() || socket->bytesAvailable() < 4) return;
  const QByteArray head = socket->peek(4);
  const std::uint32_t length = ReadLittleEndian32(head);
  if (length <= 4096 && socket->bytesAvailable() < 4 + static_cast<qint64>(length)) return;
  socket->setProperty(kAnswered, true);
  socket->read(4);
  const QByteArray path = length <= 4096 ? socket->read(length) : QByteArray();
  // The answer goes out before anything is opened; the socket is done with
  // here and is never touched again.
  const bool takesFile = length > 0 && length <= 4096;
  socket->write(LittleEndian32(takesFile ? kOpenFileAnswer : 0));
  socket->flush();
  socket->disconnectFromServer();
  if (takesFile) {
    QTimer::singleShot(0, this, [this, file = path.toStdString()] {
      if (onOpenFile) onOpenFile(file);
    });
  } else if (length == 0) {
    QTimer::singleShot(0, this, [this] {
      if (onActivate) onActivate();
    });
  }
}

std::optional<std::uint32_t> SingleInstance::HandOff(const std::filesystem::path& folder, std::string_view hostPath,
                                                     int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  QLocalSocket socket;
  // The running program may still be starting: try until it listens.
  for (;;) {
    socket.connectToServer(SocketPath(folder));
    if (socket.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) break;
    if (deadline.hasExpired()) return std::nullopt;
    QThread::msleep(50);
  }
  // The name goes to nobody but a program of the same user.
  if (!PeerIsThisUser(socket.socketDescriptor())) {
    socket.abort();
    return std::nullopt;
  }
  socket.write(LittleEndian32(static_cast<std::uint32_t>(hostPath.size())));
  socket.write(hostPath.data(), static_cast<qint64>(hostPath.size()));
  socket.flush();
  QByteArray answer;
  if (!ReadExactly(socket, 4, answer, deadline)) return std::nullopt;
  return ReadLittleEndian32(answer);
}

}  // namespace app
