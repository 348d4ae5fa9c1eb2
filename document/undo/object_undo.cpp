// Undo of page objects and embedded items: the registry of ids that undo
// items name objects by, the store of images of objects that left the
// document, the recorders the page window calls around its object commands
// and the journal's handlers of their items.
//
// Items (after the item header, little-endian):
//   13/16 removed    u16 registry id, 2 unused, u32 image key            (8)
//   14/17 inserted   as removed, key 0 until the first undo              (8)
//   15/18 placement  u16 id, 2 unused, old page, old rect, new page, new
//                    rect (i32 each, 0.1 mm)                             (44)
//   19    properties u32 length n, n bytes                               (4 + n)
//   20/21 anchoring  i32 item number / object id, i32 anchored bit before,
//                    i32 anchored bit after                              (12)
//   22    item value u16 id, u16 which (layer, flags), i32 old, i32 new  (12)
#include <algorithm>
#include <cstring>
#include <exception>
#include <set>
#include <stdexcept>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/undo/object_change.h"
#include "pageobjects/text_box.h"
#include "pageobjects/text_box_lines.h"
#include "platform/byte_order.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/fault_plants.h"
#include "textcore/archive.h"

namespace document {

namespace {

// Fills the type field in an embedded item's image, where a page object's image has its type code.
// It keeps both kinds of image on the same 6-byte header.
constexpr std::uint16_t kOleItemType = 0xFFFF;

// One half of a placement item. A half takes 20 bytes, so after the 4 bytes of id and padding the
// old one starts at offset 4 and the new one at 24.
struct Placement {
  std::int32_t page = 0;
  platform::Rect rect;
};

Placement ReadPlacement(const std::uint8_t* d) {
  return {platform::LoadLeInt32(d),
          {platform::LoadLeInt32(d + 4), platform::LoadLeInt32(d + 8), platform::LoadLeInt32(d + 12),
           platform::LoadLeInt32(d + 16)}};
}

// The field order here and in ReadOleFields must stay the same, and the byte count must come just
// before the bytes it measures.
void WriteOleFields(textcore::Archive& ar, const pageview::StoredOleItem& item) {
  ar << item.m_flags << item.m_itemNumber << item.m_page << item.m_layer << item.m_left << item.m_top << item.m_extentX
     << item.m_extentY << static_cast<std::uint32_t>(item.m_storedBytes.size());
  ar.Write(item.m_storedBytes);
}

void ReadOleFields(textcore::Archive& ar, pageview::StoredOleItem& item) {
  std::uint32_t n = 0;
  ar >> item.m_flags >> item.m_itemNumber >> item.m_page >> item.m_layer >> item.m_left >> item.m_top >>
      item.m_extentX >> item.m_extentY >> n;
  // The count is checked against what the archive still holds before the resize, so a damaged
  // image ends in an exception that the restore catches, not in a huge allocation.
  if (n > ar.BytesLeft()) throw std::runtime_error("damaged item image");
  item.m_storedBytes.resize(n);
  ar.ReadExact(item.m_storedBytes.data(), n);
}

}  // namespace

// ---------------------------------------------------------------------------
// The object store

int UndoObjectStore::IndexOf(std::uint32_t key) const {
  // Key 0 means "no image" throughout the undo items, so it matches nothing here.
  if (key == 0) return -1;
  const auto it = std::find(keys_.begin(), keys_.end(), key);
  return it == keys_.end() ? -1 : static_cast<int>(it - keys_.begin());
}

// Images lie end to end in the window, in the order of `keys_` and `sizes_`, so an image's offset
// is the sum of the sizes before it. Returns the new key, or 0 when the image is empty, is larger
// than the whole store or the window cannot be mapped.
std::uint32_t UndoObjectStore::Store(const std::uint8_t* bytes, std::int64_t size) {
  if (size <= 0 || size > static_cast<std::int64_t>(GetSize())) return 0;
  std::uint8_t* window = Map();
  if (!window) return 0;
  std::uint64_t used = 0;
  for (std::uint32_t s : sizes_) used += s;
  // The oldest images give way.
  std::size_t dropped = 0;
  std::uint64_t droppedBytes = 0;
  // Drops whole images from the front until the new one fits. In a store of 100 bytes holding 40,
  // 30 and 20, a new image of 45 finds 10 free; dropping the 40 leaves 50 free, which is enough.
  while (GetSize() - (used - droppedBytes) < static_cast<std::uint64_t>(size) && dropped < sizes_.size())
    droppedBytes += sizes_[dropped++];
  if (dropped) {
    // The survivors move to the start of the window to keep the images free of gaps. Source and
    // target can overlap, hence memmove.
    std::memmove(window, window + droppedBytes, used - droppedBytes);
    keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(dropped));
    sizes_.erase(sizes_.begin(), sizes_.begin() + static_cast<std::ptrdiff_t>(dropped));
    used -= droppedBytes;
  }
  std::memcpy(window + used, bytes, static_cast<std::size_t>(size));
  // The key lies above the last one handed out as well as those still stored. After key 7 was
  // given and removed, the next is 8, so an item that still names 7 does not find a stranger's
  // image.
  std::uint32_t key = std::max(lastKey_, keys_.empty() ? 0u : *std::max_element(keys_.begin(), keys_.end())) + 1;
  // A sum that wraps to 0 would read as "no image".
  if (key == 0) key = 1;
  lastKey_ = key;
  keys_.push_back(key);
  sizes_.push_back(static_cast<std::uint32_t>(size));
  Unmap();
  return key;
}

