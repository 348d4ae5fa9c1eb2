// CMainView, the page window: the laid-out pages of a document one below the
// other on a grey desk, at any zoom, with their text, headers, footers, page
// numbers and page objects, and a caret in the laid-out lines. It sits in a
// page frame (its parent) that owns the rulers and the two scroll bars; the
// page window reaches that frame through PageWindowFrame and the rest of the
// program through PageWindowHost, both of which the application provides.
//
// Units: page geometry in 0.1 mm from the paper's top-left corner; line
// positions in dots (1/600 inch) relative to the text area; zoom per mille;
// the window's mapping is 0.1 mm scaled by the zoom, with no scroll origin
// (each page is placed by the page-to-window conversions).
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/page_view_link.h"
#include "pageview/main_view_print.h"
#include "pageobjects/object_messages.h"
#include "pageview/page_geometry.h"
#include "platform/metafile.h"
#include "platform/device_context.h"

class QKeyEvent;
class QMenu;
class QPainter;
class QScrollBar;
class QTimer;

namespace document {
class CEFADDoc;
struct LayeredObject;
}  // namespace document
namespace textcore {
class LineRenderer;
class LinkItem;
}  // namespace textcore
namespace pageview {

class CBaseCom;
class CMainView;
struct CPrintInfo;
struct StoredOleItem;

// What character lies under a point of the page window (TextHitCode): table
// rules by the arms of the table-line character, other characters by their
// width; kHitLink is added when a text link covers it.
enum TextHitKind : int {
  kHitNothing = 0,
  kHitHorizontalRule = 1,
  kHitVerticalRule = 2,
  kHitCrossing = 3,
  kHitCornerRightDown = 4,
  kHitCornerLeftDown = 5,
  kHitCornerLeftUp = 6,
  kHitCornerRightUp = 7,
  kHitDoubleByte = 8,
  kHitSingleByte = 9,
  kHitLink = 0x8000,
};

// An embedded item's frame on its page (0.1 mm).
platform::Rect OleItemRect(const StoredOleItem& item);

using CommandCode = std::uint16_t;

// The page window's frame: the scroll bars it hands out and the ruler and
// bar placement it redoes when the page window asks.
class PageWindowFrame {
 public:
  virtual ~PageWindowFrame() = default;
  // 0 the horizontal bar, 1 the vertical bar; none when the frame has none.
  virtual QScrollBar* GetScrollBarCtrl(int bar) const = 0;
  // Sets the bars' ranges and page steps from the page window's geometry.
  virtual void UpdateScrollRanges(bool complete) = 0;
  virtual void PlaceView(bool scroll) = 0;
  virtual void UpdateScrollBars() = 0;
  virtual void UpdateRulers() = 0;
  // Both rulers are drawn again (the caret page or the zoom changed).
  virtual void InvalidateRulers() = 0;
  virtual void ScrollRulers(int dx, int dy) = 0;
};

// The id in the object anchor code that starts at a text position (its
// placeholder there, the code after it, binding 0 or 1); -1 otherwise.
int ObjectIdAt(const document::CEFADDoc& doc, int line, int column);

// What the page window asks of the program around it; the application fills
// it in at start-up. Unset entries do nothing.
struct PageWindowHost {
  // A code no page window handles: the frame's command for it; false when
  // the frame has none (the page window then refuses the code).
  std::function<bool(CMainView&, CommandCode)> executeFrameCommand;
  // The function word of a command code (GBK), for the refusal; empty when
  // unknown.
  std::function<std::string(CommandCode)> commandWord;
  // A key code against the key bindings: -1 no binding, 0 a complete
  // sequence (whose macro ran), n > 0 still n candidates.
  std::function<int(CMainView&, std::uint32_t)> matchKey;
  // The names of the keys typed so far of a pending sequence (GBK).
  std::function<std::string()> pendingKeysText;
  // 1 when a text window of the page window's document is the active view.
  std::function<bool(const CMainView&)> isTextViewActive;
  // The document window shows the page window and text windows together.
  std::function<bool(const CMainView&)> isCombinedView;
  // The first text window of the document follows a position.
  std::function<void(CMainView&, int line, int column)> followPosition;
  // The page window took the focus: its frame makes it the active view.
  std::function<void(CMainView&)> viewFocused;
  // A command of the page window whose work lies above it (dialogs, other
  // windows, the application): true when the program ran it, false when it
  // cannot yet (the page window then refuses the code).
  std::function<bool(CMainView&, CommandCode)> windowCommand;
  // The text link dialog over a link (a new one when isNew): true on OK,
  // with the link as the dialog left it.
  std::function<bool(CMainView&, textcore::LinkItem& link, bool isNew)> textLinkDialog;
  // The character code dialog of a code from JA to JN over the page
  // window's document: it leaves its choice in the document's code choice.
  std::function<void(CMainView&, CommandCode)> codeDialog;
  // Alt with a key that has no binding: the menu bar opens the menu of that
  // key's letter; false when no menu has it.
  std::function<bool(CMainView&, int qtKey)> openMenuByKey;
  // Shows a text in a window of its own under a caption (GBK), e.g. the
  // print decoration at the caret.
  std::function<void(CMainView&, std::string_view caption, std::string_view text)> showInformation;
  // The context menu of the text (the profile's "#1", else "#0").
  std::function<QMenu*(CMainView&)> textContextMenu;
  // Shows the text of a note link as a tip.
  std::function<void(CMainView&, const std::string&)> showTip;
  // Opens an address (GBK) with the desktop's opener.
  std::function<void(const std::string&)> openUrl;
  // Opens the editing window of a text box; false when it cannot be made.
  std::function<bool(CMainView&, CBaseCom& box)> openTextBoxEditor;
  // The properties dialog of an embedded item: its scale in per cent (10
  // to 500) and whether it is taken of the natural size; false on Cancel.
  std::function<bool(CMainView&, int& percent, bool& relative)> itemScaleDialog;
};
PageWindowHost& ThePageWindowHost();

// Program-wide: set while the program switches to the next document window
// (the page window then does not fit its zoom on a size change).
inline bool theSwitchingWindows = false;

class CMainView : public QWidget, public document::PageViewLink {
  Q_OBJECT

