// The document's text part: the lines written in the save format and storage
// mode chosen, and read back by recognising the file's coding and form.
#include "document/files/doc_text_part.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/block_codecs.h"
#include "document/files/coded_file_stream.h"
#include "document/files/coded_header.h"
#include "document/files/settings_blobs.h"
#include "document/import/legacy_doc_reader.h"
#include "document/import/rtf_reader.h"
#include "pageobjects/object_text.h"
#include "platform/byte_order.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/fault_plants.h"
#include "platform/launcher.h"
#include "platform/prompter.h"
#include "platform/random.h"
#include "textcore/archive.h"
#include "textcore/codes.h"
#include "textcore/conversions.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"

namespace document {

namespace {

using u8 = std::uint8_t;
using textcore::LineStore;

// The coded stream's buffer for documents: a block holds up to 16376 plain
// bytes.
constexpr int kDocumentStreamBuffer = 16382;
constexpr int kLineCapacity = LineStore::kMaxTextBytes;
// A coded line as stored: the line-end byte and up to 2025 bytes of text.
constexpr int kMaxStoredLine = 2026;
// A last line index above this counts as an extension in SerializeText, which then turns a
// DOS-coded save into an LZHUF one and heads an own text with layout with the marker line. An
// index of exactly 28000 doesn't count.
constexpr int kExtensionLineCount = 28000;

// The third line of the appendix that GetSavedLine builds. Reading the DOS-compatible coded form
// compares as many leading bytes as TextBoxNoteMarker() has to find where the appendix starts, so
// changing those bytes would make the appendix come back as document text.
constexpr u8 kNoteLine[78] = {0x5E, 0x40, 0xD7, 0xFB, 0xD7, 0xA2, 0xA1, 0xA1, 0xD2, 0xE2, 0x3A, 0xD7, 0xFA,
                              0xD2, 0xD4, 0xCF, 0xC2, 0xCE, 0xAA, 0x45, 0x46, 0x41, 0x44, 0x32, 0x30, 0x30,
                              0x30, 0xCE, 0xC4, 0xB1, 0xBE, 0xBF, 0xF2, 0xD6, 0xD0, 0xB5, 0xC4, 0xCE, 0xC4,
                              0xB1, 0xBE, 0x2C, 0xD7, 0xFD, 0xC8, 0xF4, 0xD4, 0xDA, 0xCB, 0xFB, 0xB4, 0xA6,
                              0xD0, 0xDE, 0xB8, 0xC4, 0xB4, 0xCB, 0xCE, 0xC4, 0xBC, 0xFE, 0x2C, 0xC7, 0xEB,
                              0xC9, 0xBE, 0xB3, 0xFD, 0xB4, 0xCB, 0xD7, 0xA2, 0xCA, 0xCD, 0xD0, 0xD0, 0x2E};

// The password up to its first zero byte, or all 36 bytes when there is none. The view points into
// the array, so it must not outlive the array or a change to it.
std::string_view PasswordOf(const std::array<char, 36>& password) {
  return std::string_view(password.data(), strnlen(password.data(), password.size()));
}

// Raw writes of the text part, collected and written in large pieces; the
// first failure is kept and reported by Finish.
class RawWriter {
 public:
  // There is no destructor that drains: a writer dropped without Finish loses up to a piece of
  // buffered bytes. Finish must also come before anything else writes to the same file, or the
  // buffered bytes would land behind the later ones.
  explicit RawWriter(platform::CFile& file) : file_(file) { buffer_.reserve(kPiece + 4096); }
  void Put(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= kPiece) Drain();
  }
  void Put(const void* data, std::size_t size) { Put(std::string_view(static_cast<const char*>(data), size)); }
  void Put32(std::uint32_t v) {
    u8 b[4];
    platform::StoreLe32(b, v);
    Put(b, 4);
  }
  // Writes what is left; throws when any write failed.
  void Finish() {
    // The exception waits until here, so Put can be called in long runs without a test. Finish may
    // be called again later on the same writer; with nothing buffered it writes nothing.
    Drain();
    if (failed_) throw platform::CFileException(platform::CFileException::diskFull, file_.GetFilePath().string());
  }

 private:
  static constexpr std::size_t kPiece = 1 << 16;
  // After a failed write the buffer is still emptied but nothing more goes to the file, so memory
  // stays bounded and no later piece is written behind a gap.
  void Drain() {
    if (!buffer_.empty() && !failed_ && !SafeWrite(file_, buffer_.data(), buffer_.size())) failed_ = true;
    buffer_.clear();
  }
  platform::CFile& file_;
  std::string buffer_;
  bool failed_ = false;
};

// For the coded forms, whose failures show up as a zero header length or a failed Flush rather
// than in RawWriter. The cause given is disk full in either case.
void ThrowWriteFailure(platform::CFile& file) {
  throw platform::CFileException(platform::CFileException::diskFull, file.GetFilePath().string());
}

// Line-end bytes: CR LF for a hard return, CR CR for a soft one.
std::string_view LineEndBytes(bool soft) { return soft ? std::string_view("\r\r", 2) : std::string_view("\r\n", 2); }

// The 16 size pairs as 3 bytes each.
void PutSizePairs3(RawWriter& out, const FontSizeTable& pairs) {
  for (std::int32_t v : pairs) {
    // Low byte first, so 0x012345 becomes 45 23 01. Bits above the 24th are dropped, and the 16
    // values take 48 bytes, the size the writers announce for them.
    const u8 b[3] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16)};
    out.Put(b, 3);
  }
}

// The strings of a rich text graphic's text property: entries of one unused
// byte and a zero-terminated string, the list ended by a zero byte.
std::vector<std::string> RichTextStrings(const pageview::CBaseCom& object) {
  std::vector<std::string> strings;
  int length = 0;
  const u8* blob = object.GetPropertyBlob(pageview::kPropertyShapeTexts, length);
  if (!blob || length <= 0) return strings;
  std::size_t at = 0;
  const auto size = static_cast<std::size_t>(length);
  // For the bytes 07 41 42 00 00, the 07 is stepped over, "AB" is taken and the last zero ends the
  // list. The unused byte must therefore not be zero, and a string without its terminator runs to
  // the end of the blob.
  while (at < size && blob[at] != 0) {
    ++at;
    const std::size_t start = at;
    while (at < size && blob[at] != 0) ++at;
    strings.emplace_back(reinterpret_cast<const char*>(blob + start), at - start);
    ++at;
  }
  return strings;
}

