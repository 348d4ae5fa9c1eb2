/*
 * Checks a print settings record through its default values, its stored byte form, and its
 * compare, copy and describe methods. The round-trip cases take a record from Unusual, turn it
 * into bytes with Store and read those into a second record with Load, whose result shows how much
 * of the input was consumed. Layouts that Store does not write, older or damaged, are put together
 * by hand with Bytes. IsEqual judges whole records in several cases, so a field it ignores has to
 * be checked there on its own.
 */
#include "document/print/print_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/cfile.h"
#include "platform/cp936.h"
#include "support/test_support.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace print_info_cases {

namespace {

using document::CDocPrintInfo;
using platform::G;
using textcore::Archive;
using textcore::CArchiveException;

// Stores from a copy, so the caller's record stays as it was and a const or temporary record can
// be passed.
std::vector<std::uint8_t> Store(const CDocPrintInfo& info) {
  CDocPrintInfo copy(info);
  return efadtest::StoreToBytes(copy);
}

// Loads and gives the archive position after the record.
std::uint64_t Load(CDocPrintInfo& info, std::vector<std::uint8_t> bytes) {
  // An exception from Serialize passes straight out to the case, which then gets no position; the
  // damaged-input case relies on this.
  platform::CMemFile file(std::move(bytes));
  Archive ar(file, Archive::load);
  info.Serialize(ar);
  return ar.GetPosition();
}

using Bytes = efadtest::LeBytes;

// Copies the four bytes because offsets such as 2 or 30 need not be aligned for an int32. There is
// no bounds check, so the caller must have checked the size first.
std::int32_t Int32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Each field set here differs from its default, so one that is lost on the way shows up as a
// default value. Paper code 9 selects the stored form without a user paper size; the user size
// fields are left at their defaults.
CDocPrintInfo Unusual() {
  CDocPrintInfo p;
  p.m_flags = 0x10021405;
  p.m_firstPageNumber = 3;
  p.m_rangeFirst = 2;
  p.m_rangeLast = 9;
  p.m_joinMargin = 40;
  p.m_sheetsPerBooklet = 4;
  p.m_copies = 5;
  p.m_paperCode = 9;
  p.m_orientation = 2;
  p.m_horizontalOffset = 15;
  p.m_verticalOffset = 25;
  p.m_horizontalSpacing = 35;
  p.m_verticalSpacing = 45;
  p.m_valueA = 7;
  p.m_valueB = 8;
  p.m_printerName = "Printer One";
  p.m_printerSettings = std::vector<std::uint8_t>{1, 2, 3};
  return p;
}

TEST(PrintInfoRecord, Defaults) {
  CDocPrintInfo p;
  EXPECT_EQ(p.m_flags, 0x2000801u);
  EXPECT_FALSE(p.m_printerName);
  EXPECT_EQ(p.SettingsLength(), 0u);
  EXPECT_EQ(p.m_firstPageNumber, 1);
  EXPECT_EQ(p.m_rangeFirst, 1);
  // -1 is an open end: the range has no last page of its own.
  EXPECT_EQ(p.m_rangeLast, -1);
  EXPECT_EQ(p.m_joinMargin, 0);
  EXPECT_EQ(p.m_sheetsPerBooklet, 10);
  EXPECT_EQ(p.m_copies, 1);
  EXPECT_EQ(p.m_paperCode, 0);
  EXPECT_EQ(p.m_orientation, 1);
  EXPECT_EQ(p.m_horizontalOffset, -1);
  EXPECT_EQ(p.m_verticalOffset, -1);
  EXPECT_EQ(p.m_horizontalSpacing, 100);
  EXPECT_EQ(p.m_verticalSpacing, 100);
  EXPECT_EQ(p.m_valueA, -1);
  EXPECT_EQ(p.m_valueB, -1);
  EXPECT_NE(p.CreateObject(), nullptr);
}

TEST(PrintInfoSerialize, StoredLayout) {
  std::vector<std::uint8_t> b = Store(Unusual());
  // The tag, six 32-bit fields, the paper code, the orientation, six more 32-bit fields and a zero
  // tail make 174 bytes. The first group starts at 2, so its sixth field lies at 2 + 5 * 4 = 22;
  // the second starts at 30 and ends with value B at 50. The assertion ends the case on a wrong
  // size, before the fixed offsets are read.
  ASSERT_EQ(b.size(), 2u + 24 + 2 + 2 + 24 + 120);
  EXPECT_EQ(b[0], 0x50);
  EXPECT_EQ(b[1], 0x45);
  EXPECT_EQ(static_cast<std::uint32_t>(Int32At(b, 2)), 0x10021405u);
  EXPECT_EQ(Int32At(b, 22), 4);  // sheets per booklet
  EXPECT_EQ(b[26], 9);           // paper code
  EXPECT_EQ(b[28], 2);           // orientation
  EXPECT_EQ(Int32At(b, 30), 15);
  EXPECT_EQ(Int32At(b, 50), 8);  // value B
  for (std::size_t i = 54; i < b.size(); ++i) ASSERT_EQ(b[i], 0);
}

TEST(PrintInfoSerialize, RoundTripWithoutPrinterAndCopies) {
  CDocPrintInfo loaded;
  loaded.m_userPaperWidth = 555;  // paper code 9: the user size is neither stored nor read
  // The copy count is not stored. Starting from 3 proves that loading sets it back to 1 and does
  // not merely leave it alone.
  loaded.m_copies = 3;
  EXPECT_EQ(Load(loaded, Store(Unusual())), 174u);
  CDocPrintInfo expected = Unusual();
  expected.m_copies = 1;
  EXPECT_EQ(loaded.IsEqual(expected, 0), 1);
  EXPECT_EQ(loaded.m_copies, 1);
  EXPECT_FALSE(loaded.m_printerName);
  EXPECT_EQ(loaded.SettingsLength(), 0u);
  EXPECT_EQ(loaded.m_userPaperWidth, 555);
}

TEST(PrintInfoSerialize, UserPaperSize) {
  CDocPrintInfo p = Unusual();
  p.m_paperCode = 256;
  p.m_userPaperWidth = 1500;
  p.m_userPaperLength = 2500;
  p.m_orientation = 2;
  std::vector<std::uint8_t> b = Store(p);
  // Paper code 256 puts a 16-bit width and length before the orientation, 4 bytes more than the
  // 174 of the plain form. The orientation moves from 28 to 32.
  ASSERT_EQ(b.size(), 178u);
  EXPECT_EQ(b[28] | (b[29] << 8), 1500);
  EXPECT_EQ(b[30] | (b[31] << 8), 2500);
  EXPECT_EQ(b[32], 2);
  CDocPrintInfo loaded;
  EXPECT_EQ(Load(loaded, b), 178u);
  EXPECT_EQ(loaded.m_userPaperWidth, 1500);
  EXPECT_EQ(loaded.m_userPaperLength, 2500);
  EXPECT_EQ(loaded.m_orientation, 2);
  EXPECT_EQ(loaded.m_valueB, 8);
}

TEST(PrintInfoSerialize, OlderUserPaperFormCarriesOnlyTheOrientation) {
  Bytes in;
  // The 16-bit value after paper code 256 tells the two forms apart: 2 is not above 100, so it is
  // the orientation itself and no width or length follows.
  in.U16(0x4550).U32(1).U32(1).U32(1).U32(-1).U32(0).U32(10).U16(256).U16(2);
  in.U32(11).U32(12).U32(13).U32(14).U32(15).U32(16).Fill(120);
  CDocPrintInfo p;
  EXPECT_EQ(Load(p, in.bytes), in.bytes.size());
  EXPECT_EQ(p.m_orientation, 2);
  EXPECT_EQ(p.m_horizontalOffset, 11);
  EXPECT_EQ(p.m_valueB, 16);
}

TEST(PrintInfoSerialize, TinyUserWidthStillReadsBackInStep) {
  // A user width of 100 or less cannot follow the user paper code without
  // being taken for the older form; it is stored as the smallest width the
  // form carries so the fields after it stay in place.
  CDocPrintInfo p = Unusual();
  p.m_paperCode = 256;
  p.m_userPaperWidth = 50;
  p.m_userPaperLength = 700;
  p.m_orientation = 2;
  CDocPrintInfo loaded;
  EXPECT_EQ(Load(loaded, Store(p)), 178u);
  // Stored as 50, the width would be read as the orientation, and the fields after it would be
  // taken 4 bytes too early.
  EXPECT_EQ(loaded.m_userPaperWidth, 101);
  EXPECT_EQ(loaded.m_userPaperLength, 700);
  EXPECT_EQ(loaded.m_orientation, 2);
  EXPECT_EQ(loaded.m_valueA, 7);
  EXPECT_EQ(p.m_userPaperWidth, 50);  // the record itself is left alone
}

TEST(PrintInfoSerialize, OldFormSkipsItsBlocksAndKeepsDefaults) {
  Bytes in;
  in.U16(0x4450).U32(0x400).U32(7).U32(2).U32(5).U32(30).U32(3);
  // After 16 skipped bytes comes a length of 3 with its 3 bytes, then 0xFFFFFFFF, which has no
  // bytes to skip. The final 0x1234 lies outside the record and must stay unread.
  in.Fill(16, 0xAA).U32(3).Fill(3, 0xBB).U32(0xFFFFFFFF).U16(0x1234);
  CDocPrintInfo p = Unusual();
  const std::uint64_t end = Load(p, in.bytes);
  EXPECT_EQ(end, in.bytes.size() - 2);  // positioned after the skipped runs
  EXPECT_EQ(p.m_flags, 0x400u);
  EXPECT_EQ(p.m_firstPageNumber, 7);
  EXPECT_EQ(p.m_sheetsPerBooklet, 3);
  CDocPrintInfo defaults;
  EXPECT_EQ(p.m_paperCode, defaults.m_paperCode);
  EXPECT_EQ(p.m_orientation, defaults.m_orientation);
  EXPECT_EQ(p.m_horizontalOffset, -1);
  EXPECT_EQ(p.m_valueB, -1);
  EXPECT_EQ(p.m_copies, 1);
  EXPECT_FALSE(p.m_printerName);  // dropped by the reset before loading
}

TEST(PrintInfoSerialize, DamagedInputIsAnArchiveError) {
  {
    CDocPrintInfo p = Unusual();
    try {
      Load(p, Bytes{}.U16(0x4551).U32(0).bytes);
      FAIL();
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::generic);
    }
    // The tag has to be checked before the reset to defaults, or a refused record would already
    // have lost its values.
    EXPECT_EQ(p.IsEqual(Unusual(), 1), 1);  // an unknown tag changes nothing
  }
  // An old-form block length beyond the data is refused, not skipped into nowhere.
  Bytes old;
  old.U16(0x4450).Fill(24).Fill(16).U32(0x7FFFFFF0).Fill(10);
  CDocPrintInfo p;
  EXPECT_THROW(Load(p, old.bytes), CArchiveException);
  std::vector<std::uint8_t> good = Store(Unusual());
  // The cuts fall in the tag, the first field group, the paper code, the second group and the zero
  // tail. At 173 only the last tail byte is missing, so the tail must be read in full as well.
  for (std::size_t cut : {1u, 20u, 27u, 40u, 100u, 173u}) {
    CDocPrintInfo q;
    EXPECT_THROW(Load(q, std::vector<std::uint8_t>(good.begin(), good.begin() + cut)), CArchiveException) << cut;
  }
}

