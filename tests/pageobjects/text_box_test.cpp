// Text boxes: their margins, their stored form with its lines, what a new
// box is, and their answers to the draw and region messages.
#include <gtest/gtest.h>

#include <vector>

#include "pageobjects/object_classes.h"
#include "pageobjects/text_box.h"
#include "platform/byte_order.h"
#include "platform/cfile.h"
#include "platform/metafile.h"
#include "platform/region.h"
#include "textcore/units.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace text_box_cases {

namespace {

using pageview::CNPTextBox;
using pageview::CTextBox;
using platform::Rect;

// Gives the bytes that the object's own Serialize writes, without a type code. The archive is
// closed before the file's data is taken.
std::vector<std::uint8_t> Store(pageview::CBaseCom& object) {
  platform::CMemFile file;
  textcore::Archive ar(file, textcore::Archive::store);
  object.Serialize(ar);
  ar.Close();
  return file.Data();
}

// An object image as the undo store keeps it: type code, then the stream.
std::vector<std::uint8_t> Image(pageview::CBaseCom& object) {
  std::vector<std::uint8_t> image(4);
  // The type code, 32 bits with the low byte first, goes in front because ObjectFromBlock has to
  // know which class to make before it can read the stream.
  platform::StoreLe32(image.data(), object.GetTypeCode());
  const std::vector<std::uint8_t> stream = Store(object);
  image.insert(image.end(), stream.begin(), stream.end());
  return image;
}

TEST(TextBox, MarginsShrinkToShareWhatASmallBoxLeaves) {
  // The text needs 15 units on each axis, and what is left beyond that is split between the two
  // margins. At 35 units, 35 - 15 = 20 leaves room for 10 and 10; at 34 the 19 left give 9 each,
  // at 20 the 5 left give 2 each, and at 10 nothing is left, so both are 0 rather than negative.
  // Width and height are handled apart, so a narrow but tall box keeps its top and bottom margins.
  struct Case {
    int width, height;
    Rect margins;
    Rect expected;
  };
  // clang-format off
  const Case cases[] = {
      {20, 500, {10, 10, 10, 10}, {2, 10, 2, 10}},
      {10, 500, {10, 10, 10, 10}, {0, 10, 0, 10}},
      {500, 16, {10, 4, 10, 4}, {10, 0, 10, 0}},
      {35, 35, {10, 10, 10, 10}, {10, 10, 10, 10}},  // exactly enough room
      {34, 34, {10, 10, 10, 10}, {9, 9, 9, 9}},
  };
  // clang-format on
  for (const Case& c : cases) {
    CNPTextBox box;
    // The box does not start at 0, so a calculation that took the right or bottom edge for the
    // size would show up.
    box.m_rect = Rect{100, 100, 100 + c.width, 100 + c.height};
    box.m_margins = c.margins;
    box.ClampMargins();
    EXPECT_EQ(box.m_margins, c.expected) << c.width << " x " << c.height;
  }
  CNPTextBox box;
  box.m_rect = Rect{100, 200, 500, 600};
  box.m_margins = Rect{5, 6, 7, 8};
  // Left and top margins are added and right and bottom ones subtracted: 500 - 7 = 493 and 600 - 8
  // = 592.
  EXPECT_EQ(box.GetTextRect(), (Rect{105, 206, 493, 592}));
}

TEST(TextBox, NewBoxesAndTheirFlags) {
  CNPTextBox base;
  EXPECT_EQ(base.GetTypeCode(), pageview::kObjectNPTextBox);
  // This flag is what sets the two classes apart here: the base box is without it, CTextBox has
  // it.
  EXPECT_EQ(base.m_flags & pageview::kObjectPropertiesDialog, 0u);
  EXPECT_EQ(base.m_margins, (Rect{10, 10, 10, 10}));
  CTextBox box;
  EXPECT_EQ(box.GetTypeCode(), pageview::kObjectTextBox);
  EXPECT_NE(box.m_flags & pageview::kObjectPropertiesDialog, 0u);
  EXPECT_EQ(box.m_flags & pageview::kObjectHasLine, 0u);
  EXPECT_EQ(box.m_fillKind, pageview::kFillTransparent);
  EXPECT_EQ(box.m_lineHeights.GetSize(), 0);
  EXPECT_EQ(pageview::ObjectTypeName(pageview::kObjectTextBox), std::string_view("\xCE\xC4\xB1\xBE\xBF\xF2"));
}

TEST(TextBox, StoredFormKeepsMarginsAndLinesButNotTheLayout) {
  CTextBox box;
  box.m_id = 7;
  box.m_page = 2;
  box.m_rect = Rect{10, 20, 300, 400};
  box.m_margins = Rect{1, 2, 3, 4};
  // The first literal is split because a hex escape takes in every hex digit that follows: written
  // in one piece, the f of "first" would become part of the number.
  box.m_lines = {
      "\x0A"
      "first",
      "\x0D"
      "\xD6\xD0\xCE\xC4",
      "\x0A"};
  // Gives the box a piece of layout, so that there is something the stored form must leave out.
  box.m_lineMetrics.Add({100, 0, 0});
  const std::vector<std::uint8_t> stream = Store(box);
  // The lines end the stream: count (16 bits for a small one), then each
  // line's length and bytes.
  const std::size_t tail = 2 + (4 + 6) + (4 + 5) + (4 + 1);
  ASSERT_GT(stream.size(), tail + 16);
  // The four margins stand right before the lines, 4 bytes each. The first one, 1, is therefore 16
  // bytes ahead of the tail and the last one, 4, is 4 bytes ahead.
  EXPECT_EQ(platform::LoadLe32(stream.data() + stream.size() - tail - 16), 1u);
  EXPECT_EQ(platform::LoadLe32(stream.data() + stream.size() - tail - 4), 4u);

  std::unique_ptr<pageview::CBaseCom> back = pageview::ObjectFromBlock(Image(box));
  auto* read = dynamic_cast<CTextBox*>(back.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->m_margins, box.m_margins);
  EXPECT_EQ(read->m_lines, box.m_lines);
  EXPECT_EQ(read->m_rect, box.m_rect);
  EXPECT_EQ(read->m_lineHeights.GetSize(), 0) << "the layout is computed again, never stored";
  // Storing the copy again has to give the same bytes, which also covers the fields not compared
  // one by one above.
  EXPECT_EQ(Store(*read), stream);

  // A base box without lines reads back as one.
  CNPTextBox empty;
  std::unique_ptr<pageview::CBaseCom> emptyBack = pageview::ObjectFromBlock(Image(empty));
  auto* base = dynamic_cast<CNPTextBox*>(emptyBack.get());
  ASSERT_NE(base, nullptr);
  // Shows that the type code picks the exact class: a base box must not come back as a CTextBox.
  EXPECT_EQ(dynamic_cast<CTextBox*>(emptyBack.get()), nullptr);
  EXPECT_TRUE(base->m_lines.empty());
  // A box without lines still hands out a list, an empty one, instead of null.
  ASSERT_NE(base->TextBoxLines(), nullptr);
}

TEST(TextBox, DrawsShadowBorderAndFillButNoFrameLine) {
  // This context keeps a list of the drawing calls, so the case can check what was drawn and in
  // which order.
  platform::RecordingDeviceContext dc(600);
  textcore::SetTenthMmMapping(dc);
  CTextBox box;
  box.m_rect = Rect{100, 100, 600, 400};
  pageview::ObjectDrawParams params(nullptr, &dc, box.m_rect);
  params.m_clip = Rect{0, 0, 2000, 2000};
  EXPECT_EQ(pageview::DrawObject(box, params), pageview::ObjResultDone);
  EXPECT_TRUE(dc.records.empty()) << "a new box is transparent and has no frame line";

  box.m_fillKind = pageview::kFillColour;
  box.m_fillColor = platform::RGB(0, 0, 255);
  box.m_shadowDir = 1;
  EXPECT_EQ(pageview::DrawObject(box, params), pageview::ObjResultDone);
  std::vector<platform::ColorRef> fills;
  // The first drawing left no records, so every fill found here belongs to the second one.
  for (const platform::MetaRecord& r : dc.records)
    if (r.op == platform::MetaOp::kFillRegion) fills.push_back(r.brush.color);
  ASSERT_EQ(fills.size(), 2u);
  // The order matters: the fill is painted over the shadow, and the other way round the shadow
  // would cover the box.
  EXPECT_EQ(fills[0], box.m_shadowColor) << "the shadow first";
  EXPECT_EQ(fills[1], box.m_fillColor);

  platform::Region region;
  EXPECT_EQ(box.OnObjectMessage(pageview::kObjMsgGetRegion, &params, reinterpret_cast<std::intptr_t>(&region)),
            pageview::ObjResultDone);
  // The region is in device units, so the box's rectangle is converted by the same context, and
  // its edges are put in order, before the two are compared.
  EXPECT_EQ(region.GetBox(), dc.LPtoDP(box.m_rect).Normalized());
}

}  // namespace

}  // namespace text_box_cases
