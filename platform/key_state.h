// The state of the keyboard and the system clock as the model code asks for
// them: whether Shift is held down (held at start-up or exit, it keeps the
// stored settings out of the way) and the millisecond tick count.
//
// The model never asks the window system itself: the window program installs
// the query (InstallQtKeyState in qt_key_state.h); until then Shift counts as
// released. Tests set the state with ScopedShiftKey.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace platform {

// Whether a Shift key is held down now.
bool IsShiftKeyDown();

using KeyStateQuery = std::function<bool()>;
// Installs the query behind IsShiftKeyDown (an empty one: always released);
// returns the old one.
KeyStateQuery SetShiftKeyQuery(KeyStateQuery query);

// Milliseconds since an arbitrary start, wrapping at 32 bits.
std::uint32_t TickCount();

// Holds the Shift key down (or up) for the life of a scope.
class ScopedShiftKey {
 public:
  explicit ScopedShiftKey(bool down) : old_(SetShiftKeyQuery([down] { return down; })) {}
  ~ScopedShiftKey() { SetShiftKeyQuery(std::move(old_)); }
  ScopedShiftKey(const ScopedShiftKey&) = delete;
  ScopedShiftKey& operator=(const ScopedShiftKey&) = delete;

 private:
  KeyStateQuery old_;
};

}  // namespace platform
