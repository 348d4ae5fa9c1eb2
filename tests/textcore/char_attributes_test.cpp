/*
 * Pins the byte layout of the 48-byte attribute record and of the compact change records made from
 * it. The checks move from raw bytes to members and back through ToBytes and FromBytes, then
 * through the 44-byte carried state, and last through writing and applying deltas, which are runs
 * of offset, size and value items closed by 0xFF. The builder, the in-place writer and the
 * appender must agree byte for byte, and the apply functions must consume what those produce. One
 * test changes the global theFontSizeTable and has to restore it, because other tests here expect
 * its defaults.
 */
#include "textcore/char_attributes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/gbk_units.h"
#include "textcore/line_break.h"

namespace textcore {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian field straight from the record's bytes, so the
// checks below hold the byte layout and not just the member names.
std::uint32_t ByteField(const CharAttributes& a, int offset, int size) {
  const auto bytes = a.ToBytes();
  std::uint32_t v = 0;
  // Byte i lands at bit 8 * i, so the bytes 88, 0 read as 88. Widening to 32 bits before the shift
  // keeps a set top bit in the fourth byte out of a signed int.
  for (int i = 0; i < size; ++i) v |= std::uint32_t{bytes[offset + i]} << (8 * i);
  return v;
}

TEST(CharAttributesRecord, FreshRecordHoldsTheDefaultsAtTheirOffsets) {
  const CharAttributes a;
  struct Expected {
    int offset, size;
    std::uint32_t value;
  };
  const Expected nonZero[] = {
      {1, 1, 1},            // justification
      {2, 2, 88},           // height: entry 10 of the size table
      {4, 2, 88},           // width
      {8, 2, 20},           // line spacing
      {24, 4, 0x7FFFFFFF},  // hollow inside / shadow colour: none
      {33, 1, 1},           // automatic table page break
      {34, 1, 1},           // print
  };
  auto bytes = a.ToBytes();
  // Each expected field is checked and then zeroed in the local copy, so the loop after this one
  // can demand 0 from whatever is left. A new non-zero default that is not in the list fails
  // there.
  for (const auto& e : nonZero) {
    EXPECT_EQ(ByteField(a, e.offset, e.size), e.value) << "offset " << e.offset;
    std::memset(bytes.data() + e.offset, 0, e.size);
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << "every other byte is 0: " << i;
}

TEST(CharAttributesRecord, DefaultSizeTableAndResetFollowsTheProgramTable) {
  EXPECT_EQ(kDefaultFontSizeTable.sizes[kDefaultSizeIndex], 88);
  EXPECT_EQ(kDefaultFontSizeTable.sizes[0], 352);
  EXPECT_EQ(kDefaultFontSizeTable.sizes[15], 42);
  EXPECT_EQ(kDefaultFontSizeTable.pairs[0].width, 304);
  EXPECT_EQ(kDefaultFontSizeTable.pairs[7].height, 122);
  EXPECT_EQ(theFontSizeTable, kDefaultFontSizeTable);

  // The constructor reads the global table when it runs, so this record takes 100 for both height
  // and width. The table is restored before the checks, which also shows that the record keeps its
  // own numbers afterwards.
  theFontSizeTable.sizes[kDefaultSizeIndex] = 100;
  CharAttributes a;
  theFontSizeTable = kDefaultFontSizeTable;
  EXPECT_EQ(a.m_height, 100);
  EXPECT_EQ(a.m_width, 100);
}

TEST(CharAttributesRecord, ResetKeepsTableWidthSpacingReservedAndPlacement) {
  CharAttributes a;
  auto bytes = a.ToBytes();
  // 0x5A occurs in none of the default bytes, so a byte that still holds it after Reset was left
  // alone, and a byte equal to the fresh record's was rewritten.
  for (auto& b : bytes) b = 0x5A;
  a = CharAttributes::FromBytes(bytes);
  a.Reset();
  const CharAttributes fresh;
  // Bytes 38 to 41 hold the table cell width and spacing, 42 and 43 are reserved, and 44 to 47 are
  // the placement part. Reset must stop short of all of them.
  for (int offset : {38, 39, 40, 41, 42, 43, 44, 45, 46, 47}) EXPECT_EQ(a.ToBytes()[offset], 0x5A) << offset;
  for (int offset = 0; offset < 38; ++offset) EXPECT_EQ(a.ToBytes()[offset], fresh.ToBytes()[offset]) << offset;

  CarriedAttrState state;
  // InitCarried works on a bare 44-byte state and is probed on both sides of the same split:
  // defaults below byte 38, the old filling from there on.
  state.fill(0xC3);
  CharAttributes::InitCarried(state);
  EXPECT_EQ(state[2], 88);
  EXPECT_EQ(state[8], 20);
  EXPECT_EQ(state[38], 0xC3);
  EXPECT_EQ(state[43], 0xC3);
}

TEST(CharAttributesRecord, CarriedPartIsTheFirst44Bytes) {
  CharAttributes a;
  a.m_height = 200;
  a.m_tableSpacing = -7;
  a.m_raise = 30;
  a.m_script = 1;
  const CarriedAttrState state = a.Carried();
  EXPECT_EQ(state[2], 200);
  // -7 in two bytes is 0xFFF9, stored low byte first as F9 FF.
  EXPECT_EQ(state[40], 0xF9);
  EXPECT_EQ(state[41], 0xFF);

  CharAttributes b;
  // The raise sits at bytes 46 and 47, past the 44 carried ones, so this 5 has to survive the
  // load. The script stays at its default for the same reason, although the source record had 1.
  b.m_raise = 5;
  b.LoadCarried(state);
  EXPECT_EQ(b.m_height, 200);
  EXPECT_EQ(b.m_tableSpacing, -7);
  EXPECT_EQ(b.m_raise, 5) << "the placement part is not carried";
  EXPECT_EQ(b.m_script, 0);
}

TEST(CharAttributesRecord, FieldsByOffsetStayInsideTheRecord) {
  CharAttributes a;
  EXPECT_TRUE(a.SetField(22, 2, 0x0302));
  EXPECT_EQ(a.m_outline, 0x0302);
  EXPECT_TRUE(a.SetField(46, 2, 0xFFF6));
  // Stored through a signed member, 0xFFF6 reads as 0xFFF6 - 0x10000 = -10. GetField hands back
  // the raw unsigned bits without extending the sign.
  EXPECT_EQ(a.m_raise, -10);
  EXPECT_EQ(a.GetField(46, 2), 0xFFF6u);
  EXPECT_EQ(a.GetField(12, 4), 0u);

  // The snapshot proves that a refused write changes nothing at all. Offset 46 with size 4 would
  // end at byte 50 of 48, and a size of 3 is refused even where it would fit.
  const CharAttributes before = a;
  EXPECT_FALSE(a.SetField(46, 4, 1)) << "runs past the end";
  EXPECT_FALSE(a.SetField(48, 1, 1));
  EXPECT_FALSE(a.SetField(-1, 1, 1));
  EXPECT_FALSE(a.SetField(0, 3, 1));
  EXPECT_FALSE(a.GetField(45, 4).has_value());
  EXPECT_EQ(a, before);
}

TEST(CharAttributesEffects, BitsAndOneKindAtATime) {
  // Background kind n maps to bit n + 1 and underline kind n to bit n + 17, so the kinds 7 and 9
  // end at bits 8 and 26. Kind 0, or one past the range, gives no bit.
  EXPECT_EQ(BackgroundEffectBit(1), 1u << 2);
  EXPECT_EQ(BackgroundEffectBit(7), 1u << 8);
  EXPECT_EQ(BackgroundEffectBit(8), 0u);
  EXPECT_EQ(UnderlineBit(1), 1u << 18);
  EXPECT_EQ(UnderlineBit(9), 1u << 26);
  EXPECT_EQ(UnderlineBit(0), 0u);

  EffectFlags f = effect::kBox | effect::kOverline;
  f = WithBackgroundEffect(f, effect::kBgGrid);
  // Setting a second kind must clear the first one's bit, otherwise reading the kind back would be
  // ambiguous. The same holds for the two underline calls below.
  f = WithBackgroundEffect(f, effect::kBgInverse);
  EXPECT_EQ(BackgroundEffectOf(f), 7);
  f = WithUnderline(f, effect::kUlWavy);
  f = WithUnderline(f, effect::kUlLink);
  EXPECT_EQ(UnderlineOf(f), 8);
  // Background kind 7 left bit 8 and underline kind 8 left bit 25, while the box and overline
  // flags came through both replacements unchanged.
  EXPECT_EQ(f, effect::kBox | effect::kOverline | (1u << 8) | (1u << 25));
  f = WithUnderline(WithBackgroundEffect(f, 0), 0);
  EXPECT_EQ(f, effect::kBox | effect::kOverline);
  EXPECT_EQ(effect::kRangeMask & effect::kCellClassMask, 0u);
}

TEST(CharAttributesEffects, PunctuationListsAsGbk) {
  const std::string opening = platform::G("‘“［｛（〔〈《「『〖【");
  const std::string closing = platform::G("。，：；！？、’”〕〉］｝）」』〗】》");
  ASSERT_EQ(opening.size(), 24u);
  ASSERT_EQ(closing.size(), 38u);
  // GBK bytes lie above 0x7F and plain char may be signed, so they are made unsigned before being
  // passed as byte values.
  auto u = [](char c) { return static_cast<unsigned char>(c); };
  for (std::size_t i = 0; i < opening.size(); i += 2) {
    EXPECT_TRUE(IsOpeningPunctuation(u(opening[i]), u(opening[i + 1]))) << i;
    EXPECT_FALSE(IsClosingPunctuation(u(opening[i]), u(opening[i + 1]))) << i;
    // The last argument decides whether an opening mark is classed: with false it gets its class
    // bit, with true it gets 0.
    EXPECT_EQ(PunctuationClass(u(opening[i]), u(opening[i + 1]), false), effect::kOpeningPunct);
    EXPECT_EQ(PunctuationClass(u(opening[i]), u(opening[i + 1]), true), 0u);
  }
  for (std::size_t i = 0; i < closing.size(); i += 2) {
    EXPECT_TRUE(IsClosingPunctuation(u(closing[i]), u(closing[i + 1]))) << i;
    EXPECT_EQ(PunctuationClass(u(closing[i]), u(closing[i + 1]), false), effect::kClosingPunct);
  }
  // An ideograph, the middle dot, the full-width tilde and the ideographic space stand in neither
  // list, so none of them may get a class bit.
  const std::string others = platform::G("中·～　");
  for (std::size_t i = 0; i < others.size(); i += 2)
    EXPECT_EQ(PunctuationClass(u(others[i]), u(others[i + 1]), false), 0u) << i;
}

// Every one of the 65536 two-byte values, whatever its lead byte, is classed
// as the lists of characters say, and so are the one-unit texts the line
// breaker asks about.
TEST(CharAttributesEffects, PunctuationOfEveryTwoByteValue) {
  const std::string opening = platform::G("‘“［｛（〔〈《「『〖【");
  const std::string closing = platform::G("。，：；！？、’”〕〉］｝）」』〗】》");
  auto listed = [](const std::string& list, unsigned char lead, unsigned char trail) {
    // Stepping by two keeps matches on character boundaries, so the trail byte of one mark and the
    // lead byte of the next can never count as a character.
    for (std::size_t i = 0; i + 1 < list.size(); i += 2)
      if (static_cast<unsigned char>(list[i]) == lead && static_cast<unsigned char>(list[i + 1]) == trail) return true;
    return false;
  };
  int found = 0;
  for (int code = 0; code <= 0xFFFF; ++code) {
    const auto lead = static_cast<unsigned char>(code >> 8);
    const auto trail = static_cast<unsigned char>(code & 0xFF);
    const bool isOpening = listed(opening, lead, trail);
    const bool isClosing = listed(closing, lead, trail);
    found += isOpening || isClosing;
    ASSERT_EQ(IsOpeningPunctuation(lead, trail), isOpening) << std::hex << code;
    ASSERT_EQ(IsClosingPunctuation(lead, trail), isClosing) << std::hex << code;
    // The brace list keeps a zero trail byte, which a conversion from a C string would cut off.
    const std::string unit{static_cast<char>(lead), static_cast<char>(trail)};
    // The one-unit overloads are compared only for two-byte text units; single bytes and control
    // codes are outside this check.
    if (IsTextLeadByte(lead) && !IsControlCode(lead, trail)) {
      ASSERT_EQ(IsOpeningPunctuation(std::string_view(unit)), isOpening) << std::hex << code;
      ASSERT_EQ(IsClosingPunctuation(std::string_view(unit)), isClosing) << std::hex << code;
    }
  }
  // 12 opening and 19 closing marks make 31. A smaller count would mean that a mark is repeated or
  // stands in both lists.
  EXPECT_EQ(found, 31);
}

TEST(CharAttributesColumnChange, SizesFromTheConstructorAndApplying) {
  // The size is taken from the type of the value, which is why the three values are spelled with
  // exact widths.
  const ColumnAttributeChange c1(5, attr_offset::kBold, std::uint8_t{1});
  const ColumnAttributeChange c2(7, attr_offset::kOutline, std::uint16_t{0x0201});
  const ColumnAttributeChange c4(7, attr_offset::kOutlineColor, std::uint32_t{0x00FF00});
  EXPECT_EQ(c1.m_size, 1);
  EXPECT_EQ(c2.m_size, 2);
  EXPECT_EQ(c4.m_size, 4);
  std::uint8_t raw[8];
  // Reads the struct as raw bytes: the column starts at byte 0, the field offset is byte 2, the
  // size is byte 3 and the value starts at byte 4, low byte first.
  std::memcpy(raw, &c2, 8);
  EXPECT_EQ(raw[0], 7);
  EXPECT_EQ(raw[2], 22);
  EXPECT_EQ(raw[3], 2);
  EXPECT_EQ(raw[4], 1);
  EXPECT_EQ(raw[5], 2);

  CharAttributes a;
  EXPECT_TRUE(c1.ApplyTo(a));
  EXPECT_TRUE(c2.ApplyTo(a));
  EXPECT_TRUE(c4.ApplyTo(a));
  EXPECT_EQ(a.m_bold, 1);
  EXPECT_EQ(a.m_outline, 0x0201);
  EXPECT_EQ(a.m_outlineColor, 0x00FF00u);
  const CharAttributes before = a;
  EXPECT_FALSE(ColumnAttributeChange(0, 46, std::uint32_t{1}).ApplyTo(a));
  EXPECT_EQ(a, before);
}

TEST(CharAttributesDelta, EmptyRecordIsTheEndByte) {
  EXPECT_EQ(BuildAttributeDelta(0, CharAttributes{}), Bytes{0xFF});
  EXPECT_EQ(BuildAttributeDelta(1u << 18, CharAttributes{}), Bytes{0xFF}) << "bits above 17 are ignored";
}

TEST(CharAttributesDelta, OutlineAndTableCellItemsInBitOrder) {
  CharAttributes a;
  a.m_outline = 0x0203;
  a.m_outlineColor = 0x00112233;
  a.m_tableCellHeight = 100;
  a.m_tableCellWidth = 0x0102;
  a.m_tableSpacing = -2;
  // The bits are combined in the opposite order to show that the output order follows the bit
  // numbers. Outline yields two items and the table cell three, so the length is 4 + 6 + 4 + 4 + 4
  // and the end byte, 23.
  const Bytes record = BuildAttributeDelta(delta_bit::kTableCell | delta_bit::kOutline, a);
  const Bytes expected = {22, 2, 0x03, 0x02,              //
                          24, 4, 0x33, 0x22, 0x11, 0x00,  //
                          36, 2, 100,  0,    38,   2,    0x02, 0x01, 40, 2, 0xFE, 0xFF, 0xFF};
  EXPECT_EQ(record, expected);
  EXPECT_EQ(record.size(), 23u);
}

TEST(CharAttributesDelta, FullRecordIs82BytesAndCarriesEveryField) {
  CharAttributes a;
  auto bytes = a.ToBytes();
  // The bytes run from 0x10 to 0x3B without a repeat, so a value that lands at the wrong offset is
  // noticed.
  for (std::size_t i = 0; i < kCarriedAttrSize; ++i) bytes[i] = static_cast<std::uint8_t>(0x10 + i);
  a = CharAttributes::FromBytes(bytes);
  const Bytes record = BuildAttributeDelta(delta_bit::kAll, a);
  EXPECT_EQ(record.size(), kMaxAttributeDeltaSize);
  // The first item is offset 10, size 1 and one value byte, which puts the next item's offset at
  // index 3.
  EXPECT_EQ(record[0], 10) << "bit 0 first: the Chinese font slot";
  EXPECT_EQ(record[3], 0) << "then the Western font slot";

  CharAttributes b;
  ASSERT_EQ(ApplyAttributeDelta(record, b), 82u);
  // Every field named by a change bit came across; the reserved bytes did not.
  for (int offset : {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                     21, 22, 23, 24, 25, 26, 27, 28, 30, 31, 32, 33, 34, 36, 37, 38, 39, 40, 41})
    EXPECT_EQ(b.ToBytes()[offset], 0x10 + offset) << offset;
  for (int offset : {11, 29, 35, 42, 43}) EXPECT_EQ(b.ToBytes()[offset], 0) << offset;
}

// The record written in place is the appended one, byte for byte, for each
// bit alone, for mixtures and for all of them; it ends at its length (the
// bytes after it are left alone) and an appended record follows what the
// blob held.
TEST(CharAttributesDelta, RecordWrittenInPlaceIsTheAppendedOne) {
  CharAttributes a;
  auto bytes = a.ToBytes();
  // The step of 3 wraps past 255 at i = 43 (128 + 129 = 257, stored as 1) and still gives 44
  // different bytes.
  for (std::size_t i = 0; i < kCarriedAttrSize; ++i) bytes[i] = static_cast<std::uint8_t>(0x80 + 3 * i);
  a = CharAttributes::FromBytes(bytes);
  std::vector<std::uint32_t> bitSets = {0, delta_bit::kAll, delta_bit::kAll | (1u << 20),
                                        delta_bit::kHeight | delta_bit::kWidth | delta_bit::kTextColor,
                                        delta_bit::kOutline | delta_bit::kTableCell | delta_bit::kPrint};
  for (int bit = 0; bit < 18; ++bit) bitSets.push_back(1u << bit);
  for (const std::uint32_t bits : bitSets) {
    SCOPED_TRACE(bits);
    // Four bytes more than the longest record, so even the full set of bits leaves some 0xA5 bytes
    // behind it to reveal an overrun.
    std::array<std::uint8_t, kMaxAttributeDeltaSize + 4> written;
    written.fill(0xA5);
    const std::size_t length = WriteAttributeDelta(written.data(), bits, a);
    Bytes blob = {1, 2, 3};
    EXPECT_EQ(AppendAttributeDelta(blob, bits, a), length);
    ASSERT_EQ(blob.size(), 3 + length);
    EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(Bytes(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(length)),
              Bytes(blob.begin() + 3, blob.end()));
    EXPECT_EQ(written[length - 1], kDeltaEnd);
    for (std::size_t k = length; k < written.size(); ++k) EXPECT_EQ(written[k], 0xA5) << k;
    // Applied to a fresh state, it brings over exactly the fields of its bits.
    CharAttributes b;
    ASSERT_EQ(ApplyAttributeDelta(std::span(written.data(), length), b), length);
    EXPECT_EQ(BuildAttributeDelta(bits, b),
              Bytes(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(length)));
  }
}

TEST(CharAttributesDelta, RecordsFollowOneAnotherInABlob) {
  CharAttributes line1;
  line1.m_height = 150;
  CharAttributes line2 = line1;
  line2.m_bold = 1;
  line2.m_rotation = 90;
  Bytes blob;
  // Offset, size, two value bytes and the end byte make 5. The empty record added next is a lone
  // end byte, yet it still counts as a record.
  EXPECT_EQ(AppendAttributeDelta(blob, delta_bit::kHeight, line1), 5u);
  AppendAttributeDelta(blob, 0, line2);
  AppendAttributeDelta(blob, delta_bit::kBold | delta_bit::kRotation, line2);

  CarriedAttrState state;
  CharAttributes::InitCarried(state);
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    // Each call returns the length it consumed, which is the only way to find where the next
    // record starts.
    auto used = ApplyAttributeDelta(std::span(blob).subspan(pos), state);
    ASSERT_TRUE(used.has_value()) << i;
    pos += *used;
  }
  EXPECT_EQ(pos, blob.size());
  CharAttributes result;
  result.LoadCarried(state);
  EXPECT_EQ(result.m_height, 150);
  EXPECT_EQ(result.m_bold, 1);
  EXPECT_EQ(result.m_rotation, 90);
}

TEST(CharAttributesDelta, ApplyingAPagesRangeOfTheBlob) {
  CharAttributes a;
  Bytes blob;
  a.m_lineSpacing = 40;
  AppendAttributeDelta(blob, delta_bit::kLineSpacing, a);
  AppendAttributeDelta(blob, 0, a);
  a.m_print = 0;
  a.m_chineseFont = 3;
  AppendAttributeDelta(blob, delta_bit::kPrint | delta_bit::kChineseFont, a);

  CarriedAttrState state = CharAttributes{}.Carried();
  EXPECT_EQ(ApplyAttributeDeltas(blob, state), 3);
  // The state started from the defaults, and the three fields named by the bits are the only ones
  // in which this record differs from them, so the whole states match.
  EXPECT_EQ(state, a.Carried());
  EXPECT_EQ(ApplyAttributeDeltas({}, state), 0);

  // A damaged record stops the walk; the records before it stay applied.
  Bytes damaged = blob;
  // Inserted right after the first 5-byte record. Its item for offset 20 is well formed, but the
  // item for offset 34 claims size 9, so byte 20 must stay 0 and the later print change is never
  // reached.
  damaged.insert(damaged.begin() + 5, {20, 1, 1, 34, 9, 0xFF});
  CarriedAttrState partly = CharAttributes{}.Carried();
  EXPECT_FALSE(ApplyAttributeDeltas(damaged, partly).has_value());
  EXPECT_EQ(partly[8], 40);
  EXPECT_EQ(partly[20], 0);
  EXPECT_EQ(partly[34], 1);
}

TEST(CharAttributesDelta, ChangeBitOfAField) {
  CharAttributes all;
  const Bytes record = BuildAttributeDelta(delta_bit::kAll, all);
  // Every item's offset maps back to a bit whose record holds that offset.
  for (std::size_t pos = 0; record[pos] != 0xFF; pos += 2 + record[pos + 1]) {
    const std::uint32_t bit = DeltaBitForOffset(record[pos]);
    ASSERT_NE(bit, 0u) << int{record[pos]};
    const Bytes one = BuildAttributeDelta(bit, all);
    bool found = false;
    for (std::size_t p = 0; one[p] != 0xFF; p += 2 + one[p + 1]) found |= one[p] == record[pos];
    EXPECT_TRUE(found) << int{record[pos]};
  }
  EXPECT_EQ(DeltaBitForOffset(24), delta_bit::kOutline);
  EXPECT_EQ(DeltaBitForOffset(40), delta_bit::kTableCell);
  // 11, 29, 35 and 42 are reserved, 44 to 46 belong to the placement part, 3 is the middle of the
  // height field, and 99 is outside the record. Only the offset at which a field starts has a
  // change bit.
  for (int offset : {11, 29, 35, 42, 44, 45, 46, 3, 99}) EXPECT_EQ(DeltaBitForOffset(offset), 0u) << offset;
}

TEST(CharAttributesDelta, DamagedRecordsAreRefusedWhole) {
  const Bytes damaged[] = {
      {},                         // nothing at all
      {2, 2, 100, 0},             // no end byte
      {2, 2, 100},                // value cut short
      {2},                        // size missing
      {2, 3, 1, 2, 3, 0xFF},      // size 3
      {42, 4, 1, 2, 3, 4, 0xFF},  // beyond the carried state
      {46, 2, 1, 0, 0xFF},        // the placement part is not carried
      {2, 2, 100, 0, 200, 1, 9, 0xFF},
  };
  // The last record starts with a valid height item and fails only at offset 200, so a record must
  // be checked to its end before any of it is applied.
  for (const Bytes& record : damaged) {
    CarriedAttrState state;
    CharAttributes::InitCarried(state);
    const CarriedAttrState before = state;
    EXPECT_FALSE(ApplyAttributeDelta(record, state).has_value()) << record.size();
    EXPECT_EQ(state, before) << "nothing applied";
    EXPECT_FALSE(AttributeDeltaLength(record).has_value());
  }
  // The length runs through the end byte, 4 + 1 = 5; the 0xAA after it is not part of the record.
  EXPECT_EQ(AttributeDeltaLength(Bytes{40, 2, 1, 0, 0xFF, 0xAA}), 5u);
}

}  // namespace
}  // namespace textcore
