/*
 * Converts between key codes and their names through one constant table. Parsing goes from name to
 * code and formatting from code to name, both by a linear search that starts after the three
 * modifier rows. Modifiers are kept out of the lookups: the name search masks them off, and the
 * two formatting functions write them in front. The order of the rows matters, because digits and
 * letters are found by position.
 */
#include "app/profile/key_names.h"

namespace app {
namespace {

// clang-format off
constexpr KeyNameRow kKeyNames[] = {
    {"Ctrl", 0x20000}, {"Shift", 0x40000}, {"Alt", 0x80000},
    {"F1", 0x3B70}, {"F2", 0x3C71}, {"F3", 0x3D72}, {"F4", 0x3E73}, {"F5", 0x3F74}, {"F6", 0x4075},
    {"F7", 0x4176}, {"F8", 0x4277}, {"F9", 0x4378}, {"F10", 0x4479}, {"F11", 0x577A}, {"F12", 0x587B},
    {"0", 0xB30}, {"1", 0x231}, {"2", 0x332}, {"3", 0x433}, {"4", 0x534}, {"5", 0x635}, {"6", 0x736},
    {"7", 0x837}, {"8", 0x938}, {"9", 0xA39},
    {"A", 0x1E41}, {"B", 0x3042}, {"C", 0x2E43}, {"D", 0x2044}, {"E", 0x1245}, {"F", 0x2146}, {"G", 0x2247},
    {"H", 0x2348}, {"I", 0x1749}, {"J", 0x244A}, {"K", 0x254B}, {"L", 0x264C}, {"M", 0x324D}, {"N", 0x314E},
    {"O", 0x184F}, {"P", 0x1950}, {"Q", 0x1051}, {"R", 0x1352}, {"S", 0x1F53}, {"T", 0x1454}, {"U", 0x1655},
    {"V", 0x2F56}, {"W", 0x1157}, {"X", 0x2D58}, {"Y", 0x1559}, {"Z", 0x2C5A},
    {"-", 0xCBD}, {"=", 0xDBB}, {"[", 0x1ADB}, {"]", 0x1BDD}, {";", 0x27BA}, {"'", 0x28DE}, {"`", 0x29C0},
    {"|", 0x2BDC}, {"<", 0x33BC}, {">", 0x34BE}, {"/", 0x35BF},
    {"Esc", 0x11B}, {"BackSpace", 0xE08}, {"Tab", 0xF09}, {"Space", 0x3920}, {"Enter", 0x1C0D},
    {"PadEnter", 0x11C0D}, {"Pad_5", 0x4C0C}, {"Home", 0x14724}, {"PadHome", 0x4724}, {"End", 0x14F23},
    {"PadEnd", 0x4F23}, {"Up", 0x14826}, {"PadUp", 0x4826}, {"Down", 0x15028}, {"PadDown", 0x5028},
    {"Left", 0x14B25}, {"PadLeft", 0x4B25}, {"Right", 0x14D27}, {"PadRight", 0x4D27}, {"PageUp", 0x14921},
    {"PadPgUp", 0x4921}, {"PageDown", 0x15122}, {"PadPgDn", 0x5122}, {"Insert", 0x1522D}, {"PadIns", 0x522D},
    {"Delete", 0x1532E}, {"PadDel", 0x532E},
    {"Pad0", 0x5260}, {"Pad1", 0x4F61}, {"Pad2", 0x5062}, {"Pad3", 0x5163}, {"Pad4", 0x4B64}, {"Pad5", 0x4C65},
    {"Pad6", 0x4D66}, {"Pad7", 0x4767}, {"Pad8", 0x4868}, {"Pad9", 0x4969}, {"Pad*", 0x376A}, {"Pad+", 0x4E6B},
    {"Pad-", 0x4A6D}, {"Pad.", 0x536E}, {"Pad/", 0x1356F},
    {"Break", 0x14603}, {"Pause", 0x4513}, {"NumLock", 0x14590}, {"CapsLock", 0x3A14}, {"Scroll", 0x4691},
};
// clang-format on
static_assert(std::size(kKeyNames) == 109);

// Rows of the digits and letters, which one-character names index directly.
constexpr int kDigitRow = 15;
// Three modifier rows and twelve function keys put "0" at row 15, and ten digits put "A" at row
// 25. A row inserted above these shifts both constants.
constexpr int kLetterRow = 25;

// The mask drops modifiers and the repeat flag but keeps bit 16, which alone tells "Home"
// (0x14724) from "PadHome" (0x4724).
std::string_view NameOf(KeyCode key) {
  const KeyCode bare = key & kKeyWithoutModifiers;
  for (std::size_t i = kFirstKeyNameRow; i < std::size(kKeyNames); ++i)
    if (kKeyNames[i].code == bare) return kKeyNames[i].name;
  return {};
}

}  // namespace

std::span<const KeyNameRow> KeyNameTable() { return kKeyNames; }

// Case is ignored for single letters only: "k" finds K, but "f1" gives 0. Other one-character
// names such as "-" fall through to the search. No row has code 0, so 0 can stand for an unknown
// name.
KeyCode KeyNameToCode(std::string_view name) {
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= '0' && c <= '9') return kKeyNames[kDigitRow + (c - '0')].code;
    if (c >= 'A' && c <= 'Z') return kKeyNames[kLetterRow + (c - 'A')].code;
    if (c >= 'a' && c <= 'z') return kKeyNames[kLetterRow + (c - 'a')].code;
  }
  if (name.empty()) return 0;
  for (std::size_t i = kFirstKeyNameRow; i < std::size(kKeyNames); ++i)
    if (kKeyNames[i].name == name) return kKeyNames[i].code;
  return 0;
}

std::string FormatKeyName(KeyCode key) {
  const std::string_view name = NameOf(key);
  if (name.empty()) return {};
  std::string out;
  if (key & kKeyCtrl) out += "Ctrl+";
  if (key & kKeyShift) out += "Shift+";
  if (key & kKeyAlt) out += "Alt+";
  out += name;
  return out;
}

// Writes the modifiers of the first key only, which is enough where all keys share them: 0x2254B,
// 0x23042 becomes "C-KB".
std::string FormatKeySequence(const KeySequence& keys) {
  if (keys[0] == 0) return {};
  std::string out;
  if (keys[0] & kKeyCtrl) out += 'C';
  if (keys[0] & kKeyAlt) out += 'A';
  if (keys[0] & kKeyShift) out += 'S';
  if (!out.empty()) out += '-';
  for (KeyCode key : keys) {
    if (key == 0) break;
    const std::string_view name = NameOf(key);
    // One key without a name empties the whole result, so no partial sequence is shown.
    if (name.empty()) return {};
    out += name;
  }
  return out;
}

}  // namespace app
