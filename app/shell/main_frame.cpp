#include "app/shell/main_frame.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QKeySequence>
#include <QMetaObject>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <cstdio>

#include "app/profile/key_bindings.h"
#include "app/profile/macro_runner.h"
#include "app/shell/child_frame.h"
#include "app/shell/dock_frame.h"
#include "app/shell/efad_app.h"
#include "app/shell/frame_tool_bar.h"
#include "app/shell/single_instance.h"
#include "app/shell/splash_window.h"
#include "app/shell/status_bar.h"
#include "app/shell/tip_window.h"
#include "app/shell/zoom_bar.h"
#include "app/textview/text_view.h"
#include "dialogs/program/about_dialog.h"
#include "dialogs/program/display_scale_dialog.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "platform/cp936.h"
#include "platform/key_state.h"
#include "platform/profile_store.h"
#include "platform/prompter.h"
#include "platform/qt/qt_font_faces.h"
#include "platform/qt/qt_key_codes.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window_util.h"

namespace app {

namespace {

struct BarButton {
  int id;
  const char* tip;  // UTF-8; nullptr for a separator
};

// clang-format off
constexpr BarButton kToolBarButtons[] = {
    {57600, "新建"}, {57601, "打开"}, {57603, "保存"}, {0, nullptr}, {32820, "下一文件"},
    {32794, "转换编辑窗口"}, {32830, "改变组合编辑窗口排列方式"}, {32772, "控制码开关"},
    {32966, "当前控制状态"}, {0, nullptr}, {32796, "插入打印修饰"}, {57609, "打印预览"}, {57607, "打印"},
    {0, nullptr}, {57643, "撤消"}, {57644, "重复"}, {0, nullptr}, {32835, "改变块类型"}, {57635, "剪切"},
    {57634, "复制"}, {57637, "粘贴"}, {0, nullptr}, {32852, "查找替换"}, {32834, "插入符号"},
    {32847, "插入指定参数表格"}, {32821, "鼠标拖动法表格"}, {32822, "画细表格线"}, {32824, "抹除表格线"},
    {32851, "自动计算"}};
constexpr BarButton kFormatBarButtons[] = {
    {32857, "中文字体"}, {32873, "西文字体"}, {32859, "标准字号"}, {32886, "缩小字号"}, {32885, "放大字号"},
    {0, nullptr}, {32860, "字体修饰"}, {32855, "字单色前景"}, {32874, "字前景花样"}, {32872, "字背景"},
    {157, "字划线"}, {32870, "字阴影"}, {32875, "表格前景色"}, {32863, "字间距"}, {32865, "行间距"},
    {0, nullptr}, {32924, "居中/右齐"}, {32925, "段重组"}, {32926, "全文段重组"}, {32927, "段重组块"},
    {0, nullptr}, {32866, "字符升高"}, {32876, "字符后退"}, {32961, "插入横向定位控制码"}, {32963, "字符加重"}};
constexpr BarButton kLinkBarButtons[] = {
    {32896, "到前跳转位置"}, {32897, "到后跳转位置"}, {32898, "到最前跳转位置"}, {32899, "到最后跳转位置"},
    {0, nullptr}, {32929, "文件首"}, {32930, "上半页"}, {32931, "下半页"}};
// clang-format on

struct StoredText {
  int id;
  const char* text;  // UTF-8
};
constexpr StoredText kStoredStrings[] = {
    {158, "文档被损坏或当前EFAD版本不能识别,只能读出部分数据!"},
    {161, "文档中发现当前版本EFAD不能解释的数据段,该数据已被忽略,您应尝试用更新版本的EFAD来打开本文档."},
    {162, "由于内存不足,文档中的某些对象不能被创建."},
    {163, "由于内存不足或当前EFAD版本不能识别或者其它原因,文档中的某些OLE对象不能被创建."},
    {164, "当前文档为新版本的EFAD所生成,文档中的某些数据将不能被读入,文档与当前EFAD的版本差异值为%d."},
};

}  // namespace

CMainFrame::CMainFrame(CEFADApp& app) : app_(app) {
  // The bars, panes and windows made below measure and draw their text in
  // the family the application's font is drawn in.
  setFont(platform::DrawnApplicationFont());
  setWindowTitle(QStringLiteral("EFAD2000"));
  setObjectName(QStringLiteral("EFAD2000"));
  mdi_ = new QMdiArea(this);
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdi_);
  statusBar_ = new MainStatusBar(this);
  setStatusBar(statusBar_);
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
    UpdateTitle();
    if (auto* frame = qobject_cast<CChildFrame*>(w)) frame->UpdateStatusPanes();
  });
  statusBar_->onPaneClicked = [this](int id) { OnChosenCommand(id); };
  // The greeting of the program until the first command reports.
  statusBar_->SetPaneText(0, document::CommandStatusText());
  BuildMenuBar();
  CreateBars();
  if (!platform::IsShiftKeyDown()) LoadOrSaveBarState(false);
  tipWindow_ = new TipWindow();
  tipWindow_->Create(this);

  CEFADApp::Placement placement;
  if (app_.ReadWindowPlacement(placement) && !placement.maximised)
    setGeometry(placement.left, placement.top, placement.right - placement.left, placement.bottom - placement.top);

  // The zoom bar speaks to the page window of the active document window
  // while it is the active view.
  app_.pageZoomHandler = [this](int code, std::string_view text, int& x, int& y) {
    pageview::CMainView* page = app_.GetActivePageView();
    if (!page) return static_cast<int>(kZoomNoPageView);
    switch (code) {
      case kZoomHasFocus: return page->HandleZoomBarMessage(code, &x);
      case kZoomGetFactors: {
        int factors[2] = {0, 0};
        const int result = page->HandleZoomBarMessage(code, factors);
        x = factors[0];
        y = factors[1];
        return result;
      }
      case kZoomSetText: {
        const std::string zero(text);
        return page->HandleZoomBarMessage(code, const_cast<char*>(zero.c_str()));
      }
      default: return page->HandleZoomBarMessage(code, nullptr);
    }
  };

  // Whenever the program waits for input, the state panes and the title
  // catch up with what the last input did.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { UpdateIdleState(); });

  document::TheMainWindowQueue().onPosted = [this] {
    if (pumpScheduled_) return;
    pumpScheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { ProcessPostedMessages(); }, Qt::QueuedConnection);
  };
  SetDocumentWindowHost(this);
}

