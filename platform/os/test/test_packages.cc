/*
 * Runs the package-making script into a temporary directory once per process and records where the
 * packages and their root certificate lie. Returns null when the script cannot start or exits
 * nonzero.
 */
#include "platform/os/test/test_packages.h"

#include <memory>

#include "base/test/child_process.h"
#include "base/test/scoped_temp_dir.h"

namespace platform {

const TestPackages* TestPackages::Get() {
  // A function-local static: the first call does the work, and every later call returns the same
  // pointer, including null after a failure, with no retry.
  static const std::unique_ptr<TestPackages> packages = [] {
    // Kept for the whole test process.
    static base::ScopedTempDir dir;
    base::ChildProcess maker;
    if (!maker.Start({"/usr/bin/env", "python3",
                      std::string(TALVO_SOURCE_DIR) +
                          "/tests/tools/make_test_packages.py",
                      dir.path().string()}) ||
        maker.Wait(std::chrono::seconds(120)) != 0) {
      return std::unique_ptr<TestPackages>();
    }
    auto made = std::make_unique<TestPackages>();
    made->dir = dir.path();
    made->root_cert = dir.path() / "root.pem";
    return made;
  }();
  return packages.get();
}

}  // namespace platform
