#include "platform/qt/qt_pdf_text.h"

#include <sched.h>
#include <zlib.h>

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/byte_order.h"

namespace platform {

namespace {

using std::string_view;

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

string_view Trim(string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The whole of `s`, blanks around it aside, read as a number; nothing when
// anything else is there.
template <class T>
std::optional<T> ParseWhole(string_view s) {
  s = Trim(s);
  if (s.empty()) return std::nullopt;
  T v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<long long> ParseInt(string_view s) { return ParseWhole<long long>(s); }
std::optional<double> ParseNumber(string_view s) { return ParseWhole<double>(s); }

// Calls `f` with each whitespace-separated word of a line, in order.
template <class F>
void ForEachWord(string_view line, F&& f) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsSpace(line[i])) ++i;
    if (i > start) f(line.substr(start, i - start));
  }
}

// The whitespace-separated words of a line.
std::vector<string_view> Words(string_view line) {
  std::vector<string_view> words;
  ForEachWord(line, [&](string_view w) { words.push_back(w); });
  return words;
}

// The integer after a key in a dictionary's text ("/Length 12" or
// "/Contents 19 0 R"), and whether it is a reference.
std::optional<std::pair<long long, bool>> ValueOf(string_view dict, string_view key) {
  std::size_t at = 0;
  while ((at = dict.find(key, at)) != string_view::npos) {
    std::size_t after = at + key.size();
    if (after < dict.size() && (std::isalnum(static_cast<unsigned char>(dict[after])) != 0)) {
      at = after;
      continue;  // a longer name
    }
    std::vector<string_view> words = Words(dict.substr(after, 32));
    if (words.empty()) return std::nullopt;
    std::optional<long long> v = ParseInt(words[0]);
    if (!v) return std::nullopt;
    const bool reference = words.size() >= 3 && words[1] == "0" && words[2].substr(0, 1) == "R";
    return std::make_pair(*v, reference);
  }
  return std::nullopt;
}

std::string Inflate(string_view data, bool& ok) {
  std::string out;
  z_stream z{};
  ok = false;
  if (inflateInit(&z) != Z_OK) return out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  char buffer[65536];
  int r = Z_OK;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    r = inflate(&z, Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END) break;
    out.append(buffer, sizeof buffer - z.avail_out);
  } while (r != Z_STREAM_END);
  inflateEnd(&z);
  ok = r == Z_STREAM_END;
  return out;
}

std::string Deflate(string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

// The file: its objects by number and where each lies.
class QtPdf {
 public:
  explicit QtPdf(string_view bytes) : bytes_(bytes) {}

  bool Parse() {
    const std::size_t start = bytes_.rfind("startxref");
    if (start == string_view::npos) return false;
    std::vector<string_view> words = Words(bytes_.substr(start + 9, 32));
    if (words.empty()) return false;
    std::optional<long long> xref = ParseInt(words[0]);
    if (!xref || *xref <= 0 || static_cast<std::size_t>(*xref) >= bytes_.size()) return false;
    xref_ = static_cast<std::size_t>(*xref);
    const std::size_t trailer = bytes_.find("trailer", xref_);
    if (bytes_.substr(xref_, 4) != "xref" || trailer == string_view::npos || trailer > start) return false;
    trailer_ = bytes_.substr(trailer + 7, start - trailer - 7);
    // One section from object 0, every object in use but the first.
    std::vector<string_view> table = Words(bytes_.substr(xref_ + 4, trailer - xref_ - 4));
    if (table.size() < 2 || table[0] != "0") return false;
    std::optional<long long> count = ParseInt(table[1]);
    if (!count || *count < 1 || table.size() != 2 + 3 * static_cast<std::size_t>(*count)) return false;
    for (long long n = 1; n < *count; ++n) {
      const std::size_t k = 2 + 3 * static_cast<std::size_t>(n);
      std::optional<long long> offset = ParseInt(table[k]);
      if (!offset || table[k + 1] != "00000" || table[k + 2] != "n") return false;
      if (*offset <= 0 || static_cast<std::size_t>(*offset) >= xref_) return false;
      offsets_[static_cast<int>(n)] = static_cast<std::size_t>(*offset);
    }
    // Each object runs to the next one in the file.
    std::vector<std::pair<std::size_t, int>> order;
    for (const auto& [n, at] : offsets_) order.emplace_back(at, n);
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < order.size(); ++i) {
      const std::size_t end = i + 1 < order.size() ? order[i + 1].first : xref_;
      const string_view text = bytes_.substr(order[i].first, end - order[i].first);
      const std::string head = std::to_string(order[i].second) + " 0 obj";
      if (text.substr(0, head.size()) != head) return false;
      objects_[order[i].second] = text;
    }
    order_ = std::move(order);
    return !order_.empty();
  }

  // The dictionary of an object (up to its stream, if it has one).
  string_view Dict(int n) const {
    auto it = objects_.find(n);
    if (it == objects_.end()) return {};
    string_view text = it->second;
    std::size_t stream = text.find("stream");
    std::size_t end = text.find("endobj");
    return text.substr(0, std::min(stream, end));
  }

  // The bytes of an object's stream.
  std::optional<string_view> Stream(int n) const {
    auto it = objects_.find(n);
    if (it == objects_.end()) return std::nullopt;
    const string_view dict = Dict(n);
    std::optional<std::pair<long long, bool>> length = ValueOf(dict, "/Length");
    if (!length) return std::nullopt;
    long long size = length->first;
    if (length->second) {
      const string_view object = Dict(static_cast<int>(size));
      std::size_t obj = object.find("obj");
      if (obj == string_view::npos) return std::nullopt;
      std::optional<long long> v = ParseInt(object.substr(obj + 3));
      if (!v) return std::nullopt;
      size = *v;
    }
    std::size_t at = dict.size() + 6;
    const string_view text = it->second;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    if (size < 0 || at + static_cast<std::size_t>(size) > text.size()) return std::nullopt;
    return text.substr(at, static_cast<std::size_t>(size));
  }

  string_view bytes_;
  std::size_t xref_ = 0;
  string_view trailer_;
  std::map<int, std::size_t> offsets_;
  std::map<int, string_view> objects_;
  std::vector<std::pair<std::size_t, int>> order_;
};

// The widths of a composite font's glyphs (1/1000 of the size).
struct GlyphWidths {
  int cidFont = 0;  // the object that holds the widths
  double standard = 1000;
  std::set<unsigned> given;  // the glyphs whose widths were chosen here
  std::unordered_map<unsigned, double> widths;
  // Copies of a glyph that step by other widths, under codes of their own
  // that show the glyph itself: by glyph, (width, code); by code, glyph.
  // Only for a font whose codes are its glyphs and whose text map can be
  // extended.
  bool canCopy = false;
  unsigned firstFree = 0;  // above every code the font's text map names
  int toUnicode = 0;       // the font's text map
  int descriptor = 0;      // the font's descriptor
  std::unordered_map<unsigned, std::vector<std::pair<double, unsigned>>> copies;
  std::map<unsigned, unsigned> copyOf;
  // The glyphs' boxes (left, bottom, right, top in units of the em; a
  // glyph that draws nothing has left above right), when the font's
  // outlines could be read; by glyph.
  int unitsPerEm = 0;
  std::vector<std::array<std::int16_t, 4>> boxes;
  double Of(unsigned glyph) const {
    auto it = widths.find(glyph);
    return it == widths.end() ? standard : it->second;
  }
};

