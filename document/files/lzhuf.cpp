#include "document/files/lzhuf.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/byte_order.h"
#include "platform/random.h"

namespace document {

using namespace lzhuf;

namespace {

// Upper 6 bits of a match position: how many first-byte values each code
// covers, and how many bits long each stretch of codes is.
struct Run {
  int count;
  int perCode;
};
constexpr Run kCodeRuns[] = {{1, 32}, {3, 16}, {8, 8}, {12, 4}, {24, 2}, {16, 1}};
constexpr Run kLenRuns[] = {{3, 32}, {4, 48}, {5, 64}, {6, 48}, {7, 48}, {8, 16}};

struct PositionTables {
  std::array<std::uint8_t, 256> dCode{};
  std::array<std::uint8_t, 256> dLen{};
  std::array<std::uint8_t, 64> pCode{};
  std::array<std::uint8_t, 64> pLen{};
  PositionTables() {
    int byte = 0, code = 0;
    for (const Run& run : kCodeRuns) {
      for (int c = 0; c < run.count; ++c, ++code) {
        pCode[code] = static_cast<std::uint8_t>(byte);
        for (int k = 0; k < run.perCode; ++k) dCode[byte++] = static_cast<std::uint8_t>(code);
      }
    }
    byte = 0;
    for (const Run& run : kLenRuns)
      for (int k = 0; k < run.perCode; ++k) dLen[byte++] = static_cast<std::uint8_t>(run.count);
    for (int c = 0; c < 64; ++c) pLen[c] = dLen[pCode[c]];
  }
};

const PositionTables& Tables() {
  static const PositionTables tables;
  return tables;
}

}  // namespace

// ---------------------------------------------------------------------------
// Cipher and tree

ByteCipher::ByteCipher(BlockKey key, std::uint8_t sumStart) {
  for (int i = 0; i < 16; ++i) k_[i] = key[15 - i];
  pos_ = k_[0] & 0x0F;
  sum_ = sumStart;
}

void ByteCipher::EncipherInto(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
  // The sum and the key position in registers for the whole run.
  std::uint8_t sum = sum_;
  unsigned pos = pos_;
  for (std::size_t i = 0; i < count; ++i) {
    const auto c = static_cast<std::uint8_t>(from[i] ^ k_[pos] ^ sum);
    to[i] = c;
    sum = static_cast<std::uint8_t>(sum + c);
    pos = (pos + 1) & 0x0F;
  }
  sum_ = sum;
  pos_ = pos;
  Wipe();
}

void ByteCipher::Wipe() {
  platform::SecureWipe(k_.data(), k_.size());
  pos_ = 0;
  sum_ = 0;
}

void HuffTree::Start() {
  for (int i = 0; i < kChars; ++i) {
    freq[i] = 1;
    son[i] = static_cast<std::int16_t>(i + kTable);
    prnt[i + kTable] = static_cast<std::int16_t>(i);
  }
  int i = 0;
  for (int j = kChars; j <= kRoot; ++j, i += 2) {
    freq[j] = static_cast<std::uint16_t>(freq[i] + freq[i + 1]);
    son[j] = static_cast<std::int16_t>(i);
    prnt[i] = prnt[i + 1] = static_cast<std::int16_t>(j);
  }
  std::fill(freq.begin() + kTable, freq.end(), std::uint16_t{0xFFFF});
  prnt[kRoot] = 0;
}

// Rebuilds the tree with every leaf frequency halved (rounding up).
void HuffTree::Reconstruct() {
  int j = 0;
  for (int i = 0; i < kTable; ++i) {
    if (son[i] >= kTable) {
      freq[j] = static_cast<std::uint16_t>((freq[i] + 1) / 2);
      son[j] = son[i];
      ++j;
    }
  }
  for (int i = 0, jn = kChars; jn < kTable; i += 2, ++jn) {
    unsigned f = freq[i] + freq[i + 1];
    freq[jn] = static_cast<std::uint16_t>(f);
    int k = jn - 1;
    while (f < freq[k]) --k;
    ++k;
    std::size_t moved = static_cast<std::size_t>(jn - k);
    std::memmove(&freq[k + 1], &freq[k], moved * sizeof(freq[0]));
    freq[k] = static_cast<std::uint16_t>(f);
    std::memmove(&son[k + 1], &son[k], moved * sizeof(son[0]));
    son[k] = static_cast<std::int16_t>(i);
  }
  for (int i = 0; i < kTable; ++i) {
    int k = son[i];
    if (k >= kTable) prnt[k] = static_cast<std::int16_t>(i);
    else prnt[k] = prnt[k + 1] = static_cast<std::int16_t>(i);
  }
}

// The last node of the run of equal frequencies that starts at node j: the
// frequencies after it are compared sixteen at a time (four at a time
// without SSE2, where a lane of x is nonzero where the frequency differs
// and the top bit of each lane of the test marks it).
int HuffTree::RunEnd(int j) const {
  const std::uint16_t value = freq[static_cast<std::size_t>(j)];
#if defined(__SSE2__)
  const __m128i run = _mm_set1_epi16(static_cast<short>(value));
  for (int at = j + 1;; at += 16) {
    const auto* lanes = reinterpret_cast<const __m128i*>(&freq[static_cast<std::size_t>(at)]);
    const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(lanes), run))) |
                          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(lanes + 1), run)))
                              << 16;
    if (same != 0xFFFFFFFFu) return at + std::countr_one(same) / 2 - 1;
  }
