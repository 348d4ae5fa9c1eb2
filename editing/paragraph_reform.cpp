#include "editing/paragraph_reform.h"
#include "editing/line_access.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "editing/block_model.h"
#include "editing/line_commands.h"
#include "editing/table_editing.h"
#include "editing/words_reflow.h"
#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/line_break.h"
#include "textcore/table_lines.h"
#include "editing/line_bytes.h"

namespace editing {

using document::CEFADDoc;

namespace {

constexpr unsigned char kLeftMarginClass = 0x8E;  // paragraph left margin
constexpr unsigned char kBackStepClass = 0x97;    // character back-step

bool IsTableLine(std::string_view text) { return textcore::FindColumnSeparator(text, Length(text)) >= 0; }
bool IsTableOrRule(std::string_view text) {
  return IsTableLine(text) || textcore::ClassifyTableRow(text, nullptr) >= textcore::kRowTopRule;
}
// A hidden "^@" marker line (its kind is 15).
bool IsMarkerLine(const CEFADDoc& doc, int line) { return LineExists(doc, line) && doc.GetLineType(line) == 15; }

enum class IndentKind { kNone, kFirstLine, kKept };

// Where a paragraph lives: plain lines, or the cells of one table column
// (cells starting at display column cellStart, cellWidth wide).
struct Frame {
  bool table = false;
  int cellStart = 0;
  int cellWidth = 0;
};

struct CellPlace {
  int start = 0;
  int length = 0;
};

// The frame's cell on a line, when the line has one of the same place and
// width.
bool FrameCell(std::string_view text, const Frame& frame, CellPlace& cell) {
  const int width = textcore::GetTableCell(text, frame.cellStart + 1, &cell.start, &cell.length);
  return width == frame.cellWidth && textcore::DisplayWidth(text, cell.start) == frame.cellStart;
}

// The first text column of a line in the frame: negative when the line is
// missing (-12) or does not belong to such a paragraph, 0 when it holds no
// text.
int FirstColumn(const CEFADDoc& doc, int line, const Frame& frame) {
  if (!LineExists(doc, line)) return -12;
  if (IsMarkerLine(doc, line)) return -1;
  const std::string_view text = doc.m_lines.Text(line);
  if (frame.table) {
    CellPlace cell;
    if (!FrameCell(text, frame, cell)) return -1;
    return CellTextIndent(text, cell.start, cell.length);
  }
  if (IsTableOrRule(text)) return -1;
  int column = 0, length = 0, margin = 0, width = 0;
  return GetLineIndent(doc, line, column, length, margin, width);
}

// The text a line gives to the paragraph: the line (or the frame's cell)
// without trailing blanks.
std::string SourceText(const CEFADDoc& doc, int line, const Frame& frame) {
  std::string_view text = doc.m_lines.Text(line);
  if (frame.table) {
    CellPlace cell;
    if (!FrameCell(text, frame, cell)) return {};
    text = text.substr(static_cast<std::size_t>(cell.start), static_cast<std::size_t>(cell.length));
  }
  return std::string(text.substr(0, static_cast<std::size_t>(textcore::TrimmedLength(text))));
}

// The last character of a text that is not a code, or 0 (for a double-byte
// character too: only single bytes are asked about).
unsigned char LastSingleByte(std::string_view text) {
  int distance = 0;
  const int at = textcore::LastCharStart(text, &distance);
  if (at < 0) return 0;
  const auto b = static_cast<unsigned char>(text[static_cast<std::size_t>(at)]);
  return textcore::IsTextLeadByte(b) ? 0 : b;
}

unsigned char FirstSingleByte(std::string_view text) {
  const int at = textcore::SkipBlanksAndCodes(text);
  if (at >= Length(text)) return 0;
  const auto b = static_cast<unsigned char>(text[static_cast<std::size_t>(at)]);
  return textcore::IsTextLeadByte(b) ? 0 : b;
}

// Stretches a piece to the display width with soft spaces (codes take no
// columns, so they are added to the byte width): after punctuation and
// around brackets first, then between characters from the end backwards,
// never inside an English word or a number (a soft space there would read
// as a blank when the paragraph is joined again).
void Justify(std::string& piece, int width) {
  int display = textcore::DisplayWidth(piece);
  if (display >= width) return;
  textcore::JustifyLine(piece, width + Length(piece) - display);
  textcore::CutTrailingBlanks(piece);  // a stored line keeps no blanks at its end
  display = textcore::DisplayWidth(piece);
  if (display >= width) return;
  // The gaps between visible units where a soft space may go.
  std::vector<std::size_t> gaps;
  std::size_t previous = std::string::npos;
  for (std::size_t i = 0; i < piece.size(); i += textcore::UnitLength(piece, i)) {
    if (textcore::IsControlCodeAt(piece, i)) continue;
    const auto b = static_cast<unsigned char>(piece[i]);
    if (previous != std::string::npos) {
      const auto a = static_cast<unsigned char>(piece[previous]);
      const bool aSingle = !textcore::IsTextLeadByte(a), bSingle = !textcore::IsTextLeadByte(b);
      const bool blank = (aSingle && textcore::IsBlank(a)) || (bSingle && textcore::IsBlank(b));
      const bool word = aSingle && bSingle && textcore::IsWordJoin(a, b);
      if (!blank && !word) gaps.push_back(i);
    }
    previous = i;
  }
  if (gaps.empty()) return;
  const int missing = width - display;
  std::vector<int> extra(gaps.size(), 0);
  for (int k = 0; k < missing; ++k) ++extra[gaps.size() - 1 - static_cast<std::size_t>(k) % gaps.size()];
  for (std::size_t g = gaps.size(); g-- > 0;)
    piece.insert(gaps[g], static_cast<std::size_t>(extra[g]), static_cast<char>(textcore::kSoftSpace));
}

// Where the text is broken for the width: the piece before it goes out, the
// rest stays. A blank at the break is dropped; when the joining of the lines
// would not bring it back (it stood between two letters or digits), the
// break is decided again on the text without it, so that the paragraph
// reformed once more breaks at the same places.
int BreakOff(std::string& rest, std::string& piece, int width, bool hang) {
  for (;;) {
    std::string work = rest;
    const int at = textcore::FindLineBreak(work, width, hang);
    if (at <= 0 || at >= Length(work)) return 0;
    if (work.size() < rest.size()) {
      const unsigned char before = LastSingleByte(std::string_view(work).substr(0, static_cast<std::size_t>(at)));
      const unsigned char after = FirstSingleByte(std::string_view(work).substr(static_cast<std::size_t>(at)));
      if (!(textcore::IsAsciiAlnum(before) && textcore::IsAsciiAlnum(after))) {
        rest = std::move(work);
        continue;
      }
    }
    piece = work.substr(0, static_cast<std::size_t>(at));
    rest = work.substr(static_cast<std::size_t>(at));
    std::size_t lead = 0;
    while (lead < rest.size() && textcore::IsBlank(static_cast<unsigned char>(rest[lead]))) ++lead;
    rest.erase(0, lead);
    textcore::CutTrailingBlanks(piece);
    return 1;
  }
}

// Replaces the whole text of a line through the primitives.
void ReplaceLineText(CEFADDoc& doc, int line, const std::string& text) {
  const std::string_view old = doc.m_lines.Text(line);
  if (old == text) return;
  doc.ReplaceText(line, 1, Length(old), text.data(), Length(text));
}

struct SavedBlock {
  int type = 0;
  int first = 0;
  int count = 0;
  int start = 0;
  int end = 0;
};

SavedBlock SetBlockAside(CEFADDoc& doc) {
  SavedBlock saved{doc.m_blockLineCount < 1 ? 0 : doc.m_blockType, doc.m_blockFirstLine, doc.m_blockLineCount,
                   doc.m_blockStartColumn, doc.m_blockEndColumn};
  if (saved.type == document::kTemporaryBlock) saved.type = 0;  // a temporary block is dropped
  doc.m_blockType = document::kNoBlock;
  return saved;
}

// The block comes back after a paragraph of oldCount lines from `first` became
// newCount lines.
void RestoreBlock(CEFADDoc& doc, const SavedBlock& saved, bool changed, int first, int oldCount, int newCount,
                  bool table) {
  doc.m_blockType = document::kNoBlock;
  if (saved.type == document::kNoBlock) return;
  doc.m_blockFirstLine = saved.first;
  doc.m_blockLineCount = saved.count;
  doc.m_blockStartColumn = saved.start;
  doc.m_blockEndColumn = saved.end;
  const int last = first + oldCount - 1;
  const int blockLast = saved.first + saved.count - 1;
  if (!changed || blockLast < first) {
    doc.m_blockType = static_cast<std::uint8_t>(saved.type);
  } else if (saved.first > last) {
    doc.m_blockFirstLine += newCount - oldCount;
    doc.m_blockType = static_cast<std::uint8_t>(saved.type);
  } else if (saved.type == document::kLineBlock && saved.first == first && blockLast == last && !table) {
    doc.m_blockLineCount = newCount;
    doc.m_blockType = document::kLineBlock;
  }
}

}  // namespace

int GetLineIndent(const CEFADDoc& doc, int line, int& displayColumn, int& length, int& margin, int& width) {
  if (!LineExists(doc, line)) return -12;
  const std::string_view text = doc.m_lines.Text(line);
  if (IsTableLine(text)) {
    int start = 0, bytes = 0;
    const int cellWidth = textcore::GetTableCell(text, displayColumn, &start, &bytes);
    displayColumn = start;
    length = bytes;
    margin = textcore::DisplayWidth(text, start);
    width = cellWidth;
    if (cellWidth < 3 || bytes > 200) return -24;
    return CellTextIndent(text, start, bytes);
  }
  displayColumn = 0;
  length = Length(text);
  width = textcore::DisplayWidth(text);
  margin = 0;
  if (textcore::RepeatedCharCount(text) >= 7) return 0;
  bool marginFound = false;
  int blanks = 0;
  int i = 0;
  while (i < Length(text)) {
    if (textcore::IsControlCodeAt(text, static_cast<std::size_t>(i))) {
      const auto parameter = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
      const int codeClass = static_cast<unsigned char>(text[static_cast<std::size_t>(i) + 1]) + 0x60;
      if (codeClass == kLeftMarginClass && !marginFound) {
        margin = (margin & 0x8000) | (parameter & 0x7F);
        marginFound = true;
      } else if (codeClass == kBackStepClass && parameter == 0x80) {
        margin |= 0x8000;
      }
      i += 2;
    } else if (textcore::IsBlank(static_cast<unsigned char>(text[static_cast<std::size_t>(i)]))) {
      ++blanks;
      ++i;
    } else {
      break;
    }
  }
  if (i >= Length(text)) return 0;
  const int column = blanks + 1;
  return width < column ? 0 : column;
}

int ReformFromLine(CEFADDoc& doc, int& line, int& column, int bodyColumn) {
  const int L = line;
  if (doc.m_typesetMode == 0 || !LineExists(doc, L)) return -1;
  if (doc.m_blockLineCount < 1) doc.m_blockType = document::kNoBlock;
  if (doc.m_blockType == document::kTemporaryBlock && doc.m_blockFirstLine != L) doc.m_blockType = document::kNoBlock;

  const std::string_view startText = doc.m_lines.Text(L);
  int dc = textcore::DisplayWidth(startText, std::max(column, 0));
  int a = bodyColumn;
  if (a >= 0) {
    dc = 0;
    a += 1;
  }
  // Where the cursor goes when the engine is done: display column dc of the
  // given line.
  auto placeCursor = [&](int target) {
    line = target;
    column = LineExists(doc, target) ? textcore::ColumnToOffset(doc.m_lines.Text(target), dc, false) : dc;
  };
  const bool tableLine = IsTableLine(startText);
  if (tableLine && !doc.m_lineLock) return -1;
  int cellPlace = dc + 1, length = 0, margin = 0, width = 0;
  const int f = GetLineIndent(doc, L, cellPlace, length, margin, width);
  Frame frame;
  if (tableLine) {
    frame.table = true;
    frame.cellStart = margin;
    frame.cellWidth = width;
  }
  const bool temporary = doc.m_blockType == document::kTemporaryBlock;
  bool blockReform = false;
  if (temporary) {
    int cellColumn = 0;
    blockReform = !tableLine || (BlockInOneTableColumn(doc, cellColumn) && cellColumn == frame.cellStart);
  }
  if (!blockReform) {
    const bool hardEnd = doc.GetLineType(L) == 0x0A;
    if (f < 0 || (f == 0 && (tableLine || hardEnd)) || IsMarkerLine(doc, L)) {
      placeCursor(L + 1);
      return 0;
    }
  } else if (tableLine && f == -24) {
    return -1;
  }

  // The margins, narrowed to the cell on a table line.
  const bool autoMargins = doc.m_typesetAutoBounds && !tableLine;
  int left = doc.m_leftMargin;
  int right = doc.m_rightMargin;
  const int cellLeft = frame.cellStart + 1;
  const int cellRight = frame.cellStart + frame.cellWidth;
  if (autoMargins) {
    left = 1;
    right = PageWrapColumn(doc, L);
  } else if (tableLine) {
    if (cellLeft > left) left = cellLeft;
    if (cellRight < right) right = cellRight;
    if (right - left + 1 < 2) {
      left = cellLeft;
      right = cellRight;
    }
  }
  left = std::max(left, 1);
  right = std::max(right, left + 1);

  // The paragraph's extent and the indent kind of its first line.
  auto firstColumn = [&](int l) { return FirstColumn(doc, l, frame); };
  auto aboveColumn = [&] {
    const int above = L > 0 ? firstColumn(L - 1) : 0;
    return above < 0 ? 0 : above;
  };
  int n = 0;
  IndentKind kind = IndentKind::kNone;
  if (blockReform) {
    for (; n < doc.m_blockLineCount && LineExists(doc, L + n); ++n) {
      if (tableLine ? firstColumn(L + n) < 0 : IsTableOrRule(doc.m_lines.Text(L + n))) break;
    }
    if (n == 0) return -1;
    kind = a >= 0 ? IndentKind::kFirstLine : IndentKind::kNone;
  } else if (doc.m_typesetMode == 1 && !tableLine) {
    // Soft mode, also when the whole text is reformed: a paragraph is a run
    // of soft-return lines and the line that ends it; a line the user ended
    // with a hard return stays a line.
    for (int l = L; LineExists(doc, l); ++l) {
      if (IsMarkerLine(doc, l) || IsTableOrRule(doc.m_lines.Text(l))) break;
      ++n;
      if (doc.GetLineType(l) != 0x0D) break;
    }
    if (n == 0) {
      placeCursor(L + 1);
      return 0;
    }
    if (L > 0 && doc.GetLineType(L - 1) == 0x0D) {
      kind = IndentKind::kNone;
    } else if (n > 1) {
      const int s = firstColumn(L + 1);
      if (std::abs(f - s) > 1)
        kind = f + 1 < s ? IndentKind::kKept : s + 1 < f ? IndentKind::kFirstLine : IndentKind::kNone;
    } else {
      const int textWidth = textcore::DisplayWidth(startText, textcore::TrimmedLength(startText));
      const bool tooLong = textWidth > right;
      const int indented = autoMargins ? 5 : doc.m_leftMargin + 4;
      if (!tooLong && (autoMargins || f != indented)) {
        placeCursor(L + 1);
        return 0;
      }
      kind = f == indented ? IndentKind::kFirstLine : IndentKind::kKept;
    }
  } else if (a >= 0) {
    n = 1;
    while (LineExists(doc, L + n)) {
      const int fc = firstColumn(L + n);
      if (fc <= 0 || std::abs(fc - a) > 2) break;
      ++n;
    }
    const bool nextClose = LineExists(doc, L + 1) && std::abs(firstColumn(L + 1) - f) <= 1;
    kind = f > a + 2 || (aboveColumn() == 0 && nextClose) ? IndentKind::kFirstLine : IndentKind::kNone;
  } else {
    const int s = firstColumn(L + 1);
    n = 1;
    kind = IndentKind::kFirstLine;  // a one-line paragraph
    if (s > 0) {
      const int above = aboveColumn();
      if (std::abs(f - s) > 1) {
        if (above <= 0 || std::abs(above - f) > 1 || s + 1 < f) {
          n = 2;
          kind = f < s ? IndentKind::kKept : IndentKind::kFirstLine;
        } else {
          kind = IndentKind::kKept;  // a line on its own keeps its place
        }
      } else {
        n = 2;
        kind = above == 0 ? IndentKind::kFirstLine : IndentKind::kNone;
      }
      if (n == 2) {
        while (LineExists(doc, L + n)) {
          const int fc = firstColumn(L + n);
          if (fc <= 0 || std::abs(fc - s) > 1) break;
          ++n;
        }
      }
    }
  }

  // The first line's start column and the widths.
  int c = left;
  switch (kind) {
    case IndentKind::kKept: c = tableLine ? cellLeft + std::max(f, 1) - 1 : std::max(f, 1); break;
    case IndentKind::kFirstLine: c = autoMargins ? 5 : left + 4; break;
    case IndentKind::kNone: c = autoMargins ? 1 : left; break;
  }
  if (!autoMargins) c = std::min(c, right - 1);
  c = std::max(c, tableLine ? cellLeft : 1);
  const int firstWidth = right - c + 1;
  const int fullWidth = right - left + 1;

  // Joining and breaking.
  std::vector<std::string> oldTexts;
  for (int i = 0; i < n; ++i) oldTexts.emplace_back(doc.m_lines.Text(L + i));
  std::vector<std::string> pieces;
  std::string rest;
  const bool hang = !tableLine;
  for (int i = 0; i < n; ++i) {
    std::string piece = SourceText(doc, L + i, frame);
    textcore::ConvertBoxDashesToEmDashes(piece);
    textcore::NormalizeSpacing(piece, doc.m_typesetMode);
    if (piece.empty()) continue;
    if (!rest.empty() && textcore::IsAsciiAlnum(LastSingleByte(rest)) && textcore::IsAsciiAlnum(FirstSingleByte(piece)))
      rest += ' ';
    rest += piece;
    for (;;) {
      const int pieceWidth = pieces.empty() ? firstWidth : fullWidth;
      if (textcore::DisplayWidth(rest) <= pieceWidth) break;
      std::string broken;
      if (!BreakOff(rest, broken, pieceWidth, hang)) break;
      Justify(broken, pieceWidth);
      pieces.push_back(std::move(broken));
    }
  }
  if (!rest.empty() || pieces.empty()) pieces.push_back(rest);

  // The written lines (a cell's bytes on a table line).
  auto indentOf = [&](std::size_t index) {
    const bool first = index == 0;
    if (tableLine) return std::string(static_cast<std::size_t>((first ? c : left) - cellLeft), ' ');
    if (autoMargins) return first ? std::string(static_cast<std::size_t>(c - 1), ' ') : std::string();
    if (first && kind == IndentKind::kKept) return std::string(static_cast<std::size_t>(c - 1), ' ');
    std::string indent;
    if (left >= 2) {
      indent.append(static_cast<std::size_t>(left - 2), static_cast<char>(textcore::kSoftSpace));
      indent += ' ';
    }
    if (first) indent.append(static_cast<std::size_t>(c - left), ' ');
    return indent;
  };
  std::vector<std::string> written;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string text = indentOf(i) + pieces[i];
    if (tableLine) {
      const int display = textcore::DisplayWidth(text);
      if (display > frame.cellWidth) return -1;  // a piece the cell cannot hold: leave the text
      text.append(static_cast<std::size_t>(frame.cellWidth - display), ' ');
    } else if (i == 0) {
      textcore::MoveCodesBeforeIndent(text);
    }
    written.push_back(std::move(text));
  }

