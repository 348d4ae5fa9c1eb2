/*
 * Loads profiles through LoadProfileFile and checks the three tables it fills, the problems it
 * returns, the message box and the .ERR report beside the profile. ProfileTest writes small
 * profiles into a temporary folder and turns the results into readable strings, so that the
 * grammar cases can be plain rows of input and expected output. Other tests look at the macro
 * bytes, the size limits and the line handling directly. ShippedProfileTest loads the program's
 * own profile into members and checks its keys and menus.
 */
#include "app/profile/profile_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/profile/command_table.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "support/test_support.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::G;

// What a profile loaded into: problems, bindings and menu items, in UTF-8
// and in a form a test reads at a glance.
struct Loaded {
  // In the order the loader returned them. LoadPath may leave out the notice about too few
  // bindings.
  std::vector<std::string> problems;
  std::vector<std::string> bindings;  // "C-KB=01 02" or "F6='ab'"
  std::vector<std::string> items;     // "level flags text|help", a tab as "\t"
};

// A macro's units: codes as their two characters, texts in quotes.
std::string DescribeMacro(const Macro& m) {
  std::string out;
  // The bound i + 1 < size keeps the two-byte read inside the macro even if the closing unit is
  // absent.
  for (std::size_t i = 0; i + 1 < m.size();) {
    const CommandCode unit = static_cast<CommandCode>(m[i] | (m[i + 1] << 8));
    if (unit == 0) break;
    if (!out.empty()) out += ' ';
    i += 2;
    if (unit != kStringCommand) {
      out += CommandCodeText(unit);
      continue;
    }
    // A count is trusted here, so this helper suits macros built by the loader and not damaged
    // ones.
    const std::size_t n = static_cast<std::size_t>(m[i] | (m[i + 1] << 8));
    i += 2;
    out += "'" +
           platform::GbkToUtf8(std::string(m.begin() + static_cast<std::ptrdiff_t>(i),
                                           m.begin() + static_cast<std::ptrdiff_t>(i + n))) +
           "'";
    // An odd text has one padding byte that its count leaves out. With n = 3 the text starts at
    // offset 4 and the next unit is at 4 + 3 + 1 = 8.
    i += n + (n & 1);
  }
  return out;
}

std::string Escaped(std::string s) {
  // Each pass replaces one tab with a backslash and a "t", which adds no new tab, so the loop
  // ends.
  for (std::size_t p; (p = s.find('\t')) != std::string::npos;) s.replace(p, 1, "\\t");
  return s;
}

class ProfileTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::string& bytes) {
    efadtest::WriteFile(dir_ / name, bytes);
    return dir_ / name;
  }

  // Loads a profile given in UTF-8 lines (written as GBK with CR LF).
  Loaded LoadText(const std::string& utf8, bool keepFewBindings = false) {
    std::string gbk;
    std::size_t start = 0;
    // The <= lets the part after the last newline count as a line even when it is empty: "rem\n"
    // is written as "rem" and an empty line. At the last part start becomes size + 1, which ends
    // the loop.
    while (start <= utf8.size()) {
      std::size_t end = utf8.find('\n', start);
      if (end == std::string::npos) end = utf8.size();
      gbk += G(utf8.substr(start, end - start)) + "\r\n";
      start = end + 1;
    }
    return LoadPath(Write("TEST.PRO", gbk), keepFewBindings);
  }

  // The default here is to keep the notice about too few bindings, the opposite of LoadText.
  // Message boxes go to prompter_ and pile up there over several loads until a test clears it.
  Loaded LoadPath(const fs::path& path, bool keepFewBindings = true) {
    KeyBindingTable keys;
    MacroStore macros;
    MenuItemList items;
    platform::ScopedPrompter scoped(prompter_);
    Loaded out;
    for (const std::string& p : LoadProfileFile(path, {keys, macros, items})) {
      const std::string text = platform::GbkToUtf8(p);
      // The notice comes with any readable profile of fewer than 100 bindings, so the short
      // grammar cases would otherwise all have to list it.
      if (keepFewBindings || text != "键第义行太少") out.problems.push_back(text);
    }
    // Entry i and macro i belong together. The order is that of the table, which need not be the
    // order in the file.
    for (int i = 0; i < keys.GetCount(); ++i)
      out.bindings.push_back(FormatKeySequence(keys.GetEntry(i)->keys) + "=" + DescribeMacro(*keys.GetMacro(i)));
    // GetLastIndex is the last valid index and not a count, hence <= here and < above.
    for (int i = 0; i <= items.GetLastIndex(); ++i) {
      const MenuItemRecord& r = *items.GetItem(i);
      // A text or help that is absent shows as "-", so it can be told from an empty one.
      out.items.push_back(std::to_string(r.level) + " " + std::to_string(r.flags) + " " +
                          Escaped(platform::GbkToUtf8(r.text.value_or("-"))) + "|" +
                          platform::GbkToUtf8(r.help.value_or("-")));
    }
    return out;
  }

  efadtest::TempFolder folder_{"profile"};
  // Initialised from folder_, which must therefore be declared first.
  const fs::path dir_ = folder_.path();
  platform::ScriptedPrompter prompter_;
};