#else
  constexpr std::uint64_t kEach = 0x0001000100010001ULL;
  constexpr std::uint64_t kLow15 = 0x7FFF7FFF7FFF7FFFULL;
  const std::uint64_t run = value * kEach;
  for (int at = j + 1;; at += 4) {
    std::uint64_t lanes;
    std::memcpy(&lanes, &freq[static_cast<std::size_t>(at)], sizeof lanes);
    const std::uint64_t x = lanes ^ run;
    const std::uint64_t differs = (x | ((x & kLow15) + kLow15)) & ~kLow15;
    if (differs != 0) {
      if constexpr (std::endian::native == std::endian::little) return at + std::countr_zero(differs) / 16 - 1;
      else return at + std::countl_zero(differs) / 16 - 1;
    }
  }
#endif
}

void HuffTree::Update(int c) {
  if (freq[kRoot] == kMaxFreq) Reconstruct();
  c = prnt[c + kTable];
  do {
    unsigned k = ++freq[c];
    if (k > freq[c + 1]) {
      const int l = RunEnd(c + 1);
      freq[c] = freq[l];
      freq[l] = static_cast<std::uint16_t>(k);
      // A node's two sons are brothers side by side, a leaf is alone; the
      // entry after a leaf's goes to the spare entry instead, without a jump.
      int i = son[c];
      prnt[i] = static_cast<std::int16_t>(l);
      prnt[i < kTable ? i + 1 : kSpareParent] = static_cast<std::int16_t>(l);
      int j = son[l];
      son[l] = static_cast<std::int16_t>(i);
      prnt[j] = static_cast<std::int16_t>(c);
      prnt[j < kTable ? j + 1 : kSpareParent] = static_cast<std::int16_t>(c);
      son[c] = static_cast<std::int16_t>(j);
      c = l;
    }
  } while ((c = prnt[c]) != 0);
}

// ---------------------------------------------------------------------------
// Encoder

namespace {

inline std::uint64_t Load64(const std::uint8_t* at) {
  std::uint64_t w;
  std::memcpy(&w, at, 8);
  return w;
}

// Where two different words of eight bytes first differ, in bytes.
inline int FirstDifference(std::uint64_t x, std::uint64_t y) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_ctzll(x ^ y) / 8;
  else return __builtin_clzll(x ^ y) / 8;
}

// A word of eight bytes as a number that orders as its bytes do.
inline std::uint64_t WordOrder(std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(w);
  else return w;
}

// Length of the common run of a and b up to the look-ahead, their bytes
// before `from` known to be the same, and whether a is the bigger at the
// first difference. Compares eight bytes at a time, the last eight
// overlapping the ones before; the result is that of a byte loop.
inline int CommonLength(const std::uint8_t* a, const std::uint8_t* b, bool* bigger, int from = 0) {
  for (int i = from; i < kLookahead - 8; i += 8) {
    const std::uint64_t x = Load64(a + i);
    const std::uint64_t y = Load64(b + i);
    if (x != y) {
      *bigger = WordOrder(x) > WordOrder(y);
      return i + FirstDifference(x, y);
    }
  }
  const std::uint64_t x = Load64(a + kLookahead - 8);
  const std::uint64_t y = Load64(b + kLookahead - 8);
  if (x != y) {
    *bigger = WordOrder(x) > WordOrder(y);
    return kLookahead - 8 + FirstDifference(x, y);
  }
  return kLookahead;
}