std::optional<GlyphWidths> WidthsOf(const QtPdf& pdf, int font) {
  const string_view dict = pdf.Dict(font);
  if (dict.find("/Type0") == string_view::npos) return std::nullopt;
  const std::size_t descendants = dict.find("/DescendantFonts");
  if (descendants == string_view::npos) return std::nullopt;
  std::vector<string_view> words = Words(dict.substr(descendants + 16, 40));
  if (words.empty()) return std::nullopt;
  string_view first = words[0];
  if (first.substr(0, 1) == "[") first.remove_prefix(1);
  if (first.empty() && words.size() > 1) first = words[1];
  std::optional<long long> cid = ParseInt(first);
  if (!cid) return std::nullopt;
  const string_view cidFont = pdf.Dict(static_cast<int>(*cid));
  GlyphWidths widths;
  widths.cidFont = static_cast<int>(*cid);
  const std::optional<std::pair<long long, bool>> toUnicode = ValueOf(dict, "/ToUnicode");
  const std::optional<std::pair<long long, bool>> descriptor = ValueOf(cidFont, "/FontDescriptor");
  if (descriptor && descriptor->second) widths.descriptor = static_cast<int>(descriptor->first);
  if (toUnicode && toUnicode->second && descriptor && descriptor->second &&
      cidFont.find("/CIDToGIDMap /Identity") != string_view::npos) {
    widths.canCopy = true;
    widths.toUnicode = static_cast<int>(toUnicode->first);
    widths.descriptor = static_cast<int>(descriptor->first);
  }
  if (std::optional<std::pair<long long, bool>> dw = ValueOf(cidFont, "/DW"); dw && !dw->second)
    widths.standard = static_cast<double>(dw->first);
  const std::size_t w = cidFont.find("/W ");
  if (w == string_view::npos) return widths;
  // [c [w1 w2 ...] cFirst cLast w ...]
  std::size_t at = cidFont.find('[', w);
  if (at == string_view::npos) return std::nullopt;
  std::string text;
  int depth = 0;
  std::size_t end = at;
  for (; end < cidFont.size(); ++end) {
    const char c = cidFont[end];
    if (c == '[') ++depth;
    if (c == ']' && --depth == 0) break;
    text.push_back(c == '[' || c == ']' ? (c == '[' ? '{' : '}') : c);
  }
  if (depth != 0) return std::nullopt;
  // Tokens: numbers, "{" and "}".
  std::vector<string_view> tokens;
  std::string spaced;
  for (char c : text) {
    if (c == '{' || c == '}') {
      spaced += ' ';
      spaced += c;
      spaced += ' ';
    } else {
      spaced += c;
    }
  }
  tokens = Words(spaced);
  std::size_t i = 1;  // after the outer "{"
  while (i < tokens.size()) {
    std::optional<long long> c = ParseInt(tokens[i]);
    if (!c) return std::nullopt;
    if (i + 1 < tokens.size() && tokens[i + 1] == "{") {
      i += 2;
      unsigned glyph = static_cast<unsigned>(*c);
      while (i < tokens.size() && tokens[i] != "}") {
        std::optional<double> v = ParseNumber(tokens[i]);
        if (!v) return std::nullopt;
        widths.widths[glyph++] = *v;
        ++i;
      }
      ++i;
    } else if (i + 2 < tokens.size()) {
      std::optional<long long> last = ParseInt(tokens[i + 1]);
      std::optional<double> v = ParseNumber(tokens[i + 2]);
      if (!last || !v || *last < *c || *last - *c > 65535) return std::nullopt;
      for (long long g = *c; g <= *last; ++g) widths.widths[static_cast<unsigned>(g)] = *v;
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  return widths;
}

// A run of characters as Qt writes it: "/Fn size Tf a b c d e f Tm", then
// "x y Td <glyph> Tj" for each character, moved from the last one's origin.
struct TextRun {
  int font = 0;  // the font's object
  double size = 0;
  double matrix[6] = {};        // the text matrix
  double moveX = 0, moveY = 0;  // the first character's move
  std::vector<double> x;        // each character's origin from the first one's
  std::vector<unsigned> glyphs;
};

// Up to `max` whitespace-separated words of a line; how many there are
// (more than `max` when the line has more).
std::size_t SplitWords(string_view line, string_view* words, std::size_t max) {
  std::size_t n = 0;
  ForEachWord(line, [&](string_view w) {
    if (n < max) words[n] = w;
    ++n;
  });
  return n;
}

bool ParseRun(std::span<const string_view> lines, TextRun& run) {
  if (lines.size() < 2) return false;
  string_view head[10];
  if (SplitWords(lines[0], head, 10) != 10 || head[2] != "Tf" || head[9] != "Tm") return false;
  // Qt names a font by its object: /F12 is object 12.
  if (head[0].size() < 3 || head[0].substr(0, 2) != "/F") return false;
  std::optional<long long> font = ParseInt(head[0].substr(2));
  std::optional<double> size = ParseNumber(head[1]);
  if (!font || !size || *size <= 0) return false;
  for (int k = 0; k < 6; ++k) {
    std::optional<double> v = ParseNumber(head[3 + k]);
    if (!v) return false;
    run.matrix[k] = *v;
  }
  run.font = static_cast<int>(*font);
  run.size = *size;
  run.x.clear();
  run.glyphs.clear();
  double at = 0;
  string_view w[5];
  for (std::size_t k = 1; k < lines.size(); ++k) {
    if (SplitWords(lines[k], w, 5) != 5 || w[2] != "Td" || w[4] != "Tj") return false;
    std::optional<double> dx = ParseNumber(w[0]), dy = ParseNumber(w[1]);
    const string_view g = w[3];
    if (!dx || !dy || g.size() != 6 || g.front() != '<' || g.back() != '>') return false;
    unsigned glyph = 0;
    auto [end, ec] = std::from_chars(g.data() + 1, g.data() + 5, glyph, 16);
    if (ec != std::errc() || end != g.data() + 5) return false;
    if (k == 1) {
      run.moveX = *dx;
      run.moveY = *dy;
    } else {
      if (*dy != 0) return false;  // one baseline only
      at += *dx;
    }
    run.x.push_back(at);
    run.glyphs.push_back(glyph);
  }
  return true;
}

void SplitLines(string_view content, std::vector<string_view>& lines) {
  lines.clear();
  for (std::size_t at = 0; at < content.size();) {
    std::size_t end = content.find('\n', at);
    if (end == string_view::npos) end = content.size();
    lines.push_back(content.substr(at, end - at));
    at = end + 1;
  }
}

// Calls `f(first, last)` for each text object's lines between BT and ET.
template <typename F>
void ForEachTextObject(const std::vector<string_view>& lines, F&& f) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "BT") continue;
    std::size_t end = i + 1;
    while (end < lines.size() && lines[end] != "ET") ++end;
    if (end == lines.size()) return;
    f(i, end);
    i = end;
  }
}

// The width a glyph is given, from how far it stood from the next character
// in the runs (1/1000 of the size) and how often. A reader takes a gap of
// more than a tenth of the size after a character for a space and an overlap
// of more than a fifth for a new word, so the width that keeps the most of
// the glyph's steps inside that window; of those, the one the glyph most
// often steps by exactly, which then needs no adjustment.
int ChosenWidth(const std::map<int, int>& steps) {
  auto fits = [&](int width) {
    int n = 0;
    for (const auto& [step, count] : steps)
      if (step - width < 90 && width - step < 190) n += count;
    return n;
  };
  int best = 0, bestCount = -1, bestExact = -1;
  for (int pass = 0; pass < 4; ++pass) {
    for (const auto& [step, count] : steps) {
      const int width = pass == 0 ? step : pass == 1 ? step + 50 : pass == 2 ? step - 89 : step + 189;
      const int n = fits(width);
      auto exact = steps.find(width);
      const int e = exact == steps.end() ? 0 : exact->second;
      if (n > bestCount || (n == bestCount && e > bestExact)) {
        best = width;
        bestCount = n;
        bestExact = e;
      }
    }
  }
  return std::max(best, 0);
}

// A number as a content stream writes it: at most three decimals, no
// trailing zeros. Returns the value written.
double PutNumber(std::string& out, double v) {
  const double rounded = std::round(v * 1000) / 1000;
  char text[40];
  auto [end, ec] = std::to_chars(text, text + sizeof text, rounded == 0 ? 0.0 : rounded, std::chars_format::fixed, 3);
  if (ec != std::errc()) {
    out += '0';
    return 0;
  }
  char* last = end;
  while (last > text && last[-1] == '0') --last;
  if (last > text && last[-1] == '.') --last;
  out.append(text, last);
  return rounded;
}

// The operators of a line of a content stream (its words that are neither
// numbers nor names), and whether it has anything else (a string, an array).
bool LineOperators(string_view line, string_view* ops, std::size_t max, std::size_t& count) {
  count = 0;
  bool plain = true;
  ForEachWord(line, [&](string_view w) {
    const char c = w.front();
    if (c == '/' || c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) return;
    // An array of numbers (a dash pattern, "[]0" or "[3 2] 0").
    if ((c == '[' || c == ']') && w.find_first_of("<(") == string_view::npos &&
        std::none_of(w.begin(), w.end(), [](char k) { return std::isalpha(static_cast<unsigned char>(k)) != 0; }))
      return;
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '\'' && c != '"') plain = false;
    if (count < max) ops[count] = w;
    ++count;
  });
  return plain && count <= max;
}

// The steps of the runs: by font, glyph and step (1/1000 of the size), how
// often.
using GlyphSteps = std::map<int, std::map<unsigned, std::map<int, int>>>;

// The composite fonts of the file by object.
using FontTable = std::map<int, GlyphWidths>;

// The widths of the glyphs surveyed.
// How often a glyph must step by a width for a copy of it to be given that
// width: a copy costs more than an adjustment once.
constexpr int kCopyUses = 3;

// The widths of the glyphs surveyed, and copies of the glyphs for the other
// widths they often step by inside the window that keeps words whole (so
// that a reader reads the same words), which then need no adjustment.
void ChooseWidths(FontTable& fonts, const GlyphSteps& steps) {
  for (const auto& [font, glyphs] : steps) {
    GlyphWidths& widths = fonts.at(font);
    unsigned next = widths.firstFree;  // the first free code
    for (const auto& [glyph, width] : widths.widths) next = std::max(next, glyph + 1);
    for (const auto& [glyph, counts] : glyphs) {
      next = std::max(next, glyph + 1);
      if (counts.empty()) continue;  // only ever last in its runs
      widths.widths[glyph] = ChosenWidth(counts);
      widths.given.insert(glyph);
    }
    if (!widths.canCopy) continue;
    for (const auto& [glyph, counts] : glyphs) {
      if (counts.empty()) continue;
      const int width = static_cast<int>(widths.widths[glyph]);
      for (const auto& [step, count] : counts) {
        if (step == width || step < 0 || count < kCopyUses || step - width >= 90 || width - step >= 190) continue;
        if (next > 0xFFFF) break;
        widths.copies[glyph].emplace_back(step, next);
        widths.copyOf[next] = glyph;
        widths.widths[next] = step;
        widths.given.insert(next);
        ++next;
      }
    }
  }
}

