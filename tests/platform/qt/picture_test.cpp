#include "platform/qt/qt_picture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <vector>

#include "platform/picture.h"
#include "support/image_bytes.h"
#include "support/qt_app.h"

namespace {

using platform::DecodeFailure;
using platform::Picture;
using platform::Size;

// A picture of `width` x `height` pixels at 300 dots per inch, red on the
// left half and blue on the right, in the format given.
std::vector<std::uint8_t> HalvesPicture(const char* format, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.setDotsPerMeterX(11811);
  image.setDotsPerMeterY(11811);
  QPainter painter(&image);
  painter.fillRect(0, 0, width / 2, height, Qt::red);
  painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
  painter.end();
  return efadtest::ImageBytes(image, format);
}

class ScopedRoom {
 public:
  explicit ScopedRoom(bool (*check)(std::size_t)) { platform::SetPictureRoomCheck(check); }
  ~ScopedRoom() { platform::SetPictureRoomCheck(nullptr); }
};

// A picture decoded at no more than a size keeps the natural size of the
// whole picture (its file's resolution over its whole pixels), so that it
// is drawn at the same place and size as the whole picture would be; a JPEG
// is reduced as it is decoded, other formats after.
TEST(QtPictureDecoder, ReducedPicturesKeepTheNaturalSizeOfTheWhole) {
  efadtest::EnsureQtApp();
  for (const char* format : {"JPEG", "PNG", "BMP"}) {
    SCOPED_TRACE(format);
    const std::vector<std::uint8_t> bytes = HalvesPicture(format, 1200, 900);
    DecodeFailure failure = DecodeFailure::kNotAPicture;
    const std::unique_ptr<Picture> whole = Picture::Decode(bytes, &failure);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(failure, DecodeFailure::kNone);
    EXPECT_EQ(whole->PixelSize(), (Size{1200, 900}));
    EXPECT_EQ(whole->HimetricSize(), (Size{10160, 7620})) << "4 x 3 inches";
    const std::unique_ptr<Picture> reduced = Picture::DecodeAtMost(bytes, Size{300, 225}, &failure);
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(reduced->PixelSize(), (Size{300, 225}));
    EXPECT_EQ(reduced->HimetricSize(), whole->HimetricSize());
    const QImage& image = platform::PictureImage(*reduced);
    EXPECT_GT(qRed(image.pixel(10, 100)), 200);
    EXPECT_GT(qBlue(image.pixel(290, 100)), 200);
    const std::unique_ptr<Picture> larger = Picture::DecodeAtMost(bytes, Size{5000, 5000}, &failure);
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(larger->PixelSize(), (Size{1200, 900})) << "never enlarged";
  }
}

// A picture whose pixels cannot be had is reported as short of memory, not
// as bytes that are no picture, and is not begun; bytes that are no picture
// stay that, whatever the memory.
TEST(QtPictureDecoder, MemoryRefusedIsNoFaultOfTheBytes) {
  efadtest::EnsureQtApp();
  const std::vector<std::uint8_t> jpeg = HalvesPicture("JPEG", 400, 300);
  std::vector<std::uint8_t> garbage(jpeg.size(), 0x5A);
  DecodeFailure failure = DecodeFailure::kNone;
  {
    ScopedRoom none([](std::size_t) { return false; });
    EXPECT_EQ(Picture::Decode(jpeg, &failure), nullptr);
    EXPECT_EQ(failure, DecodeFailure::kOutOfMemory);
    EXPECT_EQ(Picture::DecodeAtMost(jpeg, Size{40, 30}, &failure), nullptr);
    EXPECT_EQ(failure, DecodeFailure::kOutOfMemory);
    EXPECT_EQ(Picture::Decode(garbage, &failure), nullptr);
    EXPECT_EQ(failure, DecodeFailure::kNotAPicture);
  }
  {
    // Room for the reduced picture alone: a JPEG decodes straight to it.
    ScopedRoom small([](std::size_t bytes) { return bytes <= 40 * 30 * 4; });
    EXPECT_NE(Picture::DecodeAtMost(jpeg, Size{40, 30}, &failure), nullptr);
    EXPECT_EQ(failure, DecodeFailure::kNone);
    EXPECT_EQ(Picture::Decode(jpeg, &failure), nullptr);
    EXPECT_EQ(failure, DecodeFailure::kOutOfMemory);
  }
  EXPECT_NE(Picture::Decode(jpeg, &failure), nullptr);
  EXPECT_EQ(failure, DecodeFailure::kNone);
  EXPECT_EQ(Picture::Decode(garbage, &failure), nullptr);
  EXPECT_EQ(failure, DecodeFailure::kNotAPicture);
}

// What a file may claim: any picture of up to kPixelsAnyFileMayClaim
// pixels; beyond that, no more than its bytes carry at its format's densest
// coding (a format the table does not know: the densest it knows), and
// never more than the decoders make.
TEST(PictureClaims, AFileClaimsNoMoreThanItsBytesCarry) {
  struct Case {
    const char* format;
    Size pixels;
    std::size_t bytes;
    bool fits;
  };
  const std::int64_t floor = platform::kPixelsAnyFileMayClaim;
  // clang-format off
  const Case cases[] = {
      {"png", {1024, 1024}, 1, true},
      {"gif", {1, 1}, 0, true},
      {"png", {8000, 8000}, 74, false},
      {"png", {3000, 3000}, 1000, true},        // 1,048,576 + 8,256,000 pixels
      {"png", {3000, 3000}, 963, false},
      {"gif", {8000, 8000}, 44, false},
      {"gif", {2048, 2048}, 1152, true},        // 2731 a byte
      {"gif", {2048, 2048}, 1151, false},
      {"jpeg", {1000, 2000}, 930, true},        // 1024 a byte
      {"jpeg", {1000, 2000}, 929, false},
      {"bmp", {2000, 2000}, 23058, true},       // 128 a byte
      {"bmp", {2000, 2000}, 23057, false},
      {"tiff", {3000, 3000}, 1000, true},       // as png
      {"tiff", {3000, 3000}, 963, false},
      {"png", {16384, 16385}, std::size_t{1} << 30, false},  // beyond what the decoders make
      {"png", {0, 5}, 1, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::int64_t claimed = std::int64_t{c.pixels.cx} * c.pixels.cy;
    EXPECT_EQ(platform::ClaimFitsFile(c.format, c.pixels, c.bytes), c.fits)
        << c.format << " " << claimed << " pixels in " << c.bytes << " bytes, " << floor << " free";
  }
}

}  // namespace
