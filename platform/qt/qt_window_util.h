// Small window, input and message functions shared by the windows.
#pragma once

#include <string_view>

#include "platform/window_util.h"

class QComboBox;
class QMdiArea;
class QWidget;

namespace platform {

// Moves the window (no resize, no activation, no change of stacking), then
// keeps it on the screen.
void MoveWindowOnScreen(QWidget* window, int x, int y);
// Moves the window by ScreenShift against the size of its screen.
void KeepWindowOnScreen(QWidget* window);
// Sets the window's title (or a label's or button's text) from GBK, only
// when it differs.
void SetWindowTextIfChanged(QWidget* window, std::string_view gbk);
// 0 for a negative index; selects the item when the index is below the item
// count (returning the index), else returns the count.
int SelectComboIndex(QComboBox* combo, int index);
// Whether the primary mouse button is down now.
bool IsPrimaryButtonDown();
// Activates the next document window, with SwitchingDocumentWindow set for
// the time of it.
void ActivateNextDocumentWindow(QMdiArea* area);
// Lets pending paint events run until none is left.
void PumpPaintMessages();
// Runs all pending events; false when the application is quitting.
bool PumpAllMessages();
// The owner of a dialog shown now when the caller names none: the active
// modal dialog, else the active window, but never a window that deletes
// itself when it closes (the splash window closing on its timer, a preview
// closing with its document) nor one inside such a window: a dialog owned
// by it would be deleted under the caller's feet. The owner of that window
// is taken instead; none when no window is left.
QWidget* DialogParent();

}  // namespace platform
