// CEFADApp, the word processor's one application object (theApp): the
// program's folders, the open documents of the one document template, the
// options of the next open, the recent-file list, the converter tables, the
// status text, start-up with its single instance, idle auto-save, backup
// recovery and exit.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/command_line.h"
#include "app/shell/recent_file_list.h"
#include "app/textview/text_shell.h"
#include "document/doc_framework.h"
#include "document/files/view_state.h"

class QWidget;

namespace platform {
class HeldBackup;
class ProfileStore;
class WorkFolder;
class RunFolder;
struct SaveCopy;
}  // namespace platform

namespace document {
class CEFADDoc;
}

namespace pageview {
class CBaseCom;
class CMainView;
}  // namespace pageview

namespace textcore {
class LineStore;
}

namespace dialogs {
class CMyFileDialog;
class PasswordCheckDialog;
class TemplateManagerDialog;
struct TemplateLibrary;
}  // namespace dialogs

namespace app {

class AppEventFilter;
class CMainFrame;
class SingleInstance;

// The folders of print jobs, each a folder of its own in the user's work
// folder (beside the program that works there, if one does).
inline constexpr std::string_view kPrintFolderPrefix = "print-";

// Answers of the restore dialog: 1 by file times, 4 from the backup only, 2
// not at all.
inline constexpr int kRestoreByFileTimes = 1;
inline constexpr int kRestoreFromBackup = 4;
inline constexpr int kRestoreNone = 2;

// How a start is set up. The program takes the defaults; tests point the
// folders, the profile and the clock elsewhere and script the dialogs.
struct StartOptions {
  // Folder of the program file (its profile file and help document);
  // default: the running program's folder.
  std::filesystem::path programFolder;
  // The work folder (the temporary folder, with the single-instance lock
  // and socket), the one name tried; default: the first of the user's
  // folders that serves (platform::WorkFolderNames()).
  std::filesystem::path tempFolder;
  // How long a later start waits for the running program to take its file.
  int handOffTimeoutMs = 5000;
  // The profile in place of the registry; default: the user's profile file.
  platform::ProfileStore* profile = nullptr;
  // Millisecond tick count; default: the system's.
  std::function<std::uint32_t()> tickCount;
  // Answers the restore dialog in place of a person (1, 4 or 2).
  std::function<int()> restoreChoice;
  // Whether the main window is shown.
  bool showMainWindow = true;
  // Runs the template library dialog in place of a person (its result).
  std::function<int(dialogs::TemplateManagerDialog&)> runTemplateManager;
  // Run the open dialog (1 for OK, 2 for Cancel) and the password check
  // dialog (its result) in place of a person.
  std::function<int(dialogs::CMyFileDialog&)> runFileDialog;
  std::function<int(dialogs::PasswordCheckDialog&)> runPasswordCheck;
};

class CEFADApp final : public TextShell {
 public:
  CEFADApp();
  ~CEFADApp();
  CEFADApp(const CEFADApp&) = delete;
  CEFADApp& operator=(const CEFADApp&) = delete;

  // Start-up from the words after the program name (host bytes). False ends
  // the program (another start runs, or a folder cannot be used).
  bool InitInstance(const std::vector<std::string>& args, StartOptions options = {});
  // Whether the words after the program name (host bytes) ask for a
  // document to be printed and the program to end: such a job is watched
  // by nobody.
  static bool IsPrintJob(const std::vector<std::string>& args);
  // Exit: work files, settings, recent files. Returns the exit code.
  int ExitInstance();
  // The exit code of a start that ended in InitInstance: 1 when it did not
  // do what it was started for (the reason was shown; a document named to
  // print that was not printed to its end among them), else 0.
  int StartExitCode() const { return startExitCode_; }

