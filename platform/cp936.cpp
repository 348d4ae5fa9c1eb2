/*
 * Converts text between GBK bytes and UTF-16 or UTF-8. Towards Unicode, a pair of bytes is looked
 * up in the forward table and, where that holds 0, worked out by arithmetic from the user-defined
 * areas. Towards GBK, the conversions go through UnicodeToCp936 and one reverse table shared by
 * the process, which fills itself block by block under a lock. Utf16ToGbk and Utf8ToGbk put '?'
 * for what has no code, while TryUtf16ToGbk gives up instead. The two piecewise functions keep no
 * state: they return the bytes taken, and the caller passes the rest again at the front of the
 * next piece.
 */
#include "platform/cp936.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>

namespace platform {
namespace {

#include "platform/cp936_table.inc"

// The user-defined areas of the code page map onto the private use area in
// row order: 0xAAA1..0xAFFE, then 0xF8A1..0xFEFE (94 trail bytes a row),
// then 0xA140..0xA7A0 (trail bytes 0x40..0xA0 less 0x7F).
struct UserArea {
  // Both ends of each range are inclusive. A trailFirst of 0x40 also marks the area whose rows
  // skip 0x7F, which TrailIndex, RowWidth and UnicodeToUserArea test for.
  unsigned char leadFirst, leadLast, trailFirst, trailLast;
  char16_t base;
};
// Each base is the one before plus rows times width: 6 * 94 = 0x234 gives 0xE234, and 7 * 94 =
// 0x292 more gives 0xE4C6. The last area's 7 * 96 = 0x2A0 ends just below 0xE766, the limit
// written out in ReverseTable::Fill, so a changed range must be carried through to both.
constexpr UserArea kUserAreas[] = {
    {0xAA, 0xAF, 0xA1, 0xFE, 0xE000},
    {0xF8, 0xFE, 0xA1, 0xFE, 0xE234},
    {0xA1, 0xA7, 0x40, 0xA0, 0xE4C6},
};

// Position of a trail byte in its row, or -1 for 0x7F in the area that skips it. There 0x7E gives
// 0x3E and 0x80 gives 0x3F, so the positions stay without a gap. The caller has already checked
// the range.
int TrailIndex(const UserArea& a, unsigned char trail) {
  if (a.trailFirst == 0x40) {
    if (trail == 0x7F) return -1;
    return trail < 0x7F ? trail - 0x40 : trail - 0x41;
  }
  return trail - a.trailFirst;
}

int RowWidth(const UserArea& a) { return a.trailFirst == 0x40 ? 96 : 94; }

char16_t UserAreaToUnicode(unsigned char lead, unsigned char trail) {
  for (const auto& a : kUserAreas) {
    if (lead < a.leadFirst || lead > a.leadLast || trail < a.trailFirst || trail > a.trailLast) continue;
    int t = TrailIndex(a, trail);
    if (t < 0) return kNoChar;
    return static_cast<char16_t>(a.base + (lead - a.leadFirst) * RowWidth(a) + t);
  }
  return kNoChar;
}

// Inverse of UserAreaToUnicode; 0 means outside the areas. For U+E505 the offset in the third area
// is 0x3F, so row 0 gives lead 0xA1 and position 0x3F steps over 0x7F to trail 0x80: the code is
// 0xA180.
std::uint16_t UnicodeToUserArea(char16_t u) {
  for (const auto& a : kUserAreas) {
    int rows = a.leadLast - a.leadFirst + 1;
    int w = RowWidth(a);
    if (u < a.base || u >= a.base + rows * w) continue;
    int off = u - a.base;
    int lead = a.leadFirst + off / w;
    int t = off % w;
    int trail = a.trailFirst == 0x40 ? (t < 0x3F ? 0x40 + t : 0x41 + t) : a.trailFirst + t;
    return static_cast<std::uint16_t>(lead << 8 | trail);
  }
  return 0;
}

// Code point -> GBK, a block of 256 code points at a time, each block made
// from the reverse list the first time a code point of it is asked for: a
// program that converts a few texts uses a few blocks, and the rest of the
// table is never touched.
class ReverseTable {
 public:
  static constexpr unsigned kBlockBits = 8;
  static constexpr unsigned kBlockSize = 1u << kBlockBits;
  static constexpr unsigned kBlocks = 0x10000 >> kBlockBits;

