#include "platform/qt/qt_pdf_text.h"

#include <zlib.h>

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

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
                static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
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
  string_view head;       // the font and matrix line
  string_view firstMove;  // "x y Td" of the first character
  int font = 0;           // the font's object
  double size = 0;
  std::vector<double> x;  // each character's origin from the first one's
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
  run.head = lines[0];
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
      run.firstMove = lines[k].substr(0, static_cast<std::size_t>(w[2].data() + 2 - lines[k].data()));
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
// the glyph's steps inside that window, with a little to spare.
int ChosenWidth(const std::map<int, int>& steps) {
  auto fits = [&](int width) {
    int n = 0;
    for (const auto& [step, count] : steps)
      if (step - width < 90 && width - step < 190) n += count;
    return n;
  };
  int best = 0, bestCount = -1;
  for (int pass = 0; pass < 3; ++pass) {
    for (const auto& [step, count] : steps) {
      const int width = pass == 0 ? step + 50 : pass == 1 ? step - 89 : step + 189;
      const int n = fits(width);
      if (n > bestCount) {
        best = width;
        bestCount = n;
      }
    }
  }
  return std::max(best, 0);
}

class ContentRewriter {
 public:
  explicit ContentRewriter(const QtPdf& pdf) : pdf_(pdf) {}

  // Gathers the steps of the runs of a page, for the widths of the glyphs
  // seen there.
  void Survey(string_view content) {
    SplitLines(content, lines_);
    ForEachTextObject(lines_, [&](std::size_t first, std::size_t last) {
      if (!ParseRun(std::span(lines_).subspan(first + 1, last - first - 1), run_) || !Font(run_.font)) return;
      auto& glyphs = steps_[run_.font];
      for (std::size_t i = 0; i + 1 < run_.x.size(); ++i)
        ++glyphs[run_.glyphs[i]][static_cast<int>(std::lround((run_.x[i + 1] - run_.x[i]) * 1000 / run_.size))];
    });
  }

  // The widths of the glyphs surveyed; a glyph first met later takes the
  // width that centres its first step in the window.
  void ChooseWidths() {
    for (const auto& [font, glyphs] : steps_) {
      GlyphWidths& widths = *fonts_.at(font);
      for (const auto& [glyph, steps] : glyphs) {
        widths.widths[glyph] = ChosenWidth(steps);
        widths.given.insert(glyph);
      }
    }
    steps_.clear();
  }

  std::string Rewrite(string_view content) {
    SplitLines(content, lines_);
    out_.clear();
    runs_.clear();
    std::size_t copied = 0;
    ForEachTextObject(lines_, [&](std::size_t first, std::size_t last) {
      if (!ParseRun(std::span(lines_).subspan(first + 1, last - first - 1), run_)) return;
      GlyphWidths* widths = Font(run_.font);
      if (!widths) return;
      for (; copied <= first; ++copied) out_.push_back(lines_[copied]);
      runs_.emplace_back();
      WriteRun(run_, *widths, runs_.back());
      out_.push_back(runs_.back());
      copied = last;
      rewritten_.insert(run_.font);
    });
    for (; copied < lines_.size(); ++copied) out_.push_back(lines_[copied]);
    DropEmptySaves(out_);
    DropUnusedClips(out_);
    DropEmptySaves(out_);
    std::string result;
    result.reserve(content.size() / 2);
    for (string_view line : out_) {
      result += line;
      result += '\n';
    }
    return result;
  }

  // The fonts whose widths the rewritten runs rely on.
  const std::set<int>& Rewritten() const { return rewritten_; }
  const GlyphWidths& WidthsOfFont(int font) const { return *fonts_.at(font); }

 private:
  static void DropEmptySaves(std::vector<string_view>& lines) {
    std::size_t n = 0;
    for (string_view line : lines) {
      if (line == "Q" && n > 0 && lines[n - 1] == "q") {
        --n;
        continue;
      }
      lines[n++] = line;
    }
    lines.resize(n);
  }

  static bool IsPathLine(string_view line) {
    while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
    const std::size_t space = line.rfind(' ');
    const string_view op = space == string_view::npos ? line : line.substr(space + 1);
    return op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "re" || op == "h";
  }

  // "Q q", a clip path, and at once "Q q" again: the clip is never used.
  static void DropUnusedClips(std::vector<string_view>& lines) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == "Q q") {
        std::size_t j = i + 1;
        while (j < lines.size() && IsPathLine(lines[j])) ++j;
        if (j > i + 1 && j + 1 < lines.size() && (lines[j] == "W* n" || lines[j] == "W n") && lines[j + 1] == "Q q") {
          i = j;  // the next "Q q" stays
          continue;
        }
      }
      lines[n++] = lines[i];
    }
    lines.resize(n);
  }

  GlyphWidths* Font(int font) {
    auto it = fonts_.find(font);
    if (it == fonts_.end()) it = fonts_.emplace(font, WidthsOf(pdf_, font)).first;
    return it->second ? &*it->second : nullptr;
  }

  // The run as one string: each glyph advances by its width, and a small
  // adjustment puts the next one where it stood.
  static void WriteRun(const TextRun& run, GlyphWidths& widths, std::string& out) {
    out.clear();
    out += run.head;
    out += '\n';
    out += run.firstMove;
    out += "\n[<";
    const double s = run.size;
    const std::size_t n = run.glyphs.size();
    double pos = 0;
    bool open = true;
    char hex[8];
    for (std::size_t k = 0; k < n; ++k) {
      const unsigned glyph = run.glyphs[k];
      if (k + 1 < n && widths.given.insert(glyph).second)
        widths.widths[glyph] = std::max(0L, std::lround((run.x[k + 1] - run.x[k]) * 1000 / s) + 50);
      if (!open) {
        out += '<';
        open = true;
      }
      std::snprintf(hex, sizeof hex, "%04X", glyph);
      out += hex;
      pos += widths.Of(glyph) * s / 1000;
      if (k + 1 < n) {
        const long adjust = std::lround((pos - run.x[k + 1]) * 1000 / s);
        if (adjust != 0) {
          out += '>';
          out += std::to_string(adjust);
          open = false;
          pos -= static_cast<double>(adjust) * s / 1000;
        }
      }
    }
    if (open) out += '>';
    out += "]TJ";
  }

  const QtPdf& pdf_;
  std::map<int, std::optional<GlyphWidths>> fonts_;
  std::map<int, std::map<unsigned, std::map<int, int>>> steps_;
  std::set<int> rewritten_;
  std::vector<string_view> lines_;
  std::vector<string_view> out_;
  std::deque<std::string> runs_;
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

