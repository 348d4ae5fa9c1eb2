/*
 * Holds the installed maker and a plain input flag, both shared by the whole program.
 */
#include "platform/screen_context.h"

#include <utility>

namespace platform {

namespace {
ScreenContextMaker& Maker() {
  static ScreenContextMaker maker;
  return maker;
}
bool inputPending = false;
}  // namespace

ScreenContextMaker SetScreenContextMaker(ScreenContextMaker maker) { return std::exchange(Maker(), std::move(maker)); }

std::unique_ptr<DeviceContext> CreateScreenContext() {
  const ScreenContextMaker& maker = Maker();
  // An empty std::function throws when called, so the maker is tested first.
  return maker ? maker() : nullptr;
}

bool IsInputPending() { return inputPending; }
void SetInputPending(bool pending) { inputPending = pending; }

}  // namespace platform
