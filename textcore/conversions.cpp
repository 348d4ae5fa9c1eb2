/*
 * Turns GBK text into UTF-16LE bytes, filters imported bytes, maps font names and sizes to
 * print-control codes, and converts BIG5, simplified and traditional characters through tables
 * read from a data file. Walks over text step by whole characters and stop at a zero byte or at a
 * lead byte with nothing after it. A CodeConvTable must be loaded before the pair functions can do
 * anything, since with an empty table they return 0 and leave the pair alone.
 */
#include "textcore/conversions.h"

#include <cstdlib>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"

namespace textcore {

namespace {

using u8 = std::uint8_t;

// The stored (current) form of the code {class, parameter}.
void AppendCode(std::string& out, u8 codeClass, u8 parameter) {
  // Built in the old order, class first, and swapped by ConvertOldCode: class 0x92 with parameter
  // 0x8A is stored as 0x8A 0x32, since 0x92 - 0x60 = 0x32.
  char in[2] = {static_cast<char>(codeClass), static_cast<char>(parameter)};
  char stored[2];
  ConvertOldCode(stored, in);
  out.append(stored, 2);
}

// The system's multiply-divide: a * b / c rounded half away from zero,
// -1 when c is 0 or the result does not fit.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  std::int64_t p = static_cast<std::int64_t>(a) * b;
  bool negative = (p < 0) != (c < 0);
  std::uint64_t ap = static_cast<std::uint64_t>(p < 0 ? -p : p);
  std::uint64_t ac = static_cast<std::uint64_t>(c < 0 ? -static_cast<std::int64_t>(c) : c);
  // Adding half the divisor to the magnitude rounds halves away from zero: 5 * 1 / 2 gives (5 + 1)
  // / 2 = 3, and -5 * 1 / 2 gives -3.
  std::uint64_t q = (ap + ac / 2) / ac;
  if (q > 0x7FFFFFFFull) return -1;
  return negative ? -static_cast<int>(q) : static_cast<int>(q);
}

// Whether pattern occurs in text starting at a character boundary, ASCII
// letters compared without regard to case.
bool ContainsAtBoundary(std::string_view text, std::string_view pattern) { return FindText(text, pattern, true) >= 0; }

// Empty parts are kept, so an empty input yields one empty part. The parts are views into the
// caller's text, which must outlive them.
std::vector<std::string_view> SplitCommas(std::string_view s) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t c = s.find(',');
    parts.push_back(s.substr(0, c));
    if (c == std::string_view::npos) break;
    s.remove_prefix(c + 1);
  }
  return parts;
}

bool WriteBytes(platform::CFile& file, const void* data, std::size_t count) {
  try {
    file.Write(data, count);
    return true;
  } catch (const platform::CFileException&) {
    return false;
  }
}

}  // namespace

// Built once, on the first call. ClassifyChineseFont takes the first row that fits and returns its
// index, so moving a row changes both the font numbers and the matching.
const std::array<std::string, 26>& ChineseFontTable() {
  static const std::array<std::string, 26> table = [] {
    const char* rows[26] = {
        "J宋体;标宋,仿宋",
        "J仿宋",
        "J楷体;行楷,粗楷",
        "J黑体;大黑,粗黑,特黑,美黑",
        "J标宋,老宋,粗宋",
        "J隶书;变",
        "J行楷",
        "J魏碑",
        "J细园,线体,幼园,细圆,幼圆",
        "J隶变,秀隶",
        "J大黑,特黑,超黑",
        "J姚体,姚",
        "J美黑",
        "F宋繁,宋体;标宋,仿宋",
        "F仿繁,仿宋,仿",
        "F楷繁,楷体,繁楷;行楷,粗楷",
        "F黑繁,黑体;大黑,粗黑,特黑,美黑",
        "F园繁,线体,细园,幼园,圆繁,细圆,幼圆",
        "F综艺",
        "F变繁,隶变,秀隶",
        "F大繁,特黑,超黑,大黑",
        "F魏繁,魏碑",
        "F粗楷",
        "F琥珀",
        "J中园,中圆,秀园,秀圆",
        "R粗园,粗圆",
    };
    std::array<std::string, 26> t;
    for (int i = 0; i < 26; ++i) t[i] = platform::G(rows[i]);
    return t;
  }();
  return table;
}

