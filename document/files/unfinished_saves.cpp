/*
 * Decides what an open should use when saves of the file did not end, and handles their copies on
 * the way. SettleUnfinishedSaves looks the copies up, lets a running save win at once, and
 * otherwise puts the newest one to the user. The answer restores the file, dismisses copies or
 * leaves everything as it stands. The result starts as kOpenFile, and its copy member is filled
 * only together with kOpenCopy. Message text is built in GBK, while paths are held in UTF-8.
 */
#include "document/files/unfinished_saves.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"

namespace document {

namespace {

using platform::G;

std::string Quoted(const std::filesystem::path& path) { return "\"" + platform::Utf8ToGbk(path.string()) + "\""; }

// Gives local time, or an empty string when the conversion fails; DescribeSaveCopy then leaves the
// time out with its comma.
std::string SavedAtText(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return {};
  char text[32];
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) > 0 ? std::string(text) : std::string();
}

// AT_EACCESS tests the effective user and group ids, which an actual open would be judged by;
// plain access() would test the real ones.
bool MayWrite(const std::filesystem::path& file) { return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0; }

}  // namespace

std::string DescribeSaveCopy(const platform::SaveCopy& copy) {
  std::string text = G("用户 ") + platform::Utf8ToGbk(copy.saverName);
  const std::string when = SavedAtText(copy.savedAt);
  if (!when.empty()) text += ", " + when;
  return text;
}

UnfinishedSaveChoice SettleUnfinishedSaves(std::string_view path, bool mayRestore) {
  UnfinishedSaveChoice choice;
  const std::filesystem::path host = platform::ResolvePathNoCase(platform::GbkToUtf8(path));
  std::vector<platform::SaveCopy> copies = platform::FindUnfinishedSaves(host);
  if (copies.empty()) return choice;
  // A save that writes the file now: its whole contents, which the file
  // is about to hold.
  for (const platform::SaveCopy& copy : copies) {
    // Checked before the sort, so a running save wins even over a newer stopped one, and without
    // any question or regard to mayRestore.
    if (copy.state != platform::SaveCopyState::kRunning) continue;
    choice.kind = UnfinishedSaveChoice::kOpenCopy;
    choice.copy = copy;
    return choice;
  }
  // The latest save is the one the file stands by; copies of earlier saves
  // stopped before they wrote tell nothing more once it is settled.
  std::sort(copies.begin(), copies.end(),
            [](const platform::SaveCopy& a, const platform::SaveCopy& b) { return a.savedAt > b.savedAt; });
  const platform::SaveCopy copy = copies.front();
  // Starts at 1 because the caller deals with the front copy itself. Older copies that were cut
  // short are kept.
  auto settleOthers = [&copies] {
    for (std::size_t i = 1; i < copies.size(); ++i)
      if (copies[i].state == platform::SaveCopyState::kNotWritten) platform::DismissSaveCopy(copies[i].path);
  };
  const std::string file = "\"" + std::string(path) + "\"";
  const std::string who = DescribeSaveCopy(copy);
  const bool cutShort = copy.state == platform::SaveCopyState::kCutShort;
  // Without the right to restore, no copy is dismissed: a cut-short save opens from its copy after
  // a notice.
  if (!mayRestore || !MayWrite(copy.target)) {
    if (!cutShort) return choice;  // the file is whole
    platform::AfxMessageBox(G("文件") + file + G("上次存盘(") + who +
                                G(")时被中断, 文件内容不完整; 您不能改写这个文件.\r\r现在打开的是那次存盘保存在") +
                                Quoted(copy.path) + G("中的完整内容."),
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
    choice.kind = UnfinishedSaveChoice::kOpenCopy;
    choice.copy = copy;
    return choice;
  }
  const std::string question =
      cutShort
          ? G("文件") + file + G("上次存盘(") + who + G(")时被中断, 文件内容不完整.\r\r那次存盘的完整内容保存在") +
                Quoted(copy.path) + G("中. 是否用它恢复这个文件?\r\r选择\"否\"将打开不完整的文件, 下次打开时还会提示.")
          : G("文件") + file + G("上次存盘(") + who +
                G(")时被中断, 文件还没有写入, 仍是存盘前的完整内容.\r\r那次存盘的内容保存在") + Quoted(copy.path) +
                G("中. 是否用它替换这个文件?\r\r选择\"否\"将删除那次存盘的内容.");
  switch (platform::AfxMessageBox(question, platform::MB_YESNOCANCEL | platform::MB_ICONEXCLAMATION)) {
    case platform::IDYES: {
      // On success the kind stays kOpenFile, so the restored file is what gets opened. On failure
      // the older copies are left alone and this one is opened instead.
      const std::error_code error = platform::RestoreFromSaveCopy(copy);
      if (!error) {
        settleOthers();
        return choice;
      }
      platform::AfxMessageBox(G("文件") + file + G("没有能恢复.\r\r原因: ") + platform::FileErrorCause(error) +
                                  G("\r\r现在打开的是那次存盘保存在") + Quoted(copy.path) + G("中的完整内容."),
                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
      choice.kind = UnfinishedSaveChoice::kOpenCopy;
      choice.copy = copy;
      return choice;
    }
    case platform::IDNO:
      // The file as it is; a copy of a save that wrote nothing goes, one of
      // a save cut short stays for the next open.
      if (!cutShort) {
        platform::DismissSaveCopy(copy.path);
        settleOthers();
      }
      return choice;
    // Cancel, or any answer but Yes and No, dismisses no copy.
    default: choice.kind = UnfinishedSaveChoice::kOpenNothing; return choice;
  }
}

}  // namespace document
