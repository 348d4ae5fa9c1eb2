/*
 * Holds a page's layout record and turns it into a tagged archive stream, a flat byte block and a
 * readable summary, and measures and draws the lines such a page uses. Lengths are whole tenths of
 * a millimetre, while line widths are in points until they are converted to bands. The flat block
 * carries no border, so a record rebuilt from it starts without one; the archive form carries
 * everything. Byte order is fixed by position in both forms, so a field must be stored and loaded
 * at the same place. The paper table serves the default size, the summary and the sizes shown to
 * the user.
 */
#include "document/print/page_format.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "textcore/gbk_text.h"
#include "textcore/units.h"

namespace document {
namespace {

using platform::G;

// The bits are kept and only read as signed, so a stored negative value comes back negative.
std::int32_t GetInt(const std::uint8_t* in) { return static_cast<std::int32_t>(platform::LoadLe32(in)); }

// The band lengths of a line style in 0.1 mm: L from the width, H from half
// the width (at least 0.5 pt), M from the width up to 1 pt, T from 0.5 pt.
struct BandLengths {
  int L, H, M, T;
};
// Widths beyond this come only from damaged files; they are measured and
// drawn as this width so no length runs out of the 32-bit range.
constexpr double kWidestMeasuredLine = 10000.0;

// One point is about 3.53 tenths of a millimetre, so a width of 3 gives L = 11 (10.58), H = 5
// (from 1.5 pt), M = 4 (capped at 1 pt) and T = 2 (0.5 pt).
BandLengths ComputeBands(double width) {
  // Raising thin lines to 0.5 pt keeps every letter at 2 tenths or more, so no band rounds away to
  // nothing.
  const double w = width < 0.5 ? 0.5 : std::min(width, kWidestMeasuredLine);
  auto tenths = [](double points) {
    return textcore::RoundHalfUp(textcore::ConvertUnits(points, textcore::kUnitPoint, textcore::kUnitTenthMm));
  };
  return BandLengths{tenths(w), tenths(std::max(w / 2, 0.5)), tenths(std::min(w, 1.0)), tenths(0.5)};
}

// The drawing of each type, top to bottom: band and gap heights by letter
// (L, H, M, T); even positions are bands, odd positions gaps.
std::string_view TypePattern(int type) {
  switch (type) {
    case 1: return "L";
    case 2: return "LLL";
    case 3: return "LLLLL";
    case 4: return "LTT";
    case 5: return "TTL";
    case 6: return "TTLTT";
    case 7: return "LHH";
    case 8: return "HHL";
    case 9: return "HHLHH";
    case 10: return "MLT";
    case 11: return "TLM";
    case 12: return "TLMLT";
    // Types 13 and 14 also end here: they overlay stripes on a grey base, which a list of bands
    // and gaps cannot express, so callers handle them before asking for a pattern.
    default: return {};
  }
}

int LengthOf(char letter, const BandLengths& b) {
  switch (letter) {
    case 'L': return b.L;
    case 'H': return b.H;
    case 'M': return b.M;
    default: return b.T;
  }
}

void AppendLength(std::string& text, int tenths) { text += textcore::FormatTenths(tenths); }

// File names compared without regard to case, as GBK text: the letters of
// single-byte characters are folded, a double-byte character must match
// exactly (its second byte may look like an ASCII letter).
bool SameFileNameNoCase(std::string_view a, std::string_view b) {
  // Folding changes no lengths, so names of different size can be refused at once.
  if (a.size() != b.size()) return false;
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    // A lead byte that is the last byte of the name has no partner and falls through to the
    // single-byte comparison, which keeps the index in range.
    if (platform::IsGbkLeadByte(x) && i + 1 < a.size()) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      // Steps over the second byte, so that it is never folded as a letter or taken for a lead
      // byte.
      ++i;
      continue;
    }
    if (lower(x) != lower(y)) return false;
  }
  return true;
}

}  // namespace

// ---- LineStyle ----

int LineStyle::GetThickness() const {
  // Writing the test as "not greater than zero" also turns away a NaN width, which would pass a
  // "less or equal" test and reach the rounding.
  if (m_type == 0 || !(m_width > 0)) return 0;
  // These are the unscaled lengths, so the result does not depend on a device. Draw raises each
  // length to at least one pixel and can therefore cover more height on a coarse screen.
  const BandLengths b = ComputeBands(m_width);
  // The five parts are T, T, L, T, T: a rim, a stripe, the middle, a stripe and a rim. A width of
  // 3 gives 11 + 4 * 2 = 19.
  if (m_type == 13 || m_type == 14) return b.L + 4 * b.T;
  std::string_view pattern = TypePattern(m_type);
  if (pattern.empty()) return b.L;
  int total = 0;
  // Gaps count as well as bands: type 6 (TTLTT) at width 3 gives 2 + 2 + 11 + 2 + 2 = 19.
  for (char c : pattern) total += LengthOf(c, b);
  return total;
}

