// The property sets of page objects that the object properties command
// changes and its undo item keeps: for each group of a mask, the group's
// settings in a fixed order.
//
//   0x1    line       line type, line width, line colour (u32 each)
//   0x2    shadow     direction, offset, colour (u32 each)
//   0x4    fill       the fill picture's stored form, fill kind, fill
//                     colour, pattern background, pattern, picture
//                     placement, gradient kind, gradient count (u32 each),
//                     the 8 gradient stops (32 bytes)
//   0x8    rotation   u32, tenths of a degree
//   0x100  picture    a picture box's picture (stored form) and u32
//                     placement; other objects keep an empty picture
//   0x200  text font  u32 text colour, the 60-byte font record
//   0x400  alignment  u16 horizontal, u16 vertical
//   0x800  flags      u32 ObjectFlags
//   0x1000 border     u16 width, u16 gap, u32 flags (bit 0 single colour,
//                     bit 1 do not print), u32 colour, the 40-byte
//                     gradient, the border's stored form
//   0x2000 layer      i32 layer (undo items only: the layer commands)
// Other bits are ignored. Objects that are not rectangle objects move only
// their rotation, flags and layer; their other groups are read past.
#pragma once

#include <cstdint>

#include "pageobjects/base_com.h"
#include "textcore/archive.h"

namespace pageview {

enum ObjectPropertyMask : std::uint32_t {
  kPropertyLine = 0x1,
  kPropertyShadow = 0x2,
  kPropertyFill = 0x4,
  kPropertyRotation = 0x8,
  kPropertyPicture = 0x100,
  kPropertyFont = 0x200,
  kPropertyAlignment = 0x400,
  kPropertyFlags = 0x800,
  kPropertyBorder = 0x1000,
  kPropertyLayer = 0x2000,
};
// The groups of the object properties dialog.
inline constexpr std::uint32_t kObjectPropertyGroups = 0x1F0F;
// The groups an undo item of properties carries: the dialog's and the layer.
inline constexpr std::uint32_t kUndoPropertyGroups = kObjectPropertyGroups | kPropertyLayer;

void WriteObjectProperties(textcore::Archive& ar, std::uint32_t mask, CBaseCom& object);
void ReadObjectProperties(textcore::Archive& ar, std::uint32_t mask, CBaseCom& object);

}  // namespace pageview