 public:
  explicit CMainView(document::CEFADDoc& doc, QWidget* parent = nullptr);
  ~CMainView() override;

  document::CEFADDoc* GetDocument() const { return doc_; }

  // --- life cycle ---------------------------------------------------------------------
  // Once, after the document is loaded: fitting, scroll ranges, the caret on
  // the first line with a height.
  void OnInitialUpdate();

  // --- settings (copied from the application settings, written back) -------------------
  int m_bShowScrollBars = 1;
  int m_bShowRulers = 1;
  int m_nRulerUnit = 1;  // 1 mm, 2 cm, 3 inch, 4 point
  int m_nRulerPage = 0;
  int m_nZoomX = 1000;
  int m_nZoomY = 1000;
  int m_nFitMode = 0;  // 0 none, 1 page width, 2 page height
  int m_bFitEnabled = 1;
  int m_bScrollMovesCaret = 0;
  int m_bHalfPageScroll = 0;

  // --- selection state --------------------------------------------------------------
  platform::Rect m_rectSelection{};
  int m_bShiftBlock = 0;
  int m_nSavedCursorMode = 2;
  int m_bBlockExtending = 0;
  std::uint8_t m_chFirstByte = 0;
  int m_nRepeatCount = 0;
  int m_nLastCommand = -1;
  int m_bMouseDown = 0;
  int m_bInitialUpdateDone = 0;
  // The selected page objects in selection order, by their ids: an undo
  // that takes an object out of the document leaves no dangling entry.
  std::vector<std::int32_t> m_selection;
  int GetSelectedCount() const { return static_cast<int>(m_selection.size()); }
  // Entry n of the selection (0-based, below the count); none when its
  // object has left the document.
  CBaseCom* GetSelectedObject(int n) const;
  // The selected objects that are in the document, in selection order.
  std::vector<CBaseCom*> SelectedObjects() const;
  bool IsSelected(const CBaseCom& object) const;
  // The selection array alone (the objects are not touched).
  void ClearSelectionArray() { m_selection.clear(); }
  void RemoveSelectionAt(int index);
  int AddToSelection(const CBaseCom& object);

  // --- caret ------------------------------------------------------------------------
  int m_nCaretFlags = 0;  // bit 0 a caret exists, bit 1 it is shown
  int m_nCaretLine = 0;
  int m_nCaretCell = 0;  // 0..2009
  int m_nCaretColumn = 0;
  int m_nCaretPage = 0;
  platform::Rect m_rectCaret{};  // dots, relative to the page's text area
  platform::Rect m_rectCaretMarker{};
  int m_bCaretMarkerShown = 0;

  // --- pagination display -------------------------------------------------------------
  int m_nPendingLayout = 0;  // bit 0 changed lines wait, bit 1 the caret waits
  int m_nRedrawFromLine = 0x7FFFFFFF;
  int m_nShownPageCount = 0;
  int m_nTargetLine = 0;
  int m_nTargetColumn = 0;

  // --- geometry, zoom and scrolling -----------------------------------------------------
  // One entry of the page column in pixels at the zoom (with the gap and the
  // shadow in paper display unless bare).
  platform::Size GetPageExtent(int bare) const;
  int GetSheetCount() const;
  int PagesPerEntry() const;
  int ScrollUnit() const;
  bool IsPaperDisplay() const;
  void BuildVisiblePages();
  void FreeVisiblePages();
  const std::vector<VisiblePage>& VisiblePages() const { return m_visiblePages; }
  const VisiblePage* FindVisiblePage(int page);
  const VisiblePage* PageFromPoint(platform::Point pt, int* outPage, int* outEntry, int mode);
  int GetPageRectInView(int page, const platform::Rect& rect, platform::Rect* out, platform::Rect* visible,
                        const platform::Rect* clip);
  // The mapping of the window: 0.1 mm at the zoom (1000 while printing).
  void OnPrepareDC(platform::DeviceContext& dc) const;
  // A prepared context of the window for conversions.
  platform::DeviceContext& ClientDC() const;
  // A context of the screen in 0.1 mm without zoom (the line engine's
  // reference for measuring).
  platform::DeviceContext& ScreenDC() const;
  void PageRectToView(platform::Rect& rect, platform::DeviceContext& dc, const VisiblePage& entry) const;
  void PageRectToDevice(platform::Rect& rect, platform::DeviceContext& dc, const VisiblePage& entry) const;
  void PagePointToView(platform::Point& point, platform::DeviceContext& dc, const VisiblePage& entry) const;
  platform::Rect LogicalRectToDevice(const platform::Rect& rect) const;
  platform::Rect DeviceRectToLogical(const platform::Rect& rect) const;
  platform::Size DeviceSizeToLogical(platform::Size size) const;
  platform::Point DevicePointToLogical(platform::Point point) const;

