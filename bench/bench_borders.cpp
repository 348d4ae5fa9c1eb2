// Costs of drawing an object's border on an 800 x 600 screen as the page
// window draws it: a gradient band of growing width around an object in
// the middle of the screen (the width a damaged file may store reaches
// 32,767, a band of 13 m), and an ornamental border of the smallest width
// whose sides grow from a page's length to a kilometre, straight and
// turned. What a border costs is bounded by what shows of it.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstdint>

#include "bench_support.h"
#include "pageobjects/border_draw.h"
#include "pageobjects/rect_com.h"
#include "platform/qt/qt_device_context.h"
#include "textcore/data_manager.h"
#include "textcore/units.h"

namespace {

struct Screen {
  Screen() : image((benchsupport::OffscreenQtApp("bench_borders"), 800), 600, QImage::Format_RGB32) {}
  // Draws the object's border once, as a repaint of the whole screen does.
  void Paint(pageview::CRectCom& object) {
    image.fill(Qt::white);
    platform::QtImageDeviceContext dc(image, 96);
    textcore::SetTenthMmMapping(dc);
    dc.IntersectClipRect(dc.GetClipBox());
    object.DrawOrnamentalBorder(textcore::ObjectDrawParams(&object, &dc, object.m_rect));
  }
  QImage image;
};

void BM_WideGradientBand(benchmark::State& state) {
  Screen screen;
  pageview::CRectCom object;
  object.m_rect = platform::Rect{800, 600, 1300, 1000};
  object.m_borderWidth = static_cast<std::int16_t>(state.range(0));
  object.m_borderSingleColor = 0;
  object.m_borderGradient = pageview::GradientSpec{1, 2, {0x0000FF, 0xFF0000}};
  for (auto _ : state) screen.Paint(object);
}
BENCHMARK(BM_WideGradientBand)->Arg(1000)->Arg(8000)->Arg(16000)->Arg(24000)->Arg(32767)->Unit(benchmark::kMillisecond);

void BM_LongOrnamentalSides(benchmark::State& state) {
  Screen screen;
  pageview::CRectCom object;
  const int half = static_cast<int>(state.range(0)) / 2;
  object.m_rect = platform::Rect{1000 - half, 1000, 1000 + half, 1400};
  object.m_borderWidth = 1;
  object.m_rotation = static_cast<int>(state.range(1));
  // A glyph that fills its whole tile: move, three lines, back.
  const std::uint8_t glyph[] = {3, 0, 0, 0, 0, 4, 0xFF, 0x1F, 0, 0, 4, 0xFF, 0x1F, 0xFF, 0x1F, 4, 0, 0, 0xFF, 0x1F};
  textcore::theDataManager.Append(object.m_border.m_edgeGlyph, glyph);
  textcore::theDataManager.Append(object.m_border.m_cornerGlyph, glyph);
  for (auto _ : state) screen.Paint(object);
}
BENCHMARK(BM_LongOrnamentalSides)
    ->Args({2000, 0})
    ->Args({200000, 0})
    ->Args({2000000, 0})
    ->Args({2000, 450})
    ->Args({2000000, 450})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
