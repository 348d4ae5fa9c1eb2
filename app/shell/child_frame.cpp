/*
 * Builds the MDI window of one document, which holds a page frame with rulers and scroll bars and
 * a splitter of text windows, and routes commands between them. Menu and status pane ids go
 * through OnCommand to the view kept in activeView_, while UpdateCommand answers whether they are
 * enabled and what they show. The page window reaches the rest of the program through a table of
 * handlers installed once with the first page frame. The frame registers with its document as a
 * view, and doc_ turns null as soon as either of them closes, so later steps test it.
 */
#include "app/shell/child_frame.h"

#include <QCloseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <cstring>
#include <tuple>

#include "app/commands/database_commands.h"
#include "app/commands/manuscript_command.h"
#include "app/commands/package_commands.h"
#include "app/commands/table_record_commands.h"
#include "app/profile/key_bindings.h"
#include "app/profile/key_command_list.h"
#include "app/profile/macro_runner.h"
#include "app/shell/document_window_host.h"
#include "app/shell/status_bar.h"
#include "app/textview/rulers.h"
#include "app/textview/splitters.h"
#include "app/textview/text_shell.h"
#include "app/textview/text_view.h"
#include "app/textview/text_view_executor.h"
#include "app/textview/text_view_handlers.h"
#include "dialogs/tables/auto_calc_dialog.h"
#include "dialogs/codes/code_dialogs.h"
#include "dialogs/text/print_code_info_dialog.h"
#include "dialogs/controls/bmp_button.h"
#include "dialogs/controls/hyperlink.h"
#include "dialogs/program/settings_dialog.h"
#include "dialogs/text/symbol_dialog.h"
#include "dialogs/tables/table_files_dialog.h"
#include "dialogs/text/text_link_dialog.h"
#include "dialogs/objects/item_scale_dialog.h"
#include "document/app_services.h"
#include "dialogs/objects/border_design_dialog.h"
#include "dialogs/objects/object_properties_dialog.h"
#include "dialogs/objects/shape_library_dialog.h"
#include "document/efad_doc.h"
#include "editing/block_clipboard.h"
#include "editing/table_sum.h"
#include "document/files/passwords.h"
#include "document/files/settings_blobs.h"
#include "document/links.h"
#include "pageview/main_view_print_job.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window_util.h"
#include "textcore/gbk_text.h"

