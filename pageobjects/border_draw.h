// Drawing of ornamental borders (textcore::CBorder keeps and stores them).
//
// A border is a frame of small tiles around a rectangle: corner tiles with
// the corner glyph turned into each corner, and edge tiles along each side
// with the edge glyph. A glyph is a little vector program on a 0..8191 grid
// scaled into its tile:
//   3 x y            move to
//   4 x y            line to
//   5 x y x y x y    cubic Bezier from the current point
//   6                nothing
//   7 x y x y        ellipse inscribed in the rectangle of the two points
//   8 x y x y        that rectangle with corners rounded by a tenth of its
//                    smaller side
//   9 x y x y        that rectangle
// Points are signed 16-bit little-endian values, x to the right, y down;
// any other byte is skipped, and an operation whose operands run past the
// end of the glyph ends the program. The edge glyph is designed for the top
// side (its outer edge at y = 0), the corner glyph for the top-left corner.
//
// Tile positions (BorderTilePosition): 0 top-left corner, 1 left side,
// 2 bottom-left corner, 3 bottom side, 4 bottom-right corner, 5 right side,
// 6 top-right corner, 7 top side; even positions take the corner glyph.
//
// These are the border's own operations; they take the border as their
// first argument because the record lives below the page objects.
#pragma once

#include "pageobjects/ctpic.h"
#include "platform/device_context.h"
#include "textcore/border.h"

namespace pageview {

inline constexpr int kBorderGridMax = 8191;

enum BorderTilePosition {
  kTileTopLeft = 0,
  kTileLeft = 1,
  kTileBottomLeft = 2,
  kTileBottom = 3,
  kTileBottomRight = 4,
  kTileRight = 5,
  kTileTopRight = 6,
  kTileTop = 7,
};

// The grid point turned for the tile position (edges mirrored or swapped,
// corners rotated about (4095, 4095)).
platform::Point TransformGlyphPoint(int position, platform::Point gridPoint);

// The tile counts of a side: L is the nominal tile length in device pixels
// (5/2 of the width), nx the tiles along the top and bottom, ny along the
// left and right.
struct BorderTileCounts {
  int tileLength = 0;
  int nx = 0;
  int ny = 0;
};
BorderTileCounts CalcTileCounts(const textcore::CBorder& border, const platform::DeviceContext& dc,
                                const platform::Rect& rect, int width);

// The rectangle grown by 4 x spacing, then by the width, or by 5/3 of the
// width when corners are turned and a glyph is not empty (the corner tiles
// are that large). Units are the caller's.
platform::Rect GetOuterRect(const textcore::CBorder& border, const platform::Rect& rect, int spacing, int width);

// Draws one glyph into a tile rectangle (logical units of the context),
// turned by the angle (tenths of a degree, clockwise) about the tile's
// centre. Filled glyphs are one path outlined and filled with the context's
// pen and brush; outline-only glyphs are drawn straight with the pen. With
// whiteFirst the tile is first filled white.
void DrawTile(const textcore::CBorder& border, int position, bool outlineOnly, platform::DeviceContext& dc,
              const platform::Rect& tile, bool whiteFirst, int angle);

// Draws the whole border around the rectangle. Rectangle, spacing and width
// are logical units; the angle is the owner's rotation; the clip rectangle
// (device pixels) skips tiles and bands outside it; force draws tiles even
// when both glyphs are empty. A border without glyphs is a band of the width,
// solid or a gradient frame; an ornamental border is drawn in the colour, or
// filled with the gradient (a rotated border is always drawn in the colour).
void Draw(const textcore::CBorder& border, platform::DeviceContext& dc, const platform::Rect& rect, int spacing,
          int width, ColorRef color, const GradientSpec* gradient, int angle, const platform::Rect* clip, int force);

// Puts a glyph drawn black on white in the mask (its top-left tile-sized
// part) onto the context at the tile, filled with the tile's part of a
// gradient that runs over the whole outer rectangle (both in device pixels,
// the context working in pixels).
void DrawGradientTile(platform::DeviceContext& dc, const platform::Bitmap& mask, const platform::Rect& tile,
                      const platform::Rect& outer, const GradientSpec* gradient);

}  // namespace pageview