// Calls `f` with each token of a text map: a hex string (with its angle
// brackets), "[", "]" or a word.
template <class F>
void ForEachMapToken(string_view text, F&& f) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsSpace(c)) {
      ++i;
    } else if (c == '<' && i + 1 < text.size() && text[i + 1] != '<') {
      const std::size_t end = text.find('>', i);
      if (end == string_view::npos) return;
      f(text.substr(i, end + 1 - i));
      i = end + 1;
    } else if (c == '[' || c == ']') {
      f(text.substr(i, 1));
      ++i;
    } else {
      const std::size_t start = i;
      while (i < text.size() && !IsSpace(text[i]) && text[i] != '<' && text[i] != '[' && text[i] != ']') ++i;
      if (i == start) ++i;
      f(text.substr(start, i - start));
    }
  }
}

std::optional<unsigned> HexCode(string_view token) {
  if (token.size() < 3 || token.front() != '<' || token.back() != '>') return std::nullopt;
  unsigned v = 0;
  auto [end, ec] = std::from_chars(token.data() + 1, token.data() + token.size() - 1, v, 16);
  if (ec != std::errc() || end != token.data() + token.size() - 1) return std::nullopt;
  return v;
}

// Calls `f(code, text)` with each code a font's text map gives a text (as
// hex digits) in its single-code and range sections.
template <class F>
void ForEachMapping(string_view map, F&& f) {
  enum { kNone, kChars, kRanges } section = kNone;
  std::vector<string_view> pending;
  bool inArray = false;
  std::vector<string_view> array;
  auto digits = [](string_view hex) { return std::string(hex.substr(1, hex.size() - 2)); };
  ForEachMapToken(map, [&](string_view t) {
    if (t == "beginbfchar" || t == "beginbfrange") {
      section = t == "beginbfchar" ? kChars : kRanges;
      pending.clear();
      return;
    }
    if (t == "endbfchar" || t == "endbfrange") {
      section = kNone;
      return;
    }
    if (section == kNone) return;
    if (t == "[") {
      inArray = true;
      array.clear();
      return;
    }
    if (inArray && t != "]") {
      array.push_back(t);
      return;
    }
    if (section == kChars) {
      pending.push_back(t);
      if (pending.size() == 2) {
        if (std::optional<unsigned> code = HexCode(pending[0]); code && HexCode(pending[1]))
          f(*code, digits(pending[1]));
        pending.clear();
      }
      return;
    }
    if (t == "]") {
      inArray = false;
      std::optional<unsigned> lo = pending.size() == 2 ? HexCode(pending[0]) : std::nullopt;
      std::optional<unsigned> hi = pending.size() == 2 ? HexCode(pending[1]) : std::nullopt;
      if (lo && hi)
        for (unsigned c = *lo; c <= *hi && c - *lo < array.size(); ++c)
          if (HexCode(array[c - *lo])) f(c, digits(array[c - *lo]));
      pending.clear();
      return;
    }
    pending.push_back(t);
    if (pending.size() == 3) {
      std::optional<unsigned> lo = HexCode(pending[0]), hi = HexCode(pending[1]), to = HexCode(pending[2]);
      if (lo && hi && to && pending[2].size() == 6) {
        for (unsigned c = *lo; c <= *hi && c <= 0xFFFF; ++c) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "%04X", (*to + (c - *lo)) & 0xFFFF);
          f(c, std::string(hex));
        }
      }
      pending.clear();
    }
  });
}

// A font's text map with the copies of its glyphs mapped to the glyphs'
// text; copies of glyphs the map gives no text lose their codes.
std::optional<std::string> WithCopies(string_view map, GlyphWidths& widths) {
  std::set<unsigned> wanted;
  for (const auto& [code, glyph] : widths.copyOf) wanted.insert(glyph);
  std::map<unsigned, std::string> text;  // glyph -> its text, as hex
  ForEachMapping(map, [&](unsigned code, std::string hex) {
    if (wanted.count(code)) text[code] = std::move(hex);
  });
  const std::size_t end = map.rfind("endcmap");
  if (end == string_view::npos) return std::nullopt;
  // Copies whose glyph has no text go back to the glyph.
  for (auto it = widths.copyOf.begin(); it != widths.copyOf.end();) {
    if (text.count(it->second)) {
      ++it;
      continue;
    }
    auto& list = widths.copies[it->second];
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.second == it->first; }),
               list.end());
    it = widths.copyOf.erase(it);
  }
  std::string out(map.substr(0, end));
  std::size_t inBlock = 0;
  std::string block;
  auto closeBlock = [&] {
    if (inBlock == 0) return;
    out += std::to_string(inBlock) + " beginbfchar\n" + block + "endbfchar\n";
    block.clear();
    inBlock = 0;
  };
  for (const auto& [code, glyph] : widths.copyOf) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", code);
    block += '<';
    block += hex;
    block += "> <";
    block += text.at(glyph);
    block += ">\n";
    if (++inBlock == 100) closeBlock();
  }
  closeBlock();
  out += map.substr(end);
  return out;
}

// Rewrites pages one at a time; one to a thread.
class ContentRewriter {
 public:
  explicit ContentRewriter(const FontTable& fonts) : fonts_(fonts) {}

  // Gathers the steps of the runs of a page, for the widths of the glyphs
  // seen there.
  void Survey(string_view content, GlyphSteps& steps) {
    SplitLines(content, lines_);
    ForEachTextObject(lines_, [&](std::size_t first, std::size_t last) {
      if (!ParseRun(std::span(lines_).subspan(first + 1, last - first - 1), run_) || !Font(run_.font)) return;
      auto& glyphs = steps[run_.font];
      for (std::size_t i = 0; i + 1 < run_.x.size(); ++i)
        ++glyphs[run_.glyphs[i]][static_cast<int>(std::lround((run_.x[i + 1] - run_.x[i]) * 1000 / run_.size))];
      if (!run_.glyphs.empty()) glyphs[run_.glyphs.back()];  // a code in use, at least
    });
  }

  std::string Rewrite(string_view content) {
    SplitLines(content, lines_);
    items_.clear();
    pieces_.clear();
    std::size_t copied = 0;
    ForEachTextObject(lines_, [&](std::size_t first, std::size_t last) {
      if (!ParseRun(std::span(lines_).subspan(first + 1, last - first - 1), run_)) return;
      const GlyphWidths* widths = Font(run_.font);
      if (!widths) return;
      for (; copied < first; ++copied) items_.push_back({lines_[copied], -1});
      Piece& piece = pieces_.emplace_back();
      piece.font = run_.font;
      piece.size = run_.size;
      std::copy(std::begin(run_.matrix), std::end(run_.matrix), piece.matrix);
      piece.moveX = run_.moveX;
      piece.moveY = run_.moveY;
      piece.advance = WriteRun(run_, *widths, piece.show);
      PlaceBox(run_, *widths, piece);
      items_.push_back({{}, static_cast<int>(pieces_.size() - 1)});
      copied = last + 1;
      rewritten_.insert(run_.font);
    });
    for (; copied < lines_.size(); ++copied) items_.push_back({lines_[copied], -1});
    DropEmptySaves(items_);
    DropUnusedClips(items_);
    DropEmptySaves(items_);
    DropIdleClips();
    std::string result;
    result.reserve(content.size() / 3);
    for (std::size_t i = 0; i < items_.size();) {
      if (const std::size_t end = TextSpan(i); end > i) {
        WriteSpan(result);
        i = end;
      } else if (const std::size_t rect = ClipRectangle(i, result); rect > 0) {
        i += rect;
      } else {
        if (items_[i].piece >= 0) {
          WritePiece(pieces_[static_cast<std::size_t>(items_[i].piece)], result);
        } else {
          result += items_[i].line;
          result += '\n';
        }
        ++i;
      }
    }
    return result;
  }

  // The fonts whose widths the rewritten runs rely on.
  const std::set<int>& Rewritten() const { return rewritten_; }

 private:
  // A line of the page as it was, or (piece >= 0) a run of text.
  struct Item {
    string_view line;
    int piece = -1;
  };
  // A run of text: its font, text matrix, first move and the string that
  // shows it ("[...]TJ").
  struct Piece {
    int font = 0;
    double size = 0;
    double matrix[6] = {};
    double moveX = 0, moveY = 0;
    std::string show;
    double advance = 0;  // how far the string moves, in the text matrix's units
    // Where its glyphs draw (left, top, right, bottom as the page's
    // coordinates give them, before the saves move it), when known.
    bool boxKnown = false;
    double box[4] = {};
  };
  // What a run is drawn with, from the saves around it: the origin moved
  // by (tx, ty), the colour and graphics-state lines in force.
  struct DrawState {
    double tx = 0, ty = 0;
    string_view fill, stroke, gs, pen;
  };