// Closes the gap the image leaves: with sizes 40, 30 and 20, removing the second moves the last 20
// bytes from offset 70 to 40. An unknown key is ignored, so callers may pass one whose image has
// already given way to newer ones.
void UndoObjectStore::Remove(std::uint32_t key) {
  const int index = IndexOf(key);
  if (index < 0) return;
  std::uint8_t* window = Map();
  std::uint64_t offset = 0, total = 0;
  for (std::size_t i = 0; i < sizes_.size(); ++i) {
    if (static_cast<int>(i) < index) offset += sizes_[i];
    total += sizes_[i];
  }
  const std::uint32_t size = sizes_[static_cast<std::size_t>(index)];
  if (window) std::memmove(window + offset, window + offset + size, total - offset - size);
  keys_.erase(keys_.begin() + index);
  sizes_.erase(sizes_.begin() + index);
}

// Gives -1 for an unknown key, which the restorers' test for a size of at most 6 also catches.
std::int64_t UndoObjectStore::GetSize(std::uint32_t key) const {
  const int index = IndexOf(key);
  return index < 0 ? -1 : static_cast<std::int64_t>(sizes_[static_cast<std::size_t>(index)]);
}

// The pointer leads into the mapped window and holds only until Unmap, so callers copy the image
// out first. `index`, if given, is set even when the key is unknown, then to -1.
const std::uint8_t* UndoObjectStore::Find(std::uint32_t key, int* index) {
  const int i = IndexOf(key);
  if (index) *index = i;
  if (i < 0) return nullptr;
  std::uint8_t* window = Map();
  if (!window) return nullptr;
  std::uint64_t offset = 0;
  for (int k = 0; k < i; ++k) offset += sizes_[static_cast<std::size_t>(k)];
  return window + offset;
}

// ---------------------------------------------------------------------------
// The registry

namespace {

// Ids grow downwards from the lowest one in use, then upwards from the highest, and only then fill
// gaps. Entries {5, 6} give 4, {1, 2} give 3, and {1, 0xFFFF} give 2 through the search. 0 means
// that all 65535 ids are taken.
std::uint16_t NextRegistryId(const std::vector<UndoJournalState::UndoObjectEntry>& entries) {
  if (entries.empty()) return 1;
  std::uint16_t lo = 0xFFFF, hi = 0;
  for (const auto& e : entries) {
    lo = std::min(lo, e.id);
    hi = std::max(hi, e.id);
  }
  if (lo >= 2) return static_cast<std::uint16_t>(lo - 1);
  if (hi < 0xFFFF) return static_cast<std::uint16_t>(hi + 1);
  // Both ends are taken: the lowest free id, never 0.
  std::set<std::uint16_t> used;
  for (const auto& e : entries) used.insert(e.id);
  // The counter is wider than the ids, since a 16-bit one could never pass 0xFFFF and end the
  // loop.
  for (std::uint32_t id = 1; id <= 0xFFFF; ++id)
    if (!used.count(static_cast<std::uint16_t>(id))) return static_cast<std::uint16_t>(id);
  return 0;
}

}  // namespace

// Each undo item that names an object holds one reference to its entry, and items share the entry
// while the object stays in the document. Once the object has left, its entry no longer matches
// here, so a new registration makes a second entry with an id of its own. Returns 0 when no id is
// free.
std::uint16_t CEFADDoc::RegisterUndoObject(pageview::CBaseCom& object) {
  // The entry finds its object by object id, so an object without one must get it first.
  if (object.m_id == 0) object.m_id = NextObjectId();
  for (UndoObjectEntry& e : m_undoObjects)
    if (!e.oleItem && e.inDocument && e.objectId == object.m_id) {
      // The count stops at 0xFFFF instead of wrapping to 0, which would let the next release erase
      // an entry still in use.
      if (e.references < 0xFFFF) ++e.references;
      return e.id;
    }
  const std::uint16_t id = NextRegistryId(m_undoObjects);
  if (id == 0) return 0;
  UndoObjectEntry entry;
  entry.id = id;
  entry.references = 1;
  entry.objectId = object.m_id;
  entry.inDocument = true;
  // The entry outlives the object, so it keeps a separate object of the same class, from which
  // RestoreObjectSnapshot makes the new one.
  entry.prototype = std::shared_ptr<const textcore::CObject>(object.CreateObject());
  m_undoObjects.push_back(std::move(entry));
  return id;
}

// Works as for page objects but matches by item number. No prototype is kept, because embedded
// items share one concrete type that the restore can construct directly.
std::uint16_t CEFADDoc::RegisterUndoObject(const pageview::StoredOleItem& item) {
  for (UndoObjectEntry& e : m_undoObjects)
    if (e.oleItem && e.inDocument && e.objectId == item.m_itemNumber) {
      if (e.references < 0xFFFF) ++e.references;
      return e.id;
    }
  const std::uint16_t id = NextRegistryId(m_undoObjects);
  if (id == 0) return 0;
  UndoObjectEntry entry;
  entry.id = id;
  entry.references = 1;
  entry.oleItem = true;
  entry.objectId = item.m_itemNumber;
  entry.inDocument = true;
  m_undoObjects.push_back(std::move(entry));
  return id;
}

