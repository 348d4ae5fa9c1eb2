// Running a macro: each command code goes to the executor of the active
// editing window, and literal text is typed at its caret one character at a
// time. The window code provides the executors; the runner looks the active
// one up anew for every unit, since a command may change it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/profile/command_table.h"

namespace app {

class MacroExecutor {
 public:
  virtual ~MacroExecutor() = default;
  // Carries out one command code (codes the window does not know are passed
  // on by the executor itself).
  virtual void ExecuteCommand(CommandCode code) = 0;
  // Types one character (one byte or a two-byte GBK pair) at the caret.
  virtual void InsertTextAtCaret(std::string_view character) = 0;
};

// An executor that records what it was asked, for tests and for windows
// that are not there yet: "01" for a command, "type " and the character for
// typing.
class RecordingExecutor : public MacroExecutor {
 public:
  void ExecuteCommand(CommandCode code) override;
  void InsertTextAtCaret(std::string_view character) override;
  std::vector<std::string> calls;
};

// Runs the macro's units up to the unit 0 (or the end of the bytes).
// activeExecutor gives the executor of the window that is active at that
// moment: the page window, else the text window, else the window the macro
// was started from. The running command's status text starts as the ready
// text and is shown on the status line when the macro has run.
void RunMacro(std::span<const std::uint8_t> macro, const std::function<MacroExecutor&()>& activeExecutor);
void RunMacro(std::span<const std::uint8_t> macro, MacroExecutor& executor);

}  // namespace app
