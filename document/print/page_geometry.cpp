// Page geometry from the page format (0.1 mm, paper coordinates with y
// downward), and what the line engine asks of the document about its size
// table and the objects anchored in its text.
#include <algorithm>

#include "document/efad_doc.h"
#include "pageobjects/embedded_item.h"

namespace document {

// ---------------------------------------------------------------------------
// Folding and the text area

bool CEFADDoc::IsFoldedFullWidth() const {
  const PageFormat& f = m_pageFormat;
  if (!f.m_folding) return false;
  // Automatic mode takes this fold for upright paper, such as 2100 x 2970: two pages side by side
  // inside one set of margins. This test and IsFoldedHalfPages are not both true for the same
  // format.
  return f.m_foldMode == PageFormat::kFoldFullWidth ||
         (f.m_foldMode == PageFormat::kFoldAutomatic && f.m_paperWidth < f.m_paperHeight);
}

bool CEFADDoc::IsFoldedHalfPages() const {
  const PageFormat& f = m_pageFormat;
  if (!f.m_folding) return false;
  // Square paper falls on this side, so automatic mode leaves no gap between the two tests. A fold
  // mode outside 0 to 2 satisfies neither, and the sheet is measured as unfolded.
  return f.m_foldMode == PageFormat::kFoldSeparate ||
         (f.m_foldMode == PageFormat::kFoldAutomatic && f.m_paperWidth >= f.m_paperHeight);
}

platform::Size CEFADDoc::GetTextAreaSize() const {
  const PageFormat& f = m_pageFormat;
  int w = f.m_paperWidth;
  int h = f.m_paperHeight;
  // Halving comes before the margins because each half sheet has its own set. With 230 margins and
  // no binding, a 2970 wide sheet gives 2970 / 2 - 460 = 1025.
  if (IsFoldedHalfPages()) w /= 2;
  w -= f.m_leftMargin + f.m_rightMargin;
  h -= f.m_topMargin + f.m_bottomMargin;
  if (f.m_bindingAtTop) h -= f.m_bindingWidth;
  else w -= f.m_bindingWidth;
  // Here halving comes last: both pages share the outer margins and the binding, with the gap
  // between them. 2100 - 460 = 1640, less a gap of 50, leaves 795 for each page.
  if (IsFoldedFullWidth()) w = (w - f.m_foldGap) / 2;
  // Margins larger than the paper leave no room, never a negative one.
  return platform::Size{std::max(0, w), std::max(0, h)};
}

platform::Size CEFADDoc::GetShownPageSize() const {
  const PageFormat& f = m_pageFormat;
  if (!m_textAreaOnly) return platform::Size{f.m_paperWidth, f.m_paperHeight};
  // The fold plays no part: the width holds both pages of a fold and what lies between them. The
  // 2970 sheet folded into halves gives 1025 + 460 + 1025 = 2510.
  int w = f.m_paperWidth - f.m_leftMargin - f.m_rightMargin;
  int h = f.m_paperHeight - f.m_topMargin - f.m_bottomMargin;
  if (f.m_bindingAtTop) h -= f.m_bindingWidth;
  else w -= f.m_bindingWidth;
  return platform::Size{std::max(0, w), std::max(0, h)};
}

namespace {

// The text area's corner on the paper: the margins and the binding.
platform::Point CornerOffset(const PageFormat& f) {
  platform::Point p{f.m_leftMargin, f.m_topMargin};
  if (f.m_bindingAtTop) p.y += f.m_bindingWidth;
  else p.x += f.m_bindingWidth;
  return p;
}

}  // namespace

void CEFADDoc::OffsetRectToPaper(platform::Rect& rect) const {
  // Outside text-area-only mode coordinates already count from the paper's corner, so a shift here
  // would apply the margins twice.
  if (!m_textAreaOnly) return;
  const platform::Point p = CornerOffset(m_pageFormat);
  rect.left += p.x;
  rect.right += p.x;
  rect.top += p.y;
  rect.bottom += p.y;
}

void CEFADDoc::InflateRectByMargins(platform::Rect& rect) const {
  if (!m_textAreaOnly) return;
  const platform::Point p = CornerOffset(m_pageFormat);
  rect.left -= p.x;
  rect.right += p.x;
  rect.top -= p.y;
  rect.bottom += p.y;
}

void CEFADDoc::OffsetPointToPaper(platform::Point& point) const {
  if (!m_textAreaOnly) return;
  const platform::Point p = CornerOffset(m_pageFormat);
  point.x += p.x;
  point.y += p.y;
}

platform::Rect CEFADDoc::GetTextAreaRect(int page) const {
  const PageFormat& f = m_pageFormat;
  const platform::Size s = GetTextAreaSize();
  platform::Rect r{};
  if (!m_textAreaOnly) {
    const platform::Point p = CornerOffset(f);
    r.left = p.x;
    r.top = p.y;
  }
  r.bottom = r.top + s.cy;
  // Pages count from 0, so an odd index is the right page of a fold; an unfolded page is not
  // shifted.
  if (page % 2 == 1) {
    if (IsFoldedFullWidth()) {
      r.left += s.cx + f.m_foldGap;
    } else if (IsFoldedHalfPages()) {
      // The step is one text width plus the margins that meet at the fold and the right half's
      // side binding: 230 + 1025 + 460 = 1715, ending at 2740 on a 2970 sheet.
      r.left += s.cx + f.m_rightMargin + f.m_leftMargin;
      if (!f.m_bindingAtTop) r.left += f.m_bindingWidth;
    }
  }
  r.right = r.left + s.cx;
  return r;
}

namespace {

// The band of a header or a footer between `top` and `bottom`: empty in
// text-area-only mode, without a height, and on the left page of a
// full-width fold (the band then spans the sheet over the right page).
platform::Rect BandRect(const CEFADDoc& doc, int page, int top, int bottom, const LineStyle& style, int* height) {
  const PageFormat& f = doc.m_pageFormat;
  if (height) *height = 0;
  if (doc.m_textAreaOnly || bottom == top || (doc.IsFoldedFullWidth() && page % 2 == 0)) return platform::Rect{};
  platform::Rect r{};
  r.top = top;
  r.bottom = bottom;
  r.left = f.m_leftMargin + (f.m_bindingAtTop ? 0 : f.m_bindingWidth);
  if (doc.IsFoldedHalfPages()) {
    const platform::Size s = doc.GetTextAreaSize();
    if (page % 2 == 1) r.left += s.cx + f.m_rightMargin + f.m_leftMargin + (f.m_bindingAtTop ? 0 : f.m_bindingWidth);
    r.right = r.left + s.cx;
  } else {
    r.right = f.m_paperWidth - f.m_rightMargin;
  }
  // Tells the caller how much of the band the separator line takes; a line needing more than the
  // band gets the whole band, leaving no room for text.
  if (height) *height = std::min(r.bottom - r.top, style.GetBorderSpace());
  return r;
}

}  // namespace

platform::Rect CEFADDoc::GetHeaderRect(int page, int* height) const {
  const PageFormat& f = m_pageFormat;
  if (f.m_headerHeight == 0) {
    if (height) *height = 0;
    return platform::Rect{};
  }
  // Binding at the top moves the header down with the text; the footer is measured from the bottom
  // edge and stays put.
  const int top = f.m_headerDistance + (f.m_bindingAtTop ? f.m_bindingWidth : 0);
  return BandRect(*this, page, top, top + f.m_headerHeight, f.m_headerLine, height);
}

platform::Rect CEFADDoc::GetFooterRect(int page, int* height) const {
  const PageFormat& f = m_pageFormat;
  if (f.m_footerHeight == 0) {
    if (height) *height = 0;
    return platform::Rect{};
  }
  const int bottom = f.m_paperHeight - f.m_footerDistance;
  return BandRect(*this, page, bottom - f.m_footerHeight, bottom, f.m_footerLine, height);
}

// ---------------------------------------------------------------------------
// Objects anchored in the text

pageview::CBaseCom* CEFADDoc::FindObjectById(int id) const {
  for (const auto& object : m_objects)
    if (object && object->m_id == id) return object.get();
  return nullptr;
}

const pageview::StoredOleItem* CEFADDoc::FindOleItemById(int id) const {
  for (const pageview::StoredOleItem& item : m_oleItems)
    if (item.m_itemNumber == id) return &item;
  return nullptr;
}

std::optional<textcore::AnchoredObjectFrame> CEFADDoc::GetObjectFrame(int id) const {
  // Ids from 1 to kMaxPageObjectId name page objects, higher ones stored OLE items, for which no
  // frame is reported.
  if (id <= 0 || id > textcore::kMaxPageObjectId) return std::nullopt;
  const pageview::CBaseCom* object = FindObjectById(id);
  if (!object) return std::nullopt;
  return object->GetAnchorFrame();
}

std::optional<platform::Size> CEFADDoc::GetObjectExtent(int id) const {
  if (id <= 0) return std::nullopt;
  if (id > textcore::kMaxPageObjectId) {
    const pageview::StoredOleItem* item = FindOleItemById(id - textcore::kMaxPageObjectId);
    if (!item) return std::nullopt;
    return platform::Size{item->m_extentX, item->m_extentY};
  }
  const pageview::CBaseCom* object = FindObjectById(id);
  if (!object) return std::nullopt;
  platform::Size size{object->m_rect.right - object->m_rect.left, object->m_rect.bottom - object->m_rect.top};
  if (const std::optional<textcore::AnchoredObjectFrame> frame = object->GetAnchorFrame();
      frame && frame->frameWidth > 0) {
    // A frame of width 3 at distance 2 with a border picture gives 4 * 3 + 4 = 16, scaled to 27,
    // plus 8: 35 on each side, so both extents grow by 70.
    int allowance = 4 * frame->frameWidth + 4;
    if (frame->borderWithPicture) allowance = platform::MulDiv(allowance, 5, 3);
    allowance += 4 * frame->frameDistance;
    size.cx += 2 * allowance;
    size.cy += 2 * allowance;
  }
  return size;
}

std::optional<platform::Rect> CEFADDoc::GetObjectRect(int id) const {
  const pageview::CBaseCom* object = id > 0 && id <= textcore::kMaxPageObjectId ? FindObjectById(id) : nullptr;
  if (!object) return std::nullopt;
  return object->m_rect;
}

void CEFADDoc::SetObjectRect(int id, const platform::Rect& rect) {
  if (pageview::CBaseCom* object = id > 0 && id <= textcore::kMaxPageObjectId ? FindObjectById(id) : nullptr)
    object->m_rect = rect;
}

void CEFADDoc::DrawEmbeddedItem(int item, platform::DeviceContext& dc, const platform::Rect& rect) {
  // The number is the item's own here, without the kMaxPageObjectId offset that GetObjectExtent
  // takes off.
  if (const pageview::StoredOleItem* found = FindOleItemById(item)) pageview::DrawEmbeddedItemFrame(dc, rect, *found);
}

void CEFADDoc::QueueAnchoredObject(int id, int x, int y, int width, int height) {
  // Each object takes five consecutive 16-bit words in this order, so a reader must step by five.
  // Negative coordinates wrap: -1 goes in as 65535.
  for (int v : {id, x, y, width, height}) m_anchoredPrintQueue.push_back(static_cast<std::uint16_t>(v));
}

const textcore::FontSizeTable& CEFADDoc::GetSizeTable() const {
  // Refilled from the document at each call, so edits to its tables show up; references handed out
  // earlier see the new values too.
  for (std::size_t i = 0; i < engineSizeTable_.sizes.size(); ++i) engineSizeTable_.sizes[i] = m_fontSizeTable[i];
  for (std::size_t i = 0; i < engineSizeTable_.pairs.size(); ++i)
    engineSizeTable_.pairs[i] = {m_dosTable[2 * i], m_dosTable[2 * i + 1]};
  return engineSizeTable_;
}

}  // namespace document
