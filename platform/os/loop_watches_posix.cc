/*
 * Backs both watches with GLib sources attached to the calling thread's loop: three Unix signal
 * sources for QuitSignalWatch, one fd source for ReadableWatch. Each source's callback gets the
 * watch itself as data and calls the function the watch stored. The sources sit in the watch's
 * Sources member, whose lifetime is the watch's.
 */
#include "platform/os/loop_watches.h"

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include <vector>

#include "platform/os/glib_source.h"

namespace platform {
namespace {

using ScopedSource = ScopedGSource;
ScopedSource Attach(GSource* source) {
  return AttachToThreadLoop(source);
}

}  // namespace

struct QuitSignalWatch::Sources {
  std::vector<ScopedSource> list;
};

QuitSignalWatch::QuitSignalWatch(std::function<void()> on_quit)
    : on_quit_(std::move(on_quit)), sources_(std::make_unique<Sources>()) {
  // Each signal gets its own source, and all three call the same on_quit_.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    GSource* source = g_unix_signal_source_new(signal);
    // The source keeps a raw pointer to this. The watch can be neither copied nor moved, so that
    // address stays the watch's for its whole life.
    g_source_set_callback(
        source,
        [](gpointer self) -> gboolean {
          static_cast<QuitSignalWatch*>(self)->on_quit_();
          // Continue keeps the source attached, so a second signal calls on_quit_ again.
          return G_SOURCE_CONTINUE;
        },
        this, nullptr);
    sources_->list.push_back(Attach(source));
  }
}

QuitSignalWatch::~QuitSignalWatch() = default;

struct ReadableWatch::Sources {
  ScopedSource source;
};

ReadableWatch::ReadableWatch(int fd, std::function<bool()> on_readable)
    : on_readable_(std::move(on_readable)),
      sources_(std::make_unique<Sources>()) {
  GSource* source = g_unix_fd_source_new(
      fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
  // A false answer removes the source, so on_readable_ is not called again even though the watch
  // object still exists.
  GUnixFDSourceFunc on_fd = [](gint, GIOCondition, gpointer self) -> gboolean {
    return static_cast<ReadableWatch*>(self)->on_readable_() ? G_SOURCE_CONTINUE
                                                             : G_SOURCE_REMOVE;
  };
  // GLib calls an fd source's callback with the fd and condition first.
  g_source_set_callback(
      source,
      reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(on_fd)), this,
      nullptr);
  sources_->source = Attach(source);
}

ReadableWatch::~ReadableWatch() = default;

}  // namespace platform
