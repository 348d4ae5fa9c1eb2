/*
 * Lays out and drags the bars of two nested splitters. Both follow one path: a mouse press
 * hit-tests the bar and shows a rubber band, moves shift only that band, and the release hands its
 * position to a track or split method, which stores an ideal size and calls RecalcLayout.
 * RecalcLayout derives all geometry from the ideal sizes and the row and column counts, so code
 * that changes those must call it afterwards. The outer splitter hides a pane by its ideal size
 * and keeps the widget; the inner one deletes text views and creates them anew. The inner one also
 * routes its shared scroll bars to the panes and keeps the document's per-pane scroll positions in
 * step with the pane indexes.
 */
#include "app/textview/splitters.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

#include "app/textview/text_frame.h"
#include "app/textview/text_view.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"

namespace app {

namespace {

// Pixels a split box takes from the start of a scroll bar; the bar itself is shortened by the same
// amount.
constexpr int kSplitBoxSize = 8;

// The splitter bar: a dark blue cross-hatch on the button face with a raised
// frame.
void DrawSplitterBar(QPainter& p, const QRect& r, const QPalette& pal) {
  // Bars that do not exist are passed as null rectangles, so callers need no test of their own.
  if (r.isEmpty()) return;
  p.fillRect(r, pal.color(QPalette::Button));
  // The hatch brush leaves the gaps between its lines unpainted, so the button colour filled
  // before it shows through.
  p.fillRect(r, QBrush(QColor(0, 0, 128), Qt::DiagCrossPattern));
  p.setPen(pal.color(QPalette::Light));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(pal.color(QPalette::Dark));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

// The band is a child of the owner, which deletes it, and its geometry is therefore in the owner's
// coordinates.
QRubberBand* MakeTracker(QWidget* owner) {
  auto* band = new QRubberBand(QRubberBand::Line, owner);
  band->hide();
  return band;
}

}  // namespace

// The bar keeps its place even when a pane is hidden, so it can still be grabbed at the edge. With
// length 407 the room is 400: an ideal of 150 gives the first pane 150, the bar at 150 and the
// second pane 250 from 157; an ideal of 0 puts the bar at 0 and the second pane at 7; an ideal of
// 400 or more puts the bar at 400 and leaves the second pane nothing.
TwoPaneLayout LayOutTwoPanes(int length, int firstIdeal) {
  TwoPaneLayout l;
  // A window thinner than the bar would give a negative room, and with it negative pane sizes.
  const int room = std::max(0, length - kSplitterBarSize);
  if (firstIdeal <= 0) {
    l.barPos = 0;
    l.secondPos = kSplitterBarSize;
    l.secondSize = room;
    l.secondShown = true;
  } else if (firstIdeal >= room) {
    l.firstSize = room;
    l.firstShown = true;
    l.barPos = room;
    l.secondPos = length;
  } else {
    l.firstSize = firstIdeal;
    l.firstShown = true;
    l.barPos = firstIdeal;
    l.secondPos = firstIdeal + kSplitterBarSize;
    l.secondSize = room - firstIdeal;
    l.secondShown = true;
  }
  return l;
}

// --- the static splitter ---------------------------------------------------------------

CStaticSplitterWnd::CStaticSplitterWnd(TextFrame* frame, QWidget* parent) : QWidget(parent), frame_(frame) {
  setMouseTracking(true);
  // The single column takes the whole width. The rows keep their zero ideal size, which hides the
  // page pane at first.
  colInfo_[0] = {0, kLargestInt, 0};
  tracker_ = MakeTracker(this);
}

void CStaticSplitterWnd::SetPanes(QWidget* pageFrame, QWidget* textSplitter) {
  pageFrame_ = pageFrame;
  textSplitter_ = textSplitter;
  RecalcLayout();
}

// The page pane is first when stacked but second when side by side, so callers must not tie an
// index to a pane. The result is also null until SetPanes has run.
QWidget* CStaticSplitterWnd::GetPane(int row, int col) const {
  if (rows_ == 2) {
    if (col != 0) return nullptr;
    return row == 0 ? pageFrame_ : row == 1 ? textSplitter_ : nullptr;
  }
  if (row != 0) return nullptr;
  return col == 0 ? textSplitter_ : col == 1 ? pageFrame_ : nullptr;
}

int CStaticSplitterWnd::ClientLength() const { return IsSideBySide() ? width() : height(); }

// The mode is not stored but read from the first ideal size, whose meaning flips with the
// arrangement. Only exactly kLargestInt counts as "second pane hidden": a stored ideal of 300 in a
// window shrunk to 250 still reports 1, although the layout has no room for the second pane.
int CStaticSplitterWnd::GetViewMode() const {
  bool pageHidden = false;
  bool textHidden = false;
  if (!IsSideBySide()) {
    pageHidden = rowInfo_[0].idealSize <= 0;
    textHidden = rowInfo_[0].idealSize == kLargestInt;
  } else {
    pageHidden = colInfo_[0].idealSize == kLargestInt;
    textHidden = colInfo_[0].idealSize <= 0;
  }
  if (!pageHidden && textHidden) return 2;
  if (pageHidden && !textHidden) return 3;
  return 1;
}

// Works by simulating a drag to the middle or to an edge, so it also updates the start flag and
// the active view. The early return means that asking for the current mode touches neither.
void CStaticSplitterWnd::SetViewMode(int mode) {
  if (mode == GetViewMode()) return;
  if (!IsSideBySide()) {
    if (mode == 1) TrackRowSize(height() / 2, 0);
    else if (mode == 2) TrackRowSize(kLargestInt, 0);
    else if (mode == 3) TrackRowSize(0, 0);
  } else {
    if (mode == 1) TrackColumnSize(width() / 2, 0);
    else if (mode == 2) TrackColumnSize(0, 0);
    else if (mode == 3) TrackColumnSize(kLargestInt, 0);
  }
}

// Chosen views after a drag: 1 the page window, 2 the first text window.
void CStaticSplitterWnd::ActivateChosen(int chosen) {
  if (!frame_ || chosen == 0) return;
  if (chosen == 1) frame_->SetActiveView(frame_->PageView());
  else frame_->SetActiveView(frame_->FirstTextView());
}

// Both limits are strict. At height 400 a y of 39 hides the page pane, 40 to 360 keep both, and
// 361 hides the text pane. The near edge is tested first, so it wins in a window too small for
// both limits.
void CStaticSplitterWnd::TrackRowSize(int y, int row) {
  rowInfo_[static_cast<std::size_t>(row)].idealSize = y;
  if (rows_ != 2) {
    RecalcLayout();
    return;
  }
  // A reference into the application settings, so each assignment below changes the setting at
  // once. It becomes 1 only when the page pane is left alone.
  int& startFlag = document::theAppSettings.windowLayout;
  int chosen = 0;
  if (y < kHidePaneDistance) {
    startFlag = 0;
    rowInfo_[0].minSize = -1;
    rowInfo_[0].idealSize = -1;
    chosen = 2;
  } else if (y > height() - kHidePaneDistance) {
    startFlag = 1;
    rowInfo_[1].minSize = -1;
    // Replaces the dragged y by the marker that GetViewMode looks for; it also keeps the pane
    // hidden however large the window grows.
    rowInfo_[0].idealSize = kLargestInt;
    chosen = 1;
  } else {
    startFlag = 0;
    rowInfo_[0].minSize = rowInfo_[1].minSize = 0;
  }
  // The layout runs first so that the chosen pane is already visible when it becomes the active
  // view.
  RecalcLayout();
  ActivateChosen(chosen);
}

// Mirrors TrackRowSize with the roles swapped: the text pane is column 0 here, so the left edge
// leaves the page alone and sets the start flag to 1, and the right edge leaves the text alone.
void CStaticSplitterWnd::TrackColumnSize(int x, int col) {
  colInfo_[static_cast<std::size_t>(col)].idealSize = x;
  if (cols_ != 2) {
    RecalcLayout();
    return;
  }
  int& startFlag = document::theAppSettings.windowLayout;
  int chosen = 0;
  if (x < kHidePaneDistance) {
    startFlag = 1;
    colInfo_[0].minSize = -1;
    colInfo_[0].idealSize = -1;
    chosen = 1;
  } else if (x > width() - kHidePaneDistance) {
    startFlag = 0;
    colInfo_[1].minSize = -1;
    colInfo_[0].idealSize = kLargestInt;
    chosen = 2;
  } else {
    startFlag = 0;
    colInfo_[0].minSize = colInfo_[1].minSize = 0;
  }
  RecalcLayout();
  ActivateChosen(chosen);
}

// Resets the split to the middle, so a pane hidden before the switch comes back. The start flag
// and the active view are left alone.
void CStaticSplitterWnd::ToggleArrangement() {
  if (rows_ == 2) {
    // Text windows left, page window right, half the width each.
    rows_ = 1;
    // The counts change before RecalcLayout because IsSideBySide and GetPane read them to decide
    // the axis and which pane comes first.
    cols_ = 2;
    rowInfo_[0] = {-1, kLargestInt, -1};
    // The ideal is the first pane's size without the bar: a width of 800 gives 400 to the text, 7
    // to the bar and 393 to the page.
    colInfo_[0] = colInfo_[1] = {-1, width() / 2, -1};
  } else {
    rows_ = 2;
    cols_ = 1;
    colInfo_[0] = {-1, kLargestInt, -1};
    rowInfo_[0] = rowInfo_[1] = {-1, height() / 2, -1};
  }
  RecalcLayout();
}

void CStaticSplitterWnd::RecalcLayout() {
  // Waits for a real length, since half of zero would hide the first pane, and clears the request
  // so that later resizes do not move the bar back to the middle.
  if (bothOnFirstSize_ && ClientLength() > 0) {
    bothOnFirstSize_ = false;
    (IsSideBySide() ? colInfo_ : rowInfo_)[0].idealSize = ClientLength() / 2;
  }
  QWidget* first = GetPane(0, 0);
  QWidget* second = IsSideBySide() ? GetPane(0, 1) : GetPane(1, 0);
  const int w = width();
  const int h = height();
  const bool side = IsSideBySide();
  const TwoPaneLayout l = LayOutTwoPanes(side ? w : h, side ? colInfo_[0].idealSize : rowInfo_[0].idealSize);
  if (side) {
    // Either pane can still be null, because a resize may arrive before SetPanes.
    if (first) first->setGeometry(0, 0, l.firstSize, h);
    if (second) second->setGeometry(l.secondPos, 0, l.secondSize, h);
    bar_ = QRect(l.barPos, 0, kSplitterBarSize, h);
    colInfo_[0].currentSize = l.firstShown ? l.firstSize : 0;
    colInfo_[1].currentSize = l.secondShown ? l.secondSize : 0;
  } else {
    if (first) first->setGeometry(0, 0, w, l.firstSize);
    if (second) second->setGeometry(0, l.secondPos, w, l.secondSize);
    bar_ = QRect(0, l.barPos, w, kSplitterBarSize);
    rowInfo_[0].currentSize = l.firstShown ? l.firstSize : 0;
    rowInfo_[1].currentSize = l.secondShown ? l.secondSize : 0;
  }
  // Visibility is set after the geometry, so a pane that reappears does so at its new size.
  if (first) first->setVisible(l.firstShown);
  if (second) second->setVisible(l.secondShown);
  update();
}

QRect CStaticSplitterWnd::BarRect() const { return bar_; }

int CStaticSplitterWnd::HitTest(QPoint point) const {
  if (!bar_.contains(point)) return 0;
  return IsSideBySide() ? kHitColumnBar : kHitRowBar;
}

void CStaticSplitterWnd::OnLButtonDblClk(QPoint point) {
  if (HitTest(point) == 0) return;
  SetViewMode(GetViewMode() == 1 ? 3 : 1);
}

std::string CStaticSplitterWnd::NeedTipText(QPoint point) const {
  if (HitTest(point) == 0) return {};
  return platform::G("视图分隔条(可双击或拖动)");
}

void CStaticSplitterWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawSplitterBar(p, bar_, palette());
}

void CStaticSplitterWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Ideal sizes are absolute pixels, so on a resize the first pane keeps its size and the second
  // takes up the difference.
  RecalcLayout();
}

