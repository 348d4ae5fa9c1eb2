// EFAD2000's start-up to an open, painted main window on a document of
// 100,000 lines (offscreen): the command line, the folders, the settings, the
// main window with its bars and the document's window with its lines.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/shell/efad_app.h"
#include "app/shell/main_frame.h"
#include "bench_support.h"
#include "platform/cp936.h"
#include "platform/profile_store.h"
#include "platform/prompter.h"
#include "platform/qt/qt_platform.h"

namespace {

void BM_StartUpWith100000Lines(benchmark::State& state) {
  QApplication& qapp = benchsupport::OffscreenQtApp("bench_app_startup");
  static const benchsupport::AppFolders folders(
      "efad_bench_start_",
      platform::G("第") + " " + platform::G("行：路基土石方数量计算表 K12+340 ～ K12+360 挖方 1234.5 填方 987.6"));
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scoped(prompter);
  for (auto _ : state) {
    platform::MemoryProfileStore profile;
    app::CEFADApp theApp;
    if (!theApp.InitInstance({folders.document.string()}, folders.Options(profile)))
      state.SkipWithError("start-up failed");
    qapp.processEvents();
    theApp.MainFrame()->repaint();
    benchmark::DoNotOptimize(theApp.MainFrame()->ActiveDocument());
    state.PauseTiming();
    theApp.ExitInstance();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpWith100000Lines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
