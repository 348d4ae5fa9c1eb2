// Long steps of a job (the process data, the distribution script) hold the
// program while they run. They call Progress() between units of their work;
// what it does is the program's to say: the windows install a hook that lets
// the interface repaint (input waits until the job is done). Without a hook
// it does nothing.
#pragma once

#include <functional>

namespace zentrix {

using ProgressHook = std::function<void()>;

// Installs the hook for the life of a scope; it is called at most about
// every 40 ms, however often Progress() is.
class ScopedProgressHook {
 public:
  explicit ScopedProgressHook(ProgressHook hook);
  ~ScopedProgressHook();
  ScopedProgressHook(const ScopedProgressHook&) = delete;
  ScopedProgressHook& operator=(const ScopedProgressHook&) = delete;

 private:
  ProgressHook old_;
};

void Progress();

}  // namespace zentrix
