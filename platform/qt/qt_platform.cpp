#include "platform/qt/qt_platform.h"

#include <memory>

#include "platform/qt/qt_clipboard.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/qt_launcher.h"
#include "platform/qt/qt_picture.h"
#include "platform/qt/qt_printer.h"
#include "platform/screen_context.h"

namespace platform {

namespace {

// The screen's resolution as the programs measure with it.
constexpr int kScreenDpi = 96;

struct ScreenBitmap {
  Bitmap bitmap{8, 8};
};

// A small off-screen surface at the screen's resolution: measuring needs its
// fonts, not its pixels.
class QtScreenContext : private ScreenBitmap, public QtImageDeviceContext {
 public:
  QtScreenContext() : QtImageDeviceContext(ScreenBitmap::bitmap, kScreenDpi, kScreenDpi) {}
};

}  // namespace

void InstallQtPlatform() {
  InstallQtPictureDecoder();
  static ProcessLauncher launcher;
  SetLauncher(&launcher);
  static QtClipboard clipboard;
  SetClipboard(&clipboard);
  static QtPrinterAccess printers;
  SetPrinterAccess(&printers);
  SetScreenContextMaker([] { return std::make_unique<QtScreenContext>(); });
}

}  // namespace platform
