// Zentrix's readers of outside files on arbitrary contents: a TSF file of
// any of the four packages (the first byte chooses), its conversion into the
// station table, and the three table documents from the same bytes taken as
// the distribution program's result tables. The job folder is the
// target's own, in memory, emptied before each input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "check.h"
#include "platform/launcher.h"
#include "platform/prompter.h"
#include "scratch_folder.h"
#include "zentrix/frontend/documents.h"
#include "zentrix/frontend/import.h"
#include "zentrix/frontend/record_file.h"
#include "zentrix/frontend/station_table.h"

namespace {

const std::filesystem::path& Job() { return fuzzing::ScratchFolder(); }

void Put(const char* name, std::string_view bytes) { fuzzing::PutFile(name, bytes); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scopedPrompter(prompter);
  platform::RecordingLauncher launcher;
  platform::ScopedLauncher scopedLauncher(launcher);
  const auto package = static_cast<zentrix::Package>(data[0] % 4);
  std::string_view bytes(fuzzing::Bytes(data + 1, size - 1));
  fuzzing::EmptyScratchFolder();

  Put("in.tsf", bytes);
  if (zentrix::ImportTsfFile(package, Job() / "in.tsf", Job())) {
    zentrix::ConvertPackageCsv(zentrix::FileInFolder(Job(), zentrix::PackageCsvName(package)), Job());
  }
  // The same bytes as a station table and as result tables.
  Put("LJTSFBSJ.DAT", bytes.substr(0, 4096));
  Put("DPGC.OUT", bytes);
  Put("dygltsfb.out", bytes);
  if (auto range = zentrix::ReadKmRange(Job())) {
    // Only a short job reads its kilometre tables.
    if (!range->Empty() && range->last - range->first < 4) {
      for (long long k = range->first; k <= range->last; ++k) Put(("DP" + std::to_string(k) + ".OUT").c_str(), bytes);
    }
    if (range->last - range->first < 4) zentrix::WriteQuantityTableDocument(Job());
  }
  zentrix::WriteProcessTableDocument(Job());
  zentrix::WritePerKmTableDocument(Job());

  zentrix::RecordReader reader{std::string(bytes)};
  std::size_t items = 0;
  while (auto item = reader.Next()) {
    if (++items > bytes.size() + 1) __builtin_trap();  // every item takes at least one byte or separator
  }
  return 0;
}