  const SavedBlock saved = SetBlockAside(doc);
  const int linesBefore = doc.m_lines.GetSize();
  const int oldCount = n;
  const int newCount = static_cast<int>(written.size());
  bool changed = newCount != oldCount;
  if (!tableLine) {
    for (int i = 0; i < newCount; ++i) {
      const int target = L + i;
      if (i >= oldCount) doc.InsertLine(target);
      else changed = changed || oldTexts[static_cast<std::size_t>(i)] != written[static_cast<std::size_t>(i)];
      ReplaceLineText(doc, target, written[static_cast<std::size_t>(i)]);
      doc.SetLineEndKind(target, i + 1 < newCount ? 0x0D : 0x0A);
    }
    for (int i = newCount; i < oldCount; ++i) doc.DeleteLine(L + newCount, 1);
  } else {
    // A paragraph that grew takes new rows at the column's bottom: the
    // cells below move down (the last cell of the paragraph is split at its
    // start, its old text being written over next).
    int rows = oldCount;
    for (; rows < newCount; ++rows) {
      CellPlace cell;
      if (!FrameCell(doc.m_lines.Text(L + oldCount - 1), frame, cell) ||
          !SplitTableCell(doc, L + oldCount - 1, cell.start + 1))
        break;
      changed = true;
    }
    // Only the paragraph's own rows are written, never a row below it.
    for (int i = 0; i < std::min(newCount, rows); ++i) {
      const int target = L + i;
      CellPlace cell;
      if (!LineExists(doc, target) || !FrameCell(doc.m_lines.Text(target), frame, cell)) break;
      const std::string_view old =
          doc.m_lines.Text(target).substr(static_cast<std::size_t>(cell.start), static_cast<std::size_t>(cell.length));
      const std::string& text = written[static_cast<std::size_t>(i)];
      if (old == text) continue;
      changed = true;
      doc.ReplaceText(target, cell.start + 1, cell.length, text.data(), Length(text));
    }
    // One that shrank gives its rows back: the cells below move up.
    for (int i = newCount; i < oldCount; ++i) {
      PullColumnCellsUp(doc, L + newCount, frame.cellStart + 1);
      changed = true;
    }
  }
  RestoreBlock(doc, saved, changed, L, oldCount, oldCount + doc.m_lines.GetSize() - linesBefore, tableLine);
  placeCursor(L + newCount);
  return 0;
}

