// The inputs of the per-kilometre quantity table script fed arbitrary
// contents, given as one input split at lines "@@": the per-kilometre
// summary 每公里土石方数量汇总数据.DAT, the distribution parameters sjzl.dat
// and the table title file SJCSZL.DAT. The script is written (or the run
// ends in its message, never in a crash); either way no page file is left
// in the job folder, and a script is there exactly when the run says it
// wrote one. The job folder is the target's own, in memory, emptied before
// each input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "check.h"
#include "platform/cp936.h"
#include "platform/launcher.h"
#include "platform/prompter.h"
#include "scratch_folder.h"
#include "zentrix/scripts/quantity_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::ScriptedPrompter prompter;
  static platform::RecordingLauncher launcher;
  const std::filesystem::path& dir = fuzzing::ScratchFolder();
  platform::SetPrompter(&prompter);
  platform::SetLauncher(&launcher);
  fuzzing::EmptyScratchFolder();

  std::string_view parts[3];
  fuzzing::SplitFiles(fuzzing::Bytes(data, size), parts);
  fuzzing::PutFile("每公里土石方数量汇总数据.DAT", parts[0]);
  fuzzing::PutFile("sjzl.dat", parts[1]);
  fuzzing::PutFile("SJCSZL.DAT", parts[2]);

  const bool written = zentrix::scripts::WritePerKmQuantityScript(dir);
  fuzzing::Check(written == std::filesystem::exists(dir / "路基每公里土石方数量计算表.scr"));
  fuzzing::Check(written || !prompter.asked().empty());
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    fuzzing::Check(entry.path().filename().string().find("公里汇总分页") == std::string::npos);
  prompter.Clear();
  launcher.Clear();
  return 0;
}
