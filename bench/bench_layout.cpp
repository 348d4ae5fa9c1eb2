// Layout of a long document: a 100,000-line GBK text with codes and ruled
// table rows (about 3.5 MB) opened from its file and laid out into pages,
// cold, and the same text 2,000,000 lines long (the cost of a line should not
// grow with the length); then one typed character in the middle and the
// layout brought up to date again, as the page window does after every key.
// The memory counter is the growth of the resident set while the document
// is open.
//
// Beside the opening, the floor it is held against, in the same run: iconv
// converting the same file from GBK to UTF-8. "x_iconv" is the opening's
// processor time over that of the iconv program (`iconv -c -f GBK -t UTF-8
// file >/dev/null`, its start included; -c because the codes are no GBK);
// "x_iconv_call" the same over glibc's iconv(3) converting the file read
// whole, without a program's start. Both take the average of the openings;
// "x_iconv_first" is the first opening's alone (over the iconv program), the
// one a user meets, who opens a document in a program just started: it pays
// for all the memory it touches fresh, where the later openings reuse memory
// the earlier ones gave back. The program's start has already filled Qt's
// font database and laid out a new empty document in the default font
// before its user can open anything (costs the start's own measures count),
// so the benchmark does the same before its openings
// (benchsupport::DoWhatTheStartDoes). "x_iconv_first_cold" is the first
// opening of a process that did nothing of this, as a fresh process of this
// program measures it (the median of three): the opening's share of the
// start's one-time costs is the difference. BM_IconvSameBytes shows the
// call alone.
// "fresh_memory_share" is the share of the opening's processor time that
// merely touching as much fresh memory as the open document holds takes on
// this machine (pages the process never had cost far more than the work
// done in them on some virtual machines); "page_faults" the pages an
// opening faulted in, on average (the later openings reuse memory the
// first one had), "first_page_faults" those of the first opening and
// "first_page_faults_cold" those of the cold one; "first_ms" and
// "first_cold_ms" the processor time of the two.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench_support.h"
#include "document/doc_framework.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/qt/qt_platform.h"

extern "C" char** environ;

namespace {

using benchsupport::Code;

// The sample text (a program's message catalogue in Chinese) cut into lines
// of at most 36 bytes, with size, font and colour codes, table rows and
// page-number marks mixed in as documents have them.
std::string MakeText(std::size_t count) {
  const std::vector<std::string> sample = benchsupport::SamplePieces(36);
  const std::string rule = platform::G("┣━━━━━━╋━━━━━━╋━━━━━━┫");
  const std::string bar = platform::G("┃");
  std::string text;
  text.reserve(count * 40);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& t = sample[i % sample.size()];
    switch (i % 10) {
      case 0: text += Code(0x92, 0x85) + t; break;
      case 1:
        text += "^#FC((200,0,0))" + t.substr(0, 12) + "^#-FC()" + t.substr(std::min<std::size_t>(12, t.size()));
        break;
      case 2: text += rule; break;
      case 3: text += bar + t.substr(0, 12) + bar + t.substr(std::min<std::size_t>(12, t.size()), 12) + bar; break;
      case 4: text += Code(0x92, 0x8A) + t; break;
      default: text += t; break;
    }
    text += "\r\n";
  }
  return text;
}

// A folder of the run's own for its sample files, made on first use in the
// temporary folder: two runs at once each write and open their own files,
// where one shared name had a run open a file another was still writing or
// had removed. The folder and what is in it go when the run ends, unless
// the run hands its file on (`--sample-file`).
class RunFolder {
 public:
  RunFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "bench_layout.XXXXXX").string();
    if (!mkdtemp(name.data())) {
      std::perror("bench_layout: cannot make a folder for the sample files");
      std::exit(1);
    }
    path_ = name;
  }
  ~RunFolder() {
    if (keep_) return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  void Keep() { keep_ = true; }

 private:
  std::filesystem::path path_;
  bool keep_ = false;
};

RunFolder& SampleFolder() {
  static RunFolder folder;
  return folder;
}

// The sample text of `lines` lines in a file of the run's folder (written
// when it is not there).
std::filesystem::path SampleFile(std::size_t lines = 100000) {
  const auto path = SampleFolder().Path() / ("sample_" + std::to_string(lines) + ".txt");
  if (!std::filesystem::exists(path)) std::ofstream(path, std::ios::binary) << MakeText(lines);
  return path;
}

// Page faults of the process so far.
long PageFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4;
}

// Processor time of the calling thread, in seconds.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// What `iconv -c -f GBK -t UTF-8 file >/dev/null` does: reads the file
// whole and converts it a buffer at a time, skipping what GBK cannot read
// (the codes). Returns the UTF-8 bytes made, 0 when iconv cannot convert.
std::size_t IconvFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  static char out[32768];
  char* from = bytes.data();
  std::size_t left = bytes.size();
  std::size_t made = 0;
  while (left > 0) {
    char* to = out;
    std::size_t room = sizeof out;
    const std::size_t result = iconv(cd, &from, &left, &to, &room);
    made += sizeof out - room;
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      if (left == 0) break;
      ++from;
      --left;
    }
  }
  iconv_close(cd);
  benchmark::DoNotOptimize(out);
  return made;
}

