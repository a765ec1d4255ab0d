#ifndef BASE_TEST_MOCK_TIME_TASK_RUNNER_H_
#define BASE_TEST_MOCK_TIME_TASK_RUNNER_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "base/task_runner.h"

namespace base {

// Runs posted tasks on virtual time: delayed work happens when a test
// advances the clock, never by waiting. Tasks run on the test's thread.
class MockTimeTaskRunner : public TaskRunner {
 public:
  MockTimeTaskRunner();
  ~MockTimeTaskRunner() override;

  void PostTask(OnceClosure task) override;
  void PostDelayedTask(OnceClosure task, int64_t delay_ms) override;

  // Runs every task that is due now, including those they post.
  void RunUntilIdle();
  // Advances virtual time by |delta_ms|, running tasks as they fall due.
  void FastForwardBy(int64_t delta_ms);
  // Advances to the next pending task and runs what is due then. Returns
  // false when nothing is pending.
  bool RunNextDelayed();

  int64_t NowMs() const;
  size_t PendingTaskCount() const;
  // Delays from now of the pending tasks, in the order they will run.
  std::vector<int64_t> PendingDelays() const;

 private:
  bool RunOneDueTask();

  mutable std::mutex lock_;
  int64_t now_ms_ = 0;
  uint64_t next_sequence_ = 0;
  // Keyed by (due time, posting order).
  std::map<std::pair<int64_t, uint64_t>, OnceClosure> tasks_;
};

}  // namespace base

#endif  // BASE_TEST_MOCK_TIME_TASK_RUNNER_H_
