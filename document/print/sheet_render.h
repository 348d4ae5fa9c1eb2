// Sheet rendering: one sheet of the document's sheet order drawn at a point
// of any device context (printer pages, preview pages, the document drawn
// as an embedded object, page thumbnails), in a fixed order: the paper
// background, then for each page of the sheet its page-body border, the
// page objects behind the text, the page's text with header, footer and
// page number, the objects anchored in the text and the page objects in
// front of the text; last the paper outline.
//
// Coordinates are logical 0.1 mm units of the device context (y down); the
// caller has set the mapping and the document's zoom factors.
#pragma once

#include "platform/device_context.h"

namespace pageview {
class CBaseCom;
class CPic;
struct StoredOleItem;
}  // namespace pageview

namespace document {

class CEFADDoc;

// Draws sheet `sheet` with the paper's top-left corner at (x, y) less the
// visible rectangle's top-left: only `visible` (paper coordinates; empty:
// the whole paper) is drawn, at (x, y). numberOverride (-1 none) replaces
// the sheet's number word. A sheet outside the order draws nothing.
void RenderSheet(CEFADDoc& doc, platform::DeviceContext& dc, int x, int y, int sheet, const platform::Rect& visible,
                 int numberOverride);
// The border around page `page`'s text area, the paper at (x, y).
void DrawPageBodyBorder(CEFADDoc& doc, platform::DeviceContext& dc, int x, int y, int page);
// How far objects move right on a page with mirrored margins (even printed
// numbers); 0 otherwise.
int ObjectShiftForEvenPage(const CEFADDoc& doc, int number);
// One object pass over physical sheet `sheet`: behind the text (pass 1,
// layers below 0) or in front of it (pass 2, layers above 0). half: 0 the
// whole paper, -1 the objects of the left half, +1 those of the right half
// (moved left by half the paper width). shift: see ObjectShiftForEvenPage.
void DrawObjectsForPrint(CEFADDoc& doc, platform::DeviceContext& dc, int x, int y, int sheet, int half, int shift,
                         const platform::Rect& clip, int pass);
void DrawPageObjectForPrint(CEFADDoc& doc, pageview::CBaseCom& object, platform::DeviceContext& dc, int x, int y,
                            int sheet, int half, int shift, const platform::Rect& clip);
void DrawOleItemForPrint(CEFADDoc& doc, const pageview::StoredOleItem& item, platform::DeviceContext& dc, int x, int y,
                         int sheet, int half, int shift, const platform::Rect& clip);
// Draws the objects the line engine queued while it painted a page's text
// (id, x, y, width, height each) into their cells, and empties the queue.
void DrawAnchoredObjects(CEFADDoc& doc, platform::DeviceContext& dc);

// The page format's background picture of a document, loaded on first use
// and again when the page format names another file (a few documents'
// pictures are kept, the one used longest ago going first); none when the
// page format has none or it cannot be read. Screen and output draw the same.
pageview::CPic* BackgroundPicture(const CEFADDoc& doc);

// Whether an object of `page` with `flags` shows on physical sheet `sheet`
// (its repeat flags), and whether its left edge suits the half.
bool ObjectOnSheet(std::uint32_t flags, int page, int sheet);
bool ObjectInHalf(int left, int half, int paperWidth);

}  // namespace document
