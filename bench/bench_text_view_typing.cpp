// Typing into the middle of a document of 100,000 lines through the text
// window (offscreen): each character goes in as a keystroke does, through
// the window's typing with its undo record, the layout is brought up to date
// for the changed line and the window repaints. Reported per keystroke as
// wall time, the CPU time of the typing thread and that of the whole process
// (Qt may hand large fills to its own threads); the goal is under 0.2 ms of
// CPU a keystroke.
//
// Two ways to end a keystroke:
// - Type10000CharactersIntoTheMiddle, as measured from the start: the window
//   repaints all of itself (repaint()), as after being uncovered, and the
//   page window's re-layout never gets its idle step: each key measures its
//   own line again (in place when its height stays) or drops the layout
//   from its page, and the layout is brought up to the caret's page again.
// - ...AsTheEventLoopDoes: what the program does before the next key arrives.
//   Its event loop delivers the events the key posted, among them the update
//   requests, so only the parts of the windows the key changed are painted;
//   and when the queue is empty, as it is between a typist's keys, the page
//   window's idle step finishes the re-layout a key started (run here once
//   after a key, only while one waits). The background pagination of the
//   pages past the caret, which gives way to input, is counted in neither.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/shell/child_frame.h"
#include "app/shell/efad_app.h"
#include "app/shell/main_frame.h"
#include "app/textview/splitters.h"
#include "app/textview/text_view.h"
#include "bench_support.h"
#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"
#include "platform/profile_store.h"
#include "platform/prompter.h"
#include "platform/qt/qt_platform.h"

namespace {

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

enum class KeyEnd { kWholeWindowRepaint, kAsTheEventLoopDoes };

void TypeIntoTheMiddle(benchmark::State& state, KeyEnd end) {
  QApplication& qapp = benchsupport::OffscreenQtApp("bench_text_view_typing");
  static const benchsupport::AppFolders folders(
      "efad_bench_typing_", platform::G("路基土石方数量计算表 K12+340 ～ K12+360 挖方 1234.5 填方 987.6 第"));
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scoped(prompter);
  platform::MemoryProfileStore profile;
  app::CEFADApp theApp;
  if (!theApp.InitInstance({folders.document.string()}, folders.Options(profile))) {
    state.SkipWithError("start-up failed");
    return;
  }
  document::CEFADDoc* doc = theApp.MainFrame()->ActiveDocument();
  app::CChildFrame* frame = doc ? theApp.MainFrame()->WindowOf(doc) : nullptr;
  if (!frame) {
    state.SkipWithError("no document window");
    return;
  }
  theApp.MainFrame()->resize(1280, 900);
  theApp.MainFrame()->show();
  frame->showMaximized();
  frame->StaticSplitter()->SetViewMode(3);
  qapp.processEvents();
  app::CEFADView* view = frame->FirstTextView();
  view->setFocus();
  view->SetCaretPosition(0, 50000);
  doc->LayOutTo(50000, 1);
  pageview::CMainView* page = frame->PageView();
  const std::string chinese = platform::G("中");
  const int n = 10000;
  double wall = 0, threadCpu = 0, processCpu = 0;
  for (auto _ : state) {
    const auto wall0 = std::chrono::steady_clock::now();
    const double thread0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < n; ++i) {
      // A line at a time: ten Chinese characters and ten letters, then Enter.
      if (i % 21 == 20) view->ExecuteCommand(app::MakeCommandCode('5', '1'));
      else view->InsertTextAtCaret(i % 21 < 10 ? std::string_view(chinese) : std::string_view("a"));
      doc->RelayoutChangedLines();
      doc->LayOutTo(view->CommandLine(), 1);
      if (end == KeyEnd::kWholeWindowRepaint) {
        view->repaint();
      } else {
        if (page && (page->m_nPendingLayout & 1)) page->OnIdleUpdateCmdUI();
        QCoreApplication::sendPostedEvents();
      }
    }
    processCpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    threadCpu += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  }
  const double keys = static_cast<double>(n) * static_cast<double>(state.iterations());
  state.counters["wall_ms_per_key"] = 1e3 * wall / keys;
  state.counters["cpu_ms_per_key"] = 1e3 * threadCpu / keys;
  state.counters["process_cpu_ms_per_key"] = 1e3 * processCpu / keys;
  state.counters["chars_per_second"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["lines"] = doc->m_lines.GetSize();
  for (int i = 0; i < 4; ++i) prompter.Answer(platform::IDNO);  // keep the file as it was
  theApp.ExitInstance();
}
void BM_Type10000CharactersIntoTheMiddle(benchmark::State& state) {
  TypeIntoTheMiddle(state, KeyEnd::kWholeWindowRepaint);
}
void BM_Type10000CharactersIntoTheMiddleAsTheEventLoopDoes(benchmark::State& state) {
  TypeIntoTheMiddle(state, KeyEnd::kAsTheEventLoopDoes);
}
BENCHMARK(BM_Type10000CharactersIntoTheMiddle)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(BM_Type10000CharactersIntoTheMiddleAsTheEventLoopDoes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
