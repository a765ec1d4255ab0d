#include "platform/os/user_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "base/file_util.h"
#include "base/test/scoped_temp_dir.h"

namespace platform {
namespace {

const char kKey[] = "Software\\Talvo Software";
using Status = UserRegistry::Status;

class UserRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hive_ = dir_.path() / "registry" / "HKEY_CURRENT_USER";
    registry_ = CreateUserRegistryAt(hive_);
  }
  base::ScopedTempDir dir_;
  std::filesystem::path hive_;
  std::unique_ptr<UserRegistry> registry_;
};

TEST_F(UserRegistryTest, MissingKeyAndValueAreNotFound) {
  std::string bytes = "stale";
  EXPECT_EQ(registry_->OpenKey(kKey, UserRegistry::Access::kRead).status,
            Status::kNotFound);
  EXPECT_EQ(registry_->OpenKey(kKey, UserRegistry::Access::kRead).code, 2);
  EXPECT_EQ(registry_->QueryValue(kKey, "UUID", &bytes).status,
            Status::kNotFound);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(registry_->SetStringValue(kKey, "UUID", "x").status,
            Status::kNotFound);
  ASSERT_TRUE(registry_->CreateKey(kKey).ok());
  EXPECT_EQ(registry_->QueryValue(kKey, "UUID", &bytes).status,
            Status::kNotFound);
  EXPECT_EQ(registry_->DeleteValue(kKey, "UUID").status, Status::kNotFound);
}