CMainFrame::~CMainFrame() {
  // Document windows still waiting for their deletion go with the main
  // window's children: their signals no longer reach the half-destroyed
  // main window.
  if (mdi_)
    for (QMdiSubWindow* w : mdi_->subWindowList()) w->disconnect(this);
  if (TheDocumentWindowHost() == this) SetDocumentWindowHost(nullptr);
  document::TheMainWindowQueue().onPosted = nullptr;
  app_.pageZoomHandler = nullptr;
}

namespace {

// Runs a macro of a menu item where no editing window takes it yet: the
// commands of the main window run, typing goes nowhere.
class FrameExecutor : public MacroExecutor {
 public:
  explicit FrameExecutor(CEFADApp& app) : app_(app) {}
  void ExecuteCommand(CommandCode code) override {
    if (app_.MainFrame() && app_.MainFrame()->RunDocumentCode(code)) return;
    app_.ExecuteFrameCommand(code);
  }
  void InsertTextAtCaret(std::string_view) override {}

 private:
  CEFADApp& app_;
};

std::uint32_t SingleCode(const Macro* macro) {
  if (!macro || macro->size() < 2) return 0;
  const std::uint32_t first = (*macro)[0] | ((*macro)[1] << 8);
  const bool single = macro->size() < 4 || ((*macro)[2] == 0 && (*macro)[3] == 0);
  return single ? first : 0;
}

constexpr std::uint32_t Code(const char (&s)[3]) {
  return (static_cast<unsigned char>(s[0]) << 8) | static_cast<unsigned char>(s[1]);
}

}  // namespace

int CMainFrame::FindMenuItem(std::uint32_t id) {
  const int last = std::min(theMenuItems.GetLastIndex(), 1999);
  for (int i = 0; i <= last; ++i)
    if (theMenuItems.GetItem(i)->commandId == id) return i;
  return -1;
}

