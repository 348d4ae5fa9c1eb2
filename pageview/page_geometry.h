// Where the pages of a document land in the page window: the column of
// pages (or folded sheets) one below the other, each at the same horizontal
// scroll offset, and the arithmetic of zoom fitting, scroll steps and
// bringing a rectangle into view. Plain values in, plain values out, so the
// page window and its tests share one statement of each rule.
#pragma once

#include <vector>

#include "platform/device_context.h"

namespace pageview {

// One entry of the page column at least partly inside the window.
struct VisiblePage {
  int page = 0;                   // page index, or sheet index in the folded display
  platform::Rect client;          // where its visible part lies in the window (pixels)
  platform::Rect logicalVisible;  // the visible part in page-local logical units
  platform::Rect deviceVisible;   // the visible part in page-local pixels at the zoom
};

// What the visible-page list is built from (and cached by).
struct PageColumnInputs {
  int sheets = 0;          // pages, or sheets in the folded display
  int hpos = 0, vpos = 0;  // scroll positions, in scroll units
  int unit = 20;           // pixels a scroll unit
  int clientWidth = 0, clientHeight = 0;
  platform::Size extent;  // one entry with the gap below and beside it
  platform::Size bare;    // the page alone
  int displayMode = 0;
  int zoomX = 1000, zoomY = 1000;
  friend bool operator==(const PageColumnInputs&, const PageColumnInputs&) = default;
};

// The entries top to bottom (logicalVisible left empty: the caller's
// mapping converts deviceVisible). When the window's top falls into the gap
// below a page, that page's entry has no visible height and the next page
// starts after the rest of the gap.
std::vector<VisiblePage> LayOutPageColumn(const PageColumnInputs& in);

// The zoom per mille that fits the page into the client area: fit mode 1
// the width (the page plus two pixels), any other non-zero mode the height;
// limited to 100..2000. 0 when there is nothing to fit.
int FitZoom(int fitMode, int clientWidth, int clientHeight, platform::Size pageAtFullSize);

// Scroll-bar codes, as the scroll bars report them.
enum ScrollCode {
  kLineUp = 0,
  kLineDown = 1,
  kPageUp = 2,
  kPageDown = 3,
  kThumbPosition = 4,
  kThumbTrack = 5,
  kTop = 6,
  kBottom = 7,
  kNoScroll = 0xFF,
};
// The new position of one scroll bar for a code; `step` is a page step in
// scroll units. Codes above 7 leave the position.
int ScrollBarTarget(int code, int position, int minimum, int maximum, int step, int thumb);

// The scroll position that brings [start, start + length) into a window of
// `client` pixels, counted in scroll units of `unit` pixels, for a bar at
// `position` in [minimum, maximum]: of the start target and the end target
// (a span wider than the window counts as half a window), the one nearer to
// the current position (the start target on a tie).
int BringIntoViewTarget(int start, int length, int client, int unit, int position, int minimum, int maximum);

// Whether a span [start, end) of one direction needs scrolling to be seen in
// the visible part [visibleStart, visibleEnd) of a window `windowLength`
// long (all in logical units): it does not when its start lies in the
// visible part (3 units of slack at the end) and either its end does too or
// the visible part shows at least a third of the window after the start.
bool SpanNeedsScroll(int start, int end, int visibleStart, int visibleEnd, int windowLength);

// The first and last entry the window shows at vertical offset `y` (pixels)
// for entries `extent` pixels apart, `bare` high, in a window `height`
// pixels high.
void VisibleEntryRange(int y, int extent, int bare, int height, int& first, int& last);

}  // namespace pageview
