#include "app/shell/program.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWindow>
#include <cstddef>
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
#include "platform/qt/qt_font_faces.h"
#include "platform/qt/qt_key_state.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_prompter.h"
#include "platform/qt/qt_style.h"
#include "platform/qt/qt_translation.h"
#include "platform/termination.h"
#include "platform/text_converter.h"

namespace app {

namespace {

// Room a start needs besides what the process holds when it begins: Qt's
// platform and its threads, the font configuration and the first faces,
// the document's window and its layout. fontconfig and Qt do not survive
// an allocation that fails on the way, so a start without this much room
// ends at once with its message.
constexpr std::size_t kStartRoom = std::size_t{96} << 20;
// About what the heap holds once the first window is painted.
constexpr std::size_t kStartHeap = std::size_t{8} << 20;

void PaintWholeAndCloseBy(QWidget& window, QDeadlineTimer deadline) {
  const QWindow* handle = window.windowHandle();
  const bool shown = handle && handle->isExposed();
  if (!shown && !deadline.hasExpired()) {
    // Not on the screen yet (a repaint now would paint nothing): looked at
    // again each time the event loop comes by.
    QTimer::singleShot(0, &window, [&window, deadline] { PaintWholeAndCloseBy(window, deadline); });
    return;
  }
  // On the screen, so painted whole: a window is painted as it comes on. A
  // platform that never puts it there gets it painted now.
  if (!shown) window.repaint();
  // What that first paint asked for (the page window places its caret,
  // then paints the pages) is painted before the window closes. An update
  // asked for within a paint comes as a posted event, which posts the
  // window's repaint in turn: two rounds of the posted events paint it.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
  window.close();
}

}  // namespace

void PaintWholeAndClose(QWidget& window) {
  // Long enough for any screen to show a window.
  constexpr int kLongestWaitMs = 5000;
  PaintWholeAndCloseBy(window, QDeadlineTimer(kLongestWaitMs));
}

int RunEfad2000(int argc, char** argv) {
  platform::KeepFreedMemoryForReuse();
  // Told to end (a stopped print job, a closed terminal), the program
  // leaves no temporary of a write under way; a file written in place is
  // written to its end first.
  platform::InstallTerminationCleanup();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // A document printed from the command line is a job nobody watches: its
  // messages go to standard error and its questions take their default
  // answers.
  const bool printJob = CEFADApp::IsPrintJob(args);
  platform::StreamPrompter unattended(stderr);
  if (!platform::HasRoomFor(kStartRoom)) {
    // No window can be made without the fonts: the message goes to
    // standard error.
    unattended.MessageBox(platform::G(printJob ? "内存不足, 打印已停止." : "内存不够,程序不能继续运行!"),
                          platform::G("EFAD2000"), platform::MB_OK | platform::MB_ICONSTOP);
    return 1;
  }
  // What a start and its first window allocate (the window's pictures
  // among it) finds its pages mapped already.
  platform::PrefaultHeap(kStartHeap, true);

  // A print job shows no window: it runs on the platform without a screen,
  // so that it prints from a console or a service with no display. A
  // platform the user names (the variable or "-platform") is kept.
  if (printJob && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // fontconfig sets itself up beside the application object and the
  // settings; the fonts are first listed once it is done.
  platform::FontconfigSetUp fontconfigSetUp;

  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("EFAD2000"));
  platform::InstallQtPlatform();
  // The icons of the bars' extension buttons and of the document windows'
  // title bars are made once for all the windows.
  platform::InstallKeptIconsStyle();
  platform::ReserveQtWorkerThreads();
  dialogs::RegisterControlMessages();
  pageview::InstallGlyphGradients();
  pageview::InstallLinePictures();
  platform::InstallQtKeyState();
  platform::LoadQtChineseTranslation(qapp);

  platform::QtPrompter prompter(platform::G("EFAD2000"));
  platform::ScopedPrompter scopedPrompter(printJob ? static_cast<platform::Prompter&>(unattended)
                                                   : static_cast<platform::Prompter&>(prompter));
  // Save dialogs are the program's file dialog; foreign formats are read
  // through the office suite's converter when it is installed.
  dialogs::FileDialogSaveChooser saveChooser;
  platform::ScopedSaveFileChooser scopedSaveChooser(saveChooser);
  platform::OfficeTextConverter converter;
  platform::ScopedTextConverter scopedConverter(converter);

  CEFADApp theApp;
  if (!theApp.InitInstance(args)) return theApp.StartExitCode();
  prompter.SetParent(theApp.MainFrame());
  saveChooser.SetParent(theApp.MainFrame());

  // Idle moments: the auto-save interval is looked at once a second.
  QTimer idle;
  QObject::connect(&idle, &QTimer::timeout, [&theApp] { theApp.OnIdle(0); });
  idle.start(1000);

  QObject::connect(&qapp, &QApplication::lastWindowClosed, &qapp, &QApplication::quit);
  // For measuring a start (bench/compare_startup.sh).
  if (qEnvironmentVariableIsSet("EFAD2000_CLOSE_WHEN_SHOWN"))
    if (CMainFrame* frame = theApp.MainFrame()) QTimer::singleShot(0, frame, [frame] { PaintWholeAndClose(*frame); });
  const int code = QApplication::exec();
  theApp.ExitInstance();
  return code;
}

}  // namespace app
