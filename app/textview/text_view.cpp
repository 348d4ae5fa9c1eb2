// The text window itself: creation, sizes, activation, the scroll positions
// shared per splitter row and column, the scroll bars, the display toggles,
// the redraw of the panes and the cursor zones.
#include "app/textview/text_view.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolBar>
#include <algorithm>

#include "app/textview/splitters.h"
#include "app/textview/text_frame.h"
#include "app/textview/text_shell.h"
#include "dialogs/codes/code_dialogs.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "textcore/codes.h"
#include "textcore/gbk_units.h"

namespace app {

// --- scroll bar settings ------------------------------------------------------------

int VerticalScrollFactor(int lastLineIndex) { return std::max(0, lastLineIndex) / 32000 + 1; }

ScrollBarSetting VerticalScrollSetting(int lastLineIndex, int visibleRows, int topLine) {
  const int last = std::max(0, lastLineIndex);
  const int k = VerticalScrollFactor(last);
  ScrollBarSetting s;
  s.maximum = (last + k - 1) / k;
  s.page = (visibleRows - 2) / k + 1;
  s.position = topLine / k;
  return s;
}

// The minimum stays 0 and the range runs two columns past the widest line. For width 100 and 80
// visible columns the maximum is 102 and the last thumb position 23, which shows columns 23 to
// 102.
ScrollBarSetting HorizontalScrollSetting(int widestLine, int visibleColumns, int leftColumn) {
  ScrollBarSetting s;
  s.maximum = widestLine + 2;
  s.page = visibleColumns;
  s.position = leftColumn;
  return s;
}

int ThumbPositionToLine(int position, int lastLineIndex) { return position * VerticalScrollFactor(lastLineIndex); }

namespace {

// Sets a Qt scroll bar from a setting whose page counts in the range.
void ApplySetting(QScrollBar* bar, const ScrollBarSetting& s) {
  if (!bar) return;
  // Qt's maximum is the last value the thumb can take, so the page is taken off here: 20000 with
  // page 21 gives 19980. When the content fits in one page the result would fall below the
  // minimum, and the range collapses to that minimum instead.
  const int top = std::max(s.minimum, s.maximum - std::max(1, s.page) + 1);
  if (bar->minimum() != s.minimum || bar->maximum() != top) bar->setRange(s.minimum, top);
  if (bar->pageStep() != std::max(1, s.page)) bar->setPageStep(std::max(1, s.page));
  bar->setSingleStep(1);
  // The range has to be set before this, because Qt cuts a value to the range in force. A pane
  // scrolled past the end by single lines has a position above top; the bar then rests at its end
  // while the document keeps the real top line.
  if (bar->value() != s.position) bar->setValue(std::clamp(s.position, s.minimum, top));
}

// A negative upper bound is raised to 0, so the scroll arithmetic can count on a last line index
// of at least 0.
int LastLineIndex(const document::CEFADDoc& doc) { return std::max(0, doc.m_lines.GetUpperBound()); }

TextShell* theTextShell = nullptr;

}  // namespace

TextShell* TheTextShell() { return theTextShell; }

// Keeps the bare pointer without owning it. The shell must be taken away with null before it is
// destroyed, and callers must test what TheTextShell returns, as OnActivateView does.
void SetTextShell(TextShell* shell) { theTextShell = shell; }

// --- creation ------------------------------------------------------------------------

CEFADView::CEFADView(document::CEFADDoc& doc, TextFrame* frame, QWidget* parent)
    : QWidget(parent), doc_(&doc), frame_(frame) {
  setFocusPolicy(Qt::StrongFocus);
  // Qt does not erase the background for such a widget, so the paint event has to cover every
  // pixel of its area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled);
  // Without tracking, Qt reports moves only while a button is down, and mouseMoveEvent could not
  // change the cursor shape as the pointer passes over the zones.
  setMouseTracking(true);
  // The print-control dialog of Ctl-code is the hub.
  dialogs::InstallCodeDialogs();
  doc.AddView(this);
  OnCreate();
}

CEFADView::~CEFADView() { OnDestroy(); }

int CEFADView::OnCreate() {
  // The screen with the frame's colour scheme and cell font; the panes get
  // their minimum sizes from its metrics.
  m_screen.Init(this, frame_ ? frame_->m_colorScheme : kDefaultTextColorScheme, 41, 128, 86);
  m_screen.CreateCellFont(frame_ ? frame_->m_fontCode : kDefaultCellFontCode);
  SetMinimumPaneSizes();
  return 0;
}

void CEFADView::OnInitialUpdate() {
  if (!doc_) return;
  document::CEFADDoc& doc = *doc_;
  // The first text window of an opened document starts where the stored
  // view state says; its first paint places the caret.
  const document::ViewState& v = doc.m_viewState;
  // A caret place that is already pending wins over the stored one, and only pane (0, 0) takes the
  // stored state, so further panes of the same document do not apply it again.
  if (v.m_applied && doc.m_pendingTextCaret.flag == 0 && frame_ && frame_->FirstTextView() == this) {
    doc.m_pendingTextCaret.flag = 1;
    doc.m_pendingTextCaret.offset = v.m_textCaretOffset;
    doc.m_pendingTextCaret.line = std::max(0, v.m_textCaretLine);
    // Both splitter rows get the same top line, and below both columns the same left column, so
    // whichever entry a pane reads, it starts at the stored place.
    doc.m_paneTopLine = {std::max(0, v.m_textTopLine), std::max(0, v.m_textTopLine)};
    doc.m_paneLeftColumn = {std::max(0, v.m_textLeftColumn), std::max(0, v.m_textLeftColumn)};
  }
  if (doc.m_autoTypesetAfterLoad == 1) {
    // Cleared before posting, so that the next pane running this method does not ask for a second
    // reflow.
    doc.m_autoTypesetAfterLoad = 0;
    document::TheMainWindowQueue().PostCommand(document::kCommandReflowAfterLoad);
  }
}

// Clearing the pointer makes a second call do nothing. The destructor relies on this, since
// OnDestroy may already have run or the document may have closed first.
void CEFADView::OnDestroy() {
  if (doc_) doc_->RemoveView(this);
  doc_ = nullptr;
}

// Flags 5 are 1 + 4: every row is composed again, the shown copy is kept, and pending requests for
// the separate rulers are dropped.
void CEFADView::OnDocumentUpdated(document::CDocumentBase&) { RedrawTextPanes(5); }

// Forgets the document without calling RemoveView, so OnDestroy will not touch it later. From here
// on the methods that test doc_ return early.
void CEFADView::OnDocumentClosing(document::CDocumentBase&) { doc_ = nullptr; }

void CEFADView::StoreViewState(document::ViewState& record) const {
  if (!doc_) return;
  record.m_textCaretOffset = doc_->m_caretOffset;
  record.m_textCaretLine = doc_->m_caretLine;
  record.m_textLeftColumn = doc_->m_paneLeftColumn[static_cast<std::size_t>(PaneColumn())];
  record.m_textTopLine = doc_->m_paneTopLine[static_cast<std::size_t>(PaneRow())];
}

// --- pane queries ---------------------------------------------------------------------

int CEFADView::PaneRow() const {
  if (!frame_) return 0;
  int rows = 1, cols = 1, row = 0, col = 0;
  frame_->FindTextPane(this, rows, cols, row, col);
  // FindTextPane reports a pane it does not know by row == rows, for example 2 of 2. Such a pane
  // counts as row 0, which keeps the result a valid index into the document's two top lines.
  return row < rows ? row : 0;
}

int CEFADView::PaneColumn() const {
  if (!frame_) return 0;
  int rows = 1, cols = 1, row = 0, col = 0;
  frame_->FindTextPane(this, rows, cols, row, col);
  // The row is tested here as well, because it is the row that marks an unknown pane; the column
  // says nothing about that.
  return row < rows ? col : 0;
}

CEFADView* CEFADView::Sibling(bool vertical) const {
  return frame_ ? frame_->GetSiblingTextPane(this, vertical) : nullptr;
}

bool CEFADView::ShowsStatusColumn() const {
  if (!frame_ || !frame_->m_statusColumn) return false;
  int rows = 1, cols = 1, row = 0, col = 0;
  frame_->FindTextPane(this, rows, cols, row, col);
  return cols == 1 || col == 1;
}

void CEFADView::ResetCommandState() {
  m_lastCommandCode = -1;
  m_pendingLeadByte = 0;
  m_keepTemporaryBlock = 0;
}

// --- sizes, focus, activation ---------------------------------------------------------

void CEFADView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  OnSize(event->size().width(), event->size().height());
}

