#include "pageobjects/pic.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

#include "pageobjects/object_anchor.h"
#include "pageobjects/output_target.h"
#include "pageview_test_support.h"
#include "platform/cp936.h"
#include "platform/launcher.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/qt_picture.h"
#include "support/image_bytes.h"

using pageview::CPic;
using pageview::PictureDrawParams;
using platform::Rect;

namespace {

// A 40 x 40 picture at 96 dpi: red top-left, green top-right, blue
// bottom-left, yellow bottom-right quadrant.
std::vector<std::uint8_t> QuadrantPicture(const char* format = "PNG", int size = 40) {
  QImage image(size, size, QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  QPainter painter(&image);
  int h = size / 2;
  painter.fillRect(0, 0, h, h, Qt::red);
  painter.fillRect(h, 0, h, h, Qt::green);
  painter.fillRect(0, h, h, h, Qt::blue);
  painter.fillRect(h, h, h, h, Qt::yellow);
  painter.end();
  return efadtest::ImageBytes(image, format);
}

unsigned Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

class PicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pageview_test::EnsureGuiApp();
    image_ = QImage(240, 120, QImage::Format_RGB32);
    image_.fill(Qt::white);
    dc_ = std::make_unique<platform::QtImageDeviceContext>(image_, 96);  // MM_TEXT: pixels
    ASSERT_EQ(pic_.LoadFromMemory(QuadrantPicture()), 1);
  }
  QImage image_;
  std::unique_ptr<platform::QtImageDeviceContext> dc_;
  CPic pic_;
};

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST_F(PicTest, NaturalSizeFromThePictureResolution) {
  EXPECT_EQ(pic_.GetNaturalSize(), (platform::Size{1058, 1058}));  // 40 px at 96 dpi in 0.01 mm
  EXPECT_EQ(pic_.GetSizeTenthMm(), (platform::Size{105, 105}));
  EXPECT_EQ(pic_.GetSizeOnDC(*dc_), (platform::Size{40, 40}));
  for (const char* format : {"BMP", "JPG", "PNG"}) {
    CPic other;
    EXPECT_EQ(other.LoadFromMemory(QuadrantPicture(format)), 1) << format;
    EXPECT_EQ(other.GetSizeOnDC(*dc_), (platform::Size{40, 40})) << format;
  }
  // GIF and icon files made by ImageMagick.
  for (const char* name : {"quad.gif", "quad.ico"}) {
    CPic other;
    std::filesystem::path path = std::filesystem::path(EFAD_TEST_DATA) / "data" / name;
    ASSERT_EQ(other.LoadFromFile(path.string()), 1) << name;
    EXPECT_EQ(other.GetSizeOnDC(*dc_), (platform::Size{40, 40})) << name;
    image_.fill(Qt::white);
    ASSERT_EQ(other.Draw(*dc_, 0, 0), 1) << name;
    EXPECT_EQ(Rgb(image_, 5, 5), 0xFF0000u) << name;
    EXPECT_EQ(Rgb(image_, 35, 35), 0xFFFF00u) << name;
  }
  CPic broken;
  std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
  EXPECT_EQ(broken.LoadFromMemory(junk), 0);
  EXPECT_TRUE(broken.IsEmpty());
  EXPECT_EQ(broken.GetSizeTenthMm(), (platform::Size{0, 0}));
  EXPECT_EQ(broken.Draw(*dc_, 0, 0), 0);
}

TEST_F(PicTest, DrawAtNaturalSize) {
  ASSERT_EQ(pic_.Draw(*dc_, 10, 10), 1);
  EXPECT_EQ(Rgb(image_, 15, 15), 0xFF0000u);
  EXPECT_EQ(Rgb(image_, 45, 15), 0x00FF00u);
  EXPECT_EQ(Rgb(image_, 15, 40), 0x0000FFu);
  EXPECT_EQ(Rgb(image_, 5, 5), 0xFFFFFFu);
  EXPECT_EQ(Rgb(image_, 55, 15), 0xFFFFFFu);
}

