// CEFADView, the text window of a document: the document's lines as
// character cells, with print-control codes shown by name or hidden. A child
// frame holds one to four of them in its 2 x 2 text splitter; panes in one
// splitter row show the same top line and panes in one splitter column the
// same left column, because the document keeps these positions per row and
// column (CEFADDoc::m_paneTopLine, CEFADDoc::m_paneLeftColumn).
//
// The class is shared by several areas, each in a block of its own below and
// with its definitions in its own file: the window itself (text_view.cpp),
// painting (the cell screen), keyboard and caret, and the command executor.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "app/profile/command_table.h"
#include "app/profile/macro_runner.h"
#include "app/textview/cell_screen.h"
#include "document/doc_framework.h"

class QScrollBar;
class QMenu;
class QInputMethodEvent;
class QKeyEvent;
class QTimer;

namespace document {
class CEFADDoc;
struct ViewState;
}  // namespace document

namespace app {

class TextFrame;
class CMySplitterWnd;

// The codes of a scroll bar's request.
enum ScrollCode : int {
  kScrollLineUp = 0,
  kScrollLineDown = 1,
  kScrollPageUp = 2,
  kScrollPageDown = 3,
  kScrollThumbPosition = 4,
  kScrollThumbTrack = 5,
  kScrollTop = 6,
  kScrollBottom = 7,
  kScrollEndScroll = 8,
};

// The text splitter's scroll style: which of its scroll bars are shown.
inline constexpr unsigned kStyleVScroll = 0x200000;
inline constexpr unsigned kStyleHScroll = 0x100000;

// A scroll bar's range (minimum to maximum), page and position, as the text
// window sets them; the page counts in the range (the thumb's last position
// is maximum - page + 1).
struct ScrollBarSetting {
  int minimum = 0;
  int maximum = 0;
  int page = 0;
  int position = 0;
  friend bool operator==(const ScrollBarSetting&, const ScrollBarSetting&) = default;
};

// The vertical bar counts in steps of k lines, k = last line index / 32000 +
// 1, so that its positions stay below 32,000 however long the document.
int VerticalScrollFactor(int lastLineIndex);
ScrollBarSetting VerticalScrollSetting(int lastLineIndex, int visibleRows, int topLine);
ScrollBarSetting HorizontalScrollSetting(int widestLine, int visibleColumns, int leftColumn);
// The line a vertical thumb position stands for.
int ThumbPositionToLine(int position, int lastLineIndex);

// The rightmost display column a line can reach; no pane scrolls past it.
inline constexpr int kLastDisplayColumn = 2012;

// The pane's character-cell screen holds its shown part of the document,
// the caret relative to it, the visible size and the cell geometry.
using TextPaneScreen = CellScreen;

class CEFADView : public QWidget, public document::DocumentView, public MacroExecutor {
  Q_OBJECT

 public:
  CEFADView(document::CEFADDoc& doc, TextFrame* frame, QWidget* parent = nullptr);
  ~CEFADView() override;

  document::CEFADDoc* GetDocument() const { return doc_; }
  TextFrame* GetParentFrame() const { return frame_; }

  // --- window: creation, sizes, activation, scrolling, toggles ---------------
  // Binds the screen and the cell font and sets the minimum pane sizes; 0.
  int OnCreate();
  // Once per pane after the document is loaded: takes the stored view state
  // for the first text window and asks for a reform after loading when the
  // document wants one.
  void OnInitialUpdate();
  void OnDestroy();
  void OnSize(int width, int height);
  void OnSetFocus();
  void OnActivateView(bool activate, CEFADView* activated, CEFADView* deactivated);
  void OnHScroll(int code, int position);
  void OnVScroll(int code, int position);
  // The cursor for a point of the client area: the sizing cursor over a
  // margin mark, the arrow over the rulers and the status column, the I-beam
  // over the cells.
  Qt::CursorShape OnSetCursor(QPoint point) const;

  // Relative scroll; 1 when a position changed.
  int ScrollTextPane(int dx, int dy);
  // Absolute scroll; a negative column or line leaves it unchanged.
  void SetScrollPositions(int column, int line, bool siblings);
  // apply false: decides which scroll bars the splitter needs and returns the
  // new style when it changed (else 0); apply true: sets the ranges and
  // positions of the bars and returns the style.
  unsigned UpdateScrollBars(bool apply);
  // Repaints this pane and its splitter siblings. Flags: 1 recompose every
  // row, 2 keep the column-ruler request, 4 keep the shown copy, 8 keep the
  // line-ruler request.
  void RedrawTextPanes(int flags);
  void ToggleShowCodes();
  void ToggleGrid();
  void ToggleRuler();
  void ToggleStatusColumn();
  void ToggleScrollBars();
  void SetMinimumPaneSizes();
  void UpdateCommandUI();
  bool IsSelected() const { return false; }

