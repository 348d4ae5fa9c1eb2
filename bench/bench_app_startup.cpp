// EFAD2000's start-up to an open, painted main window on a document of
// 100,000 lines (offscreen): the command line, the folders, the settings, the
// main window with its bars and the document's window with its lines.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/efad_app.h"
#include "app/main_frame.h"
#include "platform/cp936.h"
#include "platform/profile_store.h"
#include "platform/prompter.h"
#include "platform/qt_platform.h"

namespace {

QApplication& Qt() {
  static int argc = 1;
  static char name[] = "bench_app_startup";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  static const bool installed = (platform::InstallQtPlatform(), true);
  (void)installed;
  return *app;
}

struct Folders {
  std::filesystem::path root, document;
  Folders() {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / ("efad_bench_start_" + std::to_string(rd()));
    for (const char* d : {"program", "temp", "instance"}) std::filesystem::create_directories(root / d);
    document = root / "big.txt";
    std::ofstream out(document, std::ios::binary);
    const std::string line =
        platform::G("第") + " " + platform::G("行：路基土石方数量计算表 K12+340 ～ K12+360 挖方 1234.5 填方 987.6");
    for (int i = 0; i < 100000; ++i) out << line << i << "\r\n";
  }
  ~Folders() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

void BM_StartUpWith100000Lines(benchmark::State& state) {
  QApplication& qapp = Qt();
  static Folders folders;
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scoped(prompter);
  for (auto _ : state) {
    platform::MemoryProfileStore profile;
    app::StartOptions o;
    o.programFolder = folders.root / "program";
    o.tempFolder = folders.root / "temp";
    o.instanceFolder = folders.root / "instance";
    o.profile = &profile;
    app::CEFADApp theApp;
    if (!theApp.InitInstance({folders.document.string()}, o)) state.SkipWithError("start-up failed");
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
