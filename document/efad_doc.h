// CEFADDoc, the word processor's document: one object per open document
// window. It owns the text, the layout state, the page objects and embedded
// items, the page format, the print options, the view state and the undo
// journal, and carries the editing state the editing commands use. Every
// editing operation of the system is one of its methods.
//
// Its members come in groups, one per subsystem that owns them (see
// doc_groups.h, doc_editing_state.h, pageobjects/doc_page_objects.h,
// undo_journal.h); the members keep their names, so doc.m_lines and
// doc.m_blockType read as they always have.
//
// Every change of the lines goes through the line primitives, which keep the
// 2010-byte line limit, keep the block right and record undo items; once the
// first undo record has been opened, no change of the lines is made outside
// a record (BeginUndoRecord .. EndUndoRecord).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "document/code_operations.h"
#include "document/doc_editing_state.h"
#include "document/doc_framework.h"
#include "document/doc_groups.h"
#include "document/doc_text_windows.h"
#include "document/page_view_link.h"
#include "document/print/sheet_order.h"
#include "document/undo/undo_journal.h"
#include "pageobjects/doc_page_objects.h"
#include "platform/device_context.h"
#include "textcore/char_attributes.h"
#include "textcore/engine_document.h"
#include "textcore/line_renderer.h"

namespace document {

// A page object or an embedded item, as the layer operations take them.
struct LayeredObject {
  pageview::CBaseCom* object = nullptr;
  pageview::StoredOleItem* item = nullptr;
  int Layer() const;
  void SetLayer(int layer) const;
};

// One layout runs at a time in the whole program: a layout asked for while
// another runs is not started (its caller then finds only the pages that
// exist).
inline bool theLayoutBusy = false;

// BlockOwner: the document whose block is the program's current block (only
// one document holds a block at a time); none when there is no block. A
// document clears it when it goes.
extern CEFADDoc* BlockOwner;

class CEFADDoc : public CDocumentBase,
                 public textcore::EngineDocument,
                 public DocFileIdentity,
                 public DocTextState,
                 public DocLayoutState,
                 public DocPrintState,
                 public DocStateFlags,
                 public DocEditOptions,
                 public DocEditingState,
                 public DocEditModes,
                 public DocTextWindows,
                 public pageview::DocPageObjects,
                 public SheetOrder,
                 public UndoJournalState {
 public:
  CEFADDoc();
  ~CEFADDoc() override;

  // --- framework overrides ---------------------------------------------------
  void Serialize(textcore::Archive& ar) override;
  void SetPathName(std::string_view path, bool addToRecentList = true) override;
  void SetModifiedFlag(bool modified = true) override;
  bool OnNewDocument() override;
  bool OnOpenDocument(std::string_view path) override;
  void OnCloseDocument() override;
  void DeleteContents() override;

  // The close command: the document is flagged and the main frame's timer
  // closes it (a document is never destroyed inside its own command).
  void OnFileClose();
  // The main frame's timer -2: closes every flagged document whose save
  // question lets it close.
  static void CloseRequestedDocuments(DocumentList& list);
  // How many times the flagged documents have been offered their close: a
  // document still flagged after a round was kept by its user.
  static int CloseRoundsRun();
  // Flags the empty document of start-up for closing once another document
  // exists, unless it was edited.
  void CloseFirstEmptyDocument();
  // The saved file now matches the document: it counts as unmodified, and
  // undo or redo back to this state counts as unmodified again.
  void OnDocumentSaved();

  // --- queries -----------------------------------------------------------------
  // The last line to save: trailing empty lines go (deleted with the flag),
  // but not above the first line of the last page that holds a page object.
  int LastSignificantLine(bool deleteLines);
  // The nearest line at which a control line may be inserted, or -1.
  int FindCodeLineNear(int line, int lowest, int highest) const;
  // Table-line information of a line for the line engine: 0 none, 1 middle
  // rule, 2 row between verticals (first and last bound the row), 3 the
  // rule that closes the table on that side.
  int GetTableLineSpan(int line, bool below, int& first, int& last) const override;
  platform::ColorRef GetPaperColor() const override;
  // -1 cancelled, 1 the chosen file exists, 2 it does not.
  int ChooseSampleFile(std::string_view initialPath, std::string& chosen) const;
  void SetDefaultCharSize(textcore::CharAttributes& attrs) const;
  void SetDefaultCharSizeInState(textcore::CarriedAttrState& state) const;
  bool IsTemporaryDocument() const { return (m_docFlags & kTemporaryDocument) != 0; }

  // The editing commands' small helpers the primitives use.
  // Low four bits of the line-end byte, or 15 when the line does not exist or
  // its text begins with a "^@" code.
  int GetLineType(int line, int* length = nullptr) const;
  int NextCharOffset(int line, int offset) const;
  int PreviousCharBoundary(int line, int column) const;
  // True (with the cell's display column) when the block lies in one table
  // column on all its lines; only while the table-line lock is on.
  bool BlockInOneTableColumn(int* cellColumn) const;
  // The decimals of automatic calculation, -1 when it is off.
  int AutoDecimals() const { return m_autoCalc ? m_autoCalcDecimals : -1; }

  // --- layout (the part the document itself needs) ----------------------------
  // Drops all layout data: one open page at line 0, empty arrays and lists.
  void ResetLayout();
  // Reloads the page format's background picture (the page window's).
  virtual void ReloadBackgroundPicture() {}

  // --- layout and pagination -----------------------------------------------------
  // Layout flags of a line (m_lineFlags).
  static constexpr std::uint8_t kLinePageBreak = 0x01;       // holds "^^": the page ends after it
  static constexpr std::uint8_t kLineParagraphStart = 0x02;  // starts a soft-wrapped paragraph, has a height
  static constexpr std::uint8_t kLineSingleByte = 0x04;      // holds a single-byte cell
  static constexpr std::uint8_t kLineDoubleByte = 0x08;      // holds a double-byte cell
  static constexpr std::uint8_t kLineTableLine = 0x10;       // holds a table-line cell

  // Extends the layout: up to the target line (mode 0) or to the end of the
  // target's page (mode 1). A negative target lays out in the background:
  // at most one page, stopping early when input is waiting.
  void LayOutTo(int target, int mode);
  void LayOutNextPage();
  void LayOutAll();
  // One step of background layout for the windows' idle timer: true while
  // more of the text waits to be laid out.
  bool LayOutSomeMore();
  // 1 when page `index` exists (sheets when folding is on), laying out page
  // after page as needed; 0 when the text ends first.
  int EnsurePageLaidOut(int index);
  int GetLastLaidOutLine() const { return m_lineHeights.GetSize() - 1; }
  int IsLayoutComplete() const { return GetLastLaidOutLine() >= m_lines.GetUpperBound() ? 1 : 0; }
  int IsLaidOutParagraphStart(int line) const;
  // The wrap width in force after laid-out line `line`: that of the nearest
  // paragraph start at or before it (0 when none). Lines looked at in
  // order cost each a look once.
  int WrapWidthAfter(int line) const;
  // The text's test: a soft-return line with more than blanks after a hard
  // return (or at the start).
  int IsParagraphStart(int line) const;
  // Applies the attribute record at `cursor` of the attribute blob to the
  // state and leaves the cursor just past its end byte.
  void ApplyAttributeDeltas(textcore::CarriedAttrState& state, std::size_t& cursor) const;
  // Appends a page record at `firstLine` with a copy of the state (none:
  // the default state).
  void AppendPage(int firstLine, const textcore::CarriedAttrState* state);
  void UpdatePageValues(int page);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  int GetPageLastLine(int page) const;
  int GetPageLastVisibleLine(int page) const;
  int GetPageEndLine(int page);
  // The page of a line after laying out to the end of that page; -1 when
  // the line lies on no page.
  int FindPageOfLine(int line, int* firstLine = nullptr, int* lastLine = nullptr);
  int GetPageOfLine(int line) { return FindPageOfLine(line); }
  // Measures the line into the caller's engine with the state of its page;
  // 1 with the page and the line's top (1/600 inch below the text area's
  // top), 0 when the line lies on no page or below the room of the last.
  int MeasureLineOnPage(textcore::LineRenderer& renderer, int line, int* page = nullptr, int* position = nullptr);
  int CellIndexAtOffset(const textcore::LineRenderer& renderer, int offset) const;
  int ByteOffsetToLayoutColumn(int line, int offset);

  // Page geometry, 0.1 mm.
  bool IsFoldedFullWidth() const;
  bool IsFoldedHalfPages() const;
  platform::Size GetTextAreaSize() const;
  platform::Size GetShownPageSize() const;
  platform::Rect GetTextAreaRect(int page) const;
  platform::Rect GetHeaderRect(int page, int* height = nullptr) const;
  platform::Rect GetFooterRect(int page, int* height = nullptr) const;
  void OffsetRectToPaper(platform::Rect& rect) const;
  void InflateRectByMargins(platform::Rect& rect) const;
  void OffsetPointToPaper(platform::Point& point) const;

  pageview::CBaseCom* FindObjectById(int id) const;
  const pageview::StoredOleItem* FindOleItemById(int id) const;

  // After an edit: drops (or, for a small change in place, re-measures) the
  // layout from the text's first changed line, as the page window does
  // before it lays out again, and empties the modified range. Returns the
  // first line whose display must be renewed, or -1 when nothing changed.
  int RelayoutChangedLines();
  // Drops the layout of the page that holds `line` and of every later page.
  void TruncateLayout(int line);
  // Marks the whole text as changed and asks the page view to lay it out
  // again (keepViewFlags: keep the view's pending-update flags).
  void ResetLayout(int keepViewFlags);
  void RelayoutPageView(int keepViewFlags);
  void RefitPageViews();
  void InvalidatePageViews();
  PageViewLink* GetPageView(int onlyIfShowing) const;
  void InvalidateLastPageView();

  // --- page window ----------------------------------------------------------------
  // How the page window shows the pages: 0 paper (a gap and a shadow around
  // each page), 1 normal pages (pages touch).
  std::int32_t m_pageDisplayMode = 0;

  // --- printing -------------------------------------------------------------------
  // The line a print job or a preview starts from (the page choice "from the
  // current page" and the current printer page follow it).
  std::int32_t m_printLine = 0;
  // Lays out the whole document and arranges its pages on sheets (the
  // arrays emptied first): 1 when at least one sheet results. With
  // firstPageOnly 1: lays out one further page and appends the single sheet
  // of page 0 without emptying the arrays (a thumbnail of a document just
  // loaded); 1.
  int BuildSheetOrder(int firstPageOnly);
  // Arranges the first pageCount laid-out pages without laying out anything
  // (printing leaves out trailing empty pages this way): 1 when at least one
  // sheet results.
  int BuildSheetOrderOfPages(int pageCount);
  // Output to a preview (1), a printer (2) or a thumbnail (3) begins: the
  // output zoom is 1000 and everything that draws sees the target.
  void BeginOutput(int target);
  // Back to the screen; after printing the page window is repainted.
  void EndOutput();
  // A document printed from the command line closes when its job ends: once
  // the last page is written its text, layout, pages and sheets are let go
  // before the printer finishes the job (subsets the fonts, writes the
  // file's tables), so that the finishing does not need room beside them.
  // The document is left empty (one empty line, one open page) and
  // unmodified.
  void ReleaseTextAfterPrinting();

  // --- engine queries -----------------------------------------------------------
  const textcore::FontSizeTable& GetSizeTable() const override;
  std::optional<platform::Size> GetObjectExtent(int id) const override;
  std::uint32_t GetPrintFlags() const override { return m_printInfo.m_flags; }
  int GetZoomX() const override { return m_zoomX > 0 ? m_zoomX : 1000; }
  int GetZoomY() const override { return m_zoomY > 0 ? m_zoomY : 1000; }
  std::optional<textcore::AnchoredObjectFrame> GetObjectFrame(int id) const override;
  std::optional<platform::Rect> GetObjectRect(int id) const override;
  void SetObjectRect(int id, const platform::Rect& rect) override;
  void QueueAnchoredObject(int id, int x, int y, int width, int height) override;
  // An embedded item is drawn as its labelled frame (no server runs here).
  void DrawEmbeddedItem(int item, platform::DeviceContext& dc, const platform::Rect& rect) override;

  // --- character attributes in the text ------------------------------------------
  // The carried state in force before line position `position` (text
  // column + 1) of the line; past the last line, the state after the text.
  int GetLineAttributes(int line, int position, textcore::CarriedAttrState& state);
  // Applies the changes whose line position lies below `position`.
  static void ApplyColumnAttributeChanges(std::span<const textcore::ColumnAttributeChange> changes, int position,
                                          textcore::CharAttributes& attrs);
  // The attributes at text column `column`, on the side -1 (just before
  // it) or 1 (at it, after any code standing there). `appliedColumn`
  // receives the text column where the state applies; `rangeParams`, when
  // given, the open range records before it.
  int GetAttributesAt(int line, int column, int side, textcore::EffectFlags& effects, textcore::CharAttributes& attrs,
                      int& appliedColumn, std::vector<std::uint8_t>* rangeParams = nullptr);
  // How much of `text`, measured as line `line`, fits the text width less
  // `reserved` half-width cells: the measured length, or -1.
  int GetFitLength(int line, std::string_view text, int reserved);
  // The same, carrying one program-wide state forward line by line; line -1
  // forgets it.
  int GetFitLengthCached(int line, std::optional<std::string_view> text, int reserved);

  // Puts the attributes at the column (side 1) on the block clipboard as an
  // attribute block (the command CopyTextAttr).
  void CopyTextAttributes(int line, int column);
  // Empties the program-wide block clipboard.
  static void ClearBlockClipboard();
  // Gives the characters from text column `from` to `to` the Western font
  // slot, keeping the cursor column on its text; 1, or 0.
  int SetWesternFontRange(int line, int& cursorColumn, int from, int to, int slot);

  // Layers and ids of page objects and embedded items.
  void GetHighestLayers(int* front, int* behind) const;
  // Adds the object (a layer in front and an id when it has none); its index.
  int AddPageObject(std::unique_ptr<pageview::CBaseCom> object);
  // The next page-object id and the next item number: past every one in use
  // and every one an anchor code in the text names, so that a new object is
  // never taken for an anchored one.
  std::int32_t NextObjectId() const;
  std::int32_t NextItemNumber() const;
  void AssignItemLayer(pageview::StoredOleItem* item);
  // Sets the layer, moving the others on that side out of its way; 1 when
  // it changed.
  int SetObjectLayer(const LayeredObject& target, int layer, std::span<const LayeredObject> all);
  // All objects and items from the back to the front.
  void GetObjectsInLayerOrder(std::vector<LayeredObject>& order) const;

  // Text links and jump targets. Positions are line positions (text column
  // + 1), as the link items keep them.
  // The masked opening code of the link (the name's GBK characters kept);
  // empty when none can be made: a name whose brackets do not pair up would
  // end the code early or never.
  static std::string BuildLinkCode(const textcore::LinkItem& item);
  // True when every ")" of the name closes a "(" before it and none stays
  // open (double-byte characters skipped whole).
  static bool IsBalancedLinkName(std::string_view name);
  int GetLinkCodeLength(int line, int position) const;
  int ReplaceLinkCode(const textcore::LinkItem& item, int& cursorColumn);
  int SetTextLink(int line, int from, int to, const textcore::LinkItem* item, int remove, int& cursorColumn);
  const textcore::LinkItem* FindLinkAt(int line, int position);
  int GetLinkSpan(int line, int& start, int& end);
  // The jump target n at the start of the line, or -1.
  int GetJumpTarget(int line, int* length = nullptr) const;
  int InsertJumpTarget(int line);
  int DeleteJumpTarget(int line);

  // The layout of a text box's own lines, at the text area's width.
  void LayOutTextBox(pageview::TextBoxLines& box);
  // A text-box editor that closes modified puts its lines back into the box.
  void WriteBackTextBox();
  // A text-box editor hands its changed lines to the box at once (a save):
  // the box and its owner take them, the editor is left unchanged.
  void HandBackTextBoxLines();
  // The open editors of this document's text boxes hand their changed lines
  // back (before this document's save question).
  void TakeTextBoxEditorLines();
  // The document that owns the box this document edits, while it is open;
  // else none.
  CEFADDoc* OpenTextBoxOwner() const;
  // The title of an editor of a text box of this document:
  // "文本框编辑<所处文档:" with this document's title and ">".
  std::string TextBoxEditorTitle() const;
  // Closes the other editors of the box without writing anything back.
  void CloseTextBoxEditors(const pageview::TextBoxLines* box);
  // The open editors of the box that hold changed lines put them into it
  // before a step takes the box away (deleting, cutting, an undo or redo
  // that removes it): the box as that step images it holds them, and no
  // undo record of their own is made. True when lines were taken.
  bool TakeEditorLinesIntoBox(pageview::TextBoxLines& box);
  // Opens (making it when missing) a document in the temporary folder or
  // the program folder for generated results and shows it in its window in
  // front; none when it cannot.
  CEFADDoc* OpenHelperDocument(std::string_view name, int inTemporaryFolder);

  // A text-box editor measures against the width (0.1 mm) of its box's text
  // rectangle; whoever opens the editor sets it.
  void SetEditedTextBoxWidth(int width) { editedTextBoxWidth_ = width; }

  // A document restored from the system data backup has no path; its title
  // names the file it was. Saving it proposes that file (its folder and
  // name), asking as for any name chosen.
  void SetRestoredFrom(std::string path) { restoredFrom_ = std::move(path); }
  const std::string& RestoredFrom() const { return restoredFrom_; }

  // The measuring engine of the document (screen context, 0.1 mm); none when
  // the program has no screen context.
  textcore::LineRenderer* MeasuringEngine();
  // Measures a stored line as attribute queries do (full text width, a
  // paragraph start, no lists).
  bool MeasureLineAlone(textcore::LineRenderer& renderer, int line, std::string_view stored,
                        textcore::CarriedAttrState& state, int width = -1, int widthLimit = 0);
  // --- print-control code operations ------------------------------------------
  // The attributes at (line, text column) on side -1 (just before what
  // stands there) or 1 (after the codes standing there); false for a place
  // outside the text or a failed measurement.
  bool ReadAttributes(int line, int column, int side, AttributesAt& out);
  // Writes into `code` the code that sets one attribute to the record's
  // value: a decoded two-byte code {class, parameter} or a caret code in
  // plain ASCII. 1 when a code was written; 0 for no code, and with
  // skipDefaults 1 also for a code that restores the default (the code is
  // then left in `code`).
  int GenerateAttributeCode(std::string& code, int kind, int sub, const textcore::CharAttributes& attrs,
                            textcore::EffectFlags flags, std::span<const std::uint8_t> params, int skipDefaults) const;
  // The same from a 44-byte state with the document's default size.
  int MakeCodeFromAttributes(std::string& code, int kind, int sub, const textcore::CarriedAttrState& state,
                             textcore::EffectFlags flags, std::span<const std::uint8_t> params, int skipDefaults) const;
  // Turns a generated code into its stored form in place; its stored
  // length, 0 for no code.
  static int GetCodeLength(std::string& code);
  // The kinds in which state B differs from state A, in the generator's order.
  static int ListAttributeDifferences(std::vector<AttributeKind>& out, const textcore::CharAttributes& a,
                                      textcore::EffectFlags flagsA, const textcore::CharAttributes& b,
                                      textcore::EffectFlags flagsB);
  // Gives the place the wanted value of one attribute; the code bytes that
  // stayed (0 when the code changed nothing).
  int InsertAttributeCode(int line, int column, int kind, int sub, const textcore::CharAttributes& wanted,
                          textcore::EffectFlags flags, std::span<const std::uint8_t> params);
  // Orders and clamps a range; false when it starts past the text.
  bool NormalizeRange(int& l1, int& l2, int& c1, int& c2) const;
  // Puts one code (stored form) over a range and restores the attribute
  // after it.
  void ApplyCodeToRange(int group, int sub, int l1, int l2, int c1, int c2, int& outLine, int& outColumn,
                        std::string_view code);
  // Searches from (line, column) for a code of a group (a two-byte code in
  // one of its ranges, or a caret code with one of its prefixes, plain or
  // masked) up to lastLine (one below the start line: the document's last);
  // includeStart 0 skips the unit at the column first. A start at or past a
  // line's last byte goes on at the next line.
  bool FindSpecialItem(int& line, int& column, int& endColumn, int group, int includeStart, int lastLine) const;
  // The Ctl-code command.
  bool InsertControlCode(int& line, int& column);
  // The hub may move the insertion point (to a block's corner).
  std::optional<std::string> ChooseControlCode(int& line, int& column);
  // The code the print-control dialog left, in its stored form.
  std::optional<std::string> GetChosenControlCode();
  void InsertCodeAtCursor(int& line, int& column, std::string_view code);
  void InsertCodeOverBlock(int& line, int& column, std::string_view code);
  // The attribute description of Show-Word-Info; false when the attributes
  // cannot be read.
  bool DescribeAttributes(int line, int column, std::string& text);
  // Runs the print-control dialog for a document and cursor position (the
  // dialog leaves its choice in m_controlCodeChoice and may move the
  // position); the window program installs its dialog at start-up. Until
  // then the command is refused with the status message.
  static void (*RunPrintCodeDialog)(CEFADDoc& doc, int& line, int& column);

  // --- attribute blocks and font-size steps -------------------------------------
  // Pastes an AttributeBlock (u32 byte count 52 + n, the 48-byte record, u32
  // effect flags, n bytes of range parameters) over the temporary block or
  // at the cursor; the re-flow hints.
  int PasteTextAttributes(int& line, int& column, std::span<const std::uint8_t> block);
  // l2 -1: a single place.
  int ApplyAttributeBlock(int& outLine, int& outColumn, std::span<const std::uint8_t> block, int l1, int c1, int l2,
                          int c2);
  bool ScanRangeCharKinds(int l1, int c1, int l2, int c2, bool& hasChinese, bool& hasWestern, bool& hasTableLines);
  // The codes that reproduce a copied block's attributes before it and
  // return to the defaults after it.
  bool GetBlockAttributeCodes(int l1, int c1, int l2, int c2, std::string& leading, std::string& trailing);
  // After a block's text was inserted from (l1, c1) to (l2, c2): the text
  // after it keeps its attributes and the block's leading codes shrink to
  // those that change something. The net bytes added to line l2 before c2.
  int KeepAttributesAroundInsert(int l1, int c1, int l2, int c2);
  // Zoom-Out-Font (1) and Zoom-In-Font (-1) on the temporary block.
  void InsertFontSizeCodes(int direction);
  void SetFontSizeRange(int direction, int l1, int l2, int c1, int c2);
  // Steps a decoded two-byte size code in place; 1 when it applies.
  static int StepSizeCode(int direction, std::string& code);
  // Width and height in dots of a size code (decoded two-byte, or caret
  // text "^#fts(w[,h])"); false when it names none.
  bool ParseSizeCode(std::string_view text, int& width, int& height) const;
  // The plain text of masked characters, or a single code's decoded form;
  // the length, or -1.
  static int UnmaskCodeText(std::string& out, std::string_view bytes);

  // --- links --------------------------------------------------------------------
  // The document's id for the link bar and the jump history: never reused
  // while the program runs, so a closed document answers to no id.
  std::uint64_t GetDocumentId() const { return documentId_; }

  // --- objects: property undo and the drawing of page objects -------------------
  // Records item 19 before the values of the mask's groups (ObjectPropertyMask)
  // of the source object are applied: to the single target (a copy of the
  // source made before the change, which holds the old values; the item
  // names the source), or else to every object of the selection that is
  // edited through the properties dialog and is a rectangle object (or a
  // picture box, for the picture group).
  void RecordObjectProperties(std::span<pageview::CBaseCom* const> selection, std::uint32_t mask,
                              pageview::CBaseCom& source, pageview::CBaseCom* singleTarget);
  // The objects of a property item by their ids (none for an id no longer
  // in the document).
  std::vector<pageview::CBaseCom*> ReadUndoObjectList(int count, textcore::Archive& ar);
  // Undo gives each listed object its own old set; redo gives each the
  // source's set.
  void ApplyObjectPropertyItem(const std::uint8_t* data, bool redo);
  // The line engine draws an anchored object through its draw message.
  void DrawObject(int id, const textcore::ObjectDrawParams& params) override;

  // --- undo of page objects and embedded items ----------------------------------
  // The registry: ids 1 to 65535 (0 never; 0 is returned when every id is
  // taken).
  std::uint16_t RegisterUndoObject(pageview::CBaseCom& object);
  std::uint16_t RegisterUndoObject(const pageview::StoredOleItem& item);
  void ReleaseUndoObject(std::uint16_t id);
  int FindUndoObjectId(std::uint16_t id) const;
  // The object of a registry id while it is in the document, else none.
  pageview::CBaseCom* GetUndoObject(std::uint16_t id) const;
  pageview::StoredOleItem* GetUndoOleItem(std::uint16_t id);
  // The caller deletes the object next: the entry no longer names it.
  void ForgetUndoObject(std::uint16_t id);
  // Images in the object store: the key, 0 on failure; restoring puts the
  // object back into the document and gives its registry id (0 when the
  // image is gone).
  std::uint32_t SnapshotObject(std::uint16_t id);
  std::uint16_t RestoreObjectSnapshot(std::uint32_t key);
  std::uint32_t SnapshotOleItem(std::uint16_t id);
  std::uint16_t RestoreOleItemSnapshot(std::uint32_t key);
  // A removal or insertion item about to take a text box out (undo or
  // redo): the lines of the box's open editor go into the box, and an image
  // the item holds already is taken again with them.
  void ImageEditorLinesOfLeavingBox(std::uint8_t* item);
  // The same box put back from an image in that record (undone or redone
  // whole: out and in again): the editor's lines taken from it go into it
  // too, and the item's image is taken again with them, so that nothing
  // typed is lost, whichever way the record is walked later.
  void GiveCarriedEditorLines(std::uint16_t id, std::uint8_t* item);
  // The object's image taken again into the item, in place of the one it
  // holds (none when it holds none, or when the store cannot keep it).
  void ImageAgain(std::uint16_t id, std::uint8_t* item);
  // Recorders, called around the page window's object commands.
  void RecordObjectRemoval(pageview::CBaseCom& object);
  // The removal of all these objects in one record; when their images
  // cannot all be kept, the record is given up at once with the warning
  // that the step cannot be undone.
  void RecordObjectRemovals(std::span<pageview::CBaseCom* const> objects);
  // Whether the images of these objects, each taken `times` over, fit the
  // object store together: a command that records them all leaving and
  // coming back asks first, so that its undo never meets a refused image.
  bool ObjectImagesFit(std::span<pageview::CBaseCom* const> objects, int times);
  void RecordObjectInsertion(pageview::CBaseCom& object);
  void RecordObjectGeometry(pageview::CBaseCom& object, int newPage, const platform::Rect& newRect);
  void RecordOleItemRemoval(pageview::StoredOleItem& item);
  void RecordOleItemInsertion(pageview::StoredOleItem& item);
  void RecordOleItemGeometry(pageview::StoredOleItem& item, int newPage, const platform::Rect& newRect);
  // Before the item's or the object's anchored bit is set (true) or cleared;
  // nothing is recorded when the bit is so already.
  void RecordOleItemAnchoring(const pageview::StoredOleItem& item, bool anchoredAfter);
  // After the item's layer changed from `oldLayer` to the one it has now.
  void RecordOleItemLayer(pageview::StoredOleItem& item, int oldLayer);
  // After the item's flags word changed from `oldFlags` to the one it has
  // now (lock, layout position).
  void RecordOleItemFlags(pageview::StoredOleItem& item, std::uint32_t oldFlags);
  void RecordObjectAnchoring(const pageview::CBaseCom& object, bool anchoredAfter);
  // Renumbers page objects and embedded items whose ids repeat (after a
  // paste).
  void MakeObjectIdsUnique();
  static bool IsObjectType(const pageview::CBaseCom& object, int typeCode) { return object.GetTypeCode() == typeCode; }
  // Takes a page object or an item out of the document (the page window
  // removing it); false when it is not there.
  bool RemovePageObject(const pageview::CBaseCom* object);
  // What undo and redo do to an object through the page window: take it
  // out (its text-box editors closed, the window letting go of it), put it
  // on a page and rectangle (drawn again and selected unless anchored), and
  // set or clear its anchored bit (kind 21 a page object, 20 an item).
  void RemoveObjectThroughView(pageview::CBaseCom& object);
  // An undo item takes the object or item of a registry id out.
  void RemoveUndoObject(bool pageObject, std::uint16_t id);
  void PlaceUndoObject(pageview::CBaseCom& object, int page, const platform::Rect& rect);
  void SetAnchoredBit(int kind, std::int32_t who, bool anchored);
  bool RemoveOleItem(std::int32_t itemNumber);
  // Reads the embedded items a block copy left in the copy file into the
  // document (a copy that equals an item already here is not added again):
  // per item the id its anchor code had (its number + 10000) and the id it
  // has now. The caller holds an undo record open.
  void PasteItemsFromCopyFile(std::vector<std::uint16_t>& storedIds, std::vector<std::uint16_t>& newIds);

  // --- file forms ------------------------------------------------------------------
  // The text part: r >= 0 where the binary part starts, -2 plain text only,
  // -1 failure, -3/-4 read through a converter (-4: typeset after loading),
  // -5 open unnamed. Storing: 1 when a binary part must follow, -2 when not;
  // a write that fails (full disk, vanished folder) throws
  // platform::CFileException, so a failed save never passes for a saved file.
  int SerializeText(textcore::Archive& ar);
  // The binary part of tagged segments.
  void SerializeBody(textcore::Archive& ar);

  // --- text part and passwords ----------------------------------------------------
  // Reads the text part (see SerializeText for the results).
  int LoadTextBody(textcore::Archive& ar);
  // 1 when the document needs a binary part: page format, print options or
  // editing options not the defaults, or page objects or embedded items.
  int HasLayoutData() const;
  // Survey flags of the lines, then of the text boxes until the mask is found.
  std::uint32_t SurveyDocumentText(std::uint32_t mask) const;
  // The index-th text box with text: -1 none, 1 a text box's lines (line-end
  // byte first), 2 a rich text graphic's strings with its Chinese font
  // number, character height and width and colour.
  int GetTextBoxLines(std::vector<std::string>& lines, int index, int& fontNumber, int& height, int& width,
                      std::uint32_t& colour) const;
  // Where GetSavedLine stands between calls.
  struct SavedLineState {
    bool appendixBuilt = false;
    std::vector<std::string> appendix;
  };
  // The index-th line to save (line-end byte first): the lines up to
  // lastLine, then the text boxes' appendix. 0 when there are no more.
  int GetSavedLine(std::string& line, int index, SavedLineState& state, int lastLine) const;
  // Applies a 128-byte DOS settings header; the header's type byte, or -1
  // when it does not apply.
  int ApplyDosHeader(std::span<const std::uint8_t> header, bool signature);
  // True when an open document of this document's list has the path.
  bool IsPathOpen(std::string_view path) const;
  // The password-table command: encrypt this document with a password of
  // the personal table.
  void OnPasswordTable();
  // After a save with a new password: offers to delete the backups, which
  // may hold the text unencrypted.
  void WarnUnencryptedBackups(std::string_view documentPath);

  // --- binary part -------------------------------------------------------------
  // Reads a 4-byte segment tag: true when 4 bytes came and the tag is valid.
  static bool ReadSegmentTag(textcore::Archive& ar, std::uint32_t& tag);
  // 0 when the value is no format magic, 1 or more for a newer version's file.
  static int GetNewerVersionDistance(std::uint32_t magic);
  // The ids of the object anchor codes in the text (id 1 to 19999, binding
  // 0 to 9), in text order.
  void CollectReferencedObjectIds(std::vector<std::uint16_t>& ids) const;
  // Fills the record from the document and its first page and text windows.
  void CaptureViewState(ViewState& record) const;
  // Applies the document's view state record to the document.
  void ApplyViewState();

  // --- saving ------------------------------------------------------------------
  // Remembers the view state, makes the backups beside the file and saves.
  bool OnSaveDocument(std::string_view path) override;
  // The save dialog with its file types, storage mode and password, and the
  // questions before a save.
  bool DoSave(std::string_view path, bool replace = true) override;
  bool SaveModified() override;
  // The save command; a read-only file stays read-only. A text-box editor
  // gives its lines to the box and saves the document that owns the box.
  void OnFileSave();
  virtual void OnFileSaveAs();
  // A file name made from the first line with letters, digits or Chinese
  // characters: 1 and the name, or 0.
  int SuggestFileName(std::string& name) const;
  // The backup files of a path without its extension: ".BAK", ".BK1" to
  // ".BK9" (GBK paths).
  static std::string BackupPath(std::string_view path, int index);

  // --- line primitives ----------------------------------------------------------
  void InsertText(int line, int column, std::string_view bytes);
  void InsertText(int line, int column, const char* bytes, int length);
  void InsertSpaces(int line, int column, int count);
  void InsertLine(int line);
  void DeleteText(int line, int column, int count);
  int ReplaceText(int line, int position, int oldLength, const char* bytes, int newLength);
  int DeleteLine(int line, int keepText);
  void SetLineEndKind(int line, int kind);
  void MoveTextToLine(int sourceLine, int sourceColumn, int length, int targetLine, int targetColumn);
  int MoveLine(int from, int to);
  int CopyLine(int from, int to);
  std::uint8_t GetTableLineArm(int line, int displayColumn, int direction) const;
  // The one way a primitive stores a line it built (line-end byte, text).
  void ClampLineLength(int line, std::string newLine);
  // Moves the bytes [column, column + spanLength) by distance (negative:
  // left) inside the line without changing its length: the bytes passed over
  // are lost, the bytes left become blanks; span 0 only blanks |distance|
  // bytes. 1 when done, 0 when the destination leaves the line.
  int ShiftTextInLine(int line, int column, int spanLength, int distance);
  void AdjustBlockForDelete(int line, int column, int count);
  void AdjustBlockForInsert(int line, int column, int bytes, int width);

  // --- undo journal ---------------------------------------------------------------
  void BeginUndoRecord(std::int32_t caretLine, std::int16_t caretColumn);
  void EndUndoRecord(std::int32_t caretLine, std::int32_t caretColumn);
  void AppendUndoItem(int kind, std::uint32_t dataSize);
  // Writes an item's data at the write position and advances it (after
  // AppendUndoItem, while recording is still on).
  void WriteUndoData(const void* bytes, std::uint32_t size);
  void RecordDeletedText(int line, int column, int length, const char* bytes);
  void RecordInsertedText(int line, int column, int length, const char* bytes);
  void RecordReplacedText(int line, int column, int oldLength, const char* oldBytes, int newLength,
                          const char* newBytes);
  void RecordShiftedText(int line, int column, int spanLength, int distance, const char* overwritten);
  int StoreUndoText(int length, const char* bytes);
  void Undo(std::int32_t& caretLine, std::int32_t& caretColumn);
  void Redo(std::int32_t& caretLine, std::int32_t& caretColumn);
  int DiscardOldestUndo();
  void MergeTypingRecords();
  void ShowCommandMessage(std::string_view text);
  void OnTextChanged() {}
  // A change the journal does not cover (undoing everything leaves the
  // document modified).
  void MarkModifiedNoUndo();
  bool CanUndo() const { return undoCanUndo_ != 0; }
  bool CanRedo() const { return undoRedoEnd_ != undoWritePos_; }
  // The bytes of the journal from the window start to the redo end.
  std::span<const std::uint8_t> JournalBytes() const;

  // --- block clipboard exchange --------------------------------------------------
  // Empties the system clipboard and puts the mark (kMarkBlockData also puts
  // the block clipboard's plain text); 1, or 0 when the clipboard cannot be
  // opened.
  static int PutClipboardMark(std::uint32_t mark);
  // The block clipboard as plain text (GBK): rectangle rows with their
  // table lines as tabs, lines joined where their ends are soft, CR LF
  // between the others; nothing for an attribute block.
  static std::string GetBlockClipboardText();

 protected:
  // Items of the page objects and embedded items (kinds 13 to 21): undo
  // reverses the item; redo replays it (mode 1) or releases what it holds
  // (mode 0) and returns its data size. Without them such an item is a
  // journal error.
  virtual void UndoObjectItem(int kind, const std::uint8_t* data);
  virtual std::uint32_t RedoObjectItem(int kind, const std::uint8_t* data, int mode);
  void ReportLostObjectImage();

 private:
  // The path a save is writing to (the template trailer names its file).
  std::string savingPath_;

  // Journal helpers.
  std::uint8_t* Window() { return undoWindow_; }
  bool MapJournal();
  void UnmapJournal();
  void Write16(std::int32_t v);
  void Write32(std::int32_t v);
  // The failure of an item that does not fit even into an empty window.
  void AbandonRecordTooLarge();
  void UndoItem(int kind, const std::uint8_t* data);
  std::uint32_t RedoItem(int kind, const std::uint8_t* data, int mode);
  void RestoreStateFromHeader(std::uint32_t header, std::int32_t& caretLine, std::int32_t& caretColumn);
  // The items of the records from `start` to `end` release what they hold.
  void ReleaseRecords(std::uint32_t start, std::uint32_t end);
  // Undo met an object it could not bring back: the records before the one
  // at `record` (just undone) go, since they may name that object.
  void DropRecordsBefore(std::uint32_t record);
  void ReportJournalError();
  void UpdateModifiedFromJournal();

  // The items of removing (an image key) and inserting (none) a page object
  // or an embedded item of the registry; the entry goes when the item cannot
  // be recorded.
  void RecordRemovalItem(int kind, std::uint16_t id, std::uint32_t key);
  void RecordInsertionItem(int kind, std::uint16_t id);
  // The item of an anchored bit (kind 20 an item, 21 a page object): the
  // bit before and after the change.
  void RecordAnchoringItem(int kind, std::int32_t who, bool before, bool after);
  // The item of moving or sizing one: the old and the new page and rect.
  void RecordGeometryItem(int kind, std::uint16_t id, int oldPage, const platform::Rect& oldRect, int newPage,
                          const platform::Rect& newRect);
  // The item of a value of an embedded item (OleItemValue) that changed
  // from `before` to what the item has now; and that value set.
  void RecordOleItemValue(pageview::StoredOleItem& item, std::uint16_t which, std::int32_t before);
  void SetOleItemValue(std::uint16_t id, std::uint16_t which, std::int32_t value);

  // Primitive helpers.
  void RecordLineItem(int kind, std::int32_t line, std::int32_t second);
  // Item 8 with the line-end byte before and after the change, so that undo
  // and redo put back exactly the byte that stood there.
  void RecordLineEndChange(std::int32_t line, char before, char after);
  // Writes a line-end byte as it is (undo and redo of line ends: no table
  // rule applies, the byte is the one recorded).
  void PutLineEndByte(int line, char lineEnd);
  // The bytes [from, to) of the line's old text are blanks that a change
  // leaves at the end of the line, where the store cuts them. When they hold
  // soft spaces they are recorded, before the change's own item, as turned
  // into spaces: undo pads with spaces and then puts the soft spaces back.
  void RecordSoftBlanksCut(int line, std::string_view old, int from, int to);
  void RecordLineText(int kind, int line, char lineEnd, std::string_view text);
  // Items of a text at a line and column: 3 inserted text, 23 the text the
  // line limit cut off (the column is the length the line kept).
  void RecordTextAt(int kind, int line, int column, int length, const char* bytes);
  void RecordLineCut(int line, int keptLength, std::string_view text);
  // Undo and redo of a cut: the cut text back after the kept length (the
  // line whole, longer than the limit until the change before the cut is
  // undone too), and the line cut at the kept length again.
  void PutLineCut(int line, int keptLength, std::string_view text);
  void CutLineAt(int line, int keptLength);
  void StoreLine(int line, char lineEnd, std::string_view text);

  std::uint8_t* undoWindow_ = nullptr;

  // Layout helpers. The screen context the document measures with and the
  // engine on it.
  struct MeasuringDevice {
    std::unique_ptr<platform::DeviceContext> dc;
    std::unique_ptr<textcore::LineRenderer> renderer;
    ~MeasuringDevice() { renderer.reset(); }
  };
  std::unique_ptr<MeasuringDevice> measuring_;
  mutable textcore::FontSizeTable engineSizeTable_{};
  // The wrap width after line wrapLine_ (-2: to be looked up).
  int wrapWidth_ = 0;
  int wrapLine_ = -2;
  int editedTextBoxWidth_ = 0;
  std::string restoredFrom_;
  // The last line that starts a soft-wrapped paragraph at or before
  // paragraphMemoLine_ (-1: none), so that a search for the wrap width
  // after an edit need not walk back to the top of the document each
  // time. paragraphMemoLine_ -1: nothing known.
  mutable int paragraphMemoLine_ = -1;
  mutable int paragraphMemoStart_ = -1;
  // The layout arrays end before the line: what was known below it stays.
  void ForgetParagraphStartsFrom(int line);
  // The width a fitted line may take: the text area (or the edited text
  // box) less the reserved half-width cells; 0 when nothing is left.
  int FitWidth(const textcore::CarriedAttrState& state, int reserved) const;
  void ClosePage(int lastLine, const textcore::CarriedAttrState& pageStart);
  bool RemeasureInPlace(int first, int last, int& redrawFrom);
  const std::uint64_t documentId_ = NextDocumentId();
  static std::uint64_t NextDocumentId() {
    static std::uint64_t last = 0;
    return ++last;
  }
};

}  // namespace document