using Lines = std::vector<std::string>;

TEST_F(ProfileTest, Grammar) {
  struct Case {
    const char* name;
    const char* profile;
    Lines problems;
    // In table order: the case that defines CAS-Home before S-- expects S-- first.
    Lines bindings;
    // When the same statement binds a key, its name follows the item's text after a tab. A refused
    // key leaves the item without that part.
    Lines items;
  };
  // Some rules the rows fix: the first definition of a key wins, and a sequence is refused if it
  // extends a bound one or is the start of one, so C-K and C-KB exclude each other in either
  // order. Problems do not undo what came before them: "[Dn][Nothing][Up]" still binds 01. A
  // repeated mnemonic in the top level loses its "&" ("格式(f)"), while a repeated item mnemonic is
  // reported but keeps it. Item mnemonics count per menu level, so &A inside a submenu does not
  // clash with &A outside it.
  const Case cases[] = {
      {"statement over several lines", "def F2 =\n[Dn]\n\n[Up]\nrem a comment", {}, {"F2=01 02"}, {}},
      {"continuation marks", "def F2 = [Dn]\n  \"ab\"\n@:x\n#:y\n'cd'", {}, {"F2=01 'ab'"}, {}},
      {"two keys with Ctrl", "def C-KB = [Dn]", {}, {"C-KB=01"}, {}},
      {"only one-character names ignore case",
       "def c-f1 = [Dn]\ndef C-k = [Dn]",
       {"第1行:不能识别的键名"},
       {"C-K=01"},
       {}},
      {"prefix letters in any order and case",
       "def sAc-Home = [Dn]\ndef s-- = [Up]",
       {},
       {"S--=02", "CAS-Home=01"},
       {}},
      {"= ends a name without blanks", "def F1=[Dn]", {}, {"F1=01"}, {}},
      {"a blank ends the name", "def F1=[Dn] [Up]", {"第1行:不能识别的键名", "第1行:没有等号"}, {}, {}},
      {"the key =", "def A-==[Dn]", {}, {"A-==01"}, {}},
      {"two = keys", "def A-== [Dn]", {"第1行:没有等号"}, {}, {}},
      {"no key", "def = [Dn]\ndef =[Up]", {}, {}, {}},
      {"no =", "def F5 [Dn]", {"第1行:没有等号"}, {}, {}},
      {"five keys", "def C-ABCDE = [Dn]", {"第1行:不能识别的键名"}, {}, {}},
      {"case of statements and words", "DEF F4 = [ dN ][UP]", {}, {"F4=01 02"}, {}},
      {"unknown function word keeps the items before it",
       "def F4 = [Dn][Nothing][Up]",
       {"第1行:不能识别的功能名"},
       {"F4=01"},
       {}},
      {"empty and unclosed brackets",
       "def F4 = []\ndef F5 = [Dn",
       {"第1行:不能识别的功能名", "第2行:不能识别的功能名"},
       {},
       {}},
      {"String is no function word",
       "def F4 = [String]\ndef F5 = [Dn][string]",
       {"第1行:不能识别的功能名", "第2行:不能识别的功能名"},
       {"F5=01"},
       {}},
      {"literal texts", "def F6 = \"文字\" 'a\"b' \"\" [Dn]", {}, {"F6='文字' 'a\"b' 01"}, {}},
      {"unclosed quote", "def F7 = [Dn] \"abc", {"第1行:引号不匹配"}, {"F7=01"}, {}},
      {"second binding of a key", "def F1 = [Dn]\ndef F1 = [Up]", {"第2行:键定义重复"}, {"F1=01"}, {}},
      {"longer after shorter", "def C-K = [Dn]\ndef C-KB = [Up]", {"第2行:键定义重复"}, {"C-K=01"}, {}},
      {"shorter after longer", "def C-KB = [Dn]\ndef C-K = [Up]", {"第2行:键定义重复"}, {"C-KB=01"}, {}},
      {"menu item from a switch",
       "Menu &X测试\ndef = [Ins-tog] @:插入*\nEndMenu",
       {},
       {},
       {"0 3 &X测试|-", "1 7 插入插入开关|^8切换字符插入与改写状态"}},
      {"menu item of two functions",
       "Menu 甲\ndef F3 = [Dn][Up] @:双向\ndef = [Dn][Ins-tog] @:乙\nEndMenu",
       {},
       {"F3=01 02"},
       {"0 3 甲|-", "1 3 双向\\tF3|-", "1 3 乙|-"}},
      {"item text from the table",
       "Menu 甲\ndef C-KB = [Def-blk]\ndef = [Dn]\ndef = [Search] #:  找 \nEndMenu",
       {},
       {"C-KB=31"},
       {"0 3 甲|-", "1 1 定义/撤销\\tC-KB|定义EFAD文字块的块首或块尾或撤消其定义", "1 3 ↓|↓", "1 1 搜索替换|找"}},
      {"menu text normalised",
       "Menu  文 件 \ndef = [Dn] @: &D 下移 ＡＢ┃ #:提示\nEndMenu",
       {},
       {},
       {"0 3 文件|-", "1 3 &D下移AB|提示"}},
      {"item without text",
       "Menu 甲\ndef F9 = [Dn][Up]\nEndMenu",
       {"第2行:菜单定义中没有菜单名"},
       {"F9=01 02"},
       {"0 3 甲|-"}},
      {"empty titles",
       "Menu ┏┓\nMenu &\nMenu 甲\nSubMenu ━━",
       {"第1行:菜单定义中没有菜单名", "第2行:菜单定义中没有菜单名", "第4行:菜单定义中没有菜单名"},
       {},
       {"0 3 甲|-"}},
      {"submenus, separators and levels",
       "Splitter\nMenu 甲\nSplitter\nSubMenu 乙\ndef F2 = [Dn]\nSplitter\nEndSubMenu\ndef = [Up]\nEndMenu\ndef F3 = "
       "[Up]",
       {},
       {"F2=01", "F3=02"},
       {"0 3 甲|-", "1 3 -|-", "1 3 乙|-", "2 3 ↓\\tF2|↓", "2 3 -|-", "1 3 ↑|↑"}},
      {"submenu outside a menu",
       "SubMenu 乙\nMenu 甲\nMenuEnd\nSubMenu 丙",
       {"第1行:SubMenu不在Menu中", "第4行:SubMenu不在Menu中"},
       {},
       {"0 3 甲|-"}},
      {"top-level mnemonic used twice",
       "Menu &F文件\nEndMenu\nMenu 格式(&f)\nEndMenu",
       {"第3行:菜单启动键已被使用"},
       {},
       {"0 3 &F文件|-", "0 3 格式(f)|-"}},
      {"mnemonic taken by an Alt-letter key",
       "def A-FX = [Dn]\nMenu &F文件\nEndMenu",
       {"第2行:菜单启动键已被使用"},
       {"A-FX=01"},
       {"0 3 F文件|-"}},
      {"Alt-letter key after a menu's mnemonic",
       "Menu &F文件\nEndMenu\ndef A-FX = [Dn]\ndef A-F = [Up]",
       {"第3行:所定义的键被激活菜单使用"},
       {"A-F=02"},
       {"0 3 &F文件|-"}},
      {"item mnemonics per level",
       "Menu 甲\ndef = [Dn] @:&A一\ndef = [Up] @:&a二\nSubMenu &A乙\ndef = [Lt] @:&A三\nEndSubMenu\nEndMenu\n"
       "Menu 丙\ndef = [Rt] @:&A四\nEndMenu",
       {"第3行:菜单启动键已被使用", "第4行:菜单启动键已被使用"},
       {},
       {"0 3 甲|-", "1 3 &A一|↓", "1 3 &a二|↑", "1 3 &A乙|-", "2 3 &A三|←", "0 3 丙|-", "1 3 &A四|→"}},
      {"mnemonics that are no letters",
       "Menu &1甲&&\ndef = [Dn] @:一&&二&\nEndMenu",
       {},
       {},
       {"0 3 1甲|-", "1 3 一二|↓"}},
      {"a definition of unknown words adds nothing",
       "Menu 甲\ndef F5 = [Nothing] @:无\nEndMenu",
       {"第2行:不能识别的功能名"},
       {},
       {"0 3 甲|-"}},
      {"key refused, item kept",
       "Menu 甲\ndef F1 = [Dn]\ndef F1 = [Up]\nEndMenu",
       {"第3行:键定义重复"},
       {"F1=01"},
       {"0 3 甲|-", "1 3 ↓\\tF1|↓", "1 3 ↑|↑"}},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share the same three checks.
    SCOPED_TRACE(c.name);
    const Loaded got = LoadText(c.profile);
    EXPECT_EQ(got.problems, c.problems);
    EXPECT_EQ(got.bindings, c.bindings);
    EXPECT_EQ(got.items, c.items);
  }
}

