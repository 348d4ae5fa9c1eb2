/*
 * Converts the character at the cursor, or the rows of a temporary block. ConvertCharacters checks
 * the mode and the block, loads a table for the character set modes and picks one of two paths.
 * ConvertBlock rewrites row ranges through ConvertInPlace, which keeps a character's byte length.
 * At the cursor the same function serves those modes, while ConvertLength serves the others, whose
 * result is put in by deleting and typing. A cursor character that does not convert is stepped
 * over, so repeated calls walk through the text.
 */
#include "editing/char_conversions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "editing/block_model.h"
#include "editing/line_commands.h"
#include "editing/typing.h"
#include "platform/cp936.h"
#include "platform/launcher.h"
#include "textcore/codes.h"
#include "textcore/conversions.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"

namespace editing {

namespace {

// The class as a code's second byte holds it, 0x60 below the class value; IsStrayCode adds the
// 0x60 back before it compares.
constexpr unsigned char kMaskedSecond = textcore::kMaskedClass - 0x60;

// A pair in the current form of a code that is neither a masked character
// nor a code of one of the code groups.
bool IsStrayCode(const char* pair) {
  const auto b0 = static_cast<unsigned char>(pair[0]);
  const auto b1 = static_cast<unsigned char>(pair[1]);
  if (!textcore::IsControlCode(b0, b1)) return false;
  const auto codeClass = static_cast<unsigned char>(b1 + 0x60);
  return codeClass != textcore::kMaskedClass && textcore::CodeGroupOf(codeClass, b0) == 0;
}

// One character converted by a mode that keeps its length (case, value
// steps, character set); `block` is the block form of the value steps.
// True when it changed; `out` holds the converted bytes.
bool ConvertInPlace(const std::string& ch, int mode, bool block, const textcore::CodeConvTable& table,
                    std::string& out) {
  out = ch;
  if (mode >= kToTraditional) {
    if (ch.size() != 2) return false;
    std::array<std::uint8_t, 2> pair = {static_cast<std::uint8_t>(ch[0]), static_cast<std::uint8_t>(ch[1])};
    int done = 0;
    if (mode == kToTraditional) done = textcore::SimplifiedToTraditionalChar(pair, table);
    else if (mode == kToSimplified) done = textcore::TraditionalToSimplifiedChar(pair, table);
    else done = textcore::Big5CharToGb(pair, table);
    if (!done) return false;
    out.assign({static_cast<char>(pair[0]), static_cast<char>(pair[1])});
    return out != ch;
  }
  char in[3] = {ch[0], ch.size() > 1 ? ch[1] : '\0', '\0'};
  char converted[3] = {};
  if (!textcore::TransformCharacter(in, converted, block ? mode | textcore::kTransformCodesAsChars : mode))
    return false;
  // A code's parameter steps on to the next code a group holds: a pair of
  // the code's form that no group holds is no code the readers take back
  // (the saved file gives it back as two stray bytes).
  while (!block && ch.size() == 2 && IsStrayCode(converted)) {
    // Each round steps on from the last result in the same direction. If TransformCharacter gives
    // up on the way, the function returns false and `out` still holds the original character.
    std::memcpy(in, converted, 2);
    if (!textcore::TransformCharacter(in, converted, mode)) return false;
  }
  out.assign(converted, ch.size());
  return out != ch;
}

// One character converted by a mode that changes its length (codes and
// widths); empty when it does not convert.
std::string ConvertLength(const std::string& ch, int mode) {
  const auto b0 = static_cast<unsigned char>(ch[0]);
  const auto b1 = ch.size() > 1 ? static_cast<unsigned char>(ch[1]) : 0;
  switch (mode) {
    case kUnCode:
      // To-Code sets the high bit and adds the marker byte, so clearing the bit gives the
      // character back: 0xC1 with the marker becomes 0x41, 'A'.
      if (ch.size() == 2 && b1 == kMaskedSecond && b0 >= 0x80) return std::string(1, static_cast<char>(b0 & 0x7F));
      if (ch.size() == 1 && b0 == textcore::kSoftSpace) return " ";
      return {};
    case kToCode:
      if (ch.size() != 1) return {};
      // A blank has a one-byte code of its own, so To-Code on it makes no pair and
      // ConvertCharacters does not report kConvertedToCode.
      if (b0 == ' ') return std::string(1, static_cast<char>(textcore::kSoftSpace));
      if (b0 <= 0x7E) return {static_cast<char>(b0 | 0x80), static_cast<char>(kMaskedSecond)};
      return {};
    case kToFullWidth:
      // Full-width forms have the lead byte 0xA3 and the ASCII value plus 0x80: 'A', 0x41, becomes
      // 0xA3 0xC1. A blank lies below 0x21 and does not convert.
      if (ch.size() == 1 && b0 >= 0x21 && b0 <= 0x7E) return {'\xA3', static_cast<char>(b0 + 0x80)};
      return {};
    case kToHalfWidth:
      if (ch.size() == 2 && b0 == 0xA3 && b1 > 0xA0) return std::string(1, static_cast<char>(b1 - 0x80));
      return {};
    default: return {};
  }
}

bool ChangesLength(int mode) {
  return mode == kUnCode || mode == kToCode || mode == kToFullWidth || mode == kToHalfWidth;
}

int ConvertBlock(document::CEFADDoc& doc, int mode, const textcore::CodeConvTable& table) {
  // The loop below needs results as long as their source, so the modes that change the length
  // convert nothing here, yet the block is still dropped.
  if (ChangesLength(mode)) {
    doc.DropBlock();
    return kConvertedNothing;
  }
  document::ShellServices& shell = document::CurrentShell();
  shell.BeginProgress(platform::G("正在变换,请稍候..."), 2000, 0);
  // The rows' byte ranges are taken first: the edits below end the
  // temporary block.
  struct Row {
    int line, start, end;
  };
  std::vector<Row> ranges;
  const int rows = doc.m_blockLineCount;
  int cellColumn = -1;
  for (int row = 0; row < rows && doc.m_blockFirstLine + row <= doc.m_lines.GetUpperBound(); ++row) {
    int start = 0, end = 0;
    if (!GetCharBlockRowRange(doc, row, start, end, cellColumn)) continue;
    const int line = doc.m_blockFirstLine + row;
    // The range is clamped to the line's bytes; a row that lies past the line's end gets a start
    // not below its end and is skipped later.
    ranges.push_back({line, std::max(start, 0), std::min(end, static_cast<int>(doc.m_lines.Text(line).size()))});
  }
  int shownPercent = -1;
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    const Row& r = ranges[k];
    if (r.start < r.end) {
      std::string converted(doc.m_lines.Text(r.line).substr(static_cast<std::size_t>(r.start),
                                                            static_cast<std::size_t>(r.end - r.start)));
      bool changed = false;
      // The string is changed while it is walked, which works because a replacement has the same
      // length and the next character stays at i + length.
      for (std::size_t i = 0; i < converted.size();) {
        const std::size_t length = textcore::UnitLength(converted, i);
        const std::string ch = converted.substr(i, length);
        std::string out;
        if ((mode < kToTraditional || length == 2) && ConvertInPlace(ch, mode, true, table, out)) {
          converted.replace(i, length, out);
          changed = true;
        }
        i += length;
      }
      // ReplaceText takes a column counted from 1, whereas the ranges count from 0. One call
      // covers the whole row, and an unchanged row is not touched.
      if (changed)
        doc.ReplaceText(r.line, r.start + 1, r.end - r.start, converted.data(), static_cast<int>(converted.size()));
    }
    if (rows > 10) {
      // Rows left out of `ranges` still count in `rows`, so the last value may stay below 100.
      // With 50 rows, the fifth range gives 5 * 100 / 50 = 10.
      const int percent = static_cast<int>((k + 1) * 100 / static_cast<std::size_t>(rows));
      if (percent != shownPercent) {
        shell.SetProgress(percent);
        shownPercent = percent;
      }
    }
  }
  shell.EndProgress();
  doc.DropBlock();
  return kConverted;
}

}  // namespace

