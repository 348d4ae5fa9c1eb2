// The program-wide settings (document::theAppSettings) belong to the whole
// test program: a window one test opens changes them (the splitter's layout
// after a drag, the page window's zoom, the text window's font) and the
// next test's window would start from them. Each test of a program that
// includes this header once starts from the settings the test before it
// found, whatever it changed and whether or not it ended early.
#pragma once

#include <gtest/gtest.h>

#include "document/files/settings_blobs.h"

namespace apptest {

class SettingsPerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { saved_ = document::theAppSettings; }
  void OnTestEnd(const ::testing::TestInfo&) override { document::theAppSettings = saved_; }

 private:
  document::AppSettings saved_;
};

// Installs the listener before the tests run (gtest owns it afterwards).
inline bool InstallSettingsPerTest() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SettingsPerTest);
  return true;
}

}  // namespace apptest
