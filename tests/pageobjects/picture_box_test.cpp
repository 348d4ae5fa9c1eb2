#include "pageobjects/picture_box.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "pageobjects/object_classes.h"
#include "pageobjects/object_messages.h"
#include "pageview_test_support.h"
#include "platform/cfile.h"
#include "platform/qt/qt_device_context.h"
#include "support/test_support.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace picture_box_cases {

namespace {

using pageview::CPCXPictureBox;
using pageview::CPictureBox;
using platform::Rect;

std::filesystem::path Data(const char* name) { return std::filesystem::path(EFAD_TEST_DATA) / "data" / name; }

std::vector<std::uint8_t> DataBytes(const char* name) { return efadtest::ReadFileBytes(Data(name)); }

// The object's image as the document keeps it: type code, then its stream.
std::vector<std::uint8_t> Image(pageview::CBaseCom& object) {
  platform::CMemFile file;
  textcore::Archive ar(file, textcore::Archive::store);
  const std::uint32_t code = object.GetTypeCode();
  ar << code;
  object.Serialize(ar);
  ar.Close();
  return file.Data();
}

std::uint32_t Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

}  // namespace

// A new picture box shows no line or fill settings and draws its picture
// fitted into the box, keeping the aspect, centred.
TEST(PictureBox, NewBoxFitsItsPictureCentred) {
  pageview_test::EnsureGuiApp();
  CPictureBox box;
  EXPECT_EQ(box.m_flags, 0x435u);
  EXPECT_EQ(box.m_placement, pageview::kPlaceFitCentred);
  ASSERT_EQ(box.m_picture.LoadFromFile(Data("quad.gif").string()), 1);
  box.m_rect = Rect{0, 0, 160, 80};

  QImage image(200, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::QtImageDeviceContext dc(image, 96);
  textcore::ObjectDrawParams params(nullptr, &dc, Rect{20, 10, 180, 90});
  params.m_paperColor = 0xFFFFFF;
  EXPECT_EQ(pageview::DrawObject(box, params), pageview::ObjResultDone);
  // 80 x 80 in the middle of the 160 x 80 box: x 60..140.
  EXPECT_EQ(Rgb(image, 65, 15), 0xFF0000u);   // red quadrant at the top-left
  EXPECT_EQ(Rgb(image, 135, 85), 0xFFFF00u);  // yellow at the bottom-right
  EXPECT_EQ(Rgb(image, 135, 15), 0x00FF00u);
  EXPECT_EQ(Rgb(image, 40, 50), 0xFFFFFFu);  // beside the picture
  EXPECT_EQ(Rgb(image, 160, 50), 0xFFFFFFu);

  // Stretched when told so.
  box.m_placement = pageview::kPlaceStretch;
  image.fill(Qt::white);
  pageview::DrawObject(box, params);
  EXPECT_EQ(Rgb(image, 25, 15), 0xFF0000u);
  EXPECT_EQ(Rgb(image, 175, 85), 0xFFFF00u);
}

// A box's regions for fills and shadows are its unrotated rectangle in
// device pixels, rotated or not.
TEST(PictureBox, RegionIsTheUnrotatedRectangle) {
  CPictureBox box;
  box.m_rotation = 450;
  platform::RecordingDeviceContext dc;
  dc.SetMapMode(platform::MM_ANISOTROPIC);
  dc.SetWindowExt(1, 1);
  dc.SetViewportExt(2, 2);
  textcore::ObjectDrawParams params(nullptr, &dc, Rect{10, 20, 60, 40});
  for (int code : {pageview::kObjMsgGetRegion, pageview::kObjMsgGetMainRegion}) {
    platform::Region region;
    EXPECT_EQ(box.OnObjectMessage(code, &params, reinterpret_cast<std::intptr_t>(&region)), pageview::ObjResultDone);
    EXPECT_EQ(region.GetBox(), (Rect{20, 40, 120, 80}));
  }
  textcore::ObjectDrawParams empty(nullptr, &dc, Rect{10, 20, 10, 40});
  platform::Region region;
  EXPECT_EQ(box.OnObjectMessage(pageview::kObjMsgGetRegion, &empty, reinterpret_cast<std::intptr_t>(&region)),
            pageview::ObjResultNoHit);
}

// Documents read picture boxes as their real class and write them back byte
// for byte; loading decides whether the box animates.
TEST(PictureBox, StoredFormRoundTripsThroughTheRegistry) {
  struct Case {
    const char* picture;
    int animated;
  };
  for (const Case& c : {Case{"quad.gif", 1}, Case{"quad.ico", 0}, Case{nullptr, 0}}) {
    SCOPED_TRACE(c.picture ? c.picture : "no picture");
    CPictureBox box;
    box.m_rect = Rect{100, 200, 900, 700};
    box.m_page = 2;
    box.m_placement = pageview::kPlaceTile;
    box.m_borderWidth = 3;
    box.m_rotation = 900;
    if (c.picture) {
      ASSERT_EQ(box.m_picture.LoadFromFile(Data(c.picture).string()), 1);
    }
    const std::vector<std::uint8_t> image = Image(box);

    std::unique_ptr<pageview::CBaseCom> loaded = pageview::ObjectFromBlock(image);
    ASSERT_NE(loaded, nullptr);
    auto* back = dynamic_cast<CPictureBox*>(loaded.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_placement, pageview::kPlaceTile);
    EXPECT_EQ(back->m_animated, c.animated);
    EXPECT_EQ(back->m_animation.IsLoaded(), c.animated == 1);
    EXPECT_EQ(back->m_picture.Data().size(), box.m_picture.Data().size());
    EXPECT_EQ(Image(*back), image);
  }
  // The placement and the picture's stored form follow the rectangle
  // object's form.
  CPictureBox box;
  pageview::CRectCom plain;
  const std::vector<std::uint8_t> plainImage = Image(plain);
  const std::vector<std::uint8_t> boxImage = Image(box);
  ASSERT_EQ(boxImage.size(), plainImage.size() + 4 + 6);
  EXPECT_EQ(boxImage[plainImage.size()], pageview::kPlaceFitCentred);
  EXPECT_EQ(boxImage[plainImage.size() + 4], 0x47);  // 0x4947
  EXPECT_EQ(boxImage[plainImage.size() + 5], 0x49);
}

// A box cut short in its picture is not made.
TEST(PictureBox, DamagedImageIsRefused) {
  CPictureBox box;
  ASSERT_EQ(box.m_picture.LoadFromFile(Data("quad.gif").string()), 1);
  std::vector<std::uint8_t> image = Image(box);
  image.resize(image.size() - 10);
  EXPECT_EQ(pageview::ObjectFromBlock(image), nullptr);
}

TEST(AnimatedGif, LoadAcceptsOnlyWalkableGifFiles) {
  const std::vector<std::uint8_t> gif = DataBytes("quad.gif");
  // A GIF89a of two images with a two-entry global table.
  std::vector<std::uint8_t> twoImages = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  for (int i = 0; i < 2; ++i) {
    for (std::uint8_t b : {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0}) twoImages.push_back(b);
  }
  twoImages.push_back(0x3B);
  std::vector<std::uint8_t> bigTable = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x87, 0, 0};
  bigTable.resize(700, 0);
  std::vector<std::uint8_t> gif88 = twoImages;
  gif88[4] = '8';
  const std::vector<std::uint8_t> thirteen(twoImages.begin(), twoImages.begin() + 13);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int result;
  };
  const Case cases[] = {
      {"picture made by ImageMagick", gif, 1},
      {"two images", twoImages, 1},
      {"icon", DataBytes("quad.ico"), 0},
      {"13 bytes", thirteen, 0},
      {"GIF88a", gif88, 0},
      {"256-entry table in 700 bytes", bigTable, 0},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pageview::AnimatedGif player;
    EXPECT_EQ(player.Load(c.bytes), c.result);
    EXPECT_EQ(player.IsLoaded(), c.result == 1);
    if (c.result == 0) {
      EXPECT_TRUE(player.data().empty());
    }
  }
  pageview::AnimatedGif player;
  ASSERT_EQ(player.Load(twoImages), 1);
  EXPECT_EQ(player.screenWidth(), 2);
  EXPECT_EQ(player.screenHeight(), 1);
  EXPECT_EQ(player.globalTable().size(), 6u);
  EXPECT_EQ(player.data().size(), twoImages.size() - 19);
  EXPECT_EQ(player.data().front(), 0x2C);
  player.Reset();
  EXPECT_FALSE(player.IsLoaded());
}

