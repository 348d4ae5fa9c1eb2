// The real launcher: finds the program that stands for a name (see
// launcher.h) and starts it detached through Qt's process code.
#pragma once

#include "platform/launcher.h"

namespace platform {

class ProcessLauncher : public Launcher {
 public:
  bool Start(std::string_view program, const std::vector<std::string>& args,
             const std::filesystem::path& folder) override;
  std::string Missing() const override { return missing_; }

 private:
  std::string missing_;
};

}  // namespace platform
