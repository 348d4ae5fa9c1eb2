// Character attributes: the attribute state the line engine carries through
// the text, the effect set of each laid-out character cell, and the records
// of attribute changes inside a line (ColumnAttributeChange) and from one
// line to the next (AttributeDelta).
//
// Units: sizes, spacings and positions in dots of 1/600 inch; colours RGB
// with red in the low byte, 0x7FFFFFFF meaning none; angles in degrees.
//
// CharAttributes is a 48-byte record whose byte offsets are part of the
// stored forms: attribute deltas and column changes name a field by its
// offset, and attribute blocks on the block clipboard carry the record as it
// stands. Its first 44 bytes are the carried state (from the end of one line
// into the next, kept by page records and the layout); the last four bytes
// are the vertical placement inside one line and start at 0 on every line.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace textcore {

// ---------------------------------------------------------------------------
// Font sizes

// The size table: 16 character sizes in dots, then eight (width, height)
// pairs. The program holds the default one; every document holds a copy of
// its own, which the size codes use.
struct FontSizeTable {
  std::array<std::int32_t, 16> sizes;
  struct WidthHeight {
    std::int32_t width;
    std::int32_t height;
    friend bool operator==(const WidthHeight&, const WidthHeight&) = default;
  };
  std::array<WidthHeight, 8> pairs;
  friend bool operator==(const FontSizeTable&, const FontSizeTable&) = default;
};
static_assert(sizeof(FontSizeTable) == 128);

// The sizes the program starts with (352 ... 42, then (304, 304) ... (122, 122)).
extern const FontSizeTable kDefaultFontSizeTable;
// The program-wide size table; starts as kDefaultFontSizeTable.
extern FontSizeTable theFontSizeTable;
// The entry of the size table that is the default character size (88 dots).
inline constexpr int kDefaultSizeIndex = 10;

// ---------------------------------------------------------------------------
// CharAttributes

inline constexpr std::size_t kCarriedAttrSize = 44;
inline constexpr std::size_t kCharAttributesSize = 48;
// The carried part as bytes, as page records, line descriptors and attribute
// blocks keep it.
using CarriedAttrState = std::array<std::uint8_t, kCarriedAttrSize>;

inline constexpr std::uint32_t kNoColor = 0x7FFFFFFF;

// Glyph fill types (offset 21).
enum GlyphFill : std::uint8_t {
  kGlyphFillNone = 0,
  kGlyphFillDots = 1,
  kGlyphFillVerticalLines = 2,
  kGlyphFillHorizontalLines = 3,
  kGlyphFillGrid = 4,
  kGlyphFillLeftDiagonal = 5,
  kGlyphFillRightDiagonal = 6,
  kGlyphFillCross = 7,
  kGlyphFillDottedBody = 8,
};

struct CharAttributes {
  std::uint8_t m_westernFont;       //  0 Western font slot
  std::uint8_t m_justify;           //  1 paragraph justification on (1) or off (0)
  std::uint16_t m_height;           //  2 character height
  std::uint16_t m_width;            //  4 nominal full-width cell width
  std::int16_t m_charSpacing;       //  6 added after each cell (twice after a double-byte cell)
  std::int16_t m_lineSpacing;       //  8 added below the line
  std::uint8_t m_chineseFont;       // 10 Chinese font slot
  std::uint8_t m_reserved11;        // 11
  std::uint32_t m_textColor;        // 12
  std::uint32_t m_ruleColor;        // 16 table-line characters and rules of inline items
  std::uint8_t m_bold;              // 20 bold strokes on (1)
  std::uint8_t m_fillType;          // 21 GlyphFill 0..8
  std::uint16_t m_outline;          // 22 low byte 0 none, 1 hollow, 2..8 shadow of depth (low - 1);
                                    //    high byte the shadow direction 1..4
  std::uint32_t m_outlineColor;     // 24 inside of hollow characters, or the shadow colour
  std::uint8_t m_slant;             // 28 0 upright, 1 left, 2 right
  std::uint8_t m_reserved29;        // 29
  std::int16_t m_rotation;          // 30 0, 90, 180 or 270
  std::uint8_t m_openTable;         // 32 open table (1) or closed table (0)
  std::uint8_t m_tableAutoBreak;    // 33 automatic table page break on (1)
  std::uint8_t m_print;             // 34 print (1) or do not print (0)
  std::uint8_t m_reserved35;        // 35
  std::uint16_t m_tableCellHeight;  // 36 height at the table's first table-line character; 0 = no table
  std::uint16_t m_tableCellWidth;   // 38 valid when offset 36 is not 0
  std::int16_t m_tableSpacing;      // 40 valid when offset 36 is not 0
  std::uint8_t m_reserved42[2];     // 42 carried, never read
  // The placement inside the line (not carried).
  std::uint8_t m_topAlign;  // 44 cells hang from the top of the line (1)
  std::uint8_t m_script;    // 45 0 normal, 1 superscript, 2 subscript
  std::int16_t m_raise;     // 46 baseline offset, positive upwards

