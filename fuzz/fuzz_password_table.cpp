// The personal password table file fed arbitrary bytes: its header is read
// and checked against the super password, then the table itself. A file
// that is read leaves the super password and the path in entries 0 and 1
// and whole pairs of a password (1 to 32 bytes) and its entry (at most 99
// bytes) after them; any other file is refused without a change.
//
// The keys of a header are slow to derive on purpose: the target derives
// them once for each header it meets (the seeds' and those mutated), so
// that the table's body is fuzzed at full speed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "document/files/passwords.h"
#include "platform/cfile.h"
#include "scratch_folder.h"

namespace {

// The super password of the seed files.
constexpr std::string_view kSuperPassword = "FUZZTABLE";
constexpr std::string_view kDisplayPath = "C:\\EFAD\\MINE.PWD";

const std::optional<document::PasswordTableKeys>& KeysOf(const std::array<std::uint8_t, 84>& header) {
  static std::map<std::array<std::uint8_t, 84>, std::optional<document::PasswordTableKeys>> known;
  if (known.size() > 4096) known.clear();
  auto it = known.find(header);
  if (it == known.end()) it = known.emplace(header, document::PasswordTableKeysFor(header, kSuperPassword)).first;
  return it->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = fuzzing::PutFile("table.pwd", fuzzing::Bytes(data, size));
  const auto header = document::ReadPasswordTableHeader(file);
  fuzzing::Check(!header || size >= header->size());
  if (!header) return 0;
  const std::optional<document::PasswordTableKeys>& keys = KeysOf(*header);
  if (!keys) return 0;

  document::PasswordTable table;
  table.Add("KEPT");
  platform::CMemFile body(std::vector<std::uint8_t>(data + header->size(), data + size));
  const document::PasswordFileResult result =
      document::ReadPasswordTableBody(table, body, *keys, kSuperPassword, kDisplayPath);
  if (result != document::PasswordFileResult::kDone) {
    fuzzing::Check(table.Size() == 1 && table.At(0) == "KEPT");
    return 0;
  }
  fuzzing::Check(table.Size() >= 2 && table.Size() % 2 == 0);
  fuzzing::Check(table.At(0) == kSuperPassword && table.At(1) == kDisplayPath);
  for (int j = 2; j + 1 < table.Size(); j += 2) {
    fuzzing::Check(!table.At(j).empty() && table.At(j).size() <= 32);
    fuzzing::Check(table.At(j + 1).size() <= 99);
  }
  return 0;
}
