/*
 * Checks the printed list of commands and shortcut keys down to its columns. A test fills the menu
 * items and bindings, and BuildKeyCommandList turns them into nine header lines, the menu lines,
 * the bindings that lie outside the menus and a closing block of object keys. Expected lines are
 * padded by bytes, a Chinese character counting two: keys start at 32, window letters at 46, the
 * function word at 50 and the help at 70. The last test writes the list into a document through
 * ListKeyCommands, which takes the program-wide menu and bindings instead.
 */
#include "app/profile/key_command_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/profile/command_table.h"
#include "app/profile/key_bindings.h"
#include "document/doc_framework.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "support/test_support.h"

namespace {

using platform::G;

// A macro of command codes (two-character texts such as "DB").
app::Macro MacroOf(std::initializer_list<const char*> codes) {
  app::Macro m;
  for (const char* c : codes) {
    // The low byte goes first: "DB" is 0x44, 0x42, makes 0x4442 and is stored as 0x42, 0x44.
    const auto code = static_cast<std::uint16_t>((c[0] << 8) | c[1]);
    m.push_back(static_cast<std::uint8_t>(code & 0xFF));
    m.push_back(static_cast<std::uint8_t>(code >> 8));
  }
  // These macros do not pass through MacroStore::Add, so the closing zero unit is added by hand.
  m.push_back(0);
  m.push_back(0);
  return m;
}

class KeyCommandList : public ::testing::Test {
 protected:
  // Items are added in menu order and nesting is told by the level alone, so an item belongs to
  // the nearest one before it with a lower level. An item without text is a separator.
  void Item(int level, std::optional<std::string> text, const app::Macro* macro = nullptr,
            std::optional<std::string> help = std::nullopt, std::uint16_t flags = 0) {
    app::MenuItemRecord& r = items_.AddItem();
    r.level = static_cast<std::int8_t>(level);
    r.text = std::move(text);
    r.macro = macro;
    r.help = std::move(help);
    r.flags = flags;
  }
  // The list lines after the nine header lines.
  std::vector<std::string> Body() {
    std::vector<std::string> all = app::BuildKeyCommandList(items_, bindings_);
    return {all.begin() + 9, all.end()};
  }
  app::MenuItemList items_;
  app::KeyBindingTable bindings_;
  const app::Macro save_ = MacroOf({"DB"});
  const app::Macro saveAndQuit_ = MacroOf({"DB", "D8"});
};

TEST_F(KeyCommandList, HeaderIsFixed) {
  const std::vector<std::string> lines = app::BuildKeyCommandList(items_, bindings_);
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[0], std::string(13, ' ') + G("EFAD2000功能快捷键一览表") + "\x8a\x36\xfd\x28");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[7], G("菜单操  功能                   快捷键       适应  功能字              功能说明"));
}

TEST_F(KeyCommandList, MenuLinesCarryMnemonicPathsKeysAndWords) {
  Item(0, G("&F文件"));
  Item(1, G("&O打开\tC-O"), &save_, G("^6打开一个文件"), app::kAppliesInTextWindow | app::kAppliesInPageWindow);
  Item(1, std::nullopt);  // separator
  Item(1, G("存&盘"), &saveAndQuit_, std::nullopt, app::kAppliesInTextWindow);
  Item(1, G("&R最近文件"));
  Item(1, G("&S)子菜单"));
  Item(2, G("&X深一层"), &save_);
  const std::vector<std::string> body = Body();
  ASSERT_GE(body.size(), 5u);
  EXPECT_EQ(body[0], "");
  // The 12 is the path column of 8 plus the 4 bytes of the name, so the line is 70 long.
  EXPECT_EQ(body[1], "A-F     " + G("文件") + std::string(70 - 12, ' '));
  std::string open = "A-FO    " + G("打开");
  open.resize(32, ' ');
  open += "C-O";
  open.resize(46, ' ');
  open += "TP  [Save]";
  open.resize(70, ' ');
  open += G("打开一个文件");
  // The path joins the mnemonics from the top level down, F and then O. The text after the tab
  // fills the key column, the two window flags print as "TP", and the help loses its "^6".
  EXPECT_EQ(body[2], open);
  // "&" not first: blanks in front and the "&" kept; two units show dots.
  std::string save = "        " + G("存&盘");
  save.resize(46, ' ');
  save += "T   [...]";
  save.resize(70, ' ');
  // The separator before this item writes no line, so the item directly follows the previous one.
  // Without a help text the line is still filled with blanks to 70.
  EXPECT_EQ(body[3], save);
  // "最近文件" writes nothing; the mark after a mnemonic is dropped; level 2
  // is indented.
  EXPECT_EQ(body[4].substr(0, 8 + G("子菜单").size()), "A-FS    " + G("子菜单"));
  // The path column keeps its 8 places at level 2; the text starts at 10, two further in.
  EXPECT_EQ(body[5].substr(0, 10 + G("深一层").size()), "A-FSX     " + G("深一层"));
}

