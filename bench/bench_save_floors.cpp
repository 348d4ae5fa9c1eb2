// Saving and replacing beside the system's own tools, each pair in one run.
// Two 100,000-line documents: a ruled one with print-control codes and soft
// returns (as in the text-part benchmark) and the message catalogue text.
//   own, own-prose  a save in the own text form (a temporary file written,
//          synced once, renamed over the name, the folder synced) against
//          `cat` of the saved bytes into a new file followed by `sync` of
//          that file;
//   own-write  the ruled document written into a new file without the
//          sync, the rename and the rest of a save, against `cat` alone;
//   each own pair also against the copy `cat` makes done in this process
//          (no process started), synced or not as the pair;
//   lzhuf, lzhuf-prose  a save in the LZHUF coded form with a password
//          against `gzip -6` of the own form's bytes into a new file
//          followed by `sync` of it;
//   replace  quick replace of a word all through the catalogue text (in
//          memory, one undo record per replacement) against `sed` making
//          the same replacement from file to file.
// The sides run alternately after one warm-up each; every line gives the
// medians of the wall times and of the processor times (ours: this
// process, all its threads; theirs: the shell and its commands) and the
// medians of the per-round ratios. Arguments: the rounds (default 7) and
// the names of the groups to run (own, own-write, lzhuf, replace; default
// all).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/coded_file_stream.h"
#include "document/files/doc_text_part.h"
#include "document/files/settings_blobs.h"
#include "editing/search_replace.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "textcore/archive.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kLines = 100000;

// Wall and processor time of one piece of work (the processor time of this
// process, all its threads, or of the children it waited for).
struct Times {
  double wall = 0;
  double cpu = 0;
};

double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return sec(u.ru_utime) + sec(u.ru_stime);
}

Times Measure(int who, const std::function<void()>& work) {
  const double cpu = CpuSeconds(who);
  const auto start = std::chrono::steady_clock::now();
  work();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {wall, CpuSeconds(who) - cpu};
}

// Runs the command through the shell and waits for it. The file it makes
// is made new: one left by the round before goes first, unmeasured.
Times RunShell(const std::string& command, const fs::path& makes) {
  std::error_code ec;
  fs::remove(makes, ec);
  return Measure(RUSAGE_CHILDREN, [&] {
    pid_t pid = 0;
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      std::perror("posix_spawn");
      std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "failed: %s\n", command.c_str());
      std::exit(1);
    }
  });
}

// What `cat` does, without starting a process: the file read and written
// into a new file in pieces of 128 KiB, then synced when asked.
Times CopyInProcess(const fs::path& from, const fs::path& to, bool sync) {
  std::error_code ec;
  fs::remove(to, ec);
  return Measure(RUSAGE_SELF, [&] {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) std::exit(1);
    static std::vector<char> buffer(128 * 1024);
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
      if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) std::exit(1);
    if (sync && ::fsync(out) != 0) std::exit(1);
    ::close(in);
    ::close(out);
  });
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Compare(const char* name, int rounds, const std::function<Times()>& ours, const std::function<Times()>& floor,
             const char* floorName, const std::function<std::string()>& note) {
  ours();  // warms the caches and the page cache
  floor();
  std::vector<double> wa, wb, wr, ca, cb, cr;
  for (int i = 0; i < rounds; ++i) {
    const Times a = ours();
    const Times b = floor();
    wa.push_back(a.wall);
    wb.push_back(b.wall);
    wr.push_back(a.wall / b.wall);
    ca.push_back(a.cpu);
    cb.push_back(b.cpu);
    cr.push_back(a.cpu / std::max(b.cpu, 1e-6));
  }
  std::printf("%-9s wall: ours %7.1f ms, %-11s %7.1f ms, ratio %.2f | cpu: ours %7.1f ms, %s %7.1f ms, ratio %.2f\n",
              name, Median(wa) * 1e3, floorName, Median(wb) * 1e3, Median(wr), Median(ca) * 1e3, floorName,
              Median(cb) * 1e3, Median(cr));
  std::printf("          (medians of %d alternated rounds; ratios are medians of the per-round ratios) %s\n", rounds,
              note().c_str());
  std::fflush(stdout);
}

