#include "app/shell/efad_app.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "app/profile/key_bindings.h"
#include "app/profile/profile_file.h"
#include "app/shell/app_event_filter.h"
#include "app/shell/child_frame.h"
#include "app/shell/main_frame.h"
#include "app/shell/single_instance.h"
#include "app/shell/splash_window.h"
#include "app/shell/status_bar.h"
#include "app/textview/text_view.h"
#include "dialogs/codes/code_dialogs.h"
#include "dialogs/codes/font_map_dialog.h"
#include "dialogs/program/about_dialog.h"
#include "dialogs/objects/object_text_dialogs.h"
#include "dialogs/database/file_info_dialog.h"
#include "dialogs/text/find_replace_dialog.h"
#include "dialogs/tables/list_viewer_dialog.h"
#include "dialogs/files/file_choice.h"
#include "dialogs/files/file_dialog.h"
#include "dialogs/files/password_dialogs.h"
#include "dialogs/files/password_table_dialog.h"
#include "dialogs/page/print_properties_dialog.h"
#include "dialogs/tables/sort_options_dialog.h"
#include "dialogs/program/template_manager_dialog.h"
#include "document/app_services.h"
#include "document/block_clipboard.h"
#include "document/efad_doc.h"
#include "document/files/doc_text_part.h"
#include "document/files/passwords.h"
#include "document/links.h"
#include "document/files/settings_blobs.h"
#include "document/print/print_properties.h"
#include "pageview/main_view.h"
#include "pageview/main_view_print_job.h"
#include "pageobjects/text_box.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/work_folder.h"
#include "platform/text_converter.h"
#include "platform/key_state.h"
#include "platform/printer.h"
#include "platform/profile_store.h"
#include "platform/prompter.h"
#include "platform/random.h"
#include "platform/qt/qt_font_faces.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window_util.h"
#include "textcore/conversions.h"
#include "textcore/line_store.h"

namespace app {

namespace {

// Printing asks its questions through the print properties dialog.
class PropertiesPrintSetup : public pageview::PrintSetup {
 public:
  explicit PropertiesPrintSetup(document::CEFADDoc& doc) : dialog_(doc, 2) {}
  int RunModal() override { return dialog_.DoModal(); }
  bool BuildPrinterList() override { return dialog_.BuildPrinterList(); }
  bool SelectPrinterNamed(std::string_view device) override { return dialog_.SelectPrinterNamed(device); }
  bool PrepareNamedPrinter(std::string_view device) override { return dialog_.PrepareNamedPrinter(device); }
  std::unique_ptr<platform::PrinterDC> CreatePrinterDC(int mode) override { return dialog_.CreatePrinterDC(mode); }

 private:
  document::PrintPropertiesDialog dialog_;
};

// A job nobody watches (one printed from the command line) asks no
// question: without a file named for its pages it does not start.
void InstallPrintHost(bool unattended) {
  pageview::PrintHost& host = pageview::ThePrintHost();
  host.makePrintSetup = [](document::CEFADDoc& doc, QWidget*) -> std::unique_ptr<pageview::PrintSetup> {
    return std::make_unique<PropertiesPrintSetup>(doc);
  };
  host.askOutputFile = [unattended](const document::CEFADDoc& doc) -> std::optional<std::string> {
    if (unattended) {
      platform::AfxMessageBox(platform::G("不能开始打印."), platform::MB_OK | platform::MB_ICONSTOP);
      return std::nullopt;
    }
    // The document's name with ".pdf", beside the document (an untitled one
    // in the current folder); a name typed without ".pdf" gets it.
    const bool named = !doc.GetPathName().empty();
    const QFileInfo source(platform::FromGbk(named ? doc.GetPathName() : doc.GetTitle()));
    const QString folder = named ? source.absolutePath() : QDir::currentPath();
    QString base = source.completeBaseName();
    if (base.isEmpty()) base = source.fileName();
    return dialogs::ChooseFileToSave(platform::G("打印到文件"), "pdf",
                                     platform::ToGbk(QDir(folder).filePath(base + QStringLiteral(".pdf"))),
                                     "PDF (*.pdf)|*.pdf||", nullptr);
  };
}

CEFADApp* theApp = nullptr;

// The shell services of the document, answered by the main window.
class FrameShell : public document::ShellServices {
 public:
  explicit FrameShell(CEFADApp& app) : app_(app) {}
  void SetStatusText(std::string_view text) override { app_.SetStatusText(text); }
  std::string GetStatusText() const override { return app_.GetStatusText(); }
  void BeginProgress(std::string_view text, int delayMs, int flag) override {
    if (MainStatusBar* bar = Bar())
      bar->BeginProgress(text, static_cast<std::uint32_t>(std::max(delayMs, 0)), flag != 0);
  }
  void SetProgress(int percent) override {
    if (MainStatusBar* bar = Bar()) bar->SetProgress(percent);
  }
  void EndProgress() override {
    if (MainStatusBar* bar = Bar()) bar->EndProgress();
  }
  bool ProgressStopRequested() override {
    MainStatusBar* bar = Bar();
    return bar && bar->StopRequested();
  }
  void Beep(int, int) override { QApplication::beep(); }
  void ReportOutOfMemory() override {
    platform::AfxMessageBox(platform::G("内存不够,程序不能继续运行!"), platform::MB_OK | platform::MB_ICONSTOP);
    if (CMainFrame* f = app_.MainFrame()) f->close();
  }
  void ShowDocument(document::CDocumentBase& doc) override {
    app_.ShowDocumentWindow(dynamic_cast<document::CEFADDoc*>(&doc));
  }
  // The program's file dialog with the caller's file types, starting at the
  // file or in the folder the caller gives.
  std::optional<std::string> ChooseFileToOpen(std::string_view title, std::string_view filter,
                                              std::string_view initialPath, bool fileMustExist) override {
    dialogs::FileChoice choice;
    choice.title = title;
    choice.flags = dialogs::kOfnHideReadOnly | dialogs::kOfnPathMustExist;
    if (fileMustExist) choice.flags |= dialogs::kOfnFileMustExist;
    choice.filter = filter;
    std::error_code ec;
    if (!initialPath.empty() && std::filesystem::is_directory(platform::GbkToUtf8(initialPath), ec))
      choice.folder = initialPath;
    else choice.fileName = initialPath;
    return dialogs::ChooseFile(choice, app_.MainFrame());
  }