  static void DropEmptySaves(std::vector<Item>& items) {
    std::size_t n = 0;
    for (const Item& item : items) {
      if (item.piece < 0 && item.line == "Q" && n > 0 && items[n - 1].piece < 0 && items[n - 1].line == "q") {
        --n;
        continue;
      }
      items[n++] = item;
    }
    items.resize(n);
  }

  static bool IsPathLine(const Item& item) {
    if (item.piece >= 0) return false;
    string_view line = item.line;
    while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
    const std::size_t space = line.rfind(' ');
    const string_view op = space == string_view::npos ? line : line.substr(space + 1);
    return op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "re" || op == "h";
  }

  static bool Is(const Item& item, string_view line) { return item.piece < 0 && item.line == line; }

  // "Q q", a clip path, and at once "Q q" again: the clip is never used.
  static void DropUnusedClips(std::vector<Item>& items) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (Is(items[i], "Q q")) {
        std::size_t j = i + 1;
        while (j < items.size() && IsPathLine(items[j])) ++j;
        if (j > i + 1 && j + 1 < items.size() && (Is(items[j], "W* n") || Is(items[j], "W n")) &&
            Is(items[j + 1], "Q q")) {
          i = j;  // the next "Q q" stays
          continue;
        }
      }
      items[n++] = items[i];
    }
    items.resize(n);
  }

  // A clip to a rectangle drawn as four lines ("x y m", four "x y l", "h",
  // "W n" or "W* n") written as the rectangle it is; how many items that
  // took, 0 when the items at `from` are not such a clip.
  std::size_t ClipRectangle(std::size_t from, std::string& out) const {
    std::optional<std::array<double, 4>> r = ClipRect(from);
    if (!r) return 0;
    for (int k = 0; k < 4; ++k) {
      PutNumber(out, (*r)[static_cast<std::size_t>(k)]);
      out += k < 3 ? " " : " re ";
    }
    out += items_[from + 6].line;
    out += '\n';
    return 7;
  }

  // The rectangle (x, y, width, height) of such a clip.
  std::optional<std::array<double, 4>> ClipRect(std::size_t from) const {
    if (from + 7 > items_.size()) return std::nullopt;
    double p[5][2];
    for (std::size_t k = 0; k < 5; ++k) {
      const Item& item = items_[from + k];
      if (item.piece >= 0) return std::nullopt;
      string_view w[3];
      if (SplitWords(item.line, w, 3) != 3 || w[2] != (k == 0 ? "m" : "l")) return std::nullopt;
      std::optional<double> x = ParseNumber(w[0]), y = ParseNumber(w[1]);
      if (!x || !y) return std::nullopt;
      p[k][0] = *x;
      p[k][1] = *y;
    }
    if (!Is(items_[from + 5], "h") || !(Is(items_[from + 6], "W* n") || Is(items_[from + 6], "W n")))
      return std::nullopt;
    // The corners in the order a rectangle is drawn, back to the first.
    if (p[1][1] != p[0][1] || p[2][0] != p[1][0] || p[3][1] != p[2][1] || p[3][0] != p[0][0] || p[4][0] != p[0][0] ||
        p[4][1] != p[0][1])
      return std::nullopt;
    return std::array<double, 4>{p[0][0], p[0][1], p[1][0] - p[0][0], p[2][1] - p[0][1]};
  }

  // Clips that cut nothing off: each line's clip when the line draws only
  // text whose glyphs lie inside it. Without them, a save that ends at once
  // where the next line's begins ("Q q") changes nothing either, and the
  // lines' text goes into one text object.
  void DropIdleClips() {
    std::vector<char> drop(items_.size(), 0);
    bool lastIdle = false;  // the line before had its clip dropped and drew only text
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (!Is(items_[i], "Q q")) {
        lastIdle = false;
        continue;
      }
      std::optional<std::array<double, 4>> r = ClipRect(i + 1);
      const std::size_t from = i + 8;
      if (!r || from >= items_.size()) {
        lastIdle = false;
        continue;
      }
      const std::size_t end = TextSpan(from);
      const double left = std::min((*r)[0], (*r)[0] + (*r)[2]), right = std::max((*r)[0], (*r)[0] + (*r)[2]);
      const double top = std::min((*r)[1], (*r)[1] + (*r)[3]), bottom = std::max((*r)[1], (*r)[1] + (*r)[3]);
      bool idle = end > from && end < items_.size() && (Is(items_[end], "Q q") || Is(items_[end], "Q"));
      for (const auto& [index, state] : placed_) {
        if (!idle) break;
        const Piece& p = pieces_[static_cast<std::size_t>(index)];
        idle = p.boxKnown && p.box[0] + state.tx >= left + 1 && p.box[2] + state.tx <= right - 1 &&
               p.box[1] + state.ty >= top + 1 && p.box[3] + state.ty <= bottom - 1;
      }
      if (!idle) {
        lastIdle = false;
        continue;
      }
      std::fill(drop.begin() + static_cast<std::ptrdiff_t>(i + 1), drop.begin() + static_cast<std::ptrdiff_t>(from), 1);
      if (lastIdle) drop[i] = 1;
      lastIdle = true;
      i = end - 1;
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (!drop[i]) items_[n++] = items_[i];
    items_.resize(n);
  }

  // Whether a line only moves the origin or sets a colour or graphics state,
  // and what it sets.
  static bool Apply(string_view line, DrawState& state) {
    string_view ops[5];
    std::size_t count = 0;
    if (!LineOperators(line, ops, 5, count) || count == 0) return false;
    if (count == 1 && ops[0] == "cm") {
      string_view w[7];
      if (SplitWords(line, w, 7) != 7 || w[0] != "1" || w[1] != "0" || w[2] != "0" || w[3] != "1") return false;
      std::optional<double> x = ParseNumber(w[4]), y = ParseNumber(w[5]);
      if (!x || !y) return false;
      state.tx += *x;
      state.ty += *y;
      return true;
    }
    if (count == 1 && ops[0] == "gs") {
      state.gs = line;
      return true;
    }
    auto fill = [](string_view op) {
      return op == "cs" || op == "scn" || op == "sc" || op == "rg" || op == "g" || op == "k";
    };
    auto stroke = [](string_view op) {
      return op == "CS" || op == "SCN" || op == "SC" || op == "RG" || op == "G" || op == "K";
    };
    bool allFill = true, allStroke = true;
    for (std::size_t k = 0; k < count; ++k) {
      allFill = allFill && fill(ops[k]);
      allStroke = allStroke && stroke(ops[k]);
    }
    if (allFill) state.fill = line;
    if (allStroke) state.stroke = line;
    if (allFill || allStroke) return true;
    // The pen: its width, ends, joins, mitre limit and dashes.
    for (std::size_t k = 0; k < count; ++k)
      if (ops[k] != "w" && ops[k] != "J" && ops[k] != "j" && ops[k] != "M" && ops[k] != "d") return false;
    state.pen = line;
    return true;
  }

  // From `from`, saves that hold nothing but runs of text, moves of the
  // origin, colours, pens and graphics states: the runs (in placed_, none
  // when the saves draw nothing) and where the last whole save ends; `from`
  // when there is none.
  std::size_t TextSpan(std::size_t from) {
    placed_.clear();
    stack_.clear();
    DrawState state;
    std::size_t end = from, placedAtEnd = 0;
    for (std::size_t j = from; j < items_.size(); ++j) {
      const Item& item = items_[j];
      if (item.piece >= 0) {
        if (stack_.empty()) break;
        placed_.emplace_back(item.piece, state);
        continue;
      }
      if (item.line == "q") {
        stack_.push_back(state);
        continue;
      }
      if (stack_.empty()) break;
      if (item.line == "Q") {
        state = stack_.back();
        stack_.pop_back();
        if (stack_.empty()) {
          end = j + 1;
          placedAtEnd = placed_.size();
        }
        continue;
      }
      if (item.line == "Q q") {
        if (stack_.size() < 2) break;
        state = stack_.back();
        continue;
      }
      if (!Apply(item.line, state)) break;
    }
    placed_.resize(placedAtEnd);
    return end;
  }

  // The runs of a span in one text object inside one save: colours and
  // graphics states set where they change, fonts by name and size, a text
  // matrix that only stretches the glyphs across as a horizontal scaling,
  // each run moved from the last one's start, or placed anew when its text
  // matrix differs; a run of the same font on the same baseline as the one
  // before goes on the same string, moved by an adjustment.
  void WriteSpan(std::string& out) const {
    if (placed_.empty()) return;
    struct Written {
      string_view fill, stroke, gs, pen;
      int font = -1;
      double size = 0;
      double scale = 1;  // horizontal scaling
      bool placed = false;
      double matrix[6] = {};
      bool open = false;  // a string is open
      double cursor = 0;  // where it has come to, across
    } w;
    auto close = [&] {
      if (w.open) out += "]TJ\n";
      w.open = false;
    };
    out += "q\nBT\n";
    for (const auto& [index, state] : placed_) {
      const Piece& p = pieces_[static_cast<std::size_t>(index)];
      // A matrix that stretches across only: upright, with the stretch as
      // the horizontal scaling.
      double m[4] = {p.matrix[0], p.matrix[1], p.matrix[2], p.matrix[3]};
      double scale = 1;
      if (m[1] == 0 && m[2] == 0 && m[0] > 0) {
        scale = m[0];
        m[0] = 1;
      }
      const double e = p.matrix[4] + p.moveX * p.matrix[0] + p.moveY * p.matrix[2] + state.tx;
      const double f = p.matrix[5] + p.moveX * p.matrix[1] + p.moveY * p.matrix[3] + state.ty;
      const bool sameLook = p.font == w.font && p.size == w.size && scale == w.scale && state.fill == w.fill &&
                            state.stroke == w.stroke && state.gs == w.gs && state.pen == w.pen;
      if (w.open && sameLook && m[0] == 1 && m[1] == 0 && m[2] == 0 && std::equal(m, m + 4, w.matrix) &&
          f == w.matrix[5]) {
        // Along the same string: an adjustment in thousandths of the size.
        const double unit = p.size * scale / 1000;
        const long adjust = std::lround((w.cursor - e) / unit);
        if (adjust != 0) out += std::to_string(adjust);
        w.cursor -= static_cast<double>(adjust) * unit;
        out.append(p.show, 1, p.show.size() - 4);
        w.cursor += p.advance * p.matrix[0];
        continue;
      }
      close();
      // A state the run takes from outside the span, after a run that set
      // its own: back to the outside state.
      if ((state.fill.empty() && !w.fill.empty()) || (state.stroke.empty() && !w.stroke.empty()) ||
          (state.gs.empty() && !w.gs.empty()) || (state.pen.empty() && !w.pen.empty())) {
        out += "ET\nQ\nq\nBT\n";
        w = Written{};
      }
      for (auto [now, was] :
           {std::pair{state.fill, &w.fill}, {state.stroke, &w.stroke}, {state.gs, &w.gs}, {state.pen, &w.pen}}) {
        if (now == *was) continue;
        out += now;
        out += '\n';
        *was = now;
      }
      if (p.font != w.font || p.size != w.size) {
        out += "/F";
        out += std::to_string(p.font);
        out += ' ';
        PutNumber(out, p.size);
        out += " Tf\n";
        w.font = p.font;
        w.size = p.size;
      }
      if (scale != w.scale) {
        // Written exactly: the glyphs and their advances scale by it.
        char text[40];
        std::snprintf(text, sizeof text, "%.10g Tz\n", scale * 100);
        out += text;
        w.scale = scale;
      }
      const double det = m[0] * m[3] - m[1] * m[2];
      if (w.placed && det != 0 && std::equal(m, m + 4, w.matrix)) {
        const double de = e - w.matrix[4], df = f - w.matrix[5];
        const double dx = PutNumber(out, (de * m[3] - df * m[2]) / det);
        out += ' ';
        const double dy = PutNumber(out, (df * m[0] - de * m[1]) / det);
        out += " Td\n";
        w.matrix[4] += dx * m[0] + dy * m[2];
        w.matrix[5] += dx * m[1] + dy * m[3];
      } else {
        for (int k = 0; k < 4; ++k) {
          w.matrix[k] = m[k];
          PutNumber(out, m[k]);
          out += ' ';
        }
        w.matrix[4] = PutNumber(out, e);
        out += ' ';
        w.matrix[5] = PutNumber(out, f);
        out += " Tm\n";
        w.placed = true;
      }
      out.append(p.show, 0, p.show.size() - 3);
      w.open = true;
      w.cursor = w.matrix[4] + p.advance * p.matrix[0];
    }
    close();
    out += "ET\nQ\n";
  }

  // Where a run's glyphs draw.
  static void PlaceBox(const TextRun& run, const GlyphWidths& widths, Piece& piece) {
    piece.boxKnown = false;
    if (widths.unitsPerEm == 0) return;
    const double* m = run.matrix;
    const double e = m[4] + run.moveX * m[0] + run.moveY * m[2];
    const double f = m[5] + run.moveX * m[1] + run.moveY * m[3];
    const double unit = run.size / widths.unitsPerEm;
    double box[4] = {1e300, 1e300, -1e300, -1e300};
    for (std::size_t k = 0; k < run.glyphs.size(); ++k) {
      if (run.glyphs[k] >= widths.boxes.size()) return;
      const auto& g = widths.boxes[run.glyphs[k]];
      if (g[0] > g[2]) continue;
      for (const double gx : {double(g[0]), double(g[2])}) {
        for (const double gy : {double(g[1]), double(g[3])}) {
          const double px = run.x[k] + gx * unit, py = gy * unit;
          const double x = e + px * m[0] + py * m[2], y = f + px * m[1] + py * m[3];
          box[0] = std::min(box[0], x);
          box[1] = std::min(box[1], y);
          box[2] = std::max(box[2], x);
          box[3] = std::max(box[3], y);
        }
      }
    }
    std::copy(std::begin(box), std::end(box), piece.box);
    piece.boxKnown = true;
  }

  // A run on its own, as a text object.
  static void WritePiece(const Piece& p, std::string& out) {
    out += "BT\n/F";
    out += std::to_string(p.font);
    out += ' ';
    PutNumber(out, p.size);
    out += " Tf";
    for (double v : p.matrix) {
      out += ' ';
      PutNumber(out, v);
    }
    out += " Tm\n";
    PutNumber(out, p.moveX);
    out += ' ';
    PutNumber(out, p.moveY);
    out += " Td\n";
    out += p.show;
    out += "\nET\n";
  }

  const GlyphWidths* Font(int font) const {
    auto it = fonts_.find(font);
    return it == fonts_.end() ? nullptr : &it->second;
  }

  // The run as one string: each glyph advances by its width, and a small
  // adjustment puts the next one where it stood, within two thousandths of
  // the size (a sixth of a dot at 600 dots an inch for text of 12 points).
  static double WriteRun(const TextRun& run, const GlyphWidths& widths, std::string& out) {
    out.clear();
    out += "[(";
    const double s = run.size;
    const std::size_t n = run.glyphs.size();
    double pos = 0;
    bool open = true;
    for (std::size_t k = 0; k < n; ++k) {
      const unsigned glyph = run.glyphs[k];
      if (!open) {
        out += '(';
        open = true;
      }
      // The glyph, or the copy of it whose width comes nearest its step.
      unsigned code = glyph;
      double width = widths.Of(glyph);
      if (k + 1 < n) {
        if (auto c = widths.copies.find(glyph); c != widths.copies.end()) {
          const double step = (run.x[k + 1] - pos) * 1000 / s;
          for (const auto& [w, copy] : c->second) {
            if (std::abs(w - step) < std::abs(width - step)) {
              width = w;
              code = copy;
            }
          }
        }
      }
      PutCode(out, code);
      pos += width * s / 1000;
      if (k + 1 < n) {
        const double off = (pos - run.x[k + 1]) * 1000 / s;
        if (std::abs(off) >= 2) {
          const long adjust = std::lround(off);
          out += ')';
          out += std::to_string(adjust);
          open = false;
          pos -= static_cast<double>(adjust) * s / 1000;
        }
      }
    }
    if (open) out += ')';
    out += "]TJ";
    return pos;
  }

  // A two-byte code in a literal string: its bytes as they are, but for
  // the parentheses and the backslash, and the carriage return that a
  // reader would take for a line end.
  static void PutCode(std::string& out, unsigned code) {
    for (const unsigned char byte : {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code & 0xFF)}) {
      if (byte == '(' || byte == ')' || byte == '\\') {
        out += '\\';
        out += static_cast<char>(byte);
      } else if (byte == '\r') {
        out += "\\r";
      } else {
        out += static_cast<char>(byte);
      }
    }
  }

  const FontTable& fonts_;
  std::set<int> rewritten_;
  std::vector<string_view> lines_;
  std::vector<Item> items_;
  std::vector<Piece> pieces_;
  std::vector<std::pair<int, DrawState>> placed_;
  std::vector<DrawState> stack_;
  TextRun run_;
};

