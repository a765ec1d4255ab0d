/*
 * Keeps a stack of exit managers linked through previous_, with g_top_manager pointing at the
 * newest. RegisterCallback appends to that top manager under its lock. Destroying a manager runs
 * its callbacks newest first, then restores the manager below it.
 */
#include "base/at_exit.h"

namespace base {
namespace {

AtExitManager* g_top_manager = nullptr;

}  // namespace

AtExitManager::AtExitManager() : previous_(g_top_manager) {
  g_top_manager = this;
}

AtExitManager::~AtExitManager() {
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard<std::mutex> guard(lock_);
    callbacks.swap(callbacks_);
  }
  for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it)
    (*it)();
  g_top_manager = previous_;
}

bool AtExitManager::RegisterCallback(std::function<void()> callback) {
  AtExitManager* manager = g_top_manager;
  if (!manager)
    return false;
  std::lock_guard<std::mutex> guard(manager->lock_);
  manager->callbacks_.push_back(std::move(callback));
  return true;
}

}  // namespace base