namespace app {

namespace {

// The page margin and the ruler thickness of the page frame, pixels.
int RulerThickness() { return document::theAppSettings.pageFrameRuler; }

// The length search stops at size, so an array filled to its last byte without a zero is still
// read within bounds. The view points into the caller's bytes and holds only as long as they do.
std::string_view ZeroTerminated(const char* bytes, std::size_t size) {
  return std::string_view(bytes, strnlen(bytes, size));
}

}  // namespace

// --- the page window's links to the program ------------------------------------------------

namespace {

// The search starts with the widget itself and climbs the parents, and a widget outside a document
// window gives null. The const is cast away because handlers that get a const view share this
// search with those that must change the frame.
CChildFrame* FrameOf(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* frame = qobject_cast<const CChildFrame*>(w)) return const_cast<CChildFrame*>(frame);
  return nullptr;
}

// The page window's commands whose work lies in the application: other
// windows, the jump history, the menu bar, dialogs.
bool RunPageWindowCommand(pageview::CMainView& view, pageview::CommandCode code) {
  document::CEFADDoc* doc = view.GetDocument();
  TextShell* shell = TheTextShell();
  // False means "not one of these codes" to the page window, and a view without a document answers
  // so for every code. A code found below returns true even when its dialog is cancelled or no
  // shell exists.
  if (!doc) return false;
  // A code packs its two characters into one number, the first in the high byte: '4','9' is 0x34
  // << 8 | 0x39 = 0x3439.
  const auto is = [code](char a, char b) { return code == static_cast<pageview::CommandCode>(a << 8 | b); };
  if (is('4', '9')) {
    doc->m_lineDrawMode = 0;
    if (shell) shell->ActivateNextDocumentWindow();
  } else if (is('I', 'E') || is('I', 'F') || is('I', 'G') || is('I', 'H')) {
    if (!shell) return true;
    const document::DocumentList& list = shell->Documents();
    if (is('I', 'E')) document::JumpHistoryPrev(list);
    if (is('I', 'F')) document::JumpHistoryNext(list);
    if (is('I', 'G')) document::JumpHistoryHome(list);
    if (is('I', 'H')) document::JumpHistoryEnd(list);
  } else if (is('J', 'P')) {
    if (shell) shell->ClearRecentFiles();
  } else if (is('C', '9')) {
    if (shell) shell->OpenMenuBar();
  } else if (is('5', '4')) {
    ChooseTypesetMode(*doc, &view);
  } else if (is('C', '8') || is('C', 'A')) {
    const std::optional<std::string> text = is('C', '8') ? TimeChooser()(*doc) : DateChooser()(*doc);
    // A chooser that returns nothing or an empty text leaves the document as it was, but the code
    // still counts as handled.
    if (text && !text->empty()) view.InsertTextString(*text);
  } else if (is('C', '6')) {
    OpenDatabaseTable(*doc, {}, {}, &view);
  } else if (is('D', 'F')) {
    TableToDbf(*doc);
  } else if (is('L', 'I')) {
    ListKeyCommands(*doc);
  } else if (is('C', '1')) {
    int line = view.m_nCaretLine;
    int column = view.m_nCaretColumn;
    // The row shown follows in the page window while the dialog is open.
    EnterTableRecords(
        *doc, line, column, [&view](int row) { view.SetCaretLineColumn(row, 0); }, &view);
    // The row callback has moved the caret while the dialog was open, so it is set once more from
    // the local line and column.
    view.MoveCaretTo(line, column);
  } else if (is('D', '6')) {
    MakeManuscriptPaper(*doc, &view, shell ? shell->TempFolder() : std::string());
  } else if (is('D', '9')) {
    pageview::PrintFromTextView(*doc, &view, view.m_nCaretLine, false);
  } else if (is('D', 'A')) {
    pageview::PreviewFromTextView(*doc, &view, view.m_nCaretLine);
  } else if (is('G', 'F')) {
    dialogs::RunAutoCalcDialog(*doc, &view);
  } else if (is('H', '1')) {
    dialogs::SymbolDialog dialog(nullptr);
    if (dialog.exec() == dialogs::SymbolDialog::kInsert) view.InsertRecentSymbol(0);
  } else if (is('L', 'C')) {
    dialogs::RunSystemSettingsDialog(&view, shell ? shell->ProgramFolder() : std::string());
  } else if (is('L', 'J')) {
    // One undo record per added file.
    dialogs::InstallTableFilesDialog();
    int line = view.m_nCaretLine;
    int column = view.m_nCaretColumn;
    editing::SumOfTables(*doc, line, column);
    view.MoveCaretTo(line, column);
  } else if (is('L', 'M')) {
    // The self-extractor's program image lies beside the program.
    if (shell) OnPackFiles(std::filesystem::path(shell->ProgramFolder()), &view);
  } else if (is('F', 'B')) {
    dialogs::ShapeLibraryDialog::Open(view);
  } else if (is('K', 'A')) {
    dialogs::EditSelectedObjectProperties(view, false);
  } else if (is('L', 'H')) {
    dialogs::BorderDesignDialog(&view).exec();
  } else {
    return false;
  }
  return true;
}

// The codes the page window passes on that the frame answers through its text
// window (search, continue search, reading, the block and display commands):
// run by the frame's first text window at the page window's caret, and the
// page window's caret follows where the command left it.
bool RunTextWindowCommandForPage(pageview::CMainView& view, pageview::CommandCode code) {
  if (!IsTextViewCommand(code)) return false;
  CChildFrame* frame = FrameOf(&view);
  CEFADView* text = frame ? frame->FirstTextView() : nullptr;
  // Both windows must show the same document, since the caret line and column are carried over as
  // plain numbers and would point at other text elsewhere.
  if (!text || text->GetDocument() != view.GetDocument() || !view.GetDocument()) return false;
  text->SetCaretPosition(view.m_nCaretColumn, view.m_nCaretLine);
  text->ExecuteCommand(code);
  // The document is asked for again because the command has run in between. Mind the argument
  // order: MoveCaretTo takes the line first, SetCaretPosition above takes the column first.
  if (view.GetDocument()) view.MoveCaretTo(text->CommandLine(), text->CommandColumn());
  return true;
}

// What the page windows ask of the program: installed with the first page
// frame.
void InstallPageWindowHost() {
  // Every page frame's constructor calls this, but the handlers are set once and shared by all
  // page windows. They therefore keep no frame of their own; those that need one find it from the
  // view they are given.
  static bool installed = false;
  if (installed) return;
  installed = true;
  pageview::PageWindowHost& host = pageview::ThePageWindowHost();
  // The dialogs the page window's editing commands ask through the editing
  // library (the table shape of Make-table, the clipboard's rows).
  InstallTableCreateDialog();
  editing::InstallClipboardExchange();
  // The main shell is asked first and any nonzero answer ends the matter. Only a code it leaves
  // alone goes to the text window of the same frame, whose result tells the page window whether
  // the code was run.
  host.executeFrameCommand = [](pageview::CMainView& view, pageview::CommandCode code) {
    TextShell* shell = TheTextShell();
    if (shell && shell->ExecuteFrameCommand(code) != 0) return true;
    return RunTextWindowCommandForPage(view, code);
  };
  host.commandWord = [](pageview::CommandCode code) {
    const CommandRow* row = FindCommand(code);
    return row ? std::string(row->functionWord) : std::string();
  };
  // Turns the result of MatchKey into one number for the page window. A result of 0 with a macro
  // runs the macro and returns 0, a result of 0 without one becomes -1, and other values pass
  // unchanged. The caller can thus tell "done by a macro" from "no match".
  host.matchKey = [](pageview::CMainView& view, std::uint32_t key) {
    const Macro* macro = nullptr;
    int first = 0;
    const int n = theKeyBindings.MatchKey(key, macro, first);
    if (n == 0 && macro) {
      // Each code goes to the frame's active view; the page window itself
      // when its frame has none.
      CChildFrame::PageViewExecutor own(view);
      if (CChildFrame* frame = FrameOf(&view)) frame->RunMacro(*macro, own);
      else RunMacro(*macro, own);
    }
    return n == 0 && !macro ? -1 : n;
  };
  host.pendingKeysText = [] { return theKeyBindings.FormatPendingKeys(); };
  host.isTextViewActive = [](const pageview::CMainView& view) {
    const CChildFrame* frame = FrameOf(&view);
    return frame && frame->ActiveTextView() != nullptr;
  };
  host.isCombinedView = [](const pageview::CMainView& view) {
    const CChildFrame* frame = FrameOf(&view);
    return frame && frame->StaticSplitter() && frame->StaticSplitter()->GetViewMode() == 1;
  };
  // Only the first text window of the frame follows the page window; other panes of a split stay
  // where they are.
  host.followPosition = [](pageview::CMainView& view, int line, int column) {
    if (CChildFrame* frame = FrameOf(&view))
      if (CEFADView* text = frame->FirstTextView()) text->FollowPosition(line, column);
  };
  host.windowCommand = RunPageWindowCommand;
  // The format commands' code dialogs (JA to JN); the page window inserts
  // the chosen code at its caret.
  host.codeDialog = [](pageview::CMainView& view, pageview::CommandCode code) {
    if (document::CEFADDoc* doc = view.GetDocument()) dialogs::RunCodeCommandDialog(*doc, code, &view);
  };
  // For a new link the dialog starts empty, and the number and name are copied into the caller's
  // link once it is accepted. For an existing link the dialog is handed the link itself, so
  // nothing is copied back here. False means cancelled or no document, and a new link is then
  // unchanged.
  host.textLinkDialog = [](pageview::CMainView& view, textcore::LinkItem& link, bool isNew) {
    if (!view.GetDocument()) return false;
    dialogs::TextLinkDialog dialog(*view.GetDocument(), isNew ? nullptr : &link, &view);
    if (dialog.exec() != QDialog::Accepted) return false;
    if (isNew) {
      link.m_linkNumber = dialog.Link().m_linkNumber;
      link.m_linkName = dialog.Link().m_linkName;
    }
    return true;
  };
  host.openMenuByKey = [](pageview::CMainView&, int key) {
    TextShell* shell = TheTextShell();
    return shell && shell->OpenMenuByKey(key);
  };
  host.showInformation = [](pageview::CMainView& view, std::string_view caption, std::string_view text) {
    dialogs::ShowPrintCodeInfo(caption, text, &view);
  };
  // Menu 1 is preferred and menu 0 is the substitute when the shell has no menu 1. Without a shell
  // the result is null, so the caller must be ready for that.
  host.textContextMenu = [](pageview::CMainView&) -> QMenu* {
    TextShell* shell = TheTextShell();
    if (!shell) return nullptr;
    if (QMenu* menu = shell->TextContextMenu(1)) return menu;
    return shell->TextContextMenu(0);
  };
  host.showTip = [](pageview::CMainView&, const std::string& text) {
    if (DocumentWindowHost* main = TheDocumentWindowHost()) main->ShowTip(text);
  };
  host.openUrl = [](const std::string& target) { dialogs::OpenUrl(target, 1); };
  host.openTextBoxEditor = [](pageview::CMainView& view, pageview::CBaseCom& box) {
    DocumentWindowHost* main = TheDocumentWindowHost();
    document::CEFADDoc* owner = view.GetDocument();
    return main && owner && main->OpenTextBoxEditor(*owner, box);
  };
  host.itemScaleDialog = [](pageview::CMainView& view, int& percent, bool& relative) {
    return dialogs::RunItemScaleDialog(&view, percent, relative);
  };
  // The page window already has the focus when it reports this, so SetActiveView is told not to
  // give it again. The test for the active view spares the call when nothing changes.
  host.viewFocused = [](pageview::CMainView& view) {
    if (CChildFrame* frame = FrameOf(&view))
      if (frame->GetActiveView() != &view) frame->SetActiveView(&view, false);
  };
}

// Null until SetDocumentWindowHost is called, which is why the users below test it each time.
// Nothing here owns the host, so the pointer has to be reset before the host goes away.
DocumentWindowHost* theDocumentWindowHost = nullptr;

}  // namespace

