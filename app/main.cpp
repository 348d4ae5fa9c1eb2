// EFAD2000: the word processor. One program a user: a later start hands the
// file named on its command line to the running one and ends.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/shell/efad_app.h"
#include "app/shell/main_frame.h"
#include "dialogs/controls/control_messages.h"
#include "dialogs/files/file_dialog.h"
#include "pageobjects/glyph_fills.h"
#include "platform/cp936.h"
#include "platform/process_memory.h"
#include "platform/qt/qt_key_state.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_prompter.h"
#include "platform/qt/qt_translation.h"
#include "platform/text_converter.h"

int main(int argc, char** argv) {
  platform::KeepFreedMemoryForReuse();
  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("EFAD2000"));
  platform::InstallQtPlatform();
  platform::ReserveQtWorkerThreads();
  dialogs::RegisterControlMessages();
  pageview::InstallGlyphGradients();
  pageview::InstallLinePictures();
  platform::InstallQtKeyState();
  platform::LoadQtChineseTranslation(qapp);

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  // A document printed from the command line is a job nobody watches: its
  // messages go to standard error and its questions take their default
  // answers.
  platform::QtPrompter prompter(platform::G("EFAD2000"));
  platform::StreamPrompter unattended(stderr);
  const bool printJob = app::CEFADApp::IsPrintJob(args);
  platform::ScopedPrompter scopedPrompter(printJob ? static_cast<platform::Prompter&>(unattended)
                                                   : static_cast<platform::Prompter&>(prompter));
  // Save dialogs are the program's file dialog; foreign formats are read
  // through the office suite's converter when it is installed.
  dialogs::FileDialogSaveChooser saveChooser;
  platform::ScopedSaveFileChooser scopedSaveChooser(saveChooser);
  platform::OfficeTextConverter converter;
  platform::ScopedTextConverter scopedConverter(converter);

  app::CEFADApp theApp;
  if (!theApp.InitInstance(args)) return theApp.StartExitCode();
  prompter.SetParent(theApp.MainFrame());
  saveChooser.SetParent(theApp.MainFrame());

  // Idle moments: the auto-save interval is looked at once a second.
  QTimer idle;
  QObject::connect(&idle, &QTimer::timeout, [&theApp] { theApp.OnIdle(0); });
  idle.start(1000);

  QObject::connect(&qapp, &QApplication::lastWindowClosed, &qapp, &QApplication::quit);
  const int code = QApplication::exec();
  theApp.ExitInstance();
  return code;
}