const std::array<std::string_view, 10> WesternFontTable = {
    "Times New Roman,Garamond,CG Times",
    "Bookman Old Style,Courier,Courier New",
    "CG OMega,Tahoma",
    "Arial Black,Antique live,Albertus Extra Bold",
    "Comic Sans MS",
    "Univers Condensed,Arial Narrow,Abadi MT Code,Letter Gothic",
    "Arial",
    "Verdana",
    "Univers",
    "Impact,Clarendon Condensed",
};

bool WriteTextAsUnicode(std::string_view text, platform::CFile& file) {
  std::string units;
  units.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size() && text[i] != '\0';) {
    const std::size_t unit = IsTextLeadByte(textcore::ByteAt(text, i)) ? 2 : 1;
    if (unit == 2 && (i + 1 >= text.size() || text[i + 1] == '\0')) break;  // lead byte at the end
    char16_t u = 0;
    const bool ok = GbkCharToUnicode(u, text.data() + i) == 2;
    // Step on before the test below, or a character that does not convert would hold the loop in
    // the same place.
    i += unit;
    if (!ok) continue;
    platform::AppendLe16(units, static_cast<std::uint16_t>(u));
  }
  return WriteBytes(file, units.data(), units.size());
}

bool WriteUnicodeBom(platform::CFile& file) {
  static constexpr u8 kBom[2] = {0xFF, 0xFE};
  return WriteBytes(file, kBom, 2);
}

bool WriteUnicodeLineEnd(platform::CFile& file) {
  static constexpr u8 kEnd[4] = {0x0D, 0x00, 0x0A, 0x00};
  return WriteBytes(file, kEnd, 4);
}

std::size_t RemoveInvalidBytes(std::string& text) {
  std::size_t out = 0;
  std::size_t i = 0;
  std::size_t n = text.size();
  while (i < n && text[i] != '\0') {
    u8 b0 = static_cast<u8>(text[i]);
    if (IsTextLeadByte(b0)) {
      if (i + 1 >= n || text[i + 1] == '\0') break;  // broken pair at the end
      u8 b1 = static_cast<u8>(text[i + 1]);
      // A code such as 0x8A 0x32 has a second byte below 0x40 and must pass; 0x8A 0x20 is no code
      // and is dropped as a pair. Writing in place works because out cannot overtake i.
      if (b1 >= 0x40 || IsControlCode(b0, b1)) {
        text[out++] = static_cast<char>(b0);
        text[out++] = static_cast<char>(b1);
      }
      i += 2;
    } else {
      if (b0 >= 0x20 || b0 == 0x1B) text[out++] = static_cast<char>(b0);
      i += 1;
    }
  }
  text.resize(out);
  return out;
}

// Takes the rows in order. For 仿宋体, row 0 finds 宋体 but its exclusion 仿宋 refuses it, and row 1
// finds 仿宋 and returns 1. For 仿宋体繁 the J rows are refused, and row 14 is the first to accept.
int ClassifyChineseFont(std::string_view faceName) {
  const std::string fan = platform::G("繁");
  const bool hasFan = ContainsAtBoundary(faceName, fan);
  const auto& table = ChineseFontTable();
  for (int row = 0; row < 26; ++row) {
    std::string_view text = table[row];
    char type = text[0];
    text.remove_prefix(1);
    std::string_view fragments = text;
    std::string_view exclusions;
    if (std::size_t semi = text.find(';'); semi != std::string_view::npos) {
      fragments = text.substr(0, semi);
      exclusions = text.substr(semi + 1);
    }
    for (std::string_view fragment : SplitCommas(fragments)) {
      if (!ContainsAtBoundary(faceName, fragment)) continue;
      bool refused = type == 'J' && hasFan;
      if (!refused && !exclusions.empty()) {
        for (std::string_view ex : SplitCommas(exclusions)) {
          if (!ex.empty() && ContainsAtBoundary(faceName, ex)) {
            refused = true;
            break;
          }
        }
      }
      if (!refused) return row;
      break;  // the first fragment found decides the row
    }
  }
  // Lies outside 0 to 25, so that no match differs from row 0; MakeFontControlCodes turns it into
  // font 0.
  return 50;
}

