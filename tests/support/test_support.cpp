/*
 * Does the system calls behind the shared test helpers: child processes under another user id,
 * scratch folders, whole-file access, iconv conversions and environment changes. The scoped types
 * take hold in the constructor and give back in the destructor. Failed setup and writes throw,
 * while a refused conversion gives no value and an unreadable file reads as empty.
 */
#include "support/test_support.h"

#include <iconv.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace efadtest {

bool OtherUser::Available() { return ::geteuid() == 0; }

int OtherUser::Run(const std::function<int()>& work) const {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  // The child leaves by _exit on both paths, so it never returns into the caller's test or runs
  // the exit handlers copied from the parent.
  if (child == 0) {
    // Groups go before the user id, because a process that has given up root may no longer change
    // them.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 || ::setresuid(id, id, id) != 0) ::_exit(255);
    ::umask(022);
    ::_exit(work());
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  // Only the low eight bits of the work's result arrive here, so it should lie in 0 to 254: 256
  // would read as 0, and 255 counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

void OtherUser::Own(const std::filesystem::path& path) const {
  if (::lchown(path.c_str(), id, id) != 0) throw std::runtime_error("cannot give " + path.string() + " away");
}

TempFolder::TempFolder(std::string_view prefix) {
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
  // mkdtemp replaces the X's in place, so the pattern holds the real name only after this call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // A folder's rights are added while the iterator stands on it, before increment tries to go down
  // into it.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::size_t FilePagesInMemory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The kernel gives the figure in kB and stoull stops at the unit: "RssFile: 1234 kB" becomes
  // 1234 * 1024 = 1263616.
  while (std::getline(status, line))
    if (line.rfind("RssFile:", 0) == 0) return static_cast<std::size_t>(std::stoull(line.substr(8))) * 1024;
  return 0;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

namespace {
iconv_t Handle(void* cd) { return static_cast<iconv_t>(cd); }
}  // namespace

Iconv::Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}

Iconv::~Iconv() {
  if (ok()) ::iconv_close(Handle(cd_));
}

// iconv_open reports failure as -1 cast to iconv_t, not as null.
bool Iconv::ok() const { return Handle(cd_) != reinterpret_cast<iconv_t>(-1); }

std::optional<std::string> Iconv::operator()(std::string_view in) {
  // The reset that follows clears any shift state an earlier call left, so one converter serves
  // many inputs.
  if (!ok()) return std::nullopt;
  ::iconv(Handle(cd_), nullptr, nullptr, nullptr, nullptr);
  std::string input(in);
  // Three input bytes get room for 28. Output that needs more makes iconv fail, so the caller gets
  // no value rather than a cut one.
  std::string out(input.size() * 4 + 16, '\0');
  char* ip = input.data();
  size_t il = input.size();
  char* op = out.data();
  size_t ol = out.size();
  if (::iconv(Handle(cd_), &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return std::nullopt;
  // Whatever a stateful encoding still holds.
  if (::iconv(Handle(cd_), nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return std::nullopt;
  // ol counts the bytes left unused, so the difference is what iconv wrote.
  out.resize(out.size() - ol);
  return out;
}

std::optional<std::string> ConvertByIconv(const char* to, const char* from, std::string_view in) {
  Iconv converter(to, from);
  return converter(in);
}

std::string GbkByIconv(std::string_view utf8) {
  auto gbk = ConvertByIconv("CP936", "UTF-8", utf8);
  if (!gbk) throw std::runtime_error("iconv cannot convert to CP936");
  return *gbk;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The value is copied, since the setenv below may invalidate the pointer. A variable that was
  // set but empty is kept apart from an unset one.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace efadtest
