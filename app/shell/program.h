// EFAD2000 as a program: what main() does, from the command line to the
// end of the event loop, so that a start can also be made under conditions
// set by the caller (a smaller address space, another folder).
#pragma once

class QWidget;

namespace app {

// Runs the program with its command line; returns its exit code.
int RunEfad2000(int argc, char** argv);

// What a start measured with EFAD2000_CLOSE_WHEN_SHOWN does once its event
// loop runs: waits until the window is on the screen and painted whole, as
// the user first sees it, with what that paint asked for, and closes it as
// the user closes it, so that the run ends through the ordinary exit.
void PaintWholeAndClose(QWidget& window);

}  // namespace app
