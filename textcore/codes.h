// Print-control codes inside GBK text: the two-byte ControlCode in its
// current and old (decoded) forms, masked ASCII and the ASCII CaretCode that
// starts with "^"; the code group, caret name and code name tables, and the
// small functions that recognise, convert, classify, name and parse codes.
//
// Texts are GBK byte strings. A text ends at the end of its view or at its
// first zero byte, whichever comes first; a lead byte (0x80 or more) at the
// very end is a broken unit and every walk stops there. Functions that take a
// `const char* code` read exactly two bytes there (the second may be the zero
// that ends a text). Nothing here allocates beyond the call, throws or shows
// a message: failure is a result value.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "textcore/gbk_units.h"

namespace textcore {

// ---------------------------------------------------------------------------
// Units

// Length of the text: up to its first zero byte or the end of the view.
std::string_view Terminated(std::string_view text);

// Bytes of the unit that starts with `lead`: 2 for 0x80 and above, else 1.
constexpr int UnitSize(unsigned char lead) { return IsTextLeadByte(lead) ? 2 : 1; }

// ---------------------------------------------------------------------------
// Two-byte codes
//
//   decoded (old) form:  class 0x81..0x9F, parameter 0x80..0xFF
//   current form:        parameter 0x80..0xFF, class - 0x60 (0x21..0x3F)

inline constexpr unsigned char kMaskedClass = 0x89;  // masked ASCII

constexpr bool IsControlCode(unsigned char b0, unsigned char b1) { return b0 >= 0x80 && b1 >= 0x21 && b1 <= 0x3F; }
inline bool IsControlCode(const char* code) {
  return IsControlCode(static_cast<unsigned char>(code[0]), static_cast<unsigned char>(code[1]));
}
// True when a whole print-control code starts at offset i of the text.
inline bool IsControlCodeAt(std::string_view text, std::size_t i) {
  return i + 1 < text.size() &&
         IsControlCode(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]));
}
constexpr bool IsOldFormCode(unsigned char b0, unsigned char b1) { return b0 >= 0x81 && b0 <= 0x9F && b1 >= 0x80; }
inline bool IsOldFormCode(const char* code) {
  return IsOldFormCode(static_cast<unsigned char>(code[0]), static_cast<unsigned char>(code[1]));
}

// Current form to {class, parameter}. For anything else the two bytes are
// copied unchanged and the result is false. `out` may equal `in`.
bool DecodeControlCode(char* out, const char* in);

// Old form to current form {parameter, class - 0x60}. For anything else the
// bytes are copied unchanged and the result is false. `out` may equal `in`.
bool ConvertOldCode(char* out, const char* in);

// The current form of {class, parameter}, first byte in the low half.
constexpr std::uint16_t MakeControlCode(unsigned char codeClass, unsigned char parameter) {
  return static_cast<std::uint16_t>(parameter | (codeClass - 0x60) << 8);
}

// True when any two-byte unit of the text is an old-form code.
bool HasOldFormCodes(std::string_view text);

// Converts old-form codes to the current form in place: every unit with the
// lead byte 0x89 (masked ASCII) and every unit that lies in a range of
// CodeGroupTable; other units are ordinary GBK characters and stay. Returns
// the byte length walked; `count` receives the number of units converted.
int ConvertOldCodesInLine(std::span<char> text, int* count = nullptr);
inline int ConvertOldCodesInLine(std::string& text, int* count = nullptr) {
  return ConvertOldCodesInLine(std::span<char>(text.data(), text.size()), count);
}

// Replaces every current-form code by its decoded form, in place, for the
// text written in the DOS-compatible form. Returns the byte length walked.
int ConvertCodesToOldForm(std::span<char> text);
inline int ConvertCodesToOldForm(std::string& text) {
  return ConvertCodesToOldForm(std::span<char>(text.data(), text.size()));
}

// Masks a code text: every single byte 0x1B..0x7E becomes a class 0x89 code
// in the current form, other single bytes are dropped, old-form codes are
// converted, codes already in the current form are kept and any other
// two-byte unit is dropped. The text becomes current-form codes only; the
// new byte length is returned.
int MaskAsciiAsCodes(std::string& text);
// Masks a code text as MaskAsciiAsCodes does, but keeps its ordinary
// double-byte characters as they are: the names a code carries (a linked
// file, a prompt, a picture path) stay readable in GBK. The new byte length
// is returned.
int MaskCaretCodeText(std::string& text);

// ---------------------------------------------------------------------------
// Tables

struct CodeRange {
  unsigned char codeClass;  // decoded class 0x81..0x9F
  unsigned char first;      // parameter range, inclusive
  unsigned char last;
};

