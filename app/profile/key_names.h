// Key presses as the program names them: the key code, the table of key
// names the profile file uses, and the text forms of keys and key sequences.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace app {

// One key press: bits 0-7 the virtual-key code, bits 8-16 the scan code
// (bit 16 the extended-key flag), then the modifiers and the auto-repeat
// flag. Bindings store and compare the low 20 bits.
using KeyCode = std::uint32_t;

inline constexpr KeyCode kKeyCtrl = 0x20000;
inline constexpr KeyCode kKeyShift = 0x40000;
inline constexpr KeyCode kKeyAlt = 0x80000;
inline constexpr KeyCode kKeyRepeat = 0x100000;  // only in codes built from key messages
inline constexpr KeyCode kKeyBindingBits = 0xFFFFF;
inline constexpr KeyCode kKeyWithoutModifiers = 0x1FFFF;

// A bound sequence of up to four keys; places after the last key are 0.
using KeySequence = std::array<KeyCode, 4>;

struct KeyNameRow {
  std::string_view name;
  KeyCode code;
};

// The 109 rows: "Ctrl", "Shift" and "Alt" (used only to write key texts),
// then the key names with their codes.
std::span<const KeyNameRow> KeyNameTable();
inline constexpr int kFirstKeyNameRow = 3;

// The code of a key name, or 0. A one-character letter (either case) or
// digit indexes its row directly; every other name is compared exactly.
KeyCode KeyNameToCode(std::string_view name);

// "Ctrl+", "Shift+", "Alt+" for the modifiers present, then the key's name;
// empty when no row has the key.
std::string FormatKeyName(KeyCode key);

// The profile form of a sequence: "C", "A", "S" for the first key's
// modifiers and "-" when there are any, then the key names without
// separators ("C-KB"); empty when the first place is empty or a key has no
// name.
std::string FormatKeySequence(const KeySequence& keys);

}  // namespace app
