// The text window's search, file information, reading, symbol and link
// commands, and what the search and the long loops need of the windows: the
// text pane that shows a match, the caret of reading mode, sleeping and the
// user's pending input.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/textview/text_view.h"
#include "dialogs/text/symbol_dialog.h"
#include "dialogs/text/text_link_dialog.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "editing/file_info.h"
#include "editing/search_replace.h"
#include "editing/table_editing.h"
#include "editing/typing.h"
#include "editing/user_input.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/codes.h"

namespace app {

using document::CEFADDoc;

namespace {

// The first text window of the document whose pane has a size.
CEFADView* FirstSizedTextView(CEFADDoc& doc) {
  for (document::DocumentView* v : doc.Views())
    if (auto* view = dynamic_cast<CEFADView*>(v); view && view->width() > 0 && view->height() > 0) return view;
  return nullptr;
}

// Takes the user's input off the queue while a long loop runs: the events
// are handled by nobody; a key press or a button press may go back into the
// queue for the program once the loop has ended.
class InputWatch : public QObject {
 public:
  editing::PendingInput input;
  struct Stop {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
  };
  std::vector<Stop> stops;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease: {
        bool& seen = event->type() == QEvent::KeyPress ? input.keyPressed : input.buttonPressed;
        if (!seen) {
          seen = true;
          stops.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
        }
        return true;
      }
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride: return true;
      case QEvent::MouseMove: {
        const QPoint p = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        input.moved = true;
        input.x = p.x();
        input.y = p.y();
        return true;
      }
      default: return false;
    }
  }
};

editing::PendingInput TakeInput(bool leaveStops) {
  auto* app = QCoreApplication::instance();
  if (!app) return {};
  InputWatch watch;
  app->installEventFilter(&watch);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  app->removeEventFilter(&watch);
  if (leaveStops)
    for (InputWatch::Stop& stop : watch.stops)
      if (stop.receiver) QCoreApplication::postEvent(stop.receiver, stop.event.release());
  return watch.input;
}

}  // namespace

void CEFADView::InstallSearchWindows() {
  editing::TheSearchWindows().showMatch = [](CEFADDoc& doc, int line, int column, int& screenY) {
    CEFADView* view = FirstSizedTextView(doc);
    if (!view) return 0;
    if (!doc.m_showCodes && line >= 0 && line <= doc.m_lines.GetUpperBound() && column >= 0 &&
        textcore::IsControlCodeAt(doc.m_lines.Text(line), static_cast<std::size_t>(column)))
      doc.m_showCodes = 1;
    view->SetCaretPosition(column, line);
    view->RedrawTextPanes(5);
    view->UpdateCommandUI();
    const TextPaneScreen& screen = view->Screen();
    const int rowTop = screen.topOffset + screen.caretRow * (screen.lineHeight + screen.rowGap);
    screenY = view->mapToGlobal(QPoint(0, rowTop)).y();
    return std::max(1, screen.lineHeight);
  };
  editing::UserInputHooks& hooks = editing::TheUserInputHooks();
  hooks.sleep = [](int ms) {
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
  };
  hooks.takeInput = TakeInput;
  hooks.placeCaret = [](CEFADDoc& doc, int line, int column) {
    CEFADView* view = FirstSizedTextView(doc);
    if (!view) return false;
    view->SetCaretPosition(column, line);
    return true;
  };
}

// --- search ------------------------------------------------------------------------------

void CEFADView::SearchReplace() {
  int line = CommandLine();
  int column = CommandColumn();
  editing::SearchReplace(*doc_, line, column);
  if (!doc_) return;
  RedrawTextPanes(5);
  SetCaretPosition(column, line);
}

void CEFADView::ContinueSearch() {
  int line = CommandLine();
  int column = CommandColumn();
  if (!editing::ContinueSearch(*doc_, line, column)) return;
  RedrawTextPanes(5);
  SetCaretPosition(column, line);
}

// --- file information and reading ------------------------------------------------------------

void CEFADView::ShowFileInfo() { editing::ShowFileInfo(*doc_); }

void CEFADView::ReadText() {
  if (doc_->m_showCodes) ToggleShowCodes();
  int line = CommandLine();
  int column = CommandColumn();
  // The reading serves the events between its steps: a close of the
  // document (asked for before, or the program's end) may come among
  // them. Reading stops there, before the next step touches the closed
  // document, as at a key press.
  QPointer<CEFADView> self(this);
  editing::UserInputHooks& hooks = editing::TheUserInputHooks();
  const auto takeInput = hooks.takeInput;
  hooks.takeInput = [&](bool leaveStops) {
    editing::PendingInput input = takeInput ? takeInput(leaveStops) : editing::PendingInput{};
    if (!self || !self->doc_) input.keyPressed = true;
    return input;
  };
  editing::RunReadingMode(*doc_, line, column);
  hooks.takeInput = takeInput;
  if (self && doc_) SetCaretPosition(column, line);
}

// --- symbols -----------------------------------------------------------------------------------

void CEFADView::InsertSymbol() {
  dialogs::SymbolDialog dialog(nullptr);
  if (dialog.exec() == dialogs::SymbolDialog::kInsert) InsertRecentSymbol(0);
}

