/*
 * Tests NamedMutex ownership: recursion for the owning thread, busy answers for other threads and
 * processes, release when an owning thread ends, and refusal of bad names and places.
 */
#include "platform/os/named_mutex.h"

#include <gtest/gtest.h>
#include <future>
#include <thread>

#include "base/test/scoped_temp_dir.h"
#include "platform/os/test/mutex_holder.h"

namespace platform {
namespace {

// Makes one try on a separate thread and releases at once on success, so the probe leaves the
// caller's ownership as it was.
NamedMutex::Result TryOnOtherThread(NamedMutex* mutex) {
  return std::async(std::launch::async,
                    [mutex] {
                      auto result = mutex->TryAcquire();
                      if (result == NamedMutex::Result::kAcquired)
                        mutex->Release();
                      return result;
                    })
      .get();
}

TEST(NamedMutexTest, RecursiveForTheOwnerBusyForOtherThreads) {
  base::ScopedTempDir dir;
  NamedMutex mutex("tauc_registry_mutex", dir.path());
  // The same name and directory give the same lock path, so both objects share one table entry and
  // one ownership count.
  NamedMutex same_name("tauc_registry_mutex", dir.path());
  ASSERT_TRUE(mutex.Create());
  ASSERT_TRUE(same_name.Create());

  EXPECT_EQ(mutex.TryAcquire(), NamedMutex::Result::kAcquired);
  // The depth is now two on this thread, counted across both objects.
  EXPECT_EQ(same_name.TryAcquire(), NamedMutex::Result::kAcquired);
  EXPECT_EQ(TryOnOtherThread(&same_name), NamedMutex::Result::kBusy);
  same_name.Release();
  // One release leaves a depth of one, so other threads still find it busy.
  EXPECT_EQ(TryOnOtherThread(&mutex), NamedMutex::Result::kBusy);
  mutex.Release();
  EXPECT_EQ(TryOnOtherThread(&mutex), NamedMutex::Result::kAcquired);
  // Releasing a mutex the thread does not own changes nothing.
  mutex.Release();
  EXPECT_EQ(mutex.TryAcquire(), NamedMutex::Result::kAcquired);
  mutex.Release();
}

TEST(NamedMutexTest, MutexOfAnEndedThreadGoesToTheNextTaker) {
  base::ScopedTempDir dir;
  NamedMutex mutex("tauc_registry_mutex", dir.path());
  ASSERT_TRUE(mutex.Create());
  std::thread([&mutex] {
    ASSERT_EQ(mutex.TryAcquire(), NamedMutex::Result::kAcquired);
    ASSERT_EQ(mutex.TryAcquire(), NamedMutex::Result::kAcquired);
  }).join();  // Ends holding it twice.
  // When the thread ended, its exit hook dropped both levels and the file lock, so this thread
  // takes the mutex afresh at depth one.
  EXPECT_EQ(mutex.TryAcquire(), NamedMutex::Result::kAcquired);
  EXPECT_EQ(TryOnOtherThread(&mutex), NamedMutex::Result::kBusy);
  mutex.Release();
  EXPECT_EQ(TryOnOtherThread(&mutex), NamedMutex::Result::kAcquired);
}

TEST(NamedMutexTest, BusyWhileAnotherProcessHoldsIt) {
  base::ScopedTempDir dir;
  NamedMutex mutex("shared", dir.path());
  // This process has the mutex open before the holder forks from it.
  ASSERT_TRUE(mutex.Create());
  // The holder locks the same file from another process. This process's non-blocking flock then
  // fails with EWOULDBLOCK, which is read as busy.
  MutexHolderProcess holder;
  ASSERT_TRUE(holder.Hold("shared", dir.path()));
  EXPECT_EQ(mutex.TryAcquire(), NamedMutex::Result::kBusy);
  // The holder's end frees the mutex.
  holder.Release();
  EXPECT_EQ(mutex.TryAcquire(), NamedMutex::Result::kAcquired);
  mutex.Release();
}

TEST(NamedMutexTest, BadNamesOrPlacesCannotBeCreated) {
  base::ScopedTempDir dir;
  // A name with a slash, or an empty name, is refused before any file is opened.
  EXPECT_FALSE(NamedMutex("a/b", dir.path()).Create());
  EXPECT_FALSE(NamedMutex("", dir.path()).Create());
  // The directory does not exist, so open fails and id_ stays -1. TryAcquire then answers error.
  NamedMutex nowhere("x", dir.path() / "missing");
  EXPECT_FALSE(nowhere.Create());
  EXPECT_EQ(nowhere.TryAcquire(), NamedMutex::Result::kError);
}

}  // namespace
}  // namespace platform
