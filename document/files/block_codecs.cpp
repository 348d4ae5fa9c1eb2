/*
 * Packs bytes into a run of self-contained sub-blocks and unpacks them one at a time, with a
 * 16-bit checksum and a text scrambler beside them. The encoder splits its input greedily into
 * items, each a literal byte or a reference to two neighbouring earlier items, then writes the
 * sub-block coded or stored. A length word opens each sub-block, and the bitmap that follows it in
 * coded form tells literals from references. Item numbering and the key sequence restart with
 * every sub-block, so encoder and decoder must count alike.
 */
#include "document/files/block_codecs.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/byte_order.h"

namespace document {

// XORs the seed, the big-endian words and their indices. An odd last byte is the high half of a
// word padded with zero: 12 34 56 with seed 0 gives 0x1234 ^ 0x5600 ^ 1 = 0x4435. Empty input
// returns the seed.
std::uint16_t BlockChecksum16(std::span<const std::uint8_t> bytes, std::uint16_t seed) {
  unsigned value = seed;
  std::size_t words = (bytes.size() + 1) / 2;
  for (std::size_t i = 0; i < words; ++i) {
    unsigned high = bytes[2 * i];
    unsigned low = 2 * i + 1 < bytes.size() ? bytes[2 * i + 1] : 0;
    value ^= ((high << 8) | low) ^ static_cast<unsigned>(i & 0xFFFF);
  }
  return static_cast<std::uint16_t>(value);
}

namespace dosblock {

// The first 256 items take one type bit each, later ones two, because a reference to item 256 or
// above needs more than one type value.
std::size_t BitmapLength(std::size_t items) {
  if (items <= 256) return (items + 7) / 8;
  return 32 + (items - 256 + 3) / 4;
}

// Inverts items plus bitmap: 261 items need 34 bitmap bytes, and payload 295 gives 23 / 10 + 32 =
// 34. Some payloads fit no item count, so the decoder checks the result with BitmapLength.
std::size_t BitmapLengthFromPayload(std::size_t payload) {
  if (payload <= 288) return (payload + 8) / 9;
  return (2 * payload - 567) / 10 + 32;
}

}  // namespace dosblock

namespace {

using namespace dosblock;

// One sub-block of items over the input from its start.
struct SubBlock {
  std::array<std::uint8_t, 160> bitmap{};
  std::array<std::uint8_t, kMaxItems> items{};
  std::array<std::size_t, kMaxItems + 1> start{};  // item i covers [start[i], start[i + 1])
  int count = 0;
};

// Only ORs bits in, so the bitmap must be zeroed before each sub-block.
void SetType(SubBlock& sb, int i, unsigned type) {
  if (i < 256) sb.bitmap[static_cast<std::size_t>(i >> 3)] |= static_cast<std::uint8_t>((type & 1) << (i & 7));
  else sb.bitmap[static_cast<std::size_t>(32 + ((i - 256) >> 2))] |= static_cast<std::uint8_t>(type << (2 * (i & 3)));
}

unsigned GetType(const std::uint8_t* bitmap, int i) {
  if (i < 256) return (bitmap[i >> 3] >> (i & 7)) & 1;
  return (bitmap[32 + ((i - 256) >> 2)] >> (2 * (i & 3))) & 3;
}

void PutWord(std::vector<std::uint8_t>& out, unsigned w) { platform::AppendLe16(out, static_cast<std::uint16_t>(w)); }

// The length word counts its own two bytes. Here the key advances per byte, whereas coded literals
// advance it per item.
void WriteStored(const std::uint8_t* in, std::size_t n, std::uint8_t key, std::vector<std::uint8_t>& out) {
  PutWord(out, static_cast<unsigned>(n + 2));
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(in[i] ^ ((key + i) & 0xFF)));
}

void WriteCoded(const SubBlock& sb, std::vector<std::uint8_t>& out) {
  std::size_t bitmapLength = BitmapLength(static_cast<std::size_t>(sb.count));
  PutWord(out, kCodedBit | static_cast<unsigned>(2 + bitmapLength + static_cast<std::size_t>(sb.count)));
  out.insert(out.end(), sb.bitmap.begin(), sb.bitmap.begin() + static_cast<std::ptrdiff_t>(bitmapLength));
  out.insert(out.end(), sb.items.begin(), sb.items.begin() + sb.count);
}

}  // namespace

