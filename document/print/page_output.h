// The page text on an output device: one laid-out page's text with its
// header, footer, page number, binding line and the inline items of its
// lines (rules, shadings, pictures, gradients, boxes); the lines of a text
// box inside the box; and one inline item. Printing, the print preview and
// page thumbnails draw through these; the page window's screen painting
// shares the steps (PageTextPainter) and differs only in its geometry.
//
// Units: positions in 0.1 mm logical units of the device context (y down);
// line heights and engine widths in dots (1/600 inch).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/device_context.h"
#include "textcore/char_attributes.h"
#include "textcore/line_metrics.h"
#include "textcore/line_records.h"
#include "textcore/line_renderer.h"
#include "textcore/line_widths.h"

namespace pageview {
class CTextBox;
}

namespace document {

class CEFADDoc;

// Applies the attribute record at `cursor` of an attribute blob (the
// document's, or a text box's layout block) to the state and leaves the
// cursor just past its end byte.
void ApplyAttributeDeltaRecords(std::span<const std::uint8_t> blob, textcore::CarriedAttrState& state,
                                std::size_t& cursor);

// The text of a running page value (header, footer, page-number prefix or
// suffix) of a page record: the rest of the line that set it.
std::string PageValueText(const CEFADDoc& doc, const textcore::PageRecord& record, int type);
// Prefix, number and suffix of a page number; the number is written in
// the record's number kind (decimal, at least 1, for kind 0 and kinds
// outside 0..5; nothing for kinds 1 to 5).
std::string PageNumberText(const CEFADDoc& doc, const textcore::PageRecord& record, int number);

// The lines a painting walks: a page's lines from the document, or a text
// box's own lines with its layout.
struct OutputLines {
  std::function<std::string_view(int)> text;
  const textcore::LineHeightColumn* heights = nullptr;
  const textcore::LineSpacingColumn* spacings = nullptr;
  const textcore::LineFlagColumn* flags = nullptr;  // bit 1: page break, bit 2: paragraph start
  const textcore::LineWidthTable* indents = nullptr;
  std::span<const std::uint8_t> deltas;  // attribute records, one per line from `first`
  std::size_t deltaCursor = 0;
  textcore::PageMarkList* marks = nullptr;
  textcore::InlineItemList* items = nullptr;
  int first = 0;
  int last = -1;
  // Text boxes: a line with the page-break bit ends the drawing.
  bool stopAfterBreak = false;
  // The wrap width in force before a line, when the lines' owner keeps it;
  // otherwise the nearest paragraph start above is looked for.
  std::function<int(int)> wrapBefore;

  int Height(int line) const { return static_cast<int>((*heights)[line]); }
  int Spacing(int line) const { return static_cast<int>(static_cast<std::int16_t>((*spacings)[line])); }
  std::uint8_t Flags(int line) const { return flags ? (*flags)[line] : 0; }
};

// The lines of laid-out page `page` as the painter reads them: from the
// page's first line to its last one laid out (first > last: none).
OutputLines PageOutputLines(CEFADDoc& doc, int page);

// Draws the steps that screen and output painting share, on one device
// context with one line engine (reference: a screen context in 0.1 mm).
class PageTextPainter {
 public:
  PageTextPainter(CEFADDoc& doc, platform::DeviceContext& dc, platform::DeviceContext& reference);
  ~PageTextPainter();

  textcore::LineRenderer& Renderer() { return renderer_; }
  // A fresh state at the document's default character size.
  textcore::CarriedAttrState NewState() const;

  // One line of a header, footer or page number laid out at the band's
  // width with the alignment (0 left, 1 centre, 2 right) and painted from
  // the band's left edge with its top at `edge` (or its bottom, when
  // endsAtEdge), clipped horizontally to the band.
  void PaintBandLine(std::string_view text, int alignment, const platform::Rect& band, int edge, bool endsAtEdge);
  // The header text above the band's separator strip of height `sep`
  // (alignment by the page-number position; a centred page number gives way
  // and moves right), the separator line across [lineLeft, lineRight], and
  // the band loses the strip. Nothing when the band misses the clip or the
  // text is empty.
  void PaintHeader(platform::Rect& band, int sep, std::string_view text, int& position, const platform::Rect& clip,
                   int lineLeft, int lineRight);
  // The same for the footer: its separator strip at the band's top.
  void PaintFooter(platform::Rect& band, int sep, std::string_view text, int& position, const platform::Rect& clip,
                   int lineLeft, int lineRight);
  // The page number in the header band (positions 1 to 3) or the footer
  // band (4 to 6).
  void PaintPageNumber(const platform::Rect& header, const platform::Rect& footer, int position, std::string_view text,
                       const platform::Rect& clip);

  // The inline items of the lines: pictures first, then the other kinds;
  // rectangles from the lines' positions, moved by `origin` (the text
  // area's top-left).
  void DrawInlineItems(const OutputLines& lines, platform::Point origin, const platform::Rect& clip, int zoomX,
                       int zoomY);

  // Paints the lines from `top` (the text area's top) with x positions from
  // `origin`, skipping those above the clip and stopping below it. `mark`
  // gives a painted line's position flag; `afterLine` runs after each
  // painted line with its top and height (logical).
  void PaintLines(OutputLines& lines, textcore::CarriedAttrState& state, int textWidth, int top, int origin,
                  const platform::Rect& clip, const std::function<int(int)>& mark,
                  const std::function<void(int line, int top, int height)>& afterLine = {});

 private:
  // The device y of a logical y, and whether device y grows with it (1) or
  // falls (-1).
  struct DeviceTop {
    int y = 0;
    int sign = 1;
  };
  DeviceTop DeviceTopOf(int top) const;
  // The logical y of `dots` below the logical y of `top`, through device
  // units.
  int LineTop(DeviceTop top, int dots) const;

  CEFADDoc& doc_;
  platform::DeviceContext& dc_;
  textcore::LineRenderer renderer_;
};

// Paints page `page`'s text into the text rectangle: header, footer, page
// number and binding line for the printed number (-1: none of them), the
// inline items and the lines, clipped to `clip`. fullWidth: a full-width
// fold (header and footer span both columns).
void DrawPageTextForPrint(CEFADDoc& doc, int page, platform::DeviceContext& dc, const platform::Rect& textRect,
                          const platform::Rect& clip, int number, int fullWidth, int zoomX, int zoomY);
// Paints the lines of a text box inside the box's rectangle less its
// margins, clipped to `clip`.
void DrawTextBoxContents(CEFADDoc& doc, pageview::CTextBox& box, platform::DeviceContext& dc,
                         const platform::Rect& rect, const platform::Rect& clip, int zoomX, int zoomY);
// Draws one inline item into its rectangle.
void DrawInlineItem(CEFADDoc& doc, platform::DeviceContext& dc, textcore::InlineItem& item, const platform::Rect& rect,
                    const platform::Rect& clip, int zoomX, int zoomY);

// The screen context in 0.1 mm that output measures against; none when the
// program has no screen context.
platform::DeviceContext* OutputReferenceContext();

}  // namespace document