TEST_F(UserRegistryTest, ValuesKeepTheirExactBytesAndMatchWithoutCase) {
  ASSERT_TRUE(registry_->CreateKey(kKey).ok());
  ASSERT_TRUE(registry_->SetStringValue(kKey, "UUID", "abc").ok());
  ASSERT_TRUE(
      registry_->SetStringValue(kKey, "Terminated", std::string("abc\0", 4))
          .ok());
  std::string bytes;
  ASSERT_TRUE(
      registry_->QueryValue("software\\talvo software", "uuid", &bytes).ok());
  EXPECT_EQ(bytes, "abc");
  EXPECT_EQ(bytes.size(), 3u);
  ASSERT_TRUE(registry_->QueryValue(kKey, "Terminated", &bytes).ok());
  EXPECT_EQ(bytes, std::string("abc\0", 4));
  // Overwriting through another case keeps one value.
  ASSERT_TRUE(registry_->SetStringValue(kKey, "uUiD", "new").ok());
  ASSERT_TRUE(registry_->QueryValue(kKey, "UUID", &bytes).ok());
  EXPECT_EQ(bytes, "new");
  ASSERT_TRUE(registry_->DeleteValue(kKey, "UUID").ok());
  EXPECT_EQ(registry_->QueryValue(kKey, "uuid", &bytes).status,
            Status::kNotFound);

  struct stat info {};
  ASSERT_EQ(stat(hive_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Another registry object on the same hive sees the same values.
  ASSERT_TRUE(
      CreateUserRegistryAt(hive_)->QueryValue(kKey, "Terminated", &bytes).ok());
}

TEST_F(UserRegistryTest, CorruptHiveFailsEveryOperationAndIsKept) {
  // A value nested 20,000 deep beside our key: flat by design, so corrupt.
  const std::string deep =
      "{\"Software\\\\Talvo Software\": {}, \"x\": " + std::string(20000, '[') +
      std::string(20000, ']') + "}";
  for (const std::string& text :
       {std::string("{\"Software\\\\Talvo Software\": {\"UUID\":"),
        std::string("[]"),
        std::string(
            "{\"Software\\\\Talvo Software\": {\"UUID\": {\"data\": \"zz\"}}}"),
        deep,
        // The key names no set of values.
        std::string("{\"Software\\\\Talvo Software\": [0, 2]}"),
        // A readable start, then a NUL and bytes the parser would skip.
        std::string("{\"Software\\\\Talvo Software\": {}}\0\0{\"x\"", 38)}) {
    std::filesystem::create_directories(hive_.parent_path());
    std::ofstream(hive_, std::ios::trunc) << text;
    std::string bytes;
    bool value_only = text.find("zz") != std::string::npos;
    if (!value_only) {
      EXPECT_EQ(registry_->OpenKey(kKey, UserRegistry::Access::kRead).code,
                1009);
      EXPECT_EQ(registry_->CreateKey(kKey).code, 1009);
      EXPECT_EQ(registry_->DeleteValue(kKey, "UUID").code, 1009);
    }
    EXPECT_EQ(registry_->QueryValue(kKey, "UUID", &bytes).code, 1009)
        << text.substr(0, 60);
    std::string after;
    base::ReadFileToString(hive_, &after);
    EXPECT_EQ(after, text);
  }
}

// Creating a key that exists or storing the value a key already holds
// leaves the hive file as it was: the file is replaced only by a change.
TEST_F(UserRegistryTest, ChangesThatChangeNothingLeaveTheHiveAlone) {
  ASSERT_TRUE(registry_->CreateKey(kKey).ok());
  ASSERT_TRUE(registry_->SetStringValue(kKey, "UUID", "u").ok());
  // A second name keeps the file's inode from going to a replacement.
  std::filesystem::path held = dir_.path() / "held";
  std::filesystem::create_hard_link(hive_, held);
  auto replaced = [&] { return !std::filesystem::equivalent(hive_, held); };
  ASSERT_TRUE(registry_->CreateKey("software\\talvo software").ok());
  ASSERT_TRUE(registry_->SetStringValue(kKey, "UUID", "u").ok());
  EXPECT_FALSE(replaced());
  ASSERT_TRUE(registry_->SetStringValue(kKey, "UUID", "v").ok());
  EXPECT_TRUE(replaced());
  std::string bytes;
  ASSERT_TRUE(registry_->QueryValue(kKey, "UUID", &bytes).ok());
  EXPECT_EQ(bytes, "v");
}

// Runs |body| as a user who may not change the hive: root is not refused
// anything, so it gives up its rights in a child process first.
template <typename Body>
bool RunUnprivileged(Body body) {
  if (geteuid() != 0)
    return body();
  pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0)
      _exit(2);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(UserRegistryTest, HiveTheUserMayNotChangeIsAccessDenied) {
  ASSERT_TRUE(registry_->CreateKey(kKey).ok());
  ASSERT_TRUE(registry_->SetStringValue(kKey, "UUID", "u").ok());
  chmod(hive_.parent_path().c_str(), 0555);
  chmod(hive_.c_str(), 0444);
  chmod(dir_.path().c_str(), 0755);
  // The lock can be taken: the folder alone refuses the change.
  chmod((hive_.string() + ".lock").c_str(), 0666);
  std::string before;
  base::ReadFileToString(hive_, &before);
  EXPECT_TRUE(RunUnprivileged([this] {
    std::string bytes;
    return registry_->OpenKey(kKey, UserRegistry::Access::kRead).ok() &&
           registry_->QueryValue(kKey, "UUID", &bytes).ok() && bytes == "u" &&
           registry_->OpenKey(kKey, UserRegistry::Access::kReadWrite).code ==
               5 &&
           registry_->SetStringValue(kKey, "UUID", "x").status ==
               Status::kAccessDenied &&
           registry_->SetStringValue(kKey, "UUID", "u").status ==
               Status::kAccessDenied &&
           registry_->CreateKey(kKey).status == Status::kAccessDenied &&
           registry_->DeleteValue(kKey, "UUID").status == Status::kAccessDenied;
  }));
  std::string after;
  base::ReadFileToString(hive_, &after);
  EXPECT_EQ(after, before);
  chmod(hive_.parent_path().c_str(), 0700);
}

}  // namespace
}  // namespace platform
