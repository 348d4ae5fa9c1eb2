#include "platform/html_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace platform {

namespace {

bool IsTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

void SkipSpaces(std::string_view text, std::size_t& at) {
  while (at < text.size() && IsTagSpace(text[at])) ++at;
}

// Appends what iconv made of a piece, its whole characters, to `out` as
// well-formed UTF-8. The C library's UTF-8 also reads and writes numbers
// beyond U+10FFFF (four bytes from F4 90 on, and the old five- and six-byte
// forms), which no reader of UTF-8 takes: each becomes U+FFFD, as a byte
// that is no character of the set does.
void AppendWellFormed(const char* made, std::size_t size, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(made);
  std::size_t done = 0;  // appended up to here
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = p[i];
    if (lead < 0xF4 || (lead == 0xF4 && i + 1 < size && p[i + 1] < 0x90)) {
      i += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      continue;
    }
    out.append(made + done, i - done);
    out += "\xEF\xBF\xBD";
    // The lead and the bytes that go on from it.
    for (++i; i < size && (p[i] & 0xC0) == 0x80; ++i) {
    }
    done = i;
  }
  out.append(made + done, size - done);
}

}  // namespace

bool NextHtmlAttribute(std::string_view text, std::size_t& at, HtmlAttribute& attribute) {
  attribute = HtmlAttribute{};
  while (at < text.size() && (IsTagSpace(text[at]) || text[at] == '/')) ++at;
  if (at >= text.size()) {
    at = text.size();
    return false;
  }
  if (text[at] == '>') return false;
  // The name runs to a blank, "/", ">" or "="; a "=" that starts it is its
  // first character.
  const std::size_t nameAt = at++;
  while (at < text.size() && !IsTagSpace(text[at]) && text[at] != '/' && text[at] != '>' && text[at] != '=') ++at;
  attribute.name = text.substr(nameAt, at - nameAt);
  std::size_t after = at;
  SkipSpaces(text, after);
  if (after >= text.size() || text[after] != '=') return true;
  at = after + 1;
  SkipSpaces(text, at);
  attribute.hasValue = true;
  attribute.valueAt = at;
  if (at >= text.size() || text[at] == '>') return true;
  if (text[at] == '"' || text[at] == '\'') {
    const std::size_t close = text.find(text[at], at + 1);
    if (close == std::string_view::npos) {
      at = text.size();
      return false;
    }
    attribute.valueAt = at + 1;
    attribute.value = text.substr(at + 1, close - at - 1);
    at = close + 1;
    return true;
  }
  // Unquoted: to a blank or ">", quotes and all.
  while (at < text.size() && !IsTagSpace(text[at]) && text[at] != '>') ++at;
  attribute.value = text.substr(attribute.valueAt, at - attribute.valueAt);
  return true;
}

std::size_t HtmlTagEnd(std::string_view text, std::size_t at) {
  // The tag's name ("meta", "/p", "?xml"), then its attributes.
  std::size_t i = at + 1;
  while (i < text.size() && !IsTagSpace(text[i]) && text[i] != '>' && (i == at + 1 || text[i] != '/')) ++i;
  HtmlAttribute attribute;
  while (NextHtmlAttribute(text, i, attribute)) {}
  return i < text.size() ? i : std::string_view::npos;
}

