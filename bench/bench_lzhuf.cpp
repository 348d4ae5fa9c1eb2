// LZHUF block coding against zlib level 6 on 10 MB of real GBK text (the
// sample message catalogue repeated; the LZHUF window is 4 KB and zlib's
// 32 KB, so neither coder sees the repetition). Also the coded stream in
// mode 8 and the DOS-compatible mode, and one key derivation.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <array>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/files/block_codecs.h"
#include "document/files/coded_file_stream.h"
#include "document/files/coded_header.h"
#include "document/files/lzhuf.h"
#include "platform/cfile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kTotal = 10 * 1024 * 1024;
// 10 MB is not a multiple of this: it makes 640 full blocks and a last one of 5,120 bytes, so the
// loops below take the smaller of kBlock and what is left.
constexpr std::size_t kBlock = 16376;  // plain bytes per block of a 16382-byte stream

// Built on the first call and kept, so the benchmarks that fetch it ahead of their loop do not
// time the file read.
const Bytes& Text() {
  static const Bytes text = [] {
    std::ifstream in(std::string(EFAD_SOURCE_DIR) + "/tests/document/data/zh_cn_coreutils.gbk", std::ios::binary);
    Bytes sample((std::istreambuf_iterator<char>(in)), {});
    // An empty sample would add nothing in the loop below, which would then never reach kTotal and
    // never end.
    if (sample.empty()) throw std::runtime_error("sample text missing");
    Bytes all;
    all.reserve(kTotal);
    while (all.size() < kTotal)
      all.insert(all.end(), sample.begin(),
                 sample.begin() + static_cast<std::ptrdiff_t>(std::min(sample.size(), kTotal - all.size())));
    return all;
  }();
  return text;
}

