/*
 * Checks the stored form of a border: the bytes of a plain one, a round trip, a missing block and
 * damaged data. The glyphs live as blocks in the shared theDataManager and the border holds only
 * their handles, so tests fill them through SetGlyph, and equality goes by what the blocks
 * contain.
 */
#include "textcore/border.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/cfile.h"

namespace {

using textcore::Archive;
using textcore::CArchiveException;
using textcore::CBorder;
using textcore::theDataManager;

std::vector<std::uint8_t> Store(CBorder& border) {
  platform::CMemFile file;
  Archive ar(file, Archive::store);
  border.Serialize(ar);
  ar.Close();
  return file.Data();
}

void Load(CBorder& border, std::vector<std::uint8_t> bytes) {
  platform::CMemFile file(std::move(bytes));
  Archive ar(file, Archive::load);
  border.Serialize(ar);
}

// The old content goes first, as Append alone would add to it.
void SetGlyph(textcore::BlockHandle handle, std::vector<std::uint8_t> bytes) {
  theDataManager.Empty(handle, false);
  theDataManager.Append(handle, bytes);
}

TEST(BorderRecord, PlainBorderStoresEighteenBytes) {
  CBorder border;
  EXPECT_EQ(Store(border), (std::vector<std::uint8_t>{0x44, 0x42, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  CBorder cleared;
  SetGlyph(cleared.m_cornerGlyph, {3, 1, 0, 1, 0});
  cleared.m_cornerTurning = 0;
  cleared.Clear();
  EXPECT_EQ(cleared.IsEqual(CBorder{}), 1);
  EXPECT_TRUE(cleared.IsPlain());
}

TEST(BorderRecord, RoundTripAndCompare) {
  CBorder border;
  border.m_cornerTurning = 0;
  SetGlyph(border.m_edgeGlyph, {3, 0, 0, 0, 0, 4, 0xFF, 0x1F, 0, 0});
  std::vector<std::uint8_t> bytes = Store(border);
  // The 18 bytes of a plain border plus the ten of the edge glyph, whose length starts at byte 6.
  ASSERT_EQ(bytes.size(), 28u);
  EXPECT_EQ(bytes[6], 10);  // edge glyph first
  CBorder loaded;
  Load(loaded, bytes);
  EXPECT_EQ(loaded.IsEqual(border), 1);
  EXPECT_FALSE(loaded.IsPlain());
  SetGlyph(loaded.m_edgeGlyph, {3, 0, 0, 0, 1});
  EXPECT_EQ(loaded.IsEqual(border), 0);

  CBorder copy(border);
  // The copy has a block of its own with the same content, so changing one border's glyph leaves
  // the other's alone.
  EXPECT_NE(copy.m_edgeGlyph, border.m_edgeGlyph);
  EXPECT_EQ(copy.IsEqual(border), 1);
}

TEST(BorderRecord, MissingBlockLoadsAsEmptyGlyph) {
  // FF FF FF FF in place of the edge glyph's length means no block: the handle becomes 0 and still
  // compares equal to an empty glyph.
  std::vector<std::uint8_t> bytes = {0x44, 0x42, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  CBorder border;
  Load(border, bytes);
  EXPECT_EQ(border.m_edgeGlyph, 0u);
  EXPECT_TRUE(border.IsPlain());
  EXPECT_EQ(border.IsEqual(CBorder{}), 1);
  CBorder copy(border);  // a copy gets an empty block of its own
  EXPECT_NE(copy.m_edgeGlyph, 0u);
}

TEST(BorderRecord, DamagedInputThrows) {
  CBorder border;
  try {
    // The first byte should be 0x44.
    Load(border, {0x45, 0x42, 1, 0, 0, 0});
    FAIL();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::generic);
  }
  // A block longer than the data.
  EXPECT_THROW(Load(border, {0x44, 0x42, 1, 0, 0, 0, 0x00, 0x00, 0x01, 0x00, 0, 0, 1, 2}), CArchiveException);
  // The data ends inside the field after the first two bytes.
  EXPECT_THROW(Load(border, {0x44, 0x42, 1}), CArchiveException);
}

}  // namespace