void CEFADView::InsertRecentSymbol(int index) {
  document::QuickSymbolTable& table = document::theAppSettings.quickSymbols;
  if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return;
  const document::QuickSymbol entry = table[static_cast<std::size_t>(index)];
  if (entry.fontKind == 0) return;
  CEFADDoc& doc = *doc_;
  int line = CommandLine();
  int column = CommandColumn();
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  const std::int32_t insertMode = doc.m_insertMode;
  if (doc.m_blockType == document::kTemporaryBlock) {
    // The symbol replaces the block, in insert mode whatever the mode.
    DeleteTemporaryBlock(line, column);
    doc.m_insertMode = 1;
  }
  const int start = column;
  std::string symbol(1, static_cast<char>(entry.character & 0xFF));
  if (entry.character >> 8) symbol += static_cast<char>(entry.character >> 8);
  editing::TypeText(doc, symbol, line, column);
  m_keepTemporaryBlock = 0;
  doc.m_insertMode = insertMode;
  // A symbol of a symbol-font page gets that font's Western slot.
  if (entry.fontKind > 4) doc.SetWesternFontRange(line, column, start, start + 1, entry.fontKind + 16);
  doc.EndUndoRecord(line, column);
  if (!doc.m_showCodes) doc.m_showCodes = 1;
  RedrawTextPanes(5);
  SetCaretPosition(column, line);
  table[0] = entry;
}

// --- text links and jump targets ------------------------------------------------------------------

void CEFADView::MakeTextLink() {
  CEFADDoc& doc = *doc_;
  int line = CommandLine();
  int column = CommandColumn();
  const textcore::LinkItem* link = nullptr;
  int start = 0, end = 0;
  const bool block = doc.m_blockType != document::kNoBlock;
  if (!block) {
    link = doc.FindLinkAt(line, column + 1);
    if (!link) {
      platform::AfxMessageBox(platform::G("没有定义临时块，或当前光标位置不存在文本链接."),
                              platform::MB_OK | platform::MB_ICONSTOP);
      return;
    }
  } else {
    if (doc.m_blockLineCount != 1) {
      platform::AfxMessageBox(platform::G("当前所定义块不在一行之内."), platform::MB_OK | platform::MB_ICONSTOP);
      return;
    }
    // Line positions (text column + 1) of the block's ends, in order.
    start = std::min(doc.m_blockStartColumn, doc.m_blockEndColumn) + 1;
    end = std::max(doc.m_blockStartColumn, doc.m_blockEndColumn) + 1;
    if (!doc.GetLinkSpan(doc.m_blockFirstLine, start, end)) {
      platform::AfxMessageBox(platform::G("当前所定义块的位置无法建立文本链接."),
                              platform::MB_OK | platform::MB_ICONSTOP);
      return;
    }
  }
  // The dialog edits a copy of the link found; its place stays the link's.
  textcore::LinkItem edited;
  if (link) {
    edited.m_line = link->m_line;
    edited.m_position = link->m_position;
    edited.m_column = link->m_column;
    edited.m_linkNumber = link->m_linkNumber;
    edited.m_linkName = link->m_linkName;
  }
  dialogs::TextLinkDialog dialog(doc, link ? &edited : nullptr, nullptr);
  if (dialog.exec() != QDialog::Accepted) return;
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  if (block) doc.SetTextLink(doc.m_blockFirstLine, start, end, &dialog.Link(), 1, column);
  else doc.ReplaceLinkCode(edited, column);
  doc.EndUndoRecord(line, column);
  RedrawTextPanes(5);
  SetCaretPosition(column, line);
}

void CEFADView::DeleteTextLinkAtCaret() {
  CEFADDoc& doc = *doc_;
  int line = CommandLine();
  int column = CommandColumn();
  const textcore::LinkItem* link = doc.FindLinkAt(line, column + 1);
  if (!link) {
    platform::AfxMessageBox(platform::G("当前光标位置不存在文本链接."), platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  const int at = link->m_column;
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  doc.SetTextLink(line, at, at, nullptr, 1, column);
  doc.EndUndoRecord(line, column);
  RedrawTextPanes(5);
  SetCaretPosition(column, line);
}

void CEFADView::InsertJumpTargetAtCaret() {
  CEFADDoc& doc = *doc_;
  const int line = CommandLine();
  int column = CommandColumn();
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  if (doc.InsertJumpTarget(line) == 1) {
    // The new code shows at the start of the line.
    if (!doc.m_showCodes) doc.m_showCodes = 1;
    column = 0;
  }
  doc.EndUndoRecord(line, column);
  RedrawTextPanes(5);
  SetCaretPosition(column, line);
}

void CEFADView::DeleteJumpTargetAtCaret() {
  CEFADDoc& doc = *doc_;
  const int line = CommandLine();
  int column = CommandColumn();
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  if (doc.DeleteJumpTarget(line) == 1) column = 0;
  doc.EndUndoRecord(line, column);
  RedrawTextPanes(5);
  SetCaretPosition(column, line);
}

void CEFADView::InsertLineAtCaret() {
  CEFADDoc& doc = *doc_;
  const int line = CommandLine();
  const int column = CommandColumn();
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  editing::InsertTableRow(doc, line, 0, 0);
  doc.EndUndoRecord(line, column);
  RedrawTextPanes(5);
}

}  // namespace app
