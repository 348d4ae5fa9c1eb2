#include "tools/command_walk/doc_checks.h"

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/objects/editor_lines.h"
#include "document/files/coded_file_stream.h"
#include "platform/cfile.h"
#include "pageobjects/base_com.h"
#include "pageobjects/doc_page_objects.h"
#include "pageobjects/embedded_item.h"
#include "pageobjects/object_anchor.h"
#include "pageobjects/text_box.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"
#include "textcore/archive.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/line_store.h"
#include "textcore/table_lines.h"

namespace walk {
namespace {

// A pair's second byte is never a control byte or a blank, and a line never
// ends in the first byte of a pair.
std::string CheckPairs(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!textcore::IsTextLeadByte(text[i])) {
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return "a lone lead byte ends the line";
    if (textcore::ByteAt(text, i + 1) < 0x21) {
      std::ostringstream out;
      out << "the pair at byte " << i << " is cut (0x" << std::hex << static_cast<int>(textcore::ByteAt(text, i))
          << " 0x" << static_cast<int>(textcore::ByteAt(text, i + 1)) << ")";
      return out.str();
    }
    i += 2;
  }
  return {};
}

// The bytes a page object stores itself as.
std::vector<std::uint8_t> StoredBytes(pageview::CBaseCom& object) {
  platform::CMemFile file;
  textcore::Archive ar(file, textcore::Archive::store);
  object.Serialize(ar);
  ar.Close();
  return file.Data();
}

// The saved file and both sides' lines, in hexadecimal, kept for a look
// where EFAD_WALK_KEEP says.
void KeepFailedReadBack(const std::filesystem::path& saved, const document::CEFADDoc& doc,
                        const document::CEFADDoc& back) {
  const char* where = std::getenv("EFAD_WALK_KEEP");
  if (!where) return;
  const std::string keep = where;
  std::error_code ec;
  std::filesystem::copy_file(saved, keep + ".vtd", std::filesystem::copy_options::overwrite_existing, ec);
  auto dump = [](const std::string& to, const std::vector<std::string>& all) {
    std::ofstream out(to);
    for (const std::string& l : all) {
      for (unsigned char c : l) {
        char text[4];
        std::snprintf(text, sizeof text, "%02X ", c);
        out << text;
      }
      out << '\n';
    }
  };
  dump(keep + ".lines", StoredLines(doc));
  dump(keep + ".back", StoredLines(back));
}

// A saved line as the document file gives it back, where the file cannot
// hold it byte for byte: every form drops the control bytes other than ESC
// as it writes a line; the readers of the text forms (the own form, the
// separated form and the DOS-compatible coded form) take a full-width space
// as two blanks and cut the blanks a line then ends in. The coded LZHUF form
// keeps the rest byte for byte. Nothing else is changed: a pair cut, a code
// no group holds or a lost line end stays a difference.
std::string AsTheFileHoldsIt(const std::string& line, bool textForm) {
  if (line.empty()) return line;
  std::string text;
  for (std::size_t i = 1; i < line.size(); ++i) {
    const unsigned char b = textcore::ByteAt(line, i);
    if (textcore::IsTextLeadByte(b) && i + 1 < line.size()) {
      if (textForm && b == 0xA1 && textcore::ByteAt(line, i + 1) == 0xA1) text += "  ";
      else text.append(line, i, 2);
      ++i;
    } else if (b >= 0x20 || b == 0x1B) {
      text += static_cast<char>(b);
    }
  }
  if (textForm) textcore::CutTrailingBlanks(text);
  return line.substr(0, 1) + text;
}

std::string Hex(const std::string& s) {
  std::ostringstream out;
  for (unsigned char c : s) out << std::hex << static_cast<int>(c) << ' ';
  return out.str();
}

}  // namespace

namespace {

// What is wrong with the pair at i (a lead byte and the byte after it):
// null for a GBK character or a code the readers take back.
const char* PairFault(std::string_view text, std::size_t i) {
  const unsigned char b0 = textcore::ByteAt(text, i);
  const unsigned char b1 = textcore::ByteAt(text, i + 1);
  if (textcore::IsControlCode(b0, b1)) {
    // A code in its current form: one the readers take back as a code.
    char old[2];
    textcore::DecodeControlCode(old, &text[i]);
    const auto codeClass = static_cast<unsigned char>(old[0]);
    const auto parameter = static_cast<unsigned char>(old[1]);
    if (codeClass != textcore::kMaskedClass && textcore::CodeGroupOf(codeClass, parameter) == 0)
      return "is no known code";
  } else if (!textcore::IsValidGbkChar(b0, b1) && platform::Cp936PairToUnicode(b0, b1) == platform::kNoChar) {
    return "is no GBK character";
  }
  return nullptr;
}

}  // namespace