DocumentWindowHost* TheDocumentWindowHost() { return theDocumentWindowHost; }

void SetDocumentWindowHost(DocumentWindowHost* host) { theDocumentWindowHost = host; }

PageScrollBar::PageScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

// The text is in GBK and is converted only when shown. A bar not yet tied to a page window gives
// an empty text.
std::string PageScrollBar::NeedTipText() const { return m_pageView ? m_pageView->GetPageStatusText() : std::string(); }

// The tip is composed at the moment it is asked for, so it tells the present page position. The
// event counts as handled even when the text is empty, which keeps the base class from treating it
// as its own.
bool PageScrollBar::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const std::string tip = NeedTipText();
    if (!tip.empty()) QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), platform::FromGbk(tip), this);
    return true;
  }
  return QScrollBar::event(event);
}

// --- the page frame ------------------------------------------------------------------------

CMainViewFrame::CMainViewFrame(document::CEFADDoc& doc, QWidget* parent) : QWidget(parent), doc_(&doc) {
  // The grey around the pages; the stop cursor where no child is.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::gray);
  setPalette(pal);
  setCursor(Qt::ForbiddenCursor);
  // The handlers are installed before the page window is made, so that it finds them in place from
  // its first moment.
  InstallPageWindowHost();
  m_pageView = new pageview::CMainView(doc, this);
  m_pageView->setObjectName(QStringLiteral("pageView"));
  // A Qt child without a cursor of its own shows its parent's, so the page window needs the arrow
  // here or it would show the stop cursor set on the frame.
  m_pageView->setCursor(Qt::ArrowCursor);
  m_hScroll = new QScrollBar(Qt::Horizontal, this);
  m_hScroll->hide();
  m_vScroll = new PageScrollBar(this);
  m_vScroll->hide();
  // The bars report positions; the page window scrolls.
  connect(m_hScroll, &QScrollBar::valueChanged, this,
          [this](int v) { m_pageView->OnHScroll(pageview::kThumbPosition, v); });
  connect(m_vScroll, &QScrollBar::valueChanged, this,
          [this](int v) { m_pageView->OnVScroll(pageview::kThumbPosition, v); });
  m_vScroll->m_pageView = m_pageView;
  // The corner button between the scroll bars: the program's bitmap button
  // with bitmap 133 and the tip "到上次修改后位置".
  m_cornerButton = new dialogs::CBmpButton(this);
  m_cornerButton->Create(QRect(), this, kPageCornerButtonId);
  m_cornerButton->LoadBitmapsById(133);
  m_cornerButton->TipText = platform::G("到上次修改后位置");
  // A click on the button must not take the focus from the view that is being edited.
  m_cornerButton->setFocusPolicy(Qt::NoFocus);
  connect(m_cornerButton, &QPushButton::clicked, this, [this] { m_pageView->GoToLastPosition(); });
  m_cornerButton->hide();
  m_hRuler = new RulerBar(0, m_pageView, this);
  m_hRuler->setObjectName(QString::number(kPageHRulerId));
  m_vRuler = new RulerBar(1, m_pageView, this);
  m_vRuler->setObjectName(QString::number(kPageVRulerId));
  m_rulerCorner = new app::RulerCorner(m_pageView, this);
  m_rulerCorner->setObjectName(QString::number(kPageRulerCornerId));
  for (QWidget* ruler : {m_hRuler, m_vRuler, m_rulerCorner}) ruler->setVisible(m_pageView->m_bShowRulers != 0);
  // This has to come last: it lays out all the children, so the page window, bars, button and
  // rulers must exist by now.
  UpdateScrollBars();
}

// Hiding the rulers alone would leave a gap, since the page window starts at the ruler thickness
// while they are shown. The layout therefore runs again after the switch.
void CMainViewFrame::UpdateRulers() {
  const bool shown = m_pageView->m_bShowRulers != 0;
  m_hRuler->setVisible(shown);
  m_vRuler->setVisible(shown);
  m_rulerCorner->setVisible(shown);
  LayOutChildren();
}

