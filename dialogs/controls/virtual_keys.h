// The virtual-key codes by which the dialogs' controls name keys to one
// another in their messages ("ArrowMove", "AMComboArrowMove",
// "AMCombMoveRecord"): the PC keyboard's codes of Enter, Page Up and Page
// Down, End, Home and the four arrows.
#pragma once

namespace dialogs {

inline constexpr int kVkReturn = 0x0D;
inline constexpr int kVkPrior = 0x21;  // Page Up
inline constexpr int kVkNext = 0x22;   // Page Down
inline constexpr int kVkEnd = 0x23;
inline constexpr int kVkHome = 0x24;
inline constexpr int kVkLeft = 0x25;
inline constexpr int kVkUp = 0x26;
inline constexpr int kVkRight = 0x27;
inline constexpr int kVkDown = 0x28;

}  // namespace dialogs
