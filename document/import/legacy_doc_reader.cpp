#include "document/import/legacy_doc_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "document/files/coded_file_stream.h"
#include "document/import/utf8_text.h"
#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/codes.h"
#include "textcore/conversions.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"

namespace document {

std::uint8_t WindowsSizeTableFlag = 1;

namespace {

using u8 = std::uint8_t;
using textcore::LineStore;

constexpr int kLineCapacity = LineStore::kMaxTextBytes;  // 2010
constexpr int kUtf16PieceBytes = 100;

// The signature of the old header record at offsets 116 to 123.
constexpr u8 kRecordSignature[8] = {0xEF, 0xAD, 0x20, 0x00, 0x19, 0x99, 0x00, 0x01};

bool HasSignature(const u8* record) { return std::memcmp(record + 116, kRecordSignature, 8) == 0; }

const std::string& MarkedTextStart() {
  static const std::string s(OldTextMarkerLine());
  return s;
}

// The text that stands for the note marker line when the notes are kept.
const std::string& KeptNoteLine() {
  static const std::string s = platform::G("^@  注意: 以下为原EFAD2000格式文件中文本框内的文本。");
  return s;
}

const std::string& AmbiguousCodesQuestion() {
  static const std::string s = platform::G(
      "程序无法判定该文档中的某些代码是GBK汉字\n还是EFAD的打印控制码。\n\n"
      "您是否决定将他们按EFAD的打印控制码处理?");
  return s;
}

const std::string& OldSoftReturnQuestion() {
  static const std::string s = platform::G(
      "该文档中存在“崐”和“寠”\n程序无法判定他是GBK汉字\n还是EFAD软回车。\n\n"
      "您是否决定将他按软回车处理?");
  return s;
}

// Reads up to count bytes at the file's current position; never throws.
std::size_t ReadAt(platform::CFile& file, void* out, std::size_t count) {
  try {
    return file.Read(out, count);
  } catch (const platform::CFileException&) {
    return 0;
  }
}

bool SeekTo(platform::CFile& file, std::uint64_t position) {
  try {
    file.Seek(static_cast<std::int64_t>(position), platform::CFile::begin);
    return true;
  } catch (const platform::CFileException&) {
    return false;
  }
}

std::uint64_t PositionOf(platform::CFile& file) {
  try {
    return file.GetPosition();
  } catch (const platform::CFileException&) {
    return 0;
  }
}

std::uint64_t LengthOf(const platform::CFile& file) {
  try {
    return file.GetLength();
  } catch (const platform::CFileException&) {
    return 0;
  }
}

// Bytes of the correction list, read 1024 at a time and bounded by the
// list's length and the file's size.
class ListReader {
 public:
  ListReader(platform::CFile& file, std::uint64_t limit) : file_(file), left_(limit) {}
  bool Next(u8& b) {
    if (pos_ == size_) {
      if (left_ == 0) return false;
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, sizeof buf_));
      size_ = ReadAt(file_, buf_, want);
      pos_ = 0;
      if (size_ == 0) {
        left_ = 0;
        return false;
      }
      left_ -= size_;
    }
    b = buf_[pos_++];
    return true;
  }

 private:
  platform::CFile& file_;
  std::uint64_t left_;
  u8 buf_[1024];
  std::size_t size_ = 0, pos_ = 0;
};

bool IsValidSize(std::int32_t v) { return v >= 30 && v <= 1199; }

// True when the first block is UTF-8 with a character beyond ASCII, allowing
// a character cut at the end of a full block.
bool LooksLikeUtf8Start(std::span<const u8> firstBlock) {
  const Utf8Scan scan = ScanUtf8(firstBlock);
  if (!scan.multiByte) return false;
  if (scan.validLength == firstBlock.size()) return true;
  return firstBlock.size() == 1024 && firstBlock.size() - scan.validLength < 4 &&
         ScanUtf8(firstBlock.subspan(scan.validLength)).validLength == 0 && firstBlock[scan.validLength] >= 0xC2;
}

// Where a text ends without its blanks at the end, found from its end: the
// byte before a run of bytes of 0x80 or above ends a unit, so an even run
// is whole characters, and an odd one ends in a first byte whose second
// byte is the first blank, or, with no blank after it, in a broken
// character (npos).
// runStart: where the run of such bytes that ends the text begins, when
// the caller knows it (npos: found here).
std::size_t EndWithoutBlanks(std::string_view text, std::size_t runStart = std::string::npos) {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t blanks = n;  // where the blanks at the end begin
  while (blanks > 0 && textcore::IsBlank(t[blanks - 1])) --blanks;
  if (blanks < n || runStart == std::string::npos) runStart = textcore::LeadRunStart(t, blanks);
  if (((blanks - runStart) & 1) == 0) return blanks;
  return blanks < n ? blanks + 1 : std::string::npos;
}

