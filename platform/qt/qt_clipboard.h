// The desktop's clipboard (QClipboard) behind the model's Clipboard: each
// format of an entry goes under its MIME type (plain text as Unicode text).
#pragma once

#include "platform/clipboard.h"

namespace platform {

class QtClipboard : public Clipboard {
 public:
  // None while the program has no Qt application.
  std::optional<ClipboardData> Read() override;
  bool Write(const ClipboardData& data) override;
};

}  // namespace platform