// Gives back one item's reference and erases the entry with the last one. Erasing shifts the
// entries behind it, so indexes and references into `m_undoObjects` must not be kept across this
// call. Id 0 and unknown ids are ignored.
void CEFADDoc::ReleaseUndoObject(std::uint16_t id) {
  const int index = FindUndoObjectId(id);
  if (index < 0) return;
  UndoObjectEntry& e = m_undoObjects[static_cast<std::size_t>(index)];
  if (e.references > 0) --e.references;
  if (e.references == 0) m_undoObjects.erase(m_undoObjects.begin() + index);
}

int CEFADDoc::FindUndoObjectId(std::uint16_t id) const {
  if (id == 0) return -1;
  for (std::size_t i = 0; i < m_undoObjects.size(); ++i)
    if (m_undoObjects[i].id == id) return static_cast<int>(i);
  return -1;
}

// Resolves a registry id to the living object. It gives null while the object is out of the
// document, even though the entry still exists, and null for the id of an embedded item.
pageview::CBaseCom* CEFADDoc::GetUndoObject(std::uint16_t id) const {
  const int index = FindUndoObjectId(id);
  if (index < 0) return nullptr;
  const UndoObjectEntry& e = m_undoObjects[static_cast<std::size_t>(index)];
  if (e.oleItem || !e.inDocument) return nullptr;
  for (const auto& o : m_objects)
    if (o->m_id == e.objectId) return o.get();
  return nullptr;
}

pageview::StoredOleItem* CEFADDoc::GetUndoOleItem(std::uint16_t id) {
  const int index = FindUndoObjectId(id);
  if (index < 0) return nullptr;
  const UndoObjectEntry& e = m_undoObjects[static_cast<std::size_t>(index)];
  if (!e.oleItem || !e.inDocument) return nullptr;
  for (pageview::StoredOleItem& item : m_oleItems)
    if (item.m_itemNumber == e.objectId) return &item;
  return nullptr;
}

// Marks the entry as out of the document and notes where the object stood in its list, so that a
// restore can put it back there. It must run while the object is still in the list. A second call
// leaves the noted position alone.
void CEFADDoc::ForgetUndoObject(std::uint16_t id) {
  const int index = FindUndoObjectId(id);
  if (index < 0) return;
  UndoObjectEntry& e = m_undoObjects[static_cast<std::size_t>(index)];
  if (e.inDocument) {
    e.listIndex = -1;
    if (e.oleItem) {
      for (std::size_t i = 0; i < m_oleItems.size(); ++i)
        if (m_oleItems[i].m_itemNumber == e.objectId) e.listIndex = static_cast<std::int32_t>(i);
    } else {
      for (std::size_t i = 0; i < m_objects.size(); ++i)
        if (m_objects[i] && m_objects[i]->m_id == e.objectId) {
          e.listIndex = static_cast<std::int32_t>(i);
          break;
        }
    }
  }
  e.inDocument = false;
}

void CEFADDoc::RemoveUndoObject(bool pageObject, std::uint16_t id) {
  if (pageObject) {
    // The order matters: the object is looked up first, because the lookup fails once the entry is
    // marked as out, and it is removed last, because the marking searches the list for its
    // position.
    pageview::CBaseCom* object = GetUndoObject(id);
    ForgetUndoObject(id);
    if (object) RemoveObjectThroughView(*object);
  } else {
    pageview::StoredOleItem* item = GetUndoOleItem(id);
    const std::int32_t number = item ? item->m_itemNumber : 0;
    ForgetUndoObject(id);
    if (item) RemoveOleItem(number);
  }
}

void CEFADDoc::RemoveObjectThroughView(pageview::CBaseCom& object) {
  // Editors are closed and the view is told while the object still exists. The caller must not
  // touch `object` afterwards, since RemovePageObject takes it out of the list that holds it.
  if (auto* box = dynamic_cast<pageview::TextBoxLines*>(&object)) CloseTextBoxEditors(box);
  if (PageViewLink* view = GetPageView(0)) view->ObjectLeaving(object.m_id);
  RemovePageObject(&object);
}

void CEFADDoc::PlaceUndoObject(pageview::CBaseCom& object, int page, const platform::Rect& rect) {
  PageViewLink* view = GetPageView(0);
  // Invalidated once at the old place and once at the new, so that neither keeps a stale picture.
  if (view) view->InvalidateObject(object.m_id);
  object.m_page = page;
  object.m_rect = rect;
  if (view) {
    view->InvalidateObject(object.m_id);
    if (!object.IsAnchored()) view->SelectObjectById(object.m_id, true);
  }
}

// `who` is an object id for kind 21 and an item number for kind 20, not a registry id. Page
// objects are deselected before the change, and an object that loses the bit is selected again.
void CEFADDoc::SetAnchoredBit(int kind, std::int32_t who, bool anchored) {
  PageViewLink* view = GetPageView(0);
  if (view && kind == 21) view->DeselectAllObjects();
  if (kind == 21) {
    pageview::CBaseCom* object = FindObjectById(who);
    if (!object) return;
    if (anchored) {
      object->m_flags |= pageview::kObjectAnchored;
    } else {
      object->m_flags &= ~pageview::kObjectAnchored;
      if (view) view->SelectObjectById(object->m_id, false);
    }
    return;
  }
  for (auto& i : m_oleItems)
    if (i.m_itemNumber == who)
      i.m_flags = anchored ? (i.m_flags | pageview::kObjectAnchored) : (i.m_flags & ~pageview::kObjectAnchored);
}

