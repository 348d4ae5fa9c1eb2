// Block checksum, the DOS-compatible block coder and the text scrambler.
#include "document/files/block_codecs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes& Sample() {
  static const Bytes text = [] {
    std::ifstream in(std::string(EFAD_TEST_DATA) + "/data/zh_cn_coreutils.gbk", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }();
  return text;
}

TEST(BlockCodec, Checksum16KnownAnswers) {
  EXPECT_EQ(document::BlockChecksum16(Bytes{0x12, 0x34, 0x57}, 0), 0x4535);
  EXPECT_EQ(document::BlockChecksum16(Bytes{0x12, 0x34}, 0x1111), 0x1111 ^ 0x1234);
  EXPECT_EQ(document::BlockChecksum16(Bytes{}, 0xBEEF), 0xBEEF);
  // Word i is XORed with i: four equal words cancel to 0 ^ 1 ^ 2 ^ 3 = 0.
  EXPECT_EQ(document::BlockChecksum16(Bytes{0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD}, 0), 0);
  // Bytes of 0x80 and above are taken unsigned.
  EXPECT_EQ(document::BlockChecksum16(Bytes{0xFF, 0xFE, 0x80}, 0), 0xFFFE ^ (0x8000 ^ 1));
}

// Decodes a whole run of sub-blocks, as the stream reads them one by one.
Bytes DecodeAll(const Bytes& coded, std::uint8_t key, bool* damaged = nullptr) {
  Bytes out;
  std::size_t pos = 0;
  while (pos + 2 <= coded.size()) {
    std::size_t total = (coded[pos] | (coded[pos + 1] << 8)) & 0x1FFF;
    std::vector<std::uint8_t> buffer(4096);
    if (total > coded.size() - pos) break;
    std::memcpy(buffer.data(), coded.data() + pos, total);
    int n = document::DecodeDosSubBlock(buffer, key);
    if (n < 0) {
      if (damaged) *damaged = true;
      break;
    }
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    pos += total;
  }
  return out;
}

TEST(BlockCodec, DosKnownAnswers) {
  Bytes out;
  document::EncodeDosBlocks(Bytes{'A', 'B'}, 0x10, out);
  EXPECT_EQ(out, (Bytes{0x04, 0x00, 'A' ^ 0x10, 'B' ^ 0x11}));

  // "ABABAB": two literals, then the pair (0,1) twice: coded, 7 bytes.
  out.clear();
  document::EncodeDosBlocks(Bytes{'A', 'B', 'A', 'B', 'A', 'B'}, 0x10, out);
  EXPECT_EQ(out, (Bytes{0x07, 0x20, 0x0C, 'A' ^ 0x10, 'B' ^ 0x11, 0x00, 0x00}));
  EXPECT_EQ(DecodeAll(out, 0x10), (Bytes{'A', 'B', 'A', 'B', 'A', 'B'}));

  // "ABAB" codes to 4 bytes of body, no shorter than the input: stored.
  out.clear();
  document::EncodeDosBlocks(Bytes{'A', 'B', 'A', 'B'}, 0xFE, out);
  EXPECT_EQ(out, (Bytes{0x06, 0x00, 'A' ^ 0xFE, 'B' ^ 0xFF, 'A' ^ 0x00, 'B' ^ 0x01}));
}

TEST(BlockCodec, DosRepeatedLetterChunk) {
  Bytes plain(3166, 'Z');
  Bytes out;
  document::EncodeDosBlocks(plain, 0x5A, out);
  ASSERT_GE(out.size(), 2u);
  unsigned w = out[0] | (out[1] << 8);
  EXPECT_TRUE(w & 0x2000);
  EXPECT_EQ(w & 0x1FFF, out.size());  // one sub-block
  std::vector<std::uint8_t> buffer(4096);
  std::memcpy(buffer.data(), out.data(), out.size());
  ASSERT_EQ(document::DecodeDosSubBlock(buffer, 0x5A), 3166);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3166), plain);
}

TEST(BlockCodec, DosRealTextRoundTripAndInPlaceRoom) {
  const Bytes& text = Sample();
  bool sawFull = false;
  for (std::size_t offset = 0; offset + 3166 <= text.size(); offset += 31660) {
    Bytes chunk(text.begin() + static_cast<std::ptrdiff_t>(offset),
                text.begin() + static_cast<std::ptrdiff_t>(offset + 3166));
    for (std::uint8_t key : {0x00, 0x9B, 0xFF}) {
      Bytes out;
      document::EncodeDosBlocks(chunk, key, out);
      EXPECT_LE(out.size(), chunk.size() + 10);
      for (std::size_t pos = 0; pos + 1 < out.size();) {
        unsigned w = out[pos] | (out[pos + 1] << 8);
        if (w == 0x23A2) sawFull = true;
        pos += w & 0x1FFF;
      }
      EXPECT_EQ(DecodeAll(out, key), chunk);
      // The in-place form gives the same bytes with 10 spare bytes of room.
      std::vector<std::uint8_t> buffer(chunk.size() + 10);
      std::memcpy(buffer.data(), chunk.data(), chunk.size());
      std::size_t n = document::EncodeDosBlocks(buffer, chunk.size(), key);
      ASSERT_EQ(n, out.size());
      EXPECT_TRUE(std::equal(out.begin(), out.end(), buffer.begin()));
    }
  }
  EXPECT_TRUE(sawFull) << "no full 768-item sub-block in the sample";
}

