// Layers and ids of the page objects and embedded items: layers above 0 lie
// in front of the text, below 0 behind it, 0 is not yet assigned; each side
// keeps its layers apart.
#include <algorithm>
#include <cstdlib>

#include "document/efad_doc.h"
#include "pageobjects/object_anchor.h"

namespace document {

int LayeredObject::Layer() const {
  if (object) return object->m_layer;
  if (item) return item->m_layer;
  return 0;
}

// Const because only the object or item pointed to changes, not this pair of pointers.
void LayeredObject::SetLayer(int layer) const {
  if (object) object->m_layer = layer;
  if (item) item->m_layer = layer;
}

// The highest layer behind the text is returned as a positive distance: layers 2, 5 and -3 give
// front 5 and behind 3. A side without objects gives 0.
void CEFADDoc::GetHighestLayers(int* front, int* behind) const {
  int highFront = 0;
  int highBehind = 0;
  auto take = [&](int layer) {
    if (layer >= 0) highFront = std::max(highFront, layer);
    else highBehind = std::max(highBehind, -layer);
  };
  for (const auto& object : m_objects)
    if (object) take(object->m_layer);
  for (const pageview::StoredOleItem& item : m_oleItems) take(item.m_layer);
  if (front) *front = highFront;
  if (behind) *behind = highBehind;
}

// Takes ownership and returns the index in m_objects, or -1 for null. A layer or id that is
// already set is kept; only 0 is replaced.
int CEFADDoc::AddPageObject(std::unique_ptr<pageview::CBaseCom> object) {
  if (!object) return -1;
  if (object->m_layer == 0) {
    int front = 0;
    GetHighestLayers(&front, nullptr);
    object->m_layer = front + 1;
  }
  if (object->m_id == 0) object->m_id = NextObjectId();
  m_objects.push_back(std::move(object));
  return static_cast<int>(m_objects.size()) - 1;
}

// Ids that are still referenced count even if no object has them, so a new object cannot be caught
// by an old reference. With objects 1 and 4 and a reference to 6, the result is 7.
std::int32_t CEFADDoc::NextObjectId() const {
  std::int32_t highest = 0;
  for (const auto& o : m_objects)
    if (o) highest = std::max(highest, o->m_id);
  std::vector<std::uint16_t> referenced;
  CollectReferencedObjectIds(referenced);
  for (const std::uint16_t id : referenced)
    if (id <= pageview::kOleItemIdBase) highest = std::max<std::int32_t>(highest, id);
  return highest + 1;
}

// Items are referenced by their number plus kOleItemIdBase, so the base is taken off before
// comparing.
std::int32_t CEFADDoc::NextItemNumber() const {
  std::int32_t highest = 0;
  for (const pageview::StoredOleItem& item : m_oleItems) highest = std::max(highest, item.m_itemNumber);
  std::vector<std::uint16_t> referenced;
  CollectReferencedObjectIds(referenced);
  for (const std::uint16_t id : referenced)
    if (id > pageview::kOleItemIdBase) highest = std::max<std::int32_t>(highest, id - pageview::kOleItemIdBase);
  return highest + 1;
}

void CEFADDoc::AssignItemLayer(pageview::StoredOleItem* item) {
  if (!item || item->m_layer != 0) return;
  int front = 0;
  GetHighestLayers(&front, nullptr);
  item->m_layer = front + 1;
}

// Makes room by moving the others on the same side one layer further from the text, from the new
// layer outwards. Moving layer 3 to 1 among 1, 2, 3 turns the other two into 2 and 3. Gaps left
// behind are not closed. Returns 1 only if the layer changed.
int CEFADDoc::SetObjectLayer(const LayeredObject& target, int layer, std::span<const LayeredObject> all) {
  if (!target.object && !target.item) return 0;
  if (target.Layer() == layer) return 0;
  target.SetLayer(layer);
  const bool front = layer > 0;
  for (const LayeredObject& other : all) {
    if (other.object == target.object && other.item == target.item) continue;
    const int l = other.Layer();
    if ((l > 0) != front) continue;
    if (std::abs(l) >= std::abs(layer)) other.SetLayer(front ? l + 1 : l - 1);
  }
  return 1;
}

void CEFADDoc::GetObjectsInLayerOrder(std::vector<LayeredObject>& order) const {
  auto insert = [&order](LayeredObject element) {
    const int layer = element.Layer();
    // Inserting before the first higher layer keeps equal layers in the order they were added,
    // page objects before items. `order` is not cleared, so it should come in empty or already
    // sorted.
    auto at = std::find_if(order.begin(), order.end(), [layer](const LayeredObject& o) { return o.Layer() > layer; });
    order.insert(at, element);
  };
  for (const auto& object : m_objects)
    if (object) insert(LayeredObject{object.get(), nullptr});
  for (const pageview::StoredOleItem& item : m_oleItems)
    insert(LayeredObject{nullptr, const_cast<pageview::StoredOleItem*>(&item)});
}

}  // namespace document
