/*
 * Draws one sheet of the sheet order onto a device context, for the whole paper or a visible part
 * of it. RenderSheet looks up the sheet's pages and numbers, paints the background, and then for
 * each page draws the body border, the objects behind the text, the text, the anchored objects and
 * the objects in front. The helpers take the paper's or half's corner on the device and the shift
 * for mirrored margins. Anchored objects arrive through a queue in the document, which is drained
 * after each text call.
 */
#include "document/print/sheet_render.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/efad_doc.h"
#include "document/print/page_output.h"
#include "pageobjects/border_draw.h"
#include "pageobjects/pic.h"
#include "pageobjects/rect_com.h"
#include "pageobjects/text_box.h"
#include "textcore/output_target.h"

namespace document {

namespace {

using platform::Rect;

constexpr std::uint16_t kEmpty = 0xFFFF;

Rect Moved(Rect r, int dx, int dy) { return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// The text rectangle of a page whose paper lies at (o, b), for printed
// number n: mirrored margins move the text of even numbers.
Rect TextRectAt(const CEFADDoc& doc, int o, int b, int number) {
  const PageFormat& f = doc.m_pageFormat;
  const platform::Size size = doc.GetTextAreaSize();
  Rect r;
  // The binding strip pushes the text down when it is at the top, otherwise to the right on pages
  // that are not mirrored. A mirrored even page starts at the right margin with no binding added,
  // as the strip then lies on its other side. Number -1 counts as odd here.
  r.top = b + f.m_topMargin + (f.m_bindingAtTop ? f.m_bindingWidth : 0);
  r.bottom = r.top + size.cy;
  if (f.m_mirrorMargins && number % 2 == 0) r.left = o + f.m_rightMargin;
  else r.left = o + f.m_leftMargin + (f.m_bindingAtTop ? 0 : f.m_bindingWidth);
  r.right = r.left + size.cx;
  return r;
}

}  // namespace

// Keeps up to four decoded pictures, one per document id, ordered from least to most recently
// used. The cache owns the result: the pointer holds until the entry is pushed out by other
// documents or replaced because the file name changed. A picture that stays empty after loading is
// kept too, so it gives null without another attempt until the name changes.
pageview::CPic* BackgroundPicture(const CEFADDoc& doc) {
  struct Entry {
    std::uint64_t document = 0;
    std::string file;
    std::unique_ptr<pageview::CPic> picture;
  };
  // Kept for the run and never taken down: a picture decoded by the window
  // system must not be freed after the window system is gone.
  static std::vector<Entry>& kept = *new std::vector<Entry>;
  const std::string file(doc.m_pageFormat.PictureFile());
  auto it = std::find_if(kept.begin(), kept.end(), [&](const Entry& e) { return e.document == doc.GetDocumentId(); });
  if (it == kept.end() || it->file != file) {
    if (it != kept.end()) kept.erase(it);
    // The front entry is the one unused for longest, since each hit is moved to the back.
    if (kept.size() >= 4) kept.erase(kept.begin());
    Entry entry{doc.GetDocumentId(), file, std::make_unique<pageview::CPic>()};
    if (!file.empty()) entry.picture->LoadFromFile(file);
    kept.push_back(std::move(entry));
    it = kept.end() - 1;
  } else {
    // Moves the found entry to the back and keeps the order of the others; for an entry already
    // last it changes nothing.
    std::rotate(it, it + 1, kept.end());
    it = kept.end() - 1;
  }
  return it->picture->IsEmpty() ? nullptr : it->picture.get();
}

// A repeated object starts on its own page and never shows before it. With page 2, the parity flag
// gives 2, 4, 6 and so on, and the repeat-all flag gives 2, 3, 4. The parity flag wins when both
// are set.
bool ObjectOnSheet(std::uint32_t flags, int page, int sheet) {
  if (page > sheet) return false;
  if (flags & pageview::kObjectRepeatSameParity) return (page - sheet) % 2 == 0;
  if (flags & pageview::kObjectRepeatAll) return true;
  return page == sheet;
}

// Negative half means left, positive right, zero the whole paper. The left edge alone decides, so
// an object lying across the fold belongs to the left half only: on paper 2100 wide, 1050 is left
// and 1051 is right.
bool ObjectInHalf(int left, int half, int paperWidth) {
  if (half < 0) return left <= paperWidth / 2;
  if (half > 0) return left > paperWidth / 2;
  return true;
}

void RenderSheet(CEFADDoc& doc, platform::DeviceContext& dc, int x, int y, int sheet, const Rect& visible,
                 int numberOverride) {
  if (sheet < 0 || sheet >= doc.GetSheetCount()) return;
  const std::uint32_t flags = doc.m_printInfo.m_flags;
  // A global switch for picture drawing, held for this sheet only. It is set after the early
  // return, so every path that sets it also reaches the reset at the end.
  pageview::SecondPictureMethod = (flags & 0x80000000u) != 0;
  dc.SaveDC();
  const PageFormat& format = doc.m_pageFormat;
  const int W = format.m_paperWidth;
  const int H = format.m_paperHeight;
  const Rect V = visible.IsEmpty() ? Rect{0, 0, W, H} : visible;
  const Rect T{x, y, x + V.Width(), y + V.Height()};
  // The paper's corner is placed so that the visible part's corner falls on (x, y): with x 100 and
  // a visible part starting at 300, the paper starts at -200. C is then the visible part cut to
  // the paper.
  const int a = x - V.left;
  const int b = y - V.top;
  const Rect G{a, b, a + W, b + H};
  const Rect C = G.Intersected(T);
  dc.IntersectClipRect(C);

  const std::uint32_t slots = doc.m_sheetSlots[static_cast<std::size_t>(sheet)];
  // The override is a whole numbers word, packed like an entry of the order with the first slot in
  // the low half; it is not a plain number for both slots. -1 means no override.
  const std::uint32_t numbers = numberOverride != -1 ? static_cast<std::uint32_t>(numberOverride)
                                                     : doc.m_sheetNumbers[static_cast<std::size_t>(sheet)];
  const auto half = [](std::uint32_t word, bool high) {
    return static_cast<std::uint16_t>(high ? word >> 16 : word & 0xFFFF);
  };
  const int p1 = half(slots, false) == kEmpty ? -1 : half(slots, false);
  // A number is dropped when its slot has no page, which matters for an override that fills both
  // halves.
  const int m1 = (half(numbers, false) == kEmpty || p1 == -1) ? -1 : half(numbers, false);
  const int p2 = half(slots, true) == kEmpty ? -1 : half(slots, true);
  const int m2 = (half(numbers, true) == kEmpty || p2 == -1) ? -1 : half(numbers, true);
  const int zx = doc.GetZoomX();
  const int zy = doc.GetZoomY();

  // The paper background.
  if (flags & 0x1) {
    if (format.m_backgroundMode != 0) {
      if (pageview::CPic* picture = BackgroundPicture(doc)) {
        pageview::PictureDrawParams params(dc, G.left, G.top);
        params.width = W;
        params.height = H;
        params.scaleX = zx;
        params.scaleY = zy;
        params.clip = C;
        params.placement = format.m_picturePlacement;
        params.background = doc.GetPaperColor();
        picture->Render(params);
      }
    } else if (doc.GetPaperColor() != 0xFFFFFF) {
      dc.FillSolidRect(C, format.m_backgroundColor);
    }
  }

  const int tw = doc.GetTextAreaSize().cx;
  if (doc.IsFoldedHalfPages()) {
    // The second slot starts at the middle of the paper. Each half is drawn as a page of its own,
    // wherever the sheet order has put it.
    const struct { int page, number, origin; } halves[2] = {{p1, m1, a}, {p2, m2, a + W / 2}};
    for (const auto& s : halves) {
      if (s.page == -1) continue;
      DrawPageBodyBorder(doc, dc, a, b, s.page);
      // Two laid-out pages come from one unfolded paper page, the even one being its left half:
      // pages 4 and 5 are the halves of paper page 2. The half follows the page and not the slot,
      // because a booklet can put a left-half page into the right slot.
      const int h = s.page % 2 != 0 ? 1 : -1;
      const int e = ObjectShiftForEvenPage(doc, s.number);
      // Pass 1 comes before the text and pass 2 after it, so objects of negative layer lie under
      // the text and those of positive layer over it.
      DrawObjectsForPrint(doc, dc, s.origin, b, s.page / 2, h, e, C, 1);
      DrawPageTextForPrint(doc, s.page, dc, TextRectAt(doc, s.origin, b, s.number), C, s.number, 0, zx, zy);
      // Must run before the next page's text, so that the queue holds the anchored objects of this
      // page only.
      DrawAnchoredObjects(doc, dc);
      DrawObjectsForPrint(doc, dc, s.origin, b, s.page / 2, h, e, C, 2);
    }
  } else if (p1 != -1) {
    DrawPageBodyBorder(doc, dc, a, b, p1);
    // Objects are stored by paper page. With folding, columns 4 and 5 both lie on paper page 2,
    // and half 0 then draws the objects of the whole width at once.
    const int k = format.m_folding ? p1 / 2 : p1;
    const int e = ObjectShiftForEvenPage(doc, m1);
    DrawObjectsForPrint(doc, dc, a, b, k, 0, e, C, 1);
    Rect R = TextRectAt(doc, a, b, m1);
    DrawPageTextForPrint(doc, p1, dc, R, C, m1, doc.IsFoldedFullWidth() ? 1 : 0, zx, zy);
    DrawAnchoredObjects(doc, dc);
    if (p2 != -1) {
      // The second column of a full-width fold: no header, footer or number.
      R = Moved(R, tw + format.m_foldGap, 0);
      DrawPageTextForPrint(doc, p2, dc, R, C, -1, 0, zx, zy);
      DrawAnchoredObjects(doc, dc);
    }
    DrawObjectsForPrint(doc, dc, a, b, k, 0, e, C, 2);
  }
  // Ends the clip to C, so the outline below is drawn with the caller's own clip region.
  dc.RestoreDC(-1);

  // The paper outline: the border of what was drawn.
  if (flags & 0x4) {
    dc.SaveDC();
    dc.SelectPen(platform::PenSpec{platform::PS_DOT, 0, 0});
    // The null brush keeps the rectangle from painting over the finished sheet.
    dc.SelectBrush(platform::BrushSpec{platform::BS_NULL, 0, 0});
    dc.Rectangle(C);
    dc.RestoreDC(-1);
  }
  pageview::SecondPictureMethod = false;
}

void DrawPageBodyBorder(CEFADDoc& doc, platform::DeviceContext& dc, int x, int y, int page) {
  const PageFormat& f = doc.m_pageFormat;
  // No border without a positive size, nor for an empty slot's page -1.
  if (f.m_borderSize <= 0 || page < 0) return;
  const Rect r = Moved(doc.GetTextAreaRect(page), x, y);
  pageview::GradientSpec gradient;
  gradient.kind = f.m_borderGradient.first;
  const std::span<const std::uint32_t> colors = f.m_borderGradient.Colors();
  gradient.count = static_cast<std::int32_t>(colors.size());
  // Nothing here limits the number of colours, so stops must have room for as many as Colors()
  // returns.
  std::copy(colors.begin(), colors.end(), gradient.stops);
  // The size in the page format is turned into a drawing width: size 2 gives 12. A plain border
  // passes no gradient.
  pageview::Draw(f.m_border, dc, r, f.m_borderStyle, 4 * f.m_borderSize + 4,
                 static_cast<platform::ColorRef>(f.m_borderParam), f.m_borderPlain == 1 ? nullptr : &gradient, 0,
                 nullptr, 0);
}

// The distance by which TextRectAt moves the text of an even page, so that objects keep their
// place beside it. With left margin 250, right margin 200 and a side binding of 50, the text
// starts at 300 on odd pages and 200 on even ones, and the shift is -100.
int ObjectShiftForEvenPage(const CEFADDoc& doc, int number) {
  const PageFormat& f = doc.m_pageFormat;
  if (!f.m_mirrorMargins || number % 2 != 0) return 0;
  return f.m_rightMargin - f.m_leftMargin - (f.m_bindingAtTop ? 0 : f.m_bindingWidth);
}

void DrawObjectsForPrint(CEFADDoc& doc, platform::DeviceContext& dc, int x, int y, int sheet, int half, int shift,
                         const Rect& clip, int pass) {
  std::vector<LayeredObject> order;
  doc.GetObjectsInLayerOrder(order);
  for (const LayeredObject& o : order) {
    const int layer = o.Layer();
    // An object of layer 0 is drawn in neither pass. Anchored ones are left out as well, since
    // DrawAnchoredObjects draws them at the place the text gave them.
    if (pass == 1 ? layer >= 0 : layer <= 0) continue;
    if (o.item) {
      if (!(o.item->m_flags & pageview::kObjectAnchored))
        DrawOleItemForPrint(doc, *o.item, dc, x, y, sheet, half, shift, clip);
    } else if (o.object && !o.object->IsAnchored()) {
      DrawPageObjectForPrint(doc, *o.object, dc, x, y, sheet, half, shift, clip);
    }
  }
}

void DrawOleItemForPrint(CEFADDoc& doc, const pageview::StoredOleItem& item, platform::DeviceContext& dc, int x, int y,
                         int sheet, int half, int shift, const Rect& clip) {
  if (!ObjectOnSheet(item.m_flags, item.m_page, sheet)) return;
  const int W = doc.m_pageFormat.m_paperWidth;
  if (!ObjectInHalf(item.m_left, half, W)) return;
  Rect r{item.m_left, item.m_top, item.m_left + item.m_extentX, item.m_top + item.m_extentY};
  // Positions are stored on the full paper, so a right-half item is first made relative to its
  // half: left 1250 on paper 2100 wide becomes 200, then x places it in whichever slot the page
  // occupies.
  if (half > 0) r = Moved(r, -W / 2, 0);
  r = Moved(r, x + shift, y);
  // Normalized first, so that a rectangle with its edges reversed is still compared properly with
  // the clip.
  if (!r.Normalized().Intersects(clip)) return;
  dc.SaveDC();
  dc.IntersectClipRect(clip);
  doc.DrawEmbeddedItem(item.m_itemNumber, dc, r);
  dc.RestoreDC(-1);
}

void DrawPageObjectForPrint(CEFADDoc& doc, pageview::CBaseCom& object, platform::DeviceContext& dc, int x, int y,
                            int sheet, int half, int shift, const Rect& clip) {
  if (!ObjectOnSheet(object.m_flags, object.m_page, sheet)) return;
  const int W = doc.m_pageFormat.m_paperWidth;
  if (!ObjectInHalf(object.m_rect.left, half, W)) return;
  // The bounds serve only to decide whether the object touches the clip, while r is what gets
  // drawn; both must be moved by the same steps or a visible object could be left out.
  Rect bounds = pageview::GetObjectBounds(object, dc, false);
  Rect r = object.m_rect;
  if (half > 0) {
    r = Moved(r, -W / 2, 0);
    bounds = Moved(bounds, -W / 2, 0);
  }
  r = Moved(r, x + shift, y);
  bounds = Moved(bounds, x + shift, y);
  if (!bounds.Normalized().Intersects(clip)) return;
  // Objects marked not to print show only in thumbnails.
  const auto* rect = dynamic_cast<const pageview::CRectCom*>(&object);
  if (rect && rect->m_noPrint && textcore::OutputTarget != textcore::kOutputPagePreview) return;
  pageview::ObjectDrawParams params(nullptr, &dc, r);
  params.m_zoomX = doc.GetZoomX();
  params.m_zoomY = doc.GetZoomY();
  params.m_paperColor = doc.GetPaperColor();
  params.m_clip = clip;
  dc.SaveDC();
  pageview::DrawObject(object, params);
  dc.RestoreDC(-1);
  // The contents are drawn after the object, and after its saved state is restored, so text lies
  // over the box's fill.
  if (pageview::CTextBox* box = pageview::AsTextBox(&object))
    DrawTextBoxContents(doc, *box, dc, r, clip, params.m_zoomX, params.m_zoomY);
}

void DrawAnchoredObjects(CEFADDoc& doc, platform::DeviceContext& dc) {
  // The queue is taken first: drawing may queue nothing new, but must not
  // see the entries it is working through.
  std::vector<std::uint16_t> queue;
  queue.swap(doc.m_anchoredPrintQueue);
  // Five words make one entry: object id, left, top, width and height. An incomplete entry at the
  // end is ignored.
  for (std::size_t i = 0; i + 5 <= queue.size(); i += 5) {
    const int id = queue[i];
    // The words are unsigned but the values signed: 0xFFF6 is read back as -10, for a cell
    // starting left of the origin.
    const int cx = static_cast<std::int16_t>(queue[i + 1]);
    const int cy = static_cast<std::int16_t>(queue[i + 2]);
    const int width = static_cast<std::int16_t>(queue[i + 3]);
    const int height = static_cast<std::int16_t>(queue[i + 4]);
    Rect cell{cx, cy, cx + width, cy + height};
    // Ids above the page object limit stand for embedded items; what exceeds the limit is the item
    // number.
    if (id > textcore::kMaxPageObjectId) {
      doc.DrawEmbeddedItem(id - textcore::kMaxPageObjectId, dc, cell);
      continue;
    }
    pageview::CBaseCom* object = doc.FindObjectById(id);
    if (!object) continue;
    int inset = 0;
    if (const auto* rect = dynamic_cast<const pageview::CRectCom*>(object); rect && rect->m_borderWidth > 0) {
      // Room for the object's border inside its cell: width 2 gives 12, turning corners with
      // glyphs make that 20, and a gap of 1 adds 4 for 24 in all.
      inset = 4 * rect->m_borderWidth + 4;
      const bool glyphs = textcore::theDataManager.GetSize(rect->m_border.m_edgeGlyph) > 0 ||
                          textcore::theDataManager.GetSize(rect->m_border.m_cornerGlyph) > 0;
      if (rect->m_border.m_cornerTurning && glyphs) inset = platform::MulDiv(inset, 5, 3);
      inset += 4 * rect->m_borderGap;
    }
    // When the inset from both sides would use up the cell, the full cell is kept: 24 on each side
    // does not fit a width of 40.
    if (2 * inset < width && 2 * inset < height)
      cell = Rect{cell.left + inset, cell.top + inset, cell.right - inset, cell.bottom - inset};
    // The object's own rectangle is replaced by the cell while it and its text are drawn, and must
    // be put back on every path after this, as the document keeps the object.
    const Rect own = object->m_rect;
    object->m_rect = cell;
    pageview::ObjectDrawParams params(nullptr, &dc, cell);
    params.m_zoomX = doc.GetZoomX();
    params.m_zoomY = doc.GetZoomY();
    params.m_paperColor = doc.GetPaperColor();
    params.m_clip = cell;
    dc.SaveDC();
    pageview::DrawObject(*object, params);
    dc.RestoreDC(-1);
    if (pageview::CTextBox* box = pageview::AsTextBox(object))
      DrawTextBoxContents(doc, *box, dc, cell, cell, params.m_zoomX, params.m_zoomY);
    object->m_rect = own;
  }
  // The swap already emptied the queue; this drops whatever was queued during the drawing, so it
  // cannot appear on the next page.
  doc.m_anchoredPrintQueue.clear();
}

}  // namespace document
