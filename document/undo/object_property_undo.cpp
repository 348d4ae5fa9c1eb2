// Undo of object properties (item 19) and the drawing of page objects for
// the line engine.
//
// Item 19 holds {u32 n, n bytes}: the property mask, the last index m, the
// m + 1 object ids, then m + 2 property sets (object_properties.h): the
// source's, whose values are being applied, then each listed object's own
// values from before the change.
#include <exception>
#include <vector>

#include "document/efad_doc.h"
#include "document/print/page_output.h"
#include "pageobjects/object_properties.h"
#include "pageobjects/rect_com.h"
#include "pageobjects/text_box.h"
#include "platform/byte_order.h"
#include "platform/cfile.h"
#include "textcore/archive.h"

namespace document {

// The item is built whole in memory first, because its length stands in front of it and a failure
// must leave the open record untouched. A `singleTarget` takes the place of the selection.
void CEFADDoc::RecordObjectProperties(std::span<pageview::CBaseCom* const> selection, std::uint32_t mask,
                                      pageview::CBaseCom& source, pageview::CBaseCom* singleTarget) {
  if (!m_recording || !(mask & pageview::kUndoPropertyGroups)) return;
  std::vector<pageview::CBaseCom*> targets;
  if (singleTarget) {
    targets.push_back(singleTarget);
  } else {
    for (pageview::CBaseCom* object : selection) {
      if (!object || !(object->m_flags & pageview::kObjectPropertiesDialog)) continue;
      if (dynamic_cast<pageview::CRectCom*>(object) ||
          ((mask & pageview::kPropertyPicture) && IsObjectType(*object, pageview::kObjectPictureBox)))
        targets.push_back(object);
    }
  }
  if (targets.empty()) return;
  std::vector<std::uint8_t> bytes;
  try {
    platform::CMemFile file;
    textcore::Archive ar(file, textcore::Archive::store);
    // The count is stored as the last index: three targets give 2, followed by three ids and four
    // property sets. The return on an empty list above keeps the subtraction from wrapping.
    ar << mask << static_cast<std::uint32_t>(targets.size() - 1);
    // With a single target the id is the source's while the old values written below are the
    // target's, so undo puts those values into the object that bears the source's id.
    for (pageview::CBaseCom* target : targets)
      ar << static_cast<std::uint32_t>(singleTarget ? source.m_id : target->m_id);
    pageview::WriteObjectProperties(ar, mask, source);
    for (pageview::CBaseCom* target : targets) pageview::WriteObjectProperties(ar, mask, *target);
    ar.Close();
    bytes = file.Data();
  } catch (const std::exception&) {
    return;
  }
  if (bytes.empty()) return;
  AppendUndoItem(19, 4 + static_cast<std::uint32_t>(bytes.size()));
  // Tested again after the append, since the length and the bytes may only follow an item that was
  // really opened.
  if (!m_recording) return;
  Write32(static_cast<std::int32_t>(bytes.size()));
  WriteUndoData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// An id that finds no object keeps its place as null, so that the list still runs parallel to the
// property sets.
std::vector<pageview::CBaseCom*> CEFADDoc::ReadUndoObjectList(int count, textcore::Archive& ar) {
  std::vector<pageview::CBaseCom*> objects;
  for (int i = 0; i < count; ++i) {
    std::uint32_t id = 0;
    ar >> id;
    objects.push_back(FindObjectById(static_cast<int>(id)));
  }
  return objects;
}

void CEFADDoc::ApplyObjectPropertyItem(const std::uint8_t* data, bool redo) {
  const std::uint32_t n = platform::LoadLe32(data);
  PageViewLink* view = GetPageView(0);
  if (view) view->DeselectAllObjects();
  try {
    platform::CMemFile file(std::vector<std::uint8_t>(data + 4, data + 4 + n));
    textcore::Archive ar(file, textcore::Archive::load);
    std::uint32_t mask = 0;
    std::uint32_t last = 0;
    ar >> mask >> last;
    if (last >= n / 4) return;  // more ids than the item can hold: damaged
    const std::vector<pageview::CBaseCom*> objects = ReadUndoObjectList(static_cast<int>(last) + 1, ar);
    const std::uint64_t sourceAt = textcore::GetArchivePosition(ar);
    pageview::CRectCom scratch;
    // The item stores no offsets to its sets, so undo steps over the source's set by reading it
    // into a throwaway object.
    if (!redo) pageview::ReadObjectProperties(ar, mask, scratch);
    for (pageview::CBaseCom* object : objects) {
      // Redo returns to the source's set for every object; undo reads on, so that each object gets
      // its own.
      if (redo) textcore::SeekArchive(ar, sourceAt);
      if (object && view) view->InvalidateObject(object->m_id);
      // A missing object's set is still read, into `scratch`, or the next object would get the
      // wrong values.
      pageview::ReadObjectProperties(ar, mask, object ? *object : scratch);
      if (object && view) view->InvalidateObject(object->m_id);
    }
  } catch (const std::exception&) {
    ReportJournalError();
  }
}

void CEFADDoc::DrawObject(int id, const textcore::ObjectDrawParams& params) {
  if (id <= 0 || id > textcore::kMaxPageObjectId) return;
  pageview::CBaseCom* object = FindObjectById(id);
  if (!object) return;
  pageview::DrawObject(*object, params);
  // A text box then draws its lines into the cell.
  if (pageview::CTextBox* box = pageview::AsTextBox(object); box && params.m_dc)
    DrawTextBoxContents(*this, *box, *params.m_dc, params.m_rect, params.m_clip, params.m_zoomX, params.m_zoomY);
}

}  // namespace document
