// The LZHUF block coder of the coded file stream: LZSS over a 4096-byte
// window with adaptive Huffman coding of literals and match lengths, every
// block coded on its own, every coded or stored byte passed through the
// keyed byte cipher.
//
// Block layout (16-bit values little-endian):
//   coded:  M (coded byte count, bit 14 clear), plain length XOR the first
//           two coded bytes (plain length alone when M < 2), M coded bytes
//   stored: plain length + 0x4000, the plain bytes ciphered
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace document {

using BlockKey = std::span<const std::uint8_t, 16>;

namespace lzhuf {
inline constexpr int kWindow = 4096;                          // N
inline constexpr int kLookahead = 60;                         // F
inline constexpr int kThreshold = 2;                          // matches of 3..60 bytes are coded
inline constexpr int kNil = kWindow;                          // "no node" in the search trees
inline constexpr int kChars = 256 - kThreshold + kLookahead;  // 314 symbols
inline constexpr int kTable = kChars * 2 - 1;                 // 627 tree nodes
inline constexpr int kRoot = kTable - 1;                      // 626
inline constexpr unsigned kMaxFreq = 0x8000;
inline constexpr std::uint8_t kCodedSum = 0xD5;   // cipher sum start, coded bytes
inline constexpr std::uint8_t kStoredSum = 0x4E;  // cipher sum start, stored bytes
inline constexpr std::size_t kMaxPlain = 0x3FFF;  // largest plain length of a block

// The keyed byte cipher: the key is used reversed, starting at the low
// nibble of its last byte; the running sum runs over the ciphered bytes.
class ByteCipher {
 public:
  ByteCipher() = default;
  ByteCipher(BlockKey key, std::uint8_t sumStart);
  std::uint8_t Encipher(std::uint8_t b) {
    if (!enabled_) return b;
    std::uint8_t c = static_cast<std::uint8_t>(b ^ k_[pos_] ^ sum_);
    Advance(c);
    return c;
  }
  std::uint8_t Decipher(std::uint8_t c) {
    if (!enabled_) return c;
    std::uint8_t b = static_cast<std::uint8_t>(c ^ k_[pos_] ^ sum_);
    Advance(c);
    return b;
  }
  // Enciphers count bytes from one place to another (which may be the
  // same), then wipes the key.
  void EncipherInto(const std::uint8_t* from, std::uint8_t* to, std::size_t count);
  void Wipe();
  bool enabled_ = true;

 private:
  void Advance(std::uint8_t c) {
    sum_ = static_cast<std::uint8_t>(sum_ + c);
    pos_ = (pos_ + 1) & 0x0F;
  }
  std::array<std::uint8_t, 16> k_{};
  unsigned pos_ = 0;
  std::uint8_t sum_ = 0;
};

// The adaptive Huffman tree shared by both directions.
struct HuffTree {
  // Entry kTable on 0xFFFF as sentinel, and fifteen more read with it.
  std::array<std::uint16_t, kTable + 16> freq{};
  // Parents of nodes and then of leaves, and a spare entry at the end.
  static constexpr int kSpareParent = kTable + kChars;
  std::array<std::int16_t, kTable + kChars + 1> prnt{};
  std::array<std::int16_t, kTable> son{};
  void Start();
  void Reconstruct();
  void Update(int c);
  int RunEnd(int j) const;
};
}  // namespace lzhuf

class LzhufEncoder {
 public:
  LzhufEncoder() = default;
  ~LzhufEncoder();
  LzhufEncoder(const LzhufEncoder&) = delete;
  LzhufEncoder& operator=(const LzhufEncoder&) = delete;

  // Codes the plain bytes (at most 0x3FFF) into out, which must hold at
  // least plain.size() + 4 bytes; returns the length of the block written:
  // M + 4 for a coded block of M bytes, plain.size() + 2 for a stored one.
  // A block that does not code shorter is stored; 0 (nothing written) only
  // for more than 0x3FFF plain bytes or too small an output.
  std::size_t EncodeBlock(std::span<const std::uint8_t> plain, std::span<std::uint8_t> out, BlockKey key);

  // One coded run of any length, without block head: the form that the
  // bare decoder (LzhufDecoder::Decode) reads for a known plain length.
  // Used for the program images kept coded in the conversion data file.
  std::vector<std::uint8_t> EncodeRun(std::span<const std::uint8_t> plain, BlockKey key);

  // For comparing the bare bit stream with other LZHUF coders: no cipher.
  void SetCipherForTesting(bool on) { cipherOn_ = on; }

 private:
  bool Encode(std::span<const std::uint8_t> plain, std::size_t limit);
  void InitTree();
  template <bool kFindMatch>
  void InsertNode(int r);
  template <bool kFindMatch>
  bool InsertNear(int r, int f);
  void Link(int r, int smaller, int bigger);
  void TakePlace(int r, int p);
  void DeleteNode(int p);
  // Both sons of node x as one word, the smaller one in the low half.
  std::uint32_t SonsOf(int x) const {
    std::uint32_t both;
    std::memcpy(&both, son_[static_cast<std::size_t>(x)].data(), sizeof both);
    if constexpr (std::endian::native == std::endian::big) both = both >> 16 | both << 16;
    return both;
  }
  void EncodeChar(unsigned c);
  void EncodePosition(unsigned c);
  void PutBits(unsigned count, std::uint32_t bits);  // bits right-aligned, none above
  void FlushBits();
  void GrowRaw();

  std::array<std::uint8_t, lzhuf::kWindow + lzhuf::kLookahead - 1> text_{};
  // The two sons of each node, the smaller side first; the 256 roots (one
  // per first byte) use the bigger side only.
  std::array<std::array<std::int16_t, 2>, lzhuf::kWindow + 257> son_{};
  std::array<std::int16_t, lzhuf::kWindow + 1> dad_{};
  // Each tree's strings in their order, a ring through the tree's root:
  // the string before and the one after each node.
  std::array<std::int16_t, lzhuf::kWindow + 257> before_{};
  std::array<std::int16_t, lzhuf::kWindow + 257> after_{};
  // A node whose string has two bytes or more in common with the last one
  // inserted (kNil for none): the string one byte on from it lies near the
  // next one in the order.
  int near_ = lzhuf::kNil;
  int matchPosition_ = 0;
  int matchLength_ = 0;
  // The last string that matched a node in full (kNil for none), and that
  // node, whose place it took.
  int fullFrom_ = lzhuf::kNil;
  int fullAt_ = 0;
  lzhuf::HuffTree tree_;
  std::uint64_t putBuf_ = 0;  // pending bits at the low end (the bits above them spent)
  unsigned putLen_ = 0;
  // The coded bytes before the cipher: outCount_ of them, and behind them
  // room for what one symbol and the end of the bits can add. Once
  // outCount_ reaches rawStop_ after a symbol, a block fails and a run
  // makes more room.
  static constexpr std::size_t kRawRoom = 24;
  std::vector<std::uint8_t> raw_;
  std::size_t outCount_ = 0;
  std::size_t rawStop_ = 0;
  bool cipherOn_ = true;
};

class LzhufDecoder {
 public:
  LzhufDecoder();
  ~LzhufDecoder();
  LzhufDecoder(const LzhufDecoder&) = delete;
  LzhufDecoder& operator=(const LzhufDecoder&) = delete;

  // Decodes one block (the block's bytes, head included) into out; returns
  // the plain length, 0 for a negative head, -1 for a damaged block or one
  // whose plain bytes would not fit in out.
  int DecodeBlock(std::span<const std::uint8_t> block, std::span<std::uint8_t> out, BlockKey key);

  // The bare decoder: plainLength bytes from the coded bytes into out.
  // 1 on success, -1 when coded bytes remain unread (or out cannot hold
  // plainLength bytes), 0 at once for a plain length of 0.
  int Decode(std::span<const std::uint8_t> coded, std::span<std::uint8_t> out, std::size_t plainLength, BlockKey key);

  void SetCipherForTesting(bool on) { cipherOn_ = on; }

 private:
  void FillBits();
  int GetBit();
  int GetByte();
  int DecodeChar();
  int DecodePosition();

  std::array<std::uint8_t, lzhuf::kWindow + lzhuf::kLookahead - 1> text_{};
  std::array<std::uint8_t, 256> dCode_{};
  std::array<std::uint8_t, 256> dLen_{};
  lzhuf::HuffTree tree_;
  std::uint32_t getBuf_ = 0;  // 16 significant bits, left-aligned in the low word
  unsigned getLen_ = 0;
  const std::uint8_t* inPtr_ = nullptr;
  std::size_t inLeft_ = 0;
  lzhuf::ByteCipher cipher_;
  bool cipherOn_ = true;
};

}  // namespace document
