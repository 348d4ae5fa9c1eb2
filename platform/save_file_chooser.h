// The save dialog as the model code asks for it: a title, the file types to
// offer (the 1-based index of the chosen type comes back), a starting name,
// and the storage mode and password the dialog shows beside the name. The
// window program installs a chooser that shows a real dialog; until then,
// and in tests, a ScriptedSaveFileChooser answers from a script (cancelled
// when the script is used up) and records every request.
//
// Texts and paths are GBK bytes, as everywhere in the model.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SaveFileType {
  std::string text;     // " EFAD2000文档 (*.vtd)"
  std::string pattern;  // "*.vtd"
};

struct SaveFileRequest {
  std::string title;
  std::string defaultExtension;  // without the dot
  std::string initialPath;
  std::vector<SaveFileType> types;
  int typeIndex = 1;  // 1-based, preselected
  // Storage mode 0 to 3 and the password the dialog starts with, and the
  // purpose text it holds for the password.
  int storageMode = 0;
  std::string password;
  std::string passwordPurpose;
  bool overwritePrompt = true;
};

struct SaveFileAnswer {
  std::string path;
  int typeIndex = 1;
  int storageMode = 0;
  std::string password;
  std::string passwordPurpose;
};

class SaveFileChooser {
 public:
  virtual ~SaveFileChooser() = default;
  // The chosen file, or none when the dialog was cancelled.
  virtual std::optional<SaveFileAnswer> ChooseSaveFile(const SaveFileRequest& request) = 0;
};

// The program-wide chooser; a ScriptedSaveFileChooser with an empty script
// until one is installed.
SaveFileChooser& CurrentSaveFileChooser();
// Installs `c` (nullptr restores the built-in scripted one); returns the old.
SaveFileChooser* SetSaveFileChooser(SaveFileChooser* c);

class ScriptedSaveFileChooser : public SaveFileChooser {
 public:
  std::optional<SaveFileAnswer> ChooseSaveFile(const SaveFileRequest& request) override;
  // The next answer: a path with a type index; storage mode and password as
  // the request preset them unless given.
  void Answer(std::optional<SaveFileAnswer> answer) { answers_.push_back(std::move(answer)); }
  void Answer(std::string path, int typeIndex) {
    SaveFileAnswer a;
    a.path = std::move(path);
    a.typeIndex = typeIndex;
    a.storageMode = -1;  // as preset
    answers_.push_back(std::move(a));
  }
  const std::vector<SaveFileRequest>& requests() const { return requests_; }

 private:
  std::deque<std::optional<SaveFileAnswer>> answers_;
  std::vector<SaveFileRequest> requests_;
};

class ScopedSaveFileChooser {
 public:
  explicit ScopedSaveFileChooser(SaveFileChooser& c) : old_(SetSaveFileChooser(&c)) {}
  ~ScopedSaveFileChooser() { SetSaveFileChooser(old_); }
  ScopedSaveFileChooser(const ScopedSaveFileChooser&) = delete;
  ScopedSaveFileChooser& operator=(const ScopedSaveFileChooser&) = delete;

 private:
  SaveFileChooser* old_;
};

}  // namespace platform