// A PCX picture box draws its picture at its natural size times the zoom,
// darkening what lies below; it offers no properties dialog.
TEST(PcxPictureBox, DrawsAtTheZoomAndRoundTrips) {
  pageview_test::EnsureGuiApp();
  CPCXPictureBox box;
  EXPECT_EQ(box.m_flags, 0x43Eu);
  ASSERT_EQ(box.m_picture.LoadFromFile(Data("rect48x16.pcx")), 1);
  struct Case {
    int zoom;
    int blackRight, blackBottom;  // last black pixel of the rectangle at (2, 2)
  };
  for (const Case& c : {Case{1000, 9, 5}, Case{2000, 19, 11}, Case{0, 9, 5}}) {
    SCOPED_TRACE(c.zoom);
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    platform::QtImageDeviceContext dc(image, 96);
    textcore::ObjectDrawParams params(nullptr, &dc, Rect{0, 0, 48, 16});
    params.m_zoomX = params.m_zoomY = c.zoom;
    EXPECT_EQ(pageview::DrawObject(box, params), pageview::ObjResultDone);
    const int scale = c.zoom == 2000 ? 2 : 1;
    EXPECT_EQ(Rgb(image, 2 * scale, 2 * scale), 0u);
    EXPECT_EQ(Rgb(image, c.blackRight, c.blackBottom), 0u);
    EXPECT_EQ(Rgb(image, c.blackRight + 1, c.blackBottom), 0xFFFFFFu);
    EXPECT_EQ(Rgb(image, c.blackRight, c.blackBottom + 1), 0xFFFFFFu);
    EXPECT_EQ(Rgb(image, 1, 1), 0xFFFFFFu);
  }
  box.m_rect = Rect{10, 10, 58, 26};
  const std::vector<std::uint8_t> image = Image(box);
  std::unique_ptr<pageview::CBaseCom> loaded = pageview::ObjectFromBlock(image);
  auto* back = dynamic_cast<CPCXPictureBox*>(loaded.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_picture.width(), 16);
  EXPECT_EQ(back->m_picture.height(), 6);
  EXPECT_EQ(Image(*back), image);

  CPCXPictureBox empty;  // no bits: nothing drawn
  platform::RecordingDeviceContext dc;
  EXPECT_EQ(pageview::DrawObject(empty, textcore::ObjectDrawParams(nullptr, &dc, Rect{0, 0, 48, 16})),
            pageview::ObjResultDone);
  for (const platform::MetaRecord& r : dc.records) EXPECT_NE(r.op, platform::MetaOp::kStretchBlt);
}

}  // namespace picture_box_cases