int LineStyle::GetBorderSpace() const {
  const int thickness = GetThickness();
  // Adds 1.8 mm to a visible line; a line with no thickness takes no space at all, so the extra
  // must not be added to zero.
  return thickness > 0 ? thickness + 18 : thickness;
}

void LineStyle::Draw(platform::DeviceContext& dc, int x1, int y, int x2, int dy) const {
  if (m_type == 0 || !(m_width > 0)) return;
  // The top is kept within the 32-bit range: an offset past its end cannot wrap round.
  const int top0 = static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(y) + dy, INT32_MIN, INT32_MAX));
  // The round trip through device coordinates moves the start onto a pixel, so the bands are built
  // up from a pixel position. Only the left and top are snapped; x2 is used as given.
  const platform::Point snapped = dc.DPtoLP(dc.LPtoDP(platform::Point{x1, top0}));
  // Each length is raised to a pixel on its own, gaps included. Otherwise a thin gap could vanish
  // on a coarse device and a double line would look like one thick line.
  const BandLengths raw = ComputeBands(m_width);
  const BandLengths b{textcore::AtLeastOnePixelHigh(dc, raw.L), textcore::AtLeastOnePixelHigh(dc, raw.H),
                      textcore::AtLeastOnePixelHigh(dc, raw.M), textcore::AtLeastOnePixelHigh(dc, raw.T)};
  const int left = snapped.x;
  // Positions are worked out in 64 bits: a line near the end of the 32-bit
  // range is cut there instead of wrapping round.
  std::int64_t top = snapped.y;
  auto clamp = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
  auto band = [&](std::int64_t bandTop, int height, platform::ColorRef color) {
    // A band wholly beyond the range cannot show.
    if (bandTop >= INT32_MAX || bandTop + height <= INT32_MIN) return;
    textcore::FillRectAtLeastOnePixel(dc, platform::Rect{left, clamp(bandTop), x2, clamp(bandTop + height)}, color);
  };
  if (m_type == 13 || m_type == 14) {
    constexpr platform::ColorRef kGrey = 0x808080, kSilver = 0xC0C0C0, kBlack = 0;
    // The base is painted first and the stripes over it, so this order matters. The line's own
    // colour plays no part in these two types.
    band(top, b.L + 4 * b.T, kGrey);
    // The two types differ only in which stripe is dark: type 13 has silver above and black below,
    // type 14 the reverse, which turns the relief round.
    band(top + b.T, b.T, m_type == 13 ? kSilver : kBlack);
    // The second stripe starts L below the end of the first (T + T + L) and ends T above the lower
    // edge of the base, so the figure is symmetrical.
    band(top + b.L + 2 * static_cast<std::int64_t>(b.T), b.T, m_type == 13 ? kBlack : kSilver);
    return;
  }
  std::string_view pattern = TypePattern(m_type);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const int height = LengthOf(pattern[i], b);
    // Gaps are skipped rather than painted, so whatever lies behind the line shows through them.
    if (i % 2 == 0) band(top, height, m_color);
    // Advances for gaps as well as bands; the position is 64 bits wide, so the sum cannot wrap
    // even when the start was at the end of the 32-bit range.
    top += height;
  }
}

// Fills values from the front with the widths allowed for this type, in rising order, and returns
// how many there are. For type 0 it returns 0 and leaves both outputs untouched, so the caller
// must look at the count first.
int LineStyle::GetWidthChoices(int& defaultWidth, std::span<int, 8> values) const {
  if (m_type == 0) return 0;
  // The full range lets all eight widths through, which just fills the span; a ninth entry in
  // kWidths would need a larger one. Types 4 to 6 start at 150 and so get five: 150, 225, 300, 450
  // and 600.
  int low = 50, high = 600;
  if (m_type == 2 || m_type == 3) {
    high = 300;
  } else if (m_type >= 4 && m_type <= 6) {
    low = 150;
  } else if (m_type == 9) {
    high = 450;
  } else if (m_type == 13 || m_type == 14) {
    low = 75;
  }
  static constexpr int kWidths[] = {50, 75, 100, 150, 225, 300, 450, 600};
  int count = 0;
  for (int w : kWidths) {
    if (w >= low && w <= high) values[static_cast<std::size_t>(count++)] = w;
  }
  // Both defaults lie inside the range chosen above for their types, so the default is one of the
  // values offered. A change to the ranges has to keep this true.
  defaultWidth = m_type > 3 ? 300 : 50;
  return count;
}

void LineStyle::StoreBytes(std::span<std::uint8_t, kStoredSize> out) const {
  // Bytes 4 to 7 lie between the colour and the width and are not written below; clearing first
  // makes equal styles give equal bytes.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  platform::StoreLe32(out.data(), m_color);
  std::uint64_t bits = 0;
  std::memcpy(&bits, &m_width, sizeof bits);
  // The double travels as its bit pattern, low half first, so the stored order does not follow the
  // machine's own byte order.
  platform::StoreLe32(out.data() + 8, static_cast<std::uint32_t>(bits));
  platform::StoreLe32(out.data() + 12, static_cast<std::uint32_t>(bits >> 32));
  platform::StoreLe32(out.data() + 16, static_cast<std::uint32_t>(m_type));
}

