// CChildFrame, the window of one open document inside the main window. Its
// client area is the static splitter: the page frame (CMainViewFrame, the
// page window with its rulers and scroll bars) in one pane, the text
// splitter (up to 2 x 2 text windows) in the other. The frame keeps the
// settings its text windows share, forwards the menu and tool bar commands
// to the executor of its active view, answers the state panes 190 to 192 and
// builds its title with the markers of coded documents.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/profile/command_table.h"
#include "app/profile/key_bindings.h"
#include "app/profile/macro_runner.h"
#include "app/textview/text_frame.h"
#include "document/doc_framework.h"
#include "pageview/main_view.h"

namespace dialogs {
class CBmpButton;
}

namespace document {
class CEFADDoc;
}

namespace app {

class CEFADView;
class CMainViewFrame;
class CMySplitterWnd;
class CStaticSplitterWnd;

// Control ids of the page frame's children.
inline constexpr int kPageViewId = 59648;
inline constexpr int kPageHScrollId = 59649;
inline constexpr int kPageVScrollId = 59650;
inline constexpr int kPageCornerButtonId = 59651;
inline constexpr int kPageHRulerId = 59652;
inline constexpr int kPageVRulerId = 59653;
inline constexpr int kPageRulerCornerId = 59654;

// The page window's vertical scroll bar: its tool tip is the page status.
class PageScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  explicit PageScrollBar(QWidget* parent = nullptr);
  pageview::CMainView* m_pageView = nullptr;
  // The tip text (GBK); the page window's page status.
  std::string NeedTipText() const;

 protected:
  bool event(QEvent* event) override;
};

// The page frame: the page window between its rulers and scroll bars.
class CMainViewFrame : public QWidget, public pageview::PageWindowFrame {
  Q_OBJECT

 public:
  CMainViewFrame(document::CEFADDoc& doc, QWidget* parent = nullptr);

  pageview::CMainView* PageView() const { return m_pageView; }
  QScrollBar* HorizontalBar() const { return m_hScroll; }
  PageScrollBar* VerticalBar() const { return m_vScroll; }
  dialogs::CBmpButton* CornerButton() const { return m_cornerButton; }
  QWidget* HorizontalRuler() const { return m_hRuler; }
  QWidget* VerticalRuler() const { return m_vRuler; }
  QWidget* RulerCorner() const { return m_rulerCorner; }

  void UpdateRulers() override;
  void UpdateScrollBars() override;
  // 1 when the horizontal bar was shown or hidden.
  int UpdateHorizontalScrollBar();
  void LayOutChildren();
  void UpdateScrollRanges(bool complete) override;
  void PlaceView(bool scroll) override;
  QScrollBar* GetScrollBarCtrl(int bar) const override;
  void InvalidateRulers() override;
  void ScrollRulers(int dx, int dy) override;

  int m_hBarVisible = 0;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  document::CEFADDoc* doc_;
  QScrollBar* m_hScroll = nullptr;
  PageScrollBar* m_vScroll = nullptr;
  dialogs::CBmpButton* m_cornerButton = nullptr;
  QWidget* m_hRuler = nullptr;
  QWidget* m_vRuler = nullptr;
  QWidget* m_rulerCorner = nullptr;
  pageview::CMainView* m_pageView = nullptr;
};

// The settings its text windows share are those of TextFrame.
class CChildFrame : public QMdiSubWindow, public document::DocumentView, public TextFrame {
  Q_OBJECT

 public:
  // Builds the frame with its client area for the document.
  explicit CChildFrame(document::CEFADDoc& doc, QWidget* parent = nullptr);
  ~CChildFrame() override;

  document::CEFADDoc* Document() const { return doc_; }
  CStaticSplitterWnd* StaticSplitter() const { return m_staticSplitter; }
  CMainViewFrame* PageFrame() const { return m_pageFrame; }

  // Makes the client area; false when a part of it could not be made.
  bool OnCreateClient();

  // TextFrame
  CMySplitterWnd* TextSplitter() const override { return m_textSplitter; }
  pageview::CMainView* PageView() const override;
  CEFADView* FirstTextView() const override;
  void FindTextPane(const CEFADView* pane, int& rows, int& cols, int& row, int& col) const override;
  CEFADView* GetSiblingTextPane(const CEFADView* pane, bool vertical) const override;
  QWidget* GetActiveView() const override { return activeView_.data(); }
  void SetActiveView(QWidget* view, bool giveFocus = true) override;
  void UpdateStatusPanes() override;

  CEFADView* ActiveTextView() const;

  // The page window when it is the active view.
  pageview::CMainView* ActivePageView() const;
  // The executor of the active view (the text window or the page window
  // that last had the focus); none without one.
  MacroExecutor* ActiveExecutor();
  // Runs a macro code by code in the active view; in `fallback` while the
  // frame has none.
  void RunMacro(const Macro& macro, MacroExecutor& fallback) override;

  void ForwardCommandToActiveView(CommandCode code);
  void OnUpdateFrameTitle(bool addToTitle);
  // Sets this window's title from its document's (a save under another
  // name changes it).
  void RefreshTitle();
  // The title: the markers of a coded document around the base text (GBK).
  static std::string BuildFrameTitle(const document::CEFADDoc* doc, std::string_view ownTitle, int windowNumber,
                                     int windowCount);
  // The document's title as the main window shows it.
  static QString Caption(const document::CEFADDoc& doc);
  // Shows the document anew: its title and every pane.
  void Refresh();

  // A command id from a menu, a tool bar button or a state pane: true when
  // the frame or its active view handled it.
  bool OnCommand(int id);
  // What a menu item or a state pane shows for a command id.
  struct CommandState {
    bool handled = false;  // the frame answers this id
    bool enabled = true;
    int check = -1;  // -1 no check mark, else 0 or 1
    bool hasText = false;
    std::string text;  // a state pane's text (GBK)
  };
  CommandState UpdateCommand(int id, bool fromPane) const;

  // document::DocumentView
  void OnDocumentUpdated(document::CDocumentBase& doc) override;
  void OnDocumentClosing(document::CDocumentBase& doc) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The window of the document whose text box a closed editor edited
  // comes to the front.
  static void FrontAfterClosing(const document::CEFADDoc* owner);

  document::CEFADDoc* doc_;
  CStaticSplitterWnd* m_staticSplitter = nullptr;
  CMySplitterWnd* m_textSplitter = nullptr;
  CMainViewFrame* m_pageFrame = nullptr;
  QPointer<QWidget> activeView_;

 public:
  // Runs the codes of a macro in a page window and types its text there.
  class PageViewExecutor : public MacroExecutor {
   public:
    explicit PageViewExecutor(pageview::CMainView& view);
    void ExecuteCommand(CommandCode code) override;
    void InsertTextAtCaret(std::string_view character) override;

   private:
    pageview::CMainView& view_;
  };

 private:
  std::unique_ptr<PageViewExecutor> pageExecutor_;
};

}  // namespace app
