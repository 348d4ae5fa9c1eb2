/*
 * Builds a document as new, from a sample or from a file, lays its state out afresh, closes it,
 * and answers questions about its lines. Opening and saving run through CDocumentBase, which calls
 * Serialize; that picks the embedded form or the text form with an optional binary part. One-shot
 * requests in TheAppState (prepared coding, sample path, mode) steer the next document and are
 * cleared once taken. Closing is mostly indirect: a document is flagged, a timer message is
 * posted, and CloseRequestedDocuments later asks about saving and closes it. While m_busy is 1 the
 * content is being built or written.
 */
#include "document/efad_doc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>

#include "document/app_services.h"
#include "document/links.h"
#include "platform/byte_order.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "textcore/archive.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/output_target.h"

namespace document {

// Does not own the document; the destructor clears it, so that it never points at a destroyed one.
CEFADDoc* BlockOwner = nullptr;

namespace {

// Texts with more lines than this scroll the page window by a coarser step.
constexpr int kScrollScaleLines = 16000;
constexpr std::int32_t kWindowColor = 0xFFFFFF;

// The character at `at` with masked ASCII unmasked; `next` receives the
// offset after it. 0 at the end.
unsigned char UnmaskedAt(std::string_view text, std::size_t at, std::size_t& next) {
  if (at >= text.size()) {
    next = at;
    return 0;
  }
  const auto b0 = static_cast<unsigned char>(text[at]);
  // A masked character takes two bytes: '^' (0x5E) is stored as 0xDE followed by the mask byte,
  // and both are stepped over. A high byte without that follower comes back unchanged.
  if (b0 >= 0x80 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == textcore::kMaskedClass - 0x60) {
    next = at + 2;
    return static_cast<unsigned char>(b0 - 0x80);
  }
  next = at + 1;
  return b0;
}

// Either character may be masked or plain, so the second is looked up at the offset the first call
// gave. Empty text yields 0 and so false.
bool BeginsWithPageCommand(std::string_view text) {
  std::size_t next = 0;
  if (UnmaskedAt(text, 0, next) != '^') return false;
  return UnmaskedAt(text, next, next) == '@';
}

// Only queues the tick. The flagged document is not destroyed while one of its own methods is
// still running.
void PostCloseTimer() { TheMainWindowQueue().PostTimer(kTimerCloseFlaggedDocuments); }

}  // namespace

// The failure callbacks are set before the two Create calls, so that a failure there can already
// be reported. The undo window is mapped only after its journal has been created.
CEFADDoc::CEFADDoc() {
  ApplicationState& app = TheAppState();
  m_attrBlob = textcore::theDataManager.CreateBlock(0);
  m_lineWidths.SetSize(0, 100);
  m_lineMetrics.SetSize(0, 100);
  AppendPage(0, nullptr);
  m_journal.failureCallback = [] { CurrentShell().ReportOutOfMemory(); };
  m_objectStore.failureCallback = [] { CurrentShell().ReportOutOfMemory(); };
  m_journal.Create(kUndoWindowSize, 1);
  m_objectStore.Create(kUndoWindowSize, 1);
  undoWindow_ = m_journal.Map();
  if (app.openingHelpDocument) m_readOnly = m_isHelpDocument = 1;
  m_textAreaOnly = app.newDocumentTextAreaOnly;
}

CEFADDoc::~CEFADDoc() {
  if (m_attrBlob) textcore::theDataManager.ReleaseBlock(m_attrBlob);
  if (BlockOwner == this) BlockOwner = nullptr;
}

// ---------------------------------------------------------------------------
// Framework overrides

void CEFADDoc::DeleteContents() {
  // The text lines are not touched here; Serialize (when loading) and OnNewDocument empty them
  // themselves.
  m_objects.clear();
  m_oleItems.clear();
}

void CEFADDoc::SetPathName(std::string_view path, bool addToRecentList) {
  // Good for one call: Serialize sets the flag after clearing the path, and the SetPathName that
  // DocumentList::OpenDocumentFile makes after a successful load must not name the document again.
  if (m_skipNextSetPathName) {
    m_skipNextSetPathName = 0;
    return;
  }
  const ApplicationState& app = TheAppState();
  std::string chosen(app.converterOpenPath.empty() ? path : std::string_view(app.converterOpenPath));
  CDocumentBase::SetPathName(chosen, addToRecentList && m_addToRecentList);
  // The base has made the bare file name the title; here the whole path is passed instead.
  SetTitle(chosen);
  // The editors of this document's text boxes name it in their titles.
  if (DocumentList* list = GetDocList())
    for (CDocumentBase* d : list->Documents())
      if (auto* editor = dynamic_cast<CEFADDoc*>(d); editor && editor != this && editor->OpenTextBoxOwner() == this)
        editor->SetTitle(TextBoxEditorTitle());
}

void CEFADDoc::SetModifiedFlag(bool modified) {
  // Clearing the modified flag leaves m_autoSavePending as it is. Opening a file raises it too,
  // since the base marks the document modified while loading.
  if (modified) m_autoSavePending = 1;
  CDocumentBase::SetModifiedFlag(modified);
}

void CEFADDoc::Serialize(textcore::Archive& ar) {
  m_busy = 1;
  if (ar.IsLoading()) {
    m_lines.RemoveAll();
    m_lines.ResetModifiedRange();
    ResetLayout();
    // Applied before the file is read, so that whatever the reading sets afterwards prevails.
    if (const auto& remembered = TheAppState().rememberedViewState) {
      m_viewState = *remembered;
      ApplyViewState();
    }
  }
  if (dynamic_cast<platform::CMemFile*>(&ar.GetFile())) {
    // Embedded in another document: the extent, the lines, the binary part.
    if (ar.IsStoring()) {
      // The paper is measured in 0.1 mm and the extent in 0.01 mm, hence the factor: a paper width
      // of 1821 limits the extent to 18210, and the default 6000 passes unchanged. The members
      // themselves keep their unlimited values.
      const std::int32_t limitX = 10 * m_pageFormat.m_paperWidth;
      const std::int32_t limitY = 10 * m_pageFormat.m_paperHeight;
      ar << std::min(m_oleExtentX, limitX) << std::min(m_oleExtentY, limitY);
      std::vector<std::string> lines(m_lines.begin(), m_lines.end());
      textcore::SerializeStringArray(lines, ar);
    } else {
      ar >> m_oleExtentX >> m_oleExtentY;
      std::vector<std::string> lines;
      textcore::SerializeStringArray(lines, ar);
      for (std::string& l : lines) m_lines.Add(std::move(l));
    }
    SerializeBody(ar);
    m_busy = 0;
    return;
  }

  // A result of 0 or more is the file offset where the binary part begins; the negative ones are
  // the cases below, -2 meaning there is no binary part to handle.
  int r = SerializeText(ar);
  if (r == -2 && m_saveFormat == 2) r = 0;  // a template always has a binary part
  // Integer division makes the steps: 16001 lines give 40, 32000 give 60. Up to 16000 lines the
  // scale keeps the value it had.
  if (m_lines.GetSize() > kScrollScaleLines) m_scrollScale = 20 * (m_lines.GetSize() / kScrollScaleLines + 1);
  switch (r) {
    case -3:
    case -4:
      m_typesetMode = 1;
      m_typesetStyle = 1;
      m_autoTypesetAfterLoad = r == -4 ? 1 : 0;
      break;
    case -1: m_busy = 0; throw textcore::CArchiveException(textcore::CArchiveException::generic);
    // The document stays unnamed although it came from a path, so the save command will ask for a
    // name.
    case -5:
      m_skipNextSetPathName = 1;
      ClearPathName();
      break;
    case -2: break;
    default:
      if (r >= 0) {
        try {
          // The file is about to be moved underneath the archive, so the archive's buffer must not
          // hold bytes from the old position. When storing, the flush puts the text out ahead of
          // the binary part.
          ar.Flush();
          if (ar.IsLoading()) {
            if (ar.GetFile().Seek(r, platform::CFile::begin) != static_cast<std::uint64_t>(r))
              throw textcore::CArchiveException(textcore::CArchiveException::generic);
          }
          m_packedBody = 1;
          SerializeBody(ar);
          m_packedBody = 0;
        } catch (const std::exception&) {
          // Both flags are put back before the exception leaves, because the document can outlive
          // a failed save. Callers see one exception type whatever the cause was.
          m_packedBody = 0;
          m_busy = 0;
          throw textcore::CArchiveException(textcore::CArchiveException::generic);
        }
      }
      break;
  }
  m_busy = 0;
}

bool CEFADDoc::OnNewDocument() {
  ApplicationState& app = TheAppState();
  if (!CDocumentBase::OnNewDocument()) return false;
  // An editor of a text box gets no sample and no default line here, and it returns before the
  // one-shot requests below are used up.
  if (m_editedTextBox) {
    m_lines.ResetModifiedRange();
    return true;
  }
  m_busy = 1;
  m_firstEmptyDocument = app.startupMarker;
  CloseFirstEmptyDocument();

  bool sampleRead = false;
  // Negative modes stand for built-in content, so a sample path is ignored with them.
  if (!app.samplePath.empty() && app.newDocumentMode >= 0) {
    if (app.preparedCoding) {
      m_fileCoding = app.preparedCoding->m_fileCoding;
      m_fileKey = app.preparedCoding->m_fileKey;
      m_password = app.preparedCoding->m_password;
    }
    platform::CFile file;
    if (file.Open(platform::ResolvePathNoCase(platform::GbkToUtf8(app.samplePath)),
                  platform::CFile::modeRead | platform::CFile::shareDenyWrite)) {
      try {
        // An empty sample file leaves sampleRead false, and the default content is made as if
        // there were no sample.
        if (file.GetLength() > 0) {
          textcore::Archive ar(file, textcore::Archive::load);
          Serialize(ar);
          ar.Close();
          sampleRead = true;
        }
        file.Close();
      } catch (const std::exception&) {
        file.Abort();  // an unreadable sample leaves the default content
        // A Serialize that throws may have set m_busy to 0 already, while the default content is
        // still to be built.
        m_busy = 1;
      }
    }
  }
  // Dropped even when no sample used it, so that the next document does not inherit this key and
  // password.
  app.preparedCoding.reset();

  if (!sampleRead) {
    DeleteContents();
    m_lines.RemoveAll();
    // The line-end byte stands first in the stored line; the codes that follow are appended behind
    // it, low byte first.
    std::string first(1, textcore::LineStore::kHardReturn);
    const int mode = app.newDocumentMode;
    if (mode == -3 || mode == -4) {
      const std::uint16_t size = textcore::MakeControlCode(0x92, 0x88);
      const std::uint16_t font = textcore::MakeControlCode(0x9B, 0x8A);
      for (std::uint16_t code : {size, font}) {
        first.push_back(static_cast<char>(code & 0xFF));
        first.push_back(static_cast<char>(code >> 8));
      }
    }
    // Mode 0 and positive modes keep the typeset mode the document already has.
    if (mode == -1) m_typesetMode = 0;
    if (mode == -2 || mode == -3 || mode == -4) m_typesetMode = 1;
    if (mode == -3 || mode == -4) {
      m_viewState.m_applied = 1;
      m_viewState.m_windowLayout = 1;
      m_viewState.m_pageFitMode = 1;
      // The page caret stands behind the two codes: they take no cell of
      // the laid-out line, so that is its first cell.
      m_viewState.m_pageCaretLine = 0;
      m_viewState.m_pageCaretColumn = 0;
      m_viewState.m_textCaretOffset = -1;
    }
    if (mode == -4) {
      // In 0.1 mm: 182.1 mm by 257 mm.
      m_pageFormat.m_paperWidth = 1821;
      m_pageFormat.m_paperHeight = 2570;
    }
    m_lines.Add(std::move(first));
    m_lines.ResetModifiedRange();
  }

  app.samplePath.clear();
  app.newDocumentMode = 0;
  ReloadBackgroundPicture();
  m_busy = 0;
  return true;
}

namespace {

// Takes away what killed saves left beside the backup of the file saved
// through `path` (GBK): their temporaries, and the second name older saves
// made under the fixed name "<name>.BAK.new".
void RemoveStaleBackupTemporaries(std::string_view path) {
  namespace fs = std::filesystem;
  // Works on the file a link leads to, since that is the one a save replaces and backs up.
  // BackupPath takes and gives GBK, hence the conversions on both sides.
  std::error_code ec;
  const fs::path target = platform::SaveTargetOf(platform::ResolvePathNoCase(platform::GbkToUtf8(path)), ec);
  if (ec) return;
  const fs::path backup = platform::GbkToUtf8(CEFADDoc::BackupPath(platform::Utf8ToGbk(target.string()), 0));
  platform::RemoveStaleSavingFiles(backup);
  fs::path older = backup;
  older += ".new";
  struct stat st {};
  // lstat does not follow links, so a link under this name is left alone, as is anything that is
  // not a regular file of the current user.
  if (::lstat(older.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) fs::remove(older, ec);
}

}  // namespace

bool CEFADDoc::OnOpenDocument(std::string_view path) {
  ApplicationState& app = TheAppState();
  // Must be set before the base opens the file, because that call runs Serialize. The request is
  // cleared before the outcome is known, so a failed open does not pass it on to the next
  // document.
  if (app.preparedCoding) {
    m_fileCoding = app.preparedCoding->m_fileCoding;
    m_fileKey = app.preparedCoding->m_fileKey;
    m_password = app.preparedCoding->m_password;
  }
  app.preparedCoding.reset();
  RemoveStaleBackupTemporaries(path);
  if (!CDocumentBase::OnOpenDocument(path)) return false;
  // Reached only after a successful load; a failed one leaves the empty start document open.
  CloseFirstEmptyDocument();
  ReloadBackgroundPicture();
  // A file without lines still gets one, as a new document does.
  if (m_lines.IsEmpty()) {
    m_lines.Add(std::string(1, textcore::LineStore::kHardReturn));
    m_lines.ResetModifiedRange();
  }
  m_busy = 0;
  return true;
}

void CEFADDoc::OnCloseDocument() {
  ApplicationState& app = TheAppState();
  if (m_isHelpDocument && !Views().empty()) {
    app.helpFitMode = m_viewState.m_pageFitMode;
    app.helpTextAreaOnly = m_textAreaOnly;
    app.helpValuesValid = true;
  }
  // The order matters: this document first returns its text to the box it edits, then the editors
  // of its own boxes are closed, each writing back while this document still has its contents.
  // Only then does the base tell the views and empty it.
  WriteBackTextBox();
  if (DocumentList* list = GetDocList()) {
    for (CDocumentBase* d : list->Documents()) {
      auto* other = dynamic_cast<CEFADDoc*>(d);
      if (other && other != this && other->m_textBoxOwner == this) list->Close(other);
    }
  }
  ForgetLinkBarDocument(*this);
  CDocumentBase::OnCloseDocument();
}

void CEFADDoc::OnFileClose() {
  m_closeRequested = 1;
  PostCloseTimer();
}

namespace {
int closeRoundsRun = 0;
}  // namespace

int CEFADDoc::CloseRoundsRun() { return closeRoundsRun; }

void CEFADDoc::CloseRequestedDocuments(DocumentList& list) {
  ++closeRoundsRun;
  // The snapshot may hold pointers to documents destroyed earlier in the round, as closing an
  // owner closes its text box editors. Contains compares addresses only, so it has to come before
  // the cast.
  for (CDocumentBase* d : list.Documents()) {
    if (!list.Contains(d)) continue;  // closed together with another
    auto* doc = dynamic_cast<CEFADDoc*>(d);
    if (doc && doc->m_closeRequested == 1 && doc->SaveModified()) list.Close(doc);
  }
}

// Flags the start document once another is open beside it. The caller is already in the list: the
// start document alone counts 1 and stays, a second document makes 2. Help documents are not
// counted, and an edited start document is kept.
void CEFADDoc::CloseFirstEmptyDocument() {
  if (TheAppState().openingHelperDocument) return;
  DocumentList* list = GetDocList();
  if (!list) return;
  CEFADDoc* first = nullptr;
  int counted = 0;
  for (CDocumentBase* d : list->Documents()) {
    auto* doc = dynamic_cast<CEFADDoc*>(d);
    if (!doc) continue;
    if (doc->m_firstEmptyDocument == 1) first = doc;
    if (!doc->m_isHelpDocument) ++counted;
  }
  if (counted > 1 && first && !first->m_edited) {
    first->m_closeRequested = 1;
    PostCloseTimer();
  }
}

// ---------------------------------------------------------------------------
// Queries

int CEFADDoc::LastSignificantLine(bool deleteLines) {
  // Finds the last page that carries an object, because blank lines up to that page's first line
  // must remain to hold it. Pages that cannot be laid out do not count.
  int p = -1;
  auto pageExists = [this](int page) { return EnsurePageLaidOut(page) == 1; };
  for (const auto& object : m_objects)
    if (object && pageExists(object->m_page)) p = std::max(p, static_cast<int>(object->m_page));
  for (const pageview::StoredOleItem& item : m_oleItems)
    if (pageExists(item.m_page)) p = std::max(p, static_cast<int>(item.m_page));
  // With folding, the objects' page number is doubled to index m_pages.
  if (m_pageFormat.m_folding) p = 2 * p;
  int f = 0;
  if (p >= 0 && p < static_cast<int>(m_pages.size())) f = m_pages[static_cast<std::size_t>(p)]->m_firstLine;
  int i = m_lines.GetUpperBound();
  while (i > f && textcore::TrimmedLength(m_lines.Text(i)) == 0) {
    if (deleteLines) DeleteLine(i, 0);
    --i;
  }
  return i;
}

// Returns the low four bits of the line's end byte; 15 also stands for a line out of range and for
// one that begins with "^@". The length is written only for a line in range.
int CEFADDoc::GetLineType(int line, int* length) const {
  if (line < 0 || line >= m_lines.GetSize()) return 15;
  std::string_view text = m_lines.Text(line);
  if (length) *length = static_cast<int>(text.size());
  if (BeginsWithPageCommand(text)) return 15;
  return static_cast<unsigned char>(m_lines.LineEnd(line)) & 0x0F;
}

int CEFADDoc::FindCodeLineNear(int line, int lowest, int highest) const {
  const int upper = m_lines.GetUpperBound();
  if (line > upper) return line;
  auto kind = [this](int i) { return textcore::ClassifyTableRow(m_lines.Text(i), nullptr); };
  // A line qualifies if it does not continue a paragraph and does not sit between rows of one
  // table.
  auto taken = [&](int i) {
    if (GetLineType(i - 1) == 0x0D) return false;  // inside a paragraph
    const int k = kind(i);
    const int before = kind(i - 1);
    return k < 3 || k > 8 || before < 2 || before > 8 || before == 5;
  };
  for (int i = line; i >= lowest; --i) {
    if (i == 0) return 0;
    if (taken(i)) return i;
  }
  for (int i = line + 1;; ++i) {
    if (i > highest) return -1;
    if (i > upper) return i;
    if (taken(i)) return i;
  }
}

// Only result 2 fills first and last; with the others they keep the caller's values. The backward
// search yields a distance from the end, so with 40 bytes and a distance of 2, last is 38.
int CEFADDoc::GetTableLineSpan(int line, bool below, int& first, int& last) const {
  if (line < 0 || line >= m_lines.GetSize()) return 0;
  std::string_view text = m_lines.Text(line);
  switch (textcore::ClassifyTableRow(text, nullptr)) {
    case textcore::kRowMiddleRule: return 1;
    case textcore::kRowTopRule: return below ? 3 : 0;
    case textcore::kRowBottomRule: return below ? 0 : 3;
    case textcore::kRowEmpty:
    case textcore::kRowText: {
      const int direction = below ? textcore::kArmDown : textcore::kArmUp;
      const int n = static_cast<int>(text.size());
      first = textcore::FindTableLineChar(text, 0, n, direction);
      const int back = textcore::FindTableLineChar(text, n, -n, direction);
      last = n - back;
      return 2;
    }
    default: return 0;
  }
}

platform::ColorRef CEFADDoc::GetPaperColor() const {
  const platform::ColorRef background = m_pageFormat.m_backgroundColor;
  const bool none = background == PageFormat::kNoColor;
  if (textcore::OutputTarget == textcore::kOutputScreen) return none ? kWindowColor : background;
  // Off the screen, the background colour is used only when bit 0 of the print flags is set;
  // otherwise the paper is white.
  if (!(m_printInfo.m_flags & 1) || none) return 0xFFFFFF;
  return background;
}

int CEFADDoc::ChooseSampleFile(std::string_view initialPath, std::string& chosen) const {
  std::optional<std::string> path = CurrentShell().ChooseFileToOpen(
      platform::G("请选择样本文件:"),
      platform::G("样本文件(*.vtd;*.txt;*.1;*.sam)|*.vtd;*.txt;*.1;*.sam|所有文件(*.*)|*.*||"), initialPath,
      false);  // a new name: a new sample is written there
  // Results: -1 cancelled, with chosen left untouched; 1 an existing file with content; 2 a new or
  // empty one. A file whose size cannot be read counts as 1, so it is not taken for empty.
  if (!path) return -1;
  chosen = *path;
  // An empty file holds no sample: one is written into it as into a new one.
  std::error_code ec;
  const std::filesystem::path file = platform::ResolvePathNoCase(platform::GbkToUtf8(chosen));
  if (!std::filesystem::is_regular_file(file, ec)) return 2;
  return std::filesystem::file_size(file, ec) == 0 && !ec ? 2 : 1;
}

void CEFADDoc::SetDefaultCharSize(textcore::CharAttributes& attrs) const {
  attrs.m_width = attrs.m_height = static_cast<std::uint16_t>(m_fontSizeTable[kDefaultSizeEntry]);
}

void CEFADDoc::SetDefaultCharSizeInState(textcore::CarriedAttrState& state) const {
  const auto size = static_cast<std::uint16_t>(m_fontSizeTable[kDefaultSizeEntry]);
  // The carried state is raw bytes laid out like CharAttributes, so the size is stored at the
  // members' offsets, low byte first. Entry 10 is 88 in the built-in table and 80 in the DOS one.
  platform::StoreLe16(state.data() + offsetof(textcore::CharAttributes, m_height), size);
  platform::StoreLe16(state.data() + offsetof(textcore::CharAttributes, m_width), size);
}

int CEFADDoc::NextCharOffset(int line, int offset) const {
  if (line < 0 || line >= m_lines.GetSize()) return offset + 1;
  std::string_view text = m_lines.Text(line);
  // A lead byte counts as a pair only if a byte follows it: with one at offset 4, the result is 6
  // in a line of 6 bytes but 5 in a line of 5.
  if (offset >= 0 && static_cast<std::size_t>(offset) + 1 < text.size() &&
      textcore::IsTextLeadByte(text[static_cast<std::size_t>(offset)]))
    return offset + 2;
  return offset + 1;
}

int CEFADDoc::PreviousCharBoundary(int line, int column) const {
  if (column <= 0) return 0;
  if (line < 0 || line >= m_lines.GetSize()) return column - 1;
  std::string_view text = m_lines.Text(line);
  // In a line of two double-byte characters, column 3 lies inside the second, moves to its start
  // at 2 and returns 0, the character before. Column 6 is past the 4 bytes and simply gives 5.
  std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(column), text.size());
  if (at < static_cast<std::size_t>(column)) return column - 1;  // past the end: plain cells
  at = textcore::UnitStartAt(text, at);                          // inside a pair: its start
  if (at == 0) return 0;
  return static_cast<int>(textcore::UnitStartAt(text, at - 1));
}

bool CEFADDoc::BlockInOneTableColumn(int* cellColumn) const {
  if (!m_lineLock || !HasBlock()) return false;
  int column = -1;
  for (int i = 0; i < m_blockLineCount; ++i) {
    const int line = m_blockFirstLine + i;
    if (line < 0 || line >= m_lines.GetSize()) return false;
    std::string_view text = m_lines.Text(line);
    const int startByte = i == 0 ? m_blockStartColumn : 0;
    const int displayColumn = textcore::DisplayWidth(text, startByte) + 1;
    int start = 0, length = 0;
    if (textcore::GetTableCell(text, displayColumn, &start, &length) == 0) return false;
    // Cells are compared by display column, not byte offset, because rows can hold different bytes
    // ahead of the same column. cellColumn is written only on success.
    const int cell = textcore::DisplayWidth(text, start);
    if (column >= 0 && cell != column) return false;
    column = cell;
  }
  if (cellColumn) *cellColumn = column;
  return column >= 0;
}

// ---------------------------------------------------------------------------
// Layout data

void CEFADDoc::ResetLayout() {
  m_lineWidths.SetSize(0, 100);
  m_lineMetrics.SetSize(0, 100);
  m_laidOutLines = 0;
  if (m_attrBlob) textcore::theDataManager.Empty(m_attrBlob, false);
  m_inlineObjects.Clear();
  m_lineMarks.Clear();
  m_pages.clear();
  // The page list gets its first page back at once, as in the constructor. The attribute block is
  // emptied but its handle stays in use.
  AppendPage(0, nullptr);
  wrapLine_ = -2;
  ForgetParagraphStartsFrom(0);
}

void CEFADDoc::ReleaseTextAfterPrinting() {
  m_lines.RemoveAll();
  m_lines.Add(std::string(1, textcore::LineStore::kHardReturn));
  m_lines.ResetModifiedRange();
  ClearSheets();
  m_sheetSlots.shrink_to_fit();
  // Clearing a vector keeps its capacity, so shrink_to_fit is needed to ask for the memory back.
  m_sheetNumbers.shrink_to_fit();
  m_pages.clear();
  m_pages.shrink_to_fit();
  m_lineWidths.RemoveAll();
  m_lineMetrics.RemoveAll();
  if (m_attrBlob) {
    textcore::theDataManager.SetRoom(m_attrBlob, 0);
    textcore::theDataManager.Empty(m_attrBlob, true);
  }
  // Comes last, since it gives the emptied tables their starting state and the document its first
  // page again, to match the single line left above.
  ResetLayout();
}

}  // namespace document
