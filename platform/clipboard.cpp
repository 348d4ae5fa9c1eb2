#include "platform/clipboard.h"

namespace platform {

namespace {
Clipboard* g_current = nullptr;
}  // namespace

Clipboard& CurrentClipboard() {
  static RecordingClipboard builtIn;
  return g_current ? *g_current : builtIn;
}

Clipboard* SetClipboard(Clipboard* c) {
  Clipboard* old = g_current;
  g_current = c;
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