TEST_F(ProfileTest, LiteralTextsArePaddedWithTheClosingQuote) {
  KeyBindingTable keys;
  MacroStore macros;
  MenuItemList items;
  platform::ScopedPrompter scoped(prompter_);
  // Write stores the bytes as given, so this text brings its own GBK conversion and line ends.
  LoadProfileFile(Write("P.PRO", G("def F1 = \"中\"\r\ndef F2 = 'ab'\r\ndef F3 = 'abc'\r\n")), {keys, macros, items});
  ASSERT_EQ(keys.GetCount(), 3);
  const std::string zhong = G("中");
  // List initialisation does not allow a narrowing from a char variable to a byte, so the GBK
  // bytes need the cast.
  const auto u8 = [](char c) { return static_cast<std::uint8_t>(c); };
  EXPECT_EQ(*keys.GetMacro(0), (Macro{0x39, 0x49, 2, 0, u8(zhong[0]), u8(zhong[1]), 0, 0}));
  EXPECT_EQ(*keys.GetMacro(1), (Macro{0x39, 0x49, 2, 0, 'a', 'b', 0, 0}));
  // Three bytes of text are odd, so the quote fills the fourth while the count stays 3. The two
  // even texts above go straight on to the closing zero unit.
  EXPECT_EQ(*keys.GetMacro(2), (Macro{0x39, 0x49, 3, 0, 'a', 'b', 'c', '\'', 0, 0}));
}