struct CodeGroup {
  std::string_view title;  // GBK, starts with the two-digit group number
  std::span<const CodeRange> ranges;
  std::span<const std::string_view> prefixes;  // caret prefixes
  int Number() const { return (title[0] - '0') * 10 + (title[1] - '0'); }
};

inline constexpr int kCodeGroupCount = 48;
// The 48 code groups; a code belongs to the first group that matches.
extern const std::array<CodeGroup, kCodeGroupCount> CodeGroupTable;

struct CaretCodeEntry {
  std::string_view name;  // "FC", "-FC", ...
  int number;
};
inline constexpr int kCaretCodeCount = 27;
// The names of "^#NAME(" codes in their stored (search) order.
extern const std::array<CaretCodeEntry, kCaretCodeCount> CaretCodeTable;

// The entry whose "NAME(" starts `text` (the text after "^#"), compared
// without regard to case in the table's order, or nullptr. `nameLength`
// receives the length of NAME.
const CaretCodeEntry* FindCaretCodeName(std::string_view text, int* nameLength = nullptr);

struct CodeNameEntry {
  std::string_view name;   // GBK display name; empty: no such code
  std::string_view caret;  // text after "^#" of the equivalent caret code
};
inline constexpr int kCodeNameTableSize = 448;
// Indexed by (class - 0x81) * 128 + (parameter - 0x80) for the classes 0x81
// to 0x83 (parameters 0x80..0xFF) and 0x84 (0x80..0xBF).
extern const std::array<CodeNameEntry, kCodeNameTableSize> CodeNameTable;
// The row of {class, parameter}, or nullptr outside the table or for an
// empty row.
const CodeNameEntry* FindCodeNameEntry(unsigned char codeClass, unsigned char parameter);

struct PaletteColor {
  unsigned char red, green, blue;
};
// The 32 named colours of the colour codes, as (red, green, blue) triples.
extern const std::array<PaletteColor, 32> ColorPalette;
// Their GBK names (黑色, 藏青, ...).
extern const std::array<std::string_view, 32> ColorPaletteNames;

// ---------------------------------------------------------------------------
// Classifying and parsing

// Results of ParseControlCode besides 1..48 (a two-byte code's group) and
// 128 + group (a caret code).
inline constexpr int kCodeNoGroup = 0;  // two-byte code of no group
inline constexpr int kCodeBad = -1;     // bad or unterminated caret code
inline constexpr int kCodeNone = -2;    // an ordinary character
inline constexpr int kCaretCodeBase = 128;

// Classifies the code that starts the view (which runs to the end of the
// text). `length` receives the code's byte length (1 or 2 for -1 and -2,
// the first unit's width); `subIndex` the matching range's index within the
// group, or for a caret code the group's range count plus the prefix index.
int ParseControlCode(std::string_view at, int* length, int* subIndex = nullptr);

// The group of the two-byte unit {class, parameter} in decoded form (0 for
// none) and the range index within the group.
int CodeGroupOf(unsigned char codeClass, unsigned char parameter, int* subIndex = nullptr);

// Start offset of the code or character that covers `offset`; `result`
// receives its ParseControlCode result (-2 when the offset is beyond the
// text, and the offset itself is returned).
int FindCodeCovering(std::string_view text, int offset, int* result);

// Reads the flat integer argument list of the caret code at `at`. `values`
// is the caller's array: its size is the capacity, element 0 receives the
// number of values stored in elements 1... Returns the group number, 0 or -1
// (a ParseControlCode result of 0 or less is returned unchanged; a two-byte
// code returns 0).
int ParseControlCodeArgs(std::string_view at, int* length, std::span<int> values);

// ---------------------------------------------------------------------------
// Names

// The display name of a code as shown on the character-cell screen. Writes
// at most out.size() - 1 bytes and always terminates them (when out is not
// empty). Returns the width of the display text in character cells (0: the
// code has no display text).
int ControlCodeName(std::span<char> out, const char* code);
// The same returning the text; its size is the width.
std::string ControlCodeName(const char* code);
// Width only, without building the text.
int ControlCodeNameWidth(unsigned char b0, unsigned char b1);

// The current-form code (first byte in the low half) whose display name
// equals `name` without regard to case, or 0.
std::uint16_t ControlCodeFromName(std::string_view name);

// The character at `at`: for masked ASCII (a current-form code of class
// 0x89) the parameter - 0x80 and `counter` advances by 2; otherwise the byte
// at `at` and `counter` advances by 1.
unsigned char ReadUnmaskedChar(const char* at, int& counter);

}  // namespace textcore
