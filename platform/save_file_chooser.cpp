/*
 * Holds the program-wide chooser as a pointer, with a scripted one standing in while it is null.
 */
#include "platform/save_file_chooser.h"

namespace platform {
namespace {

SaveFileChooser*& InstalledChooser() {
  static SaveFileChooser* c = nullptr;
  return c;
}

ScriptedSaveFileChooser& FallbackChooser() {
  static ScriptedSaveFileChooser c;
  return c;
}

}  // namespace

SaveFileChooser& CurrentSaveFileChooser() {
  SaveFileChooser* c = InstalledChooser();
  return c ? *c : FallbackChooser();
}

SaveFileChooser* SetSaveFileChooser(SaveFileChooser* c) {
  SaveFileChooser* old = InstalledChooser();
  InstalledChooser() = c;
  return old;
}

std::optional<SaveFileAnswer> ScriptedSaveFileChooser::ChooseSaveFile(const SaveFileRequest& request) {
  // Recorded first, so a request that ends as cancelled is kept too.
  requests_.push_back(request);
  if (answers_.empty()) return std::nullopt;
  std::optional<SaveFileAnswer> answer = std::move(answers_.front());
  answers_.pop_front();
  // Mode -1 takes all three from the request: preset 2 comes back as 2, and the answer's own
  // password is overwritten.
  if (answer && answer->storageMode < 0) {
    answer->storageMode = request.storageMode;
    answer->password = request.password;
    answer->passwordPurpose = request.passwordPurpose;
  }
  return answer;
}

}  // namespace platform
