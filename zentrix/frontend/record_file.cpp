/*
 * Reads and writes files of comma-separated items, which are numbers, quoted texts or empty.
 * RecordReader takes the file in pieces of 64 KiB: HoldLine() brings the rest of the current line
 * into the buffer, and Next() then cuts one item from it without reading further. RecordWriter
 * gathers its lines in memory and passes them to an output piece by piece or saves them whole.
 * File names arrive in GBK, are turned into UTF-8 and are looked up without regard to case. The
 * Gbk functions at the end count characters where the strings count bytes.
 */
#include "zentrix/frontend/record_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/cp936.h"
#include "platform/files.h"

namespace zentrix {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the number that starts at s[0] (sign, digits, one ".", an
// exponent when digits follow it); 0 when no digit is there.
std::size_t NumberLength(std::string_view s) {
  // "12.5e3m" gives 6, "12.5e" gives 4 and "-." gives 0.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    // A second index looks ahead, so that an "e" without digits behind it stays outside the
    // number: "5e+" has length 1.
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  return i;
}

double ParseNumber(std::string_view s) {
  // from_chars takes no leading '+'.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    bool neg = !s.empty() && s[0] == '-';
    // Too large reads as the largest value; too small as 0.
    std::size_t e = s.find_first_of("eE");
    bool bigExp = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] != '-';
    // from_chars leaves v unchanged when the value is out of range, so the sign of the exponent
    // decides: "-1e400" becomes minus infinity and "1e-400" becomes 0.
    v = bigExp ? (neg ? -HUGE_VAL : HUGE_VAL) : 0.0;
  } else if (r.ec != std::errc()) {
    v = 0;
  }
  return v;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A two-byte character starts with a lead byte of the code page.
std::size_t CharBytes(std::string_view s, std::size_t i) {
  // A lead byte at the very end counts as one byte, so that stepping through a text cannot run
  // past it.
  return platform::IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// Byte offset of character position p (from 1); s.size() beyond the end.
std::size_t OffsetOfChar(std::string_view s, std::size_t p) {
  // The walk has to begin at the start of the text, because the second byte of a pair can look
  // like a letter. With one two-byte character before "A", position 2 is at byte 2 and position 3
  // at byte 3.
  std::size_t i = 0;
  for (std::size_t c = 1; c < p && i < s.size(); ++c) i += CharBytes(s, i);
  return std::min(i, s.size());
}

std::string Utf8Name(std::string_view gbkName) { return platform::GbkToUtf8(gbkName); }

// `utf8Name` in `folder` without regard to case: in the run's listing when
// one is in force, else on disk.
std::optional<std::filesystem::path> FindNoCase(const std::filesystem::path& folder, std::string_view utf8Name) {
  if (FolderListing* listing = FolderListing::For(folder)) {
    if (auto name = listing->Find(utf8Name)) return folder / *name;
    // The listing's answer is final and the disk is not asked. Code that makes or removes files
    // during a run must therefore report it through NoteAdded() or NoteRemoved().
    return std::nullopt;
  }
  return platform::FindFileNoCase(folder, utf8Name);
}

// Serves as the size of one read and also as the amount at which a RecordWriter passes its bytes
// on.
constexpr std::size_t kReadPiece = 1 << 16;

}  // namespace

Item Item::MakeNumber(double v) {
  Item it;
  it.kind = ItemKind::Number;
  it.number = v;
  it.text = FormatNumber(v);
  return it;
}

Item Item::MakeText(std::string t) {
  Item it;
  it.kind = ItemKind::Text;
  it.text = std::move(t);
  return it;
}

double Item::Value() const {
  switch (kind) {
    case ItemKind::Number: return number;
    // A text counts with the number it begins with, so "12km" gives 12 and "K12" gives 0.
    case ItemKind::Text: return NumericValue(text);
    case ItemKind::Empty: break;
  }
  return 0;
}

bool operator==(const Item& a, const Item& b) {
  if (a.kind != b.kind) return false;
  // Numbers are compared by value, so the spellings 1.50 and 1.5 are equal. The number 1 and the
  // text "1" differ by kind.
  if (a.kind == ItemKind::Number) return a.number == b.number;
  return a.text == b.text;
}

double NumericValue(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  std::size_t n = NumberLength(text);
  if (n == 0) return 0;
  return ParseNumber(text.substr(0, n));
}

// Unlike NumericValue(), this wants the whole text to be a number: "12 m" has the value 12 but is
// no number text.
bool IsNumberText(std::string_view text) {
  text = Trim(text);
  std::size_t n = NumberLength(text);
  return n != 0 && n == text.size();
}

std::string FormatNumber(double v) {
  if (v == 0 || std::isnan(v)) return "0";  // no "-0"
  // A value beyond the largest number is written as the largest one, which
  // reads back as a number again.
  if (std::isinf(v)) v = std::copysign(std::numeric_limits<double>::max(), v);
  char buf[64];
  // Fifteen digits hide the rounding of sums: 0.1 + 0.2 is written as 0.3. Large values take an
  // exponent, such as 1e+15, which NumberLength() accepts.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
}

std::optional<RecordReader> RecordReader::Open(const std::filesystem::path& folder, std::string_view name) {
  auto found = FindNoCase(folder, Utf8Name(name));
  if (!found) return std::nullopt;
  return OpenPath(*found);
}

std::optional<RecordReader> RecordReader::OpenPath(const std::filesystem::path& path) {
  std::error_code ec;
  // Opening a directory for reading can succeed, so anything but a regular file is turned away
  // first.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  RecordReader reader;
  reader.file_.reset(f);
  return reader;
}

bool RecordReader::More() {
  if (!file_) return false;
  // Let go of what has been read when it is most of the buffer.
  if (pos_ > 0 && pos_ >= bytes_.size() / 2) {
    // Cutting off the front moves all positions: with pos_ 70000 and lineEnd_ 70010 they become 0
    // and 10. Callers must keep offsets from pos_ across this call, not plain indexes.
    bytes_.erase(0, pos_);
    if (lineEnd_ != std::string::npos) lineEnd_ = lineEnd_ >= pos_ ? lineEnd_ - pos_ : std::string::npos;
    pos_ = 0;
  }
  // The piece is read into a buffer of its own and only what came is
  // appended: growing the text by a whole piece would clear 64 KiB for
  // every read of a short file.
  char piece[kReadPiece];
  const std::size_t got = std::fread(piece, 1, kReadPiece, file_.get());
  bytes_.append(piece, got);
  if (got == 0) {
    // End of file and a read error both close the file and look alike to the caller; only
    // readError_ tells them apart.
    if (std::ferror(file_.get())) readError_ = true;
    file_.reset();
    return false;
  }
  return true;
}

// Afterwards the rest of the line is in the buffer, or the file has ended. Without this, an item
// lying across two pieces would be cut in two.
void RecordReader::HoldLine() {
  // An earlier item of this line found its end: nothing between the reading
  // position and that end is a line end, and the buffer only grows past it.
  if (lineEnd_ != std::string::npos && lineEnd_ >= pos_ && lineEnd_ + 1 < bytes_.size()) return;
  std::size_t i = pos_;
  while (true) {
    const std::size_t size = bytes_.size();
    while (i < size && !IsLineEnd(bytes_[i])) ++i;
    // The line end and the byte after it (the LF of a CR LF) are there.
    if (i + 1 < size) {
      lineEnd_ = i;
      return;
    }
    // Looking on after more is read starts where this look stopped.
    const std::size_t offset = i - pos_;
    if (!More()) return;
    i = pos_ + offset;
  }
}

bool RecordReader::AtEnd() {
  // A comma promises one more item even when nothing follows: a file ending in "1,2," holds three
  // items, the last one empty.
  if (afterComma_) return false;
  for (std::size_t i = pos_;; ++i) {
    if (i >= bytes_.size()) {
      const std::size_t offset = i - pos_;
      if (!More()) return true;
      i = pos_ + offset;
    }
    char c = bytes_[i];
    // The byte 0x1A, the old DOS mark for the end of a file, does not count as an item. The look
    // ahead leaves pos_ where it is.
    if (!IsBlank(c) && !IsLineEnd(c) && c != '\x1a') return false;
  }
}

std::optional<Item> RecordReader::Next() {
  if (AtEnd()) return std::nullopt;
  // Line ends may be skipped only at the start of a record. After a comma they close an empty
  // item: "1," followed by a line with 2 gives 1, empty, 2.
  auto skip = [&](bool lineEnds) {
    while (true) {
      while (pos_ < bytes_.size() && (IsBlank(bytes_[pos_]) || (lineEnds && IsLineEnd(bytes_[pos_])))) ++pos_;
      if (pos_ < bytes_.size() || !More()) return;
    }
  };
  // Blank lines between records carry no item.
  skip(!afterComma_);
  HoldLine();
  // Taken after HoldLine(), which may have changed the buffer. Nothing below reads more, so the
  // size and the view into bytes_ stay valid.
  const std::size_t size = bytes_.size();
  Item item;
  if (pos_ < size && bytes_[pos_] == '"') {
    std::size_t start = ++pos_;
    while (pos_ < size && bytes_[pos_] != '"' && !IsLineEnd(bytes_[pos_])) ++pos_;
    // A closing quote that is missing is made up for by the line end. Two quotes with nothing
    // between them give a text item, not an empty one.
    item = Item::MakeText(bytes_.substr(start, pos_ - start));
    if (pos_ < size && bytes_[pos_] == '"') ++pos_;
    // Anything between the closing quote and the separator is dropped.
    while (pos_ < size && bytes_[pos_] != ',' && !IsLineEnd(bytes_[pos_])) ++pos_;
  } else {
    std::size_t start = pos_;
    while (pos_ < size && bytes_[pos_] != ',' && !IsLineEnd(bytes_[pos_])) ++pos_;
    std::string_view raw = Trim(std::string_view(bytes_).substr(start, pos_ - start));
    if (raw.empty()) {
      item = Item::MakeEmpty();
    } else if (IsNumberText(raw)) {
      item.kind = ItemKind::Number;
      // The spelling of the file is kept here, but FormatItem() writes from the number: 1.50 goes
      // back as 1.5.
      item.text = std::string(raw);
      item.number = NumericValue(raw);
    } else {
      item = Item::MakeText(std::string(raw));
    }
  }
  afterComma_ = false;
  if (pos_ < size) {
    if (bytes_[pos_] == ',') {
      ++pos_;
      afterComma_ = true;
    } else if (bytes_[pos_] == '\r') {
      ++pos_;
      if (pos_ < size && bytes_[pos_] == '\n') ++pos_;
    } else if (bytes_[pos_] == '\n') {
      ++pos_;
    }
  }
  return item;
}

std::optional<Record> RecordReader::ReadRecord(std::size_t n) {
  Record rec;
  rec.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto it = Next();
    // When the file ends within a record the items already taken are gone; the reader does not go
    // back.
    if (!it) return std::nullopt;
    rec.push_back(std::move(*it));
  }
  return rec;
}

