#pragma once
// Little-endian numbers in byte buffers: every stored format of the system
// keeps its 16- and 32-bit numbers low byte first (the one big-endian reader
// serves outside memo files).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

inline std::uint16_t LoadLe16(const void* p) {
  auto* b = static_cast<const std::uint8_t*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline std::uint32_t LoadLe32(const void* p) {
  auto* b = static_cast<const std::uint8_t*>(p);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Signed little-endian numbers, as the stored records hold offsets and sizes.
inline std::int32_t LoadLeInt32(const void* p) { return static_cast<std::int32_t>(LoadLe32(p)); }
inline std::int16_t LoadLeInt16(const void* p) { return static_cast<std::int16_t>(LoadLe16(p)); }

inline std::uint64_t LoadLe64(const void* p) {
  auto* b = static_cast<const std::uint8_t*>(p);
  return static_cast<std::uint64_t>(LoadLe32(b)) | (static_cast<std::uint64_t>(LoadLe32(b + 4)) << 32);
}

// The few big-endian numbers of outside formats (memo block lengths, font
// tables, PDF cross-reference streams).
inline std::uint16_t LoadBe16(const void* p) {
  auto* b = static_cast<const std::uint8_t*>(p);
  return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

// Eight bytes, the highest first (a bit stream's next bytes).
inline void StoreBe64(void* p, std::uint64_t v) {
  auto* b = static_cast<std::uint8_t*>(p);
  for (int k = 0; k < 8; ++k) b[k] = static_cast<std::uint8_t>(v >> (56 - 8 * k));
}

inline void StoreLe16(void* p, std::uint16_t v) {
  auto* b = static_cast<std::uint8_t*>(p);
  b[0] = static_cast<std::uint8_t>(v);
  b[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void StoreLe32(void* p, std::uint32_t v) {
  auto* b = static_cast<std::uint8_t*>(p);
  b[0] = static_cast<std::uint8_t>(v);
  b[1] = static_cast<std::uint8_t>(v >> 8);
  b[2] = static_cast<std::uint8_t>(v >> 16);
  b[3] = static_cast<std::uint8_t>(v >> 24);
}

// Bounds-checked forms over a span: the caller has checked `offset`; these
// only assert in debug builds.
inline std::uint16_t LoadLe16(std::span<const std::uint8_t> s, std::size_t offset) {
  return LoadLe16(s.data() + offset);
}
inline std::uint32_t LoadLe32(std::span<const std::uint8_t> s, std::size_t offset) {
  return LoadLe32(s.data() + offset);
}

// Appending to a growing buffer.
inline void AppendLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
inline void AppendLe16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
inline void AppendLe32(std::string& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}
inline void AppendBe16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}
inline void AppendBe32(std::string& out, std::uint32_t v) {
  for (int k = 3; k >= 0; --k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

}  // namespace platform
