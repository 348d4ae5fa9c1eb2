// The window program's answer to IsShiftKeyDown: the keyboard state the
// window system reports at the moment of the question.
#pragma once

namespace platform {

// Installs the query; needs the application object to exist when asked.
void InstallQtKeyState();

}  // namespace platform
