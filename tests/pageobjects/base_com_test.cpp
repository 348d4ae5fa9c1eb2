/*
 * Checks how CBaseCom objects survive the trip to bytes and back, how their properties follow a
 * clone, and how flags steer locking and flipping. The stream test builds raw little-endian words
 * by hand, loads them and compares the fields, then stores an object and loads the result again.
 * Loading also sets the shared pageview::ObjectStreamVersion, so that value has to be checked
 * before the next load replaces it.
 */
#include "pageobjects/base_com.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

using pageview::CBaseCom;

namespace {

// Emits the low byte first. The cast to unsigned keeps the shift well defined for negatives: -5
// goes out as FB FF FF FF.
void Put(std::vector<std::uint8_t>& out, std::int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

void Load(CBaseCom& object, const std::vector<std::uint8_t>& bytes) { efadtest::LoadFromBytes(object, bytes); }

std::vector<std::uint8_t> Store(CBaseCom& object) { return efadtest::StoreToBytes(object); }

// A head of the given version: type, flags, page, rect, layer, id
// [, rotation], then "no property block".
std::vector<std::uint8_t> Head(std::int32_t version, bool rotation) {
  std::vector<std::uint8_t> out;
  for (std::int32_t v : {version, 2, 0x43F, 3, 10, 20, 110, 220, -5, 17}) Put(out, v);
  if (rotation) Put(out, 450);
  Put(out, -1);
  out.push_back(0);
  out.push_back(0);
  return out;
}

}  // namespace

TEST(BaseCom, ReadsEveryStreamVersion) {
  CBaseCom object;
  Load(object, Head(0x1102, true));
  EXPECT_EQ(pageview::ObjectStreamVersion, 0x1102);
  EXPECT_EQ(object.m_flags, 0x43Fu);
  EXPECT_EQ(object.m_page, 3);
  EXPECT_EQ(object.m_rect, (platform::Rect{10, 20, 110, 220}));
  EXPECT_EQ(object.m_layer, -5);
  EXPECT_EQ(object.m_id, 17);
  EXPECT_EQ(object.m_rotation, 450);

  CBaseCom old1100;
  Load(old1100, Head(0x1100, false));
  EXPECT_EQ(pageview::ObjectStreamVersion, 0x1100);
  // The bytes do carry 0x43F in the flags position, but at version 0x1100 the object ends up with
  // zero flags, while layer and id are still taken.
  EXPECT_EQ(old1100.m_flags, 0u);
  EXPECT_EQ(old1100.m_rotation, 0);
  EXPECT_EQ(old1100.m_id, 17);
  EXPECT_EQ(old1100.m_layer, -5);

  // The old layout: a word, another word, the page and the rectangle.
  std::vector<std::uint8_t> oldest;
  // The leading 7 is no version number, yet the load reports version 1. The page is the third
  // word, and fields this layout lacks, such as the id, read as 0.
  for (std::int32_t v : {7, 99, 4, 1, 2, 3, 4}) Put(oldest, v);
  CBaseCom old;
  Load(old, oldest);
  EXPECT_EQ(pageview::ObjectStreamVersion, 1);
  EXPECT_EQ(old.m_page, 4);
  EXPECT_EQ(old.m_rect, (platform::Rect{1, 2, 3, 4}));
  EXPECT_EQ(old.m_flags, 0u);
  EXPECT_EQ(old.m_id, 0);
  EXPECT_EQ(old.m_properties, 0u);

  // Written back, every form becomes 0x1103 with every field.
  auto rewritten = Store(old1100);
  ASSERT_GE(rewritten.size(), 4u);
  EXPECT_EQ(rewritten[0], 0x03);
  EXPECT_EQ(rewritten[1], 0x11);
  CBaseCom again;
  Load(again, rewritten);
  EXPECT_EQ(again.m_id, 17);
  EXPECT_EQ(again.m_rect, old1100.m_rect);

  // 0x1104 and 0x10FF sit just outside the accepted range of 0x1100 to 0x1103.
  for (std::int32_t bad : {0x1104, 0x1000, 0x10FF}) {
    CBaseCom rejected;
    try {
      Load(rejected, Head(bad, true));
      FAIL() << bad;
    } catch (const textcore::CArchiveException& e) {
      EXPECT_EQ(e.m_cause, textcore::CArchiveException::generic);
    }
  }
}

TEST(BaseCom, PropertiesTravelWithTheObject) {
  CBaseCom object;
  object.m_id = 5;
  const std::uint8_t points[] = {1, 2, 3, 4};
  ASSERT_TRUE(object.SetProperty(pageview::kPropertyPolylinePoints, points, 4));
  ASSERT_TRUE(object.SetProperty(pageview::kPropertyShapePath, nullptr, 1));  // a marker
  int length = -1;
  const std::uint8_t* data = object.GetPropertyBlob(pageview::kPropertyPolylinePoints, length);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(length, 4);
  // A marker and an absent property both give a null pointer and so cannot be told apart by it.
  EXPECT_EQ(object.GetPropertyBlob(pageview::kPropertyShapePath, length), nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(object.GetPropertyBlob(pageview::kPropertyShapeTexts, length), nullptr);

  auto copy = textcore::CloneObject(object);
  ASSERT_TRUE(copy);
  auto* clone = dynamic_cast<CBaseCom*>(copy.get());
  ASSERT_NE(clone, nullptr);
  // The clone needs its own property storage; with a shared one, the removal below would also
  // strip the original.
  EXPECT_NE(clone->m_properties, object.m_properties);
  data = clone->GetPropertyBlob(pageview::kPropertyPolylinePoints, length);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[3], 4);
  EXPECT_TRUE(clone->RemoveProperty(pageview::kPropertyPolylinePoints));
  EXPECT_NE(object.GetPropertyBlob(pageview::kPropertyPolylinePoints, length), nullptr);
  CBaseCom bare;
  EXPECT_FALSE(bare.RemoveProperty(2));
}

TEST(BaseCom, NamesFlagsAndFlips) {
  CBaseCom object;
  EXPECT_EQ(object.GetTypeName(), "\xBB\xF9\xB4\xA1\xB6\xD4\xCF\xF3");  // 基础对象
  EXPECT_EQ(pageview::ObjectTypeName(6), "PCX\xCD\xBC\xCF\xF1\xBF\xF2");
  EXPECT_TRUE(pageview::ObjectTypeName(9).empty());
  EXPECT_TRUE(pageview::ObjectTypeName(12).empty());
  EXPECT_EQ(object.m_page, -1);
  EXPECT_FALSE(object.IsLocked());
  object.m_flags = pageview::kObjectLocked | pageview::kObjectFlippedX;
  EXPECT_TRUE(object.IsLocked());
  // Mirrored on a 0 to 8191 grid: 8191 - 100 = 8091. Y stays as it is because only the X flag is
  // set.
  EXPECT_EQ(object.FlipX(100), 8091);
  EXPECT_EQ(object.FlipY(100), 100);
  EXPECT_EQ(object.FlipPoint(platform::Point{0, 8191}), (platform::Point{8191, 8191}));
}
