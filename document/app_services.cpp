/*
 * Holds the program-wide state and the access to the installed shell. The shared objects are
 * function-local statics, built on first use, so the order in which source files are initialised
 * does not matter.
 */
#include "document/app_services.h"

#include "platform/cp936.h"

namespace document {

std::uint8_t BlockMarkingStep = 0;

ApplicationState& TheAppState() {
  static ApplicationState state;
  return state;
}

std::string& CommandStatusText() {
  // Starts as a copy, so replacing it leaves the ready text itself unchanged.
  static std::string text = ReadyStatusText();
  return text;
}

const std::string& ReadyStatusText() {
  static const std::string text = platform::G("^1就绪!  呼出菜单可使用 Esc 键");
  return text;
}

void RecordingShell::BeginProgress(std::string_view text, int, int) {
  progressTexts.emplace_back(text);
  ++progressDepth;
}

std::optional<std::string> RecordingShell::ChooseFileToOpen(std::string_view title, std::string_view, std::string_view,
                                                            bool fileMustExist) {
  fileDialogTitles.emplace_back(title);
  fileDialogMustExist.push_back(fileMustExist);
  // A used-up script counts as cancelled, as does an empty answer within it.
  if (fileAnswers.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(fileAnswers.front());
  fileAnswers.erase(fileAnswers.begin());
  return answer;
}

namespace {
RecordingShell& BuiltInShell() {
  static RecordingShell shell;
  return shell;
}
ShellServices* installed = nullptr;
}  // namespace

ShellServices& CurrentShell() { return installed ? *installed : BuiltInShell(); }

ShellServices* SetShell(ShellServices* s) {
  // May be null, which passed back in selects the built-in shell again; ScopedShell relies on this
  // to restore and nest.
  ShellServices* old = installed;
  installed = s;
  return old;
}

}  // namespace document
