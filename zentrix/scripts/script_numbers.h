// The two number forms of the AutoCAD scripts: the plain number text (0.5)
// and the compact number text (.5). Both are decimal with "." as the point,
// at most 15 significant digits, no trailing zeros and no blank; they differ
// only in the zero before the point for values strictly between -1 and 1.
#pragma once

#include <string>

namespace zentrix::scripts {

// Plain number text: 0.5, -0.5, 1234.5, 0.
std::string PlainNumber(double v);
// Compact number text: .5, -.5, 1234.5, 0.
std::string CompactNumber(double v);
// Compact number text with one blank in front of a value of 0 or more, as the
// kilometre totals row writes its totals (" 1234.5", "-12", " .25").
std::string SignedCompactNumber(double v);

}  // namespace zentrix::scripts
