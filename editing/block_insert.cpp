#include "editing/block_insert.h"

#include <string>
#include <vector>

#include "document/block_clipboard.h"
#include "document/efad_doc.h"
#include "editing/block_model.h"
#include "textcore/gbk_text.h"

namespace editing {

using document::CEFADDoc;

namespace {

bool LineExists(const CEFADDoc& doc, int line) { return line >= 0 && line <= doc.m_lines.GetUpperBound(); }

std::string Trimmed(std::string text) {
  text.resize(static_cast<std::size_t>(textcore::TrimmedLength(text)));
  return text;
}

}  // namespace

int InsertBlock(CEFADDoc& doc, int& line, int& column, bool fromClipboard, bool textOnly, bool paste,
                bool keepAttributes) {
  const document::BlockClipboard& clip = document::TheBlockClipboard();
  if (fromClipboard && paste && !textOnly && clip.m_blockType == document::BlockClipboard::kAttributeBlock) {
    const std::vector<std::uint8_t> block = clip.m_objectData;
    doc.PasteTextAttributes(line, column, block);
    return kAppliedAttributes;
  }
  const CEFADDoc* source = &doc;
  if (!fromClipboard && BlockTypeOf(doc) == document::kNoBlock && document::BlockOwner) source = document::BlockOwner;
  const int type = GetBlockSourceType(*source, fromClipboard);
  const int lastRow = GetBlockSourceLastRow(*source, fromClipboard);
  if (type == document::kNoBlock || type > document::kTemporaryBlock || lastRow < 0) return kInsertedNothing;
  // The rows first: inserting may move the text they come from.
  std::vector<BlockRowText> rows;
  for (int row = 0; row <= lastRow; ++row) rows.push_back(GetBlockRowText(*source, row, fromClipboard, textOnly));
  const int first = line;
  int endLine = line, endColumn = column;
  if (type == document::kLineBlock) {
    for (int i = 0; i <= lastRow; ++i) {
      const BlockRowText& row = rows[static_cast<std::size_t>(i)];
      doc.InsertLine(line + 1 + i);
      doc.SetLineEndKind(line + 1 + i, row.lineEnd ? row.lineEnd : 0x0A);
      doc.InsertText(line + 1 + i, 0, row.text);
    }
    if (keepAttributes) doc.KeepAttributesAroundInsert(line + 1, 0, line + 2 + lastRow, 0);
    return kInsertedText;
  }
  if (type == document::kRectBlock) {
    const int display = LineExists(doc, line) ? textcore::DisplayWidth(doc.m_lines.Text(line), column) : column;
    for (int i = 0; i <= lastRow; ++i) {
      const std::string& text = rows[static_cast<std::size_t>(i)].text;
      if (text.empty()) continue;
      const int target = line + i;
      if (!LineExists(doc, target)) {
        doc.InsertText(target, display, text);
      } else if (i == 0) {
        doc.InsertText(target, column, text);
      } else {
        const std::string_view old = doc.m_lines.Text(target);
        int at = textcore::ColumnToOffset(old, display, false);
        if (at < static_cast<int>(old.size()) && !textcore::IsCharBoundary(old, at)) --at;
        doc.InsertText(target, at, text);
      }
    }
    return kInsertedText;
  }
  // Character text.
  if (!LineExists(doc, line)) doc.InsertLine(line);
  if (lastRow == 0) {
    const std::string text = Trimmed(rows[0].text);
    doc.InsertText(line, column, text);
    endColumn = column + static_cast<int>(text.size());
  } else {
    const std::string_view old = doc.m_lines.Text(line);
    const int split = std::min(column, static_cast<int>(old.size()));
    const std::string rest(old.substr(static_cast<std::size_t>(split)));
    const int ownEnd = doc.m_lines.LineEnd(line) & 0x0F;
    doc.DeleteText(line, split, static_cast<int>(rest.size()));
    doc.SetLineEndKind(line, rows[0].lineEnd ? rows[0].lineEnd : 0x0A);
    doc.InsertText(line, column, Trimmed(rows[0].text));
    int at = line;
    for (int i = 1; i < lastRow; ++i) {
      ++at;
      doc.InsertLine(at);
      doc.SetLineEndKind(at,
                         rows[static_cast<std::size_t>(i)].lineEnd ? rows[static_cast<std::size_t>(i)].lineEnd : 0x0A);
      doc.InsertText(at, 0, rows[static_cast<std::size_t>(i)].text);
    }
    ++at;
    doc.InsertLine(at);
    doc.SetLineEndKind(at, ownEnd == 0x0D ? 0x0D : 0x0A);
    const std::string& last = rows[static_cast<std::size_t>(lastRow)].text;
    doc.InsertText(at, 0, last + rest);
    endLine = at;
    endColumn = static_cast<int>(last.size());
  }
  if (keepAttributes) endColumn += doc.KeepAttributesAroundInsert(first, column, endLine, endColumn);
  if (paste) {
    line = endLine;
    column = endColumn;
  }
  return kInsertedText;
}

}  // namespace editing