std::string ScanPairs(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b0 = textcore::ByteAt(text, i);
    if (!textcore::IsTextLeadByte(b0)) {
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return "a lone lead byte ends the line";
    if (const char* what = PairFault(text, i)) {
      std::ostringstream out;
      out << "the pair at byte " << i << " (0x" << std::hex << static_cast<int>(b0) << " 0x"
          << static_cast<int>(textcore::ByteAt(text, i + 1)) << ") " << what;
      return out.str();
    }
    i += 2;
  }
  return {};
}

std::set<std::uint16_t> PairsOfNeitherKind(std::string_view text) {
  std::set<std::uint16_t> pairs;
  for (std::size_t i = 0; i < text.size();) {
    if (!textcore::IsTextLeadByte(text[i]) || i + 1 >= text.size()) {
      ++i;
      continue;
    }
    if (PairFault(text, i))
      pairs.insert(static_cast<std::uint16_t>(textcore::ByteAt(text, i) << 8 | textcore::ByteAt(text, i + 1)));
    i += 2;
  }
  return pairs;
}

bool PairsCarriedBy(std::string_view text, const std::vector<std::string>& lines) {
  const std::set<std::uint16_t> pairs = PairsOfNeitherKind(text);
  if (pairs.empty()) return false;
  std::set<std::uint16_t> carried;
  for (const std::string& l : lines)
    if (!l.empty()) carried.merge(PairsOfNeitherKind(std::string_view(l).substr(1)));
  return std::includes(carried.begin(), carried.end(), pairs.begin(), pairs.end());
}

namespace {

// Whether `at` is where a character or a code starts (or the text ends),
// reading the text from its start: a lead byte and the byte after it make
// one pair.
bool IsCharacterStart(std::string_view text, std::size_t at) {
  std::size_t i = 0;
  while (i < at) i += textcore::UnitLength(text, i);
  return i == at;
}

}  // namespace

std::string ScanChangedLine(std::string_view before, std::string_view after) {
  if (std::string pairs = ScanPairs(after); !pairs.empty()) return pairs;
  // The unchanged start and end of the two texts.
  std::size_t start = 0;
  while (start < before.size() && start < after.size() && before[start] == after[start]) ++start;
  std::size_t end = 0;
  while (end < before.size() - start && end < after.size() - start &&
         before[before.size() - 1 - end] == after[after.size() - 1 - end])
    ++end;
  // The unchanged end from the first character the text before held whole
  // in it: read from the line's start, the text after must start a
  // character there too, or the change cut a pair and the rest of the line
  // reads as other pairs.
  const std::size_t unchanged = end;
  while (end > 0 && !IsCharacterStart(before, before.size() - end)) --end;
  // A character the step wrote may end in a byte the old one ended in too
  // (To-Code turns ")" into the masked code A9 29): read from the line's
  // start, the text after has a character there that begins in the bytes
  // the step wrote. The unchanged end then starts behind it, and must
  // start a character in the text before as well. A character made of
  // unchanged bytes alone is a pair the change cut.
  if (!IsCharacterStart(after, after.size() - end)) {
    std::size_t i = 0;
    while (i + textcore::UnitLength(after, i) <= after.size() - end) i += textcore::UnitLength(after, i);
    const std::size_t behind = i + textcore::UnitLength(after, i);
    if (i >= start && i < after.size() - unchanged && after.size() - behind <= before.size() &&
        IsCharacterStart(before, before.size() - (after.size() - behind)))
      end = after.size() - behind;
  }
  if (!IsCharacterStart(after, after.size() - end)) {
    std::ostringstream out;
    out << "the change ends inside a pair: byte " << after.size() - end << " of " << after.size()
        << " starts a character before the step, not after it";
    return out.str();
  }
  return {};
}

