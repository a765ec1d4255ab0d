#ifndef PLATFORM_OS_TEST_PRIVATE_KEYRING_H_
#define PLATFORM_OS_TEST_PRIVATE_KEYRING_H_

#include <string>

#include "base/test/child_process.h"
#include "base/test/scoped_temp_dir.h"

namespace platform {

// A Secret Service of the test's own: a session bus and an unlocked keyring
// in a temporary home, named in DBUS_SESSION_BUS_ADDRESS while it lives.
// The user's own keyring is never touched.
class PrivateKeyring {
 public:
  PrivateKeyring();
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  bool ok() const { return ok_; }
  const std::string& bus_address() const { return address_; }

 private:
  bool Start();

  base::ScopedTempDir home_;
  base::ChildProcess bus_;
  base::ChildProcess keyring_;
  std::string address_;
  std::string old_address_;
  bool had_address_ = false;
  bool ok_ = false;
};

}  // namespace platform

#endif  // PLATFORM_OS_TEST_PRIVATE_KEYRING_H_
