// Opening and saving a 100,000-line GBK document (about 3 MB, with
// print-control codes, soft returns and ruled tables) held in memory: in the
// own text form, in the LZHUF coded form with a password and in the
// separated form. Bytes processed are the bytes of the document's text
// (each line with CR LF), whatever the form's file holds.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/coded_file_stream.h"
#include "document/files/coded_header.h"
#include "document/files/doc_text_part.h"
#include "document/files/settings_blobs.h"
#include "platform/cfile.h"
#include "textcore/archive.h"

namespace {

constexpr int kLines = 100000;

std::string Save(document::CEFADDoc& doc) {
  platform::CMemFile file;
  textcore::Archive ar(file, textcore::Archive::store);
  doc.SerializeText(ar);
  ar.Close();
  return std::string(file.Data().begin(), file.Data().end());
}

// Form 0: the own text form (a long text with codes gets the marker line;
// the DOS font-size table keeps the settings record and with it the
// separated form away). Form 1: the LZHUF coded form with a password.
// Form 2: the separated form.
void Configure(document::CEFADDoc& doc, int form) {
  doc.m_password.fill(0);
  document::theAppSettings.storageMode = form == 2 ? document::kStorageSeparated : document::kStorageNormal;
  if (form == 0) doc.m_fontSizeTable = document::kDosFontSizes;
  if (form == 1) {
    doc.m_fileCoding = document::kCodingLzhuf;
    benchsupport::SetBenchPassword(doc);
  }
}

void BM_SaveDocument(benchmark::State& state) {
  const int form = static_cast<int>(state.range(0));
  document::CEFADDoc doc;
  const std::int64_t textBytes = benchsupport::FillRuledDocument(doc, kLines);
  Configure(doc, form);
  std::size_t size = 0;
  for (auto _ : state) {
    std::string bytes = Save(doc);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * textBytes);
  state.counters["file_bytes"] = static_cast<double>(size);
}

void BM_OpenDocument(benchmark::State& state) {
  const int form = static_cast<int>(state.range(0));
  document::CEFADDoc source;
  const std::int64_t textBytes = benchsupport::FillRuledDocument(source, kLines);
  Configure(source, form);
  const std::string bytes = Save(source);
  const std::array<std::uint8_t, 16> key = source.m_fileKey;
  for (auto _ : state) {
    document::CEFADDoc doc;
    doc.m_lines.RemoveAll();
    Configure(doc, form);
    doc.m_fileKey = key;
    platform::CMemFile file(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    textcore::Archive ar(file, textcore::Archive::load);
    benchmark::DoNotOptimize(doc.SerializeText(ar));
    if (doc.m_lines.GetSize() != kLines) state.SkipWithError("lines lost");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * textBytes);
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

}  // namespace

BENCHMARK(BM_SaveDocument)->Arg(0)->Arg(1)->Arg(2)->ArgName("form")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDocument)->Arg(0)->Arg(1)->Arg(2)->ArgName("form")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