JournalMark MarkJournal(const document::CEFADDoc& doc) {
  JournalMark mark{doc.undoDepth_, doc.undoWritePos_, doc.undoCurrentRecord_, doc.m_historyIncomplete != 0, {}};
  const std::span<const std::uint8_t> bytes = doc.JournalBytes();
  mark.records.assign(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), doc.undoWritePos_));
  return mark;
}

std::uint32_t UnchangedJournal(const JournalMark& before, const document::CEFADDoc& doc) {
  const std::span<const std::uint8_t> now = doc.JournalBytes();
  const auto [a, b] = std::mismatch(before.records.begin(), before.records.end(), now.begin(), now.end());
  return static_cast<std::uint32_t>(a - before.records.begin());
}

StepUndo UndoOfStep(const JournalMark& before, const document::CEFADDoc& doc) {
  if (doc.m_historyIncomplete != before.incomplete) return {};
  // A step that undid records and wrote others in their place leaves the
  // depth as if it had written fewer on top of what it found: the records
  // it found must still lie where they lay, byte for byte.
  const std::uint32_t unchanged = UnchangedJournal(before, doc);
  if (doc.undoDepth_ > before.depth) {
    const int records = doc.undoDepth_ - before.depth;
    // The step's first keystrokes may also have gone into the record
    // before it (typing merged): undoing its own records then leaves the
    // merged part, which no state before the step shows.
    return {unchanged >= before.writePos ? StepUndo::kBeforeStep : StepUndo::kOnlyRedo, records};
  }
  // The newest record grew, or was undone and another written in its
  // place (which may end where it ended).
  if (doc.undoDepth_ == before.depth && (doc.undoWritePos_ != before.writePos || unchanged < before.writePos) &&
      doc.undoDepth_ > 0)
    return {unchanged >= before.currentRecord ? StepUndo::kRecordStart : StepUndo::kOnlyRedo, 1};
  return {};
}

std::vector<std::string> CheckDocument(const document::CEFADDoc& doc) {
  std::vector<std::string> faults;
  const textcore::LineStore& lines = doc.m_lines;
  if (lines.GetSize() < 1) faults.push_back("the document has no line");
  for (int i = 0; i < lines.GetSize(); ++i) {
    const std::string_view line = lines.GetAt(i);
    if (line.empty() || (line[0] != textcore::LineStore::kHardReturn && line[0] != textcore::LineStore::kSoftReturn)) {
      faults.push_back("line " + std::to_string(i) + " has no line-end byte");
      continue;
    }
    if (line.size() - 1 > static_cast<std::size_t>(textcore::LineStore::kMaxTextBytes))
      faults.push_back("line " + std::to_string(i) + " holds " + std::to_string(line.size() - 1) + " bytes");
    if (std::string pairs = CheckPairs(lines.Text(i)); !pairs.empty())
      faults.push_back("line " + std::to_string(i) + ": " + pairs);
  }

  std::set<std::int32_t> ids;
  for (std::size_t n = 0; n < doc.m_objects.size(); ++n) {
    const pageview::CBaseCom* object = doc.m_objects[n].get();
    if (!object) {
      faults.push_back("page object " + std::to_string(n) + " is null");
      continue;
    }
    if (!ids.insert(object->m_id).second)
      faults.push_back("page object id " + std::to_string(object->m_id) + " is held twice");
    if (const auto* box = dynamic_cast<const pageview::CNPTextBox*>(object)) {
      for (std::size_t l = 0; l < box->m_lines.size(); ++l) {
        std::string_view text = box->m_lines[l];
        if (!text.empty() &&
            (text[0] == textcore::LineStore::kHardReturn || text[0] == textcore::LineStore::kSoftReturn))
          text.remove_prefix(1);
        if (std::string pairs = CheckPairs(text); !pairs.empty())
          faults.push_back("text box " + std::to_string(object->m_id) + " line " + std::to_string(l) + ": " + pairs);
      }
    }
  }

  if (doc.undoDepth_ < 0) faults.push_back("the undo depth is " + std::to_string(doc.undoDepth_));
  for (const auto& entry : doc.m_undoObjects) {
    if (!entry.inDocument || entry.oleItem || entry.references == 0) continue;
    if (!ids.count(entry.objectId))
      faults.push_back("the undo journal counts page object " + std::to_string(entry.objectId) +
                       " as present, the document has none");
  }
  return faults;
}

