// CEFADDoc, the word processor's document: one object per open document
// window. It owns the text, the layout state, the page objects and embedded
// items, the page format, the print options, the view state and the undo
// journal, and carries the editing state the editing commands use. Every
// editing operation of the system is one of its methods.
//
// Its members come in groups, one per subsystem that owns them (see
// doc_groups.h, doc_editing_state.h, pageview/objects/doc_page_objects.h,
// undo_journal.h); the members keep their names, so doc.m_lines and
// doc.m_blockType read as they always have.
//
// Every change of the lines goes through the line primitives, which keep the
// 2010-byte line limit, keep the block right and record undo items; once the
// first undo record has been opened, no change of the lines is made outside
// a record (BeginUndoRecord .. EndUndoRecord).
#pragma once

#include <cstdint>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "document/doc_framework.h"
#include "document/doc_groups.h"
#include "document/undo_journal.h"
#include "document/doc_editing_state.h"
#include "pageview/objects/doc_page_objects.h"
#include "platform/device_context.h"
#include "textcore/char_attributes.h"
#include "textcore/engine_document.h"

namespace document {

class CEFADDoc : public CDocumentBase,
                 public textcore::EngineDocument,
                 public DocFileIdentity,
                 public DocTextState,
                 public DocLayoutState,
                 public DocPrintState,
                 public DocStateFlags,
                 public DocEditOptions,
                 public DocEditingState,
                 public pageview::DocPageObjects,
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

  // --- layout (the part the document itself needs) ----------------------------
  // Drops all layout data: one open page at line 0, empty arrays and lists.
  void ResetLayout();
  // Reloads the page format's background picture (the page window's).
  virtual void ReloadBackgroundPicture() {}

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

 protected:
  // Items of the page objects and embedded items (kinds 13 to 21): undo
  // reverses the item; redo replays it (mode 1) or releases what it holds
  // (mode 0) and returns its data size. Without them such an item is a
  // journal error.
  virtual void UndoObjectItem(int kind, const std::uint8_t* data);
  virtual std::uint32_t RedoObjectItem(int kind, const std::uint8_t* data, int mode);
  // The shift operation of the editing commands (the redo of item 7).
  virtual int ShiftTextInLine(int line, int column, int spanLength, int distance);

 private:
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
  void ReportJournalError();
  void UpdateModifiedFromJournal();

  // Primitive helpers.
  void RecordLineItem(int kind, std::int32_t line, std::int32_t second);
  void RecordLineText(int kind, int line, char lineEnd, std::string_view text);
  void StoreLine(int line, char lineEnd, std::string_view text);

  std::uint8_t* undoWindow_ = nullptr;
};

}  // namespace document