namespace {

// Labels browsers read as another set than iconv reads under the same name
// (or that iconv does not know): iconv's name of the set, then the labels.
struct LabelRow {
  const char* set;
  const char* labels;  // lower case, apart by blanks
};

// clang-format off
constexpr LabelRow kBrowserLabels[] = {
    {"WINDOWS-1252", "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 "
                     "iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252 x-user-defined"},
    {"WINDOWS-1254", "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 "
                     "latin5 windows-1254 x-cp1254"},
    {"WINDOWS-874",  "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"CP932",        "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"CP949",        "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 "
                     "ksc_5601 windows-949"},
    {"BIG5-HKSCS",   "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP",       "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-8859-6",   "iso-8859-6-e iso-8859-6-i csiso88596e csiso88596i"},
    {"ISO-8859-8",   "iso-8859-8-e iso-8859-8-i csiso88598e csiso88598i logical visual"},
    {"KOI8-U",       "koi8-ru koi8-u"},
    {"KOI8-R",       "cskoi8r koi koi8 koi8-r koi8_r"},
    {"MACINTOSH",    "csmacintosh mac macintosh x-mac-roman"},
    {"MAC-CYRILLIC", "x-mac-cyrillic x-mac-ukrainian"},
};
// clang-format on

std::string LowerLabel(std::string_view label) {
  while (!label.empty() && IsTagSpace(label.front())) label.remove_prefix(1);
  while (!label.empty() && IsTagSpace(label.back())) label.remove_suffix(1);
  std::string lower(label);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool LabelInRow(const std::string& label, std::string_view labels) {
  for (std::size_t at = 0; at < labels.size();) {
    const std::size_t end = std::min(labels.find(' ', at), labels.size());
    if (labels.substr(at, end - at) == label) return true;
    at = end + 1;
  }
  return false;
}

// Whether iconv reads the set and reads the characters of markup as
// themselves.
bool ReadsMarkupAsAscii(const std::string& set) {
  Utf8FromCharacterSet decoder(set);
  if (!decoder.IsOpen()) return false;
  static constexpr std::string_view kMarkup = "<meta http-equiv=\"a\" content='b+c; d=e-f/g'>&amp;~{}\r\n";
  std::string out;
  return decoder.Append(kMarkup, true, out) == kMarkup.size() && out == kMarkup;
}

}  // namespace

std::string HtmlLabelCharacterSet(std::string_view label) {
  const std::string lower = LowerLabel(label);
  // iconv takes "//" as the start of its own options.
  if (lower.empty() || lower.find('/') != std::string::npos) return {};
  std::string set;
  for (const LabelRow& row : kBrowserLabels) {
    if (LabelInRow(lower, row.labels)) {
      set = row.set;
      break;
    }
  }
  if (set.empty()) {
    set = lower;
    for (char& c : set)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return ReadsMarkupAsAscii(set) ? set : std::string();
}

Utf8FromCharacterSet::Utf8FromCharacterSet(const std::string& characterSet)
    : cd_(characterSet.find('/') == std::string::npos ? ::iconv_open("UTF-8", characterSet.c_str())
                                                      : reinterpret_cast<iconv_t>(-1)) {}

Utf8FromCharacterSet::~Utf8FromCharacterSet() {
  if (IsOpen()) ::iconv_close(static_cast<iconv_t>(cd_));
}

bool Utf8FromCharacterSet::IsOpen() const { return static_cast<iconv_t>(cd_) != reinterpret_cast<iconv_t>(-1); }

std::size_t Utf8FromCharacterSet::Append(std::string_view piece, bool last, std::string& out) {
  if (!IsOpen()) return 0;
  const auto cd = static_cast<iconv_t>(cd_);
  char* in = const_cast<char*>(piece.data());
  std::size_t inLeft = piece.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* o = buffer;
    std::size_t oLeft = sizeof buffer;
    const std::size_t done = ::iconv(cd, &in, &inLeft, &o, &oLeft);
    AppendWellFormed(buffer, static_cast<std::size_t>(o - buffer), out);
    if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // A character the piece cuts off waits for the next piece.
    if (errno == EINVAL && !last) break;
    // A byte that starts no character, or a character the text cuts off.
    out += "\xEF\xBF\xBD";
    ++in;
    --inLeft;
  }
  if (last && inLeft == 0) {
    // A set that shifts between states ends in its first one.
    char* o = buffer;
    std::size_t oLeft = sizeof buffer;
    if (::iconv(cd, nullptr, nullptr, &o, &oLeft) != static_cast<std::size_t>(-1))
      AppendWellFormed(buffer, static_cast<std::size_t>(o - buffer), out);
  }
  return piece.size() - inLeft;
}

}  // namespace platform
