// Anchoring a page object or an embedded item in the text: the placeholder
// "～" followed by the masked code "^#obj(id,n)" at the caret makes it stand
// in the line like a character; releasing puts it back on the page at the
// caret, deleting removes the anchor.
#include <algorithm>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "editing/typing.h"
#include "pageview/main_view.h"
#include "pageobjects/base_com.h"
#include "pageobjects/doc_page_objects.h"
#include "pageobjects/object_anchor.h"
#include "textcore/codes.h"
#include "textcore/line_store.h"

namespace pageview {

namespace {

constexpr char kPlaceholder[] = "\xA1\xAB";  // ～

}  // namespace

void CMainView::InsertObjectAtCaret(int ownSize) {
  if (!doc_) return;
  document::CEFADDoc& doc = *doc_;
  StoredOleItem* item = GetCurrentItem();
  CBaseCom* object = nullptr;
  int id = 0;
  if (item) {
    id = item->m_itemNumber + kOleItemIdBase;
  } else {
    const std::vector<CBaseCom*> selected = SelectedObjects();
    if (selected.size() != 1) return;
    object = selected.front();
    id = object->m_id;
  }
  const std::string code = MakeObjectAnchorCode(id, ownSize ? 1 : 0);
  if (code.empty()) return;
  const int caretLine = m_nCaretLine;
  const int caretColumn = m_nCaretColumn;
  // A line the anchor would take over its byte limit would lose its end,
  // and with it part of the code: refused.
  const int length = caretLine >= 0 && caretLine <= doc.m_lines.GetUpperBound()
                         ? static_cast<int>(doc.m_lines.Text(caretLine).size())
                         : 0;
  if (std::max(length, caretColumn) + 2 + static_cast<int>(code.size()) > textcore::LineStore::kMaxTextBytes) {
    document::CurrentShell().Beep(2000, 200);
    return;
  }
  int line = caretLine;
  int column = caretColumn;
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  const std::int32_t insertMode = doc.m_insertMode;
  doc.m_insertMode = 1;
  // The placeholder is typed before the code goes in: typed into a table
  // cell under the line lock it shifts the cell's text and gives way at the
  // cell's end, which would count the code's bytes as the cell's text and
  // could cut a code standing there. The code then goes in right after the
  // placeholder, where the typing left the caret.
  std::string placeholder = kPlaceholder;
  const bool refused = editing::TypeText(doc, placeholder, line, column) != 0;
  if (!refused) doc.InsertText(line, column, code);
  doc.m_insertMode = insertMode;
  if (refused) {
    // No room for the placeholder (the typing sounded its refusal): nothing
    // is anchored, and the caret stays.
    doc.EndUndoRecord(caretLine, caretColumn);
    MoveCaretTo(caretLine, caretColumn);
    return;
  }
  if (item && !(item->m_flags & kObjectAnchored)) {
    doc.RecordOleItemAnchoring(*item, true);
    item->m_flags |= kObjectAnchored;
  } else if (object && !object->IsAnchored()) {
    doc.RecordObjectAnchoring(*object, true);
    InvalidateObject(*object);
    object->m_flags |= kObjectAnchored;
  }
  if (item) SetCurrentItem(nullptr);
  else DeselectObjects(nullptr);
  doc.EndUndoRecord(line, column);
  MoveCaretTo(line, column);
}

int CMainView::ReleaseAnchorAtCaret(int mode) {
  if (!doc_) return 0;
  document::CEFADDoc& doc = *doc_;
  int line = m_nCaretLine;
  int column = m_nCaretColumn;
  if (line < 0 || line > doc.m_lines.GetUpperBound()) return 0;
  const std::string_view text = doc.m_lines.Text(line);
  if (static_cast<int>(text.size()) < column) return 0;
  if (mode == 2) {
    int group = 0;
    const int start = textcore::FindCodeCovering(text, column, &group);
    if (group != textcore::kCaretCodeBase + 47 || start < 2) return 0;
    column = start - 2;
  }
  if (static_cast<int>(text.size()) - column <= 11) return 0;
  if (text.substr(static_cast<std::size_t>(column), 2) != std::string_view(kPlaceholder, 2)) return 0;
  std::size_t codeLength = 0;
  const std::optional<ObjectAnchor> anchor =
      ParseObjectAnchorCode(text.substr(static_cast<std::size_t>(column) + 2), &codeLength);
  if (!anchor) return 0;
  // The place the object goes to: the caret's on its page.
  const platform::Point at = GetCaretPagePoint();
  const int page = GetCaretObjectPage();
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  doc.DeleteText(line, column, 2);
  doc.DeleteText(line, column, static_cast<int>(codeLength));
  if (mode == 0) {
    if (!anchor->IsOleItem()) {
      if (CBaseCom* object = doc.FindObjectById(anchor->id)) {
        const platform::Rect r{at.x, at.y, at.x + object->m_rect.Width(), at.y + object->m_rect.Height()};
        MoveObject(*object, page, r);
        doc.RecordObjectAnchoring(*object, false);
        object->m_flags &= ~kObjectAnchored;
        SelectObject(object, 0);
        InvalidateObject(*object);
      }
    } else {
      for (StoredOleItem& item : doc.m_oleItems) {
        if (item.m_itemNumber != anchor->OleItemNumber()) continue;
        const platform::Rect r{at.x, at.y, at.x + item.m_extentX, at.y + item.m_extentY};
        doc.RecordOleItemGeometry(item, page, r);
        doc.RecordOleItemAnchoring(item, false);
        item.m_flags &= ~kObjectAnchored;
        MoveItem(item, page, r);
        SetCurrentItem(&item);
        break;
      }
    }
  }
  doc.EndUndoRecord(line, column);
  MoveCaretTo(line, column);
  return 1;
}

}  // namespace pageview