void Configure(document::CEFADDoc& doc, bool lzhuf) {
  doc.m_password.fill(0);
  document::theAppSettings.storageMode = document::kStorageNormal;
  doc.m_fontSizeTable = document::kDosFontSizes;
  doc.m_fileCoding = lzhuf ? document::kCodingLzhuf : document::kCodingPlain;
  if (lzhuf) benchsupport::SetBenchPassword(doc);
}

std::uintmax_t SizeOf(const fs::path& p) {
  std::error_code ec;
  return fs::file_size(p, ec);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  auto wanted = [&](const char* name) {
    if (argc <= 2) return true;
    for (int i = 2; i < argc; ++i)
      if (std::string(argv[i]) == name) return true;
    return false;
  };
  char pattern[] = "/tmp/efad-save-floors-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path dir = pattern;
  const fs::path own = dir / "own.vtd", ownCopy = dir / "own-copy.vtd";
  const fs::path coded = dir / "coded.vtd", gz = dir / "own.gz";
  auto q = [](const fs::path& p) {
    std::string quoted(1, '\'');
    quoted += p.string();
    quoted += '\'';
    return quoted;
  };

  // The ruled document, and the message catalogue as a document of its own
  // (plain text that codes about as well as gzip's own).
  document::CEFADDoc doc;
  benchsupport::FillRuledDocument(doc, kLines);
  const std::vector<std::string> catalogue = benchsupport::CatalogueLines(kLines);
  document::CEFADDoc prose;
  prose.m_lines.RemoveAll();
  for (const std::string& l : catalogue) prose.m_lines.Add("\n" + l);
  prose.m_lines.ResetModifiedRange();

  auto save = [&](document::CEFADDoc& d, const fs::path& to, bool lzhuf) {
    Configure(d, lzhuf);
    return Measure(RUSAGE_SELF, [&] {
      if (!d.OnSaveDocument(to.string())) {
        std::fprintf(stderr, "save failed\n");
        std::exit(1);
      }
    });
  };
  auto sizes = [&](const fs::path& a, const fs::path& b) {
    return [=] { return std::to_string(SizeOf(a)) + " bytes to " + std::to_string(SizeOf(b)); };
  };
  auto catSync = [&](const fs::path& from, const fs::path& to) {
    return [=] { return RunShell("cat " + q(from) + " > " + q(to) + " && sync " + q(to), to); };
  };
  auto gzipSync = [&](const fs::path& from, const fs::path& to) {
    return [=] { return RunShell("gzip -6 < " + q(from) + " > " + q(to) + " && sync " + q(to), to); };
  };
  const fs::path proseOwn = dir / "prose.vtd", proseCopy = dir / "prose-copy.vtd";
  const fs::path proseCoded = dir / "prose-coded.vtd", proseGz = dir / "prose.gz";
  save(doc, own, false);
  save(prose, proseOwn, false);

  if (wanted("own")) {
    Compare(
        "own", rounds, [&] { return save(doc, own, false); }, catSync(own, ownCopy), "cat+sync",
        [&] { return "ruled document, " + std::to_string(SizeOf(own)) + " bytes, each side synced once"; });
    Compare(
        "own", rounds, [&] { return save(doc, own, false); },
        [&] { return CopyInProcess(own, ownCopy, true); }, "copy+fsync",
        [&] { return "ruled document; the floor copies as cat does, in this process, and syncs the copy"; });
    Compare(
        "own-prose", rounds, [&] { return save(prose, proseOwn, false); }, catSync(proseOwn, proseCopy), "cat+sync",
        [&] { return "catalogue text, " + std::to_string(SizeOf(proseOwn)) + " bytes, each side synced once"; });
  }
  if (wanted("own-write")) {
    // The writing alone: the text part and the rest of the document into a
    // new file, neither side synced.
    // A file whose flushes leave the disk alone, as a save's does.
    struct UnsyncedFile : platform::CFile {
      void Flush() override {}
    };
    auto write = [&](document::CEFADDoc& d, const fs::path& to) {
      Configure(d, false);
      std::error_code ec;
      fs::remove(to, ec);
      return Measure(RUSAGE_SELF, [&] {
        UnsyncedFile file;
        if (!file.Open(to, platform::CFile::modeCreate | platform::CFile::modeWrite)) std::exit(1);
        textcore::Archive ar(file, textcore::Archive::store);
        d.Serialize(ar);
        ar.Close();
        file.Close();
      });
    };
    auto cat = [&](const fs::path& from, const fs::path& to) {
      return [=] { return RunShell("cat " + q(from) + " > " + q(to), to); };
    };
    const fs::path written = dir / "written.vtd";
    Compare(
        "own-write", rounds, [&] { return write(doc, written); }, cat(own, ownCopy), "cat",
        [&] { return "ruled document, " + std::to_string(SizeOf(written)) + " bytes, not synced"; });
    Compare(
        "own-write", rounds, [&] { return write(doc, written); },
        [&] { return CopyInProcess(own, ownCopy, false); }, "copy",
        [&] { return "ruled document, not synced; the floor copies as cat does, in this process"; });
  }
  if (wanted("lzhuf")) {
    Compare(
        "lzhuf", rounds, [&] { return save(doc, coded, true); }, gzipSync(own, gz), "gzip-6+sync",
        [&] { return "ruled document: LZHUF " + sizes(own, coded)() + ", gzip to " + std::to_string(SizeOf(gz)); });
    Compare(
        "lzhuf-prose", rounds, [&] { return save(prose, proseCoded, true); }, gzipSync(proseOwn, proseGz),
        "gzip-6+sync", [&] {
          return "catalogue text: LZHUF " + sizes(proseOwn, proseCoded)() + ", gzip to " +
                 std::to_string(SizeOf(proseGz));
        });
  }
  if (wanted("replace")) {
    const fs::path text = dir / "text.txt", replaced = dir / "replaced.txt";
    {
      std::ofstream out(text, std::ios::binary);
      for (const std::string& l : catalogue) out << l << '\n';
    }
    const std::string word = platform::G("文件"), replacement = platform::G("档案");
    std::unique_ptr<document::CEFADDoc> target;
    benchsupport::QuietSearchDialog dialog;
    auto replaceAll = [&] {
      target = std::make_unique<document::CEFADDoc>();
      target->m_lines.RemoveAll();
      for (const std::string& l : catalogue) target->m_lines.Add("\n" + l);
      target->m_lines.ResetModifiedRange();
      editing::TheSearchState() = editing::SearchState{};
      document::CommandStatusText() = document::ReadyStatusText();
      dialog.line = 0;
      dialog.column = 0;
      editing::FindReplaceRequest r;
      r.kind = 7;
      r.dialog = &dialog;
      r.searchText = word;
      r.replacementText = replacement;
      r.wrap = 1;
      return Measure(RUSAGE_SELF, [&] { editing::SearchDialogCallback(*target, r); });
    };
    auto sed = [&] {
      return RunShell("LC_ALL=C sed 's/" + word + "/" + replacement + "/g' " + q(text) + " > " + q(replaced), replaced);
    };
    Compare("replace", rounds, replaceAll, sed, "sed", [&] {
      int hits = 0;
      for (int i = 0; i < target->m_lines.GetSize(); ++i)
        for (std::size_t at = target->m_lines.Text(i).find(replacement); at != std::string_view::npos;
             at = target->m_lines.Text(i).find(replacement, at + 2))
          ++hits;
      return std::to_string(hits) + " replacements in " + std::to_string(SizeOf(text)) + " bytes, in memory";
    });
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