void CStaticSplitterWnd::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  tracking_ = event->button() == Qt::LeftButton ? HitTest(pos) : 0;
  if (!tracking_) return QWidget::mousePressEvent(event);
  // Keeps the distance from the pointer to the bar's edge, so the band does not jump when the bar
  // is grabbed in its middle: a press at x 203 on a bar at 200 stores 3.
  trackOffset_ = IsSideBySide() ? pos.x() - bar_.left() : pos.y() - bar_.top();
  tracker_->setGeometry(bar_);
  tracker_->show();
}

void CStaticSplitterWnd::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (tracking_) {
    QRect r = bar_;
    // Holds the whole bar inside the window, 0 to 793 at width 800. The inner max keeps the upper
    // bound from falling below the lower one, which std::clamp requires.
    if (IsSideBySide()) r.moveLeft(std::clamp(pos.x() - trackOffset_, 0, std::max(0, width() - kSplitterBarSize)));
    else r.moveTop(std::clamp(pos.y() - trackOffset_, 0, std::max(0, height() - kSplitterBarSize)));
    tracker_->setGeometry(r);
    return;
  }
  const int hit = HitTest(pos);
  if (hit == kHitRowBar) setCursor(Qt::SplitVCursor);
  else if (hit == kHitColumnBar) setCursor(Qt::SplitHCursor);
  else unsetCursor();
}

void CStaticSplitterWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (!tracking_) return QWidget::mouseReleaseEvent(event);
  tracking_ = 0;
  const QRect r = tracker_->geometry();
  tracker_->hide();
  // A click that does not move the bar changes nothing.
  if (r == bar_) return;
  if (IsSideBySide()) TrackColumnSize(r.left(), 0);
  else TrackRowSize(r.top(), 0);
}

void CStaticSplitterWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  OnLButtonDblClk(event->position().toPoint());
}

bool CStaticSplitterWnd::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const std::string tip = NeedTipText(help->pos());
    if (tip.empty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), platform::FromGbk(tip), this);
    // Reported as handled even without a tip, so the request does not go on to a parent's tool
    // tip.
    return true;
  }
  return QWidget::event(event);
}

// --- the text splitter ------------------------------------------------------------------

CMySplitterWnd::CMySplitterWnd(TextFrame* frame, QWidget* parent) : QWidget(parent), frame_(frame) {
  setMouseTracking(true);
  for (int i = 0; i < 2; ++i) {
    // A minimum of 10 pixels each; dragging a bar so that a pane falls below it removes that
    // pane's row or column.
    rowInfo_[static_cast<std::size_t>(i)] = {10, 0, 0};
    colInfo_[static_cast<std::size_t>(i)] = {10, 0, 0};
    auto* v = new QScrollBar(Qt::Vertical, this);
    auto* h = new QScrollBar(Qt::Horizontal, this);
    v->hide();
    h->hide();
    // Without this a click on a scroll bar could take the keyboard focus from the text view.
    v->setFocusPolicy(Qt::NoFocus);
    h->setFocusPolicy(Qt::NoFocus);
    // The index is captured by value, so each bar reports the row or column it belongs to.
    connect(v, &QScrollBar::actionTriggered, this, [this, i](int action) { OnScrollBarAction(true, i, action); });
    connect(h, &QScrollBar::actionTriggered, this, [this, i](int action) { OnScrollBarAction(false, i, action); });
    vBars_[static_cast<std::size_t>(i)] = v;
    hBars_[static_cast<std::size_t>(i)] = h;
  }
  tracker_ = MakeTracker(this);
}

