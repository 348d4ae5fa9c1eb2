/*
 * Checks how a group object draws, stores, forms and dissolves its set of members. Drawing is
 * watched through Probe members, which note their rectangle, flags and rotation while the group's
 * draw message is being handled, because the group restores them afterwards. Storing is checked by
 * writing a group to memory, reading it back and comparing bytes, and refusal by patching single
 * numbers in those bytes. Making a group turns page rectangles into rectangles relative to its
 * corner; taking the members out maps them back through the group's size, flips and rotation.
 */
#include "pageobjects/group.h"

#include <gtest/gtest.h>

#include <vector>

#include "pageobjects/line_objects.h"
#include "pageobjects/object_classes.h"
#include "pageobjects/rich_graph.h"
#include "pageobjects/text_box.h"
#include "platform/byte_order.h"
#include "platform/cfile.h"
#include "textcore/archive.h"

namespace {

using pageview::CBaseCom;
using pageview::CCmbObj;
using platform::Point;
using platform::Rect;

// Writes the object's own form without a class code in front, so the reader has to know the class.
// The archive is closed before the data is taken, so that bytes it still buffers reach the file.
std::vector<std::uint8_t> Stream(CBaseCom& object) {
  platform::CMemFile file;
  textcore::Archive ar(file, textcore::Archive::store);
  object.Serialize(ar);
  ar.Close();
  return file.Data();
}

// Reads an object of the class from its stream; throws what the reader
// throws.
template <class T>
std::unique_ptr<T> Read(const std::vector<std::uint8_t>& stream) {
  // The class comes from the template argument, as the stream does not name it. If Serialize
  // throws, the half-read object is destroyed with the pointer.
  auto object = std::make_unique<T>();
  platform::CMemFile file(stream);
  textcore::Archive ar(file, textcore::Archive::load);
  object->Serialize(ar);
  return object;
}

// A member that records how the group showed it.
class Probe : public CBaseCom {
 public:
  explicit Probe(int layer = 0, bool rotatable = true) {
    m_layer = layer;
    if (rotatable) m_flags |= pageview::kObjectRotatable;
  }
  // Takes the draw message without drawing, so it works with the null contexts that Draw passes.
  // Other messages go on to the base class.
  int OnObjectMessage(int code, void* param, std::intptr_t extra) override {
    if (code != pageview::kObjMsgDraw) return CBaseCom::OnObjectMessage(code, param, extra);
    // The two rectangles come from different places: drawnRect is the one sent with the message,
    // while pageRect is the member's own m_rect as the group has set it for the time of the call.
    drawnRect = static_cast<const pageview::ObjectDrawParams*>(param)->m_rect;
    pageRect = m_rect;
    flags = m_flags;
    rotation = m_rotation;
    order.push_back(this);
    return pageview::ObjResultDone;
  }
  Rect drawnRect, pageRect;
  std::uint32_t flags = 0;
  int rotation = 0;
  // Shared by all probes and extended at each draw, so a test that compares the order clears it
  // first.
  static inline std::vector<const Probe*> order;
};

// A group at (1000, 2000) of 400 x 200 with one member of 100 x 50 whose
// top-left stands at (50, 20) inside it.
std::unique_ptr<CCmbObj> OneMemberGroup(Probe** probe, bool rotatable = true) {
  auto group = std::make_unique<CCmbObj>();
  group->m_rect = Rect{1000, 2000, 1400, 2200};
  // The reference size is the size the member rectangles were laid out for. It equals the group's
  // rectangle here, so the scale starts at 1 in both directions.
  group->m_referenceWidth = 400;
  group->m_referenceHeight = 200;
  auto member = std::make_unique<Probe>(0, rotatable);
  member->m_rect = Rect{50, 20, 150, 70};
  *probe = member.get();
  // Ownership moves to the group; the raw pointer handed out through probe stays valid as long as
  // the group keeps that member.
  group->m_members.push_back(std::move(member));
  return group;
}

// Sends the draw message with a rectangle of its own, which need not match the group's m_rect, so
// that page and drawing positions can be told apart.
void Draw(CCmbObj& group, Rect at) {
  pageview::ObjectDrawParams params(nullptr, nullptr, at);
  group.OnObjectMessage(pageview::kObjMsgDraw, &params, 0);
}

TEST(GroupObject, IsRegisteredAndOffersOnlyRotationAndFlips) {
  const pageview::ObjectClass* cls = pageview::FindObjectClass(pageview::kObjectGroup);
  ASSERT_NE(cls, nullptr);
  std::unique_ptr<CBaseCom> made = cls->m_create();
  ASSERT_NE(dynamic_cast<CCmbObj*>(made.get()), nullptr);
  EXPECT_EQ(made->GetTypeName(), "\xD7\xE9\xBA\xCF\xB6\xD4\xCF\xF3");  // 组合对象
  // The mask covers bits 0 to 8 and bit 10. Within it exactly 0x171 must be set, so 0x2, 0x4, 0x8,
  // 0x80 and 0x400 have to be clear; bit 0x200 is not looked at.
  EXPECT_EQ(made->m_flags & 0x5FF, 0x1u | 0x10 | 0x20 | 0x40 | 0x100);
}

TEST(GroupObject, DrawsMembersThroughItsSizeFlipsAndRotation) {
  Probe* probe = nullptr;
  std::unique_ptr<CCmbObj> group = OneMemberGroup(&probe);
  const Rect drawnAt{10, 20, 410, 220};

  Draw(*group, drawnAt);
  // At scale 1 the member's (50, 20) is simply added to the group's corner: 1000 + 50 and 2000 +
  // 20.
  EXPECT_EQ(probe->pageRect, (Rect{1050, 2020, 1150, 2070}));
  EXPECT_EQ(probe->drawnRect, (Rect{60, 40, 160, 90})) << "the drawing rectangle follows the group's";
  EXPECT_EQ(probe->m_rect, (Rect{50, 20, 150, 70})) << "the member is put back";

  // 800 over the reference width 400 gives a scale of 2 across and leaves 1 down: left is 1000 + 2
  // * 50 = 1100, the width 2 * 100 = 200.
  group->m_rect.right = 1800;  // twice as wide
  Draw(*group, drawnAt);
  EXPECT_EQ(probe->pageRect, (Rect{1100, 2020, 1300, 2070})) << "double width at double distance";

  group->m_rect.right = 1400;
  // Mirroring measures from the other side: the member's right edge, 150, is 250 short of 400, so
  // its new left is 1000 + 250.
  group->m_flags |= pageview::kObjectFlippedX;
  Draw(*group, drawnAt);
  EXPECT_EQ(probe->pageRect, (Rect{1250, 2020, 1350, 2070})) << "mirrored inside the group";
  EXPECT_TRUE(probe->flags & pageview::kObjectFlippedX) << "and flipped itself";
  group->m_flags &= ~static_cast<std::uint32_t>(pageview::kObjectFlippedX);
  Draw(*group, drawnAt);
  EXPECT_EQ(probe->pageRect, (Rect{1050, 2020, 1150, 2070})) << "flipping twice gives the first picture";
  EXPECT_FALSE(probe->flags & pageview::kObjectFlippedX);

  probe->m_rotation = 3500;
  group->m_rotation = 900;
  Draw(*group, drawnAt);
  // Centre (1100, 2045) turned 90 degrees clockwise about (1200, 2100),
  // rounded as every turned point is.
  EXPECT_EQ(probe->pageRect, (Rect{1205, 1976, 1305, 2026}));
  // Rotations are in tenths of a degree: 900 + 3500 is 4400, past the full turn of 3600, and is
  // passed on like that while drawing.
  EXPECT_EQ(probe->rotation, 4400) << "the group's turn is added, not reduced";
  EXPECT_EQ(probe->m_rotation, 3500);
}

TEST(GroupObject, AMemberWithoutRotationMovesButKeepsItsOrientation) {
  Probe* probe = nullptr;
  std::unique_ptr<CCmbObj> group = OneMemberGroup(&probe, false);
  group->m_rotation = 900;
  Draw(*group, group->m_rect);
  EXPECT_EQ(probe->pageRect, (Rect{1205, 1976, 1305, 2026}));
  EXPECT_EQ(probe->rotation, 0);
}

TEST(GroupObject, DrawsMembersInLayerOrder) {
  CCmbObj group;
  group.m_rect = Rect{0, 0, 100, 100};
  const int layers[] = {3, -2, 1};
  std::vector<const Probe*> expected(3);
  for (int i = 0; i < 3; ++i) {
    auto member = std::make_unique<Probe>(layers[i]);
    member->m_rect = Rect{0, 0, 10, 10};
    // Sorts by hand: layers 3, -2 and 1 go to positions 2, 0 and 1, which is the rising order -2,
    // 1, 3.
    expected[static_cast<std::size_t>(i == 0 ? 2 : i - 1)] = member.get();
    group.m_members.push_back(std::move(member));
  }
  Probe::order.clear();
  Draw(group, group.m_rect);
  EXPECT_EQ(Probe::order, expected);
}

TEST(GroupObject, StoresAndReadsMembersNestedGroupsIncluded) {
  CCmbObj group;
  group.m_rect = Rect{100, 100, 900, 700};
  group.m_referenceWidth = 800;
  group.m_referenceHeight = 600;
  group.m_rotation = 450;
  auto box = std::make_unique<pageview::CTextBox>();
  box->m_rect = Rect{0, 0, 300, 200};
  // The literal is split because a, b and c are hexadecimal digits: written as one piece,
  // "\x0Aabc" would be read as a single overlong escape.
  box->m_lines = {
      "\x0A"
      "abc"};
  auto shape = std::make_unique<pageview::CRichGraph>(14);
  shape->m_rect = Rect{300, 0, 500, 300};
  shape->EnsureShapeProperties();
  shape->SetAreaText(1, "x");
  auto inner = std::make_unique<CCmbObj>();
  inner->m_rect = Rect{0, 300, 800, 600};
  auto line = std::make_unique<pageview::CRichLine>();
  line->SetEndpoints(Point{0, 0}, Point{200, 100});
  inner->m_members.push_back(std::move(line));
  group.m_members.push_back(std::move(box));
  group.m_members.push_back(std::move(shape));
  group.m_members.push_back(std::move(inner));

  const std::vector<std::uint8_t> stored = Stream(group);
  std::unique_ptr<CCmbObj> back = Read<CCmbObj>(stored);
  ASSERT_EQ(back->m_members.size(), 3u);
  EXPECT_EQ(back->m_referenceWidth, 800);
  EXPECT_EQ(back->m_rotation, 450);
  EXPECT_NE(dynamic_cast<pageview::CTextBox*>(back->m_members[0].get()), nullptr);
  auto* shapeBack = dynamic_cast<pageview::CRichGraph*>(back->m_members[1].get());
  ASSERT_NE(shapeBack, nullptr);
  EXPECT_EQ(shapeBack->m_shapeIndex, 14);
  auto* innerBack = dynamic_cast<CCmbObj*>(back->m_members[2].get());
  ASSERT_NE(innerBack, nullptr);
  ASSERT_EQ(innerBack->m_members.size(), 1u);
  // Comparing member by member first tells which one differs; the comparison of the whole group
  // after it covers the group's own fields too.
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(Stream(*back->m_members[i]), Stream(*group.m_members[i])) << "member " << i;
  EXPECT_EQ(Stream(*back), stored);

  // A group without members must survive storing and drawing as well, though it has nothing to
  // loop over or to scale.
  CCmbObj empty;
  std::unique_ptr<CCmbObj> emptyBack = Read<CCmbObj>(Stream(empty));
  EXPECT_TRUE(emptyBack->m_members.empty());
  Draw(*emptyBack, Rect{0, 0, 10, 10});
}

// The stored form of groups nested `depth` deep.
std::vector<std::uint8_t> Nested(int depth) {
  auto group = std::make_unique<CCmbObj>();
  for (int i = 1; i < depth; ++i) {
    auto outer = std::make_unique<CCmbObj>();
    outer->m_members.push_back(std::move(group));
    group = std::move(outer);
  }
  return Stream(*group);
}

TEST(GroupObject, RefusesDamagedStoredGroups) {
  EXPECT_NO_THROW(Read<CCmbObj>(Nested(CCmbObj::kMaxNesting)));
  EXPECT_THROW(Read<CCmbObj>(Nested(CCmbObj::kMaxNesting + 1)), textcore::CArchiveException);
  // Reading after a refusal shows that the exception left no depth behind. A counter not wound
  // back would make later, shallow groups fail.
  EXPECT_NO_THROW(Read<CCmbObj>(Nested(3))) << "the depth is counted anew for the next group";

  // A member count the data cannot hold is refused before anything is
  // made; so is a negative one.
  std::vector<std::uint8_t> stream = Stream(*std::make_unique<CCmbObj>());
  // With no members to follow, the number that announces them is the last four bytes of the
  // stream.
  const std::size_t lastIndexAt = stream.size() - 4;
  // Two numbers are far too large for an empty rest of the file, and 0xFFFFFFFE is -2 when read as
  // signed.
  for (std::uint32_t bad : {0x7FFFFFFFu, 1000u, 0xFFFFFFFEu}) {
    platform::StoreLe32(stream.data() + lastIndexAt, bad);
    EXPECT_THROW(Read<CCmbObj>(stream), textcore::CArchiveException) << bad;
  }

  // A member of a class no build has: refused, the members before it stay.
  CCmbObj group;
  auto first = std::make_unique<CBaseCom>();
  first->m_rect = Rect{1, 2, 3, 4};
  group.m_members.push_back(std::move(first));
  group.m_members.push_back(std::make_unique<CBaseCom>());
  std::vector<std::uint8_t> withUnknown = Stream(group);
  const std::vector<std::uint8_t> memberStream = Stream(*group.m_members[1]);
  // Each member's class code stands in the four bytes before its own form. Counting back from the
  // end, past the last member's form and four more, reaches the code of the second member.
  platform::StoreLe32(withUnknown.data() + withUnknown.size() - memberStream.size() - 4, 99);
  // Read would destroy the object when the exception passes through, so the group is kept here to
  // see what it holds after the failure.
  auto target = std::make_unique<CCmbObj>();
  platform::CMemFile file(withUnknown);
  textcore::Archive ar(file, textcore::Archive::load);
  EXPECT_THROW(target->Serialize(ar), textcore::CArchiveException);
  ASSERT_EQ(target->m_members.size(), 1u);
  EXPECT_EQ(target->m_members[0]->m_rect, (Rect{1, 2, 3, 4}));
}

TEST(GroupObject, GroupingAndUngroupingKeepEveryPlace) {
  // The member with the higher layer comes first on purpose, so that selection order and layer
  // order differ.
  std::vector<std::unique_ptr<CBaseCom>> selected;  // last selected first
  auto a = std::make_unique<Probe>(2);
  a->m_page = 3;
  a->m_rect = Rect{500, 400, 700, 500};
  a->m_rotation = 900;
  a->m_flags |= pageview::kObjectFlippable | pageview::kObjectLocked;
  auto b = std::make_unique<Probe>(1, false);
  b->m_page = 3;
  b->m_rect = Rect{100, 100, 300, 200};
  b->m_flags |= pageview::kObjectLocked;
  selected.push_back(std::move(a));
  selected.push_back(std::move(b));
  std::unique_ptr<CCmbObj> group = CCmbObj::MakeGroup(std::move(selected));

  EXPECT_EQ(group->m_page, 3);
  // a turned upright: (550, 350)-(650, 550); b: (100, 100)-(300, 200).
  EXPECT_EQ(group->m_rect, (Rect{100, 100, 650, 550}));
  // The reference size is taken from the enclosing rectangle, 650 - 100 by 550 - 100, so a new
  // group starts at scale 1.
  EXPECT_EQ(group->m_referenceWidth, 550);
  EXPECT_EQ(group->m_referenceHeight, 450);
  EXPECT_FALSE(group->m_flags & pageview::kObjectRotatable) << "b does not turn";
  EXPECT_FALSE(group->m_flags & pageview::kObjectFlippable) << "b does not flip";
  EXPECT_TRUE(group->m_flags & pageview::kObjectLocked) << "both were locked";
  // Members keep the order of selection, so a is still first. Its unturned rectangle is moved by
  // the group's corner (100, 100); the turned outline served just for the enclosing rectangle.
  EXPECT_EQ(group->m_members[0]->m_rect, (Rect{400, 300, 600, 400}));

  // Hands the members over to the caller, placed on the page again and sorted by layer, and leaves
  // the group empty.
  std::vector<std::unique_ptr<CBaseCom>> back = group->TakeMembersPlaced();
  EXPECT_TRUE(group->m_members.empty());
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0]->m_rect, (Rect{100, 100, 300, 200})) << "layer order: b first";
  EXPECT_EQ(back[1]->m_rect, (Rect{500, 400, 700, 500}));
  EXPECT_EQ(back[1]->m_rotation, 900);
  EXPECT_EQ(back[1]->m_page, 3);
}

TEST(GroupObject, UngroupingAppliesTheGroupsChanges) {
  Probe* probe = nullptr;
  std::unique_ptr<CCmbObj> group = OneMemberGroup(&probe);
  probe->m_rotation = 2700;
  group->m_rotation = 1800;
  group->m_flags |= pageview::kObjectFlippedY | pageview::kObjectRepeatAll;
  std::vector<std::unique_ptr<CBaseCom>> back = group->TakeMembersPlaced();
  ASSERT_EQ(back.size(), 1u);
  // Unlike drawing, ungrouping stores the sum for good, so 4500 is brought back below 3600.
  EXPECT_EQ(back[0]->m_rotation, 900) << "1800 + 2700 reduced";
  EXPECT_TRUE(back[0]->m_flags & pageview::kObjectFlippedY);
  EXPECT_TRUE(back[0]->m_flags & pageview::kObjectRepeatAll);

  // Replacing the group destroys the old one; probe is pointed at the new member by the same call.
  group = OneMemberGroup(&probe);
  group->m_rect.right = 1800;
  back = group->TakeMembersPlaced();
  EXPECT_EQ(back[0]->m_rect, (Rect{1100, 2020, 1300, 2070})) << "double width, double offset";
}

}  // namespace