  // Zeroes the record, then InitCarried: the defaults everywhere.
  CharAttributes();

  // The carried part to its defaults: height and width the default size of
  // the program-wide size table, line spacing 20, justification, automatic
  // table page break and print on, offset 24 none, the rest 0. Offsets 38,
  // 40 and 42 and the placement part are left as they are.
  void Reset();
  // Reset applied to a bare carried state (offsets 38, 40, 42 kept).
  static void InitCarried(CarriedAttrState& state);
  void InitCarried() { Reset(); }

  // The carried part as bytes and back (the placement part is not touched).
  CarriedAttrState Carried() const;
  void StoreCarried(CarriedAttrState& state) const { state = Carried(); }
  void LoadCarried(const CarriedAttrState& state);

  // The whole record as its 48 bytes and back.
  std::array<std::uint8_t, kCharAttributesSize> ToBytes() const;
  static CharAttributes FromBytes(std::span<const std::uint8_t, kCharAttributesSize> bytes);

  // A field by offset and size (1, 2 or 4), as deltas and column changes
  // name it; values zero-extended. Fields that do not lie inside the record,
  // or a size other than 1, 2, 4, give none / false and change nothing.
  std::optional<std::uint32_t> GetField(int offset, int size) const;
  bool SetField(int offset, int size, std::uint32_t value);

  friend bool operator==(const CharAttributes& a, const CharAttributes& b);
};

static_assert(std::endian::native == std::endian::little,
              "CharAttributes is read and written as its little-endian bytes");
static_assert(sizeof(CharAttributes) == kCharAttributesSize);
static_assert(offsetof(CharAttributes, m_westernFont) == 0);
static_assert(offsetof(CharAttributes, m_justify) == 1);
static_assert(offsetof(CharAttributes, m_height) == 2);
static_assert(offsetof(CharAttributes, m_width) == 4);
static_assert(offsetof(CharAttributes, m_charSpacing) == 6);
static_assert(offsetof(CharAttributes, m_lineSpacing) == 8);
static_assert(offsetof(CharAttributes, m_chineseFont) == 10);
static_assert(offsetof(CharAttributes, m_textColor) == 12);
static_assert(offsetof(CharAttributes, m_ruleColor) == 16);
static_assert(offsetof(CharAttributes, m_bold) == 20);
static_assert(offsetof(CharAttributes, m_fillType) == 21);
static_assert(offsetof(CharAttributes, m_outline) == 22);
static_assert(offsetof(CharAttributes, m_outlineColor) == 24);
static_assert(offsetof(CharAttributes, m_slant) == 28);
static_assert(offsetof(CharAttributes, m_rotation) == 30);
static_assert(offsetof(CharAttributes, m_openTable) == 32);
static_assert(offsetof(CharAttributes, m_tableAutoBreak) == 33);
static_assert(offsetof(CharAttributes, m_print) == 34);
static_assert(offsetof(CharAttributes, m_tableCellHeight) == 36);
static_assert(offsetof(CharAttributes, m_tableCellWidth) == 38);
static_assert(offsetof(CharAttributes, m_tableSpacing) == 40);
static_assert(offsetof(CharAttributes, m_reserved42) == 42);
static_assert(offsetof(CharAttributes, m_topAlign) == 44);
static_assert(offsetof(CharAttributes, m_script) == 45);
static_assert(offsetof(CharAttributes, m_raise) == 46);

// Field offsets, for deltas and column changes.
namespace attr_offset {
inline constexpr std::uint8_t kWesternFont = 0, kJustify = 1, kHeight = 2, kWidth = 4, kCharSpacing = 6,
                              kLineSpacing = 8, kChineseFont = 10, kTextColor = 12, kRuleColor = 16, kBold = 20,
                              kFillType = 21, kOutline = 22, kOutlineColor = 24, kSlant = 28, kRotation = 30,
                              kOpenTable = 32, kTableAutoBreak = 33, kPrint = 34, kTableCellHeight = 36,
                              kTableCellWidth = 38, kTableSpacing = 40, kTopAlign = 44, kScript = 45, kRaise = 46;
}  // namespace attr_offset

// ---------------------------------------------------------------------------
// EffectFlags: one 32-bit set per character cell. Bits 0..26 come from range
// codes in force until cancelled, bits 27..31 classify the cell.

using EffectFlags = std::uint32_t;