TEST_F(PicTest, StretchWhenAFrameSideIsMissing) {
  PictureDrawParams params(*dc_, 0, 0);
  params.width = 0;
  params.height = 80;
  params.placement = pageview::kPlaceCentre;  // forced to stretch
  ASSERT_EQ(pic_.Render(params), 1);
  EXPECT_EQ(Rgb(image_, 10, 30), 0xFF0000u);
  EXPECT_EQ(Rgb(image_, 10, 50), 0x0000FFu);
  EXPECT_EQ(Rgb(image_, 45, 30), 0xFFFFFFu);  // natural width 40
}

TEST_F(PicTest, CentredInASmallFrameShowsTheTopLeftPart) {
  for (std::uint32_t rop : {0u, static_cast<std::uint32_t>(platform::SRCCOPY)}) {
    image_.fill(Qt::white);
    PictureDrawParams params(*dc_, 10, 10);
    params.width = 20;
    params.height = 20;
    params.placement = pageview::kPlaceCentre;
    params.rop = rop;
    ASSERT_EQ(pic_.Render(params), 1) << rop;
    EXPECT_EQ(Rgb(image_, 12, 12), 0xFF0000u) << rop;
    EXPECT_EQ(Rgb(image_, 28, 28), 0xFF0000u) << rop;
    EXPECT_EQ(Rgb(image_, 31, 15), 0xFFFFFFu) << rop;
  }
}

TEST_F(PicTest, FitAndTileCutsTheLastTile) {
  PictureDrawParams params(*dc_, 0, 0);
  params.width = 120;
  params.height = 50;
  params.placement = pageview::kPlaceFitAndTile;
  ASSERT_EQ(pic_.Render(params), 1);
  // Tiles of 50 x 50 at x = 0, 50 and 100, the last cut to 20 pixels.
  for (int left : {0, 50, 100}) {
    EXPECT_EQ(Rgb(image_, left + 5, 5), 0xFF0000u) << left;
    EXPECT_EQ(Rgb(image_, left + 5, 40), 0x0000FFu) << left;
  }
  EXPECT_EQ(Rgb(image_, 40, 5), 0x00FF00u);
  EXPECT_EQ(Rgb(image_, 90, 5), 0x00FF00u);
  EXPECT_EQ(Rgb(image_, 119, 5), 0xFF0000u);  // the cut tile keeps its left part
  EXPECT_EQ(Rgb(image_, 121, 5), 0xFFFFFFu);
  EXPECT_EQ(Rgb(image_, 10, 52), 0xFFFFFFu);

  // A clip rectangle skips the tiles it does not meet.
  image_.fill(Qt::white);
  params.clip = Rect{55, 0, 60, 50};
  ASSERT_EQ(pic_.Render(params), 1);
  EXPECT_EQ(Rgb(image_, 5, 5), 0xFFFFFFu);
  EXPECT_EQ(Rgb(image_, 55, 5), 0xFF0000u);
  EXPECT_EQ(Rgb(image_, 105, 5), 0xFFFFFFu);
}

