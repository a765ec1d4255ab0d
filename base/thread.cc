#include "base/thread.h"

#include <pthread.h>

#include <future>

namespace base {

Thread::Thread(std::string name) : name_(std::move(name)) {}

Thread::~Thread() {
  Stop();
}

bool Thread::Start(MessageLoopType type) {
  if (thread_.joinable())
    return false;
  std::promise<void> started;
  auto ready = started.get_future();
  thread_ = std::thread([this, type, &started] {
    auto loop = CreateMessageLoop(type);
    loop_ = loop.get();
    runner_ = loop->task_runner();
    thread_id_ = std::this_thread::get_id();
    started.set_value();
    loop->Run();
    // The runner outlives the loop: later posts are dropped, not crashes.
  });
  ready.wait();
  // Thread names are limited to 15 bytes on Linux.
  pthread_setname_np(thread_.native_handle(), name_.substr(0, 15).c_str());
  return true;
}

void Thread::Stop() {
  if (!thread_.joinable())
    return;
  if (std::this_thread::get_id() == thread_.get_id())
    return;
  MessageLoop* loop = loop_;
  runner_->PostTask([loop] { loop->Quit(); });
  thread_.join();
}

bool Thread::RunsTasksInCurrentSequence() const {
  return thread_.joinable() && std::this_thread::get_id() == thread_id_;
}

}  // namespace base
