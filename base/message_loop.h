#ifndef BASE_MESSAGE_LOOP_H_
#define BASE_MESSAGE_LOOP_H_

#include <memory>

#include "base/task_runner.h"

namespace base {

enum class MessageLoopType { kDefault, kUI, kIO };

// A thread's loop of tasks: Run() blocks the owning thread until Quit().
class MessageLoop {
 public:
  virtual ~MessageLoop();

  virtual std::shared_ptr<TaskRunner> task_runner() const = 0;
  virtual void Run() = 0;
  // Ends Run() after the task that is running; callable on the loop's thread.
  virtual void Quit() = 0;
};

// A loop on GLib's main context of the calling thread.
std::unique_ptr<MessageLoop> CreateMessageLoop(MessageLoopType type);

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_H_
