// What the document needs of the application around it, in the document's
// terms: the application state that the open and new-document routing
// prepares for the document (ApplicationState), and the shell's services
// (status line, the running command's status text, progress display, beep,
// the out-of-memory report and the file dialog). The window program installs
// its shell; tests install a RecordingShell, which is also what answers
// until one is installed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/files/view_state.h"

namespace document {

class CDocumentBase;

// The file coding the open routing prepared for the file being opened: 56
// bytes copied as one block into the document (coding, key, password).
struct PreparedCoding {
  std::uint32_t m_fileCoding = 0;
  std::array<std::uint8_t, 16> m_fileKey{};
  std::array<char, 36> m_password{};
};

// The application's state the document reads (each member set by the
// routing that opens or makes a document and cleared after use).
struct ApplicationState {
  std::optional<PreparedCoding> preparedCoding;
  // Path of a file being opened through a text converter (empty: none).
  std::string converterOpenPath;
  // A new document based on a sample file: its path and the new-document
  // mode (-1 to -4, or 0 and above with a sample path).
  std::string samplePath;
  int newDocumentMode = 0;
  // Copied into each new document's first-empty flag (set while the empty
  // document of start-up is made).
  int startupMarker = 0;
  // Set while the help command opens the help document.
  bool openingHelpDocument = false;
  // Set while an auxiliary document is opened; suppresses closing the first
  // empty document.
  bool openingHelperDocument = false;
  // The view state remembered for the file being opened from the recent-file
  // list.
  std::optional<ViewState> rememberedViewState;
  // Page-window values of the help document when it last closed.
  int helpFitMode = 0;
  int helpTextAreaOnly = 0;
  int helpLine = 0;
  // What the save dialog is saving: 1 an own document, 2 a template, 3
  // another format (set while it runs).
  int lastSaveKind = 0;
  bool helpValuesValid = false;
  // The "text area only" setting for new documents (application settings).
  int newDocumentTextAreaOnly = 0;
  // Load problems to report through the main frame's commands 185 and 186.
  int loadProblemMessageId = 0;
  unsigned loadProblemStyle = 0;
  int loadProblemNumber = 0;
  int newerVersionMessageId = 0;
  unsigned newerVersionStyle = 0;
  int newerVersionDistance = 0;

  void Reset() { *this = ApplicationState(); }
};

// The program's one application state.
ApplicationState& TheAppState();

// The running command's status text: set to the ready text before a command
// runs, shown on the status line after it; the command's first message
// replaces it.
std::string& CommandStatusText();
// "^1就绪!  呼出菜单可使用 Esc 键" (GBK).
const std::string& ReadyStatusText();

// The text view's block-marking step (0 none, 1 start marked, 2 extended);
// every recorded command ends a marking sequence.
extern std::uint8_t BlockMarkingStep;

class ShellServices {
 public:
  virtual ~ShellServices() = default;
  // Pane 0 of the main status bar.
  virtual void SetStatusText(std::string_view text) = 0;
  virtual std::string GetStatusText() const = 0;
  // The status bar's progress display; calls nest, the outermost counts.
  virtual void BeginProgress(std::string_view text, int delayMs, int flag) = 0;
  virtual void SetProgress(int percent) = 0;
  virtual void EndProgress() = 0;
  // Whether the user asked to stop the operation whose progress is shown
  // (the display's stop button or Esc). Operations that may be stopped ask
  // it as they go; asking lets the window's events run.
  virtual bool ProgressStopRequested() { return false; }
  virtual void Beep(int frequency, int durationMs) = 0;
  // "内存不够,程序不能继续运行!" and the program closes.
  virtual void ReportOutOfMemory() = 0;
  // The file dialog with previews, for opening: the chosen path, or none
  // when cancelled. Unless `fileMustExist`, the name of a file that does not
  // exist yet is taken too (a file the caller is going to write).
  virtual std::optional<std::string> ChooseFileToOpen(std::string_view title, std::string_view filter,
                                                      std::string_view initialPath, bool fileMustExist = true) = 0;
  // Shows an open document in its window, made when it has none, in front
  // of the other document windows (a document the program generated for
  // the user: a report, a list, manuscript paper).
  virtual void ShowDocument(CDocumentBase& /*doc*/) {}
};

// Records every call; answers the file dialog from a script (cancelled when
// the script is used up).
class RecordingShell : public ShellServices {
 public:
  void SetStatusText(std::string_view text) override { statusText = text; }
  std::string GetStatusText() const override { return statusText; }
  void BeginProgress(std::string_view text, int delayMs, int flag) override;
  void SetProgress(int percent) override { progress.push_back(percent); }
  void EndProgress() override { --progressDepth; }
  // Answers yes from the (stopAfter + 1)-th question on; never when
  // stopAfter is negative.
  bool ProgressStopRequested() override { return stopAfter >= 0 && ++stopQuestions > stopAfter; }
  void Beep(int frequency, int durationMs) override { beeps.push_back({frequency, durationMs}); }
  void ReportOutOfMemory() override { ++outOfMemoryReports; }
  std::optional<std::string> ChooseFileToOpen(std::string_view title, std::string_view filter,
                                              std::string_view initialPath, bool fileMustExist = true) override;
  void ShowDocument(CDocumentBase& doc) override { shownDocuments.push_back(&doc); }

  struct BeepCall {
    int frequency;
    int durationMs;
  };
  std::string statusText;
  std::vector<std::string> progressTexts;
  std::vector<int> progress;
  int progressDepth = 0;
  int stopAfter = -1;
  int stopQuestions = 0;
  std::vector<BeepCall> beeps;
  int outOfMemoryReports = 0;
  std::vector<std::optional<std::string>> fileAnswers;  // taken from the front
  std::vector<std::string> fileDialogTitles;
  std::vector<bool> fileDialogMustExist;  // each dialog's: whether only an existing file is taken
  std::vector<CDocumentBase*> shownDocuments;
};

ShellServices& CurrentShell();
// Installs `s` (nullptr: the built-in recording one); returns the old one.
ShellServices* SetShell(ShellServices* s);

class ScopedShell {
 public:
  explicit ScopedShell(ShellServices& s) : old_(SetShell(&s)) {}
  ~ScopedShell() { SetShell(old_); }
  ScopedShell(const ScopedShell&) = delete;
  ScopedShell& operator=(const ScopedShell&) = delete;

 private:
  ShellServices* old_;
};

}  // namespace document
