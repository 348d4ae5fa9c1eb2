// Both drawing scripts of Zentrix for roads of 100, 300 and 1,000 kilometres:
// the process rows, the distribution table script (one drawing a kilometre)
// and the per-kilometre quantity table script. The distribution program's
// results are made once a length by tools/make_zentrix_road.py (stations
// every 20 m). The time a kilometre should stay the same from one length to
// the next: a run grows linearly with the road.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/launcher.h"
#include "platform/prompter.h"
#include "zentrix/scripts/distribution_script.h"
#include "zentrix/scripts/process_data.h"
#include "zentrix/scripts/quantity_script.h"

namespace {

namespace fs = std::filesystem;

const fs::path& RoadFolder(int km) {
  static std::map<int, fs::path> folders;
  auto it = folders.find(km);
  if (it != folders.end()) return it->second;
  fs::path dir = fs::temp_directory_path() / ("zentrix_bench_road" + std::to_string(km));
  fs::remove_all(dir);
  std::string cmd = std::string("python3 '") + EFAD_SOURCE_DIR + "/tools/make_zentrix_road.py' '" + dir.string() +
                    "' 0 " + std::to_string(km) + " 20";
  if (std::system(cmd.c_str()) != 0) std::abort();
  return folders.emplace(km, dir).first->second;
}

void FreshJob(const fs::path& road, const fs::path& job) {
  fs::remove_all(job);
  fs::create_directories(job);
  for (const auto& e : fs::directory_iterator(road))
    if (e.path().filename() != "expected.txt") fs::copy_file(e.path(), job / e.path().filename());
}

void BM_BothScripts(benchmark::State& state) {
  const int km = static_cast<int>(state.range(0));
  const fs::path& road = RoadFolder(km);
  platform::ScriptedPrompter prompter;
  platform::RecordingLauncher launcher;
  platform::ScopedPrompter sp(prompter);
  platform::ScopedLauncher sl(launcher);
  const fs::path job = fs::temp_directory_path() / "zentrix_bench_job";
  std::size_t scriptBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshJob(road, job);
    state.ResumeTiming();
    bool ok = zentrix::scripts::PrepareProcessData(job);
    zentrix::scripts::DistributionScriptRun run(job);
    ok = ok && run.WriteDistributionTableScript();
    ok = ok && zentrix::scripts::WritePerKmQuantityScript(job);
    if (!ok) {
      state.SkipWithError("script run failed");
      break;
    }
    scriptBytes = run.Script().Size();
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["script_MB"] = static_cast<double>(scriptBytes) / 1e6;
  state.counters["per_km"] = benchmark::Counter(static_cast<double>(km) * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  fs::remove_all(job);
}
BENCHMARK(BM_BothScripts)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
