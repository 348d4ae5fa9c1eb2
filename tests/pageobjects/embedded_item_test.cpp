/*
 * Checks how an embedded item's position, extent, layer, flags and number are read from its stored
 * bytes and written back into them. Item() builds a byte image of one item in any of four record
 * versions, and the tests feed it, whole, re-headed or cut, to the reading, splitting and
 * clipboard functions. Reading comes first: it fills the item's fields from m_storedBytes, and the
 * writing functions then merge changed fields into those bytes. The last test draws an item into
 * an image and checks pixels.
 */
#include "pageobjects/embedded_item.h"

#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "pageobjects/base_com.h"
#include "pageview_test_support.h"
#include "platform/byte_order.h"
#include "platform/qt/qt_device_context.h"

namespace {

using pageview::StoredOleItem;
using Bytes = std::vector<std::uint8_t>;

// An item's bytes: a full class header, some object data, the record.
Bytes Item(int version) {
  // The class header takes 15 bytes: the word FFFF, a zero word, the length 9 and the nine
  // letters. With the two data bytes AA BB after it, the record starts at offset 17, and the tests
  // below rely on both numbers.
  Bytes out = {0xFF, 0xFF, 0, 0, 9, 0, 'C', 'R', 'e', 'c', 't', 'I', 't', 'e', 'm', 0xAA, 0xBB};
  out.push_back(static_cast<std::uint8_t>(version & 0xFF));
  out.push_back(static_cast<std::uint8_t>(version >> 8));
  // page, x, y, icon extent, icon natural, content extent, content natural
  for (std::int32_t v : {2, 110, 120, 0, 0, 0, 0, 800, 600, 8000, 6000}) platform::AppendLe32(out, v);
  // Each version only appends to the one before, so the offsets of the common fields never move.
  // The record is 46 bytes in 0x5500 (a version word and eleven numbers), then 50, 54 and 174.
  if (version >= 0x5501) platform::AppendLe32(out, -4);
  if (version >= 0x5502) platform::AppendLe32(out, 0x10000000);
  if (version >= 0x5503) {
    platform::AppendLe32(out, 12);
    out.insert(out.end(), 116, 0);
  }
  return out;
}

TEST(EmbeddedItem, ReadsEachVersionsRecordAndWritesItBack) {
  struct Case {
    int version;
    int layer;
    std::uint32_t flags;
    int number;
  };
  // A field that the version does not store must read as 0, as the layer does for 0x5500.
  for (const Case& c : {Case{0x5500, 0, 0, 0}, Case{0x5501, -4, 0, 0}, Case{0x5502, -4, 0x10000000, 0},
                        Case{0x5503, -4, 0x10000000, 12}}) {
    SCOPED_TRACE(c.version);
    StoredOleItem item;
    item.m_storedBytes = Item(c.version);
    EXPECT_EQ(pageview::FindRectItemRecord(item.m_storedBytes), std::optional<std::size_t>{17});
    ASSERT_TRUE(pageview::ReadEmbeddedItemRecord(item));
    EXPECT_EQ(item.m_page, 2);
    EXPECT_EQ(item.m_left, 110);
    EXPECT_EQ(item.m_top, 120);
    EXPECT_EQ(item.m_extentX, 800);
    EXPECT_EQ(item.m_extentY, 600);
    EXPECT_EQ(item.m_layer, c.layer);
    EXPECT_EQ(item.m_flags, c.flags);
    EXPECT_EQ(item.m_itemNumber, c.number);
    EXPECT_EQ(pageview::EmbeddedItemBytes(item), item.m_storedBytes) << "unchanged fields, unchanged bytes";

    // The new values differ from the built ones in sign and size, while the length must stay the
    // same: fields are overwritten in place, and an older record does not grow to make room for
    // the item number.
    item.m_page = 5;
    item.m_left = -3;
    item.m_extentY = 700;
    item.m_itemNumber = 31;
    StoredOleItem moved;
    moved.m_storedBytes = pageview::EmbeddedItemBytes(item);
    ASSERT_EQ(moved.m_storedBytes.size(), item.m_storedBytes.size());
    EXPECT_TRUE(std::equal(item.m_storedBytes.begin(), item.m_storedBytes.begin() + 17, moved.m_storedBytes.begin()))
        << "the header and the object's data stay";
    ASSERT_TRUE(pageview::ReadEmbeddedItemRecord(moved));
    EXPECT_EQ(moved.m_page, 5);
    EXPECT_EQ(moved.m_left, -3);
    EXPECT_EQ(moved.m_extentY, 700);
    EXPECT_EQ(moved.m_itemNumber, c.version == 0x5503 ? 31 : 0) << "only the newest record keeps a number";
  }
  // Without a record, reading fails and writing hands the bytes back as they were.
  StoredOleItem none;
  none.m_storedBytes = {1, 2, 3};
  EXPECT_FALSE(pageview::ReadEmbeddedItemRecord(none));
  EXPECT_EQ(pageview::EmbeddedItemBytes(none), none.m_storedBytes);
}

// The first value needs its own comparison: its middle 16 bits are ADD0, not EFAD. 0x00EFAD61
// matches by the second test.
bool IsTag(std::uint32_t tag) { return tag == 0xEFADD0C1 || ((tag >> 8) & 0xFFFF) == 0xEFAD; }

TEST(EmbeddedItem, OldLayoutItemsEndWithTheirRecord) {
  Bytes item = Item(0x5501);
  Bytes rest = item;
  // The tag marks where the item ends but is not part of it, so neither its four bytes nor the
  // 0x42 behind it count as consumed.
  platform::AppendLe32(rest, 0x00EFAD61);
  rest.push_back(0x42);
  std::optional<pageview::OldLayoutItem> split = pageview::SplitOldLayoutItem(rest, &IsTag);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->consumed, item.size());
  EXPECT_EQ(split->bytes, item);