// For a line of printable characters and whole two-byte characters, none
// of them the full-width blank: where it ends without its blanks at the
// end. npos for any other line (tabs, control bytes, a broken character),
// which is cleaned first. Walks the characters.
std::size_t WalkedPlainTextEnd(std::string_view text) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20) return std::string::npos;
    if (!textcore::IsTextLeadByte(b)) {
      ++i;
      if (!textcore::IsBlank(b)) end = i;
      continue;
    }
    if (i + 1 >= text.size() || static_cast<unsigned char>(text[i + 1]) < 0x20 ||
        (b == 0xA1 && static_cast<unsigned char>(text[i + 1]) == 0xA1))
      return std::string::npos;
    i += 2;
    end = i;
  }
  return end;
}

// The same without walking the characters of the usual line: one look for
// control bytes, one for the full-width blank (a line with its two bytes
// anywhere is walked), and the units at the end found from the bytes of
// 0x80 or above before them: the byte before such a run ends a unit, so an
// even run is whole characters and an odd one ends in a first byte.
std::size_t PlainTextEnd(std::string_view text) {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  bool control = false;
  bool twoA1 = false;
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes a step: a byte below 0x20 leaves a top bit in `below`;
    // `a1` has the top bit of each place holding 0xA1 (exactly), and two
    // such places side by side, or one at the start after one at the end
    // of the eight before, are the two bytes.
    constexpr std::uint64_t kEach = 0x0101010101010101ULL;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kTop = ~kLow7;
    std::uint64_t below = 0;
    std::uint64_t pairs = 0;
    std::uint64_t lastA1 = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, t + i, 8);
      below |= (w - kEach * 0x20) & ~w & kTop;
      const std::uint64_t x = w ^ (kEach * 0xA1);
      const std::uint64_t a1 = ~(((x & kLow7) + kLow7) | x) & kTop;
      pairs |= (a1 & (a1 >> 8)) | (lastA1 & (a1 << 56));
      lastA1 = a1;
    }
    control = below != 0;
    twoA1 = pairs != 0 || (i < n && (lastA1 >> 63) != 0 && t[i] == 0xA1);
  }
  for (; i < n; ++i) {
    control |= t[i] < 0x20;
    twoA1 |= t[i] == 0xA1 && i + 1 < n && t[i + 1] == 0xA1;
  }
  if (control) return std::string::npos;
  if (twoA1) return WalkedPlainTextEnd(text);
  return EndWithoutBlanks(text);
}

// Line feeds among the bytes, eight bytes a step.
std::size_t CountLineFeeds(const char* bytes, std::size_t n) {
  std::size_t count = 0;
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kFeeds = 0x0A0A0A0A0A0A0A0AULL;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, bytes + i, 8);
      const std::uint64_t x = w ^ kFeeds;  // a line feed becomes a zero byte
      // The top bit of each place is set when the byte is not zero.
      const std::uint64_t nonZero = ((x & kLow7) + kLow7) | x;
      // One in the low bit of each place that was a line feed, summed into
      // the top place by the multiplication.
      const std::uint64_t ones = (~nonZero & ~kLow7) >> 7;
      count += static_cast<std::size_t>((ones * 0x0101010101010101ULL) >> 56);
    }
  }
  for (; i < n; ++i) count += bytes[i] == '\n' ? 1 : 0;
  return count;
}

// How much of a text file is looked at for its line ends before it is
// read: enough for a fair count of its lines, little beside the file.
constexpr std::int64_t kLineSampleBytes = 256 * 1024;

// The lines `left` bytes make when their first `sampled` bytes hold `ends`
// line feeds: exact when the sample is the whole, else reckoned from it
// with an eighth more (a reservation that is too large costs only room that
// is never touched; one that is too small, a growing store). A stretch
// without line feeds is cut into lines of kMaxReadLine bytes; there are
// never more lines than bytes and one.
std::size_t EstimatedLines(std::size_t ends, std::int64_t sampled, std::int64_t left) {
  const auto bytes = static_cast<std::size_t>(std::max<std::int64_t>(0, left));
  const std::size_t cut = bytes / kMaxReadLine + 1;
  if (sampled >= left || sampled <= 0) return std::max(ends + 1, cut);
  const double perByte = static_cast<double>(ends) / static_cast<double>(sampled);
  const auto reckoned = static_cast<std::size_t>(perByte * static_cast<double>(bytes) * 1.125) + 16;
  return std::min(std::max(reckoned, cut), bytes + 1);
}

// Whether some line holds a pair of the old code form (first byte 0x81 to
// 0x9F, second byte 0x80 or above): flag 0x10 of the survey, walked as the
// survey walks (after the line-end byte, up to a zero byte) and stopping
// at the first such pair. Eight single bytes, or four pairs, a step where
// the text allows. A line whose flag in checks is false is known to hold
// none; lines beyond the flags are walked.
bool HasOldFormPair(const LineStore& lines, const std::vector<bool>& checks) {
  const int count = lines.GetSize();
  for (int i = 0; i < count; ++i) {
    lines.PassingLine(i);
    if (static_cast<std::size_t>(i) < checks.size() && !checks[i]) continue;  // known to hold none
    std::string_view text = lines.GetAt(i);
    if (text.empty()) continue;
    text.remove_prefix(1);
    if (const void* zero = std::memchr(text.data(), 0, text.size()))
      text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const auto oldLead = [](unsigned char b) { return static_cast<unsigned char>(b - 0x81) < 0x1F; };
    for (std::size_t k = 0; k + 1 < n;) {
      if (k + 8 <= n) {
        constexpr std::uint64_t kTop = 0x8080808080808080ULL;
        std::uint64_t w;
        std::memcpy(&w, t + k, 8);
        if ((w & kTop) == 0) {  // eight single bytes
          k += 8;
          continue;
        }
        if ((w & kTop) == kTop) {  // four pairs, their second bytes 0x80 or above
          if (oldLead(t[k]) || oldLead(t[k + 2]) || oldLead(t[k + 4]) || oldLead(t[k + 6])) return true;
          k += 8;
          continue;
        }
      }
      if (t[k] < 0x80) {
        ++k;
        continue;
      }
      if (oldLead(t[k]) && t[k + 1] >= 0x80) return true;
      k += 2;
    }
  }
  return false;
}

