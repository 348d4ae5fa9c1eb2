#include "editing/table_correction.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "document/efad_doc.h"
#include "editing/line_commands.h"
#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/gbk_units.h"
#include "textcore/table_lines.h"

namespace editing {

namespace {

using document::CEFADDoc;
using textcore::IsControlCodeAt;
using textcore::IsTableLineCharAt;

// Limits of the work (a line holds at most 2010 bytes).
constexpr int kRuleGiveUp = 1930;           // table bytes after which a rule is given up
constexpr std::size_t kOverflowMax = 1960;  // text moved out of rules; joining stops after it
constexpr std::size_t kRowAppendMax = 2008;
constexpr std::size_t kLineMax = textcore::LineStore::kMaxTextBytes;

std::string_view Text(const CEFADDoc& doc, int line) { return doc.m_lines.Text(line); }

std::size_t UnitAt(std::string_view text, std::size_t at) { return textcore::UnitLength(text, at); }

bool IsBlankByte(unsigned char b) { return b == 0x20 || b == 0x7F; }

struct Arms {
  bool right = false, up = false, left = false, down = false;
  // 2 without an up arm, 5 with an up arm and no down arm, 3 with both.
  int Kind() const { return !up ? 2 : (!down ? 5 : 3); }
};

// Where a text ends for the arms of its characters: at its first zero byte,
// as everywhere else a character's arms are asked.
std::size_t ZeroOf(std::string_view text) { return text.find('\0'); }

// The arms of the unit at `at` of a text whose first zero byte is at `zero`.
// Every caller walks a text unit by unit from its start, so `at` is a unit
// start and the character needs no walk from the line's start to prove it
// (that walk, four times a character, made the correction quadratic in a
// line's length).
Arms ArmsAt(std::string_view text, std::size_t at, std::size_t zero) {
  if (!IsTableLineCharAt(text, at) || at + 1 >= zero) return {};
  const unsigned arms = textcore::TableLineArmTable[static_cast<unsigned char>(text[at + 1]) - 0xA4];
  return {(arms & 3) != 0, (arms >> 2 & 3) != 0, (arms >> 4 & 3) != 0, (arms >> 6 & 3) != 0};
}
Arms ArmsAt(std::string_view text, std::size_t at) { return ArmsAt(text, at, ZeroOf(text)); }

// A vertical piece of a row: a table-line character with an up arm.
bool IsVerticalPieceAt(std::string_view text, std::size_t at, std::size_t zero) {
  return IsTableLineCharAt(text, at) && ArmsAt(text, at, zero).up;
}

// Text that counts in a row: bytes from 0x20 and two-byte characters that
// are neither codes nor table-line characters.
bool IsPrintableAt(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return b >= 0x20;
  return !IsControlCodeAt(text, at) && !IsTableLineCharAt(text, at);
}

// Display columns of a text (codes take none).
int Width(std::string_view text) {
  int w = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = UnitAt(text, at);
    if (!IsControlCodeAt(text, at)) w += static_cast<int>(n);
    at += n;
  }
  return w;
}

// Appends b to a within `limit` bytes, not splitting a two-byte character.
void AppendWithin(std::string& a, std::string_view b, std::size_t limit) {
  for (std::size_t at = 0; at < b.size();) {
    const std::size_t n = UnitAt(b, at);
    if (a.size() + n > limit) return;
    a.append(b.substr(at, n));
    at += n;
  }
}

// Text split into the main part of a rule (table-line characters, codes and
// what stands outside the rule) and the overflow (what another editor put
// inside it).
struct RuleJoin {
  std::string main;
  std::string overflow;
  bool insideRule = false;

  // Takes one unit; false once the main part has passed its limit.
  bool Take(std::string_view text, std::size_t at, std::size_t zero) {
    const std::size_t n = UnitAt(text, at);
    const auto b = static_cast<unsigned char>(text[at]);
    if (IsControlCodeAt(text, at)) {
      main.append(text.substr(at, 2));
    } else if (IsTableLineCharAt(text, at)) {
      if (main.size() % 2) main += ' ';
      main.append(text.substr(at, 2));
      insideRule = ArmsAt(text, at, zero).right;
    } else if (b < 0x20) {
      // control bytes are dropped
    } else if (insideRule) {
      if (!IsBlankByte(b) && overflow.size() < kOverflowMax) overflow.append(text.substr(at, n));
    } else {
      main.append(text.substr(at, n));
    }
    return main.size() <= kOverflowMax;
  }

