// The self-extractor program image fed arbitrary bytes, as the program's
// data file carries it (a coded record: its check value, the plain length
// and the LZHUF bytes of the image and its hole list). The input is the
// record after its check value, which the target puts in front so that the
// record is decoded at all. The record stands in the data file as the
// images of both program kinds; a small tree of files is packed into a
// self-extracting program with it, and a program that was made is released
// again: what comes out is what went in.
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "check.h"
#include "document/files/block_codecs.h"
#include "document/files/coded_header.h"
#include "document/packages/package_list.h"
#include "document/packages/package_packing.h"
#include "document/packages/package_reader.h"
#include "document/packages/package_self_extractor.h"
#include "document/packages/package_unpack.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// The data file with the record as its records 2 and 3 (each stored as its
// length and its bytes, scrambled by their positions).
std::string DataFile(const std::vector<std::uint8_t>& record) {
  std::string file;
  auto put32 = [&file](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(v >> (8 * i)));
  };
  const auto length = static_cast<std::uint32_t>(record.size() + 4);
  for (std::uint32_t start : {20u, 20u, 20u, 20 + length, 20 + 2 * length}) put32(start);
  for (int copy = 0; copy < 2; ++copy) {
    std::uint64_t p = file.size();
    put32(length);
    p += 4;
    for (std::uint8_t b : record) file.push_back(static_cast<char>(b ^ ((p++ & 0xFF) ^ 0x3D)));
  }
  return file;
}

// Every file below the folder with its bytes, by its path inside it.
std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    files[fs::relative(it->path(), folder).string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::ScriptedPrompter prompter;
  const fs::path& scratch = fuzzing::ScratchFolder();
  static const bool once = [&scratch] {
    platform::SetTempFolder(scratch / "temp");
    return true;
  }();
  (void)once;
  platform::ScopedPrompter scope(prompter);
  fuzzing::EmptyScratchFolder();
  fs::create_directories(scratch / "temp");
  fs::create_directories(scratch / "src" / "two");
  fuzzing::PutFile("src/one.txt", std::string(3000, 'a') + "end\r\n");
  fuzzing::PutFile("src/two/t.txt", "second file");

  std::vector<std::uint8_t> record(2, 0);
  record.insert(record.end(), data, data + size);
  const std::uint16_t check = document::BlockChecksum16(std::span<const std::uint8_t>(data, size), 0);
  record[0] = static_cast<std::uint8_t>(check);
  record[1] = static_cast<std::uint8_t>(check >> 8);
  fuzzing::PutFile("ZOZAVAV1.OVI", DataFile(record));
  const bool decodes = document::DecodeSelfExtractorRecord(record).has_value();

  document::PackageFileList list;
  if (!document::BuildPackageList(list, platform::Utf8ToGbk(scratch.string()), {"src"}, {})) std::abort();
  document::PackSettings settings;
  settings.kind = document::kPackageSelfExtract;
  settings.output = platform::Utf8ToGbk((scratch / "SETUP.EXE").string());
  document::PackageProgress progress;
  const document::PackResult packed = document::PackFiles(list, settings, &progress, {}, scratch);
  fuzzing::Check(packed.done == decodes);
  if (packed.done) {
    std::array<std::uint8_t, 16> key{};
    fuzzing::Check(document::CheckPackagePassword(scratch / "SETUP.EXE", document::kNoPassword, key));
    document::UnpackHooks hooks;
    hooks.chooseTarget = [&scratch](document::PackageFileList& chosen, std::string_view) {
      for (int i = 1; i <= chosen.GetLastIndex(); ++i) chosen.SelectEntry(i, true);
      return platform::Utf8ToGbk((scratch / "out").string());
    };
    fuzzing::Check(document::UnpackPackage(scratch / "SETUP.EXE", key, hooks).released);
    fuzzing::Check(Tree(scratch / "out") == Tree(scratch / "src"));
  }
  prompter.Clear();
  return 0;
}