// A damaged frame size: tiling with a clip rectangle walks only the tiles
// near the clip, and an off-screen bitmap of such a size draws nothing
// instead of exhausting memory.
TEST_F(PicTest, HugeFramesStayBounded) {
  PictureDrawParams params(*dc_, 0, 0);
  params.width = 2000000000;
  params.height = 2000000000;
  params.placement = pageview::kPlaceTile;
  params.clip = Rect{100, 60, 140, 100};
  ASSERT_EQ(pic_.Render(params), 1);
  EXPECT_EQ(Rgb(image_, 105, 65), 0xFFFF00u);  // tile (80, 40): its bottom-right quadrant
  EXPECT_EQ(Rgb(image_, 125, 65), 0x0000FFu);  // tile (120, 40): its bottom-left quadrant
  EXPECT_EQ(Rgb(image_, 125, 85), 0xFF0000u);  // tile (120, 80): its top-left quadrant
  EXPECT_EQ(Rgb(image_, 5, 5), 0xFFFFFFu);     // tiles away from the clip are skipped
  EXPECT_EQ(Rgb(image_, 200, 110), 0xFFFFFFu);

  // Without a clip rectangle the surface bounds the walk.
  image_.fill(Qt::white);
  params.clip = Rect{};
  ASSERT_EQ(pic_.Render(params), 1);
  EXPECT_EQ(Rgb(image_, 5, 5), 0xFF0000u);
  EXPECT_EQ(Rgb(image_, 235, 115), 0xFFFF00u);  // tile (200, 80): its bottom-right quadrant
  // A tiled frame wholly beyond the surface shows nothing and counts as drawn.
  image_.fill(Qt::white);
  PictureDrawParams away(*dc_, 1000, 1000);
  away.width = 100;
  away.height = 100;
  away.placement = pageview::kPlaceTile;
  EXPECT_EQ(pic_.Render(away), 1);
  EXPECT_EQ(Rgb(image_, 5, 5), 0xFFFFFFu);

  image_.fill(Qt::white);
  params.placement = pageview::kPlaceTopLeft;
  params.rop = platform::SRCCOPY;
  EXPECT_EQ(pic_.Render(params), 0);
  EXPECT_EQ(Rgb(image_, 5, 5), 0xFFFFFFu);
  EXPECT_EQ(dc_->GetMapMode(), platform::MM_TEXT);
}

TEST_F(PicTest, FitCentredKeepsTheAspect) {
  PictureDrawParams params(*dc_, 0, 0);
  params.width = 200;
  params.height = 100;
  params.placement = pageview::kPlaceFitCentred;
  ASSERT_EQ(pic_.Render(params), 1);
  EXPECT_EQ(Rgb(image_, 45, 50), 0xFFFFFFu);
  EXPECT_EQ(Rgb(image_, 55, 10), 0xFF0000u);
  EXPECT_EQ(Rgb(image_, 145, 10), 0x00FF00u);
  EXPECT_EQ(Rgb(image_, 155, 50), 0xFFFFFFu);
}

TEST_F(PicTest, AnchoredPlacementsAndScale) {
  PictureDrawParams params(*dc_, 0, 0);
  params.width = 100;
  params.height = 100;
  params.placement = pageview::kPlaceBottomRight;
  params.scaleX = 500;  // 20 x 20 pixels
  params.scaleY = 500;
  ASSERT_EQ(pic_.Render(params), 1);
  EXPECT_EQ(Rgb(image_, 82, 82), 0xFF0000u);
  EXPECT_EQ(Rgb(image_, 97, 82), 0x00FF00u);
  EXPECT_EQ(Rgb(image_, 78, 82), 0xFFFFFFu);
  // Crop: the right half only (a crop width beyond the picture runs to its edge).
  image_.fill(Qt::white);
  PictureDrawParams crop(*dc_, 0, 0);
  crop.cropLeft = 20;
  crop.cropWidth = 500;
  ASSERT_EQ(pic_.Render(crop), 1);
  EXPECT_EQ(Rgb(image_, 5, 5), 0x00FF00u);
  EXPECT_EQ(Rgb(image_, 25, 5), 0xFFFFFFu);
}

TEST_F(PicTest, OffScreenWithARasterOperation) {
  image_.fill(QColor(0, 255, 255));
  PictureDrawParams params(*dc_, 0, 0);
  params.rop = platform::SRCAND;
  ASSERT_EQ(pic_.Render(params), 1);
  EXPECT_EQ(Rgb(image_, 5, 5), 0x000000u);   // red AND cyan
  EXPECT_EQ(Rgb(image_, 25, 5), 0x00FF00u);  // green AND cyan
}

