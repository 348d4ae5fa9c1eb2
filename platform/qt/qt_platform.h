// What a window program installs at start-up before anything else runs: the
// picture decoders, the process launcher and the screen's measuring context
// (the model code reaches them through platform/'s plain interfaces).
#pragma once

namespace platform {

void InstallQtPlatform();

}  // namespace platform