// Takes the type and width as they come, without checking them. The drawing and measuring code
// copes with odd values: a width that is not positive counts as no line, and a huge one is capped.
void LineStyle::LoadBytes(std::span<const std::uint8_t, kStoredSize> in) {
  m_color = platform::LoadLe32(in.data());
  const std::uint64_t bits =
      platform::LoadLe32(in.data() + 8) | (static_cast<std::uint64_t>(platform::LoadLe32(in.data() + 12)) << 32);
  std::memcpy(&m_width, &bits, sizeof bits);
  m_type = GetInt(in.data() + 16);
}

// Goes through the same byte form that the flat block uses, so both formats store a line style
// alike.
void LineStyle::Serialize(textcore::Archive& ar) {
  std::array<std::uint8_t, kStoredSize> bytes{};
  if (ar.IsStoring()) {
    StoreBytes(bytes);
    ar.Write(bytes.data(), bytes.size());
  } else {
    ar.ReadExact(bytes.data(), bytes.size());
    LoadBytes(bytes);
  }
}

// ---- paper table ----

const std::array<PaperSize, kPaperCount>& PaperTable() {
  struct Row {
    const char* name;  // UTF-8
    int width, height, margin;
  };
  static const Row kRows[kPaperCount] = {
      {"A2 (420 x 594 毫米)", 4201, 5938, 300},
      {"A3 (297 x 420 毫米)", 2969, 4201, 260},
      {"A4 (210 x 297 毫米)", 2100, 2969, 230},
      {"A5 (148 x 210 毫米)", 1481, 2100, 200},
      {"A6 卡片 (105 x 148.5 毫米)", 1049, 1479, 170},
      {"B4 (257 x 364 毫米)", 2570, 3640, 230},
      {"B5 (182 x 257 毫米)", 1821, 2570, 200},
      {"16开 (184 x 260 毫米)", 1840, 2600, 200},
      {"32开 (130 x 184 毫米)", 1300, 1840, 200},
      {"大32开 (140 x 203 毫米)", 1400, 2030, 200},
      {"窄行打印纸 (8 1/2 x 11 英寸)", 2159, 2794, 200},
      {"宽行打印纸 (14 7/8 x 11 英寸)", 3780, 2794, 230},
      {"小号普通信封 (176 x 110 毫米)", 1760, 1100, 150},
      {"中号普通信封 (220 x 110 毫米)", 2200, 1100, 200},
      {"大号普通信封 (324 x 230 毫米)", 3240, 2290, 230},
      {"信纸 (8.5 x 11英寸)", 2159, 2794, 200},
      {"打印纸 (15 x 12 英寸)", 3810, 3048, 230},
      {"打印纸 (14 7/8 x 11.69 英寸)", 3780, 2969, 230},
      {"打印纸 (358 毫米 x 12 英寸)", 3580, 3048, 230},
      {"打印纸 (210 毫米 x 12 英寸)", 2100, 3048, 200},
      {"美国标准打印纸 (14 7/8 x 11 英寸)", 3780, 2794, 200},
      {"德国标准打印纸 (8 1/2 x 12 英寸)", 2159, 3048, 200},
      {"德国法律打印纸 (8 1/2 x 13 英寸)", 2159, 3302, 200},
      {"信封 C3 (324 x 458 毫米)", 4580, 3241, 230},
      {"信封 C4 (229 x 324 毫米)", 2291, 3241, 230},
      {"信封 C5 (162 x 229 毫米)", 2291, 1621, 200},
      {"信封 C6 (114 x 162 毫米) ", 1139, 1619, 200},
      {"信封 C65 (114 x 229 毫米) ", 1139, 2289, 200},
      {"信封 B4 (250 x 353 毫米)", 2499, 3530, 200},
      {"信封 B5 (176 x 250 毫米)", 2499, 1760, 200},
      {"信封 B6 (176 x 125 毫米)", 1250, 1760, 200},
      {"信封 DL (110 x 220 毫米)", 2200, 1100, 200},
      {"信封 #9 (3 7/8 x 8 7/8 英寸)", 2256, 986, 200},
      {"信封 #10 (4 1/8 x 9 1/2 英寸)", 2413, 1049, 200},
      {"信封 Monarch (3 7/8 x 7 1/2 英寸)", 1905, 986, 170},
      {"信封 Italy (110 x 230 毫米)", 1100, 2300, 170},
      {"对开纸 (8 1/2 x 13 英寸)", 2159, 3302, 200},
      {"8 x 6 英寸", 2032, 1524, 200},
      {"C 尺寸 (17 x 22 英寸)", 4318, 5588, 260},
      {"大 B (13 x 19 英寸)", 3302, 4826, 230},
      {"索引卡片 (5 x 8英寸)", 1270, 2032, 200},
      {"索引卡片 (4 x 6英寸)", 1016, 1524, 170},
      {"Hagaki 卡片 (100 x 148毫米)", 999, 1479, 170},
      {"小报 (11 x 17英寸)", 2794, 4318, 230},
      {"法律用纸 (8 1/2 x 14 英寸)", 2159, 3556, 200},
      {"行政用纸 (7 1/4 x 10 1/2 英寸)", 1842, 2667, 200},
      {"声明 (5.5 x 8.5英寸)", 1397, 2159, 200},
      {"8开 (368 x 260 毫米)", 3680, 2600, 200},
      {"用户自定义", 0, 0, 0},
  };
  // Built once, on the first call, because the names have to pass through G; later calls hand out
  // the same table.
  static const std::array<PaperSize, kPaperCount> table = [] {
    std::array<PaperSize, kPaperCount> t;
    for (int i = 0; i < kPaperCount; ++i) {
      t[static_cast<std::size_t>(i)] = PaperSize{G(kRows[i].name), kRows[i].width, kRows[i].height, kRows[i].margin};
    }
    return t;
  }();
  return table;
}

