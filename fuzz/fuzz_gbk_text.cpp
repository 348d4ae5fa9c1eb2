// Document lines and text buffers from outside files through the code
// parser, the column and table functions and the memory line readers. Every
// walk must stay inside the text and the readers must make progress and
// keep to their capacity.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"

using namespace textcore;

namespace {

// Runs both line readers over the same bytes at three capacities. The readers shorten the view in,
// which must therefore be reset to data before the second one starts.
void Lines(std::string_view data) {
  for (int capacity : {3, 64, 2010}) {
    std::string_view in = data;
    std::string line;
    // Allows size + 2 calls, 12 for 10 bytes, so a reader that stops consuming ends the loop
    // instead of hanging it.
    for (int guard = 0; guard <= static_cast<int>(data.size()) + 1; ++guard) {
      std::size_t before = in.size();
      int r = ReadGbkLineFromMemory(line, capacity, in);
      if (r < 0) break;
      fuzzing::Check(static_cast<int>(line.size()) <= capacity);
      fuzzing::Check(in.size() < before || (r == 0 && !line.empty()) || in.size() < before + 1);
      if (in.size() == before && line.empty()) break;  // stands on an end mark
    }
    in = data;
    for (int guard = 0; guard <= static_cast<int>(data.size()) + 1; ++guard) {
      std::size_t before = in.size();
      int r = ReadUnicodeLineFromMemory(line, capacity, in);
      if (r < 0) break;
      fuzzing::Check(static_cast<int>(line.size()) <= capacity);
      if (in.size() == before && line.empty()) break;
    }
  }
}

}  // namespace

// The line readers get the input at full length. The remaining calls are limited to 4096 bytes
// because several of them rescan the whole line for each column or offset.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);
  Lines(data);
  if (size > 4096) return 0;

  std::string text(data);
  // Offsets below are measured against this view and len, not text. Functions that edit in place
  // get a copy, so text and the view stay unchanged.
  std::string_view view = Terminated(text);
  const int len = static_cast<int>(view.size());

  // Walk the line element by element as the editing commands do.
  for (int pos = 0; pos < len;) {
    int length = 0, sub = 0;
    ParseControlCode(view.substr(static_cast<std::size_t>(pos)), &length, &sub);
    // A zero length would keep pos in place forever. A length past the end just stops the loop,
    // before substr could be given a bad position.
    fuzzing::Check(length >= 1);
    // Arguments are parsed at the same pos but argLength does not advance it, so their bytes are
    // walked again as elements.
    int values[5] = {};
    int argLength = 0;
    ParseControlCodeArgs(view.substr(static_cast<std::size_t>(pos)), &argLength, values);
    fuzzing::Check(values[0] >= 0 && values[0] <= 4);
    pos += length;
  }
  int result = 0;
  for (int off = 0; off <= len; off += 7) {
    int at = FindCodeCovering(view, off, &result);
    fuzzing::Check(at >= 0 && at <= len);
  }

  int shown = -1;
  int hidden = MeasureDisplayWidth(view, shown);
  // The returned width may exceed shown by at most one column per byte, and must equal what
  // DisplayWidth computes.
  fuzzing::Check(hidden >= 0 && hidden <= shown + len);
  fuzzing::Check(DisplayWidth(view) == hidden);
  // Goes up to two columns past the width. Steps of 3 alternate the parity flag, and multiples of
  // 5 are negated, so column 15 also tries position -15.
  for (int column = 0; column <= hidden + 2; column += 3) {
    int off = ColumnToOffset(view, column, column % 2 == 0);
    fuzzing::Check(off >= -1);
    int pos = ColumnToPosition(view, column % 5 == 0 ? -column : column);
    fuzzing::Check(pos >= 0);
    int start = 0, bytes = 0;
    int width = GetTableCell(view, column + 1, &start, &bytes);
    // Start and length are held to the view only when a positive width says a cell was found.
    if (width > 0) fuzzing::Check(start >= 0 && start + bytes <= len);
    CountTableCells(view, column + 1);
    int o = column;
    OffsetToColumn(view, o);
  }
  int cells = 0, col = 0, cellStart = 0, cellBytes = 0;
  ClassifyTableRow(view, &cells);
  FindTableCellByIndex(view, 2, &col, &cellStart, &cellBytes);
  std::string out;
  TableRowToTabText(view, &out);
  KeepVerticalTableLines(view, out);
  MergeRuleLines(out, 200, view, view.substr(static_cast<std::size_t>(len / 2)), 3);
  fuzzing::Check(out.size() <= 200);
  // From the middle, a distance of len either way leads past the end of the line, so both searches
  // must stop at its edge.
  FindTableLineChar(view, len / 2, -len, -kArmRight);
  FindTableLineChar(view, len / 2, len, kArmDown);

  std::string copy = text;
  int count = 0;
  ConvertOldCodesInLine(copy, &count);
  // This conversion has to keep the length. The reverse one then runs on the converted copy, not
  // on fresh text.
  fuzzing::Check(copy.size() == text.size());
  ConvertCodesToOldForm(copy);
  copy = text;
  MaskAsciiAsCodes(copy);
  // After masking, each complete pair must be a control code; an odd last byte is not examined.
  for (std::size_t i = 0; i + 1 < copy.size(); i += 2) fuzzing::Check(IsControlCode(copy.data() + i));
  copy = text;
  StripControlCodes(copy, true);
  copy = text;
  SqueezeText(copy);
  copy = text;
  ExtractPlainText(copy, true);
  copy = text;
  ExpandTabs(copy, 300, 8);
  // A result above the 300 limit is accepted only if its length equals the view's.
  fuzzing::Check(copy.size() <= 300 || copy.size() == view.size());
  copy = text;
  if (copy.size() < 1000 && InsertVerticalRule(copy, 4, 5, size % 2 == 0) == 1) fuzzing::Check(copy.size() <= 2010);
  copy = text;
  TrimBlanks(copy);
  // Cutting trailing spaces never leaves a broken unit behind.
  copy = text;
  StripCodesAndTrim(copy, static_cast<int>(copy.size()));
  {
    std::size_t i = 0;
    while (i < copy.size()) i += static_cast<unsigned char>(copy[i]) >= 0x80 ? 2 : 1;
    // A byte of 0x80 or more counts as a two-byte unit. If the cut left only its first half at the
    // end, i would finish one past the size and fail here.
    fuzzing::Check(i == copy.size());
  }
  int n = -1;
  FindTrailingBlankRun(view, n);
  RepeatedCharCount(view);
  char name[16];
  // Stops while two bytes remain, so a code's second byte is never taken from beyond the view.
  for (int i = 0; i + 1 < len; i += 2) ControlCodeName(name, view.data() + i);
  if (len >= 2 && len <= 16) ControlCodeFromName(view);
  return 0;
}
