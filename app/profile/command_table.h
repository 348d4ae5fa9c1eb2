// The program's fixed vocabulary of commands. Every operation a key, a menu
// item, a tool button or a macro can start is a command code of two ASCII
// characters; the command table gives each one the function word by which
// the profile file names it, the default menu text, the help text shown as
// the menu prompt, and the editing windows in which it applies.
//
// The executors dispatch on the code itself; the table is read by the
// profile loader and the key-command list.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace app {

// Two ASCII characters, the first in the high byte: "01" is 0x3031. Inside a
// macro a code is one 16-bit little-endian unit. 0 is no command and ends a
// macro.
using CommandCode = std::uint16_t;

constexpr CommandCode MakeCommandCode(char first, char second) {
  return static_cast<CommandCode>((static_cast<unsigned char>(first) << 8) | static_cast<unsigned char>(second));
}

// "I9" (String): the marker of literal text in a macro, followed by a byte
// count and the text; no executor runs it as a command.
inline constexpr CommandCode kStringCommand = 0x4939;

// Row flags.
enum CommandFlag : std::uint8_t {
  kAppliesInTextWindow = 0x01,
  kAppliesInPageWindow = 0x02,
  kIsSwitch = 0x04,  // its menu item carries a check mark
};

struct CommandRow {
  CommandCode code;
  std::uint8_t flags;
  std::string_view functionWord;  // ASCII, unique without regard to case
  std::string_view menuText;      // GBK
  std::string_view helpText;      // GBK, may start with a status icon "^1".."^8"; empty: none
  bool HasHelpText() const { return !helpText.empty(); }
};

// The 236 rows in their fixed order (not sorted by code).
std::span<const CommandRow> CommandTable();

// The index of the first row with the code, or -1.
int FindCommandRow(CommandCode code);
// The row with the code, or nullptr.
const CommandRow* FindCommand(CommandCode code);
// The index of the row whose function word equals name without regard to
// ASCII case (compared whole), or -1.
int FindFunctionWord(std::string_view name);

// "I9" for 0x4939.
std::string CommandCodeText(CommandCode code);

}  // namespace app
