#include "textcore/line_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/cp936.h"
#include "textcore/units.h"

namespace textcore {
namespace {

using Bytes = std::vector<std::uint8_t>;

InlineItemPlace PlaceAfterCells(std::uint16_t cells) {
  InlineItemPlace p;
  p.line = 4;
  p.position = cells * 2;
  p.column = 9;
  p.cell = cells;
  return p;
}

std::unique_ptr<InlineItem> Make(int type, std::string_view args, std::uint16_t cellsBefore = 1) {
  return CreateInlineItem(type, args, PlaceAfterCells(cellsBefore), CharAttributes{});
}

template <typename T>
const T& As(const std::unique_ptr<InlineItem>& item) {
  const auto* typed = dynamic_cast<const T*>(item.get());
  EXPECT_NE(typed, nullptr);
  return *typed;
}

// ---------------------------------------------------------------------------

TEST(LineRecordsRangeParams, RecordsOfEveryKindReadBackInOrder) {
  Bytes block;
  const std::uint32_t colors[] = {0x0000FF, 0x00FF00, 0xFF0000};
  ASSERT_TRUE(AppendRangeParamGradient(block, 3, 1, kRangeForeGradient, -4, colors));
  EXPECT_EQ(block.size(), 24u + 12u);
  ASSERT_TRUE(AppendRangeParamPicture(block, 10, 4, kRangeBackPicture, 12, platform::G("背景.bmp")));
  EXPECT_EQ(block.size(), 36u + 21u + 8u);
  AppendRangeParamColor(block, 20, 8, 0x123456);
  EXPECT_EQ(block.size(), 65u + 20u);

  // The head is four little-endian 32-bit numbers.
  EXPECT_EQ(block[0], 3);
  EXPECT_EQ(block[4], 1);
  EXPECT_EQ(block[8], 7);
  EXPECT_EQ(block[12], 36);

  const auto records = ReadRangeParams(block);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].m_gradientKind, -4);
  EXPECT_EQ(records[0].m_colors, std::vector<std::uint32_t>(std::begin(colors), std::end(colors)));
  EXPECT_EQ(records[1].m_head.m_kind, kRangeBackPicture);
  EXPECT_EQ(records[1].m_head.m_cellIndex, 4);
  EXPECT_EQ(records[1].m_pictureIndex, 12);
  EXPECT_EQ(records[1].m_pictureName, platform::G("背景.bmp"));
  EXPECT_EQ(records[2].m_color, 0x123456u);
  EXPECT_EQ(records[2].m_head.m_length, 20);

  EXPECT_EQ(FindRangeParam(block, 4, kRangeBackPicture)->m_head.m_column, 10);
  EXPECT_FALSE(FindRangeParam(block, 4, kRangeForePicture).has_value());
  EXPECT_FALSE(RangeParamAtColumn(block, 19, kRangeBackColor).has_value());
  EXPECT_EQ(RangeParamAtColumn(block, 20, kRangeBackColor)->m_color, 0x123456u);
}

TEST(LineRecordsRangeParams, WritersRefuseWhatCannotBeRead) {
  Bytes block;
  const std::uint32_t one[] = {1};
  const std::uint32_t nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::uint32_t two[] = {1, 2};
  EXPECT_FALSE(AppendRangeParamGradient(block, 0, 0, kRangeForeGradient, 1, one));
  EXPECT_FALSE(AppendRangeParamGradient(block, 0, 0, kRangeBackGradient, 1, nine));
  EXPECT_FALSE(AppendRangeParamGradient(block, 0, 0, kRangeBackColor, 1, two));
  EXPECT_FALSE(AppendRangeParamPicture(block, 0, 0, kRangeForeGradient, 1, "a"));
  EXPECT_FALSE(AppendRangeParamPicture(block, 0, 0, kRangeForePicture, 1, std::string_view("a\0b", 3)));
  EXPECT_FALSE(AppendRangeParamGradient(block, 0, 0, kRangeForeGradient, 0, two)) << "gradient kind 0";
  EXPECT_FALSE(AppendRangeParamGradient(block, 0, 0, kRangeForeGradient, 5, two));
  EXPECT_FALSE(AppendRangeParamPicture(block, 0, 0, kRangeBackPicture, 13, "a"));
  EXPECT_FALSE(AppendRangeParamPicture(block, 0, 0, kRangeBackPicture, -1, "a"));
  EXPECT_TRUE(block.empty());
}