// How many strings on from a near one the order is followed before the
// walk from the root is taken instead.
constexpr int kNearSteps = 4;

// A match as one number that grows with its length and, for one length, as
// the match at p comes nearer to r (the distance is r - p - 1 in the ring).
inline unsigned MatchRank(int length, int p, int r) {
  return static_cast<unsigned>(length) << 12 | static_cast<unsigned>((p - r) & (kWindow - 1));
}

// a when the condition holds, else b, without a jump (the compiler would
// jump where it thinks the condition foreseeable).
inline int Pick(bool condition, int a, int b) {
#if defined(__x86_64__) && defined(__GNUC__)
  asm("testb %[condition], %[condition]\n\t"
      "cmovnel %[a], %[b]"
      : [b] "+r"(b)
      : [condition] "q"(condition), [a] "r"(a)
      : "cc");
  return b;
#else
  return b ^ ((a ^ b) & -static_cast<int>(condition));
#endif
}

// The nearer of two neighbours of a new string (the first where their
// common lengths are equal), whose next string is near the next one; kNil
// where neither has two bytes in common with it. Without a jump.
inline int NearerOf(int a, int aLength, int b, int bLength) {
  return Pick((aLength | bLength) < 2, kNil, Pick(aLength >= bLength, a, b));
}

// The higher of two, without a jump.
inline unsigned Higher(unsigned a, unsigned b) {
#if defined(__x86_64__) && defined(__GNUC__)
  asm("cmpl %[b], %[a]\n\t"
      "cmoval %[a], %[b]"
      : [b] "+r"(b)
      : [a] "r"(a)
      : "cc");
  return b;
#else
  return b ^ ((a ^ b) & (0u - static_cast<unsigned>(a > b)));
#endif
}

constexpr int kSmaller = 0;
constexpr int kBigger = 1;

// When ours is above theirs, puts each of the three bigger-side values in
// its place, without a jump; returns whether it did.
inline bool TakeBigger(std::uint64_t ours, std::uint64_t theirs, std::uint64_t& a, std::uint64_t aBigger,
                       std::uint64_t& b, std::uint64_t bBigger, std::uint64_t& c, std::uint64_t cBigger) {
#if defined(__x86_64__) && defined(__GNUC__)
  bool above;
  asm("cmpq %[theirs], %[ours]\n\t"
      "cmovaq %[aBigger], %[a]\n\t"
      "cmovaq %[bBigger], %[b]\n\t"
      "cmovaq %[cBigger], %[c]"
      : [a] "+r"(a), [b] "+r"(b), [c] "+r"(c), "=@cca"(above)
      : [ours] "r"(ours), [theirs] "r"(theirs), [aBigger] "r"(aBigger), [bBigger] "r"(bBigger), [cBigger] "r"(cBigger));
  return above;
#else
  const bool above = ours > theirs;
  const std::uint64_t take = 0 - static_cast<std::uint64_t>(above);
  a ^= (a ^ aBigger) & take;
  b ^= (b ^ bBigger) & take;
  c ^= (c ^ cBigger) & take;
  return above;
#endif
}

}  // namespace

LzhufEncoder::~LzhufEncoder() {
  platform::SecureWipe(text_.data(), text_.size());
  platform::SecureWipe(raw_.data(), raw_.size());
}

void LzhufEncoder::InitTree() {
  fullFrom_ = kNil;
  near_ = kNil;
  for (int i = kWindow + 1; i <= kWindow + 256; ++i) {
    son_[i][kBigger] = kNil;
    before_[i] = after_[i] = static_cast<std::int16_t>(i);
  }
  for (int i = 0; i < kWindow; ++i) dad_[i] = kNil;
}

