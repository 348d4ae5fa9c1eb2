// The page format of a document: logical paper and orientation, margins,
// binding, folding, page-number position, header and footer bands with their
// separator lines, the paper background (colour or picture) and the page
// border. Lengths are in 0.1 mm. The layout derives the page geometry from
// it; the page window and printing draw the background, border and lines.
//
// The document file holds it twice: as the fixed 512-byte FlatPageFormat
// block (no page border) and in its own serialised form (tag 0x5050).
#pragma once

#include <algorithm>
#include <array>
#include <utility>
#include <optional>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/device_context.h"
#include "textcore/archive.h"
#include "textcore/border.h"

namespace document {

// A separator or frame line: type (0 none, 1 to 14 drawings of one to three
// bands), width in points and colour. Its 24-byte form is part of the file
// formats: colour (4), reserved (4), width as an IEEE double (8), type (4),
// reserved (4); the reserved bytes are written as zeros and ignored when read.
struct LineStyle {
  static constexpr std::size_t kStoredSize = 24;

  platform::ColorRef m_color = 0;
  double m_width = 0.0;  // points
  std::int32_t m_type = 0;

  void Clear() { *this = LineStyle{}; }
  int IsEqual(const LineStyle& other) const {
    return m_color == other.m_color && m_width == other.m_width && m_type == other.m_type ? 1 : 0;
  }
  // The height of all bands and gaps in 0.1 mm; 0 for type 0 or no width.
  int GetThickness() const;
  // Room a frame of this line takes: thickness + 18 when there is any.
  int GetBorderSpace() const;
  // Draws the bands from (x1, y + dy) down, from x1 to x2 (logical units of
  // 0.1 mm); each band and gap at least one device pixel high.
  void Draw(platform::DeviceContext& dc, int x1, int y, int x2, int dy) const;
  // Widths the line-style dialogs offer for this type, in hundredths of a
  // point (at most 8); the count. defaultWidth gets the width preselected.
  int GetWidthChoices(int& defaultWidth, std::span<int, 8> values) const;

  void StoreBytes(std::span<std::uint8_t, kStoredSize> out) const;
  void LoadBytes(std::span<const std::uint8_t, kStoredSize> in);
  void Serialize(textcore::Archive& ar);
};

// One row of the paper table: a named paper size and its default margin.
struct PaperSize {
  std::string name;  // GBK
  int width = 0;
  int height = 0;
  int margin = 0;
};
inline constexpr int kPaperCount = 49;    // 48 named papers and the user-defined row
inline constexpr int kUserPaperRow = 48;  // "用户自定义"
inline constexpr int kA4PaperRow = 2;
const std::array<PaperSize, kPaperCount>& PaperTable();
// The size (0.1 mm) a paper of the list is known by, as its name gives it in
// millimetres or inches ("A4 (210 x 297 毫米)": 2100 x 2970); none for a name
// that gives no size.
std::optional<std::pair<int, int>> NamedPaperSize(std::string_view name);
// A paper size as the windows show it: the list keeps some papers a tenth of
// a millimetre short of their name (A4 is 2100 x 2969); the width and height
// of such a paper, either way round, read as its name gives them. Any other
// size reads as it is.
void ShownPaperSize(int& width, int& height);

// The border gradient: a first value, a count (at most 8) and the colours.
struct BorderGradient {
  std::int32_t first = 0;
  std::int32_t count = 0;
  std::array<std::uint32_t, 8> colors{};

  // The colours the count names, never more than the eight the record has
  // room for (a damaged file may carry any count).
  std::span<const std::uint32_t> Colors() const {
    const std::size_t n = count < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), colors.size());
    return std::span<const std::uint32_t>(colors.data(), n);
  }
};

// The 512-byte page-format block of the document file (little-endian).
struct FlatPageFormat {
  static constexpr std::size_t kSize = 512;
  static constexpr std::size_t kReservedSize = 120;

  std::int32_t paperWidth = 0, paperHeight = 0, orientation = 0, backgroundMode = 0;
  std::uint32_t backgroundColor = 0;
  std::int32_t picturePlacement = 0;
  std::array<char, 260> pictureFile{};
  std::int32_t margins[4] = {};  // left, top, right, bottom
  std::int32_t bindingWidth = 0, bindingAtTop = 0, mirrorMargins = 0, folding = 0, foldMode = 0, foldGap = 0,
               pageNumberPosition = 0, headerHeight = 0, footerHeight = 0, headerDistance = 0, footerDistance = 0;
  LineStyle headerLine, footerLine;
  std::array<std::uint8_t, kReservedSize> reserved{};

