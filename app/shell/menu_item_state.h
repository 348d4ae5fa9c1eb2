// Whether a menu item of the profile is enabled and checked: the tables that
// send an item of one command code to a command of the window program, and
// the rules of the block, typesetting, jump and undo commands.
#pragma once

#include <cstdint>
#include <optional>

namespace app {

// The kind of the active editing window.
enum class ActiveViewKind { kNone, kText, kPage };

// What the rules look at.
struct MenuStateContext {
  ActiveViewKind view = ActiveViewKind::kNone;
  // The block state: the active document's block type, narrowed in a page
  // window (0 unless a temporary block, 2 for a dragged selection, 1 for a
  // whole-line drag).
  int blockState = 0;
  // The active document's typesetting mode.
  int typesetMode = 0;
  // The block some open document holds (0 none) and its line count.
  int ownerBlockType = 0;
  int ownerBlockLineCount = 0;
  // The active document has an undo step.
  bool undoAvailable = false;
  // The active document has a killed line to restore, deleted characters to
  // put back, and the clipboard can be laid over the text.
  bool killedLineAvailable = false;
  bool deletedTextAvailable = false;
  bool canOverlayPaste = false;
  bool jumpBack = false;
  bool jumpForward = false;
  // The menu bar holds the recent-file item.
  bool recentFilesMenu = false;
  // A page window with exactly one selected box object that has properties.
  bool singlePropertyObject = false;
};

// The command id of the window program that decides the state of an item
// whose macro is the single code, for the active window's kind; 0 when no
// table has it.
int FrameCommandOfMenuCode(std::uint32_t code, ActiveViewKind view);

// True for the codes whose commands the program itself carries out, with
// or without a document: new, open, the template library, the bars, help,
// About, the user notice, exit, and the recent files.
bool RunsWithoutDocument(std::uint32_t code);

// The state the code's own rule gives an item whose flags allowed it
// (`enabled`); none when the code has no rule.
std::optional<bool> MenuCodeRule(std::uint32_t code, const MenuStateContext& context, bool enabled);

}  // namespace app
