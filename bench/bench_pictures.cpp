// Drawing costs of the page view's pictures and the archive's string forms:
// gradient fills tile by tile against a plain QLinearGradient fill of the
// same area, and length-prefixed strings through an archive.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "pageobjects/ctpic.h"
#include "platform/qt/qt_device_context.h"
#include "textcore/archive.h"

namespace {

// QApplication keeps references to argc and argv, so both are static like the application itself.
// An application that already exists is left in use, since Qt allows just one in a process.
void EnsureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "bench_pictures";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
}

// FillRect takes the number of colours apart from the array, so the 3 passed with it must change
// when a colour is added or removed here.
const platform::ColorRef kStops[] = {platform::RGB(255, 0, 0), platform::RGB(0, 128, 255), platform::RGB(20, 200, 20)};

void BM_GradientFillRect(benchmark::State& state) {
  EnsureApp();
  const int side = static_cast<int>(state.range(0));
  QImage image(side, side, QImage::Format_RGB32);
  platform::QtImageDeviceContext dc(image, 96);
  pageview::CCtPic pic;
  for (auto _ : state) {
    pic.FillRect(dc, platform::Rect{0, 0, side, side}, nullptr, 3, kStops);
    // Makes the compiler treat the pixels as read, so the fill cannot be dropped as work without
    // effect.
    benchmark::ClobberMemory();
  }
  // An item is one pixel: a side of 200 gives 40,000 items an iteration, so the rates of both
  // sizes can be compared.
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_GradientFillRect)->Arg(200)->Arg(1000);

// The yardstick: Qt's own linear gradient over the same area.
void BM_QtLinearGradient(benchmark::State& state) {
  EnsureApp();
  const int side = static_cast<int>(state.range(0));
  QImage image(side, side, QImage::Format_RGB32);
  // The painter and gradient are set up once, before the timed loop, which leaves just the fill to
  // be measured.
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, side, side);
  gradient.setColorAt(0, Qt::red);
  gradient.setColorAt(0.5, QColor(255, 128, 0));
  gradient.setColorAt(1, QColor(20, 200, 20));
  for (auto _ : state) {
    painter.fillRect(0, 0, side, side, gradient);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_QtLinearGradient)->Arg(200)->Arg(1000);

void BM_ArchiveStrings(benchmark::State& state) {
  std::vector<std::string> strings(1000, std::string(40, 'x'));
  platform::CMemFile stored;
  {
    // Stores the array once, untimed. The archive is closed before the bytes of the file are used
    // below.
    textcore::Archive ar(stored, textcore::Archive::store);
    textcore::SerializeStringArray(strings, ar);
    ar.Close();
  }
  for (auto _ : state) {
    // Each pass loads through a new file and archive into an empty vector, so setting these up is
    // part of the time.
    platform::CMemFile file(stored.Data());
    textcore::Archive ar(file, textcore::Archive::load);
    std::vector<std::string> loaded;
    textcore::SerializeStringArray(loaded, ar);
    benchmark::DoNotOptimize(loaded.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stored.Data().size()));
}
BENCHMARK(BM_ArchiveStrings);

}  // namespace

BENCHMARK_MAIN();