TEST(LineRecordsRangeParams, DamagedBlocksStopAtTheDamage) {
  Bytes good;
  AppendRangeParamColor(good, 1, 0, 5);

  auto withTail = [&](Bytes tail) {
    Bytes b = good;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  auto head = [](int kind, int length) {
    Bytes b(16, 0);
    b[8] = static_cast<std::uint8_t>(kind);
    for (int i = 0; i < 4; ++i) b[12 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(length) >> (8 * i));
    return b;
  };
  Bytes pictureNoZero = head(kRangeForePicture, 22);
  pictureNoZero.insert(pictureNoZero.end(), {0, 0, 0, 0, 'a', 'b'});
  Bytes gradientCountTooHigh = head(kRangeForeGradient, 24 + 36);
  gradientCountTooHigh.resize(24 + 36);
  gradientCountTooHigh[16] = 1;
  gradientCountTooHigh[20] = 9;
  Bytes gradientLengthWrong = head(kRangeForeGradient, 36);
  gradientLengthWrong.resize(36);
  gradientLengthWrong[16] = 1;
  gradientLengthWrong[20] = 2;
  // Sound records but for one parameter out of its range.
  auto gradientOfKind = [&](std::int32_t kind) {
    Bytes b;
    const std::uint32_t colors[] = {1, 2};
    EXPECT_TRUE(AppendRangeParamGradient(b, 0, 0, kRangeBackGradient, 1, colors));
    for (int i = 0; i < 4; ++i) b[16 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(kind) >> (8 * i));
    return b;
  };
  auto pictureOfIndex = [&](std::int32_t index) {
    Bytes b;
    EXPECT_TRUE(AppendRangeParamPicture(b, 0, 0, kRangeForePicture, 0, "a.bmp"));
    for (int i = 0; i < 4; ++i) b[16 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(index) >> (8 * i));
    return b;
  };
  ASSERT_EQ(ReadRangeParams(gradientOfKind(-4)).size(), 1u);
  ASSERT_EQ(ReadRangeParams(pictureOfIndex(12)).size(), 1u);

  const Bytes damaged[] = {
      withTail({1, 2, 3}),                    // a head cut short
      withTail(head(kRangeBackColor, 15)),    // shorter than its head
      withTail(head(kRangeBackColor, 4000)),  // runs past the block
      withTail(head(kRangeBackColor, -20)),
      withTail(head(8, 16)),  // not a range code
      withTail(pictureNoZero),
      withTail(gradientCountTooHigh),
      withTail(gradientLengthWrong),
      withTail(gradientOfKind(0)),
      withTail(gradientOfKind(5)),
      withTail(gradientOfKind(-5)),
      withTail(pictureOfIndex(13)),
      withTail(pictureOfIndex(-1)),
  };
  for (const Bytes& block : damaged) {
    const auto records = ReadRangeParams(block);
    ASSERT_EQ(records.size(), 1u) << block.size();
    EXPECT_EQ(records[0].m_color, 5u);
  }
  EXPECT_FALSE(ReadRangeParam(good, 30).has_value()) << "a position beyond the block";
}

// ---------------------------------------------------------------------------

TEST(LineRecordsInlineItems, ConstructionDefaults) {
  const InlineItem head;
  EXPECT_EQ(head.GetType(), 0u);
  EXPECT_EQ(head.m_line, 0x7FFFFFFF);
  EXPECT_EQ(head.m_column, 0);
  EXPECT_EQ(head.m_state, 0);
  EXPECT_EQ(head.m_next, nullptr);
  EXPECT_EQ(InlineGradientItem{}.m_colorCount, 0);
  EXPECT_EQ(InlineGradientRectItem{}.m_colorCount, 0);
  EXPECT_EQ(InlineRectItem{}.m_color, 0x7FFFFFFFu);
  EXPECT_TRUE(InlinePictureItem{}.m_name.empty());
  EXPECT_EQ(InlinePictureFillItem{}.m_picture, nullptr);
  const LinkItem link;
  EXPECT_EQ(link.GetType(), 9u);
  EXPECT_EQ(link.m_linkNumber, -1);
  EXPECT_TRUE(link.m_linkName.empty());
}

// Which argument texts make an item: the acceptance rules of every type.
TEST(LineRecordsInlineItems, AcceptedAndRefusedArguments) {
  struct Case {
    int type;
    std::string_view args;
    std::uint16_t cellsBefore;
    bool made;
  };
  const Case cases[] = {
      {kItemRule, "0,-3", 0, false},  // extends left with nothing before it
      {kItemRule, "0,-3", 1, true},
      {kItemRule, "-2,3", 0, true},  // a may be negative for rules only
      {kItemRule, "0,0", 3, false},  // zero-width and anchored nowhere
      {kItemRule, "1,x", 1, false},
      {kItemShade, "-1,2,3", 1, false},
      {kItemShade, "1,2,0", 1, false},
      {kItemShade, "1,2,7", 1, true},
      {kItemShade, "1,2,8", 1, false},
      {kItemPicture, ",1,2", 0, false},  // no name
      {kItemPicture, "a.bmp", 0, true},  // numbers missing: 0
      {kItemPictureFill, "1,2,12,a.bmp", 1, true},
      {kItemPictureFill, "1,2,13,a.bmp", 1, false},
      {kItemGradient, "1,2,1,(1,2,3)", 1, false},  // one colour
      {kItemGradient, "1,2,1,(1,2,3),(4,5,6)", 1, true},
      {kItemGradient, "1,2,1,(1,1,1),(1,1,1),(1,1,1),(1,1,1),(1,1,1),(1,1,1),(1,1,1),(1,1,1),(1,1,1)", 1, false},
      {kItemGradient, "1,2,31", 1, false},  // preset out of range
      {kItemGradient, "1,2,30", 1, true},
      {kItemLine, "1,2,0", 1, false},
      {kItemLine, "1,2,-1", 1, false},
      {kItemLine, "1,2,5", 1, true},
      {kItemLine, "1,2,6", 1, false},
      {kItemRect, "1,2,1", 1, true},
      {kItemRect, "1,2,2", 1, false},
      {kItemRect, "1,2,0,(300,0,0)", 1, false},
      {kItemRect, "1,2,0,31", 1, false},
      {kItemGradientRect, "1,2,0,50,(0,0,0)", 1, false},  // one colour
      {kItemGradientRect, "1,2,0,50,(0,0,0),(9,9,9)", 1, true},
      {kItemGradientRect, "1,2,0,101,(0,0,0),(9,9,9)", 1, false},
      {kItemGradientRect, "1,2,-5,100,7", 1, true},
      {kItemLink, "", 0, true},
      {kItemLink, "x", 0, true},
      {10, "1,2", 1, false},
  };
  for (const Case& c : cases) {
    const auto item = Make(c.type, c.args, c.cellsBefore);
    EXPECT_EQ(item != nullptr, c.made) << c.type << " (" << c.args << ") after " << c.cellsBefore;
    if (item) {
      EXPECT_EQ(item->GetType(), static_cast<std::uint32_t>(c.type));
      EXPECT_EQ(item->m_line, 4);
      EXPECT_EQ(item->m_column, 9);
      EXPECT_EQ(item->m_cell, c.cellsBefore);
      EXPECT_EQ(item->m_position, c.cellsBefore * 2);
    }
  }
}

TEST(LineRecordsInlineItems, RulesTakeThicknessAndColourInForce) {
  CharAttributes attrs;
  attrs.m_height = 320;
  attrs.m_ruleColor = 0x00AA55;
  const auto rule = CreateInlineItem(kItemRule, "-1,4", PlaceAfterCells(0), attrs);
  ASSERT_TRUE(rule);
  EXPECT_EQ(As<InlineRuleItem>(rule).m_anchor, -1);
  EXPECT_EQ(As<InlineRuleItem>(rule).m_extent, 4);
  EXPECT_EQ(As<InlineRuleItem>(rule).m_thickness, 8) << "320 / 16 = 20 dots, 8 tenths of a millimetre";
  EXPECT_EQ(As<InlineRuleItem>(rule).m_color, 0x00AA55u);
  const auto line = CreateInlineItem(kItemLine, "1,-2,3", PlaceAfterCells(2), attrs);
  ASSERT_TRUE(line);
  EXPECT_EQ(As<InlineLineItem>(line).m_style, 3);
  EXPECT_EQ(As<InlineLineItem>(line).m_thickness, DotsToTenthMm(20));
  EXPECT_EQ(As<InlineLineItem>(line).m_color, 0x00AA55u);
}

TEST(LineRecordsInlineItems, PicturesNamesAndNumbers) {
  const auto pic = Make(kItemPicture, "PIC\\a.bmp,10,-20,-3,-4", 0);
  ASSERT_TRUE(pic);
  const auto& p = As<InlinePictureItem>(pic);
  EXPECT_EQ(p.m_name, "PIC\\a.bmp");
  EXPECT_EQ(p.m_numbers, (std::array<std::int32_t, 4>{10, -20, -3, -32}));
  EXPECT_EQ(p.m_flag, 0);
  EXPECT_EQ(p.m_picture, nullptr);

  const auto fill = Make(kItemPictureFill, "2,-1,4," + platform::G("图片,一.bmp"));
  ASSERT_TRUE(fill);
  EXPECT_EQ(As<InlinePictureFillItem>(fill).m_name, platform::G("图片,一.bmp")) << "the last argument runs to the end";
  EXPECT_EQ(As<InlinePictureFillItem>(fill).m_placement, 4);

  EXPECT_TRUE(Make(kItemPicture, std::string(260, 'n') + ",1"));
  EXPECT_FALSE(Make(kItemPicture, std::string(261, 'n') + ",1")) << "longer than a path";
  EXPECT_FALSE(Make(kItemPictureFill, "1,2,3," + std::string(261, 'n')));
}

TEST(LineRecordsInlineItems, GradientsFromColoursAndPresets) {
  const auto cc = Make(kItemGradient, "1,2,-3,(255,0,0),(),(0,0,255)");
  ASSERT_TRUE(cc);
  const auto& g = As<InlineGradientItem>(cc);
  EXPECT_EQ(g.m_gradientKind, -3);
  EXPECT_EQ(g.m_colorCount, 3);
  EXPECT_EQ(g.m_colors[0], 0x0000FFu);
  EXPECT_EQ(g.m_colors[1], 0x7FFFFFFFu);
  EXPECT_EQ(g.m_colors[2], 0xFF0000u);

  // Preset 2 is "BCC(1,(0,255,255),(0,0,255))".
  const auto preset = Make(kItemGradient, "1,2,2");
  ASSERT_TRUE(preset);
  EXPECT_EQ(As<InlineGradientItem>(preset).m_gradientKind, 1);
  EXPECT_EQ(As<InlineGradientItem>(preset).m_colorCount, 2);
  EXPECT_EQ(As<InlineGradientItem>(preset).m_colors[0], 0xFFFF00u);
  EXPECT_EQ(As<InlineGradientItem>(preset).m_colors[1], 0xFF0000u);
  // Preset 30 holds no colours: the item stays, without kind and colours.
  const auto empty = Make(kItemGradient, "1,2,30");
  ASSERT_TRUE(empty);
  EXPECT_EQ(As<InlineGradientItem>(empty).m_gradientKind, 0);
  EXPECT_EQ(As<InlineGradientItem>(empty).m_colorCount, 0);

  const auto crt = Make(kItemGradientRect, "1,2,-5,40,0");
  ASSERT_TRUE(crt);
  const auto& r = As<InlineGradientRectItem>(crt);
  EXPECT_EQ(r.m_d, -5);
  EXPECT_EQ(r.m_c, 40);
  EXPECT_EQ(r.m_colorCount, 3) << "preset 0 has three colours; its kind is skipped";
  EXPECT_EQ(r.m_colors[0], 0x00A8A8u);
}

TEST(LineRecordsInlineItems, RectangleColours) {
  struct Case {
    std::string_view args;
    std::uint32_t color;
  };
  const Case cases[] = {
      {"1,2,1", 0x7FFFFFFF},    {"1,2,1,(1,2,3)", 0x030201},
      {"1,2,0,()", 0x7FFFFFFF}, {"1,2,0,3", 0x808000},  // preset 3: (0,128,128)
      {"1,2,0,30", 0xC080FF},                           // preset 30: (255,128,192)
  };
  for (const Case& c : cases) {
    const auto item = Make(kItemRect, c.args);
    ASSERT_TRUE(item) << c.args;
    EXPECT_EQ(As<InlineRectItem>(item).m_color, c.color) << c.args;
  }
}

TEST(LineRecordsInlineItems, LinksTakeNumberAndName) {
  const auto none = Make(kItemLink, "", 0);
  ASSERT_TRUE(none);
  EXPECT_EQ(As<LinkItem>(none).m_linkNumber, -1);
  EXPECT_TRUE(As<LinkItem>(none).m_linkName.empty());

  const auto named = Make(kItemLink, "12," + platform::G("第二章"));
  EXPECT_EQ(As<LinkItem>(named).m_linkNumber, 12);
  EXPECT_EQ(As<LinkItem>(named).m_linkName, platform::G("第二章"));

  const auto nameOnly = Make(kItemLink, ",x");
  EXPECT_EQ(As<LinkItem>(nameOnly).m_linkNumber, -1);
  EXPECT_EQ(As<LinkItem>(nameOnly).m_linkName, "x");

  // A name beyond the limit is cut, never in the middle of a character.
  std::string longName = "a";
  for (int i = 0; i < 130; ++i) longName += platform::G("字");
  const auto cut = Make(kItemLink, "1," + longName);
  EXPECT_EQ(As<LinkItem>(cut).m_linkName.size(), 259u);
  EXPECT_EQ(As<LinkItem>(cut).m_linkName, longName.substr(0, 259));

  EXPECT_EQ(InlineItemTypeOfName("jp"), kItemLink);
  EXPECT_EQ(InlineItemTypeOfName("CRT"), kItemGradientRect);
  EXPECT_EQ(InlineItemTypeOfName("PF"), kItemPictureFill);
  EXPECT_EQ(InlineItemTypeOfName("FC"), 0);
}

TEST(LineRecordsInlineItems, EqualityByType) {
  auto a = Make(kItemRule, "1,2");
  auto b = Make(kItemRule, "1,2");
  EXPECT_TRUE(a->IsEqual(*b));
  b->m_state = item_state::kNew;
  b->m_cell = 40;
  EXPECT_TRUE(a->IsEqual(*b)) << "state and cell are not compared";
  b->m_xEnd = 7;
  EXPECT_FALSE(a->IsEqual(*b));
  EXPECT_FALSE(a->IsEqual(*Make(kItemShade, "1,2,1")));

  auto other = Make(kItemRule, "1,2");
  other->m_line = 5;
  EXPECT_FALSE(a->IsEqual(*other));

  // Pictures compare the third and fourth number by magnitude.
  auto p1 = Make(kItemPicture, "x.bmp,1,2,3,4");
  auto p2 = Make(kItemPicture, "x.bmp,1,2,-3,-4");
  auto p3 = Make(kItemPicture, "x.bmp,1,-2,3,4");
  EXPECT_TRUE(p1->IsEqual(*p2));
  EXPECT_FALSE(p1->IsEqual(*p3));
  p2->m_xEnd = 99;
  EXPECT_TRUE(p1->IsEqual(*p2)) << "a picture's end is not compared";

  // Gradients compare only as many colours as they hold.
  auto g1 = Make(kItemGradient, "1,2,1,(1,1,1),(2,2,2)");
  auto g2 = Make(kItemGradient, "1,2,1,(1,1,1),(2,2,2)");
  static_cast<InlineGradientItem&>(*g2).m_colors[5] = 0x42;
  EXPECT_TRUE(g1->IsEqual(*g2));
  static_cast<InlineGradientItem&>(*g2).m_colors[1] = 0x42;
  EXPECT_FALSE(g1->IsEqual(*g2));

  auto l1 = Make(kItemLink, "3,a");
  auto l2 = Make(kItemLink, "3,a");
  l2->m_xStart = 50;
  EXPECT_TRUE(l1->IsEqual(*l2));
  EXPECT_FALSE(l1->IsEqual(*Make(kItemLink, "3,b")));
}

TEST(LineRecordsInlineItems, ListOwnsItemsAndRemovesGoneOnes) {
  InlineItemList list;
  EXPECT_EQ(list.Head().GetType(), 0u);
  EXPECT_EQ(list.Head().m_line, 0x7FFFFFFF);
  for (int i = 0; i < 5; ++i) {
    auto& item = list.Append(Make(kItemRule, "1," + std::to_string(i + 1)));
    if (i % 2) item.m_state |= item_state::kGone;
  }
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.RemoveGone(), 2);
  std::vector<int> extents;
  for (InlineItem* item = list.First(); item; item = item->m_next)
    extents.push_back(static_cast<InlineRuleItem*>(item)->m_extent);
  EXPECT_EQ(extents, (std::vector<int>{1, 3, 5}));
  list.InsertAfter(list.Head(), Make(kItemLink, "0"));
  EXPECT_EQ(list.First()->GetType(), 9u);
  EXPECT_EQ(&list.InsertAfter(list.Head(), nullptr), &list.Head());

  // A long list goes away without deep recursion.
  InlineItemList longList;
  InlineItem* last = &longList.Head();
  for (int i = 0; i < 200000; ++i) last = &longList.InsertAfter(*last, std::make_unique<LinkItem>());
  EXPECT_EQ(longList.Count(), 200000);
}

