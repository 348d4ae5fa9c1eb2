// HTML text read as browsers read it, for the few places that look into a
// page (the character set it declares, and the copy of a page the office
// converter is given): its tags, where a quote opens a value only where the
// value starts, right after "=" and any blanks (anywhere else it is a
// character of a name or of an unquoted value, "content=Xi'an"); the
// character sets its declarations name; and its text in such a set made
// UTF-8 a piece at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// One attribute of a tag: its name as written, and its value without the
// quotes around it (empty without "=").
struct HtmlAttribute {
  std::string_view name;
  std::string_view value;
  std::size_t valueAt = 0;  // where the value starts in the text
  bool hasValue = false;
};

// Reads the next attribute of a tag from `at` (just after the tag's name or
// the attribute before): true with the attribute and `at` behind it; false
// at the tag's end, `at` then on its '>', or on the text's size when the
// text ends first (inside a quoted value too).
bool NextHtmlAttribute(std::string_view text, std::size_t& at, HtmlAttribute& attribute);

// The '>' that ends the tag whose '<' stands at `at` (an element's start or
// end tag, or "<?xml ... ?>"); npos when the text ends first.
std::size_t HtmlTagEnd(std::string_view text, std::size_t at);

// iconv's name of the character set a label of an HTML page names (case
// ignored), the label taken as browsers take it: Latin-1 and ASCII as
// windows-1252, Shift_JIS as windows-31j, EUC-KR as windows-949, Big5 with
// the Hong Kong additions, and so on; any other label as iconv knows it.
// Empty when iconv knows no such set, or reads the markup's ASCII as
// something else (UTF-16, UTF-32, UTF-7): no page whose declaration could
// be read is written in one.
std::string HtmlLabelCharacterSet(std::string_view label);

// Text of a character set iconv knows made UTF-8, a piece at a time.
class Utf8FromCharacterSet {
 public:
  explicit Utf8FromCharacterSet(const std::string& characterSet);
  ~Utf8FromCharacterSet();
  Utf8FromCharacterSet(const Utf8FromCharacterSet&) = delete;
  Utf8FromCharacterSet& operator=(const Utf8FromCharacterSet&) = delete;

  // False when iconv knows no such set.
  bool IsOpen() const;
  // Appends the piece as UTF-8 to `out`; bytes that are no character of the
  // set become U+FFFD each. How much of the piece was taken: a character
  // the piece cuts off waits for the next piece, unless it is the `last`.
  std::size_t Append(std::string_view piece, bool last, std::string& out);

 private:
  void* cd_;
};

}  // namespace platform
