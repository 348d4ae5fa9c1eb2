/*
 * Tells whether bytes are UTF-8, finds the character set an HTML page declares, and turns UTF-8
 * text into GBK lines. One strict decoder serves both the scans and the line reader: the scans
 * stop at the first sequence it refuses, while the reader puts a question mark there and goes on.
 * The file versions read block by block, so a character or a tag cut at a block's end has to be
 * told from a wrong one. For a page, a byte order mark comes before a declaration, and a
 * declaration before a guess from the content.
 */
#include "document/import/utf8_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "document/files/coded_file_stream.h"
#include "platform/cp936.h"
#include "platform/html_text.h"

namespace document {

namespace {

constexpr std::uint8_t kEndByte = 0x1A;

// One decoded sequence: its length, and the character or -1 for bytes that
// are no UTF-8.
struct Decoded {
  // The defaults are the answer for bad bytes: a length of 1 lets the line reader step over one
  // byte and try again at the next.
  std::size_t length = 1;
  long character = -1;
};

// Needs i below s.size(). The lead byte gives the count of following bytes and the top bits, and
// each following byte adds six bits: E4 BD A0 gives 4, then 0x13D, then 0x4F60.
Decoded DecodeAt(std::span<const std::uint8_t> s, std::size_t i) {
  const std::uint8_t b = s[i];
  if (b < 0x80) return {1, b};
  int count = 0;
  long c = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  // C0 and C1 are left out because they could only be overlong forms of characters below 0x80.
  if (b >= 0xC2 && b <= 0xDF) {
    count = 1;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    count = 2;
    c = b & 0x0F;
    if (b == 0xE0) low = 0xA0;   // no overlong forms
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    count = 3;
    c = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return {};
  }
  // A sequence cut by the end of the bytes looks the same as a wrong one. IsUtf8File relies on
  // this: the scan stops before the cut character, which can then be carried over.
  if (i + static_cast<std::size_t>(count) >= s.size()) return {};
  for (int k = 1; k <= count; ++k) {
    const std::uint8_t t = s[i + static_cast<std::size_t>(k)];
    // Only the first following byte has the narrowed range; the later ones may be anything from
    // 0x80 to 0xBF.
    if (t < (k == 1 ? low : 0x80) || t > (k == 1 ? high : 0xBF)) return {};
    c = (c << 6) | (t & 0x3F);
  }
  return {static_cast<std::size_t>(count) + 1, c};
}

// Only the text is folded to lower case, so `word` must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    char c = text[at + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[k]) return false;
  }
  return true;
}

}  // namespace

bool HasUtf8Mark(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

Utf8Scan ScanUtf8(std::span<const std::uint8_t> bytes) {
  Utf8Scan scan;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Decoded d = DecodeAt(bytes, i);
    if (d.character < 0) break;
    if (d.length > 1) scan.multiByte = true;
    i += d.length;
  }
  scan.validLength = i;
  return scan;
}

// Plain ASCII gives false, since nothing in it tells UTF-8 from GBK. A mark at the front decides
// at once, whatever follows it.
bool IsUtf8Text(std::span<const std::uint8_t> content) {
  if (HasUtf8Mark(content)) return true;
  const Utf8Scan scan = ScanUtf8(content);
  return scan.validLength == content.size() && scan.multiByte;
}

