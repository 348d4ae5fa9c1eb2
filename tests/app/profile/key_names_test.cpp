/*
 * Checks the conversion between key names and key codes in both directions, then the mapping from
 * Qt keys to the same codes. The name table is the common reference: its rows must survive the
 * trip from name to code and back, fixed codes pin single rows, and the Qt cases compare their
 * result with the code looked up by name. A code of 0 or an empty text means that nothing matched.
 */
#include "app/profile/key_names.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <set>

#include "platform/qt/qt_key_codes.h"

namespace app {
namespace {

TEST(KeyNames, EveryNameFindsItsOwnRowAndCodesAreDistinct) {
  const auto table = KeyNameTable();
  ASSERT_EQ(table.size(), 109u);
  EXPECT_EQ(table[0].name, "Ctrl");
  EXPECT_EQ(table[2].code, kKeyAlt);
  std::set<KeyCode> codes;
  // The rows before kFirstKeyNameRow hold modifiers such as Ctrl and Alt. They cannot be looked up
  // by name ("Ctrl" gives 0 below), so the round trip starts after them.
  for (std::size_t i = kFirstKeyNameRow; i < table.size(); ++i) {
    EXPECT_EQ(KeyNameToCode(table[i].name), table[i].code) << table[i].name;
    EXPECT_TRUE(codes.insert(table[i].code).second) << table[i].name;
    // A row's code must lie within the mask, because modifier bits are ORed onto it to form a full
    // key code.
    EXPECT_EQ(table[i].code & ~kKeyWithoutModifiers, 0u) << table[i].name;
    EXPECT_EQ(FormatKeyName(table[i].code), table[i].name);
  }
}

TEST(KeyNames, NameToCode) {
  struct Case {
    const char* name;
    KeyCode code;
  };
  // One-character names ignore case, so "k" and "K" both give 0x254B, while longer names must
  // match exactly: "f1" and "home" give 0. Home and PadHome differ in the single bit 0x10000.
  const Case cases[] = {
      {"k", 0x254B}, {"K", 0x254B},    {"7", 0x837},      {"F1", 0x3B70},        {"f1", 0},         {"=", 0xDBB},
      {"-", 0xCBD},  {"Pad-", 0x4A6D}, {"Pad/", 0x1356F}, {"PadEnter", 0x11C0D}, {"Home", 0x14724}, {"PadHome", 0x4724},
      {"home", 0},   {"Ctrl", 0},      {"", 0},           {"Esc", 0x11B},        {"Pad_5", 0x4C0C}, {"KB", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyNameToCode(c.name), c.code) << c.name;
}

TEST(KeyNames, KeyAndSequenceTexts) {
  EXPECT_EQ(FormatKeyName(0x254B | kKeyCtrl | kKeyShift | kKeyAlt), "Ctrl+Shift+Alt+K");
  EXPECT_EQ(FormatKeyName(0x3B70 | kKeyAlt), "Alt+F1");
  // The repeat flag leaves no trace in the text.
  EXPECT_EQ(FormatKeyName(0x14826 | kKeyShift | kKeyRepeat), "Shift+Up");
  EXPECT_EQ(FormatKeyName(0x1234), "");

  struct Case {
    KeySequence keys;
    const char* text;
  };
  // One prefix serves the whole sequence, its letters in the order C, A, S, unlike the Ctrl,
  // Shift, Alt order of a single key's text. A zero ends the sequence, so a leading zero gives an
  // empty text. An unknown code empties the whole text instead of being skipped.
  const Case cases[] = {
      {{0x254B | kKeyCtrl, 0x3042 | kKeyCtrl, 0, 0}, "C-KB"},
      {{0x3B70, 0, 0, 0}, "F1"},
      {{0xDBB | kKeyAlt, 0, 0, 0}, "A-="},
      {{0x14724 | kKeyCtrl | kKeyShift | kKeyAlt, 0, 0, 0}, "CAS-Home"},
      {{0x1051 | kKeyCtrl, 0x1051 | kKeyCtrl, 0x1051 | kKeyCtrl, 0x1051 | kKeyCtrl}, "C-QQQQ"},
      {{0, 0x3B70, 0, 0}, ""},
      {{0x3B70, 0x1234, 0, 0}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatKeySequence(c.keys), c.text);
}

// Qt key events become the codes of the key name table, the keypad told
// apart by its flag (offscreen Qt reports no scan codes).
TEST(KeyNames, QtKeyEventsMapToTheTableCodes) {
  struct Case {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    const char* name;
  };
  const Qt::KeyboardModifiers none;
  const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
  // A shifted symbol belongs to the key that types it: Key_At gives "2" and Key_Asterisk gives
  // "8", but with the keypad flag Key_Asterisk is "Pad*".
  const Case cases[] = {
      {Qt::Key_Down, none, "Down"},
      {Qt::Key_Down, pad, "PadDown"},
      {Qt::Key_2, pad, "Pad2"},
      {Qt::Key_2, none, "2"},
      {Qt::Key_At, none, "2"},
      {Qt::Key_Home, none, "Home"},
      {Qt::Key_Home, pad, "PadHome"},
      {Qt::Key_Clear, pad, "Pad_5"},
      {Qt::Key_5, pad, "Pad5"},
      {Qt::Key_Return, none, "Enter"},
      {Qt::Key_Enter, pad, "PadEnter"},
      {Qt::Key_Slash, pad, "Pad/"},
      {Qt::Key_Slash, none, "/"},
      {Qt::Key_Question, none, "/"},
      {Qt::Key_Asterisk, pad, "Pad*"},
      {Qt::Key_Asterisk, none, "8"},
      {Qt::Key_Period, pad, "Pad."},
      {Qt::Key_Delete, pad, "PadDel"},
      {Qt::Key_Delete, none, "Delete"},
      {Qt::Key_Insert, none, "Insert"},
      {Qt::Key_Backspace, none, "BackSpace"},
      {Qt::Key_Tab, none, "Tab"},
      {Qt::Key_Escape, none, "Esc"},
      {Qt::Key_F12, none, "F12"},
      {Qt::Key_Equal, none, "="},
      {Qt::Key_Plus, none, "="},
      {Qt::Key_Plus, pad, "Pad+"},
      {Qt::Key_Minus, pad, "Pad-"},
      {Qt::Key_Bar, none, "|"},
      {Qt::Key_Comma, none, "<"},
      {Qt::Key_Greater, none, ">"},
      {Qt::Key_QuoteLeft, none, "`"},
      {Qt::Key_PageDown, none, "PageDown"},
      {Qt::Key_PageUp, pad, "PadPgUp"},
      {Qt::Key_NumLock, none, "NumLock"},
      {Qt::Key_Pause, none, "Pause"},
      {Qt::Key_Space, none, "Space"},
      {Qt::Key_Z, none, "Z"},
  };
  for (const Case& c : cases) {
    const std::uint32_t code = platform::KeyCodeFromQt(c.qtKey, c.modifiers, false);
    EXPECT_EQ(code, KeyNameToCode(c.name)) << c.name;
  }
  // Modifiers and auto-repeat, through a real event.
  QKeyEvent event(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, QString(), true);
  EXPECT_EQ(platform::KeyCodeFromEvent(event), 0x254B | kKeyCtrl | kKeyShift | kKeyRepeat);
  // Qt reports Shift+Tab as a key of its own, Key_Backtab; the Shift bit must still be in the
  // code.
  EXPECT_EQ(platform::KeyCodeFromQt(Qt::Key_Backtab, Qt::ShiftModifier, false), 0xF09 | kKeyShift);
  // With Ctrl held, Pause takes the code of the Break row, and the Ctrl bit stays set.
  EXPECT_EQ(platform::KeyCodeFromQt(Qt::Key_Pause, Qt::ControlModifier, false), KeyNameToCode("Break") | kKeyCtrl);
  EXPECT_EQ(platform::KeyCodeFromQt(Qt::Key_F4, Qt::AltModifier, false), 0x3E73 | kKeyAlt);
  EXPECT_EQ(platform::KeyCodeFromQt(Qt::Key_unknown, Qt::NoModifier, false), 0u);
}

}  // namespace
}  // namespace app
