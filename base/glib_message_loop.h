#ifndef BASE_GLIB_MESSAGE_LOOP_H_
#define BASE_GLIB_MESSAGE_LOOP_H_

#include <glib.h>

#include <deque>
#include <memory>
#include <mutex>

#include "base/message_loop.h"

namespace base {

// Runs tasks on a GMainContext. Immediate tasks keep a FIFO queue of their
// own, so posting order is kept whatever GLib does with equal sources.
class GLibTaskRunner : public TaskRunner,
                       public std::enable_shared_from_this<GLibTaskRunner> {
 public:
  explicit GLibTaskRunner(GMainContext* context);
  ~GLibTaskRunner() override;

  void PostTask(OnceClosure task) override;
  void PostDelayedTask(OnceClosure task, int64_t delay_ms) override;

  // Drops queued and delayed tasks; later posts are dropped too.
  void Shutdown();

 private:
  static gboolean RunOneTask(gpointer data);
  static gboolean RunDelayedTask(gpointer data);
  bool RunNext();

  GMainContext* context_;
  std::mutex lock_;
  std::deque<OnceClosure> queue_;
  GSource* pending_source_ = nullptr;
  bool shut_down_ = false;
};

class GLibMessageLoop : public MessageLoop {
 public:
  // Takes the calling thread's default GLib context, creating one and
  // pushing it as the thread default when |own_context| is true.
  GLibMessageLoop(MessageLoopType type, bool own_context);
  ~GLibMessageLoop() override;

  std::shared_ptr<TaskRunner> task_runner() const override { return runner_; }
  void Run() override;
  void Quit() override;

  MessageLoopType type() const { return type_; }

 private:
  MessageLoopType type_;
  GMainContext* context_;
  bool own_context_;
  GMainLoop* loop_;
  std::shared_ptr<GLibTaskRunner> runner_;
  ScopedCurrentTaskRunner current_;
};

}  // namespace base

#endif  // BASE_GLIB_MESSAGE_LOOP_H_
