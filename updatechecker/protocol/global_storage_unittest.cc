/*
 * Tests GlobalStorage against three helpers: a registry kept in a temporary hive file, a
 * DeniedRegistry that refuses and counts each call, and a named mutex in the temporary directory.
 * The fixture helpers build a storage and call Initialize with the profile directory. Its fallback
 * file is therefore profile_/au_global_storage, and any file a test writes first is migrated or
 * read. Checks read the hive and the file back through a fresh registry object and FileText, so
 * they see what actually reached disk.
 */
#include "updatechecker/protocol/global_storage.h"

#include <gtest/gtest.h>
#include <fstream>
#include <future>

#include "base/file_util.h"
#include "base/test/file_text.h"
#include "base/test/log_capture.h"
#include "base/test/scoped_temp_dir.h"
#include "platform/os/test/mutex_holder.h"
#include "updatechecker/net/result_codes.h"

namespace talvo {
namespace {

using base::FileText;

// Same text as GlobalStorage::kRegistryKey, so direct registry reads hit the key the storage
// writes.
const char kKey[] = "Software\\Talvo Software";
using Status = platform::UserRegistry::Status;

// A registry that refuses every access, as one the user may not write.
class DeniedRegistry : public platform::UserRegistry {
 public:
  // |calls| counts every method call, which lets a test show that nothing after the constructor's
  // probe reaches the registry.
  explicit DeniedRegistry(int* calls) : calls_(calls) {}
  Result OpenKey(const std::string&, Access) override { return Deny(); }
  Result CreateKey(const std::string&) override { return Deny(); }
  Result SetStringValue(const std::string&,
                        const std::string&,
                        const std::string&) override {
    return Deny();
  }
  Result QueryValue(const std::string&,
                    const std::string&,
                    std::string*) override {
    return Deny();
  }
  Result DeleteValue(const std::string&, const std::string&) override {
    return Deny();
  }

 private:
  Result Deny() {
    ++*calls_;
    // kAccessDenied is the status the GlobalStorage constructor treats as denial.
    return {Status::kAccessDenied, 5};
  }
  int* calls_;
};

class GlobalStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hive_ = dir_.path() / "hive";
    profile_ = dir_.path() / "profile";
    std::filesystem::create_directories(profile_);
    fallback_ = profile_ / "au_global_storage";
  }

  // Same name and directory as the holder in the busy test, so storage mutexes and the test's own
  // holds contend for one mutex.
  std::unique_ptr<platform::NamedMutex> Mutex() const {
    return std::make_unique<platform::NamedMutex>("tauc_registry_mutex",
                                                  dir_.path());
  }
  // The hive file need not exist yet; unless a test wrote a fallback file first, Initialize
  // migrates nothing.
  std::unique_ptr<GlobalStorage> RegistryStorage() {
    auto storage = std::make_unique<GlobalStorage>(
        platform::CreateUserRegistryAt(hive_), Mutex());
    storage->Initialize(profile_);
    return storage;
  }
  std::unique_ptr<GlobalStorage> DeniedStorage() {
    auto storage = std::make_unique<GlobalStorage>(
        std::make_unique<DeniedRegistry>(&registry_calls_), Mutex());
    storage->Initialize(profile_);
    return storage;
  }
  // Reads raw bytes through a fresh registry, bypassing the storage's NUL cut; the query's status
  // is ignored, and later checks rely on an absent value reading as empty.
  std::string RegistryBytes(const std::string& name) {
    std::string bytes;
    platform::CreateUserRegistryAt(hive_)->QueryValue(kKey, name, &bytes);
    return bytes;
  }
  void WriteFallback(const std::string& text) {
    std::ofstream(fallback_) << text;
  }

  base::ScopedTempDir dir_;
  std::filesystem::path hive_, profile_, fallback_;
  int registry_calls_ = 0;
};

TEST_F(GlobalStorageTest, RegistryRoundTrips) {
  auto storage = RegistryStorage();
  EXPECT_FALSE(storage->registry_denied());
  std::string value = "stale";
  EXPECT_EQ(storage->GetValue("UUID", &value), AU_OK);
  EXPECT_EQ(value, "");
  // Deleting when the key does not even exist succeeds and creates nothing.
  EXPECT_EQ(storage->SetValue("UUID", ""), AU_OK);
  EXPECT_FALSE(std::filesystem::exists(hive_));

  EXPECT_EQ(storage->SetValue("ATTEMPTS", "3"), AU_OK);
  EXPECT_EQ(storage->SetValue("UUID", "abc"), AU_OK);
  // Three bytes for "abc" shows the value is stored without a trailing NUL.
  EXPECT_EQ(RegistryBytes("UUID").size(), 3u);
  EXPECT_EQ(storage->GetValue("UUID", &value), AU_OK);
  EXPECT_EQ(value, "abc");
  EXPECT_EQ(storage->SetValue("UUID", "changed"), AU_OK);
  EXPECT_EQ(storage->GetValue("UUID", &value), AU_OK);
  EXPECT_EQ(value, "changed");
  EXPECT_EQ(storage->SetValue("UUID", ""), AU_OK);
  EXPECT_EQ(storage->GetValue("UUID", &value), AU_OK);
  EXPECT_EQ(value, "");
  EXPECT_EQ(storage->GetValue("ATTEMPTS", &value), AU_OK);
  EXPECT_EQ(value, "3");
  // Registry mode never creates the fallback file.
  EXPECT_FALSE(std::filesystem::exists(fallback_));
}

