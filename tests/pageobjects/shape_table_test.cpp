/*
 * Pins the contents of the built-in shape table: names, categories, paths, adjust defaults, flags
 * and callbacks, along with the functions that walk a path. A path is a list of 16-bit words, each
 * operation an opcode with a fixed number of operands, ended by a 0 where an opcode would stand.
 * Adjust defaults are pairs of words; the first holds a kind in its top three bits and x in the
 * lower thirteen, the second holds y. Some cases go over every row for rules that hold throughout,
 * others compare chosen rows word by word.
 */
#include "pageobjects/shape_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/cp936.h"

namespace {

using pageview::GetShapeEntry;
using pageview::ShapeEntry;

// Copies the path, terminating 0 included, so that it can be compared as a whole. The entry is not
// checked for null: the row has to exist.
std::vector<std::uint16_t> PathOf(int row) {
  const ShapeEntry* entry = GetShapeEntry(row);
  return std::vector<std::uint16_t>(entry->Path().begin(), entry->Path().end());
}

// Gives an empty vector for a row without adjust values.
std::vector<std::uint16_t> DefaultsOf(int row) {
  const ShapeEntry* entry = GetShapeEntry(row);
  return std::vector<std::uint16_t>(entry->AdjustDefaults().begin(), entry->AdjustDefaults().end());
}

}  // namespace

// Every row's name and category.
TEST(ShapeTable, NamesAndCategories) {
  // clang-format off
  const char* const names[pageview::kShapeCount] = {
      "简单文本框", "曲线", "矩形", "平行四边形", "梯形", "菱形", "圆角矩形", "八边形", "等腰三角形", "右三角",
      "椭圆", "六边形", "十字形", "正五边形", "圆柱形", "圆锥形", "立方体", "棱台", "折角形", "笑脸",
      "同心圆", "禁止符", "闪电形", "缺角矩形", "弧", "饼", "弦", "尺寸线", "连接线",
      "过程", "可选过程", "决策", "数据", "预定义过程", "内部存贮", "文档", "多文档", "终止", "准备",
      "人工输入", "人工操作", "联系", "离页连接符", "卡片", "资料带", "汇总连接", "或者", "对照", "排序",
      "摘录", "合并", "库存数据", "延期", "顺序访问存贮器", "磁盘", "直接访问存贮器", "显示",
      "矩形标注", "圆角矩形标注",
      "爆炸形1", "爆炸形2", "十字星", "五角星", "八角星",
      "左箭头", "右箭头", "上箭头", "下箭头", "左右箭头", "上下箭头", "十字箭头", "丁字箭头", "圆角右箭头",
      "直角上箭头", "虚尾箭头", "燕尾箭头", "五边形箭头", "燕尾"};
  // clang-format on
  for (int row = 0; row < pageview::kShapeCount; ++row) {
    SCOPED_TRACE(row);
    const ShapeEntry* entry = GetShapeEntry(row);
    ASSERT_NE(entry, nullptr);
    // The table keeps its names in GBK while the list above is UTF-8, so the expected name is
    // converted first.
    EXPECT_EQ(std::string(entry->name), platform::Utf8ToGbk(names[row]));
    // The category follows from the row number alone: 0 to 28, 29 to 56, 57 and 58, 59 to 63, and
    // 64 to 77. Code 1 is not in use.
    const int category = row <= 28 ? 0 : row <= 56 ? 2 : row <= 58 ? 3 : row <= 63 ? 4 : 5;
    EXPECT_EQ(entry->Category(), category);
  }
  // The row numbers just outside the table on either side give null, not a neighbouring entry.
  EXPECT_EQ(GetShapeEntry(-1), nullptr);
  EXPECT_EQ(GetShapeEntry(78), nullptr);

  const std::pair<int, const char*> categories[] = {
      {0, "基本图形"}, {3, "标注"}, {5, "箭头总汇"}, {2, "流程图"}, {4, "星"}};
  // The order counts as well as the names: the table lists the codes as 0, 3, 5, 2, 4, not
  // ascending.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pageview::ShapeCategoryTable[i].code, categories[i].first);
    EXPECT_EQ(std::string(pageview::ShapeCategoryTable[i].name), platform::Utf8ToGbk(categories[i].second));
  }
}

