#include "tools/command_walk/walk.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <unistd.h>

#include "app/profile/command_table.h"
#include "app/profile/key_bindings.h"
#include "app/shell/child_frame.h"
#include "app/shell/efad_app.h"
#include "app/shell/main_frame.h"
#include "app/textview/splitters.h"
#include "app/textview/text_view.h"
#include "document/app_services.h"
#include "document/block_clipboard.h"
#include "document/efad_doc.h"
#include "document/files/coded_file_stream.h"
#include "document/files/settings_blobs.h"
#include "editing/user_input.h"
#include "pageview/main_view.h"
#include "pageview/print_preview.h"
#include "platform/metafile.h"
#include "pageobjects/base_com.h"
#include "pageobjects/embedded_item.h"
#include "pageobjects/line_objects.h"
#include "pageobjects/object_drawing.h"
#include "pageobjects/rect_com.h"
#include "pageobjects/rich_graph.h"
#include "pageobjects/text_box.h"
#include "platform/byte_order.h"
#include "platform/fault_plants.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/launcher.h"
#include "platform/printer.h"
#include "platform/profile_store.h"
#include "platform/screen_context.h"
#include "platform/text_converter.h"
#include "textcore/archive.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/line_store.h"
#include "tools/command_walk/answerer.h"
#include "tools/command_walk/doc_checks.h"
#include "tools/command_walk/print_checks.h"
#include "tools/command_walk/walk_objects.h"
#include "tools/command_walk/walk_reach.h"
#include "zentrix/frontend/documents.h"

namespace walk {
namespace {

// A document file's name as the program compares names (letter case
// ignored).
std::string FileKey(std::string_view path) {
  std::string name(path);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

// The backups a save keeps at most: "X.BAK", then "X.BK1" to "X.BK9".
constexpr int kBackupNames = 10;

// --- the place of the walk, for a report written while the process dies -------------

char gPlace[512] = "before the walk";
// The last things done, for the report of a fault. Never destroyed: the
// sanitizer's leak check runs after the static objects are gone, and its
// report still names them.
std::deque<std::string>& Recent() {
  static auto* recent = new std::deque<std::string>();
  return *recent;
}

void RememberAction(const std::string& text) {
  Recent().push_back(text);
  if (Recent().size() > 30) Recent().pop_front();
}

// The action under way, for the faults found as a document closes.
std::string& PlaceAction() {
  static auto* action = new std::string("start");
  return *action;
}

void SetPlace(int seed, int step, const std::string& action) {
  std::snprintf(gPlace, sizeof gPlace, "seed %d step %d (%s)", seed, step, action.c_str());
  PlaceAction() = action;
}

// --- Qt's warnings ----------------------------------------------------------------------------

std::vector<std::string> gQtFaults;
bool gVerbose = false;

void OnQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  const std::string text = message.toStdString();
  if (gVerbose) std::fprintf(stderr, "qt: %s\n", text.c_str());
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  static const char* const kFaults[] = {"QPainter", "Painter", "paint device", "deleted", "destroyed", "dangling"};
  bool fault = type == QtCriticalMsg || type == QtFatalMsg;
  for (const char* f : kFaults) fault = fault || text.find(f) != std::string::npos;
  if (fault) gQtFaults.push_back("Qt: " + text);
}

// --- fixtures ---------------------------------------------------------------------------------

void Copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) std::fprintf(stderr, "walk: cannot copy %s: %s\n", from.c_str(), ec.message().c_str());
}

// An embedded item as the item writer stores it: the class header, the
// other program's own data, and the item's record (version 0x5503) with its
// place and size.
pageview::StoredOleItem EmbeddedItem(int number, const platform::Rect& r) {
  pageview::StoredOleItem item;
  std::vector<std::uint8_t> b = {0xFF, 0xFF, 0, 0, 9, 0, 'C', 'R', 'e', 'c', 't', 'I', 't', 'e', 'm'};
  for (char c : std::string("data of another program")) b.push_back(static_cast<std::uint8_t>(c));
  b.push_back(0x03);
  b.push_back(0x55);
  for (std::int32_t v : {0, 0, 0, 0, 0, 0, 0, 0, 0, 6000, 4000, 0, 0, 0})
    platform::AppendLe32(b, static_cast<std::uint32_t>(v));
  b.insert(b.end(), 116, 0);
  item.m_storedBytes = b;
  item.m_itemNumber = number;
  item.m_layer = number;
  item.m_page = 0;
  item.m_left = r.left;
  item.m_top = r.top;
  item.m_extentX = r.Width();
  item.m_extentY = r.Height();
  item.m_storedBytes = pageview::EmbeddedItemBytes(item);
  return item;
}

// A document with text, rectangles, a text box, a shape, an arrow and
// embedded items on its pages.
void WriteObjectDocument(const std::filesystem::path& path) {
  document::CEFADDoc d;
  d.m_lines.RemoveAll();
  for (int i = 0; i < 60; ++i) {
    std::string line = "\x0A";
    line.append(platform::G("第")).append(std::to_string(i)).append(platform::G("行 页面对象 abc"));
    d.m_lines.Add(line);
  }
  d.m_lines.ResetModifiedRange();
  const platform::Rect rects[] = {{300, 1150, 450, 1250}, {200, 200, 400, 400}, {600, 300, 800, 450}};
  for (const platform::Rect& r : rects) {
    auto o = std::make_unique<pageview::CRectCom>();
    o->m_page = 0;
    o->m_rect = r;
    o->m_flags |= pageview::kObjectRotatable | pageview::kObjectFlippable;
    d.AddPageObject(std::move(o));
  }
  auto box = std::make_unique<pageview::CTextBox>();
  box->m_page = 0;
  box->m_rect = {250, 600, 900, 900};
  box->m_lines = {std::string("\x0A") + platform::G("文本框中的文字"), std::string("\x0A") + "text box"};
  d.AddPageObject(std::move(box));
  // A shape and a line with arrow heads on the second page.
  auto shape = std::make_unique<pageview::CRichGraph>(62);
  shape->m_page = 1;
  shape->m_rect = {300, 300, 700, 650};
  d.AddPageObject(std::move(shape));
  auto arrow = std::make_unique<pageview::CRichLine>();
  arrow->m_page = 1;
  arrow->SetEndpoints({200, 800}, {900, 1000});
  arrow->m_endKind = pageview::kArrowTriangle;
  d.AddPageObject(std::move(arrow));
  // Two embedded items of another program (no server runs here: they are
  // carried, moved and arranged, never opened).
  for (int n = 1; n <= 2; ++n)
    d.m_oleItems.push_back(
        EmbeddedItem(n, n == 1 ? platform::Rect{1000, 200, 1500, 500} : platform::Rect{1000, 900, 1400, 1150}));
  d.OnSaveDocument(platform::Utf8ToGbk(path.string()));
}

// Lines near the line's byte limit between short ones: Chinese text with
// letters and bold codes among it, each long line a few bytes short of what
// a reader takes (the steps type, join and move blocks into them).
void WriteLongLines(const std::filesystem::path& path) {
  document::CEFADDoc d;
  d.m_lines.RemoveAll();
  const std::string bold{static_cast<char>(0xFE), 0x28}, plain{static_cast<char>(0xFF), 0x28};
  const std::string words[] = {platform::G("汉字文本"), "abc 12 ", platform::G("长行，"), bold, plain, "x"};
  for (int i = 0; i < 24; ++i) {
    if (i % 3 != 1) {
      d.m_lines.Add(std::string("\x0A") + platform::G("短行") + std::to_string(i) + " abc");
      continue;
    }
    std::string text;
    const std::size_t length = document::kMaxReadLine - static_cast<std::size_t>(i % 7) * 9;
    for (int k = i;; ++k) {
      const std::string& word = words[static_cast<std::size_t>(k * 7 + k / 5) % std::size(words)];
      if (text.size() + word.size() > length) break;
      text += word;
    }
    text.append(length - text.size(), 'y');
    d.m_lines.Add("\x0A" + text);
  }
  d.m_lines.ResetModifiedRange();
  d.OnSaveDocument(platform::Utf8ToGbk(path.string()));
}

// The Chinese article with print-control codes among its characters: bold
// on and off around a few characters, twice a line, at places that differ
// from line to line (rectangles over it cut through codes and pairs).
void WriteArticleWithCodes(const std::filesystem::path& article, const std::filesystem::path& path) {
  std::ifstream in(article, std::ios::binary);
  const std::string bold{static_cast<char>(0xFE), 0x28}, plain{static_cast<char>(0xFF), 0x28};
  document::CEFADDoc d;
  d.m_lines.RemoveAll();
  std::string line;
  int row = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (int mark = 2; mark-- > 0;) {
      std::vector<std::size_t> starts;
      for (std::size_t k = 0; k < line.size(); k += textcore::UnitLength(line, k)) starts.push_back(k);
      const std::size_t first = static_cast<std::size_t>(row * 3 + mark * 11) % 17 + mark * 14;
      const std::size_t last = first + 1 + static_cast<std::size_t>(row + mark) % 4;
      if (last >= starts.size()) continue;
      line.insert(starts[last], plain);
      line.insert(starts[first], bold);
    }
    d.m_lines.Add("\x0A" + line);
    ++row;
  }
  d.m_lines.ResetModifiedRange();
  d.OnSaveDocument(platform::Utf8ToGbk(path.string()));
}

// A coded document with the password "SECRET".
void WriteCodedDocument(const std::filesystem::path& path) {
  document::CEFADDoc d;
  d.m_lines.RemoveAll();
  for (int i = 0; i < 20; ++i)
    d.m_lines.Add(std::string("\x0A") + platform::G("加密文档的第") + std::to_string(i) + platform::G("行"));
  d.m_lines.ResetModifiedRange();
  d.m_fileCoding = 8;
  std::strncpy(d.m_password.data(), "SECRET", d.m_password.size() - 1);
  d.OnSaveDocument(platform::Utf8ToGbk(path.string()));
}

// Zentrix's quantity-table document written from the road of its tests;
// empty when it was not written.
std::filesystem::path WriteZentrixDocument(const std::filesystem::path& source, const std::filesystem::path& job) {
  std::filesystem::create_directories(job);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(source / "tests/zentrix/scripts/data/road", ec))
    Copy(e.path(), job / e.path().filename());
  platform::RecordingLauncher launcher;
  platform::ScopedLauncher scoped(launcher);
  if (!zentrix::WriteQuantityTableDocument(job) || launcher.started().size() != 1 || launcher.started()[0].args.empty())
    return {};
  return launcher.started()[0].args[0];
}

// --- input ------------------------------------------------------------------------------------

void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
  QPointer<QWidget> guard(target);
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  if (!guard) return;
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &release);
}

void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)),
                    type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
  QApplication::sendEvent(target, &event);
}

std::string Hex16(unsigned code) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", code);
  return text;
}