TEST(PrintInfoCompare, FieldsAndPrinter) {
  const CDocPrintInfo base = Unusual();
  // Applies one change to a copy of base and compares. With full at 0 the printer name and
  // settings are left out; with 1 they count too.
  auto differs = [&](auto change, int full) {
    CDocPrintInfo other(base);
    change(other);
    return other.IsEqual(base, full) == 0;
  };
  // The user size does not count here because the paper code is 9, not 256.
  EXPECT_FALSE(differs([](CDocPrintInfo& p) { p.m_userPaperWidth = 900, p.m_userPaperLength = 800; }, 1));
  EXPECT_TRUE(differs([](CDocPrintInfo& p) { p.m_copies = 2; }, 0));
  EXPECT_TRUE(differs([](CDocPrintInfo& p) { p.m_valueA = 0; }, 0));
  EXPECT_TRUE(differs([](CDocPrintInfo& p) { p.m_orientation = 1; }, 0));
  EXPECT_FALSE(differs([](CDocPrintInfo& p) { p.m_printerName.reset(); }, 0));
  EXPECT_TRUE(differs([](CDocPrintInfo& p) { p.m_printerName.reset(); }, 1));
  EXPECT_TRUE(differs([](CDocPrintInfo& p) { p.m_printerName = "printer one"; }, 1));  // case counts
  EXPECT_TRUE(differs([](CDocPrintInfo& p) { (*p.m_printerSettings)[2] = 9; }, 1));
  EXPECT_TRUE(differs([](CDocPrintInfo& p) { p.m_printerSettings.reset(); }, 1));
  // Settings of length 0 on one side only are no difference.
  CDocPrintInfo a, b;
  a.m_printerSettings = std::vector<std::uint8_t>{};
  EXPECT_EQ(a.IsEqual(b, 1), 1);
  EXPECT_EQ(b.IsEqual(a, 1), 1);
}