  void ZoomToFit() override;
  void SetZoom(int x, int y);
  void ToggleScrollBars();
  void ToggleRulers();

  // Scroll positions, ranges and the bars (the frame's, or the window's own
  // values when it has no frame).
  int ScrollPosition(int bar) const;
  int ScrollLimit(int bar) const;
  // The ranges the frame's bars get: the last position and the page step,
  // in scroll units.
  void GetScrollRanges(int& maxX, int& maxY, int& pageX, int& pageY) const;
  // Scroll-bar input: code in the low byte horizontal, high byte vertical
  // (0xFF no change).
  bool OnScroll(unsigned codes, int position, bool doScroll);
  bool OnScrollBy(int dx, int dy, bool doScroll);
  void OnHScroll(int code, int position);
  void OnVScroll(int code, int position);
  bool OnMouseWheel(int delta);
  void EnsureCaretVisible(const platform::Rect& rect, int page);
  void ScrollRectIntoView(const platform::Rect& rect, int page);
  int GetCaretScrollNeed(const platform::Rect& rect, int page);
  int GetRectScrollNeed(const platform::Rect& rect, int page);
  int ScrollToPosition(int line, int cell);
  int GetTopVisibleLine();

  // --- painting ---------------------------------------------------------------------------
  // Paints the window's client rectangle `clipDevice` into the device
  // context (prepared by the caller with OnPrepareDC).
  void OnDraw(platform::DeviceContext& dc, const platform::Rect& clipDevice);
  void PaintPageBackgrounds(platform::DeviceContext& dc, const platform::Rect& clipDevice);
  void DrawPageContents(platform::DeviceContext& dc, const platform::Rect& clip);
  void DrawObjectOnPages(CBaseCom& object, platform::DeviceContext& dc, const platform::Rect& clip, int first, int last,
                         int mode);
  void PaintPageText(document::CEFADDoc& doc, platform::DeviceContext& dc, const platform::Rect& clip);
  // An embedded item of another program on every visible page it shows on.
  void DrawItemOnPages(const StoredOleItem& item, platform::DeviceContext& dc, const platform::Rect& clip, int first,
                       int last);
  // In the document that edits a text box: the box's text area outlined on
  // the first page.
  void OutlineEditedTextBox(platform::DeviceContext& dc, const VisiblePage& v, const platform::Rect& clip);
  void DrawSelectionRect(platform::DeviceContext& dc, const platform::Rect* next);
  void ClearSelectionRect();
  void ClearBlock();
  void InvalidateObject(CBaseCom& object);
  int GetObjectAreaOnPage(int page, CBaseCom& object, platform::Rect& out);
  // The whole window as the last paint composed it (for tests and tools).
  const QImage& BackingImage() const { return backing_; }
  // Composes the whole window now.
  void RenderNow();

  // --- caret, key sequences and cursor movement ---------------------------------------
  void UpdateCaret();
  int MeasureCaretLine(int line, int cell, int* page, platform::Rect* rect, int* column);
  int GetLineCellRect(const textcore::LineRenderer& r, int line, int cell, int top, platform::Rect& rect,
                      int& column) const;
  int CellFromX(int line, int x, int* page, int* column, int* cell, platform::Rect* rect);
  int GetLineEndCell(const textcore::LineRenderer& r) const;
  int HitTestText(int x, int y, platform::Rect* rect, int* page, int* line, int* cell, int* column, int mode);
  int SetCaret(int line, int cell);
  int PlaceCaretAtPoint(int x, int y, int mode);
  int MoveCaretToNextLine(int direction);
  void ClampCaretToLine();
  int MoveCaretToLineEnd(int line);
  int PlaceCaretAtFirstLine();
  int GetCaretRectInView(platform::Rect& out);
  void HideCaretMarker();
  void ShowCaretMarker();
  void InvertCaretMarker();
  void HideCaretIfShown();
  void SyncTextViews(int force);
  bool CancelPendingModes();
  void ShowTableColumn(int n);
  // The caret's rectangle in the window while it is shown (empty otherwise).
  QRect CaretRectOnScreen() const { return caretShown_ ? caretRect_ : QRect(); }
  // A key press: true when it was consumed by the key bindings.
  bool PreTranslateMessage(std::uint32_t keyCode);

  // --- incremental re-layout --------------------------------------------------------------
  int MoveCaretTo(int line, int column);
  void UpdateLayoutAt(int line, int column) override;
  void UpdateLayoutFromTextView(int line, int column);
  int IsTextViewActive() const;
  void SetCaretLineColumn(int line, int column);
  void SetRulerPage(int page);
  void GetVisiblePageRange(int* first, int* last, int byPairs);
  int AreVisiblePagesLaidOut();
  int IsTargetLineLaidOut();
  void RelayoutChangedLines(int line, int column);
  int ContinueRelayout(int complete);
  int ContinuePendingCaretMove(int complete);
  void InvalidateLastPage() override;
  void OnIdleUpdateCmdUI();
  // The lines whose strips were repainted by the last re-layout in place
  // (first, last), or (-1, -1).
  std::pair<int, int> LastRepaintedLines() const { return lastRepainted_; }
  // The window rectangle of a line on its page; empty when not visible.
  QRect GetLineScreenRect(int line);
  void InvalidateLine(int line);

