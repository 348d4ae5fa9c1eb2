/*
 * Builds the list as a vector of GBK strings and copies it into a helper document.
 * BuildKeyCommandList lets four passes append to one vector: a fixed heading, the menu items, the
 * bindings made outside menus, and a fixed table of object keys. The lines of the last three are
 * laid out by ListLine at fixed byte columns, which match the heading only because a Chinese
 * character is two bytes in GBK and two columns wide. ListKeyCommands empties the document,
 * inserts the lines and clears the modified flag. The menu and binding stores are only read.
 */
#include "app/profile/key_command_list.h"

#include <algorithm>
#include <string_view>

#include "app/profile/command_table.h"
#include "app/profile/key_bindings.h"
#include "app/profile/key_names.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"

namespace app {

namespace {

using platform::G;

// Columns of a list line.
constexpr std::size_t kTextColumn = 8;
constexpr std::size_t kKeyColumn = 32;
constexpr std::size_t kWhereColumn = 46;
constexpr std::size_t kWordColumn = 50;
constexpr std::size_t kHelpColumn = 70;

// A line built in a buffer of blanks: it ends at its last written field.
class ListLine {
 public:
  // Pads with blanks only when the line is still too short, so fields may be put in any order;
  // where two fields overlap, the later one wins. On an empty line, putting "T" at column 46 gives
  // 46 blanks and the letter.
  void Put(std::size_t column, std::string_view text) {
    if (line_.size() < column + text.size()) line_.resize(column + text.size(), ' ');
    line_.replace(column, text.size(), text);
  }
  // Only lengthens: a line already past the column keeps its text.
  void EndAt(std::size_t column) {
    if (line_.size() < column) line_.resize(column, ' ');
  }
  // Moves the text out, so the object is finished with after this call. On a line of blanks alone
  // find_last_not_of gives npos, npos + 1 wraps to 0, and the whole line is erased.
  std::string Take(bool cutTrailingBlanks) {
    if (cutTrailingBlanks) line_.erase(line_.find_last_not_of(' ') + 1);
    return std::move(line_);
  }