  std::string Result() const {
    std::string out = main;
    AppendWithin(out, overflow, kLineMax);
    return out;
  }
};

// What a row holds before its first vertical piece: the printable bytes and
// whether it has a vertical piece at all.
struct RowLead {
  int printable = 0;
  bool vertical = false;
};
RowLead LeadOf(std::string_view text) {
  RowLead lead;
  const std::size_t zero = ZeroOf(text);
  for (std::size_t at = 0; at < text.size(); at += UnitAt(text, at)) {
    if (IsVerticalPieceAt(text, at, zero)) {
      lead.vertical = true;
      break;
    }
    if (IsPrintableAt(text, at)) lead.printable += static_cast<int>(UnitAt(text, at));
  }
  return lead;
}

// What the searches of one correction found, kept while the text they read
// stays as it was: for each line a search may start from with nothing of a
// rule open, the rule that search finds; for each point the rules after the
// rows of a table are searched from (a line and column), the section limit
// the chain of searches from there reached; for each line, its lead. Each
// depends only on the text from its line on, so the rows after a rebuilt
// one, whose text the rebuild left as it was, find them again without
// walking the same lines once more (walking them for every row made the
// correction quadratic in a table's rows).
class RuleSearches {
 public:
  using Lead = RowLead;
  struct Found {
    int result = -1;
    int line = 0, column = 0, endLine = 0, endColumn = 0, count = 0, width = 0;
  };
  struct Limit {
    int line = 0, column = 0;
    bool found = false;
  };

  const Found* FoundFrom(int line) const {
    const auto it = found_.find(line);
    return it == found_.end() ? nullptr : &it->second;
  }
  void RememberFound(const std::vector<int>& lines, const Found& found) {
    for (const int line : lines) found_[line] = found;
  }
  const Limit* LimitFrom(int line, int column) const {
    const auto it = limits_.find(line);
    if (it == limits_.end()) return nullptr;
    const auto at = it->second.find(column);
    return at == it->second.end() ? nullptr : &at->second;
  }
  void RememberLimit(const std::vector<std::pair<int, int>>& starts, const Limit& limit) {
    for (const auto& [line, column] : starts) limits_[line][column] = limit;
  }
  // The lead of a line, measured once while the line stays as it is.
  Lead LeadOf(const CEFADDoc& doc, int line) {
    const auto [it, added] = leads_.try_emplace(line);
    if (added) it->second = editing::LeadOf(Text(doc, line));
    return it->second;
  }
  // Lines up to `changed` were rewritten; the later ones moved by `shift`.
  void LinesChanged(int changed, int shift) {
    Shift(leads_, changed, shift, [](Lead&) {});
    Shift(found_, changed, shift, [shift](Found& f) {
      if (f.result < 0) return;
      f.line += shift;
      f.endLine += shift;
    });
    Shift(limits_, changed, shift, [shift](std::map<int, Limit>& columns) {
      for (auto& [column, limit] : columns)
        if (limit.found) limit.line += shift;
    });
  }
  void Forget() {
    leads_.clear();
    found_.clear();
    limits_.clear();
  }

 private:
  // What was kept for lines after `changed`, at their new numbers, the
  // lines it names moved too; what was kept for the others goes.
  template <class Value, class Move>
  static void Shift(std::map<int, Value>& kept, int changed, int shift, Move move) {
    std::map<int, Value> moved;
    for (auto& [line, value] : kept) {
      if (line <= changed) continue;
      move(value);
      moved.emplace(line + shift, std::move(value));
    }
    kept = std::move(moved);
  }

