/*
 * Checks that a second holder, in this process or a forked one, gets kSharingViolation while the
 * first holds the lock, and that links, another user's file or an unopenable path give kFailed.
 */
#include "platform/os/exclusive_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/test/scoped_temp_dir.h"

namespace platform {
namespace {

TEST(ExclusiveFileTest, SecondHolderSeesSharingViolationUntilFirstCloses) {
  base::ScopedTempDir dir;
  auto path = dir.path() / "prog.download.lock";
  ExclusiveFile first;
  ASSERT_EQ(first.Open(path), ExclusiveFile::Result::kOpened);
  EXPECT_TRUE(std::filesystem::exists(path));

  ExclusiveFile second;
  // Works inside one process because each Open makes its own open file description, which is what
  // flock locks.
  EXPECT_EQ(second.Open(path), ExclusiveFile::Result::kSharingViolation);
  EXPECT_FALSE(second.is_valid());

  first.Close();
  EXPECT_EQ(second.Open(path), ExclusiveFile::Result::kOpened);
}

TEST(ExclusiveFileTest, AnotherProcessSeesSharingViolation) {
  base::ScopedTempDir dir;
  auto path = dir.path() / "prog.metrics.lock";
  ExclusiveFile held;
  ASSERT_EQ(held.Open(path), ExclusiveFile::Result::kOpened);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ExclusiveFile other;
    // The child answers through its exit status, as its assertions would not reach the parent's
    // results.
    _exit(other.Open(path) == ExclusiveFile::Result::kSharingViolation ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ExclusiveFileTest, LinkOrAnotherUsersFileIsRefused) {
  base::ScopedTempDir dir;
  auto target = dir.path() / "target";
  ExclusiveFile file;
  ASSERT_EQ(file.Open(target), ExclusiveFile::Result::kOpened);
  file.Close();
  std::filesystem::create_symlink(target, dir.path() / "link.lock");
  EXPECT_EQ(file.Open(dir.path() / "link.lock"),
            ExclusiveFile::Result::kFailed);

  // Only root can chown the file away; the link check above has already run.
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to make a file of another user";
  ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
  EXPECT_EQ(file.Open(target), ExclusiveFile::Result::kFailed);
  EXPECT_FALSE(file.is_valid());
}

TEST(ExclusiveFileTest, UnopenableFileIsAPlainFailure) {
  ExclusiveFile file;
  EXPECT_EQ(file.Open("/nonexistent-dir/x.lock"),
            ExclusiveFile::Result::kFailed);
}

}  // namespace
}  // namespace platform
