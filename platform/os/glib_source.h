#ifndef PLATFORM_OS_GLIB_SOURCE_H_
#define PLATFORM_OS_GLIB_SOURCE_H_

#include <glib.h>

#include <memory>

namespace platform {

// Owns a GLib source: destroying the owner takes it off its loop.
struct GSourceDeleter {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using ScopedGSource = std::unique_ptr<GSource, GSourceDeleter>;

// Attaches |source| to the calling thread's loop and owns it.
inline ScopedGSource AttachToThreadLoop(GSource* source) {
  g_source_attach(source, g_main_context_get_thread_default());
  return ScopedGSource(source);
}

}  // namespace platform

#endif  // PLATFORM_OS_GLIB_SOURCE_H_