  std::map<int, Found> found_;
  std::map<int, std::map<int, Limit>> limits_;  // by line, then column
  std::map<int, Lead> leads_;
};

int FindRule(const CEFADDoc& doc, int& line, int& column, int& endLine, int& endColumn, int& count, int& width,
             RuleSearches* searches) {
  struct Rule {
    int openings = 0, closings = 0;
    int openKind = 0, closeKind = 0, closeLine = -1;
    int startLine = 0, startColumn = 0;
    int count = 0, width = 0;
    bool preceded = false;
    bool endRecorded = false;
    int endLine = 0, endColumn = 0;
    bool Open() const { return openings > 0; }
    bool Complete() const { return openings > 0 && closings == openings; }
  } r;
  const auto abandon = [&r] { r = Rule{}; };
  const auto open = [&r](int l, int at, bool preceded, int kind) {
    r = Rule{};
    r.openings = 1;
    r.openKind = kind;
    r.startLine = l;
    r.startColumn = at;
    r.count = 1;
    r.width = preceded ? 0 : at;  // the indentation counts when nothing of a table precedes
    r.preceded = preceded;
  };
  std::vector<int> freshLines;  // lines met with nothing of a rule open
  const auto finish = [&](const RuleSearches::Found& f) {
    if (searches) searches->RememberFound(freshLines, f);
    if (f.result >= 0) {
      line = f.line;
      column = f.column;
      endLine = f.endLine;
      endColumn = f.endColumn;
      count = f.count;
      width = f.width;
    }
    return f.result;
  };
  const auto found = [&](int l, int at) {
    return finish({r.preceded ? 1 : 0, r.startLine, r.startColumn, r.endRecorded ? r.endLine : l,
                   r.endRecorded ? r.endColumn : at, r.count, r.width});
  };

  const int first = std::max(line, 0);
  const int last = doc.m_lines.GetUpperBound();
  for (int l = first; l <= last; ++l) {
    const std::size_t from = l == first ? static_cast<std::size_t>(std::max(column, 0)) : 0;
    if (searches && from == 0 && !r.Open()) {
      // From here on the search goes as one started on this line would.
      if (const RuleSearches::Found* known = searches->FoundFrom(l)) return finish(*known);
      freshLines.push_back(l);
    }
    const std::string_view text = Text(doc, l);
    const std::size_t zero = ZeroOf(text);
    bool tableCharBefore = false;  // on this line
    for (std::size_t at = 0; at < text.size(); at += UnitAt(text, at)) {
      if (IsControlCodeAt(text, at) || IsBlankByte(static_cast<unsigned char>(text[at]))) continue;
      if (!IsTableLineCharAt(text, at)) {
        if (r.Open() && (!r.Complete() || r.closeLine == l)) abandon();
        continue;
      }
      const Arms arms = ArmsAt(text, at, zero);
      const int kind = arms.Kind();
      const bool mayOpen = at >= from;
      if (arms.right && !arms.left) {  // an opening piece
        if (!r.Open()) {
          if (mayOpen) open(l, static_cast<int>(at), tableCharBefore, kind);
        } else if (r.Complete()) {
          if (kind != r.closeKind) return found(l, static_cast<int>(at));
          if (l == r.closeLine) {
            ++r.count;
            ++r.openings;
            r.openKind = kind;
          } else {
            abandon();
            if (mayOpen) open(l, static_cast<int>(at), tableCharBefore, kind);
          }
        } else {
          open(l, static_cast<int>(at), tableCharBefore, kind);
        }
      } else if (arms.left && !arms.right) {  // a closing piece
        if (r.Open()) {
          if (r.closings + 1 == r.openings && kind == r.openKind) {
            ++r.closings;
            r.closeLine = l;
            r.closeKind = kind;
          } else {
            abandon();
          }
        }
      } else if (arms.left && arms.right) {
        if (r.Complete()) abandon();
      } else if (r.Open()) {  // a vertical piece
        if (r.Complete()) return found(l, static_cast<int>(at));
        abandon();
      }
      if (r.Open()) {
        r.width += 2;
        if (r.width > kRuleGiveUp) abandon();
      }
      tableCharBefore = true;
    }
    if (r.Complete() && !r.endRecorded) {
      r.endRecorded = true;
      r.endLine = l;
      r.endColumn = static_cast<int>(text.size());
    }
  }
  if (r.Complete()) return found(r.endLine, r.endColumn);
  return finish({});
}

}  // namespace

int FindTableRule(const CEFADDoc& doc, int& line, int& column, int& endLine, int& endColumn, int& count, int& width) {
  return FindRule(doc, line, column, endLine, endColumn, count, width, nullptr);
}