// The first bytes of a file are no text of any form the readers know: a
// NUL, or more control bytes than a text ever holds. The old header block
// and the UTF-16 mark are texts of their own.
bool LooksLikeBinaryData(std::span<const u8> first) {
  // These two openings must be let through before the loop, since UTF-16 text of plain letters has
  // a NUL in every pair and would be taken for binary data.
  if (first.size() >= 2 &&
      ((first[0] >= 1 && first[0] <= 4 && first[1] == 0xFF) || (first[0] == 0xFF && first[1] == 0xFE)))
    return false;
  std::size_t control = 0;
  for (const u8 b : first) {
    if (b == 0) return true;
    // Tab, line feed, carriage return, form feed, 0x1A and 0x1B occur in texts and are not
    // counted.
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1A && b != 0x1B) ++control;
  }
  // More than one byte in 32: of 1024 bytes, 32 control bytes still pass as text and 33 do not. An
  // empty span gives 0 > 0 and so counts as text.
  return control * 32 > first.size();
}

void PostLoadProblem(int messageId) {
  // A preview raises no message. Otherwise the message is left in the application state and a
  // queued command reports it, so loading goes on without waiting for the user.
  if (TheTextReadOptions().previewing) return;
  ApplicationState& app = TheAppState();
  app.loadProblemMessageId = messageId;
  app.loadProblemStyle = platform::MB_ICONEXCLAMATION;
  TheMainWindowQueue().PostCommand(kCommandReportLoadProblem);
}

// A line's text as it is saved: the text itself when every byte of it may
// stand, else a copy in scratch with the bytes that may not removed.
std::string_view SavedText(std::string_view text, std::string& scratch) {
  // Most lines need no copy, so the bytes are first only checked. A lead byte without a partner, a
  // trail byte below 0x40 that forms no control code, or a single byte below 0x20 other than 0x1B
  // ends the check early. The result views either the caller's text or scratch and holds only
  // while that one is unchanged.
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const u8 b0 = static_cast<u8>(text[i]);
    if (textcore::IsTextLeadByte(b0)) {
      if (i + 1 >= n) break;
      const u8 b1 = static_cast<u8>(text[i + 1]);
      if (b1 < 0x40 && !textcore::IsControlCode(b0, b1)) break;
      i += 2;
    } else {
      if (b0 < 0x20 && b0 != 0x1B) break;
      ++i;
    }
    if (i == n) return text;
  }
  if (n == 0) return text;
  scratch.assign(text);
  textcore::RemoveInvalidBytes(scratch);
  return scratch;
}