 private:
  MainStatusBar* Bar() const { return app_.MainFrame() ? app_.MainFrame()->StatusBar() : nullptr; }
  CEFADApp& app_;
};

FrameShell* theShell = nullptr;

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

using platform::HostPath;

// The port the printer list gives the printer (GBK): its location, "CUPS"
// or "FILE:"; empty when the list has no such printer.
std::string PrinterPort(std::string_view device) {
  const std::optional<std::string> line = platform::CurrentPrinterAccess().DeviceLine(device);
  if (!line) return {};
  const std::size_t comma = line->find(',');
  return comma == std::string::npos ? std::string() : line->substr(comma + 1);
}

// The file a port of the print-to switch names (GBK, absolute), or nothing:
// any port is a path but a device port ("LPT1:", "FILE:") and the port the
// printer list gives the printer itself.
std::string PortOutputFile(std::string_view port, std::string_view printerPort) {
  if (port.empty() || port.back() == ':' || port == printerPort) return {};
  std::error_code ec;
  std::filesystem::path path = HostPath(port);
  if (path.is_relative()) path = std::filesystem::absolute(path, ec);
  return platform::Utf8ToGbk(path.string());
}

// The program's folder: where the running program file is.
std::filesystem::path RunningProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path();
  return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
}

}  // namespace

CEFADApp* TheApp() { return theApp; }

CEFADApp::CEFADApp() : docs_([] { return std::make_unique<document::CEFADDoc>(); }) {
  theApp = this;
  SetTextShell(this);
  document::CommandStatusText() = platform::G("^1您好!");
  docs_.onAddToRecentList = [this](const std::string& path) { AddToRecentFileList(path); };
}