// Appends to out without clearing it. For "ababababab" the items are a, b, ab, ab, abab: one
// bitmap byte and five item bytes, eight with the length word.
void EncodeDosBlocks(std::span<const std::uint8_t> plain, std::uint8_t key, std::vector<std::uint8_t>& out) {
  std::size_t pos = 0;
  const std::size_t total = plain.size();
  SubBlock sb;
  // The items of the sub-block by the first byte of their plain bytes, so
  // that the search for a pair only visits pairs that can match.
  std::array<std::vector<int>, 256> byFirst;
  for (auto& list : byFirst) list.reserve(16);
  while (pos < total) {
    const std::uint8_t* in = plain.data() + pos;
    const std::size_t left = total - pos;
    sb.bitmap.fill(0);
    sb.count = 0;
    for (auto& list : byFirst) list.clear();
    std::size_t used = 0;
    while (used < left && sb.count < kMaxItems) {
      int i = sb.count;
      sb.start[static_cast<std::size_t>(i)] = used;
      std::size_t length = 1;
      int pair = -1;
      // Items 0 and 1 are literals; then the newest pair (j, j + 1) whose
      // bytes equal the input here and fit in what is left.
      const std::vector<int>& candidates = byFirst[in[used]];
      for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        int j = *it;
        // Both items of the pair must already exist, so j + 1 has to be below i.
        if (j > i - 2) continue;
        std::size_t from = sb.start[static_cast<std::size_t>(j)];
        // The start of item i + 1 is not yet known, so a pair ending at the newest item ends at
        // used.
        std::size_t n = (j + 2 < i ? sb.start[static_cast<std::size_t>(j + 2)] : used) - from;
        if (n > left - used) continue;
        if (std::memcmp(in + from, in + used, n) == 0) {
          pair = j;
          length = n;
          break;
        }
      }
      if (pair >= 0) {
        SetType(sb, i, static_cast<unsigned>((pair >> 8) + 1));
        sb.items[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(pair & 0xFF);
      } else {
        sb.items[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(in[used] ^ ((key + i) & 0xFF));
      }
      byFirst[in[used]].push_back(i);
      used += length;
      ++sb.count;
    }
    std::size_t codedBody = BitmapLength(static_cast<std::size_t>(sb.count)) + static_cast<std::size_t>(sb.count);
    // A full sub-block is judged by the input it covered, a shorter last one by real size, where a
    // tie goes to stored.
    bool coded = sb.count == kMaxItems ? used >= kFullCoded : codedBody < used;
    if (coded) WriteCoded(sb, out);
    else WriteStored(in, used, key, out);
    pos += used;
  }
}

// Encodes into a separate vector because short input can grow: "abc" becomes five bytes. Returns 0
// with the buffer untouched if the result does not fit; empty input also gives 0.
std::size_t EncodeDosBlocks(std::span<std::uint8_t> buffer, std::size_t length, std::uint8_t key) {
  if (length > buffer.size()) return 0;
  std::vector<std::uint8_t> out;
  out.reserve(length + 16);
  EncodeDosBlocks(buffer.first(length), key, out);
  if (out.size() > buffer.size()) return 0;
  std::memcpy(buffer.data(), out.data(), out.size());
  return out.size();
}

// Decodes the sub-block at the front of the buffer in place and returns the plain length, or -1.
// Output overwrites the length word and may run past the sub-block's end, so a caller must take
// what it needs from there first. After -1 the buffer may be partly overwritten.
int DecodeDosSubBlock(std::span<std::uint8_t> buffer, std::uint8_t key) {
  if (buffer.size() < 2) return -1;
  unsigned word = platform::LoadLe16(buffer.data());
  std::size_t total = word & 0x1FFF;
  // The high two bits are never written; a length below 2 is no sub-block.
  if ((word & 0xC000) != 0 || total < 2 || total > buffer.size()) return -1;
  if ((word & kCodedBit) == 0) {
    std::size_t n = total - 2;
    std::memmove(buffer.data(), buffer.data() + 2, n);
    for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<std::uint8_t>(buffer[i] ^ ((key + i) & 0xFF));
    return static_cast<int>(n);
  }
  std::size_t payload = total - 2;
  std::size_t bitmapLength = BitmapLengthFromPayload(payload);
  if (bitmapLength > payload) return -1;
  std::size_t count = payload - bitmapLength;
  // Rejects payloads no item count produces: 10 gives a bitmap of 2 and 8 items, which need only
  // 1.
  if (count > static_cast<std::size_t>(kMaxItems) || BitmapLength(count) != bitmapLength) return -1;
  // Scratch: bitmap, items and the start of every item's output.
  std::array<std::uint8_t, 160> bitmap{};
  std::array<std::uint8_t, kMaxItems> items{};
  std::array<std::size_t, kMaxItems + 1> start{};
  // Copied out first, since the output written from the buffer's start would overwrite them.
  std::memcpy(bitmap.data(), buffer.data() + 2, bitmapLength);
  std::memcpy(items.data(), buffer.data() + 2 + bitmapLength, count);
  std::size_t out = 0;
  for (std::size_t i = 0; i < count; ++i) {
    start[i] = out;
    unsigned type = GetType(bitmap.data(), static_cast<int>(i));
    if (type == 0) {
      if (out >= buffer.size()) return -1;
      buffer[out++] = static_cast<std::uint8_t>(items[i] ^ ((key + i) & 0xFF));
      continue;
    }
    std::size_t j = ((type - 1) << 8) | items[i];
    // Both referenced items must already be decoded; this also keeps the source range before out,
    // so the copy cannot overlap.
    if (j + 1 >= i) return -1;
    std::size_t from = start[j];
    std::size_t to = j + 2 < i ? start[j + 2] : out;
    std::size_t n = to - from;
    if (n > buffer.size() - out) return -1;
    std::memcpy(buffer.data() + out, buffer.data() + from, n);
    out += n;
  }
  return static_cast<int>(out);
}

// Applying it twice with the same start restores the text. Stops at the first zero byte; other
// control bytes stay as they are and do not advance the running value.
void ScrambleText(std::span<std::uint8_t> text, std::uint8_t start) {
  unsigned v = start;
  for (std::uint8_t& b : text) {
    if (b == 0) break;
    if (b < 0x20) continue;
    v = (v + 7) & 0xFF;
    unsigned c = b ^ v;
    // Keeps the result out of the control range, so a second pass handles the same bytes: 0x41
    // with running value 0x41 gives 0, then 0x40, and 0x40 turns back into 0x41.
    if (c < 0x20) c |= v & 0xE0;
    b = static_cast<std::uint8_t>(c);
  }
}

void ScrambleText(std::string& text, std::uint8_t start) {
  ScrambleText(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()), text.size()), start);
}

}  // namespace document
