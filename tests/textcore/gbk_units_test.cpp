#include "textcore/gbk_units.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/byte_order.h"

namespace {

using textcore::IsUnitStart;
using textcore::Units;
using textcore::UnitStartAt;

// "中" is D6 D0 in GBK; 0x80 0x41 is a two-byte code by the text rule, which
// the code page would not call a pair.
const std::string kLine = std::string("a\xD6\xD0") + "\x80\x41" + "b\xD6";

TEST(GbkUnits, WalksUnitsByTheTextRuleWithABrokenPairAtTheEnd) {
  std::vector<std::string> units;
  for (std::string_view u : Units(kLine)) units.emplace_back(u);
  EXPECT_EQ(units, (std::vector<std::string>{"a", "\xD6\xD0", "\x80\x41", "b", "\xD6"}));
  const bool starts[] = {true, true, false, true, false, true, true, true};
  for (std::size_t i = 0; i <= kLine.size(); ++i) EXPECT_EQ(IsUnitStart(kLine, i), starts[i]) << i;
  EXPECT_EQ(UnitStartAt(kLine, 2), 1u);
  EXPECT_EQ(UnitStartAt(kLine, 4), 3u);
  EXPECT_EQ(textcore::GbkUnitLength(kLine, 3), 1u);  // 0x80 leads no code-page pair
  EXPECT_EQ(textcore::UnitLength(kLine, 3), 2u);
  // The whole-unit walk gives nothing for the broken pair and the end.
  EXPECT_EQ(textcore::WholeUnitLength(kLine, 1), 2u);
  EXPECT_EQ(textcore::WholeUnitLength(kLine, 5), 1u);
  EXPECT_EQ(textcore::WholeUnitLength(kLine, 6), 0u);
  EXPECT_EQ(textcore::WholeUnitLength(kLine, 7), 0u);
}

TEST(GbkUnits, ZeroByteIsAUnitUnlessCutAtIt) {
  const std::string s("a\0\xD6\xD0", 4);
  EXPECT_TRUE(IsUnitStart(s, 2));
  EXPECT_EQ(textcore::ToZero(s), "a");
}

// The run of lead bytes before a place, found backwards eight bytes a step,
// tells whether the place starts a unit as the walk from the start does:
// texts of lead bytes and single bytes mixed in runs of every length.
TEST(GbkUnits, LeadRunBeforeAPlaceTellsWhetherAUnitStartsThere) {
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 300; ++round) {
    std::string s;
    while (s.size() < 60) {
      const bool lead = next() % 2 == 0;
      const unsigned length = next() % 20;
      for (unsigned k = 0; k < length; ++k)
        s.push_back(static_cast<char>(lead ? 0x80 + next() % 0x80 : 0x20 + next() % 0x60));
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t at = 0; at < s.size(); ++at) {
      std::size_t start = at;
      while (start > 0 && bytes[start - 1] >= 0x80) --start;
      ASSERT_EQ(textcore::LeadRunStart(bytes, at), start) << round << " " << at;
      EXPECT_EQ((at - start) % 2 == 0, IsUnitStart(s, at)) << round << " " << at;
    }
  }
}

TEST(ByteOrder, LoadsAndStoresLowByteFirst) {
  unsigned char b[4] = {};
  platform::StoreLe32(b, 0xEFADD0C4u);
  EXPECT_EQ(b[0], 0xC4);
  EXPECT_EQ(b[3], 0xEF);
  EXPECT_EQ(platform::LoadLe32(b), 0xEFADD0C4u);
  EXPECT_EQ(platform::LoadLe16(b + 2), 0xEFADu);
  std::string out;
  platform::AppendLe16(out, 0x5050);
  platform::AppendLe32(out, 1);
  EXPECT_EQ(out, std::string("\x50\x50\x01\x00\x00\x00", 6));
}

}  // namespace