namespace {

// The index of the title whose items a menu of the bar or a context menu
// still has to make (they are made when it first opens).
constexpr char kItemsToMake[] = "efadItemsToMake";

bool IsContextTitle(const MenuItemRecord& title, int& d) {
  const std::string text = title.text.value_or(std::string());
  if (text.size() != 2 || text[0] != '#' || text[1] < '0' || text[1] > '9') return false;
  d = text[1] - '0';
  return true;
}

}  // namespace

void CMainFrame::BuildMenuBar() {
  QMenuBar* bar = menuBar();
  bar->clear();
  recentFilesItem_ = false;
  recentFilesTitle_ = -1;
  windowListTitle_ = -1;
  recentFilesMenu_ = nullptr;
  windowMenu_ = nullptr;
  const int last = std::min(theMenuItems.GetLastIndex(), 1999);
  int index = 0;
  while (index <= last) index = AppendMenuItems(nullptr, bar, index, last);
}

int CMainFrame::AppendMenuItems(QMenu* parent, QMenuBar* bar, int index, int last) {
  MenuItemRecord* title = theMenuItems.GetItem(index);
  title->commandId = kNoCommandId;
  const std::string titleText = title->text.value_or(std::string());
  int context = -1;
  IsContextTitle(*title, context);
  auto* popup = new QMenu(platform::FromGbk(titleText.empty() ? std::string(" ") : titleText), this);
  // A menu of the bar and a context menu make their items when they first
  // open (before their state is set below); a submenu is made with its
  // menu. The command ids of the items are given out now all the same.
  const bool later = parent == nullptr;
  if (later) {
    popup->setProperty(kItemsToMake, index);
    connect(popup, &QMenu::aboutToShow, this, [this, popup] { FilledMenu(popup); });
  }
  // The active document window decides which items are enabled and checked.
  connect(popup, &QMenu::aboutToShow, this, [this, popup] {
    auto* frame = qobject_cast<CChildFrame*>(mdi_->activeSubWindow());
    for (QAction* a : popup->actions()) {
      if (!a->data().isValid()) continue;
      const CChildFrame::CommandState state =
          frame ? frame->UpdateCommand(a->data().toInt(), false) : CChildFrame::CommandState{};
      a->setEnabled(state.enabled);
      a->setCheckable(state.check >= 0);
      if (state.check >= 0) a->setChecked(state.check == 1);
    }
  });
  const int i = MakeMenuItems(later ? nullptr : popup, index, last);
  if (context >= 0) {
    delete contextMenus_[static_cast<std::size_t>(context)];
    contextMenus_[static_cast<std::size_t>(context)] = popup;
    WatchContextPopup(popup);
  } else if (parent) {
    popup->setTitle(platform::FromGbk(titleText));
    parent->addMenu(popup);
    connect(popup, &QMenu::aboutToShow, this, [this, popup] { UpdateMenuPopup(popup); });
  } else if (bar) {
    bar->addMenu(popup);
    WatchMenuBarPopup(popup);
  }
  return i;
}

QMenu* CMainFrame::FilledMenu(QMenu* menu) {
  if (!menu) return menu;
  bool waiting = false;
  const int index = menu->property(kItemsToMake).toInt(&waiting);
  if (!waiting) return menu;
  menu->setProperty(kItemsToMake, QVariant());
  MakeMenuItems(menu, index, std::min(theMenuItems.GetLastIndex(), 1999));
  return menu;
}

QMenu* CMainFrame::ContextMenu(int d) const {
  QMenu* menu = contextMenus_[static_cast<std::size_t>(d)];
  return menu ? const_cast<CMainFrame*>(this)->FilledMenu(menu) : nullptr;
}