TEST(PrintInfoCopy, CopiesEverythingIncludingPrinter) {
  CDocPrintInfo source = Unusual();
  source.m_userPaperWidth = 1234;
  source.m_userPaperLength = 2345;
  CDocPrintInfo target;
  target.m_printerName = "Other";
  target.CopyFrom(source);
  EXPECT_EQ(target.IsEqual(source, 1), 1);
  EXPECT_EQ(target.m_userPaperWidth, 1234);
  EXPECT_EQ(target.m_userPaperLength, 2345);
  EXPECT_EQ(target.m_copies, 5);
  (*source.m_printerSettings)[0] = 99;  // the copy owns its own settings
  EXPECT_EQ((*target.m_printerSettings)[0], 1);

  // Empty settings are copied as no settings, so the target must drop the bytes it held from the
  // first copy.
  source.m_printerSettings = std::vector<std::uint8_t>{};
  target.CopyFrom(source);
  EXPECT_FALSE(target.m_printerSettings);
  EXPECT_EQ(target.SettingsLength(), 0u);
}

TEST(PrintInfoDescribe, DefaultRecordHasSevenLines) {
  CDocPrintInfo p;
  // The old text must be replaced, not added to.
  std::string text = "old";
  p.Describe(text);
  EXPECT_EQ(text, G("打印纸张的背景颜色和图案.\r\n"
                    "不打印装订线.\r\n"
                    "不打印纸张轮廓线.\r\n"
                    "彩色文字不自动转换为灰度.\r\n"
                    "不使用打印机的硬字库.\r\n"
                    "如打印机纸张小于逻辑纸张,不允许拼页.\r\n"
                    "如打印机纸张大于逻辑纸张,逻辑纸张打印在左上角.\r\n"));
}

