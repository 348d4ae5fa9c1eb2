// TextFrame, what a text window sees of the document window it lives in:
// the settings its text windows share, its text splitter and page window,
// the panes beside a pane, and the active view. The document window of the
// shell is one.
#pragma once

#include <cstdint>

#include "app/profile/key_bindings.h"
#include "app/profile/macro_runner.h"

class QWidget;

namespace pageview {
class CMainView;
}

namespace app {

class CEFADView;
class CMySplitterWnd;

class TextFrame {
 public:
  // The text view in pane (0, 0).
  virtual CEFADView* FirstTextView() const = 0;
  // The text splitter's rows and columns and the pane's row and column;
  // row is the row count when the pane is not one of ours.
  virtual void FindTextPane(const CEFADView* pane, int& rows, int& cols, int& row, int& col) const = 0;
  // The pane in the other column of the same row (vertical false) or in the
  // other row of the same column (vertical true), or null.
  virtual CEFADView* GetSiblingTextPane(const CEFADView* pane, bool vertical) const = 0;
  virtual CMySplitterWnd* TextSplitter() const = 0;
  virtual pageview::CMainView* PageView() const = 0;
  // The view that takes the frame's commands and keys.
  virtual QWidget* GetActiveView() const = 0;
  // Makes a view (a text pane or the page window) the active one and gives
  // it the focus; a text pane learns of its activation.
  virtual void SetActiveView(QWidget* view, bool giveFocus = true) = 0;
  // Sets the state panes 190 to 192 of the main status bar.
  virtual void UpdateStatusPanes() = 0;
  // Runs a macro code by code in the active view (the text window or the
  // page window that has the focus, looked up anew for each code); in
  // `fallback` while the frame has none.
  virtual void RunMacro(const Macro& macro, MacroExecutor& fallback) = 0;

  // The settings the text windows of this frame share.
  int m_minTextPaneHeight = 100;
  int m_minTextPaneWidth = 200;
  int m_textScrollBars = 1;
  int m_statusColumn = 1;
  int m_textRuler = 1;
  int m_grid = 0;
  int m_textRefresh = 0;
  std::int8_t m_colorScheme = 7;   // TextColorScheme
  std::uint16_t m_fontCode = 784;  // CellFontCode

 protected:
  TextFrame() = default;
  ~TextFrame() = default;
};

}  // namespace app