// A picture file stating a resolution of one dot per metre: its natural
// size is held within 32 bits and it still draws.
TEST_F(PicTest, AbsurdResolutionKeepsTheSizeInRange) {
  QImage image(30000, 2, QImage::Format_RGB32);
  image.fill(Qt::red);
  image.setDotsPerMeterX(1);
  image.setDotsPerMeterY(3780);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  CPic wide;
  ASSERT_EQ(wide.LoadFromMemory(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), 1);
  ASSERT_EQ(wide.GetNaturalSize().cx, INT32_MAX);
  {
    PictureDrawParams damaged(*dc_, 0, 0);  // crop values at the end of the range
    damaged.cropLeft = INT32_MIN;
    damaged.cropTop = INT32_MIN;
    damaged.cropWidth = INT32_MIN;
    EXPECT_EQ(pic_.Render(damaged), 0);  // nothing is left of the picture
  }
  EXPECT_EQ(wide.GetNaturalSize().cy, 53);
  PictureDrawParams params(*dc_, 0, 0);
  params.width = 100;
  params.height = 10;
  EXPECT_EQ(wide.Render(params), 1);
  EXPECT_EQ(Rgb(image_, 50, 5), 0xFF0000u);
}

// Pictures stay decoded within the cache's bound, each drawn again without
// decoding; pictures with the same bytes share their decoded form, and it
// goes when no picture holds those bytes.
TEST_F(PicTest, PicturesStayDecodedAndShareThem) {
  CPic other;
  ASSERT_EQ(other.LoadFromMemory(QuadrantPicture("BMP")), 1);
  const std::uint64_t before = pageview::PictureDecodeCount();
  for (int round = 0; round < 3; ++round) {
    pic_.Draw(*dc_, 0, 0);
    other.Draw(*dc_, 50, 0);
  }
  EXPECT_EQ(pageview::PictureDecodeCount() - before, 0u) << "both stayed decoded since their loads";
  EXPECT_EQ(Rgb(image_, 50, 0), 0xFF0000u);

  const std::int64_t held = pageview::DecodedPictureBytes();
  {
    auto same = std::make_unique<CPic>();
    ASSERT_EQ(same->LoadFromMemory(QuadrantPicture("JPG")), 1);
    EXPECT_EQ(pageview::PictureDecodeCount() - before, 1u);
    CPic twin(QuadrantPicture("JPG"));
    EXPECT_EQ(twin.GetNaturalSize(), same->GetNaturalSize());
    EXPECT_EQ(pageview::PictureDecodeCount() - before, 1u) << "the same bytes are not decoded again";
    EXPECT_GT(pageview::DecodedPictureBytes(), held);
    same.reset();
    EXPECT_EQ(twin.Draw(*dc_, 100, 0), 1);
    EXPECT_EQ(pageview::PictureDecodeCount() - before, 1u) << "still held by the twin";
  }
  EXPECT_EQ(pageview::DecodedPictureBytes(), held) << "no picture holds those bytes";
}

