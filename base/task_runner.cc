/*
 * Keeps one current runner per thread in a thread_local slot. GetCurrent reads the slot.
 * ScopedCurrentTaskRunner swaps a runner in and puts the previous one back, so nested scopes
 * unwind in reverse order.
 */
#include "base/task_runner.h"

namespace base {
namespace {

thread_local std::shared_ptr<TaskRunner> g_current_runner;

}  // namespace

TaskRunner::~TaskRunner() = default;

std::shared_ptr<TaskRunner> TaskRunner::GetCurrent() {
  return g_current_runner;
}

ScopedCurrentTaskRunner::ScopedCurrentTaskRunner(
    std::shared_ptr<TaskRunner> runner)
    : previous_(std::move(g_current_runner)) {
  g_current_runner = std::move(runner);
}

ScopedCurrentTaskRunner::~ScopedCurrentTaskRunner() {
  g_current_runner = std::move(previous_);
}

}  // namespace base
