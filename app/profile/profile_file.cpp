/*
 * Turns the text of a profile into macros, key bindings and menu items. ProfileLoader first
 * rejoins the pieces of long lines, then gathers each statement with its continuation lines and
 * dispatches on the leading word. Menu words change the current level, which later definitions use
 * to decide whether they also make a menu item. A definition is parsed into a macro, which is
 * stored first because the binding and the item both keep a pointer to that stored copy. Problems
 * go to ProblemReport and loading goes on with the next statement, so one pass collects them.
 */
#include "app/profile/profile_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "app/profile/byte_buffer.h"
#include "app/profile/command_table.h"
#include "document/files/coded_file_stream.h"
#include "document/import/legacy_doc_reader.h"
#include "document/import/text_file_lines.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/line_store.h"

namespace app {
namespace {

using platform::G;

// A tab is not a blank here. Neither 0x20 nor 0x7F can be the second byte of a GBK character, so
// trimming by bytes does not cut a character in half.
bool IsBlankByte(char c) { return c == ' ' || c == 0x7F; }

std::string_view CutBlanks(std::string_view s) {
  while (!s.empty() && IsBlankByte(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankByte(s.back())) s.remove_suffix(1);
  return s;
}

std::size_t SkipBlanks(std::string_view s, std::size_t pos) {
  while (pos < s.size() && IsBlankByte(s[pos])) ++pos;
  return pos;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && platform::EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// A line that continues the statement above it.
bool IsContinuation(std::string_view line) {
  return !line.empty() && (line[0] == '[' || line[0] == '"' || line.starts_with("#:") || line.starts_with("@:"));
}

// The first occurrence of needle that starts on a character boundary.
std::size_t FindOnBoundary(std::string_view s, std::string_view needle, std::size_t from = 0) {
  // Steps by whole characters because a GBK second byte can equal an ASCII one: 0x40 is "@", and a
  // plain search for "@:" could hit the tail of a character followed by ":".
  for (std::size_t i = from; i < s.size(); i += textcore::UnitLength(s, i))
    if (s.substr(i).starts_with(needle)) return i;
  return std::string_view::npos;
}

// The separator after a key: the first blank; without a blank the first
// "=", or the second of "==" (the first then being the key "=").
std::optional<std::size_t> FindKeySeparator(std::string_view rest) {
  for (std::size_t i = 0; i < rest.size(); ++i)
    if (IsBlankByte(rest[i])) return i;
  const std::size_t eq = rest.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // In "F5=[Dn]" the result is 2 and the name is "F5"; in "==[Dn]" it is 1, which leaves "=" as
  // the name.
  if (eq + 1 < rest.size() && rest[eq + 1] == '=') return eq + 1;
  return eq;
}

// A key name compared exactly, as the keys of a sequence are.
KeyCode ExactKeyName(std::string_view name) {
  // Unlike KeyNameToCode this does not accept lower-case letters: "C-k" is a valid single key, but
  // "C-kb" is not a sequence.
  const auto table = KeyNameTable();
  for (std::size_t i = kFirstKeyNameRow; i < table.size(); ++i)
    if (table[i].name == name) return table[i].code;
  return 0;
}

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Cuts blanks, drops codes, soft spaces, blanks, table-line characters and
// control characters, and makes full-width ASCII half-width.
std::string NormaliseMenuText(std::string_view text) {
  std::string out(CutBlanks(text));
  textcore::ExtractPlainText(out, true);
  return out;
}

// Writes the problems of one load: the message box at the first one, the
// error file with the profile path as its first line.
class ProblemReport {
 public:
  explicit ProblemReport(const std::filesystem::path& profile) : profile_(profile) {}

  // The box and the file come with the first problem, so a load without problems shows nothing and
  // creates no file. If the file cannot be opened, failed_ turns this and later reports into
  // no-ops. Line number 0 stands for a problem of the file as a whole and leaves the line prefix
  // out.
  void Report(int lineNumber, std::string_view message) {
    if (failed_) return;
    if (!file_) {
      const std::string pathText = platform::Utf8ToGbk(profile_.string());
      platform::AfxMessageBox(pathText + G(" 有错,详见(同名).ERR"), platform::MB_OK | platform::MB_ICONSTOP);
      file_ = std::make_unique<platform::SafeFile>(ProfileErrorFilePath(profile_));
      if (!file_->IsOpen()) {
        failed_ = true;
        return;
      }
      file_->Write(pathText + "\r\n");
    }
    std::string line =
        lineNumber > 0 ? G("第") + std::to_string(lineNumber) + G("行:") + std::string(message) : std::string(message);
    file_->Write(line + "\r\n");
    problems_.push_back(std::move(line));
  }

  // Ends the file with the DOS end-of-file byte and commits it, if one was opened. The problem
  // list is moved out, so this is called once, at the end of a load.
  std::vector<std::string> Finish() {
    if (file_ && !failed_) {
      file_->Write("\x1A");
      file_->Commit();
    }
    return std::move(problems_);
  }

 private:
  std::filesystem::path profile_;
  std::unique_ptr<platform::SafeFile> file_;
  bool failed_ = false;
  std::vector<std::string> problems_;
};

// Mnemonic handling: the letter after the first "&", upper-cased; every
// further "&" goes; a mnemonic that is not a letter goes with its "&".
// Returns the letter's index 0..25, or -1 (and the text has no "&").
int TakeMnemonic(std::string& text) {
  // Later marks are erased before the letter is looked at, so "&&F" becomes "&F" and gives 5. When
  // the character after the mark is not a letter, only the mark is erased: "&1" becomes "1" and
  // the result is -1.
  const std::size_t amp = FindOnBoundary(text, "&");
  if (amp == std::string::npos) return -1;
  for (std::size_t i = amp + 1; i < text.size();) {
    if (text[i] == '&') {
      text.erase(i, 1);
      continue;
    }
    i += textcore::UnitLength(text, i);
  }
  const unsigned char c = amp + 1 < text.size() ? static_cast<unsigned char>(text[amp + 1]) : 0;
  if (!IsLetter(c)) {
    text.erase(amp, 1);
    return -1;
  }
  // Clearing bit 0x20 makes the letter upper case: "f" is 0x66, becomes 0x46 and gives 5.
  return (c & ~0x20) - 'A';
}

// Meant for text that has been through TakeMnemonic, which leaves one mark at most, so one erase
// is enough.
void RemoveMnemonicMark(std::string& text) {
  const std::size_t amp = FindOnBoundary(text, "&");
  if (amp != std::string::npos) text.erase(amp, 1);
}

// Low byte first, the order in which the macro readers put units together: 0x1234 is stored as 34
// 12.
void AppendUnit(std::vector<std::uint8_t>& macro, std::uint16_t unit) {
  macro.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  macro.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// Counted in bytes, without the closing unit that MacroStore adds. Macro sizes stay even, so a
// function word is appended at size 1996 at the latest.
constexpr std::size_t kMacroLimit = 2000;

// Holds the state of one load. Letter tables, menu level and problem list are not reset between
// loads, so each load needs a new loader.
class ProfileLoader {
 public:
  ProfileLoader(const std::filesystem::path& path, ProfileStores stores) : stores_(stores), report_(path) {}

  std::vector<std::string> Missing() {
    report_.Report(0, G(" 文件不存在!"));
    return report_.Finish();
  }

  std::vector<std::string> Load(std::vector<std::string> lines, const std::vector<bool>& split = {}) {
    JoinPieces(lines, split);
    ByteBuffer statement(1024);
    std::size_t i = 0;
    while (i < lines.size()) {
      // Problems are reported by the first line of a statement, even when they sit in a
      // continuation line.
      const int firstLine = numbers_[i];
      std::uint32_t length = 0;
      auto append = [&](std::string_view text) {
        if (text.empty()) return;
        if (statement.WriteAt(length, text.data(), static_cast<std::uint32_t>(text.size())))
          length += static_cast<std::uint32_t>(text.size());
      };
      append(LineText(lines[i]));
      ++i;
      // Continuation lines join directly; empty lines between them do not
      // end the statement.
      std::size_t next = i;
      // Looks ahead without moving i over empty lines; i follows only when a continuation is
      // found. "def F5=", an empty line and "[Dn]" thus join to "def F5=[Dn]", while empty lines
      // before a new statement are handled later as statements that match nothing.
      while (next < lines.size()) {
        const std::string_view text = LineText(lines[next]);
        if (text.empty()) {
          ++next;
          continue;
        }
        if (!IsContinuation(text)) break;
        append(text);
        i = ++next;
      }
      // A view into the buffer that the next statement overwrites, so whatever is kept from it
      // must be copied.
      const std::string_view s = CutBlanks(std::string_view(reinterpret_cast<const char*>(statement.data()), length));
      Statement(s, firstLine);
    }
    // Looks at the whole store, including bindings it held before this load, and so has no line
    // number to report.
    if (stores_.keyBindings.GetCount() < kFewestBindings) report_.Report(0, G("键第义行太少"));
    return report_.Finish();
  }

 private:
  // Every line of the file is a line, whatever its line end (a soft return
  // written in the file ends it too). Only the pieces that the reader cut a
  // longer line of the file into (lines over 2008 bytes, UTF-16 and UTF-8
  // pieces) are joined again; the joined lines are the lines of the file
  // that problems are numbered by.
  void JoinPieces(std::vector<std::string>& lines, const std::vector<bool>& split) {
    std::vector<std::string> joined;
    numbers_.clear();
    bool continues = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (continues && !joined.empty()) {
        joined.back()[0] = lines[i].empty() ? textcore::LineStore::kHardReturn : lines[i][0];
        if (!lines[i].empty()) joined.back().append(lines[i], 1);
      } else {
        joined.push_back(std::move(lines[i]));
        numbers_.push_back(static_cast<int>(joined.size()));
      }
      continues = i < split.size() && split[i];
    }
    lines = std::move(joined);
  }

  static std::string_view LineText(const std::string& line) {
    return CutBlanks(line.empty() ? std::string_view() : std::string_view(line).substr(1));
  }

  // Words are matched in either case, and a statement that matches none is passed over without a
  // report. "Menu " does not catch submenus because only the start of the statement is compared.
  void Statement(std::string_view s, int line) {
    line_ = line;
    if (StartsWithNoCase(s, "def ")) {
      Definition(s);
    } else if (StartsWithNoCase(s, "Splitter")) {
      if (level_ > 0) AddItem(level_, 3, std::nullopt, std::nullopt, nullptr);
    } else if (StartsWithNoCase(s, "Menu ")) {
      TopMenu(s.substr(5));
    } else if (StartsWithNoCase(s, "SubMenu ")) {
      SubMenu(s.substr(8));
    } else if (StartsWithNoCase(s, "EndSubMenu") || StartsWithNoCase(s, "SubMenuEnd")) {
      level_ = 1;
    } else if (StartsWithNoCase(s, "EndMenu") || StartsWithNoCase(s, "MenuEnd")) {
      level_ = -1;
    }
  }

  void Report(std::string_view utf8) { report_.Report(line_, G(utf8)); }

  void AddItem(int level, std::uint16_t flags, std::optional<std::string> text, std::optional<std::string> help,
               const Macro* macro) {
    MenuItemRecord& item = stores_.menuItems.AddItem();
    item.level = static_cast<std::int8_t>(level);
    item.flags = flags;
    item.text = std::move(text);
    item.help = std::move(help);
    item.macro = macro;
  }

  // A letter that is already taken, by an earlier title or by an Alt key sequence, costs the new
  // title its mark: after "&File", "&Format" becomes "Format". Items inside menus keep theirs. A
  // title with no text left is reported and leaves the level as it was.
  void TopMenu(std::string_view rest) {
    std::string title = NormaliseMenuText(rest);
    const int letter = TakeMnemonic(title);
    if (letter >= 0) {
      if (altLetters_[static_cast<std::size_t>(letter)] != 0) {
        RemoveMnemonicMark(title);
        Report("菜单启动键已被使用");
      } else {
        altLetters_[static_cast<std::size_t>(letter)] = 1;
      }
    }
    if (title.empty()) {
      Report("菜单定义中没有菜单名");
      return;
    }
    AddItem(0, 3, std::move(title), std::nullopt, nullptr);
    // Item letters need to be unique within one menu only, so each title starts with an empty
    // table.
    levelLetters_[1].fill(0);
    level_ = 1;
  }

  void SubMenu(std::string_view rest) {
    if (level_ < 0) {
      Report("SubMenu不在Menu中");
      return;
    }
    std::string title = NormaliseMenuText(rest);
    // The submenu's title is an item of the menu around it, so its letter is checked at level 1
    // even when the previous submenu was not closed and the level is still 2.
    MarkLevelMnemonic(title, 1);
    if (title.empty()) {
      Report("菜单定义中没有菜单名");
      return;
    }
    AddItem(1, 3, std::move(title), std::nullopt, nullptr);
    levelLetters_[2].fill(0);
    level_ = 2;
  }

  // A mnemonic inside a menu: a letter already used at the level is
  // reported and keeps its "&".
  void MarkLevelMnemonic(std::string& text, int level) {
    const int letter = TakeMnemonic(text);
    if (letter < 0) return;
    std::uint8_t& slot = levelLetters_[static_cast<std::size_t>(level)][static_cast<std::size_t>(letter)];
    if (slot != 0) Report("菜单启动键已被使用");
    else slot = 1;
  }

  // Reads "def", an optional key, "=", the macro, and the menu part. In "def F5 = [Dn]" the key
  // starts at 4, its separator is at 6, "=" at 7 and the macro at 9. With "=" directly after "def"
  // there is no key, and the statement just makes a menu item. A bad or conflicting key drops the
  // binding only; macro and item are still made if the separator can be found.
  void Definition(std::string_view s) {
    std::size_t pos = SkipBlanks(s, 4);
    KeySequence keys{};
    bool haveKey = false;
    if (pos >= s.size() || s[pos] != '=') {
      bool conflict = false;
      std::optional<std::size_t> sep = ParseKeySpec(s.substr(pos), keys, &altLetters_, conflict);
      if (!sep) {
        Report("不能识别的键名");
        sep = FindKeySeparator(s.substr(pos));
        if (!sep) return;
      } else if (conflict) {
        Report("所定义的键被激活菜单使用");
      } else {
        haveKey = true;
      }
      // The separator was measured from the start of the key text, so it is added to pos. It may
      // be a blank, with "=" still to come.
      pos += *sep;
    }
    pos = SkipBlanks(s, pos);
    if (pos >= s.size() || s[pos] != '=') {
      Report("没有等号");
      return;
    }
    pos = SkipBlanks(s, pos + 1);

    std::vector<std::uint8_t> macro;
    int soleRow = -1;
    std::uint16_t flags = 3;
    while (macro.size() + 2 < kMacroLimit) {
      pos = SkipBlanks(s, pos);
      if (pos >= s.size()) break;
      const char c = s[pos];
      if (c == '[') {
        const std::optional<FunctionWord> word = ParseFunctionWord(s.substr(pos + 1));
        if (!word) {
          // The functions read so far stay in the macro. pos stays at the bracket, and
          // MenuDefinition finds the menu text behind it by searching.
          Report("不能识别的功能名");
          break;
        }
        const CommandRow& row = CommandTable()[static_cast<std::size_t>(word->row)];
        // Remembers a function that opens the macro, until a second one follows. Literal text
        // after it leaves the row set, which is why MenuDefinition also checks the macro's size
        // before it allows a check mark.
        soleRow = macro.empty() ? word->row : -1;
        AppendUnit(macro, row.code);
        // A window stays in the flags only if each function applies there; literal text changes
        // nothing. One switch function is enough to set the switch flag here.
        if (!(row.flags & kAppliesInTextWindow)) flags &= ~kAppliesInTextWindow;
        if (!(row.flags & kAppliesInPageWindow)) flags &= ~kAppliesInPageWindow;
        if (row.flags & kIsSwitch) flags |= kIsSwitch;
        // word->end counts from behind the opening bracket, so the 1 accounts for that bracket:
        // for "[Dn]" end is 3 and pos moves by 4.
        pos += 1 + word->end;
      } else if (c == '"' || c == '\'') {
        // The text ends at the same kind of quote that opened it, so the other kind may stand
        // inside.
        const std::size_t close = FindOnBoundary(s, std::string_view(&c, 1), pos + 1);
        if (close == std::string_view::npos) {
          Report("引号不匹配");
          break;
        }
        const std::size_t n = close - pos - 1;
        // The 4 covers the marker unit and the count unit. Empty text adds nothing to the macro.
        if (n > 0 && macro.size() + n + 4 < kMacroLimit) {
          AppendUnit(macro, kStringCommand);
          AppendUnit(macro, static_cast<std::uint16_t>(n));
          // An odd count is padded with the byte after the text, the quote.
          const std::size_t padded = n + (n & 1);
          // For "abc" the macro gets the marker, the count 3, three letters and the closing quote,
          // 8 bytes in all. The count stays 3; readers skip the extra byte because the count is
          // odd. The copy never goes past the closing quote, so it stays inside the statement.
          macro.insert(macro.end(), s.begin() + static_cast<std::ptrdiff_t>(pos + 1),
                       s.begin() + static_cast<std::ptrdiff_t>(pos + 1 + padded));
        }
        pos = close + 1;
      } else {
        break;
      }
    }
    if (macro.empty()) return;

    // Stored before the binding is tried, because the menu item needs the macro even when the key
    // is refused.
    const Macro* stored = stores_.macros.Add(macro);
    if (haveKey && !stores_.keyBindings.AddBinding(keys, stored, level_)) {
      Report("键定义重复");
      // Keeps the menu text from showing a key that does not run this item.
      haveKey = false;
    }
    if (level_ > 0) MenuDefinition(s.substr(pos), stored, soleRow, flags, haveKey ? &keys : nullptr);
  }

  void MenuDefinition(std::string_view rest, const Macro* macro, int soleRow, std::uint16_t flags,
                      const KeySequence* keys) {
    // The check mark only for a macro of exactly one function (its unit
    // and the closing unit 0).
    if (macro->size() != 4 || soleRow < 0) flags &= ~kIsSwitch;
    std::optional<std::string> menuText;
    std::optional<std::string> help;
    std::string_view helpPart;
    // Menu text lies between "@:" and "#:", help after "#:". When "@:" is present, only a "#:"
    // behind it counts.
    const std::size_t at = FindOnBoundary(rest, "@:");
    if (at != std::string_view::npos) {
      std::string_view text = rest.substr(at + 2);
      const std::size_t hash = FindOnBoundary(text, "#:");
      if (hash != std::string_view::npos) {
        helpPart = text.substr(hash + 2);
        text = text.substr(0, hash);
      }
      std::string normal = NormaliseMenuText(text);
      MarkLevelMnemonic(normal, level_);
      // Text that normalises to nothing counts as missing, and the function's own menu text is
      // used instead.
      if (!normal.empty()) menuText = std::move(normal);
    } else {
      const std::size_t hash = FindOnBoundary(rest, "#:");
      if (hash != std::string_view::npos) helpPart = rest.substr(hash + 2);
    }
    helpPart = CutBlanks(helpPart);
    if (!helpPart.empty()) help = std::string(helpPart);

    const CommandRow* row = soleRow >= 0 ? &CommandTable()[static_cast<std::size_t>(soleRow)] : nullptr;
    // Without menu text the name can come only from the remembered function, so a macro made of
    // several functions needs its own text.
    if (!menuText && !row) {
      Report("菜单定义中没有菜单名");
      return;
    }
    // The tab divides label from key text; the key-command list splits the item at it again.
    const std::string keyText = keys ? "\t" + FormatKeySequence(*keys) : std::string();
    std::string text;
    if (menuText) {
      text = *menuText;
      if (row) {
        // The first "*" stands for the function's own menu text, so a profile can add a mnemonic
        // or words around it.
        const std::size_t star = FindOnBoundary(text, "*");
        if (star != std::string::npos) text.replace(star, 1, row->menuText);
      }
    } else {
      text = std::string(row->menuText);
    }
    text += keyText;
    // Explicit help wins, then the function's help text, then its menu text. A macro without a
    // remembered function may have no help.
    if (!help && row) help = std::string(row->HasHelpText() ? row->helpText : row->menuText);
    AddItem(level_, flags, std::move(text), std::move(help), macro);
  }

  ProfileStores stores_;
  ProblemReport report_;
  // Line numbers for problem messages, one for each joined line.
  std::vector<int> numbers_;
  int line_ = 0;
  // -1 outside a menu, 1 inside one, 2 inside a submenu; also stored with each binding.
  int level_ = -1;
  // By letter: 0 free, 1 taken by a menu title, 2 taken by an Alt key sequence.
  MnemonicTable altLetters_{};
  // Indexed by item level: entry 1 is cleared by each new menu, entry 2 by each new submenu.
  std::array<MnemonicTable, 3> levelLetters_{};
};

}  // namespace

// Returns the offset of the separator in text, or nothing when the key is not recognised. A
// conflict is not a failure: the keys are filled in and the caller decides.
std::optional<std::size_t> ParseKeySpec(std::string_view text, KeySequence& keys, MnemonicTable* altLetters,
                                        bool& conflict) {
  keys = {};
  // The modifier prefix: one to three of C, A and S, then "-".
  KeyCode modifiers = 0;
  std::size_t nameStart = 0;
  {
    std::size_t i = 0;
    KeyCode m = 0;
    while (i < 3 && i < text.size()) {
      const char c = static_cast<char>(text[i] & ~0x20);
      if (c == 'C') m |= kKeyCtrl;
      else if (c == 'A') m |= kKeyAlt;
      else if (c == 'S') m |= kKeyShift;
      else break;
      ++i;
    }
    // The letters count as a prefix only when "-" follows. "Space" starts with S but has no "-"
    // there, so it is read as a name from its first byte.
    if (i > 0 && i < text.size() && text[i] == '-') {
      modifiers = m;
      nameStart = i + 1;
    }
  }
  const std::optional<std::size_t> sep = FindKeySeparator(text.substr(nameStart));
  if (!sep) return std::nullopt;
  // With "==" the first "=" is the key's name (A-==[Dn] binds Alt and "=").
  const std::string_view name = text.substr(nameStart, *sep);
  const std::size_t separator = nameStart + *sep;
  if (name.empty()) return std::nullopt;

  // The whole name is tried first and its case matters: "C-Up" is the arrow key with Ctrl, while
  // "C-UP" matches no row and becomes Ctrl+U, Ctrl+P.
  if (const KeyCode code = KeyNameToCode(name)) {
    keys[0] = code | modifiers;
    return separator;
  }
  // With a prefix, up to four one-character names make a sequence, each
  // key with the same modifiers (C-KB is Ctrl+K, Ctrl+B).
  if (modifiers == 0 || name.size() > keys.size()) return std::nullopt;
  // "C-KB" fills 0x2254B and 0x23042 and leaves the other two places 0.
  for (std::size_t i = 0; i < name.size(); ++i) {
    const KeyCode code = ExactKeyName(name.substr(i, 1));
    if (code == 0) {
      keys = {};
      return std::nullopt;
    }
    keys[i] = code | modifiers;
  }
  // A sequence that starts with Alt and a letter competes with the menu title of that letter. A
  // title's claim (1) is a conflict; a free letter is claimed with 2, so a later title loses its
  // mark. A letter already at 2 is accepted, as several sequences may share their first key.
  if (altLetters && modifiers == kKeyAlt && name[0] >= 'A' && name[0] <= 'Z') {
    std::uint8_t& slot = (*altLetters)[static_cast<std::size_t>(name[0] - 'A')];
    if (slot == 1) conflict = true;
    else if (slot == 0) slot = 2;
  }
  return separator;
}

// Takes the text behind the opening bracket. The returned end lies just past "]" and counts from
// the start of that text: for " Dn ]" it is 5.
std::optional<FunctionWord> ParseFunctionWord(std::string_view text) {
  const std::size_t close = text.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view word = CutBlanks(text.substr(0, close));
  if (word.empty()) return std::nullopt;
  const int row = FindFunctionWord(word);
  if (row < 0) return std::nullopt;
  // The literal-text marker has no byte count after it when written as a
  // function word, and the runner would read past the macro's end.
  if (CommandTable()[static_cast<std::size_t>(row)].code == kStringCommand) return std::nullopt;
  return FunctionWord{close + 1, row};
}

std::vector<std::string> LoadProfileFile(const std::filesystem::path& path) {
  return LoadProfileFile(path, ProfileStores{theKeyBindings, theMacros, theMenuItems});
}

std::vector<std::string> LoadProfileFile(const std::filesystem::path& path, ProfileStores stores) {
  std::vector<std::string> lines;
  std::vector<bool> split;
  ProfileLoader loader(path, stores);
  // Reads without a limit on the number of lines and learns from split which entries are pieces of
  // a longer line.
  if (!ReadTextFileLines(path, lines, std::numeric_limits<std::size_t>::max(), &split)) return loader.Missing();
  return loader.Load(std::move(lines), split);
}

// The path is not read; it only names the error file and appears in the messages. No split
// information is passed, so each entry counts as a full line.
std::vector<std::string> LoadProfileLines(std::vector<std::string> lines, const std::filesystem::path& path,
                                          ProfileStores stores) {
  ProfileLoader loader(path, stores);
  return loader.Load(std::move(lines));
}

// Swaps the extension and keeps the folder: "EFAD2000.PRO" gives "EFAD2000.ERR" beside it.
std::filesystem::path ProfileErrorFilePath(const std::filesystem::path& profile) {
  std::filesystem::path p = profile;
  p.replace_extension(".ERR");
  return p;
}

}  // namespace app
