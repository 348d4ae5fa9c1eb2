// Large animated pictures in the page window: a document of twelve picture
// boxes showing a 66-byte GIF with an 8000 x 8000 logical screen and one
// showing a 43-byte GIF whose 8192 x 8192 image keeps its area (disposal 3)
// every 10 ms (tests/pageobjects/data/make_large_screen_gifs.py makes them).
//
// BM_AnimationStep: one step of a box's player and its canvas stretched into
// a box of 250 x 250 pixels, for each of the GIFs (and the 8192 x 8192 one
// whose data fill the whole image).
// BM_WindowStepAndPaint: one tick of the page window's animation timer on
// the thirteen boxes (every box steps) and the repaint that follows it.
//
// BM_LoadClaimingPicture: files of a few dozen bytes claiming 8000 x 8000
// pixels loaded as a document's picture (under 0.1 s each); with
// "--claim-memory" the program loads each once and prints what the peak
// resident size grew by (under 16 MiB).
//
// "--print-document FILE" writes the document with boxes 9 mm square, for
// bench/print_short_of_memory.sh: every picture is to be in the PDF, at
// the 107 pixels 9 mm take at 300 dots per inch.
//
// With "--window SECONDS" the program instead opens the document in the
// program's own window, offscreen, its page window showing the pages alone,
// lets the page window's timer run the animations for SECONDS and prints
// the peak resident size and the processor time taken while the animations
// ran; bench/large_pictures_window.sh runs that under an address-space
// limit. "--filled-window SECONDS" does the same with thirteen boxes of a
// GIF whose two 4096 x 4096 images fill its screen (each image 16.7 million
// pixels to decode, shown without a delay), and also prints the longest
// wait between the events of a probe timer of 5 ms: how long the window
// kept its user waiting. "--box-window SECONDS ZOOM [GIF]" does it with one
// box 180 mm square of the GIF (filled_4096_two.gif unless another of the
// fixtures is named) and the page window at the zoom (per mille): the
// window's longest wait is to stay under 100 ms and its processor time
// under half of one processor, at any zoom.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/child_frame.h"
#include "app/shell/efad_app.h"
#include "app/shell/main_frame.h"
#include "app/textview/splitters.h"
#include "bench_support.h"
#include "document/efad_doc.h"
#include "pageobjects/animated_gif.h"
#include "pageobjects/pcxpic.h"
#include "pageobjects/pic.h"
#include "pageobjects/picture_box.h"
#include "pageview/animated_pictures.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"
#include "platform/process_memory.h"
#include "platform/profile_store.h"
#include "platform/prompter.h"
#include "platform/qt/qt_device_context.h"

