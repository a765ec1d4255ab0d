/*
 * Starts a headless weston in a private runtime directory and, once its socket appears, points the
 * toolkit's environment at it. ok_ is set only after every step succeeds, so any early return
 * leaves the process environment as it was.
 */
#include "platform/gtk/test/headless_compositor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "base/test/wait_until.h"

namespace platform {
namespace {

constexpr char kSocket[] = "wayland-talvo-test";

}  // namespace

HeadlessCompositor::HeadlessCompositor(int width, int height) {
  if (access("/usr/bin/weston", X_OK) != 0)
    return;
  // Owner-only permissions, the mode an XDG runtime directory is expected to have.
  chmod(runtime_.path().c_str(), 0700);
  std::vector<std::string> env = {"XDG_RUNTIME_DIR=" +
                                  runtime_.path().string()};
  if (!weston_.Start({"/usr/bin/weston", "--backend=headless-backend.so",
                      std::string("--socket=") + kSocket,
                      "--width=" + std::to_string(width),
                      "--height=" + std::to_string(height), "--idle-time=0"},
                     env))
    return;
  const std::filesystem::path socket = runtime_.path() / kSocket;
  // The socket exists only once weston listens, so the environment is redirected only after that.
  if (!base::WaitUntil([&] { return std::filesystem::exists(socket); }))
    return;
  runtime_env_ = std::make_unique<base::ScopedEnv>("XDG_RUNTIME_DIR",
                                                   runtime_.path().c_str());
  display_env_ = std::make_unique<base::ScopedEnv>("WAYLAND_DISPLAY", kSocket);
  x_env_ = std::make_unique<base::ScopedEnv>("DISPLAY", nullptr);
  backend_env_ = std::make_unique<base::ScopedEnv>("GDK_BACKEND", "wayland");
  ok_ = true;
}

HeadlessCompositor::~HeadlessCompositor() {
  // Restores the variables in the reverse order they were set.
  backend_env_.reset();
  x_env_.reset();
  display_env_.reset();
  runtime_env_.reset();
  // The child process ends weston with it.
}

}  // namespace platform
