#include "tools/command_walk/doc_checks.h"

#include <cstdint>
#include <set>
#include <sstream>

#include "document/efad_doc.h"
#include "pageobjects/base_com.h"
#include "pageobjects/text_box.h"
#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/line_store.h"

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

std::string Hex(const std::string& s) {
  std::ostringstream out;
  for (unsigned char c : s) out << std::hex << static_cast<int>(c) << ' ';
  return out.str();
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
    const unsigned char b1 = textcore::ByteAt(text, i + 1);
    const char* what = nullptr;
    if (textcore::IsControlCode(b0, b1)) {
      // A code in its current form: one the readers take back as a code.
      char old[2];
      textcore::DecodeControlCode(old, &text[i]);
      const auto codeClass = static_cast<unsigned char>(old[0]);
      const auto parameter = static_cast<unsigned char>(old[1]);
      if (codeClass != textcore::kMaskedClass && textcore::CodeGroupOf(codeClass, parameter) == 0)
        what = "is no known code";
    } else if (!textcore::IsValidGbkChar(b0, b1) && platform::Cp936PairToUnicode(b0, b1) == platform::kNoChar) {
      what = "is no GBK character";
    }
    if (what) {
      std::ostringstream out;
      out << "the pair at byte " << i << " (0x" << std::hex << static_cast<int>(b0) << " 0x" << static_cast<int>(b1)
          << ") " << what;
      return out.str();
    }
    i += 2;
  }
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

std::string FirstDifference(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  std::ostringstream out;
  if (want.size() != got.size()) out << got.size() << " lines, want " << want.size() << "; ";
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "<none>";
    const std::string g = i < got.size() ? got[i] : "<none>";
    if (w == g) continue;
    out << "line " << i << " is [" << Hex(g) << "], want [" << Hex(w) << "]";
    return out.str();
  }
  return want.size() != got.size() ? out.str() : std::string();
}

std::vector<std::string> CheckUndoRedo(document::CEFADDoc& doc) {
  std::vector<std::string> faults;
  std::vector<std::vector<std::string>> before;  // the state each undo started from
  std::int32_t line = 0, column = 0;
  const int limit = 100000;
  while (doc.CanUndo() && static_cast<int>(before.size()) < limit) {
    before.push_back(StoredLines(doc));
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
      return faults;
    }
  }
  for (const std::string& f : CheckDocument(doc)) faults.push_back("after undo and redo: " + f);
  return faults;
}

}  // namespace walk
