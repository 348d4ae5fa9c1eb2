// Packing instruction files fed arbitrary bytes: the file read as a
// document (any form the document reader takes, a coded one asking for its
// password, which is refused) and its lines turned into the instruction
// records of a plain package and of an installer script, as the packer
// writes them. The program's state for opening documents is left as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "document/app_services.h"
#include "document/files/coded_file_stream.h"
#include "document/packages/package_writer.h"
#include "platform/cfile.h"
#include "platform/prompter.h"
#include "scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scopedPrompter(prompter);
  const std::filesystem::path file = fuzzing::PutFile("notes.txt", fuzzing::Bytes(data, size));
  document::PackSettings settings;
  settings.instructionFile = file.string();
  const std::optional<std::vector<std::string>> lines = document::ReadInstructionLines(settings);
  fuzzing::Check(!document::TheAppState().preparedCoding.has_value());
  if (!lines) return 0;
  fuzzing::Check(lines->size() <= 8000);

  for (const int kind : {document::kPackageVpa, document::kPackageInstaller}) {
    settings.kind = kind;
    settings.runMode = kind == document::kPackageInstaller && size % 2 == 1;
    platform::CMemFile records;
    document::CodedFileStream out(4096, &records, document::kCodingLzhuf);
    document::WriteInstructionRecords(out, *lines, settings);
    fuzzing::Check(out.Flush());
  }
  return 0;
}