  // --- opening (GBK paths) ---------------------------------------------------
  // The template's open through which every open passes: routes the file by
  // its extension and first bytes; none when no document window results.
  document::CEFADDoc* OpenDocumentFile(std::string_view path, bool makeVisible = true);
  // A new document (no path): the start template during the start-up's
  // shell command, otherwise the template library dialog.
  document::CEFADDoc* OnFileNew();
  // A new document from the template chosen by its selector (-1 to -4 the
  // built-in templates, 0 none, 1 the template file of the path).
  document::CEFADDoc* NewDocumentFromTemplate(int mode, const std::string& templatePath);
  // Opens the editing window of a text box of the owner document: a new
  // document holding the box's lines, written back into the box when it
  // closes. False when it cannot be made.
  bool OpenTextBoxEditor(document::CEFADDoc& owner, pageview::CBaseCom& box);
  // Shows the template library dialog modally: its result.
  int RunTemplateManager(dialogs::TemplateManagerDialog& dialog);
  // What the template library dialog opens and makes its documents through.
  dialogs::TemplateLibrary Templates();
  void OnFileOpen();
  // The file prompt: true when a file was chosen.
  bool PromptOpenFileName(std::string& fileName, std::string_view title, int* converter);
  // 1 go on opening, 0 do not open (refused, unpacked, cancelled).
  int SniffFileType(std::string_view path);
  void ScanTextConverters();
  void AddToRecentFileList(std::string_view path);
  // Takes the view state a save left for the recent-file list into the
  // open options (m_openViewState), clearing it.
  void TakeRememberedViewState();
  bool OnOpenRecentFile(int id);
  void ClearRecentFiles() override;
  document::CEFADDoc* OnHelp();
  // The About dialog, modal.
  void OnAppAbout();

  // --- idle, auto-save, recovery ----------------------------------------------
  // One idle moment: posts the auto-save command when its interval has passed.
  bool OnIdle(int count);
  // 1 written or nothing to write, 0 failure.
  int WriteBackup();
  // 1 when documents were restored: from this program's backup and from
  // those crashed runs left in the user's other work folders.
  int RecoverBackup();
  // Restores a document saved with a password from the coded copy its
  // backup record holds, asking for the password as its file would; says so
  // when it cannot. True when restored.
  bool RestoreCodedDocument(const std::string& path, const std::vector<std::uint8_t>& coded);

  // --- command fallback and status text ----------------------------------------
  int ExecuteFrameCommand(std::uint32_t code) override;
  void SetStatusText(std::string_view text);
  std::string GetStatusText() const;
  void OnAppExit();
  // Opens the menu bar at the menu opened last (the first when none was).
  void OpenMenuBar() override;
  bool OpenMenuByKey(int qtKey) override;
  // A zoom bar message to the active page window: its answer, 109 when
  // there is none.
  int SendZoomBarMessage(int code, std::string_view text, int& x, int& y);
  // The active page window answers the zoom bar here (code, text, x, y).
  std::function<int(int, std::string_view, int&, int&)> pageZoomHandler;
  // The page window of the active document window when it is the active
  // view there; none otherwise.
  pageview::CMainView* GetActivePageView() const;

  // --- start-up helpers -----------------------------------------------------------
  // The stored placement: false when none (or unusable); a rectangle off the
  // screen becomes the whole screen, maximised.
  struct Placement {
    bool maximised = false;
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  static bool ReadWindowPlacement(std::string_view text, int screenWidth, int screenHeight, Placement& out);
  bool ReadWindowPlacement(Placement& out) const;
  // Fills the Chinese font slots from the installed fonts.
  static void EnumerateFonts();
  // The printer names of the print-to switch as one block (driver, device
  // and output offsets, a flag word, the three names); empty unless all
  // three names are given.
  static std::vector<std::uint8_t> MakePrinterDevNames(const CommandLineInfo& info);
  // Makes the printer named on the command line the program's printer;
  // false (after a message) when this system has no such printer: the
  // print-to job then stops, it does not print on another printer.
  bool SelectCommandLinePrinter(const CommandLineInfo& info);

