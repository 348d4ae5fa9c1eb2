// Writes the seed files of the coded-stream and LZHUF fuzz targets from the
// GBK sample text. Build against the document and platform libraries:
//   g++ -std=c++20 -I. tools/make_coded_seeds.cpp build/<dir>/document/libdocument.a \
//       build/<dir>/platform/libplatform.a -o /tmp/make_coded_seeds
//   /tmp/make_coded_seeds tests/document/data/zh_cn_coreutils.gbk fuzz/corpus
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "document/files/block_codecs.h"
#include "document/files/coded_file_stream.h"
#include "document/files/coded_header.h"
#include "document/files/lzhuf.h"
#include "platform/cfile.h"
#include "platform/cp936.h"

using Bytes = std::vector<std::uint8_t>;

static void Save(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The coded-stream fuzzer takes its first byte as the control byte; the key
// byte i is control * (i + 1).
static std::array<std::uint8_t, 16> FuzzKey(std::uint8_t control) {
  std::array<std::uint8_t, 16> key{};
  for (int i = 0; i < 16; ++i) key[i] = static_cast<std::uint8_t>(control * (i + 1));
  return key;
}

static Bytes Coded(unsigned mode, std::uint8_t control, const std::string& text, int bufferSize) {
  platform::CMemFile file;
  document::CodedFileStream stream(bufferSize, &file, mode, FuzzKey(control));
  stream.Write(text.data(), text.size());
  stream.Flush();
  Bytes out{control};
  const Bytes& data = file.Data();
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_coded_seeds sample.gbk corpus-dir\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::string corpus = argv[2];
  std::string part = text.substr(20000, 3000);

  Bytes plain{0x05};  // buffer 1024, old soft returns on
  plain.insert(plain.end(), part.begin(), part.end());
  plain.insert(plain.end(), {0x8D, 0x8A, 'A', '\r', '\r', '\n', 0x0C, 'B', 0x1A});
  Save(corpus + "/coded_stream/plain_text", plain);

  std::u16string wide = platform::GbkToUtf16(part.substr(0, 600));
  Bytes utf16{0x01, 0xFF, 0xFE};
  for (char16_t u : wide) {
    utf16.push_back(static_cast<std::uint8_t>(u));
    utf16.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  Save(corpus + "/coded_stream/utf16_text", utf16);

  Save(corpus + "/coded_stream/lzhuf_blocks", Coded(document::kCodingLzhuf, 0x02, text.substr(30000, 9000), 4096));
  Save(corpus + "/coded_stream/lzhuf_stored", Coded(document::kCodingLzhuf, 0x03, "x", 16382));
  Save(corpus + "/coded_stream/dos_blocks", Coded(document::kCodingDos, 0x02, text.substr(50000, 7000), 4096));

  std::array<std::uint8_t, 84> header{};
  std::array<std::uint8_t, 16> key{};
  document::MakeCodedHeader(header, document::kCodedKindDos, "@", {}, key);
  Bytes dosHeader{0x00};
  dosHeader.insert(dosHeader.end(), header.begin(), header.begin() + 19);
  Save(corpus + "/coded_stream/dos_header", dosHeader);

  // LZHUF seeds: the fuzzer takes key byte 15 from the block's first byte,
  // which the cipher does not change.
  document::LzhufEncoder encoder;
  for (std::size_t size : {std::size_t{40}, std::size_t{700}, std::size_t{5000}}) {
    std::string plainPart = text.substr(70000, size);
    Bytes plainBytes(plainPart.begin(), plainPart.end());
    Bytes block(size + 4);
    std::array<std::uint8_t, 16> k{};
    std::size_t n = encoder.EncodeBlock(plainBytes, block, k);
    k[15] = block[0];
    n = encoder.EncodeBlock(plainBytes, block, k);
    block.resize(n);
    Save(corpus + "/lzhuf/block_" + std::to_string(size), block);
  }
  Bytes dos;
  document::EncodeDosBlocks(Bytes(text.begin() + 90000, text.begin() + 93166), 0, dos);
  Save(corpus + "/lzhuf/dos_chunk", dos);
  return 0;
}