// With scroll bars on, the vertical bar and the corner button are always shown, but the horizontal
// bar only when its range is not empty. m_hBarVisible must be right before the layout runs,
// because both LayOutChildren and PlaceView take the bottom edge from it.
void CMainViewFrame::UpdateScrollBars() {
  if (m_pageView->m_bShowScrollBars == 1) {
    m_hBarVisible = m_hScroll->maximum() > m_hScroll->minimum() ? 1 : 0;
    m_hScroll->setVisible(m_hBarVisible != 0);
    m_vScroll->show();
    m_cornerButton->show();
  } else {
    m_hScroll->hide();
    m_vScroll->hide();
    m_cornerButton->hide();
    m_hBarVisible = 0;
  }
  LayOutChildren();
}

// Returns 1 only when the bar was shown or hidden by this call, which tells UpdateScrollRanges to
// measure again. With a frame 800 wide and a ruler of 20, a page of 900 is compared with 780 and
// wants the bar, while a page of exactly 780 does not.
int CMainViewFrame::UpdateHorizontalScrollBar() {
  if (m_pageView->m_bShowScrollBars != 1 || width() <= 0 || height() <= 0) return 0;
  const int pageWidth = m_pageView->GetPageExtent(0).cx;
  const int clientWidth = width() - (m_pageView->m_bShowRulers ? RulerThickness() : 0);
  const int wanted = pageWidth > clientWidth ? 1 : 0;
  if (wanted == m_hBarVisible) return 0;
  m_hBarVisible = wanted;
  m_hScroll->setVisible(wanted != 0);
  LayOutChildren();
  return 1;
}

// Places every child, hidden ones too, so that showing one later needs no special position. In a
// frame of 800 by 600 with bars of 16, both shown, and rulers of 20, the horizontal ruler gets 800
// - 20 - 16 = 764 pixels from x = 20 and ends at 784, where the vertical bar begins. Lengths are
// held at 0 or more for a frame smaller than its bars.
void CMainViewFrame::LayOutChildren() {
  const int w = width();
  const int h = height();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int r = RulerThickness();
  int hRulerLength = w - r;
  int vRulerLength = h - r;
  if (m_pageView->m_bShowScrollBars) {
    hRulerLength -= bar;
    if (m_hBarVisible) vRulerLength -= bar;
  }
  PlaceView(false);
  m_hRuler->setGeometry(r, 0, std::max(0, hRulerLength), r);
  m_vRuler->setGeometry(0, r, r, std::max(0, vRulerLength));
  m_rulerCorner->setGeometry(0, 0, r, r);
  m_hScroll->setGeometry(0, h - bar, std::max(0, w - bar), bar);
  m_vScroll->setGeometry(w - bar, 0, bar, std::max(0, h - bar));
  m_cornerButton->setGeometry(w - bar, h - bar, bar, bar);
}

// The page window gets what rulers and bars leave over. In a frame of 800 by 600 with rulers of 20
// and both bars of 16 that is 764 by 564 at (20, 20); without the horizontal bar the height grows
// to 580.
void CMainViewFrame::PlaceView(bool /*scroll*/) {
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int r = RulerThickness();
  const bool rulers = m_pageView->m_bShowRulers != 0;
  const bool bars = m_pageView->m_bShowScrollBars != 0;
  const int left = rulers ? r : 0;
  const int top = rulers ? r : 0;
  const int right = width() - (bars ? bar : 0);
  const int bottom = height() - (bars && m_hBarVisible ? bar : 0);
  m_pageView->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// Fetches the ranges from the page window, sets them on the bars, and brings the window to the
// bars' positions where the two differ.
void CMainViewFrame::UpdateScrollRanges(bool /*complete*/) {
  if (!m_hScroll || !m_vScroll || !m_pageView) return;
  int maxX = 0, maxY = 0, pageX = 1, pageY = 1;
  m_pageView->GetScrollRanges(maxX, maxY, pageX, pageY);
  // Qt's range ends at the thumb's last position.
  for (auto [bar, max, page] :
       {std::tuple{m_hScroll, maxX, pageX}, std::tuple{static_cast<QScrollBar*>(m_vScroll), maxY, pageY}}) {
    // setRange may pull the value back into the new range and report it. The signals are blocked
    // so that the page window does not scroll while only one bar is up to date; the comparison
    // after the loop makes up for the report.
    const QSignalBlocker block(bar);
    bar->setPageStep(page);
    bar->setRange(0, max);
  }
  // A range that shrank below the window's position takes the window along.
  if (m_pageView->ScrollPosition(0) != m_hScroll->value())
    m_pageView->OnHScroll(pageview::kThumbPosition, m_hScroll->value());
  if (m_pageView->ScrollPosition(1) != m_vScroll->value())
    m_pageView->OnVScroll(pageview::kThumbPosition, m_vScroll->value());
  // Showing or hiding the horizontal bar changes the page window's height and so the ranges just
  // set, hence the second round. The bar's need depends on the page and frame widths and not on
  // the bar itself, so that round normally finds no change and ends.
  if (UpdateHorizontalScrollBar()) UpdateScrollRanges(true);
}

QScrollBar* CMainViewFrame::GetScrollBarCtrl(int bar) const {
  return bar == 0 ? m_hScroll : static_cast<QScrollBar*>(m_vScroll);
}

void CMainViewFrame::InvalidateRulers() {
  m_hRuler->update();
  m_vRuler->update();
  m_rulerCorner->update();
}

// Shifts the pixels already drawn, so that only the strip laid bare is painted anew. The
// horizontal ruler follows only dx and the vertical one only dy.
void CMainViewFrame::ScrollRulers(int dx, int dy) {
  if (dx) m_hRuler->scroll(dx, 0);
  if (dy) m_vRuler->scroll(0, dy);
}

void CMainViewFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A frame without area has nothing to lay out. Otherwise the layout goes first, because the
  // scroll ranges are measured from the page window's new size.
  if (width() > 0 && height() > 0) {
    LayOutChildren();
    UpdateScrollRanges(true);
  }
}

// --- the child frame ----------------------------------------------------------------------------

