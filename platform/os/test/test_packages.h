#ifndef PLATFORM_OS_TEST_TEST_PACKAGES_H_
#define PLATFORM_OS_TEST_TEST_PACKAGES_H_

#include <filesystem>
#include <memory>
#include <string>

#include "base/test/scoped_env.h"

namespace platform {

// Signed test packages, made once per test process by
// tests/tools/make_test_packages.py: a PE file that also runs as a shell
// script, appending a line to $TALVO_TEST_PACKAGE_LOG (the count of its
// arguments, then " [arg]" for each) and exiting with
// $TALVO_TEST_PACKAGE_EXIT. Null when they cannot be made.
class TestPackages {
 public:
  static const TestPackages* Get();

  // "good", "unsigned", "ltd", "lower", "rogue", "expired", "noeku", and
  // the stamped ones: "stamped", "stamped_other", "stamped_late",
  // "stamped_foreign", "good_stamped" (see make_test_packages.py).
  std::filesystem::path Package(const std::string& name) const {
    return dir / (name + ".exe");
  }
  // While it lives, signatures chain to the packages' own root.
  std::unique_ptr<base::ScopedEnv> TrustRoot() const {
    return std::make_unique<base::ScopedEnv>("SSL_CERT_FILE",
                                             root_cert.c_str());
  }
  std::filesystem::path dir;
  std::filesystem::path root_cert;
};

}  // namespace platform

#endif  // PLATFORM_OS_TEST_TEST_PACKAGES_H_
