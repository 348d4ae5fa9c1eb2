// A picture's file bytes made from an image the test draws, the way a
// picture file of that format is written (Qt's image writers).
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <vector>

namespace efadtest {

// The image written in `format` ("PNG", "JPEG", ...) at `quality` (-1: the
// writer's own); empty when it could not be written.
inline std::vector<std::uint8_t> ImageBytes(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format, quality)) return {};
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace efadtest
