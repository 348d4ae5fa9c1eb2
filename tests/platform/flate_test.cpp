// Whole-buffer Flate compression: every stream reads back through zlib's
// inflate to the bytes given, whole and with nothing after it, at every
// level; the same bytes give the same stream on any thread; and the level
// the files are written at packs text nearly as small as zlib's default.
#include "platform/flate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/cp936.h"

namespace {

// A page's content as a PDF writer lays it out: text objects of runs of
// glyph codes at positions, rules and a clip now and then.
std::string PageContent(int lines) {
  std::string out = "q 0.12 0 0 -0.12 0 842 cm\n";
  std::mt19937 random(7);
  for (int k = 0; k < lines; ++k) {
    const int y = 150 + 45 * (k % 60);
    if (k % 60 == 0) out += "Q q 0.12 0 0 -0.12 0 842 cm\n";
    out += "q 100 " + std::to_string(y - 10) + " 1900 52 re W n\nBT /F" + std::to_string(1 + k % 3) + " 35 Tf 150 " +
           std::to_string(y) + " Td <";
    const int glyphs = 10 + static_cast<int>(random() % 30);
    for (int g = 0; g < glyphs; ++g) {
      static const char kHex[] = "0123456789ABCDEF";
      const unsigned id = 0x100 + random() % 0x600;
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(id >> shift) & 0xF];
    }
    out += "> Tj ET Q\n";
    if (k % 7 == 0) out += "150 " + std::to_string(y + 40) + " m 2000 " + std::to_string(y + 40) + " l S\n";
  }
  return out + "Q\n";
}

std::string RandomBytes(std::size_t n) {
  std::mt19937 random(12345);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

std::string EveryByteValue(int times) {
  std::string out;
  for (int t = 0; t < times; ++t)
    for (int b = 0; b < 256; ++b) out += static_cast<char>(b);
  return out;
}

std::string Repeated(const std::string& piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  out.resize(bytes);
  return out;
}

struct Input {
  const char* name;
  std::string bytes;
};

std::vector<Input> Inputs() {
  return {
      {"empty", ""},
      {"one byte", "x"},
      {"one line of GBK", platform::G("路基土石方调配表 (第 3 页)\n")},
      {"a page's content", PageContent(60)},
      {"200 pages' content", PageContent(12000)},
      {"GBK text over many blocks",
       Repeated(platform::G("写入错误: 可重入函数调用失败, 共计 1024 个字节\r\n"), 300000)},
      {"random bytes", RandomBytes(200000)},
      {"every byte value", EveryByteValue(300)},
      {"a megabyte of zeros", std::string(1 << 20, '\0')},
  };
}

// zlib's inflate of a whole stream into `plain`; false when the stream is
// bad, holds more than `expected` bytes or does not end where the buffer
// does.
bool Inflate(const std::string& packed, std::size_t expected, std::string& plain) {
  plain.assign(expected + 1, '\0');  // room for one byte too many
  uLongf plainSize = static_cast<uLongf>(plain.size());
  uLong packedSize = static_cast<uLong>(packed.size());
  const int status = uncompress2(reinterpret_cast<Bytef*>(plain.data()), &plainSize,
                                 reinterpret_cast<const Bytef*>(packed.data()), &packedSize);
  plain.resize(plainSize);
  return status == Z_OK && packedSize == packed.size();
}

TEST(Flate, EveryLevelReadsBackThroughInflateWholeAndExactly) {
  for (const Input& input : Inputs()) {
    for (int level = 1; level <= 12; ++level) {
      SCOPED_TRACE(std::string(input.name) + ", level " + std::to_string(level));
      std::string packed = "what the buffer held before";
      ASSERT_TRUE(platform::ZlibCompress(input.bytes, packed, level));
      // A zlib header: Flate with a 32 KB window, its check bits right.
      ASSERT_GE(packed.size(), 6u);
      EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);
      EXPECT_EQ(((static_cast<unsigned char>(packed[0]) << 8) | static_cast<unsigned char>(packed[1])) % 31, 0);
      std::string plain;
      ASSERT_TRUE(Inflate(packed, input.bytes.size(), plain));
      EXPECT_TRUE(plain == input.bytes);
    }
  }
}

