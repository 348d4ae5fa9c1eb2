/*
 * Starts the outside programs in the job folder, clears the generated work files out of it, and
 * supplies the clock text and the fixed message boxes. The three starters take the same path: the
 * launcher is tried first, and only a failed start builds a message through StartFailureText,
 * shows it and returns false. Message texts are converted to GBK with G before they reach the
 * prompter.
 */
#include "zentrix/frontend/commands.h"

#include <cstdio>
#include <vector>

#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/prompter.h"

namespace zentrix {

using platform::G;

std::string StartFailureText(std::string_view text) {
  std::string out(text);
  // Read from the launcher's state, so the callers build this text only after their Start has
  // failed.
  const std::string missing = platform::CurrentLauncher().Missing();
  // The program is there, but what runs it here is not (wine for a Windows
  // program): the message names it.
  if (!missing.empty()) out += G("\n\n缺少运行该程序所需的“") + missing + G("”，请先安装。");
  return out;
}

bool CAD(const std::filesystem::path& jobFolder) {
  if (platform::CurrentLauncher().Start(kAcadProgram, {}, jobFolder)) return true;
  platform::ShowMessage(StartFailureText(G("请先安装AutoCAD R14，路径为“C:\\Program Files\\AutoCAD R14\\”")),
                        G("链接错误"), platform::MB_OK | platform::MB_ICONEXCLAMATION);
  return false;
}

bool RunDistributionProgram(const std::filesystem::path& jobFolder) {
  if (platform::CurrentLauncher().Start(kDistributionProgram, {}, jobFolder)) return true;
  platform::ShowMessage(StartFailureText(G("调配文件找不到，请重新安装系统")), G("执行文件错误"),
                        platform::MB_OK | platform::MB_ICONEXCLAMATION);
  return false;
}

bool StartWordProcessor(const std::filesystem::path& jobFolder) {
  if (platform::CurrentLauncher().Start(kWordProcessorProgram, {}, jobFolder)) return true;
  platform::ShowMessage(StartFailureText(G("EFAD2000可能已删除，请重新安装系统")), G("链接错误"),
                        platform::MB_OK | platform::MB_ICONEXCLAMATION);
  return false;
}

bool ResetWorkFiles(const std::filesystem::path& jobFolder) {
  // The distribution program's tables, the per-kilometre work files and the
  // per-kilometre summary file. Every kind is deleted; the job counts as
  // already reset only when none of them was there.
  static const char* const kPatterns[] = {"dp*.out", "AAA*.DAT", "每公里土石方数量汇总数据.DAT"};
  // The paths are collected before anything is removed, because deleting during the walk could
  // change what the iterator visits. The list also tells whether there was anything to reset.
  std::vector<std::filesystem::path> doomed;
  std::error_code ec;
  for (const char* pattern : kPatterns) {
    for (std::filesystem::directory_iterator it(jobFolder, ec), end; !ec && it != end; it.increment(ec)) {
      // A failed type query gives false and skips the entry instead of throwing.
      std::error_code fec;
      if (!it->is_regular_file(fec)) continue;
      if (platform::WildcardMatchNoCase(pattern, it->path().filename().string())) doomed.push_back(it->path());
    }
  }
  if (doomed.empty()) {
    platform::ShowMessage(G("系统已经是初始状态"), G("系统状态"), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  for (const auto& p : doomed) {
    std::error_code rec;
    std::filesystem::remove(p, rec);
    // A file that vanished meanwhile sets no error. The first real failure ends the reset: files
    // before it in the list are already gone, those after it stay.
    if (rec) {
      platform::ShowMessage(G("无法删除文件“") + platform::Utf8ToGbk(p.filename().string()) + G("”"), G("系统状态"),
                            platform::MB_OK | platform::MB_ICONSTOP);
      return false;
    }
  }
  return true;
}

std::string ClockText(int hour, int minute, int second) {
  // Hours 0 and 12 both leave 0 and must show as 12: 0:30:00 gives "12:30:00 A", 13:05:09 gives
  // "01:05:09 P".
  int h12 = hour % 12;
  if (h12 == 0) h12 = 12;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d %c", h12, minute, second, hour < 12 ? 'A' : 'P');
  return buf;
}

void ShowAboutBox() {
  platform::ShowMessage(G("Zentrix Ver4.12  公路路基土石方调配\n技术支持：本系统编制组，请与设计室联系"), G("关于"),
                        platform::MB_OK | platform::MB_ICONINFORMATION);
}

void ShowHelpMessage() { platform::ShowMessage(G("请您查看有关的手册或向作者询问"), G("使用帮助"), platform::MB_OK); }

}  // namespace zentrix