// Whether the bytes after the 0x1A that ended the text start with three
// more: the end mark of a text the writer kept extension characters in.
bool ThreeEndMarks(const u8* after) { return after[0] == 0x1A && after[1] == 0x1A && after[2] == 0x1A; }

}  // namespace

std::string_view TextBoxNoteMarker() {
  static const std::string marker = [] {
    std::string m = "\x5E\x40\xD7\xFB";
    m += platform::G("注　意:");
    m += "\xD7\xFA";
    m += platform::G("以下为EFAD2000文本框中的文本,");
    m += "\xD7\xFD";
    return m;
  }();
  return marker;
}

LegacyDocReader::LegacyDocReader(textcore::LineStore& lines, CodedFileStream& stream, platform::CFile& file, int ask,
                                 int byteLimit)
    : lines_(lines), stream_(stream), file_(file), ask_(ask), byteLimit_(byteLimit <= 10 ? 0x7FFFFFFE : byteLimit) {}

LegacyDocReader::~LegacyDocReader() = default;

std::uint64_t LegacyDocReader::FileSize() const { return LengthOf(file_); }

void LegacyDocReader::AddLine(std::string& text, int lineResult, std::int64_t length, bool split,
                              std::size_t trimmedEnd, bool oldPairPossible) {
  if (bytesRead_ < byteLimit_) {
    if (carried_.empty() && trimmedEnd != std::string::npos) {
      // The line is a beginning of the text, which holds no pair the whole
      // text does not hold.
      AddTrimmedLine(text, lineResult, length, split, trimmedEnd, std::string::npos, oldPairPossible);
      bytesRead_ += length;
      return;
    }
    if (!carried_.empty()) {
      if (text.size() + carried_.size() <= static_cast<std::size_t>(kLineCapacity) || lines_.IsEmpty()) {
        text.insert(0, carried_);
        length += static_cast<std::int64_t>(carried_.size());
      } else {
        // No room before this piece: the blanks stay at the end of the last.
        const int last = lines_.GetUpperBound();
        lines_.SetAt(last, std::string(lines_.GetAt(last)) + carried_);
      }
      carried_.clear();
    }
    const std::size_t kept = text.size();
    textcore::CutTrailingBlanks(text);
    AddTrimmedLine(text, lineResult, length, split, text.size(), kept);
  }
  bytesRead_ += length;
}

void LegacyDocReader::AddTrimmedLine(const std::string& text, int lineResult, std::int64_t length, bool split,
                                     std::size_t end, std::size_t kept, bool oldPairPossible) {
  if (kept == std::string::npos) kept = text.size();
  // Blanks at the end of a piece the reader split are text of the line;
  // a line end of the file drops them.
  if (split && lineResult == kLineSoft && end < kept) carried_.assign(kept - end, ' ');
  const char lineEnd = lineResult == kLineSoft ? LineStore::kSoftReturn : LineStore::kHardReturn;
  // The reader takes at most 2008 bytes at a time, a line may hold 2010: a
  // piece it cut off at its room and the piece after it are one line again
  // when together they fit one (the program's own files hold such lines;
  // their code stream counts them as one).
  const int last = lines_.GetUpperBound();
  const bool afterRoomPiece = roomPiece_;
  roomPiece_ = split && lineResult == kLineSoft && length + 1 >= static_cast<std::int64_t>(kMaxReadLine);
  if (afterRoomPiece && last >= 0 && lines_.Text(last).size() + end <= static_cast<std::size_t>(kLineCapacity)) {
    std::string joined(1, lineEnd);
    joined += lines_.Text(last);
    joined += std::string_view(text).substr(0, end);
    lines_.SetAt(last, joined);
    split_.back() = split && lineResult == kLineSoft;
    pairChecks_.back() = pairChecks_.back() || oldPairPossible;
    longestLine_ = std::max<std::int64_t>(longestLine_, static_cast<std::int64_t>(joined.size() - 1));
    --linesRead_;
    return;
  }
  lines_.Add(lineEnd, std::string_view(text).substr(0, end));
  split_.push_back(split && lineResult == kLineSoft);
  pairChecks_.push_back(oldPairPossible);
  longestLine_ = std::max<std::int64_t>(longestLine_, length);
}

void LegacyDocReader::RemoveLastLine() {
  lines_.RemoveAt(lines_.GetUpperBound());
  if (!split_.empty()) split_.pop_back();
  if (!pairChecks_.empty()) pairChecks_.pop_back();
  carried_.clear();
}

