#include "pageobjects/ctpic.h"

#include <gtest/gtest.h>

#include <QImage>

#include "pageobjects/mem.h"
#include "pageview_test_support.h"
#include "platform/qt/qt_device_context.h"

using pageview::CCtPic;
using pageview::CMem;
using platform::Rect;
using platform::RGB;

namespace {

const platform::ColorRef kRedBlue[] = {RGB(255, 0, 0), RGB(0, 0, 255)};

// The held pixel of area row v (the buffer's first row is the bottom one).
platform::ColorRef HeldPixel(const CCtPic& pic, int u, int v) {
  const Rect& clip = pic.clip();
  int row = clip.bottom - 1 - v;
  const std::uint8_t* p = pic.Pixels().data() + (static_cast<std::size_t>(row) * clip.Width() + (u - clip.left)) * 4;
  return RGB(p[2], p[1], p[0]);
}

std::vector<std::uint8_t> Store(textcore::CObject& object) {
  platform::CMemFile file;
  textcore::Archive ar(file, textcore::Archive::store);
  object.Serialize(ar);
  ar.Close();
  return file.Data();
}

}  // namespace

TEST(CtPic, VerticalGradientKnownRows) {
  CCtPic pic;
  ASSERT_EQ(pic.Create(1, 10, 100, kRedBlue), 1);
  EXPECT_EQ(HeldPixel(pic, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(HeldPixel(pic, 5, 50), RGB(128, 0, 127));
  EXPECT_EQ(HeldPixel(pic, 9, 99), RGB(3, 0, 252));
  for (int v = 0; v < 100; ++v) EXPECT_NE(HeldPixel(pic, 0, v), RGB(0, 0, 255)) << v;
  // Reversed: stop 0 at the bottom.
  ASSERT_EQ(pic.Create(-1, 10, 100, kRedBlue), 1);
  EXPECT_EQ(HeldPixel(pic, 0, 99), RGB(255, 0, 0));
  EXPECT_EQ(HeldPixel(pic, 0, 0), RGB(3, 0, 252));
}

TEST(CtPic, DiagonalReachesTheLastStop) {
  CCtPic pic;
  ASSERT_EQ(pic.Create(3, 200, 100, kRedBlue), 1);
  EXPECT_EQ(HeldPixel(pic, 199, 99), RGB(0, 0, 255));
  EXPECT_EQ(HeldPixel(pic, 150, 50), RGB(0, 0, 255));
  EXPECT_NE(HeldPixel(pic, 150, 49), RGB(0, 0, 255));
  EXPECT_EQ(HeldPixel(pic, 0, 0), RGB(255, 0, 0));
  // Kind 4: stop 0 at the top-right corner.
  ASSERT_EQ(pic.Create(4, 200, 100, kRedBlue), 1);
  EXPECT_EQ(HeldPixel(pic, 199, 0), RGB(255, 0, 0));
  ASSERT_EQ(pic.Create(-4, 200, 100, kRedBlue), 1);
  EXPECT_EQ(HeldPixel(pic, 0, 99), RGB(255, 0, 0));
  ASSERT_EQ(pic.Create(-3, 200, 100, kRedBlue), 1);
  EXPECT_EQ(HeldPixel(pic, 199, 99), RGB(255, 0, 0));
}

TEST(CtPic, ThreeStopsSegments) {
  const platform::ColorRef stops[] = {RGB(0, 0, 0), RGB(100, 100, 100), RGB(200, 0, 50)};
  CCtPic pic;
  ASSERT_EQ(pic.Create(2, 10, 1, stops), 1);
  EXPECT_EQ(pic.ColourAt(0, 10), RGB(0, 0, 0));
  EXPECT_EQ(pic.ColourAt(4, 10), RGB(80, 80, 80));
  EXPECT_EQ(pic.ColourAt(5, 10), RGB(100, 100, 100));
  EXPECT_EQ(pic.ColourAt(9, 10), RGB(180, 20, 60));
  EXPECT_EQ(pic.ColourAt(10, 10), RGB(200, 0, 50));
  EXPECT_EQ(pic.ColourAt(50, 10), RGB(200, 0, 50));
}

TEST(CtPic, RefusalsAndClip) {
  CCtPic pic;
  ASSERT_EQ(pic.Create(2, 20, 10, kRedBlue), 1);
  const std::size_t held = pic.Pixels().size();
  const platform::ColorRef one[] = {RGB(1, 2, 3)};
  EXPECT_EQ(pic.Create(5, 20, 10, kRedBlue), 0);
  EXPECT_EQ(pic.Create(0, 20, 10, kRedBlue), 0);
  EXPECT_EQ(pic.Create(INT32_MIN, 20, 10, kRedBlue), 0);  // a damaged kind, not a magnitude
  EXPECT_EQ(pic.Create(2, 20, 10, one), 0);
  EXPECT_EQ(pic.Pixels().size(), held);  // the previous pixels stay
  EXPECT_EQ(pic.kind(), 2);
  EXPECT_EQ(pic.Create(2, 0, 0, kRedBlue), 0);
  EXPECT_EQ(pic.kind(), 0);
  EXPECT_EQ(pic.Create(2, -5, 10, kRedBlue), 0);
  // More pixels than any page at printer resolution: a failed allocation.
  EXPECT_EQ(pic.Create(2, 10000, 10000, kRedBlue), 0);
  EXPECT_EQ(pic.kind(), 0);
  Rect partOfAHugeArea{0, 0, 50, 50};
  EXPECT_EQ(pic.Create(2, 10000, 10000, kRedBlue, &partOfAHugeArea), 1);
  EXPECT_EQ(pic.Create(2, 0, 10, kRedBlue), 1);  // an empty gradient
  EXPECT_TRUE(pic.CreateBitmap().IsEmpty());

  Rect clip{-10, 5, 15, 50};
  ASSERT_EQ(pic.Create(2, 20, 10, kRedBlue, &clip), 1);
  EXPECT_EQ(clip, (Rect{0, 5, 15, 10}));  // clamped in place
  EXPECT_EQ(pic.Pixels().size(), 15u * 5 * 4);
  Rect outside{30, 0, 40, 10};
  EXPECT_EQ(pic.Create(2, 20, 10, kRedBlue, &outside), 0);
  platform::Bitmap bitmap;
  ASSERT_EQ(pic.Create(1, 3, 2, kRedBlue), 1);
  bitmap = pic.CreateBitmap();
  ASSERT_EQ(bitmap.width, 3);
  EXPECT_EQ(platform::Bitmap::ToColorRef(bitmap.At(0, 0)), RGB(255, 0, 0));  // top row first
}

TEST(CtPic, StoredForm) {
  CCtPic empty;
  EXPECT_EQ(Store(empty), (std::vector<std::uint8_t>{0x54, 0x43, 0, 0, 0, 0}));

  CCtPic pic;
  Rect clip{2, 3, 12, 8};
  ASSERT_EQ(pic.Create(-2, 20, 10, kRedBlue, &clip), 1);
  auto bytes = Store(pic);
  EXPECT_EQ(bytes.size(), 34u + 8);
  auto copy = textcore::CloneObject(pic);
  ASSERT_TRUE(copy);
  auto* loaded = dynamic_cast<CCtPic*>(copy.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->kind(), -2);
  EXPECT_EQ(loaded->clip(), clip);
  EXPECT_TRUE(std::equal(loaded->Pixels().begin(), loaded->Pixels().end(), pic.Pixels().begin(), pic.Pixels().end()));

  bytes[0] = 0x55;
  platform::CMemFile file(bytes);
  textcore::Archive ar(file, textcore::Archive::load);
  CCtPic wrong;
  EXPECT_THROW(wrong.Serialize(ar), textcore::CArchiveException);

  // A stop count the data cannot hold.
  std::vector<std::uint8_t> damaged = {0x54, 0x43, 1, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F};
  damaged.resize(34, 0);
  platform::CMemFile file2(damaged);
  textcore::Archive ar2(file2, textcore::Archive::load);
  EXPECT_THROW(wrong.Serialize(ar2), textcore::CArchiveException);
  EXPECT_EQ(wrong.kind(), 0);
}

// A stored gradient whose area lies at the 32-bit limits (a damaged file)
// still loads: only the held clip's pixels are made, and the positions of
// the far corner, beyond any 32-bit value, reach the last stop.
TEST(CtPic, AreaAtTheLimitsLoads) {
  auto le32 = [](std::vector<std::uint8_t>& out, std::int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  };
  for (int kind : {-3, 3, -4, 4, -1, -2}) {
    std::vector<std::uint8_t> stored = {0x54, 0x43};
    le32(stored, kind);
    le32(stored, INT32_MAX);  // width
    le32(stored, INT32_MAX);  // height
    le32(stored, 2);
    for (int edge : {0, 0, 4, 4}) le32(stored, edge);
    le32(stored, static_cast<std::int32_t>(RGB(255, 0, 0)));
    le32(stored, static_cast<std::int32_t>(RGB(0, 0, 255)));
    platform::CMemFile file(stored);
    textcore::Archive ar(file, textcore::Archive::load);
    CCtPic pic;
    ASSERT_NO_THROW(pic.Serialize(ar)) << kind;
    ASSERT_EQ(pic.kind(), kind);
    EXPECT_EQ(pic.Pixels().size(), 4u * 4 * 4) << kind;
    if (kind == -3) {
      EXPECT_EQ(HeldPixel(pic, 0, 0), RGB(0, 0, 255));  // the far corner from stop 0
    }
    if (kind == 3) {
      EXPECT_EQ(HeldPixel(pic, 0, 0), RGB(255, 0, 0));
    }
  }
  CCtPic pic;
  EXPECT_EQ(pic.ColourAt(INT64_C(6000000000), INT64_C(8000000000)), 0u);  // no stops held
  ASSERT_EQ(pic.Create(2, 10, 1, kRedBlue), 1);
  EXPECT_EQ(pic.ColourAt(INT64_C(6000000000), INT64_C(8000000000)), RGB(64, 0, 191));
}

TEST(CtPic, FillRectRunsOverTilesWithoutSeams) {
  pageview_test::EnsureGuiApp();
  QImage image(240, 80, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::QtImageDeviceContext dc(image, 96);
  const platform::ColorRef blackWhite[] = {RGB(0, 0, 0), RGB(255, 255, 255)};
  CCtPic pic;
  ASSERT_EQ(pic.FillRect(dc, Rect{10, 10, 210, 70}, nullptr, 2, blackWhite), 1);
  EXPECT_EQ(pic.kind(), 0);  // left empty
  EXPECT_EQ(image.pixel(10, 40) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(image.pixel(9, 40) & 0xFFFFFF, 0xFFFFFFu);
  int previous = -1;
  for (int x = 10; x < 210; ++x) {
    int grey = qRed(image.pixel(x, 40));
    EXPECT_EQ(grey, (x - 10) * 255 / 200) << x;  // one gradient across all tiles
    EXPECT_GE(grey, previous);
    previous = grey;
    EXPECT_EQ(qRed(image.pixel(x, 10)), grey);
    EXPECT_EQ(qRed(image.pixel(x, 69)), grey);
  }
  // A clip rectangle leaves the rest alone.
  image.fill(Qt::white);
  Rect clip{100, 0, 120, 80};
  ASSERT_EQ(pic.FillRect(dc, Rect{10, 10, 210, 70}, &clip, 2, blackWhite), 1);
  EXPECT_EQ(image.pixel(50, 40) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(qRed(image.pixel(110, 40)), 100 * 255 / 200);
  EXPECT_EQ(pic.FillRect(dc, Rect{10, 10, 10, 70}, nullptr, 2, blackWhite), 0);
  EXPECT_EQ(pic.FillRect(dc, Rect{10, 10, 50, 70}, nullptr, 7, blackWhite), 0);
}

// A rectangle far larger than the surface, filled for a small clip
// rectangle: only the tiles near the clip are made, and the gradient there
// is the one of the whole rectangle.
TEST(CtPic, FillRectOfAHugeRectangleWalksOnlyTheClip) {
  pageview_test::EnsureGuiApp();
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::QtImageDeviceContext dc(image, 96);
  const platform::ColorRef blackWhite[] = {RGB(0, 0, 0), RGB(255, 255, 255)};
  CCtPic pic;
  const Rect huge{0, 0, 2000000000, 2000000000};
  const Rect clip{40, 40, 60, 60};
  ASSERT_EQ(pic.FillRect(dc, huge, &clip, 2, blackWhite), 1);
  EXPECT_EQ(qRed(image.pixel(50, 50)), 0);  // 50 of 2e9 along the gradient: still black
  EXPECT_EQ(image.pixel(30, 50) & 0xFFFFFF, 0xFFFFFFu);
  // Without a clip rectangle the surface bounds the walk.
  image.fill(Qt::white);
  ASSERT_EQ(pic.FillRect(dc, huge, nullptr, 2, blackWhite), 1);
  EXPECT_EQ(qRed(image.pixel(99, 99)), 0);
  // A rectangle beyond what 32 bits can measure is refused.
  EXPECT_EQ(pic.FillRect(dc, Rect{-2000000000, 0, 2000000000, 10}, &clip, 2, blackWhite), 0);
}

TEST(CtPic, FrameBandsMeetInMitredCorners) {
  pageview_test::EnsureGuiApp();
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::QtImageDeviceContext dc(image, 96);
  CCtPic pic;
  const platform::ColorRef redBlue[] = {RGB(255, 0, 0), RGB(0, 0, 255)};
  ASSERT_EQ(pic.DrawFrame(dc, Rect{10, 10, 90, 90}, nullptr, platform::Size{20, 20}, 0, false, redBlue), 1);
  // Every band runs from the outer edge (stop 0) to the inner edge.
  EXPECT_EQ(image.pixel(50, 10) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(10, 50) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(89, 50) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(50, 89) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(50, 50) & 0xFFFFFF, 0xFFFFFFu);  // the inside stays
  // Near a corner, on either side of the diagonal, each band's own colour.
  EXPECT_EQ(qRed(image.pixel(25, 14)), qRed(image.pixel(14, 25)));
  // The inside band is limited to half the rectangle.
  image.fill(Qt::white);
  ASSERT_EQ(pic.DrawFrame(dc, Rect{10, 10, 40, 40}, nullptr, platform::Size{20, 20}, 0, false, redBlue), 1);
  EXPECT_NE(image.pixel(25, 12) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(image.pixel(45, 25) & 0xFFFFFF, 0xFFFFFFu);
  // Outside: the bands lie around the rectangle.
  image.fill(Qt::white);
  ASSERT_EQ(pic.DrawFrame(dc, Rect{30, 30, 70, 70}, nullptr, platform::Size{10, 10}, 10, true, redBlue), 1);
  EXPECT_EQ(image.pixel(50, 50) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(image.pixel(50, 20) & 0xFFFFFF, 0x0000FFu);  // tens digit: stops reversed
  EXPECT_EQ(pic.DrawFrame(dc, Rect{30, 30, 70, 70}, nullptr, platform::Size{0, 10}, 0, true, redBlue), 0);
}

TEST(CtPic, MemBufferKeepsSmallCapacity) {
  CMem mem;
  ASSERT_NE(mem.Allocate(20000, false), nullptr);
  mem.Empty();
  EXPECT_EQ(mem.GetCapacity(), 0u);
  ASSERT_NE(mem.Allocate(100, true), nullptr);
  EXPECT_EQ(mem.GetCapacity(), 612u);
  mem.Empty();
  EXPECT_EQ(mem.GetCapacity(), 612u);
  EXPECT_EQ(mem.GetData(), nullptr);

  std::uint8_t* data = mem.Allocate(3, false);
  data[0] = 'a';
  data[1] = 'b';
  data[2] = 'c';
  auto bytes = Store(mem);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x59, 0x4D, 3, 0, 0, 0, 'a', 'b', 'c'}));

  // Loading a count of 0 keeps the old contents.
  platform::CMemFile zero(std::vector<std::uint8_t>{0x59, 0x4D, 0, 0, 0, 0});
  textcore::Archive ar(zero, textcore::Archive::load);
  mem.Serialize(ar);
  EXPECT_EQ(mem.GetSize(), 3u);
  // A count beyond the data is refused.
  platform::CMemFile huge(std::vector<std::uint8_t>{0x59, 0x4D, 0xFF, 0xFF, 0xFF, 0x7F, 1});
  textcore::Archive ar2(huge, textcore::Archive::load);
  EXPECT_THROW(mem.Serialize(ar2), textcore::CArchiveException);
}
