/*
 * Hands out the clipboard in use: the one set last, or else a built-in one that keeps its entry in
 * memory and counts reads and writes.
 */
#include "platform/clipboard.h"

namespace platform {

namespace {
Clipboard* g_clipboard = nullptr;
}  // namespace

Clipboard& CurrentClipboard() {
  static RecordingClipboard builtIn;
  return g_clipboard ? *g_clipboard : builtIn;
}

// Null brings the built-in one back.
Clipboard* SetClipboard(Clipboard* c) {
  Clipboard* old = g_clipboard;
  g_clipboard = c;
  return old;
}

std::optional<ClipboardData> RecordingClipboard::Read() {
  ++reads;
  if (unavailable) return std::nullopt;
  return data;
}

bool RecordingClipboard::Write(const ClipboardData& entry) {
  ++writes;
  if (unavailable) return false;
  data = entry;
  return true;
}

}  // namespace platform
