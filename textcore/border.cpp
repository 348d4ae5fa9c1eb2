/*
 * Manages a border's two glyphs as blocks in theDataManager. Each CBorder holds its own handles:
 * the constructors create or duplicate blocks, assignment puts fresh duplicates in place of the
 * old ones, and the destructor releases them. Handle 0 and an empty block mean the same to the
 * comparisons.
 */
#include "textcore/border.h"

#include <algorithm>

namespace textcore {
namespace {

BlockHandle NewGlyphBlock() {
  BlockHandle handle = theDataManager.CreateBlock(0);
  theDataManager.SetGrowReserve(handle, CBorder::kGlyphGrowReserve);
  return handle;
}

// A missing or unknown source gives a new empty block, and so does a failed duplication.
BlockHandle CopyGlyphBlock(BlockHandle source) {
  if (source == 0 || !theDataManager.IsKnown(source)) return NewGlyphBlock();
  BlockHandle copy = theDataManager.DuplicateBlock(source);
  return copy != 0 ? copy : NewGlyphBlock();
}

void Release(BlockHandle& handle) {
  // Handles the store does not know are skipped, and zeroing makes a second call do nothing.
  if (handle != 0 && theDataManager.IsKnown(handle)) theDataManager.ReleaseBlock(handle);
  handle = 0;
}

bool SameGlyph(BlockHandle a, BlockHandle b) {
  std::span<const std::uint8_t> x = a != 0 ? theDataManager.GetBytes(a) : std::span<const std::uint8_t>{};
  std::span<const std::uint8_t> y = b != 0 ? theDataManager.GetBytes(b) : std::span<const std::uint8_t>{};
  return std::ranges::equal(x, y);
}

}  // namespace

CBorder::CBorder() : m_edgeGlyph(NewGlyphBlock()), m_cornerGlyph(NewGlyphBlock()) {}

CBorder::~CBorder() {
  Release(m_edgeGlyph);
  Release(m_cornerGlyph);
}

CBorder::CBorder(const CBorder& other)
    : CObject(),
      m_cornerTurning(other.m_cornerTurning),
      m_edgeGlyph(CopyGlyphBlock(other.m_edgeGlyph)),
      m_cornerGlyph(CopyGlyphBlock(other.m_cornerGlyph)) {}

CBorder& CBorder::operator=(const CBorder& other) {
  if (this == &other) return *this;
  // Both duplicates are made before the old blocks are released, so an exception while copying
  // leaves this border's own glyphs in place.
  BlockHandle edge = CopyGlyphBlock(other.m_edgeGlyph);
  BlockHandle corner = CopyGlyphBlock(other.m_cornerGlyph);
  Release(m_edgeGlyph);
  Release(m_cornerGlyph);
  m_cornerTurning = other.m_cornerTurning;
  m_edgeGlyph = edge;
  m_cornerGlyph = corner;
  return *this;
}

void CBorder::Clear() {
  m_cornerTurning = 1;
  for (BlockHandle* glyph : {&m_edgeGlyph, &m_cornerGlyph}) {
    // A block with one reference is emptied in place. With more, emptying would wipe the glyph for
    // the other holders, so this border releases its handle and takes a new block.
    if (*glyph != 0 && theDataManager.IsKnown(*glyph) && theDataManager.GetRefCount(*glyph) == 1) {
      theDataManager.Empty(*glyph, true);
    } else {
      Release(*glyph);
      *glyph = NewGlyphBlock();
    }
  }
}

void CBorder::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << kSerialTag << m_cornerTurning;
    if (!theDataManager.SerializeHandle(m_edgeGlyph, ar) || !theDataManager.SerializeHandle(m_cornerGlyph, ar)) {
      throw CArchiveException(CArchiveException::generic);
    }
    return;
  }
  std::uint16_t tag = 0;
  std::int32_t cornerTurning = 0;
  ar >> tag >> cornerTurning;
  // The tag is checked before a member changes; a bad block record is found later, when the flag
  // is already replaced.
  if (tag != kSerialTag) throw CArchiveException(CArchiveException::generic);
  m_cornerTurning = cornerTurning;
  if (!theDataManager.SerializeHandle(m_edgeGlyph, ar)) throw CArchiveException(CArchiveException::badIndex);
  if (!theDataManager.SerializeHandle(m_cornerGlyph, ar)) throw CArchiveException(CArchiveException::badIndex);
}

int CBorder::IsEqual(const CBorder& other) const {
  if (m_cornerTurning != other.m_cornerTurning) return 0;
  return SameGlyph(m_edgeGlyph, other.m_edgeGlyph) && SameGlyph(m_cornerGlyph, other.m_cornerGlyph) ? 1 : 0;
}

bool CBorder::IsPlain() const {
  // The corner-turning flag plays no part: empty glyphs with the flag at 0 are plain too.
  auto empty = [](BlockHandle h) { return h == 0 || theDataManager.GetBytes(h).empty(); };
  return empty(m_edgeGlyph) && empty(m_cornerGlyph);
}

}  // namespace textcore