bool LegacyDocReader::HandleNoteMarker(std::string& text, bool* replaced) {
  if (text.empty() || text[0] != '\x5E') return true;  // the marker's first byte
  const std::string_view marker = TextBoxNoteMarker();
  if (text.size() < marker.size() || std::string_view(text).substr(0, marker.size()) != marker) return true;
  if (keepNotes_) {
    text = KeptNoteLine();
    if (replaced) *replaced = true;
    return true;
  }
  // The section is dropped with the line before it, and the one before
  // that as well when it is empty.
  if (!lines_.IsEmpty()) {
    RemoveLastLine();
    if (!lines_.IsEmpty() && lines_.Text(lines_.GetUpperBound()).empty()) RemoveLastLine();
  }
  skipRest_ = true;
  return false;
}

void LegacyDocReader::ReserveLines() {
  // The store is made big enough for the text at once instead of growing
  // (and moving its lines) as they are read. The file is read once, by the
  // reading itself: the bytes still to come give the text's room (a line
  // keeps its bytes and one line-end byte for the one or two that end it
  // in the file, so they are enough but for tabs that are expanded), and
  // the line ends of their first part the number of lines, reckoned for
  // the whole. Only an estimate: the reading decides, and a store that
  // runs out of room grows as usual.
  try {
    const std::int64_t at = static_cast<std::int64_t>(file_.GetPosition());
    const std::int64_t size = static_cast<std::int64_t>(FileSize());
    const std::int64_t left = std::max<std::int64_t>(0, std::min(byteLimit_ - bytesRead_, size - at));
    std::size_t ends = 0;
    std::int64_t sampled = 0;
    char buffer[65536];
    while (sampled < std::min(left, kLineSampleBytes)) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left - sampled, sizeof buffer));
      const std::size_t got = file_.Read(buffer, want);
      if (got == 0) break;
      ends += CountLineFeeds(buffer, got);
      sampled += static_cast<std::int64_t>(got);
    }
    file_.Seek(at, platform::CFile::begin);
    const std::size_t lines = EstimatedLines(ends, sampled, left);
    const std::size_t want = static_cast<std::size_t>(lines_.GetSize()) + lines;
    const auto text = static_cast<std::size_t>(left);
    if (want < static_cast<std::size_t>(std::numeric_limits<int>::max() / 2)) {
      lines_.ReserveLinesAndBytes(static_cast<int>(want), text);
    } else {
      lines_.ReserveBytes(text);
    }
  } catch (const platform::CFileException&) {}
}

void LegacyDocReader::ReadLines(Path path, bool oldSoftReturns, bool renumber) {
  if (path != Path::Utf16Text) ReserveLines();
  std::string text;
  bool first = true;
  skipRest_ = false;
  linesRead_ = 0;
  while (true) {
    text.clear();
    int r = path == Path::Utf16Text ? stream_.ReadUtf16Line(text, kUtf16PieceBytes)
                                    : stream_.ReadTextLine(text, oldSoftReturns);
    if (r == kLineNone) break;
    if (skipRest_) continue;  // the text-box notes that follow are not kept
    ++linesRead_;
    std::int64_t length = 0;
    switch (path) {
      case Path::OldCodeText: {
        textcore::ExpandTabs(text, kLineCapacity);
        textcore::CleanImportedLine(text);
        UpgradeOldCodeNumbers(text, renumber);
        length = textcore::ConvertOldCodesInLine(text);
        text.resize(static_cast<std::size_t>(length));
        break;
      }
      case Path::Utf16Text:
        if (const std::size_t end = PlainTextEnd(text); end != std::string::npos) {
          length = static_cast<std::int64_t>(text.size());
          AddLine(text, r, length, stream_.lastLineSplit, end);
          continue;
        }
        textcore::ExpandTabs(text, kLineCapacity);
        length = textcore::CleanImportedLine(text);
        break;
      case Path::MarkedText:
        if (first) {  // the marker line
          first = false;
          continue;
        }
        if (!HandleNoteMarker(text)) continue;
        length = static_cast<std::int64_t>(text.size());
        break;
      case Path::GeneralText: {
        const bool scanned = stream_.lastLineScanned;
        bool replaced = false;
        if (!HandleNoteMarker(text, &replaced)) continue;
        // A line of printable characters only needs no tab expanded and
        // nothing cleaned: its blanks at the end are found in the same look.
        // The stream's look at the line's bytes already told whether it
        // holds a control byte, the bytes of the full-width blank or a pair
        // that may be of the old code form, and where its lead bytes at the
        // end begin.
        if (scanned && !replaced) {
          const LineScan& scan = stream_.lastLineScan;
          const std::size_t end = scan.twoA1 ? WalkedPlainTextEnd(text) : EndWithoutBlanks(text, scan.leadRunStart);
          if (end != std::string::npos) {
            length = static_cast<std::int64_t>(text.size());
            AddLine(text, r, length, stream_.lastLineSplit, end, scan.oldLeadPair);
            continue;
          }
        } else if (const std::size_t end = PlainTextEnd(text); end != std::string::npos) {
          length = static_cast<std::int64_t>(text.size());
          AddLine(text, r, length, stream_.lastLineSplit, end);
          continue;
        }
        textcore::ExpandTabs(text, kLineCapacity);
        length = textcore::CleanImportedLine(text);
        break;
      }
      case Path::Big5Text: break;  // read by ReadBig5Text
    }
    AddLine(text, r, length, stream_.lastLineSplit);
  }
  // The room reserved for the text beyond what it took costs nothing, and
  // a text held in a file need not stay in memory.
  lines_.GiveBackSpareRoom();
  lines_.LetGoOfResidentText();
}

