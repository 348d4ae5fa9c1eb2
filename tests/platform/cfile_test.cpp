/*
 * Checks file access against a real temporary file, the Linux full device and a memory file,
 * looking at positions, short reads and which failures throw.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/cfile.h"
#include "support/test_support.h"

using platform::CFile;
using platform::CFileException;
using platform::CMemFile;

TEST(CFile, WriteReadSeekAndErrors) {
  efadtest::TempFolder folder("efad_cfile");
  const auto path = folder / "f";
  {
    CFile f;
    ASSERT_TRUE(f.Open(path, CFile::modeCreate | CFile::modeReadWrite));
    f.Write("hello world", 11);
    EXPECT_EQ(f.GetLength(), 11u);
    // Six of the eleven bytes are skipped, so the 16-byte read returns the remaining 5 and the
    // next returns 0 rather than throwing.
    f.Seek(6, CFile::begin);
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(f.Read(buf, 4), 0u);
    f.Close();
    EXPECT_THROW(f.Read(buf, 1), CFileException);
  }
  CFile g;
  CFileException err(CFileException::none, "");
  EXPECT_FALSE(g.Open(path.string() + ".missing", CFile::modeRead, &err));
  EXPECT_EQ(err.m_cause, CFileException::fileNotFound);
  if (std::filesystem::exists("/dev/full")) {
    CFile full;
    ASSERT_TRUE(full.Open("/dev/full", CFile::modeWrite));
    EXPECT_THROW(full.Write("x", 1), CFileException);
  }
}

TEST(CFile, MemoryFile) {
  CMemFile m;
  m.Write("abc", 3);
  // Leaves offsets 3 and 4 unwritten; they must read back as zero bytes, giving length 6.
  m.Seek(5, CFile::begin);
  m.Write("z", 1);
  EXPECT_EQ(m.GetLength(), 6u);
  m.SeekToBegin();
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, 8), 6u);
  EXPECT_EQ(std::string(buf, 6), std::string("abc\0\0z", 6));
  EXPECT_THROW(m.Seek(-1, CFile::begin), CFileException);
}
