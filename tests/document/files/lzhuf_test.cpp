// The LZHUF block coder and its keyed byte cipher.
#include "document/files/lzhuf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/plain_lzhuf.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace lzhuf_cases {

namespace {

using document::LzhufDecoder;
using document::LzhufEncoder;
using Bytes = std::vector<std::uint8_t>;
using Key = std::array<std::uint8_t, 16>;
using testsupport::PlainLzhuf;

const Bytes& Sample() {
  static const Bytes text = [] {
    std::ifstream in(std::string(EFAD_TEST_DATA) + "/data/zh_cn_coreutils.gbk", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }();
  return text;
}

Key TestKey(std::uint8_t seed) {
  Key k{};
  for (int i = 0; i < 16; ++i) k[i] = static_cast<std::uint8_t>(seed * 31 + i * 17 + 5);
  return k;
}

Bytes Encode(LzhufEncoder& enc, const Bytes& plain, const Key& key) {
  Bytes out(plain.size() + 4);
  out.resize(enc.EncodeBlock(plain, out, key));
  return out;
}

unsigned Head(const Bytes& block) { return block[0] | (block[1] << 8); }

std::uint32_t Fnv1a(const Bytes& b) {
  std::uint32_t h = 2166136261u;
  for (std::uint8_t c : b) h = (h ^ c) * 16777619u;
  return h;
}

TEST(Lzhuf, OneByteIsStored) {
  LzhufEncoder enc;
  Key key = TestKey(1);
  Bytes block = Encode(enc, Bytes{'Q'}, key);
  ASSERT_EQ(block.size(), 3u);
  EXPECT_EQ(Head(block), 0x4001u);
  LzhufDecoder dec;
  std::array<std::uint8_t, 4> out{};
  EXPECT_EQ(dec.DecodeBlock(block, out, key), 1);
  EXPECT_EQ(out[0], 'Q');
}

TEST(Lzhuf, StoredCipherStartsAtTheLastKeyByte) {
  // The key is used reversed, starting at the low nibble of its last byte;
  // the stored-byte sum starts at 0x4E and runs over the ciphered bytes.
  LzhufEncoder enc;
  for (std::uint8_t last : {0x00, 0x07, 0x3F}) {
    Key key = TestKey(3);
    key[15] = last;
    Bytes plain = {0x00, 0x00, 0x00};
    Bytes block = Encode(enc, plain, key);
    ASSERT_EQ(block.size(), 5u);
    unsigned pos = last & 0x0F;
    std::uint8_t sum = 0x4E;
    for (int i = 0; i < 3; ++i) {
      std::uint8_t expect = static_cast<std::uint8_t>(key[15 - ((pos + i) & 15)] ^ sum);
      EXPECT_EQ(block[2 + i], expect) << "byte " << i << " last key byte " << int(last);
      sum = static_cast<std::uint8_t>(sum + expect);
    }
  }
}

TEST(Lzhuf, RepeatedLetterCodesShort) {
  LzhufEncoder enc;
  LzhufDecoder dec;
  Key key = TestKey(2);
  Bytes plain(100, 'A');
  Bytes block = Encode(enc, plain, key);
  EXPECT_LT(Head(block), 0x4000u);
  EXPECT_LT(block.size(), 30u);
  EXPECT_EQ(block.size(), Head(block) + 4);
  Bytes out(100);
  EXPECT_EQ(dec.DecodeBlock(block, out, key), 100);
  EXPECT_EQ(out, plain);
}

TEST(Lzhuf, RandomBytesAreStoredAndKeyed) {
  std::mt19937 rng(7);
  Bytes plain(64);
  for (auto& b : plain) b = static_cast<std::uint8_t>(rng());
  LzhufEncoder enc;
  LzhufDecoder dec;
  Key key = TestKey(4);
  Bytes block = Encode(enc, plain, key);
  ASSERT_EQ(block.size(), 66u);
  EXPECT_EQ(Head(block), 0x4040u);
  EXPECT_NE(Bytes(block.begin() + 2, block.end()), plain);
  Bytes out(64);
  EXPECT_EQ(dec.DecodeBlock(block, out, key), 64);
  EXPECT_EQ(out, plain);
  Key other = key;
  other[0] ^= 1;
  EXPECT_EQ(dec.DecodeBlock(block, out, other), 64);
  EXPECT_NE(out, plain);
}

TEST(Lzhuf, BlockIsCodedOnlyWhenShorterThanItsPlainBytes) {
  // Noise behind a run of one letter of growing length: the coded bytes
  // shrink past the plain length. A block is coded, with the bytes of the
  // same run coded without a limit, exactly when they are at least one
  // byte fewer than the plain bytes; otherwise it is stored. Both sides of
  // the edge come up: coded bytes as many as the plain ones, and one fewer.
  const std::size_t n = 600;
  std::mt19937 rng(3);
  Bytes noise(n);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  LzhufEncoder enc;
  LzhufDecoder dec;
  const Key key = TestKey(6);
  bool metEqual = false, metOneFewer = false;
  for (std::size_t letters = 0; letters <= 120; ++letters) {
    Bytes plain = noise;
    std::fill(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(letters), 'a');
    const Bytes run = enc.EncodeRun(plain, key);
    const Bytes block = Encode(enc, plain, key);
    metEqual = metEqual || run.size() == n;
    metOneFewer = metOneFewer || run.size() == n - 1;
    if (run.size() < n) {
      ASSERT_EQ(Head(block), run.size()) << letters;
      EXPECT_TRUE(std::equal(run.begin(), run.end(), block.begin() + 4)) << letters;
    } else {
      EXPECT_EQ(Head(block), 0x4000u + n) << letters;
    }
    Bytes out(n);
    ASSERT_EQ(dec.DecodeBlock(block, out, key), static_cast<int>(n)) << letters;
    EXPECT_EQ(out, plain) << letters;
  }
  EXPECT_TRUE(metEqual);
  EXPECT_TRUE(metOneFewer);
}

TEST(Lzhuf, RoundTripsRealTextAtManySizes) {
  const Bytes& text = Sample();
  LzhufEncoder enc;
  LzhufDecoder dec;
  Key key = TestKey(5);
  std::size_t offset = 0;
  for (std::size_t size : {2u, 3u, 5u, 59u, 60u, 61u, 200u, 4035u, 4036u, 4097u, 9000u, 16376u, 16383u}) {
    Bytes plain(text.begin() + static_cast<std::ptrdiff_t>(offset),
                text.begin() + static_cast<std::ptrdiff_t>(offset + size));
    offset += 1013;
    Bytes block = Encode(enc, plain, key);
    if (size >= 200) {
      EXPECT_LT(block.size(), size * 3 / 4) << size;
    }
    Bytes out(size);
    ASSERT_EQ(dec.DecodeBlock(block, out, key), static_cast<int>(size)) << size;
    EXPECT_EQ(out, plain) << size;
  }
}

TEST(Lzhuf, BlocksDoNotCarryState) {
  // The same plain bytes code to the same block, whatever came before.
  const Bytes& text = Sample();
  Bytes a(text.begin(), text.begin() + 3000);
  Bytes b(text.begin() + 5000, text.begin() + 9000);
  Key key = TestKey(6);
  LzhufEncoder fresh, used;
  Encode(used, b, key);
  EXPECT_EQ(Encode(fresh, a, key), Encode(used, a, key));
}

TEST(Lzhuf, DamagedBlocksAreRefused) {
  const Bytes& text = Sample();
  Bytes plain(text.begin(), text.begin() + 4000);
  Key key = TestKey(8);
  LzhufEncoder enc;
  LzhufDecoder dec;
  Bytes block = Encode(enc, plain, key);
  ASSERT_LT(Head(block), 0x4000u);
  Bytes out(16384);

  Bytes longer = block;  // coded bytes beyond what the decoder takes in
  longer.insert(longer.end(), {0, 0, 0, 0});
  longer[0] = static_cast<std::uint8_t>(Head(block) + 4);
  longer[1] = static_cast<std::uint8_t>((Head(block) + 4) >> 8);
  EXPECT_EQ(dec.DecodeBlock(longer, out, key), -1);

  Bytes bigPlain = block;  // plain length 0x4000 or more
  bigPlain[3] ^= 0x40;
  EXPECT_EQ(dec.DecodeBlock(bigPlain, out, key), -1);

  Bytes truncated(block.begin(), block.end() - 1);
  EXPECT_EQ(dec.DecodeBlock(truncated, out, key), -1);

  // The plain bytes must fit in the output.
  Bytes small(3999);
  EXPECT_EQ(dec.DecodeBlock(block, small, key), -1);

  Bytes negative = {0x00, 0x80};
  EXPECT_EQ(dec.DecodeBlock(negative, out, key), 0);

  EXPECT_EQ(dec.Decode(std::span<const std::uint8_t>(block).subspan(4), out, 0, key), 0);
  EXPECT_EQ(dec.Decode(std::span<const std::uint8_t>(block).subspan(4), small, 4000, key), -1);

  // More than a block holds is refused, not cut.
  Bytes tooLong(0x4000, 'a');
  Bytes room(0x4000 + 4);
  EXPECT_EQ(enc.EncodeBlock(tooLong, room, key), 0u);
}

TEST(Lzhuf, LongRunRebuildsTheTree) {
  // A run far longer than a block: the root frequency reaches its limit and
  // the tree is rebuilt with halved frequencies, on both sides alike.
  const Bytes& text = Sample();
  LzhufEncoder enc;
  LzhufDecoder dec;
  Key key = TestKey(11);
  Bytes run = enc.EncodeRun(text, key);
  EXPECT_LT(run.size(), text.size() / 2);
  Bytes out(text.size());
  EXPECT_EQ(dec.Decode(run, out, text.size(), key), 1);
  EXPECT_EQ(out, text);
  // A shorter plain length stops early and leaves coded bytes unread.
  EXPECT_EQ(dec.Decode(run, out, text.size() / 2, key), -1);
}

TEST(Lzhuf, RunsAreThoseOfThePlainCoder) {
  // Real text, noise, few letters, sparse changes in a short pattern (many
  // matches of one length at different distances), long runs of one byte,
  // GBK-like pairs, a run long enough to rebuild the tree, and repeated rows
  // (long stretches of full-length matches): the encoder's bit stream is the
  // plain coder's, byte for byte.
  const Bytes& text = Sample();
  std::mt19937 rng(21);
  std::vector<Bytes> inputs;
  for (std::size_t size : {1u, 2u, 3u, 59u, 60u, 61u, 62u, 119u, 600u, 4036u, 4097u, 16383u}) {
    const std::size_t offset = rng() % (text.size() - size);
    inputs.emplace_back(text.begin() + static_cast<std::ptrdiff_t>(offset),
                        text.begin() + static_cast<std::ptrdiff_t>(offset + size));
  }
  auto made = [&](std::size_t size, auto byteAt) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(byteAt(i));
    inputs.push_back(std::move(b));
  };
  made(3000, [&](std::size_t) { return rng(); });
  made(9000, [&](std::size_t) { return 'a' + rng() % 3; });
  made(12000, [&](std::size_t i) { return rng() % 40 == 0 ? rng() : "ab ab  abc"[i % 10]; });
  made(8000, [&](std::size_t i) { return i % 2000 == 1999 ? 'x' : ' '; });
  made(10000, [&](std::size_t i) { return i % 5 == 4 ? 0x20 : 0xB0 + rng() % 3; });
  made(70000, [&](std::size_t i) { return text[i % 5000] ^ (rng() % 97 == 0 ? 1 : 0); });
  // Table rows repeated far beyond the look-ahead, so that string after
  // string matches an earlier one in full, with a cell changed now and then
  // (a run of full matches ends on the changed byte and starts again behind
  // it) and rows whose lengths are near the look-ahead.
  const std::string rows[] = {"+------+------+------+\r\n", "| K12+340 | 1234.56 | 789.01 |\r\n",
                              "|        |        |                                       |\r\n",
                              std::string(59, '=') + "\n", std::string(61, '-') + "\n"};
  std::string table;
  while (table.size() < 40000) {
    std::string row = rows[rng() % 5];
    if (rng() % 9 == 0) row[rng() % row.size()] = static_cast<char>('0' + rng() % 10);
    table += row;
  }
  made(table.size(), [&](std::size_t i) { return static_cast<std::uint8_t>(table[i]); });
  made(30000, [&](std::size_t i) { return "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[i % 61]; });
  // Short inputs of few letters and spaces: the window wraps round after
  // the input has ended, and most strings have near neighbours.
  for (std::size_t size = 60; size <= 130; size += 5)
    for (const char* pattern : {" ", "ab ", "  a", "abcab cabbca"})
      made(size, [&](std::size_t i) { return pattern[i % std::strlen(pattern)]; });
  LzhufEncoder enc;
  enc.SetCipherForTesting(false);
  PlainLzhuf plainCoder;
  const Key key = TestKey(8);
  for (std::size_t n = 0; n < inputs.size(); ++n) {
    const Bytes run = enc.EncodeRun(inputs[n], key);
    EXPECT_TRUE(run == plainCoder.Run(inputs[n])) << "input " << n << ", " << inputs[n].size() << " bytes";
  }
}

TEST(Lzhuf, FrozenGoldenBlocks) {
  // Made once by this coder; a change means files written before and after
  // differ (signedness, table or tie-break drift).
  const Bytes& text = Sample();
  struct Golden {
    std::size_t offset, size;
    std::uint8_t keySeed;
    std::size_t blockSize;
    std::uint32_t hash;
  };
  const Golden goldens[] = {
      {0, 4096, 1, 1787u, 0xD3D283EEu},
      {60000, 16376, 9, 6139u, 0x872EFBA5u},
      {150000, 777, 200, 432u, 0xAD7A3191u},
  };
  LzhufEncoder enc;
  for (const Golden& g : goldens) {
    Bytes plain(text.begin() + static_cast<std::ptrdiff_t>(g.offset),
                text.begin() + static_cast<std::ptrdiff_t>(g.offset + g.size));
    Bytes block = Encode(enc, plain, TestKey(g.keySeed));
    EXPECT_EQ(block.size(), g.blockSize);
    EXPECT_EQ(Fnv1a(block), g.hash);
  }
}

TEST(Lzhuf, FrozenGoldenRepeatsAndRun) {
  // Short repeated patterns with sparse changes give many matches of equal
  // length at different distances (the tie-break), and a run over the whole
  // sample rebuilds the tree; both made once by this coder.
  Bytes pattern(16376);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    x = x * 1103515245u + 12345u;
    pattern[i] = static_cast<std::uint8_t>("abcab cabbca"[(i * 7 + i / 13) % 12]);
    if ((x >> 16) % 29 == 0) pattern[i] = static_cast<std::uint8_t>('A' + (x >> 24) % 5);
  }
  LzhufEncoder enc;
  const Bytes block = Encode(enc, pattern, TestKey(77));
  EXPECT_EQ(block.size(), 1810u);
  EXPECT_EQ(Fnv1a(block), 0x63AAFBE1u);
  const Bytes run = enc.EncodeRun(Sample(), TestKey(12));
  EXPECT_EQ(run.size(), 79324u);
  EXPECT_EQ(Fnv1a(run), 0x7200C5C3u);
}

// An LHA archive (level-0 header) holding one member coded with -lh1-.
std::uint16_t Crc16(const Bytes& b) {
  std::uint16_t crc = 0;
  for (std::uint8_t c : b) {
    crc ^= c;
    for (int i = 0; i < 8; ++i)
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
  }
  return crc;
}

Bytes LhaArchive(const Bytes& coded, const Bytes& plain) {
  auto put32 = [](Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const std::string name = "block.txt";
  Bytes h;
  h.push_back(0);  // header size, below
  h.push_back(0);  // header checksum, below
  for (char c : std::string("-lh1-")) h.push_back(static_cast<std::uint8_t>(c));
  put32(h, static_cast<std::uint32_t>(coded.size()));
  put32(h, static_cast<std::uint32_t>(plain.size()));
  put32(h, 0x5A210000);  // a DOS date and time
  h.push_back(0x20);     // attribute
  h.push_back(0);        // header level
  h.push_back(static_cast<std::uint8_t>(name.size()));
  for (char c : name) h.push_back(static_cast<std::uint8_t>(c));
  std::uint16_t crc = Crc16(plain);
  h.push_back(static_cast<std::uint8_t>(crc));
  h.push_back(static_cast<std::uint8_t>(crc >> 8));
  h[0] = static_cast<std::uint8_t>(h.size() - 2);
  unsigned sum = 0;
  for (std::size_t i = 2; i < h.size(); ++i) sum += h[i];
  h[1] = static_cast<std::uint8_t>(sum);
  h.insert(h.end(), coded.begin(), coded.end());
  h.push_back(0);  // end of the archive
  return h;
}

TEST(Lzhuf, CrossDecodesWithLha) {
  // The bare bit stream (cipher off) is the classic LZHUF stream: an
  // outside -lh1- decoder must give the plain bytes back.
  if (std::system("command -v lha >/dev/null 2>&1") != 0) GTEST_SKIP() << "lha (lhasa) not installed";
  const Bytes& text = Sample();
  std::string dir = std::string(EFAD_TEST_BINARY_DIR) + "/lzhuf_lha";
  std::system(("mkdir -p '" + dir + "'").c_str());
  LzhufEncoder enc;
  enc.SetCipherForTesting(false);
  int n = 0;
  for (std::size_t offset : {std::size_t{0}, std::size_t{100000}}) {
    Bytes plain(text.begin() + static_cast<std::ptrdiff_t>(offset),
                text.begin() + static_cast<std::ptrdiff_t>(offset + 16376));
    Bytes block = Encode(enc, plain, TestKey(1));
    ASSERT_LT(Head(block), 0x4000u);
    Bytes coded(block.begin() + 4, block.end());
    Bytes archive = LhaArchive(coded, plain);
    std::string path = dir + "/t" + std::to_string(n++) + ".lzh";
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    }
    FILE* pipe = popen(("lha pq '" + path + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    Bytes got;
    std::uint8_t buf[4096];
    std::size_t r;
    while ((r = std::fread(buf, 1, sizeof buf, pipe)) > 0) got.insert(got.end(), buf, buf + r);
    pclose(pipe);
    EXPECT_EQ(got.size(), plain.size());
    EXPECT_TRUE(got == plain) << "lha decoded our block differently at offset " << offset;
  }
  // A whole-file run also passes through the tree rebuilds.
  Bytes run = enc.EncodeRun(text, TestKey(1));
  Bytes archive = LhaArchive(run, text);
  std::string path = dir + "/run.lzh";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  }
  FILE* pipe = popen(("lha pq '" + path + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  Bytes got;
  std::uint8_t buf[4096];
  std::size_t r;
  while ((r = std::fread(buf, 1, sizeof buf, pipe)) > 0) got.insert(got.end(), buf, buf + r);
  pclose(pipe);
  EXPECT_TRUE(got == text) << "lha decoded the long run differently (" << got.size() << " bytes)";
}

}  // namespace

}  // namespace lzhuf_cases
