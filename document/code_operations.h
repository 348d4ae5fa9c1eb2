// The values the print-control code operations of a document work with: the
// name of one attribute a code can be generated for, and the attributes read
// at a place of the text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "textcore/char_attributes.h"

namespace document {

// AttributeKind: the code group in the high 16 bits, a sub-kind in the low.
using AttributeKind = std::uint32_t;
constexpr AttributeKind MakeAttributeKind(int group, int sub) {
  return static_cast<AttributeKind>(group) << 16 | static_cast<std::uint16_t>(sub);
}
constexpr int KindGroup(AttributeKind kind) { return static_cast<int>(kind >> 16); }
constexpr int KindSub(AttributeKind kind) { return static_cast<int>(kind & 0xFFFF); }

// The attributes in force at a place, read on one side of the code or
// character standing there.
struct AttributesAt {
  textcore::CharAttributes attrs;
  textcore::EffectFlags flags = 0;
  // The text column from which the state applies.
  int column = 0;
  // The range-parameter records of the open range codes before that column.
  std::vector<std::uint8_t> params;

  // Equal in all 48 bytes, in the effect flags and in the range parameters.
  bool SameState(const AttributesAt& other) const {
    return attrs.ToBytes() == other.attrs.ToBytes() && flags == other.flags && params == other.params;
  }
};

// Re-flow hints of pasting attributes: what differed on the first line.
inline constexpr int kReflowSize = 0x1;
inline constexpr int kReflowSpacing = 0x2;
inline constexpr int kReflowWesternFont = 0x4;

// The texts of the set effect bits (1 to 14, 18 to 24) as the attribute
// description names them, "/"-separated; empty when none is set.
std::string DescribeEffectFlags(textcore::EffectFlags flags);

}  // namespace document
