/*
 * Resolves a program name in a folder, plans the command line, and starts it detached with that
 * folder as working directory.
 */
#include "platform/qt/qt_launcher.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace platform {

bool ProcessLauncher::Start(std::string_view program, const std::vector<std::string>& args,
                            const std::filesystem::path& folder) {
  // Cleared first, so Missing() never repeats an earlier call's text; an unresolved name leaves it
  // empty.
  missing_.clear();
  auto exe = ResolveProgram(program, folder);
  if (!exe) return false;
  // A Windows program runs through wine.
  auto plan = PlanStart(*exe, args, &missing_);
  if (!plan) return false;
  QStringList list;
  for (const auto& a : plan->args) list << QString::fromLocal8Bit(a.data(), static_cast<qsizetype>(a.size()));
  return QProcess::startDetached(QString::fromLocal8Bit(plan->program.c_str()), list,
                                 QString::fromLocal8Bit(folder.c_str()));
}

}  // namespace platform