  // --- what the child frame and the executor call ---------------------------------
  std::string GetPageStatusText();
  void GoToLastPosition();

  // --- command executor (main_view_executor.cpp) -----------------------------------
  // Runs one command code in the page window: editing codes inside an undo
  // record at the caret, the page window's own actions, and every code the
  // page window does not know through the frame. Answers 1.
  int ExecuteCommand(CommandCode code);
  // Moves the caret within its line: -1 line start, 1 line end, -2/2 table
  // column left/right, -3/3 previous/next word.
  int MoveCaretInLine(int kind);
  // Types one character (one byte or a GBK pair) at the caret, replacing a
  // temporary block, in one undo record.
  void InsertTextAtCaret(std::string_view text);
  // Types a GBK text character by character (an undo record each).
  void InsertTextString(std::string_view text);
  void InsertRecentSymbol(int index);
  bool HasSelectionOrItem() const { return !m_selection.empty() || m_nCurrentItem != 0; }
  void DeleteSelectedObjects();
  void RemoveObject(CBaseCom& object);
  // A refusal on the status line (unless the command showed one already),
  // with the beep.
  void ShowStatusMessage(std::string_view text);

  // --- the page window's own commands (main_view_commands.cpp) ----------------------
  // The dispatch table sends each code the page window runs itself (beyond
  // the editing rows of the executor) to one of these entry points; an entry
  // point whose work is still to come refuses its code (main_view_pending.cpp)
  // until it is built. Each answers 1 when it did its work.
  int OnInsertTextBox();     // F7: a text box placed with the mouse
  int OnInsertPictureBox();  // F8: a picture box
  int OnInsertPcx();         // F9: a PCX picture of the DOS version at the caret
  int OnDrawTable();         // FF: the mouse draws a ruled table
  int OnDrawThinLine();      // G0: the mouse draws thin table lines
  int OnDrawThickLine();     // G1: the mouse draws thick table lines
  int OnEraseLine();         // G2: the mouse erases table lines
  int OnGoToLine();          // GD
  int EditTextLink();        // IB
  int DeleteTextLink();      // IC
  int OnPickObjectMode();    // FC: the object pick mode switch
  int TogglePageDisplay();   // JZ: paper or normal-page display
  // LG (mode 0); Del (1) and Del-back (2) give the object anchor at the
  // caret the first chance. 1 when it did something.
  int ReleaseAnchorAtCaret(int mode);
  // JA to JN: 1 when a code was inserted.
  int OnCodeDialog(CommandCode code);
  int OnPasteSpecial();  // E6
  int OnPasteLink();     // E7
  int OnInsertObject();  // FA
  // The status panes of the caret line ("%d行") and column ("%d列", the
  // layout column), GBK.
  std::string LineIndicatorText() const;
  std::string ColumnIndicatorText() const;
  // Where an object inserted at the caret goes: the caret page as objects
  // count pages (sheets in the folded display), and the caret cell's
  // top-left corner in paper coordinates.
  int GetCaretObjectPage() const;
  platform::Point GetCaretPagePoint() const;
  // A mouse mode is pending: table drawing, an object waiting to be placed
  // or an alignment pick.
  bool HasPendingMouseMode() const;
  // The code the document's code choice holds inserted at the caret, closing
  // the undo record the caller opened: 1 when a code was there.
  int InsertChosenCode();
  // A two-byte code of the class with the parameter inserted at the caret in
  // one undo record: 1 when inserted.
  int InsertFixedCode(int codeClass, int parameter);
  int OnInsertPositioningCode();  // 32961: the horizontal positioning code
  int OnInsertEmphasisCode();     // 32963: the character emphasis code
  // The pointer's shape for the pending modes.
  void RefreshCursor();
  // During a drag: an arrow key moves the pointer one pixel; true when the
  // key was one of the four arrows.
  static bool MovePointerByArrowKey(const QKeyEvent& key);
  // Refuses a command the page window cannot run yet: "本版本尚不能执行命令"
  // and the command's function word on the status line, with the beep.
  void RefuseCommand(CommandCode code);
  // A command id of the menus, the bars or the status panes while the page
  // window is the active view: true when it is the page window's (run, or
  // ignored while its item is disabled).
  bool OnCommand(int id);
  // What a menu item, button or pane of a command id shows; false when the
  // id is not the page window's.
  struct CommandUI {
    bool enabled = true;
    int check = -1;  // -1 no check mark, else 0 or 1
    bool hasText = false;
    std::string text;  // a pane's text (GBK)
  };
  bool UpdateCommandUI(int id, CommandUI& ui);
  // The route a code takes in the page window (for the program and its
  // tests): an editing row of the executor, an entry point above, the
  // program's window commands (dialogs, other windows), consumed without
  // effect, or the frame's fallback.
  enum class CommandRoute { kEditingRow, kEntryPoint, kProgram, kConsumed, kFrame };
  static CommandRoute RouteOf(CommandCode code);