TEST_F(ProfileTest, MacrosStayBelow2000Bytes) {
  std::string words;
  // 1200 commands of two bytes would take 2400 bytes, so the macro has to be cut.
  for (int i = 0; i < 1200; ++i) words += "[Dn]";
  // With [Up] (2 bytes) and the string command and count (4 bytes), 1994 bytes of text make
  // exactly 2000, which leaves no room for the closing unit.
  const std::string text(1994, 'x');
  KeyBindingTable keys;
  MacroStore macros;
  MenuItemList items;
  platform::ScopedPrompter scoped(prompter_);
  LoadProfileFile(Write("P.PRO", "def F1 = " + words + "\r\ndef F2 = [Up]'" + text + "'[Dn]\r\n"),
                  {keys, macros, items});
  ASSERT_EQ(keys.GetCount(), 2);
  EXPECT_EQ(keys.GetMacro(0)->size(), 2000u);
  // The text does not fit and is skipped; the items after it go on.
  EXPECT_EQ(*keys.GetMacro(1), (Macro{'2', '0', '1', '0', 0, 0}));
}

TEST_F(ProfileTest, FewerThan100BindingsAreReportedOnce) {
  std::string profile;
  // The two letters count in base 26, from C-AA to C-DU for i = 98. All sequences are distinct and
  // equally long, so none is refused as a duplicate or as the start of another.
  for (int i = 0; i < 99; ++i)
    profile += "def C-" + std::string(1, static_cast<char>('A' + i / 26)) +
               std::string(1, static_cast<char>('A' + i % 26)) + " = [Dn]\n";
  EXPECT_EQ(LoadText(profile, true).problems, Lines{"键第义行太少"});
  EXPECT_EQ(prompter_.asked().size(), 1u);
  // Without this the box of the first load would still be in the list when the second load is
  // checked.
  prompter_.Clear();
  // F1 is the hundredth binding, which is enough to silence the notice. The profile ends with a
  // newline, so the definition starts a line of its own.
  EXPECT_EQ(LoadText(profile + "def F1 = [Dn]", true).problems, Lines{});
  EXPECT_TRUE(prompter_.asked().empty());
}

