// Characters filled with gradient pictures and pictures through the drawing
// context.
#include "pageobjects/glyph_fills.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cstring>
#include <memory>
#include <vector>

#include "pageview_test_support.h"
#include "platform/qt/qt_device_context.h"

namespace {

using platform::ColorRef;
using platform::RGB;
using textcore::DrawContext;

// A filled square has ink right up to the sides of its black box, so a test can sample a pixel
// just inside an edge and expect the fill's colour there.
constexpr std::uint16_t kSolidSquare = 0xA1F6;  // ■

// A white picture with a device context drawing on it, and a font table whose first entry names
// the face that SelectFontBySlot picks as slot 0. Tests draw through dc and then read the result
// straight from image.
struct GlyphCanvas {
  GlyphCanvas() {
    pageview_test::EnsureGuiApp();
    image = QImage(300, 160, QImage::Format_RGB32);
    image.fill(Qt::white);
    dc = std::make_unique<platform::QtImageDeviceContext>(image, 96);
    const char face[] = "WenQuanYi Zen Hei";
    // The terminating zero of the literal is left out: the table was filled with zeros, so the
    // name is already followed by one.
    std::memcpy(table.data(), face, sizeof face - 1);
  }
  // The mask drops the top byte of the QRgb, which holds alpha, so that white compares equal to
  // 0xFFFFFF.
  unsigned At(int x, int y) const { return image.pixel(x, y) & 0xFFFFFF; }
  // Gives the smallest rectangle around the pixels whose masked colour equals the wanted one. It
  // starts from a null QRect, so when nothing matches the result is empty and isEmpty() can serve
  // as the "not drawn" test.
  QRect Box(unsigned colourMask, unsigned colour) const {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((At(x, y) & colourMask) == colour) box |= QRect(x, y, 1, 1);
    return box;
  }
  std::vector<std::uint8_t> table = std::vector<std::uint8_t>(52 * 62, 0);
  QImage image;
  // Declared after image so that it is destroyed before it: the context draws on that image and
  // must not outlive it.
  std::unique_ptr<platform::QtImageDeviceContext> dc;
};

TEST(GlyphFills, HorizontalGradientRunsAcrossTheGlyph) {
  GlyphCanvas c;
  pageview::CtPicGlyphGradient gradient;
  // The gradient painter is handed over directly here, so this test does not depend on the global
  // that InstallGlyphGradients sets.
  DrawContext d(*c.dc, c.table, 51, 31, &gradient);
  ASSERT_EQ(d.SelectFontBySlot(0, -100, 0, 3600, 0), 1);
  const ColorRef colours[] = {RGB(255, 0, 0), RGB(0, 0, 255)};
  // With offset and run width both 0 the gradient spans the glyph's own width, which is why both
  // pure colours are expected at its edges.
  d.SetGradientFill(pageview::kGradientHorizontal, colours, 0, 0);
  ASSERT_EQ(d.DrawChar(20, 20, kSolidSquare), 1);
  // Red on the left of the glyph, blue on the right, white around it.
  QRect glyph;
  for (int y = 0; y < c.image.height(); ++y)
    for (int x = 0; x < c.image.width(); ++x)
      if (c.At(x, y) != 0xFFFFFF) glyph |= QRect(x, y, 1, 1);
  // Guards the samples below: with no glyph, or a tiny one, left + 1 and right - 1 would not be
  // points inside a gradient.
  ASSERT_GT(glyph.width(), 40);
  const int y = glyph.center().y();
  // One pixel in from each edge is already a small step along the gradient, so the checks use
  // limits such as 200 and 60 instead of full red and blue.
  const unsigned left = c.At(glyph.left() + 1, y);
  const unsigned right = c.At(glyph.right() - 1, y);
  EXPECT_GT((left >> 16) & 0xFF, 200u);  // QRgb: red in bits 16 to 23
  EXPECT_LT(left & 0xFF, 60u);
  EXPECT_GT(right & 0xFF, 200u);
  EXPECT_LT((right >> 16) & 0xFF, 60u);
}

TEST(GlyphFills, RunWidthPlacesTheCharacterInsideTheGradient) {
  // The same gradient over a run of two characters: the second character
  // starts where the first ends, so its left edge is half-way coloured.
  GlyphCanvas c;
  pageview::InstallGlyphGradients();
  DrawContext d(*c.dc, c.table, 51, 31);  // takes the installed gradients
  ASSERT_EQ(d.SelectFontBySlot(0, -100, 0, 3600, 0), 1);
  const ColorRef colours[] = {RGB(255, 0, 0), RGB(0, 0, 255)};
  platform::GlyphMetrics m;
  ASSERT_TRUE(d.GetGlyphMetrics(kSolidSquare, m));
  // The offset is one glyph width in a run of two, so the left edge lies at 1/2 of the way: red is
  // 255 * (1 - 1/2), about 128, and blue the same. A gradient that ignored the offset would give
  // nearly pure red.
  d.SetGradientFill(pageview::kGradientHorizontal, colours, m.blackBoxX, 2 * m.blackBoxX);
  ASSERT_EQ(d.DrawChar(20, 20, kSolidSquare), 1);
  // The installed gradients are global state; clearing the pointer keeps them from reaching the
  // tests that run afterwards.
  textcore::GlyphGradients = nullptr;
  QRect glyph;
  for (int y = 0; y < c.image.height(); ++y)
    for (int x = 0; x < c.image.width(); ++x)
      if (c.At(x, y) != 0xFFFFFF) glyph |= QRect(x, y, 1, 1);
  ASSERT_FALSE(glyph.isEmpty());
  const unsigned left = c.At(glyph.left() + 1, glyph.center().y());
  const int red = static_cast<int>((left >> 16) & 0xFF);
  const int blue = static_cast<int>(left & 0xFF);
  EXPECT_NEAR(red, 128, 30);
  EXPECT_NEAR(blue, 128, 30);
}

TEST(GlyphFills, PictureShowsThroughTheGlyph) {
  GlyphCanvas c;
  QImage source(40, 40, QImage::Format_RGB32);
  source.fill(QColor(0, 200, 0));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // PNG is lossless, so the colour comes back exactly as (0, 200, 0), which is the 0x00C800
  // compared below. A lossy format would need tolerances.
  ASSERT_TRUE(source.save(&buffer, "PNG"));
  pageview::CPic picture;
  ASSERT_EQ(picture.LoadFromMemory(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                                 static_cast<std::size_t>(bytes.size()))),
            1);
  pageview::PicGlyphFill fill(picture);
  DrawContext d(*c.dc, c.table, 51, 31);
  ASSERT_EQ(d.SelectFontBySlot(0, -100, 0, 3600, 0), 1);
  // The source has a single colour, so stretching it over the glyph cannot blend in a second one.
  d.SetImageFill(&fill, pageview::kPlaceStretch);
  ASSERT_EQ(d.DrawChar(20, 20, kSolidSquare), 1);
  const QRect green = c.Box(0xFFFFFF, 0x00C800);
  ASSERT_GT(green.width(), 40);
  // Counts pixels that are neither background nor picture. Zero means that the glyph's edge is not
  // mixed with white or with the text colour.
  int other = 0;
  for (int y = 0; y < c.image.height(); ++y)
    for (int x = 0; x < c.image.width(); ++x) other += (c.At(x, y) != 0xFFFFFF && c.At(x, y) != 0x00C800) ? 1 : 0;
  EXPECT_EQ(other, 0);

