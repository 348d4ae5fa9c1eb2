// The page window's code, mode and status commands: the print-control codes
// the character dialogs choose and the two fixed codes of the format bar
// inserted at the caret, the paper or normal-page display switch, the object
// pick mode, the status text of the visible pages, the pending mouse modes
// cancelled, and the arrow keys moving the pointer during a drag.
#include <QCursor>
#include <QKeyEvent>
#include <algorithm>
#include <string>

#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"
#include "textcore/codes.h"

namespace pageview {

namespace {

constexpr CommandCode kFirstCodeDialog = static_cast<CommandCode>('J' << 8 | 'A');
constexpr CommandCode kLastCodeDialog = static_cast<CommandCode>('J' << 8 | 'N');

}  // namespace

// ---------------------------------------------------------------------------
// Codes inserted at the caret

int CMainView::InsertChosenCode() {
  document::CEFADDoc& doc = *doc_;
  const std::optional<std::string> code = doc.GetChosenControlCode();
  int line = m_nCaretLine;
  int column = m_nCaretColumn;
  if (code) doc.InsertCodeAtCursor(line, column, *code);
  doc.EndUndoRecord(line, column);
  MoveCaretTo(line, column);
  return code ? 1 : 0;
}

int CMainView::OnCodeDialog(CommandCode code) {
  if (!doc_) return 0;
  const PageWindowHost& host = ThePageWindowHost();
  if (code < kFirstCodeDialog || code > kLastCodeDialog || !host.codeDialog) {
    RefuseCommand(code);
    return 0;
  }
  document::CEFADDoc& doc = *doc_;
  doc.m_controlCodeChoice.Clear();
  doc.BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
  doc.LayOutTo(m_nCaretLine, 1);
  host.codeDialog(*this, code);
  return InsertChosenCode();
}

int CMainView::InsertFixedCode(int codeClass, int parameter) {
  if (!doc_) return 0;
  document::CEFADDoc& doc = *doc_;
  doc.BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
  doc.LayOutTo(m_nCaretLine, 1);
  document::ControlCodeChoice& choice = doc.m_controlCodeChoice;
  choice.Clear();
  choice.m_flags = document::ControlCodeChoice::kTwoByteCode;
  choice.m_length = 2;
  // The decoded order: the class, then the parameter.
  choice.m_code = {static_cast<char>(codeClass), static_cast<char>(parameter)};
  return InsertChosenCode();
}

int CMainView::OnInsertPositioningCode() {
  // The horizontal positioning code drops the block first.
  const int done = InsertFixedCode(0x97, 0x80);
  if (done) {
    ClearBlock();
    UpdateCaret();
    ClearSelectionRect();
  }
  return done;
}

int CMainView::OnInsertEmphasisCode() { return InsertFixedCode(0x88, 0xFE); }

// ---------------------------------------------------------------------------
// Modes

bool CMainView::HasPendingMouseMode() const {
  return doc_ && (doc_->m_pendingObject || doc_->m_tableDrawMode != 0 || doc_->m_alignPickMode != 0);
}

bool CMainView::CancelPendingModes() {
  if (!doc_) return false;
  document::CEFADDoc& doc = *doc_;
  const bool pending =
      doc.m_objectPickMode == 1 || doc.m_alignPickMode != 0 || doc.m_tableDrawMode != 0 || doc.m_pendingObject;
  doc.m_objectPickMode = 0;
  doc.m_alignPickMode = 0;
  doc.m_tableDrawMode = 0;
  doc.m_pendingObject.reset();
  if (!pending) return false;
  RefreshCursor();
  return true;
}

int CMainView::OnPickObjectMode() {
  if (!doc_) return 0;
  const int was = doc_->m_objectPickMode;
  CancelPendingModes();
  doc_->m_objectPickMode = was ? 0 : 1;
  RefreshCursor();
  return 1;
}

int CMainView::TogglePageDisplay() {
  if (!doc_) return 0;
  SetPageDisplayMode(doc_->m_pageDisplayMode == 1 ? 0 : 1);
  return 1;
}

void CMainView::RefreshCursor() {
  // The pointer over the pages: the arrow while objects are picked, the
  // cross while a table is drawn, the text cursor otherwise.
  Qt::CursorShape shape = Qt::IBeamCursor;
  if (doc_ && doc_->m_objectPickMode) shape = Qt::ArrowCursor;
  if (doc_ && (doc_->m_tableDrawMode != 0 || doc_->m_pendingObject)) shape = Qt::CrossCursor;
  setCursor(shape);
  // Over the window the pointer says what lies under it.
  if (rect().contains(mapFromGlobal(QCursor::pos()))) OnSetCursor();
}

// ---------------------------------------------------------------------------
// Status

std::string CMainView::GetPageStatusText() {
  if (!doc_) return {};
  int first = 0, last = 0;
  GetVisiblePageRange(&first, &last, 0);
  const int pages = doc_->GetPageCount();
  if (pages <= 0) return {};
  first = std::clamp(first, 0, pages - 1);
  last = std::clamp(last, first, pages - 1);
  std::string text;
  if (first == last) {
    text = std::to_string(first + 1);
  } else {
    text.append("(").append(std::to_string(first + 1)).append("-").append(std::to_string(last + 1)).append(")");
  }
  if (doc_->IsLayoutComplete()) text.append("/").append(std::to_string(doc_->GetPageCount()));
  return text;
}

bool CMainView::MovePointerByArrowKey(const QKeyEvent& key) {
  if (key.type() != QEvent::KeyPress) return false;
  int dx = 0, dy = 0;
  switch (key.key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    default: return false;
  }
  const QPoint old = QCursor::pos();
  const QPoint moved = old + QPoint(dx, dy);
  QCursor::setPos(moved);
  return true;
}

}  // namespace pageview
