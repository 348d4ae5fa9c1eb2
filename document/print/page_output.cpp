/*
 * Paints a page's header, footer, page number, binding line, inline items and text into a device
 * context, and the contents of a text box in the same way. The page or the box is first described
 * by an OutputLines, a set of borrowed line arrays with a first and last line, which
 * PageTextPainter then walks. Inline items are drawn before the text, so the text lies over them.
 * Character attributes pass from line to line in a carried state, so lines must be walked in order
 * and even the skipped ones must apply their changes. Positions are in 0.1 mm, while line heights
 * and widths are in dots and are converted on the way.
 */
#include "document/print/page_output.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "document/efad_doc.h"
#include "document/links.h"
#include "pageobjects/ctpic.h"
#include "pageobjects/pic.h"
#include "pageobjects/text_box.h"
#include "platform/cp936.h"
#include "platform/fault_plants.h"
#include "platform/screen_context.h"
#include "textcore/codes.h"
#include "textcore/gbk_units.h"
#include "textcore/output_target.h"
#include "textcore/units.h"

namespace document {

namespace {

using platform::Point;
using platform::Rect;

constexpr platform::ColorRef kBlack = 0;

Rect Offset(Rect r, int dx, int dy) { return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Loads an inline picture on first use from the name in the document's
// text; the item's flag remembers 1 loaded or 2 failed, and a failed
// picture is never tried again.
pageview::CPic* LoadedPicture(std::unique_ptr<textcore::CObject>& holder, std::int32_t& state, std::string_view name) {
  if (state == 0) {
    auto picture = std::make_unique<pageview::CPic>();
    state = picture->LoadFromDocumentName(name) ? 1 : 2;
    // The holder is filled even after a failed load, so the state and not the holder tells whether
    // the picture can be used.
    holder = std::move(picture);
  }
  if (state != 1) return nullptr;
  return dynamic_cast<pageview::CPic*>(holder.get());
}

// The line span of an item (its anchor; the absolute value counts lines),
// the width value, the colour and the style or frame value by type.
struct ItemValues {
  int span = 0;
  int width = 0;
  platform::ColorRef colour = 0;
  int style = 0;
};

ItemValues ValuesOf(const textcore::InlineItem& item) {
  ItemValues v;
  switch (item.m_type) {
    case textcore::kItemRule: {
      const auto& i = static_cast<const textcore::InlineRuleItem&>(item);
      v = {i.m_anchor, i.m_thickness, i.m_color, 0};
      break;
    }
    case textcore::kItemShade: {
      const auto& i = static_cast<const textcore::InlineShadeItem&>(item);
      v = {i.m_anchor, 0, 0, i.m_shade};
      break;
    }
    case textcore::kItemPictureFill: v.span = static_cast<const textcore::InlinePictureFillItem&>(item).m_anchor; break;
    case textcore::kItemGradient: v.span = static_cast<const textcore::InlineGradientItem&>(item).m_anchor; break;
    case textcore::kItemLine: {
      const auto& i = static_cast<const textcore::InlineLineItem&>(item);
      v = {i.m_anchor, i.m_thickness, i.m_color, i.m_style};
      break;
    }
    case textcore::kItemRect: {
      const auto& i = static_cast<const textcore::InlineRectItem&>(item);
      v = {i.m_anchor, 0, i.m_color, i.m_kind};
      break;
    }
    case textcore::kItemGradientRect: {
      const auto& i = static_cast<const textcore::InlineGradientRectItem&>(item);
      v = {i.m_anchor, i.m_c, 0, i.m_d};
      break;
    }
    // Other types keep zeros; a span of 0 makes an item end on the line where it starts.
    default: break;
  }
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers

void ApplyAttributeDeltaRecords(std::span<const std::uint8_t> blob, textcore::CarriedAttrState& state,
                                std::size_t& cursor) {
  // A record is an offset, a size and that many bytes; 0xFF closes the records of one line. The
  // bytes 4, 2, 16, 0, 0xFF put 16 and 0 at state offsets 4 and 5 and leave the cursor after the
  // 0xFF, where the next line's records begin. One call per line therefore keeps state and cursor
  // in step.
  while (cursor < blob.size()) {
    const std::uint8_t offset = blob[cursor++];
    if (offset == 0xFF) return;
    if (cursor >= blob.size()) return;
    const std::size_t size = blob[cursor++];
    if (cursor + size > blob.size()) {
      // A record that claims more bytes than are left ends the walk for good: with the cursor at
      // the end, later calls change nothing.
      cursor = blob.size();
      return;
    }
    // Sizes other than 1, 2 and 4 copy their bytes as they stand; nothing is
    // written outside the carried state.
    if (offset + size <= state.size()) std::memcpy(state.data() + offset, blob.data() + cursor, size);
    cursor += size;
  }
}

std::string PageValueText(const CEFADDoc& doc, const textcore::PageRecord& record, int type) {
  // Types count from 1, the arrays from 0.
  const std::uint32_t value = record.m_pageValues[static_cast<std::size_t>(type - 1)];
  if (value == textcore::kBuiltInPageText) return std::string(textcore::BuiltInPageValueText(type));
  const int line = record.m_pageValueLines[static_cast<std::size_t>(type - 1)];
  // The value is a byte offset into the line that carries the text, and the text runs from there
  // to the end of that line. Offset 0 stands for no text, and a line number outside the document
  // gives an empty string.
  if (value == 0 || line < 0 || line > doc.m_lines.GetUpperBound()) return {};
  const std::string_view text = doc.m_lines.GetAt(line);
  if (value >= text.size()) return {};
  return std::string(text.substr(value));
}

std::string PageNumberText(const CEFADDoc& doc, const textcore::PageRecord& record, int number) {
  std::string digits;
  // The number style is itself one of the record's page values, so numbering can differ from page
  // to page.
  const std::uint32_t style = record.m_pageValues[textcore::kPageNumberStyle - 1];
  SetDefaultNumberText(digits, static_cast<int>(style), number);
  return PageValueText(doc, record, textcore::kPageNumberBefore) + digits +
         PageValueText(doc, record, textcore::kPageNumberAfter);
}

platform::DeviceContext* OutputReferenceContext() {
  // Made once a screen context can be made, and kept for the run (it may
  // belong to a window system that is gone by the time statics go).
  static platform::DeviceContext* reference = nullptr;
  if (!reference) {
    // Without a screen context the pointer stays null: the drawing functions here then give up,
    // and the next call tries again.
    if (std::unique_ptr<platform::DeviceContext> dc = platform::CreateScreenContext()) {
      textcore::SetTenthMmMapping(*dc);
      reference = dc.release();
    }
  }
  return reference;
}

// ---------------------------------------------------------------------------
// PageTextPainter

PageTextPainter::PageTextPainter(CEFADDoc& doc, platform::DeviceContext& dc, platform::DeviceContext& reference)
    : doc_(doc), dc_(dc), renderer_(dc, reference) {
  // The layout measured the document's characters on a like reference:
  // its widths serve every page instead of being measured again for each.
  if (textcore::LineRenderer* layout = doc.MeasuringEngine()) renderer_.ShareMeasuresWith(*layout);
}

PageTextPainter::~PageTextPainter() = default;

// The starting attributes for text that inherits none: band lines, text boxes and pages whose
// record holds no start state.
textcore::CarriedAttrState PageTextPainter::NewState() const {
  textcore::CarriedAttrState state{};
  textcore::CharAttributes::InitCarried(state);
  doc_.SetDefaultCharSizeInState(state);
  return state;
}

void PageTextPainter::PaintBandLine(std::string_view text, int alignment, const Rect& band, int edge, bool endsAtEdge) {
  textcore::CarriedAttrState state = NewState();
  // The leading hard return makes the text a stored line that opens a paragraph, matching
  // m_paragraphStart below.
  std::string stored(1, textcore::LineStore::kHardReturn);
  stored += text;
  textcore::LineDescriptor d;
  d.m_document = &doc_;
  d.m_alignment = static_cast<std::uint32_t>(alignment);
  d.m_textWidth = textcore::TenthMmToDots(band.Width());
  // The descriptor points at this local state, so painting has to finish before the function
  // returns.
  d.m_attrState = &state;
  d.m_paragraphStart = 1;
  d.m_text = stored;
  renderer_.SetLine(d, 1);
  const int h = textcore::DotsToTenthMm(renderer_.LineHeight());
  // A line that ends at the edge is raised by its own height, which is known once SetLine has
  // measured it: with the edge at 200 and a height of 42 it starts at 158.
  renderer_.Paint(band.left, band.Width(), endsAtEdge ? edge - h : edge, band.left, 0, &doc_);
}

void PageTextPainter::PaintHeader(Rect& band, int sep, std::string_view text, int& position, const Rect& clip,
                                  int lineLeft, int lineRight) {
  // Without text there is no separator line either, and band and position stay as they are: a
  // centred page number remains centred and may use the whole band.
  if (band.IsEmpty() || !band.Intersects(clip) || text.empty()) return;
  const Rect textBand{band.left, band.top, band.right, band.bottom - sep};
  if (textBand.Intersects(clip)) {
    // The text takes the side opposite the page number: a number at position 1 (left) sends it
    // right, one at 3 sends it left, and any other position but 2 centres it.
    int alignment = position == 1 ? 2 : position == 3 ? 0 : 1;
    // A centred number would collide with the text, so the text goes left and the number is moved
    // to the right. The caller gets the new position through the reference and paints the number
    // there.
    if (position == 2) {
      alignment = 0;
      position = 3;
    }
    dc_.SaveDC();
    dc_.IntersectClipRect(textBand.Intersected(clip));
    PaintBandLine(text, alignment, textBand, textBand.bottom, true);
    dc_.RestoreDC(-1);
  } else if (position == 2) {
    position = 3;
  }
  const Rect lineBand{band.left, band.bottom - sep, band.right, band.bottom};
  // GetBorderSpace adds 18 to the thickness: 6 above the line, towards the header text, and 12
  // below it. A thickness of 10 makes sep 28, with the line from 6 to 16.
  if (sep > 0 && lineBand.Intersects(clip))
    doc_.m_pageFormat.m_headerLine.Draw(dc_, lineLeft, lineBand.top, lineRight, 6);
  // PaintPageNumber receives this shortened band, so the number stands above the line, level with
  // the header text.
  band.bottom -= sep;
}

void PageTextPainter::PaintFooter(Rect& band, int sep, std::string_view text, int& position, const Rect& clip,
                                  int lineLeft, int lineRight) {
  if (band.IsEmpty() || !band.Intersects(clip) || text.empty()) return;
  // The mirror image of PaintHeader: the separator takes the top of the band, the text hangs below
  // it, and a number at 5 moves to 6.
  const Rect textBand{band.left, band.top + sep, band.right, band.bottom};
  if (textBand.Intersects(clip)) {
    int alignment = position == 4 ? 2 : position == 6 ? 0 : 1;
    if (position == 5) {
      alignment = 0;
      position = 6;
    }
    dc_.SaveDC();
    dc_.IntersectClipRect(textBand.Intersected(clip));
    PaintBandLine(text, alignment, textBand, textBand.top, false);
    dc_.RestoreDC(-1);
  } else if (position == 5) {
    position = 6;
  }
  const Rect lineBand{band.left, band.top, band.right, band.top + sep};
  // The 18 spare units are turned round here: 12 lie above the line, on the page text's side, and
  // 6 below it.
  if (sep > 0 && lineBand.Intersects(clip)) doc_.m_pageFormat.m_footerLine.Draw(dc_, lineLeft, band.top, lineRight, 12);
  // Moves the band's top below the line, where PaintPageNumber then starts the number.
  band.top += sep;
}

void PageTextPainter::PaintPageNumber(const Rect& header, const Rect& footer, int position, std::string_view text,
                                      const Rect& clip) {
  // Positions 1 to 3 lie in the header and 4 to 6 in the footer, left, centre and right. The
  // caller must already have turned 7 and 8 into one of these.
  if (position < 1 || position > 6) return;
  const bool inHeader = position <= 3;
  const Rect& band = inHeader ? header : footer;
  if (band.IsEmpty() || !band.Intersects(clip)) return;
  const int alignment = (position == 2 || position == 5) ? 1 : (position == 3 || position == 6) ? 2 : 0;
  dc_.SaveDC();
  dc_.IntersectClipRect(band.Intersected(clip));
  PaintBandLine(text, alignment, band, inHeader ? band.bottom : band.top, inHeader);
  dc_.RestoreDC(-1);
}

PageTextPainter::DeviceTop PageTextPainter::DeviceTopOf(int top) const {
  const int deviceTop = dc_.LPtoDP(Point{0, top}).y;
  // A mapping may count y upward, so a point 1000 units further on is converted as well to learn
  // which way device rows run.
  return DeviceTop{deviceTop, dc_.LPtoDP(Point{0, top + 1000}).y >= deviceTop ? 1 : -1};
}

int PageTextPainter::LineTop(DeviceTop top, int dots) const {
  // Each line's offset is converted from the same top instead of being added to the previous
  // line's position, so rounding to device pixels does not build up down the page.
  const int deviceOffset = dc_.LPtoDP(platform::Size{0, textcore::DotsToTenthMm(dots)}).cy;
  return dc_.DPtoLP(Point{0, top.y + top.sign * deviceOffset}).y;
}

void PageTextPainter::DrawInlineItems(const OutputLines& lines, Point origin, const Rect& clip, int zoomX, int zoomY) {
  if (!lines.items || lines.last < lines.first) return;
  // The top of every line of the run, in dots from the first.
  std::vector<int> tops;
  tops.reserve(static_cast<std::size_t>(lines.last - lines.first + 1));
  int y = 0;
  for (int j = lines.first; j <= lines.last; ++j) {
    tops.push_back(y);
    textcore::AdvanceLinePosition(y, lines.Height(j), lines.Spacing(j));
  }
  const auto topOf = [&](int line) { return tops[static_cast<std::size_t>(line - lines.first)]; };
  const auto middleOf = [&](int line) { return topOf(line) + lines.Height(line) / 2; };
  // Pictures go in the first pass and everything else in the second, so rules, shades and frames
  // lie over pictures whatever their order in the list.
  for (int pass = 0; pass < 2; ++pass) {
    for (textcore::InlineItem* item = lines.items->First(); item; item = item->m_next) {
      const int type = static_cast<int>(item->GetType());
      if (type == textcore::kItemListHead || type == textcore::kItemLink) continue;
      if (item->m_state & textcore::item_state::kGone) continue;
      // This test also guards topOf, which indexes by the distance from the first line.
      if (item->m_line < lines.first || item->m_line > lines.last) continue;
      if ((type == textcore::kItemPicture) != (pass == 0)) continue;
      Rect r;
      if (type == textcore::kItemPicture) {
        auto& picture = static_cast<textcore::InlinePictureItem&>(*item);
        pageview::CPic* pic = LoadedPicture(picture.m_picture, picture.m_flag, picture.m_name);
        if (!pic) continue;
        const platform::Size size = pic->GetSizeTenthMm();
        r.left = textcore::DotsToTenthMm(item->m_xStart);
        r.top = textcore::DotsToTenthMm(topOf(item->m_line));
        r.right = r.left + size.cx;
        r.bottom = r.top + size.cy;
      } else {
        const int span = std::abs(ValuesOf(*item).span);
        const int to = static_cast<int>(std::min<long long>(static_cast<long long>(item->m_line) + span, lines.last));
        r.left = textcore::DotsToTenthMm(item->m_xStart);
        r.right = textcore::DotsToTenthMm(item->m_xEnd);
        r.top = textcore::DotsToTenthMm(middleOf(item->m_line));
        r.bottom = textcore::DotsToTenthMm(middleOf(to));
      }
      DrawInlineItem(doc_, dc_, *item, Offset(r, origin.x, origin.y), clip, zoomX, zoomY);
    }
  }
}

void PageTextPainter::PaintLines(OutputLines& lines, textcore::CarriedAttrState& state, int textWidth, int top,
                                 int origin, const Rect& clip, const std::function<int(int)>& mark,
                                 const std::function<void(int, int, int)>& afterLine) {
  std::size_t cursor = lines.deltaCursor;
  int y = 0;
  int h = lines.first;
  // Lines wholly above the clip are skipped: their attribute changes apply.
  for (; h <= lines.last; ++h) {
    // Positive spacing counts as part of the line, so a line is skipped when its spacing ends
    // above the clip too.
    const int below = y + lines.Height(h) + std::max(0, lines.Spacing(h));
    if (top + textcore::DotsToTenthMm(below) >= clip.top) break;
    textcore::AdvanceLinePosition(y, lines.Height(h), lines.Spacing(h));
    ApplyAttributeDeltaRecords(lines.deltas, state, cursor);
    // A box whose text ends at a break above the clip has nothing left to paint.
    if (lines.stopAfterBreak && (lines.Flags(h) & CEFADDoc::kLinePageBreak)) return;
  }
  // The wrap indent in force: that of the nearest paragraph start above.
  int wrap = 0;
  if (lines.wrapBefore) {
    wrap = lines.wrapBefore(h);
  } else if (lines.flags && lines.indents) {
    // The flag and indent arrays can differ in length, so the search back starts within the
    // shorter one. If no paragraph start is found, the wrap indent stays 0.
    const int laidOut = std::min(lines.flags->GetSize(), lines.indents->GetSize());
    for (int p = std::min(h, laidOut) - 1; p >= 0; --p)
      if ((*lines.flags)[p] & CEFADDoc::kLineParagraphStart) {
        wrap = static_cast<int>((*lines.indents)[p]);
        break;
      }
  }
  textcore::LineDescriptor d;
  d.m_document = &doc_;
  d.m_pageMarks = lines.marks;
  d.m_inlineItems = lines.items;
  d.m_textWidth = textWidth;
  d.m_attrState = &state;
  // The mapping stays the same line after line (each line's painting puts
  // the context back as it found it).
  const DeviceTop deviceTop = DeviceTopOf(top);
  for (; h <= lines.last; ++h) {
    const int lineTop = LineTop(deviceTop, y);
    if (lineTop > clip.bottom) break;
    const bool paragraph = (lines.Flags(h) & CEFADDoc::kLineParagraphStart) != 0;
    d.m_line = h;
    d.m_paragraphStart = paragraph ? 1 : 0;
    // A paragraph's first line may use the full text width and is given the indent in force as its
    // wrap width; the lines after it are given the indent itself.
    d.m_lineWidth = paragraph ? textWidth : wrap;
    d.m_wrapWidth = paragraph ? wrap : 0;
    d.m_text = lines.text(h);
    renderer_.SetLine(d, 1);
    const int height = renderer_.LineHeight();
    // The first line's measured width becomes the indent for the rest of its paragraph. A line
    // without height leaves the old one in force.
    if (paragraph && height != 0) wrap = renderer_.LineWidth();
    if (height != 0) {
      renderer_.Paint(clip.left, clip.Width(), lineTop, origin, mark ? mark(h) : 0, &doc_);
      if (afterLine) afterLine(h, lineTop, textcore::DotsToTenthMm(height));
    }
    // Steps by the heights the layout stored, not by the height just measured, so each line stays
    // where the layout put it.
    textcore::AdvanceLinePosition(y, lines.Height(h), lines.Spacing(h));
    // From the first painted line on, the renderer updates the state itself and the delta records
    // are no longer read. This has to come before the next SetLine, which starts from that state.
    renderer_.CarryAttrState();
    if (lines.stopAfterBreak && (lines.Flags(h) & CEFADDoc::kLinePageBreak)) break;
  }
}

// ---------------------------------------------------------------------------
// Page text for output

namespace {

// A line shows a letter or a digit (not only codes, blanks and marks).
bool LineShowsLetters(std::string_view text) {
  // Stepping by whole characters keeps the second byte of a Chinese character from being taken for
  // a letter; the range from 0xB0 to 0xF7 catches the first bytes of common Chinese characters.
  for (std::size_t k = 0; k < text.size(); k += textcore::UnitLength(text, k)) {
    const auto b = static_cast<unsigned char>(text[k]);
    if (textcore::IsControlCodeAt(text, k)) continue;
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 0xB0 && b <= 0xF7))
      return true;
  }
  return false;
}

}  // namespace

void DrawPageTextForPrint(CEFADDoc& doc, int page, platform::DeviceContext& dc, const Rect& textRect, const Rect& clip,
                          int number, int fullWidth, int zoomX, int zoomY) {
  if (page < 0) return;
  if (page >= doc.GetPageCount()) doc.LayOutAll();
  // Cleared before the second page test, so a page that does not exist leaves an empty queue and
  // not the previous page's objects.
  doc.m_anchoredPrintQueue.clear();
  if (page >= doc.GetPageCount()) return;
  platform::DeviceContext* reference = OutputReferenceContext();
  if (!reference) return;
  dc.SaveDC();
  PageTextPainter painter(doc, dc, *reference);
  const PageFormat& format = doc.m_pageFormat;
  const textcore::PageRecord& record = *doc.m_pages[static_cast<std::size_t>(page)];
  const int tw = doc.GetTextAreaSize().cx;
  const Rect& R = textRect;

  // A number of -1 paints the text alone, without bands, page number or binding line.
  if (number != -1) {
    const bool odd = number % 2 != 0;
    Rect wide = R;
    // The bands of a full-width fold span both pages: with a text width of 795 and a gap of 50,
    // the right edge moves by 845, for a band 1640 wide.
    if (fullWidth == 1) wide.right += tw + format.m_foldGap;
    int pos = format.m_pageNumberPosition;
    if (doc.m_printInfo.m_flags & 0x20) pos = 0;
    // Positions 7 and 8 put the number on the outer side: right on odd page numbers, left on even
    // ones, in the header for 7 and in the footer for 8.
    if (pos == 7) pos = odd ? 3 : 1;
    if (pos == 8) pos = odd ? 6 : 4;

    // The bands are placed from the text rectangle and not from the paper, so they follow it to
    // either page of a fold. With the text at 230, a top margin of 230 and a distance of 100, the
    // header starts at 100.
    const int headerTop = wide.top - format.m_topMargin + format.m_headerDistance;
    Rect header{wide.left, headerTop, wide.right, headerTop + format.m_headerHeight};
    const int hs = std::min(format.m_headerHeight, format.m_headerLine.GetBorderSpace());
    painter.PaintHeader(header, hs,
                        PageValueText(doc, record, odd ? textcore::kPageHeaderRight : textcore::kPageHeaderLeft), pos,
                        clip, header.left, header.right);

    const int footerBottom = R.bottom + format.m_bottomMargin - format.m_footerDistance;
    Rect footer{wide.left, footerBottom - format.m_footerHeight, wide.right, footerBottom};
    const int fs = std::min(format.m_footerHeight, format.m_footerLine.GetBorderSpace());
    painter.PaintFooter(footer, fs,
                        PageValueText(doc, record, odd ? textcore::kPageFooterRight : textcore::kPageFooterLeft), pos,
                        clip, footer.left, footer.right);

    // Must follow both bands: they may have moved the position from 2 to 3 or from 5 to 6 and have
    // taken the separator's room off the rectangles.
    if (pos != 0) painter.PaintPageNumber(header, footer, pos, PageNumberText(doc, record, number), clip);

    if ((doc.m_printInfo.m_flags & 0x2) && format.m_bindingWidth > 0) {
      dc.SaveDC();
      dc.SelectPen(platform::PenSpec{platform::PS_DOT, 0, kBlack});
      if (format.m_bindingAtTop) {
        const int y = R.top - format.m_topMargin;
        dc.MoveTo(R.left, y);
        dc.LineTo(R.right, y);
      } else {
        // With mirrored margins the even pages are bound on the right, so their line stands beyond
        // the right edge of the text.
        const int x = (odd || !format.m_mirrorMargins) ? R.left - format.m_leftMargin : R.right + format.m_leftMargin;
        dc.MoveTo(x, R.top);
        dc.LineTo(x, R.bottom);
      }
      dc.RestoreDC(-1);
    }
  }

  // The text is clipped to its rectangle, with room for what reaches a
  // little above and below.
  const Rect textClip = Rect{R.left, R.top - 12, R.right, R.bottom + 12}.Intersected(clip);
  dc.IntersectClipRect(textClip);
  OutputLines lines = PageOutputLines(doc, page);
  const int first = lines.first;
  // A page with no lines to read keeps its bands and gets no text.
  if (first <= doc.m_lines.GetUpperBound() && first <= lines.last) {
    painter.DrawInlineItems(lines, Point{R.left, R.top}, R.Intersected(clip), zoomX, zoomY);
    // The stored start state lets a page be painted by itself, without walking the pages before
    // it.
    textcore::CarriedAttrState state = record.m_startState ? *record.m_startState : painter.NewState();
    const int lastLine = doc.GetPageLastLine(page);
    const auto mark = [&](int line) {
      // The first line is tested first, so a page of a single line gets the first-line mark and
      // not 4.
      if (line == first) return page == 0 ? 1 : 2;
      return line == lastLine ? 4 : 0;
    };
    // The walk's tests: a page that loses its last line of text.
    if (lines.last > first && LineShowsLetters(doc.m_lines.Text(lines.last)) && platform::IsPlanted("print-last-line"))
      --lines.last;
    painter.PaintLines(lines, state, textcore::TenthMmToDots(tw), R.top, R.left, textClip, mark);
    // The walk's tests: text on paper that the document holds nowhere.
    if (platform::IsPlanted("print-stray-text")) dc.TextOut(R.left, R.top, platform::G("鼍"));
  }
  dc.RestoreDC(-1);
}

OutputLines PageOutputLines(CEFADDoc& doc, int page) {
  const textcore::PageRecord& record = *doc.m_pages[static_cast<std::size_t>(page)];
  OutputLines lines;
  lines.text = [&doc](int line) -> std::string_view { return doc.m_lines.GetAt(line); };
  lines.heights = &doc.m_lineHeights;
  lines.spacings = &doc.m_lineSpacings;
  lines.flags = &doc.m_lineFlags;
  lines.indents = &doc.m_lineWidths;
  lines.deltas = textcore::theDataManager.GetBytes(doc.m_attrBlob);
  // A negative start counts as 0, the beginning of the delta bytes.
  lines.deltaCursor = static_cast<std::size_t>(std::max(0, record.m_deltaStart));
  lines.marks = &doc.m_lineMarks;
  lines.items = &doc.m_inlineObjects;
  // Pages are painted one after another: the document remembers where its
  // last paragraph start was, so that a text without any is not walked back
  // to its top for every page.
  lines.wrapBefore = [&doc](int line) { return doc.WrapWidthAfter(line - 1); };
  lines.first = record.m_firstLine;
  // The document may be laid out just part of the way down this page; lines beyond that are left
  // out. The result can lie before `first`, which callers must take as an empty run.
  lines.last = std::min(doc.GetPageLastLine(page), doc.GetLastLaidOutLine());
  // Lines another window removed since the layout are not read: a page
  // record may run past the text until the layout catches up.
  const auto size = [](const auto* array) { return array ? static_cast<int>(array->GetSize()) : 0; };
  lines.last = std::min({lines.last, doc.m_lines.GetUpperBound(), size(lines.heights) - 1, size(lines.spacings) - 1});
  if (lines.flags) lines.last = std::min(lines.last, size(lines.flags) - 1);
  return lines;
}

void DrawTextBoxContents(CEFADDoc& doc, pageview::CTextBox& box, platform::DeviceContext& dc, const Rect& rect,
                         const Rect& clip, int zoomX, int zoomY) {
  // A box whose lines anchor a box (itself, or one that anchors it back)
  // would draw itself without end: such nesting stops a few levels down.
  static int depth = 0;
  if (depth >= 4) return;
  ++depth;
  // Lowers the depth on each way out, the early returns below included; a missed decrement would
  // in time stop all boxes from being drawn.
  struct Leave {
    ~Leave() { --depth; }
  } leave;
  platform::DeviceContext* reference = OutputReferenceContext();
  if (!reference) return;
  const Rect inner{rect.left + box.m_margins.left, rect.top + box.m_margins.top, rect.right - box.m_margins.right,
                   rect.bottom - box.m_margins.bottom};
  const Rect innerClip = inner.Intersected(clip);
  // The shortest of the box's arrays sets the number of lines, so no index runs past any of them.
  const int count = std::min({static_cast<int>(box.m_lines.size()), box.m_lineHeights.GetSize(),
                              box.m_lineSpacings.GetSize(), box.m_lineFlags.GetSize(), box.m_lineWidths.GetSize()});
  if (count <= 0) return;
  dc.SaveDC();
  dc.IntersectClipRect(innerClip);
  {
    PageTextPainter painter(doc, dc, *reference);
    OutputLines lines;
    lines.text = [&box](int line) { return std::string_view(box.m_lines[static_cast<std::size_t>(line)]); };
    lines.heights = &box.m_lineHeights;
    lines.spacings = &box.m_lineSpacings;
    lines.flags = &box.m_lineFlags;
    lines.indents = &box.m_lineWidths;
    lines.deltas = textcore::theDataManager.GetBytes(box.m_layoutBlock);
    lines.items = &box.m_inlineItems;
    lines.first = 0;
    lines.last = count - 1;
    // A page break inside a box ends its text there, since there is no next page to carry on with.
    lines.stopAfterBreak = true;
    painter.DrawInlineItems(lines, Point{inner.left, inner.top}, innerClip, zoomX, zoomY);
    textcore::CarriedAttrState state = painter.NewState();
    const int width = textcore::TenthMmToDots(doc.m_pageFormat.m_paperWidth);
    painter.PaintLines(lines, state, width, inner.top, inner.left, innerClip, {});
  }
  dc.RestoreDC(-1);
}

// ---------------------------------------------------------------------------
// Inline items

void DrawInlineItem(CEFADDoc& doc, platform::DeviceContext& dc, textcore::InlineItem& item, const Rect& r,
                    const Rect& clip, int zoomX, int zoomY) {
  const int type = static_cast<int>(item.GetType());
  // Relies on the drawable types being numbered without a gap from kItemRule to kItemGradientRect.
  if (type < textcore::kItemRule || type > textcore::kItemGradientRect) return;
  const ItemValues v = ValuesOf(item);
  // Fills and frames use the ordered rectangle N; strokes use r, because swapping its sides would
  // turn a line slanting one way into the other diagonal.
  Rect N = r.Normalized();
  Rect test = N;
  // The frame may reach 10 * width beyond its rectangle, so the test is widened to match: 30 units
  // on each side for a width of 3.
  if (type == textcore::kItemGradientRect)
    test = Rect{N.left - 10 * v.width, N.top - 10 * v.width, N.right + 10 * v.width, N.bottom + 10 * v.width};
  // A level or upright stroke has a rectangle without height or width, which shares no area with
  // the clip; strokes therefore skip the test and are left to the context's own clipping.
  if (type != textcore::kItemRule && type != textcore::kItemLine && !test.Intersects(clip)) return;
  const Rect part = N.Intersected(clip);
  // The cases below leave by break and not by return, so that the RestoreDC at the end undoes
  // their pens, brushes and modes.
  dc.SaveDC();
  switch (type) {
    case textcore::kItemRule: {
      // Guide rules in their own colour show on the screen and in
      // thumbnails only.
      if (v.colour == textcore::kScreenOnlyRuleColor && textcore::OutputTarget != textcore::kOutputScreen &&
          textcore::OutputTarget != textcore::kOutputPagePreview)
        break;
      dc.SelectPen(platform::PenSpec{platform::PS_SOLID, v.width, v.colour});
      dc.MoveTo(r.left, r.top);
      dc.LineTo(r.right, r.bottom);
      break;
    }
    case textcore::kItemShade: {
      const int level = v.style;
      if (level > 5) {
        dc.SelectBrush(platform::BrushSpec{platform::BS_HATCHED, platform::RGB(192, 192, 192),
                                           level == 6 ? platform::HS_FDIAGONAL : platform::HS_BDIAGONAL});
        if (!part.IsEmpty()) dc.PatBlt(part, 0xA000C9);
      } else {
        // Levels 0 to 5 run from mid grey to nearly white: 0 gives 255 - 127 = 128, 1 gives 255 -
        // 63 = 192 and 5 gives 255 - 3 = 252.
        const int g = 255 - 255 / (1 << (level + 1));
        if (!part.IsEmpty()) dc.FillSolidRect(part, platform::RGB(g, g, g));
      }
      // A shade that ends left of or above its start is also outlined; the null brush keeps
      // Rectangle from painting over the fill.
      if (r.right < r.left || r.bottom < r.top) {
        dc.SelectBrush(platform::BrushSpec{platform::BS_NULL, 0, 0});
        dc.Rectangle(N);
      }
      break;
    }
    case textcore::kItemPicture: {
      auto& picture = static_cast<textcore::InlinePictureItem&>(item);
      pageview::CPic* pic = LoadedPicture(picture.m_picture, picture.m_flag, picture.m_name);
      if (!pic) break;
      const auto logical = [&dc](int dx, int dy) { return dc.DPtoLP(platform::Size{std::abs(dx), std::abs(dy)}); };
      const platform::Size offset = logical(picture.m_numbers[0], picture.m_numbers[1]);
      platform::Size crop = logical(picture.m_numbers[2], picture.m_numbers[3]);
      const platform::Size whole = pic->GetSizeOnDC(dc);
      // A crop of 0, or one wider than the picture, means the rest of it from the offset on: 400
      // wide with an offset of 100 gives 300. An offset at or past the edge then leaves nothing,
      // and the picture is skipped.
      if (crop.cx == 0 || crop.cx > whole.cx) crop.cx = whole.cx - offset.cx;
      if (crop.cy == 0 || crop.cy > whole.cy) crop.cy = whole.cy - offset.cy;
      if (crop.cx <= 0 || crop.cy <= 0) break;
      pageview::PictureDrawParams params(dc, N.left, N.top);
      params.cropLeft = offset.cx;
      params.cropTop = offset.cy;
      params.cropWidth = crop.cx;
      params.cropHeight = crop.cy;
      // Zoom is in thousandths: 500 draws a crop of 300 at a width of 150.
      params.width = platform::MulDiv(zoomX, crop.cx, 1000);
      params.height = platform::MulDiv(zoomY, crop.cy, 1000);
      params.background = doc.GetPaperColor();
      pic->Render(params);
      break;
    }
    case textcore::kItemPictureFill: {
      auto& fill = static_cast<textcore::InlinePictureFillItem&>(item);
      pageview::CPic* pic = LoadedPicture(fill.m_picture, fill.m_flag, fill.m_name);
      if (!pic) break;
      pageview::PictureDrawParams params(dc, N.left, N.top);
      params.width = N.Width();
      params.height = N.Height();
      // A fill passes the zoom on to Render beside the full rectangle, where an inline picture has
      // it worked into its size.
      params.scaleX = zoomX;
      params.scaleY = zoomY;
      params.clip = clip;
      params.placement = fill.m_placement;
      params.background = doc.GetPaperColor();
      pic->Render(params);
      break;
    }
    case textcore::kItemGradient: {
      const auto& gradient = static_cast<const textcore::InlineGradientItem&>(item);
      // The count comes from the item and is held to the range of the colour array, so the span
      // cannot run past it.
      const std::size_t n =
          static_cast<std::size_t>(std::clamp(gradient.m_colorCount, 0, textcore::kMaxGradientColors));
      pageview::CCtPic pic;
      pic.FillRect(dc, N, &clip, gradient.m_gradientKind,
                   std::span<const platform::ColorRef>(gradient.m_colors.data(), n), platform::SRCCOPY);
      break;
    }
    case textcore::kItemLine: {
      static constexpr int kStyles[] = {platform::PS_SOLID, platform::PS_DASH, platform::PS_DOT, platform::PS_DASHDOT,
                                        platform::PS_DASHDOTDOT};
      // A style outside 1..5 draws solid.
      const int style = v.style >= 1 && v.style <= 5 ? kStyles[v.style - 1] : platform::PS_SOLID;
      dc.SelectPen(platform::PenSpec{style, v.width, v.colour});
      // Leaves the gaps of a dashed or dotted line open; in opaque mode they would be filled with
      // the background colour.
      dc.SetBkMode(platform::TRANSPARENT);
      dc.MoveTo(r.left, r.top);
      dc.LineTo(r.right, r.bottom);
      break;
    }
    case textcore::kItemRect: {
      // kNoColor leaves the rectangle unfilled; style 1 adds a black outline with or without a
      // fill.
      if (v.colour != textcore::kNoColor && !part.IsEmpty()) dc.FillSolidRect(part, v.colour);
      if (v.style == 1) {
        dc.SelectPen(platform::PenSpec{platform::PS_SOLID, 0, kBlack});
        dc.SelectBrush(platform::BrushSpec{platform::BS_NULL, 0, 0});
        dc.Rectangle(N);
      }
      break;
    }
    case textcore::kItemGradientRect: {
      const auto& frame = static_cast<const textcore::InlineGradientRectItem&>(item);
      const std::size_t n = static_cast<std::size_t>(std::clamp(frame.m_colorCount, 0, textcore::kMaxGradientColors));
      pageview::CCtPic pic;
      // The frame's thickness is 10 * width, the same measure by which the clip test was widened.
      pic.DrawFrame(dc, N, &clip, platform::Size{10 * v.width, 10 * v.width}, v.style, true,
                    std::span<const platform::ColorRef>(frame.m_colors.data(), n), platform::SRCCOPY);
      break;
    }
    default: break;
  }
  dc.RestoreDC(-1);
}

}  // namespace document