std::optional<std::pair<int, int>> NamedPaperSize(std::string_view name) {
  // The size stands in brackets, or is the whole name: "W x H unit", or
  // each length with its own unit; a length is a number with an optional
  // fraction ("8 1/2", "11.69").
  const std::size_t open = name.rfind('(');
  if (open != std::string_view::npos) {
    const std::size_t close = name.find(')', open);
    // Without a closing bracket the rest of the name is taken.
    name = name.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
  }
  const std::size_t cross = name.find(" x ");
  if (cross == std::string_view::npos) return std::nullopt;
  const std::string mm = G("毫米");
  const std::string inch = G("英寸");
  struct Length {
    double value = 0;
    int unit = 0;  // 0 none given, 1 millimetres, 2 inches
  };
  auto parse = [&](std::string_view text) -> std::optional<Length> {
    Length length;
    std::string rest(text);
    // Blanks go before the unit is looked for, as it must stand at the very end, and again after
    // it is removed, since "11 英寸" leaves a blank behind the number.
    textcore::TrimBlanks(rest);
    for (const auto& [word, unit] : {std::pair{mm, 1}, std::pair{inch, 2}}) {
      if (rest.size() >= word.size() && rest.compare(rest.size() - word.size(), word.size(), word) == 0) {
        rest.erase(rest.size() - word.size());
        length.unit = unit;
      }
    }
    textcore::TrimBlanks(rest);
    if (rest.empty()) return std::nullopt;
    // Read without regard to the locale's decimal mark.
    auto number = [](std::string_view digits, double& value) {
      const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      // The whole word has to be used up; "11abc" is refused rather than read as 11.
      return error == std::errc() && stop == digits.data() + digits.size();
    };
    // Adds up the words of one length: "8 1/2" gives 8 + 0.5 = 8.5. Each word is a plain number or
    // one fraction, and a single word that cannot be read, or a zero divisor, refuses the whole
    // length.
    std::size_t at = 0;
    while (at < rest.size()) {
      const std::size_t end = std::min(rest.find(' ', at), rest.size());
      const std::string_view word = std::string_view(rest).substr(at, end - at);
      at = end + 1;
      // Two blanks in a row give an empty word, which is passed over.
      if (word.empty()) continue;
      const std::size_t slash = word.find('/');
      double over = 0;
      double under = 1;
      if (slash == std::string_view::npos
              ? !number(word, over)
              : !number(word.substr(0, slash), over) || !number(word.substr(slash + 1), under) || under == 0)
        return std::nullopt;
      length.value += over / under;
    }
    return length;
  };
  std::optional<Length> first = parse(name.substr(0, cross));
  std::optional<Length> second = parse(name.substr(cross + 3));
  // The second length must name its unit, because the first may borrow it: in "14 7/8 x 11 英寸"
  // both are inches, while "358 毫米 x 12 英寸" keeps one unit for each.
  if (!first || !second || second->unit == 0) return std::nullopt;
  if (first->unit == 0) first->unit = second->unit;
  // An inch is 25.4 mm, so 8.5 inches become 8.5 * 254 = 2159 tenths.
  auto tenths = [](const Length& l) { return static_cast<int>(std::lround(l.value * (l.unit == 1 ? 10.0 : 254.0))); };
  return std::pair{tenths(*first), tenths(*second)};
}

