// Linked into every test program: Qt's picture decoders and the process
// launcher are installed before any test runs, as the programs install them
// at start-up.
#include "platform/qt/qt_platform.h"

namespace {
[[maybe_unused]] const bool installed = (platform::InstallQtPlatform(), true);
}  // namespace
