#ifndef PLATFORM_GTK_TEST_TOOLKIT_LOOP_H_
#define PLATFORM_GTK_TEST_TOOLKIT_LOOP_H_

#include <glib.h>

#include <functional>
#include <future>

namespace platform {

// Runs |call| on the toolkit's loop (also while a dialog runs its own loop
// there) and returns its answer; blocks until it has run.
template <typename T>
T RunOnToolkitLoop(std::function<T()> call) {
  struct Job {
    std::function<T()> call;
    std::promise<T> done;
  } job{std::move(call), {}};
  std::future<T> done = job.done.get_future();
  g_main_context_invoke(
      g_main_context_default(),
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        job->done.set_value(job->call());
        return G_SOURCE_REMOVE;
      },
      &job);
  return done.get();
}

}  // namespace platform

#endif  // PLATFORM_GTK_TEST_TOOLKIT_LOOP_H_
