// The page window's life cycle, geometry, zoom and scrolling.
#include "pageview/main_view.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "pageview/print_preview.h"
#include "platform/qt/qt_device_context.h"
#include "platform/screen_context.h"
#include "textcore/units.h"

namespace pageview {

namespace {

// The page window's fields of the application settings.
struct PageWindowSettings {
  // The members are references into theAppSettings, so an object of this type is a view and not a
  // copy. Assigning through one, even a const local or a temporary, changes the application's
  // settings at once; SetZoom and the toggles below rely on that.
  std::int32_t& pageGap = document::theAppSettings.pageSpacingOuter;
  std::int32_t& shadowWidth = document::theAppSettings.pageSpacingInner;
  std::int32_t& rulersShown = document::theAppSettings.pageWindowSetting4804;
  std::int32_t& scrollBarsShown = document::theAppSettings.pageWindowSetting4812;
  std::int32_t& rulerUnit = document::theAppSettings.pageWindowSetting4816;
  std::int32_t& zoomX = document::theAppSettings.pageWindowSetting4868;
  std::int32_t& zoomY = document::theAppSettings.pageWindowSetting4872;
  std::int32_t& fitMode = document::theAppSettings.pageZoom;
};

// The main window's commands that show the page window alone and the text
// windows alone.
constexpr int kShowPageWindow = 32827;
constexpr int kShowTextWindow = 32829;

// The idle step of background layout: often enough to keep pagination
// going, never long enough to be felt while typing.
constexpr int kIdleMs = 30;

// A small surface at the screen's resolution, for the window's mapping and
// conversions.
struct SurfaceBitmap {
  platform::Bitmap bitmap{8, 8};
};
// The bitmap sits in the first base class because bases are constructed in order: the device
// context base takes the bitmap in its constructor, so the bitmap has to exist by then. As a plain
// member it would be built too late.
class ScreenSurface : private SurfaceBitmap, public platform::QtImageDeviceContext {
 public:
  // At 96 dots per inch both ways, one inch (254 tenths of a millimetre) comes to 96 pixels before
  // any zoom.
  ScreenSurface() : platform::QtImageDeviceContext(SurfaceBitmap::bitmap, 96, 96) {}
};

}  // namespace

PageWindowHost& ThePageWindowHost() {
  static PageWindowHost host;
  return host;
}

CMainView::CMainView(document::CEFADDoc& doc, QWidget* parent) : QWidget(parent), doc_(&doc) {
  // The window takes the focus itself when clicked (mousePressEvent), after
  // it has seen whether the click only activates it.
  setFocusPolicy(Qt::TabFocus);
  // With this attribute Qt does not erase the background before a paint, so paintEvent has to
  // cover each pixel of the region it is given.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Qt delivers input method events to a widget only when this is set; inputMethodEvent depends on
  // it.
  setAttribute(Qt::WA_InputMethodEnabled);
  // Every move of the mouse reaches the window, with a button or without
  // (the capture of an object, the cursor and tooltips follow it).
  setMouseTracking(true);
  const PageWindowSettings s;
  m_bShowScrollBars = s.scrollBarsShown;
  m_bShowRulers = s.rulersShown;
  m_nRulerUnit = s.rulerUnit;
  // A stored zoom of zero or less counts as unset and becomes 1000 per mille, which is natural
  // size. A zero here would collapse the page extents and the window's mapping.
  m_nZoomX = s.zoomX > 0 ? s.zoomX : 1000;
  m_nZoomY = s.zoomY > 0 ? s.zoomY : 1000;
  m_nFitMode = s.fitMode;
  doc.AddView(this);
  // Background layout and the pending re-layout run in idle steps.
  idleTimer_ = new QTimer(this);
  idleTimer_->setInterval(kIdleMs);
  connect(idleTimer_, &QTimer::timeout, this, [this] { OnIdle(); });
  idleTimer_->start();
  // Timer 80: scrolling during a drag and the timer's handlers.
  timer80_ = new QTimer(this);
  timer80_->setInterval(kTimerMs);
  connect(timer80_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  timer80_->start();
}

// The view unregisters from its document unless OnDocumentClosing has already cleared doc_, in
// which case the document must not be touched again.
CMainView::~CMainView() {
  FreeVisiblePages();
  if (doc_) doc_->RemoveView(this);
}

// The document may go away before the window does. The timers stop first so that no tick works on
// a closing document, the preview ends while doc_ still points to it, and doc_ is cleared last;
// from then on the geometry and scrolling methods see a null document and return early or answer
// with defaults.
void CMainView::OnDocumentClosing(document::CDocumentBase&) {
  idleTimer_->stop();
  timer80_->stop();
  // A print preview of this page window ends with its document.
  EndPrintPreviewOf(*this);
  doc_ = nullptr;
}

void CMainView::OnInitialUpdate() {
  if (!doc_) return;
  document::CEFADDoc& doc = *doc_;
  // A converted document is reformed once it is shown.
  if (doc.m_autoTypesetAfterLoad == 1) {
    // The flag is cleared before the command is posted, so a second call does not queue the reflow
    // again.
    doc.m_autoTypesetAfterLoad = 0;
    document::TheMainWindowQueue().PostCommand(document::kCommandReflowAfterLoad);
  }
  // A document read with its view state brings its own window arrangement
  // and fitting.
  if (doc.m_viewState.m_applied) {
    // The layout command is posted only when the stored arrangement differs from the current one.
    // The fit mode is taken over here, before ZoomToFit below, which reads it.
    const bool pageAlone = doc.m_viewState.m_windowLayout == 1;
    if (pageAlone != (document::theAppSettings.windowLayout == 1))
      document::TheMainWindowQueue().PostCommand(pageAlone ? kShowPageWindow : kShowTextWindow);
    m_nFitMode = doc.m_viewState.m_pageFitMode;
  }
  // The zoom has to be settled before the frame sets its ranges, because they are computed from
  // the page extent at the zoom. The explicit update is needed as well, since SetZoom returns
  // early when the fitted zoom equals the current one.
  ZoomToFit();
  if (PageWindowFrame* frame = Frame()) {
    frame->UpdateScrollRanges(false);
    frame->UpdateScrollBars();
  }
  m_bInitialUpdateDone = 1;
  PlaceCaretAtFirstLine();
}

bool CMainView::IsShowing() const { return isVisible() && width() > 0 && height() > 0; }

// Null when the parent is not a page frame, for example when the window has no parent. Callers
// test the result and go on without bars and rulers.
PageWindowFrame* CMainView::Frame() const { return dynamic_cast<PageWindowFrame*>(parentWidget()); }

QScrollBar* CMainView::Bar(int bar) const {
  PageWindowFrame* frame = Frame();
  return frame ? frame->GetScrollBarCtrl(bar) : nullptr;
}

// ---------------------------------------------------------------------------
// Geometry

bool CMainView::IsPaperDisplay() const { return doc_ && doc_->m_pageDisplayMode == 0; }

int CMainView::PagesPerEntry() const { return doc_ && doc_->m_pageFormat.m_folding != 0 ? 2 : 1; }

// Counts the entries of the page column, which are pages, or sheets of two pages when the document
// is folded. An odd last page still takes a sheet: 5 pages give (5 + 1) / 2 = 3.
int CMainView::GetSheetCount() const {
  if (!doc_) return 0;
  const int n = doc_->GetPageCount();
  return PagesPerEntry() == 2 ? (n + 1) / 2 : n;
}

// Pixels per scroll bar step. The fallback of 20 keeps the result above zero, which matters
// because the scrolling code divides by it.
int CMainView::ScrollUnit() const { return doc_ && doc_->m_scrollScale > 0 ? doc_->m_scrollScale : 20; }

platform::DeviceContext& CMainView::ScreenDC() const {
  if (!screenDc_) {
    screenDc_ = std::make_unique<ScreenSurface>();
    textcore::SetTenthMmMapping(*screenDc_);
  }
  return *screenDc_;
}

// The context is prepared again only when the zoom has changed since the last call. The remembered
// zoom starts at 0, so the first call prepares it for any real zoom. Code that changes m_nZoomX or
// m_nZoomY needs no further step for the mapping to follow.
platform::DeviceContext& CMainView::ClientDC() const {
  if (!clientDc_) clientDc_ = std::make_unique<ScreenSurface>();
  if (clientDcZoomX_ != m_nZoomX || clientDcZoomY_ != m_nZoomY) {
    OnPrepareDC(*clientDc_);
    clientDcZoomX_ = m_nZoomX;
    clientDcZoomY_ = m_nZoomY;
  }
  return *clientDc_;
}

void CMainView::OnPrepareDC(platform::DeviceContext& dc) const {
  textcore::SetTenthMmMapping(dc);
  if (!dc.IsPrinting()) textcore::ZoomDeviceContext(dc, m_nZoomX, m_nZoomY);
}

// The paper size goes to screen pixels first and is then scaled by the zoom; the shadow and the
// gap are added afterwards and so keep their width at any zoom. For example, 800 pixels at zoom
// 1500 give 1200, and a shadow of 4 with a gap of 10 makes 1214.
platform::Size CMainView::GetPageExtent(int bare) const {
  if (!doc_) return {};
  platform::Size s = ScreenDC().LPtoDP(doc_->GetShownPageSize());
  s.cx = platform::MulDiv(s.cx, m_nZoomX, 1000);
  s.cy = platform::MulDiv(s.cy, m_nZoomY, 1000);
  if (!bare && IsPaperDisplay()) {
    const PageWindowSettings settings;
    s.cx += settings.shadowWidth + settings.pageGap;
    s.cy += settings.shadowWidth + settings.pageGap;
  }
  return s;
}

void CMainView::FreeVisiblePages() {
  m_visiblePages.clear();
  m_bVisiblePagesValid = 0;
}

// Rebuilds the column only when an input differs from the last build or the valid flag was
// cleared. A new value that influences LayOutPageColumn belongs in PageColumnInputs, or a change
// to it would leave a stale list. Rebuilding replaces the vector, so VisiblePage pointers obtained
// earlier become invalid.
void CMainView::BuildVisiblePages() {
  if (!doc_) return;
  PageColumnInputs in;
  in.sheets = GetSheetCount();
  in.hpos = ScrollPosition(0);
  in.vpos = ScrollPosition(1);
  in.unit = ScrollUnit();
  in.clientWidth = width();
  in.clientHeight = height();
  in.extent = GetPageExtent(0);
  in.bare = GetPageExtent(1);
  in.displayMode = doc_->m_pageDisplayMode;
  in.zoomX = m_nZoomX;
  in.zoomY = m_nZoomY;
  if (m_bVisiblePagesValid && in == visibleCache_) return;
  visibleCache_ = in;
  m_bVisiblePagesValid = 1;
  m_visiblePages = LayOutPageColumn(in);
  for (VisiblePage& v : m_visiblePages) v.logicalVisible = DeviceRectToLogical(v.deviceVisible);
}

// Takes a page number and not an entry index: with two pages per entry, page 5 is looked up as
// entry 2. The result is null when that entry is not in the window, and it points into
// m_visiblePages, so it lasts until the next rebuild.
const VisiblePage* CMainView::FindVisiblePage(int page) {
  BuildVisiblePages();
  const int entry = page / PagesPerEntry();
  for (const VisiblePage& v : m_visiblePages)
    if (v.page == entry) return &v;
  return nullptr;
}

// Mode 1 finds the entry nearest to the point going down the column and, on a folded sheet, the
// half. Other modes accept a point only inside a page's text area, so a hit on the margin answers
// null. On failure both outputs stay at INT_MAX.
const VisiblePage* CMainView::PageFromPoint(platform::Point pt, int* outPage, int* outEntry, int mode) {
  BuildVisiblePages();
  if (outPage) *outPage = INT_MAX;
  if (outEntry) *outEntry = INT_MAX;
  const auto contains = [](const platform::Rect& r, platform::Point p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
  };
  const int per = PagesPerEntry();
  const int pages = doc_ ? doc_->GetPageCount() : 0;
  platform::DeviceContext& dc = ClientDC();
  for (std::size_t i = 0; i < m_visiblePages.size(); ++i) {
    const VisiblePage& v = m_visiblePages[i];
    const bool next = i + 1 < m_visiblePages.size();
    bool hit = false;
    if (mode == 1) {
      // The first entry also takes points above it, and an entry takes what lies below its top
      // until the next one starts, so the gap belongs to the entry above it and the last entry
      // takes the rest of the window.
      hit = (i == 0 && pt.y < v.client.top) || contains(v.client, pt) ||
            (v.client.top <= pt.y && (!next || m_visiblePages[i + 1].client.top > pt.y));
    } else {
      hit = contains(v.client, pt);
    }
    if (!hit) continue;
    int page = v.page * per;
    if (mode == 1) {
      if (per == 2 && page + 1 < pages) {
        // On a folded sheet the right-hand page is chosen from the left edge of its text area
        // onward; the space between the two text areas counts as the left-hand page.
        platform::Rect second = doc_->GetTextAreaRect(page + 1);
        PageRectToDevice(second, dc, v);
        if (pt.x >= second.left) ++page;
      }
    } else {
      bool found = false;
      for (int k = page; k < page + per && k < pages; ++k) {
        platform::Rect t = doc_->GetTextAreaRect(k);
        PageRectToDevice(t, dc, v);
        if (contains(t.Normalized(), pt)) {
          page = k;
          found = true;
          break;
        }
      }
      if (!found) return nullptr;
    }
    if (outPage) *outPage = page;
    if (outEntry) *outEntry = static_cast<int>(i);
    return &v;
  }
  return nullptr;
}

// Here page counts entries of the column, as objects do, and not text pages. The answer is 1 when
// the converted rectangle has an area, even if none of it shows, so callers that care about
// visibility must look at the visible part, which is the overlap with the entry's window area and
// the optional clip.
int CMainView::GetPageRectInView(int page, const platform::Rect& rect, platform::Rect* out, platform::Rect* visible,
                                 const platform::Rect* clip) {
  if (out) *out = {};
  if (visible) *visible = {};
  int first = 0, last = 0;
  GetVisiblePageRange(&first, &last, 1);
  if (page < first || page > last) return 0;
  // FindVisiblePage divides by the pages per entry, so the entry index is multiplied first: sheet
  // 2 of a folded document is passed as page 4 and comes back as entry 2.
  const VisiblePage* v = FindVisiblePage(page * PagesPerEntry());
  if (!v) return 0;
  platform::Rect r = rect;
  doc_->OffsetRectToPaper(r);
  platform::DeviceContext& dc = ClientDC();
  PageRectToView(r, dc, *v);
  if (out) *out = r;
  if (visible) {
    platform::Rect part = DeviceRectToLogical(v->client);
    if (clip) part = part.Intersected(*clip);
    *visible = part.Intersected(r);
  }
  return r.IsEmpty() ? 0 : 1;
}

// The mapping has no scroll origin, so LPtoDP gives pixels from the paper's corner. The shift then
// moves the shown part of the page to its place in the window: with deviceVisible.top at 300 and
// client.top at 0, page pixel 350 lands at window pixel 50.
void CMainView::PageRectToDevice(platform::Rect& rect, platform::DeviceContext& dc, const VisiblePage& v) const {
  rect = dc.LPtoDP(rect);
  const int dx = v.client.left - v.deviceVisible.left;
  const int dy = v.client.top - v.deviceVisible.top;
  rect.left += dx;
  rect.right += dx;
  rect.top += dy;
  rect.bottom += dy;
}

void CMainView::PageRectToView(platform::Rect& rect, platform::DeviceContext& dc, const VisiblePage& v) const {
  PageRectToDevice(rect, dc, v);
  rect = dc.DPtoLP(rect);
}

void CMainView::PagePointToView(platform::Point& point, platform::DeviceContext& dc, const VisiblePage& v) const {
  platform::Point p = dc.LPtoDP(point);
  p.x += v.client.left - v.deviceVisible.left;
  p.y += v.client.top - v.deviceVisible.top;
  point = dc.DPtoLP(p);
}

platform::Rect CMainView::LogicalRectToDevice(const platform::Rect& rect) const {
  return ClientDC().LPtoDP(rect).Normalized();
}

platform::Rect CMainView::DeviceRectToLogical(const platform::Rect& rect) const { return ClientDC().DPtoLP(rect); }

// The mapping may turn an axis round and give a negative extent; sizes are compared as lengths, so
// the signs are dropped.
platform::Size CMainView::DeviceSizeToLogical(platform::Size size) const {
  platform::Size s = ClientDC().DPtoLP(size);
  return platform::Size{std::abs(s.cx), std::abs(s.cy)};
}

platform::Point CMainView::DevicePointToLogical(platform::Point point) const { return ClientDC().DPtoLP(point); }

// ---------------------------------------------------------------------------
// Zoom and toggles

void CMainView::ZoomToFit() {
  if (!doc_ || m_nFitMode == 0 || !m_bFitEnabled) return;
  if (width() < 1 || height() < 1) return;
  const int z = FitZoom(m_nFitMode, width(), height(), ScreenDC().LPtoDP(doc_->GetShownPageSize()));
  if (z > 0) SetZoom(z, z);
}

// The new zoom is stored before the frame is asked for ranges, because those come back through
// GetPageExtent. It also goes into the application settings, so page windows opened later start
// with it.
void CMainView::SetZoom(int x, int y) {
  if (x == m_nZoomX && y == m_nZoomY) return;
  m_nZoomX = x;
  m_nZoomY = y;
  const PageWindowSettings s;
  s.zoomX = x;
  s.zoomY = y;
  if (PageWindowFrame* frame = Frame()) {
    frame->UpdateScrollRanges(false);
    frame->InvalidateRulers();
  }
  m_bVisiblePagesValid = 0;
  update();
}

void CMainView::ToggleScrollBars() {
  m_bShowScrollBars = m_bShowScrollBars ? 0 : 1;
  PageWindowSettings().scrollBarsShown = m_bShowScrollBars;
  if (PageWindowFrame* frame = Frame()) frame->UpdateScrollBars();
}

void CMainView::ToggleRulers() {
  m_bShowRulers = m_bShowRulers ? 0 : 1;
  PageWindowSettings().rulersShown = m_bShowRulers;
  if (PageWindowFrame* frame = Frame()) frame->UpdateRulers();
}

// ---------------------------------------------------------------------------
// Scrolling

void CMainView::GetScrollRanges(int& maxX, int& maxY, int& pageX, int& pageY) const {
  const int unit = ScrollUnit();
  const platform::Size e = GetPageExtent(0);
  const long long totalY = static_cast<long long>(e.cy) * GetSheetCount();
  const auto units = [unit](long long excess) {
    return excess <= 0 ? 0 : static_cast<int>((excess + unit - 1) / unit);
  };
  maxX = units(e.cx - width());
  maxY = units(totalY - height());
  pageX = std::max(1, width() / unit);
  pageY = std::max(1, height() / unit);
}

int CMainView::ScrollPosition(int bar) const { return ownPosition_[bar]; }

// The bar's maximum is preferred over a fresh computation, so after layout or zoom changes the
// frame's UpdateScrollRanges must run before scrolling, or the old limit still clamps the target.
int CMainView::ScrollLimit(int bar) const {
  if (QScrollBar* b = Bar(bar)) return b->maximum();
  int maxX = 0, maxY = 0, pageX = 0, pageY = 0;
  GetScrollRanges(maxX, maxY, pageX, pageY);
  return bar == 0 ? maxX : maxY;
}

// The window's own position is the one ScrollPosition reads; the bar merely mirrors it. Signals
// are blocked so that setting the bar does not come back as another scroll request.
void CMainView::SetScrollPosition(int bar, int position) {
  ownPosition_[bar] = position;
  if (QScrollBar* b = Bar(bar)) {
    const QSignalBlocker block(b);
    b->setValue(position);
  }
}

// Works out a target for each bar from its code, then scrolls both axes in one call. The codes
// 0xFF lie above kBottom and leave their bar alone. The return value is true even when nothing
// moved.
bool CMainView::OnScroll(unsigned codes, int position, bool doScroll) {
  int target[2] = {ScrollPosition(0), ScrollPosition(1)};
  const int old[2] = {target[0], target[1]};
  const int unit = ScrollUnit();
  for (int bar = 0; bar < 2; ++bar) {
    const int code = bar == 0 ? static_cast<int>(codes & 0xFF) : static_cast<int>((codes >> 8) & 0xFF);
    if (code > kBottom) continue;
    // A page step in scroll units: a window 600 pixels high with a unit of 20 gives 30, or 15 with
    // half-page scrolling.
    int step = (bar == 0 ? width() : height());
    if (m_bHalfPageScroll) step /= 2;
    step /= unit;
    target[bar] = ScrollBarTarget(code, old[bar], 0, ScrollLimit(bar), step, position);
  }
  if (target[0] == old[0] && target[1] == old[1]) return true;
  platform::Rect caret{};
  // Taken before the scroll, because the loop below needs the place the caret had in the window.
  const bool caretFound = GetCaretRectInView(caret) != 0;
  const bool scrolled = OnScrollBy((target[0] - old[0]) * unit, (target[1] - old[1]) * unit, doScroll);
  if (m_bScrollMovesCaret && scrolled && doScroll && caretFound) {
    // The caret keeps its place on the screen: it goes to the text under
    // its old window point (the middle of its height), once that text lies beyond the caret in the
    // direction of the scroll (scrolling on while it does not).
    const int dx = (target[0] - old[0]) * unit;
    const int dy = (target[1] - old[1]) * unit;
    bool followX = dx != 0;
    bool followY = dy != 0;
    for (int step = 0; step < 10000; ++step) {
      platform::Rect rect{};
      int page = 0, line = 0, cell = 0, column = 0;
      if (!HitTestText(caret.left, (caret.top + caret.bottom) / 2, &rect, &page, &line, &cell, &column, 1)) break;
      if (followX && (dx > 0 ? column > m_nCaretColumn : column < m_nCaretColumn)) followX = false;
      if (followY && (dy > 0 ? line > m_nCaretLine : line < m_nCaretLine)) followY = false;
      if (!followX && !followY) {
        PutCaret(line, cell, column, page, rect);
        UpdateCaret();
        break;
      }
      const int x0 = ScrollPosition(0);
      const int y0 = ScrollPosition(1);
      OnScrollBy(followX ? dx : 0, followY ? dy : 0, true);
      // An axis that no longer moves has reached its limit. Dropping it lets the next round put
      // the caret at the text found there, where the loop would otherwise repeat without progress
      // until its bound.
      if (ScrollPosition(0) == x0) followX = false;
      if (ScrollPosition(1) == y0) followY = false;
    }
  }
  return true;
}

// Moves by pixels, clamped to the scroll limits, and answers whether the position would change;
// with doScroll false that answer is all it gives. The last command and a waiting first byte of a
// two-byte character are reset even when nothing moves.
bool CMainView::OnScrollBy(int dx, int dy, bool doScroll) {
  m_nLastCommand = -1;
  m_chFirstByte = 0;
  const int unit = ScrollUnit();
  const int limitX = ScrollLimit(0) * unit;
  const int limitY = ScrollLimit(1) * unit;
  const int x0 = ScrollPosition(0) * unit;
  const int y0 = ScrollPosition(1) * unit;
  if (limitX <= 0) dx = 0;
  if (limitY <= 0) dy = 0;
  const int x = std::clamp(x0 + dx, 0, std::max(0, limitX));
  const int y = std::clamp(y0 + dy, 0, std::max(0, limitY));
  if (x == x0 && y == y0) return false;
  if (!doScroll) return true;
  // Positions are kept in whole units, so the pixel target is rounded down: 115 at a unit of 20
  // becomes position 5, or 100 pixels. The scrolling methods here pass multiples of the unit, for
  // which nothing is lost.
  SetScrollPosition(0, x / unit);
  SetScrollPosition(1, y / unit);
  const int nx = (x / unit) * unit;
  const int ny = (y / unit) * unit;
  // The caret and its marker are hidden before the window's pixels are shifted; otherwise their
  // image would be carried along with the text.
  HideCaretIfShown();
  HideCaretMarker();
  // When the jump is at least a window long, no pixel on the screen can be reused and the whole
  // window is repainted. Shorter moves shift the existing pixels, and Qt repaints just the
  // uncovered strip.
  const bool whole = std::abs(nx - x0) >= width() || std::abs(ny - y0) >= height();
  if (whole) update();
  else scroll(x0 - nx, y0 - ny);
  PageWindowFrame* frame = Frame();
  if (frame && IsPaperDisplay() && ((x0 == 0) != (nx == 0) || (y0 == 0) != (ny == 0))) {
    // Leaving or reaching position 0 in paper display makes the frame place the window anew. That
    // can resize it, and resizeEvent would then refit the zoom in the middle of a scroll, so
    // fitting is switched off for the call.
    m_bFitEnabled = 0;
    frame->PlaceView(true);
    m_bFitEnabled = 1;
    frame->InvalidateRulers();
  } else if (frame && !whole) {
    frame->ScrollRulers(x0 - nx, y0 - ny);
  } else if (frame) {
    frame->InvalidateRulers();
  }
  ShowCaretMarker();
  UpdateCaret();
  return true;
}

void CMainView::OnHScroll(int code, int position) {
  OnScroll(static_cast<unsigned>(code & 0xFF) | 0xFF00u, position, true);
}

void CMainView::OnVScroll(int code, int position) {
  OnScroll(0xFFu | (static_cast<unsigned>(code & 0xFF) << 8), position, true);
}

// Each started 60 units of wheel movement make one line step: a delta of 120 scrolls two lines and
// 30 scrolls one. A delta of 0 does nothing.
bool CMainView::OnMouseWheel(int delta) {
  const int code = delta <= 0 ? kLineDown : kLineUp;
  for (int n = std::abs(delta); n > 0; n -= 60) OnVScroll(code, 0);
  return true;
}

int CMainView::GetCaretScrollNeed(const platform::Rect& r, int page) {
  const VisiblePage* v = FindVisiblePage(page);
  if (!v || !doc_) return 3;
  platform::Rect c = r;
  textcore::RectDotsToTenthMm(c);
  const platform::Rect t = doc_->GetTextAreaRect(page);
  c.left += t.left;
  c.right += t.left;
  c.top += t.top;
  c.bottom += t.top;
  // A caret beyond the right edge of the text area is treated as standing on that edge, so that it
  // does not pull the window sideways past the text.
  c.left = std::min(c.left, t.right);
  c.right = std::min(c.right, t.right);
  const platform::Rect vis = v->logicalVisible;
  const platform::Size w = DeviceSizeToLogical(platform::Size{width(), height()});
  int need = 0;
  if (SpanNeedsScroll(c.left, c.right, vis.left, vis.right, w.cx)) need |= 1;
  if (SpanNeedsScroll(c.top, c.bottom, vis.top, vis.bottom, w.cy)) need |= 2;
  return need;
}

// Like GetCaretScrollNeed, but for a rectangle already in paper coordinates (0.1 mm), with page
// counting entries of the column.
int CMainView::GetRectScrollNeed(const platform::Rect& r, int page) {
  BuildVisiblePages();
  for (const VisiblePage& v : m_visiblePages) {
    if (v.page != page) continue;
    const platform::Size w = DeviceSizeToLogical(platform::Size{width(), height()});
    int need = 0;
    if (SpanNeedsScroll(r.left, r.right, v.logicalVisible.left, v.logicalVisible.right, w.cx)) need |= 1;
    if (SpanNeedsScroll(r.top, r.bottom, v.logicalVisible.top, v.logicalVisible.bottom, w.cy)) need |= 2;
    return need;
  }
  return 3;
}

void CMainView::EnsureCaretVisible(const platform::Rect& r, int page) {
  if (!doc_) return;
  const int need = GetCaretScrollNeed(r, page);
  if (need == 0 || width() <= 0 || height() <= 0) return;
  platform::DeviceContext& dc = ClientDC();
  const platform::Rect t = dc.LPtoDP(doc_->GetTextAreaRect(page));
  platform::Rect c = r;
  textcore::RectDotsToTenthMm(c);
  c = dc.LPtoDP(c);
  const platform::Size e = GetPageExtent(0);
  const int x = t.left + c.left;
  // The height is measured from the top of the whole column. With two pages per entry, page 3 lies
  // in entry 1; at 1200 pixels per entry, a text area top of 90 and a caret at 200, that makes
  // 1490.
  const int y = (page / PagesPerEntry()) * e.cy + t.top + c.top;
  const int unit = ScrollUnit();
  int dx = 0, dy = 0;
  if (need & 1) {
    const int p = ScrollPosition(0);
    dx = (BringIntoViewTarget(x, c.Width(), width(), unit, p, 0, ScrollLimit(0)) - p) * unit;
  }
  if (need & 2) {
    const int p = ScrollPosition(1);
    dy = (BringIntoViewTarget(y, c.Height(), height(), unit, p, 0, ScrollLimit(1)) - p) * unit;
  }
  if (dx || dy) OnScrollBy(dx, dy, true);
}

// Page counts entries here, so it is multiplied by the entry height directly. The rectangle is
// moved to paper coordinates before both the visibility test and the conversion to pixels, so that
// the two agree.
void CMainView::ScrollRectIntoView(const platform::Rect& rect, int page) {
  if (!doc_) return;
  platform::Rect r = rect.Normalized();
  doc_->OffsetRectToPaper(r);
  const int need = GetRectScrollNeed(r, page);
  if (need == 0 || width() <= 0 || height() <= 0) return;
  const platform::Rect d = ClientDC().LPtoDP(r);
  const int x = d.left;
  const int y = page * GetPageExtent(0).cy + d.top;
  const int unit = ScrollUnit();
  int dx = 0, dy = 0;
  if (need & 1) {
    const int p = ScrollPosition(0);
    dx = (BringIntoViewTarget(x, d.Width(), width(), unit, p, 0, ScrollLimit(0)) - p) * unit;
  }
  if (need & 2) {
    const int p = ScrollPosition(1);
    dy = (BringIntoViewTarget(y, d.Height(), height(), unit, p, 0, ScrollLimit(1)) - p) * unit;
  }
  if (dx || dy) OnScrollBy(dx, dy, true);
}

int CMainView::ScrollToPosition(int line, int cell) {
  if (line < 0 || cell < 0 || !doc_) return 0;
  // The line has no page or place until layout has reached it. The ranges are updated afterwards,
  // since the pages just added can push the limit further down and the target below is clamped to
  // it.
  doc_->LayOutTo(line, 1);
  doc_->LayOutNextPage();
  int page = 0, column = 0;
  platform::Rect rect{};
  if (!MeasureCaretLine(line, cell, &page, &rect, &column)) return 0;
  if (PageWindowFrame* frame = Frame()) frame->UpdateScrollRanges(false);
  platform::DeviceContext& dc = ClientDC();
  const platform::Rect t = dc.LPtoDP(doc_->GetTextAreaRect(page));
  platform::Rect c = rect;
  textcore::RectDotsToTenthMm(c);
  c = dc.LPtoDP(c);
  const int unit = ScrollUnit();
  const int y = (page / PagesPerEntry()) * GetPageExtent(0).cy + t.top + c.top;
  const int target = std::clamp(y / unit, 0, ScrollLimit(1));
  OnScrollBy(0, (target - ScrollPosition(1)) * unit, true);
  PutCaret(line, cell, column, page, rect);
  return 1;
}

// The line at the window's top-left corner may be cut off by the edge; if it would need a vertical
// scroll to show fully, the next line is reported. The answer is -1 when no text is found there.
int CMainView::GetTopVisibleLine() {
  platform::Rect rect{};
  int page = 0, line = 0, cell = 0, column = 0;
  if (!HitTestText(0, 0, &rect, &page, &line, &cell, &column, 1)) return -1;
  return (GetCaretScrollNeed(rect, page) & 2) ? line + 1 : line;
}

// ---------------------------------------------------------------------------
// Window events

void CMainView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (width() <= 0 || height() <= 0) return;
  if (theSwitchingWindows && hasFocus()) return;
  // Fitting comes before the ranges because it can change the zoom they depend on. The ranges are
  // updated even when the zoom stays, since the window's size enters them too.
  ZoomToFit();
  if (PageWindowFrame* frame = Frame()) frame->UpdateScrollRanges(false);
}

void CMainView::wheelEvent(QWheelEvent* event) {
  // The mark stays set until the next idle step clears it in OnIdle.
  platform::SetInputPending(true);
  OnMouseWheel(event->angleDelta().y());
  event->accept();
}

void CMainView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The host's entries are optional, and calling an empty std::function throws, hence the test.
  if (ThePageWindowHost().viewFocused) ThePageWindowHost().viewFocused(*this);
  UpdateCaret();
}

