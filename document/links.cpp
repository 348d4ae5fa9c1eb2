/*
 * Turns a link's file name and target code into an open document and a line, and keeps the jump
 * history and link bar list that go with it. FollowLink opens the target, FindLinkTargetLine turns
 * the code into a line, and GoToDocumentLine shows it; the history commands end in that same last
 * step. FollowLink does not touch the history, so recording a jump is a separate call to
 * RecordJump. The history, link bar list and program folders are single objects shared by the
 * whole program. The rest loads and draws page previews, renumbers anchors in copied lines and
 * handles small folder tasks.
 */
#include "document/links.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "document/efad_doc.h"
#include "document/print/sheet_render.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "textcore/archive.h"
#include "textcore/codes.h"
#include "textcore/gbk_units.h"
#include "textcore/output_target.h"
#include "textcore/units.h"

namespace document {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The position after the last separator of a GBK path (0 when none).
std::size_t AfterLastSeparator(std::string_view path) {
  std::size_t after = 0;
  for (std::size_t i = 0; i < path.size();) {
    // The second byte of a GBK pair can have the value of a backslash, so pairs are stepped over
    // whole. Testing each byte would split a path in the middle of a character.
    if (textcore::IsTextLeadByte(path[i])) {
      i += 2;
      continue;
    }
    if (IsSeparator(path[i])) after = i + 1;
    ++i;
  }
  return std::min(after, path.size());
}

bool HasSeparator(std::string_view path) { return AfterLastSeparator(path) > 0; }

}  // namespace

LinkBarDocumentList& TheLinkBarDocumentList() {
  static LinkBarDocumentList list;
  return list;
}

JumpHistory& TheJumpHistory() {
  static JumpHistory history;
  return history;
}

// The current entry is replaced too, because the place being left may differ from the place last
// shown. With entries A B C D and cursor 1, the list becomes A, from, to, with cursor 2. A cursor
// of -1 drops the whole list.
void JumpHistory::RecordJump(const CEFADDoc& from, int fromLine, const CEFADDoc& to, int toLine) {
  entries.erase(entries.begin() + std::max(cursor, 0), entries.end());
  entries.push_back({from.GetDocumentId(), fromLine});
  entries.push_back({to.GetDocumentId(), toLine});
  cursor = static_cast<int>(entries.size()) - 1;
}

CEFADDoc* FindDocumentById(const DocumentList& list, std::uint64_t id) {
  // The list can hold other kinds of document, which the cast passes over.
  for (CDocumentBase* d : list.Documents())
    if (auto* doc = dynamic_cast<CEFADDoc*>(d); doc && doc->GetDocumentId() == id) return doc;
  return nullptr;
}

int JumpTargetOfLine(std::string_view text) {
  // Seven bytes is the shortest form with a number: five for the opening, one digit and the
  // closing bracket.
  if (text.size() < 7) return -1;
  int at = 0;
  // Reads one character, plain or masked, and moves `at` past it. The -1 at the end of the text
  // matches neither an expected character nor a digit, so both loops below stop on it.
  auto next = [&]() -> int {
    if (at >= static_cast<int>(text.size())) return -1;
    if (at + 1 < static_cast<int>(text.size()) && textcore::IsTextLeadByte(text[static_cast<std::size_t>(at)]))
      return textcore::ReadUnmaskedChar(text.data() + at, at);
    return textcore::ReadUnmaskedChar(text.data() + at, at);
  };
  for (char expected : std::string_view("^#df(")) {
    int c = next();
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c != expected) return -1;
  }
  int n = 0;
  for (;;) {
    const int c = next();
    if (c >= '0' && c <= '9') {
      n = n * 10 + (c - '0');
      // Stopping above 9999 also keeps n from overflowing on a long run of digits. Leading zeros
      // do no harm: "^#DF(0012)" gives 12.
      if (n > 9999) return -1;
      continue;
    }
    return c == ')' ? n : -1;
  }
}

