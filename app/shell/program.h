// EFAD2000 as a program: what main() does, from the command line to the
// end of the event loop, so that a start can also be made under conditions
// set by the caller (a smaller address space, another folder).
#pragma once

namespace app {

// Runs the program with its command line; returns its exit code.
int RunEfad2000(int argc, char** argv);

}  // namespace app