// The line as the DOS-compatible forms carry it: codes in their old form.
std::string OldFormText(std::string_view text) {
  std::string s(text);
  textcore::ConvertCodesToOldForm(s);
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Queries

int CEFADDoc::HasLayoutData() const {
  // The comparison is with freshly constructed defaults, so a setting put back to its default
  // counts as no layout. Control codes and soft returns in the text are not looked at here;
  // SerializeText adds them from its survey.
  static const PageFormat defaultFormat;
  static const CDocPrintInfo defaultPrintInfo;
  static const DocEditOptions defaults;
  if (!m_pageFormat.IsEqual(defaultFormat)) return 1;
  if (!m_printInfo.IsEqual(defaultPrintInfo, 0)) return 1;
  if (!m_objects.empty() || !m_oleItems.empty()) return 1;
  const bool same = m_rightMargin == defaults.m_rightMargin && m_leftMargin == defaults.m_leftMargin &&
                    m_editOption1 == defaults.m_editOption1 && m_typesetMode == defaults.m_typesetMode &&
                    m_typesetAutoBounds == defaults.m_typesetAutoBounds && m_typesetStyle == defaults.m_typesetStyle &&
                    m_autoCalcDecimals == defaults.m_autoCalcDecimals && m_editOption2 == defaults.m_editOption2 &&
                    m_editOption3 == defaults.m_editOption3 && m_editOption4 == defaults.m_editOption4 &&
                    m_editOption5 == defaults.m_editOption5 && m_autoCalc == defaults.m_autoCalc &&
                    m_tabStops == defaults.m_tabStops;
  return same ? 0 : 1;
}

// Finds the index-th object that has text to save, counting from 0. Returns 1 for a text box,
// whose lines start with their line-end byte, 2 for a rich text graphic, whose strings have no
// such byte, and -1 past the last one. The font number, height, width and colour are set for
// result 2 alone. Callers walk the index up from 0 until -1.
int CEFADDoc::GetTextBoxLines(std::vector<std::string>& lines, int index, int& fontNumber, int& height, int& width,
                              std::uint32_t& colour) const {
  int counted = 0;
  std::vector<std::uint16_t> referenced;
  bool collected = false;
  for (const auto& object : m_objects) {
    if (!object) continue;
    // An object marked anchored whose anchor code left the text is not
    // written, nor is its text.
    if (object->IsAnchored()) {
      // Collecting the ids goes through the document, so it is put off until the first anchored
      // object and done once per call.
      if (!collected) CollectReferencedObjectIds(referenced);
      collected = true;
      const bool named =
          object->m_id > 0 && object->m_id <= 0xFFFF &&
          std::find(referenced.begin(), referenced.end(), static_cast<std::uint16_t>(object->m_id)) != referenced.end();
      if (!named) continue;
    }
    const auto type = object->GetTypeCode();
    const auto* text = dynamic_cast<const pageview::ObjectText*>(object.get());
    if (type == pageview::kObjectTextBox || type == pageview::kObjectNPTextBox) {
      const std::vector<std::string>* boxLines = text ? text->TextBoxLines() : nullptr;
      if (!boxLines) continue;
      // Objects without text were skipped before this count, so the indexes have no gaps and a
      // caller can stop at the first -1.
      if (counted++ == index) {
        lines = *boxLines;
        return 1;
      }
    } else if (type == pageview::kObjectRichGraph) {
      std::vector<std::string> strings = RichTextStrings(*object);
      if (strings.empty()) continue;
      if (counted++ == index) {
        lines = std::move(strings);
        pageview::RichTextFont font = text ? text->TextFont() : pageview::RichTextFont{};
        fontNumber = textcore::ClassifyChineseFont(font.faceName);
        // Numbers above 23 fall back to font 0, so the code later made from this number stays
        // within 0 to 23.
        if (fontNumber > 23) fontNumber = 0;
        height = font.height;
        width = font.width;
        colour = font.colour;
        return 2;
      }
    }
  }
  return -1;
}

// Surveys the lines and then the text boxes, and stops opening boxes once each bit of the mask has
// been found. Bits outside the mask may still be set.
std::uint32_t CEFADDoc::SurveyDocumentText(std::uint32_t mask) const {
  std::uint32_t flags = SurveyTextEncoding(m_lines, mask, false);
  std::vector<std::string> boxLines;
  int font = 0, height = 0, width = 0;
  std::uint32_t colour = 0;
  for (int i = 0; (flags & mask) != mask; ++i) {
    const int kind = GetTextBoxLines(boxLines, i, font, height, width, colour);
    if (kind < 0) break;
    LineStore store;
    for (std::string& l : boxLines) store.Add(std::move(l));
    // The appendix starts the text of a box with font codes that GetSavedLine makes up, so a box
    // means codes in the saved text even when its own lines have none.
    flags |= SurveyTextEncoding(store, mask, kind == 2) | kSurveyCurrentFormCode;
  }
  return flags;
}

// Gives the saved text line by line: the document's lines up to lastLine, then the appendix with
// the text of the boxes. A line comes as its line-end byte followed by the text, and 0 means there
// is none. The appendix is built on the first call past lastLine and kept in state, so one state
// must serve one walk and not be used again after the document changes.
int CEFADDoc::GetSavedLine(std::string& line, int index, SavedLineState& state, int lastLine) const {
  if (index < 0) return 0;
  if (index <= lastLine && index < m_lines.GetSize()) {
    std::string text(m_lines.Text(index));
    textcore::RemoveInvalidBytes(text);
    line.clear();
    line.reserve(text.size() + 1);
    // The last line gets a hard return whatever the store holds, so a saved text doesn't end in
    // the middle of a paragraph and the appendix starts a new one.
    line.push_back(index == lastLine ? LineStore::kHardReturn : m_lines.LineEnd(index));
    line += text;
    return 1;
  }
  if (!state.appendixBuilt) {
    state.appendixBuilt = true;
    std::vector<std::string> boxes;
    std::vector<std::string> items;
    int font = 0, height = 0, width = 0;
    std::uint32_t colour = 0;
    auto hard = [](std::string text) {
      text.insert(text.begin(), LineStore::kHardReturn);
      return text;
    };
    for (int i = 0;; ++i) {
      const int kind = GetTextBoxLines(items, i, font, height, width, colour);
      if (kind < 0) break;
      if (kind == 1) {
        const std::string codes = textcore::MakeFontControlCodes(-32, 0, 0, 0);
        for (std::size_t k = 0; k < items.size(); ++k) {
          const std::string& item = items[k];
          std::string text = item.empty() ? std::string() : item.substr(1);
          textcore::RemoveInvalidBytes(text);
          if (k == 0) text.insert(0, codes);
          const bool last = k + 1 == items.size();
          // The last line of a box ends hard, which keeps the next box from being read as the same
          // paragraph. An empty item has no line-end byte to take over, so it is given a hard
          // return too.
          text.insert(text.begin(), last || item.empty() ? LineStore::kHardReturn : item[0]);
          boxes.push_back(std::move(text));
        }
        continue;
      }
      const std::string codes = textcore::MakeFontControlCodes(height, width, font, colour);
      for (const std::string& s : items) {
        std::string_view input(s);
        std::string piece;
        bool first = true;
        // A string may hold several lines or one too long for a single line. A result of 1 marks a
        // piece that goes on in the next one and gets a soft return; other results end with a hard
        // one.
        for (int r; (r = textcore::ReadGbkLineFromMemory(piece, 1992, input)) >= 0;) {
          textcore::ExpandTabs(piece, kLineCapacity);
          textcore::CleanImportedLine(piece);
          textcore::StripCodesAndTrim(piece);
          textcore::RemoveInvalidBytes(piece);
          textcore::CutTrailingBlanks(piece);
          // The font codes go in after StripCodesAndTrim, which would otherwise take them out
          // again with the codes of the string. They stand on the first piece only and hold for
          // those after it.
          if (first) piece.insert(0, codes);
          first = false;
          piece.insert(piece.begin(), r == 1 ? LineStore::kSoftReturn : LineStore::kHardReturn);
          boxes.push_back(std::move(piece));
          piece.clear();
        }
      }
    }
    if (!boxes.empty()) {
      // The order is an empty line, a separator, the note and a separator. The reader of the
      // DOS-coded form counts on it: on meeting the note it takes back the separator and the empty
      // line already stored.
      const std::string separator = "^@" + std::string(76, '=');
      state.appendix.push_back(hard({}));
      state.appendix.push_back(hard(separator));
      state.appendix.push_back(hard(std::string(reinterpret_cast<const char*>(kNoteLine), sizeof kNoteLine)));
      state.appendix.push_back(hard(separator));
      for (std::string& b : boxes) state.appendix.push_back(std::move(b));
    }
  }
  // With lastLine 9, index 10 gives entry 0. A lastLine of -1, an empty document, lets index 0
  // start the appendix. A negative difference turns into a huge unsigned number and is refused by
  // the next test.
  const auto k = static_cast<std::size_t>(index - std::max(lastLine, -1) - 1);
  if (k >= state.appendix.size()) return 0;
  line = state.appendix[k];
  return 1;
}

// Takes margins and edit options from a 128-byte settings record. Returns -1 when the record
// doesn't belong to this text, otherwise byte 4. The fields are tested in order, and the first one
// out of range ends the work with those before it already applied.
int CEFADDoc::ApplyDosHeader(std::span<const std::uint8_t> header, bool signature) {
  if (header.size() != 128 || header[0] != 0xFF || header[1] != 0) return -1;
  const int count = static_cast<std::int16_t>(platform::LoadLe16(header.data() + 2));
  const int lines = m_lines.GetSize();
  // The recorded count includes the appendix, which is dropped on reading: 120 lines with 6
  // appendix lines are recorded as 126 and read back as 120. A record with the signature may thus
  // count more lines than are stored; one without it must match exactly.
  if (signature ? count < lines : count != lines) return -1;
  const int result = header[4];
  const auto b5 = static_cast<std::int8_t>(header[5]);
  if (b5 != 1 && b5 != -1) return result;
  m_editOption4 = b5 == 1 ? 1 : 0;
  const auto b6 = static_cast<std::int8_t>(header[6]);
  if (b6 < 0 || b6 > 3) return result;
  if (header[7] == 0) return result;
  // Zero means the option was not recorded, which the line above tests. Otherwise the top bit is
  // the value: 0x80 gives 1 and 0x01 gives 0.
  m_editOption3 = header[7] >> 7;
  if (header[8] == 0) return result;
  m_editOption1 = header[8] >> 7;
  if (header[9] == 0) return result;
  m_typesetMode = (header[9] & 0x80) ? 3 : 0;
  const int left = platform::LoadLe16(header.data() + 16);
  if (left < 1 || left > 599) return result;
  m_leftMargin = left;
  const int right = platform::LoadLe16(header.data() + 18);
  if (right <= left || right > 600) return result;
  m_rightMargin = right;
  // The 3 set from byte 9 only stands for "on"; byte 87 then chooses between modes 1 and 2. A mode
  // of 0 is left alone.
  if (m_typesetMode == 3) m_typesetMode = header[87] == 1 ? 1 : 2;
  return result;
}

// Letters A to Z are folded on both sides, so a path differing only in their case counts as open.
// Documents of other classes in the list are passed over, and without a list nothing is open.
bool CEFADDoc::IsPathOpen(std::string_view path) const {
  DocumentList* list = GetDocList();
  if (!list) return false;
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  const std::string wanted = lower(path);
  for (CDocumentBase* d : list->Documents())
    if (dynamic_cast<CEFADDoc*>(d) && lower(d->GetPathName()) == wanted) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// What the uncoded forms need to know before the first byte goes out, since the marker line comes
// at the top of the file and depends on the whole text.
struct TextSurvey {
  int lastLine = 0;
  bool layout = false;
  bool extension = false;
  bool hasCodes = false;
  bool marker = false;
};

}  // namespace

// Loads or saves the text. Saving returns 1 for the coded and separated forms and the own form
// with layout, and -2 for the exports and the own plain form. Loading returns what LoadTextBody
// gives.
int CEFADDoc::SerializeText(textcore::Archive& ar) {
  if (ar.IsLoading()) {
    const int result = LoadTextBody(ar);
    if (m_lines.IsEmpty()) {
      // The document has at least one line after loading, even when the file was empty or failed
      // at its start.
      m_lines.Add(std::string(1, LineStore::kHardReturn));
      m_lines.ResetModifiedRange();
    }
    if (WindowsSizeTableFlag == 0) {
      // LoadTextBody leaves the flag at 0 for a text set with the DOS font sizes. The first page's
      // start state holds a default character size as well, so it is worked out again once the new
      // table is in place.
      m_fontSizeTable = kDosFontSizes;
      if (!m_pages.empty() && m_pages[0]->m_startState) {
        textcore::CarriedAttrState start = *m_pages[0]->m_startState;
        SetDefaultCharSizeInState(start);
        m_pages[0]->m_startState = start;
      }
    }
    return result;
  }

  // RawWriter and the coded streams write to the file directly, so what the archive still buffers
  // must go out first to stay in front of the text.
  ar.Flush();
  platform::CFile& file = ar.GetFile();
  const int l = LastSignificantLine(false);
  RawWriter out(file);

  // Finish throws on a failed write, so the success message in the status line is set only once
  // the bytes are out.
  auto finish = [&](SavedForm form, bool ext, bool codes) {
    out.Finish();
    CommandStatusText() = SaveStatusMessage(form, ext, codes, PasswordOf(m_password) == kNoPassword);
    m_messageShown = 1;
  };

  // Plain exports.
  if (m_saveFormat == 1 || m_saveFormat == 3 || m_saveFormat == 4) {
    const bool unicode = m_saveFormat == 4;
    // Formats 1 and 4 leave out the end of a soft-returned line, so a paragraph becomes one long
    // line; format 3 keeps the line breaks as they are shown.
    const bool joinParagraphs = m_saveFormat != 3;
    const std::string_view crlf16("\r\0\n\0", 4);
    if (unicode) out.Put("\xFF\xFE", 2);
    auto putText = [&](std::string_view text) {
      if (!unicode) {
        out.Put(text);
        return;
      }
      std::u16string wide;
      wide.reserve(text.size());
      for (std::size_t k = 0; k < text.size();) {
        char16_t unit = 0;
        const bool pair = textcore::IsTextLeadByte(text[k]) && k + 1 < text.size();
        // A pair without a Unicode form and a NUL byte are left out. A lead byte at the very end
        // has no partner and is widened as a single byte, so the walk doesn't read past the text.
        if (pair ? textcore::GbkCharToUnicode(unit, &text[k]) == 2 : (unit = static_cast<u8>(text[k])) != 0)
          wide.push_back(unit);
        k += pair ? 2 : 1;
      }
      std::string bytes(2 * wide.size(), '\0');
      for (std::size_t k = 0; k < wide.size(); ++k) platform::StoreLe16(bytes.data() + 2 * k, wide[k]);
      out.Put(bytes);
    };
    auto putLine = [&](std::string_view text, bool soft, bool last) {
      std::string plain;
      textcore::StripControlCodes(plain, text, false);
      putText(plain);
      // The last line gets its line end even after a soft return, so the text boxes that follow
      // don't run into it.
      if (joinParagraphs && soft && !last) return;
      out.Put(unicode ? crlf16 : std::string_view("\r\n", 2));
    };
    for (int i = 0; i <= l && i < m_lines.GetSize(); ++i)
      putLine(m_lines.Text(i), LineStore::IsSoftReturn(m_lines.LineEnd(i)), i == l);
    std::vector<std::string> items;
    int font = 0, height = 0, width = 0;
    std::uint32_t colour = 0;
    bool emptyLineWritten = false;
    auto emptyLineBefore = [&](std::string_view text) {
      // One empty line parts the document from the boxes, written before the first box text that
      // shows something. Blank box lines ahead of it do not trigger it.
      if (emptyLineWritten || textcore::VisibleTrimmedLength(text) == 0) return;
      out.Put(unicode ? crlf16 : std::string_view("\r\n", 2));
      emptyLineWritten = true;
    };
    for (int b = 0;; ++b) {
      const int kind = GetTextBoxLines(items, b, font, height, width, colour);
      if (kind < 0) break;
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (kind == 1) {
          std::string_view item = items[k];
          std::string_view text = item.empty() ? item : item.substr(1);
          emptyLineBefore(text);
          putLine(text, !item.empty() && LineStore::IsSoftReturn(item[0]), k + 1 == items.size());
        } else {
          emptyLineBefore(items[k]);
          putText(items[k]);
          out.Put(unicode ? crlf16 : std::string_view("\r\n", 2));
        }
      }
    }
    // The same four-byte ending the own plain form gets for an extension text. The UTF-16 export
    // goes without it, as loose single bytes would break up its two-byte units.
    if (!unicode && (SurveyDocumentText(kSurveyOldFormPair) & kSurveyOldFormPair)) out.Put("\x1A\x1A\x1A\x1A", 4);
    out.Finish();
    return -2;
  }

  TextSurvey t;
  t.lastLine = l;
  t.layout = HasLayoutData() != 0;
  const std::uint32_t s = SurveyDocumentText(0x5FF);
  t.extension = (s & kSurveyOldFormPair) != 0 || l > kExtensionLineCount;
  t.hasCodes = (s & kSurveyCurrentFormCode) != 0;
  // Codes and soft returns need the forms with layout, so a document with default settings still
  // counts as having one when its text holds either. The own plain form therefore has neither.
  if (s & (kSurveyCurrentFormCode | kSurveySoftReturn)) t.layout = true;
  t.marker = t.extension && t.layout;
  const std::uint8_t flags = DosRecordFlags(m_fontSizeTable, m_dosTable);
  const bool pairs = (flags & kRecordSizePairs) != 0;
  const bool recordCondition = (flags & kRecordBuiltInSizes) || pairs;

  SavedLineState state;
  std::string line;

  // Coded forms.
  if (m_fileCoding > 0) {
    // The change is made in the member, so the document stays LZHUF-coded for later saves too.
    if (t.extension && m_fileCoding != kCodingLzhuf) m_fileCoding = kCodingLzhuf;
    const std::string_view password = PasswordOf(m_password);
    std::array<u8, kCodedHeaderLength> header{};
    std::array<u8, 16> key{};
    if (m_fileCoding == kCodingLzhuf) {
      const std::size_t n = MakeCodedHeader(header, kCodedKindDocument, password, {}, key);
      if (n == 0) ThrowWriteFailure(file);
      out.Put(header.data(), n);
      // The header must be in the file before the stream, which writes to the same file past this
      // writer's buffer, puts out its first block.
      out.Finish();
      m_fileKey = key;
      CodedFileStream stream(kDocumentStreamBuffer, &file, kCodingLzhuf, key);
      // m_fileKey keeps the key for the document; the local copy is wiped as soon as the stream
      // has been set up with it.
      platform::SecureWipe(key.data(), key.size());
      u8 four[4];
      // The index of the last line goes out, not the count: three lines give 2, and an empty
      // document gives -1.
      platform::StoreLe32(four, static_cast<std::uint32_t>(l));
      stream.Write(four, 4);
      // The lines go to the stream in long pieces, whose whole blocks it
      // codes side by side; the plain bytes are wiped before they go.
      constexpr std::size_t kPiece = std::size_t{1} << 20;
      std::vector<u8> piece;
      // The room covers a full piece and one more line with its length. The vector so never grows
      // during the loop, which would leave a copy of plain text behind in freed memory where
      // writePiece cannot wipe it.
      piece.reserve(kPiece + 2 + kLineCapacity + 16);
      auto writePiece = [&] {
        stream.Write(piece.data(), piece.size());
        platform::SecureWipe(piece.data(), piece.size());
        piece.clear();
      };
      for (int i = 0; i <= l && i < m_lines.GetSize(); ++i) {
        const std::string_view stored = m_lines.GetAt(i);
        const std::string_view bytes = stored.empty() ? std::string_view("\n", 1) : std::string_view(stored);
        u8 two[2];
        // The length counts the line-end byte, so a hard-returned "AB" is stored as 03 00 0A 41
        // 42. A stored line of no bytes is written as a lone line end, since the reader refuses a
        // length of 0.
        platform::StoreLe16(two, static_cast<std::uint16_t>(bytes.size()));
        piece.insert(piece.end(), two, two + 2);
        piece.insert(piece.end(), bytes.begin(), bytes.end());
        if (piece.size() >= kPiece) writePiece();
      }
      writePiece();
      const bool builtIn = (flags & kRecordBuiltInSizes) != 0;
      if (!builtIn && !pairs) {
        platform::StoreLe32(four, 0);
        stream.Write(four, 4);
      } else {
        u8 block[4 + 67];
        // The size counts what follows it: a 2-byte value and a flag byte make 3, and 16 pairs of
        // 4 bytes bring it to 67. The value is 1 without pairs and 65 with them, and a value above
        // 1 tells the reader that pairs follow.
        const std::uint32_t size = pairs ? 67 : 3;
        platform::StoreLe32(block, size);
        platform::StoreLe16(block + 4, pairs ? 65 : 1);
        block[6] = builtIn ? 1 : 0;
        for (std::size_t i = 0; pairs && i < 16; ++i)
          platform::StoreLe32(block + 7 + 4 * i, static_cast<std::uint32_t>(m_dosTable[i]));
        stream.Write(block, 4 + size);
      }
      if (!stream.Flush()) ThrowWriteFailure(file);
      finish(SavedForm::kLzhufCoded, t.extension, t.hasCodes);
      return 1;
    }
    // The DOS-compatible coded form.
    const std::size_t n = MakeCodedHeader(header, kCodedKindDos, password, {}, key);
    if (n == 0) ThrowWriteFailure(file);
    out.Put(header.data(), n);
    out.Finish();
    m_fileKey = key;
    CodedFileStream stream(kDocumentStreamBuffer, &file, kCodingDos, key);
    platform::SecureWipe(key.data(), key.size());
    int count = 0;
    std::string text;
    // The count takes in the appendix lines and goes into the settings record, where
    // ApplyDosHeader compares it with the lines read.
    for (int i = 0; GetSavedLine(line, i, state, l); ++i, ++count) {
      std::string saved(std::string_view(line).substr(1));
      // The walk's tests: a code written changed in this form.
      for (std::size_t k = 0; k + 1 < saved.size(); k += textcore::UnitLength(saved, k))
        if (textcore::IsControlCodeAt(saved, k) && platform::IsPlanted("save-code-dos")) {
          saved[k] = static_cast<char>(saved[k] ^ 1);
          break;
        }
      text = OldFormText(saved);
      text += LineStore::IsSoftReturn(line[0]) ? std::string_view("\x8D\x8A", 2) : std::string_view("\r\n", 2);
      stream.Write(text);
    }
    const DosSettingsRecord record =
        MakeDosSettingsRecord(static_cast<std::uint16_t>(count), 'Z', flags, pairs ? 64 : 0);
    stream.Write(record.data(), record.size());
    if (pairs) {
      // The record is flushed out before the 64 bytes of size pairs are written. The reader takes
      // the pairs with ReadByte right after the record, when the record's flags announce them.
      stream.Flush();
      u8 values[64];
      for (std::size_t i = 0; i < 16; ++i)
        platform::StoreLe32(values + 4 * i, static_cast<std::uint32_t>(m_dosTable[i]));
      stream.Write(values, sizeof values);
    }
    if (!stream.Flush()) ThrowWriteFailure(file);
    finish(SavedForm::kDosCoded, t.extension, t.hasCodes);
    return 1;
  }

  const int mode = theAppSettings.storageMode;
  // Separated mode takes this form whenever there is layout. Normal mode takes it for an extension
  // text with layout whose font sizes need a record; other texts go on to the own form below.
  if (t.layout && (mode == kStorageSeparated || (mode == kStorageNormal && t.marker && recordCondition))) {
    // The separated form: the text without codes, then the code stream.
    SeparatedCodeStream codes;
    int count = 0;
    for (int i = 0; GetSavedLine(line, i, state, l); ++i, ++count) {
      // AddLine returns the line without its codes and collects them, so the lines must pass in
      // order and once each, and codes.bytes() is complete only after the loop.
      out.Put(codes.AddLine(line));
      out.Put("\r\n", 2);
    }
    // The record comes before the data it announces, so the size must be known first: the code
    // stream plus 48 bytes when 16 pairs of 3 bytes follow it.
    const std::uint32_t size = static_cast<std::uint32_t>(codes.bytes().size()) + (pairs ? 48 : 0);
    const DosSettingsRecord record = MakeDosSettingsRecord(static_cast<std::uint16_t>(count), 0x35, flags, size);
    out.Put(record.data(), record.size());
    out.Put(codes.bytes());
    if (pairs) PutSizePairs3(out, m_dosTable);
    finish(SavedForm::kSeparated, t.extension, t.hasCodes);
    return 1;
  }

  // The own text form.
  if (t.marker) {
    out.Put(OldTextMarkerLine());
    out.Put("\r\n", 2);
  }
  // Codes stay in their current form only beneath the marker line. An extension text with codes
  // has layout and so has that line; other texts with codes are written in the old form.
  const bool oldForm = !t.extension && t.hasCodes;
  std::string text;
  // The line being written and the one after it, by turns; a document line
  // is read where it is stored unless it needs cleaning.
  struct Slot {
    std::string scratch;
    char end = 0;
    std::string_view body;
  };
  // Line i stands in slot i & 1 and line i + 1 in the other: for i = 3 the current line is slot 1
  // and the next is slot 0. Filling the next slot overwrites the line before the current one,
  // which is already written, so the views in the current slot stay valid.
  Slot slots[2];
  auto take = [&](int i, Slot& slot) {
    if (i <= l && i < m_lines.GetSize()) {
      slot.end = i == l ? LineStore::kHardReturn : m_lines.LineEnd(i);
      slot.body = SavedText(m_lines.Text(i), slot.scratch);
      return true;
    }
    if (!GetSavedLine(slot.scratch, i, state, l)) return false;
    slot.end = slot.scratch[0];
    slot.body = std::string_view(slot.scratch).substr(1);
    return true;
  };
  for (int i = 0, more = take(0, slots[0]); more; ++i) {
    const Slot& current = slots[i & 1];
    const Slot& next = slots[(i + 1) & 1];
    more = take(i + 1, slots[(i + 1) & 1]);
    std::string_view body = current.body;
    if (oldForm) {
      text = OldFormText(body);
      body = text;
    }
    out.Put(body);
    // A reader takes a CR or LF right after a soft return's CR CR as part
    // of it, so an empty soft line's CR CR right after one would lose its
    // first CR, and the line its end: the soft return before an empty soft
    // line ends with an LF, which the reader takes instead.
    const bool soft = LineStore::IsSoftReturn(current.end);
    // At the end of the text the next slot still holds an older line, so more must be tested
    // before next is looked at.
    if (soft && more && next.body.empty() && LineStore::IsSoftReturn(next.end)) out.Put("\r\r\n", 3);
    else out.Put(LineEndBytes(soft));
  }
  if (t.layout) {
    if (recordCondition) {
      // The first 125 bytes of the record go out, then a 4-byte size of what follows: 48 for 16
      // pairs of 3 bytes, or 0.
      const DosSettingsRecord record = MakeDosSettingsRecord(0x7FFF, 'Z', flags, 0);
      out.Put(record.data(), 125);
      out.Put32(pairs ? 48 : 0);
      if (pairs) PutSizePairs3(out, m_dosTable);
    } else {
      out.Put("\x1A", 1);
    }
    finish(SavedForm::kOwnWithLayout, t.extension, t.hasCodes);
    return 1;
  }
  if (t.extension) out.Put("\x1A\x1A\x1A\x1A", 4);
  finish(SavedForm::kOwnPlain, t.extension, t.hasCodes);
  return -2;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// Reads exactly count decoded bytes; false on a short read or a damaged block.
bool ReadCoded(CodedFileStream& stream, void* to, std::size_t count) {
  return stream.Read(to, count) == count && !stream.dataError;
}

void SeekFile(platform::CFile& file, std::uint64_t position, CodedFileStream& stream) {
  try {
    file.Seek(static_cast<std::int64_t>(position), platform::CFile::begin);
  } catch (const platform::CFileException&) {}
  // What the buffer holds belongs to the old position, so it is dropped even if the seek failed.
  // Reading then goes on from wherever the file stands.
  stream.DiscardBuffer();
}

}  // namespace