int FindLinkTargetLine(const CEFADDoc& doc, int targetCode) {
  const int last = doc.m_lines.GetUpperBound();
  if (targetCode == 1) return 0;
  if (targetCode == 2) return std::max(last, 0);
  if (targetCode >= 10 && targetCode <= 9999) {
    for (int i = 0; i <= last; ++i)
      if (JumpTargetOfLine(doc.m_lines.Text(i)) == targetCode) return i;
    return -1;
  }
  if (targetCode >= 10000) return last < 0 ? 0 : std::min(targetCode - 10000, last);
  return -1;
}

// With the reference "C:\docs\a.txt" the name "b.txt" becomes "C:\docs\b.txt". A name that already
// has a separator of either kind is left as it is.
void ResolveRelativePath(std::string& name, std::string_view reference) {
  if (name.empty() || reference.empty() || HasSeparator(name) || !HasSeparator(reference)) return;
  name.insert(0, reference.substr(0, AfterLastSeparator(reference)));
}

// The link bar is updated before anything is opened, so the current document stays listed even
// when the link then fails. `line` is written only on success.
CEFADDoc* FollowLink(std::string_view fileName, CEFADDoc& current, int targetCode, int* line) {
  LinkBarDocumentList& bar = TheLinkBarDocumentList();
  // Ids left over from an earlier showing are dropped, so a bar that was hidden starts with the
  // current document alone.
  if (!bar.visible) {
    bar.documents.clear();
    bar.visible = true;
  }
  if (std::find(bar.documents.begin(), bar.documents.end(), current.GetDocumentId()) == bar.documents.end())
    bar.documents.push_back(current.GetDocumentId());

  CEFADDoc* target = &current;
  if (!fileName.empty()) {
    DocumentList* list = current.GetDocList();
    if (!list) return nullptr;
    // A name written on Windows: relative names are taken from the
    // current document's folder.
    const std::string& here = current.GetPathName();
    const std::string folder = here.substr(0, AfterLastSeparator(here));
    const std::string path = platform::HostPathFromWindowsName(fileName, folder);
    if (path.empty()) return nullptr;
    target = dynamic_cast<CEFADDoc*>(list->OpenDocumentFile(path));
    if (!target) return nullptr;
  }
  // From here on a failure returns none but does not close a document that was just opened.
  const int targetLine = FindLinkTargetLine(*target, targetCode);
  if (targetLine < 0) return nullptr;
  const int shown = GoToDocumentLine(*target, targetLine);
  if (shown < 0) return nullptr;
  if (line) *line = shown;
  return target;
}

// The document must still be in its list before its windows are used. The returned line may differ
// from the one asked for, so callers should store the result.
int GoToDocumentLine(CEFADDoc& doc, int line) {
  DocumentList* list = doc.GetDocList();
  if (!list || !list->Contains(&doc)) return -1;
  // The inner max keeps the upper limit at 0 for an empty document; std::clamp requires a lower
  // limit that is not above the upper one.
  line = std::clamp(line, 0, std::max(doc.m_lines.GetUpperBound(), 0));
  if (doc.Views().empty()) return -1;
  auto* view = dynamic_cast<LineShowingView*>(doc.Views().front());
  if (!view || !view->ShowLine(line)) return -1;
  return line;
}

// Removing the last id also hides the bar, which lets the next FollowLink or StartLinkBar begin a
// new list.
void ForgetLinkBarDocument(const CEFADDoc& doc) {
  LinkBarDocumentList& bar = TheLinkBarDocumentList();
  if (!bar.visible) return;
  const auto it = std::find(bar.documents.begin(), bar.documents.end(), doc.GetDocumentId());
  if (it != bar.documents.end()) bar.documents.erase(it);
  if (bar.documents.empty()) bar.visible = false;
}

void StartLinkBar(const CEFADDoc& doc) {
  LinkBarDocumentList& bar = TheLinkBarDocumentList();
  if (bar.visible) return;
  bar.visible = true;
  bar.documents.assign(1, doc.GetDocumentId());
}

// ---------------------------------------------------------------------------
// The history commands

