// The system clipboard as the model code sees it: one entry at a time, which
// may carry the same data in several formats at once (plain GBK text,
// Unicode text, Rich Text Format, HTML, and the program's own format, a few
// bytes under a MIME type of ours). The model reads and writes whole entries
// through the program-wide Clipboard; the window program installs one over
// the desktop's clipboard (qt_clipboard.h), tests install a
// RecordingClipboard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The MIME types the desktop clipboard carries the formats under.
inline constexpr std::string_view kOwnClipboardMimeType = "application/x-efad2000-mark";
inline constexpr std::string_view kRtfMimeType = "text/rtf";
inline constexpr std::string_view kRichTextMimeType = "text/richtext";
// Plain text in the GBK code page, beside the Unicode text.
inline constexpr std::string_view kGbkTextMimeType = "text/plain;charset=GBK";
// An embedded item in its private form, under the registered clipboard
// format "EFAD2000 OLE RECTITEM".
inline constexpr std::string_view kRectItemMimeType = "application/x-qt-windows-mime;value=\"EFAD2000 OLE RECTITEM\"";

// One clipboard entry; a format that is absent has no value.
struct ClipboardData {
  // Plain text in GBK bytes.
  std::optional<std::string> text;
  std::optional<std::u16string> unicodeText;
  // Rich Text Format, as its bytes.
  std::optional<std::string> rtf;
  // HTML as UTF-8: a page or fragment, or the Windows "HTML Format" with its
  // header of byte offsets.
  std::optional<std::string> html;
  // The program's own format.
  std::optional<std::vector<std::uint8_t>> own;
  // An embedded item: its stored data followed by its record.
  std::optional<std::vector<std::uint8_t>> rectItem;

  bool Empty() const { return !text && !unicodeText && !rtf && !html && !own && !rectItem; }
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The entry on the clipboard; none when the clipboard cannot be opened.
  virtual std::optional<ClipboardData> Read() = 0;
  // Empties the clipboard and puts the entry; false when the clipboard
  // cannot be opened (it is left as it was).
  virtual bool Write(const ClipboardData& data) = 0;
};

// The program-wide clipboard. Until one is installed, a RecordingClipboard
// of the process serves (copying and pasting work inside the program).
Clipboard& CurrentClipboard();
// Installs `c` (nullptr restores the built-in one); returns the old.
Clipboard* SetClipboard(Clipboard* c);

// Keeps the entry in memory and counts the calls; can be made to fail as a
// clipboard that another program holds open does.
class RecordingClipboard : public Clipboard {
 public:
  std::optional<ClipboardData> Read() override;
  bool Write(const ClipboardData& entry) override;

  // What the clipboard holds; tests put other programs' entries here.
  ClipboardData data;
  // The clipboard cannot be opened while set.
  bool unavailable = false;
  int reads = 0;
  int writes = 0;
};

// Installs a clipboard for the life of a scope.
class ScopedClipboard {
 public:
  explicit ScopedClipboard(Clipboard& c) : old_(SetClipboard(&c)) {}
  ~ScopedClipboard() { SetClipboard(old_); }
  ScopedClipboard(const ScopedClipboard&) = delete;
  ScopedClipboard& operator=(const ScopedClipboard&) = delete;

 private:
  Clipboard* old_;
};

}  // namespace platform