std::string FormatItem(const Item& item) {
  switch (item.kind) {
    case ItemKind::Number: return FormatNumber(item.number);
    // The text must hold no quote and no line end, since Next() would end the item there.
    case ItemKind::Text: return "\"" + item.text + "\"";
    case ItemKind::Empty: break;
  }
  return {};
}

// The number 1.5, the text A and an empty item give 1.5,"A", with a comma at the end that reads
// back as the empty item. No items, or a single empty one, give a blank line, which the reader
// skips.
void RecordWriter::Write(std::span<const Item> items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) bytes_ += ',';
    // A text item goes in between its quotes as it is.
    if (items[i].kind == ItemKind::Text) {
      bytes_ += '"';
      bytes_ += items[i].text;
      bytes_ += '"';
    } else {
      bytes_ += FormatItem(items[i]);
    }
  }
  bytes_ += "\r\n";
  Grew();
}

void RecordWriter::WriteLine(std::string_view line) {
  bytes_ += line;
  bytes_ += "\r\n";
  Grew();
}

void RecordWriter::Grew() {
  // Without an output everything stays in bytes_ for SaveAs().
  if (out_ && bytes_.size() >= kReadPiece) Flush();
}

bool RecordWriter::Flush() {
  if (!out_ || bytes_.empty()) return true;
  bool ok = out_->Write(bytes_);
  bytes_.clear();
  return ok;
}

