// What a window program installs at start-up before anything else runs: the
// picture decoders, the process launcher and the screen's measuring context
// (the model code reaches them through platform/'s plain interfaces).
#pragma once

namespace platform {

void InstallQtPlatform();

// Qt's drawing spreads large fills, conversions and scalings over the
// threads of its global pool and waits for all of them; a thread the system
// cannot make when it is asked for (short of memory) leaves that wait
// without end. This makes the pool's threads now, with small stacks, and
// keeps them for the whole run, so that drawing never needs another thread.
// Returns the number of threads the pool keeps.
int ReserveQtWorkerThreads();

}  // namespace platform
