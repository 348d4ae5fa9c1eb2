// One entry of a font slot table. A document never names a font: its font
// codes name a slot (Chinese-font code parameter slot + 128, Western-font code
// the Western slot), and the application settings map each slot to an
// installed face. The record is 62 bytes and is stored as it is in the
// settings blob, so its layout must not change.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace textcore {

constexpr std::size_t kFontSlotNameSize = 31;  // 30 bytes and the terminator
constexpr std::size_t kChineseFontSlotCount = 52;
constexpr std::size_t kWesternFontSlotCount = 25;

struct FontSlot {
  // The face name of the installed font, GBK, zero-terminated.
  std::array<char, kFontSlotNameSize> faceName{};
  // The name in the font menus: a letter or digit, a colon and the name
  // ("S:宋体"), GBK, zero-terminated.
  std::array<char, kFontSlotNameSize> displayName{};

  std::string_view Face() const { return View(faceName); }
  std::string_view Display() const { return View(displayName); }
  // A name longer than 30 bytes does not fit: the field is left empty and
  // the setter gives false (a cut name could end inside a GBK character and
  // would name no installed font anyway).
  bool SetFace(std::string_view text) { return Set(faceName, text); }
  bool SetDisplay(std::string_view text) { return Set(displayName, text); }

 private:
  static std::string_view View(const std::array<char, kFontSlotNameSize>& field) {
    return {field.data(), ::strnlen(field.data(), field.size())};
  }
  static bool Set(std::array<char, kFontSlotNameSize>& field, std::string_view text) {
    field.fill(0);
    if (text.size() >= field.size()) return false;
    std::memcpy(field.data(), text.data(), text.size());
    return true;
  }
};

static_assert(sizeof(FontSlot) == 62, "a font slot is stored as 62 bytes");

using ChineseFontSlotTable = std::array<FontSlot, kChineseFontSlotCount>;  // 3224 bytes
using WesternFontSlotTable = std::array<FontSlot, kWesternFontSlotCount>;  // 1550 bytes

}  // namespace textcore
