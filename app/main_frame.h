// CMainFrame, EFAD2000's main window: the document windows in its client
// area, the menu bar, the tool, format, text-link and zoom bars, the status
// bar; the deferred commands the documents and the application post to it;
// the close of the documents that asked to be closed; the hand-off of a file
// from a later start.
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class QMdiArea;
class QToolBar;
class QComboBox;
class QMenu;
class QMenuBar;

namespace document {
class CEFADDoc;
}

namespace app {

class CEFADApp;
class CChildFrame;
class MainStatusBar;
class TipWindow;

// Bar ids.
inline constexpr int kToolBarId = 59392;
inline constexpr int kStatusBarId = 59393;
inline constexpr int kFormatBarId = 160;
inline constexpr int kTextLinkBarId = 162;
inline constexpr int kZoomBarId = 121;

// Commands posted to the main window.
inline constexpr int kCommandOpenPendingDatabase = 184;
inline constexpr int kCommandAutoSaveBackup = 187;

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  explicit CMainFrame(CEFADApp& app);
  ~CMainFrame() override;

  MainStatusBar* StatusBar() const { return statusBar_; }
  // The program's one tooltip window.
  TipWindow* Tips() const { return tipWindow_; }
  QMdiArea* MdiArea() const { return mdi_; }
  QToolBar* Bar(int id) const;

  // Makes the window of a new or opened document.
  CChildFrame* CreateDocumentWindow(document::CEFADDoc& doc, bool makeVisible);
  CChildFrame* WindowOf(const document::CEFADDoc* doc) const;
  document::CEFADDoc* ActiveDocument() const;

  // The menu bar and the context menus "#0" to "#9" from the profile's menu
  // items; each item gets its command id.
  void BuildMenuBar();
  QMenu* ContextMenu(int d) const { return contextMenus_[static_cast<std::size_t>(d)]; }
  // The index of the first menu item with the command id, or -1.
  static int FindMenuItem(std::uint32_t id);

  // A command id (WM_COMMAND): true when handled.
  bool OnCommand(int id);
  // The timer of the close requests (-2) and other timers.
  void OnTimer(int id);
  // Runs what the model posted to the main window.
  void ProcessPostedMessages();
  // A later start handed over a file (host bytes): opens it; kOpenFileAnswer
  // when taken, 0 for an empty name.
  std::uint32_t OnOpenFileMessage(const std::string& hostPath);
  // A message left by the loader: the stored string with "%d" replaced by
  // the number, in a box of the given style.
  void ShowStoredMessage(int stringId, unsigned style, int number);
  // The docking and visibility of the bars in the profile.
  void LoadOrSaveBarState(bool save);
  // "%u,%u,%u,%u,%u" of the window into the settings.
  void StorePlacement();
  void UpdateTitle();

  // The text of a stored message (GBK); empty when unknown.
  static std::string StoredString(int stringId);
  // The stored text with each "%d" replaced by the number.
  static std::string FormatStoredMessage(std::string_view text, int number);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateBars();
  void ToggleBar(int id);
  void SaveAllDocuments();

  CEFADApp& app_;
  QMdiArea* mdi_ = nullptr;
  MainStatusBar* statusBar_ = nullptr;
  TipWindow* tipWindow_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QToolBar* formatBar_ = nullptr;
  QToolBar* linkBar_ = nullptr;
  QToolBar* zoomBar_ = nullptr;
  QComboBox* zoomCombo_ = nullptr;
  bool pumpScheduled_ = false;
  std::array<QMenu*, 10> contextMenus_{};
  QMenu* recentFilesMenu_ = nullptr;
  int AppendMenuItems(QMenu* menu, QMenuBar* bar, int index, int last);
};

}  // namespace app
