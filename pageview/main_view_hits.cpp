// What lies under a point of the page window: the topmost page object or
// embedded item, and the text position with the kind of character under it
// (table rules by their shape, text links); the rectangle selection drawn
// over the text with Alt held, and its text range lent to the executor.
#include <QApplication>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "pageobjects/base_com.h"
#include "textcore/line_renderer.h"
#include "textcore/table_lines.h"
#include "textcore/units.h"

namespace pageview {

namespace {

// The right and bottom edges lie outside, so two adjoining rectangles never both claim a point. An
// empty or reversed rectangle holds no point, which is why callers normalize first.
bool HitsInside(const platform::Rect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

platform::Rect Moved(platform::Rect r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  return r;
}

// The rule shape of a table-line character from its arms: all four arms a
// crossing, then left and right a horizontal rule, up and down a vertical
// one, then the corners; 0 when no shape fits.
int RuleShape(const char* p) {
  const bool right = textcore::TableLineArm(p, textcore::kArmRight) != 0;
  const bool up = textcore::TableLineArm(p, textcore::kArmUp) != 0;
  const bool left = textcore::TableLineArm(p, textcore::kArmLeft) != 0;
  const bool down = textcore::TableLineArm(p, textcore::kArmDown) != 0;
  // The order of the tests decides the shapes with three arms. Left, right and down gives a
  // horizontal rule, because left with right is tested before the corners; up, down and right
  // gives a vertical one.
  if (right && up && left && down) return kHitCrossing;
  if (left && right) return kHitHorizontalRule;
  if (up && down) return kHitVerticalRule;
  if (right && down) return kHitCornerRightDown;
  if (left && down) return kHitCornerLeftDown;
  if (left && up) return kHitCornerLeftUp;
  if (right && up) return kHitCornerRightUp;
  return kHitNothing;
}

}  // namespace

platform::Rect OleItemRect(const StoredOleItem& item) {
  return platform::Rect{item.m_left, item.m_top, item.m_left + item.m_extentX, item.m_top + item.m_extentY};
}

// ---------------------------------------------------------------------------
// Objects and items

int CMainView::GetItemDeviceRect(const StoredOleItem& item, platform::Rect& out) {
  if (!doc_) return 0;
  int first = 0, last = 0;
  GetVisiblePageRange(&first, &last, 1);
  if (item.m_page < first || item.m_page > last) return 0;
  // The item's page number is scaled before the lookup: with two pages per entry, an item with
  // m_page 3 is looked up as page 6. out is written only on success.
  const VisiblePage* v = FindVisiblePage(item.m_page * PagesPerEntry());
  if (!v) return 0;
  platform::Rect r = OleItemRect(item);
  doc_->OffsetRectToPaper(r);
  PageRectToDevice(r, ClientDC(), *v);
  out = r.Normalized();
  return 1;
}

// Walks the layers from the top down and stops at the first taker: kind 1 is an embedded item,
// kind 2 a page object. A read-only document gives the default hit, as does a point over nothing.
// The pointers in the hit refer to the document's own objects.
CMainView::ObjectHit CMainView::ObjectAtPoint(int x, int y) {
  ObjectHit hit;
  if (!doc_ || doc_->m_readOnly) return hit;
  std::vector<document::LayeredObject> order;
  doc_->GetObjectsInLayerOrder(order);
  platform::DeviceContext& dc = ClientDC();
  // The highest layer first: what lies over the text wins over what lies
  // under it.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (it->item) {
      StoredOleItem& item = *it->item;
      platform::Rect r{};
      if (item.m_flags & kObjectAnchored) continue;
      if (!GetItemDeviceRect(item, r)) continue;
      // The item's frame with its handles half outside it.
      const platform::Rect reach{r.left - kHandleSize, r.top - kHandleSize, r.right + kHandleSize,
                                 r.bottom + kHandleSize};
      // The test uses the widened frame but the hit reports the bare one, so the point may lie up
      // to kHandleSize outside hit.rect.
      if (HitsInside(reach, x, y)) {
        hit.kind = 1;
        hit.item = &item;
        hit.rect = r;
        return hit;
      }
      continue;
    }
    CBaseCom* object = it->object;
    if (!object || object->IsAnchored()) continue;
    platform::Rect area{}, bounds{};
    if (!GetObjectScreenRects(*object, &area, &bounds)) continue;
    if (!HitsInside(bounds, x, y)) continue;
    ObjectCursorParams params(this, area, bounds, platform::Point{x, y}, 0);
    params.m_dc = &dc;
    // Lying within the bounds is not enough: the object itself must answer ObjResultDone. If it
    // declines, the search goes on to the layers below.
    if (object->OnObjectMessage(kObjMsgHandleCursor, &params, 0) == ObjResultDone) {
      hit.kind = 2;
      hit.object = object;
      hit.rect = area;
      hit.bounds = bounds;
      return hit;
    }
  }
  return hit;
}