  document::DocumentList& Documents() override { return docs_; }
  // TextShell: the main window's document windows, menus and zoom bar,
  // the program's folders.
  void ActivateNextDocumentWindow() override;
  QMenu* TextContextMenu(int d) const override;
  QToolBar* TextZoomBar() const override;
  std::string ProgramFolder() const override { return m_programFolder; }
  std::string TempFolder() const override { return m_tempFolder; }
  CMainFrame* MainFrame() const { return mainFrame_.get(); }
  SingleInstance* Instance() const { return instance_.get(); }
  std::uint32_t Now() const;

  // --- members of the application (GBK texts) -----------------------------------
  std::string m_programFolder;  // ends in "/"
  std::string m_programDir;
  std::string m_tempFolder;  // ends in "/"
  std::string m_windowsFolder;

  std::vector<std::string> m_converterNames;
  std::vector<std::string> m_converterPaths;
  std::vector<std::string> m_converterExtensions;
  std::vector<std::uint16_t> m_converterDirections;
  int m_htmlConverter = -1;

  // Options of the next open (their idle values).
  int m_openConverter = -1;
  int m_openFileKind = 0;
  int m_openAsPlainText = 0;
  int m_openAsBinary = 0;
  int m_openRtfMode = 3;
  int m_openConvertBig5 = 0;
  int m_openConvertCode = 0;
  int m_openHasViewState = 0;
  document::ViewState m_openViewState{};
  void ResetOpenOptions();

  int m_showSplash = 1;
  std::string m_restoringPath;
  int m_lastSniffResult = 0;
  int m_inShellCommand = 0;
  int m_openingHelp = 0;
  int m_addToRecentFiles = 1;
  std::string m_pendingDatabase;
  std::string m_sampleFile;
  std::string m_pendingTemplatePath;
  int m_startTemplateMode = 0;
  int m_deleteBackupAtExit = 0;
  std::uint32_t m_lastAutoSave = 0xFFFFFFFF;
  int OutputTarget = 0;
  // The menu keys: Esc seen inside a menu, and arrow presses still to come.
  int m_menuEscFlag = 0;
  int m_menuLeftCount = 0;
  int m_menuRightCount = 0;
  // The printer of the print-to switch (GBK name and its block); empty for
  // the system's default printer.
  std::string m_printerName;
  std::vector<std::uint8_t> m_printerDevNames;
  // Shift was held when the main window was asked to close.
  int m_shiftAtClose = 0;
  // Characters replaced by "?" in the last UTF-8 open.
  int m_lastReplacedChars = 0;

  RecentFileList& RecentFiles() { return *recentFiles_; }
  // An open document's window (made when it has none) in front.
  void ShowDocumentWindow(document::CEFADDoc* doc) { ShowDocument(doc, true); }

  // The backup file and the write-test file.
  std::filesystem::path BackupFilePath() const;
  std::filesystem::path TempFile(std::string_view name) const;

