#ifndef PLATFORM_OS_NAMED_MUTEX_H_
#define PLATFORM_OS_NAMED_MUTEX_H_

#include <filesystem>
#include <string>

namespace platform {

// A mutex shared by name between the processes of the user's session.
// Ownership is per thread and recursive: the owning thread may take it
// again, any other thread or process finds it busy. Nothing ever waits.
class NamedMutex {
 public:
  enum class Result { kAcquired, kBusy, kError };

  // |dir| holds the lock files; the default is the private runtime
  // directory.
  explicit NamedMutex(std::string name, std::filesystem::path dir = {});
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Opens the mutex, creating it when needed. False when it cannot be had.
  bool Create();
  bool is_valid() const { return id_ >= 0; }

  Result TryAcquire();
  // Gives up one level of the calling thread's ownership.
  void Release();

 private:
  std::string name_;
  std::filesystem::path dir_;
  int id_ = -1;  // Index of the process-wide entry for this name.
};

}  // namespace platform

#endif  // PLATFORM_OS_NAMED_MUTEX_H_
