#include "app/profile/key_bindings.h"

#include <algorithm>

#include "platform/cp936.h"

namespace app {

KeyBindingTable theKeyBindings;
MacroStore theMacros;
MenuItemList theMenuItems;

namespace {

// Whether a is a proper prefix of b: at the first place where they differ a
// has 0 and b does not.
bool IsProperPrefix(const KeySequence& a, const KeySequence& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return a[i] == 0 && b[i] != 0;
  return false;
}

}  // namespace

const KeyBinding* KeyBindingTable::GetEntry(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &entries_[static_cast<std::size_t>(index)];
}

const Macro* KeyBindingTable::GetMacro(int index) const {
  const KeyBinding* b = GetEntry(index);
  return b ? b->macro : nullptr;
}

int KeyBindingTable::GetMenuLevel(int index) const {
  const KeyBinding* b = GetEntry(index);
  return b ? b->menuLevel : 0;
}

int KeyBindingTable::FindPosition(const KeySequence& keys) const {
  int base = 0;
  int n = GetCount();
  while (n > 0) {
    const int mid = base + n / 2;
    const KeySequence& at = entries_[static_cast<std::size_t>(mid)].keys;
    if (keys == at) return mid;
    if (keys < at) {
      n /= 2;
    } else {
      base = mid + 1;
      n -= n / 2 + 1;
    }
  }
  return base;
}

int KeyBindingTable::AddBinding(const KeySequence& keys, const Macro* macro, int menuLevel) {
  KeySequence masked = keys;
  for (KeyCode& k : masked) k &= kKeyBindingBits;
  const int p = entries_.empty() ? 0 : FindPosition(masked);
  if (p < GetCount()) {
    const KeySequence& at = entries_[static_cast<std::size_t>(p)].keys;
    if (at == masked || IsProperPrefix(masked, at)) return 0;
  }
  if (p > 0 && IsProperPrefix(entries_[static_cast<std::size_t>(p - 1)].keys, masked)) return 0;
  entries_.insert(entries_.begin() + p, KeyBinding{masked, macro, static_cast<std::int8_t>(menuLevel)});
  // A pending sequence refers to indexes that have moved.
  ResetPending();
  return 1;
}

int KeyBindingTable::MatchKey(KeyCode key, const Macro*& macro, int& firstCandidate) {
  const KeyCode k = key & kKeyBindingBits;
  const bool pending = pendingFirst_ >= 0;
  // A key held down, and Shift, Ctrl or Alt pressed alone (let go and
  // pressed again between the keys of a sequence), change nothing: the
  // sequence goes on whether or not Ctrl stays down.
  if (IsBareModifierKey(k)) {
    if (!pending) return -1;
    firstCandidate = pendingFirst_;
    return candidateCount_;
  }
  if (pending && (key & kKeyRepeat)) {
    firstCandidate = pendingFirst_;
    return candidateCount_;
  }
  const int first = pending ? pendingFirst_ : 0;
  const int end = pending ? pendingFirst_ + candidateCount_ : GetCount();
  const std::size_t place = static_cast<std::size_t>(matchedCount_);
  int found = -1;
  for (int i = first; i < end; ++i) {
    if (entries_[static_cast<std::size_t>(i)].keys[place] == k) {
      found = i;
      break;
    }
  }
  if (found < 0) {
    ResetPending();
    return -1;
  }
  ++matchedCount_;
  const KeyBinding& hit = entries_[static_cast<std::size_t>(found)];
  if (matchedCount_ == 4 || hit.keys[static_cast<std::size_t>(matchedCount_)] == 0) {
    ResetPending();
    macro = hit.macro;
    return 0;
  }
  // The bindings that share the keys typed so far stand together; only
  // those within the earlier candidates share the earlier keys as well.
  int count = 0;
  for (int i = found; i < end && entries_[static_cast<std::size_t>(i)].keys[place] == k; ++i) ++count;
  pendingFirst_ = found;
  candidateCount_ = count;
  firstCandidate = found;
  return count;
}

std::string KeyBindingTable::FormatPendingKeys() const {
  if (pendingFirst_ < 0 || matchedCount_ == 0) return {};
  const KeyBinding& b = entries_[static_cast<std::size_t>(pendingFirst_)];
  std::string out;
  for (int i = 0; i < matchedCount_; ++i) {
    if (i > 0) out += ',';
    out += FormatKeyName(b.keys[static_cast<std::size_t>(i)]);
  }
  return out;
}

void KeyBindingTable::ResetPending() {
  pendingFirst_ = -1;
  matchedCount_ = 0;
  candidateCount_ = 0;
}

void KeyBindingTable::Clear() {
  entries_.clear();
  ResetPending();
}

std::string PendingKeysStatusText(const KeyBindingTable& table, int candidates) {
  return "^4" + table.FormatPendingKeys() + platform::G(" 还需继续敲键[可选数=") + std::to_string(candidates) + "]";
}

const Macro* MacroStore::Add(std::span<const std::uint8_t> bytes) {
  auto macro = std::make_unique<Macro>(bytes.begin(), bytes.end());
  macro->push_back(0);
  macro->push_back(0);
  macros_.push_back(std::move(macro));
  return macros_.back().get();
}

MenuItemRecord& MenuItemList::AddItem() {
  items_.push_back(std::make_unique<MenuItemRecord>());
  return *items_.back();
}

MenuItemRecord* MenuItemList::GetItem(int index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

const MenuItemRecord* MenuItemList::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

}  // namespace app