  // --- text blocks (main_view_blocks.cpp) -------------------------------------------
  // The block as the highlight last showed it: the next highlight inverts
  // only the difference.
  struct ShownBlock {
    std::uint8_t type = 0;
    int firstColumn = 0;
    int lastColumn = 0;
    int lineCount = 0;
    int firstLine = 0;
  };
  ShownBlock m_shownBlock;
  // The end of the temporary block that stays while the caret extends it.
  int m_blockAnchorLine = 0;
  int m_blockAnchorColumn = 0;
  void SetBlockAnchor(int column);
  void ExtendTemporaryBlock();
  void CopyBlockToShown();
  void BlockWordAtCaret();
  void UpdateBlockHighlight();
  // The highlight of the temporary block on one laid-out line, in device
  // rectangles of the window: empty when the line shows none.
  std::vector<platform::Rect> GetBlockRectsForLine(int line);
  void InvalidateLines(int firstLine, int count);
  void DeleteBlock(int mode, int kind);
  void CopyToClipboard(int cut);
  int PasteFromClipboard(int textOnly, int big5);
  void CopyBlockToCaret(int kind);
  void OverlayBlockAtCaret();
  void OverwriteWithClipboard();
  void MoveBlockToCaret(int kind);

  // --- modes, zoom bar and typing (main_view_modes.cpp) -------------------------------
  // One character typed (WM_CHAR): GBK pairs wait for their second byte.
  void OnChar(unsigned character);
  // Text typed at the keyboard or committed by the input method: typed
  // character by character when GBK has every character, else refused
  // whole with a beep and a status message.
  void TypeUnicodeText(std::u16string_view text);
  int HandleZoomBarMessage(int code, void* param);
  void SetPageDisplayMode(int normalPage);
  void FinishLayoutForModeChange();
  void DeselectObjects(CBaseCom* object);
  void SelectObject(CBaseCom* object, int keepOthers);
  int CancelObjectCapture();
  void OnActivateView(bool activate);
  CBaseCom* m_pCaptureObject = nullptr;
  int m_bZoomBarEditing = 0;
  // The mouse rests over something that has a tooltip (a text link).
  int m_bTipArmed = 0;
  // A click that activates the window: true when the click is only to take
  // the focus (the zoom bar was being edited) and goes no further.
  bool OnMouseActivate();
  // The mouse messages an object holding the capture receives.
  void OnCancelMode();
  void OnCaptureChanged();
  // The tooltip at a client point (GBK): a selected object's, or a text
  // link's; empty when there is none.
  std::string OnNeedTipText(platform::Point point);
  // An object's rectangle and bounds in the window (device pixels): 0 when
  // its page is not visible.
  int GetObjectScreenRects(CBaseCom& object, platform::Rect* area, platform::Rect* bounds);

  // --- timer 80 ------------------------------------------------------------------------
  // Runs every 10 ms from the window's creation to its destruction: while a
  // text selection is dragged outside the window it scrolls toward the
  // pointer; otherwise the animated pictures on the visible pages step their
  // frames and the handlers added here run.
  static constexpr int kTimerId = 80;
  static constexpr int kTimerMs = 10;
  void OnTimer(int id);
  bool TimerRunning() const;
  // The clock of the animation steps (milliseconds, never going back); the
  // system's steady clock unless set.
  void SetTickSource(std::function<std::uint64_t()> source) { tickSource_ = std::move(source); }
  // Adds a handler of the timer's ticks; the id removes it again.
  int AddTimerHandler(std::function<void(CMainView&)> handler);
  void RemoveTimerHandler(int id);
  // The last pointer position the window saw (client pixels), for the
  // scrolling of a drag.
  QPoint LastMousePoint() const { return lastMousePoint_; }

  // --- view state ----------------------------------------------------------------------
  // The page window's part of the view state a document saves: fit mode,
  // caret cell and line.
  void GetViewState(document::ViewState& out) const;
  Kind ViewKind() const override { return kPageWindow; }
  void StoreViewState(document::ViewState& record) const override { GetViewState(record); }
  // Before the first paint after loading: the caret goes to the stored
  // place once. True when it moved (the window is then painted anew).
  bool RestoreStoredCaret();

  // --- hit tests and the rectangle selection (main_view_hits.cpp) ------------------------
  // What lies under a window point: kind 0 nothing, 1 an embedded item, 2 a
  // page object (with its device area and bounds).
  struct ObjectHit {
    int kind = 0;
    CBaseCom* object = nullptr;
    StoredOleItem* item = nullptr;
    platform::Rect rect;
    platform::Rect bounds;
  };
  // The topmost object or item under a window point (none in a read-only
  // document; never one anchored in the text).
  ObjectHit ObjectAtPoint(int x, int y);
  int GetItemDeviceRect(const StoredOleItem& item, platform::Rect& out);
  // The text position under a window point: page, line, cell, byte column,
  // the character's and the line's rectangles in the window; 0 when no text
  // lies there.
  int TextPositionAt(int x, int y, platform::Rect* charRect, int* page, int* line, int* cell, int* column,
                     platform::Rect* lineRect);
  // What character lies under a window point (TextHitKind), with kHitLink
  // set when a text link covers it.
  int TextHitCode(platform::Point point, int* line, int* column, int* cell, int* page, platform::Rect* charRect,
                  platform::Rect* lineRect, const textcore::LinkItem** link);
  // The same, with a table rule answered only inside its zone (4 pixels
  // either side of the character's middle).
  int TextHitTest(platform::Point point, int* line, int* column, int* cell, int* page, const textcore::LinkItem** link);
  static int IsRuleHitCode(int code);
  // A window point in 0.1 mm of the text area of the page under it (mode 0)
  // or nearest to it (mode 1), clamped into the text area; y counts on over
  // the pages (page index times the text-area height).
  int ClientToTextAreaPoint(platform::Point point, platform::Point& p, int mode);
  // The text range under the selection rectangle: 0 when it covers none.
  int SelectionRectToRange(int& firstLine, int& firstColumn, int& lineCount, int& lastColumn);
  // The line at a height (0.1 mm) of a page's text area; -1 when the page
  // cannot be laid out.
  int LineAtPageY(int y, int page);
  // The byte column nearest to x (0.1 mm of the text area) on a line, with
  // its cell rectangle (0.1 mm); -1 when none.
  int ColumnAtX(int x, int line, platform::Rect* cellRect);
  // The rectangle selection drawn from the press point with Alt held.
  void TrackSelectionRect(platform::Point press);