namespace {

// False for a closed document and also for an open one that cannot show the line; the walks below
// drop the entry in both cases. A line past the end of a shortened text is limited and still
// counts as shown.
bool ShowEntry(const DocumentList& list, const JumpHistory::Entry& entry) {
  CEFADDoc* doc = FindDocumentById(list, entry.document);
  return doc && GoToDocumentLine(*doc, entry.line) >= 0;
}

}  // namespace

// Walks back from the entry before the cursor. Each dropped entry lies before the cursor, so the
// cursor moves down with it and still names the same entry. With cursor 3 and entry 2 closed,
// entry 2 goes, the cursor becomes 2, and showing entry 1 then sets it to 1.
int JumpHistoryPrev(const DocumentList& list) {
  JumpHistory& h = TheJumpHistory();
  for (int n = std::min(h.cursor, static_cast<int>(h.entries.size())) - 1; n >= 0; --n) {
    if (ShowEntry(list, h.entries[static_cast<std::size_t>(n)])) {
      h.cursor = n;
      return 1;
    }
    h.entries.erase(h.entries.begin() + n);
    --h.cursor;
  }
  return 0;
}

int JumpHistoryNext(const DocumentList& list) {
  JumpHistory& h = TheJumpHistory();
  // The index stays fixed in the loop, because erasing an entry brings the next one to the same
  // place. The cursor lies before the erased entries and needs no change.
  const int at = std::max(h.cursor + 1, 0);
  while (at < static_cast<int>(h.entries.size())) {
    if (ShowEntry(list, h.entries[static_cast<std::size_t>(at)])) {
      h.cursor = at;
      return 1;
    }
    h.entries.erase(h.entries.begin() + at);
  }
  return 0;
}

int JumpHistoryHome(const DocumentList& list) {
  JumpHistory& h = TheJumpHistory();
  // A cursor of -1 makes JumpHistoryNext start at entry 0. If it fails, no entry could be shown,
  // and the history is reset to empty.
  h.cursor = -1;
  if (JumpHistoryNext(list)) return 1;
  h.entries.clear();
  h.cursor = -1;
  return 0;
}

int JumpHistoryEnd(const DocumentList& list) {
  JumpHistory& h = TheJumpHistory();
  // One past the last entry, so that JumpHistoryPrev tries the last one first: with four entries
  // it starts at index 3.
  h.cursor = static_cast<int>(h.entries.size());
  if (JumpHistoryPrev(list)) return 1;
  h.entries.clear();
  h.cursor = -1;
  return 0;
}

// ---------------------------------------------------------------------------
// Folders

ProgramFolders& TheProgramFolders() {
  static ProgramFolders folders;
  return folders;
}

std::string MakeDataFilePath(std::string_view fileName) {
  const ProgramFolders& f = TheProgramFolders();
  std::string path = f.temporaryFolder.empty() ? f.programFolder : f.temporaryFolder;
  if (path.empty() || !IsSeparator(path.back())) path += '/';
  path += fileName;
  return path;
}

// Number 7 gives "TEMPLATE/00000007.VTP" below the program folder. Numbers of more than eight
// digits are not cut.
std::string TemplateFilePath(int number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 8) digits.insert(0, 8 - digits.size(), '0');
  std::string path = TheProgramFolders().programFolder;
  if (path.empty() || !IsSeparator(path.back())) path += '/';
  return path + "TEMPLATE/" + digits + ".VTP";
}

bool DeleteFilesInFolder(const std::filesystem::path& folder) {
  // An empty path would name the current folder and a root the whole
  // system: neither is ever what a caller meant to empty.
  if (folder.empty()) return false;
  std::error_code ec;
  // Resolving the path first means that a root reached through ".." or a symbolic link is
  // recognised as a root as well.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
  if (ec || canonical == canonical.root_path() || canonical.relative_path().empty()) return false;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    // Subfolders are not entered, and symbolic links are left in place whatever they point to.
    if (entry.is_directory(ec) || entry.is_symlink(ec)) continue;
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;  // hidden
    std::filesystem::remove(entry.path(), ec);
  }
  return !ec;
}