// Reads the text into m_lines and finds its form by the coding, the extension and the first bytes.
// A result of 0 or more from the coded forms is the file position behind the text, cut to the
// range of an int. Negative results mean no such position: -1 for a file that cannot be queried,
// -2 for a text alone, -3 or -4 for converted texts by the typesetting option, and -5 for plain
// text or Big5 reading.
int CEFADDoc::LoadTextBody(textcore::Archive& ar) {
  ar.Flush();
  platform::CFile& file = ar.GetFile();
  const TextReadOptions& options = TheTextReadOptions();
  std::uint64_t start = 0;
  std::uint64_t fileLength = 0;
  try {
    start = file.GetPosition();
    fileLength = file.GetLength();
  } catch (const platform::CFileException&) {
    return -1;
  }
  WindowsSizeTableFlag = 1;

  // The foreign text forms below are read as the other program's file: a
  // save in the own form under its name would be read back in that form
  // again, and the codes and characters the text part leaves to the binary
  // part would be lost. Saving asks for a name and type instead.
  if (options.binaryView) {
    m_longestLine = 120;
    ReadHexView(file, m_lines);
    m_foreignForm = 1;
    return -2;
  }
  if (options.converterOutput) {
    const std::string name = [&] {
      std::string n = options.converterName;
      for (char& c : n)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      return n;
    }();
    if (name.find("xls") != std::string::npos || name.find("xlm") != std::string::npos) return -2;
    return options.typesetAfterForeign ? -4 : -3;
  }

  CodedFileStream stream(kDocumentStreamBuffer, &file);
  std::string text;

  // The DOS-compatible coded form.
  if (m_fileCoding == kCodingDos) {
    // The first line is the coded file's header and stays uncoded. The stream has read ahead past
    // it, so the file is put back to where the line ended before decoding is switched on.
    if (stream.ReadTextLine(text, false) == kLineNone) return -2;
    SeekFile(file, stream.ReadPosition(), stream);
    stream.SetCoding(kCodingDos, m_fileKey);
    bool skipping = false;
    // The last line is a piece the reader cut off at its room (2008 bytes):
    // with the next piece it is one line again when both fit one.
    bool roomPiece = false;
    const std::string_view note(reinterpret_cast<const char*>(kNoteLine), TextBoxNoteMarker().size());
    for (int r; (r = stream.ReadCodedLine(text)) != kLineNone; text.clear()) {
      const bool afterRoomPiece = roomPiece;
      roomPiece = stream.lastLineSplit && text.size() + 1 >= kMaxReadLine;
      // Lines behind the note are still read, though not stored, because the settings record
      // follows the last of them and must be reached.
      if (skipping) continue;
      if (std::string_view(text).substr(0, note.size()) == note) {
        if (!m_lines.IsEmpty()) {
          // This is the separator above the note; the empty line before it goes next. Both belong
          // to the appendix and would otherwise grow by a pair with each save and load.
          m_lines.RemoveAt(m_lines.GetUpperBound());
          if (!m_lines.IsEmpty() && m_lines.Text(m_lines.GetUpperBound()).empty())
            m_lines.RemoveAt(m_lines.GetUpperBound());
        }
        skipping = true;
        continue;
      }
      textcore::ExpandTabs(text, kLineCapacity);
      textcore::CleanImportedLine(text);
      textcore::ConvertOldCodesInLine(text);
      // Blanks at the end of a cut-off piece are inside the line and must stay until the next
      // piece is joined.
      if (!roomPiece) textcore::CutTrailingBlanks(text);
      const char lineEnd = r == kLineSoft ? LineStore::kSoftReturn : LineStore::kHardReturn;
      if (afterRoomPiece && !m_lines.IsEmpty() &&
          m_lines.Text(m_lines.GetUpperBound()).size() + text.size() <= static_cast<std::size_t>(kLineCapacity)) {
        // The joined line takes the end of the later piece, where the real return was read. Its
        // first byte is that line end, which is why the longest line is measured one shorter.
        std::string joined(1, lineEnd);
        joined += m_lines.Text(m_lines.GetUpperBound());
        joined += text;
        if (!roomPiece) textcore::CutTrailingBlanks(joined);
        m_longestLine = std::max<std::int32_t>(m_longestLine, static_cast<std::int32_t>(joined.size() - 1));
        m_lines.SetAt(m_lines.GetUpperBound(), joined);
        continue;
      }
      if (afterRoomPiece && !m_lines.IsEmpty()) {
        // Not joined: the piece before keeps no blanks at its end.
        std::string before(m_lines.GetAt(m_lines.GetUpperBound()));
        textcore::CutTrailingBlanks(before);
        m_lines.SetAt(m_lines.GetUpperBound(), before);
      }
      m_longestLine = std::max<std::int32_t>(m_longestLine, static_cast<std::int32_t>(text.size()));
      text.insert(text.begin(), lineEnd);
      m_lines.Add(std::move(text));
    }
    std::array<u8, 128> header{};
    for (u8& b : header) b = stream.ReadByte();
    // This form uses the DOS font sizes unless a signed record says that the built-in table was in
    // use.
    WindowsSizeTableFlag = 0;
    static constexpr u8 kSignature[6] = {0xEF, 0xAD, 0x20, 0x00, 0x19, 0x99};
    const bool signature = std::memcmp(header.data() + 116, kSignature, 6) == 0;
    if (signature) {
      if (header[115] & kRecordBuiltInSizes) WindowsSizeTableFlag = 1;
      if (header[115] & kRecordSizePairs) {
        std::array<std::int32_t, 16> values{};
        for (std::int32_t& v : values) {
          u8 b[4];
          for (u8& x : b) x = stream.ReadByte();
          v = static_cast<std::int32_t>(platform::LoadLe32(b));
        }
        m_dosTable = CopyValidSizePairs(values);
      }
    }
    const int applied = ApplyDosHeader(header, signature);
    m_lines.ResetModifiedRange();
    if (applied < 0 || !signature) return -2;
    // The position counts only when the record was signed and fitted the text; otherwise the lines
    // are kept as a text alone.
    return static_cast<int>(std::min<std::uint64_t>(file.GetPosition(), 0x7FFFFFFF));
  }

  // The LZHUF coded form.
  if (m_fileCoding == kCodingLzhuf) {
    SeekFile(file, start + kCodedHeaderLength, stream);
    stream.SetCoding(kCodingLzhuf, m_fileKey);
    // Lines read before the damage are kept, so the user sees the sound part together with the
    // message. Outside a preview the message is posted as well.
    auto fail = [&] {
      m_lines.ResetModifiedRange();
      PostLoadProblem(158);
      return -2;
    };
    u8 four[4];
    if (!ReadCoded(stream, four, 4)) return fail();
    const auto last = static_cast<std::int32_t>(platform::LoadLe32(four));
    // -1 is a valid last index and stands for no lines; the loop below then doesn't run.
    if (last < -1) return fail();
    std::string stored;
    for (std::int32_t i = 0; i <= last; ++i) {
      u8 two[2];
      if (!ReadCoded(stream, two, 2)) return fail();
      const int n = platform::LoadLe16(two);
      // The length includes the line-end byte, so 1 is an empty line and 2026 the longest one. A
      // length outside this range means the data are damaged, and reading on would take text bytes
      // for lengths.
      if (n < 1 || n > kMaxStoredLine) return fail();
      stored.resize(static_cast<std::size_t>(n));
      if (!ReadCoded(stream, stored.data(), stored.size())) return fail();
      // Only the low four bits are compared, so 0x0D and 0x8D both pass while 0x20 fails.
      const u8 end = static_cast<u8>(stored[0]) & 0x0F;
      if (end != 0x0A && end != 0x0D) return fail();
      text.assign(stored, 1);
      textcore::RemoveInvalidBytes(text);
      if (text.size() > static_cast<std::size_t>(kLineCapacity)) {
        // A longer line than the store keeps: cut on a character boundary.
        std::size_t cut = textcore::UnitStartAt(text, kLineCapacity);
        text.resize(cut);
      }
      m_longestLine = std::max<std::int32_t>(m_longestLine, static_cast<std::int32_t>(text.size()));
      text.insert(text.begin(), stored[0]);
      m_lines.Add(std::move(text));
      text.clear();
    }
    WindowsSizeTableFlag = 0;
    if (!ReadCoded(stream, four, 4)) return fail();
    std::uint32_t left = platform::LoadLe32(four);
    if (left > fileLength) return fail();  // more than the whole file holds
    std::vector<u8> piece;
    bool first = true;
    while (left > 0) {
      // The settings are read in pieces no longer than a line. Only the first piece is looked at;
      // the rest is read and dropped, which brings the stream to the end of the part whatever its
      // size.
      const std::size_t take = std::min<std::uint32_t>(left, kLineCapacity);
      piece.resize(take);
      if (!ReadCoded(stream, piece.data(), take)) return fail();
      // With 67 bytes, the value is 65, byte 2 carries the flag and the pairs fill bytes 3 to 66.
      // With 3 bytes the value is 1 and the flag alone counts.
      if (first && take > 2) {
        const std::uint16_t value = platform::LoadLe16(piece.data());
        if (value != 0) {
          if (piece[2] & 1) WindowsSizeTableFlag = 1;
          // The size pairs follow whenever the value announces them, also
          // with the DOS font-size table.
          if (value > 1 && take >= 3 + 64) {
            std::array<std::int32_t, 16> values{};
            for (std::size_t i = 0; i < 16; ++i)
              values[i] = static_cast<std::int32_t>(platform::LoadLe32(piece.data() + 3 + 4 * i));
            m_dosTable = CopyValidSizePairs(values);
          }
        }
      }
      first = false;
      left -= static_cast<std::uint32_t>(take);
    }
    m_lines.ResetModifiedRange();
    try {
      return static_cast<int>(std::min<std::uint64_t>(file.GetPosition(), 0x7FFFFFFF));
    } catch (const platform::CFileException&) {
      return -2;
    }
  }

  // The oldest coded documents: every line scrambled.
  if (m_fileCoding == kCodedKindOldest && !PasswordOf(m_password).empty()) {
    if (stream.ReadTextLine(text, false) == kLineNone) return -2;
    for (int r; (r = stream.ReadTextLine(text, false)) != kLineNone; text.clear()) {
      // The scrambling covers tabs and codes too, so it must be undone before the line is
      // expanded, cleaned and converted.
      ScrambleText(text, m_fileKey[0]);
      textcore::ExpandTabs(text, kLineCapacity);
      textcore::CleanImportedLine(text);
      textcore::ConvertOldCodesInLine(text);
      textcore::CutTrailingBlanks(text);
      m_longestLine = std::max<std::int32_t>(m_longestLine, static_cast<std::int32_t>(text.size()));
      text.insert(text.begin(), r == kLineSoft ? LineStore::kSoftReturn : LineStore::kHardReturn);
      m_lines.Add(std::move(text));
    }
    const std::uint64_t after = stream.ReadPosition();
    // The record is read straight from the file, not through the stream, so the file must first go
    // back from the stream's read-ahead to the end of the text.
    SeekFile(file, after, stream);
    std::array<u8, 128> header{};
    std::size_t got = 0;
    try {
      got = file.Read(header.data(), header.size());
    } catch (const platform::CFileException&) {}
    // A short or unfitting record leaves the text as read. Only a fitting one lets the binary part
    // behind it be tried, and only success there selects the DOS font sizes.
    if (got == header.size() && ApplyDosHeader(header, false) >= 0) {
      if (ReadOldBinaryDocument(file, m_lines, header)) WindowsSizeTableFlag = 0;
    }
    m_lines.ResetModifiedRange();
    return -2;
  }

  // Plain files: RTF, HTML, form data, or the reader of plain and older texts.
  std::vector<u8> first(1024);
  std::size_t got = 0;
  try {
    got = file.Read(first.data(), first.size());
  } catch (const platform::CFileException&) {
    got = 0;
  }
  first.resize(got);
  // Leading blanks and control bytes are skipped for at most 1000 bytes. A full read of 1024 thus
  // leaves 24 or more, enough for the tests below, which want more than 12.
  std::size_t skip = 0;
  while (skip < got && skip < 1000 && first[skip] <= 32) ++skip;
  const std::string_view rest(reinterpret_cast<const char*>(first.data()) + skip, got - skip);
  // A class given in the options goes before the one of the file name. RTF and HTML need both the
  // class and the right first bytes, so a renamed text falls through to the reader at the end.
  const int extensionClass =
      options.extensionClass >= 0 ? options.extensionClass : ExtensionClassOf(file.GetFilePath().string());
  // Finding the form has moved the file by up to 1024 bytes, so the readers below that take the
  // stream need it back at the start.
  auto rewind = [&] { SeekFile(file, start, stream); };

  if (rest.size() > 12 && rest.substr(0, 5) == "{\\rtf" && extensionClass == kExtensionRtf) {
    rewind();
    // With the plain text option the RTF source itself is shown and marked as a foreign form;
    // otherwise RtfReader converts it and the result tells the caller whether to typeset.
    if (options.plainText) {
      ReadRawRtfText(stream, m_lines, m_longestLine);
      m_lines.ResetModifiedRange();
      m_foreignForm = 1;
      return -2;
    }
    std::string conversionName;
    std::filesystem::path folder;
    if (options.convertBig5) {
      conversionName = std::string(textcore::kConversionDataFile);
      folder = platform::ProgramFolder();
    }
    int longest = m_longestLine;
    RtfReader reader(&stream, nullptr, m_lines, &longest, std::clamp(options.rtfMode, 0, 2));
    reader.Read(conversionName, folder);
    m_longestLine = longest;
    m_lines.ResetModifiedRange();
    return options.typesetAfterForeign ? -4 : -3;
  }
  if (rest.size() > 12 && rest[0] == '<' && extensionClass == kExtensionHtml) {
    rewind();
    ReadRawHtmlText(stream, m_lines, m_longestLine, options.convertBig5);
    m_lines.ResetModifiedRange();
    m_foreignForm = 1;
    return -2;
  }
  // Form data is recognised by its extension class alone, without a look at the content.
  if (extensionClass == kExtensionAtt && !options.plainText) {
    rewind();
    ReadFormDataText(stream, m_lines, m_longestLine);
    m_lines.ResetModifiedRange();
    m_foreignForm = 1;
    return -2;
  }

  std::int64_t r = 0;
  int type = -1;
  std::array<u8, 128> record{};
  {
    LegacyDocReader reader(m_lines, stream, file, options.previewing ? 0 : 1, 0);
    r = reader.ReadDocument(first, type, options.plainText, &record,
                            options.convertBig5 ? platform::ProgramFolder() : std::filesystem::path(),
                            options.convertBig5 ? textcore::kConversionDataFile : std::string_view());
    m_longestLine = std::max(m_longestLine, reader.longestLine());
    // The table is reached through a pointer got from the reader, so it is copied while the reader
    // still exists, before the block ends.
    if (const DosSizeTable* table = reader.dosTable()) std::copy(table->begin(), table->end(), m_dosTable.begin());
  }
  // Bytes of no known form read as text: the user learns that what is shown
  // is not the document's true content.
  if (type <= 0 && r < 0 && !options.plainText && !options.convertBig5 && LooksLikeBinaryData(first))
    PostLoadProblem(158);
  // Results below -2 become -2, so they cannot be mistaken for the -3, -4 and -5 returned on
  // purpose.
  const int result = static_cast<int>(std::clamp<std::int64_t>(r, -2, 0x7FFFFFFF));
  if (type > 0) {
    // A negative result leaves the settings record unused so far, so its margins and options are
    // taken here. It counts as unsigned, and its line count must match exactly.
    if (r < 0) ApplyDosHeader(record, false);
    m_lines.ResetModifiedRange();
    return options.plainText && r >= 0 ? -5 : (r == kAskedAboutCodes ? -2 : result);
  }
  if (options.plainText) {
    WindowsSizeTableFlag = 1;
    return r >= 0 || options.convertBig5 ? -5 : -2;
  }
  if (options.convertBig5) {
    WindowsSizeTableFlag = 1;
    return -5;
  }
  m_lines.ResetModifiedRange();
  // The answer about codes changes how the text is to be taken, so the layout is reset and the
  // views are redrawn before the text is returned as a text alone.
  if (r == kAskedAboutCodes) {
    ResetLayout();
    UpdateAllViews();
    return -2;
  }
  return result;
}

}  // namespace document