// ---------------------------------------------------------------------------

TEST(LineRecordsPages, PageMarksAndPageRecords) {
  PageMarkList marks;
  EXPECT_EQ(marks.Head().m_line, 0x7FFFFFFF);
  EXPECT_EQ(marks.Head().m_type, 0u);
  marks.Append(kPageHeaderLeft, 5, 1);
  marks.Append(kPageNumberStyle, 3, 2);
  marks.Append(kPageFooterRight, 7, 4);
  EXPECT_EQ(marks.Count(), 3);
  EXPECT_EQ(marks.RemoveLines(2, 3), 1);
  EXPECT_EQ(marks.First()->m_next->m_type, static_cast<std::uint32_t>(kPageFooterRight));

  PageRecord page;
  EXPECT_EQ(page.m_firstLine, 0);
  EXPECT_EQ(page.m_lastLine, 0x7FFFFFFF);
  EXPECT_EQ(page.m_deltaStart, 0);
  EXPECT_EQ(page.m_deltaEnd, 0);
  EXPECT_FALSE(page.m_startState.has_value());
  for (int t = 1; t <= 7; ++t) {
    const bool builtIn = t == kPageNumberBefore || t == kPageNumberAfter;
    EXPECT_EQ(page.m_pageValues[t - 1], builtIn ? kBuiltInPageText : 0u) << t;
  }
  EXPECT_EQ(BuiltInPageValueText(kPageNumberBefore), platform::G("· "));
  EXPECT_EQ(BuiltInPageValueText(kPageNumberAfter), platform::G(" ·"));
  EXPECT_TRUE(BuiltInPageValueText(kPageHeaderLeft).empty());

  EXPECT_TRUE(page.SetPageValue(kPageNumberBefore, 12, 30));
  EXPECT_FALSE(page.SetPageValue(8, 1, 1));
  EXPECT_FALSE(page.SetPageValue(0, 1, 1));
  EXPECT_EQ(page.m_pageValueLines[4], 30);
  page.ResetPageValues();
  EXPECT_EQ(page.m_pageValues[4], kBuiltInPageText);
  EXPECT_EQ(page.m_pageValueLines[4], -1);

  page.m_startState = CharAttributes{}.Carried();
  EXPECT_EQ((*page.m_startState)[2], 88);
}