  // The window's command ids (grid, codes, ruler, status column, scroll bars,
  // printing): true when handled.
  bool OnCommand(int id);
  // The check mark of a command id: 1 checked, 0 unchecked, -1 not ours.
  int CommandCheck(int id) const;

  // The pane's row and column in the text splitter (0 or 1 each).
  int PaneRow() const;
  int PaneColumn() const;
  // True while the status column shows in this pane: the option is on and
  // the pane is in the right column or the splitter has one column.
  bool ShowsStatusColumn() const;
  // The pane in the other column of this row (vertical false) or in the
  // other row of this column (vertical true); null when there is none.
  CEFADView* Sibling(bool vertical) const;
  // This pane and the others of its splitter (null where there is none).
  std::array<CEFADView*, 4> Panes();

  TextPaneScreen& Screen() { return m_screen; }
  const TextPaneScreen& Screen() const { return m_screen; }

  // document::DocumentView
  Kind ViewKind() const override { return kTextWindow; }
  void StoreViewState(document::ViewState& record) const override;
  void OnDocumentUpdated(document::CDocumentBase& doc) override;
  void OnDocumentClosing(document::CDocumentBase& doc) override;

  // The window's fields.
  int m_zoomBarWasVisible = 0;  // the floating zoom bar was shown before activation hid it
  int m_paintBothRulers = 1;
  int m_paintLineRuler = 1;
  int m_paintColumnRuler = 1;
  TextPaneScreen m_screen;
  int m_blockShown = 0;
  int m_freshKey = 0;
  // The key this window saw go down fresh, 0 when none since it last had
  // the keys: only its own key repeats here.
  std::uint32_t m_keyDownHere = 0;
  int m_previousTopLine = -1888;  // -1888: none
  std::uint8_t m_pendingLeadByte = 0;
  int m_keepTemporaryBlock = 0;
  int m_repeatCount = 0;
  int m_lastCommandCode = -1;  // -1: none

  // --- painting (cell screen) ---------------------------------------------------
  // Brings the pane up to date: follows the document's scroll positions,
  // composes the changed rows into the backing image and asks Qt to show it.
  // Called directly by scrolling and redrawing; nothing is drawn on the
  // window outside its paint event.
  void OnPaint();
  // Colours the document's block in the screen.
  void HighlightBlock();
  // After a paint of the focused pane showing column 0: a mark left of the
  // text where a character or temporary block ends at a line start.
  void MarkBlockEndsAtLineStart();
  // Paints the column ruler and the line ruler into the backing image.
  void PaintRulers();
  // What the pane shows (the caret left out), for the paint event and for
  // tests.
  const QImage& BackingImage() const { return m_screen.Image(); }

  // --- keyboard and caret ---------------------------------------------------------
  // Keeps the caret inside the pane and shows it.
  void UpdateCaret();
  // Puts the caret on the character at the byte offset of the line,
  // scrolling as needed.
  void SetCaretPosition(int offset, int line);
  // Puts the caret on a display cell (absolute column and line; negative:
  // unchanged), scrolling when it lies outside the pane.
  void MoveCaretToCell(int column, int line);
  // The caret's line, and the byte offset of the character or code holding
  // the caret (cells into it in `inside`).
  int CaretLine() const;
  int CaretByteOffset(int* inside) const;
  // Removes the caret (the pane lost the focus).
  void DestroyCaret();
  // Where the caret shows in the pane; empty while there is none.
  QRect CaretRect() const;
  // Key translation: key codes to the key bindings; true when the key was
  // consumed.
  bool PreTranslateMessage(QKeyEvent* event);
  // One byte of a typed character.
  void OnChar(std::uint8_t character);
  // The cursor commands (Dn, Up, Lt, Rt, Line-Bgn, Line-End, Lt-Up, Lt-Dn,
  // PgRt, PgLt, File-top, File-bot); Lt-Up and Lt-Dn take the repeat count
  // modulo 2.
  void CaretDown();
  void CaretUp();
  void CaretLeft();
  void CaretRight();
  void CaretLineStart();
  void CaretLineEnd();
  void CaretTopLeft(int variant);
  void CaretBottomLeft(int variant);
  void PageRight();
  void PageLeft();
  void FileTop();
  void FileBottom();
  // Def-blk (the repeat count modulo 4): 1 when a block was started.
  int DefineBlock(int count);
  // Chg-blk: 1 when there was a block.
  int ChangeBlockType();
  // The two halves of a block-extending movement.
  void AnchorBlock();
  void ExtendBlockToCaret();
  // The cursor commands and Def-blk by their codes; false for other codes.
  bool RunCaretCommand(CommandCode code, int variant);
  // The movement of a block-extending command (33 to 40, CC); false for
  // other codes.
  bool RunBlockExtendingMovement(CommandCode code);
  // Next-Word / Pre-Word: the caret to the next or previous word start.
  void CaretToWord(bool next);

