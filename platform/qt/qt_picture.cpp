#include "platform/qt/qt_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <algorithm>
#include <cstdint>

#include "platform/process_memory.h"

namespace platform {

namespace {

bool (*g_roomCheck)(std::size_t) = nullptr;

bool RoomFor(std::int64_t bytes) {
  const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(bytes, 0));
  return g_roomCheck ? g_roomCheck(wanted) : HasRoomFor(wanted);
}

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
  std::unique_ptr<Picture> Decode(std::span<const std::uint8_t> bytes, Size atMost,
                                  DecodeFailure& failure) const override {
    failure = DecodeFailure::kNotAPicture;
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
    QImageReader reader(&buffer);
    // The size the header states (none for a format that tells it only by
    // decoding), and the size to decode at. A JPEG is reduced as it is
    // decoded and keeps the resolution its file states; the others are
    // reduced after they were decoded whole (their readers would state the
    // resolution of the reduced pixels).
    const QSize whole = reader.size();
    // A file that claims more pixels than its bytes can carry is not begun:
    // its cost would be what it claims.
    if (whole.isValid() &&
        !ClaimFitsFile(reader.format().toStdString(), Size{whole.width(), whole.height()}, bytes.size()))
      return nullptr;
    const bool reduce = atMost.cx > 0 && atMost.cy > 0;
    const bool reducedWhileDecoded =
        reader.format() == QByteArrayLiteral("jpeg") && reader.supportsOption(QImageIOHandler::ScaledSize);
    QSize wanted = whole;
    if (whole.isValid() && reduce && (whole.width() > atMost.cx || whole.height() > atMost.cy)) {
      wanted = QSize(std::min(whole.width(), atMost.cx), std::min(whole.height(), atMost.cy));
      if (reducedWhileDecoded) reader.setScaledSize(wanted);
    }
    // A picture whose memory cannot be had is not begun: the libraries do
    // not all survive an allocation that fails half way.
    std::int64_t needed = 0;
    if (whole.isValid()) {
      needed = std::int64_t{wanted.width()} * wanted.height() * 4;
      if (wanted != whole && !reducedWhileDecoded) needed += std::int64_t{whole.width()} * whole.height() * 4;
      if (!RoomFor(needed)) {
        failure = DecodeFailure::kOutOfMemory;
        return nullptr;
      }
    }
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
      // Memory that went while the picture was decoded is no fault of its
      // bytes.
      if (needed > 0 && !RoomFor(needed)) failure = DecodeFailure::kOutOfMemory;
      return nullptr;
    }
    // The natural size: the whole picture's pixels at the resolution its
    // file states (a picture reduced as it was decoded keeps that); 0.01 mm
    // per metre, and pictures that state no resolution count as 96 dpi.
    const QSize full = whole.isValid() ? whole : image.size();
    constexpr double kHimetricPerMetre = 100000.0;
    constexpr double kDefaultDotsPerMetre = 96 / 0.0254;
    const double dpmX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : kDefaultDotsPerMetre;
    const double dpmY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : kDefaultDotsPerMetre;
    // A resolution stated absurdly low would give a size beyond 32 bits: the
    // size is held within them.
    auto himetric = [](double value) {
      return value >= 2147483647.0 ? INT32_MAX : std::max(1, static_cast<int>(value + 0.5));
    };
    const Size himetricSize{himetric(full.width() * kHimetricPerMetre / dpmX),
                            himetric(full.height() * kHimetricPerMetre / dpmY)};
    if (reduce && (image.width() > atMost.cx || image.height() > atMost.cy)) {
      QImage reduced = image.scaled(std::min(image.width(), atMost.cx), std::min(image.height(), atMost.cy),
                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      if (reduced.isNull()) {
        failure = DecodeFailure::kOutOfMemory;
        return nullptr;
      }
      image = std::move(reduced);
    }
    failure = DecodeFailure::kNone;
    return std::make_unique<QtPicture>(himetricSize, Size{image.width(), image.height()}, std::move(image));
  }

  std::unique_ptr<Picture> FromPixels(const Bitmap& pixels, Size himetric) const override {
    QImage image(pixels.width, pixels.height, QImage::Format_RGB32);
    if (image.isNull()) return nullptr;
    for (int y = 0; y < pixels.height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
      const std::uint32_t* from = pixels.pixels.data() + static_cast<std::size_t>(y) * pixels.width;
      for (int x = 0; x < pixels.width; ++x) row[x] = 0xFF000000u | from[x];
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

void SetPictureRoomCheck(bool (*check)(std::size_t bytes)) { g_roomCheck = check; }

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