// The builder cuts every row's path at its terminating 0, and marks exactly
// the rows whose path holds a text area.
TEST(ShapeTable, PathsAreCutAtTheirEndAndTextAreasFlagged) {
  // Lists the rows without a text area; a new row that has none must be added here.
  const std::set<int> withoutText = {1,  19, 20, 21, 22, 24, 25, 26, 28, 45, 46, 47, 48, 49, 50, 61,
                                     62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77};
  for (int row = 0; row < pageview::kShapeCount; ++row) {
    SCOPED_TRACE(row);
    const std::vector<std::uint16_t> path = PathOf(row);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), 0);
    std::size_t at = 0;
    bool text = false;
    // Looks for the end only where an opcode is due. A 0 is also a common operand, as in row 0,
    // whose second word is already 0, so a search for the first 0 would cut the path short.
    while (path[at] != 0) {
      const int count = pageview::ShapeOperandCount(path[at]);
      // An unknown opcode has the count -1, and adding -1 + 1 would leave the position unchanged,
      // so the loop would never end without this stop.
      ASSERT_GE(count, 0) << "opcode " << path[at];
      if (path[at] == pageview::kShapeOpTextArea) {
        text = true;
        // The last of the text area's nine operands carries the id in its low byte; 0 is not a
        // valid one.
        const int id = path[at + 9] & 0xFF;
        EXPECT_GE(id, 1);
        EXPECT_NE(path[at + 7], 0);  // the font divisor
      }
      at += static_cast<std::size_t>(count) + 1;
      // Checked before the loop condition reads the next word, so that a path with too few
      // operands fails here instead of being read past its end.
      ASSERT_LT(at, path.size());
    }
    EXPECT_EQ(at + 1, path.size());  // the length counts the 0
    EXPECT_EQ(text, withoutText.count(row) == 0);
    EXPECT_EQ((GetShapeEntry(row)->flags & pageview::kShapeHasTextArea) != 0, text);
    // Adjust values come in pairs of words.
    EXPECT_EQ(GetShapeEntry(row)->adjustDefaultsLength % 2, 0);
  }
  // One text area over the whole grid and the final 0: 1 + 9 + 1 = 11 words.
  EXPECT_EQ(PathOf(0), (std::vector<std::uint16_t>{10, 0, 0, 8191, 8191, 0, 0, 1, 0, 1, 0}));
}