// Lengths 1 to 5 leave the text alone. A length of 7 counts as 0, and with number -3 the text
// becomes "1".
void SetDefaultNumberText(std::string& text, int length, int number) {
  if (length < 0 || length > 5) length = 0;
  if (length == 0) text = std::to_string(number < 1 ? 1 : number);
}

// ---------------------------------------------------------------------------
// Previews

std::unique_ptr<CEFADDoc> LoadDocumentForPreview(std::string_view path, int build, int firstPage) {
  // The document is owned here until it is returned, so each failing exit below also frees a
  // half-loaded one.
  auto doc = std::make_unique<CEFADDoc>();
  platform::CFile file;
  if (!file.Open(platform::ResolvePathNoCase(platform::GbkToUtf8(path)),
                 platform::CFile::modeRead | platform::CFile::shareDenyWrite))
    return nullptr;
  try {
    // An empty file is not an error: it gives a newly constructed document without reading an
    // archive.
    if (file.GetLength() > 0) {
      textcore::Archive ar(file, textcore::Archive::load);
      doc->Serialize(ar);
      ar.Close();
    }
    file.Close();
  } catch (const std::exception&) {
    file.Abort();
    return nullptr;
  }
  if (build == 1 && !doc->BuildSheetOrder(firstPage)) return nullptr;
  return doc;
}

int DrawPagePreview(CEFADDoc& doc, platform::DeviceContext& dc, const platform::Rect& rect, bool shadow) {
  const int paperWidth = doc.m_pageFormat.m_paperWidth;
  const int paperHeight = doc.m_pageFormat.m_paperHeight;
  if (paperWidth <= 0 || paperHeight <= 0) return 0;
  // Taken before BeginOutput, so that the values put back are those from before the preview.
  const int savedZoomX = doc.m_zoomX, savedZoomY = doc.m_zoomY;
  doc.BeginOutput(textcore::kOutputPagePreview);
  // Runs on every way out, exceptions included. The zoom is put back after EndOutput, so the saved
  // values are the ones that remain.
  struct End {
    CEFADDoc& doc;
    int x, y;
    ~End() {
      doc.EndOutput();
      doc.m_zoomX = x;
      doc.m_zoomY = y;
    }
  } end{doc, savedZoomX, savedZoomY};
  // End restores only the document. Any exit added after this point must call RestoreDC itself, as
  // the two below do.
  dc.SaveDC();
  // The rectangle is held in device pixels because its logical coordinates change meaning with
  // each mapping set below. It is converted back after each change.
  platform::Rect device = dc.LPtoDP(rect);
  if (shadow) {
    // Leaves five pixels on the right and at the bottom for the shadow.
    device.right -= 5;
    device.bottom -= 5;
  }
  textcore::SetTenthMmMapping(dc);
  platform::Rect tenth = dc.DPtoLP(device);
  const int width = std::abs(tenth.right - tenth.left);
  const int height = std::abs(tenth.bottom - tenth.top);
  // The tighter direction decides. For paper of 2100 by 2970 and a space of 420 by 500, the ratios
  // are 200 and 168, so the zoom is 168 per mille.
  const int zoom = std::min(platform::MulDiv(width, 1000, paperWidth), platform::MulDiv(height, 1000, paperHeight));
  if (zoom <= 0) {
    dc.RestoreDC();
    return 0;
  }
  doc.m_zoomX = doc.m_zoomY = zoom;
  dc.ScaleWindowExt(1000, zoom, 1000, zoom);
  // After scaling, the same pixels measure about 2500 by 2976 in that example. The paper can then
  // be placed at its full size, with margins of 200 and 3.
  const platform::Rect area = dc.DPtoLP(device);
  const int left = std::min(area.left, area.right), top = std::min(area.top, area.bottom);
  const int x = left + (std::abs(area.right - area.left) - paperWidth) / 2;
  const int y = top + (std::abs(area.bottom - area.top) - paperHeight) / 2;
  if (shadow) {
    dc.FillSolidRect({x, y, x + paperWidth, y + paperHeight}, 0xFFFFFF);
    const platform::Size s = dc.DPtoLP(platform::Size{5, 5});
    // The right strip starts a little below the paper's top and the bottom strip a little right of
    // its left edge, which makes the shadow look offset. Its width is converted from pixels, so it
    // does not vary with the zoom.
    dc.FillSolidRect({x + paperWidth, y + s.cy, x + paperWidth + s.cx, y + paperHeight + s.cy}, 0x808080);
    dc.FillSolidRect({x + s.cx, y + paperHeight, x + paperWidth + s.cx, y + paperHeight + s.cy}, 0x808080);
  }
  RenderSheet(doc, dc, x, y, 0, platform::Rect{}, -1);
  dc.RestoreDC();
  return zoom;
}