int CMainFrame::MakeMenuItems(QMenu* popup, int index, int last, bool note) {
  // Without a pop-up only the command ids are given out (and, when asked,
  // the menus that hold the recent files and the window list noted); with
  // one its items are made. Both take the same way through the items.
  const int level = theMenuItems.GetItem(index)->level;
  int i = index + 1;
  while (i <= last) {
    MenuItemRecord* item = theMenuItems.GetItem(i);
    item->commandId = kNoCommandId;
    if (item->level <= level) break;
    const MenuItemRecord* next = i + 1 <= last ? theMenuItems.GetItem(i + 1) : nullptr;
    if (next && next->level > item->level) {
      // A submenu: made with its menu; one titled as a context menu is
      // made at once, where the menus are counted.
      int context = -1;
      const bool contextTitle = IsContextTitle(*item, context);
      if (popup && !contextTitle) i = AppendMenuItems(popup, nullptr, i, last);
      else if (!popup && contextTitle && note) i = AppendMenuItems(nullptr, nullptr, i, last);
      else i = MakeMenuItems(nullptr, i, last, note && !popup);
      continue;
    }
    if (item->level != level + 1) break;
    if (item->text) {
      std::uint32_t id = 40000 + static_cast<std::uint32_t>(i);
      switch (SingleCode(item->macro)) {
        case Code("29"): id = 57653; break;
        case Code("E4"):
          id = 57616;
          if (popup) {
            if (recentFilesTitle_ == index) recentFilesMenu_ = popup;
          } else if (note) {
            recentFilesItem_ = true;
            recentFilesTitle_ = index;
          }
          break;
        case Code("E8"): id = 57872; break;
        // The menu of the window commands also lists the open windows.
        case Code("G3"): id = 57650; break;
        case Code("G4"): id = 57651; break;
        case Code("G5"): id = 57649; break;
        default: break;
      }
      if (id == 57650 || id == 57651 || id == 57649) {
        if (!popup) {
          if (note) windowListTitle_ = index;
        } else if (windowListTitle_ == index) windowMenu_ = popup;
      }
      item->commandId = id;
      if (popup) {
        QAction* a = popup->addAction(platform::FromGbk(*item->text));
        a->setData(static_cast<int>(id));
        if (item->help) {
          const std::string& h = *item->help;
          const std::string prompt = !h.empty() && h[0] == '^' ? h : "^4" + h;
          connect(a, &QAction::hovered, this, [this, prompt] { app_.SetStatusText(prompt); });
        }
        connect(a, &QAction::triggered, this, [this, id] { OnChosenCommand(static_cast<int>(id)); });
      }
    } else if (popup) {
      popup->addSeparator();
    }
    ++i;
  }
  return i;
}

void CMainFrame::CreateBars() {
  auto make = [this](QToolBar*& bar, int id, const char* title, const BarButton* buttons, std::size_t count) {
    bar = new FrameToolBar(QString::fromUtf8(title), this);
    bar->setObjectName(QString::number(id));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (std::size_t i = 0; i < count; ++i) {
      if (!buttons[i].tip) {
        bar->addSeparator();
        continue;
      }
      // The action is whole before the bar takes it: its button is made
      // once, not made and then brought up to date for the tip and the
      // command.
      const QString tip = QString::fromUtf8(buttons[i].tip);
      auto* a = new QAction(tip, bar);
      a->setToolTip(tip);
      const int cmd = buttons[i].id;
      a->setData(cmd);
      connect(a, &QAction::triggered, this, [this, cmd] { OnChosenCommand(cmd); });
      bar->addAction(a);
    }
  };
  make(toolBar_, kToolBarId, "工具条", kToolBarButtons, std::size(kToolBarButtons));
  addToolBar(Qt::TopToolBarArea, toolBar_);

  zoomBar_ = new ZoomBar(app_, this);
  zoomCombo_ = zoomBar_->Combo();
  addToolBar(Qt::TopToolBarArea, zoomBar_);

  make(formatBar_, kFormatBarId, "格式条", kFormatBarButtons, std::size(kFormatBarButtons));
  addToolBar(Qt::LeftToolBarArea, formatBar_);
  formatBar_->setOrientation(Qt::Vertical);

  make(linkBar_, kTextLinkBarId, "文本链接条", kLinkBarButtons, std::size(kLinkBarButtons));
  // Floating bars keep a corner on the screen.
  auto* keeper = new CDockFrameWnd(this);
  for (QToolBar* bar : std::initializer_list<QToolBar*>{toolBar_, zoomBar_, formatBar_, linkBar_}) {
    if (bar) bar->installEventFilter(keeper);
  }
  addToolBar(Qt::TopToolBarArea, linkBar_);
  FloatLinkBar();
  linkBar_->hide();
  // The buttons follow the state of their commands in the active view, as
  // the menu items do, a few times a second while the program idles.
  auto* idle = new QTimer(this);
  idle->setInterval(250);
  connect(idle, &QTimer::timeout, this, [this] { UpdateBarStates(); });
  idle->start();
}