TEST(PrintInfoDescribe, EveryOptionSet) {
  CDocPrintInfo p;
  // Where options exclude each other one wins: tiling is named although 0x800 is set too, and odd
  // pages are named although 0x40000 alone gives even pages. The booklet and page selection lines
  // appear only when set, which makes nine lines instead of seven.
  p.m_flags = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x400 | 0x1000 | 0x800 | 0x10000 | 0x20000 | 0x40000;
  std::string text;
  p.Describe(text);
  EXPECT_EQ(text, G("打印纸张的背景颜色和图案.\r\n"
                    "打印装订线.\r\n"
                    "打印纸张轮廓线.\r\n"
                    "彩色文字自动转换为灰度.\r\n"
                    "使用打印机的硬字库.\r\n"
                    "如打印机纸张小于逻辑纸张,允许拼页.\r\n"
                    "如打印机纸张大于逻辑纸张,平铺逻辑纸张.\r\n"
                    "非通栏折页时以小册方式打印.\r\n"
                    "只打印奇数页.\r\n"));
  // With no placement bit set the page goes in the middle. The first seven lines remain, each in
  // its negative or fallback wording, and the even-pages line follows.
  p.m_flags = 0x40000;
  p.Describe(text);
  EXPECT_EQ(text, G("不打印纸张的背景颜色和图案.\r\n"
                    "不打印装订线.\r\n"
                    "不打印纸张轮廓线.\r\n"
                    "彩色文字不自动转换为灰度.\r\n"
                    "不使用打印机的硬字库.\r\n"
                    "如打印机纸张小于逻辑纸张,不允许拼页.\r\n"
                    "如打印机纸张大于逻辑纸张,逻辑纸张打印在中间.\r\n"
                    "只打印偶数页.\r\n"));
}

}  // namespace

}  // namespace print_info_cases
