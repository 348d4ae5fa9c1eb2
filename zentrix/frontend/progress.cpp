/*
 * Keeps one hook for the whole program and limits how often Progress() calls it. Scopes nest: each
 * puts back the hook it found.
 */
#include "zentrix/frontend/progress.h"

#include <chrono>
#include <utility>

namespace zentrix {

namespace {

ProgressHook g_hook;
std::chrono::steady_clock::time_point g_last;

}  // namespace

ScopedProgressHook::ScopedProgressHook(ProgressHook hook) : old_(std::exchange(g_hook, std::move(hook))) {
  // Forgets the last call, so that the new hook need not wait out the old one's interval.
  g_last = {};
}

ScopedProgressHook::~ScopedProgressHook() { g_hook = std::move(old_); }

void Progress() {
  if (!g_hook) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - g_last < std::chrono::milliseconds(40)) return;
  g_last = now;
  g_hook();
}

}  // namespace zentrix