// Hangs the string at r in its tree: where a run of full matches goes on or
// a near string's neighbour leads (InsertNear), else where a walk down from
// the root of its first byte ends; with kFindMatch also takes the longest
// match on the way (among equal lengths the nearer one). Only the match of
// the last string inserted before a symbol is coded is wanted, so the
// others skip it. In the walk the side taken at each node cannot be
// foretold, so it is chosen without a jump; while a node is compared, the
// next eight bytes of both its sons and the sons of both are read, so that
// the next step need not wait for a son and then for its bytes.
template <bool kFindMatch>
[[gnu::always_inline]] inline void LzhufEncoder::InsertNode(int r) {
  const std::uint8_t* key = &text_[r];
  // After a full-length match at q the string one byte on agrees with the
  // one after q in all but its last byte; when that agrees too and the node
  // after q is still in the trees, the walk would end there: the tree holds
  // no two equal strings and a search always reaches the equal one.
  if (fullFrom_ == ((r - 1) & (kWindow - 1))) {
    const int q = (fullAt_ + 1) & (kWindow - 1);
    if (dad_[q] != kNil && text_[q + kLookahead - 1] == key[kLookahead - 1]) {
      TakePlace(r, q);
      return;
    }
  }
  fullFrom_ = kNil;
  // The string one byte on from a near one is near this one: when that
  // string is still in the trees, the place is sought from it in the order.
  if (near_ != kNil) {
    const int f = (near_ + 1) & (kWindow - 1);
    if (dad_[f] != kNil && InsertNear<kFindMatch>(r, f)) return;
  }
  const std::uint64_t keyWord = Load64(key + 1);
  const std::uint64_t keyOrder = WordOrder(keyWord);
  int p = kWindow + 1 + key[0];
  son_[r][kSmaller] = son_[r][kBigger] = kNil;
  unsigned best = 0;
  int next = son_[p][kBigger];
  if (next == kNil) {
    son_[p][kBigger] = static_cast<std::int16_t>(r);
    dad_[r] = static_cast<std::int16_t>(p);
    before_[r] = after_[r] = static_cast<std::int16_t>(p);
    before_[p] = after_[p] = static_cast<std::int16_t>(r);
    near_ = kNil;
    matchLength_ = 0;
    return;
  }
  std::uint64_t word = Load64(&text_[next] + 1);
  std::uint64_t sons = SonsOf(next);
  for (;;) {
    p = next;
    const std::uint64_t smaller = static_cast<std::uint16_t>(sons);
    const std::uint64_t bigger = static_cast<std::uint16_t>(sons >> 16);
    const std::uint64_t smallerWord = Load64(&text_[smaller] + 1);
    const std::uint64_t biggerWord = Load64(&text_[bigger] + 1);
    const std::uint64_t smallerSons = SonsOf(static_cast<int>(smaller));
    const std::uint64_t biggerSons = SonsOf(static_cast<int>(bigger));
    int i;
    // The key is the bigger when ours is above theirs.
    std::uint64_t ours = keyOrder;
    std::uint64_t theirs = WordOrder(word);
    if (keyWord != word) {
      i = 1 + FirstDifference(keyWord, word);
    } else {
      bool keyBigger = false;
      i = CommonLength(key, &text_[p], &keyBigger, 9);  // bytes 0 to 8 agree
      if (i >= kLookahead) break;
      ours = keyBigger;
      theirs = 0;
    }
    // Matches of up to kThreshold bytes rank too, below any real one; the
    // caller takes them for none.
    if constexpr (kFindMatch) best = Higher(best, MatchRank(i, p, r));
    std::uint64_t nextNode = smaller;
    word = smallerWord;
    sons = smallerSons;
    const bool keyBigger = TakeBigger(ours, theirs, nextNode, bigger, word, biggerWord, sons, biggerSons);
    next = static_cast<int>(nextNode);
    if (next == kNil) {
      son_[p][keyBigger ? kBigger : kSmaller] = static_cast<std::int16_t>(r);
      dad_[r] = static_cast<std::int16_t>(p);
      if constexpr (kFindMatch) {
        matchLength_ = static_cast<int>(best >> 12);
        matchPosition_ = kWindow - 1 - static_cast<int>(best & (kWindow - 1));
      }
      // The parent is one neighbour in the order, the other is beside it.
      const int other = Pick(keyBigger, after_[p], before_[p]);
      int otherLength = 0;
      bool otherSide = false;
      if (other < kWindow) otherLength = CommonLength(key, &text_[other], &otherSide);
      Link(r, Pick(keyBigger, p, other), Pick(keyBigger, other, p));
      near_ = NearerOf(p, i, other, otherLength);
      return;
    }
  }
  TakePlace(r, p);
}