// Replaces a listed size by the one its name states, keeping the direction of the values passed
// in: A4 as 2100 x 2969 becomes 2100 x 2970, and 2969 x 2100 becomes 2970 x 2100. Sizes not in the
// table stay as they are. The user-defined row has no size of its own and is left out of the
// search.
void ShownPaperSize(int& width, int& height) {
  const auto& rows = PaperTable();
  for (int i = 0; i < kUserPaperRow; ++i) {
    const PaperSize& row = rows[static_cast<std::size_t>(i)];
    const bool upright = row.width == width && row.height == height;
    if (!upright && !(row.width == height && row.height == width)) continue;
    const std::optional<std::pair<int, int>> named = NamedPaperSize(row.name);
    // The first row that matches decides; later rows of the same size are not tried.
    if (!named) return;
    // The name's order may be the other way round from the list's.
    auto [w, h] = *named;
    // The C3 envelope is listed as 4580 x 3241 but named 324 x 458, so its named size is turned
    // before it is compared again.
    if (std::abs(w - row.width) > 1 || std::abs(h - row.height) > 1) std::swap(w, h);
    // A name more than one tenth away from the row is not trusted to replace it: A2 is listed as
    // 5938 high and named 594 mm, so it keeps its listed size.
    if (std::abs(w - row.width) > 1 || std::abs(h - row.height) > 1) return;
    // Up to here the pair follows the row's direction; this turns it to the caller's.
    if (!upright) std::swap(w, h);
    width = w;
    height = h;
    return;
  }
}

// ---- FlatPageFormat ----

std::array<std::uint8_t, FlatPageFormat::kSize> FlatPageFormat::ToBytes() const {
  std::array<std::uint8_t, kSize> out{};
  std::uint8_t* p = out.data();
  auto put = [&p](std::int32_t v) {
    platform::StoreLe32(p, static_cast<std::uint32_t>(v));
    p += 4;
  };
  put(paperWidth);
  put(paperHeight);
  put(orientation);
  put(backgroundMode);
  put(static_cast<std::int32_t>(backgroundColor));
  put(picturePlacement);
  std::memcpy(p, pictureFile.data(), pictureFile.size());
  p += pictureFile.size();
  for (std::int32_t m : margins) put(m);
  for (std::int32_t v : {bindingWidth, bindingAtTop, mirrorMargins, folding, foldMode, foldGap, pageNumberPosition,
                         headerHeight, footerHeight, headerDistance, footerDistance}) {
    put(v);
  }
  headerLine.StoreBytes(std::span<std::uint8_t, LineStyle::kStoredSize>(p, LineStyle::kStoredSize));
  p += LineStyle::kStoredSize;
  footerLine.StoreBytes(std::span<std::uint8_t, LineStyle::kStoredSize>(p, LineStyle::kStoredSize));
  p += LineStyle::kStoredSize;
  // The reserved bytes pass through unchanged in both directions, so a block that is read and
  // written again keeps them.
  std::memcpy(p, reserved.data(), reserved.size());
  return out;
}

// Mirrors ToBytes step by step and checks no values; the picture name may fill its field without a
// closing zero, which ConvertFlat allows for.
FlatPageFormat FlatPageFormat::FromBytes(std::span<const std::uint8_t, kSize> bytes) {
  FlatPageFormat f;
  const std::uint8_t* p = bytes.data();
  auto get = [&p] {
    std::int32_t v = GetInt(p);
    p += 4;
    return v;
  };
  f.paperWidth = get();
  f.paperHeight = get();
  f.orientation = get();
  f.backgroundMode = get();
  f.backgroundColor = static_cast<std::uint32_t>(get());
  f.picturePlacement = get();
  std::memcpy(f.pictureFile.data(), p, f.pictureFile.size());
  p += f.pictureFile.size();
  for (std::int32_t& m : f.margins) m = get();
  for (std::int32_t* v :
       {&f.bindingWidth, &f.bindingAtTop, &f.mirrorMargins, &f.folding, &f.foldMode, &f.foldGap, &f.pageNumberPosition,
        &f.headerHeight, &f.footerHeight, &f.headerDistance, &f.footerDistance}) {
    *v = get();
  }
  f.headerLine.LoadBytes(std::span<const std::uint8_t, LineStyle::kStoredSize>(p, LineStyle::kStoredSize));
  p += LineStyle::kStoredSize;
  f.footerLine.LoadBytes(std::span<const std::uint8_t, LineStyle::kStoredSize>(p, LineStyle::kStoredSize));
  p += LineStyle::kStoredSize;
  std::memcpy(f.reserved.data(), p, f.reserved.size());
  return f;
}

// ---- PageFormat ----

PageFormat::PageFormat() {
  const PaperSize& a4 = PaperTable()[kA4PaperRow];
  m_paperWidth = a4.width;
  m_paperHeight = a4.height;
  m_leftMargin = m_topMargin = m_rightMargin = m_bottomMargin = a4.margin;
}

// The view points into this record, so it is good only while the record lives and its picture name
// stays unchanged. A buffer without a zero gives its full length, as loaded bytes need not hold
// one.
std::string_view PageFormat::PictureFile() const {
  const char* begin = m_pictureFile.data();
  const void* end = std::memchr(begin, 0, m_pictureFile.size());
  return std::string_view(begin, end ? static_cast<const char*>(end) - begin : m_pictureFile.size());
}

void PageFormat::SetPictureFile(std::string_view path) {
  // Clearing first supplies the closing zero and wipes the tail of a longer old name. For the same
  // reason path must not be a view of this record's own buffer.
  m_pictureFile.fill(0);
  // One byte is kept back for the closing zero. The next line also ends the name at any zero
  // inside it, so that PictureFile returns just what was stored.
  path = path.substr(0, std::min(path.size(), kPictureFileSize - 1));
  path = path.substr(0, std::min(path.size(), path.find('\0')));
  std::memcpy(m_pictureFile.data(), path.data(), path.size());
}

