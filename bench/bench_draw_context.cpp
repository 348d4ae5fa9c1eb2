// Costs of drawing characters through the line engine's drawing context, a
// line of 40 Chinese characters at a time: plain characters (straight to text
// output) against the same line drawn by QPainter::drawText, and characters
// with effects (bold and slant, hollow, shadow, hatch fill) that go through
// glyph masks; font selection when the cache hits and when 9 sizes take
// turns in an 8-entry cache.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>

#include "platform/cp936.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/qt_text.h"
#include "textcore/draw_context.h"

namespace {

void EnsureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "bench_draw_context";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
}

constexpr int kSize = 32;  // pixels

// 40 characters of GBK text (the first characters of level-1 hanzi, rows B0 to B3).
std::string Line() {
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text.push_back(static_cast<char>(0xB0 + i / 10));
    text.push_back(static_cast<char>(0xA1 + i % 10 * 9));
  }
  return text;
}

struct Surface {
  Surface() : image((EnsureApp(), 40 * kSize + 64), 2 * kSize, QImage::Format_RGB32) {
    image.fill(Qt::white);
    dc = std::make_unique<platform::QtImageDeviceContext>(image, 96);
    fontSlots[0].SetFace("WenQuanYi Zen Hei");
    draw = std::make_unique<textcore::DrawContext>(*dc, fontSlots);
    draw->SelectFontBySlot(0, -kSize, 0, 3600, 0);
  }
  void DrawLine(const std::string& text) {
    int x = 0;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
      const auto code = static_cast<std::uint16_t>((static_cast<unsigned char>(text[i]) << 8) |
                                                   static_cast<unsigned char>(text[i + 1]));
      draw->DrawChar(x, 4, code);
      x += kSize;
    }
  }
  QImage image;
  std::unique_ptr<platform::QtImageDeviceContext> dc;
  textcore::ChineseFontSlotTable fontSlots{};
  std::unique_ptr<textcore::DrawContext> draw;
};

template <typename Setup>
void DrawWith(benchmark::State& state, Setup setup) {
  Surface s;
  setup(*s.draw);
  const std::string text = Line();
  for (auto _ : state) {
    s.DrawLine(text);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 40);
}

void BM_QPainterDrawText(benchmark::State& state) {
  EnsureApp();
  QImage image(40 * kSize + 64, 2 * kSize, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QFont font("WenQuanYi Zen Hei");
  font.setPixelSize(kSize);
  painter.setFont(font);
  const QString text = platform::FromGbk(Line());
  for (auto _ : state) {
    int x = 0;
    for (QChar c : text) {
      painter.drawText(x, kSize, QString(c));
      x += kSize;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_QPainterDrawText);

void BM_DrawPlain(benchmark::State& state) {
  DrawWith(state, [](textcore::DrawContext&) {});
}
BENCHMARK(BM_DrawPlain);

void BM_DrawBoldSlant(benchmark::State& state) {
  DrawWith(state, [](textcore::DrawContext& d) {
    d.SetBold(true);
    d.SetSlant(-0.3);
  });
}
BENCHMARK(BM_DrawBoldSlant);

void BM_DrawHollow(benchmark::State& state) {
  DrawWith(state, [](textcore::DrawContext& d) { d.SetHollow(true, platform::RGB(255, 255, 0)); });
}
BENCHMARK(BM_DrawHollow);

void BM_DrawShadow(benchmark::State& state) {
  DrawWith(state, [](textcore::DrawContext& d) { d.SetShadow(4, 3, platform::RGB(128, 128, 128)); });
}
BENCHMARK(BM_DrawShadow);

void BM_DrawHatched(benchmark::State& state) {
  DrawWith(state, [](textcore::DrawContext& d) { d.SetFillType(textcore::kFillHatchDiagonalCross); });
}
BENCHMARK(BM_DrawHatched);

// Font selection: one size again and again (a cache hit), and 9 sizes in
// turn, each evicting the next.
void BM_SelectFont(benchmark::State& state) {
  Surface s;
  const int sizes = static_cast<int>(state.range(0));
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.draw->SelectFontBySlot(0, -(20 + i), 0, 3600, 0));
    i = (i + 1) % sizes;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelectFont)->Arg(1)->Arg(8)->Arg(9);

}  // namespace

BENCHMARK_MAIN();