// Seeks the place of the string at r in the order from the string at f,
// which should have a byte or more in common with it (be in its tree), and
// hangs it there in the tree. A search from the root ends at the string's
// neighbours in the order, one of them a son without a son on the string's
// side, and passes every node the walk would: the ones above. Gives up
// (false, nothing changed) when f is in another tree or the place is more
// than a few strings away.
template <bool kFindMatch>
[[gnu::always_inline]] inline bool LzhufEncoder::InsertNear(int r, int f) {
  const std::uint8_t* key = &text_[r];
  bool keyBigger = false;
  int length = CommonLength(key, &text_[f], &keyBigger);
  if (length == 0) return false;
  if (length >= kLookahead) {
    TakePlace(r, f);
    return true;
  }
  // The neighbours, each with its common length; a root stands for none.
  int smaller, bigger, smallerLength, biggerLength;
  if (keyBigger) {
    smaller = f;
    smallerLength = length;
    for (int x = after_[f], step = 0;; x = after_[x], ++step) {
      if (x > kWindow) {
        bigger = x;
        biggerLength = 0;
        break;
      }
      length = CommonLength(key, &text_[x], &keyBigger);
      if (length >= kLookahead) {
        TakePlace(r, x);
        return true;
      }
      if (!keyBigger) {
        bigger = x;
        biggerLength = length;
        break;
      }
      if (step == kNearSteps) return false;
      smaller = x;
      smallerLength = length;
    }
  } else {
    bigger = f;
    biggerLength = length;
    for (int x = before_[f], step = 0;; x = before_[x], ++step) {
      if (x > kWindow) {
        smaller = x;
        smallerLength = 0;
        break;
      }
      length = CommonLength(key, &text_[x], &keyBigger);
      if (length >= kLookahead) {
        TakePlace(r, x);
        return true;
      }
      if (keyBigger) {
        smaller = x;
        smallerLength = length;
        break;
      }
      if (step == kNearSteps) return false;
      bigger = x;
      biggerLength = length;
    }
  }
  // Of two neighbours one is below the other: the lower one has no son on
  // the new string's side. A root (no smaller string) has a bigger son here.
  son_[r][kSmaller] = son_[r][kBigger] = kNil;
  const bool underSmaller = son_[smaller][kBigger] == kNil;
  const int parent = Pick(underSmaller, smaller, bigger);
  son_[parent][underSmaller ? kBigger : kSmaller] = static_cast<std::int16_t>(r);
  dad_[r] = static_cast<std::int16_t>(parent);
  Link(r, smaller, bigger);
  near_ = NearerOf(smaller, smallerLength, bigger, biggerLength);
  if constexpr (kFindMatch) {
    const int longer = std::max(smallerLength, biggerLength);
    matchLength_ = longer;
    if (longer > kThreshold) {
      // The walk would have met both neighbours; other strings with as
      // many bytes in common lie beyond them in the order, and only when
      // there are any must the nodes above be looked at.
      unsigned best = 0;
      bool more = false;
      bool side = false;
      if (smallerLength == longer) {
        best = Higher(best, MatchRank(longer, smaller, r));
        const int y = before_[smaller];
        more = more || (y < kWindow && CommonLength(key, &text_[y], &side) >= longer);
      }
      if (biggerLength == longer) {
        best = Higher(best, MatchRank(longer, bigger, r));
        const int y = after_[bigger];
        more = more || (y < kWindow && CommonLength(key, &text_[y], &side) >= longer);
      }
      if (more) {
        for (int x = dad_[r]; x < kWindow; x = dad_[x])
          best = Higher(best, MatchRank(CommonLength(key, &text_[x], &side), x, r));
      }
      matchPosition_ = kWindow - 1 - static_cast<int>(best & (kWindow - 1));
    }
  }
  return true;
}

// Puts r between its neighbours in the order.
void LzhufEncoder::Link(int r, int smaller, int bigger) {
  before_[r] = static_cast<std::int16_t>(smaller);
  after_[r] = static_cast<std::int16_t>(bigger);
  after_[smaller] = static_cast<std::int16_t>(r);
  before_[bigger] = static_cast<std::int16_t>(r);
}

// A full-length match of the string at r with the one at p: the new node
// takes the old one's place.
void LzhufEncoder::TakePlace(int r, int p) {
  matchLength_ = kLookahead;
  matchPosition_ = ((r - p) & (kWindow - 1)) - 1;
  fullFrom_ = r;
  fullAt_ = p;
  near_ = p;
  before_[r] = before_[p];
  after_[r] = after_[p];
  after_[before_[p]] = static_cast<std::int16_t>(r);
  before_[after_[p]] = static_cast<std::int16_t>(r);
  dad_[r] = dad_[p];
  son_[r] = son_[p];
  dad_[son_[p][kSmaller]] = static_cast<std::int16_t>(r);
  dad_[son_[p][kBigger]] = static_cast<std::int16_t>(r);
  const int parent = dad_[p];
  son_[parent][son_[parent][kBigger] == p ? kBigger : kSmaller] = static_cast<std::int16_t>(r);
  dad_[p] = kNil;
}