void PageFormat::Serialize(textcore::Archive& ar) {
  // Storing and loading walk the same three lists, so the order of these fields cannot differ
  // between them. Changing a list changes the stream format.
  std::int32_t* const headValues[] = {&m_paperWidth,
                                      &m_paperHeight,
                                      &m_orientation,
                                      &m_backgroundMode,
                                      reinterpret_cast<std::int32_t*>(&m_backgroundColor),
                                      &m_picturePlacement};
  std::int32_t* const margins[] = {&m_leftMargin, &m_topMargin, &m_rightMargin, &m_bottomMargin};
  std::int32_t* const layout[] = {&m_bindingWidth, &m_bindingAtTop,   &m_mirrorMargins,      &m_folding,
                                  &m_foldMode,     &m_foldGap,        &m_pageNumberPosition, &m_headerHeight,
                                  &m_footerHeight, &m_headerDistance, &m_footerDistance};
  // Holds 40 bytes: the first index and the count at 4 each, then eight colours at 4 each.
  std::array<std::uint8_t, 40> gradient{};
  if (ar.IsStoring()) {
    ar << kSerialTag;
    for (std::int32_t* v : headValues) ar << *v;
    ar.Write(m_pictureFile.data(), m_pictureFile.size());
    for (std::int32_t* v : margins) ar << *v;
    for (std::int32_t* v : layout) ar << *v;
    m_headerLine.Serialize(ar);
    m_footerLine.Serialize(ar);
    // Storing changes the record itself here, which is why the function cannot be const and
    // CopyFrom stores from a copy.
    m_reserved.fill(0);
    ar.Write(m_reserved.data(), m_reserved.size());
    ar << m_borderSize << m_borderStyle << m_borderPlain << m_borderParam;
    platform::StoreLe32(gradient.data(), static_cast<std::uint32_t>(m_borderGradient.first));
    platform::StoreLe32(gradient.data() + 4, static_cast<std::uint32_t>(m_borderGradient.count));
    for (std::size_t i = 0; i < 8; ++i) platform::StoreLe32(gradient.data() + 8 + 4 * i, m_borderGradient.colors[i]);
    ar.Write(gradient.data(), gradient.size());
    m_border.Serialize(ar);
    return;
  }
  std::uint16_t tag = 0;
  ar >> tag;
  // Checked before any field is touched, so a stream of another kind leaves the record as it was.
  // A failure further on leaves it partly loaded, so a caller that needs the old values should
  // load into a separate record.
  if (tag != kSerialTag) throw textcore::CArchiveException(textcore::CArchiveException::generic);
  for (std::int32_t* v : headValues) ar >> *v;
  ar.ReadExact(m_pictureFile.data(), m_pictureFile.size());
  for (std::int32_t* v : margins) ar >> *v;
  for (std::int32_t* v : layout) ar >> *v;
  m_headerLine.Serialize(ar);
  m_footerLine.Serialize(ar);
  ar.ReadExact(m_reserved.data(), m_reserved.size());
  ar >> m_borderSize >> m_borderStyle >> m_borderPlain >> m_borderParam;
  ar.ReadExact(gradient.data(), gradient.size());
  m_borderGradient.first = GetInt(gradient.data());
  m_borderGradient.count = GetInt(gradient.data() + 4);
  for (std::size_t i = 0; i < 8; ++i) m_borderGradient.colors[i] = platform::LoadLe32(gradient.data() + 8 + 4 * i);
  m_border.Serialize(ar);
}

// Copies by storing the source into memory and loading it again, so the result is what a saved
// record would give; the reserved bytes arrive as zeros. Returns false when the archive or file
// reports an error.
bool PageFormat::CopyFrom(const PageFormat& source) {
  if (this == &source) return true;
  try {
    platform::CMemFile file;
    {
      textcore::Archive store(file, textcore::Archive::store, 4096);
      // Storing only zeroes the source's reserved bytes, which are written
      // as zeros anyway; a copy keeps the source untouched.
      PageFormat copy(source);
      copy.Serialize(store);
      // The archive is closed, and its buffer written out, before the file is rewound; loading
      // earlier could miss the last bytes.
      store.Close();
    }
    file.SeekToBegin();
    textcore::Archive load(file, textcore::Archive::load, 4096);
    // Loaded aside first, so a failure leaves this record as it was.
    PageFormat loaded;
    loaded.Serialize(load);
    load.Close();
    *this = loaded;
    return true;
  } catch (const textcore::CArchiveException&) {
    return false;
  } catch (const platform::CFileException&) {
    return false;
  }
}