// A value written with a trailing NUL by another writer is read back cut at that NUL.
TEST_F(GlobalStorageTest, ReadsValuesWrittenWithATerminator) {
  auto registry = platform::CreateUserRegistryAt(hive_);
  ASSERT_TRUE(registry->CreateKey(kKey).ok());
  ASSERT_TRUE(
      registry->SetStringValue(kKey, "LUT", std::string("abc\0", 4)).ok());
  std::string value;
  EXPECT_EQ(RegistryStorage()->GetValue("LUT", &value), AU_OK);
  EXPECT_EQ(value, "abc");
}

// Rejected names touch nothing, not even the hive, and GetValue empties |value| before rejecting.
TEST_F(GlobalStorageTest, ArgumentChecks) {
  auto storage = RegistryStorage();
  std::string value = "stale";
  EXPECT_EQ(storage->SetValue("", "x"), AU_INVALID_ARGUMENT);
  EXPECT_EQ(storage->GetValue("", &value), AU_INVALID_ARGUMENT);
  EXPECT_EQ(value, "");
  EXPECT_EQ(storage->GetValue("UUID", nullptr), AU_INVALID_ARGUMENT);
  EXPECT_FALSE(std::filesystem::exists(hive_));
}

TEST_F(GlobalStorageTest, DeniedRegistryReadsTheFallbackFile) {
  struct Case {
    const char* file;  // Null: no file.
    int result;
    const char* value;
  } cases[] = {
      {nullptr, AU_OK, ""},
      {R"({"other":1})", AU_OK, ""},
      {R"({"GS":{}})", AU_ERROR, ""},
      {R"({"GS":{"UUID":5}})", AU_ERROR, ""},
      {R"({"GS":[]})", AU_ERROR, ""},
      {R"({"GS":{"UUID":"u-1"}})", AU_OK, "u-1"},
  };
  // Each case starts from no file and a fresh storage. No file, or a file without GS, reads as
  // empty success. A GS object lacking the name, a number under the name, or a GS array is an
  // error. Only {"GS":{"UUID":"u-1"}} yields the value.
  for (const auto& c : cases) {
    std::filesystem::remove(fallback_);
    if (c.file)
      WriteFallback(c.file);
    auto storage = DeniedStorage();
    EXPECT_TRUE(storage->registry_denied());
    std::string value = "stale";
    EXPECT_EQ(storage->GetValue("UUID", &value), c.result)
        << (c.file ? c.file : "none");
    EXPECT_EQ(value, c.value);
  }
}

// The existing "keep" entry survives, and LUT, set and then emptied, is erased. The call count
// staying at its post-probe value shows denied mode never touches the registry.
TEST_F(GlobalStorageTest, DeniedRegistryWritesOnlyTheFallbackFile) {
  WriteFallback(R"({"keep":true})");
  auto storage = DeniedStorage();
  int probe_calls = registry_calls_;
  EXPECT_EQ(storage->SetValue("UUID", "u-1"), AU_OK);
  EXPECT_EQ(storage->SetValue("LUT", "l-1"), AU_OK);
  EXPECT_EQ(storage->SetValue("LUT", ""), AU_OK);
  EXPECT_EQ(FileText(fallback_), R"({"GS":{"UUID":"u-1"},"keep":true})");
  std::string value;
  EXPECT_EQ(storage->GetValue("UUID", &value), AU_OK);
  EXPECT_EQ(value, "u-1");
  EXPECT_EQ(registry_calls_, probe_calls);
}

TEST_F(GlobalStorageTest, BrokenFallbackFileFailsTheWriteAndIsKept) {
  // Truncated JSON, a GS string and a top-level array are each refused before anything is set. The
  // write fails and logs once, and the file text stays exactly as written.
  for (const char* text : {R"({"GS":{"UUID":"u")", R"({"GS":"text"})", "[]"}) {
    WriteFallback(text);
    auto storage = DeniedStorage();
    base::LogCapture capture;
    EXPECT_EQ(storage->SetValue("ATTEMPTS", "1"), AU_ERROR) << text;
    EXPECT_EQ(capture.Count("[AU] GS: Writing to a fallback storage failed"),
              1u);
    EXPECT_EQ(FileText(fallback_), text);
    std::filesystem::remove(fallback_);
  }
}