// Takes p out of its tree as a search tree does: a node with one son or
// none gives way to that son; with two, the string before it in the order
// (the last of its smaller subtree) takes its place. Each case writes
// what it changes and the others write the same into the spare node, so
// that no jump depends on the shape of the tree.
[[gnu::always_inline]] inline void LzhufEncoder::DeleteNode(int p) {
  if (dad_[p] == kNil) return;
  after_[before_[p]] = after_[p];
  before_[after_[p]] = before_[p];
  const int smaller = son_[p][kSmaller];
  const int bigger = son_[p][kBigger];
  const bool both = (smaller != kNil) & (bigger != kNil);
  const int q = Pick(both, before_[p], Pick(bigger != kNil, bigger, smaller));
  // With two sons, q may lie deeper than the smaller son: its own smaller
  // son takes its place there and it takes p's smaller son.
  const bool deep = both & (q != smaller);
  const int qDad = dad_[q];
  const int qSmaller = son_[q][kSmaller];
  son_[Pick(deep, qDad, kNil)][kBigger] = static_cast<std::int16_t>(qSmaller);
  dad_[Pick(deep, qSmaller, kNil)] = static_cast<std::int16_t>(qDad);
  son_[q][kSmaller] = static_cast<std::int16_t>(Pick(deep, smaller, qSmaller));
  dad_[Pick(deep, smaller, kNil)] = static_cast<std::int16_t>(q);
  son_[q][kBigger] = static_cast<std::int16_t>(Pick(both, bigger, son_[q][kBigger]));
  dad_[Pick(both, bigger, kNil)] = static_cast<std::int16_t>(q);
  const int parent = dad_[p];
  dad_[q] = static_cast<std::int16_t>(parent);
  son_[parent][son_[parent][kBigger] == p ? kBigger : kSmaller] = static_cast<std::int16_t>(q);
  dad_[p] = kNil;
}

void LzhufEncoder::PutBits(unsigned count, std::uint32_t bits) {
  // Fewer than 8 bits wait in the buffer, so 32 more always fit. After
  // each call the waiting bits go out as eight bytes, the first bit
  // highest, and the whole bytes among them count as written; the room
  // behind the output holds what one symbol and the end can add.
  putBuf_ = (putBuf_ << count) | bits;
  putLen_ += count;  // 1 to 39
  platform::StoreBe64(&raw_[outCount_], putBuf_ << (64 - putLen_));
  outCount_ += putLen_ / 8;
  putLen_ %= 8;
}

// The bits still waiting, the last byte padded with zero bits.
void LzhufEncoder::FlushBits() {
  if (putLen_ > 0) PutBits(8 - putLen_, 0);
}

// More room for a run's output; the bytes left behind are wiped.
void LzhufEncoder::GrowRaw() {
  std::vector<std::uint8_t> bigger(raw_.size() * 2);
  std::copy(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(outCount_), bigger.begin());
  platform::SecureWipe(raw_.data(), raw_.size());
  raw_.swap(bigger);
  rawStop_ = raw_.size() - kRawRoom;
}

void LzhufEncoder::EncodeChar(unsigned c) {
  // Walk from the leaf to the root; an odd node address means the bigger
  // of the two brothers, bit 1. The bit nearest the root goes out first.
  std::uint64_t code = 0;
  unsigned length = 0;
  int k = tree_.prnt[c + kTable];
  do {
    code |= static_cast<std::uint64_t>(k & 1) << length;
    ++length;
  } while ((k = tree_.prnt[k]) != kRoot);
  if (length > 32) {
    PutBits(length - 32, static_cast<std::uint32_t>(code >> 32));
    length = 32;
  }
  PutBits(length, static_cast<std::uint32_t>(code));
  tree_.Update(static_cast<int>(c));
}

void LzhufEncoder::EncodePosition(unsigned c) {
  const PositionTables& t = Tables();
  const unsigned upper = c >> 6;
  const unsigned length = t.pLen[upper];
  PutBits(length + 6, (static_cast<std::uint32_t>(t.pCode[upper]) >> (8 - length)) << 6 | (c & 0x3F));
}

