#ifndef BASE_THREAD_H_
#define BASE_THREAD_H_

#include <memory>
#include <string>
#include <thread>

#include "base/message_loop.h"

namespace base {

// A named thread running one message loop.
class Thread {
 public:
  explicit Thread(std::string name);
  ~Thread();  // Stops the thread.
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the thread and waits until its loop accepts tasks.
  bool Start(MessageLoopType type);
  // Lets the tasks already queued run, then ends the loop and joins.
  void Stop();

  bool IsRunning() const { return thread_.joinable(); }
  std::shared_ptr<TaskRunner> task_runner() const { return runner_; }
  // True on this thread's own loop.
  bool RunsTasksInCurrentSequence() const;

 private:
  std::string name_;
  std::thread thread_;
  std::thread::id thread_id_;
  std::shared_ptr<TaskRunner> runner_;
  MessageLoop* loop_ = nullptr;
};

}  // namespace base

#endif  // BASE_THREAD_H_
