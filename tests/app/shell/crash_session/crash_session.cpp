// A session of EFAD2000 for the crash-recovery test: opens the documents
// named on its command line, edits each, lets auto-save run once on a clock
// of its own, says so in a file and runs on (answering later starts) until
// it is killed.
//
//   efad_crash_session <root> <ready file> <document>...
//
// A document saved with a password is opened with the password in the
// environment variable EFAD_CRASH_PASSWORD. With EFAD_CRASH_BOX_EDITOR set,
// each document also gets a text box holding "OLD BOX " and the file's
// name without its extension, whose editor is
// opened, typed into ("UNSAVED ") and left open.
//
// <root> holds the folders program/ and temp/ of the session; with
// EFAD_CRASH_USER_FOLDERS set the work folder is the user's, chosen as the
// program chooses it.
#include <QApplication>
#include <QLineEdit>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/efad_app.h"
#include "app/shell/main_frame.h"
#include "document/efad_doc.h"
#include "pageobjects/text_box.h"
#include "platform/cp936.h"
#include "platform/profile_store.h"
#include "platform/prompter.h"
#include "platform/qt/qt_platform.h"
#include "tests/app/shell/session_password.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  QApplication qapp(argc, argv);
  platform::InstallQtPlatform();
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scopedPrompter(prompter);
  const std::filesystem::path root = argv[1];
  platform::MemoryProfileStore profile;
  std::uint32_t now = 5000;
  app::StartOptions o;
  o.programFolder = root / "program";
  if (qEnvironmentVariableIsEmpty("EFAD_CRASH_USER_FOLDERS")) o.tempFolder = root / "temp";
  o.profile = &profile;
  o.tickCount = [&now] { return now; };
  o.showMainWindow = false;
  o.runPasswordCheck = apptest::TypePasswordFrom("EFAD_CRASH_PASSWORD");
  app::CEFADApp theApp;
  if (!theApp.InitInstance({}, o)) return 3;
  for (int i = 3; i < argc; ++i) {
    document::CEFADDoc* doc = theApp.OpenDocumentFile(platform::Utf8ToGbk(argv[i]));
    if (!doc) return 4;
    doc->InsertText(0, 0, "EDITED ");
    doc->SetModifiedFlag(true);
    if (qEnvironmentVariableIsEmpty("EFAD_CRASH_BOX_EDITOR")) continue;
    auto made = std::make_unique<pageview::CTextBox>();
    pageview::CTextBox* box = made.get();
    box->m_rect = {200, 200, 1200, 800};
    box->m_lines = {"\nOLD BOX " + std::filesystem::path(argv[i]).stem().string()};
    doc->AddPageObject(std::move(made));
    if (!theApp.OpenTextBoxEditor(*doc, *box)) return 5;
    document::CEFADDoc* editor = nullptr;
    for (document::CDocumentBase* d : theApp.Documents().Documents())
      if (auto* e = dynamic_cast<document::CEFADDoc*>(d); e && e->m_textBoxOwner == doc) editor = e;
    if (!editor) return 6;
    editor->InsertText(0, 0, "UNSAVED ");
    editor->SetModifiedFlag(true);
  }
  now += 480000;
  theApp.OnIdle(0);
  theApp.MainFrame()->ProcessPostedMessages();
  std::ofstream(argv[2]) << "ready\n";
  return QApplication::exec();
}