void CMainFrame::UpdateBarStates() {
  for (QToolBar* bar : {toolBar_, formatBar_, linkBar_}) {
    if (!bar) continue;
    for (QAction* a : bar->actions()) {
      bool ok = false;
      const int id = a->data().toInt(&ok);
      if (!ok || id == 0) continue;
      bool enabled = true;
      int check = -1;
      if (!FrameCommandState(id, enabled, check)) enabled = OwnCommand(id);
      a->setEnabled(enabled);
      a->setCheckable(check >= 0);
      if (check >= 0) a->setChecked(check == 1);
    }
  }
}

bool CMainFrame::OwnCommand(int id) {
  switch (id) {
    case 57600:
    case 57601:
    case 32820:
    case 32831:
    case 32825: return true;
    case 57603:
    case 57607:
    case 57609:
    case 32794:
    case 32830: return ActiveDocument() != nullptr;
    default: return false;
  }
}

void CMainFrame::FloatLinkBar() {
  // The text link bar starts as a small window of its own near the top of
  // the screen; the main window's layout leaves out a bar that is a window,
  // and the stored bar state records it as floating. The user docks it by
  // dragging it onto an edge.
  linkBar_->setOrientation(Qt::Horizontal);
  linkBar_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  linkBar_->move(550, 30);
}

QToolBar* CMainFrame::Bar(int id) const {
  switch (id) {
    case kToolBarId: return toolBar_;
    case kFormatBarId: return formatBar_;
    case kTextLinkBarId: return linkBar_;
    case kZoomBarId: return zoomBar_;
    default: return nullptr;
  }
}

void CMainFrame::ToggleBar(int id) {
  if (id == kStatusBarId) {
    statusBar_->setVisible(!statusBar_->isVisibleTo(this));
    return;
  }
  if (QToolBar* bar = Bar(id)) bar->setVisible(!bar->isVisibleTo(this));
}

CChildFrame* CMainFrame::CreateDocumentWindow(document::CEFADDoc& doc, bool makeVisible) {
  auto* w = new CChildFrame(doc);
  mdi_->addSubWindow(w);
  // Maximised or not, the main window's title names the document its way.
  connect(w, &QMdiSubWindow::windowStateChanged, this, [this] { UpdateTitle(); });
  if (makeVisible) {
    w->showMaximized();
    mdi_->setActiveSubWindow(w);
  }
  UpdateTitle();
  return w;
}

CChildFrame* CMainFrame::WindowOf(const document::CEFADDoc* doc) const {
  for (QMdiSubWindow* s : mdi_->subWindowList()) {
    auto* w = qobject_cast<CChildFrame*>(s);
    if (w && w->Document() == doc) return w;
  }
  return nullptr;
}

document::CEFADDoc* CMainFrame::ActiveDocument() const {
  auto* w = qobject_cast<CChildFrame*>(mdi_->activeSubWindow());
  if (!w) {
    const auto list = mdi_->subWindowList(QMdiArea::ActivationHistoryOrder);
    if (!list.isEmpty()) w = qobject_cast<CChildFrame*>(list.back());
  }
  return w ? w->Document() : nullptr;
}

void CMainFrame::ShowTip(const std::string& text) {
  if (tipWindow_) tipWindow_->ShowTip(text);
}

bool CMainFrame::OpenTextBoxEditor(document::CEFADDoc& owner, pageview::CBaseCom& box) {
  return app_.OpenTextBoxEditor(owner, box);
}

void CMainFrame::ActivateDocumentWindow(const document::CEFADDoc& doc) {
  CChildFrame* w = WindowOf(&doc);
  if (!w) return;
  if (w->isMinimized()) w->showNormal();
  mdi_->setActiveSubWindow(w);
}

void CMainFrame::UpdateIdleState() {
  CChildFrame* child = ActiveChildFrame();
  const bool document = child && child->Document();
  statusBar_->SetPanesAvailable(document);
  if (document) child->UpdateStatusPanes();
  UpdateTitle();
  // A closed dialog or menu may leave the window with no widget taking the
  // keys: they go to the editing window.
  RestoreEditingFocus(false);
}