 private:
  friend class CMainFrame;
  document::CEFADDoc* FrameworkOpen(std::string_view path, bool makeVisible);
  document::CEFADDoc* FrameworkNew(bool makeVisible);
  void ShowDocument(document::CEFADDoc* doc, bool makeVisible);
  document::CEFADDoc* OpenRoutedFile(std::string_view path, bool makeVisible);
  // Browses a dBASE table (and makes its report when a sample is given) for
  // no document of the user's: on a document without a window that belongs
  // to the open documents while the command runs, so that the reports it
  // makes open among them.
  void BrowseTableOnOwnDocument(const std::string& tablePath, const std::string& samplePath);
  // A document of lines read by the program itself (RTF, UTF-8 HTML) for
  // the file at path; it keeps the path only when asked.
  document::CEFADDoc* OpenWithLines(std::string_view path, textcore::LineStore& lines, bool makeVisible, bool keepPath);
  // A foreign-format file read through the text converter `conv` into a
  // new document without a path; null (after saying why) when the
  // conversion failed, or when the user cancelled it from the progress
  // display (conversionCancelled_ then set).
  document::CEFADDoc* OpenConverted(std::string_view path, int conv, bool makeVisible);
  bool conversionCancelled_ = false;
  // The saved contents of the copy of a save in place that did not end
  // (platform/save_copies.h), opened in place of the file at path: read
  // from a private file of the user's, the document then has the file's
  // path. Null when they cannot be read.
  document::CEFADDoc* OpenSaveCopy(std::string_view path, const platform::SaveCopy& copy, bool makeVisible);
  // At a start the user works in: the copies in the work folder of saves
  // in place that did not end (the user's own saves of files in folders
  // where no file of the user's could be made) and the copies of files
  // that saves of older versions of the program left there are offered
  // once, then removed.
  void OfferLeftSaveCopies();
  // Opens a file's contents kept in a copy (host path) as the file
  // `shownPath` (GBK) would open, named so in its password question; a
  // document without a path. `readAsFile`: whether the document is of the
  // file's own form (it would have taken the file's path).
  document::CEFADDoc* OpenKeptContents(const std::filesystem::path& copy, std::string_view shownPath, bool makeVisible,
                                       bool* readAsFile);
  bool openingSaveCopy_ = false;
  // A BIG5 text read with conversion (HTML through a GBK copy in the
  // temporary folder).
  document::CEFADDoc* OpenBig5File(std::string_view path, bool makeVisible);
  // Reads a text file as the document's text reader does.
  bool ReadTextLines(const std::filesystem::path& host, textcore::LineStore& lines, bool convertBig5, int& longest);
  void ShowReplacedCharacters();
  void SetDefaultTitle(document::CEFADDoc& doc);
  void DeleteWorkFiles();
  // Takes the work folder, or hands the command line's file to the program
  // that works in it; false ends the start (StartExitCode() says how).
  bool TakeWorkFolder(bool printJob, const CommandLineInfo& cmd);
  // Says once why folders of the user's were passed over (another user could
  // reach them).
  void TellRefusedFolders();
  // Offers one backup file; 1 when documents were restored from it.
  int RecoverBackupFile(const std::filesystem::path& backup);
  // The print switches' job; false when it did not print to its end.
  bool PrintShellDocument(const CommandLineInfo& cmd);

  document::DocumentList docs_;
  std::unique_ptr<CMainFrame> mainFrame_;
  std::unique_ptr<SingleInstance> instance_;
  int startExitCode_ = 0;
  std::unique_ptr<platform::ProfileStore> ownProfile_;
  platform::ProfileStore* oldProfile_ = nullptr;
  bool profileInstalled_ = false;
  bool tempFolderSet_ = false;
  std::unique_ptr<RecentFileList> recentFiles_;
  StartOptions options_;
  ScannedCommandLine commandLine_;
  bool initialised_ = false;
  bool exited_ = false;
  bool passwordDialogInstalled_ = false;
  // Printing while another start of the program runs, in a work folder of
  // this start's own (removed at exit, and at a later start when this one
  // was killed).
  bool printBesideRunning_ = false;
  // While a restored document opens from its private copy: the name its
  // password question shows (GBK).
  std::string passwordQuestionName_;
  // The work folder, held while the program runs (a print job's own).
  std::unique_ptr<platform::WorkFolder> workFolder_;
  // This program's backup while its recovery offers it.
  std::unique_ptr<platform::HeldBackup> ownBackup_;
  // Backups crashed runs left in other work folders, offered at start and
  // removed at exit (unless kept for another try).
  struct LeftBackup {
    std::unique_ptr<platform::HeldBackup> held;
    bool remove = true;
  };
  std::vector<LeftBackup> leftBackups_;
  std::unique_ptr<AppEventFilter> eventFilter_;
};

// The one application object while it exists (none before and after).
CEFADApp* TheApp();

}  // namespace app
