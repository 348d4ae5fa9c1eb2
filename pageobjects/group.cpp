/*
 * Stores, draws, makes and dissolves groups of page objects. MakeGroup shifts the members into
 * coordinates relative to the group's corner and keeps the group's size as the reference;
 * PlaceMember is the one mapping back to the page. Drawing lends each member its placed values for
 * a single call, while TakeMembersPlaced makes them permanent, so a dissolved member stays where
 * it was drawn. Reading counts its nesting in a file-wide variable.
 */
#include "pageobjects/group.h"

#include <algorithm>

#include "pageobjects/geometry.h"
#include "pageobjects/object_classes.h"
#include "pageobjects/object_drawing.h"

namespace pageview {

using platform::MulDiv;
using platform::Point;
using platform::Rect;

namespace {

// The fewest bytes a stored member takes: its type code and the shortest
// stream head (the old layout's four words and rectangle).
constexpr std::uint64_t kSmallestStoredMember = 4 + 4 * 7;
constexpr std::uint32_t kGroupSharedBits = kObjectLocked | kObjectRepeatSameParity | kObjectRepeatAll;

// How deep the group being read lies inside other groups.
int readingDepth = 0;

// The destructor lowers the depth even when a nested read throws, so a refused group does not
// count against the next one read.
struct ReadingDepthGuard {
  ReadingDepthGuard() { ++readingDepth; }
  ~ReadingDepthGuard() { --readingDepth; }
  ReadingDepthGuard(const ReadingDepthGuard&) = delete;
  ReadingDepthGuard& operator=(const ReadingDepthGuard&) = delete;
};

[[noreturn]] void Refuse() { throw textcore::CArchiveException(textcore::CArchiveException::generic); }

}  // namespace

std::uint32_t StoredClassKey(const CBaseCom& object) {
  if (const auto* stored = dynamic_cast<const StoredPageObject*>(&object)) return stored->ClassKey();
  return object.GetTypeCode();
}

CCmbObj::CCmbObj() {
  m_flags |= kObjectRotatable | kObjectFlippable;
  m_flags &= ~static_cast<std::uint32_t>(kObjectHasLine | kObjectHasShadow | kObjectHasFill | kObjectHasText |
                                         kObjectHasBorder);
}

CCmbObj::~CCmbObj() { Clear(); }

void CCmbObj::Clear() {
  m_referenceWidth = kUnscaled;
  m_referenceHeight = kUnscaled;
  m_members.clear();
}

void CCmbObj::Serialize(textcore::Archive& ar) {
  if (ar.IsStoring()) {
    CRectCom::Serialize(ar);
    ar << m_referenceWidth << m_referenceHeight << static_cast<std::int32_t>(m_members.size()) - 1;
    for (const std::unique_ptr<CBaseCom>& member : m_members) {
      ar << StoredClassKey(*member);
      member->Serialize(ar);
    }
    return;
  }
  // The old members go first, so a read that throws part-way leaves only members of the new data.
  Clear();
  if (readingDepth >= kMaxNesting) Refuse();
  const ReadingDepthGuard depth;
  CRectCom::Serialize(ar);
  std::int32_t lastIndex = 0;
  ar >> m_referenceWidth >> m_referenceHeight >> lastIndex;
  // Checked before the addition below: -1 gives no members and 9999 gives 10000, the most
  // accepted.
  if (lastIndex < -1 || lastIndex >= kMaxMembers) Refuse();
  const std::uint64_t count = static_cast<std::uint64_t>(lastIndex + 1);
  // A member takes at least 32 bytes, so 100 members need 3200 bytes left; testing this before the
  // reserve keeps a false count from claiming memory.
  if (count * kSmallestStoredMember > ar.BytesLeft()) Refuse();
  m_members.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint32_t key = 0;
    ar >> key;
    const ObjectClass* cls = FindObjectClass(key);
    std::unique_ptr<CBaseCom> member = cls && cls->m_create ? cls->m_create() : nullptr;
    // No length is stored with a member, so one of an unknown class cannot be skipped to reach the
    // next.
    if (!member) Refuse();
    member->Serialize(ar);
    m_members.push_back(std::move(member));
  }
}

// Scales the member's centre and size, flips the centre inside the group, moves it to the page and
// turns it about the group's centre. Example: a group at (100, 100), 200 by 100, reference 100 by
// 50, flipped in x; a member (10, 10)-(30, 20) has centre (20, 15), scaled (40, 30), flipped (160,
// 30), on the page (260, 130). With its size of 40 by 20 it stands at (240, 120)-(280, 140).
CCmbObj::MemberPlacement CCmbObj::PlaceMember(const CBaseCom& member) const {
  const int W = m_rect.Width(), H = m_rect.Height();
  const Rect& r = member.m_rect;
  Point m{r.left + r.Width() / 2, r.top + r.Height() / 2};
  platform::Size s{r.Width(), r.Height()};
  // A zero reference size would be a zero divisor, so such a group is drawn unscaled.
  if (m_referenceWidth != kUnscaled && m_referenceWidth != 0 && m_referenceHeight != 0) {
    m.x = MulDiv(m.x, W, m_referenceWidth);
    m.y = MulDiv(m.y, H, m_referenceHeight);
    s.cx = MulDiv(s.cx, W, m_referenceWidth);
    s.cy = MulDiv(s.cy, H, m_referenceHeight);
  }
  if (m_flags & kObjectFlippedX) m.x = W - m.x;
  if (m_flags & kObjectFlippedY) m.y = H - m.y;
  m.x += m_rect.left;
  m.y += m_rect.top;
  RotatePoint(Point{m_rect.left + W / 2, m_rect.top + H / 2}, m, m_rotation);
  MemberPlacement placed;
  placed.rect.left = m.x - s.cx / 2;
  placed.rect.top = m.y - s.cy / 2;
  // Derived from the left edge, not from the centre, so that an odd size survives the halving: 5
  // wide gives left x - 2 and right x + 3.
  placed.rect.right = placed.rect.left + s.cx;
  placed.rect.bottom = placed.rect.top + s.cy;
  placed.flags = member.m_flags;
  // Toggled, not set: a flipped member in a flipped group faces its first way again.
  if (m_flags & kObjectFlippedX) placed.flags ^= kObjectFlippedX;
  if (m_flags & kObjectFlippedY) placed.flags ^= kObjectFlippedY;
  placed.rotation = member.m_rotation;
  if (member.m_flags & kObjectRotatable) placed.rotation += m_rotation;
  return placed;
}

