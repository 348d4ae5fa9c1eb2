/*
 * Checks how page objects are rebuilt from stored bytes: a block is a 32-bit class key followed by
 * the object's archived stream, and the key's low half picks the class that makes the object.
 * Stream and Image below build such blocks, which the cases then feed to ObjectFromBlock whole,
 * cut short or under an unknown key. Objects of an unknown class are covered by StoredPageObject,
 * which holds the raw bytes and writes them out again. The class registry is shared by the whole
 * program, so a case that registers a class has to take it out before it ends.
 */
#include "pageobjects/object_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "pageobjects/group.h"
#include "pageobjects/rect_com.h"
#include "platform/byte_order.h"
#include "platform/cfile.h"
#include "platform/metafile.h"
#include "textcore/archive.h"
#include "textcore/units.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace object_classes_cases {

namespace {

using pageview::CBaseCom;

// A class of the test's own, registered under a code no built-in class has.
class TestObject : public CBaseCom {
 public:
  // The built-in classes use codes 1 to 11, the range the last case walks, so 12 is free until a
  // test registers it.
  std::uint16_t GetTypeCode() const override { return 12; }
};

std::unique_ptr<CBaseCom> MakeTestObject() { return std::make_unique<TestObject>(); }

// Archives the object into memory. The archive is closed before the bytes are taken, so that
// nothing it may still buffer is missing from the result.
std::vector<std::uint8_t> Stream(CBaseCom& object) {
  platform::CMemFile file;
  textcore::Archive ar(file, textcore::Archive::store);
  object.Serialize(ar);
  ar.Close();
  return file.Data();
}

// Puts the key in front, low byte first: key 1 becomes 01 00 00 00, then the stream follows
// unchanged.
std::vector<std::uint8_t> Image(std::uint32_t key, const std::vector<std::uint8_t>& stream) {
  std::vector<std::uint8_t> block;
  platform::AppendLe32(block, key);
  block.insert(block.end(), stream.begin(), stream.end());
  return block;
}

TEST(ObjectClassRegistry, FindsBuiltInAndRegisteredClassesByTheLowSixteenBits) {
  const pageview::ObjectClass* base = pageview::FindObjectClass(pageview::kObjectBase);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->m_schema, pageview::kObjectBase);
  EXPECT_EQ(pageview::FindObjectClass(0x00770001), base);  // high bits are not compared
  EXPECT_EQ(pageview::FindObjectClass(12), nullptr);

  // The registry hands back the addresses of these two locals, so both must be unregistered before
  // they go out of scope.
  pageview::ObjectClass first{"TestObject", &MakeTestObject};
  pageview::ObjectClass second{"TestObject2", &MakeTestObject};
  pageview::RegisterObjectClass(first, 12);
  // Registering writes the code into the class record itself; the initialiser above leaves it out.
  EXPECT_EQ(first.m_schema, 12);
  EXPECT_EQ(pageview::FindObjectClass(12), &first);
  pageview::RegisterObjectClass(second, 12);
  EXPECT_EQ(pageview::FindObjectClass(12), &second) << "the head of the list is searched first";
  pageview::UnregisterObjectClass(second);
  pageview::UnregisterObjectClass(first);
  EXPECT_EQ(pageview::FindObjectClass(12), nullptr);
  EXPECT_EQ(pageview::FindObjectClass(1), base);
}

