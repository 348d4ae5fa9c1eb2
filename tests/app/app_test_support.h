// A started EFAD2000 inside the test process: its own program, temporary
// (work) folders, an in-memory profile, scripted boxes and a clock
// the test moves.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "app/profile/command_table.h"
#include "app/shell/efad_app.h"
#include "app/shell/child_frame.h"
#include "app/shell/main_frame.h"
#include "app/textview/splitters.h"
#include "dialogs/files/file_dialog.h"
#include "dialogs/files/password_dialogs.h"
#include "dialogs/program/template_manager_dialog.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/binary_part.h"
#include "document/files/settings_blobs.h"
#include "pageobjects/base_com.h"
#include "pageobjects/embedded_item.h"
#include "pageobjects/object_anchor.h"
#include "pageview/main_view.h"
#include "platform/cfile.h"
#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "platform/launcher.h"
#include "platform/profile_store.h"
#include "platform/prompter.h"
#include "support/qt_app.h"
#include "textcore/archive.h"
#include "zentrix/frontend/documents.h"

namespace apptest {

// A two-letter command code as the command table writes it ("D4").
constexpr app::CommandCode Code(const char (&s)[3]) { return app::MakeCommandCode(s[0], s[1]); }

// The main window's Save As command.
constexpr int kIdFileSaveAs = 57604;

inline std::filesystem::path MakeTempFolder(const std::string& tag) {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / ("efad_app_" + tag + "_" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir;
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fixtures of the document tests.
inline std::filesystem::path DocumentData() {
  return std::filesystem::path(EFAD_SOURCE_DIR) / "tests" / "document" / "data";
}

// The lines of a document as text (line-end bytes left out), UTF-8.
inline std::vector<std::string> LinesOf(const document::CEFADDoc& doc) {
  std::vector<std::string> out;
  for (int i = 0; i < doc.m_lines.GetSize(); ++i) out.push_back(platform::GbkToUtf8(doc.m_lines.Text(i)));
  return out;
}

// A saved document with its coding undone: every save codes the page format
// and the view state with a key of the moment (and heads the body with
// values derived from it), so two saves of the same document compare equal
// once the key's segment and the headers are blanked and the coded records
// decoded with their own key.
inline std::string DecodedDocument(const std::string& file) {
  std::string out = file;
  const std::size_t magic = out.find("\xC4\xD0\xAD\xEF");
  if (magic == std::string::npos) return out;
  std::uint32_t seed = 0;
  std::size_t at = magic + 4;
  while (at + 8 <= out.size()) {
    const std::uint32_t tag = platform::LoadLe32(out.data() + at);
    if (tag == document::kTagBodyEnd) break;
    const std::uint32_t length = platform::LoadLe32(out.data() + at + 4);
    if (length > out.size() - at - 8) break;
    auto data = std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.data() + at + 8), length);
    if (tag == document::kTagSeed && length == 4) {
      seed = platform::LoadLe32(data.data());
      std::fill(data.begin(), data.end(), 0);
    } else if (tag == document::kTagPlainBody || tag == document::kTagPackedBody) {
      std::fill(data.begin(), data.end(), 0);
    } else if (tag == document::kTagFlatPageFormat || tag == document::kTagViewState) {
      document::XorWithKey(data, seed);
    }
    at += 8 + length;
  }
  return out;
}

// --- documents with page objects in the page window ------------------------

// A page-window command code as the command table writes it ("55").
constexpr pageview::CommandCode PageCode(const char (&s)[3]) {
  return static_cast<pageview::CommandCode>(static_cast<unsigned char>(s[0]) << 8 | static_cast<unsigned char>(s[1]));
}

// Small pages (100 x 140 mm, 10 mm margins, no header, footer or page
// number) holding `count` lines "line <n><tail>": a few pages of text that
// a test can see whole at 1:1.
inline void MakeSmallPagesOfLines(document::CEFADDoc& d, int count, const std::string& tail = "") {
  document::PageFormat& f = d.m_pageFormat;
  f.m_paperWidth = 1000;
  f.m_paperHeight = 1400;
  f.m_leftMargin = f.m_topMargin = f.m_rightMargin = f.m_bottomMargin = 100;
  f.m_headerHeight = f.m_footerHeight = 0;
  f.m_pageNumberPosition = 0;
  d.m_lines.RemoveAll();
  for (int i = 0; i < count; ++i) d.m_lines.Add("\x0A" + std::string("line ") + std::to_string(i) + tail);
  d.m_lines.ResetModifiedRange();
}

// An embedded item as the item writer stores it (class header, the other
// program's data, the record of version 0x5503 with its place and a 60 x 40
// mm natural size), filled grey when drawn.
inline pageview::StoredOleItem MakeEmbeddedItem(std::int32_t number, int layer, const platform::Rect& r,
                                                const std::string& data) {
  pageview::StoredOleItem item;
  std::vector<std::uint8_t> b = {0xFF, 0xFF, 0, 0, 9, 0, 'C', 'R', 'e', 'c', 't', 'I', 't', 'e', 'm'};
  for (char c : data) b.push_back(static_cast<std::uint8_t>(c));
  b.push_back(0x03);
  b.push_back(0x55);
  for (std::int32_t v : {0, 0, 0, 0, 0, 0, 0, 0, 0, 6000, 4000, 0, 0, 0}) platform::AppendLe32(b, v);
  b.insert(b.end(), 116, 0);
  item.m_storedBytes = b;
  item.m_itemNumber = number;
  item.m_layer = layer;
  item.m_page = 0;
  item.m_left = r.left;
  item.m_top = r.top;
  item.m_extentX = r.Width();
  item.m_extentY = r.Height();
  item.m_storedBytes = pageview::EmbeddedItemBytes(item);
  return item;
}

// Whether every anchor code of the text names an object or an item of the
// document.
inline bool AnchorCodesNameObjects(const document::CEFADDoc& doc) {
  std::vector<std::uint16_t> ids;
  doc.CollectReferencedObjectIds(ids);
  for (const std::uint16_t id : ids) {
    const bool item = id > pageview::kOleItemIdBase;
    if (item ? doc.FindOleItemById(id - pageview::kOleItemIdBase) == nullptr : doc.FindObjectById(id) == nullptr)
      return false;
  }
  return true;
}

// A page object in the form the document file stores it.
inline std::vector<std::uint8_t> StoredForm(pageview::CBaseCom& o) {
  platform::CMemFile file;
  textcore::Archive ar(file, textcore::Archive::store);
  o.Serialize(ar);
  ar.Close();
  return file.Data();
}

// A point of a page (0.1 mm from the paper's corner) in the page window's
// device pixels; the page must be shown.
inline QPoint PagePointToDevice(pageview::CMainView* view, platform::Point p, int page) {
  const pageview::VisiblePage* v = view->FindVisiblePage(page);
  EXPECT_NE(v, nullptr) << "page " << page << " is not shown";
  if (!v) return {};
  platform::Rect r{p.x, p.y, p.x, p.y};
  view->GetDocument()->OffsetRectToPaper(r);
  view->PageRectToDevice(r, view->ClientDC(), *v);
  return QPoint(r.left, r.top);
}

// A left-button drag through the middle of the way; `atPress` and
// `atRelease` are the keys held at either end.
inline void MouseDrag(QWidget* view, QPoint from, QPoint to, Qt::KeyboardModifiers atPress = Qt::NoModifier,
                      Qt::KeyboardModifiers atRelease = Qt::NoModifier) {
  QTest::mousePress(view, Qt::LeftButton, atPress, from);
  QTest::mouseMove(view, (from + to) / 2);
  QTest::mouseMove(view, to);
  QTest::mouseRelease(view, Qt::LeftButton, atRelease, to);
  QApplication::processEvents();
}

// The entry of a menu (or of one of its submenus) with a command id.
inline QAction* FindMenuEntry(QMenu* menu, int id) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      if (QAction* found = FindMenuEntry(a->menu(), id)) return found;
    } else if (a->data().toInt() == id) {
      return a;
    }
  }
  return nullptr;
}