QString CMainFrame::WantedTitle() const {
  // The program's name, and the active document's: a maximised document
  // window lends the main window its own title between brackets, another
  // one its document's title. While another window has the activation (a
  // dialog, a menu, another program) the document area names no active
  // window; the title still names the document window that was active last.
  QString title = QStringLiteral("EFAD2000");
  CChildFrame* child = mdi_ ? ActiveChildFrame() : nullptr;
  if (!child || !child->Document()) return title;
  if (child->isMaximized()) return title + QStringLiteral(" - [") + child->windowTitle() + ']';
  return title + QStringLiteral(" - ") + CChildFrame::Caption(*child->Document());
}

void CMainFrame::UpdateTitle() {
  // Every document window's title follows its document (a save may rename
  // more than the active one's: a text box's editor saves its owner).
  if (mdi_)
    for (QMdiSubWindow* s : mdi_->subWindowList())
      if (auto* child = qobject_cast<CChildFrame*>(s)) child->RefreshTitle();
  const QString title = WantedTitle();
  if (windowTitle() == title) return;
  settingTitle_ = true;
  setWindowTitle(title);
  settingTitle_ = false;
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The document area adds the title of a maximised window to the main
  // window's title by itself, once more after every change: the one title
  // is put back once the change is done. What the document area makes of
  // a title set here stays: setting it again would start the two off
  // against each other, each title change a message to the window manager.
  if (event->type() == QEvent::WindowTitleChange && !settingTitle_ && !titleCheckPending_ &&
      windowTitle() != WantedTitle()) {
    titleCheckPending_ = true;
    QTimer::singleShot(0, this, [this] {
      titleCheckPending_ = false;
      UpdateTitle();
    });
  }
}

bool CMainFrame::OnChosenCommand(int id) {
  if (!theKeyBindings.FormatPendingKeys().empty()) {
    theKeyBindings.ResetPending();
    document::CommandStatusText() = document::ReadyStatusText();
    app_.SetStatusText(document::CommandStatusText());
  }
  return OnCommand(id);
}

bool CMainFrame::OnCommand(int id) {
  switch (id) {
    case kCommandOpenPendingDatabase:
      // The table (and report sample) named at start-up, on a document of
      // its own that lives for the command.
      if (!app_.m_pendingDatabase.empty()) app_.BrowseTableOnOwnDocument(app_.m_pendingDatabase, app_.m_sampleFile);
      app_.m_pendingDatabase.clear();
      app_.m_sampleFile.clear();
      return true;
    case document::kCommandReportLoadProblem: {
      auto& s = document::TheAppState();
      ShowStoredMessage(s.loadProblemMessageId, s.loadProblemStyle, s.loadProblemNumber);
      return true;
    }
    case document::kCommandReportNewerVersion: {
      auto& s = document::TheAppState();
      ShowStoredMessage(s.newerVersionMessageId, s.newerVersionStyle, s.newerVersionDistance);
      return true;
    }
    case kCommandAutoSaveBackup: app_.WriteBackup(); return true;
    case 32820: platform::ActivateNextDocumentWindow(mdi_); return true;
    case 32831: SaveAllDocuments(); return true;
    case 32825: OnTemplateManager(); return true;
    case ZoomBar::kScaleDialogCommand: dialogs::RunDisplayScaleDialog(this, ScaleTarget()); return true;
    case kToolBarId:
    case kStatusBarId:
    case kFormatBarId:
    case kTextLinkBarId:
    case kZoomBarId: ToggleBar(id); return true;
    case 57650: mdi_->cascadeSubWindows(); return true;
    case 57651: mdi_->tileSubWindows(); return true;
    case 57649: return true;  // icons arrange themselves
    case 57600: app_.OnFileNew(); return true;
    case 57601: app_.OnFileOpen(); return true;
    case 57665: app_.OnAppExit(); return true;
    case 57670: app_.OnHelp(); return true;
    // The help of this program is its help document: 使用帮助 opens it, and
    // 搜寻帮助 opens it and asks what to look for in it.
    case 57668: app_.OnHelp(); return true;
    case 57667:
      if (document::CEFADDoc* help = app_.OnHelp())
        if (CChildFrame* window = WindowOf(help))
          if (CEFADView* text = window->FirstTextView()) {
            window->SetActiveView(text);
            text->ExecuteCommand(MakeCommandCode('D', '4'));
            app_.SetStatusText(document::CommandStatusText());
          }
      return true;
    case 57664: app_.OnAppAbout(); return true;
    case 32826: {
      dialogs::UserNoticeDialog notice(this);
      notice.exec();
      return true;
    }
    default: break;
  }
  if (RouteDocumentCommand(id)) return true;
  if (id >= 57616 && id <= 57631) return app_.OnOpenRecentFile(id);
  // The document window and its active view take the commands they know.
  if (auto* frame = qobject_cast<CChildFrame*>(mdi_->activeSubWindow()))
    if (frame->OnCommand(id)) return true;
  if (id >= 40000 && id <= 42000) {
    // A run-time menu item: its macro runs in the active view of the active
    // document window, the page window or a text window, whichever has the
    // focus; without a document window the main window's own commands run.
    const int index = FindMenuItem(static_cast<std::uint32_t>(id));
    const MenuItemRecord* item = index >= 0 ? theMenuItems.GetItem(index) : nullptr;
    if (item && item->macro) {
      FrameExecutor executor(app_);
      if (CChildFrame* frame = ActiveChildFrame()) frame->RunMacro(*item->macro, executor);
      else RunMacro(*item->macro, executor);
    }
    return true;
  }
  return false;
}