int JoinRuleLines(const CEFADDoc& doc, std::string& out, int first, int last) {
  RuleJoin join;
  last = std::min(last, doc.m_lines.GetUpperBound());
  bool going = true;
  for (int l = std::max(first, 0); going && l <= last; ++l) {
    const std::string_view text = Text(doc, l);
    const std::size_t zero = ZeroOf(text);
    for (std::size_t at = 0; going && at < text.size(); at += UnitAt(text, at)) going = join.Take(text, at, zero);
  }
  out = join.Result();
  return static_cast<int>(out.size());
}

namespace {

// A column boundary of the rule: its display column and its byte offset.
struct Boundary {
  int column;
  std::size_t offset;
};

// One cell of a collected row rebuilt to the rule's width; what does not fit
// goes to the overflow.
std::string BuildCell(std::string_view cell, int ruleWidth, int rowColumn, std::string& overflow) {
  // A text wider than the cell gives up blanks first, one a column of excess.
  // The blanks go from the end of the cell backwards.
  std::string text;
  int excess = Width(cell) - ruleWidth;
  if (excess <= 0) {
    text = cell;
  } else {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < cell.size(); at += UnitAt(cell, at)) starts.push_back(at);
    std::vector<bool> dropped(cell.size(), false);
    for (auto it = starts.rbegin(); excess > 0 && it != starts.rend(); ++it) {
      if (cell[*it] == ' ' || static_cast<unsigned char>(cell[*it]) == 0x7F) {
        dropped[*it] = true;
        --excess;
      }
    }
    text.reserve(cell.size());
    for (std::size_t at = 0; at < cell.size(); ++at)
      if (!dropped[at]) text += cell[at];
  }
  std::string out;
  int used = 0;
  bool full = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = UnitAt(text, at);
    const std::string_view unit = std::string_view(text).substr(at, n);
    at += n;
    if (IsControlCodeAt(unit, 0)) {
      out.append(unit);
      continue;
    }
    if (IsTableLineCharAt(unit, 0)) {
      const int pad = (rowColumn + used) % 2;
      if (!full && used + pad + 2 <= ruleWidth) {
        out.append(static_cast<std::size_t>(pad), ' ');
        out.append(unit);
        used += pad + 2;
      } else {
        full = true;
        overflow += ' ';
      }
      continue;
    }
    if (!full && used + static_cast<int>(n) <= ruleWidth) {
      out.append(unit);
      used += static_cast<int>(n);
    } else {
      full = true;
      overflow.append(unit);
    }
  }
  if (used < ruleWidth) out.append(static_cast<std::size_t>(ruleWidth - used), ' ');
  return out;
}

