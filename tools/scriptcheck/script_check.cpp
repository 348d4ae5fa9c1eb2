#include "tools/scriptcheck/script_check.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/files.h"

namespace scriptcheck {
namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A whole decimal number (".5", "-12", "2.50"); no exponent, no blanks.
std::optional<double> ParseNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  size_t i = 0;
  if (s[i] == '-' || s[i] == '+') ++i;
  bool digit = false, point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  return std::strtod(std::string(s).c_str(), nullptr);
}

// The inputs of a script, one at a time, as AutoCAD reads them.
class InputStream {
 public:
  explicit InputStream(std::string_view bytes, std::vector<Problem>& problems) {
    size_t pos = 0;
    int number = 0;
    while (pos < bytes.size()) {
      ++number;
      size_t lf = bytes.find('\n', pos);
      if (lf == std::string_view::npos) {
        problems.push_back({number, "last line has no CR LF"});
        lines_.emplace_back(bytes.substr(pos));
        break;
      }
      std::string_view line = bytes.substr(pos, lf - pos);
      if (line.empty() || line.back() != '\r') problems.push_back({number, "line ends in LF without CR"});
      else line.remove_suffix(1);
      if (line.find('\r') != std::string_view::npos) problems.push_back({number, "CR inside a line"});
      lines_.emplace_back(line);
      pos = lf + 1;
    }
  }

  bool AtEnd() const { return line_ >= lines_.size(); }
  int LineNumber() const { return static_cast<int>(line_) + 1; }
  int LineCount() const { return static_cast<int>(lines_.size()); }
  // True when the next input starts a line.
  bool AtLineStart() const { return col_ == 0; }

  // The next input, ended by a blank or the line end. `endedByLine` tells
  // which one ended it. No value at the end of the script.
  std::optional<std::string> Next(bool* endedByLine = nullptr) {
    if (AtEnd()) return std::nullopt;
    const std::string& l = lines_[line_];
    size_t blank = l.find(' ', col_);
    std::string token;
    if (blank == std::string::npos) {
      token = l.substr(col_);
      ++line_;
      col_ = 0;
      if (endedByLine) *endedByLine = true;
    } else {
      token = l.substr(col_, blank - col_);
      col_ = blank + 1;
      if (endedByLine) *endedByLine = false;
    }
    return token;
  }

  // The rest of the current line, blanks included; the line end ends it.
  std::optional<std::string> RestOfLine() {
    if (AtEnd()) return std::nullopt;
    std::string text = lines_[line_].substr(col_);
    ++line_;
    col_ = 0;
    return text;
  }

 private:
  std::vector<std::string> lines_;
  size_t line_ = 0;
  size_t col_ = 0;
};

class Checker {
 public:
  explicit Checker(std::string_view bytes) : in_(bytes, result_.problems) { result_.drawings.emplace_back(); }

  CheckedScript Run() {
    while (!in_.AtEnd() && result_.problems.size() < 200) {
      int line = in_.LineNumber();
      auto cmd = in_.Next();
      if (!cmd) break;
      if (cmd->empty()) {
        if (enterAllowance_ > 0) {
          --enterAllowance_;
          continue;
        }
        Fail(line, "empty input at the Command prompt (it would repeat the last command)");
        continue;
      }
      enterAllowance_ = 0;
      line_ = line;
      if (!Command(Upper(*cmd))) {
        // Resynchronise at the next line start.
        if (!in_.AtLineStart()) in_.RestOfLine();
      } else {
        ++Current().commands;
      }
    }
    result_.lineCount = in_.LineCount();
    return std::move(result_);
  }

 private:
  Drawing& Current() { return result_.drawings.back(); }

  void Fail(int line, std::string message) { result_.problems.push_back({line, std::move(message)}); }
  bool Fail(std::string message) {
    Fail(line_, std::move(message));
    return false;
  }

  // Reads an input that must be there.
  std::optional<std::string> Input(const char* prompt, bool* endedByLine = nullptr) {
    auto t = in_.Next(endedByLine);
    if (!t) Fail(line_, std::string("script ends at the prompt: ") + prompt);
    return t;
  }