  // --- the mouse (main_view_mouse.cpp) --------------------------------------------------------
  // Modifier flags of the mouse handlers.
  enum MouseFlags : unsigned { kMkShift = 0x4, kMkControl = 0x8, kMkAlt = 0x20 };
  void OnLButtonDown(unsigned flags, platform::Point point);
  void OnLButtonDblClk(unsigned flags, platform::Point point);
  void OnRButtonDown(unsigned flags, platform::Point point);
  // The cursor for what lies under the pointer; true when one was set.
  bool OnSetCursor();
  // Follows a text link (a note, an address or a jump).
  void FollowTextLink(const textcore::LinkItem& link);
  // The cursor the last OnSetCursor chose (for tests and tools).
  Qt::CursorShape CurrentCursorShape() const { return cursor().shape(); }
  // The text of the last note link shown.
  static std::string& TipText();
  // The current embedded item (its number; 0 none).
  std::int32_t m_nCurrentItem = 0;
  StoredOleItem* GetCurrentItem() const;
  void SetCurrentItem(StoredOleItem* item);

  // --- drag loops (main_view_drag.cpp) --------------------------------------------------------
  // A drag from a press to the release or a cancel: mouse moves (and timer
  // ticks while the pointer is outside the frame, which scroll the window)
  // step it, the release completes it, Esc or a right press cancel it, the
  // arrow keys move the pointer by one pixel. Its feedback is drawn over the
  // composed window by inversion and vanishes with the drag.
  struct DragSession {
    // The pointer at a new place (window coordinates).
    std::function<void(platform::Point)> onStep;
    // The end: kDragCompleted at the release, kDragEscape or kDragRightPress
    // when cancelled.
    std::function<void(platform::Point, int how)> onEnd;
    // Draws the feedback on the window's prepared context.
    std::function<void(platform::DeviceContext&)> drawFeedback;
    bool autoscroll = false;
    // The rectangle selection updates the window at once after a scroll.
    bool tickUpdatesAtOnce = false;
    Qt::CursorShape cursor = Qt::BlankCursor;  // BlankCursor: leave the cursor
    platform::Point pointer;
  };
  enum DragEnd { kDragCompleted = 1, kDragEscape = 0, kDragRightPress = -1 };
  bool IsDragging() const { return drag_ != nullptr; }
  // Starts a drag at the pointer; false when one runs already.
  bool StartDrag(std::unique_ptr<DragSession> session, platform::Point pointer);
  void EndDrag(int how);
  // A tick of the drag timer (and of the page window's own timer while a
  // drag runs): scrolls while the pointer lies outside the frame.
  void DragTimerTick();
  // The pointer moves by one pixel (the arrow keys during a drag).
  void MovePointerByArrowKey(int dx, int dy);
  // A window point in 0.1 mm of a visible page (clamped to the page): 0 when
  // the page is not visible.
  int ClientToPagePoint(platform::Point& point, int page);
  void TrackObjectMove(CBaseCom& object, platform::Point press, const VisiblePage& entry);
  // Starts the drag of a handle; the end runs `done` with 1 when completed.
  void TrackObjectHandle(CBaseCom& object, const ObjectHitParams& hit, std::function<void(int completed)> done);
  void TrackObjectCreation(std::unique_ptr<CBaseCom> object, platform::Point press, int entryPage);
  void TrackRubberBand(platform::Point press, int entryPage, bool shift);
  // An embedded item's frame moved or resized by a drag.
  void TrackItem(StoredOleItem& item, platform::Point press, const platform::Rect& deviceRect);
  void MoveItem(StoredOleItem& item, int page, const platform::Rect& rect);
  void InvalidateItem(const StoredOleItem& item);
  void OpenCurrentItem();
  void DeleteCurrentItem();