  // Everything cleared (both line styles included).
  FlatPageFormat() = default;
  std::array<std::uint8_t, kSize> ToBytes() const;
  static FlatPageFormat FromBytes(std::span<const std::uint8_t, kSize> bytes);
};

class PageFormat {
 public:
  static constexpr std::uint16_t kSerialTag = 0x5050;
  static constexpr platform::ColorRef kNoColor = 0x7FFFFFFF;
  static constexpr std::size_t kPictureFileSize = 260;
  static constexpr std::size_t kReservedSize = 120;

  enum Orientation { kPortrait = 0, kLandscape = 1 };
  enum FoldMode { kFoldAutomatic = 0, kFoldFullWidth = 1 /* 通栏 */, kFoldSeparate = 2 /* 不通栏 */ };

  // The defaults: A4 portrait with its 23 mm margins, page numbers at the
  // bottom centre, 10 mm header and footer bands 10 mm from the edges.
  PageFormat();
  virtual ~PageFormat() = default;
  PageFormat(const PageFormat&) = default;
  PageFormat& operator=(const PageFormat&) = default;

  // Storing writes the tag 0x5050 and all fields (the reserved bytes zeroed
  // first), then the border. Loading throws CArchiveException(generic) for
  // another tag.
  virtual void Serialize(textcore::Archive& ar);
  // Makes this record the source's by storing the source into a memory file
  // and loading it back; false (and this record unchanged) when that fails.
  bool CopyFrom(const PageFormat& source);
  int IsEqual(const PageFormat& other) const;
  int SameBorder(const PageFormat& other) const;
  // Direction 1: from the block into the record (the page border switched
  // off); any other direction: from the record into the block.
  void ConvertFlat(FlatPageFormat& block, int direction);
  // The multi-line description of the page format (GBK, "\r\n" lines).
  void Describe(std::string& text) const;

  // The picture file as text (up to its terminating zero).
  std::string_view PictureFile() const;
  // Sets the picture file; longer names are cut to 259 bytes.
  void SetPictureFile(std::string_view path);
  // The background picture is to be loaded: mode not 0 and a file named.
  bool WantsBackgroundPicture() const { return m_backgroundMode != 0 && !PictureFile().empty(); }

  std::int32_t m_paperWidth;
  std::int32_t m_paperHeight;
  std::int32_t m_orientation = kPortrait;
  std::int32_t m_backgroundMode = 0;  // 0 colour, other: picture
  std::uint32_t m_backgroundColor = kNoColor;
  std::int32_t m_picturePlacement = 10;  // tile
  std::array<char, kPictureFileSize> m_pictureFile{};
  std::int32_t m_leftMargin, m_topMargin, m_rightMargin, m_bottomMargin;
  std::int32_t m_bindingWidth = 0;
  std::int32_t m_bindingAtTop = 0;
  std::int32_t m_mirrorMargins = 0;
  std::int32_t m_folding = 0;
  std::int32_t m_foldMode = kFoldAutomatic;
  std::int32_t m_foldGap = 50;
  std::int32_t m_pageNumberPosition = 5;  // bottom centre
  std::int32_t m_headerHeight = 100;
  std::int32_t m_footerHeight = 100;
  std::int32_t m_headerDistance = 100;
  std::int32_t m_footerDistance = 100;
  LineStyle m_headerLine;
  LineStyle m_footerLine;
  std::array<std::uint8_t, kReservedSize> m_reserved{};
  std::int16_t m_borderSize = 0;  // 0 none; else drawn (size * 4 + 4) wide
  std::int16_t m_borderStyle = 0;
  std::int32_t m_borderPlain = 1;  // 1: drawn without the gradient
  std::int32_t m_borderParam = 0;
  BorderGradient m_borderGradient;
  textcore::CBorder m_border;
};

// Loads the document's background picture from the page format: when the
// paper is filled with a picture and a file is named, that file is loaded
// into `picture` (the page window's picture: anything with
// LoadFromFile(GBK name)). A missing or unreadable file leaves the picture
// as its loader leaves it.
template <class Picture>
void ReloadBackgroundPicture(const PageFormat& format, Picture& picture) {
  if (format.WantsBackgroundPicture()) picture.LoadFromFile(format.PictureFile());
}

}  // namespace document
