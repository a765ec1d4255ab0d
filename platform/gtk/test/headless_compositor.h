#ifndef PLATFORM_GTK_TEST_HEADLESS_COMPOSITOR_H_
#define PLATFORM_GTK_TEST_HEADLESS_COMPOSITOR_H_

#include <string>

#include "base/test/child_process.h"
#include "base/test/scoped_env.h"
#include "base/test/scoped_temp_dir.h"

namespace platform {

// A Wayland compositor of the test's own (weston, headless) with one output
// of |width| x |height|; while it lives the toolkit is pointed at it and
// away from any X display.
class HeadlessCompositor {
 public:
  HeadlessCompositor(int width, int height);
  ~HeadlessCompositor();
  HeadlessCompositor(const HeadlessCompositor&) = delete;
  HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

  // False when weston is missing or did not start.
  bool ok() const { return ok_; }

 private:
  base::ScopedTempDir runtime_;
  base::ChildProcess weston_;
  bool ok_ = false;
  std::unique_ptr<base::ScopedEnv> runtime_env_, display_env_, x_env_,
      backend_env_;
};

}  // namespace platform

#endif  // PLATFORM_GTK_TEST_HEADLESS_COMPOSITOR_H_
