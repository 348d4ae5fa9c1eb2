/*
 * Replays an AutoCAD script without AutoCAD: it splits the bytes into the inputs AutoCAD would
 * read, runs them through a table of known commands, and collects the resulting drawings along
 * with a list of problems. InputStream supplies the inputs, and Checker::Run takes one command
 * name at a time and lets Command read that command's answers from the same stream. A wrong count
 * of answers therefore shifts what follows. Line, text and insert items go into the newest
 * drawing, and NEW starts another. Whole-script checks add rules about folder, saving and deleting
 * that a fragment is not held to.
 */
#include "tools/scriptcheck/script_check.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/cp936.h"
#include "platform/files.h"

namespace scriptcheck {
namespace {

// Used to compare command names, options and paths without regard to case. The cast to unsigned
// char matters because toupper is undefined for negative char values, which bytes above 127 can
// be.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A whole decimal number (".5", "-12", "2.50"); no exponent, no blanks.
std::optional<double> ParseNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  size_t i = 0;
  // A sign alone is not a number: "-" moves past the sign, sees no digit and is refused after the
  // loop. A second point, as in "1.2.3", is refused inside it.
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
  // By now the text holds only a sign, digits and at most one point, so strtod cannot meet the
  // exponents, hex, "inf" or leading blanks it would otherwise accept. The copy into a string
  // supplies the terminating null that a string_view does not promise.
  return std::strtod(std::string(s).c_str(), nullptr);
}

// A computed number as the scripts write it: the plain or the compact number
// text (an optional minus, digits, a point followed by digits that do not end
// in 0; "0" or ".5" or "-0.5"), never "-0", "+1", "7.0" or "007".
bool IsWrittenNumber(std::string_view s) {
  const bool minus = !s.empty() && s.front() == '-';
  if (minus) s.remove_prefix(1);
  // With the minus removed, "0", "0.0" and the empty rest of a lone "-" all contain nothing but
  // zeros and points, so they are refused here together. "-0.5" gets past because of the 5.
  if (minus && s.find_first_not_of("0.") == std::string_view::npos) return false;  // "-0"
  if (s.empty()) return false;
  std::size_t point = s.find('.');
  std::string_view whole = s.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
  for (char c : whole)
    if (c < '0' || c > '9') return false;
  for (char c : fraction)
    if (c < '0' || c > '9') return false;
  // A single leading zero is fine, so "0.5" passes with the whole part "0", while "00.5" and "007"
  // do not.
  if (whole.size() > 1 && whole.front() == '0') return false;
  // A point must be followed by digits whose last one is not 0: "7." fails on the empty fraction,
  // "7.50" on its final 0, and "7.05" passes.
  if (point != std::string_view::npos && (fraction.empty() || fraction.back() == '0')) return false;
  if (whole.empty() && fraction.empty()) return false;
  return true;
}

// A number written as an input (heights, rotations, scales): no sign but a
// minus, no minus before a zero.
bool IsPlainInput(std::string_view s) {
  // Looser than the test for point coordinates: "2.50" is accepted here with its trailing zero,
  // but as a coordinate it is reported.
  if (s.empty() || s.front() == '+') return false;
  if (s.front() == '-') {
    auto v = ParseNumber(s);
    if (!v || *v == 0) return false;
  }
  return ParseNumber(s).has_value();
}

// The inputs of a script, one at a time, as AutoCAD reads them.
class InputStream {
 public:
  // Splits the bytes into lines up front and reports line-end faults as it goes. A faulty line is
  // still kept, so the commands on it are checked too. The reference to the problem list is used
  // only during construction and is not stored.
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
      // The CR belonging to the line end is already cut off, so a CR found now is an extra one, as
      // in "a" CR CR LF.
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
  // The lines have lost their line ends. The position is a line index and a column, and col_ is 0
  // whenever line_ moves on, which is what AtLineStart relies on. col_ may equal the line's length
  // after a trailing blank, and then one empty input is still to come.
  std::vector<std::string> lines_;
  size_t line_ = 0;
  size_t col_ = 0;
};

class Checker {
 public:
  // The line-end problems are gathered while in_ is built, so they stand first in the list and
  // count towards the limit in Run. One drawing exists from the start, so Current() has something
  // to return before any NEW.
  Checker(std::string_view bytes, bool whole) : in_(bytes, result_.problems), whole_(whole) {
    result_.drawings.emplace_back();
  }