void CEFADView::OnSize(int width, int height) {
  if (width <= 0 || height <= 0 || !doc_) return;
  // A one-shot request of the document: the flag is cleared first, so the next resize takes the
  // ordinary path below.
  if (doc_->m_placeCaretOnSize) {
    doc_->m_placeCaretOnSize = 0;
    // The place asked now replaces one left waiting for a first paint.
    doc_->m_pendingTextCaret.offset = -1;
    // The visible size must be current before the caret is placed, because SetCaretPosition
    // scrolls according to what fits in the pane.
    m_screen.UpdateVisibleSize(width, height);
    SetCaretPosition(doc_->m_caretOffset, doc_->m_caretLine);
    // Flags 11 are 1 + 2 + 8: all rows are composed again, ruler requests survive, and the missing
    // 4 makes the screen forget its shown copy.
    RedrawTextPanes(11);
    return;
  }
  // An ordinary resize paints nothing here. It marks the rulers and forgets the shown copy, and
  // the next OnPaint does the work.
  m_paintBothRulers = m_paintLineRuler = m_paintColumnRuler = 1;
  m_screen.ClearShown();
}

void CEFADView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The pane has just received the focus, so the frame is told not to give it again. The test
  // skips a pane that is active already.
  if (frame_ && frame_->GetActiveView() != this) frame_->SetActiveView(this, false);
  OnSetFocus();
}