CEFADApp::~CEFADApp() {
  if (initialised_ && !exited_) ExitInstance();
  if (eventFilter_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(eventFilter_.get());
  eventFilter_.reset();
  SplashWindow::HideSplashScreen();
  docs_.CloseAll();
  if (passwordDialogInstalled_) {
    document::SetPasswordTableDialog(nullptr);
    document::SetFilePasswordDialog(nullptr);
  }
  mainFrame_.reset();
  if (theShell) {
    document::SetShell(nullptr);
    delete theShell;
    theShell = nullptr;
  }
  if (profileInstalled_) platform::SetProfile(oldProfile_);
  if (TheTextShell() == this) SetTextShell(nullptr);
  if (tempFolderSet_) {
    SplashWindow::SetPictureFolder({});
    platform::SetTempFolder({});
    document::TheProgramFolders() = {};
  }
  if (theApp == this) theApp = nullptr;
}

void CEFADApp::ActivateNextDocumentWindow() {
  if (mainFrame_) platform::ActivateNextDocumentWindow(mainFrame_->MdiArea());
}

QMenu* CEFADApp::TextContextMenu(int d) const { return mainFrame_ ? mainFrame_->ContextMenu(d) : nullptr; }

QToolBar* CEFADApp::TextZoomBar() const { return mainFrame_ ? mainFrame_->Bar(kZoomBarId) : nullptr; }

void CEFADApp::OnAppAbout() {
  dialogs::AboutDialog about(MainFrame());
  about.exec();
}

std::uint32_t CEFADApp::Now() const { return options_.tickCount ? options_.tickCount() : platform::TickCount(); }

std::filesystem::path CEFADApp::TempFile(std::string_view name) const {
  return HostPath(m_tempFolder) / std::string(name);
}

std::filesystem::path CEFADApp::BackupFilePath() const { return TempFile("EFAD20BK.TMP"); }

void CEFADApp::ResetOpenOptions() {
  m_openConverter = -1;
  m_openRtfMode = 3;
  m_openAsPlainText = 0;
  m_openAsBinary = 0;
  m_openConvertBig5 = 0;
  m_openConvertCode = 0;
}

bool CEFADApp::InitInstance(const std::vector<std::string>& args, StartOptions options) {
  options_ = std::move(options);
  initialised_ = true;

  // Single instance: a later start hands its file to the running program.
  std::vector<std::string> words;
  words.reserve(args.size());
  for (const std::string& a : args) words.push_back(platform::Utf8ToGbk(a));
  commandLine_ = ScanCommandLine(words, [](std::string_view word) { return ProbeHostPath(platform::GbkToUtf8(word)); });
  CommandLineInfo& cmd = commandLine_.info;
  m_sampleFile = commandLine_.sampleFile;

  const bool printJob =
      cmd.m_nShellCommand == CommandLineInfo::FilePrint || cmd.m_nShellCommand == CommandLineInfo::FilePrintTo;
  // The work folder, held while the program runs, is where the single
  // instance lives: a later start finds it held and hands its file over.
  if (!TakeWorkFolder(printJob, cmd)) return false;

  // A file to open: no splash; a name with a blank may make its folder current.
  if (cmd.m_nShellCommand == CommandLineInfo::FileOpen && !cmd.m_strFileName.empty()) {
    m_showSplash = 0;
    const SplitFileName split = SplitNameWithBlank(cmd.m_strFileName);
    if (!split.folder.empty()) {
      std::error_code ec;
      std::filesystem::current_path(HostPath(split.folder), ec);
      cmd.m_strFileName = split.name;
    }
  }

  // Program folder.
  const std::filesystem::path programFolder =
      options_.programFolder.empty() ? RunningProgramFolder() : options_.programFolder;
  if (programFolder.empty()) {
    startExitCode_ = 1;
    platform::AfxMessageBox(platform::G("不能取当前运行目录,程序退出."), platform::MB_OK | platform::MB_ICONSTOP);
    return false;
  }
  m_programFolder = WithSlash(platform::Utf8ToGbk(programFolder.string()));
  m_programDir = m_programFolder.size() > 1 ? m_programFolder.substr(0, m_programFolder.size() - 1) : m_programFolder;

  // Temporary folder: the work folder, one of the user's own, so that no
  // other user of the machine reads the backup of the open documents or the
  // other work files, offers one of them for restore, or holds a name they
  // are renamed over (nor, making its name first, keeps the program from
  // starting). It took the write test ("EFADTEST.TMP") when it was chosen.
  const std::filesystem::path temp = workFolder_->Path();
  if (!printJob) {
    // What killed conversions and print jobs left there (a running one's
    // folder is locked and stays).
    platform::RemoveLeftConversionFolders(temp);
    platform::RemoveStaleWorkFolders(temp, kPrintFolderPrefix);
  }
  m_tempFolder = WithSlash(platform::Utf8ToGbk(temp.string()));
  platform::SetTempFolder(temp);
  tempFolderSet_ = true;
  document::TheProgramFolders() = {m_programFolder, m_tempFolder};

  // The embedded items of a block a run that crashed had copied (they may
  // come from a document saved with a password): nothing refers to them
  // any more, and they do not stay behind.
  {
    std::error_code ec;
    std::filesystem::remove(TempFile(document::kClipboardItemFileName), ec);
  }
  m_windowsFolder.clear();  // this system has none; the current folder stays

  ScanTextConverters();

  // The profile in place of the registry root "EFAD2000注册版".
  platform::ProfileStore* profile = options_.profile;
  if (!profile) {
    ownProfile_ = std::make_unique<platform::IniProfileStore>(platform::ProfileFilePath(platform::G("EFAD2000注册版")));
    profile = ownProfile_.get();
  }
  oldProfile_ = platform::SetProfile(profile);
  profileInstalled_ = true;

  recentFiles_ = std::make_unique<RecentFileList>("Recent File List", "File%d", 8, 30);
  recentFiles_->ReadList(*profile);

  // The settings enumerate the fonts when they start from their defaults;
  // otherwise the fonts are enumerated here, once either way.
  bool fontsEnumerated = false;
  document::SetFontEnumerator([&fontsEnumerated](document::AppSettings&) {
    EnumerateFonts();
    fontsEnumerated = true;
  });
  // The editing commands ask their questions through the program's dialogs.
  dialogs::InstallSortOptionsDialog();
  dialogs::InstallFindReplaceDialog();
  dialogs::InstallFileInfoDialog();
  CEFADView::InstallSearchWindows();
  dialogs::InstallListViewerDialog();
  dialogs::InstallPageObjectDialogs();
  dialogs::InstallPrintPropertiesWindow();
  dialogs::InstallCodeDialogs();
  InstallPrintHost(printJob);
  document::LoadAppSettings();
  document::SetFontEnumerator([](document::AppSettings&) { EnumerateFonts(); });
  // The profile file with the key bindings and the menus (read while
  // fontconfig finishes setting itself up): the default one
  // while Shift is held, else the one the settings name when it exists.
  {
    std::string profileFile;
    if (platform::IsShiftKeyDown()) {
      profileFile = m_programFolder + "EFAD2000.PRO";
    } else {
      auto& names = document::theRecentStrings.lists[0];
      if (names.empty()) names.push_back("EFAD2000.PRO");
      // A missing file is reported by the loader, its error file beside
      // where the profile should be.
      profileFile = m_programFolder + names.front();
    }
    theKeyBindings.Clear();
    theMacros.Clear();
    theMenuItems.Clear();
    LoadProfileFile(platform::ResolvePathNoCase(HostPath(profileFile)));
  }
  // The faces installed now stand in for the slots' faces that are not
  // installed (the stored settings keep the program's choices out).
  if (!fontsEnumerated) EnumerateFonts();
  document::ApplyFontMapping();

  // Fonts are smoothed inside the program when the setting asks for it;
  // the system's own setting is left alone.

  theShell = new FrameShell(*this);
  document::SetShell(theShell);

  // A document printed from the command line is opened, printed and closed
  // without a window: the program's main window is made only for a start
  // the user works in.
  if (!printJob) mainFrame_ = std::make_unique<CMainFrame>(*this);
  // The password-table command of the documents shows its dialog over the
  // main window.
  dialogs::InstallPasswordTableDialog(mainFrame_.get());
  // A document printed from the command line opens with a password of the
  // personal table or not at all: nobody is there to type one.
  dialogs::RunPasswordCheck runPasswordCheck = options_.runPasswordCheck;
  if (printJob && !runPasswordCheck)
    runPasswordCheck = [](dialogs::PasswordCheckDialog&) {
      platform::AfxMessageBox(platform::G("不能开始打印."), platform::MB_OK | platform::MB_ICONSTOP);
      return static_cast<int>(QDialog::Rejected);
    };
  dialogs::InstallPasswordCheckDialog(mainFrame_.get(), runPasswordCheck);
  passwordDialogInstalled_ = true;
  // Every input event passes the program's own filter first.
  eventFilter_ = std::make_unique<AppEventFilter>(*this);
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(eventFilter_.get());
  // The splash window while the program starts, unless a file was named.
  SplashWindow::EnableSplashScreen(m_showSplash != 0 && options_.showMainWindow && !printJob);
  // The picture drawn once is kept among the work files for the next start.
  SplashWindow::SetPictureFolder(platform::TempFolder());
  SplashWindow::ShowSplashScreen(mainFrame_.get());
  // A file another start handed over opens once no dialog of this program
  // is waiting for the user; a start without a file brings this program's
  // window to the front.
  if (instance_) {
    instance_->onOpenFile = [this](const std::string& hostPath) {
      if (mainFrame_) mainFrame_->QueueHandOff(hostPath);
    };
    instance_->onActivate = [this] {
      if (mainFrame_) mainFrame_->QueueHandOff({});
    };
  }

  // The printer named by the print-to switch.
  SelectCommandLinePrinter(cmd);

  if (cmd.m_bRunEmbedded || cmd.m_bRunAutomated) return true;

  // A print job has nobody to ask whether a crashed run's documents are to
  // be restored: it prints, and the backup stays for the next start.
  if (printJob) {
    m_inShellCommand = 1;
    startExitCode_ = PrintShellDocument(cmd) ? 0 : 1;
    m_inShellCommand = 0;
    return false;
  }

  // Folders of the user's that another user could reach were passed over:
  // the user is told once.
  TellRefusedFolders();

  // Backup recovery, else the command line's file or a new document.
  if (RecoverBackup() == 0) {
    m_inShellCommand = 1;
    bool ok = true;
    switch (cmd.m_nShellCommand) {
      case CommandLineInfo::FileOpen: {
        std::string name = cmd.m_strFileName;
        std::error_code ec;
        const std::filesystem::path host = HostPath(name);
        if (host.is_relative()) name = platform::Utf8ToGbk(std::filesystem::absolute(host, ec).string());
        ok = OpenDocumentFile(name) != nullptr;
        break;
      }
      case CommandLineInfo::FileNew: ok = OnFileNew() != nullptr; break;
      default: break;
    }
    m_inShellCommand = 0;
    if (!ok && cmd.m_nShellCommand == CommandLineInfo::FileNew) return false;
  }
  OfferLeftSaveCopies();

  Placement placement;
  if (options_.showMainWindow) {
    if (!ReadWindowPlacement(placement) || placement.maximised) mainFrame_->showMaximized();
    else mainFrame_->show();
  }
  mainFrame_->UpdateTitle();

  m_lastAutoSave = Now();
  if (!m_pendingDatabase.empty()) document::TheMainWindowQueue().PostCommand(kCommandOpenPendingDatabase);
  return true;
}

bool CEFADApp::PrintShellDocument(const CommandLineInfo& cmd) {
  // The document is opened, printed without the print dialog (on the
  // printer named on the command line, else the usual one, with the paper
  // the document keeps), closed, and the program ends.
  const bool printTo = cmd.m_nShellCommand == CommandLineInfo::FilePrintTo;
  if (printTo && !cmd.m_strPrinterName.empty() && m_printerName.empty()) return false;  // reported
  std::string name = cmd.m_strFileName;
  std::error_code ec;
  const std::filesystem::path host = HostPath(name);
  if (host.is_relative()) name = platform::Utf8ToGbk(std::filesystem::absolute(host, ec).string());
  // An ordinary open makes a file that is not there: a print job would
  // print a page the user never had.
  if (cmd.m_strFileName.empty() || !std::filesystem::exists(platform::ResolvePathNoCase(HostPath(name)), ec)) {
    platform::AfxMessageBox(platform::G("要打印的文件\"") + cmd.m_strFileName + platform::G("\"不存在, 打印已停止."),
                            platform::MB_OK | platform::MB_ICONSTOP);
    return false;
  }
  // The job reads its text through once, to lay it out and to print it: a
  // very long one is held in a file of the job's folder instead of all in
  // memory.
  textcore::LineStore::SetLongTextsInFiles(true);
  document::CEFADDoc* doc = OpenDocumentFile(name);
  if (!doc) return false;
  // The pages are laid out and drawn by a page window of the document's
  // own that is never shown; a window the document already has (a start
  // with a main window) prints as well.
  CChildFrame* frame = mainFrame_ ? mainFrame_->WindowOf(doc) : nullptr;
  std::unique_ptr<pageview::CMainView> unseenPage;
  QWidget* view = frame ? static_cast<QWidget*>(frame->FirstTextView()) : nullptr;
  if (!view) {
    unseenPage = std::make_unique<pageview::CMainView>(*doc);
    view = unseenPage.get();
  }
  // A port that is a path names the file the pages go into: the job then
  // asks nothing ("FILE:" asks for the file as usual).
  std::string outputFile;
  if (printTo) outputFile = PortOutputFile(cmd.m_strPortName, PrinterPort(m_printerName));
  const bool printed = pageview::PrintFromTextView(*doc, view, 0, true, nullptr, std::move(outputFile),
                                                   printTo ? m_printerName : std::string(), true);
  unseenPage.reset();
  docs_.Close(doc);
  return printed;
}

bool CEFADApp::IsPrintJob(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  words.reserve(args.size());
  for (const std::string& a : args) words.push_back(platform::Utf8ToGbk(a));
  const CommandLineInfo::ShellCommand command = ScanCommandLine(words, [](std::string_view word) {
                                                  return ProbeHostPath(platform::GbkToUtf8(word));
                                                }).info.m_nShellCommand;
  return command == CommandLineInfo::FilePrint || command == CommandLineInfo::FilePrintTo;
}

bool CEFADApp::ReadWindowPlacement(std::string_view text, int screenWidth, int screenHeight, Placement& out) {
  if (text.empty()) return false;
  unsigned v[5];
  const std::string s(text);
  if (std::sscanf(s.c_str(), "%u,%u,%u,%u,%u", &v[0], &v[1], &v[2], &v[3], &v[4]) < 5) return false;
  out.maximised = v[0] != 0;
  out.left = static_cast<int>(v[1]);
  out.top = static_cast<int>(v[2]);
  out.right = static_cast<int>(v[3]);
  out.bottom = static_cast<int>(v[4]);
  // A rectangle turned inside out counts as no placement at all.
  if (out.right < out.left || out.bottom < out.top) return false;
  if (out.left < 0 || out.top < 0 || out.left > screenWidth - screenWidth / 4 ||
      out.top > screenHeight - screenHeight / 4) {
    out = Placement{true, 0, 0, screenWidth, screenHeight};
  }
  return true;
}

bool CEFADApp::ReadWindowPlacement(Placement& out) const {
  const auto& stored = document::theAppSettingsExtra.windowPlacement;
  const std::string_view text(stored.data(), ::strnlen(stored.data(), stored.size()));
  int w = 1024;
  int h = 768;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    w = screen->geometry().width();
    h = screen->geometry().height();
  }
  return ReadWindowPlacement(text, w, h, out);
}