void LegacyDocReader::Rewind() {
  SeekTo(file_, 0);
  stream_.DiscardBuffer();
  lines_.RemoveAll();
  split_.clear();
  pairChecks_.clear();
  carried_.clear();
  roomPiece_ = false;
  bytesRead_ = 0;
  longestLine_ = 0;
}

std::string LegacyDocReader::ReadWholeFile() {
  std::string content;
  SeekTo(file_, 0);
  stream_.DiscardBuffer();
  char buffer[65536];
  for (std::size_t got; (got = ReadAt(file_, buffer, sizeof buffer)) > 0;) content.append(buffer, got);
  return content;
}

void LegacyDocReader::ReadUtf8Text(std::string_view content) {
  Rewind();
  SeekTo(file_, FileSize());  // the whole file is read
  Utf8LineReader reader(content);
  std::string text;
  linesRead_ = 0;
  for (int r; (r = reader.ReadLine(text, kUtf16PieceBytes)) != kLineNone; text.clear()) {
    ++linesRead_;
    textcore::ExpandTabs(text, kLineCapacity);
    const std::int64_t length = textcore::CleanImportedLine(text);
    AddLine(text, r, length, reader.lastLineSplit());
  }
  replacedCharacters_ = reader.replaced();
}

void LegacyDocReader::ReReadWithoutOldSoftReturns() {
  Rewind();
  ReadLines(Path::GeneralText, false, false);
}

void LegacyDocReader::ReadBig5Text(const std::filesystem::path& folder, std::string_view name) {
  textcore::CodeConvTable table;
  table.Load(folder, name, textcore::kBig5Table);
  Rewind();
  std::string text;
  linesRead_ = 0;
  while (bytesRead_ < byteLimit_) {
    int r = stream_.ReadTextLine(text, false);
    if (r == kLineNone) break;
    ++linesRead_;
    textcore::ConvertBig5Text(text, table, true);
    textcore::ExpandTabs(text, kLineCapacity);
    std::int64_t length = textcore::CleanImportedLine(text);
    AddLine(text, r, length, stream_.lastLineSplit);
    text.clear();
  }
}

int LegacyDocReader::ConvertAllOldCodes() {
  int total = 0;
  std::string line;  // the line converted, one buffer for all
  for (int i = 0; i < lines_.GetSize(); ++i) {
    lines_.PassingLine(i);
    // Converted in place: the codes keep their two bytes; the text may end
    // earlier (at a zero byte or a broken character) and loses its blanks
    // at the end.
    if (lines_.GetAt(i).empty()) continue;
    line.assign(lines_.GetAt(i));
    int count = 0;
    const int length = textcore::ConvertOldCodesInLine(std::span<char>(line.data() + 1, line.size() - 1), &count);
    // The converted text is whole units without a zero byte; its blanks at
    // the end are found from its end.
    const std::string_view converted = std::string_view(line).substr(1, static_cast<std::size_t>(length));
    std::size_t end = EndWithoutBlanks(converted);
    if (end == std::string::npos) {  // a broken unit, which the conversion never leaves
      std::string text(converted);
      textcore::CutTrailingBlanks(text);
      end = text.size();
    }
    ++end;  // the line-end byte
    total += count;
    if (count == 0 && end == line.size()) continue;  // unchanged
    line.resize(end);
    lines_.SetAt(i, line);
  }
  return total;
}