// ---------------------------------------------------------------------------
// Copied lines

void RemapObjectIdsInClipboard(std::vector<std::string>& lines, std::span<const std::uint16_t> oldIds,
                               std::span<const std::uint16_t> newIds, bool remapAll) {
  // Old and new ids belong together by position; extra ids in the longer list are ignored.
  const std::size_t count = std::min(oldIds.size(), newIds.size());
  for (std::string& line : lines) {
    if (line.empty()) continue;
    const std::string_view text = std::string_view(line).substr(1);
    std::string out(1, line[0]);
    out.reserve(line.size() + 12);
    bool changed = false;
    std::size_t at = 0;
    // A tail of nine bytes or fewer is not searched for an anchor and is copied unchanged after
    // the loop.
    while (text.size() - at > 9) {
      int length = 0;
      const std::string_view rest = text.substr(at);
      int group = textcore::ParseControlCode(rest, &length);
      // Guarantees progress when no length is reported.
      if (length < 1) length = 1;
      if (group == textcore::kCaretCodeBase + 47) {
        int values[4] = {};
        int argsLength = 0;
        textcore::ParseControlCodeArgs(rest, &argsLength, values);
        const int id = values[1];
        if (values[0] == 2 && id > 0 && id < 20000 && values[2] >= 0 && values[2] < 10) {
          int newId = id;
          // Ids from 10000 up are always looked up, smaller ones only with remapAll. Each code is
          // matched once by its original id, so exchanging 3 and 4 works in a single pass.
          if (id >= 10000 || remapAll)
            for (std::size_t i = 0; i < count; ++i)
              if (oldIds[i] == id) {
                newId = newIds[i];
                break;
              }
          if (newId != id) {
            // The code up to its "(", the new id as five masked digits, then
            // the rest after the old digits.
            const std::string_view code = rest.substr(0, static_cast<std::size_t>(length));
            // The bytes are copied as they stand, so this part of the code keeps its plain or
            // masked form.
            int i = 0;
            while (i < length) {
              const int start = i;
              const unsigned char c = textcore::ReadUnmaskedChar(code.data() + i, i);
              out.append(code.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
              if (c == '(') break;
            }
            std::string digits = std::to_string(newId);
            // Id 7 is written as "00007". The line can grow when the old number was shorter.
            if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
            textcore::MaskAsciiAsCodes(digits);
            out += digits;
            int j = i;
            while (j < length) {
              // A separate position is used for reading, so the first character that is not a
              // digit stays in the part copied below.
              int next = j;
              const unsigned char c = textcore::ReadUnmaskedChar(code.data() + j, next);
              if (c < '0' || c > '9') break;
              j = next;
            }
            out.append(code.substr(static_cast<std::size_t>(j)));
            changed = true;
            at += static_cast<std::size_t>(length);
            continue;
          }
        }
      }
      out.append(rest.substr(0, static_cast<std::size_t>(length)));
      at += static_cast<std::size_t>(length);
    }
    if (!changed) continue;
    out.append(text.substr(at));
    // `text` is a view into `line`, so the line may be replaced only after the tail has been
    // copied.
    line = std::move(out);
  }
}

}  // namespace document
