// Byte-level coders under the coded file stream and the file headers: the
// 16-bit block checksum, the DOS-compatible block coder and the running-XOR
// text scrambler. The LZHUF coder is in lzhuf.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace document {

// The bytes as 16-bit words, first byte high (an odd last byte with a zero
// low byte); word i XORed with i, all XORed into the seed.
std::uint16_t BlockChecksum16(std::span<const std::uint8_t> bytes, std::uint16_t seed = 0);

// DOS-compatible sub-blocks: a 16-bit little-endian word W, the low 13 bits
// the sub-block's length with W, bit 13 set for a coded sub-block.
namespace dosblock {
inline constexpr std::size_t kChunk = 3166;     // plain bytes coded at a time by the stream
inline constexpr std::size_t kChunkSpare = 10;  // room the coder needs behind a chunk
inline constexpr int kMaxItems = 768;
inline constexpr std::size_t kFullCoded = 930;  // a full coded sub-block, header 0x23A2
inline constexpr std::uint16_t kCodedBit = 0x2000;
// Length of the type bitmap for n items, and recovered from the payload.
std::size_t BitmapLength(std::size_t items);
std::size_t BitmapLengthFromPayload(std::size_t payload);
}  // namespace dosblock

// Codes the plain bytes into one or more sub-blocks, appended to out.
void EncodeDosBlocks(std::span<const std::uint8_t> plain, std::uint8_t key, std::vector<std::uint8_t>& out);

// Codes buffer[0, length) in place; the buffer's room beyond length must
// take 2 bytes per sub-block. Returns the bytes now in the buffer, or 0 when
// the room does not suffice (the buffer is then unchanged).
std::size_t EncodeDosBlocks(std::span<std::uint8_t> buffer, std::size_t length, std::uint8_t key);

// Decodes the one sub-block at the start of the buffer in place; the
// decoded bytes must fit in the buffer. Returns the plain length, or -1 for
// a damaged sub-block (a reference to an item not yet decoded, an output
// that would overrun the buffer, a length the buffer does not hold).
int DecodeDosSubBlock(std::span<std::uint8_t> buffer, std::uint8_t key);

// Scrambles the text up to its first zero byte in place; its own inverse.
// Bytes below 0x20 stay and do not advance the running value.
void ScrambleText(std::span<std::uint8_t> text, std::uint8_t start);
void ScrambleText(std::string& text, std::uint8_t start);

}  // namespace document
