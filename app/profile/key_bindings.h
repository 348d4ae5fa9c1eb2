// What the profile file defines, in three program-wide stores: the key
// bindings (key sequences of up to four keys, each bound to a macro), the
// macros themselves, and the run-time menu items from which the menu bar is
// built and through which menu commands are routed.
//
// A macro is a sequence of 16-bit little-endian units ended by a unit 0.
// Each unit is a command code, except that the unit "I9" is followed by a
// unit holding a byte count n and then n bytes of GBK text, padded with one
// byte when n is odd.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/profile/key_names.h"

namespace app {

// The bytes of one macro, its closing unit 0 included.
using Macro = std::vector<std::uint8_t>;

struct KeyBinding {
  KeySequence keys{};  // low 20 bits of each key; 0 after the last
  const Macro* macro = nullptr;
  std::int8_t menuLevel = -1;  // 1 or 2 inside a menu, -1 outside any
};

// Shift, Ctrl, Alt or a Windows key pressed alone (bits 0-7 the virtual
// key: 0x10, 0x11, 0x12, 0x5B, 0x5C).
constexpr bool IsBareModifierKey(KeyCode key) {
  const KeyCode vk = key & 0xFF;
  return vk == 0x10 || vk == 0x11 || vk == 0x12 || vk == 0x5B || vk == 0x5C;
}

class KeyBindingTable {
 public:
  KeyBindingTable() = default;
  KeyBindingTable(const KeyBindingTable&) = delete;
  KeyBindingTable& operator=(const KeyBindingTable&) = delete;

  int GetCount() const { return static_cast<int>(entries_.size()); }
  // nullptr / 0 when index is out of range.
  const KeyBinding* GetEntry(int index) const;
  const Macro* GetMacro(int index) const;
  int GetMenuLevel(int index) const;

  // The index of the binding equal to keys, else where keys would go.
  int FindPosition(const KeySequence& keys) const;
  // 1 when inserted in order; 0 when an equal sequence is bound or one of
  // the two is a proper prefix of the other.
  int AddBinding(const KeySequence& keys, const Macro* macro, int menuLevel);

  // Feeds one key press. Returns -1 when it continues no binding (the
  // pending sequence is reset), 0 when it completes one (macro receives
  // it), or the number of bindings the pending sequence still leaves
  // (firstCandidate receives the first). While a sequence is pending, an
  // auto-repeated key and a modifier pressed alone change nothing; a
  // modifier alone never starts one.
  int MatchKey(KeyCode key, const Macro*& macro, int& firstCandidate);
  // The names of the keys typed so far, separated by ","; empty when
  // nothing is pending.
  std::string FormatPendingKeys() const;
  // Forgets a pending sequence.
  void ResetPending();

  void Clear();

 private:
  std::vector<KeyBinding> entries_;
  int pendingFirst_ = -1;
  int matchedCount_ = 0;
  int candidateCount_ = 0;
};

// The status line while a key sequence is pending: "^4", the keys typed so
// far and " 还需继续敲键[可选数=n]" with the candidates left (GBK).
std::string PendingKeysStatusText(const KeyBindingTable& table, int candidates);

// Owns the macros; each is a private copy made when the profile is loaded.
class MacroStore {
 public:
  MacroStore() = default;
  MacroStore(const MacroStore&) = delete;
  MacroStore& operator=(const MacroStore&) = delete;

  // Copies the bytes, puts a unit 0 after them, keeps the copy.
  const Macro* Add(std::span<const std::uint8_t> bytes);
  int GetCount() const { return static_cast<int>(macros_.size()); }
  void Clear() { macros_.clear(); }

 private:
  std::vector<std::unique_ptr<Macro>> macros_;
};

// Levels of menu items.
inline constexpr int kMenuTitleLevel = 0;
// Only items 0 to 1999 take part in the menu bar (ids 40000 to 41999).
inline constexpr int kShownMenuItems = 2000;
inline constexpr std::uint32_t kFirstMenuItemId = 40000;
inline constexpr std::uint32_t kNoCommandId = 0xFFFFFFFF;

struct MenuItemRecord {
  // 0 a top-level menu title, 1 an item of a menu or a submenu title, 2 an
  // item of a submenu.
  std::int8_t level = 0;
  // kAppliesInTextWindow, kAppliesInPageWindow, kIsSwitch (check mark).
  std::uint16_t flags = 0;
  std::optional<std::string> help;  // the menu prompt (GBK)
  // The menu text, with "&" before its mnemonic and a tab and the key text
  // after it; none for a separator.
  std::optional<std::string> text;
  const Macro* macro = nullptr;  // none for titles and separators
  // Set when the menu bar is built: 40000 plus the index, a framework id, or
  // kNoCommandId for titles and separators.
  std::uint32_t commandId = kNoCommandId;
};

class MenuItemList {
 public:
  MenuItemList() = default;
  MenuItemList(const MenuItemList&) = delete;
  MenuItemList& operator=(const MenuItemList&) = delete;

  MenuItemRecord& AddItem();
  // -1 when empty.
  int GetLastIndex() const { return static_cast<int>(items_.size()) - 1; }
  int GetCount() const { return static_cast<int>(items_.size()); }
  // nullptr when index is out of range.
  MenuItemRecord* GetItem(int index);
  const MenuItemRecord* GetItem(int index) const;
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<MenuItemRecord>> items_;
};

// The program's stores, filled once from the profile file at start-up.
extern KeyBindingTable theKeyBindings;
extern MacroStore theMacros;
extern MenuItemList theMenuItems;

}  // namespace app