  // An empty picture: the glyph is painted in the text colour.
  pageview::CPic empty;
  pageview::PicGlyphFill none(empty);
  // Wipes the green glyph, so that black pixels found afterwards can come from the second DrawChar
  // alone.
  c.image.fill(Qt::white);
  d.SetImageFill(&none, pageview::kPlaceStretch);
  ASSERT_EQ(d.DrawChar(20, 20, kSolidSquare), 1);
  EXPECT_FALSE(c.Box(0xFFFFFF, 0).isEmpty());
}

}  // namespace

namespace {

TEST(GlyphFills, GradientShowsOnSurfacesThatCannotBeReadBack) {
  // A painter on a pixmap (as on a window) cannot be read back by the
  // device context: the gradient must still show, and nothing around it.
  pageview_test::EnsureGuiApp();
  QPixmap pixmap(300, 160);
  pixmap.fill(Qt::white);
  std::vector<std::uint8_t> table(52 * 62, 0);
  const char face[] = "WenQuanYi Zen Hei";
  std::memcpy(table.data(), face, sizeof face - 1);
  {
    // The inner block ends the painting before toImage reads the pixmap; the context and the draw
    // context inside it go first, as they use the painter.
    QPainter painter(&pixmap);
    platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(pixmap, false));
    // Confirms the precondition of the test: reading a pixel back gives nothing, so the fill has
    // to manage without the surface's old content.
    ASSERT_TRUE(dc.GetPixels(platform::Rect{0, 0, 1, 1}).IsEmpty());
    pageview::CtPicGlyphGradient gradient;
    DrawContext d(dc, table, 51, 31, &gradient);
    ASSERT_EQ(d.SelectFontBySlot(0, -100, 0, 3600, 0), 1);
    // Both ends are the same red, so each step of the gradient is 0xFF0000 and a pixel of another
    // colour must come from the masking.
    const ColorRef colours[] = {RGB(255, 0, 0), RGB(255, 0, 0)};
    d.SetGradientFill(pageview::kGradientVertical, colours, 0, 0);
    ASSERT_EQ(d.DrawChar(20, 20, kSolidSquare), 1);
  }
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
  int red = 0, other = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const unsigned p = image.pixel(x, y) & 0xFFFFFF;
      if (p == 0xFF0000) ++red;
      else if (p != 0xFFFFFF) ++other;
    }
  // 3000 pixels are a square of about 55 by 55, which rules out a mere outline or a few stray
  // dots.
  EXPECT_GT(red, 3000);
  EXPECT_EQ(other, 0);
}

}  // namespace
