#ifndef BASE_JSON_PREF_STORE_H_
#define BASE_JSON_PREF_STORE_H_

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/json.h"
#include "base/task_runner.h"

namespace base {

// A JSON object kept in one file: read once, synchronously, when opened, and
// rewritten whole on every commit on |file_runner|'s thread, through a
// temporary file and a rename. A file that exists but cannot be read, or
// whose top level is not an object, makes the store read-only, so it is
// never overwritten with less than it held.
class JsonPrefStore {
 public:
  enum class ReadError {
    kNone,
    kNoFile,  // Missing: an empty, writable store.
    kAccessDenied,
    kReadFailed,
    kParseFailed,
    kNotAnObject,
  };

  JsonPrefStore(std::filesystem::path file,
                std::shared_ptr<TaskRunner> file_runner);
  ~JsonPrefStore();
  JsonPrefStore(const JsonPrefStore&) = delete;
  JsonPrefStore& operator=(const JsonPrefStore&) = delete;

  ReadError ReadPrefs();
  bool ReadOnly() const { return read_only_; }

  // Null when |key| is not a member.
  const Value* GetValue(const std::string& key) const;
  void SetValue(const std::string& key, Value value);
  void RemoveValue(const std::string& key);
  const Value& prefs() const { return prefs_; }

  // Schedules the write of the current contents; nothing on a read-only
  // store or when nothing changed. |reply|, when given, learns on the file
  // thread whether the file was written.
  void CommitPendingWrite(std::function<void(bool written)> reply = nullptr);

 private:
  std::filesystem::path file_;
  std::shared_ptr<TaskRunner> file_runner_;
  Value prefs_ = Value::object();
  bool read_only_ = false;
  bool dirty_ = false;
};

}  // namespace base

#endif  // BASE_JSON_PREF_STORE_H_
