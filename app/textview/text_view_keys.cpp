// The text window's keyboard: key presses become key codes and then macros
// of the key bindings or typed characters; typed characters reach the
// document; the caret is held as a cell of the pane and mapped to byte
// offsets; the cursor commands move it and scroll; Def-blk and the
// block-extending movements define blocks from the keyboard.
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/profile/caret.h"
#include "app/profile/key_bindings.h"
#include "app/textview/text_frame.h"
#include "app/textview/text_shell.h"
#include "app/textview/text_view.h"
#include "app/textview/text_view_executor.h"
#include "app/textview/text_view_handlers.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "editing/block_delete.h"
#include "editing/block_model.h"
#include "editing/column_jumps.h"
#include "editing/typing.h"
#include "editing/words_reflow.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"
#include "platform/qt/qt_key_codes.h"
#include "textcore/gbk_text.h"

namespace app {

// The fixed end of a block made from the keyboard. DefineBlock and AnchorBlock set it, DefineBlock
// and ExtendBlockToCaret compare the caret with it. Despite its name this is an offset from
// ColumnToOffset, not a screen column.
int BlockAnchorColumn = 0;
int BlockAnchorLine = 0;

namespace {

using cmd::Code;
using document::CEFADDoc;

// The caret's blink period: the program's own, the system's setting is
// left alone.
constexpr int kCaretBlinkMs = 800;

// The caret bar paints itself instead of filling its background: a child
// that fills its background counts as opaque, and the window's own paint
// is then clipped around it to a region instead of a rectangle, which
// makes every repaint of the window blend its image span by span.
class CaretBar : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
  }
};

// Compared with the whole key code, so an auto-repeat, which carries bit 0x100000, does not match
// it. The two Shift releases below are compared with the low 16 bits alone.
constexpr std::uint32_t kShiftInsert = 0x4002D;
constexpr std::uint32_t kLeftShiftUp = 0x2A10;
constexpr std::uint32_t kRightShiftUp = 0x3610;

void SetStatus(std::string_view text) { document::CurrentShell().SetStatusText(text); }

// Lines outside the text read as empty, so the caret can stand on rows below the last line without
// its callers testing the range.
std::string_view Body(const CEFADDoc& doc, int line) {
  return line >= 0 && line < doc.m_lines.GetSize() ? doc.m_lines.Text(line) : std::string_view();
}

// The status text of a key sequence still waiting for its next key.
std::string PendingKeysText(int candidates) {
  char count[32];
  // The bracket closes the one opened in the text below: 3 candidates end the line with "[可选数=3]".
  std::snprintf(count, sizeof count, "%d]", candidates);
  return platform::G("^4") + theKeyBindings.FormatPendingKeys() + platform::G(" 还需继续敲键[可选数=") + count;
}

}  // namespace

// --- positions -----------------------------------------------------------------------------

int CEFADView::CaretLine() const { return m_screen.topLine + m_screen.caretRow; }

// Turns the caret's cell into a byte offset of its line. `inside` is cleared first, so it is
// defined on the early returns as well.
int CEFADView::CaretByteOffset(int* inside) const {
  if (inside) *inside = 0;
  if (!doc_ || m_screen.leftColumn < 0 || m_screen.topLine < 0) return 0;
  const int column = m_screen.leftColumn + m_screen.caretColumn;
  const int line = CaretLine();
  // Below the last line there is no text to map, so the display column itself serves as the
  // offset.
  if (line > doc_->m_lines.GetUpperBound()) return column;
  return app::CaretByteOffset(doc_->m_lines.Text(line), column, doc_->m_showCodes != 0, inside);
}

// The document holds the scroll positions, m_screen only a copy. Panes of one row share a top
// line, panes of one column a left column. Refresh the copy before calculating with it, or the
// caret lands on the wrong cell.
void CEFADView::SyncScreenPositions() {
  if (!doc_) return;
  m_screen.topLine = doc_->m_paneTopLine[static_cast<std::size_t>(PaneRow())];
  m_screen.leftColumn = doc_->m_paneLeftColumn[static_cast<std::size_t>(PaneColumn())];
}

// The flag makes UpdateCaret return at once if scrolling calls it, while m_screen still holds the
// old positions. Only the outermost call clears it. Callers take a result of 0 as "nothing moved".
int CEFADView::ScrollAndSync(int dx, int dy) {
  const bool outer = !scrollingForCaret_;
  scrollingForCaret_ = true;
  const int changed = ScrollTextPane(dx, dy);
  if (outer) scrollingForCaret_ = false;
  SyncScreenPositions();
  return changed;
}

