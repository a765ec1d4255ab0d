/*
 * Runs a MockTimeTaskRunner as a message loop. Run first runs what is due now, then jumps from one
 * delayed task to the next until Quit sets quit_ or nothing is pending.
 */
#include "base/test/mock_time_message_loop.h"

namespace base {

MockTimeMessageLoop::MockTimeMessageLoop(
    std::shared_ptr<MockTimeTaskRunner> runner)
    : runner_(std::move(runner)), current_(runner_) {}

MockTimeMessageLoop::~MockTimeMessageLoop() = default;

void MockTimeMessageLoop::Run() {
  // Cleared so the loop can run again after an earlier Quit.
  quit_ = false;
  runner_->RunUntilIdle();
  while (!quit_ && runner_->RunNextDelayed()) {
  }
}

}  // namespace base
