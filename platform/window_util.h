// Plain parts of the window helpers (the Qt ones are in qt_window_util.h).
#pragma once

#include "platform/device_context.h"

namespace platform {

// How far a window rectangle must move to lie on a screen of the given size:
// -left when left is negative, else screen width - right when right is
// beyond it, else 0; likewise vertically with top and bottom.
Point ScreenShift(const Rect& window, int screenWidth, int screenHeight);

// 1 only while ActivateNextDocumentWindow runs; the page window consults it
// when it is resized.
inline int SwitchingDocumentWindow = 0;

}  // namespace platform
