/*
 * Starts a program detached from this one, with its arguments and working folder taken as text in
 * the local 8-bit encoding.
 */
#include "platform/qt_launcher.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace platform {

bool ProcessLauncher::Start(std::string_view program, const std::vector<std::string>& args,
                            const std::filesystem::path& folder) {
  auto exe = ResolveProgram(program, folder);
  if (!exe) return false;
  std::error_code ec;
  // Made absolute because the new process works in `folder`, where a relative path could name
  // something else.
  auto absExe = std::filesystem::absolute(*exe, ec);
  if (ec) absExe = *exe;
  QStringList list;
  for (const auto& a : args) list << QString::fromLocal8Bit(a.data(), static_cast<qsizetype>(a.size()));
  return QProcess::startDetached(QString::fromLocal8Bit(absExe.c_str()), list, QString::fromLocal8Bit(folder.c_str()));
}

}  // namespace platform