// ---------------------------------------------------------------------------
// Text

int CMainView::TextPositionAt(int x, int y, platform::Rect* charRect, int* pageOut, int* lineOut, int* cellOut,
                              int* columnOut, platform::Rect* lineRect) {
  if (!doc_) return 0;
  // Must come before the loop, which keeps a pointer into m_visiblePages; the list has to stay
  // unchanged until the last use of entry in toWindow.
  BuildVisiblePages();
  platform::DeviceContext& dc = ClientDC();
  const int per = PagesPerEntry();
  const int pages = doc_->GetPageCount();
  const VisiblePage* entry = nullptr;
  int page = -1;
  for (const VisiblePage& v : m_visiblePages) {
    if (!HitsInside(v.client, x, y)) continue;
    // One entry can show several pages: with two per entry, entry 3 covers pages 6 and 7. The
    // check against pages cuts off an entry that is only partly filled.
    for (int k = v.page * per; k < v.page * per + per && k < pages; ++k) {
      platform::Rect t = doc_->GetTextAreaRect(k);
      PageRectToDevice(t, dc, v);
      if (HitsInside(t.Normalized(), x, y)) {
        entry = &v;
        page = k;
        break;
      }
    }
    if (entry) break;
  }
  if (!entry) return 0;
  // The point in 0.1 mm from the text area's top-left corner.
  platform::Point pt = dc.DPtoLP(platform::Point{x - (entry->client.left - entry->deviceVisible.left),
                                                 y - (entry->client.top - entry->deviceVisible.top)});
  const platform::Rect area = doc_->GetTextAreaRect(page);
  pt.x -= area.left;
  pt.y -= area.top;

  const textcore::PageRecord& record = *doc_->m_pages[static_cast<std::size_t>(page)];
  const int last = doc_->GetPageLastLine(page);
  // The running top stays in dots and only the comparison is converted to 0.1 mm, so rounding does
  // not build up from line to line.
  int top = 0;
  int line = -1;
  int lineTop = 0, lineBottom = 0;
  for (int i = record.m_firstLine; i <= last && i < doc_->m_lineHeights.GetSize(); ++i) {
    const int h = doc_->m_lineHeights[i];
    const int sp = static_cast<std::int16_t>(doc_->m_lineSpacings[i]);
    if (h == 0) continue;
    // Spacing is read as a signed 16-bit value, and a negative one does not shorten the line here:
    // height 40 with spacing 10 spans 50 dots, with spacing -10 it spans 40.
    const int bottom = top + h + std::max(0, sp);
    // Both ends count, so a point on the border of two lines goes to the upper one.
    if (textcore::DotsToTenthMm(top) <= pt.y && pt.y <= textcore::DotsToTenthMm(bottom)) {
      line = i;
      lineTop = top;
      lineBottom = bottom;
      break;
    }
    top = bottom;
  }
  if (line < 0) return 0;
  textcore::LineRenderer& r = Measurer();
  if (!doc_->MeasureLineOnPage(r, line)) return 0;
  const int xd = textcore::TenthMmToDots(pt.x);
  const int n = r.LastCellIndex();
  int cell = -1;
  for (int i = 0; i <= n; ++i) {
    const textcore::LineCell& c = r.Cell(i);
    // A cell reaches to the start of the next, so the gap after a character belongs to it: with
    // cells at 0 (width 20) and 24, dot 22 hits the first. The last cell ends at its own width,
    // and beyond it there is no hit.
    const bool inside = i < n ? (c.x <= xd && xd < r.Cell(i + 1).x) : (c.x <= xd && xd <= c.x + c.width);
    if (inside) {
      cell = i;
      break;
    }
  }
  if (cell < 0) return 0;
  const textcore::LineCell& c = r.Cell(cell);
  const int next = cell < n ? r.Cell(cell + 1).x : c.x + c.width;
  const auto toWindow = [&](platform::Rect dots) {
    textcore::RectDotsToTenthMm(dots);
    dots = Moved(dots, area.left, area.top);
    PageRectToDevice(dots, dc, *entry);
    return dots.Normalized();
  };
  if (charRect)
    *charRect = toWindow(platform::Rect{c.x, lineTop + c.Top(), c.x + c.width, lineTop + c.Top() + c.height});
  // Unlike charRect, this spans the full line height with its spacing and runs to the next cell,
  // so the rectangles of neighbouring rule characters meet without gaps.
  if (lineRect) *lineRect = toWindow(platform::Rect{c.x, lineTop, next, lineBottom});
  if (pageOut) *pageOut = page;
  if (lineOut) *lineOut = line;
  if (cellOut) *cellOut = cell;
  if (columnOut) *columnOut = c.column;
  return 1;
}