// Processor time (user and system) of one run of the iconv program over the
// file, output thrown away; negative when it cannot be run.
double IconvProgramSeconds(const std::string& path) {
  auto children = [] {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
  };
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = "iconv", c = "-c", f = "-f", gbk = "GBK", t = "-t", utf8 = "UTF-8", file = path;
  char* argv[] = {program.data(), c.data(), f.data(), gbk.data(), t.data(), utf8.data(), file.data(), nullptr};
  const double before = children();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "iconv", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return children() - before;
}

// Processor time of touching `kib` KiB of memory the process never had,
// a page at a time, in seconds.
double FreshMemorySeconds(long kib) {
  const std::size_t bytes = static_cast<std::size_t>(std::max(0L, kib)) * 1024;
  if (bytes == 0) return 0;
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return 0;
  const double start = ThreadSeconds();
  auto* bytesAt = static_cast<volatile char*>(memory);
  for (std::size_t at = 0; at < bytes; at += 4096) bytesAt[at] = 1;
  const double seconds = ThreadSeconds() - start;
  munmap(memory, bytes);
  return seconds;
}

// The median of `runs` measures.
template <typename Measure>
double Median(int runs, Measure measure) {
  std::vector<double> values;
  for (int i = 0; i < runs; ++i) values.push_back(measure());
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

document::DocumentList& Documents() {
  static document::DocumentList list{[] { return std::make_unique<document::CEFADDoc>(); }};
  return list;
}

// One opening of the file with everything laid out: its processor time and
// the pages it faulted in; seconds < 0 when it cannot be opened. The
// document stays open.
struct Opening {
  document::CEFADDoc* doc = nullptr;
  double seconds = -1;
  long faults = 0;
  long residentGrowthKiB = 0;
};

Opening OpenAndLayOut(const std::string& path) {
  Opening o;
  const long faultsBefore = PageFaults();
  const double start = ThreadSeconds();
  const long before = ResidentKiB();
  o.doc = static_cast<document::CEFADDoc*>(Documents().OpenDocumentFile(path, false));
  if (!o.doc) return o;
  o.doc->LayOutAll();
  o.residentGrowthKiB = ResidentKiB() - before;
  o.seconds = ThreadSeconds() - start;
  o.faults = PageFaults() - faultsBefore;
  return o;
}

// Run as `bench_layout --cold-opening FILE`: the program opens the file
// once in a process that has done nothing else but make its Qt application
// and writes "seconds faults" of that opening to its output.
constexpr const char* kColdOpeningSwitch = "--cold-opening";

int ColdOpening(const std::string& path) {
  benchsupport::OffscreenQtApp("bench_layout");
  const Opening o = OpenAndLayOut(path);
  if (o.seconds < 0) return 1;
  std::printf("%.9f %ld\n", o.seconds, o.faults);
  std::fflush(stdout);
  return 0;
}

// Run as `bench_layout --sample-file LINES`: writes the sample text of that
// many lines into a new folder of its own and prints the file's path, for
// measuring one opening alone (`--cold-opening`) under a profiler. The
// folder stays; whoever asked for it removes it.
constexpr const char* kSampleFileSwitch = "--sample-file";

int WriteSampleFile(const std::string& lines) {
  const long count = std::atol(lines.c_str());
  if (count <= 0) return 1;
  SampleFolder().Keep();
  std::printf("%s\n", SampleFile(static_cast<std::size_t>(count)).string().c_str());
  return 0;
}

struct ColdMeasure {
  double seconds = -1;
  long faults = 0;
};

// The cold opening of the file in a fresh process of this program;
// seconds < 0 when it cannot be run.
ColdMeasure ColdOpeningInFreshProcess(const std::string& path) {
  ColdMeasure m;
  int out[2];
  if (pipe(out) != 0) return m;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = "/proc/self/exe", flag = kColdOpeningSwitch, file = path;
  char* argv[] = {program.data(), flag.data(), file.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  if (spawned == 0) {
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text.clear();
  }
  close(out[0]);
  double seconds = 0;
  long faults = 0;
  if (std::sscanf(text.c_str(), "%lf %ld", &seconds, &faults) == 2) m = {seconds, faults};
  return m;
}

void BM_OpenAndLayOutEveryPage(benchmark::State& state) {
  benchsupport::DoWhatTheStartDoes("bench_layout", Documents());
  const auto lines = static_cast<std::size_t>(state.range(0));
  const std::string path = SampleFile(lines).string();
  long memory = 0;
  int pages = 0;
  double openSeconds = 0;
  double firstSeconds = -1;
  long faults = 0;
  long firstFaults = 0;
  for (auto _ : state) {
    const Opening o = OpenAndLayOut(path);
    if (o.seconds < 0) {
      state.SkipWithError("the sample cannot be opened");
      return;
    }
    pages = o.doc->GetPageCount();
    // The first opening shows the growth; later ones reuse what the
    // allocator kept from it.
    memory = std::max(memory, o.residentGrowthKiB);
    openSeconds += o.seconds;
    faults += o.faults;
    if (firstSeconds < 0) {
      firstSeconds = o.seconds;
      firstFaults = o.faults;
    }
    state.PauseTiming();
    Documents().Close(o.doc);
    state.ResumeTiming();
  }
  // The floors, measured after the openings on the same file.
  const double open = openSeconds / static_cast<double>(state.iterations());
  const double program = Median(5, [&] { return IconvProgramSeconds(path); });
  IconvFile(path);  // loads the converter once
  const double call = Median(5, [&] {
    const double start = ThreadSeconds();
    benchmark::DoNotOptimize(IconvFile(path));
    return ThreadSeconds() - start;
  });
  const double fresh = Median(3, [&] { return FreshMemorySeconds(memory); });
  std::vector<ColdMeasure> cold;
  for (int i = 0; i < 3; ++i) cold.push_back(ColdOpeningInFreshProcess(path));
  std::sort(cold.begin(), cold.end(), [](const ColdMeasure& a, const ColdMeasure& b) { return a.seconds < b.seconds; });
  const ColdMeasure coldMedian = cold[1];
  if (open > 0) state.counters["fresh_memory_share"] = fresh / open;
  if (program > 0) state.counters["x_iconv"] = open / program;
  if (program > 0 && firstSeconds >= 0) state.counters["x_iconv_first"] = firstSeconds / program;
  if (program > 0 && coldMedian.seconds >= 0) state.counters["x_iconv_first_cold"] = coldMedian.seconds / program;
  state.counters["first_ms"] = firstSeconds * 1e3;
  if (coldMedian.seconds >= 0) {
    state.counters["first_cold_ms"] = coldMedian.seconds * 1e3;
    state.counters["first_page_faults_cold"] = static_cast<double>(coldMedian.faults);
  }
  if (call > 0) state.counters["x_iconv_call"] = open / call;
  state.counters["pages"] = pages;
  state.counters["page_faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
  state.counters["first_page_faults"] = static_cast<double>(firstFaults);
  state.counters["open_document_MiB"] = static_cast<double>(memory) / 1024.0;
  // The cost of a line, to compare short and long documents: the layout is
  // linear when it stays the same.
  state.counters["us_per_line"] =
      benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()) / 1e6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (lines > 100000) std::filesystem::remove(path);  // 80 MB
}
BENCHMARK(BM_OpenAndLayOutEveryPage)->Unit(benchmark::kMillisecond)->Arg(100000)->Iterations(3);
BENCHMARK(BM_OpenAndLayOutEveryPage)->Unit(benchmark::kMillisecond)->Arg(1000000)->Iterations(1);
BENCHMARK(BM_OpenAndLayOutEveryPage)->Unit(benchmark::kMillisecond)->Arg(2000000)->Iterations(1);

// The floor alone: iconv of the 100,000-line file.
void BM_IconvSameBytes(benchmark::State& state) {
  const std::string path = SampleFile().string();
  std::size_t bytes = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bytes = IconvFile(path));
  if (bytes == 0) state.SkipWithError("iconv failed");
  state.counters["utf8_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_IconvSameBytes)->Unit(benchmark::kMillisecond);

void BM_LayoutAfterOneTypedCharacter(benchmark::State& state) {
  benchsupport::OffscreenQtApp("bench_layout");
  auto* doc = static_cast<document::CEFADDoc*>(Documents().OpenDocumentFile(SampleFile().string(), false));
  if (!doc) {
    state.SkipWithError("the sample cannot be opened");
    return;
  }
  doc->LayOutAll();
  const int line = doc->m_lines.GetSize() / 2 + 5;
  const std::string typed = platform::G("字");
  bool insert = true;
  for (auto _ : state) {
    // Typing and deleting by turns keeps the text as it was.
    if (insert) doc->InsertText(line, 4, typed);
    else doc->DeleteText(line, 4, 2);
    insert = !insert;
    doc->RelayoutChangedLines();
    doc->LayOutTo(line, 1);
    benchmark::DoNotOptimize(doc->GetLastLaidOutLine());
  }
  Documents().Close(doc);
}
BENCHMARK(BM_LayoutAfterOneTypedCharacter)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == kColdOpeningSwitch) return ColdOpening(argv[2]);
  if (argc == 3 && std::string_view(argv[1]) == kSampleFileSwitch) return WriteSampleFile(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
