// TextShell, what a text window needs of the program around it: the
// command fallback of the application, the main window's document windows,
// menus and zoom bar, the recent-file list and the program's folders. The
// application object is the one text shell while it exists.
#pragma once

#include <cstdint>
#include <string>

class QMenu;
class QToolBar;

namespace document {
class DocumentList;
}

namespace app {

class TextShell {
 public:
  // Runs a command no text window takes.
  virtual int ExecuteFrameCommand(std::uint32_t code) = 0;
  // Activates the next document window of the main window.
  virtual void ActivateNextDocumentWindow() = 0;
  virtual void ClearRecentFiles() = 0;
  // Opens the menu bar at the menu opened last.
  virtual void OpenMenuBar() = 0;
  // Alt with a letter: opens the menu with that letter as its mnemonic;
  // false when no menu has it.
  virtual bool OpenMenuByKey(int qtKey) = 0;
  // The open documents.
  virtual document::DocumentList& Documents() = 0;
  // The context menu "#d" of the profile, or none.
  virtual QMenu* TextContextMenu(int d) const = 0;
  // The main window's zoom bar, or none.
  virtual QToolBar* TextZoomBar() const = 0;
  // The program's folder and temporary folder (GBK, ending in "/").
  virtual std::string ProgramFolder() const = 0;
  virtual std::string TempFolder() const = 0;

 protected:
  TextShell() = default;
  ~TextShell() = default;
};

// The text shell while one exists (none before and after).
TextShell* TheTextShell();
// Installs the text shell (none to take it away).
void SetTextShell(TextShell* shell);

}  // namespace app