// A recorder that draws as paper does: characters with effects (bold,
// slanted, outlined, shadowed) are drawn a run at a time and stay
// characters, where a screen, the print preview's own surface, draws them
// as glyph masks that hold no text to read, and the recorder of a test
// printer draws them a character at a time.
class PaperRecorder : public platform::RecordingDeviceContext {
 public:
  using RecordingDeviceContext::RecordingDeviceContext;
  platform::DeviceCaps GetDeviceCaps() const override {
    platform::DeviceCaps caps = RecordingDeviceContext::GetDeviceCaps();
    caps.isPrinter = true;
    return caps;
  }
  bool TextRunWithEffects(int x, int y, std::string_view gbk, std::span<const int>,
                          const platform::TextRunEffects&) override {
    TextOut(x, y, gbk);
    return true;
  }
  // Glyphs as boxes the size of the font: a character drawn as something
  // else (a hollow one as its outline, a filled one as a mask) shows as a
  // box in its place, its text written unseen beside it, which is what the
  // walk reads of a page.
  bool GetGlyphMetrics(std::string_view gbkChar, const platform::GlyphMatrix&,
                       platform::GlyphMetrics& metrics) override {
    if (gbkChar.empty()) return false;
    const int height = std::abs(GetFont().height);
    const int em = std::max(1, LPtoDP(platform::Size{0, height == 0 ? 10 : height}).cy);
    metrics.blackBoxX = gbkChar.size() > 1 ? em : std::max(1, em / 2);
    metrics.blackBoxY = em;
    metrics.glyphOrigin = platform::Point{0, em * 4 / 5};
    metrics.cellIncX = metrics.blackBoxX;
    metrics.cellIncY = 0;
    return true;
  }
  bool GetGlyphMask(std::string_view gbkChar, const platform::GlyphMatrix& matrix, platform::GlyphMetrics& metrics,
                    platform::Bitmap& mask) override {
    if (!GetGlyphMetrics(gbkChar, matrix, metrics)) return false;
    mask = platform::Bitmap(metrics.blackBoxX, metrics.blackBoxY, 0x00FFFFFF);
    return true;
  }
  bool GetGlyphOutline(std::string_view gbkChar, const platform::GlyphMatrix& matrix,
                       std::vector<std::vector<platform::Point>>& contours) override {
    platform::GlyphMetrics m;
    if (!GetGlyphMetrics(gbkChar, matrix, m)) return false;
    const int top = -m.glyphOrigin.y, bottom = m.blackBoxY - m.glyphOrigin.y;
    contours = {{{0, top}, {m.blackBoxX, top}, {m.blackBoxX, bottom}, {0, bottom}}};
    return true;
  }
};

// The walk's printer: a scripted printer whose pages are drawn as on paper
// (PaperRecorder), kept in its jobs as the scripted printer keeps them.
class PaperPrinterDC : public platform::PrinterDC {
 public:
  PaperPrinterDC(std::unique_ptr<platform::PrinterDC> inner, std::vector<std::shared_ptr<platform::PrintedJob>>& jobs)
      : inner_(std::move(inner)), jobs_(jobs) {}
  platform::PrinterPageCaps GetPageCaps() const override { return inner_->GetPageCaps(); }
  platform::DevMode Settings() const override { return inner_->Settings(); }
  bool WritesFile() const override { return inner_->WritesFile(); }
  bool StartDoc(std::string_view title, std::string_view outputFile) override {
    return inner_->StartDoc(title, outputFile);
  }
  platform::DeviceContext* StartPage() override {
    if (!inner_->StartPage()) return nullptr;
    const platform::PrinterPageCaps caps = inner_->GetPageCaps();
    page_ = std::make_unique<PaperRecorder>(caps.logPixelsX, caps.horzRes, caps.vertRes);
    return page_.get();
  }
  bool EndPage() override {
    if (!inner_->EndPage()) return false;
    if (page_ && !jobs_.empty() && !jobs_.back()->pages.empty()) jobs_.back()->pages.back().records = page_->records;
    page_.reset();
    return true;
  }
  bool EndDoc() override {
    page_.reset();
    return inner_->EndDoc();
  }
  void AbortDoc() override {
    page_.reset();
    inner_->AbortDoc();
  }
  std::error_code Error() const override { return inner_->Error(); }

 private:
  std::unique_ptr<platform::PrinterDC> inner_;
  std::vector<std::shared_ptr<platform::PrintedJob>>& jobs_;
  std::unique_ptr<PaperRecorder> page_;
};

class WalkPrinters : public platform::ScriptedPrinterAccess {
 public:
  std::unique_ptr<platform::PrinterDC> CreateDC(std::string_view driver, std::string_view device, std::string_view port,
                                                const platform::DevMode* settings) override {
    std::unique_ptr<platform::PrinterDC> inner = ScriptedPrinterAccess::CreateDC(driver, device, port, settings);
    if (!inner) return nullptr;
    return std::make_unique<PaperPrinterDC>(std::move(inner), jobs);
  }
};

// A document's watcher: it hears the document close and has it checked then,
// while it is still whole.
class ClosingWatch : public document::DocumentView {
 public:
  explicit ClosingWatch(std::function<void(document::CEFADDoc&)> onClosing) : onClosing_(std::move(onClosing)) {}
  void OnDocumentClosing(document::CDocumentBase& doc) override {
    closed_ = true;
    // The windows told before this one have let go of the document: the
    // checks run without them.
    for (document::DocumentView* v : std::vector<document::DocumentView*>(doc.Views())) {
      if (v == this) break;
      doc.RemoveView(v);
    }
    if (auto* efad = dynamic_cast<document::CEFADDoc*>(&doc)) onClosing_(*efad);
  }
  bool Closed() const { return closed_; }

 private:
  std::function<void(document::CEFADDoc&)> onClosing_;
  bool closed_ = false;
};

// --- the walk ---------------------------------------------------------------------------------

class Walk {
 public:
  explicit Walk(const WalkOptions& options)
      : options_(options),
        random_(static_cast<std::mt19937::result_type>(options.seed)),
        // The scratch folder is the seed's own: the walk's folder is named
        // by the seed alone, so that every run gives its paths the same
        // length.
        root_(options.scratchFolder / ("walk" + std::to_string(options.seed))),
        work_(root_ / "work"),
        answerers_(static_cast<std::mt19937::result_type>(options.seed) * 7919u + 1u),
        answerer_(answerers_, work_) {}
  ~Walk() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  WalkResult Run();

