/*
 * Registers the picture decoder and a launcher, static because its address outlives the call.
 */
#include "platform/qt_platform.h"

#include "platform/qt_launcher.h"
#include "platform/qt_picture.h"

namespace platform {

void InstallQtPlatform() {
  InstallQtPictureDecoder();
  static ProcessLauncher launcher;
  SetLauncher(&launcher);
}

}  // namespace platform