int CMainView::TextHitCode(platform::Point point, int* lineOut, int* columnOut, int* cellOut, int* pageOut,
                           platform::Rect* charRect, platform::Rect* lineRect, const textcore::LinkItem** link) {
  // Cleared before the first return, so a miss cannot leave the caller with an old link.
  if (link) *link = nullptr;
  int line = 0, column = 0;
  if (!TextPositionAt(point.x, point.y, charRect, pageOut, &line, cellOut, &column, lineRect)) return kHitNothing;
  if (lineOut) *lineOut = line;
  if (columnOut) *columnOut = column;
  const std::string_view text = doc_->m_lines.Text(line);
  // A cell need not have text behind it. The code is then kHitNothing, though line and column have
  // already been handed out.
  if (column < 0 || static_cast<std::size_t>(column) >= text.size()) return kHitNothing;
  int code = 0;
  if (textcore::IsTableLineCharAt(text, static_cast<std::size_t>(column))) code = RuleShape(text.data() + column);
  else
    code = static_cast<unsigned char>(text[static_cast<std::size_t>(column)]) >= 0x80 ? kHitDoubleByte : kHitSingleByte;
  // FindLinkAt is given the column plus one, so column 0 is asked for as 1. The link is a flag
  // added to the character's code; compare shapes only after masking off kHitLink.
  if (const textcore::LinkItem* found = doc_->FindLinkAt(line, column + 1)) {
    code |= kHitLink;
    if (link) *link = found;
  }
  return code;
}

int CMainView::TextHitTest(platform::Point point, int* line, int* column, int* cell, int* page,
                           const textcore::LinkItem** link) {
  platform::Rect charRect{}, lineRect{};
  const int code = TextHitCode(point, line, column, cell, page, &charRect, &lineRect, link);
  const int shape = code & ~kHitLink;
  // Relies on the rule codes, crossing included, being numbered without a break from
  // kHitHorizontalRule to kHitCornerRightUp. IsRuleHitCode uses the same range, so the two must
  // change together.
  if (shape < kHitHorizontalRule || shape > kHitCornerRightUp) return code;
  // A rule is hit only near its middle: 4 pixels either side.
  const int cx = (charRect.left + charRect.right) / 2;
  const int cy = (charRect.top + charRect.bottom) / 2;
  platform::Rect zone{cx - 4, cy - 4, cx + 4, cy + 4};
  // The strip takes its length from lineRect, so a rule made of many characters can be hit all
  // along. With the middle at y 50 it covers 46 to 53, as the lower edge is excluded.
  if (shape == kHitHorizontalRule) zone = platform::Rect{lineRect.left, cy - 4, lineRect.right, cy + 4};
  if (shape == kHitVerticalRule) zone = platform::Rect{cx - 4, lineRect.top, cx + 4, lineRect.bottom};
  // A miss drops the link flag as well, but line, column and link keep what TextHitCode stored, so
  // callers must look at the code first.
  return HitsInside(zone, point.x, point.y) ? code : kHitNothing;
}

int CMainView::IsRuleHitCode(int code) {
  const int shape = code & ~kHitLink;
  return shape >= kHitHorizontalRule && shape <= kHitCornerRightUp ? 1 : 0;
}

