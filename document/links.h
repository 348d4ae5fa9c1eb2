// Text links between documents: following a link, the link bar's list of
// documents, the back-and-forward history of link jumps; loading and drawing
// a document page as a preview; renumbering anchored objects in copied
// lines; and the small folder utilities.
//
// The history and the link bar's list name documents by their document id,
// never by address: a closed document simply no longer answers to its id,
// and its entries drop out as the history is walked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/doc_framework.h"
#include "platform/device_context.h"

namespace document {

class CEFADDoc;

// A window of a document that can put its caret on a line (the page window
// and the text window derive from it). ShowLine scrolls to column 0 of the
// line and places the caret there; false when it cannot.
class LineShowingView : public DocumentView {
 public:
  virtual bool ShowLine(int line) = 0;
};

// The documents reachable through the main frame's link bar.
struct LinkBarDocumentList {
  bool visible = false;  // the link bar is shown
  std::vector<std::uint64_t> documents;
};
LinkBarDocumentList& TheLinkBarDocumentList();

// The program's history of link jumps.
struct JumpHistory {
  struct Entry {
    std::uint64_t document = 0;
    int line = 0;
  };
  std::vector<Entry> entries;
  int cursor = -1;  // the current entry, -1 none

  // Records a followed link: the entries from the cursor on go, then the
  // place it came from and the target are appended and become current.
  void RecordJump(const CEFADDoc& from, int fromLine, const CEFADDoc& to, int toLine);
  bool CanGoBack() const { return cursor > 0; }
  bool CanGoForward() const { return cursor < static_cast<int>(entries.size()) - 1; }
};
JumpHistory& TheJumpHistory();

// The open document of the list with that id, or none.
CEFADDoc* FindDocumentById(const DocumentList& list, std::uint64_t id);

// Link target codes: 1 the first line, 2 the last, 10 to 9999 a jump target
// "^#df(n)", 10000 and more line (code - 10000). The target line of a
// document, or -1 for no target.
int FindLinkTargetLine(const CEFADDoc& doc, int targetCode);
// The jump-target number of a line that starts with "^#df(n)" (plain or
// masked, any case), or -1.
int JumpTargetOfLine(std::string_view text);

// Prefixes a name without "\" with the reference path up to its last "\"
// when both are given and the reference has one.
void ResolveRelativePath(std::string& name, std::string_view reference);

// Follows a link from `current`: opens the named document (an empty name is
// the current document; a relative name is taken from the current
// document's folder) and shows the target line. The target document, with
// the line in `line`, or none.
CEFADDoc* FollowLink(std::string_view fileName, CEFADDoc& current, int targetCode, int* line);
// Shows the line in the document's first window; the line (limited to the
// text), or -1 when the document is not open or has no such window.
int GoToDocumentLine(CEFADDoc& doc, int line);
// Called when a document closes.
void ForgetLinkBarDocument(const CEFADDoc& doc);
void StartLinkBar(const CEFADDoc& doc);

// The history commands Jmp-Prev, Jmp-Next, Jmp-Home, Jmp-End, over the
// documents of the list; 1 when a line was shown.
int JumpHistoryPrev(const DocumentList& list);
int JumpHistoryNext(const DocumentList& list);
int JumpHistoryHome(const DocumentList& list);
int JumpHistoryEnd(const DocumentList& list);

// The program's folders.
struct ProgramFolders {
  std::string programFolder;    // GBK, ends with a separator
  std::string temporaryFolder;  // GBK; empty: the program folder
};
ProgramFolders& TheProgramFolders();
// The temporary folder (or the program folder), a separator, the name.
std::string MakeDataFilePath(std::string_view fileName);
std::string TemplateFilePath(int number);
// Deletes the files of the folder that are neither folders nor hidden.
// Refuses an empty path and a root (false, nothing deleted).
bool DeleteFilesInFolder(const std::filesystem::path& folder);
// A length outside 0 to 5 counts as 0; at 0 the text becomes the number
// (1 when below 1).
void SetDefaultNumberText(std::string& text, int length, int number);

// Loads a document outside the document list, for a preview; none on any
// error (no message is shown). With build 1 the sheet order is built
// (firstPage 1: one sheet of the first page only).
std::unique_ptr<CEFADDoc> LoadDocumentForPreview(std::string_view path, int build, int firstPage);
// Draws the first sheet fitted into the logical rectangle and centred, with
// a shadow when asked, as a page thumbnail. Returns the zoom in per mille
// (0 when nothing could be drawn).
int DrawPagePreview(CEFADDoc& doc, platform::DeviceContext& dc, const platform::Rect& rect, bool shadow);

// Rewrites the anchor codes of copied lines (line-end byte, text) after
// pasted objects got new ids: OLE items always, page objects with remapAll.
void RemapObjectIdsInClipboard(std::vector<std::string>& lines, std::span<const std::uint16_t> oldIds,
                               std::span<const std::uint16_t> newIds, bool remapAll);

}  // namespace document