// A page's start state reads as an optional copy of the state; pages that
// share one copy keep it while any of them holds it, a page given a state
// of its own leaves the others theirs, and a page set from its own state
// keeps it.
TEST(LineRecordsPages, StartStatesSharedBetweenPages) {
  CarriedAttrState a{};
  a.fill(1);
  CarriedAttrState b{};
  b.fill(2);
  auto first = std::make_unique<PageRecord>();
  first->m_startState = a;
  PageRecord second;
  second.m_startState.Assign(a, first->m_startState);
  EXPECT_TRUE(second.m_startState.SharesWith(first->m_startState));
  PageRecord third;
  third.m_startState.Assign(b, second.m_startState);
  EXPECT_FALSE(third.m_startState.SharesWith(second.m_startState));
  EXPECT_EQ(*third.m_startState, b);
  PageRecord unset;
  PageRecord fourth;
  fourth.m_startState.Assign(b, unset.m_startState);
  EXPECT_EQ(*fourth.m_startState, b);
  EXPECT_FALSE(unset.m_startState.has_value());
  // The first page goes: the second keeps the state.
  first.reset();
  EXPECT_EQ(*second.m_startState, a);
  // A copy, then a state of its own: the copy keeps the old one.
  PageRecord copy;
  copy.m_startState = second.m_startState;
  EXPECT_TRUE(copy.m_startState.SharesWith(second.m_startState));
  second.m_startState = b;
  EXPECT_EQ(*copy.m_startState, a);
  EXPECT_EQ(*second.m_startState, b);
  // Set from its own state, and from a copy of it.
  copy.m_startState = *copy.m_startState;
  EXPECT_EQ(*copy.m_startState, a);
  const PageStartState& same = copy.m_startState;
  copy.m_startState = same;
  EXPECT_EQ(*copy.m_startState, a);
  copy.m_startState.reset();
  EXPECT_FALSE(copy.m_startState);
  copy.m_startState.emplace();
  EXPECT_EQ(*copy.m_startState, CarriedAttrState{});
}