std::vector<std::string> StoredLines(const document::CEFADDoc& doc) { return {doc.m_lines.begin(), doc.m_lines.end()}; }

ObjectImages PageObjectImages(const document::CEFADDoc& doc, bool keepBytes) {
  ObjectImages images;
  for (const auto& object : doc.m_objects) {
    if (!object) continue;
    ObjectImage image;
    image.id = object->m_id;
    image.bytes = StoredBytes(*object);
    image.size = image.bytes.size();
    // FNV-1a.
    image.digest = 14695981039346656037ull;
    for (std::uint8_t b : image.bytes) image.digest = (image.digest ^ b) * 1099511628211ull;
    if (!keepBytes) image.bytes = {};
    images.push_back(std::move(image));
  }
  // The embedded items, by their numbers above the objects' ids: their
  // place, size, layer and flags and the bytes they keep.
  for (const pageview::StoredOleItem& item : doc.m_oleItems) {
    ObjectImage image;
    image.id = 10000 + item.m_itemNumber;
    for (std::int32_t v : {static_cast<std::int32_t>(item.m_flags), item.m_itemNumber, item.m_page, item.m_layer,
                           item.m_left, item.m_top, item.m_extentX, item.m_extentY})
      for (int k = 0; k < 4; ++k)
        image.bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k)));
    // The bytes as the item stores itself (its record set from its place).
    const std::vector<std::uint8_t> stored = pageview::EmbeddedItemBytes(item);
    image.bytes.insert(image.bytes.end(), stored.begin(), stored.end());
    image.size = image.bytes.size();
    image.digest = 14695981039346656037ull;
    for (std::uint8_t b : image.bytes) image.digest = (image.digest ^ b) * 1099511628211ull;
    if (!keepBytes) image.bytes = {};
    images.push_back(std::move(image));
  }
  std::sort(images.begin(), images.end(), [](const ObjectImage& a, const ObjectImage& b) {
    return std::tie(a.id, a.size, a.digest) < std::tie(b.id, b.size, b.digest);
  });
  return images;
}

ObjectImages ObjectImagesCountingEditors(const document::CEFADDoc& doc) {
  const document::EditorLinesInBoxes editorLines(doc);
  return PageObjectImages(doc, false);
}

std::string UndoneObjectDifference(const ObjectImages& before, const ObjectImages& beforeCounted, bool counting,
                                   const ObjectImages& now, const ObjectImages& nowCounted) {
  // Lines typed into an editor are not the journal's: where none were
  // counted at the state given back (a record begun before they were
  // typed), the boxes come back as they were, the editor keeping its lines.
  counting = counting && beforeCounted != before;
  std::string difference = FirstObjectDifference(counting ? beforeCounted : before, counting ? nowCounted : now);
  if (difference.empty() || counting || beforeCounted == before) return difference;
  return FirstObjectDifference(beforeCounted, now).empty() ? std::string{} : difference;
}

std::string FirstObjectDifference(const ObjectImages& want, const ObjectImages& got) {
  std::ostringstream out;
  const auto name = [](std::int32_t id) {
    return id > 10000 ? "embedded item " + std::to_string(id - 10000) : "page object id " + std::to_string(id);
  };
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    if (i < want.size() && i < got.size() && want[i] == got[i]) continue;
    if (i >= got.size() || (i < want.size() && got[i].id > want[i].id)) {
      out << name(want[i].id) << " is missing";
    } else if (i >= want.size() || got[i].id < want[i].id) {
      out << name(got[i].id) << " is there, want none";
    } else {
      out << name(got[i].id) << " stores other bytes (" << got[i].size << ", want " << want[i].size;
      const std::vector<std::uint8_t>& w = want[i].bytes;
      const std::vector<std::uint8_t>& g = got[i].bytes;
      if (!w.empty() && !g.empty()) {
        std::size_t at = 0;
        while (at < w.size() && at < g.size() && w[at] == g[at]) ++at;
        out << "; the first difference at byte " << at;
      }
      out << ")";
    }
    out << "; " << got.size() << " objects, want " << want.size();
    return out.str();
  }
  return {};
}

