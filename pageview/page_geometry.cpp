/*
 * Computes page positions, zoom and scroll targets from plain numbers, with no state between
 * calls. LayOutPageColumn and VisibleEntryRange walk the window downwards with the same steps, one
 * giving rectangles and the other just the first and last index, so a change to the stepping
 * belongs in both.
 */
#include "pageview/page_geometry.h"

#include <algorithm>
#include <cstdlib>

namespace pageview {

std::vector<VisiblePage> LayOutPageColumn(const PageColumnInputs& in) {
  std::vector<VisiblePage> pages;
  if (in.extent.cy <= 0 || in.clientHeight <= 0 || in.clientWidth <= 0) return pages;
  const int gap = in.extent.cy - in.bare.cy;
  const int x = in.hpos * in.unit;
  const int y = in.vpos * in.unit;
  int row = 0;
  // With extent 1020, bare 1000, window height 600 and y 980, page 0 shows 20 pixels, row moves to
  // 20 + 20 = 40, and page 1 fills 40 to 600.
  do {
    const int index = (y + row) / in.extent.cy;
    if (index >= in.sheets) break;
    const int offset = (y + row) % in.extent.cy;
    const int vw = std::min(in.bare.cx - x, in.clientWidth);
    const int vh = std::min(in.bare.cy - offset, in.clientHeight - row);
    VisiblePage v;
    v.page = index;
    v.client = platform::Rect{0, row, vw, row + vh};
    v.deviceVisible = platform::Rect{x, offset, x + vw, offset + vh};
    pages.push_back(v);
    // A window top inside the gap gives vh <= 0: the next page starts after
    // the rest of the gap.
    row += vh + gap;
  } while (row < in.clientHeight);
  return pages;
}

int FitZoom(int fitMode, int clientWidth, int clientHeight, platform::Size page) {
  if (fitMode == 0 || clientWidth < 1 || clientHeight < 1) return 0;
  double z = 0;
  if (fitMode == 1) {
    if (page.cx + 2 <= 0) return 0;
    z = clientWidth * 1000.0 / (page.cx + 2);
  } else {
    if (page.cy <= 0) return 0;
    z = clientHeight * 1000.0 / page.cy;
  }
  return std::clamp(static_cast<int>(z), 100, 2000);
}

int ScrollBarTarget(int code, int p, int minimum, int maximum, int step, int thumb) {
  switch (code) {
    case kLineUp: return p > minimum ? p - 1 : p;
    case kLineDown: return p < maximum ? p + 1 : p;
    case kPageUp: return std::max(minimum, p - step);
    case kPageDown: return std::min(maximum, p + step);
    case kTop: return minimum;
    case kBottom: return maximum;
    case kThumbPosition:
    case kThumbTrack: return thumb;
    default: return p;
  }
}

int BringIntoViewTarget(int start, int length, int client, int unit, int position, int minimum, int maximum) {
  if (unit <= 0) unit = 1;
  const int end = length < client ? start + length : start + client / 2;
  const int startTarget = std::clamp(start / unit, minimum, std::max(minimum, maximum));
  // The + 1 makes up for the rounded-down division: end - client = 610 with unit 20 gives 30 + 1 =
  // 31, that is 620 pixels, so the end is inside.
  const int endTarget = std::clamp((end - client) / unit + 1, minimum, std::max(minimum, maximum));
  return std::abs(endTarget - position) < std::abs(startTarget - position) ? endTarget : startTarget;
}

bool SpanNeedsScroll(int start, int end, int visibleStart, int visibleEnd, int windowLength) {
  const auto inside = [&](int v) { return v >= visibleStart && v <= visibleEnd + 3; };
  if (!inside(start)) return true;
  return !(inside(end) || visibleEnd - start >= windowLength / 3);
}

void VisibleEntryRange(int y, int extent, int bare, int height, int& first, int& last) {
  first = last = 0;
  if (extent <= 0) return;
  const int gap = extent - bare;
  first = y / extent;
  // The number of entries is not known here, so last can lie beyond the final page and the caller
  // has to limit it.
  last = first;
  int offset = 0;
  do {
    last = (offset + y) / extent;
    const int part = std::min(bare - (offset + y) % extent, height - offset);
    offset += part + gap;
  } while (offset < height && gap + bare > 0);
}

}  // namespace pageview
