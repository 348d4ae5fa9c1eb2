#include "pageobjects/pcxpic.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "pageview_test_support.h"
#include "platform/qt/qt_device_context.h"

using pageview::CPCXPic;

namespace {

// A PCX header of the DOS version (maker 10, version 3, RLE, 1 bit, one
// plane) for the given extremes, followed by the coded rows.
std::vector<std::uint8_t> PcxFile(int xmax, int ymax, const std::vector<std::uint8_t>& coded) {
  std::vector<std::uint8_t> file(128, 0);
  file[0] = 0x0A;
  file[1] = 0x03;
  file[2] = 0x01;
  file[3] = 0x01;
  file[8] = static_cast<std::uint8_t>(xmax);
  file[9] = static_cast<std::uint8_t>(xmax >> 8);
  file[10] = static_cast<std::uint8_t>(ymax);
  file[11] = static_cast<std::uint8_t>(ymax >> 8);
  file[65] = 1;
  file.insert(file.end(), coded.begin(), coded.end());
  return file;
}

// Rows of bytes as literal codes (bytes of 0xC1 and more escaped with 0xC1).
std::vector<std::uint8_t> Code(const std::vector<std::vector<std::uint8_t>>& rows) {
  std::vector<std::uint8_t> out;
  for (const auto& row : rows)
    for (std::uint8_t b : row) {
      if (b >= 0xC1) out.push_back(0xC1);
      out.push_back(b);
    }
  return out;
}

}  // namespace

TEST(PcxPic, ReadsAFileMadeByImageMagick) {
  CPCXPic pic(std::filesystem::path(EFAD_TEST_DATA) / "data" / "rect48x16.pcx");
  ASSERT_FALSE(pic.IsEmpty());
  // 47 x 15 as stored; blank rows below the rectangle and the blank bytes
  // at the right are dropped.
  EXPECT_EQ(pic.height(), 6);
  EXPECT_EQ(pic.width(), 16);
  EXPECT_EQ(pic.Stride(), 2);
  const std::vector<std::uint8_t> expect = {0, 0, 0, 0, 0x3F, 0xC0, 0x3F, 0xC0, 0x3F, 0xC0, 0x3F, 0xC0};
  EXPECT_TRUE(std::equal(pic.Bits().begin(), pic.Bits().end(), expect.begin(), expect.end()));
}

TEST(PcxPic, WidthAndBlankBytes) {
  // xmax 640: width 640, stride 80; the right 10 bytes of every row are 0.
  std::vector<std::vector<std::uint8_t>> rows(3, std::vector<std::uint8_t>(80, 0));
  for (auto& row : rows)
    for (int i = 0; i < 70; ++i) row[static_cast<std::size_t>(i)] = 0x81;
  CPCXPic pic;
  ASSERT_EQ(pic.LoadFromMemory(PcxFile(640, 3, Code(rows))), 1);
  EXPECT_EQ(pic.width(), 560);
  EXPECT_EQ(pic.Stride(), 70);
  EXPECT_EQ(pic.height(), 3);
  // Without blank bytes the stored width stays.
  rows[1][79] = 1;
  ASSERT_EQ(pic.LoadFromMemory(PcxFile(640, 3, Code(rows))), 1);
  EXPECT_EQ(pic.width(), 640);
}

TEST(PcxPic, AllBlankKeepsOneRowAndRunsRepeat) {
  CPCXPic pic;
  // Two rows of 16 pixels, each "C2 00" (a run of two zero bytes).
  ASSERT_EQ(pic.LoadFromMemory(PcxFile(16, 2, {0xC2, 0x00, 0xC2, 0x00})), 1);
  EXPECT_EQ(pic.height(), 1);
  EXPECT_EQ(pic.width(), 16);  // stride 2 stays 2
  // A run longer than the row spills into the next row, which overwrites it.
  ASSERT_EQ(pic.LoadFromMemory(PcxFile(16, 2, {0xC4, 0xAA, 0x55, 0x55})), 1);
  const std::vector<std::uint8_t> expect = {0xAA, 0xAA, 0x55, 0x55};
  EXPECT_TRUE(std::equal(pic.Bits().begin(), pic.Bits().end(), expect.begin(), expect.end()));
  // Data ending early leaves the rest blank.
  ASSERT_EQ(pic.LoadFromMemory(PcxFile(16, 3, {0xFF - 0x3E, 0x01})), 1);
}

TEST(PcxPic, RefusesOtherFiles) {
  CPCXPic pic;
  auto good = PcxFile(16, 1, {0x01, 0x02});
  auto shortFile = std::vector<std::uint8_t>(good.begin(), good.begin() + 128);
  EXPECT_EQ(pic.LoadFromMemory(shortFile), 0);
  auto version5 = good;
  version5[1] = 5;
  EXPECT_EQ(pic.LoadFromMemory(version5), 0);
  auto planes = good;
  planes[65] = 3;
  EXPECT_EQ(pic.LoadFromMemory(planes), 0);
  EXPECT_EQ(pic.LoadFromMemory(PcxFile(0, 1, {0})), 0);
  auto negative = PcxFile(16, 1, {0});
  negative[4] = 20;  // xmin beyond xmax
  EXPECT_EQ(pic.LoadFromMemory(negative), 0);
  EXPECT_TRUE(pic.IsEmpty());
  EXPECT_EQ(pic.LoadFromFile("/no/such/file.pcx"), 0);
}