void CEFADView::OnSetFocus() {
  if (doc_ && doc_->m_lines.GetSize() > 0) UpdateCaret();
}

void CEFADView::OnActivateView(bool activate, CEFADView* activated, CEFADView* /*deactivated*/) {
  if (!doc_) return;
  // Line drawing ends on deactivation as well as activation, since the mode belongs to the
  // document and not to one pane.
  doc_->m_lineDrawMode = 0;
  QToolBar* zoomBar = TheTextShell() ? TheTextShell()->TextZoomBar() : nullptr;
  if (activate && activated == this) {
    // A floating zoom bar belongs to the page window: it goes while a text
    // window is active.
    if (zoomBar && zoomBar->isFloating() && zoomBar->isVisible()) {
      zoomBar->hide();
      m_zoomBarWasVisible = 1;
    }
    ResetCommandState();
    m_paintBothRulers = 1;
    if (frame_ && frame_->m_textRefresh) {
      RedrawTextPanes(4);
      // Set after the redraw above, which ran without recomposing, so it takes effect at the next
      // paint of this pane.
      m_screen.refill = 1;
    }
  } else if (!activate) {
    // Only the pane that hid the bar brings it back. The flag is cleared even if the bar has been
    // docked or removed meanwhile, so a later deactivation does not show it unexpectedly.
    if (m_zoomBarWasVisible) {
      if (zoomBar && zoomBar->isFloating()) zoomBar->show();
      m_zoomBarWasVisible = 0;
    }
  }
}

// --- scrolling -------------------------------------------------------------------------