bool CEFADDoc::RemovePageObject(const pageview::CBaseCom* object) {
  const auto it = std::find_if(m_objects.begin(), m_objects.end(), [&](const auto& o) { return o.get() == object; });
  if (it == m_objects.end()) return false;
  m_objects.erase(it);
  return true;
}

bool CEFADDoc::RemoveOleItem(std::int32_t itemNumber) {
  const auto it = std::find_if(m_oleItems.begin(), m_oleItems.end(),
                               [&](const pageview::StoredOleItem& i) { return i.m_itemNumber == itemNumber; });
  if (it == m_oleItems.end()) return false;
  m_oleItems.erase(it);
  return true;
}

// ---------------------------------------------------------------------------
// Images

std::uint32_t CEFADDoc::SnapshotObject(std::uint16_t id) {
  // Writes the image of a registered object that is in the document and returns its key. 0 stands
  // for each failure: the object is not there, it could not be serialized, or the store refused
  // it.
  pageview::CBaseCom* object = GetUndoObject(id);
  if (!object) return 0;
  try {
    platform::CMemFile file;
    {
      textcore::Archive ar(file, textcore::Archive::store);
      // These 6 bytes, a u16 id and a u32 type code, head the image. The id lets the restore find
      // the registry entry from the key alone.
      ar << id << static_cast<std::uint32_t>(object->GetTypeCode());
      object->Serialize(ar);
      ar.Close();
    }
    const std::vector<std::uint8_t>& bytes = file.Data();
    if (bytes.empty()) return 0;
    return m_objectStore.Store(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  } catch (const std::exception&) {
    return 0;
  }
}

// Rebuilds an object from its image, puts it back into the list and marks its entry as in the
// document. 0 tells the caller that there was no usable image or that the object had never left.
std::uint16_t CEFADDoc::RestoreObjectSnapshot(std::uint32_t key) {
  const std::int64_t size = m_objectStore.GetSize(key);
  if (size <= 6) return 0;
  const std::uint8_t* record = m_objectStore.Find(key);
  if (!record) return 0;
  // Copied out because the record pointer is of no use once the window is unmapped.
  const std::vector<std::uint8_t> bytes(record, record + size);
  m_objectStore.Unmap();
  const std::uint16_t id = platform::LoadLe16(bytes.data());
  const int index = FindUndoObjectId(id);
  if (index < 0) return id;
  UndoObjectEntry& entry = m_undoObjects[static_cast<std::size_t>(index)];
  if (!entry.prototype) return id;
  std::unique_ptr<pageview::CBaseCom> object;
  try {
    std::unique_ptr<textcore::CObject> made = entry.prototype->CreateObject();
    // Ownership passes only when the cast succeeds: on null, `made` still owns the object and
    // deletes it on return.
    object.reset(dynamic_cast<pageview::CBaseCom*>(made.get()));
    if (!object) return id;
    made.release();
    // Reading starts behind the 6-byte header, where the object's own data begins.
    platform::CMemFile file(std::vector<std::uint8_t>(bytes.begin() + 6, bytes.end()));
    textcore::Archive ar(file, textcore::Archive::load);
    object->Serialize(ar);
    ar.Close();
  } catch (const std::exception&) {
    return id;
  }
  // An object that never left (its removal could not be imaged and was not
  // done) is not made twice.
  if (object->m_id != 0 && FindObjectById(object->m_id)) return 0;
  // The layout of a text box's lines is no part of its image.
  if (pageview::CTextBox* box = pageview::AsTextBox(object.get())) LayOutTextBox(*box);
  entry.objectId = object->m_id;
  entry.inDocument = true;
  // An object without a layer goes in front of everything, page objects and embedded items alike:
  // with 7 as the highest layer in use it gets 8.
  if (object->m_layer == 0) {
    std::int32_t front = 0;
    for (const auto& o : m_objects) front = std::max(front, o->m_layer);
    for (const auto& i : m_oleItems) front = std::max(front, i.m_layer);
    object->m_layer = front + 1;
  }
  // Both values are read now because the object is moved into the list below and the local pointer
  // is empty from then on.
  const int objectId = object->m_id;
  const bool anchored = object->IsAnchored();
  // Back to where it stood in the list.
  const std::size_t at =
      entry.listIndex >= 0 ? std::min(static_cast<std::size_t>(entry.listIndex), m_objects.size()) : m_objects.size();
  // The noted position is capped at the list's length: an object that stood at index 5 goes to the
  // end of a list that now holds 3.
  m_objects.insert(m_objects.begin() + static_cast<std::ptrdiff_t>(at), std::move(object));
  if (PageViewLink* view = GetPageView(0)) {
    view->InvalidateObject(objectId);
    if (!anchored) view->SelectObjectById(objectId, true);
  }
  return id;
}

// Called before a page object is taken out. If the box took over lines from an editor, they are
// put into its image and also remembered under its object id, for GiveCarriedEditorLines to hand
// to the object when another item brings it back.
void CEFADDoc::ImageEditorLinesOfLeavingBox(std::uint8_t* item) {
  const std::uint16_t id = platform::LoadLe16(item);
  pageview::CBaseCom* object = GetUndoObject(id);
  auto* box = dynamic_cast<pageview::TextBoxLines*>(object);
  if (!box || !TakeEditorLinesIntoBox(*box)) return;
  undoCarriedEditorLines_.emplace_back(object->m_id, box->m_lines);
  ImageAgain(id, item);
}

// Replaces the image an item refers to. The new image is made before the old one is removed, so
// that a failure leaves the item with a key that worked before.
void CEFADDoc::ImageAgain(std::uint16_t id, std::uint8_t* item) {
  const std::uint32_t old = platform::LoadLe32(item + 4);
  if (old == 0) return;  // imaged as it leaves
  // The old image stays when the new one cannot be kept.
  const std::uint32_t key = SnapshotObject(id);
  if (key == 0) return;
  // Storing the new image may already have pushed the old one out; Remove then finds no such key
  // and does nothing.
  m_objectStore.Remove(old);
  platform::StoreLe32(item + 4, key);
}

// The counterpart of ImageEditorLinesOfLeavingBox. Matching goes by object id, because the item
// that restores the box may use another registry id than the item that removed it. The item's
// image is then renewed so that it holds these lines too.
void CEFADDoc::GiveCarriedEditorLines(std::uint16_t id, std::uint8_t* item) {
  if (undoCarriedEditorLines_.empty() || id == 0) return;
  pageview::CBaseCom* object = GetUndoObject(id);
  auto* box = dynamic_cast<pageview::TextBoxLines*>(object);
  if (!box) return;
  const auto carried = std::find_if(undoCarriedEditorLines_.begin(), undoCarriedEditorLines_.end(),
                                    [&](const auto& c) { return c.first == object->m_id; });
  if (carried == undoCarriedEditorLines_.end()) return;
  box->m_lines = carried->second;
  LayOutTextBox(*box);
  ImageAgain(id, item);
}

// The same header and the same result as for page objects, with the item's fields and stored bytes
// in place of a serialized object.
std::uint32_t CEFADDoc::SnapshotOleItem(std::uint16_t id) {
  const pageview::StoredOleItem* item = GetUndoOleItem(id);
  if (!item) return 0;
  try {
    platform::CMemFile file;
    {
      textcore::Archive ar(file, textcore::Archive::store);
      ar << id << static_cast<std::uint32_t>(kOleItemType);
      WriteOleFields(ar, *item);
      ar.Close();
    }
    const std::vector<std::uint8_t>& bytes = file.Data();
    return m_objectStore.Store(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  } catch (const std::exception&) {
    return 0;
  }
}

// Unlike a page object, an embedded item needs no prototype, so it is rebuilt from the image
// before its registry entry is looked up. An image that cannot be read gives 0.
std::uint16_t CEFADDoc::RestoreOleItemSnapshot(std::uint32_t key) {
  const std::int64_t size = m_objectStore.GetSize(key);
  if (size <= 6) return 0;
  const std::uint8_t* record = m_objectStore.Find(key);
  if (!record) return 0;
  std::vector<std::uint8_t> bytes(record, record + size);
  m_objectStore.Unmap();
  pageview::StoredOleItem item;
  std::uint16_t id = 0;
  try {
    platform::CMemFile file(std::move(bytes));
    textcore::Archive ar(file, textcore::Archive::load);
    std::uint32_t type = 0;
    ar >> id >> type;
    ReadOleFields(ar, item);
    ar.Close();
  } catch (const std::exception&) {
    return 0;
  }
  if (item.m_layer == 0) {
    std::int32_t front = 0;
    for (const auto& o : m_objects) front = std::max(front, o->m_layer);
    for (const auto& i : m_oleItems) front = std::max(front, i.m_layer);
    item.m_layer = front + 1;
  }
  // The end of the list is the default place; an entry with a noted position moves the item
  // forward to it.
  std::size_t at = m_oleItems.size();
  if (const int index = FindUndoObjectId(id); index >= 0) {
    UndoObjectEntry& e = m_undoObjects[static_cast<std::size_t>(index)];
    e.objectId = item.m_itemNumber;
    e.inDocument = true;
    if (e.listIndex >= 0) at = std::min(static_cast<std::size_t>(e.listIndex), at);
  }
  m_oleItems.insert(m_oleItems.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
  return id;
}

// ---------------------------------------------------------------------------
// Recorders

void CEFADDoc::RecordRemovalItem(int kind, std::uint16_t id, std::uint32_t key) {
  AppendUndoItem(kind, 8);
  // The append can leave recording switched off. No item then holds the reference and the image,
  // so both are given back here.
  if (!m_recording) {
    ReleaseUndoObject(id);
    m_objectStore.Remove(key);
    return;
  }
  Write16(id);
  Write16(0);
  Write32(static_cast<std::int32_t>(key));
  // The entry is marked only after the item is written, and while the object is still listed. The
  // caller therefore has to record a removal before carrying it out.
  ForgetUndoObject(id);
}

// The object has to be in the document already. Its key stays 0 until the first undo, which images
// the object just before taking it out, so recording an insertion takes no room in the store.
void CEFADDoc::RecordInsertionItem(int kind, std::uint16_t id) {
  AppendUndoItem(kind, 8);
  if (!m_recording) return ReleaseUndoObject(id);
  Write16(id);
  Write16(0);
  Write32(0);
}

void CEFADDoc::RecordGeometryItem(int kind, std::uint16_t id, int oldPage, const platform::Rect& oldRect, int newPage,
                                  const platform::Rect& newRect) {
  // 4 bytes of id and padding plus ten values of 4 bytes make 44.
  AppendUndoItem(kind, 44);
  if (!m_recording) return ReleaseUndoObject(id);
  Write16(id);
  Write16(0);
  for (std::int32_t v : {oldPage, oldRect.left, oldRect.top, oldRect.right, oldRect.bottom, newPage, newRect.left,
                         newRect.top, newRect.right, newRect.bottom})
    Write32(v);
}

// Registration comes first because SnapshotObject finds the object through its registry id. If the
// store refuses the image, the item carries key 0, and undo reports the loss.
void CEFADDoc::RecordObjectRemoval(pageview::CBaseCom& object) {
  if (!m_recording) return;
  const std::uint16_t id = RegisterUndoObject(object);
  if (id == 0) return;
  RecordRemovalItem(13, id, SnapshotObject(id));
}

void CEFADDoc::RecordObjectRemovals(std::span<pageview::CBaseCom* const> objects) {
  if (!m_recording || objects.empty()) return;
  // Checked for the whole group beforehand: the store makes room by dropping its oldest images, so
  // a group that is too large would push out its own first ones.
  if (!ObjectImagesFit(objects, 1)) return AbandonRecordTooLarge();
  for (pageview::CBaseCom* object : objects)
    if (object) RecordObjectRemoval(*object);
}

void CEFADDoc::RecordObjectInsertion(pageview::CBaseCom& object) {
  if (!m_recording) return;
  const std::uint16_t id = RegisterUndoObject(object);
  if (id == 0) return;
  RecordInsertionItem(14, id);
}

// Must be called before the move, since the old placement is read from the object itself and only
// the new one is passed in.
void CEFADDoc::RecordObjectGeometry(pageview::CBaseCom& object, int newPage, const platform::Rect& newRect) {
  if (!m_recording) return;
  const std::uint16_t id = RegisterUndoObject(object);
  if (id == 0) return;
  RecordGeometryItem(15, id, object.m_page, object.m_rect, newPage, newRect);
}

void CEFADDoc::RecordOleItemRemoval(pageview::StoredOleItem& item) {
  if (!m_recording) return;
  const std::uint16_t id = RegisterUndoObject(item);
  if (id == 0) return;
  const std::uint32_t key = SnapshotOleItem(id);
  if (key == 0) {
    // No image could bring the item back: the step goes on unrecorded and
    // says so now, not at an undo that would restore nothing.
    ReleaseUndoObject(id);
    return AbandonRecordTooLarge();
  }
  RecordRemovalItem(16, id, key);
}

void CEFADDoc::RecordOleItemInsertion(pageview::StoredOleItem& item) {
  if (!m_recording) return;
  const std::uint16_t id = RegisterUndoObject(item);
  if (id == 0) return;
  RecordInsertionItem(17, id);
}

void CEFADDoc::RecordOleItemGeometry(pageview::StoredOleItem& item, int newPage, const platform::Rect& newRect) {
  if (!m_recording) return;
  const std::uint16_t id = RegisterUndoObject(item);
  if (id == 0) return;
  // An embedded item keeps a corner and an extent, while the undo item holds edges. A left of 100
  // and an extent of 250 are stored as 100 and 350, and the handlers subtract to get 250 back.
  const platform::Rect oldRect{item.m_left, item.m_top, item.m_left + item.m_extentX, item.m_top + item.m_extentY};
  RecordGeometryItem(18, id, item.m_page, oldRect, newPage, newRect);
}

void CEFADDoc::RecordAnchoringItem(int kind, std::int32_t who, bool before, bool after) {
  // Marking an element that is marked already changes nothing: no item, so
  // that redo never turns the bit the other way.
  if (!m_recording || before == after) return;
  AppendUndoItem(kind, 12);
  // No registry reference was taken for this kind of item, so there is nothing to give back when
  // the append fails.
  if (!m_recording) return;
  Write32(who);
  Write32(before ? 1 : 0);
  Write32(after ? 1 : 0);
}

// To be called before the bit is changed, as the old state is read from the item. The same goes
// for RecordObjectAnchoring.
void CEFADDoc::RecordOleItemAnchoring(const pageview::StoredOleItem& item, bool anchoredAfter) {
  RecordAnchoringItem(20, item.m_itemNumber, (item.m_flags & pageview::kObjectAnchored) != 0, anchoredAfter);
}

namespace {

std::int32_t OleItemValueOf(const pageview::StoredOleItem& item, std::uint16_t which) {
  return which == kOleItemFlags ? static_cast<std::int32_t>(item.m_flags) : item.m_layer;
}

}  // namespace

// To be called after the change, the other way round from the geometry recorders: the new value is
// read from the item and the old one is passed in. An unchanged value makes no item.
void CEFADDoc::RecordOleItemValue(pageview::StoredOleItem& item, std::uint16_t which, std::int32_t before) {
  if (!m_recording || OleItemValueOf(item, which) == before) return;
  const std::uint16_t id = RegisterUndoObject(item);
  if (id == 0) return;
  AppendUndoItem(kUndoOleItemValue, 12);
  if (!m_recording) return ReleaseUndoObject(id);
  Write16(id);
  Write16(which);
  Write32(before);
  Write32(OleItemValueOf(item, which));
}

void CEFADDoc::RecordOleItemLayer(pageview::StoredOleItem& item, int oldLayer) {
  RecordOleItemValue(item, kOleItemLayer, oldLayer);
}

void CEFADDoc::RecordOleItemFlags(pageview::StoredOleItem& item, std::uint32_t oldFlags) {
  RecordOleItemValue(item, kOleItemFlags, static_cast<std::int32_t>(oldFlags));
}

// Undo passes the old value from offset 4 of the item's data, redo the new one from offset 8.
// Flags travel as a signed number and are cast back here.
void CEFADDoc::SetOleItemValue(std::uint16_t id, std::uint16_t which, std::int32_t value) {
  pageview::StoredOleItem* item = GetUndoOleItem(id);
  if (!item) return;
  if (which == kOleItemFlags) item->m_flags = static_cast<std::uint32_t>(value);
  else if (which == kOleItemLayer) item->m_layer = value;
  if (PageViewLink* view = GetPageView(0)) view->InvalidateAll();
}

void CEFADDoc::RecordObjectAnchoring(const pageview::CBaseCom& object, bool anchoredAfter) {
  RecordAnchoringItem(21, object.m_id, object.IsAnchored(), anchoredAfter);
}

void RecordObjectChange(CEFADDoc& doc, pageview::CBaseCom& object, pageview::CBaseCom& before) {
  if (!doc.m_recording) return;
  // The new state is set aside because the object itself is about to be overwritten with the old
  // one. Without this copy nothing is recorded and the object stays as it is.
  std::unique_ptr<textcore::CObject> after = textcore::CloneObject(object);
  if (!after) return;
  // The removal images the old state; the insertion names the object as it
  // is now, imaged at its first undo.
  textcore::CopyObjectBySerialize(object, before);
  doc.RecordObjectRemoval(object);
  textcore::CopyObjectBySerialize(object, *after);
  // The removal has marked the first registry entry as out of the document, so this registers the
  // object again under a second id. Each of the two items thus has its own entry and, after the
  // first undo, its own image.
  doc.RecordObjectInsertion(object);
  // Reading a text box back drops the layout of its lines.
  if (pageview::CTextBox* box = pageview::AsTextBox(&object)) doc.LayOutTextBox(*box);
}

// Serializes the objects just to measure them, with a header of the same size as a real image's.
// `times` is the number of images needed of each: 300 and 500 bytes, twice, need 1600. The sum is
// held against the whole store, not its free part, because older images give way. An object that
// cannot be serialized counts as not fitting.
bool CEFADDoc::ObjectImagesFit(std::span<pageview::CBaseCom* const> objects, int times) {
  std::uint64_t total = 0;
  for (pageview::CBaseCom* object : objects) {
    if (!object) continue;
    try {
      platform::CMemFile file;
      textcore::Archive ar(file, textcore::Archive::store);
      ar << std::uint16_t{0} << static_cast<std::uint32_t>(object->GetTypeCode());
      object->Serialize(ar);
      ar.Close();
      total += file.Data().size();
    } catch (const std::exception&) {
      return false;
    }
  }
  return total * static_cast<std::uint64_t>(times) <= m_objectStore.GetSize();
}

// ---------------------------------------------------------------------------
// Handlers

void CEFADDoc::ReportLostObjectImage() {
  undoImageLost_ = true;
  CommandStatusText() = platform::G("^6由于Undo数据过多,现行Undo对象的Undo信息已被抛弃.");
}

void CEFADDoc::UndoObjectItem(int kind, const std::uint8_t* data) {
  // The item lies in the journal's window, which the document owns: the
  // handlers write ids and keys back into it.
  auto* d = const_cast<std::uint8_t*>(data);
  // Read for every kind, though items 19 to 21 hold no registry id at this place; their cases do
  // not use it.
  const std::uint16_t id = platform::LoadLe16(d);
  switch (kind) {
    case 13:
    case 16: {
      const std::uint32_t key = platform::LoadLe32(d + 4);
      const std::uint16_t restored = kind == 13 ? RestoreObjectSnapshot(key) : RestoreOleItemSnapshot(key);
      // The id goes back into the item. After a failure it is 0, which no entry has, so a later
      // redo of this item removes nothing.
      platform::StoreLe16(d, restored);
      if (restored == 0) ReportLostObjectImage();
      else if (kind == 13) GiveCarriedEditorLines(restored, d);
      break;
    }
    case 14:
    case 17: {
      // Comes before the image is made, so that lines still in an editor get into it. On the first
      // undo the key is 0 and the snapshot below takes them in; later the existing image is
      // replaced.
      if (kind == 14) ImageEditorLinesOfLeavingBox(d);
      // Only an item without an image gets one here; a key from an earlier undo is used again.
      if (platform::LoadLe32(d + 4) == 0)
        platform::StoreLe32(d + 4, kind == 14 ? SnapshotObject(id) : SnapshotOleItem(id));
      // An object whose image the store refused stays: removed, nothing
      // could bring it back.
      if (platform::LoadLe32(d + 4) == 0 &&
          (kind == 14 ? GetUndoObject(id) != nullptr : GetUndoOleItem(id) != nullptr)) {
        ReportLostObjectImage();
        break;
      }
      RemoveUndoObject(kind == 14, id);
      break;
    }
    case 15:
    case 18: {
      const Placement old = ReadPlacement(d + 4);
      if (kind == 15) {
        if (pageview::CBaseCom* object = GetUndoObject(id)) PlaceUndoObject(*object, old.page, old.rect);
      } else if (pageview::StoredOleItem* item = GetUndoOleItem(id)) {
        item->m_page = old.page;
        item->m_left = old.rect.left;
        item->m_top = old.rect.top;
        item->m_extentX = old.rect.right - old.rect.left;
        item->m_extentY = old.rect.bottom - old.rect.top;
      }
      break;
    }
    case 20:
    // Undo sets the bit from the value at offset 4, the state before; redo uses the one at offset
    // 8.
    case 21: SetAnchoredBit(kind, platform::LoadLeInt32(d), platform::LoadLeInt32(d + 4) == 1); break;
    case 19: ApplyObjectPropertyItem(d, false); break;
    case kUndoOleItemValue: SetOleItemValue(id, platform::LoadLe16(d + 2), platform::LoadLeInt32(d + 4)); break;
    default: break;
  }
}

// Returns the length of the item's data, which depends on the kind and not on the mode. Mode 1
// carries the item out again; other modes discard it, giving back its reference and its image.
std::uint32_t CEFADDoc::RedoObjectItem(int kind, const std::uint8_t* data, int mode) {
  auto* d = const_cast<std::uint8_t*>(data);
  const std::uint16_t id = platform::LoadLe16(d);
  const bool replay = mode == 1;
  switch (kind) {
    case 13:
    case 16:
    case 14:
    case 17: {
      const bool removal = kind == 13 || kind == 16;
      const bool page = kind == 13 || kind == 14;
      if (!replay) {
        ReleaseUndoObject(id);
        m_objectStore.Remove(platform::LoadLe32(d + 4));
        // Id and key are cleared so that the item cannot release the same entry or image a second
        // time.
        platform::StoreLe16(d, 0);
        platform::StoreLe32(d + 4, 0);
      } else if (removal) {
        // The image from the removal exists already; it is renewed only if the box takes over
        // lines from an editor at this moment.
        if (page) ImageEditorLinesOfLeavingBox(d);
        RemoveUndoObject(page, id);
      } else {
        const std::uint32_t key = platform::LoadLe32(d + 4);
        const std::uint16_t restored = page ? RestoreObjectSnapshot(key) : RestoreOleItemSnapshot(key);
        if (restored == 0) ReportLostObjectImage();
        else if (page) GiveCarriedEditorLines(restored, d);
      }
      return 8;
    }
    case 15:
    case 18: {
      if (!replay) {
        ReleaseUndoObject(id);
        platform::StoreLe16(d, 0);
        return 44;
      }
      const Placement now = ReadPlacement(d + 24);
      if (kind == 15) {
        if (pageview::CBaseCom* object = GetUndoObject(id)) PlaceUndoObject(*object, now.page, now.rect);
      } else if (pageview::StoredOleItem* item = GetUndoOleItem(id)) {
        item->m_page = now.page;
        item->m_left = now.rect.left;
        item->m_top = now.rect.top;
        item->m_extentX = now.rect.right - now.rect.left;
        item->m_extentY = now.rect.bottom - now.rect.top;
      }
      return 44;
    }
    case 19:
      if (replay) ApplyObjectPropertyItem(d, true);
      // The length prefix is not part of its own count: n = 36 gives 40.
      return 4 + platform::LoadLe32(d);
    case 20:
    case 21:
      // The walk's tests: a redo of an anchoring that loses the bit.
      if (replay)
        SetAnchoredBit(kind, platform::LoadLeInt32(d),
                       platform::LoadLeInt32(d + 8) == 1 && !platform::IsPlanted("anchor-redo-bit"));
      return 12;
    case kUndoOleItemValue:
      if (!replay) {
        ReleaseUndoObject(id);
        platform::StoreLe16(d, 0);
      } else {
        SetOleItemValue(id, platform::LoadLe16(d + 2), platform::LoadLeInt32(d + 8));
      }
      return 12;
    default: ReportJournalError(); return 0;
  }
}

// ---------------------------------------------------------------------------
// Ids after a paste

void CEFADDoc::MakeObjectIdsUnique() {
  // New ids start above the highest in use, so they cannot clash with one further down the list.
  std::int32_t hi = 0;
  for (const auto& o : m_objects) hi = std::max(hi, o->m_id);
  for (std::size_t i = 0; i < m_objects.size(); ++i)
    for (std::size_t j = i + 1; j < m_objects.size(); ++j)
      if (m_objects[j]->m_id == m_objects[i]->m_id) {
        // The earlier object of a pair is renumbered and the last holder keeps the id: 3, 5, 3
        // becomes 6, 5, 3.
        m_objects[i]->m_id = ++hi;
        break;
      }
  std::int32_t next = 0;
  for (const auto& item : m_oleItems) next = std::max(next, item.m_itemNumber);
  std::set<std::int32_t> seen;
  for (auto& item : m_oleItems) {
    // Here the first holder keeps its number: 2, 2, 4 becomes 2, 5, 4.
    if (seen.count(item.m_itemNumber)) item.m_itemNumber = ++next;
    else seen.insert(item.m_itemNumber);
  }
}

}  // namespace document