CChildFrame::CChildFrame(document::CEFADDoc& doc, QWidget* parent) : QMdiSubWindow(parent), doc_(&doc) {
  setAttribute(Qt::WA_DeleteOnClose);
  // Entry 0 of the personal password table is the super password, entry 1
  // the path of the table file.
  document::PasswordTable& table = document::thePasswordTable;
  const auto& extra = document::theAppSettingsExtra;
  const std::string tablePath(ZeroTerminated(extra.area88.data(), extra.area88.size()));
  // Fills only what is lacking: an empty table gets an empty super password and then the path, a
  // table with entry 0 alone gets the path, and a full one has its path replaced only if that is
  // empty. Opening further windows thus keeps what the user has entered.
  if (table.LastIndex() < 0) table.Add(std::string());
  if (table.LastIndex() < 1) table.Add(tablePath);
  else if (table.At(1).empty()) table.At(1) = tablePath;
  // The text-window defaults.
  m_fontCode = extra.textFontValue1;
  const int scheme = extra.textViewSetting64;
  // Schemes 1 to 9 and 15 are taken as they are and anything else becomes 7: 0 gives 7, 10 gives
  // 7, 15 stays 15. The check comes before the narrowing cast, so no value is cut short by it.
  m_colorScheme = static_cast<std::int8_t>(scheme < 1 || (scheme > 9 && scheme != 15) ? 7 : scheme);
  m_textScrollBars = extra.textViewToggle80;
  m_statusColumn = extra.textViewToggle76;
  m_textRuler = extra.textViewToggle72;
  m_grid = extra.textViewToggle68;
  m_textRefresh = 0;
  doc.AddView(this);
  OnCreateClient();
  OnUpdateFrameTitle(true);
  // The first update of the views waits until OnCreateClient has built both panes. Each is tested
  // because a text window that could not be made leaves the client incomplete.
  if (CEFADView* first = FirstTextView()) first->OnInitialUpdate();
  if (pageview::CMainView* page = PageView()) page->OnInitialUpdate();
}

// After a normal close doc_ is already null. Only a frame deleted without closing still has to
// take itself off the document's list, or the document would go on notifying a dead view.
CChildFrame::~CChildFrame() {
  if (doc_) doc_->RemoveView(this);
}

// The Qt parents own all that is made here, so nothing is deleted by hand. The panes are handed to
// the static splitter only when the first text window exists; on failure the result is false and
// no view is active.
bool CChildFrame::OnCreateClient() {
  m_staticSplitter = new CStaticSplitterWnd(this, this);
  setWidget(m_staticSplitter);
  m_pageFrame = new CMainViewFrame(*doc_, m_staticSplitter);
  m_textSplitter = new CMySplitterWnd(this, m_staticSplitter);
  TextViewContext context{doc_};
  CEFADView* first = m_textSplitter->CreateView(0, 0, &context);
  if (!first) return false;
  first->SetMinimumPaneSizes();
  m_staticSplitter->SetPanes(m_pageFrame, m_textSplitter);
  if (document::theAppSettings.windowLayout == 1) {
    // The page window is only a stand-in for now: a page-only start shows
    // it above the text windows rather than alone.
    m_staticSplitter->ShowBothOnFirstSize();
    SetActiveView(first, false);
  } else {
    SetActiveView(first, false);
  }
  // The window is not shown yet: this only makes the text window the one
  // its focus goes to once shown. Else the window would give it to the page
  // window, which would take the caret of the text windows to its own.
  first->setFocus(Qt::OtherFocusReason);
  return true;
}

pageview::CMainView* CChildFrame::PageView() const { return m_pageFrame ? m_pageFrame->PageView() : nullptr; }

CEFADView* CChildFrame::FirstTextView() const { return m_textSplitter ? m_textSplitter->GetPane(0, 0) : nullptr; }

// A pane that is not found is reported as row == rows, one past the last row. Without a splitter
// rows and row are both 0, so the caller's single test row >= rows covers that case too.
void CChildFrame::FindTextPane(const CEFADView* pane, int& rows, int& cols, int& row, int& col) const {
  rows = m_textSplitter ? m_textSplitter->GetRowCount() : 0;
  cols = m_textSplitter ? m_textSplitter->GetColumnCount() : 0;
  if (!m_textSplitter || !m_textSplitter->FindPane(pane, row, col)) row = rows;
}

CEFADView* CChildFrame::GetSiblingTextPane(const CEFADView* pane, bool vertical) const {
  int rows = 0, cols = 0, row = 0, col = 0;
  FindTextPane(pane, rows, cols, row, col);
  if (row >= rows) return nullptr;
  // A splitter has at most two rows and two columns here, so 1 - index names the other one. From
  // the pane at row 0, column 1 this gives (0, 0) beside it, or (1, 1) below it when vertical is
  // set.
  if (!vertical) return cols < 2 ? nullptr : m_textSplitter->GetPane(row, 1 - col);
  return rows < 2 ? nullptr : m_textSplitter->GetPane(1 - row, col);
}

CEFADView* CChildFrame::ActiveTextView() const { return qobject_cast<CEFADView*>(activeView_.data()); }

void CChildFrame::SetActiveView(QWidget* view, bool giveFocus) {
  if (!view) return;
  QWidget* old = activeView_.data();
  // The new view is stored before anyone is notified, so code called by OnActivateView already
  // finds it active. The setFocus at the end may make the page window report its focus, and that
  // report too finds nothing left to change.
  activeView_ = view;
  // The focus the window gets when it is activated goes to this view.
  if (m_staticSplitter) m_staticSplitter->setFocusProxy(view);
  auto* oldText = qobject_cast<CEFADView*>(old);
  auto* newText = qobject_cast<CEFADView*>(view);
  auto* oldPage = qobject_cast<pageview::CMainView*>(old);
  auto* newPage = qobject_cast<pageview::CMainView*>(view);
  // Choosing the view that is already active sends no notices and only renews the focus. On a real
  // change the old view is told first, so two views never hold themselves active together.
  if (old != view) {
    if (oldText) oldText->OnActivateView(false, newText, oldText);
    if (oldPage) oldPage->OnActivateView(false);
    if (newText) newText->OnActivateView(true, newText, oldText);
    if (newPage) newPage->OnActivateView(true);
  }
  if (giveFocus && view->isVisible()) view->setFocus(Qt::OtherFocusReason);
}

// Lets the page window serve as a macro executor by passing the calls on. It keeps a reference to
// the view and so must not outlive it.
CChildFrame::PageViewExecutor::PageViewExecutor(pageview::CMainView& view) : view_(view) {}

