// The screen's measuring context: the device context the model code measures
// text with when no drawing is under way (the layout of a document, the
// attributes at a place of its text). The window program installs the maker
// (InstallQtPlatform); until then there is none, and whatever needs to
// measure finds nothing to measure with.
//
// Also the flag that keeps background work out of the user's way: the
// windows' input handlers raise it when a key or a mouse button arrives, and
// work done in idle steps stops at the next point where it can stop; the idle
// timer lowers it when it next runs, since by then the input was handled.
#pragma once

#include <functional>
#include <memory>

#include "platform/device_context.h"

namespace platform {

using ScreenContextMaker = std::function<std::unique_ptr<DeviceContext>()>;

// Installs the maker (an empty one: none); returns the old one.
ScreenContextMaker SetScreenContextMaker(ScreenContextMaker maker);
// A new context at the screen's resolution in MM_TEXT, or none when no maker
// is installed.
std::unique_ptr<DeviceContext> CreateScreenContext();

// Keyboard or mouse-button input is waiting to be handled.
bool IsInputPending();
void SetInputPending(bool pending);

}  // namespace platform