bool ObjectImageLost() {
  return document::CommandStatusText().find(platform::Utf8ToGbk("由于Undo数据过多")) != std::string::npos;
}

std::string FirstDifference(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  std::ostringstream out;
  if (want.size() != got.size()) out << got.size() << " lines, want " << want.size() << "; ";
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "<none>";
    const std::string g = i < got.size() ? got[i] : "<none>";
    if (w == g) continue;
    // The bytes around the first that differs (a long line is not shown
    // whole).
    std::size_t at = 0;
    while (at < w.size() && at < g.size() && w[at] == g[at]) ++at;
    const std::size_t from = at > 24 ? at - 24 : 0;
    const auto part = [from](const std::string& s) {
      const std::string shown = Hex(s.substr(std::min(from, s.size()), 64));
      return (from > 0 ? "... " : "") + shown + (s.size() > from + 64 ? "..." : "");
    };
    out << "line " << i << " is [" << part(g) << "] (" << g.size() << " bytes), want [" << part(w) << "] (" << w.size()
        << " bytes), the first difference at byte " << at;
    return out.str();
  }
  return want.size() != got.size() ? out.str() : std::string();
}

std::vector<std::string> CheckUndoRedo(document::CEFADDoc& doc,
                                       const std::function<void(const std::string&, int)>& skip,
                                       const std::set<int>& typedBoxes) {
  std::vector<std::string> faults;
  std::vector<std::vector<std::string>> before;  // the state each undo started from
  std::vector<ObjectImages> objectsBefore;
  std::int32_t line = 0, column = 0;
  const int limit = 100000;
  // An image of a page object dropped from the store leaves the objects
  // as they may rightly differ: from then on only the lines are compared.
  struct KeptStatus {
    std::string text = document::CommandStatusText();
    KeptStatus() { document::CommandStatusText().clear(); }
    ~KeptStatus() { document::CommandStatusText() = text; }
  } kept;
  while (doc.CanUndo() && static_cast<int>(before.size()) < limit) {
    before.push_back(StoredLines(doc));
    // The digests only: a long journal over pictures would keep each
    // picture's bytes once a record. The changed lines of a text box's open
    // editor count as the box's: an undo that takes the box away takes them
    // into it first (nothing typed is lost), and the redo brings the box
    // back with them.
    objectsBefore.push_back(ObjectImagesCountingEditors(doc));
    const std::int32_t depth = doc.undoDepth_;
    doc.Undo(line, column);
    if (doc.undoDepth_ >= depth && doc.CanUndo()) {
      faults.push_back("undo " + std::to_string(before.size()) + " left the depth at " +
                       std::to_string(doc.undoDepth_));
      return faults;
    }
  }
  for (std::size_t n = before.size(); n-- > 0;) {
    if (!doc.CanRedo()) {
      faults.push_back("redo " + std::to_string(before.size() - n) + " of " + std::to_string(before.size()) +
                       ": nothing left to redo");
      return faults;
    }
    doc.Redo(line, column);
    const std::vector<std::string> now = StoredLines(doc);
    if (now != before[n]) {
      faults.push_back("redo " + std::to_string(before.size() - n) + " of " + std::to_string(before.size()) +
                       " differs from the state its undo started from: " + FirstDifference(before[n], now));
      break;
    }
    if (ObjectImageLost()) {
      if (skip) skip("page objects after a redo of the whole journal whose image the store dropped (not compared)", 1);
      continue;
    }
    // Counted as before: an editor still open holds the box's lines.
    const ObjectImages objectsNow = ObjectImagesCountingEditors(doc);
    const std::string objects = FirstObjectDifference(objectsBefore[n], objectsNow);
    if (!objects.empty() && !typedBoxes.empty()) {
      const auto others = [&](ObjectImages images) {
        std::erase_if(images, [&](const ObjectImage& image) { return typedBoxes.count(image.id) != 0; });
        return images;
      };
      if (others(objectsBefore[n]) == others(objectsNow)) {
        if (skip) skip("redos that differ only in boxes whose editors' typed lines an undo took in (not compared)", 1);
        continue;
      }
    }
    if (!objects.empty()) {
      faults.push_back("redo " + std::to_string(before.size() - n) + " of " + std::to_string(before.size()) +
                       " gives other page objects than its undo started from: " + objects);
      break;
    }
  }
  if (!faults.empty()) return faults;
  for (const std::string& f : CheckDocument(doc)) faults.push_back("after undo and redo: " + f);
  return faults;
}

