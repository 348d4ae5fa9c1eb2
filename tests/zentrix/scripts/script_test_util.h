// Helpers of the drawing-script tests: a fresh job folder per test, files
// put into it in GBK, and a script split into its lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp936.h"
#include "platform/files.h"
#include "zentrix/frontend/record_file.h"

namespace zentrix::scripts::testing {

using platform::G;

// A job folder of its own for the running test, emptied first.
inline std::filesystem::path FreshJobFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path dir = std::filesystem::path(EFAD_TEST_BINARY_DIR) / "h8jobs" /
                              (std::string(info->test_suite_name()) + "." + info->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Writes a file given its name and content in UTF-8 (stored as GBK, the
// name as it is on disk).
inline void PutUtf8(const std::filesystem::path& folder, std::string_view utf8Name, std::string_view utf8Content) {
  std::ofstream out(folder / std::string(utf8Name), std::ios::binary);
  std::string bytes = G(utf8Content);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of a file named in UTF-8; empty when missing.
inline std::string Read(const std::filesystem::path& folder, std::string_view utf8Name) {
  return platform::ReadWholeFile(folder / std::string(utf8Name)).value_or("");
}

inline bool Exists(const std::filesystem::path& folder, std::string_view utf8Name) {
  return std::filesystem::exists(folder / std::string(utf8Name));
}

// Lines of a script (GBK), CR LF removed.
inline std::vector<std::string> Lines(std::string_view bytes) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find("\r\n", pos);
    if (end == std::string_view::npos) {
      out.emplace_back(bytes.substr(pos));
      break;
    }
    out.emplace_back(bytes.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

// Lines given in UTF-8, turned into GBK.
inline std::vector<std::string> GbkLines(std::initializer_list<std::string_view> utf8) {
  std::vector<std::string> out;
  for (auto l : utf8) out.push_back(G(l));
  return out;
}

// The names of the files of a folder (UTF-8).
inline std::vector<std::string> FileNames(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A UTF-8 text padded with blanks to a number of characters, on the right
// or (right) on the left.
inline std::string Pad(std::string s, std::size_t chars, bool right = false) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  if (n >= chars) return s;
  std::string fill(chars - n, ' ');
  return right ? fill + s : s + fill;
}

// A kilometre table record: label line and 28 values (missing ones empty).
inline std::string TableRecord(std::string_view label, std::vector<std::string> values = {}) {
  std::string out = "\"" + std::string(label) + "\"\r\n";
  values.resize(28);
  for (std::size_t i = 0; i < 28; ++i) out += (i ? ",\"" : "\"") + values[i] + "\"";
  return out + "\r\n";
}
inline std::string PageEndRecord(std::string_view label) {
  std::vector<std::string> v(28, " ");
  v[0] = "SSS";
  return TableRecord(label, v);
}

}  // namespace zentrix::scripts::testing
