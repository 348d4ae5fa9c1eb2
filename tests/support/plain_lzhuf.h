// The LZHUF coder written plainly, for checking the block coder against.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// The coder written plainly, one byte compared at a time and one bit put
// at a time, without the cipher: the bit stream the encoder must give for
// any input.
class PlainLzhuf {
 public:
  using Bytes = std::vector<std::uint8_t>;

  Bytes Run(const Bytes& plain) {
    out_.clear();
    bits_ = 0;
    bitCount_ = 0;
    StartHuffman();
    // bigger_ above kN holds the roots of 256 search trees, one for each first byte; kN itself
    // stands for "no node".
    for (int i = kN + 1; i <= kN + 256; ++i) bigger_[i] = kN;
    for (int i = 0; i < kN; ++i) dad_[i] = kN;
    // r is where the string to encode starts and s the oldest slot, the next to be overwritten;
    // they stay kF apart around the ring.
    int s = 0, r = kN - kF, len = 0;
    std::fill(text_.begin(), text_.begin() + r, ' ');
    std::fill(text_.begin() + r, text_.end(), 0);
    std::size_t at = 0;
    for (; len < kF && at < plain.size(); ++len) text_[r + len] = plain[at++];
    // The strings of blanks before r go in too, so input that starts with blanks can match at
    // once. r goes in last, because Insert leaves the match of its latest string in matchLength_.
    for (int i = 1; i <= kF; ++i) Insert(r - i);
    Insert(r);
    do {
      // Near the end of the input a match can run on into stale bytes past the len that are left.
      if (matchLength_ > len) matchLength_ = len;
      if (matchLength_ <= 2) {
        matchLength_ = 1;
        PutSymbol(text_[r]);
      } else {
        // Lengths follow the 256 byte values as symbols: 3 becomes 256 and 60 becomes 313.
        PutSymbol(253 + matchLength_);
        const int upper = matchPosition_ >> 6;
        // The table holds codes left-aligned in a byte. Position 100 has upper part 1, code 32 of
        // 4 bits, so 0010 goes out, then 36 in six bits.
        PutBits(kPositionLength[upper], kPositionCode[upper] >> (8 - kPositionLength[upper]));
        PutBits(6, matchPosition_ & 0x3F);
      }
      // Kept aside because each Insert below overwrites matchLength_.
      const int last = matchLength_;
      int i = 0;
      for (; i < last && at < plain.size(); ++i) {
        Delete(s);
        text_[s] = plain[at++];
        // The first kF - 1 bytes are repeated after the ring's end, so Insert can compare kF bytes
        // from any slot without wrapping.
        if (s < kF - 1) text_[s + kN] = text_[s];
        s = (s + 1) & (kN - 1);
        r = (r + 1) & (kN - 1);
        Insert(r);
      }
      // With the input used up, the window slides on without new bytes, and len shrinks until
      // nothing is left to encode.
      while (i++ < last) {
        Delete(s);
        s = (s + 1) & (kN - 1);
        r = (r + 1) & (kN - 1);
        if (--len) Insert(r);
      }
    } while (len > 0);
    if (bitCount_ > 0) out_.push_back(static_cast<std::uint8_t>(bits_ << (8 - bitCount_)));
    return out_;
  }

 private:
  // kT counts the nodes of a tree with 314 leaves (256 bytes and 58 match lengths): 2 * 314 - 1.
  // kR is its root.
  static constexpr int kN = 4096, kF = 60, kT = 627, kR = kT - 1;

  // Adds the string at r to the tree of its first byte and, on the way down, finds its longest
  // earlier match.
  void Insert(int r) {
    int p = kN + 1 + text_[r];
    int cmp = 1;
    smaller_[r] = bigger_[r] = kN;
    matchLength_ = 0;
    for (;;) {
      int& next = cmp >= 0 ? bigger_[p] : smaller_[p];
      if (next == kN) {
        next = r;
        dad_[r] = p;
        return;
      }
      p = next;
      int i = 1;
      for (; i < kF; ++i)
        if ((cmp = text_[r + i] - text_[p + i]) != 0) break;
      if (i > 2) {
        // 0 means the slot just before r. With r = 5 and p = 4090 the difference wraps to 11,
        // giving 10. Of equally long matches the nearest wins.
        const int distance = ((r - p) & (kN - 1)) - 1;
        if (i > matchLength_ || (i == matchLength_ && distance < matchPosition_)) {
          matchLength_ = i;
          matchPosition_ = distance;
        }
        if (i >= kF) break;
      }
    }
    // All kF bytes agree, so r takes over p's place in the tree and p leaves it; a later Delete(p)
    // then finds nothing to do.
    dad_[r] = dad_[p];
    smaller_[r] = smaller_[p];
    bigger_[r] = bigger_[p];
    dad_[smaller_[p]] = r;
    dad_[bigger_[p]] = r;
    (bigger_[dad_[p]] == p ? bigger_ : smaller_)[dad_[p]] = r;
    dad_[p] = kN;
  }

  void Delete(int p) {
    if (dad_[p] == kN) return;
    int q;
    if (bigger_[p] == kN) {
      q = smaller_[p];
    } else if (smaller_[p] == kN) {
      q = bigger_[p];
    } else {
      // With two children, the largest node of the smaller side takes p's place, which keeps the
      // order.
      q = smaller_[p];
      if (bigger_[q] != kN) {
        while (bigger_[q] != kN) q = bigger_[q];
        bigger_[dad_[q]] = smaller_[q];
        dad_[smaller_[q]] = dad_[q];
        smaller_[q] = smaller_[p];
        dad_[smaller_[p]] = q;
      }
      bigger_[q] = bigger_[p];
      dad_[bigger_[p]] = q;
    }
    // q may be kN when p had no children; dad_ has an entry for it, so no test is needed.
    dad_[q] = dad_[p];
    (bigger_[dad_[p]] == p ? bigger_ : smaller_)[dad_[p]] = q;
    dad_[p] = kN;
  }

