#include "pageobjects/border_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pageobjects/geometry.h"
#include "textcore/units.h"

namespace pageview {

namespace {

using platform::Bitmap;
using platform::DeviceContext;
using platform::MulDiv;
using platform::Point;
using platform::Rect;
using platform::Size;
using textcore::CBorder;

constexpr ColorRef kWhite = 0xFFFFFF;

std::span<const std::uint8_t> GlyphBytes(textcore::BlockHandle handle) {
  if (handle == 0 || !textcore::theDataManager.IsKnown(handle)) return {};
  return textcore::theDataManager.GetBytes(handle);
}

bool HasGlyph(const CBorder& border) {
  return !GlyphBytes(border.m_edgeGlyph).empty() || !GlyphBytes(border.m_cornerGlyph).empty();
}

Rect Grow(const Rect& r, int dx, int dy) { return Rect{r.left - dx, r.top - dy, r.right + dx, r.bottom + dy}; }

Point RectCentre(const Rect& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Reads the glyph's points one after another; false once the bytes run out.
class GlyphReader {
 public:
  explicit GlyphReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  std::uint8_t Opcode() { return bytes_[pos_++]; }
  bool Has(std::size_t points) const { return bytes_.size() - pos_ >= points * 4; }
  Point ReadPoint() {
    const auto word = [this](std::size_t at) {
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes_[at] | (bytes_[at + 1] << 8)));
    };
    Point p{word(pos_), word(pos_ + 2)};
    pos_ += 4;
    return p;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Tile rectangles of one border drawing in device pixels, with the
// remainder pixels spread over the first tiles of a side.
struct SideSteps {
  int length = 0;     // tw or th
  int remainder = 0;  // rx or ry
  int Step(int index) const { return index < remainder ? length + 1 : length; }
  // Where tile `index` starts, from the side's start.
  std::int64_t Offset(int index) const {
    return static_cast<std::int64_t>(index) * length + std::min(index, remainder);
  }
};

// The tiles of one side: tile i lies across [across0, across1) and along
// from `start` in the side's direction (+1 right or down, -1 left or up) by
// steps.Offset(i), steps.Step(i) long; horizontal sides run along x.
struct TileRun {
  int position = 0;
  bool horizontal = true;
  int start = 0;
  int direction = 1;
  int across0 = 0, across1 = 0;
  SideSteps steps;
  int count = 0;

  Rect TileAt(int i) const {
    const auto from = static_cast<int>(start + direction * steps.Offset(i));
    const int to = from + direction * steps.Step(i);
    const int lo = std::min(from, to), hi = std::max(from, to);
    return horizontal ? Rect{lo, across0, hi, across1} : Rect{across0, lo, across1, hi};
  }
};

struct PlacedTile {
  int position;
  Rect rect;
};

// The tiles of the border in drawing order: the corner tiles (corner
// turning only) and the runs of the sides; with corner turning the top and
// bottom runs go in pairs, then the left and right runs.
struct TileLayout {
  std::vector<PlacedTile> corners;
  TileRun runs[4];  // top, bottom, left, right with corner turning; else top, right, bottom, left
  bool paired = false;
};

TileLayout LayOutTiles(bool cornerTurning, const Rect& outer, int nx, int ny, SideSteps horizontal, SideSteps vertical,
                       int ndx, int ndy, int cw, int ch) {
  TileLayout layout;
  nx = std::max(nx, 0);
  ny = std::max(ny, 0);
  if (cornerTurning) {
    layout.paired = true;
    layout.corners = {{kTileTopLeft, Rect{outer.left, outer.top, outer.left + cw, outer.top + ch}},
                      {kTileTopRight, Rect{outer.right - cw, outer.top, outer.right, outer.top + ch}},
                      {kTileBottomRight, Rect{outer.right - cw, outer.bottom - ch, outer.right, outer.bottom}},
                      {kTileBottomLeft, Rect{outer.left, outer.bottom - ch, outer.left + cw, outer.bottom}}};
    layout.runs[0] = {kTileTop, true, outer.left + cw, 1, outer.top, outer.top + ndy, horizontal, nx};
    layout.runs[1] = {kTileBottom, true, outer.left + cw, 1, outer.bottom - ndy, outer.bottom, horizontal, nx};
    layout.runs[2] = {kTileLeft, false, outer.top + ch, 1, outer.left, outer.left + ndx, vertical, ny};
    layout.runs[3] = {kTileRight, false, outer.top + ch, 1, outer.right - ndx, outer.right, vertical, ny};
    return layout;
  }
  // A pinwheel: each side starts in its own corner and runs clockwise.
  layout.runs[0] = {kTileTop, true, outer.left, 1, outer.top, outer.top + ndy, horizontal, nx};
  layout.runs[1] = {kTileRight, false, outer.top, 1, outer.right - ndx, outer.right, vertical, ny};
  layout.runs[2] = {kTileBottom, true, outer.right, -1, outer.bottom - ndy, outer.bottom, horizontal, nx};
  layout.runs[3] = {kTileLeft, false, outer.bottom, -1, outer.left, outer.left + ndx, vertical, ny};
  return layout;
}

// The indexes of a run's tiles that may show in the box (device pixels):
// those whose centre, turned by the angle about `centre` as the drawing
// turns it, lies within the box grown by the tile's half diagonal. A side
// of a huge border has far more tiles than a surface shows; the range is
// found from the run's geometry, without a walk over the tiles.
struct IndexRange {
  int first = 0;
  int last = -1;  // inclusive; last < first: none
};
IndexRange VisibleTiles(const TileRun& run, const Rect& box, Point centre, int angle) {
  IndexRange all{0, run.count - 1};
  if (run.count <= 0) return all;
  const double theta = angle * 3.14159265358979323846 / 1800.0;
  const double c = std::cos(theta), s = std::sin(theta);
  const double thick = static_cast<double>(run.across1) - run.across0;
  const double reach = 0.5 * std::hypot(thick, run.steps.length + 1.0) + 2.0;
  const double across = 0.5 * (static_cast<double>(run.across0) + run.across1);
  IndexRange found{run.count, -1};
  // Two pieces: the longer tiles before the remainder, the others after.
  const int pieces[2][2] = {{0, std::min(run.steps.remainder, run.count)},
                            {std::min(run.steps.remainder, run.count), run.count}};
  for (const auto& piece : pieces) {
    if (piece[0] >= piece[1]) continue;
    const double step = piece[0] < run.steps.remainder ? run.steps.length + 1.0 : run.steps.length;
    // The centre of tile i of the piece along the side: a + i * step.
    const double a =
        run.start + run.direction * (static_cast<double>(run.steps.Offset(piece[0])) + step * (0.5 - piece[0]));
    const double da = run.direction * step;
    // In page terms, then turned about the centre: p(i) = p0 + i * v.
    const double x0 = run.horizontal ? a : across, y0 = run.horizontal ? across : a;
    const double vx = run.horizontal ? da : 0.0, vy = run.horizontal ? 0.0 : da;
    const double px = centre.x + c * (x0 - centre.x) - s * (y0 - centre.y);
    const double py = centre.y + s * (x0 - centre.x) + c * (y0 - centre.y);
    const double wx = c * vx - s * vy, wy = s * vx + c * vy;
    double lo = -1e300, hi = 1e300;
    const auto slab = [&lo, &hi](double p, double w, double from, double to) {
      if (std::abs(w) < 1e-12) {
        if (p < from || p > to) hi = lo - 1;
        return;
      }
      double t0 = (from - p) / w, t1 = (to - p) / w;
      if (t0 > t1) std::swap(t0, t1);
      lo = std::max(lo, t0);
      hi = std::min(hi, t1);
    };
    slab(px, wx, box.left - reach, box.right + reach);
    slab(py, wy, box.top - reach, box.bottom + reach);
    if (hi < lo) continue;
    const double first = std::max<double>(piece[0], std::floor(lo) - 1);
    const double last = std::min<double>(piece[1] - 1, std::ceil(hi) + 1);
    if (last < first) continue;
    found.first = std::min(found.first, static_cast<int>(first));
    found.last = std::max(found.last, static_cast<int>(last));
  }
  return found;
}

// Calls draw(position, tile) for every tile of the layout that may show in
// the box, in the layout's drawing order.
template <typename Draw>
void ForVisibleTiles(const TileLayout& layout, const Rect& box, Point centre, int angle, Draw draw) {
  for (const PlacedTile& corner : layout.corners) draw(corner.position, corner.rect);
  if (!layout.paired) {
    for (const TileRun& run : layout.runs) {
      const IndexRange range = VisibleTiles(run, box, centre, angle);
      for (int i = range.first; i <= range.last; ++i) draw(run.position, run.TileAt(i));
    }
    return;
  }
  for (int pair = 0; pair < 2; ++pair) {
    const TileRun& one = layout.runs[2 * pair];
    const TileRun& other = layout.runs[2 * pair + 1];
    const IndexRange a = VisibleTiles(one, box, centre, angle);
    const IndexRange b = VisibleTiles(other, box, centre, angle);
    // The union of the two ranges in increasing order, each index once.
    IndexRange spans[2] = {a, b};
    if (spans[1].first < spans[0].first) std::swap(spans[0], spans[1]);
    int next = spans[0].first;
    for (const IndexRange& span : spans) {
      for (int i = std::max(next, span.first); i <= span.last; ++i) {
        if (i >= a.first && i <= a.last) draw(one.position, one.TileAt(i));
        if (i >= b.first && i <= b.last) draw(other.position, other.TileAt(i));
        next = i + 1;
      }
    }
  }
}

Rect ToDevice(const DeviceContext& dc, const Rect& r) { return dc.LPtoDP(r).Normalized(); }

void DrawPlainBands(DeviceContext& dc, const Rect& r, int n, ColorRef color, const GradientSpec* gradient,
                    const Rect* clip) {
  if (gradient) {
    Rect logicalClip;
    if (clip) logicalClip = dc.DPtoLP(*clip).Normalized();
    CCtPic frame;
    frame.DrawFrame(dc, r, clip ? &logicalClip : nullptr, Size{n, n}, 0, true, gradient->Stops());
    return;
  }
  const Rect bands[4] = {
      {r.left - n, r.top - n, r.right + n, r.top},
      {r.left - n, r.top, r.left, r.bottom},
      {r.left - n, r.bottom, r.right + n, r.bottom + n},
      {r.right, r.top, r.right + n, r.bottom},
  };
  for (const Rect& band : bands) {
    if (clip && !ToDevice(dc, band).Intersects(*clip)) continue;
    dc.FillSolidRect(band, color);
  }
}

}  // namespace

Point TransformGlyphPoint(int position, Point p) {
  constexpr int m = kBorderGridMax;
  const Point centre{4095, 4095};
  switch (position) {
    case kTileLeft: return Point{p.y, m - p.x};
    case kTileBottomLeft: RotatePoint(centre, p, 2700); return p;
    case kTileBottom: return Point{m - p.x, m - p.y};
    case kTileBottomRight: RotatePoint(centre, p, 1800); return p;
    case kTileRight: return Point{m - p.y, p.x};
    case kTileTopRight: RotatePoint(centre, p, 900); return p;
    default: return p;
  }
}

Rect GetOuterRect(const CBorder& border, const Rect& rect, int spacing, int width) {
  Rect r = Grow(rect, 4 * spacing, 4 * spacing);
  const int grow = (border.m_cornerTurning != 0 && HasGlyph(border)) ? MulDiv(width, 5, 3) : width;
  return Grow(r, grow, grow);
}

BorderTileCounts CalcTileCounts(const CBorder& border, const DeviceContext& dc, const Rect& rect, int width) {
  BorderTileCounts counts;
  const int logicalLength = MulDiv(width, 5, 2);
  counts.tileLength = dc.LPtoDP(Size{logicalLength, logicalLength}).cx;
  if (counts.tileLength <= 0) return counts;
  const Rect device = ToDevice(dc, rect);
  Size s{device.Width(), device.Height()};
  if (border.m_cornerTurning == 0) {
    const Size nd = dc.LPtoDP(Size{width, width});
    s.cx += nd.cx;
    s.cy += nd.cy;
  }
  const auto ceilDiv = [](int a, int b) { return a <= 0 ? 0 : (a + b - 1) / b; };
  counts.nx = ceilDiv(s.cx, counts.tileLength);
  counts.ny = ceilDiv(s.cy, counts.tileLength);
  return counts;
}

void DrawTile(const CBorder& border, int position, bool outlineOnly, DeviceContext& dc, const Rect& tile,
              bool whiteFirst, int angle) {
  if (whiteFirst) dc.FillSolidRect(tile, kWhite);
  const std::span<const std::uint8_t> glyph =
      GlyphBytes((position % 2 == 0) ? border.m_cornerGlyph : border.m_edgeGlyph);
  if (glyph.empty()) return;
  const Point centre = RectCentre(tile);
  const auto toTile = [&](Point grid) {
    const Point g = TransformGlyphPoint(position, grid);
    return Point{tile.left + MulDiv(tile.Width(), g.x, kBorderGridMax),
                 tile.top + MulDiv(tile.Height(), g.y, kBorderGridMax)};
  };
  const auto toPage = [&](Point grid) {
    Point p = toTile(grid);
    if (angle != 0) RotatePoint(centre, p, angle);
    return p;
  };
  if (!outlineOnly) dc.BeginPath();
  GlyphReader in(glyph);
  while (!in.AtEnd()) {
    const std::uint8_t op = in.Opcode();
    if (op == 3 || op == 4) {
      if (!in.Has(1)) break;
      const Point p = toPage(in.ReadPoint());
      if (op == 3) dc.MoveTo(p.x, p.y);
      else dc.LineTo(p.x, p.y);
    } else if (op == 5) {
      if (!in.Has(3)) break;
      Point curve[3];
      for (Point& p : curve) p = toPage(in.ReadPoint());
      dc.PolyBezierTo(curve);
    } else if (op >= 7 && op <= 9) {
      if (!in.Has(2)) break;
      const Point a = toTile(in.ReadPoint());
      const Point b = toTile(in.ReadPoint());
      const Rect r = Rect{a.x, a.y, b.x, b.y}.Normalized();
      if (op == 7) DrawRotatedEllipse(dc, r, angle, centre, false);
      else if (op == 8) DrawRotatedRoundRect(dc, r, std::min(r.Width(), r.Height()) / 10, angle, centre, false);
      else DrawRotatedRectangle(dc, r, angle, centre);
    }
    // 6 and unknown bytes: nothing.
  }
  if (!outlineOnly) {
    dc.EndPath();
    dc.StrokeAndFillPath();
  }
}

void DrawGradientTile(DeviceContext& dc, const Bitmap& mask, const Rect& tile, const Rect& outer,
                      const GradientSpec* gradient) {
  if (!gradient || tile.IsEmpty()) return;
  const int w = std::min(tile.Width(), mask.width);
  const int h = std::min(tile.Height(), mask.height);
  if (w <= 0 || h <= 0) return;
  // The glyph goes black; the rest of the tile stays as it was.
  dc.BitBlt(tile.left, tile.top, w, h, mask, 0, 0, platform::SRCAND);
  Rect part{tile.left - outer.left, tile.top - outer.top, tile.left - outer.left + w, tile.top - outer.top + h};
  const Rect wanted = part;
  CCtPic picture;
  if (!picture.Create(gradient->kind, outer.Width(), outer.Height(), gradient->Stops(), &part)) return;
  Bitmap colours = picture.CreateBitmap();
  if (colours.IsEmpty()) return;
  // Only the glyph keeps the gradient's colours (destination AND NOT mask).
  const int dx = part.left - wanted.left;
  const int dy = part.top - wanted.top;
  for (int y = 0; y < colours.height; ++y) {
    for (int x = 0; x < colours.width; ++x) {
      const int mx = x + dx, my = y + dy;
      const std::uint32_t m = (mx < mask.width && my < mask.height) ? mask.At(mx, my) : 0x00FFFFFF;
      colours.At(x, y) = platform::ApplyRasterOp(platform::ROP_DSna, 0, m, colours.At(x, y));
    }
  }
  dc.BitBlt(tile.left + dx, tile.top + dy, colours.width, colours.height, colours, 0, 0, platform::SRCPAINT);
}

void Draw(const CBorder& border, DeviceContext& dc, const Rect& rect, int spacing, int width, ColorRef color,
          const GradientSpec* gradient, int angle, const Rect* clip, int force) {
  if (width <= 0) return;
  const Rect r = Grow(rect, 4 * spacing, 4 * spacing);
  if (force == 0 && !HasGlyph(border)) {
    DrawPlainBands(dc, r, width, color, gradient, clip);
    return;
  }

  const bool turning = border.m_cornerTurning != 0;
  const BorderTileCounts counts = CalcTileCounts(border, dc, r, width);
  if (counts.tileLength <= 0) return;
  const Rect outer = ToDevice(dc, GetOuterRect(border, r, 0, width));
  const Size nd = dc.LPtoDP(Size{width, width});
  const int corner = MulDiv(width, 5, 3);
  const Size cornerSize = dc.LPtoDP(Size{corner, corner});
  const int cw = cornerSize.cx, ch = cornerSize.cy;
  SideSteps horizontal{counts.tileLength, 0};
  SideSteps vertical{counts.tileLength, 0};
  if (counts.nx > 0) {
    const int available = std::max(0, outer.Width() - (turning ? 2 * cw : nd.cx));
    horizontal = SideSteps{available / counts.nx, available % counts.nx};
  }
  if (counts.ny > 0) {
    const int available = std::max(0, outer.Height() - (turning ? 2 * ch : nd.cy));
    vertical = SideSteps{available / counts.ny, available % counts.ny};
  }
  const TileLayout layout =
      LayOutTiles(turning, outer, counts.nx, counts.ny, horizontal, vertical, nd.cx, nd.cy, cw, ch);
  // What the surface can still show, in device pixels (a unit more on every
  // side covers the rounding of logical units), and of it what the clip
  // rectangle leaves: the tiles beyond draw nothing that shows, so that a
  // border costs what is seen of it, however long its sides. (A turned
  // border draws its tiles beyond the clip rectangle too.)
  const Size unit = dc.LPtoDP(Size{1, 1});
  Rect box = Grow(ToDevice(dc, dc.GetClipBox()), unit.cx + 1, unit.cy + 1);
  if (clip && angle == 0) box = box.Intersected(*clip);

  const int saved = dc.SaveDC();
  textcore::SwitchToDeviceUnits(dc);
  if (!gradient || angle != 0) {
    dc.SelectPen(platform::PenSpec{platform::PS_SOLID, 1, color});
    dc.SelectBrush(platform::BrushSpec{platform::BS_SOLID, color});
    const Point centre = RectCentre(outer);
    ForVisibleTiles(layout, box, centre, angle, [&](int position, Rect tile) {
      RotateRectPosition(tile, centre, angle);
      if (clip && angle == 0 && !tile.Intersects(*clip)) return;
      DrawTile(border, position, false, dc, tile, false, angle);
    });
  } else {
    // One mask serves every tile: as large as a tile, or as what shows when
    // a tile is larger than that (a glyph is masked only where it shows).
    const int tileSide = std::max({horizontal.length + 1, nd.cy, vertical.length + 1, nd.cx, cw, ch});
    const int side = std::max(1, std::min(tileSide, std::max(box.Width(), box.Height())));
    Bitmap mask(side, side, 0x00FFFFFF);
    std::unique_ptr<DeviceContext> maskDc = dc.CreateMemoryContext(mask);
    if (maskDc) {
      maskDc->SelectBrush(platform::BrushSpec{platform::BS_SOLID, 0});
      maskDc->SelectPen(platform::PenSpec{platform::PS_SOLID, 0, 0});
      ForVisibleTiles(layout, box, RectCentre(outer), 0, [&](int position, const Rect& tile) {
        if (clip && !tile.Intersects(*clip)) return;
        // The part of the tile that shows, its glyph drawn into the mask
        // from that part's corner.
        const Rect shown = tile.Intersected(box);
        if (shown.IsEmpty()) return;
        const Rect local{tile.left - shown.left, tile.top - shown.top, tile.right - shown.left,
                         tile.bottom - shown.top};
        DrawTile(border, position, false, *maskDc, local, true, 0);
        DrawGradientTile(dc, mask, shown, outer, gradient);
      });
    }
  }
  dc.RestoreDC(saved);
}

}  // namespace pageview
