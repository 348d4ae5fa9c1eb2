// CCmbObj: the group object. It holds several page objects as one; the
// group is selected, moved, resized, flipped and rotated as a single
// rectangle object, and applies its size change, flips and rotation to its
// members each time it draws them. The members are never changed by any of
// this: they keep the rectangles they had when the group was made, relative
// to the group's top-left corner in units of its size at that moment (the
// reference size; 2147483647 in both means not scaled).
//
// Stored form, after the rectangle object's: reference width and height,
// the last member index (members - 1, -1 for an empty group), then per
// member its class's type code (32 bits) and its own stored form.
//
// Reading refuses (with the generic archive exception) a member class no
// build has, groups nested deeper than kMaxNesting, and a member count the
// remaining data cannot hold, so that a damaged file can neither recurse
// without end nor ask for memory it does not describe.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pageobjects/rect_com.h"

namespace pageview {

class CCmbObj : public CRectCom {
 public:
  static constexpr std::int32_t kUnscaled = 2147483647;
  // Groups inside groups a stored group may hold.
  static constexpr int kMaxNesting = 32;
  // Members one stored group may hold.
  static constexpr int kMaxMembers = 10000;

  // An empty group: rotation and flips offered; no line, shadow, fill, text
  // or border settings; reference size not set.
  CCmbObj();
  ~CCmbObj() override;

  std::uint16_t GetTypeCode() const override { return kObjectGroup; }
  void Serialize(textcore::Archive& ar) override;
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<CCmbObj>(); }
  // Only the drawing (128) is the group's own: its members through its
  // transform, in layer order. Everything else is the rectangle object's.
  int OnObjectMessage(int code, void* param, std::intptr_t extra) override;

  // Reference size unset; every member deleted.
  void Clear();

  // Where a member stands as the group draws it: its rectangle on the page
  // (for the group's own rectangle), its flags (flips toggled by the
  // group's) and its rotation (the group's added when it offers rotation;
  // not reduced).
  struct MemberPlacement {
    platform::Rect rect;
    std::uint32_t flags = 0;
    std::int32_t rotation = 0;
  };
  MemberPlacement PlaceMember(const CBaseCom& member) const;

  // Makes a group of objects (given from the last selected to the first):
  // the group's page is the page of the last one given (the first
  // selected); it offers rotation and flips only when every member does; its
  // rectangle is the bounding box of the members' rotated frames, which is
  // also its reference size; the members are stored relative to it; the
  // lock and repeat bits are set only when every member has them.
  static std::unique_ptr<CCmbObj> MakeGroup(std::vector<std::unique_ptr<CBaseCom>> members);
  // Dissolves the group: the members in layer order, each placed on the page
  // where the group shows it (rotation reduced into 0..3599, the group's lock
  // and repeat bits in place of its own, its page the group's); the group is
  // left empty. Layers are the caller's to give.
  std::vector<std::unique_ptr<CBaseCom>> TakeMembersPlaced();

  std::vector<std::unique_ptr<CBaseCom>> m_members;
  std::int32_t m_referenceWidth = kUnscaled;
  std::int32_t m_referenceHeight = kUnscaled;
};

// The stored type code of an object (the kept class of an object this
// build cannot make).
std::uint32_t StoredClassKey(const CBaseCom& object);

}  // namespace pageview