std::int64_t LegacyDocReader::ReadDocument(std::span<const std::uint8_t> firstBlock, int& type, bool keepNotes,
                                           std::array<std::uint8_t, 128>* recordOut,
                                           const std::filesystem::path& conversionFolder,
                                           std::string_view conversionName) {
  keepNotes_ = keepNotes;
  type = -1;
  WindowsSizeTableFlag = 1;
  const u8* fb = firstBlock.data();
  const std::size_t fbSize = firstBlock.size();

  // The header block of the old code text form; the file is already behind it.
  if (fbSize == 1024 && fb[0] >= 1 && fb[0] <= 4 && fb[1] == 0xFF) {
    ReadLines(Path::OldCodeText, true, fb[0] < 3);
    return kWholeFileText;
  }
  // UTF-16LE with its byte order mark.
  if (fbSize > 4 && fb[0] == 0xFF && fb[1] == 0xFE) {
    SeekTo(file_, 2);
    stream_.DiscardBuffer();
    ReadLines(Path::Utf16Text, false, false);
    return kWholeFileText;
  }
  // EFAD98's marked text.
  if (fbSize > 15 && std::memcmp(fb, MarkedTextStart().data(), 15) == 0) {
    Rewind();
    WindowsSizeTableFlag = 0;
    ReadLines(Path::MarkedText, false, false);
    if (linesRead_ == 0) return kWholeFileText;
    std::uint64_t p = stream_.ReadPosition();
    SeekTo(file_, p);
    stream_.DiscardBuffer();
    return static_cast<std::int64_t>(p);
  }

  // UTF-8 text: its mark, or the whole file valid UTF-8 with a character
  // beyond ASCII. The first block decides before the rest is read.
  if (utf8_ || HasUtf8Mark(firstBlock) || LooksLikeUtf8Start(firstBlock)) {
    std::string content = ReadWholeFile();
    if (utf8_ || IsUtf8Text(std::span(reinterpret_cast<const u8*>(content.data()), content.size()))) {
      ReadUtf8Text(content);
      return kWholeFileText;
    }
  }

  // Everything else is read as text first; what follows the text decides.
  Rewind();
  ReadLines(Path::GeneralText, true, false);
  const std::uint64_t fileSize = FileSize();
  std::uint64_t p = stream_.ReadPosition();
  u8 record[128] = {};
  SeekTo(file_, p);
  std::size_t got = ReadAt(file_, record, 128);

  bool signature = false;
  std::int64_t dosTablePosition = -1;
  if (got == 128 && record[0] == 0xFF && record[1] == 0 && HasSignature(record)) {
    signature = true;
    if (stream_.oldSoftReturnSeen) {
      ReReadWithoutOldSoftReturns();
      p = stream_.ReadPosition();
      SeekTo(file_, p);
      got = ReadAt(file_, record, 128);
      signature = got == 128 && record[0] == 0xFF && record[1] == 0 && HasSignature(record);
    }
    if (signature) {
      if (!(record[115] & 1)) WindowsSizeTableFlag = 0;
      if (record[115] & 2) {
        // The table lies within the record's data; a position outside the
        // file is not used.
        std::uint64_t at = PositionOf(file_) + platform::LoadLe32(record + 124);
        if (at >= 48 && at - 48 + 48 <= fileSize) dosTablePosition = static_cast<std::int64_t>(at - 48);
      }
    }
  }

  // The end of the record's data, never beyond the end of the file.
  std::uint64_t end = p + 128 + platform::LoadLe32(record + 124);
  if (end > fileSize) end = fileSize;
  if (recordOut) {
    recordOut->fill(0);
    std::memcpy(recordOut->data(), record, got);
  }

  // The header record's checks.
  bool valid = got == 128 && record[0] == 0xFF && record[1] == 0;
  if (valid) {
    const int count = static_cast<int>(platform::LoadLe16(record + 2));
    const u8 recordType = record[4];
    // The count is 16 bits: a text of more lines names its count modulo 65536.
    bool countOk = count == (linesRead_ & 0xFFFF);
    if (signature && !countOk)
      countOk = count > linesRead_ || (count == 0x7FFF && record[115] != 0 && recordType == 'Z');
    const std::uint32_t v16 = platform::LoadLe16(record + 16), v18 = platform::LoadLe16(record + 18);
    valid = countOk && (record[5] == 1 || record[5] == 0xFF) && record[6] <= 3 && record[7] != 0 && record[8] != 0 &&
            record[9] != 0 && v16 >= 1 && v16 <= 599 && v18 <= 600;
  }
  if (valid) {
    type = record[4];
    if (type == '5' || type == 'w') {
      SeekTo(file_, p + 128);
      int changed = ReadOldBinaryDocument(file_, lines_, std::span<const u8, 128>(record, 128));
      if (!signature && changed) WindowsSizeTableFlag = 0;
    } else {
      int converted = ConvertAllOldCodes();
      if (!signature && converted > 0) WindowsSizeTableFlag = 0;
    }
    if (signature) {
      if (dosTablePosition >= 0 && SeekTo(file_, static_cast<std::uint64_t>(dosTablePosition))) {
        dosTable_ = std::make_unique<DosSizeTable>(ReadOldSizePairs(file_));
      }
      SeekTo(file_, end);
      stream_.DiscardBuffer();
      return static_cast<std::int64_t>(end);
    }
    SeekTo(file_, p + got);
    return kWholeFileText;
  }

  // No record: a binary part may follow the text.
  SeekTo(file_, p);
  stream_.DiscardBuffer();
  if (FindOldTrailer(file_) >= 0) {
    // The text's end mark of four 0x1A (three after the one that ended the
    // text) says the writer kept GBK extension characters as characters: a
    // template of such text gets a binary part all the same. Its pairs are
    // not codes, and old soft returns are characters too.
    if (got >= 4 && ThreeEndMarks(record)) {
      if (stream_.oldSoftReturnSeen) {
        ReReadWithoutOldSoftReturns();
        p = stream_.ReadPosition();
        SeekTo(file_, p);
        stream_.DiscardBuffer();
      }
      return static_cast<std::int64_t>(p);
    }
    if (ConvertAllOldCodes() > 0) WindowsSizeTableFlag = 0;
    return static_cast<std::int64_t>(p);
  }
  if (!conversionName.empty()) {
    ReadBig5Text(conversionFolder, conversionName);
    return kWholeFileText;
  }
  if (lines_.IsEmpty()) return kWholeFileText;
  // Of the survey of the lines only its flag for old-form pairs counts here.
  const bool oldFormPairs = HasOldFormPair(lines_, pairChecks_);
  if (!oldFormPairs && !stream_.oldSoftReturnSeen) return kWholeFileText;
  if (got == 3 && ThreeEndMarks(record)) {
    if (stream_.oldSoftReturnSeen) ReReadWithoutOldSoftReturns();
    return kWholeFileText;
  }

  // Ambiguous text.
  if (ask_ == 0) {
    ConvertAllOldCodes();
    return kWholeFileText;
  }
  bool asked = false;
  bool convert = true;
  if (oldFormPairs) {
    asked = true;
    convert = platform::AfxMessageBox(AmbiguousCodesQuestion(), platform::MB_YESNO | platform::MB_ICONQUESTION) ==
              platform::IDYES;
  }
  if (convert) {
    ConvertAllOldCodes();
  } else if (stream_.oldSoftReturnSeen) {
    asked = true;
    if (platform::AfxMessageBox(OldSoftReturnQuestion(), platform::MB_YESNO | platform::MB_ICONQUESTION) !=
        platform::IDYES) {
      ReReadWithoutOldSoftReturns();
    }
  }
  return asked ? kAskedAboutCodes : kWholeFileText;
}

