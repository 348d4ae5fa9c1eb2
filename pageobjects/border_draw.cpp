#include "pageobjects/border_draw.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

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
};

struct PlacedTile {
  int position;
  Rect rect;
};

// The tiles of the border in drawing order.
std::vector<PlacedTile> LayOutTiles(bool cornerTurning, const Rect& outer, int nx, int ny, SideSteps horizontal,
                                    SideSteps vertical, int ndx, int ndy, int cw, int ch) {
  std::vector<PlacedTile> tiles;
  tiles.reserve(static_cast<std::size_t>(4 + 2 * std::max(nx, 0) + 2 * std::max(ny, 0)));
  if (cornerTurning) {
    tiles.push_back({kTileTopLeft, Rect{outer.left, outer.top, outer.left + cw, outer.top + ch}});
    tiles.push_back({kTileTopRight, Rect{outer.right - cw, outer.top, outer.right, outer.top + ch}});
    tiles.push_back({kTileBottomRight, Rect{outer.right - cw, outer.bottom - ch, outer.right, outer.bottom}});
    tiles.push_back({kTileBottomLeft, Rect{outer.left, outer.bottom - ch, outer.left + cw, outer.bottom}});
    int x = outer.left + cw;
    for (int i = 0; i < nx; ++i) {
      const int step = horizontal.Step(i);
      tiles.push_back({kTileTop, Rect{x, outer.top, x + step, outer.top + ndy}});
      tiles.push_back({kTileBottom, Rect{x, outer.bottom - ndy, x + step, outer.bottom}});
      x += step;
    }
    int y = outer.top + ch;
    for (int i = 0; i < ny; ++i) {
      const int step = vertical.Step(i);
      tiles.push_back({kTileLeft, Rect{outer.left, y, outer.left + ndx, y + step}});
      tiles.push_back({kTileRight, Rect{outer.right - ndx, y, outer.right, y + step}});
      y += step;
    }
    return tiles;
  }
  // A pinwheel: each side starts in its own corner and runs clockwise.
  int x = outer.left;
  for (int i = 0; i < nx; ++i) {
    const int step = horizontal.Step(i);
    tiles.push_back({kTileTop, Rect{x, outer.top, x + step, outer.top + ndy}});
    x += step;
  }
  int y = outer.top;
  for (int i = 0; i < ny; ++i) {
    const int step = vertical.Step(i);
    tiles.push_back({kTileRight, Rect{outer.right - ndx, y, outer.right, y + step}});
    y += step;
  }
  x = outer.right;
  for (int i = 0; i < nx; ++i) {
    const int step = horizontal.Step(i);
    tiles.push_back({kTileBottom, Rect{x - step, outer.bottom - ndy, x, outer.bottom}});
    x -= step;
  }
  y = outer.bottom;
  for (int i = 0; i < ny; ++i) {
    const int step = vertical.Step(i);
    tiles.push_back({kTileLeft, Rect{outer.left, y - step, outer.left + ndx, y}});
    y -= step;
  }
  return tiles;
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
  const std::vector<PlacedTile> tiles =
      LayOutTiles(turning, outer, counts.nx, counts.ny, horizontal, vertical, nd.cx, nd.cy, cw, ch);

  const int saved = dc.SaveDC();
  textcore::SwitchToDeviceUnits(dc);
  if (!gradient || angle != 0) {
    dc.SelectPen(platform::PenSpec{platform::PS_SOLID, 1, color});
    dc.SelectBrush(platform::BrushSpec{platform::BS_SOLID, color});
    const Point centre = RectCentre(outer);
    for (const PlacedTile& placed : tiles) {
      Rect tile = placed.rect;
      RotateRectPosition(tile, centre, angle);
      if (clip && angle == 0 && !tile.Intersects(*clip)) continue;
      DrawTile(border, placed.position, false, dc, tile, false, angle);
    }
  } else {
    const int side = std::max({horizontal.length + 1, nd.cy, vertical.length + 1, nd.cx, cw, ch});
    Bitmap mask(side, side, 0x00FFFFFF);
    std::unique_ptr<DeviceContext> maskDc = dc.CreateMemoryContext(mask);
    if (maskDc) {
      maskDc->SelectBrush(platform::BrushSpec{platform::BS_SOLID, 0});
      maskDc->SelectPen(platform::PenSpec{platform::PS_SOLID, 0, 0});
      for (const PlacedTile& placed : tiles) {
        if (clip && !placed.rect.Intersects(*clip)) continue;
        const Rect local{0, 0, placed.rect.Width(), placed.rect.Height()};
        DrawTile(border, placed.position, false, *maskDc, local, true, 0);
        DrawGradientTile(dc, mask, placed.rect, outer, gradient);
      }
    }
  }
  dc.RestoreDC(saved);
}

}  // namespace pageview