// Takes a byte offset, unlike MoveCaretToCell, which takes a display column. For a line outside
// the text the offset is used as the column unchanged.
void CEFADView::SetCaretPosition(int offset, int line) {
  if (!doc_) return;
  int column = offset;
  if (line >= 0 && line <= doc_->m_lines.GetUpperBound())
    column = CaretColumnOfOffset(doc_->m_lines.Text(line), offset, doc_->m_showCodes != 0);
  MoveCaretToCell(column, line);
}

// Puts the caret on a cell of the document and scrolls just far enough to show it. A negative
// column or line leaves that coordinate as it is.
void CEFADView::MoveCaretToCell(int column, int line) {
  SyncScreenPositions();
  int dx = 0, dy = 0;
  if (column >= 0) {
    column = std::min(column, textcore::LineStore::kMaxTextBytes);
    int x = column - m_screen.leftColumn;
    while (x < 0) {
      dx -= 2;
      x += 2;
    }
    // With 82 visible columns, left column 0 and column 100, x goes down to 78 and dx up to 22.
    // The test x > 0 ends the loop in a pane of two columns or fewer.
    while (x >= m_screen.visibleColumns - 2 && x > 0) {
      dx += 2;
      x -= 2;
    }
    m_screen.caretColumn = x;
  }
  if (line >= 0) {
    int y = line - m_screen.topLine;
    if (y < 0) {
      dy = y;
      y = 0;
    } else if (y > m_screen.visibleRows - 2) {
      dy = y - (m_screen.visibleRows - 2);
      y = m_screen.visibleRows - 2;
    }
    m_screen.caretRow = y;
  }
  if (dx != 0 || dy != 0) {
    // A scroll that the pane's limits shorten keeps the caret on its cell.
    const int oldLeft = m_screen.leftColumn;
    const int oldTop = m_screen.topLine;
    ScrollAndSync(dx, dy);
    // If the left column was 10, dx is 22 and the pane stops at 30 instead of 32, the caret column
    // grows by 2 and still names the same document column.
    m_screen.caretColumn += oldLeft + dx - m_screen.leftColumn;
    m_screen.caretRow += oldTop + dy - m_screen.topLine;
  }
  UpdateCaret();
}

// --- the caret -----------------------------------------------------------------------------

void CEFADView::UpdateCaret() {
  // Keeps the caret inside the pane, then, with the focus, records it in the document and places
  // the bar. During a scroll it does nothing; the command that scrolled calls it afterwards.
  if (!doc_ || scrollingForCaret_ || m_screen.leftColumn < 0 || m_screen.topLine < 0) return;
  SyncScreenPositions();
  // Kept inside the pane: columns in steps of 2, lines in steps of 2.
  int inside = 0;
  // `width` is the number of cells of the character under the caret, `inside` how many of them lie
  // before the caret.
  int width = CellWidthAt(Body(*doc_, CaretLine()), m_screen.leftColumn + m_screen.caretColumn, doc_->m_showCodes != 0,
                          &inside);
  // The character's first cell, not the caret's own, has to be visible. With 82 visible columns,
  // caret column 83 and inside 1, the first cell is 82 and dx becomes 4, which brings it to 78.
  int dx = 0, dy = 0;
  while (m_screen.caretColumn - dx < inside) dx -= 2;
  while (m_screen.caretColumn - inside - dx >= m_screen.visibleColumns - 2) dx += 2;
  // A step of 2 from left column 1 would give -1, so the scroll is cut to end at column 0.
  if (m_screen.leftColumn + dx < 0) dx = -m_screen.leftColumn;
  while (m_screen.caretRow - dy > m_screen.visibleRows - 2) dy += 2;
  if (dx != 0 || dy != 0) {
    const int oldLeft = m_screen.leftColumn;
    const int oldTop = m_screen.topLine;
    ScrollAndSync(dx, dy);
    // Corrected by the distance really scrolled, not by the one asked for, so a shortened scroll
    // does not shift the caret in the document.
    m_screen.caretColumn -= m_screen.leftColumn - oldLeft;
    m_screen.caretRow -= m_screen.topLine - oldTop;
    if (m_screen.caretRow < 0) m_screen.caretRow = 0;
    // Measured again, because the row correction above can put the caret on another line with
    // other character widths.
    width = CellWidthAt(Body(*doc_, CaretLine()), m_screen.leftColumn + m_screen.caretColumn, doc_->m_showCodes != 0,
                        &inside);
  }
  // A pane without the focus has its position corrected, but leaves the document's caret and the
  // bar alone; otherwise several panes would overwrite each other's record.
  if (!hasFocus()) return;

  // The caret is recorded in the document, and the page window's caret
  // (its marker while this pane has the focus) follows it there.
  doc_->m_caretLine = CaretLine();
  doc_->m_caretOffset = CaretByteOffset(nullptr);
  if (pageview::CMainView* page = frame_ ? frame_->PageView() : nullptr)
    page->UpdateLayoutFromTextView(doc_->m_caretLine, doc_->m_caretOffset);

  const int lineHeight = std::max(1, m_screen.lineHeight);
  // A line height of 20 gives a bar of 5 in insert mode and 10 in overwrite mode; very low lines
  // still get 1.
  const int caretHeight = std::max(1, doc_->m_insertMode ? lineHeight / 4 : lineHeight / 2);
  if (!caret_) {
    // Bar and timer are made on first use and belong to this widget, which deletes them. Mouse
    // events pass through the bar to the text below it.
    caret_ = new CaretBar(this);
    caret_->setAttribute(Qt::WA_TransparentForMouseEvents);
    caretBlink_ = new QTimer(this);
    caretBlink_->setInterval(kCaretBlinkMs);
    connect(caretBlink_, &QTimer::timeout, caret_, [this] { caret_->setVisible(!caret_->isVisible()); });
  }
  // Bit 0x10 says the caret is shown, the low four bits hold its width, at most 15: a two-cell
  // character gives 0x12. CaretRect tests the bit, DestroyCaret clears it.
  m_screen.caretState = static_cast<std::uint8_t>((std::min(width, 15) & 0x0F) | 0x10);
  // Taking off `inside` starts the bar at the character's first cell even when the caret stands in
  // its second.
  const int x = (m_screen.caretColumn - inside) * m_screen.cellWidth + m_screen.leftOffset;
  const int y = m_screen.topOffset + m_screen.caretRow * lineHeight + lineHeight - caretHeight;
  caret_->setGeometry(x, y, std::max(1, width * m_screen.cellWidth), caretHeight);
  caret_->show();
  caret_->raise();
  // Starting a running timer restarts its period, so the bar stays visible for a full period after
  // each movement.
  caretBlink_->start();
}

