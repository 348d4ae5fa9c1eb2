// Painting of the page window: the grey desk, the pages with their paper
// colour, frames and shadows, the objects under the text, the page text with
// headers, footers and page numbers, the objects over the text and the
// selection marks, composed off screen and copied to the window once.
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <climits>

#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "document/links.h"
#include "document/print/page_output.h"
#include "document/print/sheet_render.h"
#include "pageview/main_view.h"
#include "pageobjects/base_com.h"
#include "pageobjects/pic.h"
#include "pageobjects/text_box.h"
#include "platform/qt/qt_device_context.h"
#include "textcore/line_renderer.h"
#include "textcore/output_target.h"
#include "textcore/units.h"

namespace pageview {

namespace {

constexpr platform::ColorRef kDeskColor = platform::RGB(128, 128, 128);
constexpr platform::ColorRef kFrameGrey = platform::RGB(192, 192, 192);
constexpr platform::ColorRef kBlack = platform::RGB(0, 0, 0);
// A paint longer than this shows the wait cursor.
constexpr qint64 kBusyCursorMs = 500;

// QRect::right() and bottom() name the last pixel inside, while Rect ends one past it: a QRect at
// 0 with width 10 has right() 9 and gives 10.
platform::Rect ToRect(const QRect& r) { return platform::Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

platform::Rect Offset(platform::Rect r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// The paint

void CMainView::paintEvent(QPaintEvent* event) {
  const QRect clip = event->rect() & rect();
  if (clip.isEmpty() || !doc_) return;
  // The first paint after loading puts the caret where the document left it
  // and paints anew.
  if (RestoreStoredCaret()) return;
  // The screen is painted for the screen also while a print job runs.
  const textcore::ScopedOutputTarget screen(textcore::kOutputScreen);
  // The image is kept from paint to paint and replaced just when the window size changes, so a
  // paint redraws its clip alone.
  if (backing_.size() != size()) backing_ = QImage(size(), QImage::Format_RGB32);
  {
    // The device context lives in this inner block so that it is gone before the painter below
    // reads the image it draws into.
    platform::QtImageDeviceContext dc(backing_, 96);
    OnPrepareDC(dc);
    OnDraw(dc, ToRect(clip));
  }
  QPainter painter(this);
  // The image is copied to the same place it was drawn at. Drag feedback and caret get the
  // window's painter afterwards, so they do not end up in backing_ and need no erasing there.
  painter.drawImage(clip, backing_, clip);
  PaintDragFeedback(painter, clip);
  PaintCaret(painter);
}

// Draws the whole window into backing_ at once, outside a paint event, and copies nothing to the
// window. Unlike paintEvent it goes on after RestoreStoredCaret whatever that returns.
void CMainView::RenderNow() {
  if (!doc_ || width() <= 0 || height() <= 0) return;
  RestoreStoredCaret();
  const textcore::ScopedOutputTarget screen(textcore::kOutputScreen);
  if (backing_.size() != size()) backing_ = QImage(size(), QImage::Format_RGB32);
  platform::QtImageDeviceContext dc(backing_, 96);
  OnPrepareDC(dc);
  OnDraw(dc, platform::Rect{0, 0, width(), height()});
}

void CMainView::OnDraw(platform::DeviceContext& dc, const platform::Rect& clipDevice) {
  if (clipDevice.IsEmpty()) return;
  m_bBusyCursor = 0;
  // CheckBusyCursor measures from here, so the clock has to start before the first drawing step.
  paintStart_.start();
  // Only the clip reaches the window; what is drawn beside it is not shown.
  PaintPageBackgrounds(dc, clipDevice);
  // The contents take the clip in logical units, while the backgrounds and the block highlight
  // take it in device pixels. The selection rectangle comes last because it inverts what is
  // already drawn.
  DrawPageContents(dc, dc.DPtoLP(clipDevice).Normalized());
  DrawBlockHighlight(dc, clipDevice);
  DrawSelectionRect(dc, nullptr);
  // Qt keeps override cursors on a stack, so the one set by CheckBusyCursor must be taken off
  // exactly once.
  if (m_bBusyCursor) {
    QApplication::restoreOverrideCursor();
    m_bBusyCursor = 0;
  }
}

void CMainView::CheckBusyCursor() {
  // The flag allows a single override cursor for each paint, however often the line callback in
  // PaintPageText calls this.
  if (!m_bBusyCursor && paintStart_.isValid() && paintStart_.elapsed() > kBusyCursorMs) {
    m_bBusyCursor = 1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
}

void CMainView::PaintPageBackgrounds(platform::DeviceContext& dc, const platform::Rect& clipDevice) {
  BuildVisiblePages();
  // dc is switched to device units below, so the text areas are turned into pixels through this
  // second context instead.
  platform::DeviceContext& zoomed = ClientDC();
  dc.SaveDC();
  textcore::SwitchToDeviceUnits(dc);
  // The desk first; pages and shadows cover it.
  dc.FillSolidRect(clipDevice, kDeskColor);
  const platform::ColorRef paper = doc_->GetPaperColor();
  const platform::Size bare = GetPageExtent(1);
  const int per = PagesPerEntry();
  const int pages = doc_->GetPageCount();
  const bool paperDisplay = IsPaperDisplay();
  const int shadow = document::theAppSettings.pageSpacingInner;
  const platform::PenSpec blackDots{platform::PS_DOT, 0, kBlack};
  const platform::PenSpec greyDots{platform::PS_DOT, 0, kFrameGrey};
  const document::PageFormat& format = doc_->m_pageFormat;
  CPic* picture = format.m_backgroundMode != 0 ? document::BackgroundPicture(*doc_) : nullptr;
  const bool border = format.m_borderSize > 0;
  // Drawing in the window's logical units (the picture and the border, as
  // the output draws them) and back to device units.
  const auto logical = [&dc] { dc.RestoreDC(-1); };
  // Each logical() must be followed by device(): the first pops a saved state and the second
  // pushes one, which keeps the RestoreDC at the end balanced. The pop also loses the selected pen
  // and brush, so the null brush is chosen again here and the border branch below selects greyDots
  // again.
  const auto device = [&dc] {
    dc.SaveDC();
    textcore::SwitchToDeviceUnits(dc);
    dc.SelectBrush(platform::BrushSpec{platform::BS_NULL, 0, 0});
  };
  dc.SelectBrush(platform::BrushSpec{platform::BS_NULL, 0, 0});
  for (const VisiblePage& v : m_visiblePages) {
    const platform::Rect r = clipDevice.Intersected(v.client);
    // The page's own top left corner in window pixels, which may lie outside the window. When the
    // visible part starts at client top 0 and page-local 980, oy is -980, and page then spans the
    // whole sheet of paper and not just the part on screen.
    const int ox = v.client.left - v.deviceVisible.left;
    const int oy = v.client.top - v.deviceVisible.top;
    const platform::Rect page{ox, oy, ox + bare.cx, oy + bare.cy};
    // An entry scrolled into its gap has no visible paper, but it still runs through the frame and
    // shadow code below, because its shadow can reach into the window.
    if (!r.IsEmpty()) {
      dc.FillSolidRect(r, paper);
      if (picture) {
        logical();
        const platform::Point origin = dc.DPtoLP(platform::Point{page.left, page.top});
        PictureDrawParams params(dc, origin.x, origin.y);
        // The picture is laid out over the full paper size and merely clipped to the part being
        // painted. Sizing it to the visible part would make it shift or shrink while scrolling.
        params.width = format.m_paperWidth;
        params.height = format.m_paperHeight;
        params.clip = dc.DPtoLP(r).Normalized();
        params.placement = format.m_picturePlacement;
        params.background = paper;
        dc.SaveDC();
        dc.IntersectClipRect(params.clip);
        picture->Render(params);
        dc.RestoreDC(-1);
        device();
      }
    }
    if (!paperDisplay) {
      dc.SelectPen(blackDots);
      dc.MoveTo(page.left, page.bottom - 1);
      dc.LineTo(page.right, page.bottom - 1);
    }
    dc.SelectPen(greyDots);
    // A folded sheet holds two pages: sheet 3 with per 2 covers pages 6 and 7. The test against
    // pages drops the second half when the document ends on the first.
    for (int k = v.page * per; k < v.page * per + per && k < pages; ++k) {
      // The text area is converted to page-local pixels first and then moved by the page corner.
      // It is grown by one pixel on each side so that the frame runs around the text and not
      // through it.
      platform::Rect t = Offset(zoomed.LPtoDP(doc_->GetTextAreaRect(k)).Normalized(), page.left, page.top);
      t = platform::Rect{t.left - 1, t.top - 1, t.right + 1, t.bottom + 1};
      if (paperDisplay && border) {
        // The page-body border, as the output draws it.
        logical();
        const platform::Point origin = dc.DPtoLP(platform::Point{page.left, page.top});
        dc.SaveDC();
        dc.IntersectClipRect(dc.DPtoLP(clipDevice).Normalized());
        document::DrawPageBodyBorder(*doc_, dc, origin.x, origin.y, k);
        dc.RestoreDC(-1);
        device();
        dc.SelectPen(greyDots);
      } else if (paperDisplay) {
        dc.Rectangle(t);
      } else if (per == 2) {
        // The fold between the two pages of a sheet.
        const int x = k % 2 == 0 ? t.right - 1 : t.left;
        // A page with an even index draws along its right edge and one with an odd index along its
        // left edge, so the two lines face each other at the middle of the sheet.
        dc.MoveTo(x, t.top);
        dc.LineTo(x, t.bottom);
      }
    }
    if (paperDisplay) {
      // Two strips that do not overlap make the L-shaped shadow. For a page 100 wide and 200 high
      // at 0, 0 and shadow 4, below is 4, 200 to 104, 204 and beside is 100, 4 to 104, 200; the
      // corner belongs to below.
      const platform::Rect below{page.left + shadow, page.bottom, page.right + shadow, page.bottom + shadow};
      const platform::Rect beside{page.right, page.top + shadow, page.right + shadow, page.bottom};
      for (const platform::Rect& s : {below, beside}) {
        const platform::Rect part = s.Intersected(clipDevice);
        if (!part.IsEmpty()) dc.FillSolidRect(part, kBlack);
      }
    }
  }
  dc.RestoreDC(-1);
}

void CMainView::DrawPageContents(platform::DeviceContext& dc, const platform::Rect& clip) {
  int first = 0, last = 0;
  GetVisiblePageRange(&first, &last, 1);
  std::vector<document::LayeredObject> order;
  doc_->GetObjectsInLayerOrder(order);
  // Negative layers are drawn before the text and positive ones after it; layer 0 falls into
  // neither pass. Anchored items and objects are skipped here too.
  const auto layerPass = [&](bool front) {
    for (const document::LayeredObject& o : order) {
      const int layer = o.Layer();
      if (!(front ? layer > 0 : layer < 0)) continue;
      dc.SaveDC();
      if (o.item && !(o.item->m_flags & kObjectAnchored)) DrawItemOnPages(*o.item, dc, clip, first, last);
      else if (o.object && !o.object->IsAnchored()) DrawObjectOnPages(*o.object, dc, clip, first, last, 0);
      dc.RestoreDC(-1);
    }
  };
  layerPass(false);
  // The flag is raised for the page text alone and must be back at 0 before the objects over the
  // text are drawn.
  textcore::thePagePainting = 1;
  PaintPageText(*doc_, dc, clip);
  textcore::thePagePainting = 0;
  layerPass(true);
  // The selected objects' handles, on the screen only: those under the text
  // first, then those over it.
  if (dc.IsPrinting() || m_selection.empty()) return;
  // The handles wait until text and objects are finished, so that nothing in front can cover them.
  // Mode 1 makes DrawObjectOnPages draw handles in place of the object.
  for (const bool front : {false, true}) {
    for (const document::LayeredObject& o : order) {
      if (!o.object || (front ? o.object->m_layer <= 0 : o.object->m_layer >= 0)) continue;
      if (!IsSelected(*o.object)) continue;
      dc.SaveDC();
      DrawObjectOnPages(*o.object, dc, clip, first, last, 1);
      dc.RestoreDC(-1);
    }
  }
}

// Walks from the object's own page to the last visible one and draws each copy that touches the
// clip. A repeated object is drawn on its later pages as well, but its handles (mode 1) appear on
// its own page alone.
void CMainView::DrawObjectOnPages(CBaseCom& o, platform::DeviceContext& dc, const platform::Rect& clip, int first,
                                  int last, int mode) {
  const bool repeated = (o.m_flags & (kObjectRepeatAll | kObjectRepeatSameParity)) != 0;
  int i = o.m_page;
  // An object from a page above the window matters just when its copies reach down into it.
  if (!(i >= first || (repeated && mode == 0))) return;
  const int per = PagesPerEntry();
  const bool selected = IsSelected(o);
  while (i <= last) {
    // Pages before first are stepped over without drawing and not jumped, which keeps the parity:
    // an object on page 1 with step 2 and first 4 goes 1, 3, 5. The lookup takes the page times
    // per, as GetObjectAreaOnPage does, and the two must agree or objects would be invalidated in
    // the wrong place.
    const VisiblePage* v = i >= first ? FindVisiblePage(i * per) : nullptr;
    if (v) {
      platform::Rect r = o.m_rect;
      doc_->OffsetRectToPaper(r);
      PageRectToView(r, dc, *v);
      // The object's bounds (wider when selected: the handles) decide
      // whether it shows on this page.
      platform::Rect bounds = GetObjectBounds(o, dc, selected);
      doc_->OffsetRectToPaper(bounds);
      PageRectToView(bounds, dc, *v);
      const platform::Rect visible = DeviceRectToLogical(v->client).Normalized().Intersected(clip);
      if (bounds.Normalized().Intersects(visible) || r.Normalized().Intersects(visible)) {
        // The clip can only be narrowed, so each copy needs its own save and restore; otherwise
        // the next page would be clipped to the page before and show nothing.
        dc.SaveDC();
        dc.IntersectClipRect(visible);
        ObjectDrawParams params(this, &dc, r);
        params.m_zoomX = m_nZoomX;
        params.m_zoomY = m_nZoomY;
        params.m_clip = visible;
        params.m_paperColor = doc_->GetPaperColor();
        if (mode == 1) {
          DrawObjectHandles(o, params);
        } else {
          DrawObject(o, params);
          // A text box's text, as print draws it.
          if (CTextBox* box = AsTextBox(&o))
            document::DrawTextBoxContents(*doc_, *box, dc, r, visible, m_nZoomX, m_nZoomY);
        }
        dc.RestoreDC(-1);
      }
    }
    if (!repeated || mode == 1) break;
    i += (o.m_flags & kObjectRepeatSameParity) ? 2 : 1;
  }
}

void CMainView::DrawItemOnPages(const StoredOleItem& item, platform::DeviceContext& dc, const platform::Rect& clip,
                                int first, int last) {
  const bool repeated = (item.m_flags & (kObjectRepeatAll | kObjectRepeatSameParity)) != 0;
  const int per = PagesPerEntry();
  // The same walk as in DrawObjectOnPages, without handles: the loop starts at the item's own page
  // even if that is above the window, so that a step of 2 stays on pages of the same parity.
  for (int i = item.m_page; i <= last; i += (item.m_flags & kObjectRepeatSameParity) ? 2 : 1) {
    if (i >= first) {
      if (const VisiblePage* v = FindVisiblePage(i * per)) {
        // The item stores a corner and an extent, so the rectangle is put together here before it
        // is moved to paper and view coordinates.
        platform::Rect r{item.m_left, item.m_top, item.m_left + item.m_extentX, item.m_top + item.m_extentY};
        doc_->OffsetRectToPaper(r);
        PageRectToView(r, dc, *v);
        const platform::Rect visible = DeviceRectToLogical(v->client).Normalized().Intersected(clip);
        if (r.Normalized().Intersects(visible)) {
          dc.SaveDC();
          dc.IntersectClipRect(visible);
          doc_->DrawEmbeddedItem(item.m_itemNumber, dc, r);
          dc.RestoreDC(-1);
        }
      }
    }
    if (!repeated) break;
  }
}

// Paints the visible entries one by one: for each page first header and footer, then the page
// number, then the body lines. The document's zoom is set first because the drawing code is handed
// the document.
void CMainView::PaintPageText(document::CEFADDoc& doc, platform::DeviceContext& dc, const platform::Rect& clip) {
  doc.m_zoomX = m_nZoomX;
  doc.m_zoomY = m_nZoomY;
  const int per = PagesPerEntry();
  BuildVisiblePages();
  const int textWidth = textcore::TenthMmToDots(doc.GetTextAreaSize().cx);
  document::PageTextPainter painter(doc, dc, ScreenDC());
  const int pages = doc.GetPageCount();
  const int offset = doc.m_printInfo.m_firstPageNumber;
  const bool fullWidthFold = doc.IsFoldedFullWidth();
  const bool normalDisplay = !IsPaperDisplay();

  for (const VisiblePage& v : m_visiblePages) {
    const platform::Rect vc = DeviceRectToLogical(v.client).Normalized().Intersected(clip);
    if (vc.IsEmpty()) continue;
    const int firstPage = v.page * per;
    if (firstPage == 0) OutlineEditedTextBox(dc, v, vc);
    // A full-width fold may run one index past the end. With 3 pages and per 2, the second sheet
    // covers indexes 2 and 3, and index 3 is the blank half: it gets header, footer and number
    // from the record of page 2 but no body text.
    for (int i = firstPage; i < firstPage + per && i < pages + (fullWidthFold && per == 2 ? 1 : 0); ++i) {
      const bool blankHalf = i >= pages;
      const int recordIndex = blankHalf ? pages - 1 : i;
      const textcore::PageRecord& record = *doc.m_pages[static_cast<std::size_t>(recordIndex)];
      // The remainder of a negative number is negative in C++, so 2 is added before the second
      // one: i + offset = -1 gives -1, then 1, which counts as odd.
      const bool odd = ((i + offset) % 2 + 2) % 2 == 1;
      int k = doc.m_pageFormat.m_pageNumberPosition;
      // Positions 7 and 8 change sides with the page's parity and are replaced by a fixed one
      // here: 7 becomes 3 on odd and 1 on even pages, 8 becomes 6 or 4. The painter calls below
      // get the replaced value.
      if (k == 7) k = odd ? 3 : 1;
      if (k == 8) k = odd ? 6 : 4;

      // Header and footer with their separators, then the page number.
      int sep = 0;
      platform::Rect h = doc.GetHeaderRect(i, &sep);
      if (!h.IsEmpty()) {
        PageRectToView(h, dc, v);
        h = h.Normalized();
        painter.PaintHeader(
            h, sep, document::PageValueText(doc, record, odd ? textcore::kPageHeaderRight : textcore::kPageHeaderLeft),
            k, vc, vc.left, vc.right);
      }
      platform::Rect f = doc.GetFooterRect(i, &sep);
      if (!f.IsEmpty()) {
        PageRectToView(f, dc, v);
        f = f.Normalized();
        painter.PaintFooter(
            f, sep, document::PageValueText(doc, record, odd ? textcore::kPageFooterRight : textcore::kPageFooterLeft),
            k, vc, vc.left, vc.right);
      }
      if (k != 0 && !(doc.m_printInfo.m_flags & 0x20)) {
        // In a full-width fold both halves of a sheet share a number: with offset 1, indexes 2 and
        // 3 both give 1 + 1 = 2. Otherwise index 2 gives 3.
        const int number = (fullWidthFold && per == 2 ? i / 2 : i) + offset;
        // This comes after header and footer because it uses h and f once they have been converted
        // to view coordinates.
        painter.PaintPageNumber(h, f, k, document::PageNumberText(doc, record, number), vc);
      }
      if (blankHalf || i > doc.GetPageCount() - 1) continue;

      // The body text.
      platform::Rect t = doc.GetTextAreaRect(i);
      PageRectToView(t, dc, v);
      t = t.Normalized();
      dc.SaveDC();
      // The clip reaches 12 logical units above and below the text area, but not beyond its sides,
      // and the intersection with vc keeps it within the visible part of the page.
      const platform::Rect textClip = platform::Rect{t.left, t.top - 12, t.right, t.bottom + 12}.Intersected(vc);
      dc.IntersectClipRect(textClip);
      const int lastLine = doc.GetPageLastLine(i);
      document::OutputLines lines = document::PageOutputLines(doc, i);
      if (lines.first <= doc.m_lines.GetUpperBound())
        painter.DrawInlineItems(lines, platform::Point{t.left, t.top}, textClip, m_nZoomX, m_nZoomY);
      // The state stored with the page lets its lines be painted without going through the pages
      // before it. It is copied, so painting cannot change the record.
      textcore::CarriedAttrState state = record.m_startState ? *record.m_startState : painter.NewState();
      const auto mark = [&](int line) {
        int m = 0;
        // The first line is tested before the last, so a page with a single line counts as a first
        // line. Page 0 gives 1, later pages give 2, a last line gives 4 and other lines give 0;
        // the normal display then turns 2 into 1 and 4 into 3.
        if (line == record.m_firstLine) m = i == 0 ? 1 : 2;
        else if (line == lastLine) m = 4;
        if (normalDisplay) {
          if (m == 4) m = 3;
          if (m == 2) m = 1;
        }
        return m;
      };
      // The rectangle passed is limited to the page sideways but just to the clip in height; the
      // narrower textClip is already set on dc. The callback is what lets a long paint show the
      // wait cursor.
      painter.PaintLines(lines, state, textWidth, t.top, t.left,
                         platform::Rect{vc.left, clip.top, vc.right, clip.bottom}, mark,
                         [this](int, int, int) { CheckBusyCursor(); });
      dc.RestoreDC(-1);
    }
  }
}

void CMainView::OutlineEditedTextBox(platform::DeviceContext& dc, const VisiblePage& v, const platform::Rect& clip) {
  // The text of a text box being edited: the box's text rectangle at the top
  // left of the first page's text area, outlined in red.
  const document::CEFADDoc* owner = doc_->m_textBoxOwner;
  if (!doc_->m_editedTextBox || !owner) return;
  const CNPTextBox* box = nullptr;
  for (const auto& o : owner->m_objects) {
    const auto* candidate = dynamic_cast<const CNPTextBox*>(o.get());
    // The edited box is known by its TextBoxLines address. The candidate is cast to that base
    // before comparing, since a base part can have another address than the whole object.
    if (candidate && static_cast<const TextBoxLines*>(candidate) == doc_->m_editedTextBox) box = candidate;
  }
  if (!box) return;
  const platform::Rect text = box->GetTextRect().Normalized();
  platform::Rect area = doc_->GetTextAreaRect(0);
  // The size comes from the box's text rectangle, but the place is the corner of the text area of
  // page 0, where the edited text is laid out.
  area = platform::Rect{area.left, area.top, area.left + text.Width(), area.top + text.Height()};
  PageRectToDevice(area, ClientDC(), v);
  area = area.Normalized();
  area.left -= 1;
  area.top -= 1;
  dc.SaveDC();
  // The clip is in logical units, so it has to be set before the switch to device units; area is
  // already in pixels and is drawn after it.
  dc.IntersectClipRect(clip);
  textcore::SwitchToDeviceUnits(dc);
  dc.SelectPen(platform::PenSpec{platform::PS_DASHDOTDOT, 1, platform::RGB(255, 0, 0)});
  dc.SelectBrush(platform::BrushSpec{platform::BS_NULL, 0, 0});
  dc.Rectangle(area);
  dc.RestoreDC(-1);
}

// ---------------------------------------------------------------------------
// Selection rectangle, block and objects

void CMainView::DrawSelectionRect(platform::DeviceContext& dc, const platform::Rect* next) {
  if (!doc_) return;
  const auto regionOf = [this](const platform::Rect& rect) {
    std::vector<platform::Rect> strips;
    const platform::Rect s = rect.Normalized();
    const int h = doc_->GetTextAreaSize().cy;
    if (s.IsEmpty() || h <= 0) return strips;
    // The selection is measured as if the text areas were stacked without gaps. With h 2000, a
    // selection from 1500 to 4500 covers pages 0 to 2 and is cut into 1500 to 2000, 0 to 2000 and
    // 0 to 500, each local to its page.
    const int firstPage = s.top / h;
    const int lastPage = s.bottom / h;
    platform::DeviceContext& zoomed = ClientDC();
    for (int i = firstPage; i <= lastPage; ++i) {
      const VisiblePage* v = FindVisiblePage(i);
      // A page that is off the screen adds no strip, and the loop goes on to the next.
      if (!v) continue;
      platform::Rect strip{s.left, i == firstPage ? s.top % h : 0, s.right, i == lastPage ? s.bottom % h : h};
      const platform::Rect t = doc_->GetTextAreaRect(i);
      strip = Offset(strip, t.left, t.top);
      PageRectToDevice(strip, zoomed, *v);
      strips.push_back(strip.Normalized());
    }
    return strips;
  };
  std::vector<platform::Rect> strips = regionOf(m_rectSelection);
  if (next) {
    // Strips of both rectangles are inverted in one go. Where old and new overlap, the pixels are
    // inverted twice and stay as they are, so just the difference changes on screen.
    const std::vector<platform::Rect> more = regionOf(*next);
    strips.insert(strips.end(), more.begin(), more.end());
  }
  if (strips.empty()) return;
  dc.SaveDC();
  textcore::SwitchToDeviceUnits(dc);
  for (const platform::Rect& r : strips) dc.PatBlt(r, platform::DSTINVERT);
  dc.RestoreDC(-1);
}

void CMainView::ClearSelectionRect() {
  if (m_rectSelection.IsEmpty()) return;
  // update() merely schedules a paint, which then finds the rectangle already empty and draws
  // none.
  m_rectSelection = {};
  update();
}

void CMainView::ClearBlock() {
  if (!doc_) return;
  // This has to be worked out before the type is set to 0 below, or the test could not succeed.
  // First line and count are left as they are, so they still name the lines to repaint.
  const bool shown = doc_->m_blockType == document::kTemporaryBlock && doc_->m_blockLineCount > 0;
  doc_->m_blockType = 0;
  m_bShiftBlock = 0;
  m_shownBlock.type = 0;
  if (shown) InvalidateLines(doc_->m_blockFirstLine, doc_->m_blockLineCount);
}

// Returns 0 and leaves out untouched when the page has no visible entry. Otherwise out gets the
// object's area in window pixels.
int CMainView::GetObjectAreaOnPage(int page, CBaseCom& o, platform::Rect& out) {
  const VisiblePage* v = FindVisiblePage(page * PagesPerEntry());
  if (!v) return 0;
  // The object's bounds: its turned frame, its line, shadow and border, and
  // its handles while it is selected.
  platform::DeviceContext& dc = ClientDC();
  platform::Rect r = GetObjectBounds(o, dc, IsSelected(o)).Normalized();
  doc_->OffsetRectToPaper(r);
  PageRectToDevice(r, dc, *v);
  r = r.Normalized().Intersected(platform::Rect{0, 0, width(), height()});
  // The extra pixel is added after the limit to the window, so out can end one past its right and
  // bottom edges.
  r.right += 1;
  r.bottom += 1;
  out = r;
  return 1;
}

void CMainView::InvalidateObject(CBaseCom& o) {
  const bool repeated = (o.m_flags & (kObjectRepeatAll | kObjectRepeatSameParity)) != 0;
  if (!repeated) {
    platform::Rect r{};
    if (GetObjectAreaOnPage(o.m_page, o, r)) InvalidateDevice(r);
    return;
  }
  // A repeated object shows on every page of its kind from its own on: each
  // visible copy is drawn again, also when pages between are off the screen.
  const int step = (o.m_flags & kObjectRepeatSameParity) ? 2 : 1;
  int first = 0, last = 0;
  GetVisiblePageRange(&first, &last, 1);
  int page = std::max(0, o.m_page);
  // Jumps to the first page of the object's kind that is not before first, rounding up to whole
  // steps: page 1, first 6 and step 2 give (6 - 1 + 1) / 2 * 2 = 6, so the loop starts at 7 and
  // stays on odd indexes.
  if (page < first) page += (first - page + step - 1) / step * step;
  for (; page <= last; page += step) {
    platform::Rect r{};
    if (GetObjectAreaOnPage(page, o, r)) InvalidateDevice(r);
  }
}

void CMainView::InvalidateObject(int id) {
  if (!doc_) return;
  // An id that matches no object is ignored.
  if (CBaseCom* o = doc_->FindObjectById(id)) InvalidateObject(*o);
}

}  // namespace pageview