int RebuildSection(const CEFADDoc& doc, std::string& out, int& line, int& column, int count, int width,
                   RuleSearches* searches) {
  out.clear();
  const int last = doc.m_lines.GetUpperBound();
  if (line < 0 || line > last) return -1;

  // 1. The columns: the table-line characters of the rule with a down arm.
  const std::string_view rule = Text(doc, line);
  std::vector<Boundary> columns;
  {
    int col = 0;
    for (std::size_t at = 0; at < rule.size();) {
      const std::size_t n = UnitAt(rule, at);
      if (IsTableLineCharAt(rule, at) && ArmsAt(rule, at).down) columns.push_back({col, at});
      if (!IsControlCodeAt(rule, at)) col += static_cast<int>(n);
      at += n;
    }
  }
  if (columns.size() < 2) return -1;

  // 2. The section runs to the next rule of the same shape, or to a rule
  // that opens a new table; without one, to the end of the text.
  int limitLine = last + 1;
  int limitColumn = 0;
  bool hasLimit = false;
  {
    std::vector<std::pair<int, int>> starts;
    const RuleSearches::Limit* known = nullptr;
    for (int l = line + 1, c = 0; l <= last;) {
      if (searches && (known = searches->LimitFrom(l, c)) != nullptr) break;
      starts.emplace_back(l, c);
      int sl = l, sc = c, el = 0, ec = 0, n = 0, w = 0;
      if (FindRule(doc, sl, sc, el, ec, n, w, searches) < 0) break;
      if ((n == count && w == width) || !ArmsAt(Text(doc, sl), static_cast<std::size_t>(sc)).up) {
        limitLine = sl;
        limitColumn = sc;
        hasLimit = true;
        break;
      }
      l = sl;
      c = sc + 2;
    }
    if (known && known->found) {
      limitLine = known->line;
      limitColumn = known->column;
      hasLimit = true;
    }
    if (searches) searches->RememberLimit(starts, {limitLine, limitColumn, hasLimit});
  }

  // 3. The text before the first vertical piece of each line must fit the table.
  bool anyVertical = false;
  for (int l = line + 1; l < limitLine; ++l) {
    const RuleSearches::Lead lead = searches ? searches->LeadOf(doc, l) : LeadOf(Text(doc, l));
    anyVertical = anyVertical || lead.vertical;
    if (lead.printable > width) return -1;
  }
  if (!hasLimit && !anyVertical) return -1;

  if (!anyVertical) {
    // 4. Text without vertical pieces goes in front of the next rule, in
    // its indentation.
    std::string text;
    for (int l = line + 1; l < limitLine; ++l) {
      const std::string_view t = Text(doc, l);
      for (std::size_t at = 0; at < t.size(); at += UnitAt(t, at))
        if (IsPrintableAt(t, at)) text.append(t.substr(at, UnitAt(t, at)));
    }
    const int indent = columns.front().column;
    std::string overflow;
    // Leading blanks go while the text is wider than the indentation (a
    // blank is one column).
    {
      int textWidth = Width(text);
      std::size_t blanks = 0;
      while (textWidth > indent && blanks < text.size() && IsBlankByte(static_cast<unsigned char>(text[blanks]))) {
        ++blanks;
        --textWidth;
      }
      text.erase(0, blanks);
    }
    RuleJoin join;
    {
      int used = 0;
      std::size_t at = 0;
      for (; at < text.size(); at += UnitAt(text, at)) {
        const int n = static_cast<int>(UnitAt(text, at));
        if (used + n > indent) break;
        join.main.append(text.substr(at, static_cast<std::size_t>(n)));
        used += n;
      }
      overflow = text.substr(at);
      join.main.append(static_cast<std::size_t>(indent - used), ' ');
    }
    join.overflow = overflow;
    // Then the next rule's characters, until the table's bytes are there.
    int l = limitLine;
    std::size_t at = static_cast<std::size_t>(limitColumn);
    for (; l <= last && join.main.size() < static_cast<std::size_t>(width); ++l, at = 0) {
      const std::string_view t = Text(doc, l);
      const std::size_t zero = ZeroOf(t);
      for (; at < t.size() && join.main.size() < static_cast<std::size_t>(width); at += UnitAt(t, at))
        if (!join.Take(t, at, zero)) break;
      if (join.main.size() >= static_cast<std::size_t>(width)) break;
    }
    if (l > last) {
      l = last;
      at = Text(doc, last).size();
    }
    out = join.Result();
    line = l;
    column = static_cast<int>(at);
    return static_cast<int>(out.size());
  }

  // 5. Collect the row up to one vertical piece more than the rule has
  // columns, the section's end or a full line.
  std::string row;
  int verticals = 0;
  int stopLine = line + 1;
  std::size_t stopColumn = 0;
  bool stopped = false;
  for (int l = line + 1; l < limitLine && !stopped; ++l) {
    const std::string_view t = Text(doc, l);
    const std::size_t zero = ZeroOf(t);
    std::size_t at = 0;
    for (; at < t.size(); at += UnitAt(t, at)) {
      const std::size_t n = UnitAt(t, at);
      if (IsVerticalPieceAt(t, at, zero) && ++verticals > static_cast<int>(columns.size())) {
        stopped = true;
        break;
      }
      if (static_cast<unsigned char>(t[at]) < 0x20) continue;
      if (row.size() + n > kLineMax) {
        stopped = true;
        break;
      }
      row.append(t.substr(at, n));
    }
    stopLine = l;
    stopColumn = at;
  }

  // Rebuild it cell by cell against the rule.
  std::string overflow;
  std::size_t at = 0;
  int previous = 0;  // display column where the rule's cell starts
  int outWidth = 0;  // display columns of the row rebuilt so far
  const std::size_t rowZero = ZeroOf(row);
  for (const Boundary& boundary : columns) {
    // The text's cell: up to its next vertical piece.
    std::size_t end = at;
    while (end < row.size() && !IsVerticalPieceAt(row, end, rowZero)) end += UnitAt(row, end);
    if (end >= row.size()) break;  // no further vertical piece
    const int ruleWidth = boundary.column - previous;
    std::string cell = BuildCell(std::string_view(row).substr(at, end - at), ruleWidth, outWidth, overflow);
    if (out.size() + cell.size() + 2 >= kRowAppendMax) break;
    out += cell;
    out.append(row, end, 2);
    outWidth += Width(cell) + Width(std::string_view(row).substr(end, 2));
    at = end + 2;
    previous = boundary.column + 2;
  }
  if (out.size() + (row.size() - at) < kLineMax) out.append(row, at, std::string::npos);
  if (out.size() + overflow.size() < kLineMax) out += overflow;
  line = stopLine;
  column = static_cast<int>(stopColumn);
  return static_cast<int>(out.size());
}

}  // namespace