int CEFADView::ScrollTextPane(int dx, int dy) {
  if (!doc_) return 0;
  document::CEFADDoc& doc = *doc_;
  const auto row = static_cast<std::size_t>(PaneRow());
  const auto col = static_cast<std::size_t>(PaneColumn());
  const int oldTop = doc.m_paneTopLine[row];
  const int oldLeft = doc.m_paneLeftColumn[col];
  int t = oldTop;
  int l = oldLeft;
  if (dy != 0) {
    t = std::max(0, oldTop + dy);
    // Paging stops where the last line + 3 reaches the bottom row (never
    // going back); single lines may scroll on past the end.
    const int last = LastLineIndex(doc);
    if (dy > 3 && t + m_screen.visibleRows > last + 3) t = std::max(last + 3 - m_screen.visibleRows, oldTop);
  } else {
    // The line ruler depends on the top line, so a purely horizontal scroll does not need it
    // painted again; the column ruler is treated likewise below.
    m_paintLineRuler = 0;
  }
  if (dx != 0) {
    l = std::max(0, oldLeft + dx);
    // With 80 visible columns the left column stops at 1932. A pane wider than the whole range
    // stays at 0.
    if (l + m_screen.visibleColumns > kLastDisplayColumn) l = std::max(0, kLastDisplayColumn - m_screen.visibleColumns);
  } else {
    m_paintColumnRuler = 0;
  }
  doc.m_paneTopLine[row] = t;
  doc.m_paneLeftColumn[col] = l;
  if (t == oldTop && l == oldLeft) return 0;
  OnPaint();
  // A new top line concerns the pane beside this one and a new left column the pane above or below
  // it. The diagonal pane shares neither position and is left alone.
  if (dy != 0)
    if (CEFADView* s = Sibling(false)) s->OnPaint();
  if (dx != 0)
    if (CEFADView* s = Sibling(true)) s->OnPaint();
  return 1;
}

// Unlike ScrollTextPane, this paints even when nothing changed and does not limit the line to the
// end of the document. With siblings false the shared position is stored all the same, and the
// other pane follows it at its next OnPaint.
void CEFADView::SetScrollPositions(int column, int line, bool siblings) {
  if (!doc_) return;
  document::CEFADDoc& doc = *doc_;
  const auto row = static_cast<std::size_t>(PaneRow());
  const auto col = static_cast<std::size_t>(PaneColumn());
  if (line >= 0) {
    if (doc.m_paneTopLine[row] == line) m_paintLineRuler = 0;
    doc.m_paneTopLine[row] = line;
  } else {
    m_paintLineRuler = 0;
  }
  if (column >= 0) {
    // No pane shows columns past the last one a line can reach.
    int c = column;
    if (c + m_screen.visibleColumns > kLastDisplayColumn) c = std::max(0, kLastDisplayColumn - m_screen.visibleColumns);
    if (doc.m_paneLeftColumn[col] == c) m_paintColumnRuler = 0;
    doc.m_paneLeftColumn[col] = c;
  } else {
    m_paintColumnRuler = 0;
  }
  OnPaint();
  if (siblings) {
    if (line >= 0)
      if (CEFADView* s = Sibling(false)) s->OnPaint();
    if (column >= 0)
      if (CEFADView* s = Sibling(true)) s->OnPaint();
  }
}

void CEFADView::OnVScroll(int code, int position) {
  ResetCommandState();
  if (!doc_) return;
  const int top = doc_->m_paneTopLine[static_cast<std::size_t>(PaneRow())];
  const int rows = m_screen.visibleRows;
  switch (code) {
    case kScrollLineUp:
      m_previousTopLine = top;
      ScrollTextPane(0, -1);
      break;
    case kScrollLineDown:
      m_previousTopLine = top;
      ScrollTextPane(0, 1);
      break;
    // Paging moves half a pane. Division truncates toward zero, so both directions match: 40 rows
    // give -19 and 19.
    case kScrollPageUp: ScrollTextPane(0, (1 - rows) / 2); break;
    case kScrollPageDown: ScrollTextPane(0, (rows - 1) / 2); break;
    case kScrollThumbTrack: SetScrollPositions(-99, ThumbPositionToLine(position, LastLineIndex(*doc_)), false); break;
    // Other codes, such as the end of a scroll, leave before the block is dropped. The handled
    // ones drop a temporary block even when the pane could not move.
    default: return;
  }
  // A scroll ends a temporary block.
  if (doc_ && doc_->m_blockType == document::kTemporaryBlock) {
    doc_->DropBlock();
    RedrawTextPanes(5);
  }
}

