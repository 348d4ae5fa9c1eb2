// A session of EFAD2000 as one user of a group works in it, for the tests
// of a group's document saved in place: started on a document named on
// its command line, as from the desktop, it either saves the document
// changed or tells what opening it showed.
//
//   efad_shared_session <root> <document> save
//     every line gets "改" in front; the save command of the main window
//     saves it; exit 0 when saved (a stop point of the save,
//     EFAD_TEST_SAVE_STOP, may end it before).
//   efad_shared_session <root> <document> open <report>
//     the program's questions are answered in turn by the words of
//     EFAD_SESSION_ANSWERS ("yes", "no", "cancel"; the default answer when
//     none is left); the report (UTF-8) holds a line "? <text>" for each
//     message or question, then a line "--", then the opened document's
//     lines; exit 0 when the document opened, 4 when not.
//
// A document saved with a password is opened with the password in
// EFAD_SESSION_PASSWORD.
//
// <root> holds the folders program/ (with the profile file), temp/ and
// instance/ of the user's session.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/shell/efad_app.h"
#include "app/shell/main_frame.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/profile_store.h"
#include "platform/prompter.h"
#include "platform/qt/qt_platform.h"
#include "platform/termination.h"
#include "tests/app/shell/session_password.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string mode = argv[3];
  if (mode == "open" && argc < 5) return 2;
  platform::InstallTerminationCleanup();
  QApplication qapp(argc, argv);
  platform::InstallQtPlatform();
  platform::ScriptedPrompter prompter;
  if (const char* answers = std::getenv("EFAD_SESSION_ANSWERS")) {
    std::istringstream words(answers);
    for (std::string word; words >> word;)
      prompter.Answer(word == "yes" ? platform::IDYES : word == "no" ? platform::IDNO : platform::IDCANCEL);
  }
  platform::ScopedPrompter scopedPrompter(prompter);
  const std::filesystem::path root = argv[1];
  platform::MemoryProfileStore profile;
  app::StartOptions o;
  o.programFolder = root / "program";
  o.tempFolder = root / "temp";
  o.profile = &profile;
  o.showMainWindow = false;
  o.runPasswordCheck = apptest::TypePasswordFrom("EFAD_SESSION_PASSWORD");
  app::CEFADApp theApp;
  const bool started = theApp.InitInstance({argv[2]}, o);
  document::CEFADDoc* doc = started && theApp.MainFrame() ? theApp.MainFrame()->ActiveDocument() : nullptr;
  const bool opened = doc != nullptr && !doc->GetPathName().empty();
  if (mode == "save") {
    if (!opened) return 4;
    for (int i = 0; i < doc->m_lines.GetSize(); ++i) {
      const std::string line(doc->m_lines.GetAt(i));
      doc->m_lines.SetAt(i, line.substr(0, 1) + platform::G("改") + line.substr(1));
    }
    doc->SetModifiedFlag(true);
    constexpr int kIdFileSave = 57603;
    if (!theApp.MainFrame()->OnCommand(kIdFileSave) || doc->IsModified()) return 5;
    theApp.ExitInstance();
    return 0;
  }
  std::ofstream report(argv[4], std::ios::binary);
  for (const auto& asked : prompter.asked()) {
    std::string text = platform::GbkToUtf8(asked.text);
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';
    report << "? " << text << "\n";
  }
  report << "--\n";
  if (doc != nullptr)
    for (int i = 0; i < doc->m_lines.GetSize(); ++i)
      report << platform::GbkToUtf8(doc->m_lines.GetAt(i).substr(1)) << "\n";
  report.close();
  theApp.ExitInstance();
  return doc != nullptr ? 0 : 4;
}