// "^@" with its characters masked as the program stores inserted codes.
std::string Masked(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out += static_cast<char>(static_cast<unsigned char>(c) + 0x80);
    out += static_cast<char>(0x29);
  }
  return out;
}

// Page records made by the ten thousand, as a long document's layout makes
// them, some freed in between and their places taken again, and all freed
// and made anew: every record keeps its own values, none shares bytes with
// another.
TEST(LineRecordsPages, ManyPageRecordsKeepTheirOwnValues) {
  const auto fill = [](PageRecord& page, int n) {
    page.m_firstLine = n;
    page.m_lastLine = n + 1;
    page.m_deltaStart = n + 2;
    page.m_deltaEnd = n + 3;
    page.m_pageValues[0] = static_cast<std::uint32_t>(n);
    CarriedAttrState state{};
    state.fill(static_cast<std::uint8_t>(n));
    page.m_startState = state;
  };
  const auto holds = [](const PageRecord& page, int n) {
    return page.m_firstLine == n && page.m_lastLine == n + 1 && page.m_deltaStart == n + 2 &&
           page.m_deltaEnd == n + 3 && page.m_pageValues[0] == static_cast<std::uint32_t>(n) && page.m_startState &&
           (*page.m_startState)[0] == static_cast<std::uint8_t>(n) &&
           (*page.m_startState)[kCarriedAttrSize - 1] == static_cast<std::uint8_t>(n);
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::unique_ptr<PageRecord>> pages;
    std::vector<int> numbers;
    for (int i = 0; i < 40000; ++i) {
      pages.push_back(std::make_unique<PageRecord>());
      fill(*pages.back(), i);
      numbers.push_back(i);
    }
    // Every third one freed, and new ones in their places.
    for (std::size_t i = 0; i < pages.size(); i += 3) pages[i].reset();
    for (std::size_t i = 0; i < pages.size(); i += 3) {
      pages[i] = std::make_unique<PageRecord>();
      EXPECT_EQ(pages[i]->m_firstLine, 0);  // made as new
      fill(*pages[i], 100000 + static_cast<int>(i));
      numbers[i] = 100000 + static_cast<int>(i);
    }
    for (std::size_t i = 0; i < pages.size(); ++i) ASSERT_TRUE(holds(*pages[i], numbers[i])) << i;
  }
}