std::uint32_t SurveyTextEncoding(const textcore::LineStore& lines, std::uint32_t target, bool noLineEndByte) {
  std::uint32_t flags = 0;
  const int count = lines.GetSize();
  for (int i = 0; i < count; ++i) {
    std::string_view line = lines.GetAt(i);
    std::string_view text = noLineEndByte || line.empty() ? line : line.substr(1);
    for (std::size_t k = 0; k < text.size();) {
      const u8 b0 = static_cast<u8>(text[k]);
      if (b0 == 0) break;
      if (!textcore::IsTextLeadByte(b0)) {
        ++k;
        continue;
      }
      if (k + 1 >= text.size() || text[k + 1] == 0) break;
      const u8 b1 = static_cast<u8>(text[k + 1]);
      k += 2;
      if (b1 >= 0x21 && b1 <= 0x3F) flags |= kSurveyCurrentFormCode;
      else if (b1 == 0x20) flags |= kSurveySecondBlank;
      else if (b0 == 0xFF) flags |= kSurveyLeadFF;
      else if (b0 == 0x80) flags |= kSurveyLead80;
      else if (b0 < 0xA0 && b1 >= 0x80) flags |= kSurveyOldFormPair;
      else if (b1 < 0x20) flags |= kSurveySecondControl;
      else if (b1 == 0x7F || b1 == 0xFF) flags |= kSurveySecond7FOrFF;
      else if (b0 > 0xA0 && b1 > 0xA0) flags |= kSurveyHighPair;
      else flags |= kSurveyOtherPair;
    }
    if (!noLineEndByte && i + 1 < count && !line.empty() && textcore::LineStore::IsSoftReturn(line[0])) {
      flags |= kSurveySoftReturn;
    }
    if (noLineEndByte) flags |= kSurveyCurrentFormCode;
    if (flags == target) break;
  }
  return flags;
}

void UpgradeOldCodeNumbers(std::string& text, bool renumberSizes) {
  for (std::size_t k = 0; k < text.size();) {
    u8 b0 = static_cast<u8>(text[k]);
    if (!textcore::IsTextLeadByte(b0)) {
      if (b0 == 0) break;
      ++k;
      continue;
    }
    if (k + 1 >= text.size()) break;
    u8 b1 = static_cast<u8>(text[k + 1]);
    if (b1 == 0) break;
    if (renumberSizes) {
      if (b0 == 0x92 && b1 >= 0x80 && b1 <= 0x97) text[k + 1] = static_cast<char>(2 * b1 - 0x80);
      else if (b0 == 0x92 && b1 >= 0x98 && b1 <= 0x9F) text[k + 1] = static_cast<char>(b1 + 24);
    } else if (b0 >= 0x9A && b0 <= 0x9E) {
      text[k] = static_cast<char>(b0 + 1);
    }
    k += 2;
  }
}

DosSizeTable ReadOldSizePairs(platform::CFile& file) {
  DosSizeTable table = kDefaultDosSizeTable;
  u8 bytes[48];
  std::size_t got = ReadAt(file, bytes, sizeof bytes);
  for (std::size_t i = 0; i < 16 && 3 * i + 3 <= got; ++i) {
    std::int32_t v = bytes[3 * i] | (bytes[3 * i + 1] << 8) | (bytes[3 * i + 2] << 16);
    if (IsValidSize(v)) table[i] = v;
  }
  return table;
}

DosSizeTable CopyValidSizePairs(std::span<const std::int32_t, 16> source) {
  DosSizeTable table = kDefaultDosSizeTable;
  for (std::size_t i = 0; i < 16; ++i) {
    if (IsValidSize(source[i])) table[i] = source[i];
  }
  return table;
}

