// Smaller commands of the page window: going to a line by number, the line
// and column panes of the status bar, a PCX picture of the DOS version
// inserted at the caret, and text links set and removed at the caret.
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "pageobjects/picture_box.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/line_records.h"
#include "textcore/units.h"

namespace pageview {

// ---------------------------------------------------------------------------
// Go to line

int CMainView::OnGoToLine() {
  if (!doc_) return 0;
  document::CEFADDoc& doc = *doc_;
  const int count = doc.m_lines.GetSize();
  char prompt[128];
  std::snprintf(prompt, sizeof prompt, platform::G("请输入欲跳到行号(1-%d):").c_str(), count);
  const std::optional<std::string> answer =
      platform::CurrentPrompter().InputBox(prompt, platform::G("EFAD2000"), std::string_view());
  // The focus comes back to the window before the answer is looked at, so a cancelled box also
  // leaves the keyboard here.
  setFocus(Qt::OtherFocusReason);
  if (!answer || count <= 0) return 0;
  // Text that is not a number reads as 0: the first line.
  const long number = std::strtol(answer->c_str(), nullptr, 10);
  // The typed number counts from 1, the index from 0. In a document of 50 lines, 12 gives index
  // 11, 0 or -3 gives 0 and 900 gives 49.
  int line = static_cast<int>(std::clamp<long>(number - 1, 0, count - 1));
  // The first line from there on that prints something.
  for (; line < count; ++line) {
    // The layout has to reach the line before its height is read. A line with no height entry yet,
    // or with height 0, is passed over.
    doc.LayOutTo(line, 1);
    if (line < static_cast<int>(doc.m_lineHeights.GetSize()) && doc.m_lineHeights[line] != 0) break;
  }
  // Nothing from there to the end has a height, so the caret stays where it was.
  if (line >= count) return 0;
  int page = 0, column = 0, cell = 0;
  platform::Rect rect{};
  // The caret's present left edge picks the cell in the new line, so the caret keeps its
  // horizontal place across the jump.
  if (!CellFromX(line, m_rectCaret.left, &page, &column, &cell, &rect)) return 0;
  PutCaret(line, cell, column, page, rect);
  UpdateCaret();
  return 1;
}

std::string CMainView::LineIndicatorText() const { return std::to_string(m_nCaretLine + 1) + platform::G("行"); }

// The caret column is a byte offset in the line. It is turned into a layout column first and then
// counted from 1 for display.
std::string CMainView::ColumnIndicatorText() const {
  if (!doc_) return {};
  return std::to_string(doc_->ByteOffsetToLayoutColumn(m_nCaretLine, m_nCaretColumn) + 1) + platform::G("列");
}

// ---------------------------------------------------------------------------
// Objects placed at the caret

int CMainView::GetCaretObjectPage() const { return m_nCaretPage / PagesPerEntry(); }

// The caret rectangle is converted on a copy, so m_rectCaret keeps its own units. The page's text
// area origin is added next, and the shift to the paper comes last.
platform::Point CMainView::GetCaretPagePoint() const {
  if (!doc_) return {};
  platform::Rect caret = m_rectCaret;
  textcore::RectDotsToTenthMm(caret);
  const platform::Rect area = doc_->GetTextAreaRect(m_nCaretPage);
  platform::Point p{caret.left + area.left, caret.top + area.top};
  doc_->OffsetPointToPaper(p);
  return p;
}

int CMainView::OnInsertPcx() {
  if (!doc_ || HasPendingMouseMode()) return 0;
  const std::optional<std::string> file =
      document::CurrentShell().ChooseFileToOpen(platform::G("请选择以前版本EFAD输出的PCX图片文件:"),
                                                platform::G("以前版本EFAD输出的PCX图片文件(*.pcx)|*.pcx||"), {});
  if (!file) return 0;
  auto box = std::make_unique<CPCXPictureBox>();
  // The picture is loaded before any undo record is opened, so a file that fails leaves the
  // document and its undo history untouched.
  if (!box->m_picture.LoadFromFile(std::filesystem::path(platform::GbkToUtf8(*file)))) {
    platform::AfxMessageBox(platform::G("指定PCX文件已损坏或不是以前版本EFAD的输出结果."),
                            platform::MB_OK | platform::MB_ICONSTOP);
    return 0;
  }
  document::CEFADDoc& doc = *doc_;
  box->m_page = GetCaretObjectPage();
  const platform::Point at = GetCaretPagePoint();
  const platform::Size size = box->m_picture.GetSizeOnDC(ScreenDC());
  // The size may come back with a negative part; the absolute values keep right and bottom from
  // falling before left and top. With at.x 500 and cx -300 the right edge is 800.
  box->m_rect = platform::Rect{at.x, at.y, at.x + std::abs(size.cx), at.y + std::abs(size.cy)};
  doc.BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
  // The plain pointer is taken now because box is empty once it has been moved into the document.
  CBaseCom* object = box.get();
  doc.RecordObjectInsertion(*object);
  doc.AddPageObject(std::move(box));
  doc.EndUndoRecord(m_nCaretLine, m_nCaretColumn);
  // The selection holds ids that are looked up in the document, so the object must have been added
  // before it is selected.
  SelectObject(object, 0);
  InvalidateObject(*object);
  return 1;
}

// ---------------------------------------------------------------------------
// Text links

int CMainView::EditTextLink() {
  if (!doc_) return 0;
  document::CEFADDoc& doc = *doc_;
  const PageWindowHost& host = ThePageWindowHost();
  if (!host.textLinkDialog) {
    RefuseCommand(static_cast<CommandCode>('I' << 8 | 'B'));
    return 0;
  }
  // A block means a new link over its span; without one, the link at the caret is edited.
  const bool block = doc.m_blockType != document::kNoBlock && doc.m_blockLineCount > 0;
  const textcore::LinkItem* found = nullptr;
  int from = 0, to = 0;
  if (block) {
    if (doc.m_blockLineCount != 1) {
      platform::AfxMessageBox(platform::G("当前所定义块不在一行之内."), platform::MB_OK | platform::MB_ICONSTOP);
      return 0;
    }
    // Line positions (text column + 1) of the block's ends, in order.
    from = std::min(doc.m_blockStartColumn, doc.m_blockEndColumn) + 1;
    // A block dragged from column 8 back to column 3 gives from 4 and to 9, the same as one
    // dragged forward.
    to = std::max(doc.m_blockStartColumn, doc.m_blockEndColumn) + 1;
    // Asked before the dialog opens, so the user does not fill it in for a place that cannot take
    // a link.
    if (!doc.GetLinkSpan(doc.m_blockFirstLine, from, to)) {
      platform::AfxMessageBox(platform::G("当前所定义块的位置无法建立文本链接."),
                              platform::MB_OK | platform::MB_ICONSTOP);
      return 0;
    }
  } else {
    found = doc.FindLinkAt(m_nCaretLine, m_nCaretColumn + 1);
    if (!found) {
      platform::AfxMessageBox(platform::G("没有临时块，或当前光标位置不存在文本链接."),
                              platform::MB_OK | platform::MB_ICONSTOP);
      return 0;
    }
  }
  // The dialog edits a copy of the link found (its place stays the link's),
  // or a new link for the block.
  textcore::LinkItem edited;
  // The number stays -1 for a new link until the dialog sets it; the dialog's last argument also
  // tells new from existing.
  edited.m_linkNumber = -1;
  if (found) {
    edited.m_line = found->m_line;
    edited.m_position = found->m_position;
    edited.m_column = found->m_column;
    edited.m_linkNumber = found->m_linkNumber;
    edited.m_linkName = found->m_linkName;
  }
  if (!host.textLinkDialog(*this, edited, found == nullptr)) return 0;
  // Copied out so that the edit below uses this line even if the block fields change while the
  // undo record runs.
  const int blockLine = doc.m_blockFirstLine;
  RunInUndoRecord([&](int&, int& column) {
    if (block) doc.SetTextLink(blockLine, from, to, &edited, 1, column);
    else doc.ReplaceLinkCode(edited, column);
  });
  return 1;
}

int CMainView::DeleteTextLink() {
  if (!doc_) return 0;
  document::CEFADDoc& doc = *doc_;
  const textcore::LinkItem* link = doc.FindLinkAt(m_nCaretLine, m_nCaretColumn + 1);
  if (!link) {
    platform::AfxMessageBox(platform::G("当前光标位置不存在文本链接."), platform::MB_OK | platform::MB_ICONSTOP);
    return 0;
  }
  // The column is copied while the link pointer is fresh; the edit below works from the number and
  // does not touch the link item.
  const int at = link->m_column;
  // A null link with both ends at the link's own column asks for removal, where EditTextLink
  // passes a span and a filled link.
  RunInUndoRecord([&](int& line, int& column) { doc.SetTextLink(line, at, at, nullptr, 1, column); });
  return 1;
}

}  // namespace pageview