int ClassifyWesternFont(std::string_view faceName) {
  for (int row = 0; row < static_cast<int>(WesternFontTable.size()); ++row) {
    for (std::string_view name : SplitCommas(WesternFontTable[row])) {
      // The whole name must match, so Arial gives row 6 and is not caught by Arial Black in row 3.
      if (name.size() == faceName.size() && platform::EqualsNoCase(name, faceName)) return row;
    }
  }
  return 0;
}

std::string MakeFontControlCodes(int height, int width, int chineseFont, std::uint32_t colour) {
  // A negative height also replaces the width, which makes the ratio 100. INT32_MIN has no
  // positive counterpart and is clamped.
  if (height < 0) {
    height = height == INT32_MIN ? INT32_MAX : -height;
    width = height;
  }
  const int ratio = MulDiv(width, 100, height);
  const int size = MulDiv(height, 21, 32);
  int g = 15;
  for (int i = 0; i < 15; ++i) {
    // Picks the first size whose midpoint to the next, rounded down, is not below the wanted one.
    // Height 32 gives size 21, which is above 19 (18 and 21) but not above 22 (21 and 24), so g is
    // 5.
    if (size <= (PointSizeTable[i] + PointSizeTable[i + 1]) / 2) {
      g = i;
      break;
    }
  }
  std::string out;
  // Parameters count down as sizes grow, in three ranges: 0x90 to 0x9F for a ratio below 80, 0x80
  // to 0x8F up to 120, 0xA0 to 0xAF above. With g = 5 and ratio 100 the result is 0x8A.
  u8 sizeParameter = ratio < 80 ? 0x9F - g : ratio <= 120 ? 0x8F - g : 0xAF - g;
  AppendCode(out, 0x92, sizeParameter);
  if (chineseFont < 0 || chineseFont >= 24) chineseFont = 0;
  AppendCode(out, 0x91, static_cast<u8>(0x80 + chineseFont));
  const int red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  for (int i = 0; i < 32; ++i) {
    const PaletteColor& p = ColorPalette[i];
    // Each channel may differ by at most 7. The first such palette entry is taken, not the
    // closest; without one no colour code is added.
    if (std::abs(p.red - red) < 8 && std::abs(p.green - green) < 8 && std::abs(p.blue - blue) < 8) {
      AppendCode(out, 0x81, static_cast<u8>(0x80 + i));
      break;
    }
  }
  return out;
}

bool CodeConvTable::Load(const std::filesystem::path& folder, std::string_view name, int number) {
  Free();
  if (number < 0) return false;
  auto path = platform::FindFileNoCase(folder.empty() ? std::filesystem::path(".") : folder, name);
  if (!path) return false;
  try {
    platform::CFile file;
    if (!file.Open(*path, platform::CFile::modeRead | platform::CFile::typeBinary)) return false;
    const std::uint64_t fileSize = file.GetLength();
    auto readU32 = [&](std::uint64_t at, std::uint32_t& value) {
      if (at + 4 > fileSize) return false;
      file.Seek(static_cast<std::int64_t>(at), platform::CFile::begin);
      u8 b[4];
      if (file.Read(b, 4) != 4) return false;
      value = platform::LoadLe32(b);
      return true;
    };
    std::uint32_t start = 0, next = 0, length = 0;
    // The file begins with 32-bit offsets, and a table ends where the next one starts: table 1
    // needs the offsets at bytes 4 and 8.
    if (!readU32(4ull * number, start) || !readU32(4ull * number + 4, next)) return false;
    if (!readU32(start, length)) return false;
    // The length counts its own four bytes and must agree with the two offsets, which stops a
    // damaged index before anything is allocated for it.
    if (next < start || length != next - start || length < 20 || length > 500000) return false;
    std::vector<u8> bytes(length - 4);
    if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return false;
    // The file position is part of the mask, so p must start at the position of the first byte
    // read, just past the length field.
    std::uint64_t p = static_cast<std::uint64_t>(start) + 4;
    for (u8& b : bytes) {
      b ^= static_cast<u8>((p & 0xFF) ^ 0x3D);
      ++p;
    }
    bytes_ = std::move(bytes);
    return true;
  } catch (const platform::CFileException&) {
    Free();
    return false;
  }
}

