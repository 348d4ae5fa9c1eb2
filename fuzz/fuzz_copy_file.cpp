// The copy file a block copy leaves its embedded items in (EFADCOPY.TMP, in
// the temporary folder, where another running copy of the program may have
// written it) fed arbitrary contents: its items pasted into a document as a
// block paste takes them, in one undo record, then drawn as their frames,
// the document's binary part written and read back, the paste undone and
// redone. Each item read gives one stored and one new id; the undo takes
// away exactly the items the paste added, and the redo brings them back.
//
// The first byte steers: bit 0 an item already in the document whose stored
// form equals the copy's first (so that the paste names it instead of
// adding it again).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "document/block_clipboard.h"
#include "document/efad_doc.h"
#include "document/links.h"
#include "pageobjects/embedded_item.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/metafile.h"
#include "platform/prompter.h"
#include "scratch_folder.h"
#include "textcore/archive.h"

namespace {

std::size_t BodyItemCount(document::CEFADDoc& doc, document::CEFADDoc& into) {
  platform::CMemFile out;
  {
    textcore::Archive ar(out, textcore::Archive::store);
    doc.SerializeBody(ar);
    ar.Close();
  }
  out.SeekToBegin();
  into.m_objects.clear();
  into.m_oleItems.clear();
  textcore::Archive ar(out, textcore::Archive::load);
  into.SerializeBody(ar);
  return into.m_oleItems.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::ScriptedPrompter prompter;
  static document::CEFADDoc back;
  static const bool once = [] {
    document::TheProgramFolders().temporaryFolder = platform::Utf8ToGbk(fuzzing::ScratchFolder().string()) + "/";
    return true;
  }();
  (void)once;
  // A document of its own for every input: its undo journal and the items
  // it knows begin empty.
  document::CEFADDoc doc;
  if (doc.m_lines.IsEmpty()) doc.m_lines.Add("\n");
  if (size < 1) return 0;
  platform::ScopedPrompter scope(prompter);
  const std::string bytes(fuzzing::Bytes(data + 1, size - 1));
  fuzzing::PutFile(document::kClipboardItemFileName, bytes);
  if ((data[0] & 1) && bytes.size() >= 8) {
    // The copy's first item, already in the document.
    const std::uint32_t length = static_cast<std::uint8_t>(bytes[4]) | static_cast<std::uint8_t>(bytes[5]) << 8 |
                                 static_cast<std::uint8_t>(bytes[6]) << 16 |
                                 static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[7])) << 24;
    if (length <= bytes.size() - 8) {
      pageview::StoredOleItem item;
      item.m_itemNumber = 1;
      item.m_storedBytes.assign(bytes.begin() + 8, bytes.begin() + 8 + length);
      doc.m_oleItems.push_back(std::move(item));
    }
  }
  const std::size_t before = doc.m_oleItems.size();
  document::TheBlockClipboard().m_holdsOleItems = true;

  std::vector<std::uint16_t> storedIds, newIds;
  doc.BeginUndoRecord(0, 0);
  doc.PasteItemsFromCopyFile(storedIds, newIds);
  doc.EndUndoRecord(0, 0);
  fuzzing::Check(storedIds.size() == newIds.size());
  const std::size_t pasted = doc.m_oleItems.size();
  fuzzing::Check(pasted >= before && pasted - before <= newIds.size());

  platform::RecordingDeviceContext dc;
  for (pageview::StoredOleItem& item : doc.m_oleItems) {
    pageview::StoredOleItem read = item;
    if (!pageview::ReadEmbeddedItemRecord(read)) continue;
    (void)pageview::EmbeddedItemNaturalExtent(read);
    pageview::DrawEmbeddedItemFrame(
        dc, platform::Rect{read.m_left, read.m_top, read.m_left + read.m_extentX, read.m_top + read.m_extentY}, read);
  }
  // A save keeps every item but the blank ones (an entry of the copy with
  // no stored form pastes a blank item, so that its anchor codes name it).
  const auto blank = static_cast<std::size_t>(
      std::count_if(doc.m_oleItems.begin(), doc.m_oleItems.end(),
                    [](const pageview::StoredOleItem& item) { return item.m_storedBytes.empty(); }));
  fuzzing::Check(BodyItemCount(doc, back) == pasted - blank);

  std::int32_t line = 0, column = 0;
  if (pasted != before) {
    fuzzing::Check(doc.CanUndo());
    doc.Undo(line, column);
    fuzzing::Check(doc.m_oleItems.size() == before);
    doc.Redo(line, column);
    fuzzing::Check(doc.m_oleItems.size() == pasted);
  }
  document::TheBlockClipboard().m_holdsOleItems = false;
  prompter.Clear();
  return 0;
}
