// The LZHUF coder's output pinned byte for byte: files written by the
// program before and after any change to the coder must be the same, so
// that each reads the other's. The digests are those of the bytes the coder
// made before its speed work. The test writes the bytes it checks (one file
// per case and form: <name>.blocks, <name>.run, <name>.stream) into the
// folder EFAD_LZHUF_DUMP names, so that an outside tool gives the digests:
//   mkdir -p /tmp/lzhuf-dump
//   EFAD_LZHUF_DUMP=/tmp/lzhuf-dump build/test/tests/document/document_tests
//       --gtest_filter='LzhufFrozen.*'        (one command line)
//   cd /tmp/lzhuf-dump && sha256sum *
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "document/files/coded_file_stream.h"
#include "document/files/lzhuf.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "tests/support/sha256.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace lzhuf_frozen_cases {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Key = std::array<std::uint8_t, 16>;

// Plain bytes per block of a stream with the 16382-byte buffer of a save.
constexpr std::size_t kBlock = 16376;

Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Key FrozenKey() {
  Key k{};
  for (int i = 0; i < 16; ++i) k[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return k;
}

// The message catalogue's lines with CR LF, repeated to at least `size`
// bytes and cut there: the prose of the saving benchmark.
Bytes CatalogueText(std::size_t size) {
  const Bytes all = FileBytes(std::string(EFAD_TEST_DATA) + "/data/zh_cn_coreutils.gbk");
  Bytes text;
  while (!all.empty() && text.size() < size) {
    for (std::size_t at = 0; at < all.size() && text.size() < size;) {
      std::size_t end = at;
      while (end < all.size() && all[end] != '\n') ++end;
      std::size_t stop = end;
      if (stop > at && all[stop - 1] == '\r') --stop;
      text.insert(text.end(), all.begin() + static_cast<std::ptrdiff_t>(at),
                  all.begin() + static_cast<std::ptrdiff_t>(stop));
      text.push_back('\r');
      text.push_back('\n');
      at = end + 1;
    }
  }
  text.resize(std::min(text.size(), size));
  return text;
}

// The catalogue's lines as a save hands them to the coder: each line's
// stored bytes (its line-end byte first) after their 16-bit length.
Bytes CatalogueRecords(std::size_t size) {
  const Bytes text = CatalogueText(size);
  Bytes records;
  for (std::size_t at = 0; at < text.size() && records.size() < size;) {
    std::size_t end = at;
    while (end < text.size() && text[end] != '\r') ++end;
    const std::size_t length = end - at + 1;
    records.push_back(static_cast<std::uint8_t>(length));
    records.push_back(static_cast<std::uint8_t>(length >> 8));
    records.push_back('\n');
    records.insert(records.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                   text.begin() + static_cast<std::ptrdiff_t>(end));
    at = end + 2;
  }
  records.resize(std::min(records.size(), size));
  return records;
}

// Ruled table rows and sentences with print-control codes, lines ending
// hard or soft: the ruled document of the saving benchmark, cut at `size`.
Bytes RuledText(std::size_t size) {
  const std::string rows[] = {
      platform::G("┌────┬────┬───┐"), platform::G("│K12+340 │1234.56 │789.01│"),
      platform::G("├────┼────┼───┤"), platform::G("│K12+360 │98.5    │12.25 │"),
      platform::G("└────┴────┴───┘"),
  };
  const std::string sentence = platform::G("本段挖方用于填方，余方弃于弃土场。");
  const std::string codes = {'\x88', '\x32', '\x8A', '\x3B'};
  Bytes text;
  for (int i = 0; text.size() < size; ++i) {
    std::string line = i % 10 < 5 ? rows[i % 5] : (i % 4 == 0 ? codes : std::string()) + sentence;
    line += i % 7 == 3 ? "\r\r" : "\r\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  text.resize(size);
  return text;
}

struct FrozenCase {
  const char* name;
  Bytes (*make)();
  const char* blocks;  // every block of kBlock plain bytes, ciphered, heads included
  const char* run;     // one run of the bare coder, no cipher
  const char* stream;  // the coded stream of a save: blocks and their checksums
};

Bytes Empty() { return {}; }
Bytes OneByte() { return {0xB0}; }
// Far longer than the longest match: string after string matches in full.
Bytes LongRun() { return Bytes(10000, ' '); }
Bytes WindowLess1() { return CatalogueText(4095); }
Bytes Window() { return CatalogueText(4096); }
Bytes WindowMore1() { return CatalogueText(4097); }
// Stored blocks, and a run whose tree is rebuilt many times.
Bytes Random2Mb() {
  std::mt19937 rng(90);
  Bytes b(2 * 1024 * 1024);
  for (std::uint8_t& c : b) c = static_cast<std::uint8_t>(rng() >> 24);
  return b;
}
Bytes Catalogue1Mb() { return CatalogueText(1024 * 1024); }
Bytes CatalogueRecords1Mb() { return CatalogueRecords(1024 * 1024); }
Bytes Ruled1Mb() { return RuledText(1024 * 1024); }
Bytes GbkSample() { return FileBytes(std::string(EFAD_TEST_DATA) + "/../textcore/data/zh_CN_sample.gbk"); }

const FrozenCase kCases[] = {
    {"empty", Empty, "b8811852747cfa3620c3dd2af5d59498c240f208e689b4052bac934c29faf094",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"one-byte", OneByte, "53f68db9af2d0d236a38d252c0a9163c022c451e1cb3fe3a3c38acb75b8cb0b1",
     "dabd3aff769f07eb2965401eb029974ebba3407afd02b26ddb564ea5f8efae72",
     "959e25c16d08c00c70e5990e9c0f157a93eb4c1632936ef03f67b6fe2ab48d9d"},
    {"long-run", LongRun, "8e293ed223b57a3a9715e042b5bceb6b07edb089bd9a1c7d9d4c813e3966882b",
     "31695216b230bb53c7cfd703bd612d84754816c35744072c3ce8d5a00a12f86b",
     "3439f20c021691ac9eb1bfc9e80f680467ef49bc53c59211aea46feb2ebdd21a"},
    {"window-less-1", WindowLess1, "fade349a27d93ce0335cdbaba4f353e40c81cef4d0abc6511dbf9be142ce5a10",
     "e6f50a5524ce2eaa212a12b31e5057eaba6fd88d53d914aff5226ad1bbc1c8d6",
     "e871f3cf3cf0ca48406037b9045093b48630de94ea33f8f327a59469b5aa52e2"},
    {"window", Window, "b402a48898c780294c825c8d1d115bfc61174497da2dd391275df6872d1f889c",
     "d86e4f14b14fdf3d5f2fd05c3751d58e52842b9e801e82884386782998330974",
     "43bd924563fed75785dea127d9ac5fd133d5c84914de8d109a2b636db2a33f90"},
    {"window-more-1", WindowMore1, "b2033abece9535e13bf2aa551b4d5b7e4ede58f26586a7a6ac9f3362e19bfd5f",
     "a8f66804a48b5a0109e338b3e9e8c2ff611fa8bee7fdfe19510ce9d052eaa7d2",
     "e7c2f08cc5d97fdadedc37a9804d9d1a2accfc515905c8807e6620a2e94f99ad"},
    {"random-2mb", Random2Mb, "88d0c11d653122959644034b0c7b2ebf75cc7d44b234a5c097336c3208e5e129",
     "dd201ede2f2d88a604397ffa2d4fc586622688109dd2b92f21847195c368d8b7",
     "0a2537c5cf8caf4c652f0b72c59fd3917e3cb012d901ab5523edb46e2408bbb1"},
    {"catalogue-1mb", Catalogue1Mb, "5288dfb28371a3989a7f20c41c4d78f6f109b4d2c8347b41b2f0dcd554729b7c",
     "b7768325a3d3656eb960799e8de3725a27f8eb74f337c140be07ae85e9416be2",
     "1af3b6182c567c2f2c7f9e6bf423988d3e4f12b0e2509eb959b0bb468b240176"},
    {"catalogue-records-1mb", CatalogueRecords1Mb, "77db9635173b9cf00401a1763679d8417c59b28c5b07cd71a96324e419df0aac",
     "ad2658ffeb31f4233509f9ff866677564c53715f1c5b21112b4b8304ae37df91",
     "bcfe90c52f873fd98b65b88b37ce37ed2231dfff0f6087643cd5e351b3e2ef53"},
    {"ruled-1mb", Ruled1Mb, "0eabb7faeb22b26f593e8a63224003fc42706320c14abbc0b2a47c782cdc3e32",
     "8eca9bce42825cefc3d0df799976e47f20a5c2ba468e705cda153d9f61f4229c",
     "0d0f235689415884e40a4f188e1cf46b4de46a88f453e5e61735b07b74a4883d"},
    {"gbk-sample", GbkSample, "cdcbdc64266122f20e5377cf4487ee6d531ecf9432cf4a2670ed12cdd64c0889",
     "8934cc6dc504c8f10a802ea6919e6a33a0bd0b8c446e10488b31c61406589fde",
     "f27b2ea176a1b9f93567304b3f904fa64e15bab3bbdc3c4b065d9a05a95482ae"},
};

void Dump(const std::string& name, const Bytes& bytes) {
  const char* dir = std::getenv("EFAD_LZHUF_DUMP");
  if (dir == nullptr || *dir == '\0') return;
  std::ofstream out(std::string(dir) + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(LzhufFrozen, CodedBytesAreThoseOfTheFirstCoder) {
  const Key key = FrozenKey();
  ASSERT_EQ(efadtest::Sha256Hex(std::span<const std::uint8_t>()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  document::LzhufEncoder enc;
  document::LzhufEncoder bare;
  bare.SetCipherForTesting(false);
  document::LzhufDecoder dec;
  document::LzhufDecoder bareDec;
  bareDec.SetCipherForTesting(false);
  for (const FrozenCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes plain = c.make();

    // Block by block, as a save writes them; each block decodes back.
    Bytes blocks;
    Bytes block(kBlock + 4);
    Bytes back(kBlock);
    for (std::size_t at = 0; at < plain.size() || (at == 0 && plain.empty()); at += kBlock) {
      const std::size_t n = std::min(kBlock, plain.size() - at);
      const std::size_t m = enc.EncodeBlock(std::span<const std::uint8_t>(plain.data() + at, n), block, key);
      ASSERT_GT(m, 0u);
      blocks.insert(blocks.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(m));
      ASSERT_EQ(dec.DecodeBlock(std::span<const std::uint8_t>(block.data(), m), back, key), static_cast<int>(n));
      ASSERT_TRUE(std::equal(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(n),
                             plain.begin() + static_cast<std::ptrdiff_t>(at)))
          << "block at " << at;
      if (plain.empty()) break;
    }
    Dump(std::string(c.name) + ".blocks", blocks);
    EXPECT_EQ(efadtest::Sha256Hex(blocks), c.blocks);

    // One run of the bare coder over everything; it decodes back.
    const Bytes run = bare.EncodeRun(plain, key);
    Dump(std::string(c.name) + ".run", run);
    EXPECT_EQ(efadtest::Sha256Hex(run), c.run);
    Bytes whole(plain.size());
    EXPECT_EQ(bareDec.Decode(run, whole, plain.size(), key), plain.empty() ? 0 : 1);
    EXPECT_TRUE(whole == plain);

    // The coded stream of a save (its blocks coded side by side where the
    // process may use more than one processor).
    platform::CMemFile file;
    {
      document::CodedFileStream stream(16382, &file, document::kCodingLzhuf, key);
      stream.Write(plain.data(), plain.size());
      ASSERT_TRUE(stream.Flush());
    }
    const Bytes streamBytes(file.Data().begin(), file.Data().end());
    Dump(std::string(c.name) + ".stream", streamBytes);
    EXPECT_EQ(efadtest::Sha256Hex(streamBytes), c.stream);
  }
}

}  // namespace

}  // namespace lzhuf_frozen_cases
