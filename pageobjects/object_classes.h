// ObjectClassRegistry: the page-object classes by their ObjectTypeCode, so
// that a stored object can be made again from the code written before it.
// Each class record carries its code in its schema field, written when the
// class registers; the classes this build has register themselves the first
// time the registry is asked.
//
// StoredPageObject stands in for an object whose class this build cannot
// make: it keeps the object's stored bytes and writes them back unchanged,
// so that such objects survive every save.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pageobjects/base_com.h"

namespace pageview {

// The run-time class record of a page-object class.
struct ObjectClass {
  const char* m_className = "";
  // Makes an empty object of the class (none when it cannot be made).
  std::unique_ptr<CBaseCom> (*m_create)() = nullptr;
  // The class's ObjectTypeCode, written by RegisterObjectClass.
  std::uint16_t m_schema = 0;
  ObjectClass* m_next = nullptr;
};

// Writes the type code into the record's schema field and puts the class at
// the head of the registry.
void RegisterObjectClass(ObjectClass& cls, std::uint16_t typeCode);
// The first class from the head whose schema field equals the low 16 bits of
// the key; none when no class carries it.
const ObjectClass* FindObjectClass(std::uint32_t key);
// Takes a class out of the registry again (tests that register a class of
// their own).
void UnregisterObjectClass(ObjectClass& cls);

// Rebuilds an object from an image whose first four bytes hold the type code
// (low 16 bits used) and whose remaining bytes are its PageObjectStream. None
// when the class is unknown, cannot be made or the stream cannot be read
// (the half-read object is deleted).
std::unique_ptr<CBaseCom> ObjectFromBlock(std::span<const std::uint8_t> block);

// An object of a class this build cannot make. Its stream head is read for
// what the document needs (page, rectangle, layer, id, flags); the whole
// stream is kept and written back as it was stored, with the head's fields
// put back in place where the stored version has them.
class StoredPageObject : public CBaseCom {
 public:
  StoredPageObject() = default;
  // A stored object of the class `key` from its PageObjectStream bytes.
  StoredPageObject(std::uint32_t key, std::span<const std::uint8_t> stream);

  std::uint16_t GetTypeCode() const override { return static_cast<std::uint16_t>(key_); }
  std::uint32_t ClassKey() const { return key_; }
  const std::vector<std::uint8_t>& StoredBytes() const { return stored_; }

  // Storing writes the kept stream; loading takes every byte left in the
  // archive as the stream.
  void Serialize(textcore::Archive& ar) override;
  std::unique_ptr<textcore::CObject> CreateObject() const override;

 private:
  void ReadHead();

  std::uint32_t key_ = 0;
  std::vector<std::uint8_t> stored_;
  // The stream version of the head (1 the old layout), 0 when the head
  // could not be read.
  int headVersion_ = 0;
};

}  // namespace pageview