CMySplitterWnd::~CMySplitterWnd() = default;

// Grows the counts to cover the new cell and overwrites its slot without deleting a former view,
// so the slot must be empty. Returns null for a cell outside 2 by 2 or when no document can be
// found.
CEFADView* CMySplitterWnd::CreateView(int row, int col, const TextViewContext* context) {
  if (row < 0 || row > 1 || col < 0 || col > 1) return nullptr;
  document::CEFADDoc* doc = context ? context->doc : (panes_[0][0] ? panes_[0][0]->GetDocument() : nullptr);
  if (!doc) return nullptr;
  rows_ = std::max(rows_, row + 1);
  cols_ = std::max(cols_, col + 1);
  auto* view = new CEFADView(*doc, frame_, this);
  panes_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = view;
  // Gives the view its geometry before it is shown and before it initialises itself.
  RecalcLayout();
  view->show();
  // A pane of a split initialises itself like the first text window.
  if (!context) view->OnInitialUpdate();
  return view;
}

CEFADView* CMySplitterWnd::GetPane(int row, int col) const {
  // Tests the current counts rather than the array size, so a cell outside the present split gives
  // null.
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return nullptr;
  return panes_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

bool CMySplitterWnd::FindPane(const CEFADView* view, int& row, int& col) const {
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c)
      if (view && GetPane(r, c) == view) {
        row = r;
        col = c;
        return true;
      }
  return false;
}

