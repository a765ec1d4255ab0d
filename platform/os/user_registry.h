#ifndef PLATFORM_OS_USER_REGISTRY_H_
#define PLATFORM_OS_USER_REGISTRY_H_

#include <filesystem>
#include <memory>
#include <string>

namespace platform {

// The current user's registry: named values (string bytes) under keys such
// as "Software\Talvo Software". Key paths and value names compare without
// regard to case and keep the case they were written with.
class UserRegistry {
 public:
  enum class Status { kOk, kNotFound, kAccessDenied, kError };
  enum class Access { kRead, kWrite, kReadWrite };

  // |code| is the system's number for the outcome, for log lines: 0 ok,
  // 2 not found, 5 access denied, 1009 a corrupt store, 1016 an I/O error.
  struct Result {
    Status status = Status::kOk;
    int code = 0;
    bool ok() const { return status == Status::kOk; }
  };

  virtual ~UserRegistry() = default;

  // Checks that the existing |key| can be used with |access|.
  virtual Result OpenKey(const std::string& key, Access access) = 0;
  // Creates |key| unless it exists.
  virtual Result CreateKey(const std::string& key) = 0;
  // Stores |bytes| as a string value of the existing |key|, exactly as given.
  virtual Result SetStringValue(const std::string& key,
                                const std::string& name,
                                const std::string& bytes) = 0;
  // kNotFound when the key or the value is missing.
  virtual Result QueryValue(const std::string& key,
                            const std::string& name,
                            std::string* bytes) = 0;
  virtual Result DeleteValue(const std::string& key,
                             const std::string& name) = 0;
};

// The registry kept in the hive file |hive|.
std::unique_ptr<UserRegistry> CreateUserRegistryAt(
    const std::filesystem::path& hive);
// The current user's own hive.
std::unique_ptr<UserRegistry> CreateUserRegistry();

}  // namespace platform

#endif  // PLATFORM_OS_USER_REGISTRY_H_
