/*
 * Tests the credential store against a private Secret Service keyring, and against a session in
 * which no service can be reached.
 */
#include "platform/net/credential_store.h"

#include <gtest/gtest.h>

#include "base/test/scoped_env.h"
#include "platform/os/test/private_keyring.h"

namespace platform {
namespace {

// A second Write to the same target replaces the first entry, and a Write to a longer target that
// starts with the same text leaves it alone, so Read returns the second user and password.
TEST(CredentialStoreTest, SavesReplacesAndReadsEntriesInThePrivateKeyring) {
  PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ok()) << "no private Secret Service";
  std::unique_ptr<CredentialStore> store = CreateCredentialStore();
  const std::string target = "TalvoSoftware_Autoupdate_http://127.0.0.1:3128/";
  std::string user, password;
  // A fresh private keyring holds nothing for the target, so Read must fail before any Write.
  EXPECT_FALSE(store->Read(target, &user, &password));

  ASSERT_TRUE(store->Write(target, "alice", "first secret"));
  ASSERT_TRUE(store->Write(target, "bob", "second secret"));
  ASSERT_TRUE(store->Write(target + "other", "carol", "third"));
  ASSERT_TRUE(store->Read(target, &user, &password));
  EXPECT_EQ(user, "bob");
  EXPECT_EQ(password, "second secret");
}

TEST(CredentialStoreTest, NoServiceMeansNothingReadOrSaved) {
  // With no session bus address and a runtime directory that does not exist, the store has no way
  // to reach a service.
  base::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  base::ScopedEnv runtime("XDG_RUNTIME_DIR", "/nonexistent");
  std::unique_ptr<CredentialStore> store = CreateCredentialStore();
  std::string user, password;
  EXPECT_FALSE(store->Write("t", "u", "p"));
  EXPECT_FALSE(store->Read("t", &user, &password));
}

}  // namespace
}  // namespace platform