// LUT holds a number, so only UUID reaches the registry, and the file is left byte for byte.
TEST_F(GlobalStorageTest, MigrationCopiesOnlyStringsAndLeavesTheFile) {
  const std::string file = R"({"GS":{"LUT":5,"UUID":"u-1"},"x":1})";
  WriteFallback(file);
  auto storage = RegistryStorage();
  EXPECT_EQ(RegistryBytes("UUID"), "u-1");
  std::string bytes;
  EXPECT_EQ(platform::CreateUserRegistryAt(hive_)
                ->QueryValue(kKey, "LUT", &bytes)
                .status,
            Status::kNotFound);
  EXPECT_EQ(FileText(fallback_), file);

  // From now on both stores take every write.
  EXPECT_EQ(storage->SetValue("ATTEMPTS", "7"), AU_OK);
  EXPECT_EQ(RegistryBytes("ATTEMPTS"), "7");
  EXPECT_EQ(FileText(fallback_),
            R"({"GS":{"ATTEMPTS":"7","LUT":5,"UUID":"u-1"},"x":1})");
  // Emptying a name erases it from the file's GS object and deletes it from the registry, while
  // other file entries such as LUT stay.
  EXPECT_EQ(storage->SetValue("UUID", ""), AU_OK);
  EXPECT_EQ(FileText(fallback_), R"({"GS":{"ATTEMPTS":"7","LUT":5},"x":1})");
  EXPECT_EQ(RegistryBytes("UUID"), "");
}

// The hive holds truncated JSON. Creating the key fails and is logged with the registry's code, a
// read reports AU_ERROR rather than an empty value, and the hive file is not overwritten.
TEST_F(GlobalStorageTest, CorruptHiveFailsWithoutLosingIt) {
  std::filesystem::create_directories(hive_.parent_path());
  std::ofstream(hive_) << "{\"Software\\\\Talvo Software\":";
  auto storage = RegistryStorage();
  base::LogCapture capture;
  EXPECT_EQ(storage->SetValue("UUID", "u"), AU_ERROR);
  EXPECT_EQ(capture.Count("[AU] GS: Creating reg key failed with: 1009"), 1u);
  std::string value;
  EXPECT_EQ(storage->GetValue("UUID", &value), AU_ERROR);
  EXPECT_EQ(FileText(hive_), "{\"Software\\\\Talvo Software\":");
}

// A holder in another process makes both calls return AU_BUSY at once. Only SetValue logs, so
// exactly one message appears, and the busy read still empties |value|.
TEST_F(GlobalStorageTest, BusyAtOnceWhileAnotherProcessHoldsTheMutex) {
  auto storage = RegistryStorage();
  ASSERT_EQ(storage->SetValue("UUID", "u"), AU_OK);
  platform::MutexHolderProcess holder;
  ASSERT_TRUE(holder.Hold("tauc_registry_mutex", dir_.path()));

  base::LogCapture capture;
  std::string value = "stale";
  EXPECT_EQ(storage->GetValue("UUID", &value), AU_BUSY);
  EXPECT_EQ(value, "");
  EXPECT_EQ(storage->SetValue("UUID", "v"), AU_BUSY);
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{
                "[AU] GS: Couldn't get hold on an access mutex"});

  // Once the holder lets go, the value written earlier is readable again.
  holder.Release();
  EXPECT_EQ(storage->GetValue("UUID", &value), AU_OK);
  EXPECT_EQ(value, "u");
}

// The test thread holds the mutex through its own object, yet the storage's calls on that thread
// succeed. The storage's release after each call does not end the test's hold, since a second
// thread still gets AU_BUSY from both calls.
TEST_F(GlobalStorageTest, OwningThreadReentersOtherThreadsAreBusy) {
  auto storage = RegistryStorage();
  auto held = Mutex();
  ASSERT_TRUE(held->Create());
  ASSERT_EQ(held->TryAcquire(), platform::NamedMutex::Result::kAcquired);
  EXPECT_EQ(storage->SetValue("UUID", "mine"), AU_OK);
  std::string value;
  EXPECT_EQ(storage->GetValue("UUID", &value), AU_OK);
  EXPECT_EQ(value, "mine");
  auto other = std::async(std::launch::async, [&] {
    std::string seen;
    return std::make_pair(storage->GetValue("UUID", &seen),
                          storage->SetValue("UUID", "x"));
  });
  EXPECT_EQ(other.get(), std::make_pair(int{AU_BUSY}, int{AU_BUSY}));
  held->Release();
}

}  // namespace
}  // namespace talvo