void CEFADView::OnHScroll(int code, int position) {
  ResetCommandState();
  if (!doc_) return;
  const int columns = m_screen.visibleColumns;
  switch (code) {
    case kScrollLineUp: ScrollTextPane(-2, 0); break;
    case kScrollLineDown: ScrollTextPane(2, 0); break;
    case kScrollPageUp: ScrollTextPane(-(columns / 2), 0); break;
    case kScrollPageDown: ScrollTextPane(columns / 2, 0); break;
    // Clearing the lowest bit keeps a dragged pane on an even left column: position 37 becomes 36.
    case kScrollThumbTrack: SetScrollPositions(position & ~1, -99, false); break;
    default: return;
  }
  if (doc_ && doc_->m_blockType == document::kTemporaryBlock) {
    doc_->DropBlock();
    RedrawTextPanes(5);
  }
}

unsigned CEFADView::UpdateScrollBars(bool apply) {
  // Comes first because the tests for needed bars and the page sizes below both use the visible
  // rows and columns.
  m_screen.UpdateVisibleSize(width(), height());
  CMySplitterWnd* splitter = frame_ ? frame_->TextSplitter() : nullptr;
  if (!doc_ || !splitter) return 0;
  const int last = LastLineIndex(*doc_);
  // The widest line in display columns: the longest line the document has
  // seen bounds it.
  const int widest = doc_->m_longestLine;
  if (!apply) {
    unsigned style = 0;
    if (frame_->m_textScrollBars) {
      // With 40 rows the bar appears from last line index 39 on. A second splitter row asks for it
      // regardless of length, so that each row can be scrolled; the horizontal bar follows the
      // same pattern with columns.
      if (last > m_screen.visibleRows - 2 || Sibling(true)) style |= kStyleVScroll;
      if (widest + 2 > m_screen.visibleColumns || Sibling(false)) style |= kStyleHScroll;
    }
    if (style == splitter->GetScrollStyle()) return 0;
    splitter->SetScrollStyle(style);
    return style;
  }
  // The second pass trusts the style set by the first, so call with apply false before apply true
  // when lengths or sizes have changed.
  const unsigned style = splitter->GetScrollStyle();
  if (style & kStyleVScroll)
    ApplySetting(
        splitter->ScrollBar(true, PaneRow()),
        VerticalScrollSetting(last, m_screen.visibleRows, doc_->m_paneTopLine[static_cast<std::size_t>(PaneRow())]));
  if (style & kStyleHScroll)
    ApplySetting(splitter->ScrollBar(false, PaneColumn()),
                 HorizontalScrollSetting(widest, m_screen.visibleColumns,
                                         doc_->m_paneLeftColumn[static_cast<std::size_t>(PaneColumn())]));
  return style;
}

// --- redrawing ------------------------------------------------------------------------------

std::array<CEFADView*, 4> CEFADView::Panes() {
  std::array<CEFADView*, 4> panes{this, nullptr, nullptr, nullptr};
  panes[1] = Sibling(true);
  if (CEFADView* beside = Sibling(false)) {
    panes[2] = beside;
    // The diagonal pane is no direct sibling, so it is reached through the pane beside this one.
    panes[3] = beside->Sibling(true);
  }
  return panes;
}

// Flags 2 and 8 merely leave pending ruler requests standing; they do not create any. A caller who
// needs a ruler painted must also have its field set. OnPaint runs at once for each pane.
void CEFADView::RedrawTextPanes(int flags) {
  for (CEFADView* p : Panes()) {
    if (!p) continue;
    if (!(flags & 2)) p->m_paintColumnRuler = 0;
    if (!(flags & 8)) p->m_paintLineRuler = 0;
    if (flags & 1) p->m_screen.refill = 1;
    if (!(flags & 4)) p->m_screen.ClearShown();
    p->OnPaint();
  }
}