// With a content height of 300 and both minimums at 10, y may run from 10 to 283; 284 would leave
// only 9 pixels below the bar.
bool CMySplitterWnd::SplitRow(int y) {
  if (rows_ != 1 || !panes_[0][0]) return false;
  const QRect content = ContentRect();
  if (y < std::max(1, rowInfo_[0].minSize) || content.height() - y - kSplitterBarSize < rowInfo_[1].minSize)
    return false;
  rowInfo_[0].idealSize = y;
  document::CEFADDoc* doc = panes_[0][0]->GetDocument();
  // Must come before CreateView, whose new panes initialise themselves at once and have to find
  // the upper row's top line in their own slot.
  if (doc) doc->m_paneTopLine[1] = doc->m_paneTopLine[0];
  rows_ = 2;
  // One new pane for each existing column, so a window already split in columns goes from two
  // panes to four.
  for (int c = 0; c < cols_; ++c) CreateView(1, c, nullptr);
  RecalcLayout();
  return true;
}

// The counterpart of SplitRow across the width: the new column takes over the left column
// position, and each existing row gains a pane.
bool CMySplitterWnd::SplitColumn(int x) {
  if (cols_ != 1 || !panes_[0][0]) return false;
  const QRect content = ContentRect();
  if (x < std::max(1, colInfo_[0].minSize) || content.width() - x - kSplitterBarSize < colInfo_[1].minSize)
    return false;
  colInfo_[0].idealSize = x;
  document::CEFADDoc* doc = panes_[0][0]->GetDocument();
  if (doc) doc->m_paneLeftColumn[1] = doc->m_paneLeftColumn[0];
  cols_ = 2;
  for (int r = 0; r < rows_; ++r) CreateView(r, 1, nullptr);
  RecalcLayout();
  return true;
}

// The surviving row always ends up at index 0, because the rest of the class takes a single row to
// be there. Does nothing with one row, so the last pane cannot be deleted.
void CMySplitterWnd::DeleteRow(int row) {
  if (rows_ != 2 || row < 0 || row > 1) return;
  const auto gone = static_cast<std::size_t>(row);
  const std::size_t kept = 1 - gone;
  QWidget* active = frame_ ? frame_->GetActiveView() : nullptr;
  bool activeGone = false;
  for (int c = 0; c < cols_; ++c) {
    CEFADView*& pane = panes_[gone][static_cast<std::size_t>(c)];
    // Compared before the delete, since the slot is null afterwards and could no longer be
    // matched.
    if (pane == active) activeGone = true;
    delete pane;
    pane = nullptr;
  }
  // Fetched through the kept index while it still holds; the shift below empties row 1.
  document::CEFADDoc* doc = panes_[kept][0] ? panes_[kept][0]->GetDocument() : nullptr;
  if (gone == 0) {
    // Moves the lower panes up, and their top line with them; otherwise the survivors would take
    // over the deleted row's scroll position.
    panes_[0] = panes_[1];
    panes_[1] = {};
    if (doc) doc->m_paneTopLine[0] = doc->m_paneTopLine[1];
  }
  rows_ = 1;
  rowInfo_[0].idealSize = 0;
  for (int c = 0; c < cols_; ++c)
    if (CEFADView* p = panes_[0][static_cast<std::size_t>(c)]) p->m_screen.refill = 1;
  RecalcLayout();
  // Pane (0, 0) exists again only after the shift, so the frame gets its new active view last.
  if (activeGone && frame_) frame_->SetActiveView(panes_[0][0]);
}