namespace {

// The Chinese font slot each of the installed families' names classifies
// into (50 for none), in the font database's order. The installed families
// and the program stay while the font facts' key does: the classes are
// kept with the facts, one number a family.
std::vector<int> ChineseSlotsOf(const QStringList& families) {
  auto classify = [&families] {
    QStringList classes;
    for (const QString& family : families)
      classes << QString::number(textcore::ClassifyChineseFont(platform::ToGbk(family)));
    return classes.join(u',');
  };
  auto parse = [&families](const QString& text, std::vector<int>* out) {
    const QStringList parts = text.split(u',');
    if (parts.size() != families.size()) return false;
    std::vector<int> classes;
    classes.reserve(static_cast<std::size_t>(parts.size()));
    for (const QString& part : parts) {
      bool ok = false;
      const int slot = part.toInt(&ok);
      if (!ok || slot < 0 || slot > 50) return false;
      classes.push_back(slot);
    }
    if (out) *out = std::move(classes);
    return true;
  };
  std::vector<int> classes;
  if (families.isEmpty()) return classes;
  const QString kept = platform::ProgramFontFacts().Fact(QStringLiteral("chinese font classes"), classify,
                                                         [&parse](const QString& v) { return parse(v, nullptr); });
  if (!parse(kept, &classes)) parse(classify(), &classes);
  return classes;
}

}  // namespace

