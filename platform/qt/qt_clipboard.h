// The desktop's clipboard (QClipboard) behind the model's Clipboard: each
// format of an entry goes under its MIME type (plain text as Unicode text).
//
// The entry read last is kept until the desktop says the clipboard changed:
// the bars ask for the paste state a few times a second, and each read of
// another program's entry is a round trip per format to it through the
// display server.
#pragma once

#include <QMetaObject>
#include <QPointer>

#include "platform/clipboard.h"

class QClipboard;

namespace platform {

class QtClipboard : public Clipboard {
 public:
  QtClipboard() = default;
  QtClipboard(const QtClipboard&) = delete;
  QtClipboard& operator=(const QtClipboard&) = delete;
  ~QtClipboard() override;

  // None while the program has no Qt application.
  std::optional<ClipboardData> Read() override;
  bool Write(const ClipboardData& data) override;

  // How many times the entry was read from the desktop's clipboard.
  int DesktopReads() const { return desktopReads_; }

 private:
  QPointer<QClipboard> watched_;
  QMetaObject::Connection changed_;
  std::optional<ClipboardData> kept_;
  int desktopReads_ = 0;
};

}  // namespace platform