TEST_F(ProfileTest, ErrorFileByteForByte) {
  const fs::path profile = Write("MY.PRO", G("rem\r\ndef F1 [Dn]\r\n\r\ndef F1 = [Dn]\r\ndef F1 = [Up]\r\n"));
  Write("MY.ERR", "an old report that is replaced");
  const Loaded got = LoadPath(profile);
  const std::string path = profile.string();
  EXPECT_EQ(platform::ReadWholeFile(dir_ / "MY.ERR"),
            path + "\r\n" + G("第2行:没有等号\r\n第5行:键定义重复\r\n键第义行太少\r\n") + "\x1A");
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, path + G(" 有错,详见(同名).ERR"));
  // The style may carry other bits, such as the buttons, so only the icon part is compared.
  EXPECT_EQ(prompter_.asked()[0].style & platform::MB_ICONMASK, platform::MB_ICONSTOP);
}

TEST_F(ProfileTest, ErrorFileNamesAChineseFolderInGbk) {
  const fs::path profile = dir_ / "配置" / "甲.PRO";
  efadtest::WriteFile(profile, "def F1 [Dn]\r\n");
  LoadPath(profile);
  // The report and the box hold GBK text, so the expected path is converted as a whole, folder
  // name included.
  const std::string path = G(profile.string());
  EXPECT_EQ(platform::ReadWholeFile(dir_ / "配置" / "甲.ERR"),
            path + "\r\n" + G("第1行:没有等号\r\n键第义行太少\r\n") + "\x1A");
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, path + G(" 有错,详见(同名).ERR"));
}

TEST_F(ProfileTest, MissingFileIsReportedAlone) {
  const Loaded got = LoadPath(dir_ / "NONE.PRO");
  // The notice about too few bindings would be kept by LoadPath, so its absence shows that a
  // missing file is not treated as an empty profile. The report is written all the same.
  EXPECT_EQ(got.problems, Lines{" 文件不存在!"});
  EXPECT_EQ(platform::ReadWholeFile(dir_ / "NONE.ERR"),
            (dir_ / "NONE.PRO").string() + "\r\n" + G(" 文件不存在!\r\n") + "\x1A");
}