  // A header that refers to the class written before is written out.
  Bytes referring = {0x01, 0x80};
  // The two-byte reference replaces the 15-byte header, so the bytes returned are 13 longer than
  // those consumed. A caller must advance by consumed, not by the size of bytes.
  referring.insert(referring.end(), item.begin() + 15, item.end());
  platform::AppendLe32(referring, 0xEFADD0C1);
  split = pageview::SplitOldLayoutItem(referring, &IsTag);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->consumed, referring.size() - 4);
  EXPECT_EQ(split->bytes, item);

  // No record followed by a tag: none.
  Bytes cut(item.begin(), item.end() - 1);
  // With its last byte gone, the record would reach one byte into the tag, so no tag stands at the
  // record's end.
  platform::AppendLe32(cut, 0x00EFAD61);
  EXPECT_FALSE(pageview::SplitOldLayoutItem(cut, &IsTag));
  EXPECT_FALSE(pageview::SplitOldLayoutItem(Bytes{0x01, 0x00, 0, 0x55}, &IsTag)) << "no class header";
}

TEST(EmbeddedItem, PrivateFormCarriesTheItemWithoutItsClassHeader) {
  StoredOleItem item;
  item.m_storedBytes = Item(0x5503);
  ASSERT_TRUE(pageview::ReadEmbeddedItemRecord(item));
  // Changed after reading, so the form has to be made from the fields; a plain copy of the stored
  // bytes would still say 110.
  item.m_left = 400;
  const Bytes form = pageview::EmbeddedItemPrivateForm(item);
  const Bytes written = pageview::EmbeddedItemBytes(item);
  ASSERT_EQ(form.size(), written.size() - 15) << "the class header of \"CRectItem\" is left off";
  EXPECT_TRUE(std::equal(form.begin(), form.end(), written.begin() + 15));
  const std::optional<StoredOleItem> back = pageview::EmbeddedItemFromPrivateForm(form);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->m_left, 400);
  EXPECT_EQ(back->m_layer, -4);
  EXPECT_EQ(back->m_flags, 0x10000000u);
  EXPECT_EQ(back->m_itemNumber, 12);
  EXPECT_EQ(pageview::EmbeddedItemBytes(*back), written) << "the same item again, header and all";
  EXPECT_EQ(pageview::EmbeddedItemNaturalExtent(*back), (platform::Size{8000, 6000}));

  EXPECT_FALSE(pageview::EmbeddedItemFromPrivateForm(Bytes{1, 2, 3})) << "no record";
  StoredOleItem headless;
  const Bytes whole = Item(0x5503);
  headless.m_storedBytes = Bytes(whole.begin() + 15, whole.end());
  EXPECT_TRUE(pageview::EmbeddedItemPrivateForm(headless).empty()) << "no class header";
}

// Another process may write any numbers into the clipboard form: position
// and extent are brought within the limit of stored numbers, so that the
// item's rectangle (position plus extent) can always be formed.
TEST(EmbeddedItem, PositionAndExtentOfAnyRecordStayWithinTheLimit) {
  const Bytes whole = Item(0x5503);
  // Both signs are tried, and 0x40000000 must already come out as the limit. A negative extent
  // keeps its sign.
  for (const std::int32_t v : {std::int32_t{0x7FFFFFF0}, std::int32_t{-0x7FFFFFF0}, std::int32_t{0x40000000}}) {
    SCOPED_TRACE(v);
    Bytes form(whole.begin() + 15, whole.end());
    // The form has no class header, so the record starts at 2, after the object data. Within the
    // record, x and y lie at 6 and 10 and the content extent at 30 and 34.
    for (std::size_t at : {2 + 6, 2 + 10, 2 + 30, 2 + 34})
      platform::StoreLe32(form.data() + at, static_cast<std::uint32_t>(v));
    const std::optional<StoredOleItem> item = pageview::EmbeddedItemFromPrivateForm(form);
    ASSERT_TRUE(item);
    const std::int32_t limited = v > 0 ? pageview::kStoredNumberLimit : -pageview::kStoredNumberLimit;
    EXPECT_EQ(item->m_left, limited);
    EXPECT_EQ(item->m_top, limited);
    EXPECT_EQ(item->m_extentX, limited);
    EXPECT_EQ(item->m_extentY, limited);
  }
}

TEST(EmbeddedItem, DrawnAsALabelledFrame) {
  // Needed before any drawing, since Qt cannot render text without a GUI application object.
  pageview_test::EnsureGuiApp();
  QImage image(120, 80, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::QtImageDeviceContext dc(image, 96);
  StoredOleItem item;
  item.m_itemNumber = 3;
  pageview::DrawEmbeddedItemFrame(dc, platform::Rect{10, 10, 110, 70}, item);
  EXPECT_NE(image.pixel(10, 40) & 0xFFFFFF, 0xFFFFFFu) << "the frame's left edge";
  EXPECT_NE(image.pixel(60, 40) & 0xFFFFFF, 0xFFFFFFu) << "the crossing";
  // Dark pixels are counted in the upper left of the frame instead of compared one by one, because
  // glyph shapes depend on the font in use.
  int dark = 0;
  for (int y = 11; y < 30; ++y)
    for (int x = 11; x < 60; ++x) dark += qGray(image.pixel(x, y)) < 160;
  EXPECT_GT(dark, 10) << "the label";
  EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu) << "nothing outside the frame";
}

}  // namespace
