// CMainFrame, EFAD2000's main window: the document windows in its client
// area, the menu bar, the tool, format, text-link and zoom bars, the status
// bar; the deferred commands the documents and the application post to it;
// the close of the documents that asked to be closed; the hand-off of a file
// from a later start.
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "app/shell/document_window_host.h"
#include "app/shell/menu_item_state.h"
#include "dialogs/program/display_scale_dialog.h"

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
class ZoomBar;

// Bar ids.
inline constexpr int kToolBarId = 59392;
inline constexpr int kStatusBarId = 59393;
inline constexpr int kFormatBarId = 160;
inline constexpr int kTextLinkBarId = 162;
inline constexpr int kZoomBarId = 121;

// Commands posted to the main window.
inline constexpr int kCommandOpenPendingDatabase = 184;
inline constexpr int kCommandAutoSaveBackup = 187;

class CMainFrame : public QMainWindow, public DocumentWindowHost {
  Q_OBJECT

 public:
  explicit CMainFrame(CEFADApp& app);
  ~CMainFrame() override;

  MainStatusBar* StatusBar() const override { return statusBar_; }
  void ShowTip(const std::string& text) override;
  bool OpenTextBoxEditor(document::CEFADDoc& owner, pageview::CBaseCom& box) override;
  void ActivateDocumentWindow(const document::CEFADDoc& doc) override;
  // The program's one tooltip window.
  TipWindow* Tips() const { return tipWindow_; }
  ZoomBar* GetZoomBar() const { return zoomBar_; }
  // What the display scale dialog works on: the page window active in the
  // active document window, and the zoom bar.
  dialogs::DisplayScaleTarget ScaleTarget();
  QMdiArea* MdiArea() const { return mdi_; }
  QToolBar* Bar(int id) const;

  // Makes the window of a new or opened document.
  CChildFrame* CreateDocumentWindow(document::CEFADDoc& doc, bool makeVisible);
  CChildFrame* WindowOf(const document::CEFADDoc* doc) const;
  document::CEFADDoc* ActiveDocument() const;

  // The menu bar and the context menus "#0" to "#9" from the profile's menu
  // items; each item gets its command id. The items of a menu are made when
  // it first opens.
  void BuildMenuBar();
  // The context menu d with its items (none: nullptr).
  QMenu* ContextMenu(int d) const;
  // The menu with its items made (a menu of the bar or a context menu makes
  // them when it first opens); the menu itself is returned.
  QMenu* FilledMenu(QMenu* menu);
  // The index of the first menu item with the command id, or -1.
  static int FindMenuItem(std::uint32_t id);

  // A command id (WM_COMMAND): true when handled.
  bool OnCommand(int id);
  // A command the user chose with the mouse (a bar's button, a status
  // pane, a recent file): a key sequence still waiting for its next key
  // ends first, its waiting text with it.
  bool OnChosenCommand(int id);
  // The document commands of the active document (save, save as): true
  // when handled.
  bool RouteDocumentCommand(int id);
  // A command code of a menu macro that the active document runs itself
  // while no editing window takes it: true when handled.
  bool RunDocumentCode(std::uint32_t code);
  // The timer of the close requests (-2) and other timers.
  void OnTimer(int id);
  // Runs what the model posted to the main window.
  void ProcessPostedMessages();
  // The tool bars' buttons take the state of their commands.
  void UpdateBarStates();
  // The commands the main window runs itself: whether they can run now.
  bool OwnCommand(int id);
  // Alt with a letter: the menu whose title has that letter as its mnemonic
  // opens; false when none has.
  bool OpenMenuByKey(int qtKey);
  // A later start handed over a file (host bytes): opens it; kOpenFileAnswer
  // when taken, 0 for an empty name.
  std::uint32_t OnOpenFileMessage(const std::string& hostPath);
  // A file a later start handed over (empty: none): opened, or the window
  // brought to the front, from the event loop once no dialog or menu of
  // the program waits for the user; hand-offs never open inside another
  // open.
  void QueueHandOff(std::string hostPath);
  // A message left by the loader: the stored string with "%d" replaced by
  // the number, in a box of the given style.
  void ShowStoredMessage(int stringId, unsigned style, int number);
  // The docking and visibility of the bars in the profile.
  void LoadOrSaveBarState(bool save);
  void FloatLinkBar();
  // "%u,%u,%u,%u,%u" of the window into the settings.
  void StorePlacement();
  // What follows the input of a moment: the state panes (gone without a
  // document) and the title. Runs whenever the event loop waits.
  void UpdateIdleState();
  // The title: "EFAD2000", with the active document's after " - ".
  void UpdateTitle() override;
  QString WantedTitle() const;