std::int64_t FindOldTrailer(platform::CFile& file) {
  const std::uint64_t start = PositionOf(file);
  u8 bytes[24];
  std::size_t got = ReadAt(file, bytes, sizeof bytes);
  SeekTo(file, start);
  std::size_t k = 0;
  while (k < got && k < 20 && bytes[k] == 0x1A) ++k;
  if (k + 4 > got) return -1;
  std::uint32_t v = platform::LoadLe32(bytes + k);
  if (v >= 0xEFADD000u && v <= 0xEFADD0FFu) return static_cast<std::int64_t>(v);
  return -1;
}

int ReadOldBinaryDocument(platform::CFile& file, textcore::LineStore& lines,
                          std::span<const std::uint8_t, 128> record) {
  const std::uint64_t position = PositionOf(file);
  const std::uint64_t fileSize = LengthOf(file);
  // A record with the signature announces the length of its data, which
  // ends with the DOS table when flags bit 1 is set; the list fills the rest.
  // The DOS version's own records announce nothing: their list runs to the
  // end of the file.
  const std::uint64_t rest = position >= fileSize ? 0 : fileSize - position;
  std::uint64_t limit = rest;
  if (HasSignature(record.data())) {
    limit = platform::LoadLe32(record.data() + 124);
    if (record[115] & 2) limit = limit >= 48 ? limit - 48 : 0;
    limit = std::min(limit, rest);
  }
  ListReader list(file, limit);
  int changed = 0;
  int index = 0;
  u8 a = 0;
  while (index < lines.GetSize() && list.Next(a)) {
    if (a < 0x40) {
      index += a;
      continue;
    }
    if (a < 0x80) {
      const int n = a & 0x3F;
      for (int k = 0; k < n && index < lines.GetSize(); ++k, ++index) {
        const char lineEnd = lines.LineEnd(index);
        if (lineEnd != '\0' && lineEnd != LineStore::kSoftReturn) lines.SetLineEnd(index, LineStore::kSoftReturn);
      }
      continue;
    }
    u8 c = 0;
    if (!list.Next(c)) break;
    const std::size_t p = static_cast<std::size_t>(((a & 0x3F) << 5) | (c >> 3));
    const std::size_t n = static_cast<std::size_t>((c & 7) + 1);
    // An empty element is taken as an empty paragraph.
    if (lines.GetAt(index).empty()) lines.SetAt(index, std::string_view(&LineStore::kHardReturn, 1));
    std::string line(lines.GetAt(index));
    const std::size_t length = line.size() - 1;
    if (a & 0x40) {
      std::string bytes;
      for (std::size_t k = 0; k < n; ++k) {
        u8 b = 0;
        if (!list.Next(b)) return changed;
        bytes.push_back(static_cast<char>(b));
      }
      // The record holds codes only, each in its old form: every pair is
      // turned back, also a code of no known group, which the text scan
      // would take for a double-byte character.
      for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) textcore::ConvertOldCode(&bytes[k], &bytes[k]);
      // A line may hold kLineCapacity bytes, its codes included.
      if (length < p) {
        if (p + n <= static_cast<std::size_t>(kLineCapacity)) {
          line.append(p - length, ' ');
          line += bytes;
          lines.SetAt(index, line);
          changed = 1;
        }
      } else if (length + n <= static_cast<std::size_t>(kLineCapacity)) {
        line.insert(1 + p, bytes);
        lines.SetAt(index, line);
        changed = 1;
      }
      continue;
    }
    // Mark record.
    if (p >= length) {
      // Soft spaces at the end of the text: the text part holds them as
      // blanks, which reading cut with the line's trailing blanks. They come
      // back as soft spaces, so a code the list inserts after them follows
      // them at its column.
      if (p + n <= static_cast<std::size_t>(kLineCapacity)) {
        line.append(p - length, ' ');
        line.append(n, static_cast<char>(textcore::kSoftSpace));
        lines.SetAt(index, line);
        changed = 1;
      }
      continue;
    }
    if (line[1 + p] == ' ') {
      for (std::size_t k = 0; k < n && p + k < length && line[1 + p + k] == ' '; ++k) {
        line[1 + p + k] = 0x7F;
        changed = 1;
      }
    } else {
      std::size_t at = 1 + p;
      for (std::size_t k = 0; k < n && at < line.size(); ++k) {
        const u8 ch = static_cast<u8>(line[at]);
        if (!((ch >= 0x21 && ch <= 0x7E) || ch == 0x1B)) break;
        if (line.size() - 1 + 1 > static_cast<std::size_t>(kLineCapacity)) break;  // the line is full
        const char old[2] = {static_cast<char>(textcore::kMaskedClass), static_cast<char>(ch | 0x80)};
        char stored[2];
        textcore::ConvertOldCode(stored, old);
        line[at] = stored[0];
        line.insert(line.begin() + static_cast<std::ptrdiff_t>(at) + 1, stored[1]);
        at += 2;
        changed = 1;
      }
    }
    lines.SetAt(index, line);
  }
  return changed;
}

std::string_view OldTextMarkerLine() {
  static const std::string s = platform::G("\t\t#Warning:EFAD98专用文本,请勿随意修改! Don't Modify.");
  return s;
}

}  // namespace document
