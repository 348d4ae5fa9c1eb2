// The program-wide drawing target and printer resolution. They live with the
// text foundation, whose line engine reads them; the page window, preview
// and printing set them through this header.
#pragma once

#include "textcore/output_target.h"

namespace pageview {

using textcore::OutputTarget;
using textcore::PrinterResolution;
using textcore::ScopedOutputTarget;

}  // namespace pageview