  void StartHuffman() {
    for (int i = 0; i < 314; ++i) {
      freq_[i] = 1;
      // A son of kT or more marks a leaf for symbol son - kT; below that it is the first of two
      // adjacent children.
      son_[i] = i + kT;
      prnt_[i + kT] = i;
    }
    for (int i = 0, j = 314; j <= kR; i += 2, ++j) {
      freq_[j] = freq_[i] + freq_[i + 1];
      son_[j] = i;
      prnt_[i] = prnt_[i + 1] = j;
    }
    // The high count stops PutSymbol's search past the root, and the root's parent 0 ends its
    // climb.
    freq_[kT] = 0xFFFF;
    prnt_[kR] = 0;
  }

  void Rebuild() {
    int j = 0;
    for (int i = 0; i < kT; ++i) {
      if (son_[i] >= kT) {
        // Halved rounding up, so no count drops to 0: 5 becomes 3 and 1 stays 1.
        freq_[j] = (freq_[i] + 1) / 2;
        son_[j] = son_[i];
        ++j;
      }
    }
    for (int i = 0, k = 314; k < kT; i += 2, ++k) {
      const unsigned f = freq_[i] + freq_[i + 1];
      // Each new parent is slid in where the counts stay in ascending order, which PutSymbol's
      // exchange relies on.
      int l = k - 1;
      while (f < freq_[l]) --l;
      ++l;
      for (int m = k; m > l; --m) {
        freq_[m] = freq_[m - 1];
        son_[m] = son_[m - 1];
      }
      freq_[l] = f;
      son_[l] = i;
    }
    for (int i = 0; i < kT; ++i) {
      const int k = son_[i];
      prnt_[k] = i;
      if (k < kT) prnt_[k + 1] = i;
    }
  }

  void PutSymbol(int c) {
    std::vector<int> code;
    // Siblings sit at an even and the following odd index, so the low bit tells the branch. The
    // climb yields the bits last first, hence the reversed output.
    for (int k = prnt_[c + kT]; k != kR; k = prnt_[k]) code.push_back(k & 1);
    for (auto bit = code.rbegin(); bit != code.rend(); ++bit) PutBits(1, static_cast<unsigned>(*bit));
    if (freq_[kR] == 0x8000) Rebuild();
    // Looked up only now, since Rebuild may have moved the leaf.
    c = prnt_[c + kT];
    do {
      const unsigned k = ++freq_[c];
      int l = c + 1;
      // The node changes places with the last one whose count it has passed: counts 3, 3, 3, 4
      // with the first raised to 4 exchange the first and third.
      if (k > freq_[l]) {
        while (k > freq_[l + 1]) ++l;
        freq_[c] = freq_[l];
        freq_[l] = k;
        const int i = son_[c];
        prnt_[i] = l;
        if (i < kT) prnt_[i + 1] = l;
        const int j = son_[l];
        son_[l] = i;
        prnt_[j] = c;
        if (j < kT) prnt_[j + 1] = c;
        son_[c] = j;
        c = l;
      }
    } while ((c = prnt_[c]) != 0);
  }

  void PutBits(int count, unsigned value) {
    for (int i = count - 1; i >= 0; --i) {
      bits_ = bits_ << 1 | ((value >> i) & 1);
      if (++bitCount_ == 8) {
        out_.push_back(static_cast<std::uint8_t>(bits_));
        bits_ = 0;
        bitCount_ = 0;
      }
    }
  }

  // Upper six bits of a position: code and length, from the runs of codes
  // of each length (32 of 3 bits, 48 of 4, 64 of 5, 48 of 6, 48 of 7, 16 of
  // 8 first-byte values).
  static constexpr std::array<std::uint8_t, 64> kPositionCode = [] {
    std::array<std::uint8_t, 64> code{};
    const int perCode[] = {32, 16, 16, 16, 8, 8, 8, 8, 8, 8, 8, 8};
    int byte = 0, c = 0;
    // Each code takes as many byte values as its unused low bits allow: 32 for 3 bits, 16 for 4,
    // down to 1 for 8.
    for (int n : perCode) code[c++] = static_cast<std::uint8_t>(byte), byte += n;
    for (; c < 24; ++c, byte += 4) code[c] = static_cast<std::uint8_t>(byte);
    for (; c < 48; ++c, byte += 2) code[c] = static_cast<std::uint8_t>(byte);
    for (; c < 64; ++c, byte += 1) code[c] = static_cast<std::uint8_t>(byte);
    return code;
  }();
  static constexpr std::array<std::uint8_t, 64> kPositionLength = [] {
    std::array<std::uint8_t, 64> length{};
    for (int c = 0; c < 64; ++c) {
      const int byte = kPositionCode[c];
      length[c] = byte < 32 ? 3 : byte < 80 ? 4 : byte < 144 ? 5 : byte < 192 ? 6 : byte < 240 ? 7 : 8;
    }
    return length;
  }();

  std::array<int, kN + kF - 1> text_{};
  std::array<int, kN + 257> smaller_{}, bigger_{};
  std::array<int, kN + 1> dad_{};
  std::array<unsigned, kT + 1> freq_{};
  // Entries from kT on lead from a symbol to its leaf.
  std::array<int, kT + 314> prnt_{};
  std::array<int, kT> son_{};
  int matchPosition_ = 0, matchLength_ = 0;
  Bytes out_;
  unsigned bits_ = 0;
  int bitCount_ = 0;
};

}  // namespace testsupport