TEST(LineRecordsPages, MarkersOfRunningPageValues) {
  struct Case {
    std::string text;
    std::uint32_t type, second;
    std::size_t textStart;
  };
  const Case cases[] = {
      {"x^@%<Left", 1, 0, 5},
      {"x^@%>Right", 2, 0, 5},
      {"x^@%Both", 1, 2, 4},
      {"x^@$<F", 3, 0, 5},
      {"x^@$>F", 4, 0, 5},
      {"x^@$", 3, 4, 4},
      {"x^@<Page ", 5, 0, 4},
      {"x^@>", 6, 0, 4},
      {"x" + Masked("^@%<") + "Left", 1, 0, 9},
      {"x" + Masked("^@$") + platform::G("页脚"), 3, 4, 7},
  };
  for (const Case& c : cases) {
    const auto marker = ReadPageMarker(c.text, 1);
    ASSERT_TRUE(marker) << c.text;
    EXPECT_EQ(marker->type, c.type) << c.text;
    EXPECT_EQ(marker->secondType, c.second) << c.text;
    EXPECT_EQ(marker->textStart, c.textStart) << c.text;
  }
  const auto style = ReadPageMarker("^@P3", 0);
  ASSERT_TRUE(style);
  EXPECT_EQ(style->type, 7u);
  EXPECT_EQ(style->number, 3u);
  EXPECT_EQ(ReadPageMarker(Masked("^@p5"), 0)->number, 5u);
  // Any other character counts by its code, a double-byte one by its first byte.
  EXPECT_EQ(ReadPageMarker("^@PA", 0)->number, static_cast<std::uint32_t>('A' - '0'));
  EXPECT_EQ(ReadPageMarker("^@P" + platform::G("中"), 0)->number, 0xD6u - '0');
  for (std::string_view other : {"^@Zz", "^@_BEGIN", "^@", "^@P", "^#FC(", "^", "", "@%<"})
    EXPECT_FALSE(ReadPageMarker(other, 0).has_value()) << other;
  EXPECT_FALSE(ReadPageMarker("^@%", 9).has_value()) << "a position beyond the text";
  EXPECT_FALSE(ReadPageMarker("^@\xB5", 0).has_value()) << "a lone lead byte";
}

TEST(LineRecordsPages, DescriptorAndDrawParams) {
  LineDescriptor d;
  EXPECT_EQ(d.m_line, 0x7FFFFFFF);
  EXPECT_EQ(d.m_document, nullptr);
  EXPECT_EQ(d.m_attrState, nullptr);
  EXPECT_EQ(d.m_textWidth, 0);
  EXPECT_TRUE(d.m_text.empty());
  d.m_alignment = 0x0102;
  EXPECT_EQ(d.Alignment(), kAlignRight);
  d.m_textWidth = 4000;
  EXPECT_EQ(d.EffectiveLineWidth(), 4000);
  d.m_lineWidth = 3000;
  EXPECT_EQ(d.EffectiveLineWidth(), 3000);

  int window = 0;
  const ObjectDrawParams p(&window, nullptr, platform::Rect{1, 2, 3, 4});
  EXPECT_EQ(p.m_window, &window);
  EXPECT_EQ(p.m_rect, (platform::Rect{1, 2, 3, 4}));
  EXPECT_EQ(p.m_zoomX, 0);
  EXPECT_EQ(p.m_clip, platform::Rect{});
}

}  // namespace
}  // namespace textcore