// The rows the shapes' behaviour depends on: their paths, adjust defaults,
// flags and callbacks.
TEST(ShapeTable, TellingRows) {
  // Opcode 9 draws the rectangle, and the text area inside it is set in by 163 steps on each side:
  // 8191 - 163 = 8028.
  EXPECT_EQ(PathOf(2), (std::vector<std::uint16_t>{9, 0, 0, 8191, 8191, 10, 163, 163, 8028, 8028, 0, 0, 1, 0, 1, 0}));
  EXPECT_TRUE(DefaultsOf(2).empty());
  // A row without adjust values holds a null pointer, so code that reads the defaults has to check
  // for it or go by the length.
  EXPECT_EQ(GetShapeEntry(2)->adjustDefaults, nullptr);
  EXPECT_EQ(PathOf(6),
            (std::vector<std::uint16_t>{8, 0, 0, 8191, 8191, 1365, 10, 163, 163, 8028, 8028, 0, 0, 1, 0, 1, 0}));
  // 0x2555 is kind 1 in the top three bits and 0x555 = 1365 below, the same number as the corner
  // operand in the path above. Defaults and path have to agree, or the shape would jump at the
  // first drag.
  EXPECT_EQ(DefaultsOf(6), (std::vector<std::uint16_t>{0x2555, 0}));
  EXPECT_EQ(PathOf(10),
            (std::vector<std::uint16_t>{7, 0, 0, 8191, 8191, 0, 10, 819, 819, 7372, 7372, 0, 0, 1, 0, 1, 0}));
  EXPECT_EQ(PathOf(14),
            (std::vector<std::uint16_t>{3,    0,    682,  4,    0,    7509, 5,    0,    7890, 1802, 8191, 4095, 8191,
                                        5,    6388, 8191, 8191, 7890, 8191, 7509, 4,    8191, 682,  5,    8191, 301,
                                        6388, 0,    4095, 0,    5,    1802, 0,    0,    301,  0,    682,  3,    0,
                                        682,  5,    0,    1063, 1802, 1365, 4095, 1365, 5,    6388, 1365, 8191, 1063,
                                        8191, 682,  10,   163,  1365, 8028, 7509, 0,    0,    1,    0,    1,    0}));
  // The handle sits at x = 4095 and y = 1365, the lower edge of the top face; the path's 682 is
  // half of that.
  EXPECT_EQ(DefaultsOf(14), (std::vector<std::uint16_t>{0x2FFF, 1365}));
  for (int row : {24, 25, 26}) {
    // The three rows share their operands and differ only in the opcode: 18, 19 and 20.
    const std::uint16_t op = static_cast<std::uint16_t>(18 + row - 24);
    EXPECT_EQ(PathOf(row), (std::vector<std::uint16_t>{op, 0, 0, 8191, 8191, 8191, 0, 8191, 8191, 0, 0}));
    EXPECT_EQ(DefaultsOf(row), (std::vector<std::uint16_t>{0x3FFF, 0, 0x3FFF, 8191}));
  }
  EXPECT_EQ(PathOf(27), (std::vector<std::uint16_t>{3,  0,    0,    4,    0,    8191, 2, 0,    4095, 3071, 4095, 1,
                                                    2,  5120, 4095, 8191, 4095, 2,    3, 8191, 0,    4,    8191, 8191,
                                                    10, 3234, 0,    4957, 8191, 0,    0, 1,    2,    1,    0}));
  EXPECT_EQ(DefaultsOf(27), (std::vector<std::uint16_t>{0x2BFF, 4095}));
  // The 0xFFFF words here are operands. As opcodes they would be unknown, so a walk that is off by
  // one word stops at them.
  EXPECT_EQ(PathOf(53),
            (std::vector<std::uint16_t>{3,    4095, 8191,   4,   7936, 8191,   22, 0,  0, 8191, 8191, 8191, 8191,
                                        0,    24,   0xFFFF, 0,   23,   0xFFFF, 0,  16, 0, 0,    8191, 8191, 4095,
                                        8191, 10,   819,    819, 7372, 7372,   0,  0,  1, 0,    1,    0}));
  EXPECT_EQ(PathOf(57), (std::vector<std::uint16_t>{3,  0,    6826, 4,    1170, 6826, 4, 511, 8191, 4, 3510, 6826,
                                                    4,  8191, 6826, 4,    8191, 0,    4, 0,   0,    4, 0,    6826,
                                                    10, 163,  163,  8028, 6663, 0,    0, 1,   0,    1, 0}));
  // Four pairs: the tip at (511, 8191) as a drag handle, then as hidden parameters the body's
  // corners (0, 0) and (8191, 6826), and a last pair whose y tells row 57 (0) from row 58 (1).
  EXPECT_EQ(DefaultsOf(57), (std::vector<std::uint16_t>{0x21FF, 8191, 0x6000, 0, 0x7FFF, 6826, 0x6000, 0}));
  EXPECT_EQ(DefaultsOf(58), (std::vector<std::uint16_t>{0x21FF, 8191, 0x6000, 0, 0x7FFF, 6826, 0x6000, 1}));
  EXPECT_EQ(PathOf(65), (std::vector<std::uint16_t>{3,    0,    2047, 4,    0, 6144, 4,    6144, 6144, 4, 6144, 8191, 4,
                                                    8191, 4095, 4,    6144, 0, 4,    6144, 2047, 4,    0, 2047, 0}));
  // 0x3800 is kind 1 with x = 6144, the x where the head begins in the path; 2047 is the shaft's
  // upper edge.
  EXPECT_EQ(DefaultsOf(65), (std::vector<std::uint16_t>{0x3800, 2047, 0x6000, 1}));
  // The arrows carry their variants 0 to 11 in row order, 70 and 71 apart.
  int variant = 0;
  for (int row = 64; row <= 77; ++row) {
    if (row == 70 || row == 71) continue;
    SCOPED_TRACE(row);
    const std::vector<std::uint16_t> defaults = DefaultsOf(row);
    ASSERT_EQ(defaults.size(), 4u);
    EXPECT_EQ(defaults[0] >> 13, 1);  // a drag handle
    EXPECT_EQ(defaults[2], 0x6000);   // a hidden parameter
    // The counter moves on once per arrow, after the two rows left out were skipped: row 69 has
    // variant 5 and row 72 has 6. Row 65 gets 1, as in its defaults above.
    EXPECT_EQ(defaults[3], variant++);
    EXPECT_EQ(GetShapeEntry(row)->callback, pageview::kShapeAdjustArrow);
  }
  // Rows 54 and 55 shade their faces through the cylinder's callback but
  // have no handle.
  for (int row : {54, 55}) {
    EXPECT_TRUE(DefaultsOf(row).empty());
    EXPECT_EQ(GetShapeEntry(row)->callback, pageview::kShapeAdjustCylinder);
  }

  // Behaviour flags.
  for (int row = 0; row < pageview::kShapeCount; ++row) {
    SCOPED_TRACE(row);
    const std::uint32_t flags = GetShapeEntry(row)->flags;
    // Compares for equality, so a flag missing from a listed row fails just as one set on any
    // other row does.
    EXPECT_EQ((flags & pageview::kShapeOpenPath) != 0, row == 24 || row == 27 || row == 28);
    const std::set<int> shaded = {14, 16, 17, 18, 19, 54, 55};
    EXPECT_EQ((flags & pageview::kShapeShadedFaces) != 0, shaded.count(row) == 1);
    EXPECT_EQ((flags & pageview::kShapeCurve) != 0, row == 1);
    // Every handle of the defaults is a drag handle or a hidden parameter.
    const std::vector<std::uint16_t> defaults = DefaultsOf(row);
    for (std::size_t i = 0; i < defaults.size(); i += 2) {
      const int kind = defaults[i] >> 13;
      EXPECT_TRUE(kind == 1 || kind == 3) << i;
      // The y word has no kind bits, so it has to stay within the grid, at most 8191.
      EXPECT_EQ(defaults[i + 1] >> 13, 0);
    }
    // A row with adjust values has a callback to move them.
    if (!defaults.empty()) {
      // Holds in this direction only: rows 54 and 55 have a callback but no adjust values.
      EXPECT_NE(GetShapeEntry(row)->callback, pageview::kShapeAdjustNone);
    }
  }

  // Callbacks by row.
  const std::pair<int, int> callbacks[] = {
      {1, pageview::kShapeAdjustCurve},          {3, pageview::kShapeAdjustParallelogram},
      {4, pageview::kShapeAdjustTrapezoid},      {6, pageview::kShapeAdjustRoundRect},
      {7, pageview::kShapeAdjustOctagon},        {8, pageview::kShapeAdjustTriangle},
      {11, pageview::kShapeAdjustHexagon},       {12, pageview::kShapeAdjustCross},
      {14, pageview::kShapeAdjustCylinder},      {15, pageview::kShapeAdjustCone},
      {16, pageview::kShapeAdjustCube},          {17, pageview::kShapeAdjustBevel},
      {18, pageview::kShapeAdjustFoldedCorner},  {19, pageview::kShapeAdjustSmiley},
      {20, pageview::kShapeAdjustRing},          {21, pageview::kShapeAdjustNoSymbol},
      {23, pageview::kShapeAdjustConcaveRect},   {24, pageview::kShapeAdjustArc},
      {25, pageview::kShapeAdjustArc},           {26, pageview::kShapeAdjustArc},
      {27, pageview::kShapeAdjustDimensionLine}, {28, pageview::kShapeAdjustConnector},
      {57, pageview::kShapeAdjustCallout},       {58, pageview::kShapeAdjustCallout},
      {61, pageview::kShapeAdjustFourPointStar}, {70, pageview::kShapeAdjustCrossArrow},
      {0, pageview::kShapeAdjustNone},           {2, pageview::kShapeAdjustNone},
      {71, pageview::kShapeAdjustNone},          {29, pageview::kShapeAdjustNone}};
  for (const auto& [row, callback] : callbacks) EXPECT_EQ(GetShapeEntry(row)->callback, callback) << row;
}

