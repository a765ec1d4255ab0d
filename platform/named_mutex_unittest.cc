/*
 * Tests who can hold a NamedMutex. Two objects with one name are used in the owning thread, other
 * threads try through TryOnOtherThread, and another process holds it via fork and pipes. The last
 * test covers names and directories that Create refuses. Each test works in a fresh temporary
 * directory.
 */
#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "base/test/scoped_temp_dir.h"

namespace platform {
namespace {

// Tries on a new thread and waits for its answer. A successful try is released at once, so the
// mutex's state for the caller is unchanged.
NamedMutex::Result TryOnOtherThread(NamedMutex* mutex) {
  return std::async(std::launch::async, [mutex] {
           auto result = mutex->TryAcquire();
           if (result == NamedMutex::Result::kAcquired) mutex->Release();
           return result;
         }).get();
}

TEST(NamedMutexTest, RecursiveForTheOwnerBusyForOtherThreads) {
  base::ScopedTempDir dir;
  NamedMutex mutex("tauc_registry_mutex", dir.path());
  NamedMutex same_name("tauc_registry_mutex", dir.path());
  ASSERT_TRUE(mutex.Create());
  ASSERT_TRUE(same_name.Create());

  EXPECT_EQ(mutex.TryAcquire(), NamedMutex::Result::kAcquired);
  // A second object with the same name also acquires in the owning thread, so ownership follows
  // the thread, not the object.
  EXPECT_EQ(same_name.TryAcquire(), NamedMutex::Result::kAcquired);
  EXPECT_EQ(TryOnOtherThread(&same_name), NamedMutex::Result::kBusy);
  same_name.Release();
  // Still busy: |mutex|'s own hold remains after |same_name| was released, so each acquisition
  // needs its own release.
  EXPECT_EQ(TryOnOtherThread(&mutex), NamedMutex::Result::kBusy);
  mutex.Release();
  EXPECT_EQ(TryOnOtherThread(&mutex), NamedMutex::Result::kAcquired);
  // Releasing a mutex the thread does not own changes nothing.
  mutex.Release();
  EXPECT_EQ(mutex.TryAcquire(), NamedMutex::Result::kAcquired);
  mutex.Release();
}

TEST(NamedMutexTest, BusyWhileAnotherProcessHoldsIt) {
  base::ScopedTempDir dir;
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NamedMutex held("shared", dir.path());
    char byte = held.Create() && held.TryAcquire() == NamedMutex::Result::kAcquired ? 'y' : 'n';
    (void)!write(from_child[1], &byte, 1);
    (void)!read(to_child[0], &byte, 1);
    _exit(0);
  }
  // The child sends 'y' once it holds the mutex, then blocks reading until the parent writes. This
  // means the parent's try happens while the hold is certain.
  char byte = 0;
  ASSERT_EQ(read(from_child[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  NamedMutex mutex("shared", dir.path());
  ASSERT_TRUE(mutex.Create());
  EXPECT_EQ(mutex.TryAcquire(), NamedMutex::Result::kBusy);
  ASSERT_EQ(write(to_child[1], "x", 1), 1);
  waitpid(child, nullptr, 0);
  // The holder's end frees the mutex.
  EXPECT_EQ(mutex.TryAcquire(), NamedMutex::Result::kAcquired);
  mutex.Release();
  for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
}

TEST(NamedMutexTest, BadNamesOrPlacesCannotBeCreated) {
  base::ScopedTempDir dir;
  // A name with a slash, the empty name and a directory that does not exist are all refused.
  // TryAcquire after a failed Create reports kError.
  EXPECT_FALSE(NamedMutex("a/b", dir.path()).Create());
  EXPECT_FALSE(NamedMutex("", dir.path()).Create());
  NamedMutex nowhere("x", dir.path() / "missing");
  EXPECT_FALSE(nowhere.Create());
  EXPECT_EQ(nowhere.TryAcquire(), NamedMutex::Result::kError);
}

}  // namespace
}  // namespace platform
