// After an edit the page window lays out again only what changed: a few
// lines measured again in place when their heights and carried attributes
// stay, else the layout from the page of the change on, continued in small
// steps (at once for what the window shows, on idle for the rest).
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"
#include "textcore/line_renderer.h"
#include "textcore/units.h"

namespace pageview {

int CMainView::MoveCaretTo(int line, int column) {
  RelayoutChangedLines(line, column);
  if (m_nPendingLayout & 1) ContinueRelayout(1);
  if (m_nPendingLayout & 2) ContinuePendingCaretMove(1);
  repaint();
  return 1;
}

void CMainView::UpdateLayoutAt(int line, int column) {
  if (line == INT_MAX || column == INT_MAX) {
    line = m_nCaretLine;
    column = m_nCaretColumn;
  }
  RelayoutChangedLines(line, column);
}

void CMainView::UpdateLayoutFromTextView(int line, int column) {
  if (IsTextViewActive()) UpdateLayoutAt(line, column);
}

int CMainView::IsTextViewActive() const {
  const PageWindowHost& host = ThePageWindowHost();
  return host.isTextViewActive && host.isTextViewActive(*this) ? 1 : 0;
}

void CMainView::RelayoutChangedLines(int line, int column) {
  m_nTargetLine = line;
  m_nTargetColumn = column;
  m_nPendingLayout |= 2;
  if (!doc_) return;
  textcore::LineStore& lines = doc_->m_lines;
  if (!lines.ChangeFlags() && !lines.HasModifiedRange()) return;
  int first = lines.FirstModifiedLine();
  if (first == textcore::LineStore::kEmptyFirst || first < 0) first = 0;
  const int last = lines.LastModifiedLine();
  const bool pending = (m_nPendingLayout & 1) != 0;
  m_nRedrawFromLine = pending ? std::min(m_nRedrawFromLine, first) : first;
  m_nShownPageCount = doc_->GetPageCount();
  lastRepainted_ = {-1, -1};
  if (pending) {
    // A re-layout is under way and its repaint still reaches back to the
    // earliest change. The layout itself need not go back that far: every
    // line laid out since that change was measured with the text as it is,
    // so only this change's lines are measured again (in place when they
    // keep their heights) or the layout is dropped from their page. Typing
    // key after key without an idle step between them does not lay the
    // same pages out again for every key.
    doc_->RelayoutChangedLines();
  } else {
    m_nPendingLayout |= 1;
    const int redraw = doc_->RelayoutChangedLines();
    if (redraw == first && last >= first && doc_->GetLastLaidOutLine() >= last) {
      // Measured again in place: only the changed lines' strips repaint.
      for (int j = first; j <= last; ++j) InvalidateLine(j);
      lastRepainted_ = {first, last};
      m_nPendingLayout &= ~1;
      return;
    }
  }
  // The layout now ends before the page that held the change.
  m_nRedrawFromLine = std::min(m_nRedrawFromLine, doc_->GetLastLaidOutLine() + 1);
  m_bVisiblePagesValid = 0;
  idleTimer_->setInterval(0);
}

int CMainView::ContinueRelayout(int complete) {
  if (!(m_nPendingLayout & 1) || !doc_) return 0;
  if (complete) {
    while (!AreVisiblePagesLaidOut()) {
      const int before = doc_->GetLastLaidOutLine();
      const int pages = doc_->GetPageCount();
      doc_->LayOutNextPage();
      if (doc_->GetLastLaidOutLine() == before && doc_->GetPageCount() == pages) break;
    }
  } else {
    doc_->LayOutTo(-1, 1);
  }
  PageWindowFrame* frame = Frame();
  if (doc_->IsLayoutComplete() && frame) frame->UpdateScrollRanges(true);
  if (!AreVisiblePagesLaidOut()) return 0;
  if (width() > 0 && height() > 0) {
    m_bVisiblePagesValid = 0;
    if (doc_->GetPageCount() != m_nShownPageCount) {
      if (frame) frame->UpdateScrollRanges(doc_->IsLayoutComplete() != 0);
      update();
    } else {
      const QRect r = GetLineScreenRect(m_nRedrawFromLine);
      if (r.isEmpty()) {
        update();
      } else {
        int page = -1;
        if (PagesPerEntry() == 2 && (page = doc_->FindPageOfLine(m_nRedrawFromLine)) >= 0 && page % 2 == 0) {
          const VisiblePage* v = FindVisiblePage(page);
          const int top = v ? v->client.top : 0;
          update(QRect(0, top, width(), height() - top));
        } else {
          update(QRect(0, r.top(), width(), height() - r.top()));
        }
      }
    }
  }
  m_nPendingLayout &= ~1;
  return 1;
}

int CMainView::ContinuePendingCaretMove(int complete) {
  if (!(m_nPendingLayout & 2) || !doc_) return 0;
  if (complete) {
    doc_->LayOutTo(m_nTargetLine, 1);
  } else {
    doc_->LayOutTo(-1, 1);
    if (!IsTargetLineLaidOut()) return 0;
  }
  PageWindowFrame* frame = Frame();
  if (frame) frame->UpdateScrollRanges(false);
  SetCaretLineColumn(m_nTargetLine, m_nTargetColumn);
  m_nPendingLayout &= ~2;
  if (doc_->IsLayoutComplete() && frame) frame->UpdateScrollRanges(true);
  return 1;
}

int CMainView::IsTargetLineLaidOut() {
  if (!doc_) return 0;
  if (doc_->IsLayoutComplete()) return 1;
  return doc_->GetPageLastLine(doc_->GetPageCount() - 1) >= m_nTargetLine ? 1 : 0;
}

void CMainView::SetCaretLineColumn(int line, int column) {
  if (!doc_) return;
  const int lastText = doc_->m_lines.GetUpperBound();
  if (line < 0) line = 0;
  for (; line <= lastText; ++line) {
    doc_->LayOutTo(line, 1);
    if (line <= doc_->GetLastLaidOutLine() && doc_->m_lineHeights[line] != 0) break;
  }
  line = std::min(line, doc_->GetPageEndLine(doc_->GetPageCount() - 1));
  if (line < 0) return;
  textcore::LineRenderer& r = Measurer();
  int page = 0, top = 0;
  if (!doc_->MeasureLineOnPage(r, line, &page, &top)) return;
  const int cell = doc_->CellIndexAtOffset(r, column);
  if (cell < 0) return;
  platform::Rect rect{};
  int exact = 0;
  if (!GetLineCellRect(r, line, cell, top, rect, exact)) return;
  PutCaret(line, cell, exact, page, rect);
  UpdateCaret();
}

void CMainView::SetRulerPage(int page) {
  if (page == m_nRulerPage) return;
  m_nRulerPage = page;
  if (PageWindowFrame* frame = Frame()) frame->InvalidateRulers();
}

void CMainView::GetVisiblePageRange(int* first, int* last, int byPairs) {
  int f = 0, l = 0;
  if (!doc_) {
    *first = *last = -1;
    return;
  }
  const platform::Size e = GetPageExtent(0);
  const platform::Size b = GetPageExtent(1);
  VisibleEntryRange(ScrollPosition(1) * ScrollUnit(), e.cy, b.cy, height(), f, l);
  const bool folded = PagesPerEntry() == 2;
  if (folded && !byPairs) {
    f *= 2;
    l = 2 * l + 1;
  }
  const auto count = [&] {
    const int n = doc_->GetPageCount();
    return folded && byPairs ? (n + 1) / 2 : n;
  };
  // A shown page is laid out when a page follows it, or when it is the
  // document's last page and has ended: a page still open (the first page
  // after the layout was thrown away) would be painted without its lines,
  // and the lines the background layout adds later would not be painted.
  const auto laidOut = [&] {
    const int entries = count();
    if (entries - 1 != l) return entries - 1 > l;
    return doc_->m_pages.back()->m_lastLine != textcore::kNoLine;
  };
  int n = count();
  if (!doc_->IsLayoutComplete() && !laidOut()) {
    document::ShellServices& shell = document::CurrentShell();
    shell.BeginProgress(platform::G("正在计算当前页面显示数据,请稍候..."), 1000, 1);
    for (;;) {
      n = count();
      if (doc_->IsLayoutComplete()) break;
      shell.SetProgress(l > 0 ? std::min(100, (n - 1) * 100 / l) : 100);
      if (laidOut()) break;
      const int before = doc_->GetLastLaidOutLine();
      const int pages = doc_->GetPageCount();
      doc_->LayOutNextPage();
      if (doc_->GetLastLaidOutLine() == before && doc_->GetPageCount() == pages) break;
    }
    shell.EndProgress();
    n = count();
  }
  *first = std::min(f, n - 1);
  *last = std::min(l, n - 1);
}

int CMainView::AreVisiblePagesLaidOut() {
  if (!doc_) return 0;
  if (doc_->IsLayoutComplete()) return 1;
  int f = 0, l = 0;
  const platform::Size e = GetPageExtent(0);
  const platform::Size b = GetPageExtent(1);
  VisibleEntryRange(ScrollPosition(1) * ScrollUnit(), e.cy, b.cy, height(), f, l);
  if (PagesPerEntry() == 2) l = 2 * l + 1;
  int first = 0, last = 0;
  GetVisiblePageRange(&first, &last, 0);
  const int n = doc_->GetPageCount();
  if (n - 1 < l && !doc_->IsLayoutComplete()) return 0;
  if (l == 0 && n == 1 && doc_->m_pages[0]->m_lastLine == textcore::kNoLine) return 0;
  return 1;
}

void CMainView::InvalidateLastPage() {
  if ((m_nPendingLayout & 1) || !doc_) return;
  PageWindowFrame* frame = Frame();
  if (frame) frame->UpdateScrollRanges(doc_->IsLayoutComplete() != 0);
  m_bVisiblePagesValid = 0;
  const int lastPage = doc_->GetPageCount() - 1;
  const VisiblePage* v = FindVisiblePage(lastPage);
  if (!v) return;
  if (PagesPerEntry() == 2 && lastPage % 2 == 1) {
    platform::Rect t = doc_->GetTextAreaRect(lastPage);
    PageRectToDevice(t, ClientDC(), *v);
    t = t.Normalized();
    update(QRect(t.left - 1, v->client.top, t.Width() + 2, v->client.Height()));
  } else {
    const int gap = IsPaperDisplay() ? GetPageExtent(0).cy - GetPageExtent(1).cy : 0;
    update(QRect(v->client.left, v->client.top - gap, v->client.Width(), v->client.Height() + gap));
  }
}

void CMainView::OnIdleUpdateCmdUI() {
  if (!doc_ || doc_->m_busy) return;
  // Edits made elsewhere (a text window) reach the page window here.
  if (!(m_nPendingLayout & 1) && (doc_->m_lines.ChangeFlags() || doc_->m_lines.HasModifiedRange()))
    UpdateLayoutAt(INT_MAX, INT_MAX);
  if (m_nPendingLayout == 0) {
    if (!doc_->IsLayoutComplete()) {
      doc_->LayOutTo(-1, 1);
      if (doc_->IsLayoutComplete())
        if (PageWindowFrame* frame = Frame()) frame->UpdateScrollRanges(true);
    }
  } else if (m_nPendingLayout & 1) {
    ContinueRelayout(0);
  } else {
    ContinuePendingCaretMove(0);
  }
  // Step quickly while work remains; rest otherwise.
  const bool more = m_nPendingLayout != 0 || !doc_->IsLayoutComplete();
  idleTimer_->setInterval(more ? 0 : 50);
}

QRect CMainView::GetLineScreenRect(int line) {
  if (!doc_ || line < 0 || line > doc_->GetLastLaidOutLine()) return {};
  textcore::LineRenderer& r = Measurer();
  int page = 0, top = 0;
  if (!doc_->MeasureLineOnPage(r, line, &page, &top)) return {};
  const VisiblePage* v = FindVisiblePage(page);
  if (!v) return {};
  platform::Rect t = doc_->GetTextAreaRect(page);
  const int height = doc_->m_lineHeights[line];
  platform::Rect strip{t.left, t.top + textcore::DotsToTenthMm(top), t.right,
                       t.top + textcore::DotsToTenthMm(top + height)};
  PageRectToDevice(strip, ClientDC(), *v);
  strip = strip.Normalized();
  strip.left = 0;
  strip.right = width();
  strip = strip.Intersected(v->client.Normalized());
  if (strip.IsEmpty()) return {};
  return QRect(strip.left, strip.top, strip.Width(), std::max(1, strip.Height()));
}

void CMainView::InvalidateLine(int line) {
  const QRect r = GetLineScreenRect(line);
  if (!r.isEmpty()) update(r);
}

}  // namespace pageview