int CCmbObj::OnObjectMessage(int code, void* param, std::intptr_t extra) {
  if (code != kObjMsgDraw) return CRectCom::OnObjectMessage(code, param, extra);
  const auto* params = static_cast<const ObjectDrawParams*>(param);
  if (!params) return ObjResultDone;
  std::vector<LayerListEntry> order;
  for (const std::unique_ptr<CBaseCom>& member : m_members)
    InsertObjectByZOrder(LayerListEntry{member.get(), nullptr}, order, 1);
  ObjectDrawParams member = *params;
  for (const LayerListEntry& entry : order) {
    CBaseCom& o = *entry.object;
    // Members draw from their own rectangle, flags and rotation (a nested group feeds them to
    // PlaceMember), so the placed values are lent for the call and then put back.
    const Rect savedRect = o.m_rect;
    const std::uint32_t savedFlags = o.m_flags;
    const std::int32_t savedRotation = o.m_rotation;
    const MemberPlacement placed = PlaceMember(o);
    o.m_rect = placed.rect;
    o.m_flags = placed.flags;
    o.m_rotation = placed.rotation;
    // The group may be drawn elsewhere than at m_rect: with m_rect.left 100 and a drawing
    // rectangle at 0, a member placed at 240 is drawn at 140.
    member.m_rect.left = params->m_rect.left + placed.rect.left - m_rect.left;
    member.m_rect.top = params->m_rect.top + placed.rect.top - m_rect.top;
    member.m_rect.right = member.m_rect.left + placed.rect.Width();
    member.m_rect.bottom = member.m_rect.top + placed.rect.Height();
    o.OnObjectMessage(kObjMsgDraw, &member, 0);
    o.m_rotation = savedRotation;
    o.m_flags = savedFlags;
    o.m_rect = savedRect;
  }
  return ObjResultDone;
}

std::unique_ptr<CCmbObj> CCmbObj::MakeGroup(std::vector<std::unique_ptr<CBaseCom>> members) {
  auto group = std::make_unique<CCmbObj>();
  if (members.empty()) return group;
  group->m_page = members.back()->m_page;
  std::vector<Point> corners;
  std::uint32_t shared = kGroupSharedBits;
  for (const std::unique_ptr<CBaseCom>& m : members) {
    if (!(m->m_flags & kObjectRotatable)) group->m_flags &= ~static_cast<std::uint32_t>(kObjectRotatable);
    if (!(m->m_flags & kObjectFlippable)) group->m_flags &= ~static_cast<std::uint32_t>(kObjectFlippable);
    Point c[4];
    RotateRectCorners(m->m_rect, c[0], c[1], c[2], c[3], m->m_rotation);
    corners.insert(corners.end(), c, c + 4);
    shared &= m->m_flags;
  }
  const Rect bounds = PointsBoundingRect(corners);
  for (std::unique_ptr<CBaseCom>& m : members) {
    m->m_rect = Rect{m->m_rect.left - bounds.left, m->m_rect.top - bounds.top, m->m_rect.right - bounds.left,
                     m->m_rect.bottom - bounds.top};
  }
  group->m_rect = bounds;
  // Equal to the rectangle's size, so a new group starts at a scale of one to one.
  group->m_referenceWidth = bounds.Width();
  group->m_referenceHeight = bounds.Height();
  group->m_flags |= shared;
  group->m_members = std::move(members);
  return group;
}

std::vector<std::unique_ptr<CBaseCom>> CCmbObj::TakeMembersPlaced() {
  std::vector<LayerListEntry> order;
  for (const std::unique_ptr<CBaseCom>& member : m_members)
    InsertObjectByZOrder(LayerListEntry{member.get(), nullptr}, order, 1);
  std::vector<std::unique_ptr<CBaseCom>> placed;
  placed.reserve(order.size());
  for (const LayerListEntry& entry : order) {
    const auto owned = std::find_if(m_members.begin(), m_members.end(),
                                    [&](const std::unique_ptr<CBaseCom>& m) { return m.get() == entry.object; });
    // The moved-from slot becomes null and cannot match a later entry of the order.
    std::unique_ptr<CBaseCom> member = std::move(*owned);
    const MemberPlacement where = PlaceMember(*member);
    member->m_rect = where.rect;
    member->m_page = m_page;
    member->m_flags = (where.flags & ~kGroupSharedBits) | (m_flags & kGroupSharedBits);
    // The remainder of a negative angle is negative, hence the second step: -450 becomes 3150, and
    // 4000 becomes 400.
    member->m_rotation = ((where.rotation % 3600) + 3600) % 3600;
    placed.push_back(std::move(member));
  }
  // Comes last because PlaceMember needs the reference size that this unsets.
  Clear();
  return placed;
}

}  // namespace pageview
