// The job folder's settings files fed arbitrary contents, given as one input
// split at lines "@@": the distribution parameters sjzl.dat, the table title
// file SJCSZL.DAT and the station table LJTSFBSJ.DAT. The front end and the
// drawing steps each read them their own way; what both take they must read
// alike, and a damaged file ends in the dialog's message, never a crash.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "check.h"
#include "platform/prompter.h"
#include "scratch_folder.h"
#include "zentrix/frontend/params.h"
#include "zentrix/frontend/station_table.h"
#include "zentrix/scripts/job_files.h"

namespace {

bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scopedPrompter(prompter);
  std::string_view parts[3];
  fuzzing::SplitFiles(fuzzing::Bytes(data, size), parts);
  fuzzing::PutFile("sjzl.dat", parts[0]);
  fuzzing::PutFile("SJCSZL.DAT", parts[1]);
  fuzzing::PutFile("LJTSFBSJ.DAT", parts[2]);
  const std::filesystem::path& job = fuzzing::ScratchFolder();

  const auto parameters = zentrix::ReadDistributionParameters(job);
  const auto boxes = zentrix::LoadParameters(job);
  fuzzing::Check(boxes.has_value() == parameters.has_value());
  // The boxes' texts read back as the dialog's numbers.
  if (boxes) (void)zentrix::ParametersOf(*boxes);
  const auto coefficients = zentrix::scripts::ReadCoefficients(job);
  if (coefficients) {
    fuzzing::Check(parameters.has_value());
    for (std::size_t i = 0; i < 5; ++i) {
      fuzzing::Check((*coefficients)[i] != 0 && std::isfinite((*coefficients)[i]));
      fuzzing::Check(Same((*coefficients)[i], parameters->coefficients[i]));
    }
  }

  const auto title = zentrix::ReadTableTitle(job);
  const auto scriptTitle = zentrix::scripts::ReadTableTitle(job);
  fuzzing::Check(title.has_value() == scriptTitle.has_value());
  if (title) fuzzing::Check(title->title == *scriptTitle);

  const auto range = zentrix::ReadKmRange(job);
  const auto scriptRange = zentrix::scripts::ReadKilometreRange(job);
  fuzzing::Check(range.has_value());
  if (scriptRange) fuzzing::Check(scriptRange->first == range->first && scriptRange->last == range->last);
  return 0;
}
