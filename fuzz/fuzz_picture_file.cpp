// Picture files named in documents fed arbitrary bytes: the file in the
// picture folder loaded by the name a document gives (its size measured
// from the bytes; a large GIF's first image composed as the animation
// player does), then drawn on a screen image in a placement, at its
// natural size or in a frame, clipped, directly or through an off-screen
// bitmap, and asked for the screen copy of several sizes. The first byte
// steers: bits 0-1 the file's extension, bits 2-5 the placement, bits 6-7
// the frame and the clip.
#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "check.h"
#include "pageobjects/pic.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/qt_picture.h"
#include "scratch_folder.h"
#include "textcore/units.h"

namespace {

struct Screen {
  Screen() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_picture_file";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
    platform::InstallQtPictureDecoder();
    pageview::SetPictureFolder(fuzzing::ScratchFolder());
    image = QImage(320, 240, QImage::Format_RGB32);
  }
  std::unique_ptr<QGuiApplication> app;
  QImage image;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Screen screen;
  if (size < 1) return 0;
  const std::uint8_t steer = data[0];
  static const char* const kNames[] = {"PHOTO.JPG", "anim.gif", "Pic.bmp", "icon"};
  const std::string name = kNames[steer & 3];
  // A name without an extension is looked up as a JPEG.
  fuzzing::PutFile(name.find('.') == std::string::npos ? name + ".jpg" : name, fuzzing::Bytes(data + 1, size - 1));

  pageview::CPic picture;
  const int loaded = picture.LoadFromDocumentName(name);
  fuzzing::Check(loaded == 0 || loaded == 1);
  fuzzing::Check(loaded == 1 || picture.IsEmpty());
  if (loaded == 1) {
    for (const platform::Size wanted : {platform::Size{1, 1}, platform::Size{64, 48}, platform::Size{5000, 3}})
      (void)picture.GetScreenPicture(wanted);
    screen.image.fill(0xFFFFFFFF);
    platform::QtImageDeviceContext dc(screen.image, 96);
    textcore::SetTenthMmMapping(dc);
    pageview::PictureDrawParams params(dc, 50, 40);
    const int frame = steer >> 6;
    if (frame != 0) {
      params.width = frame == 1 ? 600 : 9000;
      params.height = frame == 3 ? 7 : 400;
    }
    if (frame & 1) params.clip = platform::Rect{100, 100, 300, 250};
    params.placement = (steer >> 2) & 0x0F;
    params.cropLeft = frame == 2 ? 3 : 0;
    params.cropWidth = frame == 2 ? 20 : 0;
    params.rop = frame == 3 ? 0x00CC0020 : 0;
    (void)picture.Render(params);
    (void)picture.Draw(dc, 0, 0);
  }
  picture.FreeData();
  fuzzing::EmptyScratchFolder();
  return 0;
}
