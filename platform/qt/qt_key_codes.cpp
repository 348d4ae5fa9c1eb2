/*
 * Turns a Qt key and its modifiers into one packed number by table lookup. An event is taken apart
 * into key, modifiers and repeat flag; the keypad flag picks the table searched first, and the
 * modifier and repeat bits are then added to the code found. Zero means no match throughout, which
 * works because no row holds a zero code. The tables are constant, so calls share no changing
 * state.
 */
#include "platform/qt/qt_key_codes.h"

#include <QKeyEvent>

namespace platform {
namespace {

// One table row. Several Qt keys may share a code, as Key_1 and Key_Exclam both give 0x231, so a
// code can't be turned back into one Qt key.
struct KeyRow {
  int qtKey;
  std::uint32_t code;
};

// The flags start above bit 16, the highest bit a table code uses (the largest is 0x1532E), so
// OR-ing them in can't alter the key part.
constexpr std::uint32_t kCtrl = 0x20000;
constexpr std::uint32_t kShift = 0x40000;
constexpr std::uint32_t kAlt = 0x80000;
constexpr std::uint32_t kRepeat = 0x100000;

// Keys of the main block and the separate block (scan code << 8 | virtual
// key). Shifted characters map to the key they are typed on.
// clang-format off
constexpr KeyRow kMainKeys[] = {
    {Qt::Key_F1, 0x3B70}, {Qt::Key_F2, 0x3C71}, {Qt::Key_F3, 0x3D72}, {Qt::Key_F4, 0x3E73},
    {Qt::Key_F5, 0x3F74}, {Qt::Key_F6, 0x4075}, {Qt::Key_F7, 0x4176}, {Qt::Key_F8, 0x4277},
    {Qt::Key_F9, 0x4378}, {Qt::Key_F10, 0x4479}, {Qt::Key_F11, 0x577A}, {Qt::Key_F12, 0x587B},
    {Qt::Key_0, 0xB30}, {Qt::Key_1, 0x231}, {Qt::Key_2, 0x332}, {Qt::Key_3, 0x433}, {Qt::Key_4, 0x534},
    {Qt::Key_5, 0x635}, {Qt::Key_6, 0x736}, {Qt::Key_7, 0x837}, {Qt::Key_8, 0x938}, {Qt::Key_9, 0xA39},
    {Qt::Key_ParenRight, 0xB30}, {Qt::Key_Exclam, 0x231}, {Qt::Key_At, 0x332}, {Qt::Key_NumberSign, 0x433},
    {Qt::Key_Dollar, 0x534}, {Qt::Key_Percent, 0x635}, {Qt::Key_AsciiCircum, 0x736}, {Qt::Key_Ampersand, 0x837},
    {Qt::Key_Asterisk, 0x938}, {Qt::Key_ParenLeft, 0xA39},
    {Qt::Key_A, 0x1E41}, {Qt::Key_B, 0x3042}, {Qt::Key_C, 0x2E43}, {Qt::Key_D, 0x2044}, {Qt::Key_E, 0x1245},
    {Qt::Key_F, 0x2146}, {Qt::Key_G, 0x2247}, {Qt::Key_H, 0x2348}, {Qt::Key_I, 0x1749}, {Qt::Key_J, 0x244A},
    {Qt::Key_K, 0x254B}, {Qt::Key_L, 0x264C}, {Qt::Key_M, 0x324D}, {Qt::Key_N, 0x314E}, {Qt::Key_O, 0x184F},
    {Qt::Key_P, 0x1950}, {Qt::Key_Q, 0x1051}, {Qt::Key_R, 0x1352}, {Qt::Key_S, 0x1F53}, {Qt::Key_T, 0x1454},
    {Qt::Key_U, 0x1655}, {Qt::Key_V, 0x2F56}, {Qt::Key_W, 0x1157}, {Qt::Key_X, 0x2D58}, {Qt::Key_Y, 0x1559},
    {Qt::Key_Z, 0x2C5A},
    {Qt::Key_Minus, 0xCBD}, {Qt::Key_Underscore, 0xCBD}, {Qt::Key_Equal, 0xDBB}, {Qt::Key_Plus, 0xDBB},
    {Qt::Key_BracketLeft, 0x1ADB}, {Qt::Key_BraceLeft, 0x1ADB}, {Qt::Key_BracketRight, 0x1BDD},
    {Qt::Key_BraceRight, 0x1BDD}, {Qt::Key_Semicolon, 0x27BA}, {Qt::Key_Colon, 0x27BA},
    {Qt::Key_Apostrophe, 0x28DE}, {Qt::Key_QuoteDbl, 0x28DE}, {Qt::Key_QuoteLeft, 0x29C0},
    {Qt::Key_AsciiTilde, 0x29C0}, {Qt::Key_Backslash, 0x2BDC}, {Qt::Key_Bar, 0x2BDC},
    {Qt::Key_Comma, 0x33BC}, {Qt::Key_Less, 0x33BC}, {Qt::Key_Period, 0x34BE}, {Qt::Key_Greater, 0x34BE},
    {Qt::Key_Slash, 0x35BF}, {Qt::Key_Question, 0x35BF},
    {Qt::Key_Escape, 0x11B}, {Qt::Key_Backspace, 0xE08}, {Qt::Key_Tab, 0xF09}, {Qt::Key_Backtab, 0xF09},
    {Qt::Key_Space, 0x3920}, {Qt::Key_Return, 0x1C0D}, {Qt::Key_Enter, 0x1C0D},
    {Qt::Key_Home, 0x14724}, {Qt::Key_End, 0x14F23}, {Qt::Key_Up, 0x14826}, {Qt::Key_Down, 0x15028},
    {Qt::Key_Left, 0x14B25}, {Qt::Key_Right, 0x14D27}, {Qt::Key_PageUp, 0x14921}, {Qt::Key_PageDown, 0x15122},
    {Qt::Key_Insert, 0x1522D}, {Qt::Key_Delete, 0x1532E},
    {Qt::Key_Pause, 0x4513}, {Qt::Key_Cancel, 0x14603}, {Qt::Key_NumLock, 0x14590}, {Qt::Key_CapsLock, 0x3A14},
    {Qt::Key_ScrollLock, 0x4691},
    {Qt::Key_Shift, 0x2A10}, {Qt::Key_Control, 0x1D11}, {Qt::Key_Alt, 0x3812},
};

// The numeric keypad: with Num Lock on (digits and the decimal point) and
// off (the movement keys), and the keys that do not change.
constexpr KeyRow kPadKeys[] = {
    {Qt::Key_0, 0x5260}, {Qt::Key_1, 0x4F61}, {Qt::Key_2, 0x5062}, {Qt::Key_3, 0x5163}, {Qt::Key_4, 0x4B64},
    {Qt::Key_5, 0x4C65}, {Qt::Key_6, 0x4D66}, {Qt::Key_7, 0x4767}, {Qt::Key_8, 0x4868}, {Qt::Key_9, 0x4969},
    {Qt::Key_Period, 0x536E}, {Qt::Key_Comma, 0x536E},
    {Qt::Key_Insert, 0x522D}, {Qt::Key_End, 0x4F23}, {Qt::Key_Down, 0x5028}, {Qt::Key_PageDown, 0x5122},
    {Qt::Key_Left, 0x4B25}, {Qt::Key_Clear, 0x4C0C}, {Qt::Key_Right, 0x4D27}, {Qt::Key_Home, 0x4724},
    {Qt::Key_Up, 0x4826}, {Qt::Key_PageUp, 0x4921}, {Qt::Key_Delete, 0x532E},
    {Qt::Key_Asterisk, 0x376A}, {Qt::Key_Plus, 0x4E6B}, {Qt::Key_Minus, 0x4A6D}, {Qt::Key_Slash, 0x1356F},
    {Qt::Key_Enter, 0x11C0D}, {Qt::Key_Return, 0x11C0D},
};
// clang-format on

std::uint32_t Find(const KeyRow* rows, std::size_t count, int qtKey) {
  // The scan is linear and the first match wins, so a second row for the same Qt key would never
  // be reached.
  for (std::size_t i = 0; i < count; ++i)
    if (rows[i].qtKey == qtKey) return rows[i].code;
  return 0;
}

}  // namespace

std::uint32_t KeyCodeOfQtKey(int qtKey, bool keypad) {
  // A keypad key missing from the pad table falls through to the main one: Key_Slash gives 0x1356F
  // here, while Key_Equal has no pad row and ends as 0xDBB.
  if (keypad)
    if (std::uint32_t code = Find(kPadKeys, std::size(kPadKeys), qtKey)) return code;
  return Find(kMainKeys, std::size(kMainKeys), qtKey);
}

std::uint32_t KeyCodeFromQt(int qtKey, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
  std::uint32_t code = KeyCodeOfQtKey(qtKey, modifiers.testFlag(Qt::KeypadModifier));
  // Leaves before any flag is added; otherwise Ctrl with an unknown key would return 0x20000 and
  // not the promised 0.
  if (code == 0) return 0;
  // Ctrl+Pause is the Break key.
  if (qtKey == Qt::Key_Pause && modifiers.testFlag(Qt::ControlModifier)) code = 0x14603;
  // Flags go in after the Break substitution, since that assignment would wipe them: Ctrl+Pause
  // becomes 0x14603, then 0x34603. Shift+1 arriving as Key_Exclam gives 0x231, then 0x40231.
  if (modifiers.testFlag(Qt::ControlModifier)) code |= kCtrl;
  if (modifiers.testFlag(Qt::ShiftModifier)) code |= kShift;
  if (modifiers.testFlag(Qt::AltModifier)) code |= kAlt;
  if (autoRepeat) code |= kRepeat;
  return code;
}

// The event's type is not looked at, so a release gives the same code as a press with the same
// modifiers and repeat flag.
std::uint32_t KeyCodeFromEvent(const QKeyEvent& event) {
  return KeyCodeFromQt(event.key(), event.modifiers(), event.isAutoRepeat());
}

}  // namespace platform
