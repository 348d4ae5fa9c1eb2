// Every command code of the command table given to the page window of a
// real document window (its frame and the program's page-window host):
// each one changes the document, the window or the program, opens its
// dialog or message, or shows the refusal; none leaves everything as it was
// without a word.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/shell/child_frame.h"
#include "app/profile/command_table.h"
#include "app/shell/main_frame.h"
#include "app/textview/splitters.h"
#include "app/textview/text_view.h"
#include "app/app_test_support.h"
#include "document/app_services.h"
#include "document/block_clipboard.h"
#include "document/efad_doc.h"
#include "document/links.h"
#include "editing/search_replace.h"
#include "document/files/settings_blobs.h"
#include "pageview/main_view.h"
#include "pageobjects/rect_com.h"
#include "platform/clipboard.h"
#include "platform/cp936.h"
#include "platform/save_file_chooser.h"
#include "support/test_support.h"

namespace apptest {
namespace {

using app::CChildFrame;
using app::CommandCode;
using pageview::CMainView;
using platform::G;

// What a command can change, taken before and after it.
struct Snapshot {
  std::vector<std::string> lines;
  std::vector<int> numbers;
  std::vector<const void*> pointers;
  QRect frameGeometry;
  bool operator==(const Snapshot&) const = default;
};

// Closes the dialogs and menus a command opens, counting them.
class DialogCloser : public QObject {
 public:
  DialogCloser() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] { CloseOpen(); });
  }
  void Start() {
    count = 0;
    timer_.start();
  }
  void Stop() {
    timer_.stop();
    CloseOpen();
  }
  void CloseOpen() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      ++count;
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      else modal->close();
    }
    if (QWidget* popup = QApplication::activePopupWidget()) {
      ++count;
      popup->close();
    }
  }
  int count = 0;

 private:
  QTimer timer_;
};

class PageWindowCodesTest : public AppFixture {
 protected:
  void TearDown() override {
    if (app_ && app_->MainFrame()) app_->MainFrame()->hide();
    AppFixture::TearDown();
  }