TEST_F(ProfileTest, ErrorFileThatCannotBeCreatedStillShowsTheBox) {
  // A folder that already has the report's name makes creating the file fail. The user must still
  // get the one box, and the folder must stay as it is.
  fs::create_directory(dir_ / "BAD.ERR");
  const Loaded got = LoadPath(Write("BAD.PRO", "def F1 [Dn]\r\n"));
  EXPECT_EQ(prompter_.asked().size(), 1u);
  EXPECT_TRUE(fs::is_directory(dir_ / "BAD.ERR"));
}

// A soft return written in the file (CR CR LF, or 0x8D 0x0A) ends its line
// like any line end: it once joined the next line to it, so that statement
// was lost without a message and later problems were numbered one short.
// Only the pieces the reader cut a line of more than 2008 bytes into are one
// line again.
TEST_F(ProfileTest, EveryLineOfTheFileIsALine) {
  const std::string longMacro = [] {
    std::string m;
    // 600 words of four characters make 2400 bytes, above the 2008 at which the reader cuts a
    // line, while the macro needs about 1200 bytes and stays under its own limit.
    for (int i = 0; i < 600; ++i) m += "[Dn]";
    return m;
  }();
  for (const char* softEnd : {"\r\r\n", "\x8D\n"}) {
    SCOPED_TRACE(softEnd[0] == '\r' ? "CR CR LF" : "8D 0A");
    const fs::path path = Write("SOFT.PRO", std::string("def F3 = [Dn]") + softEnd + "def F4 = [Up]\r\n" +
                                                "def F5 = " + longMacro + "\r\n" + "def F6 [Dn]\r\n");
    const Loaded got = LoadPath(path, false);
    ASSERT_EQ(got.bindings.size(), 3u);
    EXPECT_EQ(got.bindings[0], "F3=01");
    EXPECT_EQ(got.bindings[1], "F4=02");
    EXPECT_EQ(got.bindings[2].substr(0, 8), "F5=01 01") << "the long line is one statement";
    EXPECT_EQ(got.problems, Lines{"第4行:没有等号"});
  }
}

TEST_F(ProfileTest, GbkAndUtf16CopiesLoadTheSame) {
  // Loaded from copies: a profile with problems gets its error file beside
  // it, which must not land in the source tree.
  const fs::path data = fs::path(EFAD_TEST_DATA) / "data";
  for (const char* name : {"sample_gbk.PRO", "sample_utf16.PRO"}) fs::copy_file(data / name, dir_ / name);
  const Loaded gbk = LoadPath(dir_ / "sample_gbk.PRO");
  const Loaded utf16 = LoadPath(dir_ / "sample_utf16.PRO");
  EXPECT_EQ(gbk.problems, (Lines{"第21行:没有等号", "键第义行太少"}));
  EXPECT_EQ(gbk.problems, utf16.problems);
  EXPECT_EQ(gbk.bindings, utf16.bindings);
  EXPECT_EQ(gbk.items, utf16.items);
  // These lower bounds keep the comparisons above from passing on two empty results.
  EXPECT_GE(gbk.bindings.size(), 5u);
  EXPECT_GE(gbk.items.size(), 8u);
}

// The profile shipped with the program, as it stands beside it.
class ShippedProfileTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    platform::ScopedPrompter scoped(prompter_);
    // Loaded from its place and not from a copy, so any problem would leave an EFAD2000.ERR beside
    // the program; LoadsClean checks for that. The tables are members because the tests read them
    // after this returns.
    problems_ = LoadProfileFile(fs::path(EFAD_PROGRAM_DIR) / "EFAD2000.PRO", {keys_, macros_, items_});
  }

  // The function word bound to a key in profile form, or "".
  std::string Bound(const std::string& keyText) {
    for (int i = 0; i < keys_.GetCount(); ++i) {
      if (FormatKeySequence(keys_.GetEntry(i)->keys) != keyText) continue;
      const Macro& m = *keys_.GetMacro(i);
      // Only the first unit of the macro is looked at, so a key bound to several commands is known
      // by its first. A code that is in no table row gives "?", which differs from the "" of an
      // unbound key.
      const CommandRow* row = FindCommand(static_cast<CommandCode>(m[0] | (m[1] << 8)));
      return row ? std::string(row->functionWord) : "?";
    }
    return "";
  }

  std::vector<std::string> problems_;
  KeyBindingTable keys_;
  MacroStore macros_;
  MenuItemList items_;
};