// Converts the caret column between the two widths of its line. Take two letters, a code whose
// name is 6 wide, then more letters: hidden, a caret at column 5 stands after three of the later
// letters, so its shown column is 2 + 6 + 3 = 11. Toggling back walks the names to 11 and returns
// 5.
void CEFADView::ToggleShowCodes() {
  if (!doc_) return;
  document::CEFADDoc& doc = *doc_;
  const bool shown = doc.m_showCodes != 0;
  if (!shown) doc.m_lineDrawMode = 0;
  const int line = doc.m_paneTopLine[static_cast<std::size_t>(PaneRow())] + m_screen.caretRow;
  const int left = doc.m_paneLeftColumn[static_cast<std::size_t>(PaneColumn())];
  const int caret = left + m_screen.caretColumn;
  // A caret below the last line gets an empty body, so the walk ends at once and the column stays
  // as it was.
  const std::string_view body = line >= 0 && line < doc.m_lines.GetSize() ? doc.m_lines.Text(line) : std::string_view();
  // Walk the caret line with both widths until the caret is reached or lies
  // inside the character or code name under it.
  int hidden = 0;
  int named = 0;
  std::size_t i = 0;
  while (i < body.size()) {
    const int current = shown ? named : hidden;
    if (current >= caret) break;
    int wHidden = 1, wNamed = 1;
    std::size_t len = textcore::UnitLength(body, i);
    if (len == 2 && textcore::IsControlCodeAt(body, i)) {
      wHidden = 0;
      wNamed = textcore::ControlCodeNameWidth(textcore::ByteAt(body, i), textcore::ByteAt(body, i + 1));
    } else if (len == 2) {
      wHidden = wNamed = 2;
    }
    // A caret inside a wide item goes to the item's start. If a name 6 wide begins at column 2 and
    // the caret is at 5, hiding the codes puts it at column 2.
    if (current + (shown ? wNamed : wHidden) > caret) break;
    hidden += wHidden;
    named += wNamed;
    i += len;
  }
  if (i >= body.size()) {
    // Past the end the distance stays the same.
    const int rest = caret - (shown ? named : hidden);
    if (rest > 0) {
      hidden += rest;
      named += rest;
    }
  }
  // Switched only after the walk, which measured the line in the old mode.
  doc.m_showCodes = shown ? 0 : 1;
  const int target = shown ? hidden : named;
  int column = target - left;
  // Scroll in steps of two columns until the caret lies in the pane.
  int dx = 0;
  // The distance is rounded up to an even number: column -3 scrolls by -4. On the other side,
  // column 83 in a pane of 80 scrolls by 6 and ends at 77.
  if (column < 0) dx = -((-column + 1) / 2) * 2;
  else if (column > m_screen.visibleColumns - 2) dx = ((column - (m_screen.visibleColumns - 2) + 1) / 2) * 2;
  if (dx != 0) ScrollTextPane(dx, 0);
  // Read again because ScrollTextPane may have stopped at either limit and moved less than asked.
  const int newLeft = doc.m_paneLeftColumn[static_cast<std::size_t>(PaneColumn())];
  m_screen.caretColumn = std::clamp(target - newLeft, 0, std::max(0, m_screen.visibleColumns - 2));
  RedrawTextPanes(1);
}

namespace {

// Inverts a frame option and keeps the new value as the default of the next
// text window.
void ToggleOption(int& option, std::int32_t& stored) {
  // Any nonzero value turns into 0 and the result is exactly 0 or 1, which CommandCheck needs, as
  // it compares with 1.
  option = option ? 0 : 1;
  stored = option;
}

}  // namespace

void CEFADView::ToggleGrid() {
  if (!frame_) return;
  ToggleOption(frame_->m_grid, document::theAppSettingsExtra.textViewToggle68);
  RedrawTextPanes(0);
}

void CEFADView::ToggleRuler() {
  if (!frame_) return;
  ToggleOption(frame_->m_textRuler, document::theAppSettingsExtra.textViewToggle72);
  RedrawTextPanes(10);
}

void CEFADView::ToggleStatusColumn() {
  if (!frame_) return;
  ToggleOption(frame_->m_statusColumn, document::theAppSettingsExtra.textViewToggle76);
  RedrawTextPanes(0);
}

void CEFADView::ToggleScrollBars() {
  if (!frame_) return;
  ToggleOption(frame_->m_textScrollBars, document::theAppSettingsExtra.textViewToggle80);
  RedrawTextPanes(10);
}