void CEFADApp::EnumerateFonts() {
  auto& fonts = document::theAppSettings.chineseFonts;
  const std::string songti = platform::G("宋体");
  // The set-up begun at the start is done before Qt lists the families.
  platform::FinishFontconfigSetUp();
  const QStringList families = QFontDatabase::families();
  const std::vector<int> classes = ChineseSlotsOf(families);
  for (qsizetype i = 0; i < families.size(); ++i) {
    const QString& family = families[i];
    if (family.startsWith('@')) continue;
    const std::string name = platform::ToGbk(family);
    if (name.empty()) continue;
    const int slot = classes[static_cast<std::size_t>(i)];
    if (slot != 50 && slot != 0 && name.size() <= 30 && static_cast<std::size_t>(slot) < fonts.size()) {
      auto& s = fonts[static_cast<std::size_t>(slot)];
      if (platform::EqualsNoCase(s.Face(), songti)) {
        document::theChineseFaceStandIns.StandIn(fonts, static_cast<std::size_t>(slot), name);
        continue;
      }
    }
    if (!platform::IsGbkLeadByte(static_cast<unsigned char>(name[0]))) continue;
    for (std::size_t i = 26; i < fonts.size() && i <= 51; ++i) {
      if (platform::EqualsNoCase(fonts[i].Face(), songti)) {
        document::theChineseFaceStandIns.StandIn(fonts, i, name);
        break;
      }
    }
  }
  // The built-in faces are another system's: each slot whose face is not
  // installed takes the installed face closest to its kind. The program's
  // choices are not stored: the next start chooses again.
  dialogs::MapMissingChineseFaces(fonts, &document::theChineseFaceStandIns);
}

