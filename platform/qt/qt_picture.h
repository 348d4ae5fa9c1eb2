// Pictures decoded by Qt's image readers: the decoder the window programs
// install behind platform::Picture::Decode.
#pragma once

#include <QImage>
#include <cstddef>

#include "platform/picture.h"

namespace platform {

// Installs Qt's decoders (a program-wide one; installing twice is harmless).
void InstallQtPictureDecoder();

// How the decoders learn whether the memory of a picture's pixels can be
// had: the process's room (HasRoomFor) unless another check is set (null
// goes back to it).
void SetPictureRoomCheck(bool (*check)(std::size_t bytes));

// The decoded image of a picture, for drawing code at the Qt edge (a null
// image for a picture another decoder made).
const QImage& PictureImage(const Picture& picture);

}  // namespace platform
