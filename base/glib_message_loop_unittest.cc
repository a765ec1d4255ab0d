/*
 * Checks that a GLib loop runs immediate tasks in posting order and that due delayed tasks queue
 * behind them. Also checks that a task posted from a task waits its turn, and that Thread names
 * its thread, drains on Stop and lets threads post to each other.
 */
#include "base/glib_message_loop.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "base/thread.h"

namespace base {
namespace {

TEST(GLibMessageLoopTest, TasksRunInPostingOrderAndDelayedOnesAfter) {
  auto loop = CreateMessageLoop(MessageLoopType::kDefault);
  auto runner = loop->task_runner();
  EXPECT_EQ(TaskRunner::GetCurrent(), runner);
  std::vector<std::string> order;
  // Posted before the immediate tasks but due after 5 ms, so the expected order puts it after
  // tasks 0 to 4.
  runner->PostDelayedTask([&] { order.push_back("delayed"); }, 5);
  for (int i = 0; i < 5; ++i)
    runner->PostTask([&order, i] { order.push_back(std::to_string(i)); });
  runner->PostDelayedTask(
      [&] {
        order.push_back("last");
        loop->Quit();
      },
      20);
  loop->Run();
  EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2", "3", "4", "delayed",
                                             "last"}));
}

TEST(GLibMessageLoopTest, TaskPostedFromItsOwnTaskRunsAfterEarlierOnes) {
  auto loop = CreateMessageLoop(MessageLoopType::kDefault);
  auto runner = loop->task_runner();
  std::vector<int> order;
  runner->PostTask([&] {
    order.push_back(1);
    // Posted while task 1 runs, so it queues behind task 2, which was already waiting.
    runner->PostTask([&] {
      order.push_back(3);
      loop->Quit();
    });
  });
  runner->PostTask([&] { order.push_back(2); });
  loop->Run();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ThreadTest, RunsPostedTasksOnItsOwnNamedThreadAndDrainsOnStop) {
  Thread thread("UIIPCThread");
  ASSERT_TRUE(thread.Start(MessageLoopType::kIO));
  std::promise<std::string> name;
  thread.task_runner()->PostTask([&] {
    // 16 bytes holds a Linux thread name of at most 15 characters plus the terminator.
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
    name.set_value(buffer);
  });
  EXPECT_EQ(name.get_future().get(), "UIIPCThread");
  int ran = 0;
  for (int i = 0; i < 100; ++i)
    thread.task_runner()->PostTask([&] { ++ran; });
  // The test expects Stop to return only after all 100 queued tasks have run, so ran is read
  // directly afterwards.
  thread.Stop();
  EXPECT_EQ(ran, 100);
  // Posting to a stopped thread is dropped, not a crash.
  thread.task_runner()->PostTask([&] { ++ran; });
  EXPECT_EQ(ran, 100);
}

TEST(ThreadTest, ThreadsPostToEachOther) {
  Thread first("first");
  Thread second("second");
  first.Start(MessageLoopType::kDefault);
  second.Start(MessageLoopType::kIO);
  std::promise<bool> done;
  first.task_runner()->PostTask([&] {
    EXPECT_TRUE(first.RunsTasksInCurrentSequence());
    second.task_runner()->PostTask([&] {
      done.set_value(second.RunsTasksInCurrentSequence() &&
                     !first.RunsTasksInCurrentSequence());
    });
  });
  EXPECT_TRUE(done.get_future().get());
}

}  // namespace
}  // namespace base