std::function<std::filesystem::path()>& ConversionDataFolder() {
  static std::function<std::filesystem::path()> folder = [] { return platform::ProgramFolder(); };
  return folder;
}

int ConvertCharacters(document::CEFADDoc& doc, int& line, int& column, int mode) {
  if (mode < kUnCode || mode > kBig5ToGbk) return kConvertedNothing;
  // A block that starts past the last line or has no lines is dropped first, so the tests below
  // see the block state that remains.
  if (doc.m_blockType != document::kNoBlock &&
      (doc.m_blockFirstLine > doc.m_lines.GetUpperBound() || doc.m_blockLineCount <= 0))
    doc.DropBlock();
  bool temporary = doc.m_blockType == document::kTemporaryBlock;
  if (!temporary && (line < 0 || line > doc.m_lines.GetUpperBound())) return kConvertedNothing;
  textcore::CodeConvTable table;
  if (mode >= kToTraditional) {
    const int number = mode == kBig5ToGbk ? textcore::kBig5Table : textcore::kSimplifiedTraditionalTable;
    table.Load(ConversionDataFolder()(), textcore::kConversionDataFile, number);
  }
  if (mode == kBig5ToGbk && !temporary) {
    if (doc.m_blockType != document::kNoBlock) {
      doc.ShowCommandMessage(platform::G("此功能不适合长久块。"));
      return kConvertedNothing;
    }
    // The whole text.
    TakeBlockOwnership(doc);
    // A temporary block from the first byte of the text to the end of the last line lets
    // ConvertBlock do the work.
    doc.m_blockType = document::kTemporaryBlock;
    doc.m_blockFirstLine = 0;
    doc.m_blockLineCount = doc.m_lines.GetSize();
    doc.m_blockStartColumn = 0;
    doc.m_blockEndColumn =
        doc.m_lines.GetSize() > 0 ? static_cast<int>(doc.m_lines.Text(doc.m_lines.GetUpperBound()).size()) : 0;
    temporary = doc.m_blockLineCount > 0;
    if (!temporary) {
      doc.DropBlock();
      return kConvertedNothing;
    }
  }
  if (temporary) return ConvertBlock(doc, mode, table);

  // The character at the cursor.
  const std::string text(doc.m_lines.Text(line));
  if (column < 0) column = 0;
  // At the end of a line the call just moves to the start of the next. After the last line that
  // position is out of range, so the next call returns kConvertedNothing and a caller that loops
  // can stop.
  if (column >= static_cast<int>(text.size())) {
    ++line;
    column = 0;
    return kCursorMoved;
  }
  const std::size_t length = textcore::UnitLength(text, static_cast<std::size_t>(column));
  const std::string ch = text.substr(static_cast<std::size_t>(column), length);
  const std::size_t step = static_cast<unsigned char>(ch[0]) >= 0x80 ? 2 : 1;
  if (!ChangesLength(mode)) {
    std::string out;
    if ((mode >= kToTraditional && length != 2) || !ConvertInPlace(ch, mode, false, table, out)) {
      column += static_cast<int>(step);
      return kCursorMoved;
    }
    doc.ReplaceText(line, column + 1, static_cast<int>(length), out.data(), static_cast<int>(out.size()));
    // The value steps leave the cursor on the character, so a repeated command steps the same one
    // again.
    if (mode != kValueUp && mode != kValueDown) column += static_cast<int>(out.size());
    return kConverted;
  }
  std::string out = ConvertLength(ch, mode);
  if (out.empty()) {
    column += static_cast<int>(step);
    return kCursorMoved;
  }
  const bool code = mode == kToCode && out.size() == 2;
  {
    // Auto reform is off only for the deletion, so that it does not act on text that lacks the new
    // character; TypeText then runs under the document's own setting.
    const std::int32_t reform = doc.m_autoReform;
    doc.m_autoReform = 0;
    DeleteAtCaret(doc, line, column);
    doc.m_autoReform = reform;
  }
  TypeText(doc, out, line, column);
  return code ? kConvertedToCode : kConverted;
}

}  // namespace editing