// Only hides the bar; the next UpdateCaret with the focus shows the same one again.
void CEFADView::DestroyCaret() {
  if (caretBlink_) caretBlink_->stop();
  if (caret_) caret_->hide();
  m_screen.caretState = 0;
}

// Goes by the state and not by visibility, so the rectangle stays valid in the dark half of a
// blink.
QRect CEFADView::CaretRect() const { return caret_ && m_screen.caretState & 0x10 ? caret_->geometry() : QRect(); }

// --- keys ----------------------------------------------------------------------------------

bool CEFADView::PreTranslateMessage(QKeyEvent* event) {
  // A result of true means the key is used up; after false keyPressEvent tries the menus and then
  // types the character. m_freshKey is 1 only for a first press; the cursor commands read it and
  // move further on a repeat.
  m_freshKey = 0;
  if (!doc_ || m_screen.leftColumn < 0 || m_screen.topLine < 0) return false;
  std::uint32_t code = platform::KeyCodeFromEvent(*event);
  if (event->type() == QEvent::KeyRelease) {
    if ((code & 0xFFFF) == kLeftShiftUp || (code & 0xFFFF) == kRightShiftUp) OnShiftReleased();
    return false;
  }
  if (code == 0) return false;
  // Bit 0x100000 marks an auto-repeat. A first press is remembered, so that later repeats can be
  // recognised as belonging to a key pressed in this view.
  if (!(code & 0x100000)) {
    m_freshKey = 1;
    m_keyDownHere = code & kKeyBindingBits;
  } else if ((code & kKeyBindingBits) != m_keyDownHere) {
    // The repeat of a key that went down in a menu or a dialog (Esc that
    // closed it): it does not go on here.
    return true;
  }
  if (code == kShiftInsert) {
    ExecuteCommand(Code("72"));
    return true;
  }
  const Macro* macro = nullptr;
  int first = 0;
  // Asked before MatchKey, which works on the waiting keys and may change them.
  const bool wasPending = !theKeyBindings.FormatPendingKeys().empty();
  // Above 0: that many bindings still wait for another key. 0 with a macro: the sequence is
  // complete and runs. Otherwise the key is left to be typed.
  const int n = theKeyBindings.MatchKey(code, macro, first);
  if (n > 0) {
    SetStatus(PendingKeysText(n));
    return true;
  }
  // A key that ends a sequence without completing it takes its waiting
  // text off the status line.
  if (n < 0 && wasPending) SetStatus(document::ReadyStatusText());
  if (n == 0 && macro) {
    // Each code goes to the frame's active view (a code may change it).
    if (frame_) frame_->RunMacro(*macro, *this);
    else RunMacro(*macro, *this);
    // The macro's commands may have taken the document from this view, so doc_ is tested again
    // before use.
    if (!doc_) return true;
    if (doc_->m_lineDrawMode) {
      editing::ShowLineDrawHint(*doc_);
    } else {
      SetStatus(document::CommandStatusText());
      doc_->OnTextChanged();
    }
    return true;
  }
  if (doc_->m_lineDrawMode) editing::ShowLineDrawHint(*doc_);
  return false;
}

