// The work folder of a start: chosen by one rule, held while the program
// runs, and the place of the single instance; a later start finds it held
// and hands its file over.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/efad_app.h"
#include "app/shell/single_instance.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/profile_store.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

namespace app {

namespace {

// The write test of a folder: "EFADTEST.TMP" made there with four zero
// bytes (a file left by a run that crashed is written over). It stays
// until exit; a test that failed leaves nothing.
std::error_code WriteTestFile(const std::filesystem::path& folder) {
  const std::filesystem::path test = folder / "EFADTEST.TMP";
  const int fd = ::open(test.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {errno, std::generic_category()};
  const char zeros[4] = {0, 0, 0, 0};
  std::error_code error = platform::WriteAllToDescriptor(fd, std::string_view(zeros, sizeof zeros));
  if (::close(fd) != 0 && !error) error = {errno, std::generic_category()};
  if (error) ::unlink(test.c_str());
  return error;
}

std::string FolderText(const std::filesystem::path& folder) { return platform::Utf8ToGbk(folder.string()); }

// Why a folder was passed over, in the program's words (GBK).
std::string TrialCause(const platform::WorkFolderTrial& trial) {
  if (trial.foreign.empty()) return platform::FileErrorCause(trial.error);
  if (trial.foreign == trial.folder) return platform::G("不是当前用户专用的目录(可能由其他用户建立)");
  // Others may write in it, or it is another user's own.
  struct stat st {};
  const bool othersWrite = ::stat(trial.foreign.c_str(), &st) != 0 ||
                           ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0);
  return platform::G("所在的目录\"") + FolderText(trial.foreign) +
         platform::G(othersWrite ? "\"其他用户可以改写(没有粘滞位)" : "\"属于其他用户");
}

// The message of a start that can have no work folder: the system's
// sentence for the folder that took no file (else for the first folder
// that could not be had) with the system's cause, then the other folders
// tried and theirs.
std::string NoWorkFolderMessage(const std::vector<platform::WorkFolderTrial>& trials) {
  const auto tested = std::find_if(trials.begin(), trials.end(), [](const auto& t) { return t.tested; });
  const auto named = tested != trials.end() ? tested : trials.begin();
  std::string text;
  if (tested != trials.end()) {
    std::string folder = FolderText(tested->folder);
    if (folder.empty() || folder.back() != '/') folder += '/';
    text = platform::G("EFAD2000所取得的临时数据目录\"") + folder +
           platform::G("\"内不能写入数据,请确定当前Windows系统是否设置了临时目录及其是否有写权限.");
  } else {
    text = platform::G("不能取临时目录,程序退出.");
  }
  if (named != trials.end()) text += platform::G("\n\n原因: ") + TrialCause(*named);
  std::string others;
  for (auto it = trials.begin(); it != trials.end(); ++it)
    if (it != named) others += "\n\"" + FolderText(it->folder) + "\": " + TrialCause(*it);
  if (!others.empty()) text += platform::G("\n\n其他目录也不能使用:") + others;
  if (tested == trials.end())
    text += platform::G(
        "\n\n请确认您的主目录下的缓存目录(或环境变量XDG_CACHE_HOME所设的目录)可以写入, "
        "或将环境变量XDG_CACHE_HOME设为只有您能使用的目录.");
  return text;
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Where the refusals already told are remembered.
constexpr std::string_view kWorkFolderSection = "Work Folder";
constexpr std::string_view kRefusedEntry = "Refused";

}  // namespace

bool CEFADApp::TakeWorkFolder(bool printJob, const CommandLineInfo& cmd) {
  const bool given = !options_.tempFolder.empty();
  const std::vector<std::filesystem::path> names =
      given ? std::vector<std::filesystem::path>{options_.tempFolder} : platform::WorkFolderNames();
  if (printJob) {
    // A document to print is printed by this start on its own, in a folder
    // of its own: the windows, backup and settings of a program working in
    // the user's folder are not touched, and a start meanwhile finds no
    // print job in the program's place.
    workFolder_ = std::make_unique<platform::WorkFolder>(
        platform::WorkFolder::TakeForJob(names, !given, WriteTestFile, kPrintFolderPrefix));
    printBesideRunning_ = workFolder_->BesideAnother();
  } else {
    std::string hostPath;
    const bool withFile = cmd.m_nShellCommand == CommandLineInfo::FileOpen && !cmd.m_strFileName.empty();
    if (withFile) {
      std::error_code ec;
      hostPath = std::filesystem::absolute(platform::HostPath(cmd.m_strFileName), ec).string();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.handOffTimeoutMs);
    // A folder held by a start that looked at it in passing, or by a program
    // that ended meanwhile, is chosen again once it is free; a few times at
    // most.
    for (int round = 0;; ++round) {
      workFolder_ = std::make_unique<platform::WorkFolder>(platform::WorkFolder::Take(names, !given, WriteTestFile));
      std::filesystem::path held;
      if (workFolder_->GetState() == platform::WorkFolder::State::kHeldByAnother) {
        held = workFolder_->Path();
      } else if (workFolder_->GetState() == platform::WorkFolder::State::kOwned && workFolder_->IsFresh()) {
        // No named folder serves: a program that works in a fresh folder of
        // its own, for the same reason, is the user's one program.
        held = platform::LiveFreshWorkFolder(workFolder_->Path(), kSocketFileName);
      }
      if (held.empty()) break;
      workFolder_.reset();
      bool released = false;
      const std::optional<std::uint32_t> answer = SingleInstance::HandOff(
          held, hostPath, MillisecondsUntil(deadline), [&held] { return platform::IsFolderHeld(held); }, &released);
      if (released && round < 100) continue;
      if (answer && (!withFile || *answer == kOpenFileAnswer)) return false;
      // A program works in the folder but did not take the file: a second
      // program beside it would share its backup of the open documents, so
      // this one ends and says so.
      startExitCode_ = 1;
      platform::AfxMessageBox(
          withFile ? platform::G("已运行的EFAD2000没有响应,文件\"") + cmd.m_strFileName + platform::G("\"未能打开.")
                   : platform::G("已运行的EFAD2000没有响应."),
          platform::MB_OK | platform::MB_ICONSTOP);
      return false;
    }
  }
  if (workFolder_->GetState() == platform::WorkFolder::State::kNone) {
    startExitCode_ = 1;
    platform::AfxMessageBox(NoWorkFolderMessage(workFolder_->Trials()), platform::MB_OK | platform::MB_ICONSTOP);
    workFolder_.reset();
    return false;
  }
  if (!printJob) {
    instance_ = std::make_unique<SingleInstance>(workFolder_->Path());
    instance_->Listen();
  }
  return true;
}

void CEFADApp::TellRefusedFolders() {
  if (!workFolder_) return;
  std::string refused;
  for (const platform::WorkFolderTrial& trial : workFolder_->Refusals())
    refused += platform::G("EFAD2000的临时数据目录\"") + FolderText(trial.folder) + "\"" + TrialCause(trial) +
               platform::G(", 为安全起见不使用该目录.\n");
  platform::ProfileStore& profile = platform::CurrentProfile();
  if (refused.empty()) {
    profile.DeleteEntry(kWorkFolderSection, kRefusedEntry);
    return;
  }
  // Said once: the same refusals are not told again at the next start.
  if (profile.GetString(kWorkFolderSection, kRefusedEntry) == refused) return;
  profile.WriteString(kWorkFolderSection, kRefusedEntry, refused);
  platform::AfxMessageBox(refused + platform::G("现在使用的临时数据目录是\"") + m_tempFolder + "\".",
                          platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

}  // namespace app