int ReformParagraph(CEFADDoc& doc, int& line, int& column) {
  if (doc.m_typesetMode != 0 && doc.m_typesetAutoBounds) doc.GetFitLengthCached(-1, std::nullopt, 0);
  return ReformFromLine(doc, line, column, -1);
}

void ReformAll(CEFADDoc& doc, int& line, int& column) {
  int first = 0;
  int last = doc.m_lines.GetUpperBound();
  const bool withBlock = doc.m_blockType == document::kTemporaryBlock;
  if (withBlock) {
    first = doc.m_blockFirstLine;
    last = std::min(last, first + doc.m_blockLineCount - 1);
    doc.m_blockType = document::kNoBlock;
    if (last < first) {
      line = first;
      column = 0;
      return;
    }
  }
  // The indent histogram and the text blocks (non-empty lines after an empty
  // one or at the start).
  std::array<int, 200> histogram{};
  int textBlocks = 0;
  bool afterEmpty = true;
  for (int l = first; l <= last; ++l) {
    const std::string_view text = doc.m_lines.Text(l);
    const bool empty = textcore::TrimmedLength(text) == 0;
    if (!empty && afterEmpty) ++textBlocks;
    afterEmpty = empty;
    if (empty || IsTableLine(text) || textcore::RepeatedCharCount(text) > 6) continue;
    int blanks = 0;
    bool hasChar = false;
    for (int i = 0; i < Length(text);) {
      if (textcore::IsControlCodeAt(text, static_cast<std::size_t>(i))) {
        i += 2;
      } else if (textcore::IsBlank(static_cast<unsigned char>(text[static_cast<std::size_t>(i)]))) {
        ++blanks;
        ++i;
      } else {
        hasChar = true;
        break;
      }
    }
    if (hasChar && blanks < 200) ++histogram[static_cast<std::size_t>(blanks)];
  }
  int b1 = 0;
  for (int i = 1; i < 200; ++i)
    if (histogram[static_cast<std::size_t>(i)] > histogram[static_cast<std::size_t>(b1)]) b1 = i;
  int b2 = b1 == 0 ? 1 : 0;
  for (int i = 0; i < 200; ++i)
    if (i != b1 && histogram[static_cast<std::size_t>(i)] > histogram[static_cast<std::size_t>(b2)]) b2 = i;
  const int f1 = histogram[static_cast<std::size_t>(b1)];
  const int f2 = histogram[static_cast<std::size_t>(b2)];
  if (textBlocks >= std::min(f1, f2) && textBlocks <= std::max(f1, f2)) b2 = b1 + 4;
  const int body = std::min(b1, b2);
  const int firstLine = std::max(b1, b2);
  if (!(firstLine == body + 4 || last - first <= 10 || doc.m_typesetMode != 2)) {
    doc.ShowCommandMessage(platform::G("无法识别自然段,请另定块范围"));
    if (withBlock) {
      line = first;
      column = 0;
    }
    return;
  }

  document::ShellServices& shell = document::CurrentShell();
  shell.BeginProgress(platform::G("正在段重组,请稍候..."), 1000, 1);
  if (doc.m_typesetMode != 0 && doc.m_typesetAutoBounds) doc.GetFitLengthCached(-1, std::nullopt, 0);
  const int total = std::max(last - first + 1, 1);
  int shown = -1;
  int at = first;
  int end = last;
  while (at <= end && LineExists(doc, at)) {
    const int before = doc.m_lines.GetSize();
    int next = at, col = 0;
    if (ReformFromLine(doc, next, col, body) < 0) next = at + 1;
    // Every step moves on, whatever the engine answered.
    if (next <= at) next = at + 1;
    end += doc.m_lines.GetSize() - before;
    at = next;
    const int percent = static_cast<int>(std::min<long long>(100, static_cast<long long>(at - first) * 100 / total));
    if (percent != shown) {
      shown = percent;
      shell.SetProgress(percent);
    }
  }
  shell.EndProgress();
  if (withBlock) {
    line = std::min(at, doc.m_lines.GetSize());
    column = 0;
  } else {
    line = 0;
    column = 0;
  }
}