  // Reads command names until the script or the patience for problems ends. The limit of 200 is
  // tested between commands, so the list can end somewhat longer. The result is moved out at the
  // end, so a Checker can run only once.
  CheckedScript Run() {
    while (!in_.AtEnd() && result_.problems.size() < 200) {
      int line = in_.LineNumber();
      auto cmd = in_.Next();
      if (!cmd) break;
      if (cmd->empty()) {
        // Blank answers owed to SAVEAS are used up here, before the test that would call an empty
        // input at the Command prompt a problem.
        if (enterAllowance_ > 0) {
          --enterAllowance_;
          continue;
        }
        Fail(line, "empty input at the Command prompt (it would repeat the last command)");
        continue;
      }
      if (enterAllowance_ > 0) {
        // Saving under the current name asks its questions: each wants its
        // blank answer, or the next command is taken as the answer.
        Fail(line, "\"" + *cmd + "\" answers a question of SAVEAS (" + std::to_string(enterAllowance_) +
                       " more blank answers expected)");
        // The debt is dropped after one report, and the input is then checked as an ordinary
        // command, so one missing blank does not bring a report for each later command.
        enterAllowance_ = 0;
      }
      line_ = line;
      if (!Command(Upper(*cmd))) {
        // Resynchronise at the next line start.
        if (!in_.AtLineStart()) in_.RestOfLine();
      } else {
        // Counted after the command has run, so a NEW is counted in the drawing it opens, not in
        // the one it closes.
        ++Current().commands;
      }
      // Failed commands count too, but empty inputs do not. SHELL uses this to know whether it is
      // the first command of the script.
      ++commandsSoFar_;
    }
    if (enterAllowance_ > 0)
      Fail(in_.LineCount(),
           "the script ends before SAVEAS has its " + std::to_string(enterAllowance_) + " more blank answers");
    if (whole_) Finish();
    result_.lineCount = in_.LineCount();
    return std::move(result_);
  }

 private:
  Drawing& Current() { return result_.drawings.back(); }

  void Fail(int line, std::string message) { result_.problems.push_back({line, std::move(message)}); }
  // Reports at the line where the current command began, even if the bad answer is on a later
  // line. It returns false so that a command can report and give up in one return statement.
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

