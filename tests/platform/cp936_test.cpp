// The code page against the C library's iconv "CP936", over every single byte
// and every two-byte pair.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/cp936.h"
#include "support/test_support.h"

namespace {

using efadtest::Iconv;

// Joins the first two bytes of iconv's UTF-16LE output, low byte first, so AC 20 becomes 0x20AC.
// The unsigned casts stop bytes above 0x7F from sign-extending into the high half. The string must
// hold at least two bytes.
char16_t Unit(const std::string& le) {
  return static_cast<char16_t>(static_cast<unsigned char>(le[0]) | static_cast<unsigned char>(le[1]) << 8);
}

// The three user-defined blocks of the code page, by lead and trail byte. In the last one trail
// 0x7F is excluded, which leaves 96 of the 97 values from 0x40 to 0xA0.
bool InUserArea(int lead, int trail) {
  if (lead >= 0xAA && lead <= 0xAF && trail >= 0xA1 && trail <= 0xFE) return true;
  if (lead >= 0xF8 && lead <= 0xFE && trail >= 0xA1 && trail <= 0xFE) return true;
  return lead >= 0xA1 && lead <= 0xA7 && trail >= 0x40 && trail <= 0xA0 && trail != 0x7F;
}

TEST(Cp936, EveryPairAgreesWithIconv) {
  Iconv toWide("UTF-16LE", "CP936");
  Iconv toGbk("CP936", "UTF-16LE");
  ASSERT_TRUE(toWide.ok() && toGbk.ok());
  int userArea = 0;
  for (int lead = 0; lead < 256; ++lead) {
    for (int trail = 0; trail < 256; ++trail) {
      std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      auto ref = toWide(pair);
      char16_t ours = platform::Cp936PairToUnicode(lead, trail);
      // Such leads cannot start a pair; iconv may read the two bytes as separate characters, so
      // its answer is not comparable here.
      if (lead < 0x81 || lead > 0xFE) {
        EXPECT_EQ(ours, platform::kNoChar);
        continue;
      }
      if (ref && ref->size() == 2) {
        ASSERT_EQ(ours, Unit(*ref)) << std::hex << lead << ' ' << trail;
        // Round trip as iconv does it.
        auto back = toGbk(*ref);
        ASSERT_TRUE(back);
        std::uint16_t code = platform::UnicodeToCp936(ours);
        // Codes up to 0xFF stand for one byte and larger ones for two, lead byte first, to match
        // the byte string iconv returns.
        std::string mine = code > 0xFF ? std::string{char(code >> 8), char(code & 0xFF)} : std::string(1, char(code));
        EXPECT_EQ(mine, *back) << std::hex << lead << ' ' << trail;
      } else if (InUserArea(lead, trail)) {
        // The user-defined areas map onto the private use area and back.
        ASSERT_GE(ours, 0xE000);
        // The range holds 0x766 = 1894 code points, exactly the 564 + 658 + 672 pairs of the three
        // blocks.
        ASSERT_LT(ours, 0xE766);
        EXPECT_EQ(platform::UnicodeToCp936(ours), lead << 8 | trail);
        ++userArea;
      } else {
        EXPECT_EQ(ours, platform::kNoChar) << std::hex << lead << ' ' << trail;
      }
    }
  }
  // Guards against the branch above being skipped: each user-defined pair must have reached it.
  EXPECT_EQ(userArea, 6 * 94 + 7 * 94 + 7 * 96);
}

TEST(Cp936, SingleBytesAgreeWithIconv) {
  Iconv toWide("UTF-16LE", "CP936");
  for (int b = 0; b < 256; ++b) {
    auto ref = toWide(std::string(1, char(b)));
    char16_t ours = platform::Cp936SingleToUnicode(b);
    // A lead byte on its own is an incomplete sequence for iconv, so it must give kNoChar.
    if (ref && ref->size() == 2) EXPECT_EQ(ours, Unit(*ref)) << b;
    else EXPECT_EQ(ours, platform::kNoChar) << b;
  }
  EXPECT_EQ(platform::Cp936SingleToUnicode(0x80), 0x20AC);
  EXPECT_EQ(platform::UnicodeToCp936(0x20AC), 0x80);
}

TEST(Cp936, EveryBmpCodePointAgreesWithIconv) {
  Iconv toGbk("CP936", "UTF-16LE");
  // Starts at 1 because a result of 0 also means that a character has no code.
  for (unsigned u = 1; u < 0x10000; ++u) {
    // Surrogates are halves of a pair and not characters by themselves.
    if (u >= 0xD800 && u < 0xE000) continue;
    auto ref = toGbk(std::string{char(u & 0xFF), char(u >> 8)});
    std::uint16_t ours = platform::UnicodeToCp936(static_cast<char16_t>(u));
    if (ref && (ref->size() == 1 || ref->size() == 2)) {
      unsigned code = ref->size() == 1
                          ? static_cast<unsigned char>((*ref)[0])
                          : static_cast<unsigned char>((*ref)[0]) << 8 | static_cast<unsigned char>((*ref)[1]);
      ASSERT_EQ(ours, code) << std::hex << u;
    } else if (u >= 0xE000 && u < 0xE766) {
      // With no iconv answer to compare, only the presence of a code is checked; the pair test
      // pins the exact values.
      EXPECT_NE(ours, 0) << std::hex << u;
    } else {
      ASSERT_EQ(ours, 0) << std::hex << u;
    }
  }
}

TEST(Cp936, TextConversions) {
  const std::string utf8 = "表格线│～ ABC €";
  std::string gbk = platform::Utf8ToGbk(utf8);
  EXPECT_EQ(gbk, "\xB1\xED\xB8\xF1\xCF\xDF\xA9\xA6\xA1\xAB ABC \x80");
  EXPECT_EQ(platform::GbkToUtf8(gbk), utf8);
  EXPECT_EQ(platform::G("表"), "\xB1\xED");
  // A lead byte at the end, invalid pairs and characters outside the page.
  EXPECT_EQ(platform::GbkToUtf16("A\xB1"), u"A\uFFFD");
  // The literal is split because a hex escape would otherwise take the A as another digit.
  EXPECT_EQ(platform::GbkToUtf16("\xFF"
                                 "A"),
            u"\uFFFDA");
  // A character beyond 16 bits becomes a single question mark, whether it arrives as four UTF-8
  // bytes or as two UTF-16 units.
  EXPECT_EQ(platform::Utf8ToGbk("\xF0\x9F\x98\x80x"), "?x");
  EXPECT_EQ(platform::Utf16ToGbk(u"\U0001F600x"), "?x");
  // A sequence cut off at the end also yields one question mark instead of being dropped.
  EXPECT_EQ(platform::Utf8ToGbk("a\xC3"), "a?");
}

}  // namespace