bool IsUtf8File(const std::filesystem::path& path, std::size_t blockSize) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::array<std::uint8_t, 3> mark{};
  in.read(reinterpret_cast<char*>(mark.data()), static_cast<std::streamsize>(mark.size()));
  if (HasUtf8Mark(std::span(mark.data(), static_cast<std::size_t>(in.gcount())))) return true;
  // A file shorter than three bytes leaves the stream in a failed state, which must be cleared
  // before the seek and the reads below can work.
  in.clear();
  in.seekg(0);
  // A block keeps room for the start of a character the last block cut
  // (three bytes at most), which is scanned again with the bytes after it.
  blockSize = std::max<std::size_t>(blockSize, 1);
  std::vector<std::uint8_t> block(blockSize + 3);
  std::size_t carried = 0;
  bool multiByte = false;
  for (;;) {
    in.read(reinterpret_cast<char*>(block.data() + carried), static_cast<std::streamsize>(blockSize));
    const auto got = static_cast<std::size_t>(in.gcount());
    // Only a short read shows the end. A file that fills its last block exactly takes one more
    // round with no new bytes, where a character still carried makes the answer false.
    const bool end = !in;
    const std::size_t size = carried + got;
    const Utf8Scan scan = ScanUtf8(std::span<const std::uint8_t>(block.data(), size));
    multiByte = multiByte || scan.multiByte;
    const std::size_t rest = size - scan.validLength;
    if (rest == 0) {
      if (end) return multiByte;
      carried = 0;
      continue;
    }
    // A cut character leaves at most three bytes, so a longer rest holds a wrong byte. A wrong
    // byte among the last three is carried too, but then stands at the front and fails in a later
    // round. This bound also keeps the carried bytes within the block's spare room.
    if (end || rest > 3) return false;
    std::memmove(block.data(), block.data() + scan.validLength, rest);
    carried = rest;
  }
}

namespace {

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A character set's name as a declaration may give it: letters, digits and
// "-", "_", ".", ":"; anything else names none.
std::optional<std::string> CharsetLabel(std::string_view value) {
  while (!value.empty() && IsHtmlSpace(value.front())) value.remove_prefix(1);
  while (!value.empty() && IsHtmlSpace(value.back())) value.remove_suffix(1);
  if (value.empty() || value.size() > 40) return std::nullopt;
  for (char c : value) {
    const bool ok = IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
    if (!ok) return std::nullopt;
  }
  return LowerAscii(value);
}

// The charset parameter of a content type ("text/html; charset=gbk").
std::optional<std::string> CharsetOfContentType(std::string_view content) {
  // A "charset" without "=" after it is passed over and the search goes on. The value may be
  // quoted or bare, a bare one ending at a blank or ";": `text/html; charset="GBK"` gives gbk. An
  // unclosed quote gives none.
  for (std::size_t k = 0; k + 7 <= content.size(); ++k) {
    if (!StartsWithNoCase(content, k, "charset")) continue;
    std::size_t v = k + 7;
    while (v < content.size() && IsHtmlSpace(content[v])) ++v;
    if (v >= content.size() || content[v] != '=') continue;
    ++v;
    while (v < content.size() && IsHtmlSpace(content[v])) ++v;
    std::size_t end = v;
    if (v < content.size() && (content[v] == '"' || content[v] == '\'')) {
      const char quote = content[v++];
      end = content.find(quote, v);
      if (end == std::string_view::npos) return std::nullopt;
    } else {
      while (end < content.size() && !IsHtmlSpace(content[end]) && content[end] != ';') ++end;
    }
    return CharsetLabel(content.substr(v, end - v));
  }
  return std::nullopt;
}

// Elements whose content is text and never markup: a <meta> inside them is
// none.
constexpr std::string_view kRawTextElements[] = {"script", "style", "title", "textarea", "xmp", "noscript"};

}  // namespace

