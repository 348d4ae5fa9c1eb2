// The menus of the main window at run time: the enabled and checked state
// of the profile's menu items, the bookkeeping of the menu loop, the menu
// that was opened last, the menu bar opened from the keyboard, and the own
// commands that open the template library and the user notice.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "app/profile/command_table.h"
#include "app/profile/key_bindings.h"
#include "app/shell/child_frame.h"
#include "app/shell/efad_app.h"
#include "app/shell/main_frame.h"
#include "app/shell/menu_item_state.h"
#include "app/shell/recent_file_list.h"
#include "app/shell/status_bar.h"
#include "dialogs/program/template_manager_dialog.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/links.h"
#include "editing/block_clipboard.h"
#include "pageobjects/rect_com.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"

namespace app {

namespace {

std::uint32_t SingleCodeOf(const Macro* macro) {
  if (!macro || macro->size() < 2) return 0;
  const std::uint32_t first = (*macro)[0] | ((*macro)[1] << 8);
  if (first == 0) return 0;
  const bool single = macro->size() < 4 || ((*macro)[2] == 0 && (*macro)[3] == 0);
  return single ? first : 0;
}

}  // namespace

CChildFrame* CMainFrame::ActiveChildFrame() const {
  auto* frame = qobject_cast<CChildFrame*>(mdi_->activeSubWindow());
  if (!frame) {
    const auto list = mdi_->subWindowList(QMdiArea::ActivationHistoryOrder);
    if (!list.isEmpty()) frame = qobject_cast<CChildFrame*>(list.back());
  }
  return frame;
}

bool CEFADApp::OpenMenuByKey(int qtKey) { return mainFrame_ && mainFrame_->OpenMenuByKey(qtKey); }

pageview::CMainView* CEFADApp::GetActivePageView() const {
  const CChildFrame* frame = mainFrame_ ? mainFrame_->ActiveChildFrame() : nullptr;
  return frame && frame->Document() ? frame->ActivePageView() : nullptr;
}

ActiveViewKind CMainFrame::ActiveView() const {
  const CChildFrame* frame = ActiveChildFrame();
  if (!frame || !frame->Document()) return ActiveViewKind::kNone;
  if (frame->ActiveTextView()) return ActiveViewKind::kText;
  QWidget* view = frame->GetActiveView();
  return view && view == static_cast<QWidget*>(frame->PageView()) ? ActiveViewKind::kPage : ActiveViewKind::kNone;
}

MenuStateContext CMainFrame::MenuContext() const {
  MenuStateContext c;
  c.view = ActiveView();
  if (const document::CEFADDoc* doc = ActiveDocument()) {
    c.blockState = doc->m_blockType;
    if (c.view == ActiveViewKind::kPage) {
      // In the page window only a temporary block lives; a dragged
      // selection rectangle counts as a rectangular block, a block dragged
      // with Shift held as a line block.
      const pageview::CMainView* page = ActiveChildFrame()->PageView();
      if (c.blockState != document::kTemporaryBlock) c.blockState = 0;
      if (c.blockState == 0 && !page->m_rectSelection.Normalized().IsEmpty()) c.blockState = 2;
      else if (c.blockState == document::kTemporaryBlock && page->m_bShiftBlock) c.blockState = 1;
      if (page->GetSelectedCount() == 1) {
        const auto* box = dynamic_cast<const pageview::CRectCom*>(page->GetSelectedObject(0));
        c.singlePropertyObject = box && (box->m_flags & pageview::kObjectPropertiesDialog);
      }
    }
    c.typesetMode = doc->m_typesetMode;
    c.undoAvailable = doc->CanUndo();
    c.killedLineAvailable = doc->m_lastKilledLine.has_value();
    c.deletedTextAvailable = doc->m_deletedText.flags != 0;
    c.canOverlayPaste = editing::CanPaste(editing::kPasteOtherPrograms | editing::kPasteOwnBlock) != 0;
  }
  for (document::CDocumentBase* d : app_.Documents().Documents()) {
    const auto* doc = dynamic_cast<const document::CEFADDoc*>(d);
    if (doc && doc->m_blockType >= document::kLineBlock && doc->m_blockType <= document::kCharBlock &&
        doc->m_blockLineCount > 0) {
      c.ownerBlockType = doc->m_blockType;
      c.ownerBlockLineCount = doc->m_blockLineCount;
      break;
    }
  }
  const document::JumpHistory& jumps = document::TheJumpHistory();
  c.jumpBack = jumps.CanGoBack();
  c.jumpForward = jumps.CanGoForward();
  c.recentFilesMenu = recentFilesItem_;
  if (menuContextHook) menuContextHook(c);
  return c;
}

bool CMainFrame::FrameCommandState(int id, bool& enabled, int& check) {
  check = -1;
  // The active document window and its view first, then this window.
  if (const CChildFrame* frame = ActiveChildFrame()) {
    const CChildFrame::CommandState s = frame->UpdateCommand(id, false);
    if (s.handled) {
      enabled = s.enabled;
      check = s.check;
      return true;
    }
  }
  if (onUpdateCommand && onUpdateCommand(id, enabled, check)) return true;
  if (id == kStatusBarId) {
    enabled = true;
    check = statusBar_->isVisibleTo(this) ? 1 : 0;
    return true;
  }
  if (QToolBar* bar = Bar(id)) {
    enabled = true;
    check = bar->isVisibleTo(this) ? 1 : 0;
    return true;
  }
  // A command no window handles is disabled.
  enabled = false;
  return false;
}

CMainFrame::MenuItemState CMainFrame::RunTimeMenuItemState(std::uint32_t id) {
  MenuItemState state;
  const ActiveViewKind view = ActiveView();
  const int index = FindMenuItem(id);
  const MenuItemRecord* item = index >= 0 ? theMenuItems.GetItem(index) : nullptr;
  if (!item) return state;
  // A code the main window carries out takes its enabling and check mark
  // from the main window.
  const auto applyFrameCommand = [&](std::uint32_t code) {
    const int frameId = FrameCommandOfMenuCode(code, view);
    if (frameId == 0) return false;
    int check = -1;
    FrameCommandState(frameId, state.enabled, check);
    state.checkable = check >= 0;
    state.checked = check == 1;
    return true;
  };
  if (view == ActiveViewKind::kNone) {
    // No editing window: the commands the program carries out itself stay,
    // a bar's with its check mark.
    const std::uint32_t code = SingleCodeOf(item->macro);
    if (code == 0 || !RunsWithoutDocument(code)) return state;
    if (code == MakeCommandCode('J', 'P')) {
      state.enabled = recentFilesItem_;
      return state;
    }
    state.enabled = true;
    applyFrameCommand(code);
    return state;
  }
  const std::uint16_t wanted = view == ActiveViewKind::kPage ? kAppliesInPageWindow : kAppliesInTextWindow;
  state.enabled = (item->flags & wanted) != 0;
  const std::uint32_t code = SingleCodeOf(item->macro);
  if (code == 0 || applyFrameCommand(code)) return state;
  if (const std::optional<bool> rule = MenuCodeRule(code, MenuContext(), state.enabled)) state.enabled = *rule;
  return state;
}

void CMainFrame::FillRecentFiles(QMenu* popup) {
  // The first entry takes the place of the profile's item (57616); the
  // others follow it (57617 on). With no entry the item shows its own text,
  // greyed.
  QAction* first = nullptr;
  for (QAction* a : popup->actions()) {
    const int id = a->data().toInt();
    if (id == 57616) first = a;
    if (id > 57616 && id <= 57631) {
      popup->removeAction(a);
      a->deleteLater();
    }
  }
  if (!first) return;
  if (!first->property("efadItemText").isValid()) first->setProperty("efadItemText", first->text());
  const RecentFileList& list = app_.RecentFiles();
  const int count = list.Count();
  if (count == 0) {
    first->setText(first->property("efadItemText").toString());
    first->setEnabled(false);
    return;
  }
  const QList<QAction*> actions = popup->actions();
  const qsizetype at = actions.indexOf(first);
  QAction* before = at + 1 < actions.size() ? actions[at + 1] : nullptr;
  for (int i = 0; i < count && i < 16; ++i) {
    const QString text = QStringLiteral("&%1 ").arg(i + 1) + platform::FromGbk(list.DisplayName(i));
    if (i == 0) {
      first->setText(text);
      first->setEnabled(true);
      continue;
    }
    auto* a = new QAction(text, popup);
    const int id = 57616 + i;
    a->setData(id);
    connect(a, &QAction::triggered, this, [this, id] { OnChosenCommand(id); });
    popup->insertAction(before, a);
  }
}

void CMainFrame::FillWindowList(QMenu* popup) {
  // The open document windows at the end of the menu, numbered, the active
  // one checked; choosing one brings it to the front.
  for (QAction* a : popup->actions()) {
    if (a->property("efadWindowList").toBool()) {
      popup->removeAction(a);
      a->deleteLater();
    }
  }
  const QList<QMdiSubWindow*> windows = mdi_->subWindowList();
  if (windows.isEmpty()) return;
  QAction* separator = popup->addSeparator();
  separator->setProperty("efadWindowList", true);
  int n = 0;
  for (QMdiSubWindow* w : windows) {
    ++n;
    if (auto* child = qobject_cast<CChildFrame*>(w)) child->RefreshTitle();
    QAction* a = popup->addAction(QStringLiteral("&%1 ").arg(n) + w->windowTitle().trimmed());
    a->setProperty("efadWindowList", true);
    a->setCheckable(true);
    a->setChecked(w == mdi_->activeSubWindow());
    QPointer<QMdiSubWindow> target(w);
    connect(a, &QAction::triggered, this, [this, target] {
      if (!target) return;
      if (target->isMinimized()) target->showNormal();
      mdi_->setActiveSubWindow(target);
    });
  }
}

void CMainFrame::UpdateMenuPopup(QMenu* popup) {
  FilledMenu(popup);
  if (popup == recentFilesMenu_) FillRecentFiles(popup);
  if (popup == windowMenu_) FillWindowList(popup);
  for (QAction* a : popup->actions()) {
    bool ok = false;
    const int id = a->data().toInt(&ok);
    if (!ok || id < static_cast<int>(kFirstMenuItemId) || id > 42000) continue;
    const MenuItemState s = RunTimeMenuItemState(static_cast<std::uint32_t>(id));
    a->setEnabled(s.enabled);
    a->setCheckable(s.checkable);
    if (s.checkable) a->setChecked(s.checked);
  }
}

int CMainFrame::CountFirstUntitledMenus() const {
  int n = 0;
  for (QAction* a : menuBar()->actions()) {
    if (!a->text().trimmed().isEmpty()) break;
    ++n;
  }
  return n;
}

int CMainFrame::CountMenuTitles() const {
  const QList<QAction*> actions = menuBar()->actions();
  int n = 0;
  for (int i = CountFirstUntitledMenus(); i < actions.size() && !actions[i]->text().trimmed().isEmpty(); ++i) ++n;
  return n;
}

void CMainFrame::OnInitMenuPopup(QMenu* popup) {
  UpdateMenuPopup(popup);
  const int index = static_cast<int>(menuBar()->actions().indexOf(popup->menuAction()));
  if (index >= 0) popupIndex_ = std::max(0, index - CountFirstUntitledMenus());
}

void CMainFrame::OnEnterMenuLoop(bool trackPopup) {
  if (!trackPopup) {
    if (document::CEFADDoc* doc = ActiveDocument()) doc->m_lineDrawMode = 0;
    menuLoop_ = 1;
    app_.m_menuEscFlag = 0;
    app_.m_menuLeftCount = 0;
    app_.m_menuRightCount = 0;
  }
  statusBar_->HidePanes();
  document::CommandStatusText() = document::ReadyStatusText();
}

void CMainFrame::OnExitMenuLoop(bool trackPopup) {
  if (!trackPopup) menuLoop_ = 0;
  statusBar_->ShowPanes();
  // Leaving the menus, the keys go back to the editing window (once the
  // menu's command, which may open a dialog, has run).
  QTimer::singleShot(0, this, [this] { RestoreEditingFocus(true); });
}

void CMainFrame::RestoreEditingFocus(bool fromMenuBar) {
  if (menuLoop_ || QApplication::activePopupWidget() || QApplication::activeModalWidget()) return;
  if (QApplication::activeWindow() != this) return;
  QWidget* focus = QApplication::focusWidget();
  // A field of the window (the zoom box) keeps the keys; the menu bar does
  // only while the user walks it.
  if (focus && !(fromMenuBar && focus == menuBar())) return;
  CChildFrame* frame = ActiveChildFrame();
  QWidget* view = frame ? frame->GetActiveView() : nullptr;
  if (view && view->isVisible()) view->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::WatchMenuBarPopup(QMenu* popup) {
  connect(popup, &QMenu::aboutToShow, this, [this, popup] {
    if (!menuLoop_) OnEnterMenuLoop(false);
    OnInitMenuPopup(popup);
  });
  connect(popup, &QMenu::aboutToHide, this, [this] {
    // The loop ends once no menu of the bar is open any more (moving from
    // one menu to the next hides one and shows the other).
    QTimer::singleShot(0, this, [this] {
      if (menuLoop_ && !QApplication::activePopupWidget()) OnExitMenuLoop(false);
    });
  });
}

void CMainFrame::WatchContextPopup(QMenu* popup) {
  connect(popup, &QMenu::aboutToShow, this, [this, popup] {
    OnEnterMenuLoop(true);
    UpdateMenuPopup(popup);
  });
  connect(popup, &QMenu::aboutToHide, this, [this] { OnExitMenuLoop(true); });
}

void CMainFrame::OnTemplateManager() {
  dialogs::TemplateManagerDialog dialog(app_.Templates(), dialogs::TemplateManagerDialog::kManage, ActiveDocument(),
                                        this);
  app_.RunTemplateManager(dialog);
}

// --- the menu bar from the keyboard -----------------------------------------------

void CEFADApp::OpenMenuBar() {
  if (!mainFrame_) return;
  if (QGuiApplication::mouseButtons() & Qt::LeftButton) return;
  QMenuBar* bar = mainFrame_->menuBar();
  if (!bar->isVisible()) return;  // no place on the screen to open from
  const QList<QAction*> actions = bar->actions();
  const int index = mainFrame_->PopupIndex() + mainFrame_->CountFirstUntitledMenus();
  if (index < 0 || index >= actions.size()) return;
  const QRect r = bar->actionGeometry(actions[index]);
  if (!r.isValid()) return;
  // As if the item were clicked.
  const QPointF at = r.center();
  const QPointF global = bar->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &press);
  QApplication::sendEvent(bar, &release);
}

}  // namespace app
