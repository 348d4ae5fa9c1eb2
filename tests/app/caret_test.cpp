// The caret against a line: display cells to byte offsets and back.
#include "app/core_caret.h"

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
