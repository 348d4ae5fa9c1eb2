// Message boxes and questions. The model code asks through the program-wide
// Prompter; the window program installs one that shows real boxes, tests
// install a ScriptedPrompter that answers from a script and records every
// question, so no test ever waits for a person.
//
// Texts are GBK bytes, as everywhere in the model; the window implementation
// converts them at the edge.
#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Button sets, icons and default button: combined with | into a style, with
// the values the programs' message calls have always used.
enum MessageStyle : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_TYPEMASK = 0xF,
  MB_ICONSTOP = 0x10,  // error or refusal
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,  // warning
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,
  MB_DEFBUTTON1 = 0x000,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_DEFMASK = 0xF00,
};

// Answers.
enum MessageResult : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
};

// The buttons of a style in their order on the box.
std::vector<MessageResult> ButtonsOf(unsigned style);
// The answer a box gives when closed with its default button.
MessageResult DefaultAnswer(unsigned style);

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Shows `text` under `caption` with the style's icon and buttons; returns
  // the button chosen.
  virtual MessageResult MessageBox(std::string_view text, std::string_view caption, unsigned style) = 0;
  // A one-line input box; no value when cancelled.
  virtual std::optional<std::string> InputBox(std::string_view prompt, std::string_view caption,
                                              std::string_view initial) = 0;
  // A one-line entry whose characters are masked (passwords); no value when
  // cancelled. The answer is never recorded or logged; callers wipe it once
  // used. A prompter without one cancels.
  virtual std::optional<std::string> PasswordBox(std::string_view prompt, std::string_view caption) {
    (void)prompt;
    (void)caption;
    return std::nullopt;
  }
};

// The program-wide prompter. Until one is installed, a ScriptedPrompter with an
// empty script answers (every box with its default button).
Prompter& CurrentPrompter();
// Installs `p` (nullptr restores the built-in scripted one); returns the old.
Prompter* SetPrompter(Prompter* p);

// Short forms.
MessageResult AfxMessageBox(std::string_view text, unsigned style = MB_OK | MB_ICONEXCLAMATION);
MessageResult ShowMessage(std::string_view text, std::string_view caption, unsigned style);

// Answers from a script and records what was asked. With the script used up,
// a box gets its default answer and an input box is cancelled.
class ScriptedPrompter : public Prompter {
 public:
  struct Asked {
    std::string text;
    std::string caption;
    unsigned style = 0;
    bool isInput = false;
    bool isPassword = false;
  };

  MessageResult MessageBox(std::string_view text, std::string_view caption, unsigned style) override;
  std::optional<std::string> InputBox(std::string_view prompt, std::string_view caption,
                                      std::string_view initial) override;
  // Answers from the same input script; recorded with isPassword set and
  // without the answer.
  std::optional<std::string> PasswordBox(std::string_view prompt, std::string_view caption) override;

  void Answer(MessageResult r) { answers_.push_back(r); }
  void AnswerInput(std::optional<std::string> text) { inputs_.push_back(std::move(text)); }

  const std::vector<Asked>& asked() const { return asked_; }
  void Clear() {
    asked_.clear();
    answers_.clear();
    inputs_.clear();
  }

 private:
  std::vector<Asked> asked_;
  std::deque<MessageResult> answers_;
  std::deque<std::optional<std::string>> inputs_;
};

// The prompter of a job nobody watches (printing from the command line):
// every message goes to a stream (standard error) as a line of UTF-8 text
// and every question takes its default answer; input boxes are cancelled.
// Nothing waits for a person who is not there.
class StreamPrompter : public Prompter {
 public:
  explicit StreamPrompter(std::FILE* stream) : stream_(stream) {}
  MessageResult MessageBox(std::string_view text, std::string_view caption, unsigned style) override;
  std::optional<std::string> InputBox(std::string_view prompt, std::string_view caption,
                                      std::string_view initial) override;
  std::optional<std::string> PasswordBox(std::string_view prompt, std::string_view caption) override;

 private:
  void Write(std::string_view caption, std::string_view text);
  std::FILE* stream_;
};

// Installs a prompter for the life of a scope (tests, nested windows).
class ScopedPrompter {
 public:
  explicit ScopedPrompter(Prompter& p) : old_(SetPrompter(&p)) {}
  ~ScopedPrompter() { SetPrompter(old_); }
  ScopedPrompter(const ScopedPrompter&) = delete;
  ScopedPrompter& operator=(const ScopedPrompter&) = delete;

 private:
  Prompter* old_;
};

}  // namespace platform