  // The text of a stored message (GBK); empty when unknown.
  static std::string StoredString(int stringId);
  // The stored text with each "%d" replaced by the number.
  static std::string FormatStoredMessage(std::string_view text, int number);

  // --- menus at run time ------------------------------------------------------------
  // The document window last active, or none.
  CChildFrame* ActiveChildFrame() const;
  // The kind of the active editing window.
  ActiveViewKind ActiveView() const;
  // What the enabling rules of the menu items look at.
  MenuStateContext MenuContext() const;
  struct MenuItemState {
    bool enabled = false;
    bool checked = false;
    bool checkable = false;
  };
  // The state of the run-time menu item of the command id (40000 and up).
  MenuItemState RunTimeMenuItemState(std::uint32_t id);
  // The state of a command of the window program (check -1 for none, else
  // 0 or 1); false when no window handles it (it is then disabled).
  bool FrameCommandState(int id, bool& enabled, int& check);
  // Sets the state of the run-time items of a menu about to open; the menu
  // of the recent-file item lists the recent files, the menu of the window
  // commands the open document windows.
  void UpdateMenuPopup(QMenu* popup);
  void OnInitMenuPopup(QMenu* popup);
  void OnEnterMenuLoop(bool trackPopup);
  void OnExitMenuLoop(bool trackPopup);
  // Gives the keys back to the active editing window when nothing holds
  // them (after a menu or a dialog): from the menu bar when asked, too.
  void RestoreEditingFocus(bool fromMenuBar);
  int CountFirstUntitledMenus() const;
  int CountMenuTitles() const;
  // The menu opened last, counted among the titled menus.
  int PopupIndex() const { return popupIndex_; }
  int MenuLoop() const { return menuLoop_; }
  void OnTemplateManager();
  // The editing windows answer the state of their commands here: true when
  // the id is theirs.
  std::function<bool(int id, bool& enabled, int& check)> onUpdateCommand;
  // The editing windows add what they know to the rules' context.
  std::function<void(MenuStateContext&)> menuContextHook;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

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
  ZoomBar* zoomBar_ = nullptr;
  QComboBox* zoomCombo_ = nullptr;
  bool pumpScheduled_ = false;
  std::array<QMenu*, 10> contextMenus_{};
  QMenu* recentFilesMenu_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  void FillRecentFiles(QMenu* popup);
  void FillWindowList(QMenu* popup);
  int AppendMenuItems(QMenu* menu, QMenuBar* bar, int index, int last);
  int MakeMenuItems(QMenu* popup, int index, int last, bool note = true);
  // Whether a menu holds the recent-file item; the titles of the menus that
  // hold it and the window commands (-1: none).
  bool recentFilesItem_ = false;
  int recentFilesTitle_ = -1;
  int windowListTitle_ = -1;
  void WatchMenuBarPopup(QMenu* popup);
  void WatchContextPopup(QMenu* popup);
  int popupIndex_ = 0;
  int menuLoop_ = 0;
  void ProcessHandOffs();
  std::deque<std::string> handOffs_;
  bool handingOff_ = false;
  bool titleCheckPending_ = false;
  // The title is being set here (the document area may answer at once).
  bool settingTitle_ = false;
};

}  // namespace app