std::vector<std::string> SavedLines(document::CEFADDoc& doc) {
  std::vector<std::string> lines = StoredLines(doc);
  const int last = doc.LastSignificantLine(false);
  lines.resize(static_cast<std::size_t>(std::max(0, last + 1)));
  if (!lines.empty() && !lines.back().empty()) lines.back()[0] = textcore::LineStore::kHardReturn;
  return lines;
}

std::vector<std::string> CheckSaveAndReadBack(document::CEFADDoc& doc, const std::filesystem::path& path,
                                              const SaveCheckHooks& hooks) {
  doc.m_saveFormat = 0;
  const int answersBefore = hooks.answers();
  if (!doc.OnSaveDocument(platform::Utf8ToGbk(path.string()))) {
    if (hooks.answers() == answersBefore) return {"the save failed without a message"};
    return {};
  }
  return CheckReadBack(doc, path, hooks);
}

bool ReadOnItsOwn(document::CEFADDoc& into, const std::filesystem::path& path, const document::CEFADDoc* codingOf,
                  int* problem) {
  // The reading is the walk's own: what it leaves for the program (the view
  // state of a file being opened, load problems for the main window) goes.
  document::ApplicationState& state = document::TheAppState();
  const document::ApplicationState kept = state;
  document::MainWindowQueue& queue = document::TheMainWindowQueue();
  const std::size_t pending = queue.Pending().size();
  // A second start of the program has nothing prepared: whatever an open
  // of the program left in its state (the coding of a coded document opened
  // before among it) is not the reading's.
  state.Reset();
  state.newDocumentTextAreaOnly = kept.newDocumentTextAreaOnly;
  if (codingOf && codingOf->m_fileCoding != 0) {
    document::PreparedCoding coding;
    coding.m_fileCoding = codingOf->m_fileCoding;
    coding.m_fileKey = codingOf->m_fileKey;
    coding.m_password = codingOf->m_password;
    state.preparedCoding = coding;
  }
  const bool opened = into.OnOpenDocument(platform::Utf8ToGbk(path.string()));
  state = kept;
  *problem = 0;
  if (queue.Pending().size() > pending) {
    std::vector<document::MainWindowMessage> all = queue.TakeAll();
    for (std::size_t i = 0; i < pending; ++i) queue.Post(all[i]);
    *problem = static_cast<int>(all[pending].id);
  }
  return opened;
}