 private:
  std::string line_;
};

// The index counts bytes, not units. Reading past the end yields 0, the same as the closing unit,
// so callers need no length check.
std::uint16_t UnitAt(const Macro& macro, std::size_t i) {
  return i + 1 < macro.size() ? static_cast<std::uint16_t>(macro[i] | (macro[i + 1] << 8)) : 0;
}
// The second unit starts at byte 2. Literal text counts as more than one unit too, because its
// marker is followed by a byte count that is not 0.
bool HasMoreThanOneUnit(const Macro& macro) { return UnitAt(macro, 0) != 0 && UnitAt(macro, 2) != 0; }

// A help or status text without its status icon ("^" and the character
// after it).
std::string_view WithoutIcon(std::string_view help) {
  // The min covers a help text that is just "^", where removing two bytes would run past the end.
  if (!help.empty() && help[0] == '^') help.remove_prefix(std::min<std::size_t>(2, help.size()));
  return help;
}

// "T" and "P" for the windows a command applies in.
void PutWhere(ListLine& line, unsigned flags) {
  if (flags & kAppliesInTextWindow) line.Put(kWhereColumn, "T");
  if (flags & kAppliesInPageWindow) line.Put(kWhereColumn + 1, "P");
}

bool IsLetterOrDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void AddHeader(std::vector<std::string>& out) {
  out.push_back(std::string(13, ' ') + G("EFAD2000功能快捷键一览表") + "\x8a\x36\xfd\x28");
  out.emplace_back();
  out.push_back(G("说明: ①下面列表中, A-表示Alt+, C-表示Ctrl+, S-表示Shift+, CS-表示Ctrl+Shift+,"));
  out.push_back(G("        Pad+表示小键盘上的加号键,  C-Up表示Ctrl+↑, C-UP表示Ctrl+U+P"));
  out.push_back(G("      ②“功能字”用于编写EFAD2000.PRO"));
  out.push_back(G("      ③“适应场所”中T表示可用于文本编辑窗口，P表示可用于页面编辑窗口"));
  out.emplace_back();
  out.push_back(G("菜单操  功能                   快捷键       适应  功能字              功能说明"));
  out.push_back(G("作命令                                      场所"));
}

// The letters outlive each item, so an item shows the path of mnemonics that leads to it: a title
// with F, a submenu with R below it and an item with O give "A-F", "A-FR" and "A-FRO".
void AddMenus(std::vector<std::string>& out, const MenuItemList& items) {
  std::string letters(8, ' ');  // the mnemonic letters of the titles above
  bool inContextMenu = false;
  for (int i = 0; i <= items.GetLastIndex(); ++i) {
    const MenuItemRecord* item = items.GetItem(i);
    if (!item) continue;
    const int level = std::clamp<int>(item->level, 0, 2);
    // This must come before the separator test and the slot calculation, so that a new title is
    // counted with normal levels again.
    if (level == kMenuTitleLevel) inContextMenu = false;
    if (!item->text && !item->help) continue;  // a separator

    ListLine line;
    std::string_view text = item->text ? std::string_view(*item->text) : std::string_view();
    if (text.size() >= 2 && text[0] == '&') {
      // The context menu has no title letter, so its items move up one place: a level 1 item fills
      // slot 0 and shows one letter, not two.
      const int slot = level - (inContextMenu ? 1 : 0);
      if (slot >= 0 && static_cast<std::size_t>(slot) < letters.size()) {
        letters[static_cast<std::size_t>(slot)] = text[1];
        line.Put(0, "A-" + letters.substr(0, static_cast<std::size_t>(slot) + 1));
      }
      text.remove_prefix(2);
      // One ASCII punctuation mark or blank between the mnemonic and the name is dropped, so
      // "&F.文件" leaves "文件". A byte of 0x80 or more begins a two-byte character and must stay.
      if (!text.empty()) {
        const auto c = static_cast<unsigned char>(text[0]);
        if (!IsLetterOrDigit(c) && c < 0x80) text.remove_prefix(1);
      }
    }
    const std::size_t tab = text.find('\t');
    const std::string_view label = text.substr(0, tab);
    if (label == G("最近文件")) continue;
    // Levels 0 and 1 are not indented, level 2 by two blanks. Without the max, level 0 would give
    // -2 and wrap to a huge column.
    const std::size_t indent = static_cast<std::size_t>(std::max(2 * level - 2, 0));
    if (label == "#0") {
      line.Put(kTextColumn + indent, G("在文本上点击鼠标右键,弹出菜单后可进行如下操作"));
      inContextMenu = true;
    } else {
      line.Put(kTextColumn + indent, label);
    }
    if (tab != std::string_view::npos) line.Put(kKeyColumn, text.substr(tab + 1));
    if (level == 1 || level == 2) PutWhere(line, item->flags);
    // An unknown command code still gets a field, the empty "[]".
    if (item->macro) {
      std::string word;
      if (HasMoreThanOneUnit(*item->macro)) {
        word = "...";
      } else if (const CommandRow* row = FindCommand(UnitAt(*item->macro, 0))) {
        word = row->functionWord;
      }
      line.Put(kWordColumn, "[" + word + "]");
    }
    if (item->help) {
      line.Put(kHelpColumn, WithoutIcon(*item->help));
    } else {
      line.EndAt(kHelpColumn);
    }
    if (level == kMenuTitleLevel) out.emplace_back();
    out.push_back(line.Take(false));
  }
}

void AddBindings(std::vector<std::string>& out, const KeyBindingTable& bindings) {
  out.emplace_back();
  ListLine title;
  title.Put(kTextColumn, G("下列快捷键操作不在菜单中显示"));
  out.push_back(title.Take(false));
  for (int i = 0; i < bindings.GetCount(); ++i) {
    const KeyBinding* binding = bindings.GetEntry(i);
    // Bindings made inside a menu are left out here; their keys already stand behind the tab of
    // the menu text.
    if (!binding || binding->menuLevel >= 0 || !binding->macro) continue;
    const Macro& macro = *binding->macro;
    const std::string more = HasMoreThanOneUnit(macro) ? "..." : "";
    ListLine line;
    line.Put(kKeyColumn, FormatKeySequence(binding->keys));
    if (const CommandRow* row = FindCommand(UnitAt(macro, 0))) {
      line.Put(kTextColumn, row->menuText);
      PutWhere(line, row->flags);
      line.Put(kWordColumn, "[" + std::string(row->functionWord) + "]" + more);
      line.Put(kHelpColumn, WithoutIcon(row->helpText));
    } else {
      line.Put(kWordColumn, "[]" + more);
    }
    out.push_back(line.Take(true));
  }
}

void AddObjectKeys(std::vector<std::string>& out) {
  // clang-format off
  static constexpr std::string_view kObjectKeys[] = {
      "A-T     剪切到剪贴板", "A-C     复制到剪贴板", "A-P     插入剪贴板数据", "A-E     对象属性",
      "A-L     对象层次", "A-LT      置于顶层", "A-LK      置于底层", "A-LF      上移一层", "A-LB      下移一层",
      "A-LR      置于文字上方", "A-LH      置于文字下方", "A-A     对齐及尺寸调整",
      "A-AP      顶边对齐到另一对象的顶边", "A-AE      左边对齐到另一对象的左边", "A-AO      左上角对齐到另一对象",
      "A-AI      右下角对齐到另一对象", "A-AZ      调整宽度等同另一对象", "A-AV      调整高度等同另一对象",
      "A-AT      页顶对齐", "A-AB      页底对齐", "A-AM      纵向居中", "A-AL      页左对齐", "A-AR      页右对齐",
      "A-AH      横向居中", "A-AC      居中", "A-M     微移", "A-MU      整体向上              Up",
      "A-MD      整体向下              Down", "A-ML      整体向左              Left",
      "A-MR      整体向右              Right", "A-MT      底边向上              S-Up",
      "A-MB      底边向下              S-Down", "A-ME      右边向左              S-Left",
      "A-MI      右边向右              S-Right", "A-R     旋转与翻转", "A-RL      逆时针旋转90度",
      "A-RR      顺时针旋转90度", "A-RH      水平翻转", "A-RV      垂直翻转", "A-P     排版位置", "A-PH      当前位置",
      "A-PE      向后奇偶页", "A-PP      向后所有页", "A-K     锁定对象", "A-I     插入到光标处",
      "A-Z     原尺寸插入到光标处",
  };
  // clang-format on
  out.emplace_back();
  out.push_back(G("        在激活的对象上点击鼠标右键,弹出菜单后可进行如下操作"));
  for (std::string_view key : kObjectKeys) {
    ListLine line;
    // The blanks inside the table strings are counted for the converted text: in "A-MU" the name
    // begins at 10 and takes 8 bytes, and 14 blanks bring "Up" to column 32, the key column.
    line.Put(0, G(key));
    line.Put(kWhereColumn + 1, "P");
    out.push_back(line.Take(false));
  }
}

}  // namespace

std::vector<std::string> BuildKeyCommandList(const MenuItemList& items, const KeyBindingTable& bindings) {
  std::vector<std::string> out;
  AddHeader(out);
  AddMenus(out, items);
  AddBindings(out, bindings);
  AddObjectKeys(out);
  return out;
}

document::CEFADDoc* ListKeyCommands(document::CEFADDoc& doc) {
  document::CEFADDoc* list = doc.OpenHelperDocument("EFADHELP.TMP", 1);
  if (!list) return nullptr;
  list->m_docFlags = document::DocStateFlags::kTemporaryDocument;
  list->BeginUndoRecord(0, 0);
  // Deleting from the last line down keeps the remaining indexes valid.
  for (int i = list->m_lines.GetUpperBound(); i >= 0; --i) list->DeleteLine(i, 1);
  // Each line goes before the empty line the deletions left, which goes last.
  for (const std::string& text : BuildKeyCommandList(theMenuItems, theKeyBindings)) {
    const int at = std::max(list->m_lines.GetUpperBound(), 0);
    list->InsertLine(at);
    if (!text.empty()) list->InsertText(at, 0, text);
  }
  // Removes the empty line that the insertions pushed to the end, but not when it is the only
  // line.
  if (list->m_lines.GetSize() > 1) list->DeleteLine(list->m_lines.GetUpperBound(), 0);
  list->EndUndoRecord(0, 0);
  list->SetModifiedFlag(false);
  return list;
}

}  // namespace app