  // The document: a ruled table of quantities and prices (the editing
  // tests' fixture), an expression, text, and more lines than two pages
  // hold. Lines 4 to 6 are the table's data rows.
  static std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    const std::string table =
        ReadFile(DocumentData().parent_path().parent_path() / "editing" / "data" / "formula_table.gbk");
    std::size_t at = 0;
    while (at < table.size()) {
      std::size_t end = table.find('\n', at);
      if (end == std::string::npos) end = table.size();
      std::string line = table.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      at = end + 1;
    }
    lines.resize(8);
    lines.push_back("3+4*2=");            // 8
    lines.push_back("alpha beta gamma");  // 9
    for (int i = 0; i < 120; ++i) lines.push_back("filler line " + std::to_string(i));
    return lines;
  }

  bool StartOnDocument() {
    WriteFile(work_ / "doc.txt", "x\r\n");
    if (!Start({(work_ / "doc.txt").string()})) return false;
    app_->MainFrame()->resize(900, 700);
    app_->MainFrame()->show();
    QApplication::processEvents();
    ours_ = app_->MainFrame()->ActiveChildFrame();
    return ours_ && ours_->PageView();
  }
  CChildFrame* Frame() const { return ours_; }
  CMainView* Page() const { return ours_->PageView(); }
  document::CEFADDoc* Doc() const { return ours_->Document(); }

  // Back to the document's text, no block, the page window active with its
  // caret in the table.
  void Reset() {
    app_->MainFrame()->MdiArea()->setActiveSubWindow(ours_);
    ours_->showMaximized();
    ours_->StaticSplitter()->SetViewMode(1);
    document::CEFADDoc& doc = *Doc();
    // No object a command before left, selected or waiting.
    Page()->DeselectObjects(nullptr);
    Page()->CancelPendingModes();
    doc.m_objects.clear();
    doc.m_lines.RemoveAll();
    for (const std::string& l : Lines()) doc.m_lines.Add("\x0A" + l);
    doc.m_lines.ResetModifiedRange();
    doc.m_blockType = document::kNoBlock;
    doc.m_blockLineCount = 0;
    doc.m_closeRequested = 0;
    // Nothing on the clipboards.
    clipboard_.data = {};
    document::CEFADDoc::ClearBlockClipboard();
    doc.ResetLayout();
    doc.m_busy = 0;
    ours_->SetActiveView(Page(), true);
    Page()->SetZoom(1000, 1000);
    // The pages are laid out in idle time, and a scroll reaches only as far
    // as they go: lay them all out, as a user waiting a moment would have
    // them, so that the paging commands do not depend on how busy the
    // machine is.
    for (int step = 0; step < 1000 && !doc.IsLayoutComplete(); ++step) Page()->OnIdleUpdateCmdUI();
    Page()->SetCaret(4, 2);
    Page()->UpdateCaret();
    document::TheMainWindowQueue().Clear();
  }

  Snapshot Take() const {
    Snapshot s;
    const document::CEFADDoc& doc = *Doc();
    for (int i = 0; i < doc.m_lines.GetSize(); ++i) s.lines.emplace_back(doc.m_lines.GetAt(i));
    for (int i = 0; i < doc.m_lines.GetSize(); ++i) s.numbers.push_back(doc.m_lines.LineEnd(i));
    const CMainView& v = *Page();
    const app::CMainFrame& main = *app_->MainFrame();
    s.numbers.insert(s.numbers.end(), {doc.m_blockType,
                                       doc.m_blockLineCount,
                                       doc.m_blockFirstLine,
                                       doc.m_blockStartColumn,
                                       doc.m_blockEndColumn,
                                       doc.m_insertMode,
                                       doc.m_lineLock,
                                       doc.m_typesetMode,
                                       doc.m_autoWiden,
                                       doc.m_autoCalc,
                                       doc.m_showCodes,
                                       doc.m_pageDisplayMode,
                                       doc.m_objectPickMode,
                                       doc.m_tableDrawMode,
                                       doc.m_alignPickMode,
                                       doc.m_pendingObject ? 1 : 0,
                                       static_cast<int>(doc.m_objects.size()),
                                       doc.m_lineDrawMode,
                                       doc.IsModified() ? 1 : 0,
                                       doc.CanRedo() ? 1 : 0,
                                       doc.m_caretLine,
                                       doc.m_caretOffset,
                                       v.m_nCaretLine,
                                       v.m_nCaretCell,
                                       v.ScrollPosition(0),
                                       v.ScrollPosition(1),
                                       v.m_nZoomX,
                                       v.m_nZoomY,
                                       v.m_nFitMode,
                                       v.m_bShowRulers,
                                       v.m_bShowScrollBars,
                                       v.GetSelectedCount(),
                                       ours_->StaticSplitter()->GetViewMode(),
                                       ours_->StaticSplitter()->IsSideBySide() ? 1 : 0,
                                       static_cast<int>(ours_->windowState().toInt()),
                                       app_->Documents().GetCount(),
                                       app_->RecentFiles().Count(),
                                       document::TheBlockClipboard().m_blockType,
                                       static_cast<int>(document::TheBlockClipboard().m_lines.size()),
                                       document::TheJumpHistory().cursor,
                                       static_cast<int>(document::TheJumpHistory().entries.size()),
                                       document::theAppSettings.quickSymbols[0].character,
                                       static_cast<int>(QApplication::topLevelWidgets().size()),
                                       clipboard_.writes});
    for (int id : {app::kToolBarId, app::kFormatBarId, app::kTextLinkBarId, app::kZoomBarId})
      s.numbers.push_back(main.Bar(id) && main.Bar(id)->isVisibleTo(&main) ? 1 : 0);
    s.numbers.push_back(main.statusBar()->isVisibleTo(&main) ? 1 : 0);
    // The display of the frame's text windows, which the page window's
    // codes for them change.
    s.numbers.insert(s.numbers.end(), {ours_->m_grid, ours_->m_statusColumn, ours_->m_colorScheme, ours_->m_fontCode});
    s.numbers.insert(s.numbers.end(), doc.m_tabStops.begin(), doc.m_tabStops.end());
    s.pointers = {ours_->GetActiveView(), app_->MainFrame()->MdiArea()->activeSubWindow()};
    s.frameGeometry = ours_->geometry();
    return s;
  }

  // The state some codes need to have something to do.
  void Prepare(CommandCode code) {
    document::CEFADDoc& doc = *Doc();
    const auto is = [code](std::initializer_list<const char*> codes) {
      for (const char* c : codes)
        if (app::MakeCommandCode(c[0], c[1]) == code) return true;
      return false;
    };
    if (is({"69", "91", "92", "93", "94", "97", "A2", "A3", "JQ", "JR", "BD", "BE", "70", "71", "68", "IB", "32",
            "GB"})) {
      // A temporary block over a word of the text line.
      Page()->SetCaret(9, 0);
      for (int i = 0; i < 5; ++i) Page()->ExecuteCommand(Code("36"));
    }
    if (is({"C7"})) {
      // Reading mode steps through the text until a key is pressed: the
      // user presses one after a few characters.
      QTimer::singleShot(400, Page(), [view = Page()] {
        QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier));
      });
    }
    if (is({"A5", "A6"})) {
      // The data rows as a block dragged with Shift held: lent to the
      // command as a line block.
      Page()->SetCaret(4, 0);
      Page()->ExecuteCommand(Code("33"));
      Page()->ExecuteCommand(Code("33"));
      Page()->m_bShiftBlock = 1;
    }
    if (is({"A6"})) {
      // A formula over the rows, then a quantity changed: all formulas are
      // calculated again.
      doc.m_lines.SetAt(10,
                        "\x0A"
                        "C4=C2*C3,2");
      Page()->SetCaret(10, 10);
      Page()->ExecuteCommand(Code("A4"));
      std::string row(doc.m_lines.GetAt(4));
      row.replace(row.find("12"), 2, "13");
      doc.m_lines.SetAt(4, row);
      doc.ResetLayout();
      Page()->SetCaret(4, 2);
    }
    if (is({"A1"})) {
      // An edit, then the caret elsewhere.
      Page()->SetCaret(9, 2);
      Page()->ExecuteCommand(Code("57"));
      Page()->SetCaret(60, 0);
    }
    if (is({"A8"})) Page()->SetCaret(2, 8);
    if (is({"D7"})) {
      // A row one column short: the table is put right.
      std::string row(doc.m_lines.GetAt(5));
      row.erase(row.find("   "), 1);
      doc.m_lines.SetAt(5, row);
      doc.ResetLayout();
      Page()->SetCaret(5, 2);
    }
    if (is({"A4"})) Page()->SetCaret(8, 6);
    if (is({"65"})) Page()->SetCaret(9, 15);  // between two tab stops
    if (is({"BC"})) document::theAppSettingsExtra.textFontValue2 = static_cast<std::uint16_t>(ours_->m_fontCode ^ 4);
    if (is({"D5"})) {
      // A search to go on with.
      editing::TheSearchState() = editing::SearchState{};
      editing::TheSearchState().searchText = "gamma";
    }
    if (is({"B7"})) Page()->SetCaret(9, 0);
    if (is({"EB"})) ours_->StaticSplitter()->SetViewMode(2);
    if (is({"50", "A0", "68"})) doc.m_typesetMode = 1;
    if (is({"66", "B5"})) Page()->ExecuteCommand(Code("55"));
    if (is({"67"})) {
      Page()->ExecuteCommand(Code("55"));
      Page()->ExecuteCommand(Code("66"));
    }
    if (is({"B4"})) Page()->ExecuteCommand(Code("57"));
    if (is({"I5"})) {
      document::theAppSettings.quickSymbols[0].fontKind = 1;
      document::theAppSettings.quickSymbols[0].character = 0xA1A1;
    }
    if (is({"IE", "IF", "IG", "IH"})) {
      document::JumpHistory& jumps = document::TheJumpHistory();
      jumps.entries.clear();
      jumps.cursor = -1;
      jumps.RecordJump(doc, 3, doc, 60);
      jumps.RecordJump(doc, 61, doc, 90);
      jumps.cursor = 1;
    }
    if (is({"IC", "ID"})) {
      // A link and a jump target to take away.
      Page()->SetCaret(7, 0);
      Page()->ExecuteCommand(Code("IA"));
      int column = 0;
      textcore::LinkItem link;
      link.m_linkNumber = 0;
      link.m_linkName = "note";
      doc.SetTextLink(8, 1, 5, &link, 1, column);
      Page()->SetCaret(8, 1);
    }
    if (is({"EF"})) Page()->ExecuteCommand(Code("EE"));
    if (is({"KA", "LG"})) {
      // A rectangle selected (for its properties), or anchored at the caret
      // (to be released).
      auto rect = std::make_unique<pageview::CRectCom>();
      rect->m_page = 0;
      rect->m_rect = platform::Rect{200, 200, 400, 300};
      rect->m_flags |= pageview::kObjectPropertiesDialog;
      pageview::CBaseCom* object = rect.get();
      doc.AddPageObject(std::move(rect));
      Page()->SelectObject(object, 0);
      if (is({"LG"})) {
        Page()->SetCaret(8, 1);
        Page()->InsertObjectAtCaret(0);
        Page()->SetCaret(8, 1);
      }
    }
    if (is({"11", "12"})) {
      // Wider pages than the window, scrolled to the middle.
      Page()->SetZoom(2000, 2000);
      Page()->OnScrollBy(Page()->width() / 2, 0, true);
      Page()->SetCaret(2, 2);
    }
    if (is({"13", "09", "02", "05", "JV", "16", "D0", "03", "07", "12"})) Page()->SetCaret(60, 3);
    if (is({"49"})) {
      // Another document window to go to.
      app_->OnFileNew();
      app_->MainFrame()->MdiArea()->setActiveSubWindow(ours_);
      ours_->SetActiveView(Page(), true);
    }
    if (is({"JP"})) app_->AddToRecentFileList(platform::Utf8ToGbk((work_ / "doc.txt").string()));
    if (is({"54"})) doc.m_typesetMode = 0;
    if (is({"G3", "G4"})) {
      ours_->showNormal();
      ours_->setGeometry(37, 41, 500, 400);
    }
  }

  // Closes what a command left open: other document windows, top-level
  // windows, the posted messages.
  void Clean() {
    document::TheMainWindowQueue().Clear();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != app_->MainFrame() && w->isVisible() && !qobject_cast<QToolBar*>(w) && !w->inherits("QMenu") &&
          !w->inherits("app::TipWindow"))
        w->close();
    for (QMdiSubWindow* s : app_->MainFrame()->MdiArea()->subWindowList()) {
      if (s == ours_) continue;
      if (auto* f = qobject_cast<CChildFrame*>(s); f && f->Document()) f->Document()->SetModifiedFlag(false);
      s->close();
    }
    QApplication::processEvents();
  }

  CChildFrame* ours_ = nullptr;
  DialogCloser closer_;
  platform::RecordingClipboard clipboard_;
  platform::ScopedClipboard scopedClipboard_{clipboard_};
  platform::ScriptedSaveFileChooser saveChooser_;
  platform::ScopedSaveFileChooser scopedSaveChooser_{saveChooser_};
  // The quick symbols are the program's; they come back after the test.
  efadtest::ScopedValue<document::QuickSymbolTable> symbols_{document::theAppSettings.quickSymbols,
                                                             document::theAppSettings.quickSymbols};
};