// Returns non-zero when both borders look alike. With size 0 on both sides there is no border to
// see, so leftover style, colours and the rest are not compared.
int PageFormat::SameBorder(const PageFormat& other) const {
  if (m_borderSize != other.m_borderSize) return 0;
  if (m_borderSize == 0) return 1;
  if (m_borderStyle != other.m_borderStyle || m_borderPlain != other.m_borderPlain ||
      m_borderParam != other.m_borderParam) {
    return 0;
  }
  auto asList = [](const BorderGradient& g) {
    // The count stands second, ahead of the colours, which lets the comparison read it from the
    // list itself.
    std::array<std::int32_t, 10> list{g.first, g.count};
    for (std::size_t i = 0; i < 8; ++i) list[2 + i] = static_cast<std::int32_t>(g.colors[i]);
    return list;
  };
  const auto mine = asList(m_borderGradient);
  const auto theirs = asList(other.m_borderGradient);
  // A count beyond the eight colours cannot be right: never equal.
  if (!textcore::CountedIntListEquals(mine, theirs)) return 0;
  return m_border.IsEqual(other.m_border);
}

// Compares what shapes the page and leaves out the reserved bytes. Unlike SameBorder, it compares
// the border style even when both sizes are 0.
int PageFormat::IsEqual(const PageFormat& other) const {
  const bool same = m_paperWidth == other.m_paperWidth && m_paperHeight == other.m_paperHeight &&
                    m_orientation == other.m_orientation && m_backgroundMode == other.m_backgroundMode &&
                    m_leftMargin == other.m_leftMargin && m_topMargin == other.m_topMargin &&
                    m_rightMargin == other.m_rightMargin && m_bottomMargin == other.m_bottomMargin &&
                    m_bindingWidth == other.m_bindingWidth && m_bindingAtTop == other.m_bindingAtTop &&
                    m_mirrorMargins == other.m_mirrorMargins && m_folding == other.m_folding &&
                    m_foldMode == other.m_foldMode && m_foldGap == other.m_foldGap &&
                    m_pageNumberPosition == other.m_pageNumberPosition && m_headerHeight == other.m_headerHeight &&
                    m_footerHeight == other.m_footerHeight && m_headerDistance == other.m_headerDistance &&
                    m_footerDistance == other.m_footerDistance && m_headerLine.IsEqual(other.m_headerLine) &&
                    m_footerLine.IsEqual(other.m_footerLine) && m_borderSize == other.m_borderSize &&
                    m_borderStyle == other.m_borderStyle;
  if (!same) return 0;
  // Only the background in use counts: with a picture the colour is ignored, and with a plain
  // colour the picture and its placement are ignored.
  if (m_backgroundMode != 0) {
    if (m_picturePlacement != other.m_picturePlacement) return 0;
    if (!SameFileNameNoCase(PictureFile(), other.PictureFile())) return 0;
  } else if (m_backgroundColor != other.m_backgroundColor) {
    return 0;
  }
  return SameBorder(other);
}

// Direction 1 fills the record from the block; any other value fills the block from the record.
// The block has no room for a border, so a round trip through it loses the border.
void PageFormat::ConvertFlat(FlatPageFormat& block, int direction) {
  if (direction == 1) {
    // Size 0 switches the border off. The gradient and the border object keep their old contents,
    // which SameBorder ignores at this size.
    m_borderSize = 0;
    m_borderStyle = 0;
    m_borderPlain = 1;
    m_borderParam = 0;
    m_paperWidth = block.paperWidth;
    m_paperHeight = block.paperHeight;
    m_orientation = block.orientation;
    m_backgroundMode = block.backgroundMode;
    m_backgroundColor = block.backgroundColor;
    m_picturePlacement = block.picturePlacement;
    // The field in the block may be full with no closing zero, so the search is bounded by its
    // size.
    const void* end = std::memchr(block.pictureFile.data(), 0, block.pictureFile.size());
    const std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - block.pictureFile.data())
                                   : block.pictureFile.size();
    SetPictureFile(std::string_view(block.pictureFile.data(), length));
    // The order in the block is left, top, right, bottom, whereas Describe lists left, right, top,
    // bottom.
    m_leftMargin = block.margins[0];
    m_topMargin = block.margins[1];
    m_rightMargin = block.margins[2];
    m_bottomMargin = block.margins[3];
    m_bindingWidth = block.bindingWidth;
    m_bindingAtTop = block.bindingAtTop;
    m_mirrorMargins = block.mirrorMargins;
    m_folding = block.folding;
    m_foldMode = block.foldMode;
    m_foldGap = block.foldGap;
    m_pageNumberPosition = block.pageNumberPosition;
    m_headerHeight = block.headerHeight;
    m_footerHeight = block.footerHeight;
    m_headerDistance = block.headerDistance;
    m_footerDistance = block.footerDistance;
    m_headerLine = block.headerLine;
    m_footerLine = block.footerLine;
    return;
  }
  block.paperWidth = m_paperWidth;
  block.paperHeight = m_paperHeight;
  block.orientation = m_orientation;
  block.backgroundMode = m_backgroundMode;
  block.backgroundColor = m_backgroundColor;
  block.picturePlacement = m_picturePlacement;
  block.pictureFile.fill(0);
  const std::string_view file = PictureFile();
  // At most size - 1 bytes are copied into the cleared field, so the block's name always ends in a
  // zero. The block's reserved bytes are not touched in this direction.
  std::memcpy(block.pictureFile.data(), file.data(), std::min(file.size(), block.pictureFile.size() - 1));
  block.margins[0] = m_leftMargin;
  block.margins[1] = m_topMargin;
  block.margins[2] = m_rightMargin;
  block.margins[3] = m_bottomMargin;
  block.bindingWidth = m_bindingWidth;
  block.bindingAtTop = m_bindingAtTop;
  block.mirrorMargins = m_mirrorMargins;
  block.folding = m_folding;
  block.foldMode = m_foldMode;
  block.foldGap = m_foldGap;
  block.pageNumberPosition = m_pageNumberPosition;
  block.headerHeight = m_headerHeight;
  block.footerHeight = m_footerHeight;
  block.headerDistance = m_headerDistance;
  block.footerDistance = m_footerDistance;
  block.headerLine = m_headerLine;
  block.footerLine = m_footerLine;
}

