/*
 * Compares two page objects by storing each into a memory archive and matching the bytes, with a
 * temporarily wearing b's head fields so that these cannot make a difference.
 */
#include "pageobjects/object_equality.h"

#include <exception>
#include <vector>

#include "platform/cfile.h"

namespace pageview {

void SerializePageObject(CBaseCom& object, textcore::Archive& ar) {
  const int code = object.GetTypeCode();
  if (code >= kObjectBase && code <= kObjectLineGraph) object.Serialize(ar);
}

bool ArePageObjectsEqual(CBaseCom& a, CBaseCom& b) {
  struct Head {
    std::uint32_t flags;
    std::int32_t id, page;
    platform::Rect rect;
    std::int32_t layer;
  };
  const Head saved{a.m_flags, a.m_id, a.m_page, a.m_rect, a.m_layer};
  a.m_flags = b.m_flags;
  a.m_id = b.m_id;
  a.m_page = b.m_page;
  a.m_rect = b.m_rect;
  a.m_layer = b.m_layer;
  // A failed store is turned into false here, so the exception cannot leave the function before
  // a's own head fields are put back.
  const auto image = [](CBaseCom& o, std::vector<std::uint8_t>& out) {
    try {
      platform::CMemFile file;
      textcore::Archive ar(file, textcore::Archive::store);
      SerializePageObject(o, ar);
      ar.Close();
      out = file.Detach();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  std::vector<std::uint8_t> imageA, imageB;
  // No early return on failure: the restoring below must run first.
  const bool made = image(a, imageA) && image(b, imageB);
  a.m_flags = saved.flags;
  a.m_id = saved.id;
  a.m_page = saved.page;
  a.m_rect = saved.rect;
  a.m_layer = saved.layer;
  return made && imageA.size() == imageB.size() && imageA == imageB;
}

}  // namespace pageview