void CChildFrame::PageViewExecutor::ExecuteCommand(CommandCode code) { view_.ExecuteCommand(code); }

void CChildFrame::PageViewExecutor::InsertTextAtCaret(std::string_view character) {
  view_.InsertTextAtCaret(character);
}

pageview::CMainView* CChildFrame::ActivePageView() const {
  return qobject_cast<pageview::CMainView*>(activeView_.data());
}

MacroExecutor* CChildFrame::ActiveExecutor() {
  if (CEFADView* text = ActiveTextView()) return text;
  if (pageview::CMainView* page = ActivePageView()) {
    // A text window is an executor itself, but the page window needs this adapter. It is made once
    // and kept, which fits because the frame makes a single page window for its whole life.
    if (!pageExecutor_) pageExecutor_ = std::make_unique<PageViewExecutor>(*page);
    return pageExecutor_.get();
  }
  return nullptr;
}

void CChildFrame::RunMacro(const Macro& macro, MacroExecutor& fallback) {
  // The active view is looked up anew for every code: a code may change it.
  app::RunMacro(macro, [this, &fallback]() -> MacroExecutor& {
    // The fallback serves when the frame has no active view. The app:: in the call above is
    // needed, since a plain RunMacro would name this method.
    if (MacroExecutor* active = ActiveExecutor()) return *active;
    return fallback;
  });
}

void CChildFrame::ForwardCommandToActiveView(CommandCode code) {
  QWidget* active = activeView_.data();
  if (!active) return;
  if (auto* text = qobject_cast<CEFADView*>(active)) text->ExecuteCommand(code);
  else if (auto* page = qobject_cast<pageview::CMainView*>(active)) page->ExecuteCommand(code);
  else return;
  // Menus, tool bars and dialogs may have taken the focus, so it goes back to the view.
  // activeView_ is read anew instead of using the local pointer because the command may have
  // changed the active view or closed it.
  if (activeView_ && activeView_->isVisible()) activeView_->setFocus(Qt::OtherFocusReason);
}

// Joins marker, title and ending, all in GBK. Window 2 of 3 on "A.TXT" with file coding 0 gives
// "A.TXT:2" and two blanks. With coding 8 and a password it becomes "◆A.TXT:2◆", and with the
// password field "@", which counts as none, the closing marker gives way to two blanks.
std::string CChildFrame::BuildFrameTitle(const document::CEFADDoc* doc, std::string_view ownTitle, int windowNumber,
                                         int windowCount) {
  std::string base(doc ? std::string_view(doc->GetTitle()) : ownTitle);
  if (doc && windowCount > 1) base += ":" + std::to_string(windowNumber);
  if (!doc) return base + "  ";
  const bool noPassword = ZeroTerminated(doc->m_password.data(), doc->m_password.size()) == "@";
  const char* marker = nullptr;
  if (doc->m_fileCoding == 8) marker = "◆";
  else if (doc->m_fileCoding != 0) marker = "●";
  if (!marker) return base + "  ";
  const std::string m = platform::G(marker);
  return m + base + (noPassword ? std::string("  ") : m);
}

QString CChildFrame::Caption(const document::CEFADDoc& doc) { return platform::FromGbk(doc.GetTitle()); }

void CChildFrame::RefreshTitle() {
  // The blanks that close the frame title take no room in a title bar; the
  // main window's title shows this one between brackets.
  const QString title = platform::FromGbk(BuildFrameTitle(doc_, platform::ToGbk(windowTitle()), 1, 1)).trimmed();
  // The title is compared first, as this runs at every document update and most of them leave it
  // unchanged.
  if (windowTitle() != title) setWindowTitle(title);
}

// The main window's title is renewed even when the frame's own is left alone.
void CChildFrame::OnUpdateFrameTitle(bool addToTitle) {
  if (addToTitle) RefreshTitle();
  if (DocumentWindowHost* host = TheDocumentWindowHost()) host->UpdateTitle();
}

void CChildFrame::Refresh() {
  OnUpdateFrameTitle(true);
  if (CEFADView* first = FirstTextView()) first->RedrawTextPanes(5);
}

void CChildFrame::OnDocumentUpdated(document::CDocumentBase&) { OnUpdateFrameTitle(true); }

void CChildFrame::OnDocumentClosing(document::CDocumentBase& closing) {
  // The document closes by its command (or with another): the window goes
  // with it, and a text box's editor gives the box's document the front as
  // closing its window does.
  const auto* doc = dynamic_cast<const document::CEFADDoc*>(&closing);
  // The owner is read while the document can still be asked, before the window closes.
  const document::CEFADDoc* owner = doc ? doc->OpenTextBoxOwner() : nullptr;
  // With doc_ null, closeEvent skips the save question and does not close the document a second
  // time. Qt deletes a window with WA_DeleteOnClose later, from the event loop, so the call after
  // close() still runs on a live object.
  doc_ = nullptr;
  close();
  FrontAfterClosing(owner);
}

void CChildFrame::closeEvent(QCloseEvent* event) {
  // Closing the window closes its document (after the save question).
  const document::CEFADDoc* owner = nullptr;
  if (doc_) {
    document::CEFADDoc* doc = doc_;
    // A refused or failed save keeps the window open: the event is ignored and doc_ stays as it
    // was.
    if (!doc->SaveModified()) {
      event->ignore();
      return;
    }
    owner = doc->OpenTextBoxOwner();
    // The frame leaves the document's list before the document is closed, else OnDocumentClosing
    // would come back to this window and close it again. The local pointer must not be used after
    // Close, which is why the owner is read above.
    doc->RemoveView(this);
    doc_ = nullptr;
    if (TextShell* shell = TheTextShell()) shell->Documents().Close(doc);
  }
  QMdiSubWindow::closeEvent(event);
  FrontAfterClosing(owner);
}

void CChildFrame::FrontAfterClosing(const document::CEFADDoc* owner) {
  if (DocumentWindowHost* host = TheDocumentWindowHost(); host && owner) host->ActivateDocumentWindow(*owner);
}