void CMainFrame::OnTimer(int id) {
  if (id == document::kTimerCloseFlaggedDocuments) {
    // A dialog or menu is open (it may belong to the window that is to
    // close, which would go from under it): the close waits for it. A
    // dialog just answered is hidden while its loop still runs out the
    // events of this round, and the command that showed it still goes on
    // after it: the close is made from the next round.
    auto closeWaiting = [] {
      if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        QTimer::singleShot(200,
                           [] { document::TheMainWindowQueue().PostTimer(document::kTimerCloseFlaggedDocuments); });
        return true;
      }
      return false;
    };
    if (closeWaiting()) return;
    QTimer::singleShot(0, this, [this, closeWaiting] {
      if (closeWaiting()) return;
      document::CEFADDoc::CloseRequestedDocuments(app_.Documents());
      UpdateTitle();
    });
    return;
  }
  UpdateTitle();
}

void CMainFrame::ProcessPostedMessages() {
  pumpScheduled_ = false;
  for (const document::MainWindowMessage& m : document::TheMainWindowQueue().TakeAll()) {
    if (m.kind == document::MainWindowMessage::kTimer) {
      OnTimer(m.id);
      continue;
    }
    if (m.id == document::kCommandReflowAfterLoad) {
      // The active view reforms the converted document (ReformAll).
      if (CChildFrame* frame = ActiveChildFrame()) frame->OnCommand(m.id);
      continue;
    }
    OnCommand(m.id);
  }
}

bool CMainFrame::OpenMenuByKey(int key) {
  if (key < Qt::Key_A || key > Qt::Key_Z) return false;
  QMenuBar* bar = menuBar();
  for (QAction* a : bar->actions()) {
    if (!a->menu() || !a->isVisible()) continue;
    if (QKeySequence::mnemonic(a->text()) != QKeySequence(Qt::ALT | static_cast<Qt::Key>(key))) continue;
    bar->setActiveAction(a);
    return true;
  }
  return false;
}

std::uint32_t CMainFrame::OnOpenFileMessage(const std::string& hostPath) {
  if (!hostPath.empty()) app_.OpenDocumentFile(platform::Utf8ToGbk(hostPath));
  // The user who started the program again looks for this window.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  return hostPath.empty() ? 0 : kOpenFileAnswer;
}

void CMainFrame::QueueHandOff(std::string hostPath) {
  handOffs_.push_back(std::move(hostPath));
  ProcessHandOffs();
}

void CMainFrame::ProcessHandOffs() {
  if (handingOff_ || handOffs_.empty()) return;
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
    // A question, dialog or menu is open: the files wait for it.
    QTimer::singleShot(200, this, [this] { ProcessHandOffs(); });
    return;
  }
  handingOff_ = true;
  while (!handOffs_.empty()) {
    const std::string path = std::move(handOffs_.front());
    handOffs_.pop_front();
    OnOpenFileMessage(path);
  }
  handingOff_ = false;
}

std::string CMainFrame::StoredString(int stringId) {
  for (const StoredText& s : kStoredStrings)
    if (s.id == stringId) return platform::G(s.text);
  return {};
}