TEST_F(ShippedProfileTest, LoadsClean) {
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(problems_.empty()) << platform::GbkToUtf8(problems_.front());
  EXPECT_TRUE(prompter_.asked().empty());
  EXPECT_FALSE(fs::exists(fs::path(EFAD_PROGRAM_DIR) / "EFAD2000.ERR"));
}

TEST_F(ShippedProfileTest, EveryCommandIsReachableFromTheMenus) {
  std::set<CommandCode> inMenus;
  bool literalText = false;
  std::set<std::string> titles;
  for (int i = 0; i <= items_.GetLastIndex(); ++i) {
    const MenuItemRecord& item = *items_.GetItem(i);
    if (item.level == 0) titles.insert(platform::GbkToUtf8(*item.text));
    // Items without a macro, such as menu titles, run nothing and add no command.
    if (!item.macro) continue;
    const Macro& m = *item.macro;
    for (std::size_t p = 0; p + 1 < m.size();) {
      const CommandCode unit = static_cast<CommandCode>(m[p] | (m[p + 1] << 8));
      if (unit == 0) break;
      // The string command is recorded like the others, before its count and text are skipped.
      inMenus.insert(unit);
      if (unit == kStringCommand) {
        literalText = true;
        const std::size_t n = static_cast<std::size_t>(m[p + 2] | (m[p + 3] << 8));
        // Steps over the command, the count, the text and its padding: for n = 3 that is 4 + 3 + 1
        // = 8 bytes. A wrong step would read text bytes as command codes.
        p += 4 + n + (n & 1);
      } else {
        p += 2;
      }
    }
  }
  // Goes through the command table rather than the menus, so a command added to the table without
  // a menu item fails here by name.
  for (const CommandRow& row : CommandTable())
    EXPECT_TRUE(inMenus.contains(row.code)) << row.functionWord << " is in no menu";
  EXPECT_TRUE(literalText);
  for (const char* context : {"#0", "#1", "#2"}) EXPECT_TRUE(titles.contains(context)) << context;
  EXPECT_LT(items_.GetLastIndex(), kShownMenuItems);
}

TEST_F(ShippedProfileTest, BindsTheKeysOfAnEditor) {
  // Maps a key in profile notation to the function word that its macro must start with.
  const std::map<std::string, std::string> expected = {
      {"Down", "Dn"},
      {"Up", "Up"},
      {"Left", "Lt"},
      {"Right", "Rt"},
      {"Home", "Line-Bgn"},
      {"End", "Line-End"},
      {"PageUp", "PgUp"},
      {"PageDown", "PgDn"},
      {"Enter", "Enter"},
      {"PadEnter", "Enter"},
      {"BackSpace", "Del-back"},
      {"Delete", "Del"},
      {"Insert", "Ins-tog"},
      {"Tab", "Jamp-Rt"},
      {"Esc", "Menu"},
      {"F1", "Help"},
      {"F2", "Save"},
      {"F10", "Menu"},
      {"C-Home", "File-top"},
      {"C-End", "File-bot"},
      {"S-Down", "Blk-Def-Dn"},
      {"C-KB", "Blk-Bgn"},
      {"C-KK", "Blk-end"},
      {"C-KC", "Copy-blk"},
      {"C-Z", "UnDo"},
      {"C-C", "Copy-To-Clip"},
      {"C-V", "Ins-Clip"},
      {"C-X", "Cut-To-Clip"},
      {"C-S", "Save"},
      {"C-O", "Load"},
      {"C-F", "Search"},
  };
  for (const auto& [key, word] : expected) EXPECT_EQ(Bound(key), word) << key;
  // The remaining function keys may be bound to whatever the profile likes, but none of the twelve
  // may be left free.
  for (int f = 1; f <= 12; ++f) EXPECT_NE(Bound("F" + std::to_string(f)), "") << "F" << f;
}

}  // namespace
}  // namespace app
