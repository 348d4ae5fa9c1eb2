// What the long loops of the editing commands (replace all shown one by one,
// reading mode) need of the windows while they run on the user-interface
// thread: sleeping between steps, the user's pending key and mouse input, and
// the caret of the document's first text window. The window program installs
// them; without them a loop neither sleeps nor sees input, and nothing shows.
#pragma once

#include <functional>

namespace document {
class CEFADDoc;
}

namespace editing {

// The input that waited when a loop looked.
struct PendingInput {
  // A key was pressed (key releases are taken off and never reported).
  bool keyPressed = false;
  // A mouse button was pressed or double-clicked.
  bool buttonPressed = false;
  // The pointer moved; its position in screen coordinates.
  bool moved = false;
  int x = 0;
  int y = 0;
};

struct UserInputHooks {
  // Sleeps for the milliseconds (0: returns at once).
  std::function<void(int ms)> sleep;
  // Looks at the pending input and takes off at most one key message and one
  // mouse message. With leaveStops a key press or a button press stays
  // waiting for the program to handle once the loop has ended; without it
  // it is taken off and handled by nobody.
  std::function<PendingInput(bool leaveStops)> takeInput;
  // Puts the caret of the document's first text window that has a size on
  // the byte column of the line (scrolling as needed); false when no such
  // window exists.
  std::function<bool(document::CEFADDoc&, int line, int column)> placeCaret;
};

UserInputHooks& TheUserInputHooks();

// The hooks' calls, doing nothing when a hook is missing.
void SleepMs(int ms);
PendingInput TakePendingInput(bool leaveStops);

}  // namespace editing