  // --- command executor -------------------------------------------------------------
  void ExecuteCommand(CommandCode code) override;
  void InsertTextAtCaret(std::string_view character) override;
  // The command's position: the caret line and the byte offset of the
  // caret's character in it.
  int CommandLine() const;
  int CommandColumn() const;
  // One editing command in its own undo record: opened at the command's
  // position, the operation may move the position, closed there; the panes
  // are redrawn and, with caretStep, the caret goes to the position.
  void RunEdit(const std::function<void(int& line, int& column)>& operation, bool caretStep = true);
  // The row of a code; false when the text window has none.
  bool RunCommandRow(CommandCode code, bool& keepExtension, bool& dropTemporary);

  // The handlers.
  void PageUp();
  void PageDown();
  // In line-draw mode draws one step in a direction (0 right, 1 up, 2 left,
  // 3 down, 5 page up, 7 page down) and moves the caret: 1; else 0.
  int LineDrawStep(int direction);
  void NextLineDrawMode();
  void ToggleInsertMode();
  void ToggleLineLock();
  void ToggleTypesetMode();
  // A display column, or -1 for the caret's.
  void ToggleTabStop(int column);
  // A line, or -1 for the caret line.
  void SwitchLineEnd(int line);
  void CopyToClipboard();
  // The kill commands: the block, converted to `type` (0 keeps its type),
  // deleted, or for a rectangle erased by `mode` (0 delete, 2 blank the
  // text, 3 blank the table lines), in one undo record.
  void KillBlock(int mode, int type);
  // The clipboard commands: Cut-To-Clip; Ins-Clip, InsOnlyText (plain) and
  // Paste-Big5 (big5); Over-With-Clip.
  void CutToClipboard();
  void PasteClipboard(bool plain, bool big5);
  void OverwriteWithClipboard();
  // The copy commands (type 0 keeps the block's type, 1 line, 2 rectangle,
  // 3 character), Overlay, and the move commands (4: the rectangle over
  // the text at the caret).
  void CopyBlockHere(int type);
  void OverlayBlockHere();
  void MoveBlockHere(int type);
  // 1 when the document has no block or a pane of this window shows part
  // of it.
  int IsBlockVisible() const;
  // The command's status message (the first one wins) with a beep.
  void ShowMessage(std::string_view text);
  int SelectControlCode();
  // The format commands JA to JN: the code dialog of the command, its code
  // inserted at the command's position or over the temporary block; 1 when
  // a code was chosen.
  int ControlCodeDialog(CommandCode code);
  void StepTextFont(int step);
  // The text-window font dialog (when the splitter shows one pane).
  void ChooseTextFont();
  void ChangeColorScheme(int value);
  void InsertDate();
  void InsertTime();
  void TypeChosenText(std::string_view text);
  void GoToLine();
  // Blk-Word: the bracketed text, the table region or the word at the caret
  // becomes a temporary block.
  void BlockWord();
  void ShowTableColumn(int number);
  void ShowCharacterInfo();
  // Width (1, 2 or a shown code's name width) of the item covering a display
  // column of a line, and the column's place inside it.
  int GetCellWidthAt(int column, int line, int* inside) const;
  void DropTemporaryBlock();
  // Shift released: the caret goes to the temporary block's start.
  void OnShiftReleased();
  void FollowPosition(int line, int column);
  bool IsSplit() const;

  // --- mouse (text_view_mouse.cpp) ----------------------------------------------------
  // The left button in the pane: a press in the text area starts a drag
  // (a click places the caret, a drag defines a block of the type the keys
  // held at the press choose), a press on a margin mark of the column ruler
  // drags that margin, a press on the line ruler picks a colour scheme.
  // Key flags: 4 Shift, 8 Ctrl; points in client coordinates.
  void OnLButtonDown(int keyFlags, QPoint point, bool alt);
  void OnMouseMove(int keyFlags, QPoint point);
  void OnLButtonUp(int keyFlags, QPoint point);
  // Moves the margin being dragged to the point; true when it changed.
  bool DragMargin(QPoint point);
  // Timer 86 keeps a drag going while the pointer rests outside the text
  // area, so that the text scrolls toward it.
  void OnTimer(int id);
  // The pane's 80 ms drag timer.
  static constexpr int kDragTimerId = 86;
  static constexpr int kDragTimerMs = 80;

