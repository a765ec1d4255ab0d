/*
 * Loads the window's module from bytes built into the program. The bytes are copied into an
 * anonymous memory file and opened as a shared library through its /proc/self/fd path. The
 * module's entry function is then called with the program's services in kHost. LoadToolkit does
 * all this once and keeps the outcome, reason included, for the whole run. LoadedToolkit only
 * reads the pointer that the load published.
 */
#include "platform/gtk/toolkit_loader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/shared_library.h"
#include "base/string_util.h"

// The module's bytes, placed in the program by toolkit_module.S.
extern "C" const unsigned char talvo_toolkit_module_begin[];
extern "C" const unsigned char talvo_toolkit_module_end[];

namespace platform {
namespace {

const ToolkitHost kHost = {
    &FindResource,
    &ScopedMessageBoxLabels::Current,
    &base::WipeString,
};

struct LoadResult {
  std::unique_ptr<base::SharedLibrary> library;
  Toolkit* toolkit = nullptr;
  std::string error;
};

// Set once the single load has finished, so LoadedToolkit gives null both before any load and
// after a failed one.
std::atomic<Toolkit*> g_loaded{nullptr};

// The module in an anonymous file that the loader maps like any other; it
// goes when the process does, and nothing is written to disk.
std::string WriteModule(int fd) {
  const unsigned char* at = talvo_toolkit_module_begin;
  while (at < talvo_toolkit_module_end) {
    // write may take fewer bytes than asked, so the loop moves on by what was written and retries
    // when interrupted.
    ssize_t written = write(fd, at, talvo_toolkit_module_end - at);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return std::string("the window's module cannot be written: ") +
             strerror(errno);
    at += written;
  }
  return std::string();
}

void Load(LoadResult* result) {
  int fd = memfd_create("talvo-window", MFD_CLOEXEC);
  if (fd < 0) {
    result->error =
        std::string("the window's module cannot be placed: ") + strerror(errno);
    return;
  }
  result->error = WriteModule(fd);
  if (result->error.empty())
    result->library = base::SharedLibrary::Open(
        "/proc/self/fd/" + std::to_string(fd), &result->error);
  // The descriptor is closed on every path after the open attempt.
  close(fd);
  ToolkitEntry entry = nullptr;
  if (!result->library ||
      !result->library->Bind(kToolkitEntryName, &entry, &result->error))
    return;
  result->toolkit = entry(&kHost);
}

}  // namespace

Toolkit* LoadToolkit(std::string* error) {
  // Static initialization runs the lambda once, even when several threads call at the same time.
  // The result is never freed, so |loaded| stays valid until the process ends.
  static const LoadResult* const loaded = [] {
    auto* result = new LoadResult;
    Load(result);
    g_loaded = result->toolkit;
    return result;
  }();
  if (!loaded->toolkit)
    *error = loaded->error;
  return loaded->toolkit;
}

Toolkit* LoadedToolkit() {
  return g_loaded;
}

}  // namespace platform