TEST(Flate, StreamsStayNearTheirBounds) {
  // Bytes that do not compress grow by little; repeated bytes shrink a lot.
  std::string packed;
  ASSERT_TRUE(platform::ZlibCompress(RandomBytes(200000), packed));
  EXPECT_LT(packed.size(), 200000u + 200000u / 100);
  ASSERT_TRUE(platform::ZlibCompress(std::string(1 << 20, '\0'), packed));
  EXPECT_LT(packed.size(), (1u << 20) / 500);
}

TEST(Flate, TheSameBytesGiveTheSameStreamOnAnyThread) {
  const std::vector<Input> inputs = Inputs();
  std::vector<std::string> here(inputs.size()), there(inputs.size()), again(inputs.size());
  for (std::size_t k = 0; k < inputs.size(); ++k) ASSERT_TRUE(platform::ZlibCompress(inputs[k].bytes, here[k]));
  // Another thread, taking the inputs in the other order, each after a
  // stream at another level.
  std::thread other([&] {
    for (std::size_t k = inputs.size(); k-- > 0;) {
      std::string scratch;
      platform::ZlibCompress(inputs[k].bytes, scratch, 12);
      platform::ZlibCompress(inputs[k].bytes, there[k]);
    }
  });
  other.join();
  for (std::size_t k = 0; k < inputs.size(); ++k) ASSERT_TRUE(platform::ZlibCompress(inputs[k].bytes, again[k]));
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    SCOPED_TRACE(inputs[k].name);
    EXPECT_TRUE(here[k] == there[k]);
    EXPECT_TRUE(here[k] == again[k]);
  }
}

// A caller's buffer kept from one stream to the next, larger than a stream
// needs and holding the stream before: the bytes written are the stream
// ZlibCompress gives, at every level.
TEST(Flate, AKeptBufferTakesTheSameStream) {
  const std::vector<Input> inputs = Inputs();
  std::size_t room = 0;
  for (const Input& input : inputs)
    for (int level = 1; level <= 12; ++level) room = std::max(room, platform::ZlibBound(input.bytes.size(), level));
  std::vector<char> kept(room, 'x');
  for (int level : {1, 6, 12}) {
    for (const Input& input : inputs) {
      SCOPED_TRACE(std::string(input.name) + ", level " + std::to_string(level));
      std::string packed;
      ASSERT_TRUE(platform::ZlibCompress(input.bytes, packed, level));
      ASSERT_LE(platform::ZlibBound(input.bytes.size(), level), kept.size());
      const std::size_t size = platform::ZlibCompressInto(input.bytes, kept.data(), kept.size(), level);
      ASSERT_EQ(size, packed.size());
      EXPECT_TRUE(std::string_view(kept.data(), size) == packed);
    }
  }
}

// The files' level trades a little size for speed: page content and text
// come out within a tenth of what zlib's default level makes of them.
TEST(Flate, TheFilesLevelPacksPagesAndTextNearlyAsSmallAsZlibsDefault) {
  const std::vector<Input> inputs = {
      {"a page's content", PageContent(60)},
      {"200 pages' content", PageContent(12000)},
      {"GBK text", Repeated(platform::G("写入错误: 可重入函数调用失败, 共计 1024 个字节\r\n"), 300000)},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    std::string packed;
    ASSERT_TRUE(platform::ZlibCompress(input.bytes, packed));
    std::string zlib(compressBound(static_cast<uLong>(input.bytes.size())), '\0');
    uLongf zlibSize = static_cast<uLongf>(zlib.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(zlib.data()), &zlibSize,
                        reinterpret_cast<const Bytef*>(input.bytes.data()), static_cast<uLong>(input.bytes.size()), 6),
              Z_OK);
    EXPECT_LE(packed.size(), zlibSize + zlibSize / 10);
  }
}

}  // namespace
