// UTF-8 text, as most programs on this system write it: recognising it, and
// reading it as GBK lines with the line rules of the UTF-16 text reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace document {

// True when the bytes start with the UTF-8 mark EF BB BF.
bool HasUtf8Mark(std::span<const std::uint8_t> bytes);

// Length of the valid UTF-8 prefix of the bytes (shortest forms only, no
// surrogates, nothing beyond U+10FFFF), and whether it holds a sequence of
// more than one byte.
struct Utf8Scan {
  std::size_t validLength = 0;
  bool multiByte = false;
};
Utf8Scan ScanUtf8(std::span<const std::uint8_t> bytes);

// True for UTF-8 text: the mark, or the whole content valid UTF-8 with at
// least one character beyond ASCII. Pure ASCII reads the same either way and
// is not taken for UTF-8.
bool IsUtf8Text(std::span<const std::uint8_t> content);

// What IsUtf8Text says of a file's bytes, read a block at a time, so that a
// long text is not held whole beside its lines just to be told apart; the
// reading stops at the first byte that is no UTF-8. False when the file
// cannot be read.
bool IsUtf8File(const std::filesystem::path& path, std::size_t blockSize = 65536);

// What an HTML text says of its character set, found as a browser finds it:
// the UTF-8 mark, or the first <meta charset=...> or <meta
// http-equiv="Content-Type" content="...; charset=..."> of its head (before
// the first element of the body), comments, other markup and the text of
// scripts, styles and titles passed over, however far into the text it
// stands. `charset` is the name it gives, in lower case; `cut` when the text
// ended inside the head (more of the text could still declare one).
struct HtmlCharsetScan {
  std::optional<std::string> charset;
  bool cut = false;
  HtmlCharsetScan Cut() {
    cut = true;
    return *this;
  }
};
HtmlCharsetScan ScanHtmlCharset(std::span<const std::uint8_t> content);
std::optional<std::string> HtmlDeclaredCharset(std::span<const std::uint8_t> content);

// The same of a file, reading no more of it than its head.
std::optional<std::string> HtmlFileDeclaredCharset(const std::filesystem::path& path, std::size_t blockSize = 65536);

// The character set of an HTML file, as its converter is to be told it
// (platform::ConversionOptions): "UTF-16LE" or "UTF-16BE" for a UTF-16 mark,
// "UTF-8" for the UTF-8 mark; else what its head declares, "GBK" for GBK,
// GB2312 and GB18030 under any of their names, "UTF-8" for UTF-8 (also for
// a UTF-16 declaration, which a text readable so far cannot be), iconv's
// name for any other set iconv reads (`platform::HtmlLabelCharacterSet`:
// "BIG5-HKSCS", "WINDOWS-1252", ...); else, without a declaration or with
// one naming no set, "UTF-8" when the whole text is UTF-8 and "GBK"
// otherwise. Empty for a file that cannot be read.
std::string HtmlPageCharacterSet(const std::filesystem::path& path);

// True when an HTML text declares UTF-8 ("utf-8" or "utf8") as above.
bool HtmlDeclaresUtf8(std::span<const std::uint8_t> content);

// True when an HTML text declares a character set at all.
bool HtmlDeclaresCharset(std::span<const std::uint8_t> content);

// Reads UTF-8 text (a leading mark is skipped) as GBK lines. Line ends,
// form feeds, control bytes and the end marks 0x00 and 0x1A follow the
// UTF-16 text reader; a line ends soft once it holds at least maxBytes. A
// character GBK cannot hold, and a byte that is no UTF-8, becomes "?" and is
// counted.
class Utf8LineReader {
 public:
  explicit Utf8LineReader(std::string_view utf8);

  // kLineHard or kLineSoft with the line, or kLineNone at the end.
  int ReadLine(std::string& out, std::size_t maxBytes);

  // Characters replaced by "?" so far.
  int replaced() const { return replaced_; }
  // True when the last line ended soft because it reached maxBytes.
  bool lastLineSplit() const { return lastLineSplit_; }
  // The rest of the text as GBK bytes, line ends and control bytes as they
  // stand; replacements are counted as by ReadLine.
  std::string ReadRest();

 private:
  // One character as GBK: size 1 or 2, or 0 at the end of the text.
  struct Unit {
    int size = 0;
    std::uint8_t bytes[2] = {0, 0};
  };
  Unit Next();
  Unit Peek();

  std::string_view text_;
  std::size_t pos_ = 0;
  int replaced_ = 0;
  bool lastLineSplit_ = false;
};

}  // namespace document
