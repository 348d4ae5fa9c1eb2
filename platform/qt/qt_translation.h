// Qt's own Chinese translation (the buttons of message and input boxes read
// 确定 and 取消, as on the system the programs come from).
#pragma once

class QCoreApplication;

namespace platform {

// Loads Qt's zh_CN translation from Qt's translations folder (Debian:
// qt6-translations-l10n) into the application. Without it the standard
// texts stay English; nothing is reported. Returns whether it was loaded.
bool LoadQtChineseTranslation(QCoreApplication& app);

}  // namespace platform
