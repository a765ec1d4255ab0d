#ifndef UPDATECHECKER_PROTOCOL_GLOBAL_STORAGE_H_
#define UPDATECHECKER_PROTOCOL_GLOBAL_STORAGE_H_

#include <filesystem>
#include <memory>
#include <string>

#include "platform/os/named_mutex.h"
#include "platform/os/user_registry.h"

namespace talvo {

// Per-user named text values shared between processes: kept in the user's
// registry under "Software\Talvo Software", and in the JSON file
// "au_global_storage" when the registry refuses access or once that file
// exists. A named mutex serialises access; nothing ever waits for it.
class GlobalStorage {
 public:
  static const char kRegistryKey[];
  static const char kMutexName[];
  static const char kFallbackFileName[];

  // The process's instance, over the user's own registry.
  static GlobalStorage* GetInstance();

  // Probes |registry| once, now.
  GlobalStorage(std::unique_ptr<platform::UserRegistry> registry,
                std::unique_ptr<platform::NamedMutex> mutex);
  virtual ~GlobalStorage();
  GlobalStorage(const GlobalStorage&) = delete;
  GlobalStorage& operator=(const GlobalStorage&) = delete;

  // Sets the fallback directory and copies a fallback file's values into the
  // registry.
  virtual void Initialize(const std::filesystem::path& directory);
  // Stores |value| under |name|; an empty value deletes the name.
  virtual int SetValue(const std::string& name, const std::string& value);
  virtual int GetValue(const std::string& name, std::string* value);

  bool registry_denied() const { return registry_denied_; }
  const std::filesystem::path& fallback_path() const { return fallback_path_; }

 private:
  // AU_OK with the mutex held, else the result to return.
  int AcquireMutex(bool log_failures);
  bool FallbackFileExists() const;
  bool WriteFallback(const std::string& name, const std::string& value);
  int ReadFallback(const std::string& name, std::string* value);
  int WriteRegistry(const std::string& name, const std::string& value);
  int ReadRegistry(const std::string& name, std::string* value);

  std::unique_ptr<platform::UserRegistry> registry_;
  std::unique_ptr<platform::NamedMutex> mutex_;
  std::filesystem::path fallback_path_;
  bool probed_ = false;
  bool registry_denied_ = false;
  bool registry_written_ = false;
  bool migrating_ = false;
};

}  // namespace talvo

#endif  // UPDATECHECKER_PROTOCOL_GLOBAL_STORAGE_H_