  std::uint16_t operator[](char16_t u) {
    const unsigned block = static_cast<unsigned>(u) >> kBlockBits;
    // The acquire pairs with the release at the end of Fill: a thread that sees the flag set also
    // sees the block's codes, so a filled block is read without the lock.
    if (!ready_[block].load(std::memory_order_acquire)) Fill(block);
    return codes_[u];
  }

 private:
  void Fill(unsigned block) {
    const std::lock_guard lock(mutex_);
    // Another thread may have filled the block while this one waited for the lock. The mutex
    // already orders the two, so a relaxed load is enough.
    if (ready_[block].load(std::memory_order_relaxed)) return;
    const unsigned first = block << kBlockBits;
    const unsigned end = first + kBlockSize;
    std::uint16_t* codes = codes_ + first;
    for (unsigned u = first; u < std::min(end, 0x80u); ++u) codes[u - first] = static_cast<std::uint16_t>(u);
    // The search relies on the reverse list being in ascending order of code point; the loop after
    // it stops at the first entry beyond the block.
    auto p = std::lower_bound(std::begin(kCp936Reverse), std::end(kCp936Reverse), first,
                              [](const auto& pair, unsigned u) { return pair.unicode < u; });
    for (; p != std::end(kCp936Reverse) && p->unicode < end; ++p) codes[p->unicode - first] = p->gbk;
    // Codes from the list win; the arithmetic fills only the gaps left at 0. For blocks that don't
    // meet 0xE000..0xE765 the bounds cross and the loop does nothing.
    for (unsigned u = std::max(first, 0xE000u); u < std::min(end, 0xE766u); ++u)
      if (codes[u - first] == 0) codes[u - first] = UnicodeToUserArea(static_cast<char16_t>(u));
    // Must stay last: once the flag is set, other threads read the codes without locking.
    ready_[block].store(true, std::memory_order_release);
  }

