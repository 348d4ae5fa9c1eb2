// What saves in place of older versions of the program left in the work
// folder (copies of files' contents under ".<name>.saving-XXXXXX") is
// offered once at the next start and removed, opened or not; the
// temporaries of the folder's own files go without a word; a copy a
// running save holds stays.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/shell/main_frame.h"
#include "app/shell/single_instance.h"

namespace apptest {
namespace {

class LeftSaveCopies : public AppFixture {
 protected:
  // What is in the work folder besides the program's own files (its
  // backups and the socket of its single instance).
  std::vector<std::string> WorkFolderNames() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(temp_)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("EFAD", 0) != 0 && name != app::kSocketFileName) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Copies of a document and of the backup of the open documents, as
  // killed saves left them.
  void LeaveCopies() {
    WriteFile(temp_ / ".plan.vtd.saving-Ab12Cd", platform::Utf8ToGbk("计划的第一行\r\nsecond line\r\n"));
    WriteFile(temp_ / ".EFAD20BK.TMP.saving-Zz99Yy", "half a backup");
  }
};

TEST_F(LeftSaveCopies, AreOfferedOnceOpenedOnYesAndRemoved) {
  LeaveCopies();
  // A copy that a save of another start of the program holds stays.
  WriteFile(temp_ / ".letter.vtd.saving-Run123", "being written");
  const int held = ::open((temp_ / ".letter.vtd.saving-Run123").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  prompter_.Answer(platform::IDYES);
  ASSERT_TRUE(Start());
  ASSERT_EQ(prompter_.asked().size(), 1u);
  const std::string question = platform::GbkToUtf8(prompter_.asked()[0].text);
  EXPECT_NE(question.find("存盘被中断时留下的文件内容副本"), std::string::npos) << question;
  EXPECT_NE(question.find("plan.vtd (27 字节, "), std::string::npos) << question;
  EXPECT_EQ(question.find("EFAD20BK"), std::string::npos) << question;
  EXPECT_EQ(question.find("letter.vtd"), std::string::npos) << question;
  document::CEFADDoc* plan = nullptr;
  for (document::CDocumentBase* d : app_->Documents().Documents())
    if (d->GetTitle() == "plan.vtd") plan = dynamic_cast<document::CEFADDoc*>(d);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(LinesOf(*plan), (std::vector<std::string>{"计划的第一行", "second line"}));
  EXPECT_TRUE(plan->GetPathName().empty()) << "saved where the user chooses";
  EXPECT_TRUE(plan->IsModified());
  EXPECT_EQ(WorkFolderNames(), std::vector<std::string>{".letter.vtd.saving-Run123"});
  app_->ExitInstance();
  app_.reset();
  // That save ends.
  std::filesystem::remove(temp_ / ".letter.vtd.saving-Run123");
  ::close(held);

  // Offered once: the next start asks nothing.
  prompter_.Clear();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(prompter_.asked().empty());
}

TEST_F(LeftSaveCopies, AreRemovedUnopenedOnNo) {
  LeaveCopies();
  prompter_.Answer(platform::IDNO);
  ASSERT_TRUE(Start());
  ASSERT_EQ(prompter_.asked().size(), 1u);
  for (document::CDocumentBase* d : app_->Documents().Documents()) EXPECT_NE(d->GetTitle(), "plan.vtd");
  EXPECT_TRUE(WorkFolderNames().empty());
}

}  // namespace
}  // namespace apptest
