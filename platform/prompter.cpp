/*
 * Routes message boxes and input questions to one program-wide Prompter. AfxMessageBox and
 * ShowMessage ask CurrentPrompter, which falls back on a ScriptedPrompter while the slot is null.
 * ScriptedPrompter records each question and answers from its queues; StreamPrompter writes the
 * text to its stream and answers at once. Where no answer is scripted, both take a box's answer
 * from DefaultAnswer.
 */
#include "platform/prompter.h"

#include "platform/cp936.h"

namespace platform {
namespace {

ScriptedPrompter& SilentPrompter() {
  static ScriptedPrompter p;
  return p;
}

Prompter*& PrompterSlot() {
  static Prompter* p = nullptr;
  return p;
}

}  // namespace

std::vector<MessageResult> ButtonsOf(unsigned style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    // An unknown button set is treated as a plain OK box, so the list is never empty and
    // DefaultAnswer can call front().
    default: return {IDOK};
  }
}

MessageResult DefaultAnswer(unsigned style) {
  auto buttons = ButtonsOf(style);
  // MB_DEFBUTTON2 is 0x100, so the shift gives index 1, which is IDNO for MB_YESNO. An index past
  // the last button, such as MB_DEFBUTTON3 on a two-button box, falls back to the first.
  std::size_t idx = (style & MB_DEFMASK) >> 8;
  return idx < buttons.size() ? buttons[idx] : buttons.front();
}

Prompter& CurrentPrompter() {
  Prompter* p = PrompterSlot();
  return p ? *p : SilentPrompter();
}

Prompter* SetPrompter(Prompter* p) {
  Prompter* old = PrompterSlot();
  PrompterSlot() = p;
  return old;
}

MessageResult AfxMessageBox(std::string_view text, unsigned style) {
  return CurrentPrompter().MessageBox(text, {}, style);
}

MessageResult ShowMessage(std::string_view text, std::string_view caption, unsigned style) {
  return CurrentPrompter().MessageBox(text, caption, style);
}

MessageResult ScriptedPrompter::MessageBox(std::string_view text, std::string_view caption, unsigned style) {
  asked_.push_back({std::string(text), std::string(caption), style, false});
  if (answers_.empty()) return DefaultAnswer(style);
  // The scripted answer is returned without checking that the style has such a button.
  MessageResult r = answers_.front();
  answers_.pop_front();
  return r;
}

std::optional<std::string> ScriptedPrompter::InputBox(std::string_view prompt, std::string_view caption,
                                                      std::string_view) {
  asked_.push_back({std::string(prompt), std::string(caption), 0, true});
  if (inputs_.empty()) return std::nullopt;
  auto r = std::move(inputs_.front());
  inputs_.pop_front();
  return r;
}

std::optional<std::string> ScriptedPrompter::PasswordBox(std::string_view prompt, std::string_view caption) {
  Asked asked{std::string(prompt), std::string(caption), 0, true};
  asked.isPassword = true;
  asked_.push_back(std::move(asked));
  // This is the queue InputBox uses, so a script must list texts and passwords in the order they
  // are asked for.
  if (inputs_.empty()) return std::nullopt;
  auto r = std::move(inputs_.front());
  inputs_.pop_front();
  return r;
}

void StreamPrompter::Write(std::string_view caption, std::string_view text) {
  std::string line = GbkToUtf8(caption.empty() ? std::string_view("EFAD2000") : caption);
  line += ": ";
  line += GbkToUtf8(text);
  // Breaks become spaces before the final line feed is added, so each message stays on one line.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream_);
  std::fflush(stream_);
}

MessageResult StreamPrompter::MessageBox(std::string_view text, std::string_view caption, unsigned style) {
  Write(caption, text);
  return DefaultAnswer(style);
}

std::optional<std::string> StreamPrompter::InputBox(std::string_view prompt, std::string_view caption,
                                                    std::string_view initial) {
  (void)initial;
  Write(caption, prompt);
  return std::nullopt;
}

std::optional<std::string> StreamPrompter::PasswordBox(std::string_view prompt, std::string_view caption) {
  Write(caption, prompt);
  return std::nullopt;
}

}  // namespace platform
