// Text blocks in the page window: the temporary block defined by caret
// movement and by Blk-Word, its highlight (the block's cells inverted on the
// pages), and the block and clipboard commands of the executor.
#include <algorithm>
#include <climits>

#include "document/app_services.h"
#include "document/block_clipboard.h"
#include "document/efad_doc.h"
#include "editing/block_clipboard.h"
#include "editing/block_copy_move.h"
#include "editing/block_delete.h"
#include "editing/block_insert.h"
#include "editing/block_model.h"
#include "editing/typing.h"
#include "editing/words_reflow.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"
#include "textcore/line_renderer.h"
#include "textcore/units.h"

namespace pageview {

namespace {

// The mark an empty line inside the block shows at its left edge (0.1 mm).
constexpr int kEmptyLineMark = 20;

}  // namespace

// ---------------------------------------------------------------------------
// Defining the temporary block

void CMainView::SetBlockAnchor(int column) {
  // While a temporary block exists the anchor stays where it is, so repeated extensions keep
  // growing from the same point. INT_MAX stands for the caret's own column; the line comes from
  // the caret in either case.
  if (!doc_ || doc_->m_blockType == document::kTemporaryBlock) return;
  m_blockAnchorLine = m_nCaretLine;
  m_blockAnchorColumn = column == INT_MAX ? m_nCaretColumn : column;
}

// Must run before the document's block fields change: UpdateBlockHighlight compares this record
// with the new block to find the lines to repaint.
void CMainView::CopyBlockToShown() {
  if (!doc_) return;
  const document::CEFADDoc& doc = *doc_;
  m_shownBlock.type = doc.m_blockType;
  m_shownBlock.firstColumn = doc.m_blockStartColumn;
  m_shownBlock.lastColumn = doc.m_blockEndColumn;
  m_shownBlock.lineCount = doc.m_blockLineCount;
  m_shownBlock.firstLine = doc.m_blockFirstLine;
}

void CMainView::ExtendTemporaryBlock() {
  if (!doc_) return;
  document::CEFADDoc& doc = *doc_;
  CopyBlockToShown();
  doc.m_blockType = document::kTemporaryBlock;
  if (m_nCaretLine < m_blockAnchorLine) {
    doc.m_blockFirstLine = m_nCaretLine;
    doc.m_blockStartColumn = m_nCaretColumn;
    doc.m_blockEndColumn = m_blockAnchorColumn;
  } else {
    // This branch also takes the case of both ends on one line, where the columns are not put in
    // order. Anchor column 8 and caret column 2 give start 8 and end 2, which LineHighlightRects
    // swaps before measuring.
    doc.m_blockFirstLine = m_blockAnchorLine;
    doc.m_blockStartColumn = m_blockAnchorColumn;
    doc.m_blockEndColumn = m_nCaretColumn;
  }
  // Both end lines count, so the result is at least 1. A caret standing on the anchor gives one
  // line with equal columns, which the highlight code treats as an empty block.
  doc.m_blockLineCount = std::abs(m_blockAnchorLine - m_nCaretLine) + 1;
}

void CMainView::BlockWordAtCaret() {
  if (!doc_) return;
  document::CEFADDoc& doc = *doc_;
  const int startLine = m_nCaretLine;
  const int startColumn = m_nCaretColumn;
  // Brackets are tried first; when they yield a block, the caret is left alone and the word search
  // is skipped.
  if (editing::BlockMatchingBrackets(doc, startLine, startColumn, document::kTemporaryBlock)) return;
  int firstLine = 0;
  int firstColumn = 0;
  if (editing::BlockWordAt(doc, startLine, startColumn, false, firstLine, firstColumn))
    SetCaretLineColumn(firstLine, firstColumn);
}

// ---------------------------------------------------------------------------
// The highlight

int CMainView::BlockRowRange(int line, int& start, int& end) {
  // The document pointer is used unchecked here, so callers must have tested it.
  const document::CEFADDoc& doc = *doc_;
  if (doc.m_blockType != document::kTemporaryBlock || doc.m_blockLineCount <= 0) return 0;
  if (line < doc.m_blockFirstLine || line >= doc.m_blockFirstLine + doc.m_blockLineCount) return 0;
  if (doc.m_blockLineCount == 1 && doc.m_blockStartColumn == doc.m_blockEndColumn) return 0;
  int cellColumn = 0;
  editing::GetCharBlockRowRange(doc, line - doc.m_blockFirstLine, start, end, cellColumn);
  return 1;
}

// Lends the shown values to the document for one call of BlockRowRange and then puts the real ones
// back. An exit between the two sets of assignments would leave the document with the former
// block.
int CMainView::ShownBlockRowRange(int line, int& start, int& end) {
  document::CEFADDoc& doc = *doc_;
  // The shown block's range is the document's rule applied to the shown
  // values.
  const std::uint8_t type = doc.m_blockType;
  const int first = doc.m_blockFirstLine, count = doc.m_blockLineCount;
  const int from = doc.m_blockStartColumn, to = doc.m_blockEndColumn;
  doc.m_blockType = m_shownBlock.type;
  doc.m_blockFirstLine = m_shownBlock.firstLine;
  doc.m_blockLineCount = m_shownBlock.lineCount;
  doc.m_blockStartColumn = m_shownBlock.firstColumn;
  doc.m_blockEndColumn = m_shownBlock.lastColumn;
  const int found = BlockRowRange(line, start, end);
  doc.m_blockType = type;
  doc.m_blockFirstLine = first;
  doc.m_blockLineCount = count;
  doc.m_blockStartColumn = from;
  doc.m_blockEndColumn = to;
  return found;
}

// Turns a byte range of one line into at most one rectangle in device units. An empty result means
// that nothing of the range can be seen: the line is not laid out, its page is not shown, or the
// range covers no cell.
std::vector<platform::Rect> CMainView::LineHighlightRects(int line, int start, int end) {
  std::vector<platform::Rect> rects;
  document::CEFADDoc& doc = *doc_;
  if (start < 0 || line > doc.GetLastLaidOutLine()) return rects;
  textcore::LineRenderer& r = Measurer();
  int page = 0, top = 0;
  if (!doc.MeasureLineOnPage(r, line, &page, &top) || r.LineHeight() == 0) return rects;
  // A one-line block extended to the left arrives with start beyond end.
  if (start > end) std::swap(start, end);
  platform::Rect cells{0, top, 0, top + r.LineHeight()};
  if (r.CellCount() > 0) {
    const int first = doc.CellIndexAtOffset(r, start);
    // The end offset is exclusive, so the cell it falls in is left out: if start lies in cell 2
    // and end in cell 5, cells 2 to 4 are highlighted.
    int last = doc.CellIndexAtOffset(r, end) - 1;
    if (first < 0 || first > r.LastCellIndex()) return rects;
    // An end past the text stops at the last real cell; the empty positions after the line are not
    // highlighted.
    last = std::min(last, r.LastCellIndex());
    if (last < first) return rects;
    cells.left = r.Cell(first).x;
    cells.right = r.Cell(last).x + r.Cell(last).width;
    textcore::RectDotsToTenthMm(cells);
  } else if (line != doc.m_blockFirstLine + doc.m_blockLineCount - 1) {
    // A line without cells gets a mark only when it is not the block's last line. The width is
    // added after the conversion because it is already in 0.1 mm: 20 makes a mark 2 mm wide.
    textcore::RectDotsToTenthMm(cells);
    cells.right = cells.left + kEmptyLineMark;
  } else {
    return rects;
  }
  const VisiblePage* v = FindVisiblePage(page);
  if (!v) return rects;
  const platform::Rect area = doc.GetTextAreaRect(page);
  // The text area's corner is in 0.1 mm, which is why the cells had to be converted from dots
  // before the two are added.
  platform::Rect onPage{area.left + cells.left, area.top + cells.top, area.left + cells.right, area.top + cells.bottom};
  PageRectToDevice(onPage, ClientDC(), *v);
  onPage = onPage.Normalized().Intersected(v->client.Normalized());
  if (!onPage.IsEmpty()) rects.push_back(onPage);
  return rects;
}

std::vector<platform::Rect> CMainView::GetBlockRectsForLine(int line) {
  if (!doc_ || IsTextViewActive()) return {};
  int start = 0, end = 0;
  if (!BlockRowRange(line, start, end)) return {};
  return LineHighlightRects(line, start, end);
}

// Inverts the block on the visible pages. The document's block supplies the lines and
// GetBlockRectsForLine the rectangles; printing leaves the highlight out.
void CMainView::DrawBlockHighlight(platform::DeviceContext& dc, const platform::Rect& clipDevice) {
  if (!doc_ || dc.IsPrinting()) return;
  const document::CEFADDoc& doc = *doc_;
  if (doc.m_blockType != document::kTemporaryBlock || doc.m_blockLineCount <= 0) return;
  int first = 0, last = 0;
  GetVisiblePageRange(&first, &last, 0);
  const int per = PagesPerEntry();
  // Lines above the first visible page are skipped, so a long block costs only what is on screen.
  // With two pages an entry and entry 1 first, the walk starts after the last line of page 1.
  const int firstLine = std::max(doc.m_blockFirstLine, doc.GetPageLastLine(first * per - 1) + 1);
  // The last entry may hold fewer pages than it has room for, hence the limit by page count: entry
  // 2 at two pages an entry asks for page 5, and a document of five pages stops at page 4.
  const int lastLine = std::min({doc.m_blockFirstLine + doc.m_blockLineCount - 1, doc.GetLastLaidOutLine(),
                                 doc.GetPageLastLine(std::min(last * per + per - 1, doc.GetPageCount() - 1))});
  std::vector<platform::Rect> rects;
  for (int line = firstLine; line <= lastLine; ++line) {
    const std::vector<platform::Rect> more = GetBlockRectsForLine(line);
    rects.insert(rects.end(), more.begin(), more.end());
  }
  if (rects.empty()) return;
  dc.SaveDC();
  // The rectangles are already in device units, so the mapping is switched for the inversion and
  // RestoreDC brings the former one back.
  textcore::SwitchToDeviceUnits(dc);
  for (const platform::Rect& r : rects) {
    const platform::Rect part = r.Intersected(clipDevice);
    // Inverting a pixel twice gives back its first colour, so each rectangle is cut to the area
    // being painted and leaves the pixels outside it alone.
    if (!part.IsEmpty()) dc.PatBlt(part, platform::DSTINVERT);
  }
  dc.RestoreDC(-1);
}

// Compares the block recorded by CopyBlockToShown with the document's present one and repaints the
// difference. It is called after the document's fields have changed.
void CMainView::UpdateBlockHighlight() {
  if (!doc_) return;
  const document::CEFADDoc& doc = *doc_;
  BuildVisiblePages();
  const auto range = [](int type, int firstLine, int count, int from, int to) {
    // The pair 0 and -1 marks an empty range, recognised below by its last line being smaller than
    // its first.
    if (type != document::kTemporaryBlock || count <= 0 || (count == 1 && from == to)) return std::pair(0, -1);
    return std::pair(firstLine, firstLine + count - 1);
  };
  const auto now =
      range(doc.m_blockType, doc.m_blockFirstLine, doc.m_blockLineCount, doc.m_blockStartColumn, doc.m_blockEndColumn);
  const auto before = range(m_shownBlock.type, m_shownBlock.firstLine, m_shownBlock.lineCount, m_shownBlock.firstColumn,
                            m_shownBlock.lastColumn);
  const bool nowEmpty = now.second < now.first, beforeEmpty = before.second < before.first;
  if (nowEmpty && beforeEmpty) return;
  const int from = nowEmpty ? before.first : beforeEmpty ? now.first : std::min(now.first, before.first);
  const int to = std::min(nowEmpty      ? before.second
                          : beforeEmpty ? now.second
                                        : std::max(now.second, before.second),
                          doc.GetLastLaidOutLine());
  // Only the lines whose range changed are painted again.
  for (int line = std::max(0, from); line <= to; ++line) {
    int s1 = -1, e1 = -1, s2 = -1, e2 = -1;
    const int a = BlockRowRange(line, s1, e1);
    const int b = ShownBlockRowRange(line, s2, e2);
    // A line is passed over when it is outside both blocks, or inside both with the same start and
    // end.
    if (a == b && (!a || (s1 == s2 && e1 == e2))) continue;
    InvalidateLine(line);
  }
}

void CMainView::InvalidateLines(int firstLine, int count) {
  if (!doc_ || count <= 0) return;
  const int last = std::min(firstLine + count, doc_->GetLastLaidOutLine());
  int first = 0, lastPage = 0;
  GetVisiblePageRange(&first, &lastPage, 0);
  const int per = PagesPerEntry();
  const int firstVisible = doc_->GetPageLastLine(first * per - 1) + 1;
  const int lastVisible = doc_->GetPageLastLine(std::min(lastPage * per + per - 1, doc_->GetPageCount() - 1));
  for (int line = std::max(firstLine, firstVisible); line <= std::min(last, lastVisible); ++line) InvalidateLine(line);
}

// ---------------------------------------------------------------------------
// Block commands

void CMainView::DeleteBlock(int mode, int kind) {
  if (!doc_) return;
  document::CEFADDoc& doc = *doc_;
  // A block without lines is turned into no block, so the type test below is enough to leave
  // early.
  if (doc.m_blockLineCount <= 0) doc.m_blockType = document::kNoBlock;
  if (doc.m_blockType == document::kNoBlock) return;
  // The conversion comes before the switch, so the deletion follows the converted type rather than
  // the one the block had.
  if (kind != 0) editing::ConvertBlockType(doc, kind);
  // Line and column are references, so the editing calls can change the position while they
  // delete.
  RunInUndoRecord([&](int& line, int& column) {
    switch (doc.m_blockType) {
      case document::kCharBlock:
      case document::kTemporaryBlock: editing::DeleteBlockKeepAttributes(doc, line, column, 1); break;
      case document::kRectBlock: editing::EraseRectBlock(doc, mode); break;
      case document::kLineBlock:
        if (line > doc.m_blockFirstLine + doc.m_blockLineCount - 1) line -= doc.m_blockLineCount;
        editing::DeleteLineBlock(doc);
        break;
      default: break;
    }
  });
}

void CMainView::CopyToClipboard(int cut) {
  if (!doc_) return;
  document::CEFADDoc& doc = *doc_;
  if (doc.m_blockLineCount <= 0) doc.m_blockType = document::kNoBlock;
  // A current embedded item goes to the clipboard alone.
  if (GetCurrentItem()) {
    document::TheBlockClipboard().ClearObjects();
    CopyCurrentItem(cut);
    return;
  }
  if (m_selection.empty()) {
    // Export comes before the deletion, which would remove the text to be copied. Without a block,
    // a plain copy takes the text attributes at the caret, while a cut ends in DeleteBlock, which
    // returns at once.
    if (doc.m_blockType != document::kNoBlock) editing::ExportBlockToClipboard(doc, true);
    else if (!cut) doc.CopyTextAttributes(m_nCaretLine, m_nCaretColumn);
    if (cut) DeleteBlock(0, 0);
    return;
  }
  // The selected page objects go to the block clipboard's object list.
  CopySelectedObjects(cut);
}

// Tries the sources in a fixed order: own page objects, then text or a block, then an embedded
// item. It returns 0 for a read-only document, an empty clipboard or a refused block type.
int CMainView::PasteFromClipboard(int textOnly, int big5) {
  if (!doc_ || doc_->m_readOnly) return 0;
  document::CEFADDoc& doc = *doc_;
  const document::BlockClipboard& clip = document::TheBlockClipboard();
  // Page objects copied in a page window come back at the caret.
  if (editing::CanPaste(editing::kPasteOwnObjects)) return PasteObjects();
  if (!editing::FetchClipboardData(doc, textOnly != 0, big5 != 0) || clip.m_blockType == document::kNoBlock) {
    // Neither text nor a block: an embedded item, if the clipboard holds one.
    if (ClipboardHoldsItem()) return PasteItemFromClipboard();
    ShowStatusMessage(platform::G("剪贴板中无内容"));
    return 0;
  }
  const bool temporary = doc.m_blockType == document::kTemporaryBlock && doc.m_blockLineCount > 0;
  // The refusal comes before the undo record is opened and before the temporary block is deleted,
  // so the text to be replaced is still there.
  if (temporary && (clip.m_blockType == document::kLineBlock || clip.m_blockType == document::kRectBlock)) {
    ShowStatusMessage(platform::G("行块和矩形块不能用来替代临时块"));
    return 0;
  }
  RunInUndoRecord([&](int& line, int& column) {
    // The replaced text goes first, and the paste then uses the line and column the deletion left.
    // Both steps share one undo record.
    if (temporary && clip.m_blockType <= document::kTemporaryBlock)
      editing::DeleteBlockKeepAttributes(doc, line, column, 0);
    editing::PasteBlockWithObjects(doc, line, column, textOnly != 0);
  });
  return 1;
}

namespace {

// The block a copy or overlay takes: the document's own, or the block
// owner's; none when neither has one.
document::CEFADDoc* CopySource(document::CEFADDoc& doc) {
  // The document's own block takes precedence over the one in the block owner, and a null result
  // tells the callers that there is no source.
  if (editing::BlockTypeOf(doc) != document::kNoBlock) return &doc;
  document::CEFADDoc* owner = document::BlockOwner;
  return owner && editing::BlockTypeOf(*owner) != document::kNoBlock ? owner : nullptr;
}

}  // namespace

void CMainView::CopyBlockToCaret(int kind) {
  if (!doc_) return;
  document::CEFADDoc& doc = *doc_;
  if (doc.m_blockType == document::kTemporaryBlock && doc.m_blockLineCount > 0) {
    ShowStatusMessage(platform::G("临时块消失后再继续操作"));
    return;
  }
  document::CEFADDoc* source = CopySource(doc);
  if (!source) {
    ShowStatusMessage(platform::G("没有长久块"));
    return;
  }
  RunInUndoRecord([&](int& line, int& column) {
    // The former type is kept because the source may be another document. That document's block
    // gets its type back after the copy, while a block of this document keeps the converted one.
    const int former = kind != 0 ? editing::ConvertBlockType(*source, kind) : 0;
    editing::CopyBlock(doc, line, column);
    if (source != &doc && kind != 0) editing::ConvertBlockType(*source, former);
  });
}

// Lays a rectangular source over the text at the caret, and falls back on the clipboard when no
// source of that shape exists.
void CMainView::OverlayBlockAtCaret() {
  if (!doc_) return;
  document::CEFADDoc& doc = *doc_;
  if (doc.m_blockType == document::kTemporaryBlock && doc.m_blockLineCount > 0) {
    ShowStatusMessage(platform::G("临时块消失后再继续操作"));
    return;
  }
  document::CEFADDoc* source = CopySource(doc);
  const int type = source ? source->m_blockType : static_cast<int>(document::kNoBlock);
  // A character block on a single line also counts as a rectangle, one line high. With no source
  // the type is kNoBlock, so the test ends before the null pointer is used.
  const bool rectangle =
      type == document::kRectBlock ||
      ((type == document::kCharBlock || type == document::kTemporaryBlock) && source->m_blockLineCount == 1);
  if (!rectangle) {
    OverwriteWithClipboard();
    return;
  }
  RunInUndoRecord([&](int& line, int& column) {
    const int former = editing::ConvertBlockType(*source, document::kRectBlock);
    editing::OverlayBlock(doc, line, column);
    if (source != &doc) editing::ConvertBlockType(*source, former);
  });
}

void CMainView::OverwriteWithClipboard() {
  if (!doc_) return;
  document::CEFADDoc& doc = *doc_;
  if (!editing::FetchClipboardData(doc, false, false)) {
    ShowStatusMessage(platform::G("剪贴板中无内容"));
    return;
  }
  const document::BlockClipboard& clip = document::TheBlockClipboard();
  const bool charText = clip.m_blockType == document::kCharBlock || clip.m_blockType == document::kTemporaryBlock;
  // The same shape rule as for a block in a document: a rectangle, or character text of at most
  // one line.
  if (!(clip.m_blockType == document::kRectBlock || (charText && clip.m_lines.size() <= 1))) {
    ShowStatusMessage(platform::G("剪贴板中不是矩形块"));
    return;
  }
  if (doc.m_blockType == document::kTemporaryBlock && doc.m_blockLineCount > 0) {
    ShowStatusMessage(platform::G("临时块消失后再继续操作"));
    return;
  }
  RunInUndoRecord([&](int& line, int& column) {
    // OverwriteWithBlock requires this output argument; its value is not used here.
    int lastColumn = 0;
    editing::OverwriteWithBlock(doc, line, column, true, lastColumn);
  });
}

void CMainView::MoveBlockToCaret(int kind) {
  if (!doc_) return;
  document::CEFADDoc& doc = *doc_;
  const int own = doc.m_blockLineCount > 0 ? doc.m_blockType : static_cast<int>(document::kNoBlock);
  // The test relies on the order of the block type constants, accepting those from kLineBlock to
  // kCharBlock. Only this document's block can be moved; the block owner is not consulted.
  if (own < document::kLineBlock || own > document::kCharBlock) {
    ShowStatusMessage(platform::G("当前文档中没有可移动的文字块"));
    return;
  }
  RunInUndoRecord([&](int& line, int& column) {
    // Kind 4 selects a different operation, a rectangular move that overwrites, and is not handed
    // to ConvertBlockType as a type. Other nonzero kinds are.
    if (kind == 4) {
      editing::ConvertBlockType(doc, document::kRectBlock);
      editing::MoveBlockOverwrite(doc, line, column);
      return;
    }
    if (kind != 0) editing::ConvertBlockType(doc, kind);
    editing::MoveBlock(doc, line, column);
  });
}

}  // namespace pageview
