// The program's error boxes as the walk judges them. A box that says the
// program failed at its own work (a record not written, a file not saved, a
// print stopped, the undo journal broken) is a fault of the step that
// raised it; a box that refuses what the walk gave (a value out of range, a
// file of another kind, a wrong password, a command where it does not
// apply) is what the step may rightly raise. Every box with the stop icon
// must be in the table: one the walk does not know is reported, so that
// the table grows with the program's boxes instead of passing them by.
#pragma once

#include <string>
#include <string_view>

namespace walk {

struct BoxVerdict {
  // The box reports a fault of the program.
  bool fault = false;
  // Why a step may raise it, or what it means as a fault.
  std::string why;
};

// The verdict on a box the program showed: its text (UTF-8) and style (the
// message box style bits).
BoxVerdict JudgeBox(std::string_view text, unsigned style);

}  // namespace walk
