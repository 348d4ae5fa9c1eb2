// The key-command list (KeyFunc-List, "操作命令列表"): a reference of every
// menu command and key binding the profile file defines, written into the
// temporary document "EFADHELP.TMP" for the user to read and print.
#pragma once

#include <string>
#include <vector>

namespace document {
class CEFADDoc;
}

namespace app {

class KeyBindingTable;
class MenuItemList;

// The lines of the list (GBK): the header, the menus, the bindings outside
// the menus and the page window's object keys.
std::vector<std::string> BuildKeyCommandList(const MenuItemList& items, const KeyBindingTable& bindings);

// CEFADDoc::ListKeyCommands: writes the list of the program's menus and
// bindings into the list document, opened (or made) through `doc`, in one
// undo record; returns the list document, or none when it cannot be had.
document::CEFADDoc* ListKeyCommands(document::CEFADDoc& doc);

}  // namespace app