// Room for two text lines and eight cells besides the ruler. With ruler 20, line height 18, cell
// width 9 and margin 4 this gives a height of 56 and a width of 96. The results are stored, so
// this has to run again after the cell font changes.
void CEFADView::SetMinimumPaneSizes() {
  const int height = m_screen.rulerWidth + 2 * m_screen.lineHeight;
  const int width = m_screen.rulerWidth + 8 * m_screen.cellWidth + m_screen.cellMargin;
  if (!frame_) return;
  frame_->m_minTextPaneHeight = height;
  frame_->m_minTextPaneWidth = width;
  if (CMySplitterWnd* splitter = frame_->TextSplitter()) {
    // Both rows and both columns are set even while the splitter is undivided, so the minimum
    // already holds when it is split.
    for (int i = 0; i < 2; ++i) {
      splitter->SetRowMinimum(i, height);
      splitter->SetColumnMinimum(i, width);
    }
  }
}

void CEFADView::UpdateCommandUI() {
  if (frame_) frame_->UpdateStatusPanes();
}

bool CEFADView::OnCommand(int id) {
  switch (id) {
    case 32771: ToggleGrid(); return true;
    case 32772: ToggleShowCodes(); return true;
    case 32773: ToggleRuler(); return true;
    case 32774: ToggleStatusColumn(); return true;
    case 32776: ToggleScrollBars(); return true;
    // Esc and the end of in-place activation: no embedded item is ever
    // active in place here.
    case 32768:
    case 32769: return true;
    default: return false;
  }
}

int CEFADView::CommandCheck(int id) const {
  if (!frame_ || !doc_) return -1;
  switch (id) {
    case 32771: return frame_->m_grid == 1;
    case 32772: return doc_->m_showCodes == 1;
    case 32773: return frame_->m_textRuler == 1;
    case 32774: return frame_->m_statusColumn == 1;
    case 32776: return frame_->m_textScrollBars == 1;
    default: return -1;
  }
}

// --- cursor ----------------------------------------------------------------------------------

Qt::CursorShape CEFADView::OnSetCursor(QPoint p) const {
  const int w = width();
  const TextPaneScreen& s = m_screen;
  // Margin marks answer only while the column ruler shows, typesetting is on and its bounds are
  // not automatic. This test must precede the plain ruler test below, which would return the arrow
  // for the same points.
  if (doc_ && s.topOffset > 0 && doc_->m_typesetMode != 0 && doc_->m_typesetAutoBounds == 0 && p.y() >= 0 &&
      p.y() < s.topOffset) {
    const int left = doc_->m_paneLeftColumn[static_cast<std::size_t>(PaneColumn())];
    // With left margin 11, left column 0, cell width 10 and left offset 30, the mark lies at x =
    // 130 and the sizing cursor shows from 120 to 140. A right margin of 70 gives 730, as no
    // column is taken off there.
    const int x1 = (doc_->m_leftMargin - left - 1) * s.cellWidth + s.leftOffset;
    const int x2 = (doc_->m_rightMargin - left) * s.cellWidth + s.leftOffset;
    for (int x : {x1, x2}) {
      // A mark scrolled out of the pane has no zone, even if its one-cell reach would touch the
      // edge.
      if (x < 0 || x > w) continue;
      const int from = std::max(0, x - s.cellWidth);
      const int to = std::min(w, x + s.cellWidth);
      if (p.x() >= from && p.x() <= to) return Qt::SizeHorCursor;
    }
  }
  if (p.y() < s.topOffset) return Qt::ArrowCursor;
  if (s.leftOffset > s.cellMargin && p.x() < s.leftOffset) return Qt::ArrowCursor;
  if (ShowsStatusColumn() && p.x() >= w - s.cellWidth) return Qt::ArrowCursor;
  return Qt::IBeamCursor;
}

void CEFADView::mouseMoveEvent(QMouseEvent* event) {
  const Qt::CursorShape shape = OnSetCursor(event->position().toPoint());
  if (cursor().shape() != shape) setCursor(shape);
  // The cursor is settled before this, so it also follows the pointer during a drag; moves the
  // drag code does not take go on to the base class.
  if (MouseMoveHandled(event)) return;
  QWidget::mouseMoveEvent(event);
}

}  // namespace app