// A composite font's dictionary with the widths given.
std::optional<std::string> WithWidths(string_view object, const GlyphWidths& widths) {
  // In place of the old widths, or first in a dictionary that had none.
  std::size_t from = object.find("/W [");
  std::size_t to = from;
  if (from == string_view::npos) {
    from = object.find("<<");
    if (from == string_view::npos) return std::nullopt;
    from = to = from + 2;
  } else {
    int depth = 0;
    for (to = from + 3; to < object.size(); ++to) {
      if (object[to] == '[') ++depth;
      if (object[to] == ']' && --depth == 0) break;
    }
    if (to == object.size()) return std::nullopt;
    ++to;
  }
  unsigned last = 0;
  for (const auto& [glyph, width] : widths.widths) last = std::max(last, glyph);
  std::string out(object.substr(0, from));
  out += "/W [0 [";
  for (unsigned g = 0; g <= last; ++g) {
    out += std::to_string(std::lround(widths.Of(g)));
    out += ' ';
  }
  out += "]]\n";
  out += object.substr(to);
  return out;
}

// An object's text without a key whose value is a reference ("/CIDSet
// 12 0 R"); the text as it was without the key.
std::optional<std::string> WithoutKey(string_view object, string_view key) {
  const std::size_t at = object.find(key);
  if (at == string_view::npos) return std::string(object);
  std::vector<string_view> words = Words(object.substr(at + key.size(), 40));
  if (words.size() < 3 || !ParseInt(words[0]) || words[1] != "0" || words[2].substr(0, 1) != "R") return std::nullopt;
  const std::size_t end = static_cast<std::size_t>(words[2].data() + 1 - object.data());
  return std::string(object.substr(0, at)) + std::string(object.substr(end));
}

