/*
 * Keeps tasks in a map ordered by due time, then posting order, on a virtual clock that moves only
 * in FastForwardBy and RunNextDelayed. Every run path goes through RunOneDueTask. It takes the
 * earliest due task out under the lock and runs it after unlocking, so a task may post more tasks
 * without deadlock.
 */
#include "base/test/mock_time_task_runner.h"

namespace base {

MockTimeTaskRunner::MockTimeTaskRunner() = default;
MockTimeTaskRunner::~MockTimeTaskRunner() = default;

void MockTimeTaskRunner::PostTask(OnceClosure task) {
  PostDelayedTask(std::move(task), 0);
}

void MockTimeTaskRunner::PostDelayedTask(OnceClosure task, int64_t delay_ms) {
  std::lock_guard<std::mutex> guard(lock_);
  // Clamping keeps posting order among tasks due now. At now 100, A posted with delay 0 gets key
  // (100,0); B with delay -5 would get (95,1) and jump ahead of A, but the clamp gives it (100,1).
  if (delay_ms < 0)
    delay_ms = 0;
  tasks_.emplace(std::make_pair(now_ms_ + delay_ms, next_sequence_++),
                 std::move(task));
}

bool MockTimeTaskRunner::RunOneDueTask() {
  OnceClosure task;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (tasks_.empty() || tasks_.begin()->first.first > now_ms_)
      return false;
    task = std::move(tasks_.begin()->second);
    tasks_.erase(tasks_.begin());
  }
  // An empty closure is removed and counted as run without being called.
  if (task)
    task();
  return true;
}

void MockTimeTaskRunner::RunUntilIdle() {
  while (RunOneDueTask()) {
  }
}

void MockTimeTaskRunner::FastForwardBy(int64_t delta_ms) {
  int64_t end;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The end time is fixed before running anything. At 0, FastForwardBy(100) with tasks at 30 and
    // 150 moves the clock to 30 and runs that task, then stops at 100 with 150 still pending.
    end = now_ms_ + delta_ms;
  }
  RunUntilIdle();
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (tasks_.empty() || tasks_.begin()->first.first > end) {
        now_ms_ = end;
        break;
      }
      // Stepping to each due time makes NowMs inside a task equal its due time.
      now_ms_ = tasks_.begin()->first.first;
    }
    RunUntilIdle();
  }
  RunUntilIdle();
}

bool MockTimeTaskRunner::RunNextDelayed() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (tasks_.empty())
      return false;
    // The clock never moves back; an overdue task runs at the current time.
    if (tasks_.begin()->first.first > now_ms_)
      now_ms_ = tasks_.begin()->first.first;
  }
  RunUntilIdle();
  return true;
}

int64_t MockTimeTaskRunner::NowMs() const {
  std::lock_guard<std::mutex> guard(lock_);
  return now_ms_;
}

size_t MockTimeTaskRunner::PendingTaskCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return tasks_.size();
}

std::vector<int64_t> MockTimeTaskRunner::PendingDelays() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<int64_t> delays;
  for (const auto& [key, task] : tasks_)
    delays.push_back(key.first - now_ms_);
  return delays;
}

}  // namespace base
