// Both drawing scripts of Zentrix for a 100-kilometre road: the process rows,
// the distribution table script (one drawing a kilometre) and the
// per-kilometre quantity table script. The distribution program's results
// are made once by tools/make_zentrix_road.py (stations every 20 m).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/launcher.h"
#include "platform/prompter.h"
#include "zentrix/scripts/distribution_script.h"
#include "zentrix/scripts/process_data.h"
#include "zentrix/scripts/quantity_script.h"

namespace {

namespace fs = std::filesystem;

const fs::path& RoadFolder() {
  static const fs::path folder = [] {
    fs::path dir = fs::temp_directory_path() / "zentrix_bench_road100";
    fs::remove_all(dir);
    std::string cmd =
        std::string("python3 '") + EFAD_SOURCE_DIR + "/tools/make_zentrix_road.py' '" + dir.string() + "' 0 100 20";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return dir;
  }();
  return folder;
}

void FreshJob(const fs::path& job) {
  fs::remove_all(job);
  fs::create_directories(job);
  for (const auto& e : fs::directory_iterator(RoadFolder()))
    if (e.path().filename() != "expected.txt") fs::copy_file(e.path(), job / e.path().filename());
}

void BM_BothScripts100Km(benchmark::State& state) {
  platform::ScriptedPrompter prompter;
  platform::RecordingLauncher launcher;
  platform::ScopedPrompter sp(prompter);
  platform::ScopedLauncher sl(launcher);
  const fs::path job = fs::temp_directory_path() / "zentrix_bench_job";
  std::size_t scriptBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshJob(job);
    state.ResumeTiming();
    bool ok = zentrix::scripts::PrepareProcessData(job);
    zentrix::scripts::DistributionScriptRun run(job);
    ok = ok && run.WriteDistributionTableScript();
    ok = ok && zentrix::scripts::WritePerKmQuantityScript(job);
    if (!ok) {
      state.SkipWithError("script run failed");
      break;
    }
    scriptBytes = run.Script().Bytes().size();
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["script_MB"] = static_cast<double>(scriptBytes) / 1e6;
  state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  fs::remove_all(job);
}
BENCHMARK(BM_BothScripts100Km)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