// Replaces whatever text held with one summary, its lines ended by CR LF; the literals pass
// through G so that they match the paper names.
void PageFormat::Describe(std::string& text) const {
  text.clear();
  const bool landscape = m_orientation == kLandscape;
  text += G("逻辑纸张:\u3000\u3000  ");
  const auto& papers = PaperTable();
  const PaperSize* match = nullptr;
  for (int i = 0; i < kUserPaperRow; ++i) {
    const PaperSize& row = papers[static_cast<std::size_t>(i)];
    // A landscape record holds its width and height already turned, while the lookup wants them
    // upright: A4 on its side is 2969 x 2100 and is swapped back to 2100 x 2969. The match is
    // exact, and the first row wins where two share a size, as the 2159 x 2794 rows do.
    const int w = landscape ? m_paperHeight : m_paperWidth;
    const int h = landscape ? m_paperWidth : m_paperHeight;
    if (row.width == w && row.height == h) {
      match = &row;
      break;
    }
  }
  if (match) {
    text += match->name;
  } else {
    // No listed size fits, so the user-defined name is followed by the measurements as the record
    // holds them, without turning them.
    text += papers[kUserPaperRow].name;
    text += "(";
    AppendLength(text, m_paperWidth);
    text += G("毫米 X ");
    AppendLength(text, m_paperHeight);
    text += G("毫米)");
  }
  if (landscape) text += G(" (横放)");
  text += "\r\n";

  text += G("纸张背景方式:  ");
  text += m_backgroundMode != 0 ? G("填充图像") : G("填充颜色");
  text += "\r\n";

  text += G("左右上下边空:  ");
  AppendLength(text, m_leftMargin);
  text += ", ";
  AppendLength(text, m_rightMargin);
  text += ", ";
  AppendLength(text, m_topMargin);
  text += ", ";
  AppendLength(text, m_bottomMargin);
  text += G("毫米\r\n");

  if (m_mirrorMargins == 1) text += G("奇偶页的左右边空互相对称.\r\n");
  if (m_bindingWidth != 0) {
    text += G("有装订线.\r\n");
    text += G("装订位置:\u3000\u3000  ");
    text += m_bindingAtTop ? G("顶边") : G("左边");
    text += "\r\n";
  }
  // Only the value 1 counts as folding. An unknown fold mode adds no words and leaves just the
  // line end.
  if (m_folding == 1) {
    if (m_foldMode == kFoldAutomatic) text += G("自动折页.");
    else if (m_foldMode == kFoldFullWidth) text += G("通栏折页.");
    else if (m_foldMode == kFoldSeparate) text += G("不通栏折页.");
  } else {
    text += G("不折页.");
  }
  text += "\r\n";

  static const char* const kPositions[] = {"无页号", "上边左", "上边中",       "上边右",      "下边左",
                                           "下边中", "下边右", "上边奇右偶左", "下边奇右偶左"};
  text += G("页号位置:\u3000\u3000  ");
  // The range check guards the array index, since a loaded value may be anything; outside 0 to 8
  // the label stands alone.
  if (m_pageNumberPosition >= 0 && m_pageNumberPosition <= 8) text += G(kPositions[m_pageNumberPosition]);
  text += "\r\n";

  const std::pair<const char*, int> bands[] = {{"页眉高度:\u3000\u3000  ", m_headerHeight},
                                               {"页脚高度:\u3000\u3000  ", m_footerHeight},
                                               {"页眉距顶边:\u3000  ", m_headerDistance},
                                               {"页脚距底边:\u3000  ", m_footerDistance}};
  for (const auto& [label, value] : bands) {
    text += G(label);
    AppendLength(text, value);
    text += G("毫米\r\n");
  }
  // Goes by the type alone, so a line whose width is not positive is still listed although Draw
  // would show nothing.
  if (m_headerLine.m_type != 0) text += G("有页眉线.\r\n");
  if (m_footerLine.m_type != 0) text += G("有页脚线.\r\n");
}

}  // namespace document
