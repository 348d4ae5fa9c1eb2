/*
 * Runs the parameter, title, reset and program-start commands on real files in a temporary folder,
 * with a scripted prompter in place of message and input boxes. The file tests write a data file,
 * call a command, then compare the returned flag, the bytes left on disk and the prompts recorded.
 * An answer to an input box has to be queued before the call that asks for it. The list of prompts
 * grows through a test, so later checks count on the earlier calls having asked exactly what was
 * expected.
 */
#include "zentrix/frontend/params.h"

#include <gtest/gtest.h>

#include "platform/launcher.h"
#include "platform/prompter.h"
#include "zentrix/frontend/commands.h"
#include "zx_test_support.h"

namespace zentrix {
namespace {

using zxtest::Gbk;

class ParamsFixture : public ::testing::Test {
 protected:
  zxtest::TempFolder job_;
  platform::ScriptedPrompter prompter_;
  // Declared after prompter_ because it refers to it: members are destroyed in reverse order, so
  // the scope ends while the prompter still exists.
  platform::ScopedPrompter scopedPrompter_{prompter_};
};

TEST_F(ParamsFixture, SaveWritesTheBoxNumbersInFiveAndThree) {
  zxtest::WriteFile(job_ / "SJZL.DAT", "1.30,1.2,\r\n1.1,1,1\r\n20,\"100\",1000\r\n");
  auto boxes = LoadParameters(job_.path());
  ASSERT_TRUE(boxes);
  // The items run on over the line ends: the comma closing the first line leaves an empty third
  // item, shown as "0", and the quoted 100 loads like a number. The ninth item, 1000, is not
  // taken.
  EXPECT_EQ(*boxes, (ParameterBoxes{"1.3", "1.2", "0", "1.1", "1", "1", "20", "100"}))
      << "eight items whatever the line breaks";
  // Box texts are reduced to their leading number: "1,25" stops at the comma and gives 1, "" and
  // "abc" give 0, the blanks inside " 1 . 5" are skipped to give 1.5, "-2e1" is -20 and "+7x" is
  // 7.
  ParameterBoxes edited{"1.25", "1,25", "", "abc", " 1 . 5", "-2e1", "+7x", "1000"};
  ASSERT_TRUE(SaveParameters(job_.path(), edited));
  EXPECT_EQ(zxtest::ReadFile(job_ / "SJZL.DAT"), "1.25,1,0,0,1.5\r\n-20,7,1000\r\n");
  // The check means something only on a file system that tells upper from lower case, where a
  // second file could appear beside SJZL.DAT.
  EXPECT_FALSE(std::filesystem::exists(job_ / "sjzl.dat")) << "the file of the job is rewritten in place";
  EXPECT_TRUE(prompter_.asked().empty());
}

TEST_F(ParamsFixture, KeepWritesTheStoredValuesBack) {
  zxtest::WriteFile(job_ / "sjzl.dat", "1.30,1.20,1.10,1.05,1.00\r\n50,200,2000\r\n");
  ASSERT_TRUE(KeepStoredParameters(job_.path()));
  // The values are kept but not their spelling: 1.30 comes back as 1.3 and 1.00 as 1.
  EXPECT_EQ(zxtest::ReadFile(job_ / "sjzl.dat"), "1.3,1.2,1.1,1.05,1\r\n50,200,2000\r\n");
}

TEST_F(ParamsFixture, MissingFileGivesDefaultsAndDamagedFileIsRefused) {
  auto boxes = LoadParameters(job_.path());
  ASSERT_TRUE(boxes);
  EXPECT_EQ(*boxes, BoxesOf(DefaultParameters()));
  // Three items are too few for the eight boxes, so both calls below refuse the file and leave its
  // bytes alone.
  zxtest::WriteFile(job_ / "sjzl.dat", "1,2,3\r\n");
  EXPECT_FALSE(LoadParameters(job_.path()));
  EXPECT_FALSE(KeepStoredParameters(job_.path()));
  EXPECT_EQ(zxtest::ReadFile(job_ / "sjzl.dat"), "1,2,3\r\n");
  // One message for each refused call; loading with no file at all asked nothing.
  ASSERT_EQ(prompter_.asked().size(), 2u);
  EXPECT_EQ(prompter_.asked()[0].caption, Gbk("文件错误"));
}

TEST_F(ParamsFixture, TitleRewriteKeepsItemKinds) {
  zxtest::WriteFile(job_ / "SJCSZL.DAT", Gbk("\"旧表头\",1.50,,\"甲,乙\",0,\r\n\"x\",-3,,\r\n"));
  prompter_.AnswerInput(Gbk("某某公路 K0+000～K5+000, 土石方"));
  ASSERT_TRUE(EditTableTitle(job_.path()));
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_TRUE(prompter_.asked()[0].isInput);
  EXPECT_EQ(prompter_.asked()[0].text, Gbk("请输入表头名称！"));
  EXPECT_EQ(prompter_.asked()[0].caption, Gbk("输入表头"));
  // Nine items are read across the line break and written back on one line. Quoted texts stay
  // quoted, empty items stay empty, 1.50 becomes 1.5, and the tenth item, the empty one at the end
  // of the second line, is not written.
  EXPECT_EQ(zxtest::ReadFile(job_ / "SJCSZL.DAT"),
            Gbk("\"某某公路 K0+000～K5+000, 土石方\",1.5,,\"甲,乙\",0,,\"x\",-3,\r\n"));
  auto t = ReadTableTitle(job_.path());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->title, Gbk("某某公路 K0+000～K5+000, 土石方"));
}

TEST_F(ParamsFixture, TitleCancelAndQuoteLeaveTheFile) {
  const std::string before = Gbk("\"表头\",1,2,3,4,5,6,7,8\r\n");
  zxtest::WriteFile(job_ / "sjcszl.dat", before);
  // No value stands for a cancelled input box, unlike the empty string further down, which is
  // accepted as an answer.
  prompter_.AnswerInput(std::nullopt);
  EXPECT_FALSE(EditTableTitle(job_.path()));
  EXPECT_EQ(zxtest::ReadFile(job_ / "sjcszl.dat"), before);
  prompter_.AnswerInput(std::string("a\"b"));
  EXPECT_FALSE(EditTableTitle(job_.path()));
  EXPECT_EQ(zxtest::ReadFile(job_ / "sjcszl.dat"), before);
  // Two input boxes, then the message that refuses the title with a quote in it; the cancel itself
  // brings no message.
  ASSERT_EQ(prompter_.asked().size(), 3u);
  EXPECT_EQ(prompter_.asked()[2].caption, Gbk("操作错误"));
  // An empty title is a title.
  prompter_.AnswerInput(std::string());
  EXPECT_TRUE(EditTableTitle(job_.path()));
  EXPECT_EQ(zxtest::ReadFile(job_ / "sjcszl.dat"), "\"\",1,2,3,4,5,6,7,8\r\n");
}

// Gives the command tests a suite name of their own while sharing the folder and prompter.
class CommandsFixture : public ParamsFixture {};

TEST_F(CommandsFixture, ResetDeletesAllThreeKindsOfWorkFiles) {
  zxtest::WriteFile(job_ / "DPGC.OUT", "x");
  zxtest::WriteFile(job_ / "每公里土石方数量汇总数据.dat", "x");
  zxtest::WriteFile(job_ / "LJTSFBSJ.DAT", "x");
  ASSERT_TRUE(ResetWorkFiles(job_.path()));
  EXPECT_TRUE(prompter_.asked().empty());
  EXPECT_FALSE(std::filesystem::exists(job_ / "DPGC.OUT"));
  EXPECT_FALSE(std::filesystem::exists(job_ / "每公里土石方数量汇总数据.dat"))
      << "deleted though no AAA file was there";
  EXPECT_TRUE(std::filesystem::exists(job_ / "LJTSFBSJ.DAT"));

  zxtest::WriteFile(job_ / "aaa12.dat", "x");
  ASSERT_TRUE(ResetWorkFiles(job_.path())) << "no result table, yet a work file to delete";
  EXPECT_FALSE(std::filesystem::exists(job_ / "aaa12.dat"));

  // Nothing is left to delete now. LJTSFBSJ.DAT is still in the folder, so its presence does not
  // count as work to reset.
  EXPECT_FALSE(ResetWorkFiles(job_.path()));
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, Gbk("系统已经是初始状态"));
  EXPECT_EQ(prompter_.asked()[0].caption, Gbk("系统状态"));
  // The mask picks the icon out of the style, so the check does not depend on the button bits.
  EXPECT_EQ(prompter_.asked()[0].style & platform::MB_ICONMASK, platform::MB_ICONEXCLAMATION);
}