TEST_F(PageWindowCodesTest, EveryCodeActsOpensItsDialogOrIsRefused) {
  ASSERT_TRUE(StartOnDocument());
  // Codes whose whole work lies outside what can be seen here.
  const std::set<CommandCode> outside = {
      Code("E5"),  // ends the program: its own test below
      Code("G5"),  // arranges minimised windows, which lay themselves out
  };
  for (const app::CommandRow& row : app::CommandTable()) {
    if (outside.count(row.code) || row.code == app::kStringCommand) continue;
    const std::string word(row.functionWord);
    SCOPED_TRACE(word);
    Reset();
    Prepare(row.code);
    const Snapshot before = Take();
    document::CommandStatusText() = document::ReadyStatusText();
    app_->SetStatusText(document::ReadyStatusText());
    const std::size_t asked = prompter_.asked().size();
    const std::size_t saveRequests = saveChooser_.requests().size();
    const int templateDialogs = templateDialogs_;
    closer_.Start();
    Page()->ExecuteCommand(row.code);
    // What the command posted to the main window counts; it is not run.
    const bool posted = !document::TheMainWindowQueue().Pending().empty();
    document::TheMainWindowQueue().Clear();
    QApplication::processEvents();
    closer_.Stop();
    if (!app_->MainFrame()->WindowOf(Doc())) {
      ADD_FAILURE() << word << ": the document window went";
      return;
    }
    const Snapshot after = Take();
    const bool said = document::CommandStatusText() != document::ReadyStatusText() ||
                      app_->GetStatusText() != document::ReadyStatusText() || prompter_.asked().size() > asked ||
                      closer_.count > 0 || posted || saveChooser_.requests().size() > saveRequests ||
                      templateDialogs_ > templateDialogs;
    EXPECT_TRUE(said || !(before == after)) << word << " changed nothing and said nothing";
    Clean();
  }
}