// --- opening ---------------------------------------------------------------------

void CEFADApp::ShowDocument(document::CEFADDoc* doc, bool makeVisible) {
  if (!doc || !mainFrame_) return;
  if (CChildFrame* w = mainFrame_->WindowOf(doc)) {
    mainFrame_->MdiArea()->setActiveSubWindow(w);
    w->Refresh();
    return;
  }
  mainFrame_->CreateDocumentWindow(*doc, makeVisible);
}

document::CEFADDoc* CEFADApp::FrameworkOpen(std::string_view path, bool makeVisible) {
  if (auto* open = dynamic_cast<document::CEFADDoc*>(docs_.FindDocument(path))) {
    ShowDocument(open, makeVisible);
    return open;
  }
  // Only an open from the recent-file list applies a remembered view state;
  // one a save left behind belongs to no file being opened.
  if (!m_openHasViewState) document::TheAppState().rememberedViewState.reset();
  // The reading options of this open, for the document's text reader.
  document::TextReadOptions& read = document::TheTextReadOptions();
  const document::TextReadOptions idle = read;
  read.plainText = m_openAsPlainText != 0;
  read.binaryView = m_openAsBinary != 0;
  read.convertBig5 = false;  // BIG5 text is converted by the routing itself
  read.rtfMode = m_openRtfMode == 1 ? 0 : m_openRtfMode == 2 ? 2 : 1;
  read.extensionClass = m_openFileKind;
  auto* doc = dynamic_cast<document::CEFADDoc*>(docs_.OpenDocumentFile(path, m_addToRecentFiles != 0));
  read = idle;
  if (!doc) return nullptr;
  if (m_openingHelp) doc->m_readOnly = 1;
  ShowDocument(doc, makeVisible);
  return doc;
}

document::CEFADDoc* CEFADApp::FrameworkNew(bool makeVisible) {
  document::CEFADDoc* doc = nullptr;
  // The default title (or the path of a document being restored) is set
  // before the document makes itself.
  auto* made = docs_.OpenNewDocument();
  doc = dynamic_cast<document::CEFADDoc*>(made);
  if (!doc) return nullptr;
  SetDefaultTitle(*doc);
  ShowDocument(doc, makeVisible);
  return doc;
}