// Runs `act` on the next modal window of type T once it shows.
template <class T, class F>
void WhenModal(F act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* w = dynamic_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(*w);
    }
  });
  timer->start();
}

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    root_ = MakeTempFolder("root");
    program_ = root_ / "program";
    temp_ = root_ / "temp";
    work_ = root_ / "work";
    for (const auto& d : {program_, temp_, work_}) std::filesystem::create_directories(d);
    // The shipped profile file beside the program, as it is installed.
    std::filesystem::copy_file(std::filesystem::path(EFAD_SOURCE_DIR) / "app" / "shipped" / "EFAD2000.PRO",
                               program_ / "EFAD2000.PRO");
    document::TheMainWindowQueue().Clear();
    document::TheAppState().Reset();
    // A started program loads the profile's settings and its windows change
    // them (the page window's zoom, the text window's font): the next test
    // starts from the values before.
    savedSettings_ = document::theAppSettings;
  }
  void TearDown() override {
    app_.reset();
    document::theAppSettings = savedSettings_;
    document::TheMainWindowQueue().Clear();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  app::StartOptions Options() {
    app::StartOptions o;
    o.programFolder = program_;
    o.tempFolder = temp_;
    o.profile = &profile_;
    o.tickCount = [this] { return now_; };
    o.showMainWindow = false;
    // The template library dialog: a new file takes the default template,
    // managing it is left at once.
    o.runTemplateManager = [this](dialogs::TemplateManagerDialog& d) {
      ++templateDialogs_;
      d.RunCommand(d.Mode() == dialogs::TemplateManagerDialog::kNewFile ? dialogs::TemplateManagerDialog::kOk
                                                                        : dialogs::TemplateManagerDialog::kCancel);
      return d.result();
    };
    // The password check dialog: each run types the next of the typed
    // passwords until one is taken; none left cancels. The open dialog runs
    // the test's script, or its own modal loop (for tests that close what
    // opens).
    o.runPasswordCheck = [this](dialogs::PasswordCheckDialog& d) {
      ++passwordChecks_;
      auto* edit = d.findChild<QLineEdit*>(QStringLiteral("c%1").arg(dialogs::PasswordCheckDialog::kEdit));
      while (edit && !typed_.empty()) {
        const std::string t = typed_.front();
        typed_.pop_front();
        edit->setText(QString::fromStdString(t));
        d.accept();
        if (d.result() == QDialog::Accepted) return d.result();
      }
      d.reject();
      return d.result();
    };
    o.runFileDialog = [this](dialogs::CMyFileDialog& d) {
      ++openDialogs_;
      return openDialog_ ? openDialog_(d) : d.DoModal();
    };
    return o;
  }

  // Starts the application on the words of a command line.
  bool Start(const std::vector<std::string>& args, app::StartOptions o) {
    app_ = std::make_unique<app::CEFADApp>();
    return app_->InitInstance(args, std::move(o));
  }
  bool Start(const std::vector<std::string>& args = {}) { return Start(args, Options()); }

  // Copies the road of Zentrix's script tests into the work folder, the
  // input from which Zentrix writes its documents.
  void CopyZentrixRoad() {
    const auto road = std::filesystem::path(EFAD_SOURCE_DIR) / "tests" / "zentrix" / "scripts" / "data" / "road";
    for (const auto& e : std::filesystem::directory_iterator(road))
      std::filesystem::copy_file(e.path(), work_ / e.path().filename());
  }
  // Zentrix's quantity-table document written from that road; the path
  // Zentrix hands to EFAD2000 (empty when it was not written).
  std::string ZentrixQuantityDocument() {
    CopyZentrixRoad();
    platform::RecordingLauncher launcher;
    platform::ScopedLauncher scopedLauncher(launcher);
    if (!zentrix::WriteQuantityTableDocument(work_) || launcher.started().size() != 1) return {};
    return launcher.started()[0].args[0];
  }

  // Opens a saved document in a shown main window (900 x 760), its window
  // maximized and showing its pages only, at 1:1 with the caret at the
  // start; null when any step fails.
  pageview::CMainView* OpenInPageWindow(const std::filesystem::path& path, document::CEFADDoc*& doc) {
    doc = app_->OpenDocumentFile(platform::Utf8ToGbk(path.string()));
    EXPECT_NE(doc, nullptr);
    if (!doc) return nullptr;
    app::CChildFrame* frame = app_->MainFrame()->WindowOf(doc);
    EXPECT_NE(frame, nullptr);
    if (!frame) return nullptr;
    app_->MainFrame()->resize(900, 760);
    app_->MainFrame()->show();
    frame->showMaximized();
    frame->StaticSplitter()->SetViewMode(2);
    frame->SetActiveView(frame->PageView());
    QApplication::processEvents();
    pageview::CMainView* view = frame->PageView();
    EXPECT_NE(view, nullptr);
    if (!view) return nullptr;
    view->SetZoom(1000, 1000);
    view->SetCaretLineColumn(0, 0);
    QApplication::processEvents();
    return view;
  }

  // Closes a document's window without the question about saving.
  void CloseUnsaved(document::CEFADDoc* doc) {
    doc->SetModifiedFlag(false);
    app_->MainFrame()->WindowOf(doc)->close();
    QApplication::processEvents();
  }

  // Runs what was posted to the main window.
  void Pump() {
    if (app_ && app_->MainFrame()) app_->MainFrame()->ProcessPostedMessages();
  }

  std::filesystem::path root_, program_, temp_, work_;
  platform::MemoryProfileStore profile_;
  platform::ScriptedPrompter prompter_;
  platform::ScopedPrompter scopedPrompter_{prompter_};
  std::uint32_t now_ = 1000;
  int templateDialogs_ = 0;
  std::deque<std::string> typed_;
  int passwordChecks_ = 0;
  int openDialogs_ = 0;
  std::function<int(dialogs::CMyFileDialog&)> openDialog_;
  std::unique_ptr<app::CEFADApp> app_;
  document::AppSettings savedSettings_;
};

}  // namespace apptest
