// DocumentWindowHost, what a document window (CChildFrame) sees of the main
// window around it, so that the document windows need nothing of the main
// window's or the application's classes.
#pragma once

namespace app {

class MainStatusBar;

// What a document window needs of the main window around it: the main
// window's title follows the active document, its status bar shows the
// document window's state panes. The main window is the one host while it
// exists.
class DocumentWindowHost {
 public:
  virtual void UpdateTitle() = 0;
  virtual MainStatusBar* StatusBar() const = 0;

 protected:
  DocumentWindowHost() = default;
  ~DocumentWindowHost() = default;
};

// The host while one exists (none before and after).
DocumentWindowHost* TheDocumentWindowHost();
void SetDocumentWindowHost(DocumentWindowHost* host);

}  // namespace app
