// A session of EFAD2000 for the crash-recovery test: opens the documents
// named on its command line, edits each, lets auto-save run once on a clock
// of its own, says so in a file and waits to be killed.
//
//   efad_crash_session <root> <ready file> <document>...
//
// A document saved with a password is opened with the password in the
// environment variable EFAD_CRASH_PASSWORD.
//
// <root> holds the folders program/, temp/ and instance/ of the session.
#include <QApplication>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/efad_app.h"
#include "app/shell/main_frame.h"
#include "document/efad_doc.h"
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
  o.tempFolder = root / "temp";
  o.instanceFolder = root / "instance";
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
  }
  now += 480000;
  theApp.OnIdle(0);
  theApp.MainFrame()->ProcessPostedMessages();
  std::ofstream(argv[2]) << "ready\n";
  for (;;) QThread::sleep(1);
}