namespace {

// The menu and tool bar commands the frame hands to its active view, with
// the rule that enables them.
enum class Enable { kAlways, kUndo, kRedo, kJumpBack, kJumpForward, kTypeset, kTypesetTemporaryBlock };
// The code field holds two characters and the closing zero.
struct ForwardedCommand {
  int id;
  char code[3];
  Enable rule;
};
// Both OnCommand and UpdateCommand search this table, so one row both runs an id and sets when it
// is enabled. For example, 57643 runs code 66 and is enabled while the document can undo.
constexpr ForwardedCommand kForwarded[] = {
    {32834, "H1", Enable::kAlways},      {32847, "45", Enable::kAlways},
    {32851, "A6", Enable::kAlways},      {57643, "66", Enable::kUndo},
    {57644, "67", Enable::kRedo},        {32896, "IE", Enable::kJumpBack},
    {32897, "IF", Enable::kJumpForward}, {32898, "IG", Enable::kJumpBack},
    {32899, "IH", Enable::kJumpForward}, {32929, "13", Enable::kAlways},
    {32930, "JV", Enable::kAlways},      {32931, "JW", Enable::kAlways},
    {32924, "47", Enable::kAlways},      {32925, "50", Enable::kTypeset},
    {32926, "A0", Enable::kTypeset},     {32927, "68", Enable::kTypesetTemporaryBlock},
};

// The state panes and the switch codes their commands run.
struct SwitchPane {
  int id;
  char code[3];
};
// The order matters: UpdateStatusPanes takes the position in this table as the pane's position in
// the status bar.
constexpr SwitchPane kSwitchPanes[] = {{190, "54"}, {191, "52"}, {192, "53"}};

// The parameter takes only arrays of exactly three characters, so a code of another length does
// not compile.
CommandCode CodeOf(const char (&code)[3]) { return MakeCommandCode(code[0], code[1]); }

// The switches the state panes show.
struct EditingSwitches {
  int typesetMode = 0;
  bool autoReform = false;
  bool insertMode = false;
  bool lineLock = false;
};

EditingSwitches Switches(const document::CEFADDoc& doc) {
  EditingSwitches s;
  s.typesetMode = doc.m_typesetMode;
  s.autoReform = doc.m_autoReform != 0;
  s.insertMode = doc.m_insertMode != 0;
  s.lineLock = doc.m_lineLock != 0;
  return s;
}

}  // namespace

void CChildFrame::UpdateStatusPanes() {
  DocumentWindowHost* host = TheDocumentWindowHost();
  MainStatusBar* bar = host ? host->StatusBar() : nullptr;
  if (!bar) return;
  // SetPaneText counts from 1 and Pane from 0: id 190 at i = 0 sets text 1 and enables Pane(0).
  // The same shift holds for the line (text 4, Pane(3)) and the column (text 5, Pane(4)) below.
  for (std::size_t i = 0; i < std::size(kSwitchPanes); ++i) {
    const CommandState state = UpdateCommand(kSwitchPanes[i].id, true);
    if (state.hasText) bar->SetPaneText(static_cast<int>(i) + 1, state.text);
    bar->Pane(static_cast<int>(i))->setEnabled(doc_ != nullptr);
  }
  // The caret's line and column: the active window's own, else the caret
  // the document keeps.
  std::string line;
  std::string column;
  if (const CEFADView* text = ActiveTextView()) {
    line = text->StatusPaneText(193);
    column = text->StatusPaneText(194);
  } else if (const pageview::CMainView* page = ActivePageView()) {
    line = page->LineIndicatorText();
    column = page->ColumnIndicatorText();
  } else if (doc_ && doc_->m_caretLine >= 0 && doc_->m_caretLine < doc_->m_lines.GetSize()) {
    const std::string_view body = doc_->m_lines.Text(doc_->m_caretLine);
    // The stored offset may lie beyond a line that has become shorter, so it is held within the
    // text before the width is measured. Line and column are stored from 0 and shown from 1.
    const int offset = std::clamp(doc_->m_caretOffset, 0, static_cast<int>(body.size()));
    line = std::to_string(doc_->m_caretLine + 1) + platform::G("行");
    column = std::to_string(textcore::DisplayWidth(body, offset) + 1) + platform::G("列");
  }
  bar->SetPaneText(4, line);
  bar->SetPaneText(5, column);
  bar->Pane(3)->setEnabled(doc_ != nullptr);
  bar->Pane(4)->setEnabled(false);  // the column pane only shows
}

// True means the id is taken, not that something was done. The fixed tables and the frame's own
// ids come first, and only what is left reaches the active view.
bool CChildFrame::OnCommand(int id) {
  for (const ForwardedCommand& f : kForwarded) {
    if (f.id != id) continue;
    // The rule is asked again at the moment of the command, so a disabled id that still arrives
    // does nothing and is not passed on.
    if (UpdateCommand(id, false).enabled) ForwardCommandToActiveView(CodeOf(f.code));
    return true;
  }
  for (const SwitchPane& p : kSwitchPanes) {
    if (p.id != id) continue;
    if (doc_) ForwardCommandToActiveView(CodeOf(p.code));
    // The panes are renewed at once, so the new state of the switch shows without waiting for the
    // next update.
    UpdateStatusPanes();
    return true;
  }
  CStaticSplitterWnd* split = m_staticSplitter;
  switch (id) {
    case 57607:    // print
    case 57608:    // print direct
    case 57609: {  // print preview
      if (!doc_) return true;
      QWidget* view = GetActiveView();
      auto* text = dynamic_cast<CEFADView*>(view);
      // Printing starts from the text window's caret. With the page window active the cast gives
      // null and the caret line kept by the document is used.
      const int line = text ? text->CaretLine() : doc_->m_caretLine;
      if (id == 57609) pageview::PreviewFromTextView(*doc_, view, line);
      else pageview::PrintFromTextView(*doc_, view, line, id == 57608);
      return true;
    }
    case 32830:
      if (split->GetViewMode() == 1) split->ToggleArrangement();
      else split->SetViewMode(1);
      return true;
    case 32828: split->SetViewMode(1); return true;
    case 32827: split->SetViewMode(2); return true;
    case 32829:
      if (!doc_) return true;
      // The text window places its caret at the document's caret when the
      // switch gives it its new size.
      doc_->m_placeCaretOnSize = 1;
      split->SetViewMode(3);
      // The mode is read back after the switch, so the text window becomes active only if the
      // frame really is in mode 3.
      if (CEFADView* first = FirstTextView(); first && split->GetViewMode() == 3) SetActiveView(first);
      return true;
    // Switches to and fro by running one of the two mode commands: from mode 3 to mode 2, and from
    // any other mode to mode 3.
    case 32794: return OnCommand(split->GetViewMode() == 3 ? 32827 : 32829);
    case 57653: {
      // Split: one text window becomes four at the middle; split windows
      // become one again.
      CMySplitterWnd* text = m_textSplitter;
      if (text->GetRowCount() == 1 && text->GetColumnCount() == 1) {
        text->SplitRow(text->height() / 2);
        text->SplitColumn(text->width() / 2);
      } else {
        // Row and column 0 are kept, so the window that remains is the one FirstTextView returns.
        text->DeleteRow(1);
        text->DeleteColumn(1);
      }
      return true;
    }
    default: break;
  }
  // The active view's own commands: the page window's, or the text
  // window's (its display toggles and the framework ids that run codes).
  if (pageview::CMainView* page = ActivePageView()) {
    if (page->OnCommand(id)) {
      document::CurrentShell().SetStatusText(document::CommandStatusText());
      return true;
    }
    return false;
  }
  if (CEFADView* text = ActiveTextView()) {
    // The text window's own handling comes first. Then an answer of 0 from IsCommandEnabled
    // swallows the id, while a negative answer means it has no opinion and the executor may still
    // run it.
    if (text->OnCommand(id)) return true;
    if (text->IsCommandEnabled(id) == 0) return true;  // a disabled button does nothing
    if (text->OnExecutorCommand(id)) return true;
  }
  return false;
}

