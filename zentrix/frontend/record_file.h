// Zentrix's data files: GBK text made of record lines (items separated by
// commas, text items in double quotes, an empty item as nothing between two
// commas, each line ended by CR LF). Readers take the file item by item, so a
// record is the next n items whatever the line breaks, and a quoted item may
// hold commas. Every item keeps its kind (number, text, empty) so that a file
// rewritten from what was read keeps its layout.
//
// Also here: the numeric value of a text, positions counted in GBK
// characters, file names matched without regard to case and deleting every
// file that matches a wildcard pattern.
//
// File names are given in GBK, as the program keeps every text; on disk they
// are UTF-8 (the names the user sees in the file lists). Folders are paths.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zentrix/frontend/job_folder.h"

namespace zentrix {

enum class ItemKind { Empty, Number, Text };

// One item of a record line.
struct Item {
  ItemKind kind = ItemKind::Empty;
  // Text of a text item; for a number item the text it was read from (or
  // the number's own text when made from a value).
  std::string text;
  double number = 0;

  static Item MakeEmpty() { return {}; }
  static Item MakeNumber(double v);
  static Item MakeText(std::string t);

  bool IsEmpty() const { return kind == ItemKind::Empty; }
  // The item read as a number: a number item's value, the numeric value of a
  // text, 0 for an empty item.
  double Value() const;
  // The item read as a text: a text item's text, a number item's text as it
  // stood in the file, "" for an empty item.
  const std::string& AsText() const { return text; }

  friend bool operator==(const Item& a, const Item& b);
};

using Record = std::vector<Item>;

// The numeric value of a text: the number at its start, leading blanks
// skipped (an optional sign, digits with at most one ".", an optional
// exponent); an empty or non-numeric text counts 0.
double NumericValue(std::string_view text);
// True when the whole text (blanks around it aside) is one number.
bool IsNumberText(std::string_view text);
// A number as its decimal text without blanks, at most 15 significant
// digits: 12045, 12345.6, 0.5, -3.
std::string FormatNumber(double v);

// Reads a record file item by item. Commas and line ends (CR LF, LF or a
// lone CR) both end an item. A file is read in pieces as the items are taken,
// so a reader holds little more than the line it is in.
class RecordReader {
 public:
  RecordReader() = default;
  explicit RecordReader(std::string bytes) : bytes_(std::move(bytes)) {}

  // Opens `name` in `folder`, the name matched without regard to case; no
  // value when there is no such file or it cannot be read.
  static std::optional<RecordReader> Open(const std::filesystem::path& folder, std::string_view name);
  static std::optional<RecordReader> OpenPath(const std::filesystem::path& path);

  // True when nothing but blanks and line ends is left.
  bool AtEnd();
  // The next item; no value at the end of the file.
  std::optional<Item> Next();
  // The next n items; no value when the file ends before all n are read
  // (the items read so far are consumed).
  std::optional<Record> ReadRecord(std::size_t n);
  // False when reading the file failed part way (the items stop there).
  bool ReadError() const { return readError_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  // Reads more of the file into the buffer; false at its end.
  bool More();
  // Makes the buffer hold the rest of the current line and the byte after
  // its line end (or the end of the file).
  void HoldLine();

  std::string bytes_;
  std::size_t pos_ = 0;
  bool afterComma_ = false;  // the last item ended at a comma: one more follows
  // Where HoldLine found the current line's end, so that the line's later
  // items do not look for it again; npos when not known.
  std::size_t lineEnd_ = std::string::npos;
  std::unique_ptr<std::FILE, FileCloser> file_;
  bool readError_ = false;
};

// Builds a record file: one record line per Write, each ended by CR LF. A
// writer made over an OutputFile passes its lines on as it goes; one made
// without keeps them until SaveAs.
class RecordWriter {
 public:
  RecordWriter() = default;
  explicit RecordWriter(OutputFile& out) : out_(&out) {}
  ~RecordWriter() { Flush(); }
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;
  RecordWriter(RecordWriter&& other) noexcept
      : bytes_(std::move(other.bytes_)), out_(std::exchange(other.out_, nullptr)) {}

  void Write(std::span<const Item> items);
  void Write(std::initializer_list<Item> items) { Write(std::span<const Item>(items.begin(), items.size())); }
  // One line of text as it is, followed by CR LF.
  void WriteLine(std::string_view line);
  const std::string& Bytes() const { return bytes_; }
  // Writes the lines into `name` in `folder` (an existing file of that name
  // in any case is replaced) under a temporary name renamed when whole.
  bool SaveAs(const std::filesystem::path& folder, std::string_view name,
              Durability durability = Durability::Kept) const;
  // Passes the lines held on to the output file (a writer over one).
  bool Flush();

 private:
  void Grew();

  std::string bytes_;
  OutputFile* out_ = nullptr;
};

// One item as it is written in a record line.
std::string FormatItem(const Item& item);

// Reads the lines of a text file: a line is the text up to a carriage return
// (a line feed after it is skipped) or a line feed.
class LineReader {
 public:
  LineReader() = default;
  explicit LineReader(std::string bytes) : bytes_(std::move(bytes)) {}
  static std::optional<LineReader> Open(const std::filesystem::path& folder, std::string_view name);
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  std::string Next();

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

// Positions in GBK characters: an ASCII byte and a two-byte GBK character
// each count as one.
std::size_t GbkLength(std::string_view s);
// The first n characters (all of s when shorter).
std::string_view GbkLeft(std::string_view s, std::size_t n);
// The at most n characters from character position p on, counted from 1
// (empty when s is shorter than p).
std::string_view GbkMid(std::string_view s, std::size_t p, std::size_t n = std::string_view::npos);
// The character at position p (from 1) as its bytes; empty beyond the end.
std::string_view GbkCharAt(std::string_view s, std::size_t p);

// Walks a text one GBK character at a time from its start, keeping the unit
// boundary, so that a scan over a line's characters reads each byte once
// (GbkCharAt counts from the line's start again on every call). Char() and
// Rest() agree with GbkCharAt(s, Position()) and GbkMid(s, Position()).
class GbkCursor {
 public:
  explicit GbkCursor(std::string_view s) : s_(s) {}
  bool AtEnd() const { return at_ >= s_.size(); }
  // Character position, counted from 1.
  std::size_t Position() const { return pos_; }
  // The character at the cursor as its bytes; empty at the end.
  std::string_view Char() const;
  // The text from the cursor on.
  std::string_view Rest() const { return s_.substr(at_); }
  void Next();
  // Moves on to character position p (or to the end when the text is
  // shorter); a position already passed leaves the cursor where it is.
  void MoveTo(std::size_t p);

 private:
  std::string_view s_;
  std::size_t at_ = 0;
  std::size_t pos_ = 1;
};

// `name` in `folder`: the file on disk whose name matches without regard to
// case, or folder/name when there is none.
std::filesystem::path FileInFolder(const std::filesystem::path& folder, std::string_view name);
bool FileExistsNoCase(const std::filesystem::path& folder, std::string_view name);
// Removes `name` from `folder` (matched without regard to case); false when
// there is no such file or it cannot be removed.
bool RemoveFileNoCase(const std::filesystem::path& folder, std::string_view name);
// Deletes every file of `folder` whose name matches `pattern` ('*' and '?',
// without regard to case). Fails when no file matches or a deletion fails;
// files deleted before a failure stay deleted.
bool DeleteMatching(const std::filesystem::path& folder, std::string_view pattern);

}  // namespace zentrix