 private:
  int Pick(int n) { return n <= 0 ? 0 : static_cast<int>(random_() % static_cast<unsigned>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }
  void Log(const std::string& text) {
    if (options_.verbose) std::fprintf(stderr, "  %s\n", text.c_str());
    RememberAction(text);
  }

  void MakeFixtures();
  bool StartProgram();
  void Settle();
  // The page windows' idle work, at the same points of every run of the
  // seed: the program runs it on a clock, whose ticks fall between the
  // walk's steps as the machine's speed has them.
  void RunPageWindowsIdle();
  // The main window's messages to close flagged documents wait for the
  // walk's settling.
  void HoldCloseTimers();
  const app::CMainFrame* heldFor_ = nullptr;
  static constexpr int kPageIdleRounds = 40;
  // Runs one random step; its description.
  std::string Step();
  bool Check(int step, const std::string& action);
  // What each open document holds before a step, for the checks after it.
  struct DocState {
    std::string title;
    std::vector<std::string> lines;
    ObjectImages objects;
    // The same counting the changed lines of open box editors as the boxes'.
    ObjectImages counted;
    JournalMark journal;
    // The document's file and when it was written.
    std::filesystem::path file;
    std::filesystem::file_time_type written;
  };
  using DocStates = std::map<document::CEFADDoc*, DocState>;
  DocStates TakeStates();
  // A document file the step wrote in the program's own form is read back.
  void CheckSavesOfStep(int step, const std::string& action, const DocStates& before);
  // The lines the step changed scanned pair by pair; the undo records the
  // step made or wrote into undone and redone at once.
  void CheckStep(int step, const std::string& action, const DocStates& before);
  // What a document holds: its lines and its page objects.
  struct Contents {
    std::vector<std::string> lines;
    ObjectImages objects;
    ObjectImages counted;
  };
  void CheckUndoOfStep(int step, const std::string& action, document::CEFADDoc& doc, const DocState& before,
                       const Contents& after);
  void Fault(int step, const std::string& action, const std::string& what) {
    result_.faults.push_back("step " + std::to_string(step) + " (" + action + "): " + what);
  }
  void EndChecks();
  // The end checks of one document: undo and redo whole, save and read back.
  void CheckWholeDocument(document::CEFADDoc& doc, int step, const std::string& action, const std::string& when);
  // Every open document watched, so that it is checked as it closes.
  void WatchDocuments();
  void CheckClosing(document::CEFADDoc& doc);
  // The active document's lines and carets, before the step EFAD_WALK_DUMP
  // names (for finding what a fault met).
  void DumpActiveDocument();
  int dumpStep_ = std::getenv("EFAD_WALK_DUMP") ? std::atoi(std::getenv("EFAD_WALK_DUMP")) : -1;

  // What the steps work on, found again each time.
  app::CMainFrame* Frame() const { return app_ ? app_->MainFrame() : nullptr; }
  app::CChildFrame* ActiveChild() const { return Frame() ? Frame()->ActiveChildFrame() : nullptr; }
  std::vector<document::CEFADDoc*> Documents() const;
  app::CEFADView* TextView(bool activate);
  pageview::CMainView* PageView(bool activate);
  std::string OpenFixture();
  void CloseADocument(bool behindDialog);

  std::string TextCommand();
  std::string PageCommand();
  std::string MenuCommand();
  std::string BarButton();
  std::string BoundMacro();
  std::string Keys();
  std::string Caret();
  std::string MouseDrag();
  std::string RectangleBlock();
  bool AltDragInText(app::CEFADView& view, document::CEFADDoc& doc, int line, int column, int toLine, int toColumn);
  bool AltDragInPage(pageview::CMainView& view, document::CEFADDoc& doc, int line, int column, int toLine,
                     int toColumn);
  std::string SelectObjects();
  std::string WindowChange();
  // One step of the kind the walk was given to walk alone.
  std::string OnlyStep();
  // A command of the text window or the page window of the active document.
  std::string CommandStep(app::CommandCode code);
  // The prints the step made on the walk's printer and the print preview
  // it opened, each page against the document's text.
  void CheckPrintsOfStep(int step, const std::string& action);
  void CheckPrintedPages(int step, const std::string& action, document::CEFADDoc& doc, pageview::CMainView& view,
                         const std::vector<QString>& drawn, const std::vector<QString>& byPlace,
                         const std::string& what);
  void Skip(const std::string& what, int times = 1) { result_.skipped[what] += times; }

  WalkOptions options_;
  std::mt19937 random_;
  std::filesystem::path root_, work_;
  // The answers draw from a generator of their own: a dialog more or less
  // (a timer of the program) leaves the steps as they were.
  std::mt19937 answerers_;
  Answerer answerer_;
  std::vector<std::filesystem::path> fixtures_;
  std::filesystem::path codesFixture_;
  platform::MemoryProfileStore profile_;
  platform::RecordingLauncher launcher_;
  WalkPrinters printers_;
  platform::NoTextConverter converter_;
  std::uint32_t now_ = 1000;
  // The watchers of the documents (they outlive the program's documents).
  std::map<document::CEFADDoc*, std::unique_ptr<ClosingWatch>> watches_;
  // Documents are checked as they close; not while one is checked, nor
  // once the walk's own end closes them.
  bool watching_ = true;
  bool checkingClose_ = false;
  int savesChecked_ = 0;
  int step_ = 0;
  std::unique_ptr<app::CEFADApp> app_;
  WalkResult result_;
  // Per document, the lines before the undo record of each depth began (a
  // typing record that later keystrokes merged into included).
  std::map<document::CEFADDoc*, std::map<std::int32_t, Contents>> recordStart_;
  // The text boxes of each document whose open editors held typed lines
  // before a step (by id), for as long as the document is open (a save
  // under another name keeps its journal).
  std::map<document::CEFADDoc*, std::set<int>> typedBoxes_;
  // Per document, the last step that changed its lines: named in the faults
  // of the end checks.
  std::map<document::CEFADDoc*, std::string> lastChange_;
  // The steps into the parts the commands seldom reach.
  std::unique_ptr<Reach> reach_;
  // The steps of object work in the page window and in long lines.
  std::unique_ptr<ObjectWork> objects_;
  std::filesystem::path objectsFixture_, longLinesFixture_;
  // The jobs of the walk's printer checked so far, and the print preview
  // checked last.
  std::size_t jobsChecked_ = 0;
  QPointer<QWidget> checkedPreview_;
  // The document files written in this step, by their key (FileKey), with
  // the document whose save wrote each last; none for a file another save
  // rewrote as its backup.
  std::map<std::string, const document::CDocumentBase*> writers_;
  // Rounds a waiting loop of the editing commands has run without a key.
  int waitRounds_ = 0;
  // A close was asked for and left to the main window, which waits for an
  // open dialog and tries again after a while of the clock; the rounds of
  // closes the main window had run when it was asked.
  bool closeAsked_ = false;
  int closeRoundsAtAsk_ = 0;
};

void Walk::MakeFixtures() {
  const std::filesystem::path& src = options_.sourceFolder;
  std::filesystem::create_directories(work_);
  struct Fixture {
    std::filesystem::path from;
    const char* name;
  };
  const Fixture copied[] = {
      {src / "tests/editing/data/zh_article.gbk", "article.txt"},
      {src / "tests/editing/data/ruled_tables.gbk", "tables.txt"},
      {src / "tests/editing/data/formula_table.gbk", "formulas.txt"},
      {src / "tests/document/data/utf8/catalogue_utf8.txt", "catalogue_utf8.txt"},
  };
  for (const Fixture& f : copied) {
    Copy(f.from, work_ / f.name);
    fixtures_.push_back(work_ / f.name);
  }
  objectsFixture_ = work_ / "objects.vtd";
  WriteObjectDocument(objectsFixture_);
  fixtures_.push_back(objectsFixture_);
  longLinesFixture_ = work_ / "long_lines.vtd";
  WriteLongLines(longLinesFixture_);
  fixtures_.push_back(longLinesFixture_);
  WriteCodedDocument(work_ / "coded.vtd");
  fixtures_.push_back(work_ / "coded.vtd");
  codesFixture_ = work_ / "article_codes.vtd";
  WriteArticleWithCodes(src / "tests/editing/data/zh_article.gbk", codesFixture_);
  fixtures_.push_back(codesFixture_);
  const std::filesystem::path zentrix = WriteZentrixDocument(src, root_ / "job");
  if (!zentrix.empty()) fixtures_.push_back(zentrix);
  else std::fprintf(stderr, "walk: Zentrix wrote no document\n");
}

bool Walk::StartProgram() {
  const std::filesystem::path program = root_ / "program";
  for (const char* d : {"program", "temp"}) std::filesystem::create_directories(root_ / d);
  for (const char* shipped : {"EFAD2000.PRO", "EFAD2HLP.VTD"})
    Copy(options_.sourceFolder / "app/shipped" / shipped, program / shipped);
  app::StartOptions o;
  o.programFolder = program;
  o.tempFolder = root_ / "temp";
  o.profile = &profile_;
  o.tickCount = [this] { return now_; };
  o.restoreChoice = [] { return app::kRestoreNone; };
  o.showMainWindow = false;
  app_ = std::make_unique<app::CEFADApp>();
  app_->Documents().onFileWritten = [this](document::CDocumentBase& doc, std::string_view path) {
    // The save moved the file it replaced into the first backup and each
    // backup into the next: none of those is a save of a document named so.
    for (int i = 0; i < kBackupNames; ++i) writers_[FileKey(document::CEFADDoc::BackupPath(path, i))] = nullptr;
    writers_[FileKey(path)] = &doc;
  };
  if (!app_->InitInstance({fixtures_[0].string()}, o)) return false;
  HoldCloseTimers();
  Frame()->resize(1000, 740);
  Frame()->show();
  // The long loops of the editing commands (reading mode, replacing one by
  // one) neither sleep nor look at the clock: each runs a number of rounds
  // and then sees a key, the same number whatever the machine's speed.
  editing::UserInputHooks& hooks = editing::TheUserInputHooks();
  hooks.sleep = [](int) {};
  hooks.takeInput = [this](bool) {
    editing::PendingInput input;
    if (++waitRounds_ >= 8) {
      waitRounds_ = 0;
      input.keyPressed = true;
      Log("    a key for the waiting command");
    }
    return input;
  };
  for (std::size_t i = 1; i < fixtures_.size(); ++i) {
    answerer_.NewStep();
    app_->OpenDocumentFile(platform::Utf8ToGbk(fixtures_[i].string()));
    Settle();
  }
  return true;
}

void Walk::RunPageWindowsIdle() {
  for (document::CEFADDoc* doc : Documents()) {
    for (document::DocumentView* v : std::vector<document::DocumentView*>(doc->Views())) {
      auto* view = dynamic_cast<pageview::CMainView*>(v);
      if (!view) continue;
      // The window's own idle clock is stopped (its animation clock, which
      // draws and changes nothing, runs on).
      for (QTimer* t : view->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (t->interval() != pageview::CMainView::kTimerMs) t->stop();
      // The re-layout an edit left and the caret move waiting for it are
      // done; the background layout goes on a few pages a round.
      for (int round = 0; round < kPageIdleRounds; ++round) {
        platform::SetInputPending(false);
        view->OnIdleUpdateCmdUI();
        if (view->m_nPendingLayout == 0 && doc->IsLayoutComplete()) break;
      }
    }
  }
}

void Walk::HoldCloseTimers() {
  if (!Frame() || heldFor_ == Frame()) return;
  heldFor_ = Frame();
  // The main window closes the documents flagged for closing when its
  // timer message comes, and while a dialog is open it sends itself the
  // message again after a while of the clock: where that falls in a step is
  // the machine's speed. The message waits for the end of the step here,
  // where the walk's settling takes it; the other messages go as they come.
  document::MainWindowQueue& queue = document::TheMainWindowQueue();
  queue.onPosted = [pump = queue.onPosted] {
    const auto& pending = document::TheMainWindowQueue().Pending();
    if (!pending.empty() && pending.back().kind == document::MainWindowMessage::kTimer &&
        pending.back().id == document::kTimerCloseFlaggedDocuments)
      return;
    if (pump) pump();
  };
}

void Walk::Settle() {
  HoldCloseTimers();
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    if (Frame()) Frame()->ProcessPostedMessages();
    if (Frame()) Frame()->UpdateIdleState();
    RunPageWindowsIdle();
  }
  // The main window's close of an asked document waits on the clock while a
  // dialog is open: the walk waits for it here, so that it falls into the
  // same step in every run of the seed.
  if (closeAsked_ && app_) {
    closeAsked_ = false;
    // Once the main window has offered the close, a document still flagged
    // was kept by the answer to its save question: nothing more comes of the
    // wait until another close is asked.
    const auto asked = [this] {
      if (document::CEFADDoc::CloseRoundsRun() != closeRoundsAtAsk_) return false;
      for (document::CEFADDoc* doc : Documents())
        if (doc->m_closeRequested == 1) return true;
      return false;
    };
    for (int round = 0; round < 6000 && asked(); ++round) {
      ::usleep(10000);
      QApplication::processEvents();
      if (Frame()) Frame()->ProcessPostedMessages();
    }
  }
  now_ += static_cast<std::uint32_t>(Pick(4000));
  if (app_) app_->OnIdle(0);
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::vector<document::CEFADDoc*> Walk::Documents() const {
  std::vector<document::CEFADDoc*> out;
  if (!app_) return out;
  for (document::CDocumentBase* d : app_->Documents().Documents())
    if (auto* doc = dynamic_cast<document::CEFADDoc*>(d)) out.push_back(doc);
  return out;
}

app::CEFADView* Walk::TextView(bool activate) {
  app::CChildFrame* child = ActiveChild();
  if (!child) return nullptr;
  app::CEFADView* view = child->ActiveTextView();
  if (!view || Chance(20)) {
    std::vector<app::CEFADView*> panes;
    if (app::CEFADView* first = child->FirstTextView())
      for (app::CEFADView* p : first->Panes())
        if (p) panes.push_back(p);
    if (!panes.empty()) view = panes[static_cast<std::size_t>(Pick(static_cast<int>(panes.size())))];
  }
  if (!view) return nullptr;
  if (activate && child->GetActiveView() != view) {
    if (child->StaticSplitter() && child->StaticSplitter()->GetViewMode() == 2) child->StaticSplitter()->SetViewMode(1);
    child->SetActiveView(view);
  }
  return view;
}

pageview::CMainView* Walk::PageView(bool activate) {
  app::CChildFrame* child = ActiveChild();
  if (!child || !child->PageView()) return nullptr;
  if (activate && child->GetActiveView() != child->PageView()) {
    if (child->StaticSplitter() && child->StaticSplitter()->GetViewMode() == 3) child->StaticSplitter()->SetViewMode(1);
    child->SetActiveView(child->PageView());
  }
  return child->PageView();
}

std::string Walk::OpenFixture() {
  const std::filesystem::path& f = fixtures_[static_cast<std::size_t>(Pick(static_cast<int>(fixtures_.size())))];
  app_->OpenDocumentFile(platform::Utf8ToGbk(f.string()));
  return "open " + f.filename().string();
}

void Walk::CloseADocument(bool behindDialog) {
  const std::vector<document::CEFADDoc*> docs = Documents();
  if (docs.empty()) return;
  document::CEFADDoc* doc = docs[static_cast<std::size_t>(Pick(static_cast<int>(docs.size())))];
  const std::string title = platform::GbkToUtf8(doc->GetTitle());
  app::CChildFrame* window = Frame() ? Frame()->WindowOf(doc) : nullptr;
  // Behind a dialog a document closes only as the program closes one by
  // itself: the close is asked for and left to the main window.
  if (behindDialog || Chance(30)) {
    Log("ask to close " + title + (behindDialog ? " behind a dialog" : ""));
    doc->OnFileClose();
    closeAsked_ = true;
    closeRoundsAtAsk_ = document::CEFADDoc::CloseRoundsRun();
  } else if (window && Chance(70)) {
    Log("close the window of " + title);
    window->close();
  } else {
    Log("close " + title);
    app_->Documents().Close(doc);
  }
}

std::string Walk::TextCommand() {
  app::CEFADView* view = TextView(true);
  if (!view) return "text: no window";
  std::vector<app::CommandCode> codes;
  for (const app::CommandRow& row : app::CommandTable())
    if (row.flags & app::kAppliesInTextWindow) codes.push_back(row.code);
  const app::CommandCode code = codes[static_cast<std::size_t>(Pick(static_cast<int>(codes.size())))];
  const std::string name =
      "text " + app::CommandCodeText(code) + " " + std::string(app::FindCommand(code)->functionWord);
  SetPlace(options_.seed, result_.commands, name);
  Log(name);
  view->ExecuteCommand(code);
  return name;
}

std::string Walk::PageCommand() {
  pageview::CMainView* view = PageView(true);
  app::CChildFrame* child = ActiveChild();
  if (!view || !child) return "page: no window";
  std::vector<app::CommandCode> codes;
  for (const app::CommandRow& row : app::CommandTable())
    if (row.flags & app::kAppliesInPageWindow) codes.push_back(row.code);
  const app::CommandCode code = codes[static_cast<std::size_t>(Pick(static_cast<int>(codes.size())))];
  const std::string name =
      "page " + app::CommandCodeText(code) + " " + std::string(app::FindCommand(code)->functionWord);
  SetPlace(options_.seed, result_.commands, name);
  Log(name);
  child->ForwardCommandToActiveView(code);
  return name;
}

// The actions of the menu bar's menus, the menus brought up to date as
// they are when opened.
void CollectMenuActions(QMenu* menu, std::vector<std::pair<QMenu*, int>>& out) {
  emit menu->aboutToShow();
  std::vector<QMenu*> submenus;
  const QList<QAction*> actions = menu->actions();
  for (int i = 0; i < actions.size(); ++i) {
    if (actions[i]->isSeparator()) continue;
    if (actions[i]->menu()) submenus.push_back(actions[i]->menu());
    else out.emplace_back(menu, i);
  }
  emit menu->aboutToHide();
  for (QMenu* sub : submenus) CollectMenuActions(sub, out);
}

std::string Walk::MenuCommand() {
  if (Chance(50)) TextView(true);
  else PageView(true);
  if (!Frame()) return "menu: no frame";
  std::vector<std::pair<QMenu*, int>> actions;
  for (QAction* top : Frame()->menuBar()->actions())
    if (top->menu()) CollectMenuActions(top->menu(), actions);
  if (actions.empty()) return "menu: none";
  auto [menu, index] = actions[static_cast<std::size_t>(Pick(static_cast<int>(actions.size())))];
  // Opened as the user opens it: its items take their state (the lists of
  // files and windows are made again), the click closes it and then runs
  // the item.
  emit menu->aboutToShow();
  if (index >= menu->actions().size() || menu->actions()[index]->isSeparator() || menu->actions()[index]->menu()) {
    emit menu->aboutToHide();
    return "menu: the item went";
  }
  QPointer<QAction> action = menu->actions()[index];
  const bool enabled = action->isEnabled();
  emit menu->aboutToHide();
  const std::string name = "menu " + menu->title().toStdString() + " / " + action->text().toStdString() + " (" +
                           std::to_string(action->data().toInt()) + ")" + (enabled ? "" : " disabled");
  SetPlace(options_.seed, result_.commands, name);
  Log(name);
  if (enabled && action) action->trigger();
  return name;
}

std::string Walk::BarButton() {
  if (Chance(50)) TextView(true);
  else PageView(true);
  if (!Frame()) return "bar: no frame";
  std::vector<QAction*> actions;
  for (int id : {app::kToolBarId, app::kFormatBarId, app::kTextLinkBarId, app::kZoomBarId})
    if (QToolBar* bar = Frame()->Bar(id))
      for (QAction* a : bar->actions())
        if (!a->isSeparator()) actions.push_back(a);
  if (actions.empty()) return "bar: none";
  Frame()->UpdateBarStates();
  QAction* a = actions[static_cast<std::size_t>(Pick(static_cast<int>(actions.size())))];
  const std::string name =
      "bar " + std::to_string(a->data().toInt()) + " " + a->text().toStdString() + (a->isEnabled() ? "" : " disabled");
  SetPlace(options_.seed, result_.commands, name);
  Log(name);
  if (a->isEnabled()) a->trigger();
  return name;
}

std::string Walk::BoundMacro() {
  const bool text = Chance(60);
  if (text) TextView(true);
  else PageView(true);
  app::CChildFrame* child = ActiveChild();
  const int count = app::theKeyBindings.GetCount();
  if (!child || count == 0) return "key binding: none";
  const int index = Pick(count);
  const app::KeyBinding* binding = app::theKeyBindings.GetEntry(index);
  if (!binding || !binding->macro) return "key binding: none";
  std::string codes;
  for (std::size_t i = 0; i + 1 < binding->macro->size() && i < 8; i += 2)
    codes += Hex16((*binding->macro)[i] | ((*binding->macro)[i + 1] << 8)) + " ";
  const std::string name = std::string("key binding ") + std::to_string(index) + " [" + codes + "] in the " +
                           (text ? "text" : "page") + " window";
  SetPlace(options_.seed, result_.commands, name);
  Log(name);
  app::MacroExecutor* executor = child->ActiveExecutor();
  if (executor) child->RunMacro(*binding->macro, *executor);
  return name;
}

std::string Walk::Keys() {
  const bool text = Chance(65);
  QWidget* target = text ? static_cast<QWidget*>(TextView(true)) : static_cast<QWidget*>(PageView(true));
  if (!target) return "keys: no window";
  struct Key {
    int key;
    const char* text;
  };
  static const Key kKeys[] = {
      {Qt::Key_Left, ""},     {Qt::Key_Right, ""},     {Qt::Key_Up, ""},     {Qt::Key_Down, ""},
      {Qt::Key_Home, ""},     {Qt::Key_End, ""},       {Qt::Key_PageUp, ""}, {Qt::Key_PageDown, ""},
      {Qt::Key_Return, "\r"}, {Qt::Key_Backspace, ""}, {Qt::Key_Delete, ""}, {Qt::Key_Tab, "\t"},
      {Qt::Key_Insert, ""},   {Qt::Key_Escape, ""},    {Qt::Key_A, "a"},     {Qt::Key_1, "1"},
      {Qt::Key_Space, " "},   {Qt::Key_Period, "."},   {Qt::Key_F2, ""},     {Qt::Key_F5, ""},
      {Qt::Key_F8, ""},       {Qt::Key_F9, ""},        {Qt::Key_F11, ""},    {Qt::Key_B, "b"},
      {Qt::Key_K, "k"},       {Qt::Key_Y, "y"},        {Qt::Key_Z, "z"},     {Qt::Key_C, "c"},
      {Qt::Key_V, "v"},       {Qt::Key_X, "x"},
  };
  const int presses = 1 + Pick(4);
  std::string name = std::string("keys in the ") + (text ? "text" : "page") + " window:";
  SetPlace(options_.seed, result_.commands, name);
  QPointer<QWidget> guard(target);
  for (int i = 0; i < presses && guard; ++i) {
    const Key& k = kKeys[Pick(static_cast<int>(std::size(kKeys)))];
    Qt::KeyboardModifiers mods;
    const int m = Pick(10);
    if (m == 0) mods = Qt::ControlModifier;
    else if (m == 1) mods = Qt::ShiftModifier;
    else if (m == 2) mods = Qt::AltModifier;
    else if (m == 3) mods = Qt::ControlModifier | Qt::ShiftModifier;
    const bool plain = !(mods & (Qt::ControlModifier | Qt::AltModifier));
    if (Chance(15)) {
      // Chinese text as an input method gives it.
      const QString chinese = QString::fromUtf8(Chance(50) ? "中" : "，表");
      name += " ime " + chinese.toStdString();
      QInputMethodEvent event;
      event.setCommitString(chinese);
      QApplication::sendEvent(target, &event);
      continue;
    }
    name += " " + QKeySequence(mods.toInt() | k.key).toString().toStdString();
    SetPlace(options_.seed, result_.commands, name);
    SendKey(target, k.key, mods, plain ? QString::fromLatin1(k.text) : QString());
  }
  Log(name);
  return name;
}

std::string Walk::Caret() {
  document::CEFADDoc* doc = Frame() ? Frame()->ActiveDocument() : nullptr;
  if (!doc) return "caret: no document";
  const int line = Pick(doc->m_lines.GetSize() + 2);
  const int column = Pick(60);
  std::string name;
  if (Chance(65)) {
    app::CEFADView* view = TextView(true);
    if (!view) return "caret: no text window";
    name = "text caret " + std::to_string(line) + "," + std::to_string(column);
    SetPlace(options_.seed, result_.commands, name);
    if (Chance(50)) view->MoveCaretToCell(column, line);
    else view->SetCaretPosition(column, std::min(line, doc->m_lines.GetUpperBound()));
  } else {
    pageview::CMainView* view = PageView(true);
    if (!view) return "caret: no page window";
    name = "page caret " + std::to_string(line) + "," + std::to_string(column);
    SetPlace(options_.seed, result_.commands, name);
    view->SetCaretLineColumn(std::min(line, doc->m_lines.GetUpperBound()), column);
  }
  Log(name);
  return name;
}

std::string Walk::MouseDrag() {
  const bool text = Chance(55);
  QWidget* target = text ? static_cast<QWidget*>(TextView(true)) : static_cast<QWidget*>(PageView(true));
  if (!target || target->width() < 4 || target->height() < 4) return "mouse: no window";
  const QPoint from(Pick(target->width()), Pick(target->height()));
  const QPoint to(Pick(target->width()), Pick(target->height()));
  Qt::KeyboardModifiers mods;
  const int m = Pick(6);
  if (m == 0) mods = Qt::ShiftModifier;
  else if (m == 1) mods = Qt::AltModifier;
  else if (m == 2) mods = Qt::ControlModifier;
  const Qt::MouseButton button = Chance(85) ? Qt::LeftButton : Qt::RightButton;
  const bool doubleClick = Chance(10);
  std::ostringstream name;
  name << "mouse in the " << (text ? "text" : "page") << " window " << (doubleClick ? "double click " : "drag ")
       << (button == Qt::LeftButton ? "left " : "right ") << from.x() << "," << from.y() << " to " << to.x() << ","
       << to.y() << " mods " << mods.toInt();
  SetPlace(options_.seed, result_.commands, name.str());
  Log(name.str());
  QPointer<QWidget> guard(target);
  SendMouse(target, QEvent::MouseButtonPress, from, button, mods);
  if (doubleClick) {
    if (guard) SendMouse(target, QEvent::MouseButtonRelease, from, button, mods);
    if (guard) SendMouse(target, QEvent::MouseButtonDblClick, from, button, mods);
    if (guard) SendMouse(target, QEvent::MouseButtonRelease, from, button, mods);
    return name.str();
  }
  if (guard) SendMouse(target, QEvent::MouseMove, (from + to) / 2, button, mods);
  if (guard) SendMouse(target, QEvent::MouseMove, to, button, mods);
  if (guard) SendMouse(target, QEvent::MouseButtonRelease, to, button, mods);
  return name.str();
}

// A line of the document for a corner of a rectangle: mostly one with
// Chinese text or codes.
int PickRectangleLine(const document::CEFADDoc& doc, const std::function<int(int)>& pick) {
  std::vector<int> rich;
  for (int i = 0; i < doc.m_lines.GetSize(); ++i) {
    const std::string_view text = doc.m_lines.Text(i);
    for (unsigned char c : text)
      if (c >= 0x80) {
        rich.push_back(i);
        break;
      }
  }
  if (rich.empty() || pick(5) == 0) return pick(std::max(1, doc.m_lines.GetSize()));
  return rich[static_cast<std::size_t>(pick(static_cast<int>(rich.size())))];
}

bool Walk::AltDragInText(app::CEFADView& view, document::CEFADDoc& doc, int line, int column, int toLine,
                         int toColumn) {
  view.MoveCaretToCell(column, line);
  Settle();
  const app::TextPaneScreen& s = view.Screen();
  // Both corners inside the pane's text area: the drag never leaves it
  // (a drag outside scrolls on the clock).
  const int rows = std::max(1, std::min(s.visibleRows - 1, (view.height() - s.topOffset) / std::max(1, s.lineHeight)));
  const int cells =
      std::max(1, std::min(s.visibleColumns - 2, (view.width() - s.leftOffset) / std::max(1, s.cellWidth) - 2));
  auto point = [&](int l, int c) {
    const int row = std::clamp(l - s.topLine, 0, rows - 1);
    const int cell = std::clamp(c - s.leftColumn, 0, cells - 1);
    return QPoint(s.leftOffset + cell * s.cellWidth + s.cellWidth / 2,
                  s.topOffset + row * s.lineHeight + s.lineHeight / 2);
  };
  const QPoint from = point(line, column), to = point(toLine, toColumn);
  QPointer<QWidget> guard(&view);
  SendMouse(&view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::AltModifier);
  if (guard) SendMouse(&view, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, Qt::AltModifier);
  if (guard) SendMouse(&view, QEvent::MouseMove, to, Qt::LeftButton, Qt::AltModifier);
  if (guard) SendMouse(&view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::AltModifier);
  return guard && Documents().end() != std::find(Documents().begin(), Documents().end(), &doc) &&
         doc.m_blockType == document::kRectBlock;
}

bool Walk::AltDragInPage(pageview::CMainView& view, document::CEFADDoc& doc, int line, int column, int toLine,
                         int toColumn) {
  // The corners where the page window shows the two places: the upper one
  // at the top of its line, the lower one at the bottom of its line, so
  // that the rectangle covers both lines whole.
  auto corner = [&](int l, int c, bool upper, QPoint& at) {
    view.SetCaretLineColumn(std::min(l, doc.m_lines.GetUpperBound()), c);
    platform::Rect r{};
    if (!view.GetCaretRectInView(r)) return false;
    at = QPoint(r.left + 1, upper ? r.top + 1 : r.bottom - 1);
    return QRect(QPoint(0, 0), view.size()).contains(at);
  };
  const bool down = toLine >= line;
  QPoint from, to, again;
  if (!corner(toLine, toColumn, !down, to) || !corner(line, column, down, from)) return false;
  // The window scrolled to the first place: the second one is found again.
  if (!corner(toLine, toColumn, !down, again)) return false;
  if (again != to) {
    to = again;
    if (!corner(line, column, down, from)) return false;
    if (!corner(toLine, toColumn, !down, again) || again != to) return false;
  }
  QPointer<QWidget> guard(&view);
  SendMouse(&view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::AltModifier);
  if (guard) SendMouse(&view, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, Qt::AltModifier);
  if (guard) SendMouse(&view, QEvent::MouseMove, to, Qt::LeftButton, Qt::AltModifier);
  if (guard) SendMouse(&view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::AltModifier);
  int first = 0, firstColumn = 0, count = 0, lastColumn = 0;
  return guard && view.SelectionRectToRange(first, firstColumn, count, lastColumn) != 0;
}

std::string Walk::RectangleBlock() {
  if (Chance(30)) {
    Log("open " + codesFixture_.filename().string());
    app_->OpenDocumentFile(platform::Utf8ToGbk(codesFixture_.string()));
    Settle();
  }
  document::CEFADDoc* doc = Frame() ? Frame()->ActiveDocument() : nullptr;
  if (!doc || doc->m_lines.GetSize() == 0) return "rectangle: no document";
  const bool text = Chance(55);
  app::CEFADView* textView = text ? TextView(true) : nullptr;
  pageview::CMainView* pageView = text ? nullptr : PageView(true);
  app::CChildFrame* child = ActiveChild();
  if ((text && !textView) || (!text && !pageView) || !child) return "rectangle: no window";
  const std::string where = text ? "text" : "page";
  const auto pick = [this](int n) { return Pick(n); };
  std::string name = "rectangle in the " + where + " window";
  // A new rectangle, mostly; else the commands go on with the block there is.
  const bool has = text ? doc->m_blockType == document::kRectBlock : !pageView->m_rectSelection.Normalized().IsEmpty();
  if (!has || Chance(60)) {
    if (text && Chance(25)) {
      Log("text 17 Code-tog");
      textView->ExecuteCommand(app::MakeCommandCode('1', '7'));
      Settle();
      textView = TextView(true);
      if (!textView) return "rectangle: no text window";
    }
    const int line = PickRectangleLine(*doc, pick);
    const int column = Pick(40);
    const int toLine = std::clamp(line + Pick(7) - 2, 0, doc->m_lines.GetUpperBound());
    const int toColumn = std::max(0, column + Pick(25) - 6);
    name += " lines " + std::to_string(line) + "-" + std::to_string(toLine) + " columns " + std::to_string(column) +
            "-" + std::to_string(toColumn);
    SetPlace(options_.seed, result_.commands, name);
    Log(name);
    const bool made = text ? AltDragInText(*textView, *doc, line, column, toLine, toColumn)
                           : AltDragInPage(*pageView, *doc, line, column, toLine, toColumn);
    if (made) ++result_.reached["rectangles made in the " + where + " window"];
    Log(std::string("    ") + (made ? "a rectangle" : "no rectangle"));
    if (!app_->Documents().Contains(doc) || Frame()->ActiveDocument() != doc || ActiveChild() != child) return name;
  }
  // A block command over it, the cursor elsewhere for those that put the
  // block somewhere.
  struct BlockCommand {
    char a, b;
    bool target;
  };
  static const BlockCommand kCommands[] = {
      {'7', '0', false}, {'7', '1', false}, {'7', '2', true},  {'7', '3', true},  {'7', '6', true},
      {'7', '8', true},  {'9', '0', true},  {'9', '1', false}, {'9', '2', false}, {'9', '4', false},
      {'9', '5', true},  {'9', '6', true},  {'9', '7', false}, {'9', '8', true},  {'3', '2', false},
  };
  const BlockCommand& command = kCommands[Pick(static_cast<int>(std::size(kCommands)))];
  if (command.target && Chance(80)) {
    const int line = PickRectangleLine(*doc, pick);
    const int column = Pick(50);
    Log("    cursor to " + std::to_string(line) + "," + std::to_string(column));
    if (text) textView->MoveCaretToCell(column, line);
    else pageView->SetCaretLineColumn(std::min(line, doc->m_lines.GetUpperBound()), column);
  }
  const app::CommandCode code = app::MakeCommandCode(command.a, command.b);
  const app::CommandRow* row = app::FindCommand(code);
  name += ", then " + where + " " + app::CommandCodeText(code) + " " + (row ? std::string(row->functionWord) : "");
  SetPlace(options_.seed, result_.commands, name);
  Log(name);
  if (text ? doc->m_blockType == document::kRectBlock : !pageView->m_rectSelection.Normalized().IsEmpty())
    ++result_.reached["block commands on a rectangle"];
  if (text) textView->ExecuteCommand(code);
  else child->ForwardCommandToActiveView(code);
  return name;
}

std::string Walk::SelectObjects() {
  pageview::CMainView* view = PageView(true);
  document::CEFADDoc* doc = Frame() ? Frame()->ActiveDocument() : nullptr;
  if (!view || !doc || doc->m_objects.empty()) return "select: no objects";
  const int n = Pick(static_cast<int>(doc->m_objects.size()));
  pageview::CBaseCom* object = doc->m_objects[static_cast<std::size_t>(n)].get();
  const bool keep = Chance(30);
  if (Chance(15) && pageview::AsTextBox(object)) {
    const std::string name = "edit text box " + std::to_string(object->m_id);
    SetPlace(options_.seed, result_.commands, name);
    Log(name);
    app_->OpenTextBoxEditor(*doc, *object);
    return name;
  }
  const std::string name = "select object " + std::to_string(object->m_id) + (keep ? " keeping the others" : "");
  SetPlace(options_.seed, result_.commands, name);
  Log(name);
  view->SelectObject(object, keep ? 1 : 0);
  view->update();
  return name;
}

std::string Walk::WindowChange() {
  app::CChildFrame* child = ActiveChild();
  const int choice = Pick(8);
  std::string name;
  if (!child || choice == 0) {
    name = Documents().size() < 2 || Chance(40) ? OpenFixture() : "next window";
    if (name == "next window") Frame()->MdiArea()->activateNextSubWindow();
  } else if (choice == 1) {
    const int mode = 1 + Pick(3);
    name = "view mode " + std::to_string(mode);
    SetPlace(options_.seed, result_.commands, name);
    if (child->StaticSplitter()) child->StaticSplitter()->SetViewMode(mode);
  } else if (choice == 2) {
    app::CMySplitterWnd* splitter = child->TextSplitter();
    name = "split";
    SetPlace(options_.seed, result_.commands, name);
    if (splitter) {
      if (Chance(50)) {
        name += splitter->SplitRow(20 + Pick(300)) ? " row" : " row refused";
      } else {
        name += splitter->SplitColumn(20 + Pick(400)) ? " column" : " column refused";
      }
    }
  } else if (choice == 3) {
    app::CMySplitterWnd* splitter = child->TextSplitter();
    name = "unsplit";
    SetPlace(options_.seed, result_.commands, name);
    if (splitter && splitter->GetRowCount() > 1) splitter->DeleteRow(Pick(splitter->GetRowCount()));
    else if (splitter && splitter->GetColumnCount() > 1) splitter->DeleteColumn(Pick(splitter->GetColumnCount()));
  } else if (choice == 4) {
    pageview::CMainView* view = PageView(false);
    const int zoom = 200 + Pick(30) * 100;
    name = "zoom " + std::to_string(zoom);
    SetPlace(options_.seed, result_.commands, name);
    if (view) view->SetZoom(zoom, zoom);
  } else if (choice == 5) {
    name = "window state";
    SetPlace(options_.seed, result_.commands, name);
    const int s = Pick(3);
    if (s == 0) child->showMaximized();
    else if (s == 1) child->showNormal();
    else Frame()->resize(500 + Pick(700), 300 + Pick(600));
  } else if (choice == 6) {
    name = "close a document";
    SetPlace(options_.seed, result_.commands, name);
    CloseADocument(false);
  } else {
    name = "switch pane";
    SetPlace(options_.seed, result_.commands, name);
    if (Chance(50)) TextView(true);
    else PageView(true);
  }
  Log(name);
  return name;
}

std::string Walk::Step() {
  if (!options_.only.empty()) return OnlyStep();
  if (reach_ && reach_->Wants()) return reach_->Step();
  // Windows left open by earlier steps go now and then: one of them, in
  // the order they were first shown (tooltips come and go on the clock and
  // are left alone).
  if (Chance(3)) {
    std::vector<QWidget*> open;
    for (QWidget* w : answerer_.WindowsInOrder())
      if (w->isVisible() && w != Frame() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
        open.push_back(w);
    if (!open.empty()) {
      QWidget* w = open[static_cast<std::size_t>(Pick(static_cast<int>(open.size())))];
      Log("close the window " + w->windowTitle().toStdString());
      w->close();
    }
  }
  // Rectangles are made by one gesture and used by a dozen commands that
  // the draws below reach seldom together: they get steps of their own.
  if (Chance(9)) return RectangleBlock();
  // Object work in the page window gets steps of its own: the commands and
  // the mouse alone reach it seldom. Lines near the byte limit too.
  if (Chance(15)) return objects_->Step();
  if (Chance(3)) return objects_->LongLineStep();
  const int roll = Pick(100);
  if (roll < 22) return TextCommand();
  if (roll < 36) return PageCommand();
  if (roll < 50) return MenuCommand();
  if (roll < 54) return BarButton();
  if (roll < 62) return BoundMacro();
  if (roll < 76) return Keys();
  if (roll < 83) return Caret();
  if (roll < 89) return MouseDrag();
  if (roll < 93) return SelectObjects();
  return WindowChange();
}

std::string Walk::CommandStep(app::CommandCode code) {
  const bool text = Chance(50);
  app::CChildFrame* child = ActiveChild();
  if (!child) return "command: no window";
  if (text) TextView(true);
  else PageView(true);
  const std::string name = std::string(text ? "text " : "page ") + app::CommandCodeText(code) + " " +
                           std::string(app::FindCommand(code)->functionWord);
  SetPlace(options_.seed, result_.commands, name);
  Log(name);
  child->ForwardCommandToActiveView(code);
  return name;
}

std::string Walk::OnlyStep() {
  const std::string& only = options_.only;
  if (only == "objects") return objects_->Step();
  if (only == "lines") return objects_->LongLineStep();
  // Printing, previewing and saving, with a step of typing or object work
  // between, so that there is something new to print or save, and now and
  // then the document of codes or of tables.
  if (only == "print" || only == "preview" || only == "save" || only == "pdf") {
    const int roll = Pick(100);
    if (roll < 15) {
      const std::filesystem::path& f = Chance(50) ? codesFixture_ : fixtures_[1];
      Log("open " + f.filename().string());
      app_->OpenDocumentFile(platform::Utf8ToGbk(f.string()));
      return "open " + f.filename().string();
    }
    if (roll < 30) return Keys();
    if (roll < 40) return objects_->Step();
    if (only == "pdf") return reach_->StepOf("pdf");
    if (only == "print") return CommandStep(app::MakeCommandCode('D', '9'));
    if (only == "preview") return CommandStep(app::MakeCommandCode('D', 'A'));
    return CommandStep(Chance(50) ? app::MakeCommandCode('D', 'C') : app::MakeCommandCode('D', 'B'));
  }
  return reach_->StepOf(only);
}

void Walk::DumpActiveDocument() {
  document::CEFADDoc* doc = Frame() ? Frame()->ActiveDocument() : nullptr;
  if (!doc) return;
  std::fprintf(stderr, "document %s\n", platform::GbkToUtf8(doc->GetTitle()).c_str());
  if (app::CChildFrame* child = ActiveChild()) {
    if (app::CEFADView* view = child->ActiveTextView())
      std::fprintf(stderr, "text caret line %d byte %d\n", view->CaretLine(), view->CaretByteOffset(nullptr));
  }
  std::fprintf(stderr, "block type %d lines %d+%d columns %d-%d\n", doc->m_blockType, doc->m_blockFirstLine,
               doc->m_blockLineCount, doc->m_blockStartColumn, doc->m_blockEndColumn);
  for (int i = 0; i < doc->m_lines.GetSize(); ++i)
    std::fprintf(stderr, "%4d %c %s\n", i, doc->m_lines.LineEnd(i) == '\n' ? '|' : '~',
                 platform::GbkToUtf8(doc->m_lines.Text(i)).c_str());
}

bool Walk::Check(int step, const std::string& action) {
  for (const std::string& f : gQtFaults) Fault(step, action, f);
  gQtFaults.clear();
  for (const std::string& f : answerer_.faultMessages) Fault(step, action, "the program reported: " + f);
  answerer_.faultMessages.clear();
  if (reach_)
    for (const std::string& f : reach_->TakeFaults()) Fault(step, action, f);
  for (document::CEFADDoc* doc : Documents())
    for (const std::string& f : CheckDocument(*doc))
      Fault(step, action, platform::GbkToUtf8(doc->GetTitle()) + ": " + f);
  return result_.faults.empty();
}

// The document's file and when it was last written (the epoch when it has
// none).
std::pair<std::filesystem::path, std::filesystem::file_time_type> FileOf(const document::CEFADDoc& doc) {
  if (doc.GetPathName().empty()) return {};
  std::filesystem::path file = platform::GbkToUtf8(doc.GetPathName());
  std::error_code ec;
  const std::filesystem::file_time_type written = std::filesystem::last_write_time(file, ec);
  return {file, ec ? std::filesystem::file_time_type() : written};
}

Walk::DocStates Walk::TakeStates() {
  DocStates states;
  for (document::CEFADDoc* doc : Documents()) {
    auto [file, written] = FileOf(*doc);
    ObjectImages objects = PageObjectImages(*doc);
    ObjectImages counted = ObjectImagesCountingEditors(*doc);
    if (objects != counted)
      for (std::size_t i = 0; i < objects.size() && i < counted.size(); ++i)
        if (!(objects[i] == counted[i])) typedBoxes_[doc].insert(objects[i].id);
    states[doc] = {doc->GetTitle(), StoredLines(*doc), std::move(objects), std::move(counted), MarkJournal(*doc), file,
                   written};
  }
  return states;
}

void Walk::CheckSavesOfStep(int step, const std::string& action, const DocStates& before) {
  for (document::CEFADDoc* doc : Documents()) {
    // The same document as before the step (not a new one in the place of
    // one that closed), unchanged since it was saved, in the own form.
    const auto was = before.find(doc);
    const auto watch = watches_.find(doc);
    if (was == before.end() || watch == watches_.end() || watch->second->Closed()) continue;
    if (doc->IsModified() || (doc->m_saveFormat != 0 && doc->m_saveFormat != 2)) continue;
    auto [file, written] = FileOf(*doc);
    if (file.empty() || written == std::filesystem::file_time_type() ||
        (file == was->second.file && written == was->second.written))
      continue;
    const std::string title = platform::GbkToUtf8(doc->GetTitle());
    // Only a file the document's own save wrote last holds what the
    // document holds. Others write the files of open documents too: another
    // document's copy saved under its name, the backups another save moves
    // (a document opened from "X.BAK"), Zentrix writing its tables (a second
    // start of EFAD2000 leaves the first, and the documents it has open, as
    // they were). The window then rightly keeps the text it had.
    const auto writer = writers_.find(FileKey(doc->GetPathName()));
    if (writer == writers_.end() || writer->second != doc) {
      Log("    " + title + ": its file was written by another; the document is left as it was");
      continue;
    }
    Log("    read back the file the step saved: " + title);
    SaveCheckHooks hooks;
    hooks.answers = [this] { return answerer_.AnswersThisStep(); };
    hooks.log = [this, &title](const std::string& text) { Log("    " + title + ": " + text); };
    hooks.skip = [this](const std::string& what, int times) { Skip(what, times); };
    for (const std::string& f : CheckReadBack(*doc, file, hooks))
      Fault(step, action, title + ": the file the step saved: " + f);
  }
}

void Walk::CheckPrintedPages(int step, const std::string& action, document::CEFADDoc& doc, pageview::CMainView& view,
                             const std::vector<QString>& drawn, const std::vector<QString>& byPlace,
                             const std::string& what) {
  const pageview::PrinterPageGeometry& g = view.m_printGeometry;
  PrintedText text = TextToPrint(doc, g.paperWidth - g.hardLeft - g.hardRight);
  // Table lines are drawn as rules, their characters written unseen (for a
  // PDF's search), which the letters of a recorded page leave out.
  for (QString& line : text.lines) line.removeIf(IsTableLineCharacter);
  const std::vector<std::vector<int>> sheets = LinesOfSheets(doc);
  // A sheet joined from pieces of printer pages, or tiled over several,
  // shows no sheet whole on any one of them.
  bool pieces = false;
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    int first = 0, last = 0;
    view.SheetToPrinterPages(static_cast<int>(s), first, last);
    if (first < 1 || last != first) pieces = true;
  }
  const std::string title = platform::GbkToUtf8(doc.GetTitle());
  int compared = 0;
  for (std::size_t j = 0; j < drawn.size(); ++j) {
    int matched = -1;
    const std::string fault =
        CompareRecordedPage(sheets, text, drawn[j], byPlace[j], what + " page " + std::to_string(j + 1), &matched);
    if (fault.empty()) {
      ++compared;
      continue;
    }
    if (matched < 0 && pieces) {
      Skip(what + " pages of sheets joined or tiled from pieces (not compared)");
      continue;
    }
    Fault(step, action, title + ": " + fault);
    // The page's letters and the document's lines, kept for a look.
    if (const char* keep = std::getenv("EFAD_WALK_KEEP")) {
      std::ofstream out(std::string(keep) + "." + what + ".txt", std::ios::binary);
      out << "drawn:\n" << drawn[j].toStdString() << "\nby place:\n" << byPlace[j].toStdString() << "\nlines:\n";
      for (std::size_t k = 0; k < text.lines.size(); ++k) out << k << " " << text.lines[k].toStdString() << "\n";
      out << "sheets:\n";
      for (const std::vector<int>& sheet : sheets) {
        for (int line : sheet) out << line << " ";
        out << "\n";
      }
    }
    return;
  }
  Log("    " + title + ": " + std::to_string(compared) + " " + what + " page(s) hold their sheets' lines");
  if (compared > 0) ++result_.reached["pages " + what + " compared with the document"];
}

void Walk::CheckPrintsOfStep(int step, const std::string& action) {
  // The jobs the step printed on the walk's printer.
  for (; jobsChecked_ < printers_.jobs.size(); ++jobsChecked_) {
    const platform::PrintedJob& job = *printers_.jobs[jobsChecked_];
    if (!job.ended || job.aborted) {
      Skip("print jobs that did not end (stopped on the way)");
      continue;
    }
    document::CEFADDoc* doc = nullptr;
    int named = 0;
    for (document::CEFADDoc* d : Documents())
      if (d->GetTitle() == job.title) {
        doc = d;
        ++named;
      }
    app::CChildFrame* child = doc && Frame() ? Frame()->WindowOf(doc) : nullptr;
    pageview::CMainView* view = child ? child->PageView() : nullptr;
    if (named != 1 || !view) {
      Skip("print jobs of a document closed since, or of a title two documents have (not compared)");
      continue;
    }
    std::vector<QString> drawn, byPlace;
    for (const platform::PrintedPage& page : job.pages) {
      drawn.push_back(RecordedLetters(page.records, false));
      byPlace.push_back(RecordedLetters(page.records, true));
    }
    CheckPrintedPages(step, action, *doc, *view, drawn, byPlace, "printed");
    if (!result_.faults.empty()) return;
  }
  // A print preview the step opened: each of its pages as the preview draws
  // it, recorded.
  pageview::CMyPreView* preview = pageview::CurrentPrintPreview();
  if (!preview || preview == checkedPreview_.data()) return;
  checkedPreview_ = preview;
  pageview::CMainView* view = preview->PrintView();
  document::CEFADDoc* doc = view ? view->GetDocument() : nullptr;
  if (!doc) return;
  constexpr int kMostPages = 40;
  const pageview::CPrintInfo& info = preview->Info();
  const int last = std::min(info.m_nMaxPage, info.m_nMinPage + kMostPages - 1);
  if (info.m_nMaxPage > last) Skip("previewed pages past the first 40 (not compared)", info.m_nMaxPage - last);
  std::vector<QString> drawn, byPlace;
  for (int page = info.m_nMinPage; page <= last; ++page) {
    PaperRecorder dc;
    if (!preview->DrawPrinterPage(dc, page, QRect(0, 0, 800, 1130))) break;
    drawn.push_back(RecordedLetters(dc.records, false));
    byPlace.push_back(RecordedLetters(dc.records, true));
  }
  preview->update();
  Log("    the print preview of " + platform::GbkToUtf8(doc->GetTitle()) + ": " + std::to_string(drawn.size()) +
      " page(s) drawn");
  CheckPrintedPages(step, action, *doc, *view, drawn, byPlace, "previewed");
}

void Walk::CheckStep(int step, const std::string& action, const DocStates& before) {
  for (document::CEFADDoc* doc : Documents()) {
    // A document closed while another one was checked is left out (the
    // undo of a step that took a text box away closes the box's editor).
    if (!app_->Documents().Contains(doc)) continue;
    const auto was = before.find(doc);
    // A document the step opened holds what its file held.
    if (was == before.end() || was->second.title != doc->GetTitle()) {
      recordStart_.erase(doc);
      continue;
    }
    const std::vector<std::string> now = StoredLines(*doc);
    const std::vector<std::string>& old = was->second.lines;
    // The lines between the unchanged start and the unchanged end.
    std::size_t first = 0;
    while (first < now.size() && first < old.size() && now[first] == old[first]) ++first;
    std::size_t tailNow = now.size(), tailOld = old.size();
    while (tailNow > first && tailOld > first && now[tailNow - 1] == old[tailOld - 1]) --tailNow, --tailOld;
    const std::string title = platform::GbkToUtf8(doc->GetTitle());
    // Lines read from a file of other bytes than text (a Word file opened
    // as text, the four-byte characters of a web page read raw) hold pairs
    // of neither kind from the start: where the lines the step replaced held
    // one, the step's own pairs cannot be told from the file's, and the
    // scan is left out.
    bool fromTheFile = false;
    for (std::size_t i = first; i < tailOld && !fromTheFile; ++i)
      fromTheFile = !old[i].empty() && !ScanPairs(std::string_view(old[i]).substr(1)).empty();
    if (fromTheFile) {
      Log("    " + title + ": the changed lines held pairs of neither kind before the step: not scanned");
      Skip("changed lines that held pairs of neither kind before (not scanned)");
    }
    for (std::size_t i = first; i < tailNow && !fromTheFile; ++i) {
      if (now[i].empty()) continue;
      // A line changed in its place is read against itself before the step.
      const bool inPlace = tailNow - first == tailOld - first && !old[i].empty();
      const std::string_view line = std::string_view(now[i]).substr(1);
      if (std::string pairs = inPlace ? ScanChangedLine(std::string_view(old[i]).substr(1), line) : ScanPairs(line);
          !pairs.empty()) {
        // Such pairs of another document, carried here by the block
        // clipboard, are the file's too.
        if (!ScanPairs(line).empty() && PairsCarriedBy(line, document::TheBlockClipboard().m_lines)) {
          Log("    " + title + ": line " + std::to_string(i) +
              ": its pairs of neither kind came with the block clipboard: not scanned");
          Skip("lines with pairs of neither kind the block clipboard carried (not scanned)");
          continue;
        }
        Fault(step, action, title + ": line " + std::to_string(i) + ": " + pairs);
        break;
      }
    }
    if (now != old) lastChange_[doc] = "step " + std::to_string(step) + " (" + action + ")";
    // The journal's records: the lines before a new record began are kept
    // by its depth; what the window dropped is forgotten.
    std::map<std::int32_t, Contents>& starts = recordStart_[doc];
    const DocState& b = was->second;
    const JournalMark& j = b.journal;
    // Records under the newest rewritten (undone and others written in
    // their place) began from lines the walk no longer knows.
    const std::uint32_t unchanged = UnchangedJournal(j, *doc);
    if (doc->m_historyIncomplete != j.incomplete || doc->undoDepth_ < j.depth || unchanged < j.currentRecord)
      starts.clear();
    else if (doc->undoDepth_ > j.depth) {
      starts.erase(starts.lower_bound(j.depth + 1), starts.end());
      if (unchanged >= j.writePos) starts[j.depth + 1] = {old, b.objects, b.counted};
    }
    // Every step that wrote into the journal: a step that typed rewrote a
    // record in place (each keystroke merges into the record before it),
    // which a sample of the steps misses in most walks.
    if (result_.faults.empty())
      CheckUndoOfStep(step, action, *doc, b, {now, PageObjectImages(*doc), ObjectImagesCountingEditors(*doc)});
  }
}

void Walk::CheckUndoOfStep(int step, const std::string& action, document::CEFADDoc& doc, const DocState& before,
                           const Contents& after) {
  const StepUndo undo = UndoOfStep(before.journal, doc);
  const int records = undo.records;
  const std::int32_t depthAfter = doc.undoDepth_;
  Contents beforeStep;
  const Contents* want = nullptr;
  // The changed lines of a text box's open editor count as the box's where
  // an editor held such lines before the step and still does after it: an
  // undo that takes the box away (or puts back its image) takes them into
  // it first, nothing typed being lost, and the redo brings the box back
  // with them. A step that closed the editor wrote its lines into the box,
  // by a record of its own, which its undo takes out again, or with a box
  // it removed, which its undo gives back whole: there the box before the
  // step is either (UndoneObjectDifference).
  const bool counting = before.counted != before.objects && after.counted != after.objects;
  const auto objectsOf = [counting](const Contents& c) -> const ObjectImages& {
    return counting ? c.counted : c.objects;
  };
  const auto objectsNow = [counting, &doc] {
    return counting ? ObjectImagesCountingEditors(doc) : PageObjectImages(doc);
  };
  if (undo.gives == StepUndo::kNothing) {
    // A step that changed page objects and wrote nothing to undo them by
    // leaves the user no way back.
    if (doc.m_historyIncomplete == before.journal.incomplete && doc.undoDepth_ == before.journal.depth &&
        doc.undoWritePos_ == before.journal.writePos) {
      const std::string objects = FirstObjectDifference(before.objects, after.objects);
      if (!objects.empty())
        Fault(
            step, action,
            platform::GbkToUtf8(doc.GetTitle()) + ": the step changed page objects without an undo record: " + objects);
    }
    return;
  }
  if (undo.gives == StepUndo::kBeforeStep) {
    beforeStep = {before.lines, before.objects, before.counted};
    want = &beforeStep;
  }
  if (undo.gives == StepUndo::kRecordStart) {
    // Undone, the newest record gives the lines before it began; when the
    // walk does not know them (the record began before the walk saw its
    // journal whole), its undo and redo are still made and the redo
    // compared.
    const auto& starts = recordStart_[&doc];
    const auto start = starts.find(doc.undoDepth_);
    if (start != starts.end()) want = &start->second;
    else Skip("undo of a grown record whose start the walk did not see (only its redo compared)");
  }
  if (undo.gives == StepUndo::kOnlyRedo)
    Skip("undo of records the step merged into or rewrote (only their redo compared)");
  // A step of very many records (a long macro, a replace of everything) is
  // undone and redone whole up to a bound that keeps a seed's time.
  constexpr int kMostRecords = 400;
  if (records > kMostRecords) {
    Skip("steps of more than " + std::to_string(kMostRecords) + " undo records (not undone)");
    return;
  }
  const std::string title = platform::GbkToUtf8(doc.GetTitle());
  Log("    undo and redo " + std::to_string(records) + " record(s) of " + title);
  // An image of a page object dropped from the journal's store says so on
  // the status line: the objects then rightly differ.
  const std::string status = document::CommandStatusText();
  document::CommandStatusText().clear();
  std::int32_t line = 0, column = 0;
  auto undoRedo = [&]() -> std::string {
    for (int i = 0; i < records; ++i) {
      if (!doc.CanUndo())
        return "undo " + std::to_string(i + 1) + " of the step's " + std::to_string(records) +
               " record(s): nothing to undo";
      doc.Undo(line, column);
    }
    if (!want) {
      Log("    the step wrote into records it found (merged or undone and written again): only the redo is compared");
    } else {
      const std::vector<std::string> undone = StoredLines(doc);
      if (undone != want->lines)
        return "the step's undo does not give the lines before it: " + FirstDifference(want->lines, undone);
      if (ObjectImageLost()) Skip("page objects after an undo whose image the journal's store dropped (not compared)");
      else if (std::string objects = UndoneObjectDifference(want->objects, want->counted, counting,
                                                            PageObjectImages(doc), ObjectImagesCountingEditors(doc));
               !objects.empty())
        return "the step's undo does not give the page objects before it: " + objects;
    }
    for (int i = 0; i < records; ++i) {
      if (!doc.CanRedo())
        return "redo " + std::to_string(i + 1) + " of the step's " + std::to_string(records) +
               " record(s): nothing to redo";
      doc.Redo(line, column);
    }
    const std::vector<std::string> redone = StoredLines(doc);
    if (redone != after.lines)
      return "the step's redo does not give the lines after it: " + FirstDifference(after.lines, redone);
    if (ObjectImageLost()) Skip("page objects after a redo whose image the journal's store dropped (not compared)");
    else if (std::string objects = FirstObjectDifference(objectsOf(after), objectsNow()); !objects.empty())
      return "the step's redo does not give the page objects after it: " + objects;
    if (doc.undoDepth_ != depthAfter)
      return "after the step's undo and redo the journal holds " + std::to_string(doc.undoDepth_) + " records";
    return {};
  };
  const std::string fault = undoRedo();
  document::CommandStatusText() = status;
  if (!fault.empty()) Fault(step, action, title + ": " + fault);
  doc.UpdateAllViews();
}

void Walk::CheckWholeDocument(document::CEFADDoc& doc, int step, const std::string& action, const std::string& when) {
  // The faults name the last step that changed the document's lines.
  const auto changed = lastChange_.find(&doc);
  const std::string title = platform::GbkToUtf8(doc.GetTitle()) + when +
                            (changed != lastChange_.end() ? " (last changed by " + changed->second + ")" : "");
  const auto typed = typedBoxes_.find(&doc);
  for (const std::string& f : CheckUndoRedo(
           doc, [this](const std::string&what, int times) { Skip(what, times); },
           typed != typedBoxes_.end() ? typed->second : std::set<int>{}))
    Fault(step, action, title + ": " + f);
  if (!result_.faults.empty()) return;
  // Saved in the program's own form and read back: the same lines, line
  // ends included, and the same page objects.
  const std::filesystem::path path = root_ / ("check" + std::to_string(++savesChecked_) + ".vtd");
  SaveCheckHooks hooks;
  hooks.answers = [this] { return answerer_.AnswersThisStep(); };
  hooks.log = [this, &title](const std::string& text) { Log("    " + title + ": " + text); };
  hooks.skip = [this](const std::string& what, int times) { Skip(what, times); };
  for (const std::string& f : CheckSaveAndReadBack(doc, path, hooks))
    Fault(step, action + ", then save and read back", title + ": " + f);
}

void Walk::WatchDocuments() {
  std::erase_if(watches_, [](const auto& w) { return w.second->Closed(); });
  for (document::CEFADDoc* doc : Documents()) {
    std::unique_ptr<ClosingWatch>& watch = watches_[doc];
    if (watch) continue;
    watch = std::make_unique<ClosingWatch>([this](document::CEFADDoc& d) { CheckClosing(d); });
    doc->AddView(watch.get());
  }
}

void Walk::CheckClosing(document::CEFADDoc& doc) {
  if (!watching_ || checkingClose_ || !result_.faults.empty()) {
    typedBoxes_.erase(&doc);
    return;
  }
  checkingClose_ = true;
  Log("    check " + platform::GbkToUtf8(doc.GetTitle()) + " as it closes");
  CheckWholeDocument(doc, step_, PlaceAction(), " as it closed");
  lastChange_.erase(&doc);
  recordStart_.erase(&doc);
  typedBoxes_.erase(&doc);
  checkingClose_ = false;
}

void Walk::EndChecks() {
  answerer_.NewStep();
  step_ = options_.steps;
  SetPlace(options_.seed, options_.steps, "undo all, redo all");
  // A close asked for by a step may still be on its way: it is done first.
  Settle();
  watching_ = false;
  for (document::CEFADDoc* doc : Documents()) {
    // A document closed while another one was checked is left out.
    if (!app_->Documents().Contains(doc)) continue;
    CheckWholeDocument(*doc, options_.steps, "undo all, redo all", "");
    if (!result_.faults.empty()) return;
  }
}

WalkResult Walk::Run() {
  gVerbose = options_.verbose;
  gQtFaults.clear();
  SetPlace(options_.seed, 0, "start");
  MakeFixtures();
  platform::ScopedPrompter prompter(answerer_);
  platform::ScopedSaveFileChooser chooser(answerer_);
  platform::ScopedLauncher launcher(launcher_);
  platform::ScriptedPrinterAccess::Printer printer;
  printer.device = "Walk Printer";
  printer.papers = {*platform::StandardPaper(9), *platform::StandardPaper(8)};
  printers_.Add(printer);
  platform::ScopedPrinterAccess printers(printers_);
  platform::ScopedTextConverter converter(converter_);
  answerer_.log = [this](const std::string& text) { Log("    " + text); };
  answerer_.closeBehindDialog = [this] {
    if (!checkingClose_) CloseADocument(true);
  };
  answerer_.Start();
  document::TheMainWindowQueue().Clear();
  document::TheAppState().Reset();

  if (!StartProgram()) {
    Fault(0, "start", "the program did not start");
    answerer_.Stop();
    return result_;
  }
  Settle();
  ReachContext reach;
  reach.seed = options_.seed;
  reach.sourceFolder = options_.sourceFolder;
  reach.folder = root_;
  reach.app = [this] { return app_.get(); };
  reach.log = [this](const std::string& text) { Log(text); };
  reach.setPlace = [this](const std::string& action) { SetPlace(options_.seed, result_.commands, action); };
  reach.settle = [this] { Settle(); };
  reach.launcher = &launcher_;
  reach.answerer = &answerer_;
  reach_ = std::make_unique<Reach>(std::move(reach));
  ObjectWorkContext work;
  work.pick = [this](int n) { return Pick(n); };
  work.app = [this] { return app_.get(); };
  work.pageView = [this] { return PageView(true); };
  work.log = [this](const std::string& text) { Log(text); };
  work.setPlace = [this](const std::string& action) { SetPlace(options_.seed, result_.commands, action); };
  work.settle = [this] { Settle(); };
  work.objectsFixture = objectsFixture_;
  work.longLinesFixture = longLinesFixture_;
  objects_ = std::make_unique<ObjectWork>(std::move(work));
  // The faults planted for the walk's own tests, from here on; each noted
  // at the step it first did its wrong thing.
  platform::SetPlantWatcher([this](std::string_view name) {
    int& at = result_.plantedAt[std::string(name)];
    if (at == 0) at = step_ > 0 ? step_ : options_.steps;
  });
  for (const std::string& plant : options_.plants) platform::Plant(plant);
  if (!Check(0, "start")) {
    answerer_.Stop();
    app_.reset();
    return result_;
  }
  for (int step = 1; step <= options_.steps; ++step) {
    answerer_.NewStep();
    waitRounds_ = 0;
    result_.commands = step;
    SetPlace(options_.seed, step, "choosing");
    if (options_.verbose) std::fprintf(stderr, "step %d\n", step);
    // The program was left (its exit command): it starts again.
    if (!Frame()->isVisible()) {
      Log("the main window was closed: shown again");
      Frame()->show();
    }
    if (Documents().empty()) OpenFixture();
    if (step == dumpStep_) DumpActiveDocument();
    RememberAction("step " + std::to_string(step));
    WatchDocuments();
    const DocStates before = TakeStates();
    writers_.clear();
    step_ = step;
    const std::string action = Step();
    SetPlace(options_.seed, step, action + ", after");
    Settle();
    CheckStep(step, action, before);
    CheckSavesOfStep(step, action, before);
    CheckPrintsOfStep(step, action);
    if (!Check(step, action)) break;
    // A walk with a fault planted has done its work once the fault was
    // done and reported: the steps after would only repeat it.
    if (!result_.plantedAt.empty() && !result_.faults.empty()) break;
  }
  if (result_.faults.empty()) EndChecks();
  // Boxes the end checks raised (a save that failed).
  for (const std::string& f : answerer_.faultMessages)
    Fault(options_.steps, "undo all, redo all", "the program reported: " + f);
  answerer_.faultMessages.clear();
  platform::ClearPlants();
  platform::SetPlantWatcher(nullptr);
  for (const auto& [control, count] : answerer_.drawnControls) result_.reached["drawn control " + control] += count;
  for (const auto& [what, count] : reach_->reached) result_.reached[what] += count;
  for (const auto& [what, count] : reach_->skipped) result_.skipped[what] += count;
  for (const auto& [what, count] : objects_->reached) result_.reached[what] += count;
  reach_->Finish();
  answerer_.NewStep();
  watching_ = false;
  SetPlace(options_.seed, options_.steps, "closing");
  // Closed without questions.
  for (document::CEFADDoc* doc : Documents()) doc->SetModifiedFlag(false);
  app_->Documents().CloseAll();
  Settle();
  answerer_.Stop();
  app_->ExitInstance();
  app_.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return result_;
}

}  // namespace

WalkResult RunWalk(const WalkOptions& options) {
  qInstallMessageHandler(OnQtMessage);
  Walk walk(options);
  WalkResult result = walk.Run();
  if (!result.faults.empty())
    for (const std::string& line : Recent()) std::fprintf(stderr, "  before: %s\n", line.c_str());
  return result;
}

void WriteDyingPlace(const char* cause) {
  char text[700];
  const int n = std::snprintf(text, sizeof text, "fault: %s: %s\n", gPlace, cause);
  if (n > 0) {
    const ssize_t written = ::write(2, text, static_cast<std::size_t>(std::min<int>(n, sizeof text - 1)));
    (void)written;
  }
  for (const std::string& line : Recent()) std::fprintf(stderr, "  before: %s\n", line.c_str());
}

}  // namespace walk