// A picture too large to keep decoded is drawn on the screen from a copy
// reduced to the size its frame shows, made once, however often it is drawn
// between other pictures; the printer gets the picture as decoded.
TEST_F(PicTest, TheScreenDrawsALargePictureAtItsShownSize) {
  const std::vector<std::uint8_t> bytes = QuadrantPicture("PNG", 4000);
  CPic large;
  const std::uint64_t before = pageview::PictureDecodeCount();
  ASSERT_EQ(large.LoadFromMemory(bytes), 1);
  EXPECT_EQ(pageview::PictureDecodeCount() - before, 1u);
  EXPECT_LE(pageview::DecodedPictureBytes(), pageview::kDecodedPictureBytes);
  PictureDrawParams params(*dc_, 0, 0);
  params.width = 100;
  params.height = 100;
  for (int round = 0; round < 3; ++round) {
    image_.fill(Qt::white);
    EXPECT_EQ(large.Render(params), 1);
    pic_.Draw(*dc_, 150, 0);
  }
  EXPECT_EQ(pageview::PictureDecodeCount() - before, 1u) << "drawn from its copy";
  EXPECT_EQ(Rgb(image_, 25, 25), 0xFF0000u);
  EXPECT_EQ(Rgb(image_, 75, 25), 0x00FF00u);
  EXPECT_EQ(Rgb(image_, 25, 75), 0x0000FFu);
  EXPECT_EQ(Rgb(image_, 75, 75), 0xFFFF00u);

  // A crop of the top-left quadrant drawn as large shows red alone.
  params.cropWidth = 50;
  params.cropHeight = 50;
  image_.fill(Qt::white);
  EXPECT_EQ(large.Render(params), 1);
  EXPECT_EQ(Rgb(image_, 90, 90), 0xFF0000u);

  textcore::ScopedOutputTarget printing(textcore::kOutputPrinter);
  image_.fill(Qt::white);
  EXPECT_EQ(large.Render(params), 1);
  EXPECT_EQ(Rgb(image_, 90, 90), 0xFF0000u) << "printed too";
}

