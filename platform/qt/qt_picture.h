// Pictures decoded by Qt's image readers: the decoder the window programs
// install behind platform::Picture::Decode.
#pragma once

#include <QImage>

#include "platform/picture.h"

namespace platform {

// Installs Qt's decoders (a program-wide one; installing twice is harmless).
void InstallQtPictureDecoder();

// The decoded image of a picture, for drawing code at the Qt edge (a null
// image for a picture another decoder made).
const QImage& PictureImage(const Picture& picture);

}  // namespace platform