// Walks the tags from the front until a declaration or the end of the head settles the answer.
// Results through Cut() mean the text ran out first, so a caller holding just part of the page
// should scan again with more.
HtmlCharsetScan ScanHtmlCharset(std::span<const std::uint8_t> content) {
  HtmlCharsetScan scan;
  if (HasUtf8Mark(content)) {
    scan.charset = "utf-8";
    return scan;
  }
  const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
  std::size_t at = 0;
  // The head ends at the first element of the body (or at the end of the
  // text); comments, other markup and text before it are passed over.
  while (true) {
    at = text.find('<', at);
    if (at == std::string_view::npos) return scan.Cut();
    if (StartsWithNoCase(text, at, "<!--")) {
      // The search starts at the comment's own dashes, so that "<!-->" counts as a whole comment.
      const std::size_t end = text.find("-->", at + 2);
      if (end == std::string_view::npos) return scan.Cut();
      at = end + 3;
      continue;
    }
    if (at + 1 >= text.size()) return scan.Cut();
    const char next = text[at + 1];
    if (next == '!' || next == '?' || (next == '/' && (at + 2 >= text.size() || !IsAsciiLetter(text[at + 2])))) {
      const std::size_t end = text.find('>', at);
      if (end == std::string_view::npos) return scan.Cut();
      at = end + 1;
      continue;
    }
    const bool closing = next == '/';
    std::size_t nameAt = at + (closing ? 2 : 1);
    // A "<" with no letter after it, as in "a < b", is text; the search goes on one byte further.
    if (nameAt >= text.size() || !IsAsciiLetter(text[nameAt])) {
      ++at;
      continue;
    }
    std::size_t nameEnd = nameAt;
    while (nameEnd < text.size() && !IsHtmlSpace(text[nameEnd]) && text[nameEnd] != '/' && text[nameEnd] != '>')
      ++nameEnd;
    // A name that reaches the end of the text may go on in the next block, so it is not compared
    // yet.
    if (nameEnd >= text.size()) return scan.Cut();
    const std::string name = LowerAscii(text.substr(nameAt, nameEnd - nameAt));
    if (!closing && (name == "body" || name == "frameset")) return scan;
    if (closing && name == "head") return scan;
    std::size_t pos = nameEnd;
    std::optional<std::string> charset;
    std::optional<std::string> contentCharset;
    bool pragma = false;
    platform::HtmlAttribute a;
    // The attributes of other tags are walked as well, because the main loop goes on from where
    // `pos` ends up.
    while (platform::NextHtmlAttribute(text, pos, a)) {
      if (closing || name != "meta") continue;
      const std::string attribute = LowerAscii(a.name);
      if (attribute == "charset" && !charset) charset = CharsetLabel(a.value);
      else if (attribute == "http-equiv" && LowerAscii(a.value) == "content-type") pragma = true;
      else if (attribute == "content" && !contentCharset) contentCharset = CharsetOfContentType(a.value);
    }
    if (pos >= text.size()) return scan.Cut();
    at = pos + 1;
    if (name == "meta" && !closing) {
      if (charset) {
        scan.charset = charset;
        return scan;
      }
      if (pragma && contentCharset) {
        scan.charset = contentCharset;
        return scan;
      }
    }
    if (!closing &&
        std::find(std::begin(kRawTextElements), std::end(kRawTextElements), name) != std::end(kRawTextElements)) {
      for (;;) {
        // Markup inside such an element is skipped up to its own end tag: in a script, "</b>" is
        // passed over and "</script" stops the search. `at` is left on that end tag for the main
        // loop to handle.
        const std::size_t end = text.find("</", at);
        if (end == std::string_view::npos) return scan.Cut();
        if (StartsWithNoCase(text, end + 2, name)) {
          at = end;
          break;
        }
        at = end + 2;
      }
    }
  }
}

std::optional<std::string> HtmlDeclaredCharset(std::span<const std::uint8_t> content) {
  return ScanHtmlCharset(content).charset;
}

bool HtmlDeclaresUtf8(std::span<const std::uint8_t> content) {
  const std::optional<std::string> charset = HtmlDeclaredCharset(content);
  return charset && (*charset == "utf-8" || *charset == "utf8");
}

bool HtmlDeclaresCharset(std::span<const std::uint8_t> content) { return HtmlDeclaredCharset(content).has_value(); }

