// Shared helpers of the page-view tests.
#pragma once

#include "support/qt_app.h"

namespace pageview_test {

inline void EnsureGuiApp() { efadtest::EnsureQtApp(); }

}  // namespace pageview_test
