// Every test of this program starts from the same program-wide settings.
#include "app/settings_per_test.h"

namespace {
[[maybe_unused]] const bool settingsPerTestInstalled = apptest::InstallSettingsPerTest();
}  // namespace