  // --- embedded items: clipboard, drops and size (main_view_items.cpp) ------------------------
  // The current item to the clipboard in its private form (cut: then
  // deleted): false, with the message shown, when it cannot be put there.
  bool CopyCurrentItem(int cut);
  // The clipboard holds an item in its private form.
  static bool ClipboardHoldsItem();
  // An item from the clipboard placed at the caret in one undo record: 1
  // when one was placed.
  int PasteItemFromClipboard();
  // An item made from its private form, placed on a page (as items count
  // pages) with its top-left corner where objects store it, in one undo
  // record, and made current; its number, 0 when the form holds no item.
  std::int32_t PlaceItem(std::span<const std::uint8_t> form, int page, platform::Point topLeft);
  // Where an item dropped with the pointer at a window point lands: the
  // page under the pointer (as items count pages) and the item's top-left
  // corner, `offset` (0.1 mm) up and left of the pointer, as objects store
  // it. False when no page lies under the pointer.
  bool ItemDropPlace(platform::Point pointer, platform::Point offset, int& page, platform::Point& topLeft);
  // The page window under a point of the screen, if any.
  static CMainView* PageWindowAt(const QPoint& global);
  // 57860: the scale of the current item through the item's properties
  // dialog; 2009: the current item back to its natural size.
  int OnOleItemProperties();
  int OnResetItemSize();
  // The current item scaled in per cent (10 to 500) of its size, or of its
  // natural size when relative, in one undo record: 1 when it changed.
  int ScaleCurrentItem(int percent, bool relative);
  // The modifiers held when the last drag ended.
  Qt::KeyboardModifiers releaseModifiers_ = Qt::NoModifier;
  void DrawOutlineAt(platform::DeviceContext& dc, const platform::Metafile& outline, platform::Point deviceOrigin);
  void DrawCreationOutline(CBaseCom& object, platform::DeviceContext& dc, const platform::Metafile& outline, int page);
  // The page entry under a window point (its paper, margins included) and
  // the page there (the half of a folded sheet); none between the pages.
  const VisiblePage* PageAtPoint(platform::Point point, int* page);
  // A movement in window pixels in 0.1 mm.
  platform::Point DeviceDeltaToLogical(platform::Point delta) const;
  // A point of the shown page as objects store it.
  platform::Point ShownPointToStored(platform::Point p) const;

  // --- insertion and the object clipboard (main_view_insert.cpp) -------------------------------
  // Arms an object to be placed by the next press.
  void ArmPendingObject(std::unique_ptr<CBaseCom> object);
  // Copies (and with cut deletes) the selected objects to the object
  // clipboard; pastes the clipboard's objects at the caret.
  void CopySelectedObjects(int cut);
  int PasteObjects();
  // Whether the edit commands (delete, cut) and the paste apply.
  bool CanEditSelection() const;
  bool CanPasteHere() const;

  // --- arrangement (main_view_arrange.cpp) ---------------------------------------------------
  // Moves an object to a page and rectangle, recording its old placement.
  void MoveObject(CBaseCom& object, int page, const platform::Rect& rect);
  // Runs a command of the object menus (32877 and its neighbours); false
  // for an id that is none of them.
  bool OnArrangeCommand(int id);
  // The menu state of an arrangement command: -1 removed from the menu, 0
  // disabled, 1 enabled, 2 enabled and checked.
  int ArrangeCommandState(int id) const;
  void Nudge(CommandCode code);
  void ApplyPickAlign(CBaseCom& other);
  void StartPickAlign(int mode);
  // The object properties of the selected objects (KA, the object menu's
  // entry, a double click): the program's dialog, in one undo record.
  int OnObjectProperties();
  // The properties of one object (selected alone for them).
  void EditObjectProperties(CBaseCom& object);
  void GroupSelection();
  void UngroupSelection();
  // Text boxes reflow their lines when their width changes.
  void ReflowTextBox(CBaseCom& box);
  bool CanGroupSelection() const;
  // The first of these objects whose id an anchor code of the text names.
  CBaseCom* FirstReferencedObject(const std::vector<CBaseCom*>& objects) const;
  // Records a change that no undo item of its own describes: the object
  // leaves in its old state and returns in its new one.
  void RecordWholeObjectChange(CBaseCom& object, CBaseCom& before);
  // Records a change of property groups (flags, rotation) of one object.
  void RecordFlagChange(CBaseCom& object, CBaseCom& before, std::uint32_t mask);
  static bool ObjectBytesDiffer(CBaseCom& a, CBaseCom& b);
  // The object menu of a page object (or an embedded item), and the state
  // and work of its entries.
  std::unique_ptr<QMenu> BuildObjectMenu(bool object);
  int MenuCommandState(int id) const;
  void RunMenuCommand(int id);
  // The object menu shown last (while it is open).
  QMenu* ShownObjectMenu() const;

  // --- anchor code (main_view_anchor.cpp) --------------------------------------------------------
  void InsertObjectAtCaret(int ownSize);

  // --- tables drawn with the mouse (main_view_tables.cpp) ------------------------------------------
  // FF, G0, G1, G2: the next press draws a ruled table, thin or thick lines,
  // or erases lines (pressing the same again switches it off).
  void SetTableDrawMode(int mode);
  void TrackTableDrawing(unsigned flags, platform::Point point);
  // 1 when the rule drag started, 0 when the rule cannot be dragged.
  int DragTableRule(int shape, int line, int column, int cell, int page, platform::Point point);
  int ClampToTextArea(platform::Point& point, int page, const VisiblePage& entry);
  int GetCellRect(int line, int cell, platform::Rect& rect);
  void DrawTableDrawingFeedback(platform::DeviceContext& dc, platform::Point s, platform::Point u, int page, int mode,
                                int pitch, int grid, int kind);

  // --- text-box editing -----------------------------------------------------------------------------
  void EditTextBox(CBaseCom& box);

