// Zentrix: the earthwork cut-and-fill distribution front end. It keeps every
// job file in the folder it is started in.
#include <QApplication>
#include <filesystem>

#include "platform/cp936.h"
#include "platform/process_memory.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_prompter.h"
#include "platform/qt/qt_translation.h"
#include "zentrix/frontend/windows/main_window.h"
#include "zentrix/scripts/windows/cad_window.h"

int main(int argc, char** argv) {
  platform::KeepFreedMemoryForReuse();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zentrix"));
  platform::InstallQtPlatform();
  platform::LoadQtChineseTranslation(app);

  platform::QtPrompter prompter(platform::G("Zentrix"));
  platform::ScopedPrompter scopedPrompter(prompter);

  std::error_code ec;
  zentrix::MainWindow window(std::filesystem::current_path(ec));
  prompter.SetParent(&window);

  // The drawing windows of the distribution scripts:
  // Image8 (调配过程数据) and Image12 (per-kilometre quantity table script).
  zentrix::scripts::ConnectDrawingButtons(window);

  window.show();
  return app.exec();
}