void CMySplitterWnd::DeleteColumn(int col) {
  if (cols_ != 2 || col < 0 || col > 1) return;
  const auto gone = static_cast<std::size_t>(col);
  const std::size_t kept = 1 - gone;
  QWidget* active = frame_ ? frame_->GetActiveView() : nullptr;
  bool activeGone = false;
  for (int r = 0; r < rows_; ++r) {
    CEFADView*& pane = panes_[static_cast<std::size_t>(r)][gone];
    if (pane == active) activeGone = true;
    delete pane;
    pane = nullptr;
  }
  document::CEFADDoc* doc = panes_[0][kept] ? panes_[0][kept]->GetDocument() : nullptr;
  if (gone == 0) {
    // Shifts within each row, as the columns are the inner index of panes_; the left column
    // position follows.
    for (auto& r : panes_) {
      r[0] = r[1];
      r[1] = nullptr;
    }
    if (doc) doc->m_paneLeftColumn[0] = doc->m_paneLeftColumn[1];
  }
  cols_ = 1;
  colInfo_[0].idealSize = 0;
  for (int r = 0; r < rows_; ++r)
    if (CEFADView* p = panes_[static_cast<std::size_t>(r)][0]) p->m_screen.refill = 1;
  RecalcLayout();
  if (activeGone && frame_) frame_->SetActiveView(panes_[0][0]);
}

void CMySplitterWnd::SetRowMinimum(int row, int minSize) { rowInfo_[static_cast<std::size_t>(row)].minSize = minSize; }

void CMySplitterWnd::SetColumnMinimum(int col, int minSize) {
  colInfo_[static_cast<std::size_t>(col)].minSize = minSize;
}

// At a content height of 300 with minimums of 10, a y of 0 to 9 deletes the upper row, 284 and
// more the lower one, and anything between just moves the bar.
void CMySplitterWnd::TrackRowSize(int y, int /*row*/) {
  if (rows_ != 2) return;
  const int h = ContentRect().height();
  if (y < rowInfo_[0].minSize) DeleteRow(0);
  else if (h - y - kSplitterBarSize < rowInfo_[1].minSize) DeleteRow(1);
  else {
    rowInfo_[0].idealSize = y;
    RecalcLayout();
  }
}

void CMySplitterWnd::TrackColumnSize(int x, int /*col*/) {
  if (cols_ != 2) return;
  const int w = ContentRect().width();
  if (x < colInfo_[0].minSize) DeleteColumn(0);
  else if (w - x - kSplitterBarSize < colInfo_[1].minSize) DeleteColumn(1);
  else {
    colInfo_[0].idealSize = x;
    RecalcLayout();
  }
}

void CMySplitterWnd::SetScrollStyle(unsigned style) {
  if (style == scrollStyle_) return;
  scrollStyle_ = style;
  RecalcLayout();
}

QScrollBar* CMySplitterWnd::ScrollBar(bool vertical, int index) const {
  if (index < 0 || index > 1) return nullptr;
  return vertical ? vBars_[static_cast<std::size_t>(index)] : hBars_[static_cast<std::size_t>(index)];
}

int CMySplitterWnd::BarExtent() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

// The area left to the panes: a strip on the right is kept for the vertical scroll bars and one at
// the bottom for the horizontal ones, each only if its style bit is set.
QRect CMySplitterWnd::ContentRect() const {
  const int v = (scrollStyle_ & kStyleVScroll) ? BarExtent() : 0;
  const int h = (scrollStyle_ & kStyleHScroll) ? BarExtent() : 0;
  return QRect(0, 0, std::max(0, width() - v), std::max(0, height() - h));
}