namespace {

const char* const kFixtures[] = {"screen_8000.gif", "screen_8192.gif", "screen_8192_filled.gif", "filled_4096_two.gif"};

std::vector<std::uint8_t> Fixture(const char* name) {
  std::ifstream in(std::filesystem::path(EFAD_SOURCE_DIR) / "tests" / "pageobjects" / "data" / name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A document of three lines of text.
std::unique_ptr<document::CEFADDoc> ThreeLineDocument() {
  auto doc = std::make_unique<document::CEFADDoc>();
  doc->m_lines.RemoveAll();
  for (int i = 0; i < 3; ++i) doc->m_lines.Add("\x0A" + std::string("line ") + std::to_string(i));
  doc->m_lines.ResetModifiedRange();
  doc->ResetLayout();
  doc->m_busy = 0;
  return doc;
}

// A box of the picture stretched over `rect` (tenths of a millimetre) on
// the first page; false when the picture does not load.
bool AddPictureBox(document::CEFADDoc& doc, const std::vector<std::uint8_t>& bytes, const platform::Rect& rect) {
  auto box = std::make_unique<pageview::CPictureBox>();
  if (box->m_picture.LoadFromMemory(bytes) != 1) return false;
  box->LoadAnimation();
  box->m_placement = pageview::kPlaceStretch;
  box->m_page = 0;
  box->m_rect = rect;
  doc.AddPageObject(std::move(box));
  return true;
}

// Three lines of text and the thirteen boxes on the first page, four a row,
// 40 mm square (or `side` tenths of a millimetre): twelve of the
// 8000 x 8000 screen and one of the 8192 x 8192 image, or (filled) thirteen
// of the two filled 4096 x 4096 images.
std::unique_ptr<document::CEFADDoc> LargePictureDocument(bool filled = false, int side = 400) {
  std::unique_ptr<document::CEFADDoc> doc = ThreeLineDocument();
  const std::vector<std::uint8_t> wide = Fixture(kFixtures[filled ? 3 : 0]);
  const std::vector<std::uint8_t> busy = Fixture(kFixtures[filled ? 3 : 1]);
  for (int i = 0; i < 13; ++i) {
    const int x = 200 + (i % 4) * 450, y = 300 + (i / 4) * 450;
    if (!AddPictureBox(*doc, i < 12 ? wide : busy, {x, y, x + side, y + side})) return nullptr;
  }
  return doc;
}

// Three lines of text and one box of the GIF, `side` tenths of a
// millimetre square, on the first page.
std::unique_ptr<document::CEFADDoc> OneBoxDocument(const char* name, int side = 1800) {
  std::unique_ptr<document::CEFADDoc> doc = ThreeLineDocument();
  if (!AddPictureBox(*doc, Fixture(name), {200, 300, 200 + side, 300 + side})) return nullptr;
  return doc;
}

void BM_AnimationStep(benchmark::State& state) {
  benchsupport::OffscreenQtApp("bench_large_pictures");
  const char* name = kFixtures[state.range(0)];
  state.SetLabel(name);
  const std::vector<std::uint8_t> bytes = Fixture(name);
  pageview::AnimatedGif gif;
  if (gif.Load(bytes) != 1) {
    state.SkipWithError("not a GIF the player walks");
    return;
  }
  QImage image(250, 250, QImage::Format_RGB32);
  platform::QtImageDeviceContext dc(image, 96);
  for (auto _ : state) {
    gif.Step();
    gif.DrawCanvas(dc, platform::Rect{0, 0, 250, 250});
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_AnimationStep)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The decoding of a GIF's first image by a fresh player, shown 250 x 250:
// what a tick's work bound spreads over several ticks. The counter is the
// work (pixels decoded and cells composed) a millisecond takes.
void BM_FirstImage(benchmark::State& state) {
  const char* name = kFixtures[state.range(0)];
  state.SetLabel(name);
  const std::vector<std::uint8_t> bytes = Fixture(name);
  std::uint64_t work = 0;
  for (auto _ : state) {
    pageview::AnimatedGif gif;
    gif.Load(bytes);
    gif.ShowAt(platform::Size{250, 250});
    const std::uint64_t before = pageview::AnimationWorkDone();
    gif.Step();
    work += pageview::AnimationWorkDone() - before;
    benchmark::DoNotOptimize(gif.Canvas().pixels.data());
  }
  state.counters["work per ms"] = benchmark::Counter(static_cast<double>(work) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FirstImage)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_WindowStepAndPaint(benchmark::State& state) {
  benchsupport::OffscreenQtApp("bench_large_pictures");
  std::unique_ptr<document::CEFADDoc> doc = LargePictureDocument(state.range(0) != 0);
  state.SetLabel(state.range(0) != 0 ? "filled 4096 x 4096" : "large screens");
  if (!doc) {
    state.SkipWithError("the pictures did not load");
    return;
  }
  pageview::CMainView view(*doc);
  view.resize(1000, 1200);
  view.OnInitialUpdate();
  view.RenderNow();
  std::uint64_t tick = 1000;
  int stepped = 0;
  for (auto _ : state) {
    tick += 101;
    stepped = pageview::StepAnimatedPictures(view, tick);
    view.RenderNow();
    benchmark::DoNotOptimize(view.BackingImage().constBits());
  }
  state.counters["boxes stepped"] = stepped;
}
BENCHMARK(BM_WindowStepAndPaint)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// Files of a few dozen bytes that claim 8000 x 8000 pixels (32767 x 32767
// the PCX; tests/pageobjects/data/make_claiming_pictures.py), loaded as a
// picture the way a document's picture is: each is to cost under 0.1 s
// (and, by --claim-memory, under 16 MiB).
const char* const kClaiming[] = {"claims_8000.gif", "claims_8000.png", "claims_8000.jpg", "claims_8000.bmp",
                                 "claims_32767.pcx"};

bool LoadClaiming(const char* name) {
  const std::vector<std::uint8_t> bytes = Fixture(name);
  if (std::string_view(name).ends_with(".pcx")) {
    pageview::CPCXPic pcx;
    return pcx.LoadFromMemory(bytes) == 1;
  }
  pageview::CPic picture;
  return picture.LoadFromMemory(bytes) == 1;
}

void BM_LoadClaimingPicture(benchmark::State& state) {
  benchsupport::OffscreenQtApp("bench_large_pictures");
  const char* name = kClaiming[state.range(0)];
  state.SetLabel(name);
  for (auto _ : state) benchmark::DoNotOptimize(LoadClaiming(name));
}
BENCHMARK(BM_LoadClaimingPicture)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Each claiming file loaded once in this process: what the peak resident
// size grew by.
int RunClaimMemory() {
  platform::KeepFreedMemoryForReuse();
  benchsupport::OffscreenQtApp("bench_large_pictures");
  const double first = static_cast<double>(platform::PeakResidentBytes()) / (1 << 20);
  for (const char* name : kClaiming) {
    const double before = static_cast<double>(platform::PeakResidentBytes()) / (1 << 20);
    QElapsedTimer clock;
    clock.start();
    const bool loaded = LoadClaiming(name);
    const qint64 ms = clock.elapsed();
    std::printf("%-18s %s in %lld ms, peak resident size +%.1f MiB\n", name, loaded ? "loaded" : "refused",
                static_cast<long long>(ms), static_cast<double>(platform::PeakResidentBytes()) / (1 << 20) - before);
  }
  std::printf("peak resident size grew by %.1f MiB in all\n",
              static_cast<double>(platform::PeakResidentBytes()) / (1 << 20) - first);
  return 0;
}

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The processor time of the calling thread in milliseconds.
double ThreadProcessorMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The document in the program's window for `seconds`, the page window at
// the zoom (per mille); 0 when it opened, showed its pages and lived.
int RunWindow(int seconds, const std::function<std::unique_ptr<document::CEFADDoc>()>& make, int zoom = 0) {
  platform::KeepFreedMemoryForReuse();
  QApplication& qapp = benchsupport::OffscreenQtApp("bench_large_pictures");
  const double atStart = ProcessorSeconds();
  std::random_device rd;
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("efad_bench_pictures_" + std::to_string(rd()));
  for (const char* d : {"program", "temp"}) std::filesystem::create_directories(root / d);
  const std::filesystem::path path = root / "pictures.vtd";
  int result = 1;
  {
    std::unique_ptr<document::CEFADDoc> written = make();
    if (!written || !written->OnSaveDocument(platform::Utf8ToGbk(path.string()))) {
      std::fprintf(stderr, "the document could not be written\n");
      return 1;
    }
  }
  {
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter scoped(prompter);
    platform::MemoryProfileStore profile;
    app::StartOptions options;
    options.programFolder = root / "program";
    options.tempFolder = root / "temp";
    options.profile = &profile;
    app::CEFADApp theApp;
    const double beforeOpen = ProcessorSeconds();
    if (theApp.InitInstance({}, options)) {
      document::CEFADDoc* doc = theApp.OpenDocumentFile(platform::Utf8ToGbk(path.string()));
      app::CChildFrame* frame = doc ? theApp.MainFrame()->WindowOf(doc) : nullptr;
      if (frame && frame->PageView()) {
        theApp.MainFrame()->resize(1280, 1000);
        theApp.MainFrame()->show();
        frame->showMaximized();
        frame->StaticSplitter()->SetViewMode(2);
        frame->SetActiveView(frame->PageView());
        if (zoom > 0) frame->PageView()->SetZoom(zoom, zoom);
        qapp.processEvents();
        frame->PageView()->repaint();
        const double opened = ProcessorSeconds();
        // The probe: a timer of 5 ms whose events wait as long as the
        // window keeps input waiting.
        QTimer probe;
        QElapsedTimer clock;
        // Also the processor time the window's thread took between two of
        // its events: what the wait owes to the window itself, and not to
        // a machine busy with other work.
        qint64 last = -1, longest = 0;
        double lastBusy = 0, longestBusy = 0;
        std::vector<std::pair<qint64, qint64>> waits;  // (wait, when) of the longest
        QObject::connect(&probe, &QTimer::timeout, [&] {
          const qint64 at = clock.elapsed();
          const double busy = ThreadProcessorMs();
          if (last >= 0) {
            longest = std::max(longest, at - last);
            longestBusy = std::max(longestBusy, busy - lastBusy);
            if (at - last > 40) waits.emplace_back(at - last, at);
          }
          last = at;
          lastBusy = busy;
        });
        probe.setTimerType(Qt::PreciseTimer);
        clock.start();
        probe.start(5);
        QTimer::singleShot(seconds * 1000, &qapp, &QApplication::quit);
        QApplication::exec();
        const double ran = ProcessorSeconds() - opened;
        std::printf("longest wait between the probe's events %lld ms (the window's thread busy %.1f ms at most)\n",
                    static_cast<long long>(longest), longestBusy);
        std::sort(waits.rbegin(), waits.rend());
        if (!waits.empty()) {
          std::printf("waits over 40 ms: %zu; the longest (ms, at ms):", waits.size());
          for (std::size_t i = 0; i < waits.size() && i < 5; ++i)
            std::printf(" %lld at %lld", static_cast<long long>(waits[i].first),
                        static_cast<long long>(waits[i].second));
          std::printf("\n");
        }
        std::printf("opened in %.2f s of processor time (user+sys)\n", opened - beforeOpen);
        std::printf("animations for %d s: %.2f s of processor time (user+sys), %.1f %% of one processor\n", seconds,
                    ran, 100.0 * ran / seconds);
        std::printf("peak resident size %.1f MiB\n", static_cast<double>(platform::PeakResidentBytes()) / (1 << 20));
        std::printf("total processor time %.2f s (user+sys)\n", ProcessorSeconds() - atStart);
        result = 0;
      } else {
        std::fprintf(stderr, "the document did not open in the page window\n");
      }
    }
    theApp.ExitInstance();
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--print-document") == 0) {
    benchsupport::OffscreenQtApp("bench_large_pictures");
    std::unique_ptr<document::CEFADDoc> doc = LargePictureDocument(false, 90);
    return doc && doc->OnSaveDocument(platform::Utf8ToGbk(argv[2])) ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--claim-memory") == 0) return RunClaimMemory();
  if (argc == 3 && std::strcmp(argv[1], "--window") == 0)
    return RunWindow(std::max(1, std::atoi(argv[2])), [] { return LargePictureDocument(false); });
  if (argc == 3 && std::strcmp(argv[1], "--filled-window") == 0)
    return RunWindow(std::max(1, std::atoi(argv[2])), [] { return LargePictureDocument(true); });
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--box-window") == 0) {
    const char* name = argc == 5 ? argv[4] : kFixtures[3];
    return RunWindow(
        std::max(1, std::atoi(argv[2])), [name] { return OneBoxDocument(name); }, std::atoi(argv[3]));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