TEST(ObjectClassRegistry, ObjectFromBlockRebuildsOrRefuses) {
  CBaseCom source;
  source.m_flags = pageview::kObjectMovable;
  source.m_id = 7;
  source.m_page = 2;
  source.m_rect = {10, 20, 300, 400};
  source.m_layer = -3;
  const std::vector<std::uint8_t> stream = Stream(source);

  std::unique_ptr<CBaseCom> rebuilt = pageview::ObjectFromBlock(Image(1, stream));
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->m_id, 7);
  EXPECT_EQ(rebuilt->m_page, 2);
  EXPECT_EQ(rebuilt->m_layer, -3);
  EXPECT_EQ(rebuilt->m_rect.right, 300);

  // The stream is the good one from above, so only the class lookup can fail here.
  EXPECT_EQ(pageview::ObjectFromBlock(Image(99, stream)), nullptr) << "unknown class";
  std::vector<std::uint8_t> cut = Image(1, stream);
  cut.resize(cut.size() - 10);
  EXPECT_EQ(pageview::ObjectFromBlock(cut), nullptr) << "damaged stream";
  // Two bytes are too few even for the four-byte key.
  EXPECT_EQ(pageview::ObjectFromBlock(std::vector<std::uint8_t>{1, 0}), nullptr);
}

// An object of a class this build cannot make keeps every byte it was
// stored with; the head's fields the document may change go back in place.
TEST(StoredPageObject, KeepsItsBytesAndPutsBackTheHeadFields) {
  CBaseCom head;
  head.m_flags = 0x43F;
  head.m_id = 4;
  head.m_page = 1;
  head.m_rect = {1, 2, 3, 4};
  head.m_layer = 2;
  head.m_rotation = 900;
  std::vector<std::uint8_t> stream = Stream(head);
  const std::vector<std::uint8_t> tail = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03};
  stream.insert(stream.end(), tail.begin(), tail.end());

  // The key is passed apart from the stream, and its low sixteen bits become the type code. The
  // head fields are read out of the stream, while the tail is kept without being understood.
  pageview::StoredPageObject kept(0x00000009, stream);
  EXPECT_EQ(kept.GetTypeCode(), 9);
  EXPECT_EQ(kept.m_id, 4);
  EXPECT_EQ(kept.m_page, 1);
  EXPECT_EQ(kept.m_flags, 0x43Fu);
  EXPECT_EQ(Stream(kept), stream) << "written back unchanged";

  kept.m_id = 11;
  kept.m_page = 5;
  kept.m_rect = {100, 200, 300, 400};
  std::vector<std::uint8_t> moved = Stream(kept);
  ASSERT_EQ(moved.size(), stream.size());
  // Byte offsets in the stream: the page is at 12, the rectangle's left edge at 16 and the id at
  // 36. New values overwrite the old ones in place, so the size stays the same and the tail does
  // not move.
  EXPECT_EQ(platform::LoadLe32(moved.data() + 12), 5u);
  EXPECT_EQ(platform::LoadLe32(moved.data() + 16), 100u);
  EXPECT_EQ(platform::LoadLe32(moved.data() + 36), 11u);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), moved.end() - static_cast<std::ptrdiff_t>(tail.size())));

  // A copy made through the archive is the same kept object.
  std::unique_ptr<textcore::CObject> copy = textcore::CloneObject(kept);
  auto* same = dynamic_cast<pageview::StoredPageObject*>(copy.get());
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->ClassKey(), 9u);
  // The clone is compared with the moved bytes, not the first stream, so the changed page,
  // rectangle and id must have travelled with it.
  EXPECT_EQ(same->StoredBytes(), moved);

  // Bytes whose head cannot be read are kept all the same.
  const std::vector<std::uint8_t> junk = {0x05, 0x11, 0, 0, 1};
  pageview::StoredPageObject opaque(3, junk);
  // With no readable head the page stays at -1, and serialising must give the five bytes back
  // without patching fields into them.
  EXPECT_EQ(opaque.m_page, -1);
  EXPECT_EQ(Stream(opaque), junk);
}

}  // namespace

