// Helpers of the Zentrix front-end tests: GBK bytes made by the system's
// iconv (never by our own code page), scratch job folders and file access.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/launcher.h"
#include "platform/prompter.h"

namespace zxtest {

// UTF-8 text turned into GBK (code page 936) by iconv run as a process.
inline std::string Gbk(std::string_view utf8) {
  char in[] = "/tmp/zxgbkXXXXXX";
  int fd = ::mkstemp(in);
  if (fd < 0) throw std::runtime_error("mkstemp");
  ::close(fd);
  {
    std::ofstream o(in, std::ios::binary);
    o.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
  }
  std::string cmd = std::string("iconv -f UTF-8 -t CP936 ") + in;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("popen iconv");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = ::pclose(p);
  std::filesystem::remove(in);
  if (rc != 0) throw std::runtime_error("iconv failed");
  return out;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream i(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(i), {});
}

inline void WriteFile(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream o(p, std::ios::binary | std::ios::trunc);
  o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh empty folder removed at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/zxjobXXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

 private:
  std::filesystem::path path_;
};

// A test over a scratch job folder, with a scripted prompter and a recording
// launcher installed for its whole run.
class JobFixture : public ::testing::Test {
 protected:
  TempFolder job_;
  platform::ScriptedPrompter prompter_;
  platform::RecordingLauncher launcher_;

 private:
  platform::ScopedPrompter scopedPrompter_{prompter_};
  platform::ScopedLauncher scopedLauncher_{launcher_};
};

}  // namespace zxtest
