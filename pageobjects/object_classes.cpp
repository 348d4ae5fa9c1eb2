/*
 * Keeps a linked list of page-object class records and makes objects from stored blocks by looking
 * up their type code in it. Lookup and registration both link the built-in classes first, on
 * demand, so neither depends on a start-up call. A block whose class is not found yields null;
 * StoredPageObject can hold such a stream instead and patches the known head fields when it is
 * saved.
 */
#include "pageobjects/object_classes.h"

#include <exception>

#include "pageobjects/group.h"
#include "pageobjects/line_objects.h"
#include "pageobjects/picture_box.h"
#include "pageobjects/rect_com.h"
#include "pageobjects/rich_graph.h"
#include "pageobjects/text_box.h"
#include "platform/byte_order.h"

namespace pageview {

namespace {

ObjectClass* registryHead = nullptr;

std::unique_ptr<CBaseCom> CreateBaseCom() { return std::make_unique<CBaseCom>(); }

std::unique_ptr<CBaseCom> CreateRectCom() { return std::make_unique<CRectCom>(); }

std::unique_ptr<CBaseCom> CreatePictureBox() { return std::make_unique<CPictureBox>(); }

std::unique_ptr<CBaseCom> CreatePcxPictureBox() { return std::make_unique<CPCXPictureBox>(); }

std::unique_ptr<CBaseCom> CreateRichGraph() { return std::make_unique<CRichGraph>(); }

std::unique_ptr<CBaseCom> CreateRichLine() { return std::make_unique<CRichLine>(); }

std::unique_ptr<CBaseCom> CreateLineGraph() { return std::make_unique<CLineGraph>(); }

std::unique_ptr<CBaseCom> CreateGraphCom() { return std::make_unique<CGraphCom>(); }

std::unique_ptr<CBaseCom> CreateGroup() { return std::make_unique<CCmbObj>(); }

ObjectClass baseComClass{"CBaseCom", &CreateBaseCom};
ObjectClass rectComClass{"CRectCom", &CreateRectCom};
ObjectClass pictureBoxClass{"CPictureBox", &CreatePictureBox};
ObjectClass pcxPictureBoxClass{"CPCXPictureBox", &CreatePcxPictureBox};
ObjectClass richGraphClass{"CRichGraph", &CreateRichGraph};
ObjectClass richLineClass{"CRichLine", &CreateRichLine};
ObjectClass lineGraphClass{"CLineGraph", &CreateLineGraph};
ObjectClass graphComClass{"CGraphCom", &CreateGraphCom};
ObjectClass groupClass{"CCmbObj", &CreateGroup};

std::unique_ptr<CBaseCom> CreateTextBox() { return std::make_unique<CTextBox>(); }
std::unique_ptr<CBaseCom> CreateNPTextBox() { return std::make_unique<CNPTextBox>(); }
ObjectClass textBoxClass{"CTextBox", &CreateTextBox};
ObjectClass npTextBoxClass{"CNPTextBox", &CreateNPTextBox};

// The list holds the record's address, not a copy, so the record has to outlive its registration.
// It must not be in the list already, since m_next is overwritten.
void Link(ObjectClass& cls, std::uint16_t typeCode) {
  cls.m_schema = typeCode;
  cls.m_next = registryHead;
  registryHead = &cls;
}

// The page-object classes of this build, registered once before the
// registry is first used.
void RegisterBuiltInClasses() {
  // The initialiser of the static runs once, on the first call; the language makes concurrent
  // first calls wait for it.
  static const bool done = [] {
    Link(baseComClass, kObjectBase);
    Link(rectComClass, kObjectRect);
    Link(pictureBoxClass, kObjectPictureBox);
    Link(pcxPictureBoxClass, kObjectPcxPictureBox);
    Link(richGraphClass, kObjectRichGraph);
    Link(richLineClass, kObjectRichLine);
    Link(lineGraphClass, kObjectLineGraph);
    Link(graphComClass, kObjectGraph);
    Link(textBoxClass, kObjectTextBox);
    Link(npTextBoxClass, kObjectNPTextBox);
    Link(groupClass, kObjectGroup);
    return true;
  }();
  (void)done;
}

}  // namespace

void RegisterObjectClass(ObjectClass& cls, std::uint16_t typeCode) {
  // Built-ins go in first so that a class registered here stands ahead of them and wins the lookup
  // for a type code they share.
  RegisterBuiltInClasses();
  Link(cls, typeCode);
}

void UnregisterObjectClass(ObjectClass& cls) {
  // Walks the links rather than the records, so removing the head needs no special case. A record
  // that is not listed leaves the list unchanged.
  for (ObjectClass** at = &registryHead; *at; at = &(*at)->m_next) {
    if (*at == &cls) {
      *at = cls.m_next;
      cls.m_next = nullptr;
      return;
    }
  }
}

const ObjectClass* FindObjectClass(std::uint32_t key) {
  RegisterBuiltInClasses();
  for (const ObjectClass* c = registryHead; c; c = c->m_next)
    if (c->m_schema == static_cast<std::uint16_t>(key)) return c;
  return nullptr;
}

std::unique_ptr<CBaseCom> ObjectFromBlock(std::span<const std::uint8_t> block) {
  if (block.size() < 4) return nullptr;
  const ObjectClass* cls = FindObjectClass(platform::LoadLe32(block.data()));
  if (!cls || !cls->m_create) return nullptr;
  std::unique_ptr<CBaseCom> object = cls->m_create();
  if (!object) return nullptr;
  try {
    // The stream begins after the four code bytes. Close is inside the try, so an exception from
    // it also yields null.
    platform::CMemFile file(std::vector<std::uint8_t>(block.begin() + 4, block.end()));
    textcore::Archive ar(file, textcore::Archive::load);
    object->Serialize(ar);
    ar.Close();
  } catch (const std::exception&) {
    return nullptr;
  }
  return object;
}

// ---------------------------------------------------------------------------

StoredPageObject::StoredPageObject(std::uint32_t key, std::span<const std::uint8_t> stream)
    : key_(key), stored_(stream.begin(), stream.end()) {
  ReadHead();
}

// Reads only the common head, through the base class's reader, and leaves the rest of the stream
// uninterpreted in stored_. The version stays 0 when that reader throws, and Serialize then writes
// the bytes back unpatched.
void StoredPageObject::ReadHead() {
  headVersion_ = 0;
  try {
    platform::CMemFile file(stored_);
    textcore::Archive ar(file, textcore::Archive::load);
    const int before = ObjectStreamVersion;
    CBaseCom::Serialize(ar);
    headVersion_ = ObjectStreamVersion;
    ObjectStreamVersion = before;
    ar.Abort();
  } catch (const std::exception&) {
    // A head this build cannot read: the object keeps its bytes and stays
    // off every page.
    if (m_properties != 0) textcore::theDataManager.ReleaseBlock(m_properties);
    ResetFields();
  }
}

void StoredPageObject::Serialize(textcore::Archive& ar) {
  if (ar.IsLoading()) {
    stored_.resize(static_cast<std::size_t>(ar.BytesLeft()));
    ar.ReadExact(stored_.data(), stored_.size());
    ReadHead();
    return;
  }
  // A copy is patched, so stored_ keeps the bytes as they were loaded.
  std::vector<std::uint8_t> out = stored_;
  auto put = [&out](std::size_t at, std::int32_t v) {
    // A field that would run past the end is skipped, so a short stream is never lengthened.
    if (at + 4 <= out.size()) platform::StoreLe32(out.data() + at, static_cast<std::uint32_t>(v));
  };
  auto putRect = [&](std::size_t at) {
    put(at, m_rect.left);
    put(at + 4, m_rect.top);
    put(at + 8, m_rect.right);
    put(at + 12, m_rect.bottom);
  };
  // Version 1 has the page at byte 8 and the rectangle in bytes 12 to 27. From 0x1100 they sit
  // four bytes later, at 12 and 16, with the layer at 32 and the id at 36; flags at 8 and rotation
  // at 40 are written only from 0x1101.
  if (headVersion_ == 1) {
    put(8, m_page);
    putRect(12);
  } else if (headVersion_ >= 0x1100) {
    if (headVersion_ >= 0x1101) put(8, static_cast<std::int32_t>(m_flags));
    put(12, m_page);
    putRect(16);
    put(32, m_layer);
    put(36, m_id);
    if (headVersion_ >= 0x1101) put(40, m_rotation);
  }
  ar.Write(out);
}

std::unique_ptr<textcore::CObject> StoredPageObject::CreateObject() const {
  auto object = std::make_unique<StoredPageObject>();
  // Only the class key is carried over, so the new object reports the same type code but holds no
  // bytes yet.
  object->key_ = key_;
  return object;
}

}  // namespace pageview