std::optional<std::string> HtmlFileDeclaredCharset(const std::filesystem::path& path, std::size_t blockSize) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The head is read a block at a time, until the scan has seen its end:
  // a long text is not held whole to be told apart.
  blockSize = std::max<std::size_t>(blockSize, 16);
  std::vector<std::uint8_t> head;
  std::size_t want = blockSize;
  for (;;) {
    const std::size_t had = head.size();
    head.resize(want);
    in.read(reinterpret_cast<char*>(head.data() + had), static_cast<std::streamsize>(want - had));
    head.resize(had + static_cast<std::size_t>(in.gcount()));
    const HtmlCharsetScan scan = ScanHtmlCharset(head);
    // Once the file has ended, a cut scan is final too: more bytes cannot come.
    if (!scan.cut || !in) return scan.charset;
    // Each round scans the head again from its start. Doubling keeps that cheap: blocks of 1024
    // give heads of 1024, 2048 and 4096 bytes.
    want = head.size() * 2;
  }
}

// Gives an empty string only when the file cannot be opened. The names in the tables are lower
// case, as the declared name already is.
std::string HtmlPageCharacterSet(const std::filesystem::path& path) {
  std::array<char, 3> mark{};
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.read(mark.data(), static_cast<std::streamsize>(mark.size()));
    const std::string_view head(mark.data(), static_cast<std::size_t>(in.gcount()));
    if (head.substr(0, 2) == "\xFF\xFE") return "UTF-16LE";
    if (head.substr(0, 2) == "\xFE\xFF") return "UTF-16BE";
    if (head == "\xEF\xBB\xBF") return "UTF-8";
  }
  if (const std::optional<std::string> declared = HtmlFileDeclaredCharset(path)) {
    static constexpr std::string_view kGbkNames[] = {"gbk",     "gb2312",   "gb_2312",     "gb_2312-80",     "gb18030",
                                                     "x-gbk",   "cp936",    "windows-936", "ms936",          "euc-cn",
                                                     "chinese", "csgb2312", "iso-ir-58",   "csiso58gb231280"};
    static constexpr std::string_view kUtf8Names[] = {"utf-8",  "utf8",     "unicode-1-1-utf-8",
                                                      "utf-16", "utf-16le", "utf-16be"};
    if (std::find(std::begin(kGbkNames), std::end(kGbkNames), *declared) != std::end(kGbkNames)) return "GBK";
    // A declared UTF-16 is taken as UTF-8: the declaration was found by reading single bytes,
    // which could not have worked in real UTF-16 text.
    if (std::find(std::begin(kUtf8Names), std::end(kUtf8Names), *declared) != std::end(kUtf8Names)) return "UTF-8";
    // Any other set the converter is told by iconv's name for it; a name
    // that names no set is passed over, as browsers pass it over.
    if (std::string set = platform::HtmlLabelCharacterSet(*declared); !set.empty()) return set;
  }
  return IsUtf8File(path) ? "UTF-8" : "GBK";
}

Utf8LineReader::Utf8LineReader(std::string_view utf8) : text_(utf8) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(text_.data());
  if (HasUtf8Mark(std::span<const std::uint8_t>(data, text_.size()))) pos_ = 3;
}

// Gives the next character as one ASCII byte or two GBK bytes without moving on; size 0 means the
// end. U+4F60 becomes C4 E3. Bad bytes, characters beyond U+FFFF and those without a two-byte code
// become "?".
Utf8LineReader::Unit Utf8LineReader::Peek() {
  Unit u;
  if (pos_ >= text_.size()) return u;
  const auto* data = reinterpret_cast<const std::uint8_t*>(text_.data());
  const Decoded d = DecodeAt(std::span<const std::uint8_t>(data, text_.size()), pos_);
  if (d.character >= 0 && d.character < 0x80) {
    u.size = 1;
    u.bytes[0] = static_cast<std::uint8_t>(d.character);
    return u;
  }
  if (d.character >= 0x80 && d.character <= 0xFFFF) {
    const std::uint16_t g = platform::UnicodeToCp936(static_cast<char16_t>(d.character));
    if (g > 0xFF) {
      u.size = 2;
      u.bytes[0] = static_cast<std::uint8_t>(g >> 8);
      u.bytes[1] = static_cast<std::uint8_t>(g & 0xFF);
      return u;
    }
  }
  u.size = 1;
  u.bytes[0] = '?';
  return u;
}