// Every button of the tool bar and the format bar, pressed with the page
// window or the text window focused: each is enabled when its window can
// run it (a block, text on the clipboard, something to undo), and then acts
// on the focused window, opens its dialog or refuses; none does nothing in
// silence. A button the focused window has no command for is greyed.
TEST_F(PageWindowCodesTest, EveryBarButtonActsInTheFocusedWindow) {
  ASSERT_TRUE(StartOnDocument());
  app::CMainFrame& main = *app_->MainFrame();
  // Buttons whose work lies outside what can be seen here: a new document
  // and the file chooser of Open, the next document window (only one is
  // open), saving (the document has no changes).
  const std::set<int> outside = {57600, 57601, 32820, 57603};
  // Buttons that need a block.
  const std::set<int> needBlock = {57635, 57634, 32835, 32885, 32886, 32927};
  // The state a button's code needs, made as for the code itself.
  const std::map<int, CommandCode> prepareAs = {{57643, Code("66")}, {57644, Code("67")}, {32851, Code("A6")},
                                                {32925, Code("50")}, {32926, Code("A0")}, {32927, Code("68")}};
  // Commands of the other kind of window: greyed. Changing the block type
  // and find and replace are the text window's; table drawing with the
  // mouse is the page window's.
  const std::set<int> textOnly = {32835, 32852};
  const std::set<int> pageOnly = {32821, 32822, 32824};
  for (const bool page : {true, false}) {
    for (const int barId : {app::kToolBarId, app::kFormatBarId}) {
      for (QAction* button : main.Bar(barId)->actions()) {
        bool ok = false;
        const int id = button->data().toInt(&ok);
        if (!ok || id == 0 || outside.count(id)) continue;
        SCOPED_TRACE((page ? "page window, " : "text window, ") + button->toolTip().toStdString() + " " +
                     std::to_string(id));
        Reset();
        app::CEFADView* text = ours_->FirstTextView();
        ASSERT_NE(text, nullptr);
        if (const auto p = prepareAs.find(id); p != prepareAs.end()) Prepare(p->second);
        if (!page) {
          ours_->SetActiveView(text, true);
          text->SetCaretPosition(2, 9);
        }
        if (needBlock.count(id) && Doc()->m_blockType == document::kNoBlock) {
          // A temporary block over a word of the text line.
          if (page) Page()->SetCaret(9, 0);
          for (int i = 0; i < 5; ++i) {
            if (page) Page()->ExecuteCommand(Code("36"));
            else text->ExecuteCommand(Code("36"));
          }
          ASSERT_NE(Doc()->m_blockType, document::kNoBlock);
        }
        // Text of another program on the clipboard.
        if (id == 57637) clipboard_.data.text = "pasted";
        main.UpdateBarStates();
        if ((page ? textOnly : pageOnly).count(id)) {
          EXPECT_FALSE(button->isEnabled()) << "greyed: the other window's command";
          Clean();
          continue;
        }
        EXPECT_TRUE(button->isEnabled()) << "the button can act here";
        const Snapshot before = Take();
        const int textCaret = text->CommandLine() * 10000 + text->CommandColumn();
        document::CommandStatusText() = document::ReadyStatusText();
        app_->SetStatusText(document::ReadyStatusText());
        const std::size_t asked = prompter_.asked().size();
        const int templateDialogs = templateDialogs_;
        closer_.Start();
        button->trigger();
        const bool posted = !document::TheMainWindowQueue().Pending().empty();
        document::TheMainWindowQueue().Clear();
        QApplication::processEvents();
        closer_.Stop();
        const bool said = document::CommandStatusText() != document::ReadyStatusText() ||
                          app_->GetStatusText() != document::ReadyStatusText() || prompter_.asked().size() > asked ||
                          closer_.count > 0 || posted || templateDialogs_ > templateDialogs;
        const bool changed = !(before == Take()) || text->CommandLine() * 10000 + text->CommandColumn() != textCaret;
        EXPECT_TRUE(said || changed) << "changed nothing and said nothing";
        Clean();
      }
    }
  }
}

TEST_F(PageWindowCodesTest, ExitEndsTheProgramFromThePageWindow) {
  ASSERT_TRUE(StartOnDocument());
  Reset();
  Doc()->SetModifiedFlag(false);
  Page()->ExecuteCommand(Code("E5"));
  QApplication::processEvents();
  EXPECT_FALSE(app_->MainFrame()->isVisible());
}

}  // namespace
}  // namespace apptest
