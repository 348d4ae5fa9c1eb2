// What a test makes of the machine itself, as root, and takes away again:
// local users in the user database (for the real program started as
// another user) and small file systems that are full or read-only.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace efadtest {

// Runs a command of the system, waiting for it; its exit status (-1 when it
// did not run or end normally).
inline int RunSystemCommand(const std::vector<std::string>& words) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A user of the machine made for the test with the system's useradd, with a
// home of its own under `homes` (mode 0700), removed with userdel when the
// object ends. Made() is false where that cannot be done (not root, no
// useradd): tests skip then.
class LocalUser {
 public:
  LocalUser(const std::string& tag, const std::filesystem::path& homes) {
    if (::geteuid() != 0) return;
    name_ = "efad" + tag + std::to_string(::getpid() % 100000);
    home_ = homes / name_;
    // The user database is locked while another program changes it: a few
    // tries.
    for (int attempt = 0; attempt < 20 && !made_; ++attempt) {
      const int status = RunSystemCommand(
          {"useradd", "--create-home", "--home-dir", home_.string(), "--shell", "/bin/sh", "--user-group", name_});
      made_ = status == 0;
      if (status == 9) break;  // the name is taken: not ours to remove
      if (!made_) ::usleep(100000);
    }
    if (!made_) return;
    const passwd* entry = ::getpwnam(name_.c_str());
    if (entry == nullptr) return;
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
    std::filesystem::permissions(home_, std::filesystem::perms::owner_all);
  }
  ~LocalUser() {
    if (!made_) return;
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (RunSystemCommand({"userdel", "--force", "--remove", name_}) == 0) break;
      ::usleep(100000);
    }
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  LocalUser(const LocalUser&) = delete;
  LocalUser& operator=(const LocalUser&) = delete;

  bool Made() const { return made_ && uid_ != 0; }
  const std::string& Name() const { return name_; }
  uid_t Uid() const { return uid_; }
  gid_t Gid() const { return gid_; }
  const std::filesystem::path& Home() const { return home_; }

  // Makes the process a child of QProcess runs in this user (its groups,
  // group and user), as su and ssh leave a session.
  void RunAs(QProcess& process) const {
    // The groups are looked up here: the child between fork and exec may
    // only call what is safe there.
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(name_.c_str(), gid_, groups.data(), &count) < 0) count = 0;
    groups.resize(static_cast<std::size_t>(count));
    const uid_t uid = uid_;
    const gid_t gid = gid_;
    process.setChildProcessModifier([groups, uid, gid] {
      if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
          ::setresuid(uid, uid, uid) != 0)
        ::_exit(126);
    });
  }
  // Gives a file or folder (not followed) to this user.
  void Own(const std::filesystem::path& path) const { (void)::lchown(path.c_str(), uid_, gid_); }

 private:
  std::string name_;
  std::filesystem::path home_;
  bool made_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// A small file system in memory (tmpfs) mounted on a folder for the test,
// unmounted when the object ends. Mounted() is false where that cannot be
// done (not root, no tmpfs): tests skip then.
class ScratchMount {
 public:
  ScratchMount(const std::filesystem::path& at, const std::string& options) : at_(at) {
    std::error_code ec;
    std::filesystem::create_directories(at_, ec);
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~ScratchMount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool Mounted() const { return mounted_; }
  const std::filesystem::path& Path() const { return at_; }
  // Writes a file until the file system has no room left.
  void Fill() const {
    const int fd = ::open((at_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {}
    ::close(fd);
  }
  // From now on nothing can be written there (until MakeWritable()).
  bool MakeReadOnly() const { return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }
  bool MakeWritable() const { return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT, nullptr) == 0; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

}  // namespace efadtest