void CEFADView::keyPressEvent(QKeyEvent* event) {
  if (PreTranslateMessage(event)) return;
  // Alt with a letter and no binding opens the menu of that letter; it
  // types nothing.
  if ((event->modifiers() & Qt::AltModifier) && !(event->modifiers() & Qt::ControlModifier)) {
    TextShell* shell = TheTextShell();
    if (!(shell && shell->OpenMenuByKey(event->key()))) QWidget::keyPressEvent(event);
    return;
  }
  // No binding: the key's character, if any, is typed.
  const QString text = event->text();
  if (text.isEmpty()) {
    QWidget::keyPressEvent(event);
    return;
  }
  TypeUnicodeText(text.toStdU16String());
}

// Releases go through PreTranslateMessage for the sake of the Shift keys; this also clears
// m_freshKey.
void CEFADView::keyReleaseEvent(QKeyEvent* event) {
  PreTranslateMessage(event);
  QWidget::keyReleaseEvent(event);
}

// Only committed text is typed; text still being composed is not drawn here.
void CEFADView::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = event->commitString();
  if (!commit.isEmpty()) TypeUnicodeText(commit.toStdU16String());
  event->accept();
}

QVariant CEFADView::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImCursorRectangle) {
    // Tells the input method where to place its windows. Without a shown bar the rectangle is
    // calculated from the caret's cell.
    const QRect caret = CaretRect();
    if (!caret.isNull()) return caret;
    return QRect(m_screen.leftOffset + m_screen.caretColumn * m_screen.cellWidth,
                 m_screen.topOffset + m_screen.caretRow * m_screen.lineHeight, m_screen.cellWidth, m_screen.lineHeight);
  }
  if (query == Qt::ImEnabled) return true;
  return QWidget::inputMethodQuery(query);
}

bool CEFADView::focusNextPrevChild(bool) {
  // Tab is a key of the key bindings, not a move to the next window.
  return false;
}

// The whole text is converted before anything is typed, so one character outside GBK refuses all
// of it instead of leaving half in the document.
void CEFADView::TypeUnicodeText(std::u16string_view text) {
  std::string gbk;
  char16_t refused = 0;
  if (!InputTextToGbk(text, gbk, refused)) {
    document::CurrentShell().Beep(2000, 200);
    SetStatus(platform::G("^2输入的字符不在GBK字符集中,无法录入!"));
    return;
  }
  for (const char c : gbk) OnChar(static_cast<std::uint8_t>(c));
}

// Takes one GBK byte at a time. m_pendingLeadByte keeps the first half of a two-byte character
// between calls, so the text is inserted only once the character is whole.
void CEFADView::OnChar(std::uint8_t character) {
  if (!doc_ || m_screen.leftColumn < 0 || m_screen.topLine < 0) return;
  // The next deletion starts a new text for Back-char.
  doc_->m_deletedText.flags = 0;
  std::string typed;
  switch (PairTypedByte(m_pendingLeadByte, character, typed)) {
    case TypedChar::kType: InsertTextAtCaret(typed); break;
    case TypedChar::kEnter: ExecuteCommand(Code("51")); break;
    case TypedChar::kNothing: break;
  }
}

// The undo record opens with the position before any change and closes with the one after it, so
// deleting the temporary block and typing over it form one step. `line` and `column` are carried
// on by the editing calls.
void CEFADView::InsertTextAtCaret(std::string_view character) {
  if (!doc_) return;
  CEFADDoc& doc = *doc_;
  int line = CaretLine();
  int column = CaretByteOffset(nullptr);
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  // Saved because replacing a block forces insert mode for this one character; it is put back
  // before the record closes.
  const std::int32_t insertMode = doc.m_insertMode;
  if (doc.m_blockType == document::kTemporaryBlock) {
    // Typing replaces a temporary block, in insert mode whatever the mode.
    DeleteTemporaryBlock(line, column);
    doc.m_insertMode = 1;
  }
  std::string text(character);
  editing::TypeText(doc, text, line, column);
  doc.m_insertMode = insertMode;
  doc.EndUndoRecord(line, column);
  m_keepTemporaryBlock = 0;
  RedrawTextPanes(5);
  SetCaretPosition(column, line);
  SetStatus(document::CommandStatusText());
}