void CMySplitterWnd::RecalcLayout() {
  const QRect content = ContentRect();
  const int v = width() - content.width();
  const int h = height() - content.height();
  std::array<int, 2> top{}, rowH{}, left{}, colW{};
  // Computes positions and sizes along one axis. Length 300 with an ideal of 120 gives positions 0
  // and 127 and sizes 120 and 173. The ideal is clamped only here and not written back, so a pane
  // squeezed by a small window regains its size when the window grows.
  auto split = [](int length, int count, int ideal, std::array<int, 2>& pos, std::array<int, 2>& size) {
    if (count < 2) {
      pos = {0, length};
      size = {length, 0};
      return;
    }
    const int first = std::clamp(ideal, 0, std::max(0, length - kSplitterBarSize));
    pos = {0, first + kSplitterBarSize};
    size = {first, std::max(0, length - first - kSplitterBarSize)};
  };
  split(content.height(), rows_, rowInfo_[0].idealSize, top, rowH);
  split(content.width(), cols_, colInfo_[0].idealSize, left, colW);
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      CEFADView* p = panes_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      // A slot can still be null inside the counts, since the split methods raise the count before
      // they create the panes one by one.
      if (p && r < rows_ && c < cols_)
        p->setGeometry(left[static_cast<std::size_t>(c)], top[static_cast<std::size_t>(r)],
                       colW[static_cast<std::size_t>(c)], rowH[static_cast<std::size_t>(r)]);
    }
  }
  for (int i = 0; i < 2; ++i) {
    rowInfo_[static_cast<std::size_t>(i)].currentSize = i < rows_ ? rowH[static_cast<std::size_t>(i)] : 0;
    colInfo_[static_cast<std::size_t>(i)].currentSize = i < cols_ ? colW[static_cast<std::size_t>(i)] : 0;
  }
  // A split box exists only while its axis is unsplit and the scroll bar that it sits on is
  // present.
  rowSplitBox_ = rows_ == 1 && v > 0 ? QRect(content.width(), 0, v, kSplitBoxSize) : QRect();
  colSplitBox_ = cols_ == 1 && h > 0 ? QRect(0, content.height(), kSplitBoxSize, h) : QRect();
  for (int i = 0; i < 2; ++i) {
    const auto k = static_cast<std::size_t>(i);
    QScrollBar* vb = vBars_[k];
    if (v > 0 && i < rows_) {
      // The first bar starts below the split box. Once split, the box is a null rectangle of
      // height 0 and the bar gets the row's full height.
      const int skip = i == 0 ? rowSplitBox_.height() : 0;
      vb->setGeometry(content.width(), top[k] + skip, v, std::max(0, rowH[k] - skip));
      vb->show();
    } else {
      vb->hide();
    }
    QScrollBar* hb = hBars_[k];
    if (h > 0 && i < cols_) {
      const int skip = i == 0 ? colSplitBox_.width() : 0;
      hb->setGeometry(left[k] + skip, content.height(), std::max(0, colW[k] - skip), h);
      hb->show();
    } else {
      hb->hide();
    }
  }
  // Spans the full width, through the scroll bar strip as well, where it fills the gap between the
  // two rows' scroll bars.
  rowBar_ = rows_ == 2 ? QRect(0, top[1] - kSplitterBarSize, width(), kSplitterBarSize) : QRect();
  colBar_ = cols_ == 2 ? QRect(left[1] - kSplitterBarSize, 0, kSplitterBarSize, height()) : QRect();
  update();
}

int CMySplitterWnd::HitTest(QPoint point) const {
  // Where the two bars cross, the row bar wins, so a drag from the crossing moves only the rows.
  if (rowBar_.contains(point)) return kHitRowBar;
  if (colBar_.contains(point)) return kHitColumnBar;
  if (rowSplitBox_.contains(point)) return kHitRowSplitBox;
  if (colSplitBox_.contains(point)) return kHitColumnSplitBox;
  return 0;
}

