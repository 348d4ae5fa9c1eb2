/*
 * Holds one process-wide Shift query that callers swap and poll without a lock, and reads ticks
 * from the monotonic clock.
 */
#include "platform/key_state.h"

#include <chrono>
#include <utility>

namespace platform {

namespace {
KeyStateQuery& ShiftQuery() {
  static KeyStateQuery query;
  return query;
}
}  // namespace

bool IsShiftKeyDown() {
  const auto& query = ShiftQuery();
  // Calling an empty std::function would throw.
  return query ? query() : false;
}

KeyStateQuery SetShiftKeyQuery(KeyStateQuery query) { return std::exchange(ShiftQuery(), std::move(query)); }

std::uint32_t TickCount() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  // Unsigned subtraction still measures across the wrap: 5 - 4294967290 gives 11.
  return static_cast<std::uint32_t>(ms.count());
}

}  // namespace platform