// The pages surveyed before any is written: enough to see the usual steps
// of the glyphs a document uses most.
constexpr std::size_t kSurveyedPages = 8;

bool Tighten(string_view bytes, const std::function<bool(string_view)>& write) {
  QtPdf pdf(bytes);
  if (!pdf.Parse()) return false;
  // The pages' contents.
  std::vector<int> contents;
  for (const auto& [n, text] : pdf.objects_) {
    const string_view dict = pdf.Dict(n);
    const std::size_t type = dict.find("/Type /Page");
    if (type == string_view::npos || dict.substr(type, 12) == "/Type /Pages") continue;
    std::optional<std::pair<long long, bool>> c = ValueOf(dict, "/Contents");
    if (c && c->second && pdf.objects_.count(static_cast<int>(c->first)))
      contents.push_back(static_cast<int>(c->first));
  }
  if (contents.empty()) return false;
  std::sort(contents.begin(), contents.end());
  contents.erase(std::unique(contents.begin(), contents.end()), contents.end());
  auto content = [&pdf](int n) -> std::optional<std::string> {
    const string_view dict = pdf.Dict(n);
    std::optional<string_view> stream = pdf.Stream(n);
    if (!stream) return std::nullopt;
    const bool flate = dict.find("/FlateDecode") != string_view::npos;
    if (!flate && dict.find("/Filter") != string_view::npos) return std::nullopt;
    if (!flate) return std::string(*stream);
    bool ok = true;
    std::string text = Inflate(*stream, ok);
    if (!ok) return std::nullopt;
    return text;
  };
  ContentRewriter rewriter(pdf);
  for (std::size_t i = 0; i < contents.size() && i < kSurveyedPages; ++i)
    if (std::optional<std::string> text = content(contents[i])) rewriter.Survey(*text);
  rewriter.ChooseWidths();

  // The objects in the file's order, each page's content rewritten as it
  // comes; the fonts whose widths change go last, when every run is known.
  std::map<int, std::size_t> offsets;
  std::size_t written = 0;
  auto put = [&](string_view s) {
    written += s.size();
    return write(s);
  };
  if (!put(bytes.substr(0, pdf.order_.front().first))) return false;
  const std::set<int> pages(contents.begin(), contents.end());
  std::set<int> fontObjects;
  for (const auto& [n, text] : pdf.objects_)
    if (std::optional<GlyphWidths> w = WidthsOf(pdf, n)) fontObjects.insert(w->cidFont);
  for (const auto& [at, n] : pdf.order_) {
    if (fontObjects.count(n)) continue;
    offsets[n] = written;
    std::optional<std::string> text = pages.count(n) ? content(n) : std::nullopt;
    if (!text) {
      if (!put(pdf.objects_.at(n))) return false;
      continue;
    }
    const std::string packed = Deflate(rewriter.Rewrite(*text));
    if (packed.empty()) return false;
    const std::string head = std::to_string(n) + " 0 obj\n<<\n/Length " + std::to_string(packed.size()) +
                             "\n/Filter /FlateDecode\n>>\nstream\n";
    if (!put(head) || !put(packed) || !put("\nendstream\nendobj\n")) return false;
  }
  std::map<int, int> fontOf;  // composite font object -> font
  for (int font : rewriter.Rewritten()) fontOf[rewriter.WidthsOfFont(font).cidFont] = font;
  for (int n : fontObjects) {
    offsets[n] = written;
    auto it = fontOf.find(n);
    if (it == fontOf.end()) {
      if (!put(pdf.objects_.at(n))) return false;
      continue;
    }
    std::optional<std::string> object = WithWidths(pdf.objects_.at(n), rewriter.WidthsOfFont(it->second));
    if (!object || !put(*object)) return false;
  }
  const std::size_t xref = written;
  const int count = pdf.offsets_.rbegin()->first + 1;
  std::string tail = "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n";
  char entry[24];
  for (int n = 1; n < count; ++n) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets.at(n));
    tail += entry;
  }
  tail += "trailer";
  tail += pdf.trailer_;
  tail += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return put(tail);
}

}  // namespace

bool TightenPdfText(std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  if (!Tighten(bytes, [&out](string_view s) {
        out += s;
        return true;
      }))
    return false;
  bytes = std::move(out);
  return true;
}

bool TightenPdfFile(const QString& path) {
  std::string bytes;
  {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return false;
    bytes.resize(static_cast<std::size_t>(in.size()));
    if (in.read(bytes.data(), in.size()) != in.size()) return false;
  }
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return false;
  const bool done = Tighten(bytes, [&out](string_view s) {
    return out.write(s.data(), static_cast<qint64>(s.size())) == static_cast<qint64>(s.size());
  });
  if (!done) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

}  // namespace platform
