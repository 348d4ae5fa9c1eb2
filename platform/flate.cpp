#include "platform/flate.h"

#include <libdeflate.h>

#include <array>
#include <memory>

namespace platform {

namespace {

struct FreeCompressor {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

constexpr int kMinLevel = 1;
constexpr int kMaxLevel = 12;

// A compressor's tables take some hundreds of kilobytes; each thread keeps
// the ones of the levels it used rather than allocating them for every
// stream (a job compresses one stream a page).
libdeflate_compressor* CompressorAt(int level) {
  thread_local std::array<std::unique_ptr<libdeflate_compressor, FreeCompressor>, kMaxLevel + 1> compressors;
  auto& c = compressors[static_cast<std::size_t>(level)];
  if (!c) c.reset(libdeflate_alloc_compressor(level));
  return c.get();
}

}  // namespace

namespace {

int HeldLevel(int level) { return level < kMinLevel ? kMinLevel : level > kMaxLevel ? kMaxLevel : level; }

}  // namespace

std::size_t ZlibBound(std::size_t size, int level) {
  libdeflate_compressor* c = CompressorAt(HeldLevel(level));
  // Without a compressor nothing is written; the bound of any is the same.
  return c ? libdeflate_zlib_compress_bound(c, size) : libdeflate_zlib_compress_bound(nullptr, size);
}

std::size_t ZlibCompressInto(std::string_view in, char* out, std::size_t room, int level) {
  libdeflate_compressor* c = CompressorAt(HeldLevel(level));
  if (!c) return 0;
  return libdeflate_zlib_compress(c, in.data(), in.size(), out, room);
}

bool ZlibCompress(std::string_view in, std::string& out, int level) {
  level = HeldLevel(level);
  libdeflate_compressor* c = CompressorAt(level);
  if (!c) return false;
  out.resize(libdeflate_zlib_compress_bound(c, in.size()));
  const std::size_t n = ZlibCompressInto(in, out.data(), out.size(), level);
  // The bound holds the worst case, so no data fails to fit.
  out.resize(n);
  return n != 0;
}

}  // namespace platform
