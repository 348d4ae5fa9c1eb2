// Key presses of Qt key events as the programs' key codes: bits 0-7 the
// virtual-key code and bits 8-16 the keyboard scan code (bit 16 for the keys
// of the separate block beside the letters), as the PC keyboard reports
// them; then 0x20000 Ctrl, 0x40000 Shift, 0x80000 Alt and 0x100000 an
// auto-repeated key. Qt does not report these scan codes everywhere (the
// offscreen platform reports none), so they come from the key and the
// keypad flag; a shifted character is the key it is typed on (Shift+1 is
// the key "1").
#pragma once

#include <cstdint>

#include <QtCore/qnamespace.h>

class QKeyEvent;

namespace platform {

// Virtual key and scan code of a Qt key without modifiers; 0 for a key the
// PC keyboard does not have.
std::uint32_t KeyCodeOfQtKey(int qtKey, bool keypad);
// The whole key code of a key press; 0 for an unknown key.
std::uint32_t KeyCodeFromQt(int qtKey, Qt::KeyboardModifiers modifiers, bool autoRepeat);
std::uint32_t KeyCodeFromEvent(const QKeyEvent& event);

}  // namespace platform
