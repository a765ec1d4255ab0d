#ifndef BASE_TEST_WAIT_UNTIL_H_
#define BASE_TEST_WAIT_UNTIL_H_

#include <chrono>
#include <functional>

namespace base {

// How long a test waits for a state before it fails: enough for a machine
// loaded with other tests and builds. A test that passes never waits this
// long, so it can be generous.
inline constexpr std::chrono::milliseconds kGenerousDeadline{60000};

// Checks |condition| until it holds, with short pauses between checks;
// false when |deadline| passed first. |between|, when given, runs before
// each pause (a test that must keep a loop turning passes it here).
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = kGenerousDeadline,
               const std::function<void()>& between = {});

}  // namespace base

#endif  // BASE_TEST_WAIT_UNTIL_H_