TEST_F(CommandsFixture, ProgramStartsAndTheirFailureMessages) {
  platform::RecordingLauncher launcher;
  platform::ScopedLauncher scoped(launcher);
  EXPECT_TRUE(RunDistributionProgram(job_.path()));
  EXPECT_TRUE(CAD(job_.path()));
  ASSERT_EQ(launcher.started().size(), 2u);
  EXPECT_EQ(launcher.started()[0].program, "morvex.exe");
  EXPECT_TRUE(launcher.started()[0].args.empty());
  EXPECT_EQ(launcher.started()[0].folder, job_.path());
  EXPECT_EQ(launcher.started()[1].program, "C:\\Program Files\\AutoCAD R14\\acad.exe");

  for (const char* p : {"morvex.exe", "EFAD2000.EXE", "C:\\Program Files\\AutoCAD R14\\acad.exe"})
    launcher.SetMissing(p);
  EXPECT_FALSE(RunDistributionProgram(job_.path()));
  EXPECT_FALSE(StartWordProcessor(job_.path()));
  EXPECT_FALSE(CAD(job_.path()));
  // The messages come in the order of the three failed calls, one for each.
  ASSERT_EQ(prompter_.asked().size(), 3u);
  EXPECT_EQ(prompter_.asked()[0].text, Gbk("调配文件找不到，请重新安装系统"));
  EXPECT_EQ(prompter_.asked()[0].caption, Gbk("执行文件错误"));
  EXPECT_EQ(prompter_.asked()[1].text, Gbk("EFAD2000可能已删除，请重新安装系统"));
  EXPECT_EQ(prompter_.asked()[1].caption, Gbk("链接错误"));
  EXPECT_EQ(prompter_.asked()[2].text, Gbk("请先安装AutoCAD R14，路径为“C:\\Program Files\\AutoCAD R14\\”"));
  EXPECT_EQ(prompter_.asked()[2].caption, Gbk("链接错误"));
  for (const auto& a : prompter_.asked()) EXPECT_EQ(a.style & platform::MB_ICONMASK, platform::MB_ICONEXCLAMATION);
}

// The hour runs from 12 through 11 and always has two digits: 14 gives 02 P, while 0 and 12 both
// give 12, told apart by A and P.
TEST(Commands, ClockText) {
  EXPECT_EQ(ClockText(14, 5, 9), "02:05:09 P");
  EXPECT_EQ(ClockText(0, 0, 0), "12:00:00 A");
  EXPECT_EQ(ClockText(12, 0, 0), "12:00:00 P");
  EXPECT_EQ(ClockText(11, 59, 59), "11:59:59 A");
  EXPECT_EQ(ClockText(23, 1, 2), "11:01:02 P");
}

}  // namespace
}  // namespace zentrix
