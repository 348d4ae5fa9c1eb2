#include "platform/qt/qt_platform.h"

#include <QSemaphore>
#include <QThreadPool>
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

int ReserveQtWorkerThreads() {
  // A stack of 1 MiB is ample for Qt's pieces of a fill or a conversion.
  constexpr int kStackBytes = 1 << 20;
  // How long a thread may take to start before it counts as not made.
  constexpr int kStartMs = 10000;
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setStackSize(kStackBytes);
  pool->setExpiryTimeout(-1);
  // Every task holds its thread until all the tasks are handed to the pool,
  // so that each one makes a new thread rather than reusing one whose task
  // is done. The threads are all asked for at once and start side by side:
  // the start waits for them together, not for each in turn. The
  // semaphores outlive this call: a thread that never started keeps its
  // task.
  auto started = std::make_shared<QSemaphore>();
  auto hold = std::make_shared<QSemaphore>();
  const int wanted = pool->maxThreadCount();
  for (int i = 0; i < wanted; ++i)
    pool->start([started, hold] {
      started->release();
      hold->acquire();
    });
  hold->release(wanted);
  int made = wanted;
  if (!started->tryAcquire(wanted, kStartMs)) made = started->available();
  if (made > 0 && made < wanted) pool->setMaxThreadCount(made);
  return made;
}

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