namespace effect {
inline constexpr EffectFlags kBoxStart = 1u << 0;  // first cell laid out after the box code
inline constexpr EffectFlags kBox = 1u << 1;
inline constexpr EffectFlags kBackgroundMask = 0x7Fu << 2;  // bits 2..8, one at a time
inline constexpr EffectFlags kOverline = 1u << 9;
inline constexpr EffectFlags kForeGradient = 1u << 10;
inline constexpr EffectFlags kForePicture = 1u << 11;
inline constexpr EffectFlags kBackGradient = 1u << 12;
inline constexpr EffectFlags kBackColor = 1u << 13;
inline constexpr EffectFlags kBackPicture = 1u << 14;
inline constexpr EffectFlags kUnderlineMask = 0x1FFu << 18;  // bits 18..26, one at a time
inline constexpr EffectFlags kObjectPlaceholder = 1u << 27;  // "～" of an anchored object
inline constexpr EffectFlags kBlank = 1u << 28;
inline constexpr EffectFlags kTableLine = 1u << 29;
inline constexpr EffectFlags kOpeningPunct = 1u << 30;
inline constexpr EffectFlags kClosingPunct = 1u << 31;
inline constexpr EffectFlags kCellClassMask = 0x1Fu << 27;
inline constexpr EffectFlags kRangeMask = (1u << 27) - 1;

// Background effects k = 1..7 (bit k + 1).
enum Background {
  kBgDots = 1,
  kBgGrid = 2,
  kBgLeftDiagonal = 3,
  kBgRightDiagonal = 4,
  kBgCrossLines = 5,
  kBgStrikeThrough = 6,
  kBgInverse = 7,
};
// Underline kinds k = 1..9 (bit k + 17).
enum Underline {
  kUlThin = 1,
  kUlThick = 2,
  kUlDotted = 3,
  kUlDashed = 4,
  kUlThickDotted = 5,
  kUlWavy = 6,
  kUlDashDot = 7,
  kUlLink = 8,
  kUlLinkZero = 9,
};
}  // namespace effect

// The bit of background effect / underline kind k; 0 for k out of range.
constexpr EffectFlags BackgroundEffectBit(int k) { return k >= 1 && k <= 7 ? 1u << (k + 1) : 0; }
constexpr EffectFlags UnderlineBit(int k) { return k >= 1 && k <= 9 ? 1u << (k + 17) : 0; }
// The set with its background effect replaced by k (0: none), and the same
// for the underline kind: only one of each is in force at a time.
constexpr EffectFlags WithBackgroundEffect(EffectFlags flags, int k) {
  return (flags & ~effect::kBackgroundMask) | BackgroundEffectBit(k);
}
constexpr EffectFlags WithUnderline(EffectFlags flags, int k) {
  return (flags & ~effect::kUnderlineMask) | UnderlineBit(k);
}
// The background effect / underline kind in force (the lowest one set), 0 none.
int BackgroundEffectOf(EffectFlags flags);
int UnderlineOf(EffectFlags flags);

// Opening punctuation: ‘ “ ［ ｛ （ 〔 〈 《 「 『 〖 【; closing: 。 ， ： ； ！ ？
// 、 ’ ” 〕 〉 ］ ｝ ） 」 』 〗 】 》 (GBK double-byte characters).
bool IsOpeningPunctuation(unsigned char lead, unsigned char trail);
bool IsClosingPunctuation(unsigned char lead, unsigned char trail);
// kOpeningPunct or kClosingPunct for such a character in a line that is not
// rotated, else 0.
EffectFlags PunctuationClass(unsigned char lead, unsigned char trail, bool rotated);

// ---------------------------------------------------------------------------
// ColumnAttributeChange: one change of one CharAttributes field by a code
// inside a line, in text order (kept in a block of the line engine).

struct ColumnAttributeChange {
  std::uint16_t m_column;  // byte column of the code (0 = first byte after the line-end byte)
  std::uint8_t m_offset;   // offset of the changed field in CharAttributes
  std::uint8_t m_size;     // 1, 2 or 4
  std::uint32_t m_value;   // the new value, zero-extended

  ColumnAttributeChange() : m_column(0), m_offset(0), m_size(0), m_value(0) {}
  ColumnAttributeChange(std::uint16_t column, std::uint8_t offset, std::uint8_t value)
      : m_column(column), m_offset(offset), m_size(1), m_value(value) {}
  ColumnAttributeChange(std::uint16_t column, std::uint8_t offset, std::uint16_t value)
      : m_column(column), m_offset(offset), m_size(2), m_value(value) {}
  ColumnAttributeChange(std::uint16_t column, std::uint8_t offset, std::uint32_t value)
      : m_column(column), m_offset(offset), m_size(4), m_value(value) {}