// Codes the plain bytes into raw_, outCount_ bytes; with a limit, fails as
// soon as the coded bytes would reach it.
bool LzhufEncoder::Encode(std::span<const std::uint8_t> plain, std::size_t limit) {
  outCount_ = 0;
  putBuf_ = 0;
  putLen_ = 0;
  if (limit != 0) {
    if (raw_.size() < limit + kRawRoom) raw_.resize(limit + kRawRoom);
    rawStop_ = limit;
  } else {
    if (raw_.size() < 4 * kRawRoom) raw_.resize(4 * kRawRoom);
    rawStop_ = raw_.size() - kRawRoom;
  }

  tree_.Start();
  InitTree();
  int s = 0;
  int r = kWindow - kLookahead;
  std::fill(text_.begin(), text_.begin() + r, static_cast<std::uint8_t>(' '));
  std::fill(text_.begin() + r, text_.end(), std::uint8_t{0});
  const std::uint8_t* in = plain.data();
  const std::uint8_t* inEnd = in + plain.size();
  int len = 0;
  for (; len < kLookahead && in < inEnd; ++len) text_[r + len] = *in++;
  // These strings go in from the last: none is one byte on from the one
  // before.
  for (int i = 1; i <= kLookahead; ++i) {
    near_ = kNil;
    InsertNode<false>(r - i);
  }
  near_ = kNil;
  InsertNode<true>(r);
  do {
    if (matchLength_ > len) matchLength_ = len;
    if (matchLength_ <= kThreshold) {
      matchLength_ = 1;
      EncodeChar(text_[r]);
    } else {
      EncodeChar(static_cast<unsigned>(255 - kThreshold + matchLength_));
      EncodePosition(static_cast<unsigned>(matchPosition_));
    }
    if (outCount_ >= rawStop_) {
      // A coded block must stay at least one byte shorter than its plain
      // bytes.
      if (limit != 0) return false;
      GrowRaw();
    }
    // The strings the symbol covered go into the trees, and as many bytes
    // come in behind them while there are any; the match of the last
    // string is the one coded next.
    const int lastMatchLength = matchLength_;
    for (int i = 1; i <= lastMatchLength; ++i) {
      DeleteNode(s);
      if (in < inEnd) {
        const std::uint8_t c = *in++;
        text_[s] = c;
        if (s < kLookahead - 1) text_[s + kWindow] = c;
      } else if (--len == 0) {
        break;
      }
      s = (s + 1) & (kWindow - 1);
      r = (r + 1) & (kWindow - 1);
      if (i == lastMatchLength) {
        InsertNode<true>(r);
        break;
      }
      InsertNode<false>(r);
    }
  } while (len > 0);
  FlushBits();
  return limit == 0 || outCount_ < limit;
}

std::size_t LzhufEncoder::EncodeBlock(std::span<const std::uint8_t> plain, std::span<std::uint8_t> out, BlockKey key) {
  const std::size_t length = plain.size();
  // The caller's room: head plus the plain bytes plus two (a coded block is
  // shorter than that, a stored one two bytes longer than its plain bytes).
  if (length > kMaxPlain || out.size() < length + 4) return 0;
  if (length >= 2 && Encode(plain, length)) {
    const std::size_t coded = outCount_;
    if (cipherOn_) ByteCipher(key, kCodedSum).EncipherInto(raw_.data(), out.data() + 4, coded);
    else std::copy(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(coded), out.begin() + 4);
    unsigned plainWord = static_cast<unsigned>(length & 0x3FFF);
    if (coded >= 2) plainWord ^= platform::LoadLe16(out.data() + 4);
    platform::StoreLe16(out.data(), static_cast<std::uint16_t>(coded));
    platform::StoreLe16(out.data() + 2, static_cast<std::uint16_t>(plainWord));
    return coded + 4;
  }
  unsigned head = static_cast<unsigned>(length & 0x3FFF) + 0x4000;
  platform::StoreLe16(out.data(), static_cast<std::uint16_t>(head));
  ByteCipher cipher(key, kStoredSum);
  for (std::size_t i = 0; i < length; ++i) out[2 + i] = cipherOn_ ? cipher.Encipher(plain[i]) : plain[i];
  cipher.Wipe();
  return length + 2;
}

std::vector<std::uint8_t> LzhufEncoder::EncodeRun(std::span<const std::uint8_t> plain, BlockKey key) {
  std::vector<std::uint8_t> run;
  if (plain.empty()) return run;
  Encode(plain, 0);
  run.resize(outCount_);
  if (cipherOn_) ByteCipher(key, kCodedSum).EncipherInto(raw_.data(), run.data(), run.size());
  else std::copy(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(outCount_), run.begin());
  return run;
}

// ---------------------------------------------------------------------------
// Decoder