int RebuildTableSection(const CEFADDoc& doc, std::string& out, int& line, int& column, int count, int width) {
  return RebuildSection(doc, out, line, column, count, width, nullptr);
}

void CorrectTables(CEFADDoc& doc, int /*line*/, int /*column*/) {
  RuleSearches searches;
  int sl = 0, sc = 0, el = 0, ec = 0, n = 0, w = 0;
  int found = FindRule(doc, sl, sc, el, ec, n, w, &searches);
  if (found < 0) {
    doc.ShowCommandMessage(platform::G("无须或无法纠正"));
    return;
  }
  while (found >= 0) {
    // The table's shape comes from the widest of its consecutive rules.
    for (;;) {
      int nl = el, nc = ec, nel = 0, nec = 0, nn = 0, nw = 0;
      const int next = FindRule(doc, nl, nc, nel, nec, nn, nw, &searches);
      if (next < 0 || (nn == n && nw <= w)) break;
      found = next;
      sl = nl, sc = nc, el = nel, ec = nec, n = nn, w = nw;
    }
    doc.DropBlock();
    const auto savedTypeset = doc.m_typesetMode;
    const auto savedLock = doc.m_lineLock;
    doc.m_typesetMode = 0;
    doc.m_lineLock = 0;
    const auto restore = [&] {
      doc.m_typesetMode = savedTypeset;
      doc.m_lineLock = savedLock;
    };
    if (el > doc.m_lines.GetUpperBound()) {
      restore();
      return;
    }
    // The rule gets lines of its own.
    searches.Forget();
    if (ec < static_cast<int>(Text(doc, el).size())) SplitLine(doc, el, ec, 0, 0x0A);
    if (found == 1) {
      SplitLine(doc, sl, sc, 0, 0x0A);
      ++sl;
      ++el;
      sc = 0;
    }
    std::string joined;
    JoinRuleLines(doc, joined, sl, el);
    for (int k = el; k > sl; --k) doc.DeleteLine(k, 1);
    doc.ReplaceText(sl, 1, static_cast<int>(Text(doc, sl).size()), joined.data(), static_cast<int>(joined.size()));

    // Then the rows, section after section.
    int current = sl;
    for (;;) {
      int l = current, c = 0;
      std::string row;
      if (RebuildSection(doc, row, l, c, n, w, &searches) < 0) break;
      if (c == 0 && l > current + 1) {
        --l;  // nothing was taken from that line
        c = static_cast<int>(Text(doc, l).size());
      }
      const int linesBefore = doc.m_lines.GetSize();
      if (c < static_cast<int>(Text(doc, l).size())) SplitLine(doc, l, c, 0, 0x0A);
      for (int k = l; k > current + 1; --k) doc.DeleteLine(k, 1);
      searches.LinesChanged(l, doc.m_lines.GetSize() - linesBefore);
      doc.ReplaceText(current + 1, 1, static_cast<int>(Text(doc, current + 1).size()), row.data(),
                      static_cast<int>(row.size()));
      ++current;
    }
    restore();
    sl = current + 1;
    sc = 0;
    if (sl > doc.m_lines.GetUpperBound()) return;
    found = FindRule(doc, sl, sc, el, ec, n, w, &searches);
  }
}

}  // namespace editing