// A fixed key, so the decoder gets the same one the blocks were coded with. The cast keeps the low
// byte: i = 7 gives 270, stored as 14.
std::array<std::uint8_t, 16> Key() {
  std::array<std::uint8_t, 16> k{};
  for (int i = 0; i < 16; ++i) k[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return k;
}

struct CodedBlocks {
  std::vector<Bytes> blocks;
  std::size_t codedBytes = 0;
};

const CodedBlocks& Coded() {
  static const CodedBlocks coded = [] {
    CodedBlocks c;
    document::LzhufEncoder enc;
    const Bytes& text = Text();
    auto key = Key();
    for (std::size_t at = 0; at < text.size(); at += kBlock) {
      std::size_t n = std::min(kBlock, text.size() - at);
      Bytes block(n + 4);
      // EncodeBlock runs before the resize and returns the coded length, to which the buffer is
      // then cut. The decoder is handed each block as a whole, so its size must be the coded one.
      block.resize(enc.EncodeBlock(std::span<const std::uint8_t>(text.data() + at, n), block, key));
      c.codedBytes += block.size();
      c.blocks.push_back(std::move(block));
    }
    return c;
  }();
  return coded;
}

void BM_LzhufEncode(benchmark::State& state) {
  const Bytes& text = Text();
  document::LzhufEncoder enc;
  auto key = Key();
  Bytes block(kBlock + 4);
  std::size_t coded = 0;
  for (auto _ : state) {
    // Starts from zero in each pass, so the ratio below compares one pass with one copy of the
    // text; 0.5 would mean half the size.
    coded = 0;
    for (std::size_t at = 0; at < text.size(); at += kBlock) {
      std::size_t n = std::min(kBlock, text.size() - at);
      coded += enc.EncodeBlock(std::span<const std::uint8_t>(text.data() + at, n), block, key);
    }
    benchmark::DoNotOptimize(coded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["ratio"] = static_cast<double>(coded) / static_cast<double>(text.size());
}
BENCHMARK(BM_LzhufEncode)->Unit(benchmark::kMillisecond);

void BM_LzhufDecode(benchmark::State& state) {
  // Fetched before the loop, so the encoding is not part of the decoding time.
  const CodedBlocks& coded = Coded();
  document::LzhufDecoder dec;
  auto key = Key();
  // 0x4000 is 16,384 bytes, enough for the 16,376 plain bytes of a full block.
  Bytes out(0x4000);
  for (auto _ : state) {
    std::size_t total = 0;
    for (const Bytes& block : coded.blocks) total += static_cast<std::size_t>(dec.DecodeBlock(block, out, key));
    benchmark::DoNotOptimize(total);
  }
  // Counts plain bytes, not coded ones, so the rate can be set beside that of the encoder.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_LzhufDecode)->Unit(benchmark::kMillisecond);

// zlib level 6 over the same blocks (each block on its own, like LZHUF).
void BM_ZlibEncode(benchmark::State& state) {
  const Bytes& text = Text();
  // compressBound gives the worst-case coded size for a full block, so compress2 has room even for
  // text that does not shrink.
  Bytes out(compressBound(kBlock));
  std::size_t coded = 0;
  for (auto _ : state) {
    coded = 0;
    for (std::size_t at = 0; at < text.size(); at += kBlock) {
      // n goes in as the room in the buffer and comes back as the coded length, so it must be set
      // again for each block; otherwise the next one would be offered only the length of the last.
      uLongf n = static_cast<uLongf>(out.size());
      compress2(out.data(), &n, text.data() + at, static_cast<uLong>(std::min(kBlock, text.size() - at)), 6);
      coded += n;
    }
    benchmark::DoNotOptimize(coded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["ratio"] = static_cast<double>(coded) / static_cast<double>(text.size());
}
BENCHMARK(BM_ZlibEncode)->Unit(benchmark::kMillisecond);

void BM_ZlibDecode(benchmark::State& state) {
  const Bytes& text = Text();
  std::vector<Bytes> blocks;
  for (std::size_t at = 0; at < text.size(); at += kBlock) {
    Bytes out(compressBound(kBlock));
    uLongf n = static_cast<uLongf>(out.size());
    compress2(out.data(), &n, text.data() + at, static_cast<uLong>(std::min(kBlock, text.size() - at)), 6);
    // Cuts off the unused room, because uncompress below takes the size of the block as its input
    // length.
    out.resize(n);
    blocks.push_back(std::move(out));
  }
  Bytes plain(kBlock);
  for (auto _ : state) {
    std::size_t total = 0;
    for (const Bytes& block : blocks) {
      uLongf n = static_cast<uLongf>(plain.size());
      uncompress(plain.data(), &n, block.data(), static_cast<uLong>(block.size()));
      total += n;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ZlibDecode)->Unit(benchmark::kMillisecond);

// The whole coded stream in memory: blocks, checksums, writes.
void BM_StreamWriteMode8(benchmark::State& state) {
  const Bytes& text = Text();
  auto key = Key();
  for (auto _ : state) {
    // File and stream are new in each pass, so the growth of the memory file is timed as well.
    platform::CMemFile file;
    document::CodedFileStream stream(16382, &file, document::kCodingLzhuf, key);
    stream.Write(text.data(), text.size());
    benchmark::DoNotOptimize(stream.Flush());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StreamWriteMode8)->Unit(benchmark::kMillisecond);

void BM_StreamWriteDos(benchmark::State& state) {
  const Bytes& text = Text();
  auto key = Key();
  std::size_t coded = 0;
  for (auto _ : state) {
    platform::CMemFile file;
    document::CodedFileStream stream(4096, &file, document::kCodingDos, key);
    stream.Write(text.data(), text.size());
    benchmark::DoNotOptimize(stream.Flush());
    // Read after Flush, and it is the size of all that is in the file, so this ratio also counts
    // whatever the stream writes besides the coded text.
    coded = file.Data().size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["ratio"] = static_cast<double>(coded) / static_cast<double>(text.size());
}
BENCHMARK(BM_StreamWriteDos)->Unit(benchmark::kMillisecond);

// Times the making of a whole coded header, with the same password and the same two buffers in
// each pass.
void BM_DeriveKey(benchmark::State& state) {
  std::array<std::uint8_t, 84> header{};
  std::array<std::uint8_t, 16> key{};
  for (auto _ : state)
    benchmark::DoNotOptimize(document::MakeCodedHeader(header, document::kCodedKindDocument, "PASSWORD", {}, key));
}
BENCHMARK(BM_DeriveKey)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
