/*
 * Keeps the state shared by page objects and moves it to and from an archive. Storing writes the
 * fields in a fixed order; loading clears the object, picks the layout from the first word and
 * brings stored numbers into range. Loading also leaves the version in the shared
 * ObjectStreamVersion, so a derived class must read its own part after the base has loaded.
 * Property entries live in the data manager under a handle the object owns: the first SetProperty
 * creates the block, and the destructor or a new load releases it.
 */
#include "pageobjects/base_com.h"

namespace pageview {

namespace {

// GBK display names by type code 1 to 11 (9: the shape's own name).
constexpr std::string_view kTypeNames[] = {
    "\xBB\xF9\xB4\xA1\xB6\xD4\xCF\xF3",          // 基础对象
    "\xBE\xD8\xD0\xCE\xB6\xD4\xCF\xF3",          // 矩形对象
    "\xCE\xC4\xB1\xBE\xBF\xF2",                  // 文本框
    "\xBC\xF2\xB5\xA5\xCD\xBC\xD0\xCE\xBF\xF2",  // 简单图形框
    "\xCD\xBC\xCF\xF1\xBF\xF2",                  // 图像框
    "PCX\xCD\xBC\xCF\xF1\xBF\xF2",               // PCX图像框
    "\xBB\xF9\xB4\xA1\xCE\xC4\xB1\xBE\xBF\xF2",  // 基础文本框
    "\xCF\xDF\xCC\xF5\xB6\xD4\xCF\xF3",          // 线条对象
    "",                                          // geometric shape
    "\xD7\xE9\xBA\xCF\xB6\xD4\xCF\xF3",          // 组合对象
    "\xC1\xAC\xD0\xF8\xCF\xDF\xCC\xF5",          // 连续线条
};

}  // namespace

void ReadStoredRect(textcore::Archive& ar, platform::Rect& r) {
  ar >> r.left >> r.top >> r.right >> r.bottom;
  for (int* edge : {&r.left, &r.top, &r.right, &r.bottom}) *edge = ClampStoredCoordinate(*edge);
}

std::string_view ObjectTypeName(int typeCode) {
  if (typeCode < 1 || typeCode > 11) return {};
  return kTypeNames[typeCode - 1];
}

CBaseCom::~CBaseCom() {
  if (m_properties != 0) textcore::theDataManager.ReleaseBlock(m_properties);
}

void CBaseCom::ResetFields() {
  m_flags = 0;
  m_id = 0;
  m_page = -1;
  m_rect = platform::Rect{};
  m_layer = 0;
  m_properties = 0;
  m_rotation = 0;
}

void CBaseCom::Serialize(textcore::Archive& ar) {
  if (ar.IsStoring()) {
    ar << kPageObjectStreamVersion << static_cast<std::int32_t>(GetTypeCode()) << m_flags << m_page;
    ar << m_rect.left << m_rect.top << m_rect.right << m_rect.bottom;
    ar << m_layer << m_id << m_rotation;
    if (!textcore::theDataManager.SerializeHandle(m_properties, ar))
      throw textcore::CArchiveException(textcore::CArchiveException::generic);
    return;
  }
  // The old block must go first: ResetFields only zeroes the handle, which would leave the block
  // in the data manager with no owner.
  if (m_properties != 0) textcore::theDataManager.ReleaseBlock(m_properties);
  ResetFields();
  std::int32_t version = 0;
  ar >> version;
  if (version < 0x1000) {
    // The old layout: this word was its first field.
    ObjectStreamVersion = 1;
    // Only the page and the rectangle are kept from this layout; the other fields hold the values
    // ResetFields gave them.
    std::int32_t ignored = 0;
    ar >> ignored >> m_page;
    ReadStoredRect(ar, m_rect);
    return;
  }
  if (version > kPageObjectStreamVersion || version < 0x1100)
    throw textcore::CArchiveException(textcore::CArchiveException::generic);
  ObjectStreamVersion = version;
  std::int32_t typeCode = 0;
  std::uint32_t flags = 0;
  ar >> typeCode >> flags >> m_page;
  ReadStoredRect(ar, m_rect);
  ar >> m_layer >> m_id;
  m_layer = ClampStoredNumber(m_layer);
  m_id = ClampStoredNumber(m_id);
  // A 0x1100 stream has its flags word consumed above to keep the read position right, but m_flags
  // stays 0.
  if (version >= 0x1101) {
    m_flags = flags;
    ar >> m_rotation;
    m_rotation = NormalizeRotation(m_rotation);
  }
  if (!textcore::theDataManager.SerializeHandle(m_properties, ar))
    throw textcore::CArchiveException(textcore::CArchiveException::generic);
}

bool CBaseCom::SetProperty(std::uint16_t key, const void* data, int length) {
  if (m_properties == 0) m_properties = textcore::theDataManager.CreateBlock(textcore::BlockFlags::kKeyed);
  return textcore::theDataManager.SetEntry(m_properties, key, data, length, true);
}

bool CBaseCom::RemoveProperty(std::uint16_t key) {
  if (m_properties == 0) return false;
  return textcore::theDataManager.DeleteEntry(m_properties, key);
}

const std::uint8_t* CBaseCom::GetPropertyBlob(std::uint16_t key, int& length) const {
  length = 0;
  if (m_properties == 0) return nullptr;
  const std::uint8_t* data = nullptr;
  int n = textcore::theDataManager.GetEntry(m_properties, key, &data);
  // Sizes from 0xFFFD up are markers, not byte counts; length is still 0 on this path.
  if (n <= 0 || n >= 0xFFFD || !data) return nullptr;
  length = n;
  return data;
}

}  // namespace pageview
