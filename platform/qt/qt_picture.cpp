#include "platform/qt/qt_picture.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

class QtPicture : public Picture {
 public:
  QtPicture(Size himetric, Size pixels, QImage image) : Picture(himetric, pixels), image_(std::move(image)) {}
  const QImage& image() const { return image_; }
  std::unique_ptr<Picture> Scaled(Size pixels) const override {
    if (pixels.cx <= 0 || pixels.cy <= 0) return nullptr;
    QImage scaled = image_.scaled(pixels.cx, pixels.cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) return nullptr;
    return std::make_unique<QtPicture>(HimetricSize(), pixels, std::move(scaled));
  }

 private:
  QImage image_;
};

class QtPictureDecoder : public PictureDecoder {
 public:
  std::unique_ptr<Picture> Decode(std::span<const std::uint8_t> bytes) const override {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) {
      return nullptr;
    }
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return nullptr;
    // 0.01 mm per metre; pictures that state no resolution count as 96 dpi.
    constexpr double kHimetricPerMetre = 100000.0;
    constexpr double kDefaultDotsPerMetre = 96 / 0.0254;
    double dpmX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : kDefaultDotsPerMetre;
    double dpmY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : kDefaultDotsPerMetre;
    Size pixels{image.width(), image.height()};
    // A resolution stated absurdly low would give a size beyond 32 bits: the
    // size is held within them.
    auto himetric = [](double value) {
      return value >= 2147483647.0 ? INT32_MAX : std::max(1, static_cast<int>(value + 0.5));
    };
    Size himetricSize{himetric(image.width() * kHimetricPerMetre / dpmX),
                      himetric(image.height() * kHimetricPerMetre / dpmY)};
    return std::make_unique<QtPicture>(himetricSize, pixels, std::move(image));
  }

  std::unique_ptr<Picture> FromPixels(const Bitmap& pixels, Size himetric) const override {
    QImage image(pixels.width, pixels.height, QImage::Format_RGB32);
    if (image.isNull()) return nullptr;
    for (int y = 0; y < pixels.height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
      for (int x = 0; x < pixels.width; ++x) row[x] = 0xFF000000u | pixels.At(x, y);
    }
    return std::make_unique<QtPicture>(himetric, Size{pixels.width, pixels.height}, std::move(image));
  }

  int ScreenBitsPerPixel() const override {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      if (QScreen* screen = QGuiApplication::primaryScreen()) return screen->depth();
    }
    return 24;
  }
};

}  // namespace

void InstallQtPictureDecoder() {
  static const QtPictureDecoder decoder;
  QImageReader::setAllocationLimit(static_cast<int>(kMaxPictureBytes >> 20));
  SetPictureDecoder(&decoder);
}

const QImage& PictureImage(const Picture& picture) {
  static const QImage none;
  auto* qt = dynamic_cast<const QtPicture*>(&picture);
  return qt ? qt->image() : none;
}

}  // namespace platform