  // Framework ids: true when handled (193 is Goto-Line; the format and edit
  // ids run their command codes).
  bool OnExecutorCommand(int id);
  // A two-byte code of the class with the parameter inserted at the caret in
  // one undo record (the format bar's 32961 and 32963): 1 when inserted.
  int InsertFixedCode(int codeClass, int parameter);
  // 1 enabled, 0 disabled, -1 not decided here.
  int IsCommandEnabled(int id) const;
  // The texts of the status panes 193 ("%u行") and 194 ("%u列").
  std::string StatusPaneText(int id) const;
  void OnLButtonDblClk(QPoint point);
  void OnMouseWheel(int delta);
  void OnKillFocus();
  // The tip of the left strip at a client point (GBK); empty: none.
  std::string TipText(QPoint point) const;
  // The right button's menu: "#2", else "#0".
  QMenu* ContextMenu() const;

  // --- search, file information, reading, symbols and links (text_view_symbols.cpp) ---
  // Search: the find and replace dialog from the caret; Go-Search: the last
  // search again. The caret goes to where the search ended.
  void SearchReplace();
  void ContinueSearch();
  // File-Info and Read-Text.
  void ShowFileInfo();
  void ReadText();
  // Insert-Symbol runs the symbol dialog and inserts its choice.
  void InsertSymbol();
  // Types the symbol of an entry of the quick-symbol table at the caret (a
  // temporary block is replaced) and makes it entry 0.
  void InsertRecentSymbol(int index);
  // Text-Link: the one-line block becomes a text link, or the link at the
  // caret is edited, through the text link dialog.
  void MakeTextLink();
  void DeleteTextLinkAtCaret();
  void InsertJumpTargetAtCaret();
  void DeleteJumpTargetAtCaret();
  // Ins-line: an empty line (a table row inside a table) before the caret
  // line; the caret keeps its cell.
  void InsertLineAtCaret();
  // Lets the search, the reading mode and the long loops reach the text
  // windows and the user's input.
  static void InstallSearchWindows();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  // --- mouse: the window's events ---
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // --- command executor: the window's own events ---
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;
  // --- keyboard and caret: the window's events ---
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  bool focusNextPrevChild(bool next) override;

 private:
  // The frame's cell font made anew in this pane, its size measured again.
  void ApplyCellFont();
  // Ends repeat counting, a half-typed character and a block extension.
  void ResetCommandState();

  document::CEFADDoc* doc_;
  TextFrame* frame_;

  // --- painting (cell screen), private part ----------------------------------------
  // Composes one document line into a row of the screen.
  void ComposeTextRow(int row, int flags);
  // The rulers' font, made once, and the widths of the numbers written with
  // it (the same few numbers come back at every ruler paint).
  struct RulerText {
    QFont font;
    QFontMetrics metrics{font};
    QHash<int, int> widths;
    int Width(int number);
  };
  std::unique_ptr<RulerText> rulerText_;

  // --- mouse, private part ---
  // A move during a drag or a margin drag; false when the move is not ours.
  bool MouseMoveHandled(QMouseEvent* event);
  QTimer* dragTimer_ = nullptr;
  QPoint lastDragPoint_;  // where the pointer was last seen during a drag
  // --- command executor, private part ---
  int wheelRest_ = 0;  // wheel distance not yet scrolled
  // --- keyboard and caret, private part ---
  // Scrolls the pane for the caret. The repaint of the scroll does not place
  // the caret again: the caret is moved after the scroll, and placing it in
  // between would scroll once more from a stale cell, without end.
  int ScrollAndSync(int dx, int dy);
  bool scrollingForCaret_ = false;
  void SyncScreenPositions();
  void TypeUnicodeText(std::u16string_view text);
  void DeleteTemporaryBlock(int& line, int& column);
  int StepColumns() const;
  void StepOffSecondHalf();
  void StepToFirstCell();
  QWidget* caret_ = nullptr;
  QTimer* caretBlink_ = nullptr;
  int savedTopLeftLine_ = -1;     // Lt-Up's line for its second press
  int savedBottomLeftLine_ = -1;  // Lt-Dn's line for its second press
};

}  // namespace app