void CEFADView::DeleteTemporaryBlock(int& line, int& column) {
  // The block's text goes; the cursor stands where it began.
  editing::DeleteCharBlock(*doc_, line, column, 0, 1);
}

// --- cursor commands -----------------------------------------------------------------------

int CEFADView::StepColumns() const {
  // An eighth of the usable width, made even and at least 2: 90 visible columns give 88 / 8 = 11,
  // so 10.
  int s = ((m_screen.visibleColumns - 2) / 8) & ~1;
  return std::max(s, 2);
}

void CEFADView::CaretLeft() {
  // Each movement offers itself to LineDrawStep first; when that returns true the step is done and
  // the caret must not move again.
  if (LineDrawStep(2)) return;
  SyncScreenPositions();
  const int column = m_screen.leftColumn + m_screen.caretColumn;
  // From column 0 the caret goes to the end of the line above, but only if that line's whole width
  // fits in the pane; otherwise it stays.
  if (column == 0) {
    const int line = CaretLine();
    if (line <= 0) return;
    const std::string_view before = Body(*doc_, line - 1);
    int n = -1;
    // The return value is the width with control codes hidden, `n` the width with them shown.
    const int hidden = textcore::MeasureDisplayWidth(before, n);
    const int width = doc_->m_showCodes ? n : hidden;
    if (width < m_screen.visibleColumns - 2) {
      CaretUp();
      CaretLineEnd();
    }
    return;
  }
  int inside = 0;
  CellWidthAt(Body(*doc_, CaretLine()), column, doc_->m_showCodes != 0, &inside);
  // From column 6 behind a two-cell character at 4 and 5, a first press lands on 5 and the
  // measurement below brings it back to 4. A repeat goes two cells, which can pass two narrow
  // characters.
  m_screen.caretColumn -= inside + (m_freshKey ? 1 : 2);
  if (m_screen.caretColumn < 0 && m_screen.leftColumn == 0) m_screen.caretColumn = 0;
  // Back to the first cell of the character landed in.
  CellWidthAt(Body(*doc_, CaretLine()), m_screen.leftColumn + m_screen.caretColumn, doc_->m_showCodes != 0, &inside);
  m_screen.caretColumn -= inside;
  if (m_screen.caretColumn >= 0) {
    UpdateCaret();
    ShowCharacterInfo();
    return;
  }
  if (!m_freshKey) {
    const int oldLeft = m_screen.leftColumn;
    ScrollAndSync(-StepColumns(), 0);
    // Left column 20, caret -2 and a scroll of 10 give left column 10 and caret 8: document column
    // 18 both times.
    m_screen.caretColumn += oldLeft - m_screen.leftColumn;
  } else {
    int d = 0;
    while (m_screen.caretColumn + d < 0) d += 2;
    ScrollAndSync(-d, 0);
    m_screen.caretColumn += d;
  }
  UpdateCaret();
}

void CEFADView::CaretRight() {
  if (LineDrawStep(0)) return;
  SyncScreenPositions();
  int inside = 0;
  const int width = CellWidthAt(Body(*doc_, CaretLine()), m_screen.leftColumn + m_screen.caretColumn,
                                doc_->m_showCodes != 0, &inside);
  // Goes to the cell behind the character from whichever of its cells the caret is in: width 2 and
  // inside 1 move it by 1.
  m_screen.caretColumn += width - inside;
  // A repeat over a one-cell character takes one cell more, so that repeats advance by two cells
  // at least.
  if (!m_freshKey && width == 1) ++m_screen.caretColumn;
  if (m_screen.caretColumn < m_screen.visibleColumns - 2) {
    UpdateCaret();
    ShowCharacterInfo();
    return;
  }
  if (!m_freshKey) {
    const int oldLeft = m_screen.leftColumn;
    ScrollAndSync(StepColumns(), 0);
    m_screen.caretColumn -= m_screen.leftColumn - oldLeft;
  } else {
    // With 82 visible columns and the caret at 80, d becomes 2 and the caret ends at 78.
    int d = 0;
    while (m_screen.caretColumn >= m_screen.visibleColumns - 2 + d) d += 2;
    const int oldLeft = m_screen.leftColumn;
    ScrollAndSync(d, 0);
    m_screen.caretColumn -= m_screen.leftColumn - oldLeft;
  }
  UpdateCaret();
}

