// Tables drawn with the mouse in the page window: after Draw-Table, a drag
// makes a ruled table of the dragged size; after Draw-ThinLine,
// Draw-ThickLine or Erase-Line, a drag draws or erases a rule along it; and
// a press on a table rule drags the rule to resize rows and columns. Each
// completed drawing or rule move is one undo record.
#include <QApplication>
#include <QCursor>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "document/efad_doc.h"
#include "editing/rule_drag.h"
#include "editing/ruled_line_tools.h"
#include "editing/table_editing.h"
#include "pageview/main_view.h"
#include "textcore/char_attributes.h"
#include "textcore/line_renderer.h"
#include "textcore/units.h"

namespace pageview {

namespace {

// Runs the mouse tools for tables and rules as drag sessions: a press is measured once, the
// results are captured by the session's callbacks, and the document changes only when the drag
// completes. SetTableDrawMode stores the tool in the document, and TrackTableDrawing reads it at
// the press and starts the drawing. DragTableRule does the same for an existing rule, with
// GetCellRect locating its edges on screen. Step callbacks write the latest position into a shared
// object from which the feedback draws. Each change is enclosed by BeginUndoRecord and
// EndUndoRecord, and the caret is moved after that.
int Half(int v) { return textcore::RoundHalfUp(v / 2.0); }

// The rows and cells a drag spans, as the release reads them.
struct TableSize {
  int rows = 0;   // text lines of the drag
  int cells = 0;  // full-width cells of the drag
};
// Shared by feedback and release so that the outline shown and the table built agree. A drag up or
// left gives zero or negative counts, which both callers reject. With a pitch of 120 dots, 600
// dots down are 5 rows.
TableSize DraggedSize(platform::Point s, platform::Point c, int pitch, int grid) {
  TableSize t;
  t.rows = textcore::RoundHalfUp(static_cast<double>(textcore::TenthMmToDots(c.y - s.y)) / std::max(pitch, 1));
  t.cells = textcore::RoundHalfUp(static_cast<double>(textcore::TenthMmToDots(c.x - s.x)) / std::max(grid, 1));
  return t;
}

}  // namespace

// Choosing the active tool again switches it off. The modes are 1 table, 2 thin line, 3 thick line
// and 4 erase; nothing changes while an object is pending.
void CMainView::SetTableDrawMode(int mode) {
  if (!doc_ || doc_->m_pendingObject) return;
  doc_->m_tableDrawMode = doc_->m_tableDrawMode == mode ? 0 : mode;
  RefreshCursor();
}

int CMainView::OnDrawTable() {
  SetTableDrawMode(1);
  return 1;
}

int CMainView::OnDrawThinLine() {
  SetTableDrawMode(2);
  return 1;
}

int CMainView::OnDrawThickLine() {
  SetTableDrawMode(3);
  return 1;
}

int CMainView::OnEraseLine() {
  SetTableDrawMode(4);
  return 1;
}

// Converts a window point to 0.1 mm from the corner of the page's text area, in place. A point
// outside is pulled to the nearest edge: with the area from 200 to 1900, x = 150 becomes 200 and
// then 0.
int CMainView::ClampToTextArea(platform::Point& point, int page, const VisiblePage& entry) {
  if (!doc_) return 0;
  // Shifts the point from the window to the page's own device pixels, allowing for the part of the
  // page scrolled out of view.
  platform::Point q = DevicePointToLogical(platform::Point{point.x - entry.client.left + entry.deviceVisible.left,
                                                           point.y - entry.client.top + entry.deviceVisible.top});
  const platform::Rect t = doc_->GetTextAreaRect(page).Normalized();
  q.x = std::clamp(q.x, t.left, t.right) - t.left;
  q.y = std::clamp(q.y, t.top, t.bottom) - t.top;
  point = q;
  return 1;
}

// Everything measured here, the mode included, stays fixed for the whole drag. A press that meets
// no page, line or column starts nothing.
void CMainView::TrackTableDrawing(unsigned flags, platform::Point press) {
  if (!doc_ || drag_) return;
  document::CEFADDoc& doc = *doc_;
  const int mode = doc.m_tableDrawMode;
  int a = 0;
  const VisiblePage* entry = PageFromPoint(press, &a, nullptr, 0);
  if (!entry) return;
  platform::Point s = press;
  ClampToTextArea(s, a, *entry);
  const int e = LineAtPageY(s.y, a);
  if (e < 0 || ColumnAtX(s.x, e, nullptr) < 0) return;
  textcore::CarriedAttrState state{};
  textcore::CharAttributes::InitCarried(state);
  doc.SetDefaultCharSizeInState(state);
  if (!doc.GetLineAttributes(e, 1, state)) return;
  textcore::CharAttributes attrs;
  attrs.LoadCarried(state);
  const int sp = attrs.m_charSpacing;
  // The dots one full-width cell takes: 80 at spacing 0, 100 at spacing 10. From -40 down the sum
  // would be zero or negative, so 1 is used to keep the remainder and divisions by grid valid.
  const int grid = sp < -39 ? 1 : 2 * sp + 80;
  // The top of line e on its page, in dots.
  int top = 0;
  const textcore::PageRecord& record = *doc.m_pages[static_cast<std::size_t>(a)];
  const int end = doc.GetPageEndLine(a);
  const int highest = doc.m_lineHeights.GetSize() - 1;
  for (int i = record.m_firstLine; i < e && i <= end; ++i) {
    // Lines beyond the height table use its last entry, and an empty table ends the sum.
    const int k = std::min(i, highest);
    if (k < 0) break;
    textcore::AdvanceLinePosition(top, doc.m_lineHeights[k], static_cast<std::int16_t>(doc.m_lineSpacings[k]));
  }
  int pitch = 0;
  if (mode == 1) {
    // A table starts in the middle of an 80-dot line and 40 dots into a cell of the grid: with
    // grid 80, x = 250 becomes 240 + 40 = 280.
    s.y = textcore::DotsToTenthMm(top + 40);
    int x = textcore::TenthMmToDots(s.x);
    x = x - x % grid + 40;
    s.x = textcore::DotsToTenthMm(x);
    int p = 0;
    textcore::AdvanceLinePosition(p, 80, attrs.m_lineSpacing);
    pitch = std::max(p, 0);
  } else {
    const int k = std::min(e, highest);
    const int h = k >= 0 ? doc.m_lineHeights[k] : 0;
    // A single rule starts at half the height of the pressed line, and x stays where the press
    // was.
    s.y = textcore::DotsToTenthMm(top + h / 2);
    int p = 0;
    textcore::AdvanceLinePosition(p, h, k >= 0 ? static_cast<std::int16_t>(doc.m_lineSpacings[k]) : 0);
    pitch = p;
  }
  // Shift wins over Control. For a table, Shift means a single column and Control a different
  // inner ruling; for lines, Control and Alt are passed on to DrawLinesByBlock.
  const int kind = (flags & kMkShift) ? 1 : (flags & kMkControl) ? 2 : 0;
  const bool alt = (flags & kMkAlt) != 0;
  struct Drawing {
    platform::Point u;
  };
  // Shared so that the step, feedback and end callbacks see the same end point.
  auto st = std::make_shared<Drawing>();
  st->u = s;
  const int pageIndex = a;
  auto session = std::make_unique<DragSession>();
  session->autoscroll = true;
  session->onStep = [this, st, s, pageIndex, mode](platform::Point c) {
    // The page is looked up again at each step because autoscroll can move it or take it out of
    // view; the last end point then stays.
    const VisiblePage* v = FindVisiblePage(pageIndex);
    if (!v) return;
    platform::Point u = c;
    ClampToTextArea(u, pageIndex, *v);
    // Shift is read live, so the line can be straightened or freed in the middle of a drag.
    if (mode >= 2 && (QApplication::keyboardModifiers() & Qt::ShiftModifier)) {
      // Straight: vertical when the drag goes more down than right.
      if (u.x - s.x < u.y - s.y) u.x = s.x;
      else u.y = s.y;
    }
    st->u = u;
  };
  session->drawFeedback = [this, st, s, pageIndex, mode, pitch, grid, kind](platform::DeviceContext& dc) {
    DrawTableDrawingFeedback(dc, s, st->u, pageIndex, mode, pitch, grid, kind);
  };
  session->onEnd = [this, st, s, press, pageIndex, mode, pitch, grid, kind, alt, e, state, sp](platform::Point c,
                                                                                               int how) {
    if (!doc_) return;
    document::CEFADDoc& doc = *doc_;
    // Escape and a click without movement both put the tool away. Other ways of breaking off a
    // drag leave it active.
    if (how == kDragEscape) {
      doc.m_tableDrawMode = 0;
      return;
    }
    if (how != kDragCompleted) return;
    if (c.x == press.x && c.y == press.y) {
      doc.m_tableDrawMode = 0;
      return;
    }
    const VisiblePage* v = FindVisiblePage(pageIndex);
    if (!v) return;
    platform::Point u = c;
    ClampToTextArea(u, pageIndex, *v);
    if (mode == 1) {
      // The table tool works once and is put away even if the drag was too small. The line tools
      // stay active after a completed drag, so several rules can be drawn in a row.
      doc.m_tableDrawMode = 0;
      const TableSize t = DraggedSize(s, u, pitch, grid);
      if (t.rows <= 0 || t.cells <= 0) return;
      // A table row takes two text lines, one for text and one for its rule: 7 lines dragged give
      // 4 rows, and a short drag still gives one.
      const int rows = std::max(Half(t.rows), 1);
      std::vector<int> widths;
      // Shift makes one column, with one cell of the drag left for a rule. Otherwise a column is 4
      // cells plus 1 for its rule: 23 cells give 23 / 5 = 4.6, so 5 columns, at most 30.
      if (kind == 1) widths.push_back(t.cells - 1);
      else widths.assign(static_cast<std::size_t>(std::clamp(textcore::RoundHalfUp(t.cells / 5.0), 1, 30)), 4);
      // A single column from a drag one cell wide would have no room for text.
      if (widths.front() < 1) return;
      // The start counts half-width columns, each half of grid; an odd one is moved on to the next
      // even one.
      int start = textcore::TenthMmToDots(s.x) / (sp < -39 ? 1 : sp + 40);
      if (start % 2) ++start;
      int line = m_nCaretLine, column = m_nCaretColumn;
      doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
      if (editing::BuildTable(doc, e, start, rows, 1, widths, kind == 2 ? 1 : 0)) {
        textcore::CharAttributes attrs;
        attrs.LoadCarried(state);
        const int size = doc.m_fontSizeTable[document::kDefaultSizeEntry];
        // If the pressed line carries another character size than the default, a code is put at
        // the table's start, and one made from the carried state goes on the line after the table.
        if (attrs.m_width != size || attrs.m_height != size) {
          std::string code{static_cast<char>(0x92), static_cast<char>(0x8A)};
          if (document::CEFADDoc::GetCodeLength(code) > 0) doc.InsertText(e, 0, code);
          std::string restore;
          // A table of n rows fills 2n + 1 lines, so 3 rows from line e end at e + 6 and the
          // restoring code goes to e + 7.
          if (doc.MakeCodeFromAttributes(restore, 4, 0, state, 0, {}, 0) &&
              document::CEFADDoc::GetCodeLength(restore) > 0)
            doc.InsertText(e + 2 * rows + 1, 0, restore);
        }
      }
      doc.EndUndoRecord(line, column);
      MoveCaretTo(line, column);
      return;
    }
    // Uses the end point of the last step rather than c, so a line straightened with Shift is
    // drawn as it was shown.
    const int e2 = LineAtPageY(st->u.y, pageIndex);
    const int c2 = e2 < 0 ? -1 : ColumnAtX(st->u.x, e2, nullptr);
    const int c1 = ColumnAtX(s.x, e, nullptr);
    if (e2 < 0 || c2 < 0 || c1 < 0) return;
    int line = m_nCaretLine, column = m_nCaretColumn;
    doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
    // DrawLinesByBlock takes its extent from the document's block, so the user's block is saved,
    // replaced for the call and put back. A return added between here and the restoring lines
    // would lose it.
    const std::uint8_t savedType = doc.m_blockType;
    const int savedFirst = doc.m_blockFirstLine, savedCount = doc.m_blockLineCount;
    const int savedStart = doc.m_blockStartColumn, savedEnd = doc.m_blockEndColumn;
    doc.m_blockType = document::kRectBlock;
    doc.m_blockFirstLine = std::min(e, e2);
    doc.m_blockLineCount = std::abs(e2 - e) + 1;
    doc.m_blockStartColumn = e <= e2 ? c1 : c2;
    doc.m_blockEndColumn = e <= e2 ? c2 : c1;
    // 1 draws thin, 2 draws thick and -1 erases.
    const int weight = mode == 2 ? 1 : mode == 3 ? 2 : -1;
    editing::DrawLinesByBlock(doc, line, column, weight, kind == 2 || alt, alt);
    doc.m_blockType = savedType;
    doc.m_blockFirstLine = savedFirst;
    doc.m_blockLineCount = savedCount;
    doc.m_blockStartColumn = savedStart;
    doc.m_blockEndColumn = savedEnd;
    doc.EndUndoRecord(line, column);
    MoveCaretTo(line, column);
  };
  StartDrag(std::move(session), press);
}

// Draws with an XOR pen, so drawing the same figure a second time removes it. Both points arrive
// relative to the text area, and the page's corner is added before they are turned into view
// coordinates.
void CMainView::DrawTableDrawingFeedback(platform::DeviceContext& dc, platform::Point s, platform::Point u, int page,
                                         int mode, int pitch, int grid, int kind) {
  const VisiblePage* v = FindVisiblePage(page);
  if (!v || !doc_) return;
  const platform::Rect area = doc_->GetTextAreaRect(page).Normalized();
  const auto toView = [&](platform::Point p) {
    p.x += area.left;
    p.y += area.top;
    PagePointToView(p, dc, *v);
    return p;
  };
  const platform::Point a = toView(s);
  const platform::Point b = toView(u);
  dc.SaveDC();
  dc.SetROP2(platform::R2_XORPEN);
  dc.SetBkMode(platform::TRANSPARENT);
  dc.SelectBrush(platform::BrushSpec{platform::BS_NULL, 0, 0});
  if (mode == 1) {
    dc.SelectPen(platform::PenSpec{platform::PS_DOT, 0, platform::RGB(255, 255, 255)});
    const TableSize t = DraggedSize(s, u, pitch, grid);
    if (t.rows > 0 && t.cells > 0) {
      const int n = std::max(Half(t.rows), 1);
      const int l = std::max(pitch, 1);
      // Each distance is converted from its full dot count, not added up from rounded parts, so
      // the last rule falls exactly on the outer edge.
      const int height = textcore::DotsToTenthMm(2 * n * l);
      std::vector<int> xs;
      int width = 0;
      if (kind == 1) {
        width = textcore::DotsToTenthMm(t.cells * grid);
        xs = {0, width};
      } else {
        const int c = std::min(std::max(textcore::RoundHalfUp(t.cells / 5.0), 1), 30);
        width = textcore::DotsToTenthMm(5 * c * grid);
        for (int i = 0; i <= c; ++i) xs.push_back(textcore::DotsToTenthMm(5 * i * grid));
      }
      std::vector<int> ys;
      if (kind == 2) {
        ys = {0, textcore::DotsToTenthMm(2 * l)};
        // With one row, the rule under it is also the bottom edge. Drawing it twice would make the
        // XOR pen wipe it out.
        if (ys.back() != height) ys.push_back(height);
      } else {
        for (int j = 0; j <= n; ++j) ys.push_back(textcore::DotsToTenthMm(2 * j * l));
      }
      for (const int x : xs) {
        dc.MoveTo(a.x + x, a.y);
        dc.LineTo(a.x + x, a.y + height);
      }
      for (const int y : ys) {
        dc.MoveTo(a.x, a.y + y);
        dc.LineTo(a.x + width, a.y + y);
      }
    }
  } else if (mode == 4) {
    // XOR with this colour turns white paper red, which sets erasing apart from the black feedback
    // of the drawing tools.
    dc.SelectPen(platform::PenSpec{platform::PS_SOLID, 10, platform::RGB(0, 255, 255)});
    dc.MoveTo(a.x, a.y);
    dc.LineTo(b.x, b.y);
  } else {
    dc.SelectPen(platform::PenSpec{platform::PS_SOLID, mode == 3 ? 5 : 1, platform::RGB(255, 255, 255)});
    dc.MoveTo(a.x, a.y);
    dc.LineTo(b.x, b.y);
  }
  dc.RestoreDC(-1);
}

// ---------------------------------------------------------------------------
// Dragging a rule

int CMainView::GetCellRect(int line, int cell, platform::Rect& rect) {
  if (!doc_ || line < 0 || cell < 0) return 0;
  int page = 0, column = 0;
  platform::Rect r{};
  if (!MeasureCaretLine(line, cell, &page, &r, &column)) return 0;
  const VisiblePage* v = FindVisiblePage(page);
  if (!v) return 0;
  textcore::RectDotsToTenthMm(r);
  const platform::Rect area = doc_->GetTextAreaRect(page).Normalized();
  r.left += area.left;
  r.right += area.left;
  r.top += area.top;
  r.bottom += area.top;
  if (!r.Intersects(v->logicalVisible)) return 0;
  platform::DeviceContext& dc = ClientDC();
  PageRectToDevice(r, dc, *v);
  r = r.Normalized();
  // Clipping is done in device pixels, where the page's window part is known, and the result is
  // then converted back.
  const platform::Rect clipped = r.Intersected(v->client);
  if (clipped.top >= clipped.bottom) return 0;
  rect = dc.DPtoLP(clipped);
  return 1;
}

// Returns 1 when a drag was started. The table is altered only in the end callback, by whole
// columns and lines.
int CMainView::DragTableRule(int shape, int line, int column, int cell, int page, platform::Point press) {
  if (!doc_ || drag_) return 0;
  document::CEFADDoc& doc = *doc_;
  // The link flag must go first, since the shape is compared with plain values from here on.
  shape &= ~kHitLink;
  if (line < 0 || line > doc.m_lines.GetUpperBound()) return 0;
  editing::TableRuleExtent extent;
  if (editing::GetTableRuleExtent(doc, line, column, 1, extent) != 0) return 0;
  int T = extent.firstLine, B = extent.lastLine, L = extent.startOffset, R = extent.endOffset;
  // A plain horizontal rule stays on its own line and a plain vertical one in its own column;
  // other shapes keep the extent found above.
  if (shape == kHitHorizontalRule) T = B = line;
  if (shape == kHitVerticalRule) L = R = column;
  textcore::LineRenderer& r = Measurer();
  if (!doc.MeasureLineOnPage(r, line)) return 0;
  const int n = r.LastCellIndex();
  if (cell < 0 || cell > n) return 0;
  const textcore::LineCell& c = r.Cell(cell);
  // The width of one column step is the distance to the next cell, or for the last cell its width
  // plus the character spacing. It is kept at 1 or more because the release divides by it.
  const int widthDots = cell < n ? r.Cell(cell + 1).x - c.x : c.width + r.Attributes().m_charSpacing;
  const int w = std::max(1, textcore::DotsToTenthMm(widthDots));
  int hd = 0;
  textcore::AdvanceLinePosition(hd, r.LineHeight(), r.LineSpacing());
  const int h = std::max(1, textcore::DotsToTenthMm(hd));
  // Cell indexes refer to the pressed line and are reused for lines T and B. They are looked up
  // before the GetCellRect calls, which measure again.
  int leftCell = L == column ? cell : doc.CellIndexAtOffset(r, L);
  int rightCell = R == column ? cell : doc.CellIndexAtOffset(r, R);
  if (leftCell < 0) leftCell = 0;
  if (rightCell < 0) rightCell = 0;
  struct Values {
    // INT_MAX marks an edge that is not visible.
    int left = INT_MAX, top = INT_MAX, right = INT_MAX, bottom = INT_MAX;
  };
  Values base;
  platform::Rect cr{};
  if (GetCellRect(line, leftCell, cr)) base.left = (cr.left + cr.right) / 2;
  if (GetCellRect(line, rightCell, cr)) base.right = (cr.left + cr.right) / 2;
  if (GetCellRect(T, leftCell, cr)) base.top = (cr.top + cr.bottom) / 2;
  if (GetCellRect(B, rightCell, cr)) base.bottom = (cr.top + cr.bottom) / 2;
  struct RuleDrag {
    Values now;
    platform::Point cross;
    platform::Point d;
  };
  auto st = std::make_shared<RuleDrag>();
  st->now = base;
  st->cross = DevicePointToLogical(press);
  const platform::Point crossStart = st->cross;
  const int pageIndex = page;
  auto session = std::make_unique<DragSession>();
  session->onStep = [this, st, base, press, shape, crossStart](platform::Point p) {
    // Measured from the press each time, not from the previous step, so rounding does not build up
    // and st->d is the whole movement.
    platform::Point d{p.x - press.x, p.y - press.y};
    if (shape == kHitHorizontalRule) d.x = 0;
    if (shape == kHitVerticalRule) d.y = 0;
    d = DeviceDeltaToLogical(d);
    st->d = d;
    st->cross = platform::Point{crossStart.x + d.x, crossStart.y + d.y};
    Values v = base;
    const auto move = [](int& value, int by) {
      // A hidden edge keeps its marker; adding to INT_MAX would overflow.
      if (value != INT_MAX) value += by;
    };
    if (shape != kHitCrossing) {
      // Shape 4 moves left and top, 5 right and top, 6 right and bottom, 7 left and bottom, while
      // 1 and 2 move all four sides. A crossing leaves the extent alone and moves just the cross.
      if (shape == 1 || shape == 2 || shape == 4 || shape == 7) move(v.left, d.x);
      if (shape != 4 && shape != 7) move(v.right, d.x);
      if (shape != 6 && shape != 7) move(v.top, d.y);
      if (shape != 4 && shape != 5) move(v.bottom, d.y);
    }
    st->now = v;
  };
  session->drawFeedback = [this, st, shape, pageIndex](platform::DeviceContext& dc) {
    const VisiblePage* v = FindVisiblePage(pageIndex);
    if (!v) return;
    dc.SaveDC();
    dc.IntersectClipRect(dc.DPtoLP(v->client));
    dc.SelectPen(platform::PenSpec{platform::PS_SOLID, 0, platform::RGB(255, 255, 255)});
    dc.SelectBrush(platform::BrushSpec{platform::BS_NULL, 0, 0});
    dc.SetROP2(platform::R2_XORPEN);
    // Hidden edges are drawn two pixels outside the window, so the outline appears to run on past
    // it.
    const platform::Rect grown = dc.DPtoLP(platform::Rect{-2, -2, width() + 2, height() + 2});
    Values val = st->now;
    if (val.left == INT_MAX) val.left = grown.left;
    if (val.right == INT_MAX) val.right = grown.right;
    if (val.top == INT_MAX) val.top = grown.top;
    if (val.bottom == INT_MAX) val.bottom = grown.bottom;
    // A flat extent is drawn as one line, as the two coinciding sides of a rectangle could cancel
    // under XOR.
    if (val.left == val.right || val.top == val.bottom) {
      dc.MoveTo(val.left, val.top);
      dc.LineTo(val.right, val.bottom);
    } else if (shape == kHitCrossing) {
      dc.MoveTo(st->cross.x, val.top);
      dc.LineTo(st->cross.x, val.bottom);
      dc.MoveTo(val.left, st->cross.y);
      dc.LineTo(val.right, st->cross.y);
    } else {
      dc.Rectangle(platform::Rect{val.left, val.top, val.right, val.bottom}.Normalized());
    }
    dc.RestoreDC(-1);
  };
  session->onEnd = [this, st, shape, line, column, w, h](platform::Point, int how) {
    if (how != kDragCompleted || !doc_) return;
    // Movement down or right is rounded half up, movement up or left is cut towards zero: at a
    // unit of 80, +50 gives 1, -70 gives 0 and -170 gives -2.
    const auto steps = [](int d, int unit) {
      const double q = static_cast<double>(d) / unit;
      return q < 0 ? static_cast<int>(q) : textcore::RoundHalfUp(q);
    };
    int dc = steps(st->d.x, w);
    int dl = steps(st->d.y, h);
    if (shape == kHitHorizontalRule) dc = 0;
    if (shape == kHitVerticalRule) dl = 0;
    // A drag of less than a step leaves no empty undo record behind.
    if (dc == 0 && dl == 0) return;
    int l = m_nCaretLine, c = m_nCaretColumn;
    doc_->BeginUndoRecord(l, static_cast<std::int16_t>(c));
    editing::MoveTableRule(*doc_, line, column, dc, dl);
    doc_->EndUndoRecord(l, c);
    MoveCaretTo(l, c);
  };
  return StartDrag(std::move(session), press) ? 1 : 0;
}

}  // namespace pageview
