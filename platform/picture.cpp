#include "platform/picture.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <algorithm>
#include <cstdint>

#include "platform/qt_device_context.h"

namespace platform {

struct Picture::Impl {
  QImage image;
};

Picture::~Picture() = default;

std::unique_ptr<Picture> Picture::Decode(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) return nullptr;
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return nullptr;
  std::unique_ptr<Picture> picture(new Picture());
  // 0.01 mm per metre; pictures that state no resolution count as 96 dpi.
  constexpr double kHimetricPerMetre = 100000.0;
  constexpr double kDefaultDotsPerMetre = 96 / 0.0254;
  double dpmX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : kDefaultDotsPerMetre;
  double dpmY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : kDefaultDotsPerMetre;
  picture->pixels_ = Size{image.width(), image.height()};
  // A resolution stated absurdly low would give a size beyond 32 bits: the
  // size is held within them.
  auto himetric = [](double value) {
    return value >= 2147483647.0 ? INT32_MAX : std::max(1, static_cast<int>(value + 0.5));
  };
  picture->himetric_ =
      Size{himetric(image.width() * kHimetricPerMetre / dpmX), himetric(image.height() * kHimetricPerMetre / dpmY)};
  picture->impl_ = std::make_unique<Impl>();
  picture->impl_->image = std::move(image);
  return picture;
}

const QImage& PictureImage(const Picture& picture) { return picture.impl().image; }

int ScreenBitsPerPixel() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) return screen->depth();
  }
  return 24;
}

}  // namespace platform