TEST(BlockCodec, DosBitmapLengthFromPayload) {
  for (std::size_t items = 1; items <= 768; ++items) {
    std::size_t bitmap = document::dosblock::BitmapLength(items);
    EXPECT_EQ(document::dosblock::BitmapLengthFromPayload(bitmap + items), bitmap) << items;
  }
  EXPECT_EQ(document::dosblock::BitmapLength(768), 160u);
}

TEST(BlockCodec, DosDamagedSubBlocksAreErrors) {
  std::vector<std::uint8_t> buffer(64);
  // A reference to the pair (2,3) from item 3: not yet decoded.
  Bytes forward = {0x07, 0x20, 0x08, 'a', 'b', 'c', 0x02};
  std::memcpy(buffer.data(), forward.data(), forward.size());
  EXPECT_EQ(document::DecodeDosSubBlock(buffer, 0), -1);

  // Item 0 as a reference.
  Bytes first = {0x05, 0x20, 0x01, 0x00, 0x00};
  std::memcpy(buffer.data(), first.data(), first.size());
  EXPECT_EQ(document::DecodeDosSubBlock(buffer, 0), -1);

  // A sub-block longer than the buffer holds.
  Bytes stored = {0x10, 0x00, 1, 2, 3};
  std::vector<std::uint8_t> small(stored.begin(), stored.end());
  EXPECT_EQ(document::DecodeDosSubBlock(small, 0), -1);

  // References that double the output run past the room of the buffer.
  Bytes coded;
  std::vector<std::uint8_t> plain(3166);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>("ab"[i % 2]);
  document::EncodeDosBlocks(plain, 7, coded);
  std::size_t total = (coded[0] | (coded[1] << 8)) & 0x1FFF;
  std::vector<std::uint8_t> tight(coded.begin(), coded.begin() + static_cast<std::ptrdiff_t>(total));
  tight.resize(std::max<std::size_t>(total, 100));
  EXPECT_EQ(document::DecodeDosSubBlock(tight, 7), -1);

  // Header bits 14 and 15 are never written; a length below 2 is no sub-block.
  Bytes high = {0x04, 0x40, 1, 2};
  std::memcpy(buffer.data(), high.data(), high.size());
  EXPECT_EQ(document::DecodeDosSubBlock(buffer, 0), -1);
  Bytes tiny = {0x01, 0x00};
  std::memcpy(buffer.data(), tiny.data(), tiny.size());
  EXPECT_EQ(document::DecodeDosSubBlock(buffer, 0), -1);
}

TEST(BlockCodec, DosInPlaceWithoutRoomLeavesBuffer) {
  std::mt19937 rng(3);
  std::vector<std::uint8_t> buffer(100);
  for (auto& b : buffer) b = static_cast<std::uint8_t>(rng());
  std::vector<std::uint8_t> before = buffer;
  EXPECT_EQ(document::EncodeDosBlocks(buffer, buffer.size(), 1), 0u);  // stored needs 2 more
  EXPECT_EQ(buffer, before);
}

TEST(BlockCodec, ScrambleText) {
  std::string text = "A";
  document::ScrambleText(text, 0);
  EXPECT_EQ(text, "F");  // 0x41 ^ 7

  std::string controls = "\x01\x02\r\n\x1F";
  std::string copy = controls;
  document::ScrambleText(copy, 0x33);
  EXPECT_EQ(copy, controls);

  // Stops at a zero byte.
  std::string withZero("AB\0CD", 5);
  document::ScrambleText(withZero, 9);
  EXPECT_EQ(withZero.substr(2), std::string("\0CD", 3));

  // Every printable byte stays printable, and the routine is its own inverse.
  for (int start = 0; start < 256; ++start) {
    std::string all;
    for (int b = 0x20; b < 256; ++b) all.push_back(static_cast<char>(b));
    all += "\r\n";
    std::string once = all;
    document::ScrambleText(once, static_cast<std::uint8_t>(start));
    for (std::size_t i = 0; i + 2 < once.size(); ++i) ASSERT_GE(static_cast<std::uint8_t>(once[i]), 0x20);
    std::string twice = once;
    document::ScrambleText(twice, static_cast<std::uint8_t>(start));
    ASSERT_EQ(twice, all) << "start " << start;
  }
}

}  // namespace