  std::mutex mutex_;
  std::atomic<bool> ready_[kBlocks] = {};
  // 0 stands for no code, so entries that Fill doesn't write need no marking.
  std::uint16_t codes_[0x10000] = {};
};

// Zero-initialised static storage: its pages come into use block by block.
constinit ReverseTable reverseTable;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendGbk(std::string& out, char16_t u) {
  std::uint16_t g = UnicodeToCp936(u);
  // U+0000 also looks up as 0 but is a real character, so it is written as a zero byte and not as
  // '?'.
  if (g == 0 && u != 0) {
    out += '?';
  } else if (g > 0xFF) {
    out += static_cast<char>(g >> 8);
    out += static_cast<char>(g & 0xFF);
  } else {
    out += static_cast<char>(g);
  }
}

}  // namespace

char16_t Cp936SingleToUnicode(unsigned char b) {
  if (b < 0x80) return b;
  if (b == 0x80) return 0x20AC;
  return kNoChar;
}

namespace cp936_pairs {
// Gives the table, which is local to this file, a name the header's inline look-up can reach.
const char16_t (&kForward)[126][191] = kCp936Forward;
char16_t OutsideTable(unsigned char lead, unsigned char trail) { return UserAreaToUnicode(lead, trail); }
}  // namespace cp936_pairs

std::uint16_t UnicodeToCp936(char16_t u) { return reverseTable[u]; }

std::u16string GbkToUtf16(std::string_view gbk) {
  // Written through a pointer into a buffer sized for the worst case (one
  // unit a byte), then cut to what was written.
  std::u16string out;
  // Enough because each step writes one unit and takes at least one byte.
  out.resize(gbk.size());
  char16_t* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
  const auto* end = p + gbk.size();
  while (p < end) {
    unsigned char b = *p;
    if (b < 0x80) {
      *o++ = b;
      ++p;
      continue;
    }
    if (p + 1 < end && IsGbkLeadByte(b)) {
      unsigned char t = p[1];
      if (t >= 0x40 && t != 0xFF) {
        char16_t u = kCp936Forward[b - 0x81][t - 0x40];
        if (u == 0) u = UserAreaToUnicode(b, t);
        if (u != kNoChar) {
          *o++ = u;
          p += 2;
          continue;
        }
      }
    }
    // Also reached when a pair fails. Only the lead byte is taken then, and the next byte is read
    // afresh: 0x81 0x30 becomes U+FFFD followed by '0'.
    char16_t u = Cp936SingleToUnicode(b);
    *o++ = u == kNoChar ? char16_t{0xFFFD} : u;
    ++p;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

// Builds the result aside, so `gbk` is unchanged on failure; `refused` is set only then. U+0000 is
// refused too, since its code is 0.
bool TryUtf16ToGbk(std::u16string_view text, std::string& gbk, char16_t& refused) {
  std::string out;
  for (const char16_t u : text) {
    const std::uint16_t code = u == 0 ? 0 : UnicodeToCp936(u);
    // Halves of characters beyond the basic plane are never in the code page.
    if (code == 0 || (u >= 0xD800 && u <= 0xDFFF)) {
      refused = u;
      return false;
    }
    if (code > 0xFF) out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
  }
  gbk = std::move(out);
  return true;
}

std::string Utf16ToGbk(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    if (u >= 0xD800 && u < 0xE000) {
      // A supplementary character has no GBK code; take the pair as one.
      if (u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) ++i;
      out += '?';
      continue;
    }
    AppendGbk(out, u);
  }
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  std::u16string wide = GbkToUtf16(gbk);
  std::string out;
  // A UTF-16 unit takes at most three bytes in UTF-8.
  out.reserve(wide.size() * 3);
  for (char16_t u : wide) AppendUtf8(out, u);
  return out;
}

std::size_t AppendForeignGbkAsUtf8(std::string_view gbk, bool last, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
  const std::size_t n = gbk.size();
  auto digit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (IsGbkLeadByte(b)) {
      // A character the piece cuts off waits for the next piece.
      if (i + 1 >= n && !last) break;
      // A digit is below 0x40 and so never a GBK trail byte, which makes it the sign of a
      // four-byte character: 0x81 0x30 0x81 0x30 becomes one U+FFFD. With fewer than four bytes at
      // hand the start waits, unless this is the last piece.
      if (i + 1 < n && digit(p[i + 1])) {
        if (i + 3 >= n && !last) break;
        if (i + 3 < n && IsGbkLeadByte(p[i + 2]) && digit(p[i + 3])) {
          AppendUtf8(out, 0xFFFD);  // four bytes, one character GBK lacks
          i += 4;
          continue;
        }
      }
      if (i + 1 < n) {
        const char16_t u = Cp936PairToUnicode(b, p[i + 1]);
        if (u != kNoChar) {
          AppendUtf8(out, u);
          i += 2;
          continue;
        }
      }
    }
    // Takes one byte only, so a digit after a failed lead byte is still written as itself.
    const char16_t u = Cp936SingleToUnicode(b);
    AppendUtf8(out, u == kNoChar ? char16_t{0xFFFD} : u);
    ++i;
  }
  return i;
}

std::size_t AppendUtf16AsUtf8(std::string_view bytes, bool bigEndian, bool last, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  auto unit = [&](std::size_t at) {
    return static_cast<char16_t>(bigEndian ? (p[at] << 8) | p[at + 1] : p[at] | (p[at + 1] << 8));
  };
  std::size_t i = 0;
  while (i + 1 < n) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00) {
      if (i + 3 >= n && !last) break;  // the other half may follow
      if (i + 3 < n) {
        const char16_t low = unit(i + 2);
        if (low >= 0xDC00 && low < 0xE000) {
          // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
          // 0x1F600.
          AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
          i += 4;
          continue;
        }
      }
      // Only the first half is replaced; the unit after it is read again on its own in the next
      // round.
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u >= 0xDC00 && u < 0xE000 ? char16_t{0xFFFD} : u);
    }
    i += 2;
  }
  // Without `last` the odd byte is not counted in the result, so the caller keeps it for the next
  // piece.
  if (i < n && last) {
    AppendUtf8(out, 0xFFFD);  // an odd byte at the end
    i = n;
  }
  return i;
}

std::string Utf8ToGbk(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    unsigned char b = *p;
    char32_t c;
    int n;
    if (b < 0x80) {
      c = b;
      n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      n = 4;
    } else {
      out += '?';
      ++p;
      continue;
    }
    if (end - p < n) {
      out += '?';
      break;
    }
    bool ok = true;
    // Each continuation byte adds six bits to `c`: E4 B8 AD starts at 4 and becomes 0x138, then
    // 0x4E2D.
    for (int k = 1; k < n; ++k) {
      if ((p[k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (p[k] & 0x3F);
    }
    if (!ok) {
      out += '?';
      // Moves past the first byte only, so an ASCII character that breaks a sequence isn't lost:
      // E4 41 42 becomes "?AB".
      ++p;
      continue;
    }
    p += n;
    if (c > 0xFFFF) out += '?';
    else AppendGbk(out, static_cast<char16_t>(c));
  }
  return out;
}

}  // namespace platform