// The boxes of a TrueType font's glyphs, from its header, its glyph
// locations and its glyphs' headers; false when the font is not of that
// form.
bool ReadGlyphBoxes(string_view font, GlyphWidths& widths) {
  auto u16 = [&](std::size_t at) -> std::optional<unsigned> {
    if (at + 2 > font.size()) return std::nullopt;
    return platform::LoadBe16(font.data() + at);
  };
  auto u32 = [&](std::size_t at) -> std::optional<std::uint32_t> {
    std::optional<unsigned> hi = u16(at), lo = u16(at + 2);
    if (!hi || !lo) return std::nullopt;
    return (static_cast<std::uint32_t>(*hi) << 16) | *lo;
  };
  std::optional<unsigned> tables = u16(4);
  if (!tables) return false;
  std::size_t head = 0, loca = 0, glyf = 0, locaSize = 0, glyfSize = 0, headSize = 0;
  for (unsigned t = 0; t < *tables; ++t) {
    const std::size_t record = 12 + 16 * static_cast<std::size_t>(t);
    if (record + 16 > font.size()) return false;
    const string_view tag = font.substr(record, 4);
    std::optional<std::uint32_t> offset = u32(record + 8), length = u32(record + 12);
    if (!offset || !length || *offset + static_cast<std::size_t>(*length) > font.size()) return false;
    if (tag == "head") head = *offset, headSize = *length;
    if (tag == "loca") loca = *offset, locaSize = *length;
    if (tag == "glyf") glyf = *offset, glyfSize = *length;
  }
  if (headSize < 54 || locaSize == 0 || glyfSize == 0) return false;
  std::optional<unsigned> unitsPerEm = u16(head + 18), longOffsets = u16(head + 50);
  if (!unitsPerEm || *unitsPerEm == 0 || !longOffsets || *longOffsets > 1) return false;
  const std::size_t entry = *longOffsets ? 4 : 2;
  const std::size_t glyphs = locaSize / entry;
  if (glyphs < 2) return false;
  auto location = [&](std::size_t g) -> std::optional<std::size_t> {
    if (*longOffsets) {
      std::optional<std::uint32_t> v = u32(loca + 4 * g);
      return v ? std::optional<std::size_t>(*v) : std::nullopt;
    }
    std::optional<unsigned> v = u16(loca + 2 * g);
    return v ? std::optional<std::size_t>(2 * static_cast<std::size_t>(*v)) : std::nullopt;
  };
  widths.boxes.assign(glyphs - 1, {1, 0, 0, 0});
  for (std::size_t g = 0; g + 1 < glyphs; ++g) {
    std::optional<std::size_t> from = location(g), to = location(g + 1);
    if (!from || !to || *to > glyfSize || *from > *to) return false;
    if (*to - *from < 10) continue;  // draws nothing
    for (std::size_t k = 0; k < 4; ++k) {
      std::optional<unsigned> v = u16(glyf + *from + 2 + 2 * k);
      if (!v) return false;
      widths.boxes[g][k] = static_cast<std::int16_t>(static_cast<std::uint16_t>(*v));
    }
  }
  widths.unitsPerEm = static_cast<int>(*unitsPerEm);
  return true;
}

// The processors this process may run on.
std::size_t Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1U, std::thread::hardware_concurrency());
}

// Runs `work(index, worker)` for every index below `count` on up to
// `workers` threads (worker 0 being the calling thread), each index once.
// A thread that cannot be started leaves its share to the others; the
// first exception any work throws stops the handing out of indexes and is
// thrown again here once every thread has ended.
template <class Work>
void ForEachIndex(std::size_t count, std::size_t workers, Work&& work) {
  std::atomic<std::size_t> next{0};
  std::mutex errorMutex;
  std::exception_ptr error;
  auto run = [&](std::size_t worker) {
    try {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i, worker);
    } catch (...) {
      next = count;
      std::lock_guard lock(errorMutex);
      if (!error) error = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t k = 1; k < std::min(workers, count); ++k) {
    try {
      threads.emplace_back(run, k);
    } catch (const std::system_error&) {
      break;
    }
  }
  run(0);
  for (std::thread& t : threads) t.join();
  if (error) std::rethrow_exception(error);
}

// The rewrite of a file Qt wrote, step by step; each step works on what the
// steps before it found, and the writing steps hand the file's bytes to
// `write` in order.
class Tightener {
 public:
  Tightener(string_view bytes, const std::function<bool(string_view)>& write)
      : bytes_(bytes), write_(write), pdf_(bytes) {}

  bool Run() {
    return pdf_.Parse() && FindPages() && Survey() && CopyGlyphs() && WritePages() && WriteFonts() &&
           WriteObjectStreams() && WriteCrossReference();
  }

 private:
  // ---- the file as Qt wrote it ----

  // A page's content, inflated; nothing when it is in another form.
  std::optional<std::string> Content(int n) {
    const string_view dict = pdf_.Dict(n);
    std::optional<string_view> stream = pdf_.Stream(n);
    if (!stream) return std::nullopt;
    const bool flate = dict.find("/FlateDecode") != string_view::npos;
    if (!flate && dict.find("/Filter") != string_view::npos) return std::nullopt;
    if (!flate) return std::string(*stream);
    bool ok = true;
    std::string text = Inflate(*stream, ok);
    if (!ok) return std::nullopt;
    return text;
  }

  bool IsStream(int n) {
    const string_view text = pdf_.objects_.at(n);
    return text.substr(pdf_.Dict(n).size(), 6) == "stream";
  }

  // The object that holds a stream's length; 0 when the length is in place.
  int LengthObject(int n) {
    std::optional<std::pair<long long, bool>> length = ValueOf(pdf_.Dict(n), "/Length");
    return length && length->second ? static_cast<int>(length->first) : 0;
  }

  // What stands between "n 0 obj" and "endobj".
  string_view ValueOfObject(int n) {
    const string_view text = pdf_.objects_.at(n);
    const std::size_t from = text.find("obj") + 3, to = text.rfind("endobj");
    return to == string_view::npos || to < from ? string_view() : Trim(text.substr(from, to - from));
  }

  bool Put(string_view s) {
    written_ += s.size();
    return write_(s);
  }

  // ---- 1. the survey ----

  // The pages' contents.
  bool FindPages() {
    for (const auto& [n, text] : pdf_.objects_) {
      const string_view dict = pdf_.Dict(n);
      const std::size_t type = dict.find("/Type /Page");
      if (type == string_view::npos || dict.substr(type, 12) == "/Type /Pages") continue;
      std::optional<std::pair<long long, bool>> c = ValueOf(dict, "/Contents");
      if (c && c->second && pdf_.objects_.count(static_cast<int>(c->first)))
        contents_.push_back(static_cast<int>(c->first));
    }
    if (contents_.empty()) return false;
    std::sort(contents_.begin(), contents_.end());
    contents_.erase(std::unique(contents_.begin(), contents_.end()), contents_.end());
    return true;
  }

  // The fonts with their glyphs' boxes and text maps, and every page
  // surveyed (shared out among the processors): each glyph gets the width
  // it usually steps by.
  bool Survey() {
    for (const auto& [n, text] : pdf_.objects_) {
      if (std::optional<GlyphWidths> w = WidthsOf(pdf_, n)) {
        fontObjects_.insert(w->cidFont);
        fonts_.emplace(n, std::move(*w));
      }
    }
    ReadBoxes();
    ReadTextMaps();
    std::vector<GlyphSteps> steps(workers_);
    std::vector<ContentRewriter> rewriters(workers_, ContentRewriter(fonts_));
    ForEachIndex(contents_.size(), workers_, [&](std::size_t i, std::size_t worker) {
      if (std::optional<std::string> text = Content(contents_[i])) rewriters[worker].Survey(*text, steps[worker]);
    });
    GlyphSteps& all = steps.front();
    for (std::size_t k = 1; k < steps.size(); ++k)
      for (const auto& [font, glyphs] : steps[k])
        for (const auto& [glyph, counts] : glyphs)
          for (const auto& [step, count] : counts) all[font][glyph][step] += count;
    ChooseWidths(fonts_, all);
    return true;
  }

  // The outlines' boxes, to see where a clip cuts nothing off.
  void ReadBoxes() {
    for (auto& entry : fonts_) {
      GlyphWidths& widths = entry.second;
      if (!widths.descriptor || !pdf_.objects_.count(widths.descriptor)) continue;
      std::optional<std::pair<long long, bool>> file = ValueOf(pdf_.Dict(widths.descriptor), "/FontFile2");
      if (!file || !file->second || !pdf_.objects_.count(static_cast<int>(file->first))) continue;
      const int n = static_cast<int>(file->first);
      std::optional<string_view> stream = pdf_.Stream(n);
      if (!stream) continue;
      const string_view dict = pdf_.Dict(n);
      if (dict.find("/FlateDecode") != string_view::npos) {
        bool ok = false;
        const std::string data = Inflate(*stream, ok);
        if (ok) ReadGlyphBoxes(data, widths);
      } else if (dict.find("/Filter") == string_view::npos) {
        ReadGlyphBoxes(*stream, widths);
      }
      if (widths.unitsPerEm == 0) widths.boxes.clear();
    }
  }