void CEFADApp::SetDefaultTitle(document::CEFADDoc& doc) {
  if (m_restoringPath.empty()) {
    static int untitled = 0;
    std::string title = platform::G("一未命名文件");
    if (++untitled > 1) title += std::to_string(untitled);
    doc.SetTitle(title);
    return;
  }
  doc.SetTitle(m_restoringPath);
  doc.SetRestoredFrom(std::move(m_restoringPath));
  m_restoringPath.clear();
}

bool CEFADApp::OpenTextBoxEditor(document::CEFADDoc& owner, pageview::CBaseCom& object) {
  auto* box = dynamic_cast<pageview::CTextBox*>(&object);
  if (!box || !mainFrame_) return false;
  auto* doc = dynamic_cast<document::CEFADDoc*>(docs_.Adopt(std::make_unique<document::CEFADDoc>()));
  if (!doc) return false;
  doc->m_fontSizeTable = owner.m_fontSizeTable;
  box->m_ownerId = box->m_id;
  owner.LayOutTextBox(*box);
  doc->m_pageFormat.CopyFrom(owner.m_pageFormat);
  doc->m_pageFormat.m_folding = 0;
  doc->m_editedTextBox = box;
  doc->m_textBoxOwner = &owner;
  doc->SetEditedTextBoxWidth(box->GetTextRect().Width());
  doc->m_typesetMode = 0;
  if (!doc->OnNewDocument()) {
    docs_.Close(doc);
    return false;
  }
  doc->m_lines.RemoveAll();
  if (box->m_lines.empty()) doc->m_lines.Add("\x0A");
  for (const std::string& line : box->m_lines) doc->m_lines.Add(line);
  doc->m_lines.ResetModifiedRange();
  doc->ResetLayout(0);
  doc->SetTitle(owner.TextBoxEditorTitle());
  if (!mainFrame_->CreateDocumentWindow(*doc, true)) {
    docs_.Close(doc);
    return false;
  }
  return true;
}

document::CEFADDoc* CEFADApp::OpenDocumentFile(std::string_view path, bool makeVisible) {
  // The coding prepared for a coded file (its key and password) belongs to
  // this open alone: however the open ends (the document read, the file
  // found open already, read by another route, or refused), none of it is
  // left for a document opened or made later.
  struct PreparedCodingEnds {
    ~PreparedCodingEnds() {
      std::optional<document::PreparedCoding>& coding = document::TheAppState().preparedCoding;
      if (!coding) return;
      platform::SecureWipe(coding->m_fileKey.data(), coding->m_fileKey.size());
      platform::SecureWipe(coding->m_password.data(), coding->m_password.size());
      coding.reset();
    }
  } preparedCodingEnds;
  m_lastSniffResult = 0;
  if (path.empty()) {
    if (m_startTemplateMode >= 0 && !m_pendingTemplatePath.empty()) {
      m_lastSniffResult = SniffFileType(m_pendingTemplatePath);
      if (m_lastSniffResult != 1) return nullptr;
    }
    return FrameworkNew(makeVisible);
  }
  return OpenRoutedFile(path, makeVisible);
}

document::CEFADDoc* CEFADApp::OnFileNew() {
  // Outside start-up the template library chooses and makes the document.
  if (!m_inShellCommand) {
    dialogs::TemplateManagerDialog dialog(Templates(), dialogs::TemplateManagerDialog::kNewFile, nullptr,
                                          mainFrame_.get());
    RunTemplateManager(dialog);
    return dialog.CreatedDocument();
  }
  // At start-up the start template setting decides.
  const int mode = document::theAppSettings.newDocumentTemplateMode;
  const auto& stored = document::theAppSettings.newDocumentTemplate;
  const std::string name(stored.data(), ::strnlen(stored.data(), stored.size()));
  std::string path;
  if (mode >= 0 && !name.empty())
    path = name.find_first_of("\\/") != std::string::npos ? name : m_programFolder + "TEMPLATE/" + name;
  return NewDocumentFromTemplate(mode, path);
}

document::CEFADDoc* CEFADApp::NewDocumentFromTemplate(int mode, const std::string& templatePath) {
  m_pendingTemplatePath = templatePath;
  // A template that is gone gives the plain new document.
  std::error_code ec;
  if (!m_pendingTemplatePath.empty() &&
      !std::filesystem::is_regular_file(platform::ResolvePathNoCase(HostPath(m_pendingTemplatePath)), ec))
    m_pendingTemplatePath.clear();
  // The built-in templates choose text or page editing for the new window.
  if (mode == -1) document::theAppSettings.windowLayout = 0;
  else if (mode <= -2 && mode >= -4) document::theAppSettings.windowLayout = 1;
  m_startTemplateMode = mode;
  auto& state = document::TheAppState();
  state.newDocumentMode = mode;
  state.samplePath = m_pendingTemplatePath;
  state.startupMarker = m_inShellCommand;
  document::CEFADDoc* doc = OpenDocumentFile({}, true);
  state.startupMarker = 0;
  m_startTemplateMode = 0;
  m_pendingTemplatePath.clear();
  return doc;
}

