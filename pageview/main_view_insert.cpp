// Inserting page objects and the object clipboard of the page window: a
// picture box, a text box or a shape waits to be placed by the next press
// (a creation drag); the selected objects are copied, cut and pasted at the
// caret; the id of the object anchored at a text position is read back.
#include <algorithm>
#include <climits>

#include "document/app_services.h"
#include "document/block_clipboard.h"
#include "document/efad_doc.h"
#include "editing/block_clipboard.h"
#include "pageview/main_view.h"
#include "pageobjects/base_com.h"
#include "pageobjects/doc_page_objects.h"
#include "pageobjects/object_anchor.h"
#include "pageobjects/picture_box.h"
#include "pageobjects/text_box.h"
#include "platform/cp936.h"
#include "textcore/archive.h"
#include "textcore/units.h"

namespace pageview {

// Insertion and pasting both hand their objects to the document. One object at a time waits in its
// m_pendingObject, while copied objects live as clones in the clipboard that TheBlockClipboard
// returns. Copying empties that clipboard, puts its mark and then clones the selection; pasting
// clones those clones again, so one copy can be pasted repeatedly. A paste moves the objects as a
// group to the caret, inside a single undo record. ObjectIdAt stands apart: it only reads the text
// of a line and answers -1 wherever no acceptable anchor code starts.
int ObjectIdAt(const document::CEFADDoc& doc, int line, int column) {
  if (line < 0 || line > doc.m_lines.GetUpperBound() || column < 0) return -1;
  const std::string_view text = doc.m_lines.Text(line);
  // Two bytes are read from column on, so both must lie inside the line: with 6 bytes, column 4
  // passes and column 5 does not.
  if (static_cast<std::size_t>(column) + 1 >= text.size()) return -1;
  if (static_cast<unsigned char>(text[static_cast<std::size_t>(column)]) != 0xA1 ||
      static_cast<unsigned char>(text[static_cast<std::size_t>(column) + 1]) != 0xAB)
    return -1;
  const std::string_view rest = text.substr(static_cast<std::size_t>(column) + 2);
  if (rest.size() <= 9) return -1;
  const std::optional<ObjectAnchor> anchor = ParseObjectAnchorCode(rest);
  if (!anchor || anchor->binding > 1) return -1;
  return anchor->id;
}

// ---------------------------------------------------------------------------
// Objects waiting to be placed

void CMainView::ArmPendingObject(std::unique_ptr<CBaseCom> object) {
  if (!doc_ || !object) return;
  // An object already waiting is never replaced; the refused one is destroyed with the parameter.
  if (doc_->m_pendingObject || doc_->m_tableDrawMode) return;
  doc_->m_pendingObject = std::move(object);
  DeselectObjects(nullptr);
  OnSetCursor();
}

int CMainView::OnInsertPictureBox() {
  ArmPendingObject(std::make_unique<CPictureBox>());
  // The result tells whether any object is waiting, so it is also 1 when an earlier one kept this
  // box from being armed.
  return doc_ && doc_->m_pendingObject ? 1 : 0;
}

int CMainView::OnInsertTextBox() {
  ArmPendingObject(std::make_unique<CTextBox>());
  return doc_ && doc_->m_pendingObject ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The object clipboard

bool CMainView::CanEditSelection() const {
  if (!doc_) return false;
  const platform::Rect s = m_rectSelection.Normalized();
  return doc_->m_blockType != document::kNoBlock || !m_selection.empty() || GetCurrentItem() != nullptr || !s.IsEmpty();
}

bool CMainView::CanPasteHere() const {
  if (!doc_ || doc_->m_readOnly) return false;
  return editing::CanPaste(editing::kPasteOwnBlock | editing::kPasteOwnObjects | editing::kPasteOtherPrograms) != 0 ||
         ClipboardHoldsItem();
}

void CMainView::CopySelectedObjects(int cut) {
  if (!doc_) return;
  document::BlockClipboard& clip = document::TheBlockClipboard();
  document::CEFADDoc::ClearBlockClipboard();
  clip.ClearObjects();
  // When the mark cannot be put, the clipboard stays empty and a cut deletes nothing.
  if (!document::CEFADDoc::PutClipboardMark(document::kMarkPageObjects)) return;
  // A text box cut away takes what its open editor holds with it.
  if (cut)
    for (CBaseCom* o : SelectedObjects())
      if (auto* box = dynamic_cast<TextBoxLines*>(o)) doc_->TakeEditorLinesIntoBox(*box);
  for (CBaseCom* o : SelectedObjects()) {
    std::unique_ptr<textcore::CObject> copy = textcore::CloneObject(*o);
    auto* base = dynamic_cast<CBaseCom*>(copy.get());
    if (!base) continue;
    // Ownership leaves the first pointer only after the cast has succeeded, so a clone of another
    // type is still freed.
    copy.release();
    clip.m_objects.emplace_back(base);
  }
  // Deletion comes last because the clones are made from the selected objects themselves.
  if (cut) DeleteSelectedObjects();
}

int CMainView::PasteObjects() {
  if (!doc_ || doc_->m_readOnly) return 0;
  document::CEFADDoc& doc = *doc_;
  document::BlockClipboard& clip = document::TheBlockClipboard();
  if (clip.m_objects.empty()) return 0;
  // The reference: the object on the lowest page, then the highest, then
  // the leftmost.
  const CBaseCom* ref = nullptr;
  for (const auto& o : clip.m_objects) {
    if (!o) continue;
    if (!ref || o->m_page < ref->m_page ||
        (o->m_page == ref->m_page &&
         (o->m_rect.top < ref->m_rect.top || (o->m_rect.top == ref->m_rect.top && o->m_rect.left < ref->m_rect.left))))
      ref = o.get();
  }
  if (!ref) return 0;
  const platform::Point at = GetCaretPagePoint();
  const int page = GetCaretObjectPage();
  // One shift serves all objects and keeps their arrangement. With the reference on page 1 at
  // (200, 300) and the caret on page 3 at (500, 1000), the shift is 2 pages, 300 and 700; an
  // object on page 2 at (250, 100) lands on page 4 at (550, 800).
  const int dPage = page - ref->m_page;
  const int dx = at.x - ref->m_rect.left;
  const int dy = at.y - ref->m_rect.top;
  DeselectObjects(nullptr);
  doc.BeginUndoRecord(m_nCaretLine, static_cast<std::int16_t>(m_nCaretColumn));
  std::vector<CBaseCom*> pasted;
  for (const auto& o : clip.m_objects) {
    if (!o) continue;
    std::unique_ptr<textcore::CObject> copy = textcore::CloneObject(*o);
    auto* base = dynamic_cast<CBaseCom*>(copy.get());
    if (!base) continue;
    copy.release();
    std::unique_ptr<CBaseCom> object(base);
    object->m_page += dPage;
    object->m_rect = platform::Rect{object->m_rect.left + dx, object->m_rect.top + dy, object->m_rect.right + dx,
                                    object->m_rect.bottom + dy};
    // The clone must not bring the id and layer of its source into the document.
    object->m_id = 0;
    object->m_layer = 0;
    // The plain pointer is taken before the move, which leaves object empty.
    CBaseCom* added = object.get();
    doc.AddPageObject(std::move(object));
    doc.RecordObjectInsertion(*added);
    if (auto* box = AsTextBox(added)) {
      // The owner id is read after AddPageObject, since the clone's id was zeroed before it.
      box->m_ownerId = added->m_id;
      doc.LayOutTextBox(*box);
    }
    pasted.push_back(added);
  }
  doc.EndUndoRecord(m_nCaretLine, m_nCaretColumn);
  for (CBaseCom* o : pasted) {
    SelectObject(o, 1);
    InvalidateObject(*o);
  }
  return 1;
}

}  // namespace pageview
