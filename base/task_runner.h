#ifndef BASE_TASK_RUNNER_H_
#define BASE_TASK_RUNNER_H_

#include <cstdint>
#include <functional>
#include <memory>

namespace base {

using OnceClosure = std::function<void()>;

// A loop of posted tasks run one at a time in posting order; delayed tasks
// run once their delay has passed. Posting is allowed from any thread.
class TaskRunner {
 public:
  virtual ~TaskRunner();

  virtual void PostTask(OnceClosure task) = 0;
  virtual void PostDelayedTask(OnceClosure task, int64_t delay_ms) = 0;

  // The runner of the loop running on the calling thread, or null.
  static std::shared_ptr<TaskRunner> GetCurrent();
};

// Makes |runner| the calling thread's current runner for its scope.
class ScopedCurrentTaskRunner {
 public:
  explicit ScopedCurrentTaskRunner(std::shared_ptr<TaskRunner> runner);
  ~ScopedCurrentTaskRunner();
  ScopedCurrentTaskRunner(const ScopedCurrentTaskRunner&) = delete;
  ScopedCurrentTaskRunner& operator=(const ScopedCurrentTaskRunner&) = delete;

 private:
  std::shared_ptr<TaskRunner> previous_;
};

}  // namespace base

#endif  // BASE_TASK_RUNNER_H_
