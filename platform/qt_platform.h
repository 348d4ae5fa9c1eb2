// What a window program installs at start-up before anything else runs: the
// picture decoders and the process launcher (the model code reaches both
// through platform/'s plain interfaces).
#pragma once

namespace platform {

void InstallQtPlatform();

}  // namespace platform
