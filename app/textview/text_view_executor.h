// The text window's command executor: what it knows of each command code
// before it runs it. CEFADView::ExecuteCommand (text_view_executor.cpp)
// dispatches every code a key, a macro, a menu item or a tool button gives
// to its handler, with one undo record per editing command, and passes the
// codes a text window does not know to the application's fallback.
#pragma once

#include <span>
#include <string_view>

#include "app/profile/command_table.h"

namespace app {

// Command codes by their function words, as the executor names them.
namespace cmd {
constexpr CommandCode Code(const char (&s)[3]) { return MakeCommandCode(s[0], s[1]); }
}  // namespace cmd

// A row "guarded" does nothing while the document has a temporary block.
bool IsGuardedCommand(CommandCode code);
// A row that keeps a temporary block alive past its end.
bool KeepsTemporaryBlock(CommandCode code);
// The block-extending movements (33 to 40, CC, CD, D1, D2).
bool IsBlockExtendingCommand(CommandCode code);
// True when the text window has a row of its own for the code; the others
// go to the application's fallback.
bool IsTextViewCommand(CommandCode code);

// The commands whose editing operations this version does not have yet:
// each shows a status message saying so (with a beep) and changes nothing.
// One table, so that a command leaves it when its operation arrives.
struct UnavailableCommand {
  CommandCode code;
  std::string_view what;  // the missing operation, for the reader
};
std::span<const UnavailableCommand> UnavailableCommands();
bool IsUnavailableCommand(CommandCode code);

}  // namespace app