void CMainView::focusOutEvent(QFocusEvent* event) {
  // A drag ends when the window loses the keyboard and the mouse.
  if (drag_) EndDrag(kDragEscape);
  // The update is only queued here, so when the paint runs caretShown_ is already false and the
  // old caret place is redrawn without it.
  if (caretShown_) update(caretRect_);
  caretShown_ = false;
  m_nCaretFlags = 0;
  QWidget::focusOutEvent(event);
}

// Clearing the flag forces a new page list even if the inputs compared in BuildVisiblePages have
// not changed.
void CMainView::InvalidateAll() {
  m_bVisiblePagesValid = 0;
  update();
  if (PageWindowFrame* frame = Frame()) frame->InvalidateRulers();
}

void CMainView::InvalidateDevice(const platform::Rect& r) {
  if (!r.IsEmpty()) update(QRect(r.left, r.top, r.Width(), r.Height()));
}

void CMainView::GoToLastPosition() {
  // A command code packs its two characters with the first in the high byte, so A1 becomes 0x4131.
  ExecuteCommand(static_cast<CommandCode>('A' << 8 | '1'));
  setFocus(Qt::OtherFocusReason);
}

void CMainView::OnIdle() {
  if (!doc_) return;
  // Input arrived since the last step has been handled by now.
  platform::SetInputPending(false);
  OnIdleUpdateCmdUI();
}

}  // namespace pageview