// Answers for menus, tool bars and panes without changing anything. The order of the search
// matches OnCommand, and handled stays unset for an id that nobody here knows.
CChildFrame::CommandState CChildFrame::UpdateCommand(int id, bool fromPane) const {
  CommandState s;
  const document::CEFADDoc* doc = doc_;
  for (const ForwardedCommand& f : kForwarded) {
    if (f.id != id) continue;
    s.handled = true;
    const document::JumpHistory& jumps = document::TheJumpHistory();
    switch (f.rule) {
      case Enable::kAlways: break;
      case Enable::kUndo: s.enabled = doc && doc->CanUndo(); break;
      case Enable::kRedo: s.enabled = doc && doc->CanRedo(); break;
      case Enable::kJumpBack: s.enabled = jumps.CanGoBack(); break;
      case Enable::kJumpForward: s.enabled = jumps.CanGoForward(); break;
      case Enable::kTypeset: s.enabled = doc && doc->m_typesetMode != 0; break;
      case Enable::kTypesetTemporaryBlock:
        s.enabled = doc && doc->m_typesetMode != 0 && doc->m_blockType == document::kTemporaryBlock;
        break;
    }
    return s;
  }
  // Mode 0 stands in when there is no splitter; it equals none of the modes 1 to 3, so no view
  // command is checked.
  const int mode = m_staticSplitter ? m_staticSplitter->GetViewMode() : 0;
  switch (id) {
    case 32830:
    case 32794: s.handled = true; return s;
    case 32828:
    case 32827:
    case 32829:
      s.handled = true;
      s.check = mode == (id == 32828 ? 1 : id == 32827 ? 2 : 3);
      if (id == 32829) s.enabled = doc != nullptr;
      return s;
    case 152:
    case 153:
      // Automatic widening and automatic calculation.
      s.handled = true;
      s.enabled = doc != nullptr;
      // A count of automatic decimals of 0 or more means the calculation is on; a negative one
      // means it is off.
      if (doc) s.check = id == 152 ? doc->m_autoWiden != 0 : doc->AutoDecimals() >= 0;
      return s;
    case 190:
    case 191:
    case 192: {
      s.handled = true;
      if (!doc) {
        s.enabled = false;
        // For a pane this gives an empty text, which wipes what the last document left there. A
        // menu entry keeps its words.
        s.hasText = fromPane;
        return s;
      }
      const EditingSwitches sw = Switches(*doc);
      if (id == 190) {
        static const char* const kTypeset[] = {"不排", "排软", "排硬"};
        // The range test guards the array. A mode outside 0 to 2 sets no text, so the pane keeps
        // what it showed before.
        if (sw.typesetMode >= 0 && sw.typesetMode <= 2) {
          s.hasText = true;
          s.text = platform::G(kTypeset[sw.typesetMode]);
        }
        s.check = sw.typesetMode != 0 && sw.autoReform;
      } else if (id == 191) {
        s.hasText = true;
        s.text = platform::G(sw.insertMode ? "插入" : "改写");
        s.check = sw.insertMode;
      } else {
        s.hasText = true;
        s.text = platform::G(sw.lineLock ? "线保护" : "不锁线");
        s.check = sw.lineLock;
      }
      // A pane shows the state in words and gets -1 in place of a check, while a menu entry or
      // button gets the check and keeps its own caption.
      if (fromPane) s.check = -1;
      else s.hasText = false;
      return s;
    }
    default: break;
  }
  if (id == 32797 || id == 32798) {
    // Page setup and print settings, with an active document.
    s.handled = true;
    s.enabled = doc != nullptr;
    return s;
  }
  if (pageview::CMainView* page = ActivePageView()) {
    pageview::CMainView::CommandUI ui;
    if (page->UpdateCommandUI(id, ui)) {
      s.handled = true;
      s.enabled = ui.enabled;
      s.check = ui.check;
      s.hasText = ui.hasText;
      s.text = ui.text;
    }
    return s;
  }
  if (CEFADView* text = ActiveTextView()) {
    const int check = text->CommandCheck(id);
    // Negative answers mean the text window does not know the id. Zero is a real answer, unchecked
    // here and disabled below, so the tests are for 0 or more.
    if (check >= 0) {
      s.handled = true;
      s.check = check;
    }
    const int enabled = text->IsCommandEnabled(id);
    if (enabled >= 0) {
      s.handled = true;
      s.enabled = enabled != 0;
    }
    if (id == 193 || id == 194) {
      s.handled = true;
      s.hasText = true;
      s.text = text->StatusPaneText(id);
    }
    if (!s.handled && CommandCodeOfId(id) != 0) s.handled = true;  // the framework ids that run codes
  }
  return s;
}

}  // namespace app
