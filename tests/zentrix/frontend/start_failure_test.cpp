// A program that is there but cannot run here (a Windows program without
// wine): the system's message, and a line naming what is missing.
#include <gtest/gtest.h>

#include "platform/cp936.h"
#include "platform/launcher.h"
#include "platform/prompter.h"
#include "zentrix/frontend/commands.h"
#include "zx_test_support.h"

namespace zentrix {
namespace {

// Fails every start for want of wine.
class NoWineLauncher : public platform::Launcher {
 public:
  bool Start(std::string_view, const std::vector<std::string>&, const std::filesystem::path&) override { return false; }
  std::string Missing() const override { return "wine"; }
};

TEST(StartFailure, MessageNamesWhatIsMissing) {
  zxtest::TempFolder job;
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter sp(prompter);
  NoWineLauncher launcher;
  platform::ScopedLauncher sl(launcher);
  EXPECT_FALSE(RunDistributionProgram(job.path()));
  EXPECT_FALSE(CAD(job.path()));
  ASSERT_EQ(prompter.asked().size(), 2u);
  const std::string first = prompter.asked()[0].text;
  EXPECT_EQ(first.substr(0, platform::G("调配文件找不到，请重新安装系统").size()),
            platform::G("调配文件找不到，请重新安装系统"));
  EXPECT_NE(first.find("wine"), std::string::npos);
  EXPECT_EQ(prompter.asked()[0].caption, platform::G("执行文件错误"));
  EXPECT_NE(prompter.asked()[1].text.find("wine"), std::string::npos);
  // A program simply not there keeps the system's message as it is.
  platform::RecordingLauncher recording;
  platform::ScopedLauncher sl2(recording);
  recording.SetMissing("morvex.exe");
  EXPECT_FALSE(RunDistributionProgram(job.path()));
  EXPECT_EQ(prompter.asked().back().text, platform::G("调配文件找不到，请重新安装系统"));
}

}  // namespace
}  // namespace zentrix