void CEFADView::CaretUp() {
  if (LineDrawStep(1)) return;
  SyncScreenPositions();
  // Inside the pane only the row changes. In the top row the text scrolls under the caret instead:
  // one line for a first press, two for a repeat, the second only if the first moved.
  if (m_screen.caretRow > 0) {
    --m_screen.caretRow;
    UpdateCaret();
    ShowCharacterInfo();
    return;
  }
  m_previousTopLine = m_screen.topLine;
  if (m_freshKey) {
    if (!ScrollAndSync(0, -1)) ShowCharacterInfo();
  } else if (ScrollAndSync(0, -1)) {
    ScrollAndSync(0, -1);
  }
  UpdateCaret();
}

void CEFADView::CaretDown() {
  if (LineDrawStep(3)) return;
  SyncScreenPositions();
  if (m_screen.caretRow < m_screen.visibleRows - 2) {
    ++m_screen.caretRow;
    UpdateCaret();
    ShowCharacterInfo();
    return;
  }
  m_previousTopLine = m_screen.topLine;
  // Up to two lines past the last one a repeat scrolls three lines, stopping as soon as one scroll
  // changes nothing. Further down it goes line by line.
  if (CaretLine() < doc_->m_lines.GetUpperBound() + 2) {
    if (m_freshKey) {
      ScrollAndSync(0, 1);
    } else {
      for (int i = 0; i < 3 && ScrollAndSync(0, 1); ++i) {}
    }
  } else if (!ScrollAndSync(0, 1)) {
    ShowCharacterInfo();
  }
  UpdateCaret();
}

void CEFADView::CaretLineStart() {
  if (LineDrawStep(6)) return;
  int line = CaretLine();
  int column = CaretByteOffset(nullptr);
  // FindLineStart changes `line` and `column` in place; its result is only for the table column
  // display.
  const int r = editing::FindLineStart(*doc_, line, column);
  ShowTableColumn(r);
  SetCaretPosition(column, line);
}

void CEFADView::CaretLineEnd() {
  if (LineDrawStep(4)) return;
  int line = CaretLine();
  int column = CaretByteOffset(nullptr);
  const int r = editing::FindLineEnd(*doc_, line, column);
  ShowTableColumn(r);
  SetCaretPosition(column, line);
}

// An even variant remembers the line and goes to the pane's top left cell, an odd one goes back to
// the start of that line. The memory is used once: -1 makes a second return do nothing.
void CEFADView::CaretTopLeft(int variant) {
  if (variant % 2 == 0) {
    savedTopLeftLine_ = CaretLine();
    SyncScreenPositions();
    m_screen.caretColumn = 0;
    m_screen.caretRow = 0;
    StepOffSecondHalf();
    UpdateCaret();
  } else if (savedTopLeftLine_ >= 0) {
    const int line = savedTopLeftLine_;
    savedTopLeftLine_ = -1;
    SetCaretPosition(0, line);
  }
}

void CEFADView::CaretBottomLeft(int variant) {
  if (variant % 2 == 0) {
    savedBottomLeftLine_ = CaretLine();
    SyncScreenPositions();
    m_screen.caretColumn = 0;
    m_screen.caretRow = std::max(0, m_screen.visibleRows - 2);
    StepOffSecondHalf();
    UpdateCaret();
  } else if (savedBottomLeftLine_ >= 0) {
    const int line = savedBottomLeftLine_;
    savedBottomLeftLine_ = -1;
    // The way back leads to the end of the remembered line; a line below the text has no length,
    // so its column is 0.
    if (line > doc_->m_lines.GetUpperBound()) SetCaretPosition(0, line);
    else SetCaretPosition(static_cast<int>(Body(*doc_, line).size()), line);
  }
}

// The pane's left edge can cut a two-cell character. The caret steps forward to the next
// character, since stepping back would take it out of the pane and force a scroll.
void CEFADView::StepOffSecondHalf() {
  int inside = 0;
  const int width = CellWidthAt(Body(*doc_, CaretLine()), m_screen.leftColumn + m_screen.caretColumn,
                                doc_->m_showCodes != 0, &inside);
  if (inside > 0) m_screen.caretColumn += width - inside;
}

void CEFADView::PageRight() {
  if (LineDrawStep(4)) return;
  // A third of the usable width, made even: 82 visible columns give 26. The caret keeps its cell
  // in the pane and so moves through the text with it.
  ScrollAndSync(((m_screen.visibleColumns - 2) / 3) & ~1, 0);
  UpdateCaret();
}