  // Accepts exactly two numbers: in "1,2,3" the second part is "2,3", which is no number. With
  // last_ at 10,20 the input "@5,0" gives 15,20. It does not move last_ itself, so callers that
  // want the next relative point measured from here must set it.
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
    if (!IsWrittenNumber(s.substr(0, comma)) || !IsWrittenNumber(s.substr(comma + 1))) {
      // Only the spelling is wrong, so the problem is recorded but the point is still returned and
      // the command goes on.
      Fail(line_, "point \"" + std::string(s) + "\" is not written as the scripts write numbers");
    }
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
    if (!v || !IsPlainInput(*t)) {
      Fail(std::string(prompt) + ": \"" + *t + "\" is not a number as the scripts write one");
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
      // "MD folder " makes the folder the drawings are saved in.
      if (t->size() > 4 && Upper(t->substr(0, 3)) == "MD " && t->back() == ' ' && t->find(' ', 3) == t->size() - 1) {
        // Only the first command of the script may set the folder. The condition above wants
        // exactly one blank after the one in "MD ", at the very end: "MD C:\out " has 10
        // characters, so 6 are taken from position 3, giving "C:\out".
        if (commandsSoFar_ == 0) folder_ = t->substr(3, t->size() - 4);
      } else {
        return Fail("SHELL \"" + *t + "\" is not MD of a folder followed by one blank");
      }
      return true;
    }
    if (name == "DEL") {
      if (in_.AtLineStart()) return Fail("DEL without a path");
      auto t = in_.RestOfLine();
      if (!t || t->empty()) return Fail("DEL without a path");
      Current().deleted.push_back(*t);
      // The backup counts as deleted only if the DEL comes after a SAVEAS that gave a name, and
      // within the same drawing. An earlier DEL of the same path is listed but does not set the
      // flag.
      if (Current().savedR14 && !Current().savedAsR14.empty() && Upper(*t) == Upper(BakOf(Current().savedAsR14)))
        Current().bakDeleted = true;
      return true;
    }
    if (name == "SAVE") {
      auto t = Input("file name");
      if (!t) return false;
      if (t->empty()) return Fail("SAVE without a name");
      // The first SAVE gives the drawing its name, and later ones in the same drawing are accepted
      // without changing it. The deleted files are also per drawing, so a DEL placed before NEW
      // does not serve the drawing that follows.
      if (Current().savedAs.empty()) {
        Current().savedAs = *t;
        // A file of that name would make SAVE ask whether to replace it.
        bool deleted = false;
        for (const std::string& d : Current().deleted) deleted |= Upper(d) == Upper(*t);
        if (whole_ && !deleted) return Fail("SAVE \"" + *t + "\" is not preceded by the DEL of that file");
      }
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
      if (!t->empty() && !Current().savedAs.empty() && Upper(*t) != Upper(Current().savedAs))
        return Fail("SAVEAS \"" + *t + "\" is not the drawing's own name \"" + Current().savedAs + "\"");
      // Saving over the current name asks to replace it; the blanks that
      // follow answer that question and the ones after it.
      if (t->empty()) enterAllowance_ = 3;
      return true;
    }
    if (name == "NEW") {
      for (const char* p : {"discard changes", "template", "drawing name"})
        if (!DefaultInput(p)) return false;
      result_.drawings.emplace_back();
      // A new drawing starts again with colour 7, the same value color_ has at the start of the
      // script.
      color_ = 7;
      return true;
    }
    if (name == "LIMITS") {
      // Relative points are refused for both corners. If the first corner fails, the second is not
      // read, and Run picks up at the next line.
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
      // The comparison is on the text, so "2.0" and "02" are refused although they pass the number
      // test above. The conversion to int below is therefore exact.
      if (*t != "2" && *t != "3" && *t != "4" && *t != "6" && *t != "7")
        return Fail("COLOR \"" + *t + "\" is none of the colours 2, 3, 4, 6 and 7");
      color_ = static_cast<int>(*v);
      return true;
    }
    if (name == "STYLE") {
      auto style = Input("style name");
      auto font = style ? Input("font name") : std::nullopt;
      if (!font) return false;
      if (style->empty() || font->empty()) return Fail("STYLE without name or font");
      if (*style != "ST" || *font != platform::G("宋体")) return Fail("STYLE is not ST with the font 宋体");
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
      if (*img != "rmtopic") return Fail("IMAGE \"" + *img + "\" is not the raster image rmtopic");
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
      // A line end after the rotation leaves the stream at column 0. When this test passes, the
      // current line still exists, so RestOfLine has a value and can be dereferenced; blanks
      // within the text are kept.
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
      // J and H may come in any order and number before the opposite corner, and the last value
      // given wins. Anything else must be a point, which ends the loop.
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
        // The opposite corner may be relative to the first one: after 10,20 the input "@50,-10"
        // gives 60,10.
        last_ = *p;
        m.corner2 = *p;
        if (endedByLine) return Fail("MTEXT corner ends the line: the text would start on the next line");
        break;
      }
      // The corner was ended by a blank, so the rest of its line is there to be read. The text is
      // that one line, and the next must be empty to close the command.
      m.text = *in_.RestOfLine();
      int textLine = in_.LineNumber();
      auto end = in_.RestOfLine();
      if (!end) return Fail("MTEXT not ended by an empty line (script ends)");
      if (!end->empty()) {
        // Reported at the line that should have been empty. That line is already consumed, so
        // checking goes on with the one after it; the text item is not added to the drawing.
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
      // Block names are compared with their case, because some differ in nothing else: "Jiantous"
      // and "JiantouS" are separate entries. They go through platform::G before the comparison, as
      // the font name does.
      static const char* const kBlocks[] = {"路基土石方数量计算表调配用_TK",
                                            "TK路基每公里土石方数量计算表",
                                            "Jiantous",
                                            "Jiantoux",
                                            "JiantouL",
                                            "JiantouR",
                                            "JiantouS",
                                            "JiantouX",
                                            "Jiantour"};
      bool known = false;
      for (const char* b : kBlocks) known |= *block == platform::G(b);
      if (!known) return Fail("INSERT of the unknown block \"" + *block + "\"");
      auto at = PointInput("insertion point");
      if (!at) return false;
      for (const char* p : {"X scale factor", "Y scale factor", "rotation angle"}) {
        auto t = Input(p);
        if (!t) return false;
        if (!t->empty()) return Fail(std::string(p) + ": \"" + *t + "\" where the scripts keep the default");
      }
      Current().inserts.push_back({*block, *at, color_, line_});
      return true;
    }
    if (name == "LINE") {
      auto from = PointInput("from point");
      if (!from) return false;
      int segments = 0;
      Point prev = *from;
      // Each point ends one segment and starts the next, until a blank input. From 0,0 the inputs
      // "10,0" and "@0,5" store 0,0 to 10,0 and 10,0 to 10,5. Segments stored before a bad point
      // stay in the drawing.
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
        // Window corners must be absolute, and they leave last_ as it was. Two consecutive points
        // form a window, so four points before the blank erase twice.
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

  // Exchanges the last four characters when they are ".dwg" in any case, and returns other names
  // unchanged. "C:\out\a.dwg" becomes "C:\out\a.BAK"; the caller compares without regard to case.
  static std::string BakOf(const std::string& dwg) {
    std::string bak = dwg;
    if (bak.size() >= 4 && Upper(bak.substr(bak.size() - 4)) == ".DWG") bak.replace(bak.size() - 4, 4, ".BAK");
    return bak;
  }

  // What a whole script must hold: the folder made first, and every drawing
  // saved into it under its own name, then saved as R14.
  void Finish() {
    const int last = in_.LineCount();
    // folder_ is empty also when a well-formed SHELL MD came later than the first command. Without
    // a folder the tests below have nothing to compare with, so this one problem replaces them.
    if (result_.shellCommands.empty() || folder_.empty()) {
      Fail(1, "the script does not begin by making the drawings' folder (SHELL MD)");
      return;
    }
    for (std::size_t i = 0; i < result_.drawings.size(); ++i) {
      const Drawing& d = result_.drawings[i];
      const std::string which = "drawing " + std::to_string(i + 1);
      if (d.savedAs.empty()) {
        Fail(last, which + " is never saved under a name (SAVE)");
        continue;
      }
      // The backslash is part of the compared prefix, so with the folder "C:\out" a drawing in
      // "C:\out2" does not pass. A name shorter than the prefix is compared as it is and fails.
      if (Upper(d.savedAs.substr(0, folder_.size() + 1)) != Upper(folder_ + "\\"))
        Fail(last, which + " is saved outside the folder " + folder_);
      if (!d.savedR14) Fail(last, which + " is not saved as R14 after its objects (SAVEAS)");
      // A SAVEAS answered with a blank leaves savedAsR14 empty, and then no deleted backup is
      // asked for.
      if (!d.savedAsR14.empty() && !d.bakDeleted) Fail(last, which + ": the backup of SAVEAS is not deleted");
    }
  }

  // Removes what lies wholly inside the window, borders included; the corners may come in any
  // order. A line or MTEXT needs both of its points inside, while a text or an insert is judged by
  // its single point, whatever its extent. Images are not touched.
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

  // Must stay declared before in_: members are built in declaration order, and the constructor of
  // in_ writes into result_.problems.
  CheckedScript result_;
  InputStream in_;
  // Line where the current command's name was read; the one-argument Fail and the stored items use
  // it.
  int line_ = 0;
  int color_ = 7;
  // Blank answers still owed to a SAVEAS that kept the current name; 0 when none are expected.
  int enterAllowance_ = 0;
  int commandsSoFar_ = 0;
  // True when the script must be complete. It turns on Finish and the rule that SAVE follows a DEL
  // of the same file.
  bool whole_ = false;
  std::string folder_;
  // The point that "@" inputs are measured from, updated by each accepted point except the corners
  // of ERASE.
  Point last_;
};

}  // namespace

// One line of text per problem, in the order found, which is not strictly by line number: line-end
// problems come first and those of Finish last.
std::string CheckedScript::ProblemsText() const {
  std::string out;
  for (const Problem& p : problems) out += "line " + std::to_string(p.line) + ": " + p.message + "\n";
  return out;
}

// For a fragment of a script: commands and their answers are checked, but not the folder, the
// saving or the DEL before SAVE.
CheckedScript CheckScript(std::string_view bytes) { return Checker(bytes, false).Run(); }

CheckedScript CheckWholeScript(std::string_view bytes) { return Checker(bytes, true).Run(); }

CheckedScript CheckScriptFile(const std::filesystem::path& path) {
  auto bytes = platform::ReadWholeFile(path);
  if (!bytes) {
    CheckedScript s;
    s.problems.push_back({0, "cannot read " + path.string()});
    return s;
  }
  return CheckWholeScript(*bytes);
}

}  // namespace scriptcheck