// Qt emits actionTriggered after moving the slider position but before copying it to the value.
// The position read here is therefore the requested one, and setting it back to the value cancels
// the action.
void CMySplitterWnd::OnScrollBarAction(bool vertical, int index, int action) {
  int code = -1;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = kScrollLineDown; break;
    case QAbstractSlider::SliderSingleStepSub: code = kScrollLineUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = kScrollPageDown; break;
    case QAbstractSlider::SliderPageStepSub: code = kScrollPageUp; break;
    case QAbstractSlider::SliderMove: code = kScrollThumbTrack; break;
    default: break;
  }
  QScrollBar* bar = ScrollBar(vertical, index);
  if (!bar) return;
  const int position = bar->sliderPosition();
  if (code < 0) {
    // Requests the text window does not answer leave the bar where it was.
    bar->setSliderPosition(bar->value());
    return;
  }
  if (code == kScrollThumbTrack) {
    // An absolute position: every pane of the row or column takes it.
    for (int i = 0; i < 2; ++i) {
      // For a vertical bar the index is the row and i runs over its columns; for a horizontal one
      // it is the other way round.
      CEFADView* p = vertical ? GetPane(index, i) : GetPane(i, index);
      if (!p) continue;
      if (vertical) p->OnVScroll(code, position);
      else p->OnHScroll(code, position);
    }
    return;
  }
  CEFADView* p = vertical ? GetPane(index, 0) : GetPane(0, index);
  if (!p) return;
  const int before = bar->value();
  if (vertical) p->OnVScroll(code, position);
  else p->OnHScroll(code, position);
  // Where the pane did not move the bar, it stays.
  if (bar->value() == before) bar->setSliderPosition(before);
}

void CMySplitterWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect content = ContentRect();
  // The corner square belongs to no scroll bar and is there only when both strips are.
  if (content.width() < width() && content.height() < height())
    p.fillRect(QRect(content.width(), content.height(), width() - content.width(), height() - content.height()),
               palette().color(QPalette::Window));
  DrawSplitterBar(p, rowBar_, palette());
  DrawSplitterBar(p, colBar_, palette());
  for (const QRect& box : {rowSplitBox_, colSplitBox_}) {
    if (box.isEmpty()) continue;
    p.fillRect(box, palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Dark));
    // drawRect with a one pixel pen paints one pixel beyond the given width and height, so the
    // rectangle is shrunk to keep the frame inside the box.
    p.drawRect(box.adjusted(0, 0, -1, -1));
  }
}

void CMySplitterWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  RecalcLayout();
}

void CMySplitterWnd::mousePressEvent(QMouseEvent* event) {
  tracking_ = event->button() == Qt::LeftButton ? HitTest(event->position().toPoint()) : 0;
  if (!tracking_) return QWidget::mousePressEvent(event);
  const QRect content = ContentRect();
  const bool rows = tracking_ == kHitRowBar || tracking_ == kHitRowSplitBox;
  // No grab offset is kept here: the band's leading edge goes to the pointer. A plain click on a
  // split box, at 0 to 7, therefore stays below the default minimum of 10, and the split is
  // refused on release.
  tracker_->setGeometry(rows ? QRect(0, event->position().toPoint().y(), content.width(), kSplitterBarSize)
                             : QRect(event->position().toPoint().x(), 0, kSplitterBarSize, content.height()));
  tracker_->show();
}

void CMySplitterWnd::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (tracking_) {
    // Limited to the content area rather than the whole widget, because the track and split
    // methods measure their positions against it.
    const QRect content = ContentRect();
    QRect r = tracker_->geometry();
    if (tracking_ == kHitRowBar || tracking_ == kHitRowSplitBox)
      r.moveTop(std::clamp(pos.y(), 0, std::max(0, content.height() - kSplitterBarSize)));
    else r.moveLeft(std::clamp(pos.x(), 0, std::max(0, content.width() - kSplitterBarSize)));
    tracker_->setGeometry(r);
    return;
  }
  const int hit = HitTest(pos);
  if (hit == kHitRowBar || hit == kHitRowSplitBox) setCursor(Qt::SplitVCursor);
  else if (hit == kHitColumnBar || hit == kHitColumnSplitBox) setCursor(Qt::SplitHCursor);
  else unsetCursor();
}

void CMySplitterWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (!tracking_) return QWidget::mouseReleaseEvent(event);
  const int hit = tracking_;
  // Cleared before the switch, so the drag is already over when panes are created or deleted.
  tracking_ = 0;
  const QRect r = tracker_->geometry();
  tracker_->hide();
  switch (hit) {
    case kHitRowBar: TrackRowSize(r.top(), 0); break;
    case kHitColumnBar: TrackColumnSize(r.left(), 0); break;
    case kHitRowSplitBox: SplitRow(r.top()); break;
    case kHitColumnSplitBox: SplitColumn(r.left()); break;
    default: break;
  }
}

}  // namespace app