// Saves what bytes_ holds now, so it suits a writer without an output; pieces already flushed are
// not part of it.
bool RecordWriter::SaveAs(const std::filesystem::path& folder, std::string_view name, Durability durability) const {
  return WriteWholeFile(folder, name, bytes_, durability);
}

std::optional<LineReader> LineReader::Open(const std::filesystem::path& folder, std::string_view name) {
  auto found = FindNoCase(folder, Utf8Name(name));
  if (!found) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*found, ec)) return std::nullopt;
  // Unlike RecordReader, this takes the whole file into memory at once.
  auto bytes = platform::ReadWholeFile(*found);
  if (!bytes) return std::nullopt;
  return LineReader(std::move(*bytes));
}

// CR, LF and CR LF each end one line. A blank line and a call past the end both give an empty
// string.
std::string LineReader::Next() {
  std::size_t start = pos_;
  while (pos_ < bytes_.size() && !IsLineEnd(bytes_[pos_])) ++pos_;
  std::string line = bytes_.substr(start, pos_ - start);
  if (pos_ < bytes_.size()) {
    if (bytes_[pos_] == '\r') {
      ++pos_;
      if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
    } else {
      ++pos_;
    }
  }
  return line;
}

std::size_t GbkLength(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += CharBytes(s, i)) ++n;
  return n;
}

