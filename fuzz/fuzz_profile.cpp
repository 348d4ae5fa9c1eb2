// The profile loader on arbitrary statements: the input's lines, each with
// a hard line end (a soft one when the line ends in 0x0D), go into fresh
// stores; every binding must then be in order with its macro closed, and
// every menu item's macro closed. The error file's folder does not exist, so
// nothing is written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/profile/key_bindings.h"
#include "app/profile/profile_file.h"
#include "platform/prompter.h"

namespace {

bool Closed(const app::Macro* m) {
  return m && m->size() >= 2 && m->size() % 2 == 0 && (*m)[m->size() - 1] == 0 && (*m)[m->size() - 2] == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines;
  std::string line = "\n";
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      if (line.size() > 1 && line.back() == '\r') {
        line.pop_back();
        line[0] = '\r';
      }
      lines.push_back(line);
      line = "\n";
    } else {
      line += static_cast<char>(data[i]);
    }
  }
  lines.push_back(line);

  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scope(prompter);
  app::KeyBindingTable keys;
  app::MacroStore macros;
  app::MenuItemList items;
  app::LoadProfileLines(std::move(lines), "/nonexistent-profile-folder/FUZZ.PRO", {keys, macros, items});
  for (int i = 0; i < keys.GetCount(); ++i) {
    if (i > 0 && !(keys.GetEntry(i - 1)->keys < keys.GetEntry(i)->keys)) __builtin_trap();
    if (!Closed(keys.GetMacro(i)) || keys.GetMacro(i)->size() > 2002) __builtin_trap();
  }
  for (int i = 0; i <= items.GetLastIndex(); ++i) {
    const app::MenuItemRecord* item = items.GetItem(i);
    if (item->macro && !Closed(item->macro)) __builtin_trap();
    if (item->level < 0 || item->level > 2) __builtin_trap();
  }
  return 0;
}
