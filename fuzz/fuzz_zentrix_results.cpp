// The distribution program's result files as the drawing scripts read them:
// the process table DPGC.OUT, a kilometre's quantity table DP12.OUT and the
// long-haul records YYJJFZL.DAT, given as one input split at lines "@@".
// The process rows and the distribution script are made from them; damaged
// files must end in the run's message, never in a crash. The job folder is
// the target's own, in memory, emptied before each input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "check.h"
#include "platform/launcher.h"
#include "platform/prompter.h"
#include "scratch_folder.h"
#include "zentrix/scripts/distribution_script.h"
#include "zentrix/scripts/process_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::ScriptedPrompter prompter;
  static platform::RecordingLauncher launcher;
  const std::filesystem::path& dir = fuzzing::ScratchFolder();
  platform::SetPrompter(&prompter);
  platform::SetLauncher(&launcher);
  fuzzing::EmptyScratchFolder();

  std::string_view parts[3];
  fuzzing::SplitFiles(fuzzing::Bytes(data, size), parts);
  fuzzing::PutFile("DPGC.OUT", parts[0]);
  fuzzing::PutFile("DP12.OUT", parts[1]);
  fuzzing::PutFile("YYJJFZL.DAT", parts[2]);
  fuzzing::PutFile("LJTSFBSJ.DAT",
                   "12000,\"K12+000\",,,,,,0,,0,,0,,0,,0,,0,\r\n12999,\"K12+999\",,,,,,0,,0,,0,,0,,0,,0,\r\n");
  fuzzing::PutFile("sjzl.dat", "1.16,1.09,1.26,1.3,1.31\r\n20,100,1000\r\n");
  fuzzing::PutFile("SJCSZL.DAT", "\"T\",1,2,3,4,5,6,7,8\r\n");

  if (zentrix::scripts::PrepareProcessData(dir)) {
    zentrix::scripts::DistributionScriptRun run(dir);
    run.WriteDistributionTableScript();
  }
  // What the run showed and started is let go of here, so that the input
  // frees all it took: libFuzzer looks for a leak in an input that does not.
  prompter.Clear();
  launcher.Clear();
  return 0;
}