  // --- printing (main_view_print*.cpp) ---------------------------------------------------
  // The print-job members: filled when a job is prepared, read for each
  // printer page and by the print preview.
  PrinterPageGeometry m_printGeometry;
  // How many pages the print preview shows side by side (1 or 2).
  int m_nPreviewPages = 1;
  bool OnPreparePrinting(CPrintInfo& info);
  void OnBeginPrinting(platform::DeviceContext* dc, CPrintInfo& info);
  // False when the page could not be made (a turned page without the
  // memory for its image): the user has been told and the job must stop.
  bool OnPrint(platform::DeviceContext& dc, CPrintInfo& info);
  void OnEndPrinting(platform::DeviceContext* dc, CPrintInfo& info);
  void SheetToPrinterPages(int sheet, int& first, int& last) const;
  // The page loop of a job: prepare, start the printer's document, print
  // each printer page of the range (again for each copy), end. False when
  // the job did not start or stopped.
  bool RunPrintJob(CPrintInfo& info);

  // --- document::PageViewLink ------------------------------------------------------------
  bool IsShowing() const override;
  int GetUpdateFlags() const override { return m_nPendingLayout; }
  void SetUpdateFlags(int flags) override { m_nPendingLayout = flags; }
  void InvalidateAll() override;
  void InvalidateObject(int id) override;
  void ObjectLeaving(int id) override;
  void SelectObjectById(int id, bool keepOthers) override;
  void DeselectAllObjects() override;
  void OnDocumentClosing(document::CDocumentBase& doc) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  bool event(QEvent* event) override;

 private:
  PageWindowFrame* Frame() const;
  QScrollBar* Bar(int bar) const;
  void SetScrollPosition(int bar, int position);
  void InvalidateDevice(const platform::Rect& r);
  // The final steps of every caret placement.
  void PutCaret(int line, int cell, int column, int page, const platform::Rect& rect);
  void PaintCaret(QPainter& painter) const;
  // A text selection dragged to a client point: the caret goes to the text
  // there and the temporary block follows it.
  void ExtendSelectionTo(QPoint point);
  // The engine that measures lines for the caret (on the screen context).
  textcore::LineRenderer& Measurer();
  void CheckBusyCursor();
  void OnIdle();
  // What one command carries from the executor's entry steps to its exit
  // steps.
  struct CommandState {
    int entryType = 0;   // the block type at entry (0 or 4)
    bool lent = false;   // the block type was lent for this command
    bool drop = true;    // drop the temporary block afterwards
    bool clamp = false;  // pull the caret back into its line afterwards
  };
  bool RunCommandRow(CommandCode code, CommandState& state);
  // The page window's own entry points and the program's window commands
  // (main_view_commands.cpp): false when the code is neither.
  bool RunPageCommand(CommandCode code, CommandState& state);
  bool RunMovementRow(CommandCode code, CommandState& state);
  void PlainMovementEnding(CommandState& state);
  // The standard bracket: an undo record around an edit at the caret, then
  // the caret to where the edit left it.
  void RunInUndoRecord(const std::function<void(int& line, int& column)>& edit);
  void KillLineCommand(int kind);
  void SelectWholeText(CommandState& state, bool word);
  void UndoCommand(CommandState& state, bool redo);
  void ToggleTypesetMode();
  // Paints the temporary block's highlight by inversion.
  void DrawBlockHighlight(platform::DeviceContext& dc, const platform::Rect& clipDevice);
  int ShownBlockRowRange(int line, int& start, int& end);
  int BlockRowRange(int line, int& start, int& end);
  std::vector<platform::Rect> LineHighlightRects(int line, int start, int end);

  document::CEFADDoc* doc_;
  std::vector<VisiblePage> m_visiblePages;
  int m_bVisiblePagesValid = 0;
  PageColumnInputs visibleCache_{};
  // The positions of a window without a frame (tests, tools).
  int ownPosition_[2] = {0, 0};
  mutable std::unique_ptr<platform::DeviceContext> clientDc_;
  mutable int clientDcZoomX_ = 0, clientDcZoomY_ = 0;
  mutable std::unique_ptr<platform::DeviceContext> screenDc_;
  std::unique_ptr<textcore::LineRenderer> measurer_;
  QImage backing_;
  QRect caretRect_;
  bool caretShown_ = false;
  std::pair<int, int> lastRepainted_{-1, -1};
  QTimer* idleTimer_ = nullptr;
  QTimer* timer80_ = nullptr;
  std::vector<std::pair<int, std::function<void(CMainView&)>>> timerHandlers_;
  std::function<std::uint64_t()> tickSource_;
  int nextTimerHandler_ = 1;
  QPoint lastMousePoint_;
  bool leftButtonDown_ = false;
  int m_bBusyCursor = 0;
  QElapsedTimer paintStart_;
  // The drag under way and its autoscroll timer.
  std::unique_ptr<DragSession> drag_;
  std::unique_ptr<DragSession> endedDrag_;
  QTimer* dragTimer_ = nullptr;
  // Draws the drag feedback over the composed window.
  void PaintDragFeedback(QPainter& painter, const QRect& clip);
  // A key during a drag: Esc cancels it, the arrows move the pointer; true
  // when the drag took the key.
  bool DragKey(QKeyEvent* event);
  void ChangeLayers(int how);
  void InvalidateLayered(const document::LayeredObject& object);
  void AlignToPage(int alignment);
  void SetObjectFlags(std::uint32_t clear, std::uint32_t set);
  void TurnObjects(int by);
  void FlipObjects(std::uint32_t bit);
  void SetPictureSizes();
  // The one undo record of an arrangement command, opened only once the
  // command knows it changes something (a record left empty would drop the
  // Redo list for nothing).
  void BeginObjectRecord();
  void EndObjectRecord();
  QPointer<QWidget> objectMenu_;
};

}  // namespace pageview