  std::optional<Point> ParsePoint(std::string_view s, bool allowRelative) {
    bool relative = false;
    if (!s.empty() && s.front() == '@') {
      if (!allowRelative) return std::nullopt;
      relative = true;
      s.remove_prefix(1);
    }
    size_t comma = s.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto x = ParseNumber(s.substr(0, comma));
    auto y = ParseNumber(s.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    Point p{*x, *y};
    if (relative) p = {last_.x + p.x, last_.y + p.y};
    return p;
  }

  std::optional<Point> PointInput(const char* prompt, bool allowRelative = true) {
    auto t = Input(prompt);
    if (!t) return std::nullopt;
    auto p = ParsePoint(*t, allowRelative);
    if (!p) {
      Fail(std::string(prompt) + ": \"" + *t + "\" is not a point");
      return std::nullopt;
    }
    last_ = *p;
    return p;
  }

  std::optional<double> NumberInput(const char* prompt) {
    auto t = Input(prompt);
    if (!t) return std::nullopt;
    auto v = ParseNumber(*t);
    if (!v) {
      Fail(std::string(prompt) + ": \"" + *t + "\" is not a number");
      return std::nullopt;
    }
    return v;
  }

  // An input that accepts the prompt's default.
  bool DefaultInput(const char* prompt) {
    auto t = Input(prompt);
    if (!t) return false;
    if (!t->empty()) return Fail(std::string(prompt) + ": expected the default (a blank), got \"" + *t + "\"");
    return true;
  }

  bool Command(const std::string& raw) {
    std::string name = raw;
    while (!name.empty() && (name.front() == '_' || name.front() == '.')) name.erase(name.begin());
    if (name == "SHELL") {
      auto t = in_.RestOfLine();
      if (!t || t->empty()) return Fail("SHELL without a command");
      result_.shellCommands.push_back(*t);
      return true;
    }
    if (name == "DEL") {
      if (in_.AtLineStart()) return Fail("DEL without a path");
      auto t = in_.RestOfLine();
      if (!t || t->empty()) return Fail("DEL without a path");
      Current().deleted.push_back(*t);
      return true;
    }
    if (name == "SAVE") {
      auto t = Input("file name");
      if (!t) return false;
      if (t->empty()) return Fail("SAVE without a name");
      if (Current().savedAs.empty()) Current().savedAs = *t;
      return true;
    }
    if (name == "SAVEAS") {
      auto format = Input("save format");
      if (!format) return false;
      if (Upper(*format) != "R14") return Fail("SAVEAS format \"" + *format + "\" is not r14");
      auto t = Input("file name");
      if (!t) return false;
      Current().savedAsR14 = *t;
      Current().savedR14 = true;
      // Saving over the current name asks to replace it; the blanks that
      // follow answer that question and the ones after it.
      if (t->empty()) enterAllowance_ = 3;
      return true;
    }
    if (name == "NEW") {
      for (const char* p : {"discard changes", "template", "drawing name"})
        if (!DefaultInput(p)) return false;
      result_.drawings.emplace_back();
      color_ = 7;
      return true;
    }
    if (name == "LIMITS") {
      return PointInput("lower left corner", false) && PointInput("upper right corner", false);
    }
    if (name == "ZOOM") {
      auto t = Input("zoom option");
      if (!t) return false;
      std::string o = Upper(*t);
      if (o != "ALL" && o != "A" && o != "E" && o != "EXTENTS") return Fail("ZOOM option \"" + *t + "\"");
      return true;
    }
    if (name == "COLOR" || name == "COLOUR") {
      auto t = Input("color");
      if (!t) return false;
      auto v = ParseNumber(*t);
      if (!v || *v < 1 || *v > 255 || std::floor(*v) != *v) return Fail("COLOR \"" + *t + "\" is not a colour number");
      color_ = static_cast<int>(*v);
      return true;
    }
    if (name == "STYLE") {
      auto style = Input("style name");
      auto font = style ? Input("font name") : std::nullopt;
      if (!font) return false;
      if (style->empty() || font->empty()) return Fail("STYLE without name or font");
      for (const char* p : {"height", "width factor", "obliquing angle", "backwards", "upside-down"})
        if (!DefaultInput(p)) return false;
      Current().styles.push_back(*style + " " + *font);
      return true;
    }
    if (name == "IMAGE") {
      auto opt = Input("image option");
      if (!opt) return false;
      if (Upper(*opt) != "A") return Fail("IMAGE option \"" + *opt + "\"");
      auto mode = Input("attach mode");
      auto img = mode ? Input("image name") : std::nullopt;
      if (!img || img->empty()) return Fail("IMAGE without a name");
      if (!PointInput("insertion point") || !NumberInput("scale") || !NumberInput("rotation")) return false;
      Current().images.push_back(*img);
      return true;
    }
    if (name == "TEXT") {
      auto at = PointInput("start point");
      if (!at) return false;
      auto h = NumberInput("height");
      auto r = h ? NumberInput("rotation") : std::nullopt;
      if (!r) return false;
      if (in_.AtLineStart()) return Fail("TEXT rotation ends the line: the next line would be taken as the text");
      auto text = in_.RestOfLine();
      Current().texts.push_back({*at, *h, *r, *text, color_, line_});
      return true;
    }
    if (name == "MTEXT") {
      auto c1 = PointInput("first corner");
      if (!c1) return false;
      MTextItem m;
      m.corner1 = *c1;
      m.justify = "TL";
      m.color = color_;
      m.line = line_;
      for (;;) {
        bool endedByLine = false;
        auto t = Input("opposite corner or option", &endedByLine);
        if (!t) return false;
        std::string o = Upper(*t);
        if (o == "J") {
          auto j = Input("justification");
          if (!j) return false;
          static const char* kJust[] = {"TL", "TC", "TR", "ML", "MC", "MR", "BL", "BC", "BR"};
          bool known = false;
          for (const char* k : kJust) known |= Upper(*j) == k;
          if (!known) return Fail("MTEXT justification \"" + *j + "\"");
          m.justify = Upper(*j);
          continue;
        }
        if (o == "H") {
          auto h = NumberInput("text height");
          if (!h) return false;
          m.height = *h;
          continue;
        }
        auto p = ParsePoint(*t, true);
        if (!p) return Fail("MTEXT opposite corner \"" + *t + "\" is not a point");
        last_ = *p;
        m.corner2 = *p;
        if (endedByLine) return Fail("MTEXT corner ends the line: the text would start on the next line");
        break;
      }
      m.text = *in_.RestOfLine();
      int textLine = in_.LineNumber();
      auto end = in_.RestOfLine();
      if (!end) return Fail("MTEXT not ended by an empty line (script ends)");
      if (!end->empty()) {
        Fail(textLine, "MTEXT not ended by an empty line: the text runs on");
        return true;
      }
      Current().mtexts.push_back(std::move(m));
      return true;
    }
    if (name == "INSERT") {
      auto block = Input("block name");
      if (!block) return false;
      if (block->empty()) return Fail("INSERT without a block name");
      auto at = PointInput("insertion point");
      if (!at) return false;
      for (const char* p : {"X scale factor", "Y scale factor", "rotation angle"}) {
        auto t = Input(p);
        if (!t) return false;
        if (!t->empty() && !ParseNumber(*t)) return Fail(std::string(p) + ": \"" + *t + "\"");
      }
      Current().inserts.push_back({*block, *at, color_, line_});
      return true;
    }
    if (name == "LINE") {
      auto from = PointInput("from point");
      if (!from) return false;
      int segments = 0;
      Point prev = *from;
      for (;;) {
        auto t = Input("to point");
        if (!t) return false;
        if (t->empty()) break;
        auto p = ParsePoint(*t, true);
        if (!p) return Fail("LINE to point \"" + *t + "\" is not a point");
        last_ = *p;
        Current().lines.push_back({prev, *p, color_});
        prev = *p;
        ++segments;
      }
      if (segments == 0) return Fail("LINE without a segment");
      return true;
    }
    if (name == "ERASE") {
      std::vector<Point> corners;
      for (;;) {
        auto t = Input("select objects");
        if (!t) return false;
        if (t->empty()) break;
        auto p = ParsePoint(*t, false);
        if (!p) return Fail("ERASE selection \"" + *t + "\" is not a point");
        corners.push_back(*p);
      }
      if (corners.size() % 2 != 0 || corners.empty()) return Fail("ERASE window needs two corners");
      for (size_t i = 0; i + 1 < corners.size(); i += 2) EraseWindow(corners[i], corners[i + 1]);
      return true;
    }
    return Fail("unknown command \"" + raw + "\"");
  }

  void EraseWindow(Point a, Point b) {
    double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    auto inside = [&](Point p) { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; };
    Drawing& d = Current();
    auto before = d.lines.size() + d.texts.size() + d.mtexts.size() + d.inserts.size();
    std::erase_if(d.lines, [&](const LineSeg& l) { return inside(l.a) && inside(l.b); });
    std::erase_if(d.texts, [&](const TextItem& t) { return inside(t.at); });
    std::erase_if(d.mtexts, [&](const MTextItem& t) { return inside(t.corner1) && inside(t.corner2); });
    std::erase_if(d.inserts, [&](const InsertItem& t) { return inside(t.at); });
    auto after = d.lines.size() + d.texts.size() + d.mtexts.size() + d.inserts.size();
    d.erased += static_cast<int>(before - after);
  }

  CheckedScript result_;
  InputStream in_;
  int line_ = 0;
  int color_ = 7;
  int enterAllowance_ = 0;
  Point last_;
};

}  // namespace

std::string CheckedScript::ProblemsText() const {
  std::string out;
  for (const Problem& p : problems) out += "line " + std::to_string(p.line) + ": " + p.message + "\n";
  return out;
}

CheckedScript CheckScript(std::string_view bytes) { return Checker(bytes).Run(); }

CheckedScript CheckScriptFile(const std::filesystem::path& path) {
  auto bytes = platform::ReadWholeFile(path);
  if (!bytes) {
    CheckedScript s;
    s.problems.push_back({0, "cannot read " + path.string()});
    return s;
  }
  return CheckScript(*bytes);
}

}  // namespace scriptcheck
