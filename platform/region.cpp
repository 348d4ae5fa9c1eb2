/*
 * Builds, combines and queries pixel sets held as rows of x spans. FromRect and FromPolygons
 * produce the rows, Combine merges two row lists through CombineSpans, and the remaining methods
 * read or shift them. They rely on shared rules: rows ascend in y, a row without spans is not
 * stored, and spans within a row are sorted with touching ones merged. Code that adds rows must
 * keep these rules, or the binary search, the bounding box and the comparison of regions go wrong.
 */
#include "platform/region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace platform {

namespace {

// Rows beyond any device's reach are neither scanned nor kept: a region
// costs a row a pixel, and an area far beyond the surface would cost
// millions.
constexpr int kReach = 1 << 17;

// Spans of a row from sorted crossings with their winding directions.
struct Crossing {
  double x;
  // 1 for an edge running down the surface, -1 for one running up; summed in WINDING mode.
  int direction;
};

// Expects spans in ascending order. An empty one is dropped, and one that touches or overlaps the
// last extends it: 2 to 5 followed by 5 to 8 is kept as 2 to 8. This gives equal pixel sets equal
// lists.
void AppendSpan(std::vector<int>& spans, int x0, int x1) {
  if (x1 <= x0) return;
  if (!spans.empty() && spans.back() >= x0) {
    spans.back() = std::max(spans.back(), x1);
    return;
  }
  spans.push_back(x0);
  spans.push_back(x1);
}

// The first pixel whose centre lies at or right of x.
int FirstPixelAt(double x) { return static_cast<int>(std::ceil(x - 0.5)); }

}  // namespace

Region Region::FromRect(const Rect& r) {
  Region region;
  if (r.IsEmpty()) return region;
  // Only the rows are cut to the reach; a span costs the same however wide it is.
  const int top = std::max(r.top, -kReach), bottom = std::min(r.bottom, kReach);
  if (top >= bottom) return region;
  region.rows_.reserve(static_cast<std::size_t>(bottom - top));
  for (int y = top; y < bottom; ++y) region.rows_.push_back(Row{y, {r.left, r.right}});
  return region;
}

Region Region::FromPolygon(std::span<const Point> points, int fillMode, int firstRow, int endRow) {
  std::vector<std::vector<Point>> one{std::vector<Point>(points.begin(), points.end())};
  return FromPolygons(one, fillMode, firstRow, endRow);
}

Region Region::FromPolygons(std::span<const std::vector<Point>> polygons, int fillMode, int firstRow, int endRow) {
  Region region;
  // These start values survive when no polygon has three points, and then top >= bottom gives the
  // empty region.
  int top = INT32_MAX;
  int bottom = INT32_MIN;
  for (const auto& polygon : polygons) {
    if (polygon.size() < 3) continue;
    for (const Point& p : polygon) {
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
  }
  top = std::max({top, -kReach, firstRow});
  bottom = std::min({bottom, kReach, endRow});
  if (top >= bottom) return region;
  std::vector<Crossing> crossings;
  for (std::int64_t y = top; y < bottom; ++y) {
    // Vertices have whole coordinates, so a row's centre line never passes through one and each
    // edge is either crossed or not.
    const double cy = static_cast<double>(y) + 0.5;
    crossings.clear();
    for (const auto& polygon : polygons) {
      if (polygon.size() < 3) continue;
      for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point a = polygon[i];
        const Point b = polygon[(i + 1) % polygon.size()];
        // A level edge never crosses a centre line, and would divide by zero below.
        if (a.y == b.y) continue;
        const bool down = a.y < b.y;
        const double y0 = down ? a.y : b.y;
        const double y1 = down ? b.y : a.y;
        if (cy < y0 || cy >= y1) continue;
        // The share of the edge covered at the centre line. From (0,0) to (10,4), row 1 has cy =
        // 1.5, t = 0.375 and the crossing at x = 3.75.
        const double t = (cy - a.y) / (static_cast<double>(b.y) - a.y);
        crossings.push_back(Crossing{a.x + t * (static_cast<double>(b.x) - a.x), down ? 1 : -1});
      }
    }
    if (crossings.empty()) continue;
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
    Row row{static_cast<int>(y), {}};
    int winding = 0;
    bool inside = false;
    double start = 0;
    for (const Crossing& c : crossings) {
      const bool wasInside = inside;
      // Two nested squares drawn in the same direction count 1, 2, 1, 0 and fill solid; in the
      // other mode each crossing toggles, which leaves the inner square as a hole.
      if (fillMode == WINDING) {
        winding += c.direction;
        inside = winding != 0;
      } else {
        inside = !inside;
      }
      if (!wasInside && inside) start = c.x;
      // Both ends round by pixel centres: crossings at 2.3 and 5.5 give the span 2 to 5, that is
      // pixels 2, 3 and 4.
      if (wasInside && !inside) AppendSpan(row.spans, FirstPixelAt(start), FirstPixelAt(c.x));
    }
    if (!row.spans.empty()) region.rows_.push_back(std::move(row));
  }
  return region;
}