LzhufDecoder::LzhufDecoder() {
  dCode_ = Tables().dCode;
  dLen_ = Tables().dLen;
}

LzhufDecoder::~LzhufDecoder() {
  cipher_.Wipe();
  platform::SecureWipe(text_.data(), text_.size());
}

// Keeps at least 9 bits buffered; bits beyond the coded bytes read as 0.
void LzhufDecoder::FillBits() {
  while (getLen_ <= 8) {
    unsigned byte = 0;
    if (inLeft_ > 0) {
      byte = cipherOn_ ? cipher_.Decipher(*inPtr_) : *inPtr_;
      ++inPtr_;
      --inLeft_;
    }
    getBuf_ |= byte << (8 - getLen_);
    getLen_ += 8;
  }
}

int LzhufDecoder::GetBit() {
  FillBits();
  int bit = static_cast<int>((getBuf_ >> 15) & 1);
  getBuf_ = (getBuf_ << 1) & 0xFFFF;
  --getLen_;
  return bit;
}

int LzhufDecoder::GetByte() {
  FillBits();
  int byte = static_cast<int>((getBuf_ >> 8) & 0xFF);
  getBuf_ = (getBuf_ << 8) & 0xFFFF;
  getLen_ -= 8;
  return byte;
}

int LzhufDecoder::DecodeChar() {
  int c = tree_.son[kRoot];
  while (c < kTable) {
    c += GetBit();
    c = tree_.son[c];
  }
  c -= kTable;
  tree_.Update(c);
  return c;
}

int LzhufDecoder::DecodePosition() {
  int i = GetByte();
  int upper = dCode_[i] << 6;
  int extra = dLen_[i] - 2;
  while (extra-- > 0) i = (i << 1) + GetBit();
  return upper | (i & 0x3F);
}

int LzhufDecoder::Decode(std::span<const std::uint8_t> coded, std::span<std::uint8_t> out, std::size_t plainLength,
                         BlockKey key) {
  if (plainLength == 0) return 0;
  if (plainLength > out.size()) return -1;
  cipher_ = ByteCipher(key, kCodedSum);
  inPtr_ = coded.data();
  inLeft_ = coded.size();
  getBuf_ = 0;
  getLen_ = 0;
  tree_.Start();
  int r = kWindow - kLookahead;
  std::fill(text_.begin(), text_.begin() + r, static_cast<std::uint8_t>(' '));
  std::fill(text_.begin() + r, text_.end(), std::uint8_t{0});
  std::size_t count = 0;
  while (count < plainLength) {
    int c = DecodeChar();
    if (c < 256) {
      out[count++] = static_cast<std::uint8_t>(c);
      text_[r] = static_cast<std::uint8_t>(c);
      r = (r + 1) & (kWindow - 1);
    } else {
      int i = (r - DecodePosition() - 1) & (kWindow - 1);
      int j = c - 255 + kThreshold;
      for (int k = 0; k < j && count < plainLength; ++k) {
        std::uint8_t b = text_[(i + k) & (kWindow - 1)];
        out[count++] = b;
        text_[r] = b;
        r = (r + 1) & (kWindow - 1);
      }
    }
  }
  return inLeft_ > 0 ? -1 : 1;
}

int LzhufDecoder::DecodeBlock(std::span<const std::uint8_t> block, std::span<std::uint8_t> out, BlockKey key) {
  if (block.size() < 2) return -1;
  int head = static_cast<std::int16_t>(platform::LoadLe16(block.data()));
  if (head < 0) return 0;
  if (head & 0x4000) {
    std::size_t stored = static_cast<std::size_t>(head & 0x3FFF);
    if (block.size() < stored + 2 || stored > out.size()) return -1;
    ByteCipher cipher(key, kStoredSum);
    for (std::size_t i = 0; i < stored; ++i) out[i] = cipherOn_ ? cipher.Decipher(block[2 + i]) : block[2 + i];
    cipher.Wipe();
    return static_cast<int>(stored);
  }
  std::size_t codedCount = static_cast<std::size_t>(head);
  if (block.size() < codedCount + 4) return -1;
  unsigned plain = platform::LoadLe16(block.data() + 2);
  if (head > 1) plain ^= platform::LoadLe16(block.data() + 4);
  if (plain >= 0x4000 || plain > out.size()) return -1;
  if (Decode(block.subspan(4, codedCount), out, plain, key) < 0) return -1;
  return static_cast<int>(plain);
}

}  // namespace document