std::vector<std::string> CheckReadBack(document::CEFADDoc& doc, const std::filesystem::path& path,
                                       const SaveCheckHooks& hooks) {
  std::vector<std::string> faults;
  document::CEFADDoc back;
  int problem = 0;
  const bool opened = ReadOnItsOwn(back, path, &doc, &problem);
  if (problem != 0)
    faults.push_back("reading the saved file reports a problem (main window message " + std::to_string(problem) + ")");
  if (!opened) {
    faults.push_back("the saved file does not open");
    return faults;
  }
  std::vector<std::string> want = SavedLines(doc);
  const bool textForm = doc.m_fileCoding != document::kCodingLzhuf;
  std::vector<std::string> got = SavedLines(back);
  // A line read from a file of other bytes than text (a Word file opened
  // as text, the four-byte characters of a web page read raw) may hold
  // pairs that are neither a GBK character nor a code of a group. The text
  // forms write such a pair as a code in the old form, which the readers
  // take back as other characters: that line is not compared. A step that
  // makes such a pair in a line without one is reported at its step.
  int leftOut = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const bool neither = textForm && !want[i].empty() && !ScanPairs(std::string_view(want[i]).substr(1)).empty();
    want[i] = AsTheFileHoldsIt(want[i], textForm);
    if (neither && i < got.size()) {
      want[i] = got[i];
      ++leftOut;
    }
  }
  if (leftOut > 0) {
    hooks.log(std::to_string(leftOut) + " line(s) with pairs of neither kind the file cannot hold: not compared");
    if (hooks.skip) hooks.skip("saved lines with pairs of neither kind a file cannot hold (not compared)", leftOut);
  }
  const std::string lines = FirstDifference(want, got);
  if (!lines.empty()) {
    faults.push_back(lines);
    KeepFailedReadBack(path, doc, back);
  }
  // An object marked as anchored whose anchor is gone from the text (its
  // anchor code deleted) is not written with the document. The code counts
  // wherever it stands: with its placeholder deleted before it the object
  // is drawn nowhere, but the code still names it, and it is kept.
  std::set<int> anchors;
  for (int i = 0; i < doc.m_lines.GetSize(); ++i) {
    const std::string_view text = doc.m_lines.Text(i);
    for (std::size_t k = 0; k < text.size(); k += textcore::UnitLength(text, k))
      if (const auto anchor = pageview::ParseObjectAnchorCode(text.substr(k))) anchors.insert(anchor->id);
  }
  std::vector<pageview::CBaseCom*> saved;
  for (const auto& object : doc.m_objects)
    if (object && (!object->IsAnchored() || anchors.count(object->m_id))) saved.push_back(object.get());
  if (saved.size() != doc.m_objects.size() && hooks.log)
    hooks.log(std::to_string(doc.m_objects.size() - saved.size()) +
              " object(s) marked anchored without an anchor: not saved");
  if (back.m_objects.size() != saved.size()) {
    faults.push_back(std::to_string(back.m_objects.size()) + " page objects read back, " +
                     std::to_string(saved.size()) + " saved");
    return faults;
  }
  // The embedded items read back as they were saved (their place, size,
  // layer, flags and bytes).
  {
    ObjectImages want, got;
    for (ObjectImage& image : PageObjectImages(doc))
      if (image.id > 10000) want.push_back(std::move(image));
    std::erase_if(want, [&](const ObjectImage& image) {
      for (const pageview::StoredOleItem& item : doc.m_oleItems)
        if (10000 + item.m_itemNumber == image.id)
          return (item.m_flags & pageview::kObjectAnchored) != 0 && !anchors.count(image.id);
      return false;
    });
    for (ObjectImage& image : PageObjectImages(back))
      if (image.id > 10000) got.push_back(std::move(image));
    if (std::string items = FirstObjectDifference(want, got); !items.empty())
      faults.push_back("the embedded items read back differ: " + items);
  }
  // Each page object read back stores the bytes it was saved from.
  for (std::size_t i = 0; i < saved.size(); ++i) {
    const std::vector<std::uint8_t> savedBytes = StoredBytes(*saved[i]);
    const std::vector<std::uint8_t> read = StoredBytes(*back.m_objects[i]);
    if (savedBytes == read) continue;
    std::size_t at = 0;
    while (at < savedBytes.size() && at < read.size() && savedBytes[at] == read[at]) ++at;
    faults.push_back("page object " + std::to_string(i) + " (id " + std::to_string(saved[i]->m_id) +
                     ") reads back as other bytes: " + std::to_string(read.size()) + " bytes, saved " +
                     std::to_string(savedBytes.size()) + ", the first difference at byte " + std::to_string(at));
    break;
  }
  return faults;
}

// Whether a line-lock key with the caret at this byte (display column)
// of a table row keeps the row's borders where they are. Del shifts the
// text left within its cell only when a vertical table-line character (one
// with an up or a down arm) follows the caret before the end of the line's
// text; on a rule row typed into, with only horizontal lines after the
// caret, it deletes the character and the rest of the row moves left.
// Del-Rt, Del-Lt and Erase-Lt blank or shift within the caret's cell only
// when the caret lies in a cell at least two columns wide (a cell lies
// between table-line characters without an arm towards it); elsewhere they
// delete to the line's end or start.
bool LineLockKeepsBorders(std::string_view key, std::string_view row, std::size_t caretByte, int caretColumn) {
  if (key == "Del") {
    std::size_t end = row.size();
    while (end > 0 && row[end - 1] == ' ') --end;
    if (caretByte >= end) return false;
    const int at = static_cast<int>(caretByte), n = static_cast<int>(end - caretByte);
    return textcore::FindTableLineChar(row, at, n, textcore::kArmUp) >= 0 ||
           textcore::FindTableLineChar(row, at, n, textcore::kArmDown) >= 0;
  }
  return textcore::GetTableCell(row, caretColumn + 1, nullptr, nullptr) >= 2;
}

}  // namespace walk
