#ifndef BASE_TEST_MOCK_TIME_MESSAGE_LOOP_H_
#define BASE_TEST_MOCK_TIME_MESSAGE_LOOP_H_

#include <memory>

#include "base/message_loop.h"
#include "base/test/mock_time_task_runner.h"

namespace base {

// A message loop on virtual time: Run() runs the mock runner's tasks, jumping
// the clock from one delayed task to the next, until Quit() or no task is
// left. It is the calling thread's current runner while it lives.
class MockTimeMessageLoop : public MessageLoop {
 public:
  explicit MockTimeMessageLoop(std::shared_ptr<MockTimeTaskRunner> runner);
  ~MockTimeMessageLoop() override;

  std::shared_ptr<TaskRunner> task_runner() const override { return runner_; }
  void Run() override;
  void Quit() override { quit_ = true; }

  bool quit_called() const { return quit_; }

 private:
  std::shared_ptr<MockTimeTaskRunner> runner_;
  ScopedCurrentTaskRunner current_;
  bool quit_ = false;
};

}  // namespace base

#endif  // BASE_TEST_MOCK_TIME_MESSAGE_LOOP_H_