void CEFADView::PageLeft() {
  if (LineDrawStep(6)) return;
  ScrollAndSync(-(((m_screen.visibleColumns - 2) / 3) & ~1), 0);
  UpdateCaret();
}

void CEFADView::FileTop() {
  if (LineDrawStep(5)) return;
  m_screen.caretRow = 0;
  SetScrollPositions(-99, 0, true);
  SyncScreenPositions();
  UpdateCaret();
}

void CEFADView::FileBottom() {
  if (LineDrawStep(7)) return;
  const int n = doc_->m_lines.GetUpperBound();
  const int b = m_screen.visibleRows - 2;
  int top = 0;
  if (n < b) {
    m_screen.caretRow = std::max(n, 0);
  } else {
    top = n - b;
    m_screen.caretRow = b;
  }
  SetScrollPositions(-99, top, true);
  SyncScreenPositions();
  UpdateCaret();
}

// --- blocks ---------------------------------------------------------------------------------

int CEFADView::DefineBlock(int count) {
  // The first call starts a block at the caret, the second sets its other end, later ones change
  // its type or, with count 3, drop it. BlockMarkingStep keeps the stage: 1 after the start, 2
  // after the end. Returns 1 only when a block was started.
  CEFADDoc& doc = *doc_;
  theMouseDragMode = 0;
  editing::TakeBlockOwnership(doc);
  int result = 0;
  const int line = CaretLine();
  const bool shown = doc.m_showCodes != 0;
  if (editing::BlockTypeOf(doc) != 0) {
    const int offset = editing::ColumnToOffset(doc, line, m_screen.leftColumn + m_screen.caretColumn, shown);
    std::uint8_t& state = document::BlockMarkingStep;
    if (state == 2) {
      if (count == 3) {
        doc.DropBlock();
        state = 0;
      } else {
        editing::CycleBlockType(doc);
      }
    } else if (state == 1) {
      // The caret has not left the start, so there is no second end to set and the key acts on the
      // type at once.
      if (offset == BlockAnchorColumn && line == BlockAnchorLine) {
        if (count == 3) {
          doc.DropBlock();
          state = 0;
        } else {
          editing::CycleBlockType(doc);
        }
      } else {
        // The ends are set while the block has type 2 and it is then converted back to the type
        // returned here, so both conversions must enclose the changes.
        const int type = editing::ConvertBlockType(doc, 2);
        if (line < doc.m_blockFirstLine) {
          doc.m_blockLineCount = doc.m_blockFirstLine - line + 1;
          doc.m_blockStartColumn = offset;
          doc.m_blockFirstLine = line;
        } else {
          doc.m_blockLineCount = line - doc.m_blockFirstLine + 1;
          doc.m_blockEndColumn = offset;
        }
        editing::ConvertBlockType(doc, type);
        state = 2;
      }
    } else {
      doc.DropBlock();
    }
  } else {
    document::BlockMarkingStep = 1;
    doc.m_blockType = document::kRectBlock;
    doc.m_blockLineCount = 1;
    doc.m_blockFirstLine = line;
    doc.m_blockStartColumn = editing::ColumnToOffset(doc, line, m_screen.leftColumn + m_screen.caretColumn, shown);
    // The anchor is taken before the conversion below, which may change the block's columns.
    BlockAnchorColumn = doc.m_blockStartColumn;
    BlockAnchorLine = line;
    doc.m_blockEndColumn =
        shown ? doc.m_blockStartColumn : editing::SkipControlCodes(doc, line, doc.m_blockStartColumn);
    editing::ConvertBlockType(doc, 1);
    result = 1;
  }
  RedrawTextPanes(5);
  return result;
}

int CEFADView::ChangeBlockType() {
  const int type = editing::CycleBlockType(*doc_);
  RedrawTextPanes(5);
  return type != 0 ? 1 : 0;
}

void CEFADView::AnchorBlock() {
  // Has to run before the movement, as it takes the caret's present place; ExtendBlockToCaret
  // follows the movement. While m_keepTemporaryBlock is set the old anchor stays, so further
  // movements extend the same block.
  if (m_keepTemporaryBlock != 0 || theMouseDragMode != 0) return;
  StepToFirstCell();
  editing::TakeBlockOwnership(*doc_);
  BlockAnchorColumn =
      editing::ColumnToOffset(*doc_, CaretLine(), m_screen.leftColumn + m_screen.caretColumn, doc_->m_showCodes != 0);
  BlockAnchorLine = CaretLine();
}