void CodeConvTable::Free() {
  bytes_.clear();
  bytes_.shrink_to_fit();
}

int Big5CharToGb(std::span<std::uint8_t, 2> pair, const CodeConvTable& table) {
  if (table.empty()) return 0;
  const int a = pair[0], b = pair[1];
  if (a <= 0xA0 || a >= 0xFA || a == 0xC7 || a == 0xC8) return 0;
  if (b < 0x40 || (b >= 0x7F && b <= 0xA0) || b == 0xFF) return 0;
  // A row holds 157 entries: 63 for second bytes 0x40 to 0x7E, then 94 for 0xA1 to 0xFE. The pair
  // 0xA4 0x40 gives 3 * 157 = 471.
  long index = (a - 0xA1) * 157L + (b <= 0x7E ? b - 0x40 : b - 0xA1 + 63);
  // Lead bytes 0xC7 and 0xC8 have no rows, so later rows move down by 2 * 157: 0xC9 0x40 gets
  // 5966, right after 0xC6 0xFE at 5965.
  if (a >= 0xC9) index -= 314;
  if (static_cast<std::size_t>(index) * 2 + 2 > table.size()) return 0;
  std::uint16_t entry = table.Entry(static_cast<std::size_t>(index));
  // An entry of 0 means there is no GBK character: the pair stays as it is
  // (writing it would put a NUL pair into the line and cut it).
  if (entry == 0) return 0;
  platform::StoreLe16(pair.data(), entry);
  return 1;
}

void ConvertBig5Text(std::string& text, const CodeConvTable& table, bool drop) {
  std::size_t out = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] != '\0') {
    u8 b0 = static_cast<u8>(text[i]);
    if (!IsTextLeadByte(b0)) {
      text[out++] = text[i++];
      continue;
    }
    if (i + 1 >= n || text[i + 1] == '\0') break;  // lead byte at the end ends the walk
    u8 pair[2] = {b0, static_cast<u8>(text[i + 1])};
    i += 2;
    if (drop && pair[1] < 0x40) continue;
    // The result is not needed, because a pair that does not convert stays unchanged and is copied
    // back as it was.
    Big5CharToGb(std::span<u8, 2>(pair), table);
    text[out++] = static_cast<char>(pair[0]);
    text[out++] = static_cast<char>(pair[1]);
  }
  // Whatever the walk did not reach stays as it was.
  if (out != i) text.erase(out, i - out);
}

int SimplifiedToTraditionalChar(std::span<std::uint8_t, 2> pair, const CodeConvTable& table) {
  if (pair[0] < 0xB0 || pair[1] < 0xA1) return 0;
  // The table holds n simplified characters, then n traditional ones, two bytes each; entry i
  // belongs to entry n + i. An empty table gives n = 0 and no match.
  const std::size_t n = table.size() / 4;
  const std::uint16_t key = platform::LoadLe16(pair.data());
  for (std::size_t i = 0; i < n; ++i) {
    if (table.Entry(i) == key) {
      std::uint16_t t = table.Entry(n + i);
      platform::StoreLe16(pair.data(), t);
      return 1;
    }
  }
  return 0;
}

int TraditionalToSimplifiedChar(std::span<std::uint8_t, 2> pair, const CodeConvTable& table) {
  if (!IsTextLeadByte(pair[0]) || pair[1] < 0x40) return 0;
  if (pair[0] >= 0xA1 && pair[0] <= 0xA9) return 0;  // symbol rows
  if (pair[0] >= 0xA1 && pair[1] >= 0xA1) return 0;  // GB2312 already
  const std::size_t n = table.size() / 4;
  const std::uint16_t key = platform::LoadLe16(pair.data());
  for (std::size_t i = 0; i < n; ++i) {
    // Searches the second half and answers from the first. If a traditional character occurs more
    // than once, the lowest index decides.
    if (table.Entry(n + i) == key) {
      std::uint16_t s = table.Entry(i);
      platform::StoreLe16(pair.data(), s);
      return 1;
    }
  }
  return 0;
}

}  // namespace textcore