int WrapLongLine(CEFADDoc& doc, int& line, int& column) {
  if (doc.m_typesetMode == 0 || !LineExists(doc, line)) return column;
  const std::string_view text = doc.m_lines.Text(line);
  int place = 1, length = 0, margin = 0, width = 0;
  const int f = IsTableLine(text) ? -1 : GetLineIndent(doc, line, place, length, margin, width);
  if (IsTableLine(text) || text.empty() || f <= 0) {
    column = Length(text);
    return column;
  }
  std::string rest(text.substr(0, static_cast<std::size_t>(textcore::TrimmedLength(text))));
  textcore::ConvertBoxDashesToEmDashes(rest);
  textcore::NormalizeSpacing(rest, doc.m_typesetMode);

  const bool autoMargins = doc.m_typesetAutoBounds != 0;
  int left = autoMargins ? 1 : doc.m_leftMargin;
  const int right = autoMargins ? PageWrapColumn(doc, line) : doc.m_rightMargin;
  int c = left;
  if (autoMargins) {
    if (f > 2) c = 5;
  } else if (f + 1 < left) {
    c = f;  // the text started left of the margin: it keeps its column
  } else if (f > left + 1 && right - left + 1 > 5) {
    c = left + 4;
  }
  left = std::max(left, 1);
  c = std::max(std::min(c, std::max(right - 1, 1)), 1);
  auto indentOf = [&](bool first) {
    if (autoMargins) return first ? std::string(static_cast<std::size_t>(c - 1), ' ') : std::string();
    if (first && c < left) return std::string(static_cast<std::size_t>(c - 1), ' ');
    std::string indent;
    if (left >= 2) {
      indent.append(static_cast<std::size_t>(left - 2), static_cast<char>(textcore::kSoftSpace));
      indent += ' ';
    }
    if (first) indent.append(static_cast<std::size_t>(c - left), ' ');
    return indent;
  };
  const int fullWidth = std::max(right - left + 1, 2);
  int written = 0;
  for (;;) {
    const bool first = written == 0;
    const int pieceWidth = first ? std::max(right - c + 1, 2) : fullWidth;
    if (textcore::DisplayWidth(rest) <= pieceWidth) break;
    std::string piece;
    if (!BreakOff(rest, piece, pieceWidth, true)) break;
    Justify(piece, pieceWidth);
    std::string lineText = indentOf(first) + piece;
    if (first) textcore::MoveCodesBeforeIndent(lineText);
    doc.InsertLine(line);
    doc.InsertText(line, 0, lineText);
    doc.SetLineEndKind(line, 0x0D);
    ++line;
    ++written;
  }
  std::string lastText = indentOf(written == 0) + rest;
  if (written == 0) textcore::MoveCodesBeforeIndent(lastText);
  ReplaceLineText(doc, line, lastText);
  column = Length(doc.m_lines.Text(line));
  return column;
}

}  // namespace editing
