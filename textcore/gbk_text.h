// GBK text lines with inline print-control codes: character classes, blanks
// and trimming, GBK-aware searching, display columns on the character-cell
// screen, stripping codes and reading lines out of memory buffers. The
// table-line characters with their four arms are in table_lines.h, which this
// header includes.
//
// A text ends at the end of its view or at its first zero byte, whichever
// comes first. A byte below 0x80 is one single-byte character; a byte of
// 0x80 or more starts a two-byte unit with the next byte. A lead byte at the
// very end is a broken unit: functions that change text cut it off, the
// others stop there. Functions that change text take a std::string and keep
// its size equal to the text's length. n is a byte count (n < 0: the whole
// text) unless said otherwise; offsets are 0-based byte offsets, positions
// 1-based byte positions, columns 0-based unless called 1-based. Where a
// classic pointer result is "none", an offset result is -1.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "textcore/codes.h"
#include "textcore/table_lines.h"

namespace textcore {

// The program-wide default tab width; never changed at run time.
inline constexpr int TabWidth = 8;

// ---------------------------------------------------------------------------
// Classification and small operations

constexpr bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// The space 0x20 and the soft space 0x7F that justification inserts.
constexpr bool IsBlank(unsigned char c) { return c == 0x20 || c == 0x7F; }

inline constexpr unsigned char kSoftSpace = 0x7F;

// False only when the offset is the second byte of a two-byte unit.
bool IsCharBoundary(std::string_view text, int offset);
// How many bytes from the start equal the first byte, at most n (at least 1).
int CountRunOfFirstByte(std::string_view text, int n);
// Length of the leading run, within n bytes, of single-byte characters, or
// table-line characters, or other two-byte units (whichever comes first).
int LeadingRunLength(std::string_view text, int n);
// Leading bytes that are codes, blanks or control bytes (0x01..0x20, 0x7F);
// 0 when nothing else follows them (or a broken unit follows).
int LeadingBlankLength(std::string_view text);
// Offset of the first unit that is neither a blank nor a code (the text's
// length when there is none).
int SkipBlanksAndCodes(std::string_view text);
// Offset after the codes that stand at the start; `count` receives it too.
int SkipControlCodes(std::string_view text, int* count = nullptr);
// Whether the pair is a character of the GBK code space the program accepts.
bool IsValidGbkChar(unsigned char lead, unsigned char second);
// Expands tabs to blanks in place while the text stays within `capacity`
// bytes with room to spare of more than the tab width; tabs late in a long
// line may stay tabs. Returns the new length.
int ExpandTabs(std::string& text, int capacity, int tabWidth = TabWidth);
// Two upper-case hexadecimal digits, not terminated.
void FormatHexByte(char* out, unsigned char value);
void FillWords(std::uint16_t* words, int count, std::uint16_t value);
const std::uint16_t* FindWord(const std::uint16_t* words, int count, std::uint16_t value);
// Appends and returns the new length.
int AppendText(std::string& buffer, std::string_view text);
int AppendNumber(std::string& buffer, long value);
// Replaces an extension of up to three characters after the last "." of the
// file's own name, or appends "." and the extension. A "." before the last
// path separator ('\\' or '/') does not count.
void SetFileExtension(std::string& fileName, std::string_view extension);

struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// Where a window goes so that it keeps clear of the screen range
// [top, top + height): unchanged when it lies wholly above or below the
// range, else moved to the top (its top at the work area's top + 1) when its
// bottom would then lie above the range, otherwise to the bottom (its bottom
// at the work area's bottom - 1); its height is kept.
ScreenRect MoveWindowOutOfRange(ScreenRect window, int top, int height, ScreenRect workArea);

// ---------------------------------------------------------------------------
// Blanks and trimming

// Cuts trailing blanks and a broken unit; returns the offset of the first
// non-blank.
int TrimBlanks(std::string& text);
void CutTrailingBlanks(std::string& text);
// Length up to and including the last non-blank unit.
int TrimmedLength(std::string_view text);
int TrimmedLengthN(std::string_view text, int n);
// TrimmedLength of the first n bytes with all codes removed.
int VisibleTrimmedLengthN(std::string_view text, int n);
int VisibleTrimmedLength(std::string_view text);
// When the first n bytes (n < 0: all) end in blanks, n receives the offset
// of the run of blanks and the result is the bytes from there to the final
// run of real spaces (or the whole run when it ends in a soft space);
// otherwise n receives the end offset and the result is 0.
int FindTrailingBlankRun(std::string_view text, int& n);
// pattern nullptr: leading spaces, at most length and |n|; pattern given
// and n < 0: leading soft spaces, at most length and -n; otherwise leading
// bytes equal to the pattern character (a two-byte one compared whole), at
// most length and n.
int CountMatchingLead(std::string_view text, int length, const char* pattern, int n);
void RemoveSoftSpaces(std::string& text);
// 1-based position of the first two-byte unit that is not 0xA1A1; 0 if none.
int SkipFullWidthSpaces(std::string_view text);

// ---------------------------------------------------------------------------
// Searching

// Offset of the first occurrence outside two-byte units, or -1.
int FindChar(std::string_view text, unsigned char c);
// Offset of the last occurrence within n bytes outside two-byte units, or -1.
int FindLastChar(std::string_view text, unsigned char c, int n);
// 1-based position within n bytes, two-byte units skipped; 0 if absent.
int FindAsciiChar(std::string_view text, unsigned char c, int n);
int FindCharPosition(std::string_view text, unsigned char c);
// 1-based byte position of a two-byte character in a string of two-byte
// characters; 0 if absent.
int FindDoubleByteChar(std::string_view chars, const char* ch);
// Offset of the first match that starts on a character boundary, or -1; an
// empty pattern matches at the start. Ignoring case applies to ASCII
// letters outside two-byte units.
int FindText(std::string_view text, std::string_view pattern, bool ignoreCase);
// 1-based position of the first case-sensitive match; 0 if absent.
int FindTextPosition(std::string_view text, std::string_view pattern);
// Offset of the last unit of the text that is not a code, or -1; `distance`
// receives the text's length minus that offset.
int LastCharStart(std::string_view text, int* distance);
// Characters within n bytes: a two-byte unit wholly inside counts 1, a
// non-blank single byte 1, a blank 0.
int CountCharacters(std::string_view text, int n);

// ---------------------------------------------------------------------------
// Display columns

// Width of the first n bytes with codes hidden; n receives the width with
// codes shown by name. n < 0: the whole text. Bytes of n beyond the end pad.
int MeasureDisplayWidth(std::string_view text, int& n);
// Width of the first n bytes (n < 0: all) with codes hidden.
int DisplayWidth(std::string_view text, int n = -1);
// Column (codes hidden) of the unit covering the offset; for a two-byte
// character the offset argument receives its column + 1, else the column.
int OffsetToColumn(std::string_view text, int& offset);
// Byte offset at which the column begins; a column inside a wider unit
// gives the offset of that unit's last byte.
int ColumnToOffset(std::string_view text, int column, bool codesShown);
// 1-based byte position of a 1-based column, codes hidden and skipped; a
// negative column moves a column inside a two-byte character on to the
// next character, a positive one names its second byte.
int ColumnToPosition(std::string_view text, int column);

// ---------------------------------------------------------------------------
// Codes and plain text

// The text without codes; with `unmask` a masked character becomes its
// single byte; soft spaces become spaces. Returns the length.
int StripControlCodes(std::string& out, std::string_view text, bool unmask);
int StripControlCodes(std::string& text, bool unmask);
// Codes removed, soft spaces made spaces, a broken unit cut. With the
// length given (>= 0) trailing spaces are cut as well.
int StripCodesAndTrim(std::string& text, int length = -1);
// Codes and soft spaces removed; only one space between two letters stays.
int SqueezeText(std::string& text);
// Codes, table-line characters and control bytes 0x01..0x1F removed; with
// `dropBlanks` also blanks, and full-width ASCII becomes single bytes.
int ExtractPlainText(std::string& text, bool dropBlanks);
// 0xA1A1 becomes two spaces, 0x1E "-", bytes below 0x1B go, a broken unit
// is cut. Returns the new length.
int CleanImportedLine(std::string& text);
// Copies the non-code two-byte characters and the single bytes 0x20..0x7E
// (to `out` when given); returns their byte count. `lastByte` receives the
// last single-byte character copied, or a space.
int CopyVisibleText(std::string_view text, unsigned char* lastByte, std::string* out);
// First single-byte character 0x20..0x7E after codes and control bytes; a
// space when a two-byte character comes first or nothing follows.
unsigned char FirstVisibleChar(std::string_view text);
// Number of characters when the text (codes and leading blanks ignored) is
// one character repeated, with at most trailing blanks after it; else 0.
int RepeatedCharCount(std::string_view text);

// Modes of TransformCharacter.
inline constexpr int kTransformLower = 2;
inline constexpr int kTransformUpper = 3;
inline constexpr int kTransformNext = 6;
inline constexpr int kTransformPrevious = 7;
inline constexpr int kTransformCodesAsChars = 0x20;
// Converts one character (one or two bytes at `in`) into `out` (3 bytes,
// zero-terminated). Returns 1 when a conversion applied, else 0 (out holds
// the character copied).
int TransformCharacter(const char* in, char* out, int mode);

// Reads one line from a GBK text in memory at the front of `input` into
// `line` (at most `capacity` bytes, not counting a terminator). Returns 1
// when the line ends softly or filled up, 0 when it ends hard, -1 when the
// text has ended before anything was read (input unchanged). `input` is
// advanced past what was consumed; its end is the end of the text. A
// capacity below 2 cannot hold a two-byte character, so such a reader makes
// no progress on one: callers give at least 2.
int ReadGbkLineFromMemory(std::string& line, int capacity, std::string_view& input);
// The same over UTF-16 little-endian bytes.
int ReadUnicodeLineFromMemory(std::string& line, int capacity, std::string_view& input);

// One UTF-16 unit to GBK: writes 1 or 2 bytes to `out` and returns their
// number, or 0 when the character has no GBK form.
int UnicodeCharToGbk(char* out, char16_t unit);
// One GBK character to a UTF-16 unit: 2 on success, 0 otherwise.
int GbkCharToUnicode(char16_t& out, const char* gbk);

}  // namespace textcore
