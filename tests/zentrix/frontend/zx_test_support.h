// Helpers of the Zentrix front-end tests: GBK bytes made by the system's
// iconv (never by our own code page), scratch job folders and file access.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/launcher.h"
#include "platform/prompter.h"
#include "support/test_support.h"

namespace zxtest {

// UTF-8 text turned into GBK (code page 936) by iconv.
inline std::string Gbk(std::string_view utf8) { return efadtest::GbkByIconv(utf8); }

inline std::string ReadFile(const std::filesystem::path& p) { return efadtest::ReadFile(p); }

inline void WriteFile(const std::filesystem::path& p, std::string_view bytes) { efadtest::WriteFile(p, bytes); }

// A fresh empty folder removed at the end of the test.
class TempFolder : public efadtest::TempFolder {
 public:
  TempFolder() : efadtest::TempFolder("zxjob") {}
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
