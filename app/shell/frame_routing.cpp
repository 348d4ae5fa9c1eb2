// The document commands the main window passes on to the active document
// (save, save under another name, save all), the document commands a menu
// macro may name while no editing window takes it, and the view state a save
// leaves for the recent-file list.
#include "app/shell/efad_app.h"
#include "app/shell/main_frame.h"
#include "dialogs/page/page_setup_dialog.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/passwords.h"

namespace app {

namespace {

constexpr int kIdFileSave = 57603;
constexpr int kIdFileSaveAs = 57604;
constexpr int kIdPageSetup = 32797;     // &U.页面设置
constexpr int kIdPrinterSetup = 32798;  // &L.打印设置

}  // namespace

bool CMainFrame::RouteDocumentCommand(int id) {
  switch (id) {
    case kIdFileSave:
    case kIdFileSaveAs: {
      document::CEFADDoc* doc = ActiveDocument();
      if (!doc) return false;
      if (id == kIdFileSave) doc->OnFileSave();
      else doc->OnFileSaveAs();
      // A view state the save left and no recent-file entry took (a save of
      // a copy, a document kept out of the list) must not reach the next
      // file that opens.
      document::TheAppState().rememberedViewState.reset();
      UpdateTitle();
      return true;
    }
    case kIdPageSetup:
    case kIdPrinterSetup: {
      document::CEFADDoc* doc = ActiveDocument();
      if (!doc) return false;
      if (id == kIdPageSetup) {
        dialogs::RunPageSetup(*doc, this);
      } else {
        dialogs::RunPrintSettings(*doc);
      }
      return true;
    }
    default: return false;
  }
}

void CMainFrame::SaveAllDocuments() {
  // The save command of every document in turn: one without a name, or
  // with a read-only file, asks for a name first. The text-box editors
  // first give their lines to their boxes, which are saved with the
  // documents that hold them.
  const std::vector<document::CDocumentBase*> documents = app_.Documents().Documents();
  for (document::CDocumentBase* d : documents)
    if (auto* doc = dynamic_cast<document::CEFADDoc*>(d); doc && app_.Documents().Contains(d))
      doc->HandBackTextBoxLines();
  for (document::CDocumentBase* d : documents) {
    if (!app_.Documents().Contains(d)) continue;
    auto* doc = dynamic_cast<document::CEFADDoc*>(d);
    if (doc && doc->OpenTextBoxOwner()) continue;
    if (doc) doc->OnFileSave();
    else d->DoFileSave();
  }
  document::TheAppState().rememberedViewState.reset();
  UpdateTitle();
}

bool CMainFrame::RunDocumentCode(std::uint32_t code) {
  constexpr std::uint32_t kPasswordTable = ('L' << 8) | 'N';
  if (code != kPasswordTable) return false;
  if (document::CEFADDoc* doc = ActiveDocument()) doc->OnPasswordTable();
  return true;
}

void CEFADApp::TakeRememberedViewState() {
  // The view state of the save that is naming the document: the entry the
  // save adds to the recent-file list keeps it.
  auto& remembered = document::TheAppState().rememberedViewState;
  if (!remembered) return;
  m_openViewState = *remembered;
  m_openHasViewState = 1;
  remembered.reset();
}

}  // namespace app