std::vector<std::uint8_t> DataFile(const char* name) {
  std::ifstream in(std::filesystem::path(EFAD_TEST_DATA) / "data" / name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Files of a few dozen bytes that claim an 8000 x 8000 picture, in every
// format the decoders read (data/make_claiming_pictures.py), are no
// pictures: the claimed size is read first and nothing is decoded (the
// GIF, whose first image the animation player cannot compose, never goes
// to the decoders either). A file as dense as its format allows, and a GIF
// claiming a large screen over a whole image, are still pictures.
TEST_F(PicTest, AFileClaimingMorePixelsThanItHoldsIsNoPicture) {
  for (const char* name : {"claims_8000.gif", "claims_8000.png", "claims_8000.jpg", "claims_8000.bmp"}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes = DataFile(name);
    ASSERT_FALSE(bytes.empty());
    ASSERT_LT(bytes.size(), 200u);
    const std::uint64_t before = pageview::PictureDecodeCount();
    CPic claiming;
    EXPECT_EQ(claiming.LoadFromMemory(bytes), 0);
    EXPECT_TRUE(claiming.IsEmpty());
    EXPECT_EQ(claiming.GetSizeTenthMm(), (platform::Size{0, 0}));
    EXPECT_EQ(pageview::PictureDecodeCount(), before) << "nothing decoded";
    platform::DecodeFailure failure{};
    EXPECT_EQ(platform::Picture::DecodeAtMost(bytes, platform::Size{64, 48}, &failure), nullptr);
    EXPECT_EQ(failure, platform::DecodeFailure::kNotAPicture);
  }
  CPic dense;
  ASSERT_EQ(dense.LoadFromMemory(DataFile("white_3000.png")), 1);
  EXPECT_EQ(dense.GetSizeTenthMm(), (platform::Size{7936, 7936})) << "3000 pixels at 3780 dots a metre";
  CPic screen;
  ASSERT_EQ(screen.LoadFromMemory(DataFile("screen_8000.gif")), 1) << "composed by the player";
  EXPECT_EQ(screen.GetSizeTenthMm(), (platform::Size{21166, 21166}));
}

// The printer gets a picture at the resolution its printed size needs, the
// printer's up to 300 dots per inch: a picture printed 1 inch square on a
// printer of 600 dots per inch is given to it at 300 x 300 pixels, kept for
// the next page, at its place and in its colours. A large GIF's first image
// is composed at that size too.
TEST_F(PicTest, PrintedPicturesTakeTheResolutionTheirSizeNeeds) {
  CPic photo;
  ASSERT_EQ(photo.LoadFromMemory(QuadrantPicture("JPG", 2400)), 1);
  QImage page(800, 800, QImage::Format_RGB32);
  page.fill(Qt::white);
  platform::QtImageDeviceContext printer(page, 600);
  PictureDrawParams params(printer, 100, 100);
  params.width = 600;
  params.height = 600;
  textcore::ScopedOutputTarget printing(textcore::kOutputPrinter);
  EXPECT_EQ(photo.Render(params), 1);
  const auto printed = photo.GetPrintPicture(platform::Size{300, 300});
  ASSERT_NE(printed, nullptr);
  EXPECT_EQ(printed->PixelSize(), (platform::Size{300, 300}));
  EXPECT_EQ(printed->HimetricSize(), photo.GetNaturalSize()) << "the whole picture's natural size";
  const std::uint64_t before = pageview::PictureDecodeCount();
  page.fill(Qt::white);
  EXPECT_EQ(photo.Render(params), 1);
  EXPECT_EQ(photo.GetPrintPicture(platform::Size{300, 300}), printed) << "the same picture, kept";
  EXPECT_EQ(pageview::PictureDecodeCount(), before);
  // Colours as the JPEG keeps them.
  auto near = [&page](int x, int y, unsigned rgb) {
    const QRgb p = page.pixel(x, y);
    return std::abs(qRed(p) - static_cast<int>(rgb >> 16)) + std::abs(qGreen(p) - static_cast<int>((rgb >> 8) & 0xFF)) +
               std::abs(qBlue(p) - static_cast<int>(rgb & 0xFF)) <=
           12;
  };
  EXPECT_TRUE(near(250, 250, 0xFF0000u));
  EXPECT_TRUE(near(550, 250, 0x00FF00u));
  EXPECT_TRUE(near(250, 550, 0x0000FFu));
  EXPECT_TRUE(near(550, 550, 0xFFFF00u));
  EXPECT_EQ(Rgb(page, 90, 90), 0xFFFFFFu);

  std::ifstream in(std::filesystem::path(EFAD_TEST_DATA) / "data" / "screen_8000.gif", std::ios::binary);
  const std::vector<std::uint8_t> gif(std::istreambuf_iterator<char>(in), {});
  CPic large;
  ASSERT_EQ(large.LoadFromMemory(gif), 1);
  const auto first = large.GetPrintPicture(platform::Size{107, 107});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->PixelSize(), (platform::Size{107, 107}));
  EXPECT_EQ(first->HimetricSize(), large.GetNaturalSize());
}

// A picture the printer cannot be given for lack of memory stops the print
// job (std::bad_alloc reaches it) and leaves the device context as it was;
// on the screen the same picture is simply not drawn.
TEST_F(PicTest, APictureShortOfMemoryStopsThePrintNotTheScreen) {
  CPic photo;
  // Too large to keep decoded: only a reduced copy of it stays.
  ASSERT_EQ(photo.LoadFromMemory(QuadrantPicture("PNG", 4000)), 1);
  platform::SetPictureRoomCheck([](std::size_t) { return false; });
  QImage page(800, 800, QImage::Format_RGB32);
  page.fill(Qt::white);
  platform::QtImageDeviceContext printer(page, 600);
  printer.SetMapMode(platform::MM_LOMETRIC);
  PictureDrawParams params(printer, 0, 0);
  params.width = 2000;  // 200 mm: more pixels than the copy kept holds
  params.height = 2000;
  {
    textcore::ScopedOutputTarget printing(textcore::kOutputPrinter);
    EXPECT_THROW(photo.GetPrintPicture(platform::Size{2400, 2400}), std::bad_alloc);
    EXPECT_THROW(photo.Render(params), std::bad_alloc);
    EXPECT_EQ(printer.GetMapMode(), platform::MM_LOMETRIC) << "the context as it was";
  }
  params.width = 100;
  params.height = 100;
  EXPECT_EQ(photo.Render(params), 1) << "the screen's copy needs no decoding";
  platform::SetPictureRoomCheck(nullptr);
}

TEST_F(PicTest, StoredForm) {
  CPic empty;
  platform::CMemFile file;
  {
    textcore::Archive ar(file, textcore::Archive::store);
    empty.Serialize(ar);
    ar.Close();
  }
  EXPECT_EQ(file.Data(), (std::vector<std::uint8_t>{0x47, 0x49, 0, 0, 0, 0}));

  auto copy = textcore::CloneObject(pic_);
  ASSERT_TRUE(copy);
  auto* loaded = dynamic_cast<CPic*>(copy.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(std::equal(loaded->Data().begin(), loaded->Data().end(), pic_.Data().begin(), pic_.Data().end()));
  EXPECT_EQ(loaded->GetNaturalSize(), pic_.GetNaturalSize());

  // Loading into the picture that owns the cache shows the new picture.
  pic_.Draw(*dc_, 0, 0);
  auto bigger = QuadrantPicture("PNG", 60);
  platform::CMemFile stored;
  {
    textcore::Archive ar(stored, textcore::Archive::store);
    CPic source;
    ASSERT_EQ(source.LoadFromMemory(bigger), 1);
    source.Serialize(ar);
    ar.Close();
  }
  stored.SeekToBegin();
  {
    textcore::Archive ar(stored, textcore::Archive::load);
    pic_.Serialize(ar);
  }
  EXPECT_EQ(pic_.GetSizeOnDC(*dc_), (platform::Size{60, 60}));

  // Wrong tag, and a count beyond the data.
  std::vector<std::uint8_t> wrong = {0x48, 0x49, 0, 0, 0, 0};
  platform::CMemFile wrongFile(wrong);
  textcore::Archive ar1(wrongFile, textcore::Archive::load);
  EXPECT_THROW(pic_.Serialize(ar1), textcore::CArchiveException);
  EXPECT_TRUE(pic_.IsEmpty());
  std::vector<std::uint8_t> cut = {0x47, 0x49, 0xFF, 0xFF, 0, 0, 1, 2, 3};
  platform::CMemFile cutFile(cut);
  textcore::Archive ar2(cutFile, textcore::Archive::load);
  EXPECT_THROW(pic_.Serialize(ar2), textcore::CArchiveException);
  // Bytes that are no picture load as an empty picture without an exception.
  std::vector<std::uint8_t> junk = {0x47, 0x49, 3, 0, 0, 0, 1, 2, 3};
  platform::CMemFile junkFile(junk);
  textcore::Archive ar3(junkFile, textcore::Archive::load);
  EXPECT_NO_THROW(pic_.Serialize(ar3));
  EXPECT_TRUE(pic_.IsEmpty());
}

TEST(Pic, FilesAreLookedUpInThePictureFolder) {
  pageview_test::EnsureGuiApp();
  std::filesystem::path root = std::filesystem::path(EFAD_TEST_BINARY_DIR) / "pic_folder";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "PIC" / "sub");
  WriteFile(root / "PIC" / "PHOTO.JPG", QuadrantPicture("JPG"));
  WriteFile(root / "PIC" / "sub" / "logo.bmp", QuadrantPicture("BMP"));
  WriteFile(root / "outside.bmp", QuadrantPicture("BMP"));
  // A GBK name: 图片.bmp
  WriteFile(root / "PIC" / platform::GbkToUtf8("\xCD\xBC\xC6\xAC.bmp"), QuadrantPicture("BMP"));
  pageview::SetPictureFolder(root / "PIC");

  CPic pic;
  EXPECT_EQ(pic.LoadFromFile("photo"), 1);  // ".jpg" added, case ignored
  EXPECT_EQ(pic.LoadFromFile("photo.Jpg"), 1);
  EXPECT_EQ(pic.LoadFromFile("sub\\LOGO.BMP"), 1);
  EXPECT_EQ(pic.LoadFromFile("\xCD\xBC\xC6\xAC.bmp"), 1);
  EXPECT_EQ(pic.LoadFromFile("missing.bmp"), 0);
  EXPECT_TRUE(pic.IsEmpty());
  EXPECT_EQ(pic.LoadFromFile(""), 0);
  // A chosen file may be anywhere; a name from document text may not leave
  // the picture folder.
  EXPECT_EQ(pic.LoadFromFile((root / "outside.bmp").string()), 1);
  EXPECT_EQ(pic.LoadFromDocumentName("..\\outside.bmp"), 0);
  EXPECT_TRUE(pic.IsEmpty());
  EXPECT_EQ(pic.LoadFromDocumentName((root / "outside.bmp").string()), 0);
  EXPECT_EQ(pic.LoadFromDocumentName("sub/../../outside.bmp"), 0);
  EXPECT_EQ(pic.LoadFromDocumentName("sub\\logo.bmp"), 1);

  // Without a folder of its own choosing the program looks in "PIC" beside
  // itself, whatever the case of that name.
  pageview::SetPictureFolder({});
  const std::filesystem::path besideProgram = platform::ProgramFolder() / "Pic";
  std::filesystem::remove_all(besideProgram);
  std::filesystem::create_directories(besideProgram);
  WriteFile(besideProgram / "BESIDE.BMP", QuadrantPicture("BMP"));
  EXPECT_EQ(std::filesystem::weakly_canonical(pageview::PictureFolder()),
            std::filesystem::weakly_canonical(besideProgram));
  EXPECT_EQ(pic.LoadFromDocumentName("beside.bmp"), 1);
  std::filesystem::remove_all(besideProgram);
  EXPECT_EQ(pic.LoadFromDocumentName("beside.bmp"), 0);
}

TEST(Pic, SafePictureNames) {
  struct Case {
    const char* name;
    bool safe;
  };
  const Case cases[] = {
      {"photo.jpg", true},
      {"sub\\a.bmp", true},
      {"a..b.bmp", true},
      {"..", false},
      {"..\\a.bmp", false},
      {"a/../../b", false},
      {"\\a.bmp", false},
      {"/etc/passwd", false},
      {"C:\\a.bmp", false},
      {"", false},
      // A double-byte character whose second byte is "\" is not a separator.
      {"\x95\x5C..\\x", true},
  };
  for (const auto& c : cases) EXPECT_EQ(pageview::IsSafePictureName(c.name), c.safe) << c.name;
}

TEST(Pic, ObjectAnchorCodes) {
  EXPECT_EQ(pageview::FormatObjectAnchorCode(12, 1), "^#obj(00012,1)");
  std::string masked = pageview::MakeObjectAnchorCode(10003, 0);
  EXPECT_EQ(masked.size(), 2 * 14u);
  EXPECT_EQ(static_cast<unsigned char>(masked[0]), '^' + 0x80);
  std::size_t used = 0;
  auto anchor = pageview::ParseObjectAnchorCode(masked + "tail", &used);
  ASSERT_TRUE(anchor);
  EXPECT_EQ(used, masked.size());
  EXPECT_EQ(anchor->id, 10003);
  EXPECT_TRUE(anchor->IsOleItem());
  EXPECT_EQ(anchor->OleItemNumber(), 3);
  EXPECT_EQ(pageview::ParseObjectAnchorCode("^#obj(00012,9)"), (pageview::ObjectAnchor{12, 9}));
  for (const char* bad : {"^#obj(00000,0)", "^#obj(20000,0)", "^#obj(00012,x)", "^#obj(000012,0)", "^#obj(00012,0",
                          "^#ob", "^#img(00012,0)", "^#obj(,0)"})
    EXPECT_FALSE(pageview::ParseObjectAnchorCode(bad)) << bad;
}

TEST(Pic, OutputTargetIsShared) {
  EXPECT_EQ(pageview::OutputTarget, 0);
  {
    pageview::ScopedOutputTarget printing(2);
    EXPECT_EQ(textcore::OutputTarget, 2);
  }
  EXPECT_EQ(pageview::OutputTarget, 0);
}
