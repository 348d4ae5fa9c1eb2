// The profile file ("EFAD2000.PRO" in the program folder unless the user
// chose another): a text file of statements that defines every key binding
// and the whole menu bar. LoadProfileFile reads it once at start-up into the
// key bindings, the macros and the menu items; every problem is written as
// one line of the error file beside it (the same name with the extension
// "ERR"), and the first one shows a message box.
//
// Statements: "def KEY = ITEMS [@:menu text] [#:help]", "Menu TITLE",
// "SubMenu TITLE", "Splitter", "EndSubMenu"/"SubMenuEnd", "EndMenu"/
// "MenuEnd"; any other line is a comment. Lines that start with "[", a
// double quote, "#:" or "@:" continue the statement above them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/profile/key_bindings.h"
#include "app/profile/key_names.h"
#include "document/import/text_file_lines.h"

namespace app {

using document::ReadTextFileLines;

// The letters A to Z of the top-level menus and the Alt-letter key
// sequences: 0 free, 1 a menu's mnemonic, 2 the start of an Alt-letter
// key sequence.
using MnemonicTable = std::array<std::uint8_t, 26>;

// Parses the key of a definition at the start of text into keys (with
// their modifiers). Returns the position of the separator that follows the
// key, or no value when the key is not recognised. A sequence of
// single-character keys with Alt alone whose first key is a letter consults
// altLetters: a letter of a menu raises conflict, a free one is marked 2.
std::optional<std::size_t> ParseKeySpec(std::string_view text, KeySequence& keys, MnemonicTable* altLetters,
                                        bool& conflict);

struct FunctionWord {
  std::size_t end = 0;  // the position after "]"
  int row = -1;         // the command table row
};
// Parses a function word; text starts after "[". No value when the brackets
// are empty, "]" is missing or no row has the word.
std::optional<FunctionWord> ParseFunctionWord(std::string_view text);

// The three stores a profile fills.
struct ProfileStores {
  KeyBindingTable& keyBindings;
  MacroStore& macros;
  MenuItemList& menuItems;
};

// Loads the profile into stores (the program's by default). Returns the
// problems as written into the error file, after its first line; empty
// when the profile is clean.
std::vector<std::string> LoadProfileFile(const std::filesystem::path& path);
std::vector<std::string> LoadProfileFile(const std::filesystem::path& path, ProfileStores stores);

// The same over lines already read (each a line-end byte and the text);
// path names the profile in its error file.
std::vector<std::string> LoadProfileLines(std::vector<std::string> lines, const std::filesystem::path& path,
                                          ProfileStores stores);

// The error file of a profile: its name with the extension "ERR".
std::filesystem::path ProfileErrorFilePath(const std::filesystem::path& profile);

// Fewer bindings than this are reported after loading.
inline constexpr int kFewestBindings = 100;

}  // namespace app
