/*
 * Implements message loops and task runners on GLib main contexts. PostTask appends to a locked
 * FIFO and, when no idle source is pending, attaches one whose callback runs one task per dispatch
 * until the queue drains. A delayed task gets a timeout source that, once due, posts the task
 * through a weak reference, so a destroyed runner just drops it. GLibMessageLoop owns the context,
 * the GMainLoop and the runner, and shuts the runner down before releasing them.
 */
#include "base/glib_message_loop.h"

namespace base {
namespace {

// Allocated on the heap for each delayed post and freed by the source's destroy notify, whether or
// not the source fired.
struct DelayedTask {
  std::weak_ptr<GLibTaskRunner> runner;
  OnceClosure task;
};

}  // namespace

MessageLoop::~MessageLoop() = default;

std::unique_ptr<MessageLoop> CreateMessageLoop(MessageLoopType type) {
  // The toolkit's events arrive on the process's global default context, so
  // the UI loop runs that one; every other loop has a context of its own.
  return std::make_unique<GLibMessageLoop>(
      type, /*own_context=*/type != MessageLoopType::kUI);
}

GLibTaskRunner::GLibTaskRunner(GMainContext* context)
    : context_(g_main_context_ref(context)) {}

GLibTaskRunner::~GLibTaskRunner() {
  Shutdown();
  g_main_context_unref(context_);
}

void GLibTaskRunner::Shutdown() {
  // Swapped out under the lock and destroyed when the function returns, so the closures'
  // destructors run without the lock held.
  std::deque<OnceClosure> dropped;
  GSource* source = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    shut_down_ = true;
    dropped.swap(queue_);
    source = pending_source_;
    pending_source_ = nullptr;
  }
  if (source) {
    // Destroying the source detaches it from the context so it stops dispatching to this runner;
    // the unref drops the reference that PostTask kept.
    g_source_destroy(source);
    g_source_unref(source);
  }
}

void GLibTaskRunner::PostTask(OnceClosure task) {
  std::lock_guard<std::mutex> guard(lock_);
  if (shut_down_)
    return;
  queue_.push_back(std::move(task));
  // One idle source serves the whole queue, and a pending one will reach the new task.
  if (pending_source_)
    return;
  pending_source_ = g_idle_source_new();
  g_source_set_priority(pending_source_, G_PRIORITY_DEFAULT);
  g_source_set_callback(pending_source_, &GLibTaskRunner::RunOneTask, this,
                        nullptr);
  // The runner keeps its own reference in pending_source_; it is dropped in RunNext or Shutdown
  // once the source is done.
  g_source_attach(pending_source_, context_);
}

gboolean GLibTaskRunner::RunOneTask(gpointer data) {
  return static_cast<GLibTaskRunner*>(data)->RunNext() ? G_SOURCE_CONTINUE
                                                       : G_SOURCE_REMOVE;
}

bool GLibTaskRunner::RunNext() {
  OnceClosure task;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (queue_.empty()) {
      if (pending_source_)
        g_source_unref(pending_source_);
      pending_source_ = nullptr;
      return false;
    }
    task = std::move(queue_.front());
    queue_.pop_front();
  }
  // Keep the runner alive while its task runs; the task may drop the last
  // outside reference.
  auto self = shared_from_this();
  if (task)
    task();
  // Rechecked after the task, since the task or another thread may have posted more; returning
  // true keeps the same idle source.
  std::lock_guard<std::mutex> guard(lock_);
  if (!queue_.empty())
    return true;
  if (pending_source_)
    g_source_unref(pending_source_);
  pending_source_ = nullptr;
  return false;
}

void GLibTaskRunner::PostDelayedTask(OnceClosure task, int64_t delay_ms) {
  if (delay_ms <= 0) {
    PostTask(std::move(task));
    return;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (shut_down_)
      return;
  }
  auto* delayed = new DelayedTask{weak_from_this(), std::move(task)};
  guint interval =
      delay_ms > G_MAXUINT ? G_MAXUINT : static_cast<guint>(delay_ms);
  GSource* source = g_timeout_source_new(interval);
  g_source_set_callback(
      source, &GLibTaskRunner::RunDelayedTask, delayed,
      [](gpointer data) { delete static_cast<DelayedTask*>(data); });
  g_source_attach(source, context_);
  // The context holds the source from attach onward, so this reference is no longer needed.
  g_source_unref(source);
}

gboolean GLibTaskRunner::RunDelayedTask(gpointer data) {
  auto* delayed = static_cast<DelayedTask*>(data);
  // A due task joins the FIFO queue, so it runs after earlier posts.
  if (auto runner = delayed->runner.lock())
    runner->PostTask(std::move(delayed->task));
  return G_SOURCE_REMOVE;
}

GLibMessageLoop::GLibMessageLoop(MessageLoopType type, bool own_context)
    : type_(type),
      context_(own_context ? g_main_context_new()
                           : g_main_context_ref_thread_default()),
      own_context_(own_context),
      loop_(g_main_loop_new(context_, FALSE)),
      runner_(std::make_shared<GLibTaskRunner>(context_)),
      current_(runner_) {
  if (own_context_)
    g_main_context_push_thread_default(context_);
}

GLibMessageLoop::~GLibMessageLoop() {
  runner_->Shutdown();
  if (own_context_)
    g_main_context_pop_thread_default(context_);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void GLibMessageLoop::Run() {
  g_main_loop_run(loop_);
}

void GLibMessageLoop::Quit() {
  g_main_loop_quit(loop_);
}

}  // namespace base
