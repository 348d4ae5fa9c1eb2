// Region: a set of device pixels, the way the drawing code clips, fills and
// hit-tests areas that are not rectangles (object outlines, arrow-head clips,
// shadows). Held as rows of sorted spans; a pixel (x, y) belongs to the
// region when its centre (x + 0.5, y + 0.5) lies inside the area it was made
// from. Regions are always in device pixels; the device context fills and
// clips with them as they are, whatever its mapping.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/device_context.h"

namespace platform {

// Polygon fill modes.
enum PolyFillMode { ALTERNATE = 1, WINDING = 2 };
// How two regions combine.
enum RegionCombine { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };

class Region {
 public:
  Region() = default;
  // The pixels of a rectangle (left and top inside, right and bottom
  // outside); empty when the rectangle is.
  static Region FromRect(const Rect& r);
  // The pixels inside a closed polygon by the fill mode (the last point joins
  // the first), only its rows from firstRow to before endRow. What a region
  // costs is its rows: a polygon is always cut to the rows its caller needs
  // (those of the surface it is drawn on, or of the point it tests), so that
  // a figure reaching far beyond the surface costs what shows of it.
  static Region FromPolygon(std::span<const Point> points, int fillMode, int firstRow, int endRow);
  // Several closed polygons filled together by the fill mode, cut to the
  // rows as above.
  static Region FromPolygons(std::span<const std::vector<Point>> polygons, int fillMode, int firstRow, int endRow);
  // a op b; RGN_COPY gives a.
  static Region Combine(const Region& a, const Region& b, int mode);

  bool IsEmpty() const { return rows_.empty(); }
  // The bounding box (right and bottom outside); empty for an empty region.
  Rect GetBox() const;
  bool Contains(Point p) const;
  void Offset(int dx, int dy);
  // The region as rectangles, one per span of each row, top row first.
  std::vector<Rect> Rects() const;
  // Rows with equal spans merged into taller rectangles.
  std::vector<Rect> Bands() const;

  friend bool operator==(const Region&, const Region&) = default;

 private:
  struct Row {
    int y = 0;
    std::vector<int> spans;  // x0, x1 pairs, sorted, disjoint, x1 outside
    friend bool operator==(const Row&, const Row&) = default;
  };
  static std::vector<int> CombineSpans(const std::vector<int>& a, const std::vector<int>& b, int mode);
  std::vector<Row> rows_;  // non-empty rows, ascending y
};

}  // namespace platform
