// The page window's caret: a line, a cell of its laid-out cells and a byte
// column, measured with the line engine; found from a window point, moved by
// lines and within lines, and shown while the window has the focus (a marker
// while a text window of the document has it). Key presses become key
// sequences of the key bindings.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cstdio>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "editing/block_model.h"
#include "pageview/main_view.h"
#include "pageobjects/base_com.h"
#include "platform/cp936.h"
#include "platform/qt/qt_key_codes.h"
#include "platform/qt/qt_text.h"
#include "platform/screen_context.h"
#include "textcore/line_renderer.h"
#include "textcore/units.h"

namespace pageview {

namespace {

// The last cell a caret may take.
constexpr int kLastCaretCell = 2009;
constexpr std::uint32_t kShiftInsertNoScan = 0x4002D;

// Right and bottom edges are excluded, so two rectangles that touch do not both claim a point:
// left 0 and right 10 take x from 0 to 9.
bool Contains(const platform::Rect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

// One renderer is made on first use and shared by the measuring methods. Its cells belong to the
// line measured last, so they must be read before another line is measured.
textcore::LineRenderer& CMainView::Measurer() {
  if (!measurer_) measurer_ = std::make_unique<textcore::LineRenderer>(ScreenDC(), ScreenDC());
  return *measurer_;
}

// ---------------------------------------------------------------------------
// Measuring

int CMainView::MeasureCaretLine(int line, int cell, int* page, platform::Rect* rect, int* column) {
  // Each output pointer may be null, and the outputs are written only after both measuring steps
  // succeed, so a failed call leaves the caller's values as they were.
  if (!doc_ || line < 0) return 0;
  textcore::LineRenderer& r = Measurer();
  int p = 0, top = 0;
  if (!doc_->MeasureLineOnPage(r, line, &p, &top)) return 0;
  platform::Rect cellRect{};
  int col = 0;
  if (!GetLineCellRect(r, line, cell, top, cellRect, col)) return 0;
  if (page) *page = p;
  if (rect) *rect = cellRect;
  if (column) *column = col;
  return 1;
}

// Gives the rectangle and byte column of a cell. The renderer must already hold the given line.
// Cells beyond the last real one are virtual positions that let the caret stand after the text.
int CMainView::GetLineCellRect(const textcore::LineRenderer& r, int line, int cell, int top, platform::Rect& rect,
                               int& column) const {
  if (r.LineHeight() == 0) return 0;
  const int n = r.LastCellIndex();
  if (cell <= n) {
    const textcore::LineCell& c = r.Cell(cell);
    column = c.column;
    rect = platform::Rect{c.x, top + c.Top(), c.x + c.width, top + c.Top() + c.height};
    return 1;
  }
  // For a line of 4 bytes in two cells the last index is 1. Cell 2 then gives 4 + 1 + 2 - 1 - 2 =
  // 4, the line end, and cell 3 gives 5.
  const bool exists = doc_ && line >= 0 && line <= doc_->m_lines.GetUpperBound();
  // The text length with the line-end byte, then one byte a virtual cell.
  column = exists ? static_cast<int>(doc_->m_lines.Text(line).size()) + 1 + cell - n - 2 : cell;
  const int fw = r.Attributes().m_width;
  const int sp = r.Attributes().m_charSpacing;
  const int p = r.PitchAtEnd();
  // Negative character spacing is limited to half the character width: a width of 24 and a spacing
  // of -20 give a gap of -12.
  const int g = std::max(-fw / 2, sp);
  // The first virtual cell lies directly after the gap, and each further one lies one pitch to the
  // right.
  rect.left = r.LineWidth() + g + p * (cell - n - 1);
  rect.right = rect.left + fw / 2;
  // A virtual cell takes its height from the last real cell; a line without cells uses the whole
  // line height.
  if (n >= 0) {
    const textcore::LineCell& last = r.Cell(n);
    rect.top = top + last.Top();
    rect.bottom = rect.top + last.height;
  } else {
    rect.top = top;
    rect.bottom = top + r.LineHeight();
  }
  return 1;
}

// Finds the cell boundary nearest to x, both in dots from the text area's left edge, and continues
// into virtual cells when x lies beyond the text.
int CMainView::CellFromX(int line, int x, int* page, int* column, int* cell, platform::Rect* rect) {
  if (!doc_) return 0;
  textcore::LineRenderer& r = Measurer();
  int p = 0, top = 0;
  if (!doc_->MeasureLineOnPage(r, line, &p, &top)) return 0;
  const int n = r.LastCellIndex();
  const int fw = r.Attributes().m_width;
  const int sp = r.Attributes().m_charSpacing;
  const int pitch = r.PitchAtEnd();
  const int lineEnd = r.LineWidth();
  int i = 0;
  for (;; ++i) {
    int start = 0, end = 0;
    if (i <= n) {
      const textcore::LineCell& c = r.Cell(i);
      start = c.x;
      // A cell reaches to the start of the next one, so space between cells belongs to the cell
      // before it. The last cell has no successor and adds the limited spacing instead.
      end = i < n ? r.Cell(i + 1).x : c.x + c.width + std::max(-fw / 2, sp);
    } else {
      // Without a pitch there are no virtual steps, and the search stops at the position right
      // after the last cell.
      if (pitch == 0) break;
      start = (i - n) * pitch + lineEnd - fw / 2;
      end = start + pitch;
    }
    if (start >= x) break;
    if (x < end) {
      // The nearer boundary wins, and a tie stays on the left: in a cell from 100 to 120, x = 110
      // keeps the cell while 111 moves on to the next.
      if (end - x < x - start) ++i;
      break;
    }
    if (i > kLastCaretCell) break;
  }
  // Blanks squeezed to nothing share a boundary: the right-most one counts.
  if (i < n) {
    const std::string_view text = r.Text();
    const textcore::LineCell& c = r.Cell(i);
    // Only a blank (byte 0x20) starts this skip; the column is checked against the text first
    // because a cell need not have a byte there.
    if (c.column < text.size() && text[c.column] == 0x20)
      while (i < n && r.Cell(i + 1).x == c.x) ++i;
  }
  // The loop can leave with an index past the limit, so it is cut back before the rectangle is
  // computed.
  i = std::min(i, kLastCaretCell);
  platform::Rect cellRect{};
  int col = 0;
  if (!GetLineCellRect(r, line, i, top, cellRect, col)) return 0;
  if (page) *page = p;
  if (column) *column = col;
  if (cell) *cell = i;
  if (rect) *rect = cellRect;
  return 1;
}

// Returns the last cell the caret may take in the text area's width, for the line the renderer
// holds.
int CMainView::GetLineEndCell(const textcore::LineRenderer& r) const {
  const int w = doc_ ? textcore::TenthMmToDots(doc_->GetTextAreaSize().cx) : 0;
  const int n = r.LastCellIndex();
  const int end = n < 0 ? r.LineWidth() : r.Cell(n).x + r.Cell(n).width;
  const int p = r.PitchAtEnd();
  // The text fills or overruns the area: the answer is the position after the last cell that
  // starts inside it. INT_MAX, when no such cell exists, acts as no limit in ClampCaretToLine.
  if (w - end <= 0) {
    for (int i = n; i >= 0; --i)
      if (r.Cell(i).x < w) return i + 1;
    return INT_MAX;
  }
  // The remaining width is divided by the pitch and rounded up. Last index 9, 30 dots left and a
  // pitch of 12 give 10 + 41 / 12 = 13.
  if (p > 0) return n + 1 + (w - end + p - 1) / p;
  return n + 1;
}

// Goes from a window point to a page, then to a line by summing line heights, then to a cell
// through CellFromX. With mode 0 a point outside the text areas fails; other modes pull it into a
// nearby page.
int CMainView::HitTestText(int x, int y, platform::Rect* rect, int* pageOut, int* lineOut, int* cellOut, int* columnOut,
                           int mode) {
  if (!doc_) return 0;
  BuildVisiblePages();
  platform::DeviceContext& dc = ClientDC();
  const int per = PagesPerEntry();
  const int pages = doc_->GetPageCount();
  const int foldGap = per == 2 ? doc_->m_pageFormat.m_foldGap : 0;
  const auto textArea = [&](int page, const VisiblePage& v) {
    platform::Rect t = doc_->GetTextAreaRect(page);
    // With two pages an entry the area is widened by the fold gap, so a point just past a page's
    // right edge still hits that page.
    t.right += foldGap;
    PageRectToDevice(t, dc, v);
    return t.Normalized();
  };
  const VisiblePage* entry = nullptr;
  int page = -1;
  // The search does not stop at the first hit; where areas overlap, the later page is taken.
  for (const VisiblePage& v : m_visiblePages) {
    if (!Contains(v.client, x, y)) continue;
    for (int k = v.page * per; k < v.page * per + per && k < pages; ++k)
      if (Contains(textArea(k, v), x, y)) {
        entry = &v;
        page = k;
      }
  }
  if (!entry) {
    if (mode == 0 || m_visiblePages.empty()) return 0;
    for (const VisiblePage& v : m_visiblePages)
      if (y >= v.client.top && y < v.client.bottom) entry = &v;
    // No entry spans this height, so the one whose top is nearest is taken and y is moved to its
    // closer edge.
    if (!entry) {
      for (const VisiblePage& v : m_visiblePages)
        if (!entry || std::abs(v.client.top - y) < std::abs(entry->client.top - y)) entry = &v;
      y = y < entry->client.top ? entry->client.top : entry->client.bottom - 1;
    }
    page = entry->page * per;
    if (page >= pages) return 0;
    if (per == 2 && page + 1 < pages) {
      const platform::Rect t = textArea(page, *entry);
      // A point on either side of the left page's area first selects the right page; the clamping
      // below then brings it inside that page's area.
      if (x < t.left || x >= t.right) ++page;
    }
    const platform::Rect t = textArea(page, *entry).Intersected(entry->client);
    if (t.IsEmpty()) return 0;
    const int unit = ScrollUnit();
    // A point outside lands one scroll unit inside the edge, but not past the opposite edge: with
    // left 100, right 400 and a unit of 10, x = 50 becomes 110.
    if (x < t.left) x = std::min(t.left + unit, t.right - 1);
    else if (x >= t.right) x = std::max(t.right - 1 - unit, t.left);
    if (y < t.top) y = std::min(t.top + unit, t.bottom - 1);
    else if (y >= t.bottom) y = std::max(t.bottom - 1 - unit, t.top);
  }
  // The point in 0.1 mm from the text area's top-left corner.
  platform::Point pt{x - (entry->client.left - entry->deviceVisible.left),
                     y - (entry->client.top - entry->deviceVisible.top)};
  // The shift above turns window coordinates into those of the page's device mapping, which DPtoLP
  // needs to give a page position.
  pt = dc.DPtoLP(pt);
  const platform::Rect area = doc_->GetTextAreaRect(page);
  pt.x -= area.left;
  pt.y -= area.top;

  const textcore::PageRecord& record = *doc_->m_pages[static_cast<std::size_t>(page)];
  const int last = doc_->GetPageLastLine(page);
  const int visible = doc_->GetPageLastVisibleLine(page);
  const int endLine = doc_->GetPageEndLine(page);
  int position = 0;
  int line = record.m_firstLine;
  for (;; ++line) {
    // Below the page's last line the walk goes on with the height of the last visible line, so a
    // click in the blank space can still reach lines up to the page's end line.
    const int metricsLine = line <= last ? line : visible;
    if (metricsLine < 0) break;
    const int h = doc_->m_lineHeights[metricsLine];
    const int sp = static_cast<std::int16_t>(doc_->m_lineSpacings[metricsLine]);
    // Lines of zero height cannot be hit. The sum is kept in dots and converted for each
    // comparison, and negative spacing does not shorten the band that a line answers to.
    if (h != 0 && textcore::DotsToTenthMm(position + h + std::max(0, sp)) >= pt.y) break;
    if (line >= endLine) break;
    const int before = position;
    textcore::AdvanceLinePosition(position, h, sp);
    // A step that does not advance beyond the last line ends the walk, since further lines would
    // add nothing either.
    if (line > last && position == before) break;
  }
  // The result does not go past the end line, except that a page whose end line precedes its first
  // line still yields the first line.
  line = std::min(line, std::max(endLine, record.m_firstLine));
  int cellPage = 0, column = 0, cell = 0;
  platform::Rect cellRect{};
  if (!CellFromX(line, textcore::TenthMmToDots(pt.x), &cellPage, &column, &cell, &cellRect)) return 0;
  if (rect) *rect = cellRect;
  if (pageOut) *pageOut = cellPage;
  if (lineOut) *lineOut = line;
  if (cellOut) *cellOut = cell;
  if (columnOut) *columnOut = column;
  return 1;
}

// ---------------------------------------------------------------------------
// Placing and moving the caret

void CMainView::PutCaret(int line, int cell, int column, int page, const platform::Rect& rect) {
  // The placing methods end here so that page, line, cell, column and rectangle change together.
  // Setting one alone would let the drawn caret and the editing position disagree.
  EnsureCaretVisible(rect, page);
  m_rectCaret = rect;
  m_nCaretPage = page;
  SetRulerPage(page);
  m_nCaretLine = line;
  m_nCaretCell = cell;
  m_nCaretColumn = column;
}

// A negative index or a line that cannot be measured returns 0 and leaves the caret where it was.
int CMainView::SetCaret(int line, int cell) {
  if (line < 0 || cell < 0) return 0;
  int page = 0, column = 0;
  platform::Rect rect{};
  if (!MeasureCaretLine(line, cell, &page, &rect, &column)) return 0;
  PutCaret(line, cell, column, page, rect);
  return 1;
}

int CMainView::PlaceCaretAtPoint(int x, int y, int mode) {
  platform::Rect rect{};
  int page = 0, line = 0, cell = 0, column = 0;
  if (!HitTestText(x, y, &rect, &page, &line, &cell, &column, mode)) return 0;
  PutCaret(line, cell, column, page, rect);
  return 1;
}

int CMainView::MoveCaretToNextLine(int d) {
  if (!doc_ || d == 0) return 0;
  int line = m_nCaretLine;
  for (;;) {
    line += d;
    if (line < 0) return 0;
    if (line > doc_->GetLastLaidOutLine()) {
      const int pages = doc_->GetPageCount();
      // Layout is done on demand, so a target past the laid-out lines is laid out first. If it
      // still does not exist, the document has ended and the caret stays.
      doc_->LayOutTo(line, 1);
      // New pages change the scrollable length, so the frame is told only when the page count
      // differs.
      if (doc_->GetPageCount() != pages)
        if (PageWindowFrame* frame = Frame()) frame->UpdateScrollRanges(doc_->IsLayoutComplete() != 0);
      if (line > doc_->GetLastLaidOutLine()) return 0;
    }
    if (doc_->m_lineHeights[line] != 0) break;
  }
  int page = 0, column = 0, cell = 0;
  platform::Rect rect{};
  // The caret's left edge selects the nearest boundary on the new line, which may be a virtual
  // cell if that line is shorter.
  if (!CellFromX(line, m_rectCaret.left, &page, &column, &cell, &rect)) return 0;
  PutCaret(line, cell, column, page, rect);
  return 1;
}

void CMainView::ClampCaretToLine() {
  if (!doc_) return;
  textcore::LineRenderer& r = Measurer();
  if (!doc_->MeasureLineOnPage(r, m_nCaretLine)) return;
  const int end = GetLineEndCell(r);
  // Moves the caret only when it stands beyond the limit; otherwise nothing is placed or scrolled.
  if (end < m_nCaretCell) SetCaret(m_nCaretLine, end);
}

int CMainView::MoveCaretToLineEnd(int line) {
  if (!doc_) return 0;
  textcore::LineRenderer& r = Measurer();
  int page = 0, top = 0;
  if (!doc_->MeasureLineOnPage(r, line, &page, &top)) return 0;
  // The position after the last real cell; on a line without cells the last index is -1, which
  // gives cell 0.
  const int cell = r.LastCellIndex() + 1;
  platform::Rect rect{};
  int column = 0;
  if (!GetLineCellRect(r, line, cell, top, rect, column)) return 0;
  PutCaret(line, cell, column, page, rect);
  return 1;
}

// Looks for the first line with a height, laying out more of the document as it goes, and returns
// 0 when the lines run out.
int CMainView::PlaceCaretAtFirstLine() {
  if (!doc_) return 0;
  for (int line = 0;; ++line) {
    if (line > doc_->GetLastLaidOutLine()) {
      doc_->LayOutTo(line, 1);
      if (line > doc_->GetLastLaidOutLine()) return 0;
    }
    if (doc_->m_lineHeights[line] == 0) continue;
    if (!SetCaret(line, 0)) return 0;
    UpdateCaret();
    return 1;
  }
}

int CMainView::GetCaretRectInView(platform::Rect& out) {
  if (!doc_) return 0;
  const VisiblePage* v = FindVisiblePage(m_nCaretPage);
  if (!v) return 0;
  platform::Rect c = m_rectCaret;
  // The caret rectangle is in dots from the text area's corner, so it must become 0.1 mm before
  // the area's offset is added.
  textcore::RectDotsToTenthMm(c);
  const platform::Rect t = doc_->GetTextAreaRect(m_nCaretPage);
  c.left += t.left;
  c.right += t.left;
  c.top += t.top;
  c.bottom += t.top;
  PageRectToDevice(c, ClientDC(), *v);
  out = c.Normalized();
  return 1;
}

// ---------------------------------------------------------------------------
// Showing the caret

void CMainView::UpdateCaret() {
  // A block-extending movement spans the temporary block to the caret.
  if (m_bBlockExtending && doc_) {
    // The order matters: extending records the former block, which the highlight update then
    // compares with the new one. Both precede the visibility tests, so the block follows a caret
    // that is off screen.
    ExtendTemporaryBlock();
    UpdateBlockHighlight();
  }
  if (!m_bInitialUpdateDone || width() <= 0 || height() <= 0 || !doc_) return;
  const bool focused = hasFocus();
  if (focused) {
    // The old caret and marker are removed before the tests below, so an early return leaves none
    // behind at the former place.
    HideCaretMarker();
    m_rectCaretMarker = {};
    if (caretShown_) update(caretRect_);
    caretShown_ = false;
    m_nCaretFlags = 0;
    if (!m_selection.empty()) return;  // no caret while objects are selected
  }
  const VisiblePage* v = FindVisiblePage(m_nCaretPage);
  if (!v) return;
  const platform::Rect area = doc_->GetTextAreaRect(m_nCaretPage);
  platform::Rect c = m_rectCaret;
  textcore::RectDotsToTenthMm(c);
  c = platform::Rect{c.left + area.left, c.top + area.top, c.right + area.left, c.bottom + area.top};
  // A rectangle of zero width does not count as intersecting, so such a caret is tested by its
  // vertical extent instead.
  if (!c.Normalized().Intersects(v->logicalVisible) &&
      !(c.Width() == 0 && c.top < v->logicalVisible.bottom && c.bottom > v->logicalVisible.top))
    return;
  platform::DeviceContext& dc = ClientDC();
  PageRectToDevice(c, dc, *v);
  c = c.Normalized();
  platform::Rect t = area;
  PageRectToDevice(t, dc, *v);
  t = t.Normalized().Intersected(v->client);
  if (c.top >= t.bottom || c.bottom <= t.top) return;
  c.top = std::max(c.top, t.top);
  c.bottom = std::min(c.bottom, t.bottom);
  int w = 0;
  // A caret beyond the text area's right edge is drawn at that edge, 4 pixels wide instead of 2.
  if (c.left > t.right) {
    c.left = t.right;
    w = 2;
  }
  const PageWindowHost& host = ThePageWindowHost();
  if (!focused && host.isTextViewActive && host.isTextViewActive(*this)) {
    platform::Rect m = c;
    // The marker keeps the caret's bottom-left corner and is at most 16 by 16 pixels: a caret 30
    // wide and 40 high gives a 16 by 16 square.
    if (m.Height() > 16) m.top = m.bottom - 16;
    m.right = m.left + std::min(16, std::max(1, m.Width()));
    if (m != m_rectCaretMarker || !m_bCaretMarkerShown) {
      // The old marker must be hidden before its rectangle is replaced, because hiding repaints
      // the stored area.
      HideCaretMarker();
      m_rectCaretMarker = m;
      ShowCaretMarker();
    }
  } else if (focused) {
    caretRect_ = QRect(c.left, c.top, w + 2, c.Height());
    caretShown_ = true;
    m_nCaretFlags = 3;
    update(caretRect_);
    // The value 1 makes the text views follow even outside a combined view.
    SyncTextViews(1);
  }
}

void CMainView::PaintCaret(QPainter& painter) const {
  painter.save();
  // Exclusive-or with white inverts the pixels beneath, so the caret shows on light and dark
  // ground. The marker colour over white gives (0, 220, 0).
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  if (caretShown_) painter.fillRect(caretRect_, Qt::white);
  if (m_bCaretMarkerShown && !m_rectCaretMarker.IsEmpty()) {
    const platform::Rect& m = m_rectCaretMarker;
    painter.fillRect(QRect(m.left, m.top, m.Width(), m.Height()), QColor(255, 35, 255));
  }
  painter.restore();
}

// Only requests a repaint; PaintCaret decides by the flag whether the marker appears. Hiding and
// showing can therefore use the same call, with the flag changed right after it.
void CMainView::InvertCaretMarker() {
  const platform::Rect& m = m_rectCaretMarker;
  if (!m.IsEmpty()) update(QRect(m.left, m.top, m.Width(), m.Height()));
}

void CMainView::HideCaretMarker() {
  if (!m_bCaretMarkerShown) return;
  InvertCaretMarker();
  m_bCaretMarkerShown = 0;
}

void CMainView::ShowCaretMarker() {
  if (m_bCaretMarkerShown) return;
  InvertCaretMarker();
  m_bCaretMarkerShown = 1;
}

// Leaves the marker alone while a text view is active. Clearing one of the two flag bits makes a
// second call do nothing.
void CMainView::HideCaretIfShown() {
  const PageWindowHost& host = ThePageWindowHost();
  if (host.isTextViewActive && host.isTextViewActive(*this)) return;
  if ((m_nCaretFlags & 3) == 3) {
    if (caretShown_) update(caretRect_);
    caretShown_ = false;
    m_nCaretFlags &= ~2;
  }
}

void CMainView::SyncTextViews(int force) {
  const PageWindowHost& host = ThePageWindowHost();
  // Without force, the position is passed on only in a combined view; a host that lacks the
  // callbacks is simply skipped.
  if (force != 1 && !(host.isCombinedView && host.isCombinedView(*this))) return;
  if (host.followPosition) host.followPosition(*this, m_nCaretLine, m_nCaretColumn);
}

void CMainView::ShowTableColumn(int n) {
  if (n <= 0) return;
  char text[64];
  std::snprintf(text, sizeof text, "%s%d", platform::G("表格列号=").c_str(), n);
  // The text is stored rather than displayed here; PreTranslateMessage puts it on the status line
  // once a key sequence completes.
  document::CommandStatusText() = text;
}

// ---------------------------------------------------------------------------
// Keys and the mouse

bool CMainView::PreTranslateMessage(std::uint32_t keyCode) {
  if (keyCode == 0 || !doc_) return false;
  if (keyCode == kShiftInsertNoScan) {
    // Command codes pack two characters, the first in the high byte: '7' and '2' give 0x3732.
    ExecuteCommand(static_cast<CommandCode>('7' << 8 | '2'));
    return true;
  }
  const PageWindowHost& host = ThePageWindowHost();
  // Read before matchKey runs, since matching can change the waiting keys.
  const bool wasPending = host.pendingKeysText && !host.pendingKeysText().empty();
  // A negative result means no binding, 0 a completed sequence, and a positive one the number of
  // continuations still possible. A missing callback counts as no binding.
  const int n = host.matchKey ? host.matchKey(*this, keyCode) : -1;
  document::ShellServices& shell = document::CurrentShell();
  // A key that ends a sequence without completing it takes its waiting text
  // off the status line.
  if (n < 0 && wasPending) shell.SetStatusText(document::ReadyStatusText());
  if (n > 0) {
    char count[32];
    std::snprintf(count, sizeof count, "%d]", n);
    const std::string pending = host.pendingKeysText ? host.pendingKeysText() : std::string();
    shell.SetStatusText(platform::G("^4") + pending + platform::G(" 还需继续敲键[可选数=") + count);
    return true;
  }
  if (n == 0) {
    // The document is tested again because the command just matched may have closed it.
    if (!doc_) return true;
    if (doc_->m_lineDrawMode) editing::ShowLineDrawHint(*doc_);
    else shell.SetStatusText(document::CommandStatusText());
    return true;
  }
  if (doc_->m_lineDrawMode) editing::ShowLineDrawHint(*doc_);
  return false;
}

void CMainView::keyPressEvent(QKeyEvent* event) {
  platform::SetInputPending(true);
  // A drag gets the key first, and a key it takes reaches neither the bindings nor the text.
  if (DragKey(event)) return;
  m_chFirstByte = 0;
  // Alt+Enter: the properties of the current embedded item.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier && GetCurrentItem()) {
    OnCommand(57860);
    return;
  }
  // Bindings come before menus and typing, so a bound key does not also insert its character.
  if (PreTranslateMessage(platform::KeyCodeFromEvent(*event))) return;
  // Alt with a letter and no binding opens the menu of that letter.
  const PageWindowHost& host = ThePageWindowHost();
  // Ctrl+Alt combinations are left out here and go on to the text below, so characters typed that
  // way still arrive.
  if ((event->modifiers() & Qt::AltModifier) && !(event->modifiers() & Qt::ControlModifier)) {
    if (host.openMenuByKey && host.openMenuByKey(*this, event->key())) return;
    QWidget::keyPressEvent(event);
    return;
  }
  // What the key types: its characters as GBK bytes.
  const QString text = event->text();
  if (!text.isEmpty()) {
    TypeUnicodeText(text.toStdU16String());
    return;
  }
  QWidget::keyPressEvent(event);
}

void CMainView::ExtendSelectionTo(QPoint p) {
  const int line = m_nCaretLine;
  const int cell = m_nCaretCell;
  // Nothing is redone while the pointer stays in the same cell. Mode 1 lets a point outside the
  // text still move the caret.
  if (PlaceCaretAtPoint(p.x(), p.y(), 1) && (line != m_nCaretLine || cell != m_nCaretCell)) {
    // With m_bShiftBlock set, the caret first goes to the end of its line, so the block reaches
    // there; if that move fails, the block is not extended at this step.
    if (!m_bShiftBlock || MoveCaretToLineEnd(m_nCaretLine)) {
      ExtendTemporaryBlock();
      UpdateBlockHighlight();
    }
    UpdateCaret();
  }
}

}  // namespace pageview