// Rectangles whose edges lie at the ends of 32 bits, as a damaged file may
// hold them, are brought within the stored-coordinate limit as they are
// read; every class then draws, bounds, outlines, hits and resizes the
// object (a group places its members) without a sum leaving an int.
TEST(ObjectClassRegistry, RectanglesReadFromDamagedFilesAreBounded) {
  using platform::Rect;
  constexpr int kLimit = pageview::kStoredCoordinateLimit;
  // The widths of the first two do not fit an int: 2000000000 - (-2000000000) is 4000000000, above
  // INT_MAX. The third is also reversed, its left edge lying right of its right edge.
  const Rect kRects[] = {{INT_MIN + 1, -5, INT_MAX, 5},
                         {-2000000000, -2000000000, 2000000000, 2000000000},
                         {INT_MAX - 10, INT_MAX - 10, INT_MIN, INT_MIN}};
  for (std::uint16_t code = 1; code <= 11; ++code) {
    for (const Rect& rect : kRects) {
      SCOPED_TRACE(testing::Message() << "class " << code << ", rect " << rect.left << "," << rect.top);
      const pageview::ObjectClass* cls = pageview::FindObjectClass(code);
      ASSERT_NE(cls, nullptr);
      std::unique_ptr<CBaseCom> made = cls->m_create();
      // Setting the field directly bypasses the limit, so the extreme edges reach the stream and
      // are first bounded when ObjectFromBlock reads them.
      made->m_rect = rect;
      made->m_rotation = 450;
      // The group's member carries the same extreme rectangle, and the reference size is 1 by 1,
      // the smallest positive one.
      if (auto* group = dynamic_cast<pageview::CCmbObj*>(made.get())) {
        auto member = std::make_unique<pageview::CRectCom>();
        member->m_rect = rect;
        group->m_members.push_back(std::move(member));
        group->m_referenceWidth = 1;
        group->m_referenceHeight = 1;
      }
      std::unique_ptr<CBaseCom> object = pageview::ObjectFromBlock(Image(code, Stream(*made)));
      ASSERT_NE(object, nullptr);
      for (const int edge : {object->m_rect.left, object->m_rect.top, object->m_rect.right, object->m_rect.bottom}) {
        EXPECT_LE(edge, kLimit);
        EXPECT_GE(edge, -kLimit);
      }
      // Each edge is clamped by itself and not swapped: the third rectangle's left edge becomes
      // kLimit although its right edge is lower.
      EXPECT_EQ(object->m_rect.left, std::clamp(rect.left, -kLimit, kLimit));

      platform::RecordingDeviceContext dc(96, 800, 600);
      textcore::SetTenthMmMapping(dc);
      const Rect bounds = pageview::GetObjectBounds(*object, dc, true);
      EXPECT_LE(bounds.left, bounds.right);
      textcore::ObjectDrawParams params(&dc, &dc, object->m_rect);
      params.m_zoomX = params.m_zoomY = 1000;
      params.m_clip = dc.GetClipBox();
      pageview::DrawObject(*object, params);
      pageview::DrawObjectHandles(*object, params);
      (void)object->MakeOutline();
      const Rect device = dc.LPtoDP(object->m_rect).Normalized();
      pageview::ObjectHitParams press(&dc, platform::Point{400, 300}, device, device);
      press.m_dc = &dc;
      object->OnObjectMessage(pageview::kObjMsgHitTest, &press, 0);
      // The handle is set by hand, so the drag resizes from the bottom right whatever the hit test
      // answered.
      press.m_code = pageview::kHandleBottomRight;
      pageview::ObjectDragParams drag;
      drag.m_hit = &press;
      drag.m_offset = platform::Point{37, -21};
      // A drag runs begin, step, end on one parameter block, which points to press, so press has
      // to live until the end message. The step receives the address of outline as an integer.
      object->OnObjectMessage(pageview::kObjMsgDragBegin, &drag, 0);
      platform::MetafileHandle outline;
      object->OnObjectMessage(pageview::kObjMsgDragStep, &drag, reinterpret_cast<std::intptr_t>(&outline));
      object->OnObjectMessage(pageview::kObjMsgDragEnd, &drag, 0);
    }
  }
}

}  // namespace object_classes_cases
