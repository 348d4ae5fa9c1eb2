/*
 * Keeps the attribute record of text as raw little-endian bytes and packs changes to it into small
 * delta records that can be replayed elsewhere. One routine writes the defaults for both the full
 * record and a bare carried state, taking the character size from the shared, changeable size
 * table. Deltas are built from change bits through a table of offsets and sizes; one walker
 * checks, measures and applies them, and the apply calls run it once to check before they write.
 * Separate helpers find the effect kind set in a flag word and classify double-byte punctuation by
 * table look-up.
 */
#include "textcore/char_attributes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

namespace textcore {

const FontSizeTable kDefaultFontSizeTable = {
    {352, 300, 218, 202, 182, 150, 134, 126, 116, 100, 88, 76, 64, 56, 48, 42},
    {{{304, 304}, {278, 278}, {252, 252}, {226, 226}, {200, 200}, {174, 174}, {148, 148}, {122, 122}}},
};

FontSizeTable theFontSizeTable = kDefaultFontSizeTable;

namespace {

// The carried defaults at their offsets, written into raw bytes so that a
// bare state and the record share one definition. Offsets 38, 40, 42 and 43
// are not touched.
void ResetCarriedBytes(std::uint8_t* bytes) {
  // Stores the low byte first, so the bytes match the record's fields on the little-endian hosts
  // the header insists on: put(8, 2, 20) writes 20, then 0.
  const auto put = [bytes](int offset, int size, std::uint32_t value) {
    for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  // Read afresh on each call, so a change to the program-wide table affects later resets but not
  // records already filled. With the starting table, entry 10 is 88, which becomes the bytes 0x58
  // 0x00.
  const auto size = static_cast<std::uint16_t>(theFontSizeTable.sizes[kDefaultSizeIndex]);
  put(0, 1, 0);     // Western font slot
  put(1, 1, 1);     // justification on
  put(2, 2, size);  // height
  put(4, 2, size);  // width
  put(6, 2, 0);     // character spacing
  put(8, 2, 20);    // line spacing
  put(10, 1, 0);    // Chinese font slot
  put(11, 1, 0);
  put(12, 4, 0);  // text colour: palette colour 0 (black)
  put(16, 4, 0);  // rule colour
  put(20, 1, 0);  // bold
  put(21, 1, 0);  // fill type
  put(22, 2, 0);  // outline and shadow
  put(24, 4, kNoColor);
  put(28, 1, 0);  // slant
  put(29, 1, 0);
  put(30, 2, 0);  // rotation
  put(32, 1, 0);  // closed table
  put(33, 1, 1);  // automatic table page break
  // Zero here marks the cell width and spacing at 38 and 40 as not valid, which is why a reset can
  // leave old values in them.
  put(34, 1, 1);  // print
  put(35, 1, 0);
  put(36, 2, 0);  // no table yet
}

// The sign test must come before the cast, since a negative offset would turn into a huge unsigned
// number. Just the byte range is checked, not where fields begin: with a limit of 44, offset 42
// with size 2 passes and offset 43 with size 2 does not.
bool FieldInside(int offset, int size, std::size_t limit) {
  if (size != 1 && size != 2 && size != 4) return false;
  return offset >= 0 && static_cast<std::size_t>(offset) + static_cast<std::size_t>(size) <= limit;
}

}  // namespace

CharAttributes::CharAttributes() {
  // Reset skips offsets 38 to 43 and the placement bytes 44 to 47, so without this they would
  // start indeterminate, and equality, which compares all 48 bytes, would be unreliable.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  Reset();
}

void CharAttributes::Reset() { ResetCarriedBytes(reinterpret_cast<std::uint8_t*>(this)); }

void CharAttributes::InitCarried(CarriedAttrState& state) { ResetCarriedBytes(state.data()); }

CarriedAttrState CharAttributes::Carried() const {
  CarriedAttrState state;
  std::memcpy(state.data(), this, kCarriedAttrSize);
  return state;
}

void CharAttributes::LoadCarried(const CarriedAttrState& state) {
  std::memcpy(static_cast<void*>(this), state.data(), kCarriedAttrSize);
}

std::array<std::uint8_t, kCharAttributesSize> CharAttributes::ToBytes() const {
  std::array<std::uint8_t, kCharAttributesSize> bytes;
  std::memcpy(bytes.data(), this, kCharAttributesSize);
  return bytes;
}

// The constructor's defaults are fully overwritten, and field values are taken as they come,
// without a range check.
CharAttributes CharAttributes::FromBytes(std::span<const std::uint8_t, kCharAttributesSize> bytes) {
  CharAttributes attrs;
  std::memcpy(static_cast<void*>(&attrs), bytes.data(), kCharAttributesSize);
  return attrs;
}

std::optional<std::uint32_t> CharAttributes::GetField(int offset, int size) const {
  if (!FieldInside(offset, size, kCharAttributesSize)) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(this);
  std::uint32_t value = 0;
  // Builds the value from single bytes, so an offset needs no alignment. Signed fields are not
  // sign-extended: a character spacing of -2 comes back as 0xFFFE, and the caller must narrow it
  // to 16 bits to get -2 again.
  for (int i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
  return value;
}

bool CharAttributes::SetField(int offset, int size, std::uint32_t value) {
  if (!FieldInside(offset, size, kCharAttributesSize)) return false;
  auto* bytes = reinterpret_cast<std::uint8_t*>(this);
  // Bits above the field's size are dropped: 0x1FF written with size 1 stores 0xFF.
  for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return true;
}

// The members fill all 48 bytes without padding, so a byte compare is well defined. It also counts
// the reserved bytes and whatever is left in the cell width and spacing when there is no table.
bool operator==(const CharAttributes& a, const CharAttributes& b) {
  return std::memcmp(&a, &b, kCharAttributesSize) == 0;
}

// ---------------------------------------------------------------------------
// EffectFlags

int BackgroundEffectOf(EffectFlags flags) {
  // Counting up makes the lowest bit win if several are set: with bits 4 and 6 set, k = 3 matches
  // first, as its bit is k + 1 = 4.
  for (int k = 1; k <= 7; ++k)
    if (flags & BackgroundEffectBit(k)) return k;
  return 0;
}

int UnderlineOf(EffectFlags flags) {
  for (int k = 1; k <= 9; ++k)
    if (flags & UnderlineBit(k)) return k;
  return 0;
}

namespace {
constexpr std::uint16_t kOpening[] = {0xA1AE, 0xA1B0, 0xA3DB, 0xA3FB, 0xA3A8, 0xA1B2,
                                      0xA1B4, 0xA1B6, 0xA1B8, 0xA1BA, 0xA1BC, 0xA1BE};
constexpr std::uint16_t kClosing[] = {0xA1A3, 0xA3AC, 0xA3BA, 0xA3BB, 0xA3A1, 0xA3BF, 0xA1A2, 0xA1AF, 0xA1B1, 0xA1B3,
                                      0xA1B5, 0xA3DD, 0xA3FD, 0xA3A9, 0xA1B9, 0xA1BB, 0xA1BD, 0xA1BF, 0xA1B7};

// Every listed code has the lead byte 0xA1 or 0xA3, so the kind of a unit is
// one look-up in a table of those two rows (256 trail bytes each).
enum : std::uint8_t { kNotPunctuation, kOpeningKind, kClosingKind };

// Any lead other than 0xA3 lands in the first row, so callers must have ruled out foreign lead
// bytes beforehand.
constexpr std::size_t RowOf(unsigned char lead) { return lead == 0xA3 ? 256 : 0; }

// Filled at compile time. Entries start at 0, which is kNotPunctuation, so unlisted trail bytes
// need no entry. Code 0xA3A8 goes to index 256 + 0xA8 = 424 as opening.
constexpr auto kPunctuationKinds = [] {
  std::array<std::uint8_t, 512> kinds{};
  for (const std::uint16_t code : kOpening) kinds[RowOf(code >> 8) + (code & 0xFF)] = kOpeningKind;
  for (const std::uint16_t code : kClosing) kinds[RowOf(code >> 8) + (code & 0xFF)] = kClosingKind;
  return kinds;
}();

constexpr bool OnTableRows(std::span<const std::uint16_t> codes) {
  return std::all_of(codes.begin(), codes.end(), [](std::uint16_t c) { return c >> 8 == 0xA1 || c >> 8 == 0xA3; });
}
// Stops the build if a code with another lead byte is added to either list; RowOf would otherwise
// file it silently under 0xA1.
static_assert(OnTableRows(kOpening) && OnTableRows(kClosing));

std::uint8_t PunctuationKind(unsigned char lead, unsigned char trail) {
  if (lead != 0xA1 && lead != 0xA3) return kNotPunctuation;
  return kPunctuationKinds[RowOf(lead) + trail];
}
}  // namespace

bool IsOpeningPunctuation(unsigned char lead, unsigned char trail) {
  return PunctuationKind(lead, trail) == kOpeningKind;
}
bool IsClosingPunctuation(unsigned char lead, unsigned char trail) {
  return PunctuationKind(lead, trail) == kClosingKind;
}

EffectFlags PunctuationClass(unsigned char lead, unsigned char trail, bool rotated) {
  if (rotated) return 0;
  if (IsOpeningPunctuation(lead, trail)) return effect::kOpeningPunct;
  if (IsClosingPunctuation(lead, trail)) return effect::kClosingPunct;
  return 0;
}

// ---------------------------------------------------------------------------
// AttributeDelta

namespace {
struct DeltaItem {
  std::uint8_t offset;
  std::uint8_t size;
};
struct DeltaBitItems {
  std::uint8_t count;
  DeltaItem items[3];
};
// The items of each change bit, in bit order.
constexpr DeltaBitItems kDeltaItems[18] = {
    {1, {{10, 1}}},                    // 0 Chinese font slot
    {1, {{0, 1}}},                     // 1 Western font slot
    {1, {{2, 2}}},                     // 2 height
    {1, {{4, 2}}},                     // 3 width
    {1, {{6, 2}}},                     // 4 character spacing
    {1, {{8, 2}}},                     // 5 line spacing
    {1, {{12, 4}}},                    // 6 text colour
    {1, {{20, 1}}},                    // 7 bold
    {1, {{21, 1}}},                    // 8 fill type
    {2, {{22, 2}, {24, 4}}},           // 9 outline and shadow with its colour
    {1, {{28, 1}}},                    // 10 slant
    {1, {{30, 2}}},                    // 11 rotation
    {1, {{1, 1}}},                     // 12 justification
    {1, {{16, 4}}},                    // 13 rule colour
    {1, {{32, 1}}},                    // 14 open table
    {1, {{33, 1}}},                    // 15 automatic table page break
    {3, {{36, 2}, {38, 2}, {40, 2}}},  // 16 table cell height, width, spacing
    {1, {{34, 1}}},                    // 17 print
};

// Walks a record; applies it to `state` when given. None when damaged.
std::optional<std::size_t> WalkDelta(std::span<const std::uint8_t> record, std::uint8_t* state) {
  std::size_t pos = 0;
  while (pos < record.size()) {
    const std::uint8_t offset = record[pos];
    // Tested before the size is read, because the end byte stands alone. 0xFF cannot be mistaken
    // for a field, as carried offsets stop at 43.
    if (offset == kDeltaEnd) return pos + 1;
    if (pos + 1 >= record.size()) return std::nullopt;
    const std::uint8_t size = record[pos + 1];
    // The limit is the carried 44 bytes even when the target is a full record, so a delta cannot
    // reach the placement fields at 44 to 47.
    if (!FieldInside(offset, size, kCarriedAttrSize)) return std::nullopt;
    if (pos + 2 + size > record.size()) return std::nullopt;
    if (state) std::memcpy(state + offset, record.data() + pos + 2, size);
    pos += 2 + size;
  }
  return std::nullopt;
}
}  // namespace

std::size_t WriteAttributeDelta(std::uint8_t* out, std::uint32_t changeBits, const CharAttributes& attrs) {
  // The items are the state's own bytes at their offsets (little-endian).
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&attrs);
  std::uint8_t* at = out;
  // Each round handles the lowest set bit and then clears it. The mask keeps the index below 18,
  // inside the table. Bits 0x204 give bit 2 and bit 9: height takes 4 bytes, outline 4, its colour
  // 6 and the end byte 1, 15 in all.
  for (std::uint32_t bits = changeBits & delta_bit::kAll; bits != 0; bits &= bits - 1) {
    const DeltaBitItems& items = kDeltaItems[std::countr_zero(bits)];
    for (int i = 0; i < items.count; ++i) {
      const DeltaItem item = items.items[i];
      at[0] = item.offset;
      at[1] = item.size;
      std::memcpy(at + 2, bytes + item.offset, item.size);
      at += 2 + item.size;
    }
  }
  *at++ = kDeltaEnd;
  return static_cast<std::size_t>(at - out);
}

std::size_t AppendAttributeDelta(std::vector<std::uint8_t>& out, std::uint32_t changeBits,
                                 const CharAttributes& attrs) {
  // Large enough for all 18 bits: 21 items with 2 header bytes each make 42, their values 39, and
  // the end byte 1, which is 82. The rest stays uninitialised and is not copied.
  std::array<std::uint8_t, kMaxAttributeDeltaSize> record;
  const std::size_t length = WriteAttributeDelta(record.data(), changeBits, attrs);
  out.insert(out.end(), record.begin(), record.begin() + static_cast<std::ptrdiff_t>(length));
  return length;
}

// With no change bits set the result is still a valid record, the single end byte.
std::vector<std::uint8_t> BuildAttributeDelta(std::uint32_t changeBits, const CharAttributes& attrs) {
  std::vector<std::uint8_t> out;
  out.reserve(kMaxAttributeDeltaSize);
  AppendAttributeDelta(out, changeBits, attrs);
  return out;
}

// A damaged record is refused whole: nothing of it is applied.
std::optional<std::size_t> ApplyAttributeDelta(std::span<const std::uint8_t> record, CarriedAttrState& state) {
  if (!WalkDelta(record, nullptr)) return std::nullopt;
  return WalkDelta(record, state.data());
}

std::optional<std::size_t> ApplyAttributeDelta(std::span<const std::uint8_t> record, CharAttributes& attrs) {
  if (!WalkDelta(record, nullptr)) return std::nullopt;
  return WalkDelta(record, reinterpret_cast<std::uint8_t*>(&attrs));
}

std::optional<int> ApplyAttributeDeltas(std::span<const std::uint8_t> records, CarriedAttrState& state) {
  int applied = 0;
  std::size_t pos = 0;
  // An accepted record is at least one byte long, so the loop always advances. An empty range
  // returns 0, which differs from none.
  while (pos < records.size()) {
    const auto used = ApplyAttributeDelta(records.subspan(pos), state);
    if (!used) return std::nullopt;
    pos += *used;
    ++applied;
  }
  return applied;
}

// Matches the first byte of an item: offset 40 gives bit 16, while offset 3, the upper half of the
// height, gives 0.
std::uint32_t DeltaBitForOffset(int offset) {
  for (int bit = 0; bit < 18; ++bit) {
    const DeltaBitItems& items = kDeltaItems[bit];
    for (int i = 0; i < items.count; ++i)
      if (items.items[i].offset == offset) return 1u << bit;
  }
  return 0;
}

std::optional<std::size_t> AttributeDeltaLength(std::span<const std::uint8_t> record) {
  return WalkDelta(record, nullptr);
}

}  // namespace textcore
