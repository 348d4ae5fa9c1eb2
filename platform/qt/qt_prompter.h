// The window implementation of Prompter: real message boxes and the one-line
// input box, over Qt Widgets. Only window code includes this header.
#pragma once

#include <string>

#include "platform/prompter.h"

class QWidget;

namespace platform {

class QtPrompter : public Prompter {
 public:
  // `defaultCaption` (GBK) titles boxes whose caption is empty.
  explicit QtPrompter(std::string defaultCaption = {}) : defaultCaption_(std::move(defaultCaption)) {}
  MessageResult MessageBox(std::string_view text, std::string_view caption, unsigned style) override;
  std::optional<std::string> InputBox(std::string_view prompt, std::string_view caption,
                                      std::string_view initial) override;
  std::optional<std::string> PasswordBox(std::string_view prompt, std::string_view caption) override;
  // Boxes are shown over this window when set.
  void SetParent(QWidget* parent) { parent_ = parent; }

 private:
  std::string defaultCaption_;
  QWidget* parent_ = nullptr;
};

}  // namespace platform