  // Writes the value into the record; false (nothing changed) when the
  // offset and size do not name a field inside it.
  bool ApplyTo(CharAttributes& attrs) const { return attrs.SetField(m_offset, m_size, m_value); }

  friend bool operator==(const ColumnAttributeChange&, const ColumnAttributeChange&) = default;
};
static_assert(sizeof(ColumnAttributeChange) == 8);
static_assert(offsetof(ColumnAttributeChange, m_offset) == 2);
static_assert(offsetof(ColumnAttributeChange, m_size) == 3);
static_assert(offsetof(ColumnAttributeChange, m_value) == 4);

// ---------------------------------------------------------------------------
// AttributeDelta: what a measured line changed in the carried state, packed
// as items {u8 offset, u8 size, value little-endian} ended by one 0xFF byte.
// Built from 18 change bits; items follow the bit order and carry the
// field's value at the end of the line.

namespace delta_bit {
inline constexpr std::uint32_t kChineseFont = 1u << 0;      // offset 10, 1
inline constexpr std::uint32_t kWesternFont = 1u << 1;      // offset 0, 1
inline constexpr std::uint32_t kHeight = 1u << 2;           // offset 2, 2
inline constexpr std::uint32_t kWidth = 1u << 3;            // offset 4, 2
inline constexpr std::uint32_t kCharSpacing = 1u << 4;      // offset 6, 2
inline constexpr std::uint32_t kLineSpacing = 1u << 5;      // offset 8, 2
inline constexpr std::uint32_t kTextColor = 1u << 6;        // offset 12, 4
inline constexpr std::uint32_t kBold = 1u << 7;             // offset 20, 1
inline constexpr std::uint32_t kFillType = 1u << 8;         // offset 21, 1
inline constexpr std::uint32_t kOutline = 1u << 9;          // offset 22, 2 and offset 24, 4
inline constexpr std::uint32_t kSlant = 1u << 10;           // offset 28, 1
inline constexpr std::uint32_t kRotation = 1u << 11;        // offset 30, 2
inline constexpr std::uint32_t kJustify = 1u << 12;         // offset 1, 1
inline constexpr std::uint32_t kRuleColor = 1u << 13;       // offset 16, 4
inline constexpr std::uint32_t kOpenTable = 1u << 14;       // offset 32, 1
inline constexpr std::uint32_t kTableAutoBreak = 1u << 15;  // offset 33, 1
inline constexpr std::uint32_t kTableCell = 1u << 16;       // offsets 36, 38, 40, 2 each
inline constexpr std::uint32_t kPrint = 1u << 17;           // offset 34, 1
inline constexpr std::uint32_t kAll = (1u << 18) - 1;
}  // namespace delta_bit

inline constexpr std::uint8_t kDeltaEnd = 0xFF;
// The longest record (all 18 bits).
inline constexpr std::size_t kMaxAttributeDeltaSize = 82;

// Appends the record of the change bits (bits above 17 are ignored) with the
// values of `attrs`, end byte included; returns its length.
std::size_t AppendAttributeDelta(std::vector<std::uint8_t>& out, std::uint32_t changeBits, const CharAttributes& attrs);
// The same record written at `out`, which has room for kMaxAttributeDeltaSize
// bytes; returns its length.
std::size_t WriteAttributeDelta(std::uint8_t* out, std::uint32_t changeBits, const CharAttributes& attrs);
std::vector<std::uint8_t> BuildAttributeDelta(std::uint32_t changeBits, const CharAttributes& attrs);

// Applies one record at the start of `record` to a carried state: each
// item's value is written at the item's offset. Returns the record's length
// (end byte included), or none for a damaged record: an item whose size is
// not 1, 2 or 4, whose field does not lie inside the carried state, or that
// runs past the data, or no end byte; nothing of a damaged record is applied.
std::optional<std::size_t> ApplyAttributeDelta(std::span<const std::uint8_t> record, CarriedAttrState& state);
std::optional<std::size_t> ApplyAttributeDelta(std::span<const std::uint8_t> record, CharAttributes& attrs);
// Applies the records that follow one another in `records` (a range of a
// document's attribute blob, from a page's delta start to its delta end) in
// order. Returns how many were applied, or none at the first damaged record
// (the records before it stay applied, nothing of it is).
std::optional<int> ApplyAttributeDeltas(std::span<const std::uint8_t> records, CarriedAttrState& state);
// The change bit that covers the carried field at `offset` (offset 24 with
// offset 22, 38 and 40 with 36), 0 for an offset no bit covers.
std::uint32_t DeltaBitForOffset(int offset);
// The length of the record at the start of `record` (end byte included)
// without applying it, or none when it is damaged as above.
std::optional<std::size_t> AttributeDeltaLength(std::span<const std::uint8_t> record);

}  // namespace textcore
