// DocumentWindowHost, what a document window (CChildFrame) sees of the main
// window around it, so that the document windows need nothing of the main
// window's or the application's classes.
#pragma once

#include <string>

namespace document {
class CEFADDoc;
}
namespace pageview {
class CBaseCom;
}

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
  // Shows the text of a note link in the main window's tip window.
  virtual void ShowTip(const std::string& text) = 0;
  // Opens the editing window of a text box of the owner document; false
  // when it cannot be made.
  virtual bool OpenTextBoxEditor(document::CEFADDoc& owner, pageview::CBaseCom& box) = 0;
  // Brings the window of an open document to the front.
  virtual void ActivateDocumentWindow(const document::CEFADDoc& doc) = 0;

 protected:
  DocumentWindowHost() = default;
  ~DocumentWindowHost() = default;
};

// The host while one exists (none before and after).
DocumentWindowHost* TheDocumentWindowHost();
void SetDocumentWindowHost(DocumentWindowHost* host);

}  // namespace app
