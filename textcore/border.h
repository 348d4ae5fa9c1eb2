// The ornamental border's record: the corner-turning flag and the two glyph
// programs (edge and corner), each a block of the program's block store.
// Page objects and the page format carry one; this is the part that keeps,
// compares, copies and stores it. Drawing belongs to the page window.
//
// Stored form (also the whole content of a border file ".bd"):
//   16-bit tag 0x4244, 32-bit corner-turning flag, the edge glyph's block
//   record, the corner glyph's block record (CDataManger::SerializeHandle:
//   32-bit byte count or 0xFFFFFFFF for no block, 16-bit flags, the bytes).
#pragma once

#include <cstdint>
#include <memory>

#include "textcore/archive.h"
#include "textcore/data_manager.h"

namespace textcore {

class CBorder : public CObject {
 public:
  static constexpr std::uint16_t kSerialTag = 0x4244;
  static constexpr int kSchema = 1;
  static constexpr std::uint16_t kGlyphGrowReserve = 150;

  // Corner turning on, two new empty glyph blocks.
  CBorder();
  ~CBorder() override;
  // Copies hold copies of the glyph blocks.
  CBorder(const CBorder& other);
  CBorder& operator=(const CBorder& other);

  // Corner turning on, both glyph blocks emptied: the plain border.
  void Clear();
  // Storing writes the tag, the flag and the two block records (edge glyph
  // first). Loading throws CArchiveException(generic) for another tag and
  // CArchiveException(badIndex) for a block record that cannot be right.
  void Serialize(Archive& ar) override;
  std::unique_ptr<CObject> CreateObject() const override { return std::make_unique<CBorder>(); }
  // 1 when the flags are equal and both glyphs have the same bytes (two
  // empty glyphs, or a missing and an empty one, are equal).
  int IsEqual(const CBorder& other) const;
  // Both glyphs empty (or missing).
  bool IsPlain() const;

  std::int32_t m_cornerTurning = 1;  // 1: corners get their own tiles
  BlockHandle m_edgeGlyph = 0;
  BlockHandle m_cornerGlyph = 0;
};

}  // namespace textcore