  // The text maps of the fonts whose glyphs may be copied: copies take
  // codes above every code a map names.
  void ReadTextMaps() {
    for (auto& [font, widths] : fonts_) {
      if (!widths.canCopy || !pdf_.objects_.count(widths.toUnicode) || !pdf_.objects_.count(widths.descriptor)) {
        widths.canCopy = false;
        continue;
      }
      const string_view dict = pdf_.Dict(widths.toUnicode);
      std::optional<string_view> stream = pdf_.Stream(widths.toUnicode);
      std::optional<std::string> map;
      if (stream && dict.find("/Filter") == string_view::npos) {
        map = std::string(*stream);
      } else if (stream && dict.find("/FlateDecode") != string_view::npos) {
        bool ok = false;
        map = Inflate(*stream, ok);
        if (!ok) map.reset();
      }
      if (!map) {
        widths.canCopy = false;
        continue;
      }
      unsigned& firstFree = widths.firstFree;
      ForEachMapping(*map,
                     [&firstFree](unsigned code, const std::string&) { firstFree = std::max(firstFree, code + 1); });
      maps_[font] = std::move(*map);
    }
  }

  // ---- 2. the copies of glyphs ----

  // The fonts with copies of glyphs: their text maps extended, their
  // descriptors without the set of codes they hold, and a map from codes
  // to glyphs each (new objects after the file's last).
  bool CopyGlyphs() {
    next_ = pdf_.offsets_.rbegin()->first + 1;
    for (auto& [font, widths] : fonts_) {
      if (widths.copyOf.empty()) continue;
      std::optional<std::string> extended = WithCopies(maps_.at(font), widths);
      std::optional<std::string> descriptor = WithoutKey(pdf_.objects_.at(widths.descriptor), "/CIDSet");
      if (!extended || !descriptor || widths.copyOf.empty() || IsStream(widths.descriptor)) {
        for (const auto& [code, glyph] : widths.copyOf) widths.widths.erase(code);
        widths.copies.clear();
        widths.copyOf.clear();
        continue;
      }
      const std::string data = Deflate(*extended);
      if (data.empty()) return false;
      replaced_[widths.toUnicode] = std::to_string(widths.toUnicode) + " 0 obj\n<< /Length " +
                                    std::to_string(data.size()) + " /Filter /FlateDecode >>\nstream\n" + data +
                                    "\nendstream\nendobj\n";
      changed_[widths.descriptor] = std::move(*descriptor);
      glyphMaps_[widths.cidFont] = next_++;
    }
    return true;
  }

  // ---- 3. the pages ----

  // The objects in the file's order, each page's content rewritten (on any
  // thread, a few pages ahead of the writing) and written when its turn
  // comes; the fonts wait for the next step, the objects that are no stream
  // for the object streams.
  bool WritePages() {
    std::vector<std::pair<std::size_t, int>> order;  // file order, without the fonts
    std::vector<std::size_t> pageAt;                 // where each page is in that order
    std::vector<int> pages;                          // the pages' contents in file order
    {
      const std::set<int> isPage(contents_.begin(), contents_.end());
      for (const auto& [at, n] : pdf_.order_) {
        if (fontObjects_.count(n)) continue;
        if (isPage.count(n)) {
          pageAt.push_back(order.size());
          pages.push_back(n);
        }
        order.emplace_back(at, n);
      }
    }
    // Objects that are no stream go together into packed object streams at
    // the end (a file of version 1.5 then), but for the lengths of streams
    // copied as they were.
    std::string head(bytes_.substr(0, pdf_.order_.front().first));
    if (head.size() > 8 && head.compare(0, 7, "%PDF-1.") == 0 && head[7] >= '0' && head[7] < '5') head[7] = '5';
    if (!Put(head)) return false;

    std::mutex mutex;
    std::condition_variable progress;
    std::vector<std::optional<std::string>> packed(pages.size());  // a page's object, nothing: as it was
    std::vector<char> done(pages.size(), 0);
    std::size_t cursor = 0;     // the next object of `order` to write
    std::size_t unwritten = 0;  // the first page not written
    bool failed = false;
    const std::size_t window = 4 * workers_;
    // Writes what is ready, up to the first page not yet rewritten; under
    // the lock.
    auto flush = [&] {
      while (!failed && cursor < order.size()) {
        const int n = order[cursor].second;
        const bool page = unwritten < pages.size() && pageAt[unwritten] == cursor;
        if (page && !done[unwritten]) return;
        if (page) {
          offsets_[n] = written_;
          std::optional<std::string>& object = packed[unwritten];
          if (const int length = LengthObject(n)) (object ? freed_ : keptLengths_).insert(length);
          if (!Put(object ? *object : pdf_.objects_.at(n))) failed = true;
          object.reset();
          ++unwritten;
        } else if (auto r = replaced_.find(n); r != replaced_.end()) {
          offsets_[n] = written_;
          if (!Put(r->second)) failed = true;
        } else if (IsStream(n)) {
          offsets_[n] = written_;
          if (const int length = LengthObject(n)) keptLengths_.insert(length);
          if (!Put(pdf_.objects_.at(n))) failed = true;
        } else {
          deferred_.push_back(n);
        }
        ++cursor;
      }
    };
    {
      std::lock_guard lock(mutex);
      flush();
    }
    std::vector<ContentRewriter> rewriters(workers_, ContentRewriter(fonts_));
    ForEachIndex(pages.size(), workers_, [&](std::size_t i, std::size_t worker) {
      {
        std::unique_lock lock(mutex);
        progress.wait(lock, [&] { return failed || i < unwritten + window; });
        if (failed) return;
      }
      try {
        const int n = pages[i];
        std::optional<std::string> object;
        if (std::optional<std::string> text = Content(n)) {
          const std::string data = Deflate(rewriters[worker].Rewrite(*text));
          if (!data.empty()) {
            object = std::to_string(n) + " 0 obj\n<<\n/Length " + std::to_string(data.size()) +
                     "\n/Filter /FlateDecode\n>>\nstream\n";
            *object += data;
            *object += "\nendstream\nendobj\n";
          }
        }
        std::lock_guard lock(mutex);
        packed[i] = std::move(object);
        done[i] = 1;
        flush();
      } catch (...) {
        // Out of memory for a page: the others waiting for it give up too,
        // and the file stays as it was written.
        std::lock_guard lock(mutex);
        failed = true;
      }
      progress.notify_all();
    });
    if (failed || cursor != order.size()) return false;
    for (const ContentRewriter& r : rewriters)
      for (int font : r.Rewritten()) fontOf_[fonts_.at(font).cidFont] = font;
    return true;
  }

  // ---- 4. the fonts ----

  // The fonts whose pages were rewritten get the widths their glyphs step
  // by, and those with copies their map from codes to glyphs.
  bool WriteFonts() {
    for (int n : fontObjects_) {
      if (IsStream(n)) {
        offsets_[n] = written_;
        if (!Put(pdf_.objects_.at(n))) return false;
        continue;
      }
      deferred_.push_back(n);
      auto it = fontOf_.find(n);
      if (it == fontOf_.end()) continue;
      const GlyphWidths& widths = fonts_.at(it->second);
      std::optional<std::string> object = WithWidths(pdf_.objects_.at(n), widths);
      if (!object) return false;
      if (auto map = glyphMaps_.find(n); map != glyphMaps_.end()) {
        // Codes to glyphs: a glyph's own code shows it, a copy's the glyph it
        // copies.
        const std::string identity = "/CIDToGIDMap /Identity";
        const std::size_t at = object->find(identity);
        if (at == std::string::npos) return false;
        object->replace(at, identity.size(), "/CIDToGIDMap " + std::to_string(map->second) + " 0 R");
        const unsigned last = widths.copyOf.rbegin()->first;
        std::string table(2 * (static_cast<std::size_t>(last) + 1), '\0');
        for (unsigned code = 0; code <= last; ++code) {
          auto copy = widths.copyOf.find(code);
          const unsigned glyph = copy != widths.copyOf.end()           ? copy->second
                                 : code < widths.copyOf.begin()->first ? code
                                                                       : 0;
          table[2 * code] = static_cast<char>(glyph >> 8);
          table[2 * code + 1] = static_cast<char>(glyph & 0xFF);
        }
        const std::string data = Deflate(table);
        if (data.empty()) return false;
        offsets_[map->second] = written_;
        if (!Put(std::to_string(map->second) + " 0 obj\n<< /Length " + std::to_string(data.size()) +
                 " /Filter /FlateDecode >>\nstream\n") ||
            !Put(data) || !Put("\nendstream\nendobj\n"))
          return false;
      }
      changed_[n] = std::move(*object);
    }
    return true;
  }

  // ---- 5. the object streams ----

