#ifndef PLATFORM_OS_TEST_MUTEX_HOLDER_H_
#define PLATFORM_OS_TEST_MUTEX_HOLDER_H_

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace platform {

// Another process holding a named mutex until Release() or destruction.
class MutexHolderProcess {
 public:
  MutexHolderProcess() = default;
  ~MutexHolderProcess();
  MutexHolderProcess(const MutexHolderProcess&) = delete;
  MutexHolderProcess& operator=(const MutexHolderProcess&) = delete;

  // True once the other process owns the mutex.
  bool Hold(const std::string& name, const std::filesystem::path& dir);
  // Ends the other process, which frees the mutex.
  void Release();

 private:
  pid_t child_ = -1;
  int release_fd_ = -1;
};

}  // namespace platform

#endif  // PLATFORM_OS_TEST_MUTEX_HOLDER_H_
