/*
 * Reads clipboard HTML as plain text in a single pass, without building a tree.
 * HtmlClipboardFragment cuts the page out by the offsets in its header; HtmlToPlainText walks
 * markup and text from left to right. Tags change a few depth counters and flags, which decide how
 * the text after them is written or whether it is dropped. Outside preformatted text, white space
 * is held back as a pending blank until more text comes, so line ends and tabs swallow it.
 */
#include "editing/clipboard_html.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace editing {

namespace {

// The decimal number after `key` in the first `limit` bytes; -1 when absent.
long long HeaderNumber(std::string_view entry, std::string_view key, std::size_t limit) {
  const std::size_t at = entry.substr(0, limit).find(key);
  if (at == std::string_view::npos) return -1;
  std::size_t i = at + key.size();
  while (i < entry.size() && entry[i] == ' ') ++i;
  long long value = -1;
  // At most 18 digits are read, which fit a long long. Leading zeros do no harm: 0000000105 gives
  // 105.
  const char* end = entry.data() + std::min(entry.size(), i + 18);
  auto [ptr, ec] = std::from_chars(entry.data() + i, end, value);
  if (ec != std::errc() || ptr == entry.data() + i) return -1;
  return value;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  // Zero, surrogates and values past 0x10FFFF are not written as they are but become the
  // replacement character U+FFFD.
  if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

struct NamedReference {
  std::string_view name;
  std::uint32_t code;
};
constexpr std::array<NamedReference, 16> kNamedReferences{{
    {"amp", '&'},
    {"lt", '<'},
    {"gt", '>'},
    {"quot", '"'},
    {"apos", '\''},
    {"nbsp", ' '},
    {"copy", 0xA9},
    {"reg", 0xAE},
    {"middot", 0xB7},
    {"times", 0xD7},
    {"divide", 0xF7},
    {"deg", 0xB0},
    {"plusmn", 0xB1},
    {"mdash", 0x2014},
    {"ndash", 0x2013},
    {"hellip", 0x2026},
}};

// Decodes the reference at `at` (which holds '&'); the bytes it takes, 0
// when it is none.
std::size_t DecodeReference(std::string_view html, std::size_t at, std::string& out) {
  const std::size_t semicolon = html.find(';', at);
  // The limit keeps a bare '&' in running text from pairing with a semicolon far behind it.
  if (semicolon == std::string_view::npos || semicolon - at > 12) return 0;
  const std::string_view body = html.substr(at + 1, semicolon - at - 1);
  if (body.size() >= 2 && body[0] == '#') {
    std::uint32_t value = 0;
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    // The digits must be used up to the last, so &#65; gives 'A', while &#6x; or a number too
    // large for 32 bits is no reference.
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return 0;
    AppendUtf8(out, value);
    return semicolon - at + 1;
  }
  for (const NamedReference& ref : kNamedReferences) {
    if (body == ref.name) {
      AppendUtf8(out, ref.code);
      return semicolon - at + 1;
    }
  }
  return 0;
}

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string_view HtmlClipboardFragment(std::string_view entry) {
  const long long start = HeaderNumber(entry, "StartHTML:", 200);
  const long long end = start > 10 ? HeaderNumber(entry, "EndHTML:", 200) : -1;
  // Offsets that are missing, reversed or past the end fall through to the whole entry. The view
  // returned points into the caller's bytes and lives no longer than they do.
  if (start > 10 && end > start && static_cast<unsigned long long>(end) <= entry.size())
    return entry.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  return entry;
}

std::string HtmlToPlainText(std::string_view html) {
  std::string out;
  int skipDepth = 0;  // inside head, script, style or title
  int preDepth = 0;
  bool pendingBlank = false;
  bool cellStarted = false;  // a cell of the current row was written
  // A line end is added only to a line that is not empty, so nested or adjacent block tags give
  // one line end and no blank lines.
  auto endLine = [&] {
    pendingBlank = false;
    cellStarted = false;
    if (!out.empty() && out.back() != '\n') out += '\n';
  };
  auto put = [&](std::string_view text) {
    if (pendingBlank && !out.empty() && out.back() != '\n' && out.back() != '\t') out += ' ';
    pendingBlank = false;
    out += text;
  };
  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      if (html.substr(i, 4) == "<!--") {
        const std::size_t close = html.find("-->", i + 4);
        i = close == std::string_view::npos ? html.size() : close + 3;
        continue;
      }
      const std::size_t close = html.find('>', i);
      if (close == std::string_view::npos) break;
      std::string_view tag = html.substr(i + 1, close - i - 1);
      i = close + 1;
      const bool closing = !tag.empty() && tag[0] == '/';
      if (closing) tag.remove_prefix(1);
      std::size_t nameEnd = 0;
      while (nameEnd < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[nameEnd])) != 0)) ++nameEnd;
      const std::string name = Lower(tag.substr(0, nameEnd));
      if (name.empty()) continue;
      if (IsOneOf(name, {"head", "script", "style", "title"})) {
        // A depth is counted because title lies inside head: after title closes, text stays hidden
        // until head closes too. The floor of 0 absorbs stray closing tags.
        skipDepth = std::max(0, skipDepth + (closing ? -1 : 1));
        continue;
      }
      if (name == "pre") {
        preDepth = std::max(0, preDepth + (closing ? -1 : 1));
        endLine();
        continue;
      }
      if (name == "br") {
        out += '\n';
        pendingBlank = false;
        continue;
      }
      if (name == "td" || name == "th") {
        if (!closing) {
          // The tab goes before each cell but the first of a row, so cells a and b give a, tab, b,
          // and an empty cell still keeps its place.
          if (cellStarted) out += '\t';
          cellStarted = true;
          pendingBlank = false;
        }
        continue;
      }
      if (IsOneOf(name, {"p",          "div", "li",   "tr",   "table",   "h1",      "h2",     "h3",
                         "h4",         "h5",  "h6",   "ul",   "ol",      "dl",      "dt",     "dd",
                         "blockquote", "hr",  "body", "html", "section", "article", "header", "footer"})) {
        // Once a cell has begun, block tags other than tr are ignored here, as a paragraph inside
        // a cell would otherwise split the row.
        if (name == "tr" || !cellStarted) endLine();
        continue;
      }
      continue;
    }
    // Tags are handled above even while text is skipped; otherwise the closing tag that ends the
    // skipping would not be seen.
    if (skipDepth > 0) {
      ++i;
      continue;
    }
    if (c == '&') {
      std::string decoded;
      // A decoded character goes straight to the output, so &lt; cannot start a tag. When nothing
      // is decoded, the '&' falls through and is copied as it is.
      if (const std::size_t used = DecodeReference(html, i, decoded)) {
        put(decoded);
        i += used;
        continue;
      }
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
      if (preDepth > 0) {
        if (c == '\n') out += '\n';
        else if (c != '\r') out += c;
      } else {
        pendingBlank = true;
      }
      ++i;
      continue;
    }
    // Bytes of a UTF-8 sequence go out one by one and unchanged, as the tests above match ASCII
    // bytes only.
    put(std::string_view(&html[i], 1));
    ++i;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  // Tabs survive the trimming, so empty cells at the end of the last row are kept.
  return out;
}

}  // namespace editing
