#ifndef UPDATECHECKER_PROTOCOL_SCHEDULED_TASK_PREFERENCES_H_
#define UPDATECHECKER_PROTOCOL_SCHEDULED_TASK_PREFERENCES_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "base/json_pref_store.h"
#include "base/thread.h"

namespace talvo {

// The scheduled update task's values in "ScheduledTaskPreferences" in the
// browser's installation directory: the count of failed checks in a row and
// the check interval and server URL the server hands out. The directory of
// the first call is kept for the object's life.
class ScheduledTaskPreferences {
 public:
  static const char kFileName[];

  static ScheduledTaskPreferences* GetInstance();

  ScheduledTaskPreferences();
  ~ScheduledTaskPreferences();  // Pending writes complete first.
  ScheduledTaskPreferences(const ScheduledTaskPreferences&) = delete;
  ScheduledTaskPreferences& operator=(const ScheduledTaskPreferences&) = delete;

  // 0 when the count is missing or not an integer.
  int64_t GetTaskErrors(const std::filesystem::path& install_dir);
  // False, storing nothing, when the file cannot be written safely.
  bool SetTaskErrors(const std::filesystem::path& install_dir, int64_t count);
  bool SetCheckInterval(const std::filesystem::path& install_dir,
                        const std::string& value);
  bool SetServerUrl(const std::filesystem::path& install_dir,
                    const std::string& value);

  // Waits until the writes asked for so far are on disk.
  void FlushForTesting();

 private:
  base::JsonPrefStore* GetStore(const std::filesystem::path& install_dir);
  bool Set(const std::filesystem::path& install_dir,
           const std::string& key,
           base::Value value);

  std::filesystem::path dir_;
  base::Thread pool_;
  std::unique_ptr<base::JsonPrefStore> store_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_PROTOCOL_SCHEDULED_TASK_PREFERENCES_H_
