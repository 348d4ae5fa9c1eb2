#include "app/profile/macro_runner.h"

#include <algorithm>

#include "document/app_services.h"

namespace app {
namespace {

std::uint16_t UnitAt(std::span<const std::uint8_t> macro, std::size_t i) {
  return static_cast<std::uint16_t>(macro[i] | (macro[i + 1] << 8));
}

// Types the n bytes of a literal text: a byte of 0x80 or more with the next
// one as a two-byte character; a lead byte that is the last byte ends it.
void TypeText(std::span<const std::uint8_t> text, const std::function<MacroExecutor&()>& activeExecutor) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = text[i] >= 0x80 ? 2 : 1;
    if (i + length > text.size()) break;
    activeExecutor().InsertTextAtCaret(std::string_view(reinterpret_cast<const char*>(text.data() + i), length));
    i += length;
  }
}

}  // namespace

void RunMacro(std::span<const std::uint8_t> macro, const std::function<MacroExecutor&()>& activeExecutor) {
  // The status line tells what the keys did: a waiting key sequence's text
  // goes before the first code runs, also when that code opens a window
  // that waits for the user.
  document::CommandStatusText() = document::ReadyStatusText();
  document::CurrentShell().SetStatusText(document::CommandStatusText());
  std::size_t i = 0;
  while (i + 1 < macro.size()) {
    const std::uint16_t unit = UnitAt(macro, i);
    if (unit == 0) break;
    i += 2;
    if (unit != kStringCommand) {
      activeExecutor().ExecuteCommand(unit);
      continue;
    }
    if (i + 1 >= macro.size()) break;
    const std::size_t count = UnitAt(macro, i);
    i += 2;
    // A count that runs past the macro is cut at its end.
    const std::size_t n = std::min(count, macro.size() - i);
    TypeText(macro.subspan(i, n), activeExecutor);
    i += count + (count & 1);
  }
  document::CurrentShell().SetStatusText(document::CommandStatusText());
}

void RecordingExecutor::ExecuteCommand(CommandCode code) { calls.push_back(CommandCodeText(code)); }

void RecordingExecutor::InsertTextAtCaret(std::string_view character) {
  calls.push_back("type " + std::string(character));
}

void RunMacro(std::span<const std::uint8_t> macro, MacroExecutor& executor) {
  RunMacro(macro, [&executor]() -> MacroExecutor& { return executor; });
}

}  // namespace app
