/*
 * Drives JsonPrefStore against a real file in a temporary directory, with a worker thread as the
 * file runner. Each test opens the store through WithStore, changes it and commits. Once the
 * worker has stopped, it checks the file's text, its mode and the directory's contents.
 */
#include "base/json_pref_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "base/file_util.h"
#include "base/test/scoped_temp_dir.h"
#include "base/thread.h"

namespace base {
namespace {

class JsonPrefStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { file_ = dir_.path() / "prefs"; }

  // Opens a store, lets |body| use it, and closes it; writes are complete
  // when this returns.
  template <typename Body>
  JsonPrefStore::ReadError WithStore(Body body) {
    Thread worker("PrefsWorker");
    worker.Start(MessageLoopType::kDefault);
    auto store = std::make_unique<JsonPrefStore>(file_, worker.task_runner());
    auto error = store->ReadPrefs();
    body(store.get());
    worker.Stop();
    return error;
  }

  std::string FileText() const {
    std::string text;
    ReadFileToString(file_, &text);
    return text;
  }

  ScopedTempDir dir_;
  std::filesystem::path file_;
};

TEST_F(JsonPrefStoreTest, MissingFileIsAnEmptyWritableStore) {
  auto error = WithStore([](JsonPrefStore* store) {
    EXPECT_FALSE(store->ReadOnly());
    EXPECT_EQ(store->GetValue("GS"), nullptr);
    store->SetValue("GS", Value{{"UUID", "u-1"}});
    store->SetValue("A", 1);
    store->CommitPendingWrite();
  });
  EXPECT_EQ(error, JsonPrefStore::ReadError::kNoFile);
  // Written compact with members sorted by name, so "A" comes before "GS".
  EXPECT_EQ(FileText(), R"({"A":1,"GS":{"UUID":"u-1"}})");
  struct stat info {};
  ASSERT_EQ(stat(file_.c_str(), &info), 0);
  // The atomic write creates the file with mode 0600.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(JsonPrefStoreTest, ReadsKeepsOtherMembersAndRemoves) {
  std::ofstream(file_) << R"({"keep":[1,2],"TaskErrors":2})";
  WithStore([](JsonPrefStore* store) {
    ASSERT_NE(store->GetValue("TaskErrors"), nullptr);
    EXPECT_EQ(*store->GetValue("TaskErrors"), 2);
    store->SetValue("TaskErrors", 3);
    // Removing an absent key changes nothing; the earlier SetValue alone makes the store dirty.
    store->RemoveValue("missing");
    store->CommitPendingWrite();
  });
  // Byte order puts uppercase "TaskErrors" before lowercase "keep", and the untouched member
  // survives the rewrite.
  EXPECT_EQ(FileText(), R"({"TaskErrors":3,"keep":[1,2]})");
  WithStore([](JsonPrefStore* store) {
    store->RemoveValue("keep");
    store->CommitPendingWrite();
  });
  EXPECT_EQ(FileText(), R"({"TaskErrors":3})");
}

TEST_F(JsonPrefStoreTest, UnreadableOrWrongShapeFilesAreReadOnlyAndKept) {
  // Twenty thousand nested arrays, far past kMaxJsonDepth, inside an otherwise valid object.
  const std::string deep = "{\"GS\": {}, \"x\": " + std::string(20000, '[') +
                           std::string(20000, ']') + "}";
  struct Case {
    const char* text;
    JsonPrefStore::ReadError error;
  } cases[] = {
      {"{\"GS\": {\"UUID\": \"u\"", JsonPrefStore::ReadError::kParseFailed},
      {"[1,2,3]", JsonPrefStore::ReadError::kNotAnObject},
      {"\"text\"", JsonPrefStore::ReadError::kNotAnObject},
      {"", JsonPrefStore::ReadError::kParseFailed},
      {deep.c_str(), JsonPrefStore::ReadError::kParseFailed},
  };
  for (const auto& c : cases) {
    std::ofstream(file_, std::ios::trunc) << c.text;
    auto error = WithStore([](JsonPrefStore* store) {
      EXPECT_TRUE(store->ReadOnly());
      store->SetValue("GS", Value::object());
      store->CommitPendingWrite();
    });
    EXPECT_EQ(error, c.error) << c.text;
    // The text is byte for byte what was there before, so the SetValue and commit on a read-only
    // store wrote nothing.
    EXPECT_EQ(FileText(), c.text);
  }
  // A directory where the file should be cannot be read either.
  std::filesystem::remove(file_);
  std::filesystem::create_directory(file_);
  auto error =
      WithStore([](JsonPrefStore* store) { EXPECT_TRUE(store->ReadOnly()); });
  // A directory fails as a read error, not as a missing file, so this store is read-only too.
  EXPECT_EQ(error, JsonPrefStore::ReadError::kReadFailed);
}

TEST_F(JsonPrefStoreTest, CommitLeavesNoTemporaryFiles) {
  // Five stores in turn, each with its own worker, rewrite the same file.
  for (int i = 0; i < 5; ++i) {
    WithStore([i](JsonPrefStore* store) {
      store->SetValue("n", i);
      store->CommitPendingWrite();
    });
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    (void)entry;
    ++files;
  }
  // Only the prefs file remains, so no commit left a temporary file behind, and the last store's
  // value is in it.
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(FileText(), R"({"n":4})");
}

}  // namespace
}  // namespace base