int CEFADApp::RunTemplateManager(dialogs::TemplateManagerDialog& dialog) {
  if (options_.runTemplateManager) return options_.runTemplateManager(dialog);
  return dialog.exec();
}

dialogs::TemplateLibrary CEFADApp::Templates() {
  dialogs::TemplateLibrary library;
  library.programFolder = m_programFolder;
  library.openForEditing = [this](const std::string& path) {
    const int oldAdd = m_addToRecentFiles;
    m_addToRecentFiles = 0;
    document::CEFADDoc* doc = OpenDocumentFile(path);
    m_addToRecentFiles = oldAdd;
    return doc;
  };
  library.newDocument = [this](int mode, const std::string& templatePath) {
    return NewDocumentFromTemplate(mode, templatePath);
  };
  return library;
}

void CEFADApp::OnFileOpen() {
  std::string name;
  if (PromptOpenFileName(name, platform::G("请输入欲打开文档:"), &m_openConverter)) OpenDocumentFile(name);
  ResetOpenOptions();
}

void CEFADApp::AddToRecentFileList(std::string_view path) {
  TakeRememberedViewState();
  if (!m_addToRecentFiles || !recentFiles_) {
    m_openHasViewState = 0;
    return;
  }
  std::uint16_t flags = static_cast<std::uint16_t>(m_openRtfMode & kRecentRtfModeMask);
  if (m_openConvertBig5) flags |= kRecentConvertBig5;
  if (m_openConvertCode) flags |= kRecentConvertCode;
  if (m_openAsBinary) flags |= kRecentAsBinary;
  if (m_openAsPlainText) flags |= kRecentAsPlainText;
  const std::string converter = m_openConverter >= 0 && m_openConverter < static_cast<int>(m_converterNames.size())
                                    ? m_converterNames[static_cast<std::size_t>(m_openConverter)]
                                    : std::string();
  recentFiles_->Add(path, converter, flags, m_openHasViewState ? &m_openViewState : nullptr);
  m_openHasViewState = 0;
}

// --- status text and frame commands -------------------------------------------------

void CEFADApp::SetStatusText(std::string_view text) {
  if (!mainFrame_) return;
  MainStatusBar* bar = mainFrame_->StatusBar();
  if (bar->GetPaneText(0) != text) bar->SetPaneText(0, text);
}

std::string CEFADApp::GetStatusText() const {
  if (!mainFrame_) return {};
  return mainFrame_->StatusBar()->GetPaneText(0);
}

void CEFADApp::OnAppExit() {
  if (mainFrame_) mainFrame_->close();
}

// --- exit --------------------------------------------------------------------------------

void CEFADApp::DeleteWorkFiles() {
  std::error_code ec;
  std::filesystem::remove(TempFile("EFADTEST.TMP"), ec);
  // The backup goes unless another start holds it: one that found it as a
  // crashed run's before this program took the folder, and offers it.
  ownBackup_.reset();
  if (m_deleteBackupAtExit && !platform::IsShiftKeyDown()) platform::RemoveUnlessHeld(BackupFilePath());
  for (const char* name : {"EFADLIST.TMP", "EFADGZXY.TMP", "EFADGZ.TMP"}) std::filesystem::remove(TempFile(name), ec);
  for (int n = 1; n <= 99; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "EFADDB%02d.TMP", n);
    std::filesystem::remove(TempFile(name), ec);
  }
  for (const char* name : {"EFADHELP.TMP", "EFADCOPY.TMP"}) std::filesystem::remove(TempFile(name), ec);
}

int CEFADApp::ExitInstance() {
  if (exited_) return 0;
  exited_ = true;
  // Shift held at the close or now: every step of the exit sees it the same
  // way (the backup stays, the settings are not saved), even when the key is
  // let go in between.
  const bool shift = m_shiftAtClose != 0 || platform::IsShiftKeyDown();
  platform::ScopedShiftKey hold(shift);
  if (!m_tempFolder.empty()) DeleteWorkFiles();
  // The backups crashed runs left elsewhere go as this program's own does
  // (a fresh folder with everything it holds).
  for (LeftBackup& left : leftBackups_) {
    if (left.remove && !shift) left.held->Remove();
    left.held->Release();
  }
  leftBackups_.clear();
  // A fresh work folder goes with the run, unless it keeps the backup for
  // the next start (which finds it). The socket goes first.
  instance_.reset();
  if (workFolder_ && workFolder_->IsFresh() && !m_tempFolder.empty()) {
    std::error_code ec;
    if (std::filesystem::exists(BackupFilePath(), ec)) workFolder_->Keep();
  }
  workFolder_.reset();
  // A start that printed beside the running program leaves the settings
  // and the recent files to it.
  if (profileInstalled_ && !printBesideRunning_) {
    document::SaveAppSettings();
    if (recentFiles_) recentFiles_->WriteList(platform::CurrentProfile());
  }
  return 0;
}

}  // namespace app