std::vector<int> Region::CombineSpans(const std::vector<int>& a, const std::vector<int>& b, int mode) {
  // Walk the edges of both span lists in order, tracking whether each side
  // is inside.
  std::vector<int> edges;
  edges.reserve(a.size() + b.size());
  edges.insert(edges.end(), a.begin(), a.end());
  edges.insert(edges.end(), b.begin(), b.end());
  std::sort(edges.begin(), edges.end());
  // Duplicates go, so that each pair of neighbours below is a real stretch of pixels.
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  auto insideOf = [](const std::vector<int>& spans, int x) {
    for (std::size_t i = 0; i + 1 < spans.size(); i += 2)
      if (x >= spans[i] && x < spans[i + 1]) return true;
    return false;
  };
  std::vector<int> result;
  // Neither side changes between neighbouring edges, so testing the left one decides the whole
  // stretch. With a = 0 to 10, b = 4 to 6 and RGN_DIFF, the edges 0, 4, 6, 10 leave 0 to 4 and 6
  // to 10.
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    const int x = edges[i];
    const bool inA = insideOf(a, x);
    const bool inB = insideOf(b, x);
    bool keep = false;
    switch (mode) {
      case RGN_AND: keep = inA && inB; break;
      case RGN_OR: keep = inA || inB; break;
      case RGN_XOR: keep = inA != inB; break;
      case RGN_DIFF: keep = inA && !inB; break;
      default: keep = inA; break;
    }
    if (keep) AppendSpan(result, x, edges[i + 1]);
  }
  return result;
}

Region Region::Combine(const Region& a, const Region& b, int mode) {
  if (mode == RGN_COPY) return a;
  Region out;
  std::size_t i = 0;
  std::size_t j = 0;
  static const std::vector<int> kNone;
  while (i < a.rows_.size() || j < b.rows_.size()) {
    int y;
    const std::vector<int>* sa = &kNone;
    const std::vector<int>* sb = &kNone;
    // Merges the two row lists by y: the lower y goes first, paired with no spans for the other
    // region, and equal rows are taken together. The index tests come before the row reads, as
    // either list may run out first.
    if (j >= b.rows_.size() || (i < a.rows_.size() && a.rows_[i].y < b.rows_[j].y)) {
      y = a.rows_[i].y;
      sa = &a.rows_[i++].spans;
    } else if (i >= a.rows_.size() || b.rows_[j].y < a.rows_[i].y) {
      y = b.rows_[j].y;
      sb = &b.rows_[j++].spans;
    } else {
      y = a.rows_[i].y;
      sa = &a.rows_[i++].spans;
      sb = &b.rows_[j++].spans;
    }
    std::vector<int> spans = CombineSpans(*sa, *sb, mode);
    // A row that combines to nothing is left out, as the other methods expect.
    if (!spans.empty()) out.rows_.push_back(Row{y, std::move(spans)});
  }
  return out;
}

Rect Region::GetBox() const {
  if (rows_.empty()) return Rect{};
  Rect box{INT32_MAX, rows_.front().y, INT32_MIN, rows_.back().y + 1};
  for (const Row& row : rows_) {
    // Reading front() and back() needs a non-empty row; sorted spans make them its outermost
    // edges.
    box.left = std::min(box.left, row.spans.front());
    box.right = std::max(box.right, row.spans.back());
  }
  return box;
}

bool Region::Contains(Point p) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), p.y, [](const Row& row, int y) { return row.y < y; });
  // lower_bound stops at the next row below when y has none of its own, so the row found must be
  // checked.
  if (it == rows_.end() || it->y != p.y) return false;
  for (std::size_t i = 0; i + 1 < it->spans.size(); i += 2)
    if (p.x >= it->spans[i] && p.x < it->spans[i + 1]) return true;
  return false;
}

void Region::Offset(int dx, int dy) {
  // One shift for all rows and spans keeps their order, so nothing needs sorting again.
  for (Row& row : rows_) {
    row.y += dy;
    for (int& x : row.spans) x += dx;
  }
}

std::vector<Rect> Region::Rects() const {
  std::vector<Rect> rects;
  for (const Row& row : rows_)
    for (std::size_t i = 0; i + 1 < row.spans.size(); i += 2)
      rects.push_back(Rect{row.spans[i], row.y, row.spans[i + 1], row.y + 1});
  return rects;
}

std::vector<Rect> Region::Bands() const {
  std::vector<Rect> rects;
  std::size_t i = 0;
  while (i < rows_.size()) {
    // k ends one past the last row that follows without a gap and has the same spans. Rows 3, 4
    // and 5 alike give rectangles from 3 to 6; a missing row starts a new band even if the spans
    // match.
    std::size_t k = i + 1;
    while (k < rows_.size() && rows_[k].y == rows_[k - 1].y + 1 && rows_[k].spans == rows_[i].spans) ++k;
    const Row& row = rows_[i];
    for (std::size_t s = 0; s + 1 < row.spans.size(); s += 2)
      rects.push_back(Rect{row.spans[s], row.y, row.spans[s + 1], rows_[k - 1].y + 1});
    i = k;
  }
  return rects;
}

}  // namespace platform
