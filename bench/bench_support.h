// What the benchmark programs share: an offscreen Qt application, what the
// program's start does before the user opens a document, the GBK sample
// text cut into pieces, print-control codes in their stored form, for
// the application's benchmarks a scratch folder with a large document and
// the start options that point there, and for the saving benchmarks the
// ruled document, the message catalogue's lines, the password of a coded
// save and a search dialog without a window.
#pragma once

#include <QApplication>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/shell/efad_app.h"
#include "document/doc_framework.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "editing/search_replace.h"
#include "platform/cp936.h"
#include "platform/profile_store.h"
#include "platform/qt/qt_platform.h"
#include "tests/support/quiet_search_dialog.h"

namespace benchsupport {

// The one Qt application of a benchmark program (offscreen unless the
// environment names a platform), with the platform's Qt services installed.
inline QApplication& OffscreenQtApp(const char* programName) {
  static int argc = 1;
  static std::string name = programName;
  static char* argv[] = {name.data(), nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = [] {
    auto* a = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!a) a = new QApplication(argc, argv);
    platform::InstallQtPlatform();
    return a;
  }();
  return *app;
}

// What the program's start does before its user can open a document, done
// once in the process, so that an opening measured after it pays what an
// opening in the started program pays and not the start's one-time costs
// (which the start's own measures count): Qt's font database filled by the
// start's own font enumeration, and a new empty document opened, laid out
// and closed, as the start shows one in its first window (which loads the
// default font the layout measures with). The font slots the enumeration
// fills in are put back as they were: the benchmarks lay out with the
// faces they always had.
inline void DoWhatTheStartDoes(const char* programName, document::DocumentList& documents) {
  static const bool done = [&] {
    OffscreenQtApp(programName);
    const auto fonts = document::theAppSettings.chineseFonts;
    const auto standIns = document::theChineseFaceStandIns;
    app::CEFADApp::EnumerateFonts();
    document::theAppSettings.chineseFonts = fonts;
    document::theChineseFaceStandIns = standIns;
    if (auto* doc = dynamic_cast<document::CEFADDoc*>(documents.OpenNewDocument())) {
      doc->LayOutAll();
      documents.Close(doc);
    }
    return true;
  }();
  (void)done;
}

// A two-byte code in its stored form.
inline std::string Code(int codeClass, int parameter) {
  return std::string{static_cast<char>(parameter), static_cast<char>(codeClass - 0x60)};
}

// The GBK sample text (a program's message catalogue in Chinese) cut at its
// line ends and into pieces of at most `maxBytes` on character boundaries.
inline std::vector<std::string> SamplePieces(std::size_t maxBytes) {
  std::ifstream in(EFAD_SOURCE_DIR "/tests/textcore/data/zh_CN_sample.gbk", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> pieces;
  std::string piece;
  for (std::size_t i = 0; i < all.size();) {
    const std::size_t n = static_cast<unsigned char>(all[i]) >= 0x80 ? 2 : 1;
    const bool lineEnd = all[i] == '\n' || all[i] == '\r';
    if (lineEnd || piece.size() + n > maxBytes) {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
      if (lineEnd) {
        ++i;
        continue;
      }
    }
    piece.append(all, i, n);
    i += n;
  }
  if (pieces.empty()) pieces.push_back(platform::G("中文"));
  return pieces;
}

// The ruled document of the saving benchmarks: `count` lines, half of them
// ruled table rows, the others a sentence (every fourth with two
// print-control codes before it); every seventh line from the fourth ends
// soft. Returns the bytes of its text, each line with CR LF.
inline std::int64_t FillRuledDocument(document::CEFADDoc& doc, int count) {
  const std::vector<std::string> rows = {
      platform::G("┌────┬────┬───┐"), platform::G("│K12+340 │1234.56 │789.01│"),
      platform::G("├────┼────┼───┤"), platform::G("│K12+360 │98.5    │12.25 │"),
      platform::G("└────┴────┴───┘"),
  };
  const std::string text = platform::G("本段挖方用于填方，余方弃于弃土场。");
  doc.m_lines.RemoveAll();
  std::int64_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    std::string line(1, i % 7 == 3 ? '\r' : '\n');
    if (i % 10 < 5) {
      line += rows[static_cast<std::size_t>(i % 5)];
    } else {
      if (i % 4 == 0) line += Code(0x92, 0x88) + Code(0x9B, 0x8A);
      line += text;
    }
    bytes += static_cast<std::int64_t>(line.size()) + 1;
    doc.m_lines.Add(std::move(line));
  }
  doc.m_lines.ResetModifiedRange();
  return bytes;
}

// The lines of the message catalogue (tests/document/data), a CR before a
// line's LF dropped, repeated to `count` lines.
inline std::vector<std::string> CatalogueLines(std::size_t count) {
  std::ifstream in(EFAD_SOURCE_DIR "/tests/document/data/zh_cn_coreutils.gbk", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> sample;
  for (std::size_t at = 0; at < all.size();) {
    std::size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    sample.push_back(std::move(line));
    at = end + 1;
  }
  std::vector<std::string> lines;
  while (!sample.empty() && lines.size() < count) lines.push_back(sample[lines.size() % sample.size()]);
  return lines;
}

// The password of the benchmarks' coded saves, in place of the document's.
inline void SetBenchPassword(document::CEFADDoc& doc) {
  doc.m_password.fill(0);
  const char pw[] = "BENCH PASSWORD";
  std::copy(pw, pw + sizeof pw - 1, doc.m_password.begin());
}

using QuietSearchDialog = testsupport::QuietSearchDialog;

// A scratch folder (program, temporary and instance folders) holding a text
// document of 100,000 numbered lines; removed at the end.
struct AppFolders {
  std::filesystem::path root, document;
  AppFolders(std::string_view prefix, const std::string& line) {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / (std::string(prefix) + std::to_string(rd()));
    for (const char* d : {"program", "temp"}) std::filesystem::create_directories(root / d);
    document = root / "big.txt";
    std::ofstream out(document, std::ios::binary);
    for (int i = 0; i < 100000; ++i) out << line << i << "\r\n";
  }
  ~AppFolders() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  // Start options that keep the program in these folders and the profile.
  app::StartOptions Options(platform::ProfileStore& profile) const {
    app::StartOptions o;
    o.programFolder = root / "program";
    o.tempFolder = root / "temp";
    o.profile = &profile;
    return o;
  }
};

// A document of `count` lines of the sample text cut to 60 bytes, with size
// codes and ruled table rows mixed in: every tenth line a rule of
// `ruleColumns` columns, followed by a row of cells. Lines end hard, or soft
// on two lines of three with `softEnds`.
inline std::unique_ptr<document::CEFADDoc> MixedDocument(int count, int ruleColumns, bool softEnds) {
  const std::vector<std::string> sample = SamplePieces(60);
  std::string rule = platform::G("┣");
  for (int c = 0; c < ruleColumns; ++c) {
    rule += platform::G("━━━━━━━━━━");
    rule += platform::G(c + 1 < ruleColumns ? "╋" : "┫");
  }
  const std::string bar = platform::G("┃");
  auto doc = std::make_unique<document::CEFADDoc>();
  doc->m_lines.RemoveAll();
  for (int i = 0; i < count; ++i) {
    const std::string& t = sample[static_cast<std::size_t>(i) % sample.size()];
    std::string text;
    switch (i % 10) {
      case 0: text = Code(0x92, 0x85) + t; break;
      case 2: text = rule; break;
      case 3: text = bar + t.substr(0, 20) + bar + t.substr(std::min<std::size_t>(20, t.size()), 20) + bar; break;
      case 4: text = Code(0x92, 0x8A) + t + Code(0x92, 0x85); break;
      default: text = t; break;
    }
    doc->m_lines.Add(std::string(1, softEnds && i % 3 ? '\x0D' : '\x0A') + text);
  }
  doc->m_lines.ResetModifiedRange();
  return doc;
}

// A window over a document of 100,000 mixed lines (MixedDocument with the
// rule columns and line ends given), made on first use and kept for every
// benchmark of the program: `setUp` readies the document and shows it in
// the window.
template <class View>
struct DocumentWindow {
  std::unique_ptr<document::CEFADDoc> doc;
  std::unique_ptr<View> view;
};

template <class View>
DocumentWindow<View>& KeptWindow(int ruleColumns, bool softEnds,
                                 const std::function<std::unique_ptr<View>(document::CEFADDoc&)>& setUp) {
  static DocumentWindow<View> window = [&] {
    DocumentWindow<View> w{MixedDocument(100000, ruleColumns, softEnds), nullptr};
    w.view = setUp(*w.doc);
    return w;
  }();
  return window;
}

}  // namespace benchsupport
