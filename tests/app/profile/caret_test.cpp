// The caret against a line: display cells to byte offsets and back.
#include "app/profile/caret.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "textcore/codes.h"

namespace {

using app::CaretByteOffset;
using app::CaretColumnOfOffset;
using app::CellWidthAt;
using efadtest::GbkByIconv;

// A two-byte code in its current form and the width of its display name.
std::string SomeCode(int& nameWidth) {
  for (int cls = 0x81; cls <= 0x9F; ++cls)
    for (int param = 0x80; param <= 0xFF; ++param)
      if (textcore::CodeGroupOf(static_cast<unsigned char>(cls), static_cast<unsigned char>(param)) == 4) {
        const std::string code{static_cast<char>(param), static_cast<char>(cls - 0x60)};
        nameWidth =
            textcore::ControlCodeNameWidth(static_cast<unsigned char>(code[0]), static_cast<unsigned char>(code[1]));
        return code;
      }
  return {};
}

TEST(Caret, CellsPastTheEndCountAsBytes) {
  const std::string line = "0123456789";
  int inside = -1;
  EXPECT_EQ(CaretByteOffset(line, 13, false, &inside), 13);
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(CaretColumnOfOffset(line, 13, false), 13);
  EXPECT_EQ(CellWidthAt(line, 13, false), 1);
}

TEST(Caret, SecondCellOfAChineseCharacterIsItsFirstByte) {
  const std::string line = "a" + GbkByIconv("中文") + "b";
  int inside = -1;
  EXPECT_EQ(CaretByteOffset(line, 2, false, &inside), 1);
  EXPECT_EQ(inside, 1);
  EXPECT_EQ(CaretByteOffset(line, 3, false, &inside), 3);
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(CaretByteOffset(line, 5, false, &inside), 5);  // the b
  EXPECT_EQ(CellWidthAt(line, 4, false, &inside), 2);
  EXPECT_EQ(inside, 1);
  EXPECT_EQ(CellWidthAt(line, 5, false), 1);
  EXPECT_EQ(CaretColumnOfOffset(line, 3, false), 3);
  EXPECT_EQ(CaretColumnOfOffset(line, 5, false), 5);
}

TEST(Caret, CodesTakeNoCellHiddenAndTheirNameShown) {
  int name = 0;
  const std::string code = SomeCode(name);
  ASSERT_EQ(code.size(), 2u);
  ASSERT_GT(name, 1);
  const std::string line = "a" + code + "b";
  int inside = -1;
  // Hidden: the b follows the a directly.
  EXPECT_EQ(CaretByteOffset(line, 1, false, &inside), 3);
  EXPECT_EQ(CaretColumnOfOffset(line, 3, false), 1);
  // Shown: any cell of the name is the code; the b comes after the name.
  EXPECT_EQ(CaretByteOffset(line, 1, true, &inside), 1);
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(CaretByteOffset(line, name, true, &inside), 1);
  EXPECT_EQ(inside, name - 1);
  EXPECT_EQ(CellWidthAt(line, 2, true), name);
  EXPECT_EQ(CaretByteOffset(line, 1 + name, true, &inside), 3);
  EXPECT_EQ(CaretColumnOfOffset(line, 3, true), 1 + name);
}

}  // namespace

namespace {

using app::TypedChar;

TEST(TypedCharacters, LeadBytesWaitForTheirSecondByte) {
  std::uint8_t lead = 0;
  std::string typed;
  struct Case {
    std::uint8_t byte;
    TypedChar result;
    std::string typed;
  };
  // clang-format off
  const Case cases[] = {
      {'a', TypedChar::kType, "a"},
      {0xD6, TypedChar::kNothing, ""},       // waits
      {0xD0, TypedChar::kType, "\xD6\xD0"},  // the pair
      {0x7F, TypedChar::kNothing, ""},       // ignored
      {0x01, TypedChar::kNothing, ""},
      {0xFF, TypedChar::kNothing, ""},
      {0x0D, TypedChar::kEnter, ""},
      {0x81, TypedChar::kNothing, ""},
      {0x0D, TypedChar::kEnter, ""},         // a lead byte then Enter: Enter alone
      {0x81, TypedChar::kNothing, ""},
      {'x', TypedChar::kType, "\x81x"},      // 0x40..0x7E are second bytes too
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(app::PairTypedByte(lead, c.byte, typed), c.result) << int(c.byte);
    EXPECT_EQ(typed, c.typed) << int(c.byte);
  }
  // A lead byte followed by a byte below the pair range types that byte alone.
  lead = 0;
  app::PairTypedByte(lead, 0x81, typed);
  EXPECT_EQ(app::PairTypedByte(lead, ' ', typed), TypedChar::kType);
  EXPECT_EQ(typed, " ");
  EXPECT_EQ(lead, 0);
}

TEST(TypedCharacters, InputMethodTextBecomesGbkOrIsRefused) {
  std::string gbk;
  char16_t refused = 0;
  ASSERT_TRUE(app::InputTextToGbk(u"表格a", gbk, refused));
  EXPECT_EQ(gbk, GbkByIconv("表格a"));
  // A character GBK cannot hold (and one beyond the basic plane) refuses the
  // whole text.
  gbk = "kept";
  EXPECT_FALSE(app::InputTextToGbk(u"中\u0E01", gbk, refused));
  EXPECT_EQ(refused, u'\u0E01');
  EXPECT_EQ(gbk, "kept");
  EXPECT_FALSE(app::InputTextToGbk(u"\U0001F600", gbk, refused));
}

}  // namespace