TEST_F(KeyCommandList, ContextMenuPathStartsOneLevelHigher) {
  // A heading sentence is printed in place of "#0", which adds no letter to the path: its child is
  // "A-C".
  Item(0, std::string("#0"));
  Item(1, G("&C复制"), &save_);
  const std::vector<std::string> body = Body();
  EXPECT_EQ(body[1].substr(0, 8 + G("在文本上点击鼠标右键,弹出菜单后可进行如下操作").size()),
            "        " + G("在文本上点击鼠标右键,弹出菜单后可进行如下操作"));
  EXPECT_EQ(body[2].substr(0, 8 + 4), "A-C     " + G("复制"));
}

TEST_F(KeyCommandList, BindingsOutsideTheMenusOnly) {
  const app::KeySequence ctrlS{app::kKeyCtrl | 0x53, 0, 0, 0};
  const app::KeySequence f2{0x71, 0, 0, 0};
  const app::KeySequence f3{0x72, 0, 0, 0};
  const app::Macro unknown = MacroOf({"~~"});
  ASSERT_EQ(bindings_.AddBinding(ctrlS, &save_, 1), 1);  // inside a menu
  // A menu level of -1 marks a binding outside the menus; these alone come under the heading
  // below.
  ASSERT_EQ(bindings_.AddBinding(f2, &saveAndQuit_, -1), 1);
  ASSERT_EQ(bindings_.AddBinding(f3, &unknown, -1), 1);
  const std::vector<std::string> body = Body();
  ASSERT_GE(body.size(), 4u);
  EXPECT_EQ(body[0], "");
  EXPECT_EQ(body[1], "        " + G("下列快捷键操作不在菜单中显示"));
  std::string first = "        " + G("保存文件");
  first.resize(32, ' ');
  first += app::FormatKeySequence(f2);
  first.resize(46, ' ');
  first += "TP  [Save]...";
  first.resize(70, ' ');
  first += G("把当前文件存盘");
  // Name, windows, word and help are those of the first command, DB; the dots after "[Save]" tell
  // that more follow. A menu item with two units shows "[...]" instead.
  EXPECT_EQ(body[2], first);
  std::string second(32, ' ');
  second += app::FormatKeySequence(f3);
  second.resize(50, ' ');
  second += "[]";
  // No row has the code "~~", so only the keys and empty brackets are printed, and the line ends
  // there without padding.
  EXPECT_EQ(body[3], second);
  EXPECT_EQ(body[4], "") << "Ctrl+S lies inside a menu and is listed there only";
}

TEST_F(KeyCommandList, ObjectKeysCloseTheList) {
  const std::vector<std::string> lines = app::BuildKeyCommandList(items_, bindings_);
  // The closing block is one heading and 46 rows, found by counting back from the end because the
  // lines before it vary.
  EXPECT_EQ(lines[lines.size() - 47], G("        在激活的对象上点击鼠标右键,弹出菜单后可进行如下操作"));
  for (std::size_t i = lines.size() - 46; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 48u) << i;
    // Place 46 is for the "T", blank here, and place 47 holds the "P".
    EXPECT_EQ(lines[i].substr(46), " P");
  }
  EXPECT_EQ(lines.back().substr(0, 8), "A-Z     ");
}

TEST_F(KeyCommandList, WritingTwiceReplacesTheListAndLeavesItUnmodified) {
  efadtest::TempFolder temp("keylist");
  efadtest::ScopedTempFolder tmp(temp.path());
  document::DocumentList list{[] { return std::make_unique<document::CEFADDoc>(); }};
  auto* doc = static_cast<document::CEFADDoc*>(list.OpenNewDocument());
  ASSERT_NE(doc, nullptr);
  document::CEFADDoc* first = app::ListKeyCommands(*doc);
  ASSERT_NE(first, nullptr);
  const int count = first->m_lines.GetSize();
  // The expected size comes from the program-wide tables, not the fixture's own items and
  // bindings, which ListKeyCommands is never given.
  EXPECT_EQ(count, static_cast<int>(app::BuildKeyCommandList(app::theMenuItems, app::theKeyBindings).size()));
  EXPECT_TRUE(first->IsTemporaryDocument());
  EXPECT_FALSE(first->IsModified());
  document::CEFADDoc* second = app::ListKeyCommands(*doc);
  ASSERT_EQ(second, first);
  // Had the second call added to the text instead of replacing it, the count would have doubled.
  EXPECT_EQ(second->m_lines.GetSize(), count);
  EXPECT_EQ(second->m_lines.Text(0).substr(13, 8), "EFAD2000");
  EXPECT_EQ(second->m_lines.Text(count - 1).substr(0, 3), "A-Z");
}

}  // namespace