void CEFADView::ExtendBlockToCaret() {
  if (theMouseDragMode != 0) return;
  CEFADDoc& doc = *doc_;
  editing::TakeBlockOwnership(doc);
  StepToFirstCell();
  const int line = CaretLine();
  const int offset =
      editing::ColumnToOffset(doc, line, m_screen.leftColumn + m_screen.caretColumn, doc.m_showCodes != 0);
  // A block being kept retains its type; otherwise a new temporary one begins.
  if (m_keepTemporaryBlock == 0) doc.m_blockType = document::kTemporaryBlock;
  const bool characters = doc.m_blockType == document::kCharBlock || doc.m_blockType == document::kTemporaryBlock;
  const int a = BlockAnchorColumn;
  const int la = BlockAnchorLine;
  if (line < la) {
    doc.m_blockFirstLine = line;
    doc.m_blockLineCount = la - line + 1;
    doc.m_blockStartColumn = offset;
    // Backwards, character blocks end behind the anchor's character, so that it belongs to the
    // block; other types use the anchor itself.
    doc.m_blockEndColumn = characters ? editing::NextCharOffset(doc, la, a) : a;
  } else if (line == la) {
    doc.m_blockFirstLine = la;
    doc.m_blockLineCount = 1;
    doc.m_blockEndColumn = offset;
    // On one line the start stays on the anchor's side and the end on the caret's, so the start
    // can be the larger: a one-byte character anchored at 6 and the caret at 2 give start 7, end
    // 2.
    doc.m_blockStartColumn = characters && a >= offset ? editing::NextCharOffset(doc, la, a) : a;
  } else {
    doc.m_blockFirstLine = la;
    doc.m_blockLineCount = line - la + 1;
    doc.m_blockStartColumn = a;
    doc.m_blockEndColumn = offset;
  }
  RedrawTextPanes(5);
}

// Moves back to the character's first cell, so that offsets are not taken from its middle;
// StepOffSecondHalf goes forward instead.
void CEFADView::StepToFirstCell() {
  int inside = 0;
  CellWidthAt(Body(*doc_, CaretLine()), m_screen.leftColumn + m_screen.caretColumn, doc_->m_showCodes != 0, &inside);
  m_screen.caretColumn -= inside;
}

// False means only that the code is none of these commands; a movement that could not move still
// returns true.
bool CEFADView::RunCaretCommand(CommandCode code, int variant) {
  switch (code) {
    case Code("01"): CaretDown(); return true;
    case Code("02"): CaretUp(); return true;
    case Code("03"): CaretLeft(); return true;
    case Code("04"): CaretRight(); return true;
    case Code("07"): CaretLineStart(); return true;
    case Code("08"): CaretLineEnd(); return true;
    case Code("09"): CaretTopLeft(variant); return true;
    case Code("10"): CaretBottomLeft(variant); return true;
    case Code("11"): PageRight(); return true;
    case Code("12"): PageLeft(); return true;
    case Code("13"): FileTop(); return true;
    case Code("14"): FileBottom(); return true;
    case Code("31"): DefineBlock(variant % 4); return true;
    default: return false;
  }
}

void CEFADView::CaretToWord(bool next) {
  int line = CommandLine();
  int column = CommandColumn();
  // Both searches change `line` and `column` in place, and SetCaretPosition then turns the
  // resulting offset into a cell.
  if (next) editing::FindNextWordStart(*doc_, line, column, doc_->m_showCodes != 0, true);
  else editing::FindPrevWordStart(*doc_, line, column, doc_->m_showCodes != 0);
  RedrawTextPanes(5);
  SetCaretPosition(column, line);
}

// Only moves the caret, with the same methods as the plain commands; the block itself is set by
// AnchorBlock before and ExtendBlockToCaret after.
bool CEFADView::RunBlockExtendingMovement(CommandCode code) {
  switch (code) {
    case Code("33"): CaretDown(); return true;
    case Code("34"): CaretUp(); return true;
    case Code("35"): CaretLeft(); return true;
    case Code("36"): CaretRight(); return true;
    case Code("37"): PageUp(); return true;
    case Code("38"): PageDown(); return true;
    case Code("39"): CaretLineStart(); return true;
    case Code("40"): CaretLineEnd(); return true;
    case Code("CC"):
      FileBottom();
      // One row further than the last line, so that the block's end lies beyond that line whatever
      // the caret's column.
      CaretDown();
      return true;
    case Code("CD"):
      FileTop();
      // FileTop changes only the row, so the column needs its own step.
      CaretLineStart();
      return true;
    case Code("D1"): CaretToWord(true); return true;
    case Code("D2"): CaretToWord(false); return true;
    default: return false;
  }
}

}  // namespace app