Utf8LineReader::Unit Utf8LineReader::Next() {
  if (pos_ >= text_.size()) return {};
  const Unit u = Peek();
  const auto* data = reinterpret_cast<const std::uint8_t*>(text_.data());
  const Decoded d = DecodeAt(std::span<const std::uint8_t>(data, text_.size()), pos_);
  // A "?" written in the text itself is not counted as replaced, so the decoded character has to
  // be looked at again.
  const bool replacement = u.size == 1 && u.bytes[0] == '?' && d.character != '?';
  if (replacement) ++replaced_;
  pos_ += d.length;
  return u;
}

int Utf8LineReader::ReadLine(std::string& out, std::size_t maxBytes) {
  std::string line;
  auto finish = [&](int result) {
    out = std::move(line);
    return result;
  };
  // A two-byte unit gives -1, so its first byte cannot be mistaken for a control byte.
  auto single = [](const Unit& u) { return u.size == 1 ? int{u.bytes[0]} : -1; };
  auto endsText = [&](const Unit& u) { return single(u) == 0 || single(u) == kEndByte; };
  // Takes the unit Peek gave.
  auto consume = [this] { Next(); };
  lastLineSplit_ = false;
  for (;;) {
    // The length is tested between units, so a two-byte character is not cut in half. A line may
    // therefore be one byte over: with maxBytes 5, three such characters give 6.
    if (line.size() >= maxBytes) {
      lastLineSplit_ = true;
      return finish(kLineSoft);
    }
    const std::size_t before = pos_;
    const Unit u = Next();
    // A last line without a line end still counts as a hard line. With nothing collected,
    // kLineNone is returned and `out` stays as it was.
    if (u.size == 0) return line.empty() ? kLineNone : finish(kLineHard);
    if (u.size == 2) {
      line.push_back(static_cast<char>(u.bytes[0]));
      line.push_back(static_cast<char>(u.bytes[1]));
      continue;
    }
    const std::uint8_t c = u.bytes[0];
    if (c == 0 || c == kEndByte) {
      pos_ = before;  // the text ends here, for every later call as well
      return line.empty() ? kLineNone : finish(kLineHard);
    }
    if (c == 0x0A) return finish(kLineHard);
    if (c == 0x0C) {
      const Unit d = Peek();
      // The end byte is only peeked at, not taken; the next call meets it and returns kLineNone.
      if (d.size == 0 || endsText(d)) return finish(kLineHard);
      if (single(d) == 0x0A || single(d) == 0x0D) {
        consume();
        return finish(kLineHard);
      }
      continue;  // the form feed alone is dropped
    }
    if (c == 0x0D) {
      const Unit d = Peek();
      if (d.size == 0 || endsText(d)) return finish(kLineHard);
      if (single(d) == 0x0A) {
        consume();
        return finish(kLineHard);
      }
      // Two carriage returns, usually with a line feed after them, are a soft return; at the very
      // end of the text they count as hard. After a single one, any other character stays for the
      // next line.
      if (single(d) == 0x0D) {
        consume();
        const Unit e = Peek();
        if (e.size == 0) return finish(kLineHard);
        if (single(e) == 0x0A || single(e) == 0x0D) consume();
        return finish(kLineSoft);
      }
      return finish(kLineHard);
    }
    // Tabs are kept and the remaining control bytes below 0x1B are dropped.
    if (c == 0x09 || c >= 0x1B) line.push_back(static_cast<char>(c));
  }
}

// Unlike ReadLine, this keeps line ends and control bytes and does not stop at 0 or 0x1A. The
// reserved size is enough, since no character takes more bytes in GBK than in UTF-8.
std::string Utf8LineReader::ReadRest() {
  std::string out;
  out.reserve(text_.size() - std::min(pos_, text_.size()));
  for (Unit u; (u = Next()).size != 0;)
    out.append(reinterpret_cast<const char*>(u.bytes), static_cast<std::size_t>(u.size));
  return out;
}

}  // namespace document