// Takes y in 0.1 mm from the top of the page's text area, and lays out further pages until the
// asked one exists.
int CMainView::LineAtPageY(int y, int page) {
  if (!doc_ || page < 0) return -1;
  while (page >= doc_->GetPageCount()) {
    if (doc_->IsLayoutComplete()) return -1;
    const int pages = doc_->GetPageCount();
    const int laid = doc_->GetLastLaidOutLine();
    doc_->LayOutNextPage();
    // If neither the page count nor the last line has moved, layout is making no progress; without
    // this exit the loop would never end.
    if (doc_->GetPageCount() == pages && doc_->GetLastLaidOutLine() == laid) return -1;
  }
  const textcore::PageRecord& record = *doc_->m_pages[static_cast<std::size_t>(page)];
  const int end = doc_->GetPageEndLine(page);
  const int visible = doc_->GetPageLastVisibleLine(page);
  int top = 0;
  for (int line = record.m_firstLine; line <= end; ++line) {
    // A line without a stored height borrows the metrics of the page's last visible line.
    const int metrics = line < doc_->m_lineHeights.GetSize() ? line : visible;
    if (metrics < 0) break;
    const int h = doc_->m_lineHeights[metrics];
    const int sp = static_cast<std::int16_t>(doc_->m_lineSpacings[metrics]);
    // The first line whose bottom reaches y wins. Spacing is not counted in that bottom, so a y in
    // the gap below a line gives the next one; a y beyond them all gives the page's end line.
    if (textcore::DotsToTenthMm(top + h) >= y) return line;
    textcore::AdvanceLinePosition(top, h, sp);
  }
  return end;
}

int CMainView::ColumnAtX(int x, int line, platform::Rect* cellRect) {
  if (!doc_ || line < 0) return -1;
  textcore::LineRenderer& r = Measurer();
  int page = 0, top = 0;
  if (!doc_->MeasureLineOnPage(r, line, &page, &top)) return -1;
  const int xd = textcore::TenthMmToDots(x);
  const int w = r.Attributes().m_width;
  const int sp = r.Attributes().m_charSpacing;
  const int n = r.LastCellIndex();
  // The step between the imagined positions past the end of the text: width 20 and character
  // spacing 4 give 14 dots.
  const int e = std::max(0, w / 2 + sp);
  const int textEnd = r.LineWidth();
  const auto centre = [&](int i) { return r.Cell(i).x + r.Cell(i).width / 2; };
  int answer = -1;
  for (int i = 0; i < textcore::LineStore::kMaxTextBytes + 1; ++i) {
    int s = 0, t = 0;
    if (i <= n) {
      s = centre(i);
      // Meets the first imagined position: with width 20 and spacing 4 this is 9 dots past the
      // last cell, and for i = n + 1 the formula below gives textEnd - 5 + 14, also 9 past the
      // end.
      t = i < n ? centre(i + 1) : r.Cell(n).Right() + std::max(-w / 2, sp) + w / 4;
    } else {
      // With no step the positions would never advance towards x, so there is no answer.
      if (e == 0) break;
      s = textEnd - w / 4 + (i - n) * e;
      t = s + e;
    }
    if (s >= xd) {
      answer = i;
      break;
    }
    if (xd < t) {
      // The nearer centre wins and a tie stays left: between centres 10 and 34, dot 22 gives the
      // left cell and 23 the right.
      answer = std::abs(t - xd) < std::abs(xd - s) ? i + 1 : i;
      break;
    }
  }
  if (answer < 0 || answer >= textcore::LineStore::kMaxTextBytes) return -1;
  platform::Rect rect{};
  int column = 0;
  if (!GetLineCellRect(r, line, answer, top, rect, column)) return -1;
  if (cellRect) {
    textcore::RectDotsToTenthMm(rect);
    *cellRect = rect;
  }
  return column;
}

// ---------------------------------------------------------------------------
// The rectangle selection

