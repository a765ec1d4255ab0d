/*
 * Holds one JSON object in memory for a file and writes it back on demand. ReadPrefs must come
 * first: it resets the contents and makes the store read-only on any failure except a missing
 * file. SetValue and RemoveValue set the dirty flag only when the object really changed.
 * CommitPendingWrite turns the object into text on the calling thread and posts only the file
 * write to the file runner.
 */
#include "base/json_pref_store.h"

#include <cstring>

#include "base/file_util.h"
#include "base/logging.h"

namespace base {

JsonPrefStore::JsonPrefStore(std::filesystem::path file,
                             std::shared_ptr<TaskRunner> file_runner)
    : file_(std::move(file)), file_runner_(std::move(file_runner)) {}

JsonPrefStore::~JsonPrefStore() = default;

JsonPrefStore::ReadError JsonPrefStore::ReadPrefs() {
  // Reset first, so a re-read that fails leaves an empty object, never the old one.
  prefs_ = Value::object();
  read_only_ = false;
  std::string text;
  switch (ReadFileToString(file_, &text)) {
    case ReadFileResult::kNotFound:
      return ReadError::kNoFile;
    case ReadFileResult::kAccessDenied:
      read_only_ = true;
      return ReadError::kAccessDenied;
    case ReadFileResult::kError:
      read_only_ = true;
      return ReadError::kReadFailed;
    case ReadFileResult::kOk:
      break;
  }
  std::optional<Value> value = ParseJson(text);
  if (!value) {
    read_only_ = true;
    return ReadError::kParseFailed;
  }
  if (!value->is_object()) {
    read_only_ = true;
    return ReadError::kNotAnObject;
  }
  prefs_ = std::move(*value);
  return ReadError::kNone;
}

const Value* JsonPrefStore::GetValue(const std::string& key) const {
  auto it = prefs_.find(key);
  return it == prefs_.end() ? nullptr : &*it;
}

void JsonPrefStore::SetValue(const std::string& key, Value value) {
  auto it = prefs_.find(key);
  // An equal value leaves the store clean, so no write is scheduled.
  if (it != prefs_.end() && *it == value)
    return;
  prefs_[key] = std::move(value);
  dirty_ = true;
}

void JsonPrefStore::RemoveValue(const std::string& key) {
  if (prefs_.erase(key) > 0)
    dirty_ = true;
}

void JsonPrefStore::CommitPendingWrite(std::function<void(bool)> reply) {
  if (read_only_ || !dirty_) {
    if (reply)
      reply(!read_only_);
    return;
  }
  // Cleared before posting, so a failed write is not retried until the next change.
  dirty_ = false;
  std::string data = WriteJson(prefs_);
  std::filesystem::path file = file_;
  file_runner_->PostTask([file, data, reply] {
    int error = 0;
    bool written = WriteFileAtomically(file, data, 0600, &error);
    if (!written) {
      LOG(ERROR) << "Failed to write " << file.string() << ": "
                 << strerror(error);
    }
    if (reply)
      reply(written);
  });
}

}  // namespace base