  // Pages share one resources object where theirs are the same, and lose
  // empty annotation lists: objects nothing else refers to.
  void ShareResources() {
    std::unordered_map<int, int> references;
    for (const auto& [n, text] : pdf_.objects_) {
      const string_view refs = IsStream(n) ? pdf_.Dict(n) : text;
      for (std::size_t at = refs.find(" 0 R"); at != string_view::npos; at = refs.find(" 0 R", at + 4)) {
        std::size_t start = at;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(refs[start - 1]))) --start;
        if (start < at) ++references[static_cast<int>(*ParseInt(refs.substr(start, at - start)))];
      }
    }
    auto onlyReference = [&](const std::optional<std::pair<long long, bool>>& v) {
      return v && v->second && pdf_.objects_.count(static_cast<int>(v->first)) &&
             !IsStream(static_cast<int>(v->first)) && references[static_cast<int>(v->first)] == 1;
    };
    std::map<string_view, int> sharedResources;
    for (int n : deferred_) {
      const string_view dict = pdf_.Dict(n);
      const std::size_t type = dict.find("/Type /Page");
      if (type == string_view::npos || dict.substr(type, 12) == "/Type /Pages" || changed_.count(n)) continue;
      std::string text(pdf_.objects_.at(n));
      bool edited = false;
      if (std::optional<std::pair<long long, bool>> r = ValueOf(dict, "/Resources"); onlyReference(r)) {
        const int own = static_cast<int>(r->first);
        const auto [it, first] = sharedResources.emplace(ValueOfObject(own), own);
        const std::string key = "/Resources " + std::to_string(own) + " 0 R";
        if (const std::size_t at = text.find(key); !first && at != std::string::npos) {
          text.replace(at, key.size(), "/Resources " + std::to_string(it->second) + " 0 R");
          dropped_.insert(own);
          edited = true;
        }
      }
      if (std::optional<std::pair<long long, bool>> a = ValueOf(dict, "/Annots"); onlyReference(a)) {
        const string_view list = ValueOfObject(static_cast<int>(a->first));
        if (list == "[ ]" || list == "[]") {
          if (std::optional<std::string> without = WithoutKey(text, "/Annots")) {
            text = std::move(*without);
            dropped_.insert(static_cast<int>(a->first));
            edited = true;
          }
        }
      }
      if (edited) pageEdits_[n] = std::move(text);
    }
  }

  // The objects that are no stream: the lengths of copied streams as they
  // were, the lengths of rewritten pages no more, the rest packed a hundred
  // to an object stream.
  bool WriteObjectStreams() {
    ShareResources();
    std::vector<std::pair<int, string_view>> bodies;  // object, its value
    for (int n : deferred_) {
      if (dropped_.count(n)) continue;
      const string_view text = changed_.count(n)     ? string_view(changed_.at(n))
                               : pageEdits_.count(n) ? string_view(pageEdits_.at(n))
                                                     : pdf_.objects_.at(n);
      if (keptLengths_.count(n)) {
        offsets_[n] = written_;
        if (!Put(text)) return false;
        continue;
      }
      if (freed_.count(n)) continue;
      // Between "n 0 obj" and "endobj".
      const std::size_t from = text.find("obj") + 3, to = text.rfind("endobj");
      if (to == string_view::npos || to < from) return false;
      bodies.emplace_back(n, Trim(text.substr(from, to - from)));
    }
    constexpr std::size_t kPerStream = 100;
    for (std::size_t first = 0; first < bodies.size(); first += kPerStream) {
      const std::size_t last = std::min(bodies.size(), first + kPerStream);
      std::string index, values;
      for (std::size_t k = first; k < last; ++k) {
        index += std::to_string(bodies[k].first) + ' ' + std::to_string(values.size()) + ' ';
        values += bodies[k].second;
        values += '\n';
        packedIn_[bodies[k].first] = {next_, static_cast<int>(k - first)};
      }
      const std::string data = Deflate(index + values);
      if (data.empty()) return false;
      offsets_[next_] = written_;
      const std::string dict = std::to_string(next_) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(last - first) +
                               " /First " + std::to_string(index.size()) + " /Length " + std::to_string(data.size()) +
                               " /Filter /FlateDecode >>\nstream\n";
      if (!Put(dict) || !Put(data) || !Put("\nendstream\nendobj\n")) return false;
      ++next_;
    }
    return true;
  }

  // ---- 6. the cross-reference ----

  // The cross-reference stream: kind (free, at an offset, packed), offset or
  // object stream, index; the trailer's entries but for the size.
  bool WriteCrossReference() {
    const int xrefObject = next_;
    const std::size_t xref = written_;
    offsets_[xrefObject] = written_;
    std::string table;
    table.reserve(static_cast<std::size_t>(xrefObject + 1) * 11);
    auto field = [&table](std::uint64_t v, int bytes) {
      for (int k = bytes - 1; k >= 0; --k) table += static_cast<char>((v >> (8 * k)) & 0xFF);
    };
    // Offsets in as few bytes as the file's size needs.
    int wide = 1;
    while (wide < 8 && (written_ >> (8 * wide)) != 0) ++wide;
    for (int n = 0; n <= xrefObject; ++n) {
      if (auto p = packedIn_.find(n); p != packedIn_.end()) {
        field(2, 1);
        field(static_cast<std::uint64_t>(p->second.first), wide);
        field(static_cast<std::uint64_t>(p->second.second), 2);
      } else if (auto o = offsets_.find(n); o != offsets_.end()) {
        field(1, 1);
        field(o->second, wide);
        field(0, 2);
      } else {
        field(0, 1);
        field(0, wide);
        field(n == 0 ? 0xFFFF : 0, 2);
      }
    }
    const std::string data = Deflate(table);
    if (data.empty()) return false;
    string_view trailer = Trim(pdf_.trailer_);
    if (trailer.substr(0, 2) != "<<" || trailer.size() < 4 || trailer.substr(trailer.size() - 2) != ">>") return false;
    trailer = trailer.substr(2, trailer.size() - 4);
    std::string entries;  // the trailer's entries without its size
    if (const std::size_t size = trailer.find("/Size"); size != string_view::npos) {
      std::size_t end = size + 5;
      while (end < trailer.size() && IsSpace(trailer[end])) ++end;
      while (end < trailer.size() && std::isdigit(static_cast<unsigned char>(trailer[end]))) ++end;
      entries = std::string(trailer.substr(0, size)) + std::string(trailer.substr(end));
    } else {
      entries = std::string(trailer);
    }
    std::string tail = std::to_string(xrefObject) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(xrefObject + 1) +
                       " /W [1 " + std::to_string(wide) + " 2] " + std::string(Trim(entries)) + " /Length " +
                       std::to_string(data.size()) + " /Filter /FlateDecode >>\nstream\n";
    if (!Put(tail) || !Put(data)) return false;
    return Put("\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  }

  string_view bytes_;
  const std::function<bool(string_view)>& write_;
  QtPdf pdf_;
  const std::size_t workers_ = std::min<std::size_t>(Processors(), 8);

  std::vector<int> contents_;        // the pages' contents
  FontTable fonts_;                  // font -> its glyphs
  std::set<int> fontObjects_;        // the composite fonts
  std::map<int, std::string> maps_;  // font -> its text map, where its glyphs may be copied

  int next_ = 0;                         // the next new object
  std::map<int, std::string> replaced_;  // streams in place of the file's
  std::map<int, std::string> changed_;   // objects that are no stream, in place of the file's
  std::map<int, int> glyphMaps_;         // composite font -> its map from codes to glyphs
  std::map<int, int> fontOf_;            // composite font whose pages were rewritten -> font

  std::size_t written_ = 0;
  std::map<int, std::size_t> offsets_;
  std::vector<int> deferred_;  // objects that are no stream, in the file's order
  std::set<int> keptLengths_;  // the lengths of streams copied as they were
  std::set<int> freed_;        // the lengths of the pages rewritten
  std::map<int, std::string> pageEdits_;
  std::set<int> dropped_;
  std::map<int, std::pair<int, int>> packedIn_;  // object -> object stream, index
};

bool Tighten(string_view bytes, const std::function<bool(string_view)>& write) { return Tightener(bytes, write).Run(); }

}  // namespace

bool TightenPdfText(std::string& bytes) {
  std::string out;
  try {
    out.reserve(bytes.size());
    if (!Tighten(bytes, [&out](string_view s) {
          out += s;
          return true;
        }))
      return false;
  } catch (const std::exception&) {
    // Short of memory: the text stays as it was, a whole file still.
    return false;
  }
  bytes = std::move(out);
  return true;
}

bool TightenPdfFile(const QString& path) {
  std::string bytes;
  {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return false;
    try {
      bytes.resize(static_cast<std::size_t>(in.size()));
    } catch (const std::exception&) {
      return false;
    }
    if (in.read(bytes.data(), in.size()) != in.size()) return false;
  }
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return false;
  bool done = false;
  try {
    done = Tighten(bytes, [&out](string_view s) {
      return out.write(s.data(), static_cast<qint64>(s.size())) == static_cast<qint64>(s.size());
    });
  } catch (const std::exception&) {
    // Short of memory: the file Qt wrote stays, whole and readable.
    done = false;
  }
  if (!done) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

}  // namespace platform