int CMainView::ClientToTextAreaPoint(platform::Point point, platform::Point& p, int mode) {
  if (!doc_) return 0;
  int page = 0, entry = 0;
  const VisiblePage* v = PageFromPoint(point, &page, &entry, mode);
  if (!v) return 0;
  platform::DeviceContext& dc = ClientDC();
  platform::Point q{point.x - v->client.left + v->deviceVisible.left, point.y - v->client.top + v->deviceVisible.top};
  q = dc.DPtoLP(q);
  // Normalized because std::clamp needs its lower bound not above its upper. Clamping puts a point
  // in the margin on the edge of the text area.
  const platform::Rect t = doc_->GetTextAreaRect(page).Normalized();
  q.x = std::clamp(q.x, t.left, t.right) - t.left;
  q.y = std::clamp(q.y, t.top, t.bottom) - t.top;
  // Pages are stacked as one tall strip of text areas: with a height of 2500, a point 100 down on
  // page 2 becomes 5100. SelectionRectToRange divides by the same height to get page and offset
  // back.
  q.y += doc_->GetTextAreaSize().cy * page;
  p = q;
  return 1;
}

int CMainView::SelectionRectToRange(int& firstLine, int& firstColumn, int& lineCount, int& lastColumn) {
  if (!doc_) return 0;
  platform::Rect r = m_rectSelection.Normalized();
  if (r.IsEmpty()) return 0;
  // Drawing each side in by one keeps an edge on a border from taking in the neighbour: with a
  // height of 2500, a bottom of 5000 would fall on page 2, while 4999 stays on page 1.
  r = platform::Rect{std::max(0, r.left + 1), std::max(0, r.top + 1), std::max(0, r.right - 1),
                     std::max(0, r.bottom - 1)};
  const int h = doc_->GetTextAreaSize().cy;
  if (h <= 0) return 0;
  const int highest = std::max(0, doc_->GetPageCount() - 1);
  const int firstPage = std::min(r.top / h, highest);
  const int topOffset = r.top % h;
  const int lastPage = std::min(r.bottom / h, highest);
  const int bottomOffset = r.bottom % h;
  const int first = LineAtPageY(topOffset, firstPage);
  if (first < 0) return 0;
  const int left = ColumnAtX(r.left, first, nullptr);
  // Both columns are measured on the first line alone, and the range carries them for the whole
  // block.
  const int right = ColumnAtX(r.right, first, nullptr);
  if (left < 0 || right < 0) return 0;
  if (lastPage >= doc_->GetPageCount()) return 0;
  int head = doc_->m_pages[static_cast<std::size_t>(lastPage)]->m_firstLine;
  if (head < 0 || head >= doc_->m_lineHeights.GetSize()) head = doc_->GetPageLastVisibleLine(lastPage);
  // A rectangle that ends above the middle of the last page's head line gives no range: a head 40
  // dots high needs a bottom at least 20 dots down.
  if (head >= 0 && head < doc_->m_lineHeights.GetSize() &&
      bottomOffset < textcore::DotsToTenthMm(doc_->m_lineHeights[head] / 2))
    return 0;
  const int lastLine = LineAtPageY(bottomOffset, lastPage);
  if (lastLine < 0) return 0;
  firstLine = first;
  firstColumn = left;
  lineCount = lastLine - first + 1;
  lastColumn = right;
  return 1;
}

// The steps move only right and bottom, so m_rectSelection must already hold the starting corner
// in left and top. A drag under way is left alone.
void CMainView::TrackSelectionRect(platform::Point press) {
  if (drag_) return;
  auto session = std::make_unique<DragSession>();
  session->autoscroll = true;
  session->tickUpdatesAtOnce = true;
  session->onStep = [this](platform::Point point) {
    platform::Point p{};
    // Where no page is found, the rectangle keeps its last corner.
    if (!ClientToTextAreaPoint(point, p, 1)) return;
    if (p.x == m_rectSelection.right && p.y == m_rectSelection.bottom) return;
    m_rectSelection.right = p.x;
    m_rectSelection.bottom = p.y;
    update();
  };
  session->onEnd = [this](platform::Point, int how) {
    if (how != kDragCompleted) {
      // An abandoned drag empties the rectangle, and SelectionRectToRange then reports no range.
      m_rectSelection = {};
    } else if (m_rectSelection.top > m_rectSelection.bottom) {
      // Only top and bottom are put in order. After a drag to the left, left may still exceed
      // right, so readers must normalize as SelectionRectToRange does.
      std::swap(m_rectSelection.top, m_rectSelection.bottom);
    }
    update();
  };
  session->cursor = Qt::ArrowCursor;
  StartDrag(std::move(session), press);
}

}  // namespace pageview