// The n-th character ends where character n + 1 begins; a text with fewer characters comes back
// whole.
std::string_view GbkLeft(std::string_view s, std::size_t n) { return s.substr(0, OffsetOfChar(s, n + 1)); }

std::string_view GbkMid(std::string_view s, std::size_t p, std::size_t n) {
  if (p == 0) p = 1;
  std::size_t from = OffsetOfChar(s, p);
  std::string_view rest = s.substr(from);
  // GbkLeft() adds 1 to n, which would turn npos into 0 and give an empty text, so "to the end" is
  // answered here.
  if (n == std::string_view::npos) return rest;
  return GbkLeft(rest, n);
}

std::string_view GbkCharAt(std::string_view s, std::size_t p) { return GbkMid(s, p, 1); }

std::string_view GbkCursor::Char() const { return AtEnd() ? std::string_view() : s_.substr(at_, CharBytes(s_, at_)); }

// The byte offset at_ and the character position pos_ move together, which saves counting from the
// start again at each step.
void GbkCursor::Next() {
  if (AtEnd()) return;
  at_ += CharBytes(s_, at_);
  ++pos_;
}

// Moves forward only; a position already passed leaves the cursor where it is.
void GbkCursor::MoveTo(std::size_t p) {
  while (pos_ < p && !AtEnd()) Next();
}

std::filesystem::path FileInFolder(const std::filesystem::path& folder, std::string_view name) {
  std::string utf8 = Utf8Name(name);
  // Taking the spelling found on disk makes an output replace the existing file instead of
  // standing beside it under a name that differs only in case.
  if (auto found = FindNoCase(folder, utf8)) return *found;
  return folder / utf8;
}

bool FileExistsNoCase(const std::filesystem::path& folder, std::string_view name) {
  auto found = FindNoCase(folder, Utf8Name(name));
  std::error_code ec;
  return found && std::filesystem::is_regular_file(*found, ec);
}

bool RemoveFileNoCase(const std::filesystem::path& folder, std::string_view name) {
  auto found = FindNoCase(folder, Utf8Name(name));
  if (!found) return false;
  std::error_code ec;
  if (!std::filesystem::remove(*found, ec) || ec) return false;
  // Reported only after the removal has succeeded, so the listing does not lose a file that is
  // still there.
  NoteRemoved(*found);
  return true;
}

bool DeleteMatching(const std::filesystem::path& folder, std::string_view pattern) {
  std::string utf8 = Utf8Name(pattern);
  // The names are gathered first and removed afterwards, so that the folder does not change while
  // it is being walked.
  std::vector<std::filesystem::path> doomed;
  std::error_code ec;
  if (FolderListing* listing = FolderListing::For(folder)) {
    for (const std::string& name : listing->Names()) {
      if (!platform::WildcardMatchNoCase(utf8, name)) continue;
      std::error_code fec;
      // The listing also holds subfolders, so the kind is asked from the disk.
      if (std::filesystem::is_regular_file(folder / name, fec)) doomed.push_back(folder / name);
    }
  } else {
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code fec;
      if (!it->is_regular_file(fec)) continue;
      if (platform::WildcardMatchNoCase(utf8, it->path().filename().string())) doomed.push_back(it->path());
    }
  }
  // Finding no match counts as failure, like a folder that cannot be read.
  if (ec || doomed.empty()) return false;
  // Folder order is not fixed; sorting makes the order of removal, and so the place where an error
  // stops it, repeatable.
  std::sort(doomed.begin(), doomed.end());
  for (const auto& p : doomed) {
    std::error_code rec;
    // Stops at the first failure; files removed before it stay removed and are already out of the
    // listing.
    if (!std::filesystem::remove(p, rec) || rec) return false;
    NoteRemoved(p);
  }
  return true;
}

}  // namespace zentrix