std::string CMainFrame::FormatStoredMessage(std::string_view text, int number) {
  // Only "%d" is filled in; every other byte, "%" included, stays as stored.
  std::string out;
  const std::string n = std::to_string(number);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
      out += n;
      ++i;
      continue;
    }
    out += text[i];
  }
  if (out.size() > 999) out.resize(999);
  return out;
}

void CMainFrame::ShowStoredMessage(int stringId, unsigned style, int number) {
  const std::string text = StoredString(stringId);
  if (text.empty()) return;
  platform::AfxMessageBox(FormatStoredMessage(text, number), style);
}

void CMainFrame::LoadOrSaveBarState(bool save) {
  // Section "EFADTBP(-273821500)": the magic as a signed number.
  const std::string section = "EFADTBP(" + std::to_string(static_cast<std::int32_t>(0xEFADD0C4u)) + ")";
  platform::ProfileStore& profile = platform::CurrentProfile();
  if (save) {
    const QByteArray state = saveState();
    profile.WriteBinary(section, "State",
                        std::span(reinterpret_cast<const std::uint8_t*>(state.constData()), state.size()));
    return;
  }
  if (auto state = profile.GetBinary(section, "State"))
    restoreState(QByteArray(reinterpret_cast<const char*>(state->data()), static_cast<qsizetype>(state->size())));
}

void CMainFrame::StorePlacement() {
  const QRect r = frameGeometry();
  char text[45];
  std::snprintf(text, sizeof text, "%u,%u,%u,%u,%u", isMaximized() ? 1u : 0u, static_cast<unsigned>(r.left()),
                static_cast<unsigned>(r.top()), static_cast<unsigned>(r.right() + 1),
                static_cast<unsigned>(r.bottom() + 1));
  auto& target = document::theAppSettingsExtra.windowPlacement;
  target.fill(0);
  std::copy_n(text, std::min(std::strlen(text), target.size() - 1), target.begin());
}

void CMainFrame::keyPressEvent(QKeyEvent* event) {
  // No document window: the profile's keys run the program's own commands
  // (new, open, exit and the like); typing goes nowhere.
  if (!ActiveChildFrame()) {
    const std::uint32_t code = platform::KeyCodeFromEvent(*event);
    if (code != 0) {
      const Macro* macro = nullptr;
      int first = 0;
      const bool wasPending = !theKeyBindings.FormatPendingKeys().empty();
      const int n = theKeyBindings.MatchKey(code, macro, first);
      if (n > 0) {
        app_.SetStatusText(PendingKeysStatusText(theKeyBindings, n));
        return;
      }
      if (n < 0 && wasPending) app_.SetStatusText(document::ReadyStatusText());
      if (n == 0 && macro) {
        FrameExecutor executor(app_);
        document::CommandStatusText() = document::ReadyStatusText();
        RunMacro(*macro, executor);
        app_.SetStatusText(document::CommandStatusText());
        return;
      }
    }
  }
  QMainWindow::keyPressEvent(event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // Shift held: the bar state and the placement stay as they were stored.
  app_.m_shiftAtClose = platform::IsShiftKeyDown() ? 1 : 0;
  if (!app_.m_shiftAtClose) {
    linkBar_->hide();  // the text link bar is always stored hidden
    LoadOrSaveBarState(true);
    StorePlacement();
  }
  for (document::CDocumentBase* d : app_.Documents().Documents()) {
    if (!d->SaveModified()) {
      event->ignore();
      return;
    }
  }
  // The window closes: what the splash window covered is not painted again.
  SplashWindow::HideSplashScreen(false);
  app_.Documents().CloseAll();
  event->accept();
}

dialogs::DisplayScaleTarget CMainFrame::ScaleTarget() {
  dialogs::DisplayScaleTarget target;
  target.activePageView = [this]() -> pageview::CMainView* {
    CChildFrame* frame = ActiveChildFrame();
    return frame ? qobject_cast<pageview::CMainView*>(frame->GetActiveView()) : nullptr;
  };
  target.applyZoomText = [this](std::string_view text) {
    if (ZoomBar* bar = GetZoomBar()) bar->ApplyText(text);
  };
  return target;
}

}  // namespace app