TEST(ShapeTable, OperandCountsAndSkipping) {
  // Indexed by opcode, 0 to 24, and not counting the opcode word itself. Every path walk relies on
  // these numbers; a wrong one would make it read operands as opcodes.
  const int counts[] = {0, 4, 5, 2, 2, 6, 6, 5, 5, 4, 9, 5, 5, 2, 6, 6, 6, 6, 9, 9, 9, 1, 7, 2, 2};
  for (int op = 0; op <= 24; ++op) EXPECT_EQ(pageview::ShapeOperandCount(op), counts[op]) << op;
  // The answer is -1 for numbers past the last opcode and for negative ones, so callers can tell
  // them from opcode 0, which takes no operands.
  EXPECT_EQ(pageview::ShapeOperandCount(25), -1);
  EXPECT_EQ(pageview::ShapeOperandCount(0xFFFF), -1);
  EXPECT_EQ(pageview::ShapeOperandCount(-1), -1);

  const std::uint16_t* cylinder = GetShapeEntry(14)->path;
  EXPECT_EQ(pageview::SkipShapeOps(cylinder, 0), cylinder);
  // Operations 0 to 4: a move, a line, two curves, a line; the top face
  // starts with operation 5.
  const std::uint16_t* face = pageview::SkipShapeOps(cylinder, 5);
  // Each term is an opcode word plus its operands: 3 for a move or a line, 7 for a curve, 23 words
  // in all. The vector form below has to give the same position.
  EXPECT_EQ(face - cylinder, 3 + 3 + 7 + 7 + 3);
  EXPECT_EQ(face[0], 5);
  EXPECT_EQ(face[1], 8191);
  const std::vector<std::uint16_t> path = PathOf(14);
  EXPECT_EQ(pageview::SkipShapeOps(path, 0, 5), 23u);
  // Skipping more operations than the path has gives its size, an index that must not be read.
  EXPECT_EQ(pageview::SkipShapeOps(path, 0, 100), path.size());
  // An unknown opcode stays where it is.
  const std::uint16_t unknown[] = {3, 0, 0, 99, 1, 2, 0};
  // The walk stops at the 99 although more operations were asked for, since it can't know how many
  // operands to pass over.
  EXPECT_EQ(pageview::SkipShapeOps(unknown, 5), unknown + 3);
}
