#ifndef BASE_AT_EXIT_H_
#define BASE_AT_EXIT_H_

#include <functional>
#include <mutex>
#include <vector>

namespace base {

// The process-wide exit manager: callbacks registered while it lives run in
// reverse order when it is destroyed. Created first in main, destroyed last.
class AtExitManager {
 public:
  AtExitManager();
  ~AtExitManager();
  AtExitManager(const AtExitManager&) = delete;
  AtExitManager& operator=(const AtExitManager&) = delete;

  // False when no manager exists; the callback then never runs.
  static bool RegisterCallback(std::function<void()> callback);

 private:
  std::mutex lock_;
  std::vector<std::function<void()>> callbacks_;
  AtExitManager* previous_;
};

}  // namespace base

#endif  // BASE_AT_EXIT_H_
