/*
 * Polls a condition until it holds or a deadline passes, optionally running a step between checks.
 */
#include "base/test/wait_until.h"

#include <thread>

namespace base {

bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline,
               const std::function<void()>& between) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    // One last check after the deadline counts a condition that became true during the final
    // pause.
    if (std::chrono::steady_clock::now() > end)
      return condition();
    if (between)
      between();
    // With |between| the pause is 1 ms, to keep a loop turning; without it, 10 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(between ? 1 : 10));
  }
  return true;
}

}  // namespace base
