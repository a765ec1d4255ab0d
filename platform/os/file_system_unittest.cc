#include "platform/os/file_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "base/test/scoped_env.h"
#include "base/test/scoped_temp_dir.h"

namespace platform {
namespace {

// A $TMPDIR the run could not use would stop it: the system's own serves.
TEST(FileSystemTest, TempDirFollowsTmpdirWhenItIsUsable) {
  base::ScopedTempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  std::filesystem::create_directory(dir.path() / "locked");
  chmod((dir.path() / "locked").c_str(), 0500);
  bool root = geteuid() == 0;  // Root writes in a directory of mode 0500.
  // Each case is a TMPDIR value and the directory expected for it.
  struct Case {
    std::string tmpdir;
    std::string expected;
  } cases[] = {
      {dir.path().string(), dir.path().string()},
      {(dir.path() / "missing").string(), "/tmp"},
      {(dir.path() / "file").string(), "/tmp"},
      {(dir.path() / "locked").string(),
       root ? (dir.path() / "locked").string() : "/tmp"},
      {"relative/dir", "/tmp"},
      {"", "/tmp"},
  };
  for (const Case& c : cases) {
    // Set within one iteration's scope; the nullptr after the loop checks the unset case.
    base::ScopedEnv tmpdir("TMPDIR", c.tmpdir.c_str());
    EXPECT_EQ(GetTempDir(), c.expected) << c.tmpdir;
  }
  base::ScopedEnv tmpdir("TMPDIR", nullptr);
  EXPECT_EQ(GetTempDir(), "/tmp");
}

TEST(FileSystemTest, UniqueDirectoriesArePrivateAndDistinct) {
  base::ScopedTempDir parent;
  std::filesystem::path first, second;
  ASSERT_TRUE(CreateUniqueDirectory(parent.path(), "scoped_dir", &first));
  ASSERT_TRUE(CreateUniqueDirectory(parent.path(), "scoped_dir", &second));
  EXPECT_NE(first, second);
  EXPECT_EQ(first.parent_path(), parent.path());
  // rfind from position 0 returns 0 only when the name starts with the prefix.
  EXPECT_EQ(first.filename().string().rfind("scoped_dir", 0), 0u);
  struct stat info {};
  ASSERT_EQ(stat(first.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  std::filesystem::path none;
  // mkdtemp makes no missing parents.
  EXPECT_FALSE(CreateUniqueDirectory(parent.path() / "missing", "x", &none));
}

TEST(FileSystemTest, RecursiveDeleteRemovesLinksWithoutFollowingThem) {
  base::ScopedTempDir root;
  auto keep = root.path() / "keep";
  auto doomed = root.path() / "doomed";
  std::filesystem::create_directories(keep);
  std::filesystem::create_directories(doomed / "a" / "b");
  std::ofstream(keep / "precious") << "data";
  std::ofstream(doomed / "a" / "b" / "file") << "x";
  // The link inside the doomed tree points at keep, whose file must outlive the delete.
  std::filesystem::create_directory_symlink(keep, doomed / "link");

  EXPECT_TRUE(DeletePathRecursively(doomed));
  EXPECT_FALSE(std::filesystem::exists(doomed));
  EXPECT_TRUE(std::filesystem::exists(keep / "precious"));
  EXPECT_FALSE(DeletePathRecursively(""));
}

}  // namespace
}  // namespace platform
