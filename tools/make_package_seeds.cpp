// Writes the seed files of the package reader fuzz target: small packages
// without password, with instructions, split into volumes (volume 0 only), as
// a self-extracting program, and a hostile package of 40,000 nested folders
// (also the document tests' data/deep_nesting.vpa: the seed without its first
// byte). Each seed is the package with a first control byte (bit 0:
// self-extracting form). Build against the libraries:
//   g++ -std=c++20 -fsanitize=address,undefined -I. tools/make_package_seeds.cpp \
//       build/<dir>/document/libdocument.a build/<dir>/textcore/libtextcore.a \
//       build/<dir>/platform/libplatform.a $(pkg-config --libs Qt6Widgets) -o /tmp/make_package_seeds
//   /tmp/make_package_seeds fuzz/corpus/package_reader
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "document/packages/package.h"

namespace fs = std::filesystem;

static void Put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

static std::string Get(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make_package_seeds <corpus folder>\n";
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path work = fs::temp_directory_path() / "efad_package_seeds";
  fs::remove_all(work);
  const fs::path src = work / "src";
  Put(src / "readme.txt", "A small package.\r\n");
  Put(src / "empty.dat", "");
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + " of the text\r\n";
  Put(src / "sub" / "text.txt", text);
  Put(src / "sub" / "deeper" / "x.bin", std::string(300, '\x5A'));
  Put(work / "notes.txt", "First note\r\nSecond note\r\n");
  fs::create_directories(out);

  auto pack = [&](document::PackSettings settings, const std::string& seed, char control) {
    document::PackageFileList list;
    document::BuildPackageList(list, work.string(), {"src"}, {});
    if (!document::PackFiles(list, settings, nullptr, {}, work).done) {
      std::cerr << "packing " << seed << " failed\n";
      return;
    }
    Put(out / seed, std::string(1, control) + Get(settings.output));
  };
  document::PackSettings plain;
  plain.output = (work / "plain.vpa").string();
  pack(plain, "plain.bin", 0);
  document::PackSettings notes = plain;
  notes.output = (work / "notes.vpa").string();
  notes.instructionFile = (work / "notes.txt").string();
  notes.presetFolder = "/opt/target";
  notes.fixedDate = true;
  notes.givenTime = 132000000000000000ULL;
  notes.extraBytes = 5;
  pack(notes, "notes.bin", 0);
  // Volume 0 of a split package (the data of later volumes is missing).
  Put(src / "big.bin", [] {
    std::string s(6000, '\0');
    unsigned v = 1;
    for (auto& c : s) c = static_cast<char>((v = v * 1103515245u + 12345u) >> 24);
    return s;
  }());
  document::PackSettings split = plain;
  split.output = (work / "split.vpa").string();
  split.volumeSize = 3000;
  pack(split, "split_volume0.bin", 0);
  fs::remove(src / "big.bin");
  // A self-extracting program with a made-up image of two holes.
  std::vector<std::uint8_t> image(200, 0x90);
  std::vector<std::pair<std::uint16_t, std::uint16_t>> holes = {{20, 40}, {100, 16}};
  auto record = document::MakeSelfExtractorRecord(image, holes);
  std::string data;
  auto put32 = [&data](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data += static_cast<char>(v >> (8 * i));
  };
  std::uint32_t length = static_cast<std::uint32_t>(record.size() + 4);
  put32(16);
  put32(16);
  put32(16);
  put32(16 + length);
  std::uint64_t p = data.size();
  put32(length);
  p += 4;
  for (std::uint8_t b : record) data += static_cast<char>(b ^ ((p++ & 0xFF) ^ 0x3D));
  Put(work / "ZOZAVAV1.OVI", data);
  document::PackSettings self = plain;
  self.kind = document::kPackageSelfExtract;
  self.output = (work / "setup.exe").string();
  pack(self, "self_extracting.bin", 1);
  // 40,000 folders, each inside the one before: paths far beyond any file
  // system's limit from a package of a few kilobytes.
  {
    document::PackageFileList deep;
    deep.AddRoot((work / "deep").string());
    for (int i = 1; i <= 40000; ++i) {
      auto& e = deep.AddEntry();
      e.name = "a";
      e.flags = document::kPkgFolder;
      e.parent = i - 1;
    }
    document::PackSettings settings = plain;
    settings.output = (work / "deep.vpa").string();
    if (document::PackFiles(deep, settings, nullptr, {}, work).done)
      Put(out / "deep_nesting.bin", std::string(1, '\0') + Get(settings.output));
    else std::cerr << "packing deep_nesting.bin failed\n";
  }
  fs::remove_all(work);
  return 0;
}