// A small file whose runs describe a picture of 32768 x 2049 pixels (more
// than any page at printer resolution) loads its bits but makes no bitmap,
// and drawing it draws nothing.
TEST(PcxPic, HugePictureFromRunsMakesNoBitmap) {
  pageview_test::EnsureGuiApp();
  std::vector<std::uint8_t> row;
  for (int produced = 0; produced < 4096; produced += 63) {
    row.push_back(0xC0 + 63);
    row.push_back(0x55);
  }
  std::vector<std::uint8_t> coded;
  for (int r = 0; r < 2049; ++r) coded.insert(coded.end(), row.begin(), row.end());
  CPCXPic pic;
  ASSERT_EQ(pic.LoadFromMemory(PcxFile(32768, 2049, coded)), 1);
  EXPECT_EQ(pic.height(), 2049);
  EXPECT_TRUE(pic.CreateBitmap().IsEmpty());
  QImage image(10, 10, QImage::Format_RGB32);
  platform::QtImageDeviceContext dc(image, 96);
  EXPECT_EQ(pic.Draw(dc, 0, 0), 0);
}

// A picture is made of the rows its data reach: a file that claims
// 32767 x 32767 pixels and holds a run of two bytes, or a row and a run
// running on into the rows after it, is the picture those rows make, the
// rows beyond the data blank and gone (as a whole decode would leave them).
TEST(PcxPic, OnlyTheRowsTheDataReachAreMade) {
  struct Case {
    int xmax, ymax;
    std::vector<std::uint8_t> coded;
    int width, height;
    std::vector<std::uint8_t> bits;
  };
  const Case cases[] = {
      {32767, 32767, {0xC2, 0xFF}, 16, 1, {0xFF, 0xFF}},
      // Four bytes a row: the second row's run of 9 runs on over the third
      // row and into the fourth.
      {31,
       32767,
       {0x01, 0x02, 0x03, 0x04, 0xC9, 0x0F},
       31,
       4,
       {1, 2, 3, 4, 15, 15, 15, 15, 15, 15, 15, 15, 15, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CPCXPic pic;
    ASSERT_EQ(pic.LoadFromMemory(PcxFile(c.xmax, c.ymax, c.coded)), 1);
    EXPECT_EQ(pic.width(), c.width);
    EXPECT_EQ(pic.height(), c.height);
    EXPECT_EQ(std::vector<std::uint8_t>(pic.Bits().begin(), pic.Bits().end()), c.bits);
  }
}

TEST(PcxPic, StoredFormAndDrawing) {
  pageview_test::EnsureGuiApp();
  CPCXPic pic(std::filesystem::path(EFAD_TEST_DATA) / "data" / "rect48x16.pcx");
  auto copy = textcore::CloneObject(pic);
  ASSERT_TRUE(copy);
  auto* loaded = dynamic_cast<CPCXPic*>(copy.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->width(), 16);
  EXPECT_EQ(loaded->height(), 6);
  EXPECT_TRUE(std::equal(loaded->Bits().begin(), loaded->Bits().end(), pic.Bits().begin(), pic.Bits().end()));

  CPCXPic empty;
  platform::CMemFile file;
  {
    textcore::Archive ar(file, textcore::Archive::store);
    empty.Serialize(ar);
    ar.Close();
  }
  EXPECT_EQ(file.Data(), (std::vector<std::uint8_t>{0x58, 0x50, 0, 0, 0, 0}));

  // Bits that do not cover the stated size draw nothing.
  std::vector<std::uint8_t> lying = {0x58, 0x50, 2, 0, 0, 0, 100, 0, 0, 0, 100, 0, 0, 0, 1, 2};
  platform::CMemFile lyingFile(lying);
  textcore::Archive ar(lyingFile, textcore::Archive::load);
  CPCXPic damaged;
  damaged.Serialize(ar);
  EXPECT_TRUE(damaged.CreateBitmap().IsEmpty());

  QImage image(64, 32, QImage::Format_RGB32);
  image.fill(Qt::green);
  platform::QtImageDeviceContext dc(image, 96);
  dc.SetTextColor(platform::RGB(255, 255, 255));  // 0 bits
  dc.SetBkColor(platform::RGB(0, 0, 0));          // 1 bits
  ASSERT_EQ(pic.Draw(dc, 4, 4), 1);
  EXPECT_EQ(image.pixel(4 + 3, 4 + 3) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(image.pixel(4 + 12, 4 + 3) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(image.pixel(4 + 20, 4 + 3) & 0xFFFFFF, 0x00FF00u);
  image.fill(Qt::green);
  ASSERT_EQ(pic.Draw(dc, 0, 0, 2000, 2000), 1);
  EXPECT_EQ(image.pixel(7, 7) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(image.pixel(30, 7) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(image.pixel(33, 7) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(damaged.Draw(dc, 0, 0), 0);
}
